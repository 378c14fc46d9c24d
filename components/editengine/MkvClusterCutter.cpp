#include "MkvClusterCutter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "ContainerTable.h"
#include "Ebml.h"
#include "PictureType.h"
#include "platform/ffmpeg/MediaIO.h"

namespace editengine {

namespace {

using namespace ebml;

constexpr int64_t kTolerance = 10000;          // 1 ms: timestamps rounded by their time base
constexpr int64_t kStatedSlack = 50000000;     // a stated length this far past the data: cut off
constexpr int64_t kCopyChunk = int64_t(32) << 20;  // bytes the kernel copies between cancel checks
constexpr int64_t kMaxHeaderBytes = int64_t(64) << 20;  // info, tracks, chapters, tags read whole

WriteResult NotHere(const QString& why)
{
    return WriteResult {E_NOTIMPL, why, QString()};
}

struct Track {
    uint64_t number = 0, uid = 0, type = 0;
    int64_t defaultDuration = 0;  // ns
    int64_t delayTicks = 0;       // the codec delay the demuxer takes off the block times
    bool encoded = false, scaled = false;
    QByteArray entry;             // the TrackEntry as written
    const AVStream* st = nullptr; // the demuxer's stream of it
    StreamKind kind = KindCount;
    bool kept = false;
    int64_t outEnd = -1;          // output ticks where its last kept block ends
};

struct Block {
    int64_t pos = 0, end = 0;       // the SimpleBlock or BlockGroup, header included
    int64_t frame = 0, frameEnd = 0;
    int relAt = 0;                  // offset of the relative time from pos
    int cluster = 0;
    int track = -1;                 // index into the tracks; -1 for a track the file does not declare
    int64_t ticks = 0;              // cluster time plus relative time
    int64_t duration = 0;           // ticks the block states, 0 where none
    int64_t gap = 0;                // ticks to the track's next block, 0 for its last
    int64_t t = 0;                  // media time (100 ns from the origin) as the demuxer tells it
    bool key = false, laced = false, kept = false;
};

struct Cluster {
    Element el;
    int64_t ticks = -1;
    size_t first = 0, count = 0;  // its blocks
};

// A piece of the output: bytes made here, or a run of the source.
struct Piece {
    QByteArray bytes;
    int64_t from = -1, size = 0;
    int64_t Size() const { return from < 0 ? int64_t(bytes.size()) : size; }
};

class CMkvCut {
public:
    CMkvCut(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress)
        : m_job(job), m_clip(job.clips.front()), m_path(job.clips.front().source), m_cancel(cancel), m_progress(progress)
    {
    }
    ~CMkvCut()
    {
        if (m_in >= 0)
            ::close(m_in);
    }

    WriteResult Run();

private:
    // Parsing the source; false with m_why (empty: no Matroska file).
    bool Open();
    bool Parse();
    bool ParseCluster(Element& c, int64_t limit);
    bool ParseBlock(const Element& e, int64_t limit, bool simple, Block& b);
    bool ParseTracks();
    bool Header(int64_t at, int64_t limit, Element& e);
    bool ReadAt(int64_t at, int64_t n, QByteArray& out);
    bool Refuse(const QString& why)
    {
        m_why = why;
        return false;
    }
    bool Damaged(int64_t at) { return Refuse(QStringLiteral("its structure cannot be read at byte %1").arg(at)); }

    // What the cut keeps.
    bool MapStreams();
    bool Decide();
    bool IsLeadKey(const Block& b);
    int64_t DurationOf(const Block& b) const;

    // The output.
    bool Lay(std::vector<Piece>& pieces);
    QByteArray InfoElement() const;
    QByteArray TracksElement() const;
    std::optional<QByteArray> ChaptersElement();
    QByteArray TagsElement() const;
    WriteResult Write(const std::vector<Piece>& pieces);
    HRESULT CopyRange(int out, int64_t from, int64_t size, QString* why);
    HRESULT WriteBytes(int out, const char* data, int64_t size, QString* why);

    const OutputJob& m_job;
    const ClipJob& m_clip;
    const QString m_path;
    const std::atomic<bool>& m_cancel;
    const ProgressFn& m_progress;
    QString m_why;

    int m_in = -1;
    int64_t m_fileSize = 0;
    bool m_kernelCopies = true;
    QByteArray m_ebmlHeader, m_docType;
    int64_t m_segmentEnd = 0;
    std::optional<Element> m_infoEl, m_tracksEl, m_chaptersEl, m_tagsEl, m_attachmentsEl;
    QByteArray m_info, m_tracksBody, m_chapters, m_tags;
    int64_t m_scale = 1000000;  // ns per tick
    double m_statedTicks = -1;
    std::vector<Track> m_tracks;
    std::vector<Cluster> m_clusters;
    std::vector<Block> m_blocks;

    ff::Source m_src;
    int m_lead = -1;             // track leading the cut
    size_t m_keyBlock = 0;       // the key picture the cut begins on
    int64_t m_keyTime = 0;       // its media time
    int64_t m_end = 0;           // media time where the kept pictures end
    int64_t m_shift = 0;         // output ticks = source ticks - shift
    int64_t m_outEnd = 0;        // output ticks where the last kept block ends
};

bool CMkvCut::ReadAt(int64_t at, int64_t n, QByteArray& out)
{
    out.resize(qsizetype(n));
    int64_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_in, out.data() + done, size_t(n - done), at + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool CMkvCut::Header(int64_t at, int64_t limit, Element& e)
{
    uint8_t buf[12];
    const int64_t n = std::min<int64_t>(sizeof buf, std::min(limit, m_fileSize) - at);
    if (n <= 0 || ::pread(m_in, buf, size_t(n), at) != ssize_t(n))
        return false;
    return ParseHeader(buf, size_t(n), at, e);
}

bool CMkvCut::Open()
{
    const QByteArray local = QFile::encodeName(m_path);
    m_in = ::open(local.constData(), O_RDONLY | O_CLOEXEC);
    if (m_in < 0)
        return false;  // the stream-copy writer names the fault
    m_fileSize = QFileInfo(m_path).size();
    Element ebml;
    if (!Header(0, m_fileSize, ebml) || ebml.id != kEbml || ebml.size == kUnknownSize || ebml.size > 4096)
        return false;
    if (!ReadAt(0, ebml.End(), m_ebmlHeader))
        return false;
    CChildren kids(m_ebmlHeader, ebml.Data(), ebml.End());
    for (Element e; kids.Next(e);)
        if (e.id == kDocType)
            m_docType = QByteArray(reinterpret_cast<const char*>(kids.DataOf(e)), qsizetype(e.size));
    while (m_docType.endsWith('\0'))
        m_docType.chop(1);
    return m_docType == "matroska" || m_docType == "webm";
}

bool CMkvCut::Parse()
{
    Element seg;
    const int64_t at0 = int64_t(m_ebmlHeader.size());
    if (!Header(at0, m_fileSize, seg) || seg.id != kSegment)
        return Damaged(at0);
    m_segmentEnd = seg.size == kUnknownSize ? m_fileSize : seg.End();
    if (m_segmentEnd > m_fileSize)
        return Refuse(QStringLiteral("it is cut off"));
    int64_t at = seg.Data();
    auto keep = [&](std::optional<Element>& slot, const Element& e, QByteArray* body, const char* what) {
        if (slot)
            return Refuse(QStringLiteral("it holds more than one %1 element").arg(QLatin1String(what)));
        slot = e;
        if (!body)
            return true;
        if (e.size > kMaxHeaderBytes)
            return Refuse(QStringLiteral("its %1 are too large").arg(QLatin1String(what)));
        if (!ReadAt(e.pos, e.End() - e.pos, *body))
            return Damaged(e.pos);
        return true;
    };
    while (at < m_segmentEnd) {
        if (m_cancel.load())
            return Refuse(QStringLiteral("stopped"));
        Element e;
        if (!Header(at, m_segmentEnd, e))
            return Damaged(at);
        if (e.id == kCluster) {
            if (!ParseCluster(e, m_segmentEnd))
                return false;
        } else if (e.size == kUnknownSize) {
            return Damaged(at);
        } else if (e.End() > m_segmentEnd) {
            return Refuse(QStringLiteral("it is cut off"));
        } else {
            bool ok = true;
            switch (e.id) {
            case kInfo: ok = keep(m_infoEl, e, &m_info, "segment information"); break;
            case kTracks: ok = keep(m_tracksEl, e, &m_tracksBody, "track"); break;
            case kChapters: ok = keep(m_chaptersEl, e, &m_chapters, "chapter"); break;
            case kTags: ok = keep(m_tagsEl, e, &m_tags, "tag"); break;
            case kAttachments: ok = keep(m_attachmentsEl, e, nullptr, "attachment"); break;
            case kSeekHead:
            case kCues:
            case kVoid:
            case kCrc32: break;  // written anew, or of no use in the output
            default: return Refuse(QStringLiteral("it holds an element (0x%1) the cluster copy does not know").arg(e.id, 0, 16));
            }
            if (!ok)
                return false;
        }
        at = e.End();
    }
    if (!m_infoEl || !m_tracksEl)
        return Refuse(QStringLiteral("it has no segment information or tracks"));
    CChildren info(m_info, m_infoEl->Data() - m_infoEl->pos, m_info.size());
    for (Element e; info.Next(e);) {
        if (e.id == kTimestampScale)
            m_scale = int64_t(ReadUint(info.DataOf(e), size_t(e.size)));
        else if (e.id == kDuration)
            m_statedTicks = ReadFloat(info.DataOf(e), size_t(e.size));
    }
    if (info.Damaged() || m_scale <= 0)
        return Damaged(m_infoEl->pos);
    return ParseTracks();
}

bool CMkvCut::ParseTracks()
{
    const int64_t base = m_tracksEl->pos;
    CChildren entries(m_tracksBody, m_tracksEl->Data() - base, m_tracksBody.size());
    for (Element e; entries.Next(e);) {
        if (e.id != kTrackEntry)
            continue;
        Track t;
        t.entry = entries.Whole(e);
        CChildren kids(m_tracksBody, e.Data(), e.End());
        for (Element k; kids.Next(k);) {
            const uint8_t* d = kids.DataOf(k);
            switch (k.id) {
            case kTrackNumber: t.number = ReadUint(d, size_t(k.size)); break;
            case kTrackUid: t.uid = ReadUint(d, size_t(k.size)); break;
            case kTrackType: t.type = ReadUint(d, size_t(k.size)); break;
            case kDefaultDuration: t.defaultDuration = int64_t(ReadUint(d, size_t(k.size))); break;
            case kCodecDelay: t.delayTicks = int64_t(std::llround(double(ReadUint(d, size_t(k.size))) / double(m_scale))); break;
            case kContentEncodings: t.encoded = true; break;
            case kTrackTimestampScale: t.scaled = ReadFloat(d, size_t(k.size)) != 1.0; break;
            default: break;
            }
        }
        if (kids.Damaged())
            return Damaged(base + e.pos);
        m_tracks.push_back(t);
    }
    if (entries.Damaged())
        return Damaged(base);
    std::vector<int64_t> next(m_tracks.size(), -1);
    for (size_t k = m_blocks.size(); k-- > 0;) {
        Block& b = m_blocks[k];
        const uint64_t number = uint64_t(b.track);
        b.track = -1;
        for (size_t i = 0; i < m_tracks.size(); ++i)
            if (m_tracks[i].number == number)
                b.track = int(i);
        if (b.track < 0)
            continue;
        int64_t& after = next[size_t(b.track)];
        b.gap = after > b.ticks ? after - b.ticks : 0;
        after = b.ticks;
    }
    return true;
}

bool CMkvCut::ParseBlock(const Element& e, int64_t limit, bool simple, Block& b)
{
    b.pos = e.pos;
    b.end = e.End();
    Element block = e;
    if (!simple) {
        // A group: its block, how long it lasts, and whether it refers to other pictures.
        bool found = false;
        b.key = true;
        for (int64_t at = e.Data(); at < e.End();) {
            Element k;
            if (!Header(at, e.End(), k) || k.size == kUnknownSize || k.End() > e.End())
                return Damaged(at);
            if (k.id == kBlock) {
                block = k;
                found = true;
            } else if (k.id == kReferenceBlock) {
                b.key = false;
            } else if (k.id == kBlockDuration) {
                uint8_t d[8] = {};
                if (k.size > 8 || ::pread(m_in, d, size_t(k.size), k.Data()) != ssize_t(k.size))
                    return Damaged(at);
                b.duration = int64_t(ReadUint(d, size_t(k.size)));
            }
            at = k.End();
        }
        if (!found)
            return Damaged(e.pos);
    }
    uint8_t h[12];
    const int64_t n = std::min<int64_t>(sizeof h, std::min(limit, block.End()) - block.Data());
    if (n < 4 || ::pread(m_in, h, size_t(n), block.Data()) != ssize_t(n))
        return Damaged(block.pos);
    int len = 0;
    const uint64_t number = ReadVint(h, size_t(n), &len);
    if (len == 0 || len + 3 > n)
        return Damaged(block.pos);
    b.track = int(std::min<uint64_t>(number, 0x7FFFFFFF));  // a number until the tracks are known
    b.relAt = int(block.Data() - e.pos) + len;
    b.ticks = int16_t(uint16_t(h[len] << 8 | h[len + 1]));
    const uint8_t flags = h[len + 2];
    if (simple)
        b.key = flags & 0x80;
    b.laced = flags & 0x06;
    b.frame = block.Data() + len + 3;
    b.frameEnd = block.End();
    return true;
}

bool CMkvCut::ParseCluster(Element& c, int64_t limit)
{
    Cluster cl;
    cl.first = m_blocks.size();
    const bool unknown = c.size == kUnknownSize;
    const int64_t end = unknown ? limit : c.End();
    if (end > m_fileSize)
        return Refuse(QStringLiteral("it is cut off"));
    int64_t at = c.Data();
    while (at < end) {
        Element e;
        if (!Header(at, end, e))
            return Damaged(at);
        // A cluster of unknown size ends where the next element of the segment begins.
        if (unknown && (e.id == kCluster || e.id == kCues || e.id == kTags || e.id == kChapters || e.id == kAttachments
                        || e.id == kSeekHead || e.id == kInfo || e.id == kTracks))
            break;
        if (e.size == kUnknownSize || e.End() > end)
            return e.End() > m_fileSize ? Refuse(QStringLiteral("it is cut off")) : Damaged(at);
        switch (e.id) {
        case kTimestamp: {
            uint8_t d[8] = {};
            if (e.size > 8 || ::pread(m_in, d, size_t(e.size), e.Data()) != ssize_t(e.size))
                return Damaged(at);
            cl.ticks = int64_t(ReadUint(d, size_t(e.size)));
            break;
        }
        case kSimpleBlock:
        case kBlockGroup: {
            Block b;
            if (cl.ticks < 0)
                return Refuse(QStringLiteral("a cluster at byte %1 states its time after its blocks").arg(c.pos));
            if (!ParseBlock(e, end, e.id == kSimpleBlock, b))
                return false;
            b.cluster = int(m_clusters.size());
            b.ticks += cl.ticks;
            m_blocks.push_back(b);
            break;
        }
        case kPosition:
        case kPrevSize:
        case kCrc32:
        case kVoid: break;  // not carried into the output
        default: return Refuse(QStringLiteral("a cluster holds an element (0x%1) the cluster copy does not know").arg(e.id, 0, 16));
        }
        at = e.End();
    }
    if (unknown)
        c.size = at - c.Data();
    cl.el = c;
    cl.count = m_blocks.size() - cl.first;
    m_clusters.push_back(cl);
    return true;
}

// The demuxer's streams of the tracks, the ones the job keeps, and the output's writer.
bool CMkvCut::MapStreams()
{
    ff::Error err;
    if (!m_src.Open(m_path, &m_cancel, &err))
        return Refuse(err.ToString());
    AVFormatContext* ic = m_src.ic.get();
    // The demuxer makes a stream of each track in turn (attachments follow them).
    if (ic->nb_streams < m_tracks.size())
        return Refuse(QStringLiteral("the demultiplexer does not read every track"));
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        const AVMediaType type = ic->streams[i]->codecpar->codec_type;
        const uint64_t expected = type == AVMEDIA_TYPE_VIDEO ? 1 : type == AVMEDIA_TYPE_AUDIO ? 2 : type == AVMEDIA_TYPE_SUBTITLE ? 0x11 : 0;
        if (expected == 0 || m_tracks[i].type != expected)
            return Refuse(QStringLiteral("the demultiplexer does not read every track as it is written"));
        m_tracks[i].st = ic->streams[i];
    }
    std::vector<int> selected = SelectStreams(ic, m_job.streams);
    std::vector<AVCodecID> codecs;
    for (int s : selected)
        codecs.push_back(ic->streams[s]->codecpar->codec_id);
    QString why;
    const AVOutputFormat* muxer = ChooseMuxer(m_job.outType, ic->iformat, codecs, m_job.path, &why);
    if (!muxer || QByteArray(muxer->name) != m_docType)
        return Refuse(QStringLiteral("the output is no %1 file").arg(QString::fromLatin1(m_docType)));
    WriteResult held;
    const size_t asked = selected.size();
    if (!KeepHeldStreams(ic, m_path, muxer, m_job.streams, &selected, &held) || selected.size() != asked || !held.warning.isEmpty())
        return Refuse(QStringLiteral("its writer cannot hold every chosen stream"));
    int videos = 0;
    const int rank[KindCount + 1] = {0, 1, 2, 3};
    for (int s : selected) {
        auto track = std::find_if(m_tracks.begin(), m_tracks.end(), [&](const Track& t) { return t.st == ic->streams[s]; });
        if (track == m_tracks.end())
            return Refuse(QStringLiteral("a chosen stream has no track"));
        track->kept = true;
        track->kind = KindOf(track->st);
        if (track->kind == KindVideo)
            ++videos;
        if (track->encoded)
            return Refuse(QStringLiteral("a chosen track is compressed or encrypted"));
        if (track->scaled)
            return Refuse(QStringLiteral("a chosen track has a time scale of its own"));
        const int index = int(track - m_tracks.begin());
        if (m_lead < 0 || rank[track->kind] < rank[m_tracks[size_t(m_lead)].kind])
            m_lead = index;
    }
    if (videos > 1)
        return Refuse(QStringLiteral("it has several picture streams"));
    if (m_lead < 0)
        return Refuse(QStringLiteral("no stream is chosen"));
    return true;
}

int64_t CMkvCut::DurationOf(const Block& b) const
{
    const Track& t = m_tracks[size_t(b.track)];
    if (b.duration > 0)
        return b.duration * m_scale / 100;
    if (t.defaultDuration > 0)
        return t.defaultDuration / 100;
    // Sound frames of varying length (DTS, Vorbis) last until the next one, as the parser tells.
    if (t.kind == KindAudio && b.gap > 0)
        return b.gap * m_scale / 100;
    return FrameDuration(t.st, nullptr);
}

bool CMkvCut::IsLeadKey(const Block& b)
{
    if (!b.key || b.track != m_lead)
        return false;
    QByteArray frame;
    if (!ReadAt(b.frame, b.frameEnd - b.frame, frame))
        return false;
    const AVCodecParameters* par = m_tracks[size_t(m_lead)].st->codecpar;
    return IsKeyPicture(par->codec_id, reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()),
                        UnitLengthSize(par));
}

// Marks the blocks the cut keeps, as the stream-copy writer reads and keeps packets: the lead's
// latest key picture at or before the start and the pictures after it in decode order, the
// other streams from that picture's time on (sound that straddles it when most of it lies
// after it), all up to the first key picture shown at or after the stop.
bool CMkvCut::Decide()
{
    const AVStream* leadSt = m_tracks[size_t(m_lead)].st;
    for (Block& b : m_blocks) {
        if (b.track < 0 || !m_tracks[size_t(b.track)].kept)
            continue;
        const Track& t = m_tracks[size_t(b.track)];
        b.t = (b.ticks - t.delayTicks) * m_scale / 100 - m_src.origin;
    }
    const int64_t start = m_clip.start;
    const int64_t slack = std::min(FrameDuration(leadSt, nullptr) / 2, std::max<int64_t>(1, ff::ToRefTime(1, leadSt->time_base)));
    std::optional<size_t> key, first;
    for (size_t i = m_blocks.size(); i-- > 0;) {
        const Block& b = m_blocks[i];
        if (b.track != m_lead || !b.key || b.t > start + slack)
            continue;
        if (IsLeadKey(b)) {
            key = i;
            break;
        }
    }
    if (!key)
        for (size_t i = 0; i < m_blocks.size() && !key; ++i)
            if (IsLeadKey(m_blocks[i]))
                key = i;
    if (!key)
        return Refuse(QStringLiteral("it has no key frame to cut on"));
    m_keyBlock = *key;
    m_keyTime = m_blocks[*key].t;
    // A start inside the file is reached by a seek to the cluster of the key picture, after
    // which the demuxer skips blocks (but subtitles) shown before it up to a key block.
    const bool atStart = start <= 0;
    size_t from = atStart ? 0 : m_clusters[size_t(m_blocks[*key].cluster)].first;
    bool skipping = !atStart;
    std::vector<Block*> tail;
    std::vector<bool> done(m_tracks.size(), false);
    bool ended = false;
    int64_t maxEnd = ff::kNoTime;
    auto endVideo = [&] {
        ended = true;
        m_end = maxEnd == ff::kNoTime ? m_keyTime : maxEnd;
        for (Block* b : tail) {
            if (done[size_t(b->track)] || b->t >= m_end - kTolerance)
                done[size_t(b->track)] = true;
            else
                b->kept = true;
        }
        tail.clear();
    };
    const bool toEnd = m_clip.stop == kEndOfSource;
    for (size_t i = from; i < m_blocks.size(); ++i) {
        Block& b = m_blocks[i];
        if (b.track < 0 || !m_tracks[size_t(b.track)].kept)
            continue;
        const Track& track = m_tracks[size_t(b.track)];
        if (skipping && track.kind != KindText) {
            if (b.t < m_keyTime)
                continue;
            if (b.key)
                skipping = false;
        }
        if (b.track == m_lead) {
            if (i < *key || ended || b.t < m_keyTime)
                continue;
            if (!toEnd && i != *key && b.key && b.t >= m_clip.stop - kTolerance && IsLeadKey(b)) {
                endVideo();
                continue;
            }
            b.kept = true;
            const int64_t e = b.t + DurationOf(b);
            maxEnd = maxEnd == ff::kNoTime ? e : std::max(maxEnd, e);
            continue;
        }
        if (done[size_t(b.track)])
            continue;
        // Before the key picture in the file the stream-copy writer holds packets from its time
        // on; after it, sound that lasts past that time by more than half a frame.
        const int64_t half = track.kind == KindAudio && i > *key ? DurationOf(b) / 2 : 0;
        if (b.t + half < m_keyTime - kTolerance)
            continue;
        if (ended) {
            if (b.t >= m_end - kTolerance)
                done[size_t(b.track)] = true;
            else
                b.kept = true;
        } else if (!toEnd && b.t >= m_clip.stop - kTolerance) {
            tail.push_back(&b);
        } else {
            b.kept = true;
        }
    }
    if (!ended)
        endVideo();
    // The stream-copy writer decides on each frame of a laced block: where a cluster keeps
    // only some blocks, it cannot have any.
    std::vector<int> keptIn(m_clusters.size(), 0), droppedIn(m_clusters.size(), 0);
    for (const Block& b : m_blocks)
        if (b.track >= 0 && m_tracks[size_t(b.track)].kept)
            ++(b.kept ? keptIn : droppedIn)[size_t(b.cluster)];
    for (const Block& b : m_blocks)
        if (b.laced && b.track >= 0 && m_tracks[size_t(b.track)].kept && keptIn[size_t(b.cluster)] > 0 && droppedIn[size_t(b.cluster)] > 0)
            return Refuse(QStringLiteral("it has laced blocks at an edge of the cut"));
    // A file whose header states a longer length than its data holds is cut off: the
    // stream-copy writer tells whether the part asked for lies within the data.
    int64_t dataEnd = 0;
    for (const Block& b : m_blocks)
        if (b.track == m_lead)
            dataEnd = std::max(dataEnd, b.t + DurationOf(b));
    if (m_statedTicks > 0 && int64_t(m_statedTicks * double(m_scale) / 100) - m_src.origin > dataEnd + kStatedSlack)
        return Refuse(QStringLiteral("its data ends before the length it states"));
    // Output times start as the stream-copy writer's do: the key picture at zero, unless sound
    // kept from before it moves everything later by as much.
    int64_t earliest = 0;
    for (const Block& b : m_blocks)
        if (b.kept)
            earliest = std::min(earliest, b.t - m_keyTime);
    const int64_t keyTicks = m_blocks[*key].ticks;
    m_shift = keyTicks - (-earliest * 100 + m_scale / 2) / m_scale;
    return true;
}

QByteArray CMkvCut::InfoElement() const
{
    CWriter body;
    const int64_t base = m_infoEl->pos;
    CChildren kids(m_info, m_infoEl->Data() - base, m_info.size());
    for (Element e; kids.Next(e);)
        if (e.id != kDuration && e.id != kSegmentUid && e.id != kPrevUid && e.id != kNextUid && e.id != kCrc32 && e.id != kVoid)
            body.Raw(kids.Whole(e));
    body.Float(kDuration, double(m_outEnd));
    CWriter w;
    w.Master(kInfo, body.Bytes());
    return w.Bytes();
}

QByteArray CMkvCut::TracksElement() const
{
    if (std::all_of(m_tracks.begin(), m_tracks.end(), [](const Track& t) { return t.kept; }))
        return m_tracksBody;
    CWriter body;
    for (const Track& t : m_tracks)
        if (t.kept)
            body.Raw(t.entry);
    CWriter w;
    w.Master(kTracks, body.Bytes());
    return w.Bytes();
}

// The chapters within the kept time, moved to where it begins in the output; none when the
// source has none. Nothing (no value) for chapters the cut cannot carry.
std::optional<QByteArray> CMkvCut::ChaptersElement()
{
    if (!m_chaptersEl)
        return QByteArray();
    CChildren editions(m_chapters, m_chaptersEl->Data() - m_chaptersEl->pos, m_chapters.size());
    CWriter out;
    int count = 0;
    for (Element ed; editions.Next(ed);) {
        if (ed.id != kEditionEntry)
            continue;
        if (++count > 1) {
            m_why = QStringLiteral("it has several chapter editions");
            return std::nullopt;
        }
        CWriter edition;
        CChildren atoms(m_chapters, ed.Data(), ed.End());
        for (Element a; atoms.Next(a);) {
            if (a.id != kChapterAtom) {
                edition.Raw(atoms.Whole(a));
                continue;
            }
            int64_t from = -1, to = -1;
            CWriter rest;
            CChildren kids(m_chapters, a.Data(), a.End());
            for (Element k; kids.Next(k);) {
                if (k.id == kChapterTimeStart)
                    from = int64_t(ReadUint(kids.DataOf(k), size_t(k.size)));
                else if (k.id == kChapterTimeEnd)
                    to = int64_t(ReadUint(kids.DataOf(k), size_t(k.size)));
                else if (k.id == kChapterAtom) {
                    m_why = QStringLiteral("it has nested chapters");
                    return std::nullopt;
                } else
                    rest.Raw(kids.Whole(k));
            }
            if (from < 0 || to < 0) {
                m_why = QStringLiteral("a chapter states no end");
                return std::nullopt;
            }
            const int64_t start = std::max(from / 100 - m_src.origin, m_keyTime);
            const int64_t end = std::min(to / 100 - m_src.origin, m_end);
            if (end <= start)
                continue;
            CWriter atom;
            atom.Uint(kChapterTimeStart, uint64_t(start - m_keyTime) * 100);
            atom.Uint(kChapterTimeEnd, uint64_t(end - m_keyTime) * 100);
            atom.Raw(rest.Bytes());
            edition.Master(kChapterAtom, atom.Bytes());
        }
        out.Master(kEditionEntry, edition.Bytes());
    }
    if (editions.Damaged()) {
        m_why = QStringLiteral("its chapters cannot be read");
        return std::nullopt;
    }
    CWriter w;
    w.Master(kChapters, out.Bytes());
    return w.Bytes();
}

// The source's tags without those of dropped tracks, each track's length as long as its part.
QByteArray CMkvCut::TagsElement() const
{
    if (!m_tagsEl)
        return QByteArray();
    CChildren tags(m_tags, m_tagsEl->Data() - m_tagsEl->pos, m_tags.size());
    CWriter out;
    for (Element tag; tags.Next(tag);) {
        if (tag.id != kTag)
            continue;
        const Track* target = nullptr;
        bool dropped = false;
        CWriter body;
        CChildren kids(m_tags, tag.Data(), tag.End());
        for (Element k; kids.Next(k);) {
            if (k.id == kTargets) {
                CChildren targets(m_tags, k.Data(), k.End());
                for (Element t; targets.Next(t);)
                    if (t.id == kTagTrackUid) {
                        const uint64_t uid = ReadUint(targets.DataOf(t), size_t(t.size));
                        for (const Track& track : m_tracks)
                            if (track.uid == uid) {
                                target = &track;
                                dropped = dropped || !track.kept;
                            }
                    }
            }
            if (k.id != kSimpleTag || !target || target->outEnd < 0) {
                body.Raw(kids.Whole(k));
                continue;
            }
            CChildren simple(m_tags, k.Data(), k.End());
            bool isDuration = false;
            for (Element s; simple.Next(s);)
                if (s.id == kTagName)
                    isDuration = QByteArray(reinterpret_cast<const char*>(simple.DataOf(s)), qsizetype(s.size)).startsWith("DURATION");
            if (!isDuration) {
                body.Raw(kids.Whole(k));
                continue;
            }
            const double seconds = double(target->outEnd) * double(m_scale) / 1e9;
            const int hours = int(seconds / 3600), minutes = int(seconds / 60) % 60;
            const QByteArray text = QStringLiteral("%1:%2:%3")
                                        .arg(hours, 2, 10, QChar(u'0'))
                                        .arg(minutes, 2, 10, QChar(u'0'))
                                        .arg(seconds - hours * 3600 - minutes * 60, 12, 'f', 9, QChar(u'0'))
                                        .toLatin1();
            CWriter st;
            st.Binary(kTagName, QByteArrayLiteral("DURATION"));
            st.Binary(kTagString, text);
            body.Master(kSimpleTag, st.Bytes());
        }
        if (!dropped)
            out.Master(kTag, body.Bytes());
    }
    CWriter w;
    w.Master(kTags, out.Bytes());
    return w.Bytes();
}

// The output as pieces: the EBML header, the segment with its headers, the clusters (their
// kept blocks as runs of the source, or rewritten where their time stamp cannot move with
// them), the cues.
bool CMkvCut::Lay(std::vector<Piece>& pieces)
{
    // Clusters first, to know the length and each track's end.
    struct OutCluster {
        std::vector<Piece> parts;
        int64_t size = 0;  // whole element
        std::vector<std::pair<int64_t, int64_t>> cues;  // output ticks, offset in the cluster's data
    };
    std::vector<OutCluster> clusters;
    m_outEnd = 0;
    for (const Cluster& cl : m_clusters) {
        std::vector<const Block*> kept;
        for (size_t i = cl.first; i < cl.first + cl.count; ++i)
            if (m_blocks[i].kept)
                kept.push_back(&m_blocks[i]);
        if (kept.empty())
            continue;
        int64_t ticks = cl.ticks - m_shift;
        bool rewrite = false;
        if (ticks < 0) {
            ticks = kept.front()->ticks - m_shift;
            for (const Block* b : kept)
                ticks = std::min(ticks, b->ticks - m_shift);
            rewrite = true;
            if (ticks < 0)
                return Refuse(QStringLiteral("a kept block lies before the output's start"));
        }
        CWriter stamp;
        stamp.Uint(kTimestamp, uint64_t(ticks));
        OutCluster oc;
        int64_t at = stamp.Bytes().size();  // in the cluster's data
        bool leadCued = false;
        for (const Block* b : kept) {
            Track& track = m_tracks[size_t(b->track)];
            const int64_t out = b->ticks - m_shift;
            const int64_t end = out + (DurationOf(*b) * 100 + m_scale / 2) / m_scale;
            track.outEnd = std::max(track.outEnd, end);
            m_outEnd = std::max(m_outEnd, end);
            const bool cue = b->track == m_lead && (track.kind == KindVideo ? b->key : !leadCued);
            if (cue) {
                oc.cues.emplace_back(out, at);
                leadCued = true;
            }
            const int64_t size = b->end - b->pos;
            if (rewrite) {
                const int64_t rel = out - ticks;
                if (rel > INT16_MAX)
                    return Refuse(QStringLiteral("a cluster at byte %1 cannot be moved").arg(cl.el.pos));
                Piece p;
                if (!ReadAt(b->pos, size, p.bytes))
                    return Damaged(b->pos);
                p.bytes[b->relAt] = char(uint8_t(uint16_t(rel) >> 8));
                p.bytes[b->relAt + 1] = char(uint8_t(rel));
                oc.parts.push_back(std::move(p));
            } else if (!oc.parts.empty() && oc.parts.back().from >= 0 && oc.parts.back().from + oc.parts.back().size == b->pos) {
                oc.parts.back().size += size;
            } else {
                oc.parts.push_back(Piece {QByteArray(), b->pos, size});
            }
            at += size;
        }
        CWriter head;
        head.Id(kCluster);
        head.Size(uint64_t(at), 8);
        head.Raw(stamp.Bytes());
        oc.parts.insert(oc.parts.begin(), Piece {head.Bytes(), -1, 0});
        oc.size = at + 4 + 8;
        clusters.push_back(std::move(oc));
    }
    if (clusters.empty())
        return Refuse(QStringLiteral("nothing of it lies in the kept time"));

    const std::optional<QByteArray> chapters = ChaptersElement();
    if (!chapters)
        return false;
    const QByteArray info = InfoElement(), tracks = TracksElement(), tags = TagsElement();
    const int64_t attachments = m_attachmentsEl ? m_attachmentsEl->End() - m_attachmentsEl->pos : 0;
    struct Entry {
        uint32_t id;
        int64_t size;
        int64_t pos = 0;
    };
    std::vector<Entry> heads {{kInfo, info.size()}, {kTracks, tracks.size()}};
    if (!chapters->isEmpty())
        heads.push_back({kChapters, chapters->size()});
    if (attachments > 0)
        heads.push_back({kAttachments, attachments});
    if (!tags.isEmpty())
        heads.push_back({kTags, tags.size()});
    // The seek head's positions take eight bytes each, so its size is known before them.
    auto seekHead = [&](int64_t cuesAt) {
        CWriter body;
        auto entry = [&](uint32_t id, int64_t pos) {
            CWriter seekId, seek;
            seekId.Id(id);
            seek.Binary(kSeekId, seekId.Bytes());
            seek.Uint(kSeekPosition, uint64_t(pos), 8);
            body.Master(kSeek, seek.Bytes());
        };
        for (const Entry& e : heads)
            entry(e.id, e.pos);
        entry(kCues, cuesAt);
        CWriter w;
        w.Master(kSeekHead, body.Bytes());
        return w.Bytes();
    };
    int64_t at = seekHead(0).size();
    for (Entry& e : heads) {
        e.pos = at;
        at += e.size;
    }
    std::vector<int64_t> clusterAt;
    for (const OutCluster& oc : clusters) {
        clusterAt.push_back(at);
        at += oc.size;
    }
    const int64_t cuesAt = at;
    CWriter cueBody;
    const uint64_t leadNumber = m_tracks[size_t(m_lead)].number;
    for (size_t c = 0; c < clusters.size(); ++c)
        for (const auto& [ticks, rel] : clusters[c].cues) {
            CWriter pos, point;
            pos.Uint(kCueTrack, leadNumber);
            pos.Uint(kCueClusterPosition, uint64_t(clusterAt[c]));
            pos.Uint(kCueRelativePosition, uint64_t(rel));
            point.Uint(kCueTime, uint64_t(ticks));
            point.Master(kCueTrackPositions, pos.Bytes());
            cueBody.Master(kCuePoint, point.Bytes());
        }
    CWriter cues;
    cues.Master(kCues, cueBody.Bytes());
    const int64_t segmentSize = cuesAt + cues.Bytes().size();

    CWriter head;
    head.Raw(m_ebmlHeader);
    head.Id(kSegment);
    head.Size(uint64_t(segmentSize), 8);
    head.Raw(seekHead(cuesAt));
    pieces.push_back(Piece {head.Bytes(), -1, 0});
    for (const Entry& e : heads) {
        if (e.id == kInfo)
            pieces.push_back(Piece {info, -1, 0});
        else if (e.id == kTracks)
            pieces.push_back(Piece {tracks, -1, 0});
        else if (e.id == kChapters)
            pieces.push_back(Piece {*chapters, -1, 0});
        else if (e.id == kAttachments)
            pieces.push_back(Piece {QByteArray(), m_attachmentsEl->pos, attachments});
        else if (e.id == kTags)
            pieces.push_back(Piece {tags, -1, 0});
    }
    for (OutCluster& oc : clusters)
        for (Piece& p : oc.parts)
            pieces.push_back(std::move(p));
    pieces.push_back(Piece {cues.Bytes(), -1, 0});
    return true;
}

HRESULT CMkvCut::WriteBytes(int out, const char* data, int64_t size, QString* why)
{
    while (size > 0) {
        const ssize_t n = ::write(out, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            *why = QStringLiteral("The output %1 cannot be written: %2").arg(m_job.path, QString::fromLocal8Bit(std::strerror(err)));
            return HResultFromAv(AVERROR(err));
        }
        data += n;
        size -= n;
    }
    return S_OK;
}

// A run of the source copied by the kernel, or read and written where it cannot copy between
// these files.
HRESULT CMkvCut::CopyRange(int out, int64_t from, int64_t size, QString* why)
{
    loff_t at = from;
    int64_t left = size;
    while (left > 0 && m_kernelCopies) {
        const ssize_t done = ::copy_file_range(m_in, &at, out, nullptr, size_t(left), 0);
        if (done > 0) {
            left -= done;
            continue;
        }
        const int err = done < 0 ? errno : 0;
        if (err == EINTR)
            continue;
        if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EBADF) {
            m_kernelCopies = false;
            break;
        }
        if (err == 0) {
            *why = QStringLiteral("%1 ended at byte %2 before the cut's end").arg(m_path).arg(at);
            return E_FAIL;
        }
        *why = QStringLiteral("The output %1 cannot be written: %2").arg(m_job.path, QString::fromLocal8Bit(std::strerror(err)));
        return HResultFromAv(AVERROR(err));
    }
    std::vector<char> buffer;
    while (left > 0) {
        buffer.resize(size_t(std::min<int64_t>(left, 1 << 20)));
        const ssize_t got = ::pread(m_in, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *why = QStringLiteral("%1 cannot be read at byte %2").arg(m_path).arg(at);
            return E_FAIL;
        }
        if (const HRESULT hr = WriteBytes(out, buffer.data(), got, why); FAILED(hr))
            return hr;
        at += got;
        left -= got;
    }
    return S_OK;
}

WriteResult CMkvCut::Write(const std::vector<Piece>& pieces)
{
    int64_t total = 0;
    for (const Piece& p : pieces)
        total += p.Size();
    const QByteArray local = QFile::encodeName(m_job.path);
    const int out = ::open(local.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0)
        return WriteResult {HResultFromAv(AVERROR(errno)),
                            QStringLiteral("The output %1 cannot be written: %2").arg(m_job.path, QString::fromLocal8Bit(std::strerror(errno))),
                            QString()};
    WriteResult r;
    int64_t done = 0;
    for (size_t i = 0; i < pieces.size() && SUCCEEDED(r.hr); ++i) {
        const Piece& p = pieces[i];
        if (p.from < 0) {
            r.hr = WriteBytes(out, p.bytes.constData(), p.bytes.size(), &r.message);
            done += p.bytes.size();
        } else {
            for (int64_t at = 0; at < p.size && SUCCEEDED(r.hr); at += kCopyChunk) {
                if (m_cancel.load()) {
                    r = WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
                    break;
                }
                const int64_t n = std::min(kCopyChunk, p.size - at);
                r.hr = CopyRange(out, p.from + at, n, &r.message);
                done += n;
                Tell(m_progress, double(done) / double(total), double(p.from + at + n) / double(std::max<int64_t>(1, m_fileSize)), m_path, 0);
            }
        }
        if (SUCCEEDED(r.hr) && m_cancel.load())
            r = WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
    }
    if (::close(out) != 0 && SUCCEEDED(r.hr))
        r = WriteResult {HResultFromAv(AVERROR(errno)),
                         QStringLiteral("The output %1 cannot be written: %2").arg(m_job.path, QString::fromLocal8Bit(std::strerror(errno))),
                         QString()};
    if (FAILED(r.hr)) {
        QFile::remove(m_job.path);
        return r;
    }
    Tell(m_progress, 1.0, 1.0, m_path, 0);
    return r;
}

WriteResult CMkvCut::Run()
{
    if (!Open())
        return NotHere(QString());
    auto refused = [&] {
        return NotHere(QStringLiteral("the clusters of %1 are not copied: %2").arg(m_path, m_why));
    };
    if (m_job.clips.size() > 1) {
        m_why = QStringLiteral("it is cut in several intervals");
        return refused();
    }
    if (m_clip.flags != 0 || m_clip.soundToMiddle || m_clip.stopAtNextPart) {
        m_why = QStringLiteral("the interval asks for more than a copy");
        return refused();
    }
    if (!Parse() || !MapStreams() || !Decide())
        return m_cancel.load() ? WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()} : refused();
    std::vector<Piece> pieces;
    if (!Lay(pieces))
        return refused();
    return Write(pieces);
}

} // namespace

WriteResult CutMkvClusters(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty() || job.accuracy != 0)
        return NotHere(QString());
    for (const ClipJob& clip : job.clips)
        if (clip.stop <= clip.start || clip.start < 0 || !QFileInfo(clip.source).isFile() || IsSameFile(clip.source, job.path))
            return NotHere(QString());  // the stream-copy writer names the fault
    return CMkvCut(job, cancel, progress).Run();
}

} // namespace editengine
