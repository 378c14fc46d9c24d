#include "MediaIO.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/avstring.h>
}

namespace ff {

namespace {
constexpr int64_t kTolerance = 10000;  // 1 ms: timestamps rounded by their time base
constexpr int kMaxSeekAttempts = 8;
constexpr int kMaxPeekPackets = 100000;

int Interrupt(void* opaque)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(opaque);
    return cancel && cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

bool SetError(Error* error, int rc, const char* operation, const QString& file)
{
    if (error)
        *error = Error::From(rc, QString::fromLatin1(operation), file);
    return false;
}
} // namespace

AVIOInterruptCB CancelHook(const std::atomic<bool>* cancel)
{
    return AVIOInterruptCB {Interrupt, const_cast<std::atomic<bool>*>(cancel)};
}

void ForgetCancelledRead(AVIOContext* pb)
{
    if (!pb || pb->error != AVERROR_EXIT)
        return;
    pb->error = 0;
    pb->eof_reached = 0;
}

int64_t OriginOf(const AVFormatContext* ic)
{
    return ic->start_time == kNoTime ? 0 : ToRefTime(ic->start_time, AV_TIME_BASE_Q);
}

int64_t MediaTime(const AVPacket* pkt, const AVStream* st, int64_t origin)
{
    const int64_t t = RefTimeOf(pkt->pts != kNoTime ? pkt->pts : pkt->dts, st->time_base);
    return t == kNoTime ? kNoTime : t - origin;
}

int64_t DecodeTime(const AVPacket* pkt, const AVStream* st, int64_t origin)
{
    const int64_t t = RefTimeOf(pkt->dts != kNoTime ? pkt->dts : pkt->pts, st->time_base);
    return t == kNoTime ? kNoTime : t - origin;
}

bool Source::Open(const QString& file, const std::atomic<bool>* cancelFlag, Error* error,
                  const std::vector<ByteRange>* hollowRanges)
{
    path = file;
    cancel = cancelFlag;
    hollow = hollowRanges;
    ic.reset();
    ic = OpenInput(file, cancel, error, nullptr, true, nullptr, hollow);
    if (!ic)
        return false;
    origin = OriginOf(ic.get());
    duration = ic->duration > 0 ? ToRefTime(ic->duration, AV_TIME_BASE_Q) : -1;
    fileSize = QFileInfo(file).size();
    return true;
}

double Source::ReadFraction() const
{
    if (fileSize <= 0 || !ic || !ic->pb)
        return 0;
    return std::clamp(double(avio_tell(ic->pb)) / double(fileSize), 0.0, 1.0);
}

bool SeekToKeyAtOrBefore(Source& src, int stream, int64_t time, int64_t* keyTime, Error* error)
{
    AVFormatContext* ic = src.ic.get();
    const AVStream* st = ic->streams[stream];
    int64_t back = 0;
    for (int attempt = 0; attempt < kMaxSeekAttempts; ++attempt) {
        const int64_t target = time - back;
        if (target <= 0) {
            if (!src.Reopen(error))
                return false;
            if (keyTime)
                *keyTime = kNoTime;
            return true;
        }
        const int64_t ts = FromRefTime(target + src.origin, st->time_base);
        if (av_seek_frame(ic, stream, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            back = time;  // no index to seek by: read from the beginning
            continue;
        }
        // Peek for the first key frame after the seek.
        PacketPtr pkt = MakePacket();
        if (!pkt)
            return SetError(error, AVERROR(ENOMEM), "av_packet_alloc", src.path);
        int64_t key = kNoTime;
        for (int n = 0; n < kMaxPeekPackets && av_read_frame(ic, pkt.get()) >= 0; ++n) {
            const bool isKey = pkt->stream_index == stream && (pkt->flags & AV_PKT_FLAG_KEY);
            const int64_t t = isKey ? MediaTime(pkt.get(), st, src.origin) : kNoTime;
            av_packet_unref(pkt.get());
            if (t != kNoTime) {
                key = t;
                break;
            }
        }
        if (key != kNoTime && key <= time + kTolerance) {
            const int rc = av_seek_frame(ic, stream, ts, AVSEEK_FLAG_BACKWARD);
            if (rc < 0)
                return SetError(error, rc, "av_seek_frame", src.path);
            if (keyTime)
                *keyTime = key;
            return true;
        }
        back = std::max<int64_t>(2 * 10000000LL, 2 * back);
    }
    if (error)
        *error = Error {AVERROR_INVALIDDATA, QStringLiteral("No key frame found before %1 s").arg(time / 1e7), src.path, QString()};
    return false;
}

int64_t LastTimestamp(const QString& path, const std::atomic<bool>* cancel)
{
    Source src;
    if (!src.Open(path, cancel, nullptr) || !src.ic->pb)
        return kNoTime;
    AVFormatContext* ic = src.ic.get();
    const int64_t size = avio_size(ic->pb);
    if (size <= 0)
        return kNoTime;
    PacketPtr pkt = MakePacket();
    if (!pkt)
        return kNoTime;
    // Read the tail of the file, a longer one each time nothing with a time was found there;
    // a file without timestamps near its end has none to find further back either.
    constexpr int64_t kLongestTail = 16 << 20;
    bool whole = false;
    bool fresh = true;
    for (int64_t tail = 1 << 18; whole || tail <= kLongestTail; tail *= 4) {
        const int64_t from = whole ? 0 : std::max<int64_t>(0, size - tail);
        // The whole file is read by a demultiplexer just opened, not sought to its first byte:
        // one that ran out of bytes looking for where its next element begins (a tail inside a
        // Matroska cluster of unknown size) finds no packet after such a seek.
        if (from == 0) {
            if (!fresh && (!src.Reopen(nullptr) || !src.ic->pb))
                return kNoTime;
            ic = src.ic.get();
        } else if (av_seek_frame(ic, -1, from, AVSEEK_FLAG_BYTE) < 0) {
            return kNoTime;
        }
        fresh = false;
        int64_t last = kNoTime;
        bool restarted = false;
        while (av_read_frame(ic, pkt.get()) >= 0) {
            const AVStream* st = ic->streams[pkt->stream_index];
            const int64_t ts = pkt->pts != kNoTime ? pkt->pts : pkt->dts;
            // A cover picture comes again after every seek, stamped at zero wherever it lies.
            if (ts != kNoTime && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                const int64_t end = ToRefTime(ts + std::max<int64_t>(pkt->duration, 0), st->time_base);
                // A raw stream's parser makes its times up, counting from where reading began:
                // a tail that starts at the file's own start time tells nothing of the length.
                if (last == kNoTime && from > 0 && ToRefTime(ts, st->time_base) <= OriginOf(ic)) {
                    restarted = true;
                    av_packet_unref(pkt.get());
                    break;
                }
                last = last == kNoTime ? end : std::max(last, end);
            }
            av_packet_unref(pkt.get());
        }
        if (restarted) {
            whole = true;
            continue;
        }
        if (last != kNoTime || from == 0)
            return last;
    }
    return kNoTime;
}

int64_t LengthOf(const AVFormatContext* ic, const QString& path, const std::atomic<bool>* cancel)
{
    if (ic->duration > 0)
        return ToRefTime(ic->duration, AV_TIME_BASE_Q);
    const int64_t last = LastTimestamp(path, cancel);
    return last == kNoTime ? 0 : std::max<int64_t>(0, last - OriginOf(ic));
}

int64_t ReadableEnd(AVFormatContext* ic, const QString& path, const std::atomic<bool>* cancel)
{
    // Lengths measured from timestamps or estimated from the bit rate follow the data.
    if (!ic || !ic->pb || ic->duration <= 0 || ic->duration_estimation_method != AVFMT_DURATION_FROM_STREAM)
        return kNoTime;
    const int64_t size = avio_size(ic->pb);
    if (size <= 0)
        return kNoTime;
    const int64_t origin = OriginOf(ic);
    const int64_t stated = ToRefTime(ic->duration, AV_TIME_BASE_Q);
    // An index that places samples past the last byte (MP4 keeps every sample in it): each
    // stream can be read up to its first sample that is not all there.
    int64_t readable = kNoTime;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        const int n = avformat_index_get_entries_count(st);
        for (int e = 0; e < n; ++e) {
            const AVIndexEntry* entry = avformat_index_get_entry(st, e);
            if (!entry || entry->pos < 0 || entry->pos + std::max(entry->size, 0) <= size)
                continue;
            const int64_t end = std::max<int64_t>(0, RefTimeOf(entry->timestamp, st->time_base) - origin);
            readable = readable == kNoTime ? end : std::min(readable, end);
            break;
        }
    }
    if (readable != kNoTime)
        return readable < stated ? readable : kNoTime;
    // Matroska and FLV state their length up front and write their index last, so a cut-off
    // file has none that reaches the cut: the last timestamps in its bytes tell where the data
    // stops. A file a little shorter than it says (a rounded header, a last frame) is whole.
    const QByteArray format(ic->iformat->name);
    if (!format.contains("matroska") && format != "flv")
        return kNoTime;
    const int64_t last = LastTimestamp(path, cancel);
    if (last == kNoTime)
        return kNoTime;
    const int64_t end = std::max<int64_t>(0, last - origin);
    const int64_t slack = std::max<int64_t>(10000000, stated / 50);
    return end + slack < stated ? end : kNoTime;
}

namespace {
// Whether an access unit (Annex B) holds an IDR picture, where picture order counts start
// again: the type of its first slice (H.264) or picture NAL unit (HEVC).
bool IsIdrAccessUnit(AVCodecID codec, const uint8_t* p, int size)
{
    const bool hevc = codec == AV_CODEC_ID_HEVC;
    for (int i = 0; i + 3 < size; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (hevc) {
                const int type = (p[i + 3] >> 1) & 0x3F;
                if (type <= 31)
                    return type == 19 || type == 20;
            } else {
                const int type = p[i + 3] & 0x1F;
                if (type >= 1 && type <= 5)
                    return type == 5;
            }
            i += 2;
        }
    }
    return false;
}

// Display numbers of H.264 and HEVC pictures from their picture order counts, as FFmpeg's
// parser reads them: from one IDR picture to the next, pictures show in the order of their counts.
class H264DisplayOrder {
public:
    bool Start(const AVCodecParameters* par)
    {
        if (par->codec_id != AV_CODEC_ID_H264 && par->codec_id != AV_CODEC_ID_HEVC)
            return false;
        m_codec = par->codec_id;
        m_parser.reset(av_parser_init(par->codec_id));
        m_ctx.reset(avcodec_alloc_context3(nullptr));
        if (!m_parser || !m_ctx || avcodec_parameters_to_context(m_ctx.get(), par) < 0)
            return false;
        m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        return true;
    }
    // The next picture in decode order.
    void Add(const AVPacket* pkt)
    {
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(m_parser.get(), m_ctx.get(), &out, &outSize, pkt->data, pkt->size, kNoTime, kNoTime, pkt->pos);
        if (IsIdrAccessUnit(m_codec, pkt->data, pkt->size))
            CloseRun();
        m_run.push_back({m_parser->output_picture_number, int32_t(m_shown.size())});
        m_shown.push_back(0);
    }
    std::vector<int32_t> Finish()
    {
        CloseRun();
        return std::move(m_shown);
    }

private:
    void CloseRun()
    {
        if (m_run.empty())
            return;
        const int32_t first = m_run.front().second;
        std::sort(m_run.begin(), m_run.end());
        for (size_t rank = 0; rank < m_run.size(); ++rank)
            m_shown[size_t(m_run[rank].second)] = first + int32_t(rank);
        m_run.clear();
    }
    ParserPtr m_parser;
    CodecContextPtr m_ctx;
    AVCodecID m_codec = AV_CODEC_ID_NONE;
    std::vector<int32_t> m_shown;
    std::vector<std::pair<int, int32_t>> m_run;  // order count and decode number since the last IDR
};
} // namespace

namespace {
// A picture shows at most 16 places (H.264's deepest reordering) from where it is decoded;
// order counts that say otherwise were not read right.
bool PlausibleOrder(const std::vector<int32_t>& shown)
{
    for (size_t i = 0; i < shown.size(); ++i)
        if (std::abs(int64_t(shown[i]) - int64_t(i)) > 16)
            return false;
    return true;
}
} // namespace

std::vector<int32_t> H264DisplayRanks(const AVCodecParameters* par, const std::vector<const AVPacket*>& pictures)
{
    H264DisplayOrder order;
    if (pictures.empty() || !order.Start(par))
        return {};
    for (const AVPacket* pkt : pictures)
        order.Add(pkt);
    std::vector<int32_t> shown = order.Finish();
    return PlausibleOrder(shown) ? shown : std::vector<int32_t> {};
}

bool IndexUntimedPictures(const QString& path, const std::atomic<bool>* cancel, UntimedPictures* out)
{
    Source src;
    if (!src.Open(path, cancel, nullptr))
        return false;
    AVFormatContext* ic = src.ic.get();
    const int v = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    PacketPtr pkt = MakePacket();
    if (v < 0 || !pkt)
        return false;
    const AVStream* st = ic->streams[v];
    const AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    UntimedPictures found;
    found.stream = v;
    if (rate.num > 0 && rate.den > 0)
        found.frame = av_rescale(10000000, rate.den, rate.num);
    H264DisplayOrder order;
    const bool ordered = order.Start(st->codecpar);
    while (av_read_frame(ic, pkt.get()) >= 0) {
        if (pkt->stream_index == v) {
            if (pkt->pts != kNoTime || pkt->dts != kNoTime)
                return false;
            if (found.frame <= 0 && pkt->duration > 0)
                found.frame = ToRefTime(pkt->duration, st->time_base);
            if ((pkt->flags & AV_PKT_FLAG_KEY) && pkt->pos >= 0)
                found.keys.push_back({found.count, found.count, pkt->pos});
            if (ordered)
                order.Add(pkt.get());
            ++found.count;
        }
        av_packet_unref(pkt.get());
    }
    if (found.keys.empty() || found.frame <= 0 || (cancel && *cancel))
        return false;
    if (ordered) {
        std::vector<int32_t> shown = order.Finish();
        if (PlausibleOrder(shown)) {
            found.shown = std::move(shown);
            for (UntimedPictures::Key& key : found.keys)
                key.shown = found.shown[size_t(key.decoded)];
        }
    }
    *out = std::move(found);
    return true;
}

bool OutputFile::Failed(int rc, const char* operation, Error* error)
{
    Abandon();
    return SetError(error, rc, operation, m_path);
}

bool OutputFile::Create(const AVOutputFormat* muxer, Error* error)
{
    AVFormatContext* raw = nullptr;
    const QByteArray local = QFile::encodeName(m_path);
    int rc = avformat_alloc_output_context2(&raw, muxer, nullptr, local.constData());
    if (rc >= 0 && !raw)
        rc = AVERROR(ENOMEM);
    if (rc < 0)
        return Failed(rc, "avformat_alloc_output_context2", error);
    m_oc.reset(raw);
    m_oc->interrupt_callback = CancelHook(m_cancel);
    return true;
}

bool OutputFile::Create(const char* muxerName, Error* error)
{
    const AVOutputFormat* muxer = av_guess_format(muxerName, nullptr, nullptr);
    if (!muxer)
        return Failed(AVERROR_MUXER_NOT_FOUND, "av_guess_format", error);
    return Create(muxer, error);
}

AVStream* OutputFile::NewStream(Error* error)
{
    AVStream* st = avformat_new_stream(m_oc.get(), nullptr);
    if (!st)
        Failed(AVERROR(ENOMEM), "avformat_new_stream", error);
    return st;
}

AVStream* OutputFile::CopyStream(const AVStream* source, Error* error)
{
    AVStream* st = NewStream(error);
    if (!st)
        return nullptr;
    int rc = avcodec_parameters_copy(st->codecpar, source->codecpar);
    if (rc >= 0)
        rc = av_dict_copy(&st->metadata, source->metadata, 0);
    if (rc < 0) {
        Failed(rc, rc == AVERROR(ENOMEM) ? "avcodec_parameters_copy" : "av_dict_copy", error);
        return nullptr;
    }
    // How the pictures are shown (turned, HDR mastering, 3D, 360) travels beside the codec
    // parameters: without it a phone's upright video plays sideways.
    for (int i = 0; i < source->nb_side_data; ++i) {
        const AVPacketSideData& sd = source->side_data[i];
        uint8_t* copy = av_stream_new_side_data(st, sd.type, sd.size);
        if (!copy) {
            Failed(AVERROR(ENOMEM), "av_stream_new_side_data", error);
            return nullptr;
        }
        memcpy(copy, sd.data, sd.size);
    }
    st->codecpar->codec_tag = CodecTagFor(m_oc->oformat, source->codecpar);
    // The block size AVI and WAV headers state for AC-3 (its largest frame) is no size every
    // frame has: a muxer taking it as one counts the sound in blocks of bytes, and readers then
    // time its frames wrongly. FFmpeg's own remuxer drops it as well.
    if (source->codecpar->codec_id == AV_CODEC_ID_AC3)
        st->codecpar->block_align = 0;
    st->time_base = source->time_base;
    st->disposition = source->disposition;
    if (source->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        st->avg_frame_rate = source->avg_frame_rate;
    return st;
}

bool OutputFile::AddChapter(int64_t start, int64_t end, AVRational tb, const AVDictionary* tags, Error* error)
{
    auto* grown = static_cast<AVChapter**>(av_realloc_array(m_oc->chapters, m_oc->nb_chapters + 1, sizeof(AVChapter*)));
    if (!grown)
        return Failed(AVERROR(ENOMEM), "av_realloc_array", error);
    m_oc->chapters = grown;
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter)
        return Failed(AVERROR(ENOMEM), "av_mallocz", error);
    // Owned by the context from here on: avformat_free_context frees it with its tags.
    m_oc->chapters[m_oc->nb_chapters++] = chapter;
    chapter->id = m_oc->nb_chapters;
    chapter->time_base = tb;
    chapter->start = start;
    chapter->end = end;
    const int rc = av_dict_copy(&chapter->metadata, tags, 0);
    return rc >= 0 || Failed(rc, "av_dict_copy", error);
}

bool OutputFile::CopyTags(const AVFormatContext* source, Error* error)
{
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(source->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
        bool own = false;
        for (const char* key : {"encoder", "major_brand", "minor_version", "compatible_brands"})
            own = own || av_strcasecmp(e->key, key) == 0;
        if (own)
            continue;
        const int rc = av_dict_set(&m_oc->metadata, e->key, e->value, 0);
        if (rc < 0)
            return Failed(rc, "av_dict_set", error);
    }
    return true;
}

bool OutputFile::Open(AVDictionary** options, Error* error)
{
    if (!m_oc->pb && !(m_oc->oformat->flags & AVFMT_NOFILE)) {
        const int rc = OpenOutputFile(&m_oc->pb, m_path, &m_oc->interrupt_callback);
        if (rc < 0)
            return Failed(rc, "avio_open", error);
        m_created = true;
    }
    const int rc = avformat_write_header(m_oc.get(), options);
    if (rc < 0)
        return Failed(rc, "avformat_write_header", error);
    return true;
}

// The FLAC muxer rewrites its header at the end from the last header a packet brought: each
// packet brings one that counts the samples written so far (the checksum of the source's
// samples no longer applies and is cleared).
bool OutputFile::CountSamples(AVPacket* pkt, Error* error)
{
    constexpr int kStreamInfoSize = 34;
    const AVStream* st = m_oc->streams[pkt->stream_index];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_id != AV_CODEC_ID_FLAC || strcmp(m_oc->oformat->name, "flac") != 0
        || par->extradata_size < kStreamInfoSize || par->sample_rate <= 0)
        return true;
    m_samples.resize(m_oc->nb_streams, 0);
    int64_t& total = m_samples[size_t(pkt->stream_index)];
    total += av_rescale_q(pkt->duration, st->time_base, AVRational {1, par->sample_rate});
    uint8_t* info = av_packet_new_side_data(pkt, AV_PKT_DATA_NEW_EXTRADATA, kStreamInfoSize);
    if (!info)
        return Failed(AVERROR(ENOMEM), "av_packet_new_side_data", error);
    memcpy(info, par->extradata, kStreamInfoSize);
    info[13] = uint8_t((info[13] & 0xF0) | ((total >> 32) & 0x0F));
    for (int k = 0; k < 4; ++k)
        info[14 + k] = uint8_t(total >> (24 - 8 * k));
    memset(info + 18, 0, 16);
    return true;
}

bool OutputFile::Write(AVPacket* pkt, Error* error)
{
    if (!CountSamples(pkt, error))
        return false;
    const int rc = av_interleaved_write_frame(m_oc.get(), pkt);
    return rc >= 0 || Failed(rc, "av_interleaved_write_frame", error);
}

bool OutputFile::WriteDirect(AVPacket* pkt, Error* error)
{
    if (!CountSamples(pkt, error))
        return false;
    const int rc = av_write_frame(m_oc.get(), pkt);
    return rc >= 0 || Failed(rc, "av_write_frame", error);
}

bool OutputFile::Finish(Error* error)
{
    int rc = av_write_trailer(m_oc.get());
    if (rc >= 0 && m_oc->pb && m_oc->pb->error < 0)
        rc = m_oc->pb->error;
    if (rc >= 0 && m_created)
        rc = avio_closep(&m_oc->pb);
    if (rc < 0)
        return Failed(rc, "av_write_trailer", error);
    m_oc->pb = nullptr;
    m_oc.reset();
    m_created = false;
    return true;
}

void OutputFile::Abandon()
{
    if (m_oc && m_created)
        avio_closep(&m_oc->pb);
    if (m_oc && !m_created)
        m_oc->pb = nullptr;  // the caller's own I/O context: the caller closes it
    m_oc.reset();
    if (m_created)
        QFile::remove(m_path);
    m_created = false;
}

uint32_t CodecTagFor(const AVOutputFormat* muxer, const AVCodecParameters* par)
{
    const uint32_t tag = par->codec_tag;
    if (!tag)
        return 0;
    if (!muxer->codec_tag || av_codec_get_id(muxer->codec_tag, tag) == par->codec_id)
        return muxer->codec_tag ? tag : 0;
    uint32_t other = 0;
    if (!av_codec_get_tag2(muxer->codec_tag, par->codec_id, &other))
        return tag;
    return 0;
}

} // namespace ff
