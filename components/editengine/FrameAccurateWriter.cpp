#include "FrameAccurateWriter.h"
#include "StreamCopyWriter.h"

#include <QFileInfo>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "AudioSilence.h"
#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "FrameAccurateCodecs.h"
#include "H264RefMarking.h"
#include "HevcSplice.h"
#include "KeptExtras.h"
#include "PictureType.h"
#include "platform/ffmpeg/MediaIO.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace editengine {

namespace {

constexpr int64_t kTolerance = 10000;            // 1 ms
constexpr int64_t kDrain = 5 * 10000000LL;       // read this far past the stop for late audio
// Demultiplexers whose sound may lead the pictures by a known time, but not trail them: read
// only that far past the stop.
int64_t DrainOf(const AVInputFormat* format)
{
    const int64_t lead = QuirksOf(format).preroll;
    return lead > 0 ? lead : kDrain;
}
constexpr size_t kMaxGopBytes = 512u << 20;

struct Failure {
    HRESULT hr;
    QString text;
};

// Annex B (start codes) to length-prefixed units as MP4 and Matroska carry them.
QByteArray ToLengthPrefixed(const uint8_t* data, int size, int lengthSize)
{
    QByteArray out;
    std::vector<std::pair<int, int>> units;  // begin, end
    int i = 0, begin = -1;
    while (i + 2 < size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (begin >= 0) {
                int end = i;
                while (end > begin && data[end - 1] == 0)
                    --end;
                units.emplace_back(begin, end);
            }
            i += 3;
            begin = i;
        } else {
            ++i;
        }
    }
    if (begin >= 0)
        units.emplace_back(begin, size);
    for (const auto& [b, e] : units) {
        const uint32_t n = uint32_t(e - b);
        for (int k = lengthSize - 1; k >= 0; --k)
            out.append(char((n >> (8 * k)) & 0xFF));
        out.append(reinterpret_cast<const char*>(data + b), e - b);
    }
    return out;
}

// Codecs whose key pictures state the rate that steers the decoding of the pictures after them.
bool CarriesRateInPictures(AVCodecID codec)
{
    return codec == AV_CODEC_ID_MSMPEG4V2 || codec == AV_CODEC_ID_MSMPEG4V3 || codec == AV_CODEC_ID_WMV1;
}

// WMV8's setup: frame rate (5 bits), rate in units of 1024 bit/s (11), then the coding flags
// and the slice count every picture is decoded with.
constexpr int kWmv2SetupSize = 4;

// Whether pictures from the encoder decode right under the source's setup. H.264 and HEVC bring
// their own parameter sets, MPEG-2 and MPEG-4 repeat theirs in the stream, and H.263, VP8 and VP9
// pictures describe themselves; for the others the setup must be the same, but for WMV8's
// frame rate, which decoders pass over.
bool SameCodingSetup(AVCodecID codec, const AVCodecParameters* source, const AVCodecContext* encoder)
{
    if (codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC || codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_MPEG4
        || codec == AV_CODEC_ID_H263 || codec == AV_CODEC_ID_VP8 || codec == AV_CODEC_ID_VP9)
        return true;
    const int size = std::max(source->extradata_size, 0);
    const uint8_t* a = source->extradata;
    const uint8_t* b = encoder->extradata;
    if (size != std::max(encoder->extradata_size, 0))
        return false;
    if (size == 0)
        return true;
    if (codec == AV_CODEC_ID_WMV2 && size >= kWmv2SetupSize)
        return (a[0] & 0x07) == (b[0] & 0x07) && std::memcmp(a + 1, b + 1, size_t(size - 1)) == 0;
    return std::memcmp(a, b, size_t(size)) == 0;
}

// Decoded pictures handed to the encoder's thread one at a time: the next picture decodes while
// the last is encoded, and only that one picture more than a single thread's is held.
class CPictureHandOff {
public:
    // Decoder side: waits until the encoder took the picture; false once either side gave up.
    bool Give(ff::FramePtr picture)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_picture || m_abandoned; });
        if (m_abandoned)
            return false;
        m_picture = std::move(picture);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_picture || m_abandoned; });
        return !m_abandoned;
    }
    // Encoder side: the next picture; null at the end or once abandoned.
    ff::FramePtr Take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_picture || m_closed || m_abandoned; });
        if (m_abandoned)
            return nullptr;
        ff::FramePtr picture = std::move(m_picture);
        m_changed.notify_all();
        return picture;
    }
    void Close() { Set(m_closed); }  // no more pictures: the encoder drains
    void Abandon() { Set(m_abandoned); }
    bool Abandoned() const
    {
        std::lock_guard lock(m_mutex);
        return m_abandoned;
    }

private:
    void Set(bool& flag)
    {
        std::lock_guard lock(m_mutex);
        flag = true;
        m_changed.notify_all();
    }
    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_changed;
    ff::FramePtr m_picture;
    bool m_closed = false, m_abandoned = false;
};

class CAccurateJob {
public:
    CAccurateJob(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress, AccurateStats& stats)
        : m_job(job), m_cancel(cancel), m_progress(progress), m_stats(stats), m_out(job.path, &cancel)
    {
    }

    WriteResult Run();

private:
    // Groups of pictures in decode order. A group is settled once the next one is read, as an
    // open group's first pictures (shown before its key picture) come after that key picture.
    struct Gop {
        std::vector<ff::PacketPtr> packets;
        int64_t key = AV_NOPTS_VALUE;    // media time of the key picture
        int64_t first = AV_NOPTS_VALUE;  // earliest display time of the group
        bool open = false;               // pictures before the key picture lean on the group before
        size_t bytes = 0;
    };
    bool Open(const QString& path);
    bool CreateOutput();
    bool Clip(size_t index);
    bool CloseGop(Gop& gop, int64_t nextAnchorDts);
    int64_t FrameTicks(const AVPacket* pkt) const;  // one picture's duration, the stream's time base
    bool FillH264Times(Gop& gop);
    void TimeUntimedKey(AVPacket* pkt, int64_t* lastDts) const;
    bool FinishGop(Gop& gop, int64_t spanEnd, const ClipJob& clip, bool* done);

    // A seam's coding apart from the output, so that the tail can be coded on a thread and a
    // reader of its own while the middle is copied: each thread has its own.
    struct Seam {
        const ff::Source* src = nullptr;             // read only
        const std::atomic<bool>* abandon = nullptr;  // besides the job's cancel
        ff::CodecContextPtr enc;
        int threads = 4;    // the encoder's most
        int lowDelay = -1;  // as m_lowDelay
        int encoderThreads = 0;
        std::optional<Failure> failure;
        ff::PacketPtr held;                  // HEVC: the last coded picture, not yet put
        std::function<bool(AVPacket*)> put;  // each coded picture, in the source's time base
        bool Fail(HRESULT hr, const QString& text)
        {
            failure = Failure {hr, text};
            return false;
        }
    };
    bool Reencode(Seam& seam, const std::vector<const Gop*>& chain, int64_t from, int64_t to) const;
    bool Encode(Seam& seam, AVFrame* frame) const;
    bool Deliver(Seam& seam, AVPacket* pkt) const;
    bool OpenEncoder(Seam& seam, const AVFrame* frame) const;
    bool SeamFailAt(Seam& seam, int rc, const char* operation, bool output = false) const
    {
        return seam.Fail(HResultFromAv(rc), ff::Error::From(rc, QString::fromLatin1(operation), output ? m_job.path : seam.src->path).ToString());
    }
    bool ReencodeHere(const std::vector<const Gop*>& chain, int64_t from, int64_t to);

    // The tail of a clip, its group read and its pictures coded on a thread of its own while
    // the groups before it are copied; taken where the clip's own reading comes to the same
    // seam, else the job codes the tail itself.
    struct TailAhead {
        std::thread thread;
        std::atomic<bool> abandon {false};
        // The tail's key picture, once the thread read it: groups before it are no tail's, and
        // the group before them need not be kept for it.
        std::atomic<int64_t> keyFound {AV_NOPTS_VALUE};
        // Written by the thread, read once it is joined.
        bool ready = false;
        int64_t key = AV_NOPTS_VALUE, from = 0, to = 0;
        std::vector<ff::PacketPtr> pictures;
        int encoderThreads = 0;
        ~TailAhead()
        {
            abandon = true;
            if (thread.joinable())
                thread.join();
        }
    };
    void StartTailAhead(const ClipJob& clip);
    void CodeTailAhead(TailAhead& tail, int64_t start, int64_t stop, int lowDelay) const;
    bool TakeTailAhead(const Gop& gop, size_t chainSize, int64_t from, int64_t to, bool* taken);
    bool WriteVideo(AVPacket* pkt, bool encoded);
    bool Put(AVPacket* pkt, int out);
    bool Silence(AVPacket* pkt, int out);
    bool Fail(HRESULT hr, const QString& text)
    {
        m_fail = Failure {hr, text};
        return false;
    }
    int64_t MediaTime(const AVPacket* pkt, int in) const { return ff::MediaTime(pkt, m_src.Stream(in), m_src.origin); }
    bool FailAv(const ff::Error& error) { return Fail(HResultFromAv(error.code), error.ToString()); }
    // A failed libav call on the source or the output, with FFmpeg's word for it.
    bool FailAt(int rc, const char* operation, bool output = false)
    {
        return FailAv(ff::Error::From(rc, QString::fromLatin1(operation), output ? m_job.path : m_src.path));
    }

    const OutputJob& m_job;
    const std::atomic<bool>& m_cancel;
    const ProgressFn& m_progress;
    AccurateStats& m_stats;
    Failure m_fail {S_OK, QString()};

    ff::Source m_src;
    std::vector<int> m_selected;  // input stream per output stream
    int m_vIn = -1, m_vOut = -1;
    AVCodecID m_codec = AV_CODEC_ID_NONE;
    QString m_decoderName, m_encoderName;  // libavcodec's names
    int m_lengthSize = 0;  // 0: Annex B in the container
    int m_lowDelay = -1;   // MPEG-4 Part 2: the source's low-delay flag, once known
    // Raw elementary H.264 carries no times: its pictures are timed by counting, each decoded
    // one picture after the one before and shown in the order of its group's picture order counts.
    bool m_untimed = false;
    int64_t m_untimedCount = 0;  // video packets read since the file's beginning
    void StampUntimed(AVPacket* pkt);
    // Copied H.264 pictures after re-encoded ones, or first in a clip, name no earlier pictures.
    CH264RefMarking m_marking;
    bool m_afterEncoded = true;
    bool m_recoded = false;  // re-encoded pictures are in the output

    ff::OutputFile m_out;  // removes the partial file unless finished
    CKeptExtras m_extras;
    std::vector<int64_t> m_lastDts;  // per output stream, output time base
    int64_t m_outBase = 0;           // output time of the current clip's start, 100-ns
    int64_t m_clipEnd = 0;           // output time where the current clip's pictures end
    int64_t m_clipStart = 0;         // media time of the current clip's start
    int64_t m_reorder = -1;          // the source's display delay in its time base

    // Groups of pictures in decode order.
    Gop m_prev, m_pending, m_gop;
    bool m_prevCopied = false;  // m_prev is in the output as it was: m_pending may lean on it
    std::unique_ptr<TailAhead> m_tail;  // the current clip's, once its copy began
    bool m_tailStarted = false;         // for the current clip

    // Per output stream, made when a clip first asks for silence.
    std::vector<std::unique_ptr<CAudioSilence>> m_silence;
    std::vector<bool> m_silenceFailed;
    QString m_warning;
};

WriteResult CAccurateJob::Run()
{
    WriteResult r;
    auto fail = [&]() {
        m_out.Abandon();
        r.hr = m_fail.hr;
        r.message = m_fail.text;
        return r;
    };
    if (m_job.clips.empty() || m_job.path.isEmpty())
        return Fail(E_INVALIDARG, QStringLiteral("The task names no kept interval or no output")), fail();
    for (const ClipJob& clip : m_job.clips)
        if (IsSameFile(clip.source, m_job.path))
            return Fail(E_INVALIDARG, QStringLiteral("The output %1 would overwrite its source").arg(m_job.path)), fail();
    // A source is read again from its key frames and beside the copy: a pipe, read once, is not
    // opened here at all.
    for (const ClipJob& clip : m_job.clips)
        if (!QFileInfo(clip.source).isFile())
            return Fail(E_NOTIMPL, QStringLiteral("%1 is no file that can be read more than once").arg(clip.source)), fail();
    if (!Open(m_job.clips.front().source) || !CreateOutput())
        return fail();
    for (size_t c = 0; c < m_job.clips.size(); ++c) {
        if (m_job.clips[c].source != m_src.path) {
            const int vIn = m_vIn;
            const std::vector<int> selected = m_selected;
            if (!Open(m_job.clips[c].source))
                return fail();
            if (m_selected != selected || m_vIn != vIn)
                return Fail(VFW_E_INVALIDMEDIATYPE, QStringLiteral("The streams of %1 differ from the first source").arg(m_src.path)), fail();
        }
        if (!Clip(c))
            return fail();
        if (!m_job.videoAlone)
            m_extras.KeepChapters(m_src.ic.get(), m_src.origin, m_clipStart, m_clipStart + (m_clipEnd - m_outBase), m_outBase);
        m_outBase = m_clipEnd;
    }
    ff::Error err;
    if (!m_extras.WriteChapters(m_out, &err) || !m_out.Finish(&err))
        return FailAv(err), fail();
    Tell(m_progress, 1.0, 1.0, m_src.path, int(m_job.clips.size()) - 1);
    r.warning = JoinWarnings(m_warning, m_extras.Warning(m_job.path));
    return r;
}

bool CAccurateJob::Open(const QString& path)
{
    ff::Error err;
    if (!m_src.Open(path, &m_cancel, &err))
        return FailAv(err);
    m_untimed = QuirksOf(m_src.ic->iformat).countFrames;
    m_selected.clear();
    m_vIn = -1;
    int videoOrdinal = 0;
    for (int i : SelectStreams(m_src.ic.get(), m_job.streams)) {
        const bool video = KindOf(m_src.ic->streams[i]) == KindVideo;
        if (video && m_job.onlyVideo >= 0 && videoOrdinal++ != m_job.onlyVideo)
            continue;
        if (!video && m_job.videoAlone)
            continue;
        // Only one picture stream is coded again at the seams: the others could start only at
        // their own key frames, apart from it.
        if (KindOf(m_src.ic->streams[i]) == KindVideo && m_vIn >= 0)
            return Fail(E_NOTIMPL, QStringLiteral("%1 has more than one video stream, which frame-accurate saving cannot start together").arg(path));
        if (KindOf(m_src.ic->streams[i]) == KindVideo)
            m_vIn = i;
        m_selected.push_back(i);
    }
    if (m_vIn < 0)
        return Fail(E_NOTIMPL, QStringLiteral("%1 has no chosen video stream to cut on its frames").arg(path));
    m_codec = m_src.ic->streams[m_vIn]->codecpar->codec_id;
    if (m_untimed && m_codec != AV_CODEC_ID_H264)
        return Fail(E_NOTIMPL, QStringLiteral("%1 has no timestamps to cut on").arg(path));
    const FrameAccurateChoice choice = ChooseFrameAccurateCodecs(m_codec, m_job.smartDecoders, m_job.smartEncoders);
    if (!choice.decoder || !choice.encoder)
        return Fail(E_NOTIMPL, QStringLiteral("Frame-accurate saving is not available for %1 video")
                                   .arg(QString::fromLatin1(avcodec_get_name(m_codec))));
    m_decoderName = choice.decoder->ffmpegName;
    m_encoderName = choice.encoder->ffmpegName;
    // WebM keeps transparency beside each picture: only libvpx reads it into the decoded
    // pictures and codes it again, for VP8 and VP9 alike.
    if (const AVDictionaryEntry* alpha = av_dict_get(m_src.ic->streams[m_vIn]->metadata, "alpha_mode", nullptr, 0);
        alpha && std::strcmp(alpha->value, "0") != 0) {
        const char* libvpx = m_codec == AV_CODEC_ID_VP8 ? "libvpx" : m_codec == AV_CODEC_ID_VP9 ? "libvpx-vp9" : nullptr;
        const AVCodec* decoder = libvpx ? avcodec_find_decoder_by_name(libvpx) : nullptr;
        const AVCodec* encoder = libvpx ? avcodec_find_encoder_by_name(libvpx) : nullptr;
        bool alphaOut = false;
        for (const AVPixelFormat* f = encoder ? encoder->pix_fmts : nullptr; f && *f != AV_PIX_FMT_NONE; ++f)
            alphaOut = alphaOut || *f == AV_PIX_FMT_YUVA420P;
        if (!decoder || !alphaOut || m_encoderName != QLatin1String(libvpx))
            return Fail(E_NOTIMPL, QStringLiteral("The pictures of %1 carry transparency, which re-encoded pictures would lose").arg(path));
        m_decoderName = QString::fromLatin1(libvpx);
    }
    return true;
}

bool CAccurateJob::CreateOutput()
{
    std::vector<AVCodecID> codecs;
    for (int in : m_selected)
        codecs.push_back(m_src.ic->streams[in]->codecpar->codec_id);
    QString why;
    const AVOutputFormat* muxer = ChooseMuxer(m_job.outType, m_src.ic->iformat, codecs, m_job.path, &why);
    if (!muxer)
        return Fail(E_NOTIMPL, why);
    WriteResult held;
    if (!KeepHeldStreams(m_src.ic.get(), m_src.path, muxer, m_job.streams, &m_selected, &held))
        return Fail(held.hr, held.message);
    m_warning = held.warning;
    ff::Error err;
    if (!m_out.Create(muxer, &err))
        return FailAv(err);
    for (size_t o = 0; o < m_selected.size(); ++o) {
        if (!m_out.CopyStream(m_src.Stream(m_selected[o]), &err))
            return FailAv(err);
        if (m_selected[o] == m_vIn)
            m_vOut = int(o);
    }
    if (m_vOut < 0)
        return Fail(E_NOTIMPL, QStringLiteral("The output %1 cannot hold the video").arg(m_job.path));
    // Length-prefixed pictures where the container keeps the parameter sets out of band.
    const AVCodecParameters* vpar = m_src.ic->streams[m_vIn]->codecpar;
    m_lengthSize = UnitLengthSize(vpar);
    if (m_codec == AV_CODEC_ID_H264 && m_lengthSize == 0 && !(muxer->flags & AVFMT_NOFILE)
        && (QByteArray(muxer->name).contains("mp4") || QByteArray(muxer->name).contains("matroska")))
        return Fail(E_NOTIMPL, QStringLiteral("H.264 without its setup cannot be written to %1").arg(QString::fromLatin1(muxer->name)));
    if ((!m_job.videoAlone && !m_extras.AddStreams(m_src.ic.get(), m_out, &err)) || !m_out.CopyTags(m_src.ic.get(), &err))
        return FailAv(err);
    AVDictionary* options = nullptr;
    ApplyEngineFlags(m_job.OutputFlags(), m_src.ic.get(), m_selected, m_out.get(), &options);
    const bool opened = m_out.Open(&options, &err);
    av_dict_free(&options);
    if (!opened || !m_extras.WritePictures(m_out, &err))
        return FailAv(err);
    m_lastDts.assign(m_selected.size(), AV_NOPTS_VALUE);
    return true;
}

bool CAccurateJob::Clip(size_t index)
{
    const ClipJob& clip = m_job.clips[index];
    int64_t firstKey = AV_NOPTS_VALUE;
    ff::Error err;
    // Without times there is nothing to seek by: the pictures are counted from the beginning.
    if (m_untimed ? !m_src.Reopen(&err) : !ff::SeekToKeyAtOrBefore(m_src, m_vIn, clip.start, &firstKey, &err))
        return FailAv(err);
    m_untimedCount = 0;
    m_afterEncoded = true;
    if (m_codec == AV_CODEC_ID_H264)
        m_marking.Start(m_src.ic->streams[m_vIn]->codecpar);
    m_prev = Gop {};
    m_pending = Gop {};
    m_gop = Gop {};
    m_prevCopied = false;
    m_tailStarted = false;
    // The tail's thread reads this clip's source: it ends with the clip.
    struct StopTail {
        std::unique_ptr<TailAhead>& tail;
        ~StopTail() { tail.reset(); }
    } stopTail {m_tail};
    m_clipEnd = m_outBase;
    m_clipStart = clip.start;
    const int64_t stop = clip.stop;
    std::vector<int> outOf(m_src.ic->nb_streams, -1);
    for (size_t o = 0; o < m_selected.size(); ++o)
        outOf[size_t(m_selected[o])] = int(o);
    bool videoDone = false;
    int64_t lastVideoEnd = AV_NOPTS_VALUE;
    int64_t lastVideoDts = AV_NOPTS_VALUE;
    // The group just read settles the one before it.
    bool pendingWritten = false;  // m_pending is settled already, kept only for the tail
    auto advance = [&](int64_t spanEnd) {
        if (!m_pending.packets.empty() && !pendingWritten && !videoDone && !FinishGop(m_pending, spanEnd, clip, &videoDone))
            return false;
        // A closed group needs nothing of the one before: its pictures need not stay in memory.
        if (m_gop.open)
            m_prev = std::move(m_pending);
        else
            m_prev = Gop {};
        m_pending = std::move(m_gop);
        m_gop = Gop {};
        pendingWritten = false;
        return true;
    };
    // Between the clip's ends a group is copied whole, whatever the next one shows before its
    // key picture: it is written as soon as that key picture is read, and let go unless the
    // tail may be coded from it, so that one group at a time is held.
    auto settleEarly = [&](int64_t nextKey) {
        if (videoDone || m_pending.packets.empty() || m_pending.first <= clip.start + kTolerance || nextKey >= stop - kTolerance)
            return true;
        if (!FinishGop(m_pending, nextKey, clip, &videoDone))
            return false;
        pendingWritten = true;
        const int64_t tailKey = stop == kEndOfSource ? kEndOfSource : m_tail ? m_tail->keyFound.load() : AV_NOPTS_VALUE;
        if (tailKey != AV_NOPTS_VALUE && nextKey < tailKey - kTolerance)
            m_pending = Gop {};
        return true;
    };
    const AVStream* vs = m_src.ic->streams[m_vIn];
    // The sound goes with the pictures shown: from the first at or after the start to the end
    // of the last before the stop, on the key picture's grid where the picture rate is steady.
    // Read from the file's beginning, the grid starts with the stream's first picture.
    int64_t soundFrom = clip.start, soundTo = stop;
    const int64_t grid = firstKey != AV_NOPTS_VALUE ? firstKey
                         : vs->start_time != AV_NOPTS_VALUE ? ff::ToRefTime(vs->start_time, vs->time_base) - m_src.origin
                                                            : AV_NOPTS_VALUE;
    if (grid != AV_NOPTS_VALUE && vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0) {
        const int64_t frame = av_rescale(10000000, vs->avg_frame_rate.den, vs->avg_frame_rate.num);
        auto onGrid = [&](int64_t t) {
            return t <= grid || frame <= 0 ? t : grid + (t - grid - kTolerance + frame - 1) / frame * frame;
        };
        soundFrom = std::max(clip.start, onGrid(clip.start));
        if (stop != kEndOfSource)
            soundTo = std::max(stop, onGrid(stop));
    }
    // The clip's output begins with its first picture: counted from a start between two
    // pictures, each seam would leave that much of a picture's time as a hole, which
    // containers that count pictures round to a whole one while their sound runs on.
    m_clipStart = soundFrom;
    const int64_t drain = DrainOf(m_src.ic->iformat);
    int bad = 0;
    for (;;) {
        ff::PacketPtr pkt = ff::MakePacket();
        QString why;
        const HRESULT read = ReadPacket(m_src.ic.get(), pkt.get(), m_cancel, m_src.path, &bad, &why);
        if (read == S_FALSE)
            break;
        if (FAILED(read))
            return Fail(read, why);
        const int in = pkt->stream_index;
        if (in < 0 || in >= int(outOf.size()) || outOf[size_t(in)] < 0)
            continue;
        if (in == m_vIn && m_untimed)
            StampUntimed(pkt.get());
        if (in == m_vIn && m_codec == AV_CODEC_ID_H264)
            TimeUntimedKey(pkt.get(), &lastVideoDts);
        const int64_t t = MediaTime(pkt.get(), in);
        if (in != m_vIn) {
            const bool sound = KindOf(m_src.ic->streams[in]) == KindAudio;
            const int64_t until = sound ? soundTo : stop;
            if (videoDone && t != AV_NOPTS_VALUE && t >= until - kTolerance) {
                if (t > stop + drain || stop == kEndOfSource)
                    break;
                continue;
            }
            const AVStream* st = m_src.ic->streams[in];
            const int64_t length = pkt->duration > 0 ? ff::ToRefTime(pkt->duration, st->time_base) : 0;
            const bool cue = st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
            if (t == AV_NOPTS_VALUE || t + (cue ? length : length / 2) < (sound ? soundFrom : clip.start) - kTolerance
                || (sound && clip.soundToMiddle ? t + length / 2 : t) >= until - kTolerance)
                continue;
            // A cue shown across the cut starts with the clip and keeps its end: placed before
            // the output's start, MP4 lays it and every cue after it out too early.
            if (cue && t < m_clipStart && pkt->pts != AV_NOPTS_VALUE) {
                const int64_t from = ff::FromRefTime(m_clipStart + m_src.origin, st->time_base);
                if (pkt->duration > 0)
                    pkt->duration = std::max<int64_t>(1, pkt->duration - (from - pkt->pts));
                pkt->pts = pkt->dts = from;
            }
            if ((clip.flags & kClipFlagAudioSilence) && !Silence(pkt.get(), outOf[size_t(in)]))
                return false;
            if (!Put(pkt.get(), outOf[size_t(in)]))
                return false;
            continue;
        }
        if (videoDone)
            continue;
        if (t != AV_NOPTS_VALUE) {
            const int64_t dur = pkt->duration > 0 ? ff::ToRefTime(pkt->duration, vs->time_base) : 0;
            lastVideoEnd = lastVideoEnd == AV_NOPTS_VALUE ? t + dur : std::max(lastVideoEnd, t + dur);
        }
        const bool key = (pkt->flags & AV_PKT_FLAG_KEY) && IsKeyPicture(m_codec, pkt->data, size_t(pkt->size), m_lengthSize);
        if (key && t != AV_NOPTS_VALUE) {
            if (m_reorder < 0 && pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE)
                m_reorder = std::max<int64_t>(0, pkt->pts - pkt->dts);
            else if (m_reorder < 0 && vs->codecpar->video_delay > 0 && pkt->duration > 0)
                m_reorder = int64_t(vs->codecpar->video_delay) * pkt->duration;
            if (!m_gop.packets.empty() && (!CloseGop(m_gop, pkt->dts) || !advance(m_gop.first) || !settleEarly(t)))
                return false;
            m_gop.key = t;
        }
        if (m_gop.key == AV_NOPTS_VALUE || videoDone)
            continue;  // pictures before the first key frame cannot be decoded
        m_gop.bytes += size_t(pkt->size);
        if (m_gop.bytes + m_pending.bytes + m_prev.bytes > kMaxGopBytes)
            return Fail(VFW_E_INVALID_FILE_FORMAT, QStringLiteral("A group of pictures of %1 is too large").arg(m_src.path));
        m_gop.packets.push_back(std::move(pkt));
        if (stop != kEndOfSource && stop > clip.start && t != AV_NOPTS_VALUE)
            Tell(m_progress, (double(index) + std::clamp(double(t - clip.start) / double(stop - clip.start), 0.0, 1.0)) / double(m_job.clips.size()),
                 m_src.ReadFraction(), m_src.path, int(index));
    }
    if (!videoDone && !m_gop.packets.empty() && (!CloseGop(m_gop, AV_NOPTS_VALUE) || !advance(m_gop.first)))
        return false;
    if (!videoDone && !m_pending.packets.empty() && !pendingWritten) {
        const int64_t end = lastVideoEnd == AV_NOPTS_VALUE ? m_pending.key + 1 : lastVideoEnd;
        if (!FinishGop(m_pending, end, clip, &videoDone))
            return false;
    }
    m_prev = Gop {};
    m_pending = Gop {};
    m_gop = Gop {};
    return true;
}

// A key picture that came without times (see FillH264Times) is decoded one picture after the
// one before and shown the source's reorder delay later, as the first of its closed group.
void CAccurateJob::TimeUntimedKey(AVPacket* pkt, int64_t* lastDts) const
{
    const bool key = (pkt->flags & AV_PKT_FLAG_KEY) && IsKeyPicture(m_codec, pkt->data, size_t(pkt->size), m_lengthSize);
    if (key && pkt->dts == AV_NOPTS_VALUE && pkt->pts == AV_NOPTS_VALUE && *lastDts != AV_NOPTS_VALUE && m_reorder >= 0) {
        pkt->dts = *lastDts + FrameTicks(pkt);
        pkt->pts = pkt->dts + m_reorder;
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        *lastDts = pkt->dts;
    else if (*lastDts != AV_NOPTS_VALUE)
        *lastDts += FrameTicks(pkt);
}

// A picture of a raw stream, timed by its place in decode order: decoded that many pictures
// after the first, less the stream's reorder delay so that no picture shows before it is
// decoded. A key picture is stamped as shown where its group's pictures begin to show; its
// group, once read, places it after the pictures of it shown before it (FillH264Times).
void CAccurateJob::StampUntimed(AVPacket* pkt)
{
    const AVStream* vs = m_src.ic->streams[m_vIn];
    const int64_t ticks = FrameTicks(pkt);
    const int64_t base = ff::FromRefTime(m_src.origin, vs->time_base);
    const int64_t delay = std::max(vs->codecpar->video_delay, 0);
    const int64_t index = m_untimedCount++;
    pkt->dts = base + (index - delay) * ticks;
    pkt->pts = AV_NOPTS_VALUE;
    if ((pkt->flags & AV_PKT_FLAG_KEY) && IsKeyPicture(m_codec, pkt->data, size_t(pkt->size), m_lengthSize))
        pkt->pts = base + index * ticks;
    if (pkt->duration <= 0)
        pkt->duration = ticks;
}

// Program streams carry times only for the first picture that starts in a packet of theirs:
// the others are decoded one picture after the one before, and shown in the order of their
// picture order counts, counted from the key picture's time.
bool CAccurateJob::FillH264Times(Gop& gop)
{
    bool untimed = false;
    for (const ff::PacketPtr& p : gop.packets)
        untimed = untimed || p->pts == AV_NOPTS_VALUE || p->dts == AV_NOPTS_VALUE;
    const AVPacket* key = gop.packets.front().get();
    if (!untimed || key->pts == AV_NOPTS_VALUE || key->dts == AV_NOPTS_VALUE)
        return true;
    std::vector<const AVPacket*> pictures;
    for (const ff::PacketPtr& p : gop.packets)
        pictures.push_back(p.get());
    const std::vector<int32_t> shown = ff::H264DisplayRanks(m_src.ic->streams[m_vIn]->codecpar, pictures);
    if (shown.size() != pictures.size())
        return true;  // said below, as for any picture without a time
    const int64_t ticks = FrameTicks(key);
    if (m_untimed) {
        // The pictures of the group decoded after its key picture and shown before it.
        int64_t leading = 0;
        for (size_t i = 1; i < shown.size(); ++i)
            leading += shown[i] < shown[0] ? 1 : 0;
        gop.packets.front()->pts += leading * ticks;
        gop.key = ff::ToRefTime(key->pts, m_src.ic->streams[m_vIn]->time_base) - m_src.origin;
    }
    for (size_t i = 1; i < gop.packets.size(); ++i) {
        AVPacket* p = gop.packets[i].get();
        if (p->dts == AV_NOPTS_VALUE)
            p->dts = gop.packets[i - 1]->dts + FrameTicks(gop.packets[i - 1].get());
        if (p->pts == AV_NOPTS_VALUE)
            p->pts = key->pts + int64_t(shown[i] - shown[0]) * ticks;
    }
    return true;
}

int64_t CAccurateJob::FrameTicks(const AVPacket* pkt) const
{
    const AVStream* vs = m_src.ic->streams[m_vIn];
    if (pkt->duration > 0)
        return pkt->duration;
    const AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 1;
    return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), vs->time_base));
}

bool CAccurateJob::CloseGop(Gop& gop, int64_t nextAnchorDts)
{
    const AVStream* vs = m_src.ic->streams[m_vIn];
    if (m_codec == AV_CODEC_ID_H264 && !FillH264Times(gop))
        return false;
    // Program streams may leave display times out on some pictures: a B-picture is shown as it
    // is decoded, a key or P-picture when the next of them is decoded.
    if (CanReadPictureType(m_codec) && m_codec != AV_CODEC_ID_H264) {
        std::vector<PictureType> types(gop.packets.size(), PictureType::Unknown);
        for (size_t i = 0; i < gop.packets.size(); ++i)
            if (gop.packets[i]->pts == AV_NOPTS_VALUE)
                types[i] = ReadPictureType(m_codec, gop.packets[i]->data, size_t(gop.packets[i]->size));
        for (size_t i = 0; i < gop.packets.size(); ++i) {
            AVPacket* p = gop.packets[i].get();
            if (p->pts != AV_NOPTS_VALUE || p->dts == AV_NOPTS_VALUE || types[i] == PictureType::Unknown)
                continue;
            if (types[i] == PictureType::B) {
                p->pts = p->dts;
                continue;
            }
            // The file's last anchor is shown once the pictures decoded after it are.
            int64_t shown = nextAnchorDts != AV_NOPTS_VALUE ? nextAnchorDts : gop.packets.back()->dts + FrameTicks(gop.packets.back().get());
            for (size_t j = i + 1; j < gop.packets.size(); ++j) {
                const PictureType t = types[j] != PictureType::Unknown
                                          ? types[j]
                                          : ReadPictureType(m_codec, gop.packets[j]->data, size_t(gop.packets[j]->size));
                if (t == PictureType::I || t == PictureType::P) {
                    shown = gop.packets[j]->dts;
                    break;
                }
            }
            p->pts = shown;
        }
        // The key picture's own time, now that it may have one.
        const AVPacket* key = gop.packets.front().get();
        if (key->pts != AV_NOPTS_VALUE)
            gop.key = ff::ToRefTime(key->pts, vs->time_base) - m_src.origin;
    }
    gop.first = gop.key;
    for (const ff::PacketPtr& p : gop.packets) {
        if (p->pts == AV_NOPTS_VALUE)
            return Fail(E_NOTIMPL, QStringLiteral("Pictures of %1 have no display times to cut on").arg(m_src.path));
        gop.first = std::min(gop.first, ff::ToRefTime(p->pts, vs->time_base) - m_src.origin);
    }
    gop.open = gop.first < gop.key - kTolerance;
    return true;
}

// A group of pictures is settled (display times [first, spanEnd), spanEnd being where the next
// group's pictures begin): dropped, copied, or re-encoded where a cut falls inside it. Pictures
// of an open group shown before its key picture lean on the group before; when that group is
// not in the output as it was, they are re-encoded from both groups and the rest is copied.
bool CAccurateJob::FinishGop(Gop& gop, int64_t spanEnd, const ClipJob& clip, bool* done)
{
    const int64_t start = clip.start, stop = clip.stop;
    const AVStream* vs = m_src.ic->streams[m_vIn];
    if (spanEnd <= start + kTolerance) {
        m_prevCopied = false;
        return true;  // wholly before the cut
    }
    if (gop.first >= stop - kTolerance) {
        *done = true;
        return true;
    }
    std::vector<const Gop*> chain;
    if (gop.open && !m_prev.packets.empty())
        chain.push_back(&m_prev);
    chain.push_back(&gop);
    const bool inside = gop.first >= start - kTolerance && (spanEnd <= stop + kTolerance || stop == kEndOfSource);
    if (inside) {
        if (gop.open && !m_prevCopied) {
            if (chain.size() < 2)
                return Fail(E_NOTIMPL, QStringLiteral("%1 begins with an open group of pictures").arg(m_src.path));
            if (!ReencodeHere(chain, gop.first, gop.key))
                return false;
        }
        for (const ff::PacketPtr& p : gop.packets) {
            const bool leading = ff::ToRefTime(p->pts, vs->time_base) - m_src.origin < gop.key - kTolerance;
            if (leading && !m_prevCopied)
                continue;
            // Written as a new reference: the muxer takes the packet, and the group stays whole
            // for decoding the next group's leading pictures.
            ff::PacketPtr copy = ff::MakePacket();
            if (!copy)
                return FailAt(AVERROR(ENOMEM), "av_packet_alloc");
            if (const int rc = av_packet_ref(copy.get(), p.get()); rc < 0)
                return FailAt(rc, "av_packet_ref");
            if (!WriteVideo(copy.get(), false))
                return false;
        }
        m_prevCopied = true;
        // The head's coding is done and its memory given back.
        if (!m_tailStarted)
            StartTailAhead(clip);
    } else {
        const int64_t from = std::max(start, gop.first);
        const int64_t to = stop == kEndOfSource ? spanEnd : std::min(stop, spanEnd);
        bool taken = false;
        if (!TakeTailAhead(gop, chain.size(), from, to, &taken) || (!taken && !ReencodeHere(chain, from, to)))
            return false;
        m_prevCopied = false;
    }
    if (spanEnd >= stop - kTolerance && stop != kEndOfSource)
        *done = true;
    return true;
}

void CAccurateJob::StartTailAhead(const ClipJob& clip)
{
    m_tailStarted = true;
    if (clip.stop == kEndOfSource || m_untimed)
        return;  // an untimed source cannot be sought on another reader
    m_tail = std::make_unique<TailAhead>();
    TailAhead* tail = m_tail.get();
    m_tail->thread = std::thread([this, tail, start = clip.start, stop = clip.stop, lowDelay = m_lowDelay] {
        CodeTailAhead(*tail, start, stop, lowDelay);
    });
}

// On the tail's thread: reads only its own source and the job's settings, which stay as they
// are while the clip is read. Gives up, leaving the tail to the job, wherever the job's own
// reading could see the group otherwise: pictures without display times, an open group.
void CAccurateJob::CodeTailAhead(TailAhead& tail, int64_t start, int64_t stop, int lowDelay) const
{
    ff::Source src;
    ff::Error err;
    if (!src.Open(m_src.path, &m_cancel, &err) || int(src.ic->nb_streams) <= m_vIn
        || !ff::SeekToKeyAtOrBefore(src, m_vIn, stop, nullptr, &err))
        return;
    const AVStream* vs = src.Stream(m_vIn);
    // The group of the last key picture before the stop; where the seek landed early, the
    // groups before it are read past.
    Gop gop;
    int64_t shownEnd = AV_NOPTS_VALUE;  // of the group's pictures read
    int bad = 0;
    for (;;) {
        if (tail.abandon.load() || m_cancel.load())
            return;
        ff::PacketPtr pkt = ff::MakePacket();
        QString why;
        const HRESULT read = pkt ? ReadPacket(src.ic.get(), pkt.get(), m_cancel, src.path, &bad, &why) : E_OUTOFMEMORY;
        if (read == S_FALSE) {
            if (shownEnd <= stop + kTolerance)
                return;  // the file ends by the stop: the group is copied
            break;
        }
        if (FAILED(read))
            return;
        if (pkt->stream_index != m_vIn)
            continue;
        if (pkt->pts == AV_NOPTS_VALUE)
            return;
        const int64_t t = src.TimeOf(pkt.get());
        const bool isKey = (pkt->flags & AV_PKT_FLAG_KEY) && IsKeyPicture(m_codec, pkt->data, size_t(pkt->size), m_lengthSize);
        if (isKey && t < stop - kTolerance) {
            gop = Gop {};
            if (t <= start + kTolerance)
                continue;  // the head's group: the job codes both ends of it
            gop.key = gop.first = t;
            tail.keyFound = t;
            shownEnd = AV_NOPTS_VALUE;
        } else if (gop.packets.empty()) {
            continue;
        } else if (isKey) {
            if (t <= stop + kTolerance)
                return;  // the next group begins at the stop: this one is copied
            break;
        } else if (pkt->dts != AV_NOPTS_VALUE && ff::DecodeTime(pkt.get(), vs, src.origin) >= stop - kTolerance) {
            break;  // pictures decoded from the stop on are shown from it on
        } else if (t < gop.key - kTolerance) {
            return;
        }
        shownEnd = std::max(shownEnd, t + (pkt->duration > 0 ? ff::ToRefTime(pkt->duration, vs->time_base) : 0));
        gop.bytes += size_t(pkt->size);
        if (gop.bytes > kMaxGopBytes)
            return;
        gop.packets.push_back(std::move(pkt));
    }
    if (gop.packets.empty())
        return;
    const int64_t key = gop.key;
    Seam seam;
    seam.src = &src;
    seam.abandon = &tail.abandon;
    // Beside the copy, off its way: one thread, whose fewer pictures in memory keep the two
    // near what the head's coding alone holds (a 1080p cut: 114 MB at the most, against 121 MB
    // with four threads).
    seam.threads = 1;
    seam.lowDelay = lowDelay;
    seam.put = [&tail](AVPacket* pkt) {
        ff::PacketPtr kept = ff::MakePacket();
        if (!kept)
            return false;
        av_packet_move_ref(kept.get(), pkt);
        tail.pictures.push_back(std::move(kept));
        return true;
    };
    const int64_t from = std::max(start, key);
    if (!Reencode(seam, {&gop}, from, stop))
        return;
    tail.key = key;
    tail.from = from;
    tail.to = stop;
    tail.encoderThreads = seam.encoderThreads;
    tail.ready = true;
}

// The tail coded ahead, where it is the seam the clip's reading came to: a closed group from
// the same key picture, re-encoded over the same times.
bool CAccurateJob::TakeTailAhead(const Gop& gop, size_t chainSize, int64_t from, int64_t to, bool* taken)
{
    *taken = false;
    if (!m_tail)
        return true;
    const std::unique_ptr<TailAhead> tail = std::move(m_tail);
    if (tail->thread.joinable())
        tail->thread.join();
    if (!tail->ready || gop.open || chainSize != 1 || gop.key != tail->key || from != tail->from || to != tail->to)
        return true;
    for (ff::PacketPtr& pkt : tail->pictures)
        if (!WriteVideo(pkt.get(), true))
            return false;
    m_stats.encoderThreads = std::max(m_stats.encoderThreads, tail->encoderThreads);
    *taken = true;
    return true;
}

// The job's own coding of a seam, its pictures written as they come.
bool CAccurateJob::ReencodeHere(const std::vector<const Gop*>& chain, int64_t from, int64_t to)
{
    Seam seam;
    seam.src = &m_src;
    seam.lowDelay = m_lowDelay;
    seam.put = [this](AVPacket* pkt) { return WriteVideo(pkt, true); };
    const bool ok = Reencode(seam, chain, from, to);
    m_lowDelay = seam.lowDelay;
    m_stats.encoderThreads = std::max(m_stats.encoderThreads, seam.encoderThreads);
    if (!ok && seam.failure)
        m_fail = *seam.failure;  // else the output said why
    return ok;
}

bool CAccurateJob::Reencode(Seam& seam, const std::vector<const Gop*>& chain, int64_t from, int64_t to) const
{
    const ff::Source& src = *seam.src;
    const AVStream* vs = src.ic->streams[m_vIn];
    const AVCodec* decoder = avcodec_find_decoder_by_name(m_decoderName.toLatin1().constData());
    if (!decoder)
        return seam.Fail(E_NOTIMPL, QStringLiteral("The %1 decoder is missing").arg(m_decoderName));
    ff::CodecContextPtr dec(avcodec_alloc_context3(decoder));
    if (!dec)
        return SeamFailAt(seam, AVERROR(ENOMEM), "avcodec_alloc_context3");
    if (const int rc = avcodec_parameters_to_context(dec.get(), vs->codecpar); rc < 0)
        return SeamFailAt(seam, rc, "avcodec_parameters_to_context");
    dec->pkt_timebase = vs->time_base;
    dec->thread_count = 1;
    if (const int rc = avcodec_open2(dec.get(), decoder, nullptr); rc < 0)
        return SeamFailAt(seam, rc, "avcodec_open2 (decoder)");
    if (m_codec == AV_CODEC_ID_MPEG4 && seam.lowDelay < 0) {
        seam.lowDelay = Mpeg4LowDelay(vs->codecpar->extradata, size_t(std::max(vs->codecpar->extradata_size, 0)));
        for (const Gop* gop : chain)
            for (size_t i = 0; seam.lowDelay < 0 && i < gop->packets.size(); ++i)
                seam.lowDelay = Mpeg4LowDelay(gop->packets[i]->data, size_t(gop->packets[i]->size));
        if (seam.lowDelay < 0)
            seam.lowDelay = vs->codecpar->video_delay > 0 ? 0 : 1;
    }
    seam.enc.reset();
    ff::FramePtr frame = ff::MakeFrame();
    if (!frame)
        return SeamFailAt(seam, AVERROR(ENOMEM), "av_frame_alloc");
    // Pictures shown before the cut that no other picture refers to need no decoding.
    const bool skipsUnreferenced = m_codec == AV_CODEC_ID_H264 || m_codec == AV_CODEC_ID_HEVC || m_codec == AV_CODEC_ID_MPEG2VIDEO;

    // The encoder runs on its own thread, joined below; until then it alone touches the encoder,
    // seam.put and seam.failure, and this thread records its own failure apart.
    CPictureHandOff handOff;
    bool encoded = false;
    std::thread encoder([this, &seam, &handOff, &encoded] {
        bool ok = true;
        while (ff::FramePtr picture = handOff.Take())
            if (!(ok = Encode(seam, picture.get())))
                break;
        if (ok && !handOff.Abandoned())
            ok = Encode(seam, nullptr);
        if (!ok)
            handOff.Abandon();
        encoded = ok;
    });
    std::optional<Failure> decodeFailure;
    auto failDecode = [&](HRESULT hr, const QString& text) {
        decodeFailure = Failure {hr, text};
        return false;
    };
    auto failDecodeAv = [&](int rc, const char* operation) {
        return failDecode(HResultFromAv(rc), ff::Error::From(rc, QString::fromLatin1(operation), src.path).ToString());
    };
    // Pictures come out in display order: once one reaches the end, the rest of the group
    // need not be decoded.
    bool reached = false;
    auto drain = [&]() -> bool {
        for (;;) {
            const int rc = avcodec_receive_frame(dec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return failDecode(VFW_E_INVALID_FILE_FORMAT, ff::Error::From(rc, QStringLiteral("avcodec_receive_frame"), src.path).ToString());
            const int64_t pts = frame->best_effort_timestamp;
            const int64_t t = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ff::ToRefTime(pts, vs->time_base) - src.origin;
            reached = reached || (t != AV_NOPTS_VALUE && t >= to - kTolerance);
            if (t == AV_NOPTS_VALUE || t < from - kTolerance || t >= to - kTolerance) {
                av_frame_unref(frame.get());
                continue;
            }
            frame->pts = pts;
            ff::FramePtr picture = ff::MakeFrame();
            if (!picture)
                return failDecodeAv(AVERROR(ENOMEM), "av_frame_alloc");
            av_frame_move_ref(picture.get(), frame.get());
            if (!handOff.Give(std::move(picture)))
                return false;  // the encoder failed and said why
        }
    };
    bool ok = true;
    for (const Gop* gop : chain) {
        for (const ff::PacketPtr& p : gop->packets) {
            if (reached || !ok)
                break;
            if (m_cancel.load() || (seam.abandon && seam.abandon->load())) {
                ok = failDecode(E_ABORT, QStringLiteral("Stopped"));
                break;
            }
            const bool before = p->pts != AV_NOPTS_VALUE && ff::ToRefTime(p->pts, vs->time_base) - src.origin < from - kTolerance;
            dec->skip_frame = skipsUnreferenced && before ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            // A damaged picture is passed over as players do; anything else ends the run.
            const int rc = avcodec_send_packet(dec.get(), p.get());
            if (rc < 0 && rc != AVERROR_INVALIDDATA)
                ok = failDecodeAv(rc, "avcodec_send_packet");
            ok = ok && drain();
        }
    }
    if (ok) {
        dec->skip_frame = AVDISCARD_DEFAULT;
        if (const int rc = avcodec_send_packet(dec.get(), nullptr); rc < 0)
            ok = failDecodeAv(rc, "avcodec_send_packet");
        ok = ok && drain();
    }
    if (ok)
        handOff.Close();
    else
        handOff.Abandon();
    encoder.join();
    if (decodeFailure)
        seam.failure = decodeFailure;
    return ok && encoded;
}

bool CAccurateJob::Encode(Seam& seam, AVFrame* frame) const
{
    const AVStream* vs = seam.src->ic->streams[m_vIn];
    if (!seam.enc && !frame)
        return true;
    if (!seam.enc && !OpenEncoder(seam, frame))
        return false;
    if (frame) {
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        frame->pts = av_rescale_q(frame->pts, vs->time_base, seam.enc->time_base);
        if (!(m_job.OutputFlags() & EEF_KeepClosedCaptions))
            av_frame_remove_side_data(frame, AV_FRAME_DATA_A53_CC);
    }
    if (const int rc = avcodec_send_frame(seam.enc.get(), frame); rc < 0)
        return SeamFailAt(seam, rc, "avcodec_send_frame", true);
    ff::PacketPtr pkt = ff::MakePacket();
    if (!pkt)
        return SeamFailAt(seam, AVERROR(ENOMEM), "av_packet_alloc");
    for (;;) {
        const int rc = avcodec_receive_packet(seam.enc.get(), pkt.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return SeamFailAt(seam, rc, "avcodec_receive_packet", true);
        // Encoders of the MPEG family leave the duration out; the clip's end is taken from it.
        if (pkt->duration <= 0)
            pkt->duration = std::max<int64_t>(av_rescale_q(1, av_inv_q(seam.enc->framerate), seam.enc->time_base), 1);
        av_packet_rescale_ts(pkt.get(), seam.enc->time_base, vs->time_base);
        if (m_codec == AV_CODEC_ID_MPEG4 && seam.lowDelay == 0) {
            // An encoder without B-pictures marks its pictures to leave the decoder at once;
            // between the source's pictures, held back one anchor, one would show twice and
            // the last anchor before the next copied stretch never.
            if (const int rc = av_packet_make_writable(pkt.get()); rc < 0)
                return SeamFailAt(seam, rc, "av_packet_make_writable", true);
            SetMpeg4LowDelay(pkt->data, size_t(pkt->size), false);
        }
        if (m_codec == AV_CODEC_ID_HEVC) {
            // Held back one picture: the stretch's last one ends its sequence (HevcSplice.h).
            std::swap(seam.held, pkt);
            if (!pkt)
                pkt = ff::MakePacket();
            else if (pkt->data && !Deliver(seam, pkt.get()))
                return false;
            if (!pkt)
                return SeamFailAt(seam, AVERROR(ENOMEM), "av_packet_alloc");
        } else if (!Deliver(seam, pkt.get())) {
            return false;
        }
        av_packet_unref(pkt.get());
    }
    if (!frame && seam.held) {
        const ff::PacketPtr last = std::move(seam.held);
        const QByteArray end = HevcEndOfSequence(0);
        const int size = last->size;
        if (const int rc = av_packet_make_writable(last.get()); rc < 0)
            return SeamFailAt(seam, rc, "av_packet_make_writable", true);
        if (const int rc = av_grow_packet(last.get(), int(end.size())); rc < 0)
            return SeamFailAt(seam, rc, "av_grow_packet", true);
        std::memcpy(last->data + size, end.constData(), size_t(end.size()));
        if (!Deliver(seam, last.get()))
            return false;
    }
    if (!frame)
        seam.enc.reset();
    return true;
}

// An encoded picture, in the source's time base, framed as the copied ones.
bool CAccurateJob::Deliver(Seam& seam, AVPacket* pkt) const
{
    if (m_lengthSize <= 0)
        return seam.put(pkt);
    const QByteArray units = ToLengthPrefixed(pkt->data, pkt->size, m_lengthSize);
    ff::PacketPtr out = ff::MakePacket();
    if (!out)
        return SeamFailAt(seam, AVERROR(ENOMEM), "av_packet_alloc");
    if (const int nrc = av_new_packet(out.get(), int(units.size())); nrc < 0)
        return SeamFailAt(seam, nrc, "av_new_packet");
    std::memcpy(out->data, units.constData(), size_t(units.size()));
    if (const int prc = av_packet_copy_props(out.get(), pkt); prc < 0)
        return SeamFailAt(seam, prc, "av_packet_copy_props");
    return seam.put(out.get());
}

// The encoder, set up from the first picture to re-encode so that its pictures fit between
// the copied ones.
bool CAccurateJob::OpenEncoder(Seam& seam, const AVFrame* frame) const
{
    const AVStream* vs = seam.src->ic->streams[m_vIn];
    const AVCodec* codec = avcodec_find_encoder_by_name(m_encoderName.toLatin1().constData());
    if (!codec)
        return seam.Fail(E_NOTIMPL, QStringLiteral("The %1 encoder is missing").arg(m_encoderName));
    seam.enc.reset(avcodec_alloc_context3(codec));
    if (!seam.enc)
        return SeamFailAt(seam, AVERROR(ENOMEM), "avcodec_alloc_context3");
    AVCodecContext* e = seam.enc.get();
    const AVCodecParameters* par = vs->codecpar;
    e->width = frame->width;
    e->height = frame->height;
    e->pix_fmt = AVPixelFormat(frame->format);
    e->sample_aspect_ratio = frame->sample_aspect_ratio;
    AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational {25, 1};
    e->framerate = rate;
    e->time_base = vs->time_base;
    e->color_range = frame->color_range;
    e->color_primaries = frame->color_primaries;
    e->color_trc = frame->color_trc;
    e->colorspace = frame->colorspace;
    e->max_b_frames = 0;  // display order equals decode order: the seams stay monotonic
    e->gop_size = 100000;
    // A few pictures per seam: more threads and a look-ahead only hold more 1080p frames in
    // memory (half the peak of the defaults) without making the run faster.
    e->thread_count = seam.threads;
    if (m_codec == AV_CODEC_ID_MPEG2VIDEO && (m_job.OutputFlags() & EEF_SingleThreadMpeg2Encoder))
        e->thread_count = 1;
    if (m_codec == AV_CODEC_ID_H264) {
        // Parameter sets of their own, under numbers the copied pictures do not use.
        // A seam's few pictures at a low rate factor: the fastest search loses nothing one sees
        // there, and needs fewer pictures of its own in memory than the next preset (110 MB peak
        // against 124 MB on a 1080p cut, the encoding about a third quicker); threads that split
        // each picture hold no extra pictures in memory.
        av_opt_set(e->priv_data, "preset", "ultrafast", 0);
        av_opt_set(e->priv_data, "crf", "16", 0);
        av_opt_set(e->priv_data, "x264-params", "sps-id=1:scenecut=0:rc-lookahead=0:mbtree=0:sliced-threads=1", 0);
        switch (par->profile) {
        case FF_PROFILE_H264_BASELINE:
        case FF_PROFILE_H264_CONSTRAINED_BASELINE: av_opt_set(e->priv_data, "profile", "baseline", 0); break;
        case FF_PROFILE_H264_MAIN: av_opt_set(e->priv_data, "profile", "main", 0); break;
        default: break;
        }
        if (par->level > 0)
            e->level = par->level;
    } else if (m_codec == AV_CODEC_ID_HEVC) {
        // The source's profile, tier and level; the chroma format, bit depth and size come with
        // the pictures. As for H.264: the fastest search at a low rate factor, no look-ahead, the
        // parameter sets in front of the key picture, and one picture at a time over every core
        // (rows in parallel) rather than several pictures in memory.
        av_opt_set(e->priv_data, "preset", "ultrafast", 0);
        av_opt_set(e->priv_data, "crf", "16", 0);
        QByteArray params = "log-level=error:info=0:repeat-headers=1:open-gop=0:scenecut=0:rc-lookahead=0:frame-threads=1";
        const bool highTier = par->extradata_size > 1 && par->extradata[0] == 1 && (par->extradata[1] & 0x20);
        params += highTier ? ":high-tier=1" : ":high-tier=0";
        if (par->level > 0)  // general_level_idc: thirty times the level
            params += ":level-idc=" + QByteArray::number(par->level / 30.0, 'f', 1);
        av_opt_set(e->priv_data, "x265-params", params.constData(), 0);
        switch (par->profile) {
        case FF_PROFILE_HEVC_MAIN: av_opt_set(e->priv_data, "profile", "main", 0); break;
        case FF_PROFILE_HEVC_MAIN_10: av_opt_set(e->priv_data, "profile", "main10", 0); break;
        default: break;  // the range extensions: x265 names the profile from the pictures' format
        }
    } else {
        // The others need a time base of whole frames.
        e->time_base = av_inv_q(rate);
        e->bit_rate = par->bit_rate > 0 ? par->bit_rate : 0;
        e->flags |= AV_CODEC_FLAG_QSCALE;
        e->global_quality = FF_QP2LAMBDA * 2;
        if (m_codec != AV_CODEC_ID_MPEG2VIDEO)
            e->codec_tag = par->codec_tag;
        if (m_codec == AV_CODEC_ID_VP8 || m_codec == AV_CODEC_ID_VP9) {
            // Every picture shown as it is encoded: no hidden reference pictures, no look-ahead.
            av_opt_set(e->priv_data, "deadline", "realtime", 0);
            av_opt_set(e->priv_data, "cpu-used", "8", 0);
            av_opt_set(e->priv_data, "auto-alt-ref", "0", 0);
            av_opt_set(e->priv_data, "lag-in-frames", "0", 0);
            // Constant quality near the source's; VP8 takes it only under a rate ceiling.
            e->flags &= ~AV_CODEC_FLAG_QSCALE;
            e->qmin = 0;
            e->qmax = 20;
            av_opt_set(e->priv_data, "crf", "6", 0);
            e->bit_rate = m_codec == AV_CODEC_ID_VP8 ? 50000000 : 0;
        }
        if (CarriesRateInPictures(m_codec)) {
            // Key pictures carry the rate in units of 1024 bit/s and the decoder picks its
            // tables by that figure: an encoder comparing the exact rate could pick others.
            e->bit_rate = std::min<int64_t>(e->bit_rate / 1024, 2047) * 1024;
        }
        if (m_codec == AV_CODEC_ID_WMV2 && par->extradata_size >= kWmv2SetupSize) {
            // The rate and the loop filter are the source's choice; the rest is fixed.
            const uint8_t* x = par->extradata;
            e->bit_rate = int64_t(((x[0] & 0x07) << 8) | x[1]) * 1024;
            if (x[2] & 0x40)
                e->flags |= AV_CODEC_FLAG_LOOP_FILTER;
        }
    }
    if (const int rc = avcodec_open2(e, codec, nullptr); rc < 0) {
        seam.enc.reset();
        return seam.Fail(E_NOTIMPL, QStringLiteral("The %1 encoder cannot match the source's pictures: %2").arg(m_encoderName, ff::ErrorText(rc)));
    }
    seam.encoderThreads = std::max(seam.encoderThreads, e->thread_count);
    // The copied pictures keep the source's setup; the encoded ones must need no other.
    if (!SameCodingSetup(m_codec, par, e)) {
        seam.enc.reset();
        return seam.Fail(E_NOTIMPL, QStringLiteral("The %1 encoder cannot match the coding settings of %2").arg(m_encoderName, seam.src->path));
    }
    return true;
}

bool CAccurateJob::WriteVideo(AVPacket* pkt, bool encoded)
{
    const AVStream* vs = m_src.ic->streams[m_vIn];
    if (encoded) {
        // Decode times as the copied pictures have them: the display time less the source's delay.
        const int64_t delay = std::max<int64_t>(m_reorder, 0);
        pkt->dts = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : pkt->pts - delay;
        m_afterEncoded = true;
        m_recoded = true;
        m_stats.encodedPictures++;
        m_stats.encodedBytes += pkt->size;
    } else {
        const bool fresh = std::exchange(m_afterEncoded, false);
        if (m_codec == AV_CODEC_ID_H264 && !m_marking.Filter(pkt, fresh, fresh))
            return FailAt(AVERROR(ENOMEM), "H.264 reference marking");
        if (m_codec == AV_CODEC_ID_HEVC && fresh && m_recoded && !HevcCarriesParameterSets(pkt->data, size_t(pkt->size), m_lengthSize)) {
            // The encoder's parameter sets replaced the source's under the same numbers.
            const QByteArray sets = HevcParameterSets(vs->codecpar, m_lengthSize);
            ff::PacketPtr joined = ff::MakePacket();
            if (!joined)
                return FailAt(AVERROR(ENOMEM), "av_packet_alloc");
            if (const int rc = av_new_packet(joined.get(), int(sets.size()) + pkt->size); rc < 0)
                return FailAt(rc, "av_new_packet");
            std::memcpy(joined->data, sets.constData(), size_t(sets.size()));
            std::memcpy(joined->data + sets.size(), pkt->data, size_t(pkt->size));
            if (const int rc = av_packet_copy_props(joined.get(), pkt); rc < 0)
                return FailAt(rc, "av_packet_copy_props");
            av_packet_unref(pkt);
            av_packet_move_ref(pkt, joined.get());
        }
        m_stats.copiedPictures++;
        m_stats.copiedBytes += pkt->size;
    }
    if (pkt->pts != AV_NOPTS_VALUE) {
        const int64_t end = ff::ToRefTime(pkt->pts + std::max<int64_t>(pkt->duration, 0), vs->time_base) - m_src.origin;
        m_clipEnd = std::max(m_clipEnd, end - m_clipStart + m_outBase);
    }
    return Put(pkt, m_vOut);
}

// The clip's audio as silence in the stream's own coding; a codec without silence keeps its
// sound, and the run says so.
bool CAccurateJob::Silence(AVPacket* pkt, int out)
{
    const AVStream* st = m_src.ic->streams[m_selected[size_t(out)]];
    if (KindOf(st) != KindAudio)
        return true;
    if (m_silence.size() < m_selected.size()) {
        m_silence.resize(m_selected.size());
        m_silenceFailed.resize(m_selected.size(), false);
    }
    if (m_silenceFailed[size_t(out)])
        return true;
    std::unique_ptr<CAudioSilence>& silence = m_silence[size_t(out)];
    if (!silence) {
        auto made = std::make_unique<CAudioSilence>();
        QString why;
        if (!made->Prepare(st->codecpar, &why)) {
            m_silenceFailed[size_t(out)] = true;
            m_warning = why;
            return true;
        }
        silence = std::move(made);
    }
    if (!silence->Apply(pkt))
        return FailAt(AVERROR(ENOMEM), "Audio silence", true);
    return true;
}

bool CAccurateJob::Put(AVPacket* pkt, int out)
{
    const AVRational inTb = m_src.ic->streams[m_selected[size_t(out)]]->time_base;
    const AVRational outTb = m_out->streams[out]->time_base;
    const int64_t offset = ff::FromRefTime(m_outBase - m_clipStart - m_src.origin, outTb);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts = av_rescale_q(pkt->pts, inTb, outTb) + offset;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts = av_rescale_q(pkt->dts, inTb, outTb) + offset;
    if (pkt->duration > 0)
        pkt->duration = av_rescale_q(pkt->duration, inTb, outTb);
    int64_t& last = m_lastDts[size_t(out)];
    if (last != AV_NOPTS_VALUE && (pkt->dts == AV_NOPTS_VALUE || pkt->dts <= last)) {
        // Overlaps at a seam: pictures take the next free decode time while it stays before
        // their display time; other packets that overlap are dropped.
        if (out == m_vOut && (pkt->pts == AV_NOPTS_VALUE || last + 1 <= pkt->pts))
            pkt->dts = last + 1;
        else
            return true;
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        last = pkt->dts;
    pkt->stream_index = out;
    pkt->pos = -1;
    ff::Error err;
    return m_out.Write(pkt, &err) || FailAv(err);
}

} // namespace

QString ReencoderFor(AVCodecID codec)
{
    const FrameAccurateChoice choice = ChooseFrameAccurateCodecs(codec);
    return choice.decoder && choice.encoder ? choice.encoder->ffmpegName : QString();
}

WriteResult CFrameAccurateWriter::Write(const OutputJob& job, const ProgressFn& progress, AccurateStats* stats)
{
    AccurateStats local;
    CAccurateJob run(job, m_cancel, progress, stats ? *stats : local);
    return run.Run();
}

} // namespace editengine
