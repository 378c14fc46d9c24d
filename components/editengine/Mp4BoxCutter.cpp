#include "Mp4BoxCutter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <thread>
#include <unistd.h>

#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "FrameAccurateWriter.h"
#include "Mp4Boxes.h"
#include "PictureType.h"
#include "StreamCopyWriter.h"
#include "platform/ffmpeg/MediaIO.h"
#include "platform/ffmpeg/PollingInput.h"

namespace editengine {

namespace {

using SamplePlaces = std::vector<std::pair<int64_t, int>>;  // place and size of each sample, sorted

constexpr int64_t kCopyStep = 16 << 20;  // the kernel copies this much between looks at the stop flag
constexpr double kPlanShare = 0.1;       // of the progress, for the planning run
constexpr int kSinkBuffer = 64 << 10;
constexpr int64_t kMaxHeld = 64 << 20;   // coded pictures a frame-accurate plan keeps in memory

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
    int64_t pos;    // in the source; -1 for bytes of the writer's own
    int size;
    int held = -1;  // those bytes, among the plan's held ones
};

// The planning run's reader and output: the muxer's header and index are kept in memory, the
// media data it writes between them is counted and dropped.
// The same for the frame-accurate writer, which also hands over the pictures it codes.
class CPlan : public ICopyRehearsal, public IAccurateRehearsal {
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

    // Told where the media data begins, once the header is laid out.
    void OnDataBegins(std::function<void(int64_t)> begun) { m_begun = std::move(begun); }

    const std::vector<ff::ByteRange>* Hollow() const override { return &m_hollow; }
    bool InHollow(int64_t pos) const override
    {
        const auto r = std::upper_bound(m_hollow.begin(), m_hollow.end(), pos,
                                        [](int64_t at, const ff::ByteRange& range) { return at < range.end; });
        return pos >= 0 && r != m_hollow.end() && pos >= r->begin;
    }
    AVIOContext* Output() override { return m_pb; }
    bool DataBegins(AVFormatContext* oc, QString* why) override
    {
        avio_flush(oc->pb);
        m_dataBegin = avio_tell(oc->pb);
        m_keeping = false;
        if (!Healthy(oc, why))
            return false;
        if (m_begun)
            m_begun(m_dataBegin);
        return true;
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
    void Written(int stream, const AVPacket* pkt, int64_t sourcePos, bool asInSource) override
    {
        if (asInSource) {
            Written(0, stream, sourcePos, pkt->size);
            return;
        }
        Written(0, stream, -1, pkt->size);
        // A cut that codes more than its ends is left to the writer, which holds none of it.
        m_heldBytes += pkt->size;
        if (m_heldBytes > kMaxHeld) {
            m_stray = true;
            return;
        }
        m_written[size_t(stream)].back().held = int(m_held.size());
        m_held.emplace_back(pkt->data, pkt->data + pkt->size);
    }
    const std::vector<uint8_t>& Held(int k) const { return m_held[size_t(k)]; }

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
    std::vector<std::vector<uint8_t>> m_held;
    int64_t m_heldBytes = 0;
    std::function<void(int64_t)> m_begun;
};

// A piece of the output's media data: a stretch of the source, or bytes of its own.
struct Piece {
    ff::ByteRange source {0, 0};
    const std::vector<uint8_t>* bytes = nullptr;
    int64_t Size() const { return bytes ? int64_t(bytes->size()) : source.end - source.begin; }
};

// What the copy writes: the bytes before the media data, its pieces (a stretch of the source per
// clip, and for a frame-accurate cut the coded pictures and the samples about the seams), the
// media data the muxer added at its end (chapter text), and the index after it.
struct Layout {
    std::vector<uint8_t> prefix;
    std::vector<Piece> pieces;
    std::vector<uint8_t> added;
    std::vector<uint8_t> index;
    int64_t Payload() const
    {
        int64_t n = int64_t(added.size());
        for (const Piece& p : pieces)
            n += p.Size();
        return n;
    }
};

// Where each written packet lies in the output, per output stream, and where the muxer's own
// media data follows the pieces.
struct Places {
    std::vector<std::vector<int64_t>> at;
    int64_t addedAt = 0;
};
using PlaceFn = std::function<bool(Layout*, Places*, QString*)>;

// Whether a written packet is the source's sample as the index lists it.
bool IsSourceSample(const SamplePlaces& sourceSamples, const WrittenPacket& w)
{
    const auto known = std::lower_bound(sourceSamples.begin(), sourceSamples.end(), std::make_pair(w.pos, INT_MIN));
    return w.pos >= 0 && known != sourceSamples.end() && known->first == w.pos && known->second == w.size;
}


// One stretch of the source per clip, from its first sample to the end of its last, placed one
// after another where the media data begins. False with why where a packet is not a sample of
// the file as it lies.
bool PlaceStretches(const CPlan& plan, const SamplePlaces& sourceSamples, Layout* layout, Places* places, QString* why)
{
    const auto& packets = plan.Packets();
    std::vector<int64_t> begin, end;
    for (const auto& stream : packets)
        for (const WrittenPacket& w : stream) {
            if (w.clip >= int(begin.size())) {
                begin.resize(size_t(w.clip) + 1, INT64_MAX);
                end.resize(size_t(w.clip) + 1, -1);
            }
            if (!IsSourceSample(sourceSamples, w)) {
                *why = QStringLiteral("a packet is written otherwise than the file holds it");
                return false;
            }
            begin[size_t(w.clip)] = std::min(begin[size_t(w.clip)], w.pos);
            end[size_t(w.clip)] = std::max(end[size_t(w.clip)], w.pos + w.size);
        }
    std::vector<int64_t> placed;
    int64_t at = plan.DataBegin();
    for (size_t c = 0; c < begin.size(); ++c) {
        placed.push_back(at);
        if (end[c] < 0)
            continue;  // a clip that kept nothing
        layout->pieces.push_back(Piece {ff::ByteRange {begin[c], end[c]}});
        at += end[c] - begin[c];
    }
    places->addedAt = at;
    for (const auto& stream : packets) {
        places->at.emplace_back();
        for (const WrittenPacket& w : stream)
            places->at.back().push_back(placed[size_t(w.clip)] + (w.pos - begin[size_t(w.clip)]));
    }
    return true;
}

// Turns the planning run's header and index into the output's: each track's samples pointed at
// where the copy puts them. Empty why on success.
bool LayOut(const CPlan& plan, const PlaceFn& place, Layout* layout, QString* why)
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
    Places places;
    if (!place(layout, &places, why))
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
                table.offsets[k] = uint64_t(places.at[s][k]);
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
                table.offsets[k] = uint64_t(places.addedAt + (m - plan.DataEnd()));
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

WriteResult OutputFailed(const QFile& out)
{
    return WriteResult {out.error() == QFileDevice::PermissionsError ? E_ACCESSDENIED
                        : out.error() == QFileDevice::ResourceError  ? E_DISK_FULL
                                                                     : E_FAIL,
                        QStringLiteral("The output %1 cannot be written: %2").arg(out.fileName(), out.errorString()), QString()};
}

// Writes the copy into out: the bytes before the media data, its box header, the pieces from
// firstPiece on (those before it are in place already), the muxer's own media data and the
// index. A failed or stopped copy leaves no file.
WriteResult WriteCopy(const OutputJob& job, QFile& file, QFile& out, const Layout& layout, size_t firstPiece,
                      const std::atomic<bool>& cancel, const ProgressFn& progress, double done)
{
    const QString path = file.fileName();
    const int fd = file.handle();
    const int64_t fileSize = file.size();
    WriteResult r;
    auto put = [&](const std::vector<uint8_t>& bytes) {
        if (SUCCEEDED(r.hr) && !bytes.empty()
            && out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            r = OutputFailed(out);
    };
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
    int64_t inPlace = 0;
    for (size_t p = 0; p < firstPiece && p < layout.pieces.size(); ++p)
        inPlace += layout.pieces[p].Size();
    // Written in one go where nothing is in place yet: an output that cannot seek (a device)
    // then fails on its first write, which says why.
    if (out.pos() != 0 && !out.seek(0))
        r = OutputFailed(out);
    put(layout.prefix);
    put(header);
    const qint64 rest = qint64(layout.prefix.size() + header.size()) + inPlace;
    if (SUCCEEDED(r.hr) && out.pos() != rest && !out.seek(rest))
        r = OutputFailed(out);
    bool kernel = true;
    int64_t copied = 0;
    const int lastClip = int(job.clips.size()) - 1;
    for (size_t c = firstPiece; c < layout.pieces.size() && SUCCEEDED(r.hr); ++c) {
        const Piece& piece = layout.pieces[c];
        if (piece.bytes) {
            put(*piece.bytes);
            continue;
        }
        const ff::ByteRange& stretch = piece.source;
        for (int64_t at = stretch.begin; at < stretch.end && SUCCEEDED(r.hr);) {
            if (cancel.load()) {
                r = WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
                break;
            }
            const int64_t step = std::min(kCopyStep, stretch.end - at);
            r.hr = CopyFileBytes(fd, path, at, step, out.handle(), job.path, &kernel, &r.message);
            at += step;
            copied += step;
            Tell(progress, done + (1 - done) * double(copied) / double(std::max<int64_t>(payload - inPlace, 1)),
                 double(at) / double(std::max<int64_t>(fileSize, 1)), path, std::min(int(c), lastClip));
        }
    }
    put(layout.added);
    put(layout.index);
    out.close();
    if (SUCCEEDED(r.hr) && out.error() != QFileDevice::NoError)
        r = OutputFailed(out);
    if (FAILED(r.hr)) {
        QFile::remove(job.path);
        return r;
    }
    if (progress)
        progress(1.0, 1.0, path, lastClip);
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

// What both cuts learn of the source before they plan: the streams copied, in output order,
// and the places of the samples, as pairs and as ranges.
struct Inspected {
    QFile file;
    ff::InputPtr ic;
    std::vector<AVCodecParameters*> pars;
    SamplePlaces samples;
    std::vector<ff::ByteRange> ranges;
};

// S_OK where the job's source and output allow a copy of the media data; else E_NOTIMPL with
// why (empty when the source is no MP4/MOV file at all).
WriteResult Inspect(const OutputJob& job, const std::atomic<bool>& cancel, Inspected* src)
{
    const QString path = job.clips.front().source;
    for (const ClipJob& clip : job.clips)
        if (clip.source != path || clip.stop <= clip.start || clip.start < 0 || IsSameFile(clip.source, job.path)
            || !QFileInfo(clip.source).isFile())
            return NotHere(QString());

    QFile& file = src->file;
    file.setFileName(path);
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
    src->ic = ff::OpenInput(path, &cancel, &err, nullptr, false);
    const ff::InputPtr& ic = src->ic;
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

    QString why;
    if (!ChooseCopiedStreams(job, ic.get(), &src->pars, &why) || !ReadSamplePlaces(ic.get(), fileSize, &src->samples, &src->ranges, &why))
        return NotHere(why);
    return WriteResult {S_OK, QString(), QString()};
}

// The copied middle of a frame-accurate cut, moved by the kernel on a thread of its own while
// the writer codes the ends: the source's stretch to where the output's media data begins.
class CStretchCopy {
public:
    CStretchCopy(const QFile& in, QFile& out, ff::ByteRange stretch, const std::atomic<bool>& cancel)
        : m_in(in.handle()), m_inName(in.fileName()), m_out(out), m_stretch(stretch), m_cancel(cancel)
    {
    }
    CStretchCopy(const CStretchCopy&) = delete;
    CStretchCopy& operator=(const CStretchCopy&) = delete;
    ~CStretchCopy() { Stop(); }

    // Until joined, the thread alone writes to the output.
    void Start(int64_t at)
    {
        if (m_thread.joinable() || m_stretch.end <= m_stretch.begin)
            return;
        // The bytes before the media data, written over once the index is known.
        if (m_out.write(QByteArray(qsizetype(at), '\0')) != at) {
            m_result = OutputFailed(m_out);
            return;
        }
        m_thread = std::thread([this] { Copy(); });
    }
    WriteResult Join()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_result;
    }
    void Stop()
    {
        m_stop = true;
        Join();
    }

private:
    void Copy()
    {
        bool kernel = true;
        for (int64_t at = m_stretch.begin; at < m_stretch.end;) {
            if (m_cancel.load() || m_stop.load()) {
                m_result = WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
                return;
            }
            const int64_t step = std::min(kCopyStep, m_stretch.end - at);
            m_result.hr = CopyFileBytes(m_in, m_inName, at, step, m_out.handle(), m_out.fileName(), &kernel, &m_result.message);
            if (FAILED(m_result.hr))
                return;
            at += step;
        }
    }

    const int m_in;
    const QString m_inName;
    QFile& m_out;
    const ff::ByteRange m_stretch;
    const std::atomic<bool>& m_cancel;
    std::atomic<bool> m_stop {false};
    WriteResult m_result;  // the thread's, read once it is joined
    std::thread m_thread;
};

// Where a frame-accurate cut's untouched middle lies in the source, and what of it need not be
// read: groups of pictures are told apart by their key pictures' decode times, which may come
// before their display times; so the two groups after the start and the three before the stop
// are read in full, enough for any group the writer decodes, and the key pictures in between
// too, by which the writer finds the groups.
struct Middle {
    ff::ByteRange stretch {0, 0};
    std::vector<ff::ByteRange> hollow;
};

Middle FindMiddle(const Inspected& src, const ClipJob& clip)
{
    Middle middle;
    const AVFormatContext* ic = src.ic.get();
    AVStream* vs = nullptr;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (KindOf(ic->streams[i]) == KindVideo
            && std::find(src.pars.begin(), src.pars.end(), ic->streams[i]->codecpar) != src.pars.end())
            vs = ic->streams[i];
    if (!vs)
        return middle;
    const int64_t origin = ff::OriginOf(ic);
    std::vector<std::pair<int64_t, int64_t>> keys;  // decode time, place
    std::vector<int64_t> keyPlaces;
    const int n = avformat_index_get_entries_count(vs);
    for (int k = 0; k < n; ++k)
        if (const AVIndexEntry* e = avformat_index_get_entry(vs, k); e && (e->flags & AVINDEX_KEYFRAME)) {
            keys.emplace_back(ff::ToRefTime(e->timestamp, vs->time_base) - origin, e->pos);
            keyPlaces.push_back(e->pos);
        }
    std::sort(keyPlaces.begin(), keyPlaces.end());
    const auto after = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first > clip.start; });
    const auto before = std::find_if(keys.rbegin(), keys.rend(), [&](const auto& k) { return k.first < clip.stop; });
    if (after == keys.end() || before == keys.rend())
        return middle;
    const ptrdiff_t first = after - keys.begin(), last = keys.rend() - before - 1;
    if (last <= first || keys[size_t(first)].second >= keys[size_t(last)].second)
        return middle;
    middle.stretch = ff::ByteRange {keys[size_t(first)].second, keys[size_t(last)].second};
    if (last - 2 <= first + 1)
        return middle;
    const int64_t from = keys[size_t(first + 1)].second, to = keys[size_t(last - 2)].second;
    for (const ff::ByteRange& r : src.ranges)
        if (r.begin >= from && r.end <= to && !std::binary_search(keyPlaces.begin(), keyPlaces.end(), r.begin))
            middle.hollow.push_back(r);
    return middle;
}

// The frame-accurate plan's packets placed: the source's samples inside the stretch where the
// copy put them, those outside it copied after it (near ones together), then the pictures
// coded anew. False with why where a packet is not a sample of the file as it lies.
bool PlaceAccurate(const CPlan& plan, const SamplePlaces& sourceSamples, const ff::ByteRange& stretch, Layout* layout,
                   Places* places, QString* why)
{
    constexpr int64_t kGap = 64 << 10;  // unreferenced bytes copied rather than one more piece
    const auto& packets = plan.Packets();
    const int64_t begin = plan.DataBegin();
    if (stretch.end > stretch.begin)
        layout->pieces.push_back(Piece {stretch});
    int64_t at = begin + (stretch.end - stretch.begin);
    std::vector<std::pair<int64_t, int>> outside;
    for (const auto& stream : packets)
        for (const WrittenPacket& w : stream) {
            if (w.held >= 0)
                continue;
            if (!IsSourceSample(sourceSamples, w)) {
                *why = QStringLiteral("a packet is written otherwise than the file holds it");
                return false;
            }
            if (w.pos < stretch.begin || w.pos + w.size > stretch.end)
                outside.emplace_back(w.pos, w.size);
        }
    std::sort(outside.begin(), outside.end());
    outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
    std::vector<std::pair<ff::ByteRange, int64_t>> runs;  // a stretch outside and where it is put
    for (const auto& [pos, size] : outside) {
        if (runs.empty() || pos < runs.back().first.end || pos - runs.back().first.end > kGap) {
            runs.push_back({ff::ByteRange {pos, pos + size}, 0});
        } else {
            runs.back().first.end = pos + size;
        }
    }
    for (auto& [range, placed] : runs) {
        placed = at;
        layout->pieces.push_back(Piece {range});
        at += range.end - range.begin;
    }
    for (const auto& stream : packets) {
        places->at.emplace_back();
        for (const WrittenPacket& w : stream) {
            if (w.held >= 0) {
                const std::vector<uint8_t>& bytes = plan.Held(w.held);
                layout->pieces.push_back(Piece {ff::ByteRange {0, 0}, &bytes});
                places->at.back().push_back(at);
                at += int64_t(bytes.size());
            } else if (w.pos >= stretch.begin && w.pos + w.size <= stretch.end) {
                places->at.back().push_back(begin + (w.pos - stretch.begin));
            } else {
                const auto run = std::upper_bound(runs.begin(), runs.end(), w.pos,
                                                  [](int64_t pos, const auto& r) { return pos < r.first.end; });
                places->at.back().push_back(run->second + (w.pos - run->first.begin));
            }
        }
    }
    places->addedAt = at;
    return true;
}

} // namespace

WriteResult CutMp4Boxes(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty() || job.accuracy != 0)
        return NotHere(QString());
    Inspected src;
    if (const WriteResult inspected = Inspect(job, cancel, &src); FAILED(inspected.hr))
        return inspected;
    QFile& file = src.file;
    const int fd = file.handle();
    const QString path = file.fileName();
    const std::vector<AVCodecParameters*>& pars = src.pars;
    const SamplePlaces& samples = src.samples;
    std::vector<ff::ByteRange> packets = std::move(src.ranges);  // not read by the planning run
    QString why;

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
    const PlaceFn place = [&](Layout* laid, Places* places, QString* reason) {
        return PlaceStretches(plan, samples, laid, places, reason);
    };
    if (!LayOut(plan, place, &layout, &why))
        return NotHere(why);

    QFile out(job.path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return OutputFailed(out);
    WriteResult r = WriteCopy(job, file, out, layout, 0, cancel, progress, kPlanShare);
    if (SUCCEEDED(r.hr))
        r.warning = planned.warning;
    return r;
}

WriteResult CutMp4Accurate(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress, AccurateStats* stats)
{
    constexpr double kCodeShare = 0.9;  // of the progress, for the coding run beside the copy
    if (job.kind != JobKind::Cut || job.path.isEmpty() || job.accuracy != 1)
        return NotHere(QString());
    if (job.clips.size() != 1)
        return NotHere(QStringLiteral("it is cut into several parts"));
    Inspected src;
    if (const WriteResult inspected = Inspect(job, cancel, &src); FAILED(inspected.hr))
        return inspected;
    const Middle middle = FindMiddle(src, job.clips.front());
    const QString path = src.file.fileName();
    QString why;

    QFile out(job.path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return OutputFailed(out);
    auto abandon = [&](const WriteResult& result) {
        out.close();
        QFile::remove(job.path);
        return result;
    };
    auto declined = [&](const QString& reason) { return abandon(NotHere(reason)); };
    // The middle is copied while the writer codes the ends, told where the media data begins.
    CStretchCopy copy(src.file, out, middle.stretch, cancel);
    CPlan plan(middle.hollow, path);
    if (!plan.Open())
        return abandon(WriteResult {E_OUTOFMEMORY, QStringLiteral("Out of memory"), QString()});
    plan.OnDataBegins([&copy](int64_t at) { copy.Start(at); });
    // The writer tells the times of pictures in decode order, which step back before B-pictures.
    double told = 0;
    auto planProgress = [&](double output, double input, const QString& source, int clip) {
        told = std::max(told, output);
        Tell(progress, kCodeShare * told, input, source, clip);
    };
    const WriteResult planned = CFrameAccurateWriter(cancel).Write(job, planProgress, stats, &plan);
    if (FAILED(planned.hr))
        copy.Stop();
    const WriteResult copied = copy.Join();
    if (cancel.load())
        return abandon(WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()});
    // The writer, run on the file as a whole, says again why it fails, if it does.
    if (FAILED(planned.hr))
        return declined(QStringLiteral("the cut cannot be planned beside the copy: ") + planned.message);
    if (FAILED(copied.hr))
        return abandon(copied);
    if (plan.Streams() != int(src.pars.size()))
        return declined(QStringLiteral("the writer leaves streams out or adds its own"));
    Layout layout;
    const PlaceFn place = [&](Layout* laid, Places* places, QString* reason) {
        return PlaceAccurate(plan, src.samples, middle.stretch, laid, places, reason);
    };
    if (!LayOut(plan, place, &layout, &why))
        return declined(why);
    WriteResult r = WriteCopy(job, src.file, out, layout, middle.stretch.end > middle.stretch.begin ? 1 : 0, cancel, progress, kCodeShare);
    if (SUCCEEDED(r.hr))
        r.warning = planned.warning;
    return r;
}

} // namespace editengine
