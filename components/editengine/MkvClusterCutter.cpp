#include "MkvClusterCutter.h"
#include "MkvCut.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ContainerTable.h"
#include "Ebml.h"
#include "MkvStructure.h"
#include "PictureType.h"
#include "WriterSupport.h"
#include "platform/ffmpeg/MediaIO.h"

namespace editengine {

namespace mkvcut {

using namespace ebml;

WriteResult NotHere(const QString& why)
{
    return WriteResult {E_NOTIMPL, why, QString()};
}

void CMkvCut::StartOpener()
{
    m_opener = std::thread([this] {
        m_src.path = m_path;
        m_src.cancel = &m_cancel;
        m_src.ic = ff::OpenInput(m_path, &m_cancel, &m_openError, nullptr, false);
        m_opened = m_src.ic != nullptr;
    });
}

// The probe as every other reader of the file has it: the time origin from the first packets,
// the sound's frame size and the picture rate from decoded frames.
bool CMkvCut::Probe()
{
    if (m_probed)
        return true;
    m_probed = true;
    const int rc = avformat_find_stream_info(m_src.ic.get(), nullptr);
    if (rc < 0)
        return Refuse(ff::Error::From(rc, QStringLiteral("avformat_find_stream_info"), m_path).ToString());
    m_src.origin = ff::OriginOf(m_src.ic.get());
    return true;
}

// The time origin the probe finds, from the blocks: the earliest first block of the picture and
// sound tracks, or of a text track where that lies less than a second before it. No value where
// the probe might stop before one of those first blocks (it reads a few megabytes and seconds).
std::optional<int64_t> CMkvCut::OriginOfBlocks() const
{
    constexpr int64_t kReachBytes = 4000000, kReachTime = 40000000;  // within the probe's 5 MB, 5 s
    const size_t n = m_file.tracks.size();
    std::vector<int64_t> first(n, INT64_MAX);  // microseconds, as the probe compares them
    std::vector<size_t> firstAt(n, SIZE_MAX);
    for (size_t i = 0; i < m_file.blocks.size(); ++i) {
        const MkvBlock& b = m_file.blocks[i];
        if (b.track < 0 || firstAt[size_t(b.track)] != SIZE_MAX)
            continue;
        const MkvTrack& t = m_file.tracks[size_t(b.track)];
        firstAt[size_t(b.track)] = i;
        first[size_t(b.track)] = av_rescale_q(b.ticks - t.delayTicks, t.st->time_base, AV_TIME_BASE_Q);
    }
    int64_t av = INT64_MAX, text = INT64_MAX;
    for (size_t i = 0; i < n; ++i) {
        int64_t& earliest = m_file.tracks[i].type == 0x11 ? text : av;
        earliest = std::min(earliest, first[i]);
    }
    const bool textCounts = text != INT64_MAX && (av == INT64_MAX || (av > text && av - text < AV_TIME_BASE));
    const int64_t origin = textCounts ? text : av;
    if (origin == INT64_MAX)
        return std::nullopt;
    size_t reach = 0;
    for (size_t i = 0; i < n; ++i)
        if (firstAt[i] != SIZE_MAX && (m_file.tracks[i].type != 0x11 || textCounts))
            reach = std::max(reach, firstAt[i]);
    int64_t low = INT64_MAX, high = INT64_MIN;
    for (size_t i = 0; i <= reach; ++i) {
        const MkvBlock& b = m_file.blocks[i];
        low = std::min(low, b.ticks);
        high = std::max(high, b.ticks);
    }
    const MkvBlock& last = m_file.blocks[reach];
    if (last.end - m_file.clusters.front().el.pos > kReachBytes || (high - low) * m_file.scale / 100 > kReachTime)
        return std::nullopt;
    return ff::ToRefTime(origin, AV_TIME_BASE_Q);
}

// A frame's length as the demuxer guesses it where the file states none; its probe may guess
// otherwise, so the cut is decided again after it.
int64_t CMkvCut::FrameLength(const AVStream* st)
{
    m_guessed = m_guessed || !m_probed;
    return FrameDuration(st, nullptr);
}

void CMkvCut::JoinOpener()
{
    if (m_opener.joinable())
        m_opener.join();
}

// What the cut keeps and the output as pieces; decided once more after the probe where a frame
// length only the probe tells was asked for.
bool CMkvCut::Plan(std::vector<Piece>& pieces)
{
    const bool planned = MapStreams() && Decide() && Lay(pieces);
    if (!m_guessed || m_probed || m_cancel.load())
        return planned;
    if (!Probe())
        return false;
    Forget();
    pieces.clear();
    return MapStreams() && Decide() && Lay(pieces);
}

// Back to what the structure read left, for the cut to be decided anew.
void CMkvCut::Forget()
{
    for (MkvTrack& t : m_file.tracks) {
        t.st = nullptr;
        t.kind = KindCount;
        t.kept = false;
        t.outEnd = -1;
    }
    for (MkvBlock& b : m_file.blocks) {
        b.t = 0;
        b.kept = false;
    }
    m_lead = -1;
    m_why.clear();
}

// The demuxer's streams of the tracks, the ones the job keeps, and the output's writer.
bool CMkvCut::MapStreams()
{
    AVFormatContext* ic = m_src.ic.get();
    // The demuxer makes a stream of each track in turn (attachments follow them).
    if (ic->nb_streams < m_file.tracks.size())
        return Refuse(QStringLiteral("the demultiplexer does not read every track"));
    for (size_t i = 0; i < m_file.tracks.size(); ++i) {
        const AVMediaType type = ic->streams[i]->codecpar->codec_type;
        const uint64_t expected = type == AVMEDIA_TYPE_VIDEO ? 1 : type == AVMEDIA_TYPE_AUDIO ? 2 : type == AVMEDIA_TYPE_SUBTITLE ? 0x11 : 0;
        if (expected == 0 || m_file.tracks[i].type != expected)
            return Refuse(QStringLiteral("the demultiplexer does not read every track as it is written"));
        m_file.tracks[i].st = ic->streams[i];
    }
    if (!m_probed) {
        const std::optional<int64_t> origin = m_probeAlways ? std::nullopt : OriginOfBlocks();
        if (!origin && !Probe())
            return false;
        if (origin)
            m_src.origin = *origin;
    }
    std::vector<int> selected = SelectStreams(ic, m_job.streams);
    std::vector<AVCodecID> codecs;
    for (int s : selected)
        codecs.push_back(ic->streams[s]->codecpar->codec_id);
    QString why;
    const AVOutputFormat* muxer = ChooseMuxer(m_job.outType, ic->iformat, codecs, m_job.path, &why);
    if (!muxer || QByteArray(muxer->name) != m_file.docType)
        return Refuse(QStringLiteral("the output is no %1 file").arg(QString::fromLatin1(m_file.docType)));
    WriteResult held;
    const size_t asked = selected.size();
    if (!KeepHeldStreams(ic, m_path, muxer, m_job.streams, &selected, &held) || selected.size() != asked || !held.warning.isEmpty())
        return Refuse(QStringLiteral("its writer cannot hold every chosen stream"));
    int videos = 0;
    const int rank[KindCount + 1] = {0, 1, 2, 3};
    for (int s : selected) {
        auto track = std::find_if(m_file.tracks.begin(), m_file.tracks.end(), [&](const MkvTrack& t) { return t.st == ic->streams[s]; });
        if (track == m_file.tracks.end())
            return Refuse(QStringLiteral("a chosen stream has no track"));
        track->kept = true;
        track->kind = KindOf(track->st);
        if (track->kind == KindVideo)
            ++videos;
        if (track->encoded)
            return Refuse(QStringLiteral("a chosen track is compressed or encrypted"));
        if (track->scaled)
            return Refuse(QStringLiteral("a chosen track has a time scale of its own"));
        const int index = int(track - m_file.tracks.begin());
        if (m_lead < 0 || rank[track->kind] < rank[m_file.tracks[size_t(m_lead)].kind])
            m_lead = index;
    }
    if (videos > 1)
        return Refuse(QStringLiteral("it has several picture streams"));
    if (m_lead < 0)
        return Refuse(QStringLiteral("no stream is chosen"));
    return true;
}

int64_t CMkvCut::DurationOf(const MkvBlock& b)
{
    const MkvTrack& t = m_file.tracks[size_t(b.track)];
    if (b.duration > 0)
        return b.duration * m_file.scale / 100;
    if (t.defaultDuration > 0)
        return t.defaultDuration / 100;
    // Sound frames of varying length (DTS, Vorbis) last until the next one, as the parser tells.
    if (t.kind == KindAudio && b.gap > 0)
        return b.gap * m_file.scale / 100;
    return FrameLength(t.st);
}

bool CMkvCut::IsLeadKey(const MkvBlock& b)
{
    if (!b.key || b.track != m_lead)
        return false;
    QByteArray frame;
    if (!m_file.ReadAt(b.frame, b.frameEnd - b.frame, frame))
        return false;
    const AVCodecParameters* par = m_file.tracks[size_t(m_lead)].st->codecpar;
    return IsKeyPicture(par->codec_id, reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()),
                        UnitLengthSize(par));
}

// The lead's latest key picture at or before the start (else its first), which the copy can
// begin on; no value with the reason where there is none.
std::optional<size_t> CMkvCut::KeyToCutOn(int64_t start)
{
    const MkvTrack& lead = m_file.tracks[size_t(m_lead)];
    const AVStream* leadSt = lead.st;
    // The header's frame length gives a picture's rate before the probe and after it alike.
    const bool stated = lead.kind == KindVideo && lead.defaultDuration > 1000000;  // under 1000 pictures a second
    const int64_t frame = stated ? FrameDuration(leadSt, nullptr) : FrameLength(leadSt);
    const int64_t slack = std::min(frame / 2, std::max<int64_t>(1, ff::ToRefTime(1, leadSt->time_base)));
    std::optional<size_t> key;
    for (size_t i = m_file.blocks.size(); i-- > 0;) {
        const MkvBlock& b = m_file.blocks[i];
        if (b.track != m_lead || !b.key || b.t > start + slack)
            continue;
        if (IsLeadKey(b)) {
            key = i;
            break;
        }
    }
    if (!key)
        for (size_t i = 0; i < m_file.blocks.size() && !key; ++i)
            if (IsLeadKey(m_file.blocks[i]))
                key = i;
    if (!key) {
        Refuse(QStringLiteral("it has no key frame to cut on"));
        return std::nullopt;
    }
    // The stream-copy writer takes out of the pictures after a key picture that is no IDR
    // picture the references to pictures before it; a copy cannot.
    if (const AVCodecParameters* par = leadSt->codecpar; par->codec_id == AV_CODEC_ID_H264) {
        const MkvBlock& k = m_file.blocks[*key];
        QByteArray frame;
        if (!m_file.ReadAt(k.frame, k.frameEnd - k.frame, frame) || !IsIdrPicture(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()), UnitLengthSize(par))) {
            Refuse(QStringLiteral("the cut begins on a key picture that is no IDR picture"));
            return std::nullopt;
        }
    }
    return key;
}

// Marks the blocks the cut keeps, as the stream-copy writer reads and keeps packets: the lead's
// latest key picture at or before the start and the pictures after it in decode order, the
// other streams from that picture's time on (sound that straddles it when most of it lies
// after it), all up to the stop as that writer ends a clip.
bool CMkvCut::Decide()
{
    for (MkvBlock& b : m_file.blocks) {
        if (b.track < 0 || !m_file.tracks[size_t(b.track)].kept)
            continue;
        const MkvTrack& t = m_file.tracks[size_t(b.track)];
        b.t = (b.ticks - t.delayTicks) * m_file.scale / 100 - m_src.origin;
    }
    const int64_t start = m_clip.start;
    // A start after the last picture keeps nothing: the stream-copy writer says so.
    int64_t dataEnd = 0;
    for (const MkvBlock& b : m_file.blocks)
        if (b.track == m_lead)
            dataEnd = std::max(dataEnd, b.t + DurationOf(b));
    if (start >= dataEnd)
        return Refuse(QStringLiteral("nothing of it lies in the kept time"));
    const std::optional<size_t> key = KeyToCutOn(start);
    if (!key)
        return false;
    m_keyTime = m_file.blocks[*key].t;
    // A start inside the file is reached by a seek to the cluster of the key picture, after
    // which the demuxer skips blocks (but subtitles) shown before it up to a key block.
    const bool atStart = start <= 0;
    size_t from = atStart ? 0 : m_file.clusters[size_t(m_file.blocks[*key].cluster)].first;
    bool skipping = !atStart;
    std::vector<MkvBlock*> tail;
    std::vector<bool> done(m_file.tracks.size(), false);
    bool ended = false;
    int64_t maxEnd = ff::kNoTime;
    auto endVideo = [&] {
        ended = true;
        m_end = maxEnd == ff::kNoTime ? m_keyTime : maxEnd;
        for (MkvBlock* b : tail) {
            if (done[size_t(b->track)] || b->t >= m_end - kTolerance)
                done[size_t(b->track)] = true;
            else
                b->kept = true;
        }
        tail.clear();
    };
    const bool toEnd = m_clip.stop == kEndOfSource;
    for (size_t i = from; i < m_file.blocks.size(); ++i) {
        MkvBlock& b = m_file.blocks[i];
        if (b.track < 0 || !m_file.tracks[size_t(b.track)].kept)
            continue;
        const MkvTrack& track = m_file.tracks[size_t(b.track)];
        if (skipping && track.kind != KindText) {
            if (b.t < m_keyTime)
                continue;
            if (b.key)
                skipping = false;
        }
        if (b.track == m_lead) {
            if (i < *key || ended || b.t < m_keyTime)
                continue;
            // As the stream-copy writer ends a clip: at the first picture that shows after
            // everything before it (no later picture refers back past it) once the pictures
            // reach the stop, or that is itself shown at or after the stop.
            const bool anchor = maxEnd == ff::kNoTime || b.t >= maxEnd;
            if (!toEnd && i != *key && anchor &&
                ((maxEnd != ff::kNoTime && maxEnd >= m_clip.stop - kTolerance) || b.t >= m_clip.stop - kTolerance)) {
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
    return Settle(*key, dataEnd);
}

// Whether the kept blocks can be copied as they lie, and the output's time origin.
bool CMkvCut::Settle(size_t key, int64_t dataEnd)
{
    // The stream-copy writer decides on each frame of a laced block: where a cluster keeps
    // only some blocks, it cannot have any.
    std::vector<int> keptIn(m_file.clusters.size(), 0), droppedIn(m_file.clusters.size(), 0);
    for (const MkvBlock& b : m_file.blocks)
        if (b.track >= 0 && m_file.tracks[size_t(b.track)].kept)
            ++(b.kept ? keptIn : droppedIn)[size_t(b.cluster)];
    for (const MkvBlock& b : m_file.blocks)
        if (b.laced && b.track >= 0 && m_file.tracks[size_t(b.track)].kept && keptIn[size_t(b.cluster)] > 0 && droppedIn[size_t(b.cluster)] > 0)
            return Refuse(QStringLiteral("it has laced blocks at an edge of the cut"));
    // A file whose header states a longer length than its data holds is cut off: the
    // stream-copy writer tells whether the part asked for lies within the data.
    if (m_file.statedTicks > 0 && int64_t(m_file.statedTicks * double(m_file.scale) / 100) - m_src.origin > dataEnd + kStatedSlack)
        return Refuse(QStringLiteral("its data ends before the length it states"));
    // Output times start as the stream-copy writer's do: the key picture at zero, unless sound
    // kept from before it moves everything later by as much.
    int64_t earliest = 0;
    for (const MkvBlock& b : m_file.blocks)
        if (b.kept)
            earliest = std::min(earliest, b.t - m_keyTime);
    const int64_t keyTicks = m_file.blocks[key].ticks;
    m_shift = keyTicks - (-earliest * 100 + m_file.scale / 2) / m_file.scale;
    return true;
}

namespace {

// The widths of a cluster's time stamp and size that make its head (id, size, time stamp)
// length bytes long, where any do; blocks: the bytes of its blocks.
void HeadWidths(int64_t length, uint64_t ticks, int64_t blocks, int* stampWidth, int* sizeWidth)
{
    int least = 1;
    while (least < 8 && (ticks >> (8 * least)) != 0)
        ++least;
    for (int s = 8; s >= 1; --s) {
        const int64_t t = length - 4 - s - 2;
        if (t >= least && t <= 8 && uint64_t(2 + t + blocks) < (uint64_t(1) << (7 * s)) - 1) {
            *stampWidth = int(t);
            *sizeWidth = s;
            return;
        }
    }
}

// A void element of size bytes (2 to 16385).
QByteArray VoidOf(int64_t size)
{
    const int width = size - 2 <= 126 ? 1 : 2;
    CWriter fill;
    fill.Id(kVoid);
    fill.Size(uint64_t(size - 1 - width), width);
    return fill.Bytes() + QByteArray(qsizetype(size - 1 - width), '\0');
}

} // namespace

// The output's clusters: their kept blocks as runs of the source, or rewritten where their
// time stamp cannot move with them; also the length and each track's end. A cluster copied as
// it lies keeps the length of its head where it can, so that its runs keep their place within
// a memory page as the one before them did.
bool CMkvCut::LayClusters(std::vector<OutCluster>& clusters)
{
    m_outEnd = 0;
    bool alignedOne = false;
    for (const MkvCluster& cl : m_file.clusters) {
        std::vector<const MkvBlock*> kept;
        for (size_t i = cl.first; i < cl.first + cl.count; ++i)
            if (m_file.blocks[i].kept)
                kept.push_back(&m_file.blocks[i]);
        if (kept.empty())
            continue;
        int64_t ticks = cl.ticks - m_shift;
        bool rewrite = false;
        if (ticks < 0) {
            ticks = kept.front()->ticks - m_shift;
            for (const MkvBlock* b : kept)
                ticks = std::min(ticks, b->ticks - m_shift);
            rewrite = true;
            if (ticks < 0)
                return Refuse(QStringLiteral("a kept block lies before the output's start"));
        }
        int stampWidth = 0, sizeWidth = 8;
        if (!rewrite) {
            int64_t blocks = 0;
            for (const MkvBlock* b : kept)
                blocks += b->end - b->pos;
            HeadWidths(kept.front()->pos - cl.el.pos, uint64_t(ticks), blocks, &stampWidth, &sizeWidth);
        }
        CWriter stamp;
        stamp.Uint(kTimestamp, uint64_t(ticks), stampWidth);
        OutCluster oc;
        int64_t at = stamp.Bytes().size();  // in the cluster's data
        bool leadCued = false;
        for (const MkvBlock* b : kept) {
            MkvTrack& track = m_file.tracks[size_t(b->track)];
            const int64_t out = b->ticks - m_shift;
            const int64_t end = out + (DurationOf(*b) * 100 + m_file.scale / 2) / m_file.scale;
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
                if (!Retimed(*b, rel, oc.parts))
                    return false;
            } else if (!oc.parts.empty() && oc.parts.back().from >= 0 && oc.parts.back().from + oc.parts.back().size == b->pos) {
                oc.parts.back().size += size;
            } else {
                oc.parts.push_back(Piece {QByteArray(), b->pos, size});
            }
            at += size;
        }
        // The first cluster kept whole is put where it lies within a page, behind a void element
        // of at most a page: the kernel copies page to page, and the clusters after it keep that
        // by the length of their heads.
        oc.aligned = !alignedOne && kept.size() == cl.count && oc.parts.size() == 1 && oc.parts.front().from >= 0;
        alignedOne = alignedOne || oc.aligned;
        Seal(oc, stamp.Bytes(), at, sizeWidth);
        clusters.push_back(std::move(oc));
    }
    return true;
}

// A source block at another time relative to its cluster: its head up to the time read and
// rewritten, the rest copied as it lies (a cluster's pictures are megabytes, too many to pass
// through memory).
bool CMkvCut::Retimed(const MkvBlock& b, int64_t rel, std::vector<Piece>& parts)
{
    Piece head;
    const int64_t rest = b.pos + b.relAt + 2;
    if (rest > b.end || !m_file.ReadAt(b.pos, rest - b.pos, head.bytes))
        return Damaged(b.pos);
    head.bytes[b.relAt] = char(uint8_t(uint16_t(rel) >> 8));
    head.bytes[b.relAt + 1] = char(uint8_t(rel));
    parts.push_back(std::move(head));
    if (rest < b.end)
        parts.push_back(Piece {QByteArray(), rest, b.end - rest});
    return true;
}

// A cluster's head put before its parts: the element's id and size, and its time stamp, which
// begins its data (dataSize counts it).
void CMkvCut::Seal(OutCluster& oc, const QByteArray& stamp, int64_t dataSize, int sizeWidth)
{
    CWriter head;
    head.Id(kCluster);
    head.Size(uint64_t(dataSize), sizeWidth);
    head.Raw(stamp);
    oc.parts.insert(oc.parts.begin(), Piece {head.Bytes(), -1, 0});
    oc.size = dataSize + 4 + sizeWidth;
}

// The output as pieces: the EBML header, the segment with its headers, the clusters (their
// kept blocks as runs of the source, or rewritten where their time stamp cannot move with
// them), the cues.
bool CMkvCut::Lay(std::vector<Piece>& pieces)
{
    // Clusters first, to know the length and each track's end.
    std::vector<OutCluster> clusters;
    return LayClusters(clusters) && LayAround(clusters, pieces);
}

// The headers around the clusters laid out, once the length and each track's end are known.
bool CMkvCut::LayAround(std::vector<OutCluster>& clusters, std::vector<Piece>& pieces)
{
    if (clusters.empty())
        return Refuse(QStringLiteral("nothing of it lies in the kept time"));

    const std::optional<QByteArray> chapters = ChaptersElement();
    if (!chapters)
        return false;
    const QByteArray info = InfoElement(), tracks = TracksElement(), tags = TagsElement();
    const int64_t attachments = m_file.attachmentsEl ? m_file.attachmentsEl->End() - m_file.attachmentsEl->pos : 0;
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
    // Positions count from the segment's data; in the file it follows the EBML header and the
    // segment's id and size.
    const int64_t segmentData = m_file.ebmlHeader.size() + 4 + 8;
    std::vector<int64_t> clusterAt, voidBefore;
    for (const OutCluster& oc : clusters) {
        int64_t pad = 0;
        if (oc.aligned) {
            int64_t within = 0;
            for (const Piece& p : oc.parts) {
                if (p.from >= 0) {
                    pad = PagePhasePad(segmentData + at + within, p.from, 2);
                    break;
                }
                within += p.Size();
            }
        }
        voidBefore.push_back(pad);
        at += pad;
        clusterAt.push_back(at);
        at += oc.size;
    }
    const int64_t cuesAt = at;
    CWriter cueBody;
    const uint64_t leadNumber = m_file.tracks[size_t(m_lead)].number;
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
    head.Raw(m_file.ebmlHeader);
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
            pieces.push_back(Piece {QByteArray(), m_file.attachmentsEl->pos, attachments});
        else if (e.id == kTags)
            pieces.push_back(Piece {tags, -1, 0});
    }
    for (size_t c = 0; c < clusters.size(); ++c) {
        if (voidBefore[c] > 0)
            pieces.push_back(Piece {VoidOf(voidBefore[c]), -1, 0});
        for (const Piece& p : clusters[c].parts)
            pieces.push_back(p);
    }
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
    return CopyFileBytes(m_file.Handle(), m_path, from, size, out, m_job.path, &m_kernelCopies, why);
}

WriteResult CMkvCut::Write(const std::vector<Piece>& pieces, bool laidBefore)
{
    int64_t total = 0;
    for (const Piece& p : pieces)
        total += p.Size();
    const QByteArray local = QFile::encodeName(m_job.path);
    const int out = ::open(local.constData(), laidBefore ? O_WRONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0)
        return WriteResult {HResultFromAv(AVERROR(errno)),
                            QStringLiteral("The output %1 cannot be written: %2").arg(m_job.path, QString::fromLocal8Bit(std::strerror(errno))),
                            QString()};
    WriteResult r;
    int64_t done = 0;
    for (size_t i = 0; i < pieces.size() && SUCCEEDED(r.hr); ++i) {
        const Piece& p = pieces[i];
        if (p.laid) {
            if (::lseek(out, p.Size(), SEEK_CUR) < 0)
                r.hr = OutputWriteFailed(m_job.path, errno, &r.message);
            done += p.Size();
        } else if (p.from < 0) {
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
                Tell(m_progress, double(done) / double(total), double(p.from + at + n) / double(std::max<int64_t>(1, m_file.Size())), m_path, 0);
            }
        }
        if (SUCCEEDED(r.hr) && m_cancel.load())
            r = WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
    }
    if (laidBefore && SUCCEEDED(r.hr) && ::ftruncate(out, total) != 0)
        r.hr = OutputWriteFailed(m_job.path, errno, &r.message);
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

bool CMkvCut::AsksOnlyACopy()
{
    if (m_job.clips.size() > 1)
        return Refuse(QStringLiteral("it is cut in several intervals"));
    if (m_clip.flags != 0 || m_clip.soundToMiddle || m_clip.stopAtNextPart)
        return Refuse(QStringLiteral("the interval asks for more than a copy"));
    return true;
}

WriteResult CMkvCut::Run()
{
    if (!m_file.Open(m_path))
        return mkvcut::NotHere(QString());
    auto refused = [&] {
        return NotHere(QStringLiteral("the clusters of %1 are not copied: %2").arg(m_path, m_why));
    };
    if (!AsksOnlyACopy())
        return refused();
    StartOpener();
    if (!m_file.Parse(m_cancel)) {
        m_why = m_file.Why();
        return m_cancel.load() ? WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()} : refused();
    }
    JoinOpener();
    if (!m_opened) {
        m_why = m_openError.ToString();
        return m_cancel.load() ? WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()} : refused();
    }
    std::vector<Piece> pieces;
    if (!Plan(pieces))
        return m_cancel.load() ? WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()} : refused();
    return Write(pieces);
}

} // namespace mkvcut

WriteResult CutMkvClusters(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress, MkvProbe probe)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty() || job.accuracy != 0)
        return mkvcut::NotHere(QString());
    for (const ClipJob& clip : job.clips)
        if (clip.stop <= clip.start || clip.start < 0 || !QFileInfo(clip.source).isFile() || IsSameFile(clip.source, job.path))
            return mkvcut::NotHere(QString());  // the stream-copy writer names the fault
    return mkvcut::CMkvCut(job, cancel, progress, probe).Run();
}

} // namespace editengine
