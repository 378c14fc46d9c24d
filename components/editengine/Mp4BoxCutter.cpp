#include "Mp4BoxCutter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "Mp4Boxes.h"
#include "PictureType.h"
#include "StreamCopyWriter.h"
#include "platform/ffmpeg/MediaIO.h"
#include "platform/ffmpeg/PollingInput.h"

namespace editengine {

namespace {

constexpr int64_t kCopyStep = 16 << 20;  // the kernel copies this much between looks at the stop flag
constexpr double kPlanShare = 0.1;       // of the progress, for the planning run
constexpr int kSinkBuffer = 64 << 10;

WriteResult NotHere(const QString& why) { return WriteResult {E_NOTIMPL, why, QString()}; }

// Codecs whose packets the demultiplexer, the writer and the muxer take as they are, without
// looking into their payload (which the planning run does not read; MPEG audio is framed anew by
// a parser, AV1 by the muxer). H.264 is read only for a clip's first picture.
bool CopiedBlind(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_BIN_DATA:  // QuickTime chapter text, carried as data
        return true;
    default:
        return false;
    }
}

struct WrittenPacket {
    int clip;
    int64_t pos;
    int size;
};

// The planning run's reader and output: the muxer's header and index are kept in memory, the
// media data it writes between them is counted and dropped.
class CPlan : public ICopyRehearsal {
public:
    CPlan(std::vector<ff::ByteRange> hollow, const QString& path) : m_hollow(std::move(hollow)), m_path(path) {}
    ~CPlan() override
    {
        if (m_pb)
            av_freep(&m_pb->buffer);
        avio_context_free(&m_pb);
    }
    CPlan(const CPlan&) = delete;
    CPlan& operator=(const CPlan&) = delete;

    bool Open()
    {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kSinkBuffer));
        m_pb = buffer ? avio_alloc_context(buffer, kSinkBuffer, 1, this, nullptr, &CPlan::WriteThunk, &CPlan::SeekThunk) : nullptr;
        if (!m_pb) {
            av_free(buffer);
            return false;
        }
        m_pb->direct = 1;  // the media data goes straight to the counter, not through the buffer
        return true;
    }

    const std::vector<ff::ByteRange>* Hollow() const override { return &m_hollow; }
    AVIOContext* Output() override { return m_pb; }
    bool DataBegins(AVFormatContext* oc, QString* why) override
    {
        avio_flush(oc->pb);
        m_dataBegin = avio_tell(oc->pb);
        m_keeping = false;
        return Healthy(oc, why);
    }
    bool DataEnds(AVFormatContext* oc, QString* why) override
    {
        const int rc = av_interleaved_write_frame(oc, nullptr);  // what the interleaver still holds
        if (rc < 0) {
            *why = ff::Error::From(rc, QStringLiteral("av_interleaved_write_frame"), m_path).ToString();
            return false;
        }
        avio_flush(oc->pb);
        m_dataEnd = avio_tell(oc->pb);
        m_keeping = true;
        m_streams = int(oc->nb_streams);
        return Healthy(oc, why);
    }
    void Written(int clip, int stream, int64_t pos, int size) override
    {
        if (stream >= int(m_written.size()))
            m_written.resize(size_t(stream) + 1);
        m_written[size_t(stream)].push_back(WrittenPacket {clip, pos, size});
    }

    const std::vector<std::vector<WrittenPacket>>& Packets() const { return m_written; }
    int Streams() const { return m_streams; }
    int64_t DataBegin() const { return m_dataBegin; }
    int64_t DataEnd() const { return m_dataEnd; }
    bool Stray() const { return m_stray; }
    const std::vector<uint8_t>& Head() const { return m_head; }
    const std::vector<uint8_t>& Tail() const { return m_tail; }

private:
    bool Healthy(AVFormatContext* oc, QString* why) const
    {
        if (oc->pb->error >= 0 && !m_stray)
            return true;
        *why = QStringLiteral("the index of %1 could not be laid out").arg(m_path);
        return false;
    }

    static int WriteThunk(void* opaque, uint8_t* buf, int size) { return static_cast<CPlan*>(opaque)->Write(buf, size); }
    static int64_t SeekThunk(void* opaque, int64_t offset, int whence)
    {
        return static_cast<CPlan*>(opaque)->Seek(offset, whence);
    }

    int Write(const uint8_t* buf, int size)
    {
        const int64_t at = m_pos;
        m_pos += size;
        m_end = std::max(m_end, m_pos);
        if (!m_keeping) {
            m_stray = m_stray || at < m_dataBegin;
            return size;
        }
        if (m_dataBegin < 0 || m_pos <= m_dataBegin)
            Put(m_head, at, buf, size);
        else if (m_dataEnd >= 0 && at >= m_dataEnd)
            Put(m_tail, at - m_dataEnd, buf, size);
        else
            m_stray = true;  // over the media data: the copy would not hold it
        return size;
    }
    static void Put(std::vector<uint8_t>& into, int64_t at, const uint8_t* buf, int size)
    {
        if (into.size() < size_t(at + size))
            into.resize(size_t(at + size));
        std::memcpy(into.data() + at, buf, size_t(size));
    }
    int64_t Seek(int64_t offset, int whence)
    {
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return m_end;
        case SEEK_SET: break;
        case SEEK_CUR: offset += m_pos; break;
        case SEEK_END: offset += m_end; break;
        default: return AVERROR(EINVAL);
        }
        if (offset < 0)
            return AVERROR(EINVAL);
        m_pos = offset;
        return offset;
    }

    std::vector<ff::ByteRange> m_hollow;
    QString m_path;
    AVIOContext* m_pb = nullptr;
    int64_t m_pos = 0, m_end = 0;
    bool m_keeping = true;
    bool m_stray = false;
    int64_t m_dataBegin = -1, m_dataEnd = -1;
    int m_streams = 0;
    std::vector<uint8_t> m_head, m_tail;
    std::vector<std::vector<WrittenPacket>> m_written;  // per output stream
};

// What the copy writes: the bytes before the media data, the stretches of the source (one per
// clip), the media data the muxer added at its end (chapter text), and the index after it.
struct Layout {
    std::vector<uint8_t> prefix;
    std::vector<ff::ByteRange> stretches;
    std::vector<uint8_t> added;
    std::vector<uint8_t> index;
    int64_t Payload() const
    {
        int64_t n = int64_t(added.size());
        for (const ff::ByteRange& r : stretches)
            n += r.end - r.begin;
        return n;
    }
};

using SamplePlaces = std::vector<std::pair<int64_t, int>>;  // place and size of each sample, sorted

// One stretch of the source per clip, from its first sample to the end of its last: where each
// begins in the source (begin) and in the output (placed), and where the muxer's own media data
// follows them (addedAt). False with why where a packet is not a sample of the file as it lies.
bool PlaceStretches(const CPlan& plan, const SamplePlaces& sourceSamples, Layout* layout, std::vector<int64_t>* beginOut,
                    std::vector<int64_t>* placedOut, int64_t* addedAt, QString* why)
{
    const auto& packets = plan.Packets();
    std::vector<int64_t>& begin = *beginOut;
    std::vector<int64_t> end;
    for (const auto& stream : packets)
        for (const WrittenPacket& w : stream) {
            if (w.clip >= int(begin.size())) {
                begin.resize(size_t(w.clip) + 1, INT64_MAX);
                end.resize(size_t(w.clip) + 1, -1);
            }
            const auto known = std::lower_bound(sourceSamples.begin(), sourceSamples.end(), std::make_pair(w.pos, INT_MIN));
            if (w.pos < 0 || known == sourceSamples.end() || known->first != w.pos || known->second != w.size) {
                *why = QStringLiteral("a packet is written otherwise than the file holds it");
                return false;
            }
            begin[size_t(w.clip)] = std::min(begin[size_t(w.clip)], w.pos);
            end[size_t(w.clip)] = std::max(end[size_t(w.clip)], w.pos + w.size);
        }
    const int64_t payloadAt = plan.DataBegin();
    std::vector<int64_t>& placed = *placedOut;
    int64_t at = payloadAt;
    for (size_t c = 0; c < begin.size(); ++c) {
        placed.push_back(at);
        if (end[c] < 0)
            continue;  // a clip that kept nothing
        layout->stretches.push_back(ff::ByteRange {begin[c], end[c]});
        at += end[c] - begin[c];
    }
    *addedAt = at;
    return true;
}

// Turns the planning run's header and index into the output's: each track's samples pointed at
// where the copy puts them. Empty why on success.
bool LayOut(const CPlan& plan, const SamplePlaces& sourceSamples, Layout* layout, QString* why)
{
    const std::vector<uint8_t>& head = plan.Head();
    const std::vector<uint8_t>& tail = plan.Tail();
    if (plan.Stray() || plan.DataBegin() < 16 || int64_t(head.size()) != plan.DataBegin()) {
        *why = QStringLiteral("the writer's output is laid out in a way the copy does not follow");
        return false;
    }
    // The muxer's media data box: an 8-byte placeholder and a 32-bit "mdat", or a 64-bit "mdat"
    // over both.
    const int64_t box = plan.DataBegin() - 16;
    const uint8_t* h = head.data() + box;
    int64_t mdatEnd = -1;
    if (Be32(h) == 8 && (Be32(h + 4) == BoxType("free") || Be32(h + 4) == BoxType("wide")) && Be32(h + 12) == BoxType("mdat"))
        mdatEnd = box + 8 + int64_t(Be32(h + 8));
    else if (Be32(h) == 1 && Be32(h + 4) == BoxType("mdat"))
        mdatEnd = box + int64_t(Be64(h + 8));
    const int64_t moovAt = mdatEnd - plan.DataEnd();
    if (mdatEnd < plan.DataEnd() || moovAt > int64_t(tail.size())) {
        *why = QStringLiteral("the writer's media data box is not where the copy expects it");
        return false;
    }
    layout->prefix.assign(head.begin(), head.begin() + box);
    layout->added.assign(tail.begin(), tail.begin() + moovAt);

    const auto& packets = plan.Packets();
    std::vector<int64_t> begin, placed;
    int64_t addedAt = 0;
    if (!PlaceStretches(plan, sourceSamples, layout, &begin, &placed, &addedAt, why))
        return false;

    std::vector<Box> boxes;
    const std::vector<uint32_t> containers {BoxType("moov"), BoxType("trak"), BoxType("mdia"), BoxType("minf"), BoxType("stbl")};
    if (!ParseBoxes(tail.data() + moovAt, tail.size() - size_t(moovAt), containers, &boxes) || boxes.empty()
        || boxes.front().type != BoxType("moov")) {
        *why = QStringLiteral("the writer's index cannot be read back");
        return false;
    }
    Box& moov = boxes.front();
    std::vector<bool> seen(packets.size(), false);
    for (Box* trak : moov.Children(BoxType("trak"))) {
        Box* tkhd = trak->Child(BoxType("tkhd"));
        Box* mdia = trak->Child(BoxType("mdia"));
        Box* minf = mdia ? mdia->Child(BoxType("minf")) : nullptr;
        Box* stbl = minf ? minf->Child(BoxType("stbl")) : nullptr;
        SampleTable table;
        if (!tkhd || tkhd->payload.size() < 24 || !stbl || !ReadSampleTable(*stbl, &table)) {
            *why = QStringLiteral("the writer's index cannot be read back");
            return false;
        }
        const uint32_t id = Be32(tkhd->payload.data() + (tkhd->payload[0] == 1 ? 20 : 12));
        if (id >= 1 && id <= uint32_t(plan.Streams())) {
            const size_t s = id - 1;
            const std::vector<WrittenPacket> none;
            const std::vector<WrittenPacket>& mine = s < packets.size() ? packets[s] : none;
            if (mine.size() != table.sizes.size()) {
                *why = QStringLiteral("the writer adds or leaves out samples of a stream");
                return false;
            }
            for (size_t k = 0; k < mine.size(); ++k) {
                if (uint32_t(mine[k].size) != table.sizes[k]) {
                    *why = QStringLiteral("the writer changes the size of a sample");
                    return false;
                }
                const size_t c = size_t(mine[k].clip);
                table.offsets[k] = uint64_t(placed[c] + (mine[k].pos - begin[c]));
            }
            if (s < seen.size())
                seen[s] = true;
        } else {
            // A track of the muxer's own (chapter titles): its samples follow the copied data.
            for (size_t k = 0; k < table.sizes.size(); ++k) {
                const int64_t m = int64_t(table.offsets[k]);
                if (m < plan.DataEnd() || m + table.sizes[k] > mdatEnd) {
                    *why = QStringLiteral("the writer puts samples of its own among the media data");
                    return false;
                }
                table.offsets[k] = uint64_t(addedAt + (m - plan.DataEnd()));
            }
        }
        WriteChunks(*stbl, table);
    }
    for (size_t s = 0; s < packets.size(); ++s)
        if (!packets[s].empty() && !seen[s]) {
            *why = QStringLiteral("the writer leaves a stream out of its index");
            return false;
        }
    for (const Box& b : boxes)
        WriteBox(b, &layout->index);
    return true;
}

// The first picture of each clip of each H.264 stream must be an IDR picture: after another one
// the writer rewrites the pictures' reference marking, which a copy cannot.
bool StartsOnIdr(const CPlan& plan, const std::vector<AVCodecParameters*>& streams, int fd, QString* why)
{
    const auto& packets = plan.Packets();
    for (size_t s = 0; s < packets.size() && s < streams.size(); ++s) {
        const AVCodecParameters* par = streams[s];
        if (par->codec_id != AV_CODEC_ID_H264)
            continue;
        const int lengthSize = UnitLengthSize(par);
        int lastClip = -1;
        for (const WrittenPacket& w : packets[s]) {
            if (w.clip == lastClip)
                continue;
            lastClip = w.clip;
            std::vector<uint8_t> data(size_t(std::max(w.size, 0)));
            if (lengthSize == 0 || ::pread(fd, data.data(), data.size(), w.pos) != ssize_t(data.size())
                || !IsIdrPicture(data.data(), data.size(), lengthSize)) {
                *why = QStringLiteral("a clip begins on a key picture that is no IDR picture");
                return false;
            }
        }
    }
    return true;
}

// Writes the copy: the bytes before the media data, its box header, the source's stretches
// moved by the kernel, and the index. A failed or stopped copy leaves no file.
WriteResult WriteCopy(const OutputJob& job, QFile& file, const Layout& layout, const std::atomic<bool>& cancel,
                      const ProgressFn& progress)
{
    const QString path = file.fileName();
    const int fd = file.handle();
    const int64_t fileSize = file.size();
    QFile out(job.path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return WriteResult {out.error() == QFileDevice::PermissionsError ? E_ACCESSDENIED : E_FAIL,
                            QStringLiteral("The output %1 cannot be written: %2").arg(job.path, out.errorString()), QString()};
    WriteResult r;
    auto put = [&](const std::vector<uint8_t>& bytes) {
        if (FAILED(r.hr) || bytes.empty())
            return;
        if (out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
            r.hr = E_FAIL;
            r.message = QStringLiteral("The output %1 cannot be written: %2").arg(job.path, out.errorString());
            if (out.error() == QFileDevice::ResourceError)
                r.hr = E_DISK_FULL;
        }
    };
    put(layout.prefix);
    std::vector<uint8_t> header;
    const int64_t payload = layout.Payload();
    if (payload + 8 <= int64_t(UINT32_MAX)) {
        PutBe32(&header, 8);
        PutBe32(&header, BoxType("free"));
        PutBe32(&header, uint32_t(payload + 8));
        PutBe32(&header, BoxType("mdat"));
    } else {
        PutBe32(&header, 1);
        PutBe32(&header, BoxType("mdat"));
        PutBe64(&header, uint64_t(payload + 16));
    }
    put(header);
    bool kernel = true;
    int64_t copied = 0;
    for (size_t c = 0; c < layout.stretches.size() && SUCCEEDED(r.hr); ++c) {
        const ff::ByteRange& stretch = layout.stretches[c];
        for (int64_t at = stretch.begin; at < stretch.end && SUCCEEDED(r.hr);) {
            if (cancel.load()) {
                r = WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
                break;
            }
            const int64_t step = std::min(kCopyStep, stretch.end - at);
            r.hr = CopyFileBytes(fd, path, at, step, out.handle(), job.path, &kernel, &r.message);
            at += step;
            copied += step;
            Tell(progress, kPlanShare + (1 - kPlanShare) * double(copied) / double(std::max<int64_t>(payload, 1)),
                 double(at) / double(std::max<int64_t>(fileSize, 1)), path, int(c));
        }
    }
    put(layout.added);
    put(layout.index);
    out.close();
    if (SUCCEEDED(r.hr) && out.error() != QFileDevice::NoError) {
        r.hr = E_FAIL;
        r.message = QStringLiteral("The output %1 cannot be written: %2").arg(job.path, out.errorString());
    }
    if (FAILED(r.hr)) {
        QFile::remove(job.path);
        return r;
    }
    if (progress)
        progress(1.0, 1.0, path, int(job.clips.size()) - 1);
    return r;
}

// The streams the writer will write, each one the copy can carry untouched; false with why
// where an output or a stream asks for more than a copy.
bool ChooseCopiedStreams(const OutputJob& job, AVFormatContext* ic, std::vector<AVCodecParameters*>* pars, QString* why)
{
    const std::vector<int> chosen = SelectStreams(ic, job.streams);
    std::vector<AVCodecID> codecs;
    for (int in : chosen)
        codecs.push_back(ic->streams[in]->codecpar->codec_id);
    const AVOutputFormat* muxer = ChooseMuxer(job.outType, ic->iformat, codecs, job.path, nullptr);
    const char* names[] = {"mp4", "mov", "ipod", "3gp", "3g2"};
    if (!muxer || std::none_of(std::begin(names), std::end(names), [&](const char* n) { return std::strcmp(muxer->name, n) == 0; })) {
        *why = QStringLiteral("the output is no MP4 or MOV file");
        return false;
    }
    int videos = 0;
    for (int in : chosen) {
        const AVStream* st = ic->streams[in];
        if (!MuxerCanHold(muxer, st->codecpar))
            continue;  // the writer leaves it out (QuickTime chapter text, for one)
        videos += KindOf(st) == KindVideo ? 1 : 0;
        if (!CopiedBlind(st->codecpar->codec_id)) {
            *why = QStringLiteral("its %1 stream is copied through the demultiplexer")
                       .arg(QString::fromLatin1(avcodec_get_name(st->codecpar->codec_id)));
            return false;
        }
        pars->push_back(st->codecpar);
    }
    if (videos > 1) {
        *why = QStringLiteral("it keeps several video streams");
        return false;
    }
    return true;
}

// The places of the samples the index lists, sorted and each once, and the same as ranges the
// planning run leaves unread; false with why for an index the copy cannot follow.
bool ReadSamplePlaces(AVFormatContext* ic, int64_t fileSize, SamplePlaces* samples, std::vector<ff::ByteRange>* packets,
                      QString* why)
{
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        const int n = avformat_index_get_entries_count(st);
        for (int k = 0; k < n; ++k)
            if (const AVIndexEntry* e = avformat_index_get_entry(st, k))
                samples->emplace_back(e->pos, e->size);
    }
    // A cut-off file whose index runs on past its data: the demultiplexer's path says so.
    if (std::any_of(samples->begin(), samples->end(), [&](const auto& s) { return s.first < 0 || s.first + s.second > fileSize; })) {
        *why = QStringLiteral("its index places samples past its end (it is cut off)");
        return false;
    }
    std::sort(samples->begin(), samples->end());
    samples->erase(std::unique(samples->begin(), samples->end()), samples->end());  // edit lists repeat some
    for (const auto& [at, size] : *samples) {
        if (!packets->empty() && at < packets->back().end) {
            *why = QStringLiteral("its samples overlap");
            return false;
        }
        packets->push_back(ff::ByteRange {at, at + size});
    }
    return true;
}

} // namespace

WriteResult CutMp4Boxes(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty() || job.accuracy != 0)
        return NotHere(QString());
    const QString path = job.clips.front().source;
    for (const ClipJob& clip : job.clips)
        if (clip.source != path || clip.stop <= clip.start || clip.start < 0 || IsSameFile(clip.source, job.path)
            || !QFileInfo(clip.source).isFile())
            return NotHere(QString());

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return NotHere(QString());
    const int fd = file.handle();
    const int64_t fileSize = file.size();
    std::vector<BoxPlace> top;
    auto read = [fd](int64_t at, uint8_t* buf, int64_t n) { return int64_t(::pread(fd, buf, size_t(n), at)); };
    uint8_t first[8] = {};
    const uint32_t kinds[] = {BoxType("ftyp"), BoxType("moov"), BoxType("mdat"), BoxType("free"), BoxType("skip"),
                              BoxType("wide"), BoxType("pnot"), BoxType("uuid")};
    if (read(0, first, 8) != 8 || std::find(std::begin(kinds), std::end(kinds), Be32(first + 4)) == std::end(kinds))
        return NotHere(QString());  // no ISO media file
    if (!ListTopBoxes(fileSize, read, &top))
        return NotHere(QStringLiteral("its boxes run past its end (it is cut off or damaged)"));
    std::vector<ff::ByteRange> media;
    const BoxPlace* moov = nullptr;
    bool fragmented = false;
    for (const BoxPlace& b : top) {
        if (b.type == BoxType("mdat"))
            media.push_back(ff::ByteRange {b.payload, b.end});
        else if (b.type == BoxType("moov"))
            moov = moov ? moov : &b;
        else if (b.type == BoxType("moof"))
            fragmented = true;
    }
    if (!moov || media.empty())
        return NotHere(QString());

    ff::Error err;
    // The header alone tells the streams and the samples' places: no probe needed here (the
    // planning run probes as the writer does).
    const ff::InputPtr ic = ff::OpenInput(path, &cancel, &err, nullptr, false);
    if (!ic || !std::strstr(ic->iformat->name, "mp4"))
        return NotHere(QString());
    if (fragmented || ic->nb_streams == 0)
        return NotHere(QStringLiteral("it is a fragmented file"));
    // Movie extends (mvex) announce fragments too, even with none yet.
    {
        std::vector<uint8_t> moovBytes(size_t(moov->end - moov->payload));
        std::vector<Box> children;
        if (read(moov->payload, moovBytes.data(), int64_t(moovBytes.size())) != int64_t(moovBytes.size())
            || !ParseBoxes(moovBytes.data(), moovBytes.size(), {}, &children))
            return NotHere(QStringLiteral("its index cannot be read"));
        for (const Box& b : children)
            if (b.type == BoxType("mvex"))
                return NotHere(QStringLiteral("it is a fragmented file"));
    }
    if (media.size() > 1)
        return NotHere(QStringLiteral("its media data lies in several boxes"));
    for (const ClipJob& clip : job.clips)
        if (clip.flags & kClipFlagAudioSilence)
            return NotHere(QStringLiteral("sound is silenced in a clip"));

    std::vector<AVCodecParameters*> pars;  // per chosen stream, in output order
    SamplePlaces samples;
    std::vector<ff::ByteRange> packets;  // not read by the planning run
    QString why;
    if (!ChooseCopiedStreams(job, ic.get(), &pars, &why) || !ReadSamplePlaces(ic.get(), fileSize, &samples, &packets, &why))
        return NotHere(why);

    // Planned by the stream-copy writer itself, without its media data.
    CPlan plan(std::move(packets), path);
    if (!plan.Open())
        return WriteResult {E_OUTOFMEMORY, QStringLiteral("Out of memory"), QString()};
    auto planProgress = [&](double output, double input, const QString& source, int clip) {
        Tell(progress, kPlanShare * output, input, source, clip);
    };
    const WriteResult planned = CStreamCopyWriter(cancel).Write(job, planProgress, &plan);
    if (cancel.load())
        return WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
    if (FAILED(planned.hr))
        return NotHere(QStringLiteral("the cut cannot be planned without its media data: ") + planned.message);
    if (plan.Streams() != int(pars.size()))
        return NotHere(QStringLiteral("the writer leaves streams out or adds its own"));
    if (!StartsOnIdr(plan, pars, fd, &why))
        return NotHere(why);
    Layout layout;
    if (!LayOut(plan, samples, &layout, &why))
        return NotHere(why);

    WriteResult r = WriteCopy(job, file, layout, cancel, progress);
    if (SUCCEEDED(r.hr))
        r.warning = planned.warning;
    return r;
}

} // namespace editengine
