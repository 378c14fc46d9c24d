#include "MkvClusterCutter.h"
#include "MkvCut.h"
#include "MkvRehearsal.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>

#include "Ebml.h"
#include "PictureType.h"
#include "platform/ffmpeg/PollingInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace editengine {

namespace mkvcut {

using namespace ebml;

namespace {

constexpr double kCodeShare = 0.5;  // of the progress, for the writer's run

bool FitsRelative(int64_t rel)
{
    return rel >= INT16_MIN && rel <= INT16_MAX;
}

// A block of the cut's own: a simple block, or for text that lasts a given time a block group
// that says so, as the muxer writes them.
QByteArray OwnBlock(uint64_t track, int64_t rel, bool key, const QByteArray& data, bool text, int64_t duration)
{
    CWriter body;
    body.Size(track);
    const bool grouped = text && duration > 0;
    const char head[3] = {char(uint8_t(uint16_t(rel) >> 8)), char(uint8_t(rel)), char(!grouped && key ? 0x80 : 0)};
    body.Raw(QByteArray(head, 3));
    body.Raw(data);
    CWriter w;
    if (!grouped) {
        w.Binary(kSimpleBlock, body.Bytes());
        return w.Bytes();
    }
    CWriter group;
    group.Binary(kBlock, body.Bytes());
    group.Uint(kBlockDuration, uint64_t(duration));
    w.Master(kBlockGroup, group.Bytes());
    return w.Bytes();
}

} // namespace

// The tracks of the streams the writer wrote, and the picture track leading the cut.
bool CMkvCut::KeepChosen(const CMkvRehearsal& plan)
{
    const std::vector<int>& inputs = plan.Inputs();
    for (size_t o = 0; o < inputs.size(); ++o) {
        if (inputs[o] < 0 || inputs[o] >= int(m_file.tracks.size()))
            return Refuse(QStringLiteral("a chosen stream has no track"));
        MkvTrack& t = m_file.tracks[size_t(inputs[o])];
        const AVMediaType type = plan.Type(int(o));
        const uint64_t expected = type == AVMEDIA_TYPE_VIDEO ? 1 : type == AVMEDIA_TYPE_AUDIO ? 2 : type == AVMEDIA_TYPE_SUBTITLE ? 0x11 : 0;
        if (expected == 0 || t.type != expected)
            return Refuse(QStringLiteral("the demultiplexer does not read every track as it is written"));
        if (t.encoded)
            return Refuse(QStringLiteral("a chosen track is compressed or encrypted"));
        if (t.scaled)
            return Refuse(QStringLiteral("a chosen track has a time scale of its own"));
        t.kept = true;
        t.kind = type == AVMEDIA_TYPE_VIDEO ? KindVideo : type == AVMEDIA_TYPE_AUDIO ? KindAudio : KindText;
        if (t.kind == KindVideo)
            m_lead = inputs[o];
    }
    if (m_lead < 0)
        return Refuse(QStringLiteral("no picture stream is chosen"));
    return true;
}

// A packet the writer told, placed in the output: its times in output ticks, moved as the
// writer's muxer moves them (from the first packet shown before zero in its interleaved order
// on, every stream by as much), and whether its block is copied as it lies, in its cluster.
struct CMkvCut::ToldItem {
    int64_t ticks = 0, dts = 0, duration = 0;
    int track = 0;
    bool verbatim = false;
};

// A cluster of the output: the source's, for copied blocks, or one of the cut's own.
struct CMkvCut::ToldGroup {
    int cluster = -1;
    int64_t stamp = 0;  // output ticks
    std::vector<size_t> items;
};

// The told packets timed in output ticks, in the order the writer's muxer interleaves them.
bool CMkvCut::TimeTold(const CMkvRehearsal& plan, std::vector<ToldItem>& items, std::vector<size_t>& order)
{
    using Told = CMkvRehearsal::Told;
    const std::vector<Told>& told = plan.Packets();
    const AVRational tick {int(m_file.scale), 1000000000};
    order.resize(told.size());
    std::iota(order.begin(), order.end(), size_t(0));
    auto dtsOf = [](const Told& t) { return t.dts != AV_NOPTS_VALUE ? t.dts : t.pts; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = av_compare_ts(dtsOf(told[a]), plan.Base(told[a].out), dtsOf(told[b]), plan.Base(told[b].out));
        return c != 0 ? c < 0 : told[a].out < told[b].out;
    });
    items.assign(told.size(), ToldItem {});
    std::vector<int64_t> moved(plan.Inputs().size(), 0);
    int64_t negative = AV_NOPTS_VALUE;
    AVRational negativeBase {1, 1};
    for (size_t k : order) {
        const Told& t = told[k];
        if (t.pts == AV_NOPTS_VALUE)
            return Refuse(QStringLiteral("a packet has no time"));
        const AVRational base = plan.Base(t.out);
        if (negative == AV_NOPTS_VALUE && t.pts < 0) {
            negative = -t.pts;
            negativeBase = base;
        }
        int64_t& by = moved[size_t(t.out)];
        if (negative != AV_NOPTS_VALUE && by == 0)
            by = av_rescale_q_rnd(negative, negativeBase, base, AV_ROUND_UP);
        ToldItem& it = items[k];
        it.track = plan.Inputs()[size_t(t.out)];
        it.ticks = av_rescale_q(t.pts + by, base, tick) + m_file.tracks[size_t(it.track)].delayTicks;
        it.dts = av_rescale_q(dtsOf(t) + by, base, tick);
        it.duration = av_rescale_q(t.duration, base, tick);
    }
    // A sound frame whose length neither the writer nor its muxer knows (read hollow, the
    // demuxer's parsers stay out) lasts until the next one, the last as long as the one before.
    std::vector<size_t> previous(plan.Inputs().size(), SIZE_MAX);
    for (size_t k = 0; k < told.size(); ++k) {
        size_t& before = previous[size_t(told[k].out)];
        if (before != SIZE_MAX && items[before].duration <= 0 && plan.Type(told[k].out) == AVMEDIA_TYPE_AUDIO)
            items[before].duration = std::max<int64_t>(0, items[k].ticks - items[before].ticks);
        before = k;
    }
    for (size_t last : previous) {
        if (last == SIZE_MAX || items[last].duration > 0 || plan.Type(told[last].out) != AVMEDIA_TYPE_AUDIO)
            continue;
        // Up to the track's next block in the source; the file's last frame may be short, which
        // only the parser tells.
        if (const int b = told[last].block; b >= 0) {
            if (m_file.blocks[size_t(b)].gap == 0)
                return Refuse(QStringLiteral("the length of its last sound frame is not known without reading it"));
            items[last].duration = m_file.blocks[size_t(b)].gap;
            continue;
        }
        for (size_t k = last; k-- > 0;)
            if (told[k].out == told[last].out) {
                items[last].duration = items[k].duration;
                break;
            }
    }
    return true;
}

// The told packets in clusters: the blocks that move as the picture track's first copied one
// stay in their clusters, the others and the coded pictures go into clusters of their own
// before and after them, by decode time. shift: how far the copied blocks move, in ticks.
bool CMkvCut::GroupTold(const CMkvRehearsal& plan, std::vector<ToldItem>& items, const std::vector<size_t>& order,
                        std::vector<ToldGroup>& groups, int64_t* moved)
{
    const auto& told = plan.Packets();
    // How far the copied blocks move: as the first of the picture track's that is a block.
    std::optional<int64_t> shift;
    for (size_t k = 0; k < told.size(); ++k)
        if (told[k].block >= 0 && (!shift || items[k].track == m_lead)) {
            shift = m_file.blocks[size_t(told[k].block)].ticks - items[k].ticks;
            if (items[k].track == m_lead)
                break;
        }
    if (!shift)
        return Refuse(QStringLiteral("nothing of it is copied"));
    std::vector<size_t> copied, own;
    for (size_t k = 0; k < told.size(); ++k)
        if (told[k].block >= 0 && m_file.blocks[size_t(told[k].block)].ticks - items[k].ticks == *shift && m_file.tracks[size_t(items[k].track)].kind != KindText)
            items[k].verbatim = true;
    for (size_t k : order)
        (items[k].verbatim ? copied : own).push_back(k);
    std::stable_sort(copied.begin(), copied.end(), [&](size_t a, size_t b) { return told[a].block < told[b].block; });
    // The two in one line: each keeps its order, an own packet goes before a copied one that
    // is decoded later.
    std::vector<size_t> merged;
    for (size_t i = 0, j = 0; i < copied.size() || j < own.size();)
        merged.push_back(j < own.size() && (i == copied.size() || items[own[j]].dts < items[copied[i]].dts) ? own[j++] : copied[i++]);
    for (size_t k : merged) {
        const ToldItem& it = items[k];
        if (it.verbatim) {
            const int c = m_file.blocks[size_t(told[k].block)].cluster;
            if (groups.empty() || groups.back().cluster != c)
                groups.push_back(ToldGroup {c, m_file.clusters[size_t(c)].ticks - *shift, {}});
        } else if (groups.empty() || groups.back().stamp < 0 || !FitsRelative(it.ticks - groups.back().stamp)) {
            groups.push_back(ToldGroup {-1, std::max<int64_t>(0, it.ticks), {}});
        }
        groups.back().items.push_back(k);
    }
    *moved = *shift;
    return true;
}

// The clusters' pieces: copied blocks as runs of the source, the others written anew.
bool CMkvCut::LayGroups(const CMkvRehearsal& plan, const std::vector<ToldItem>& items, std::vector<ToldGroup>& groups,
                        std::vector<OutCluster>& clusters)
{
    const auto& told = plan.Packets();
    m_outEnd = 0;
    for (ToldGroup& g : groups) {
        // A cluster whose time stamp would lie before the output's start is written anew.
        const bool rewrite = g.stamp < 0;
        if (rewrite) {
            g.stamp = INT64_MAX;
            for (size_t k : g.items)
                g.stamp = std::min(g.stamp, items[k].ticks);
            g.stamp = std::max<int64_t>(0, g.stamp);
        }
        // The source's clusters' heads have one size whatever their time, as where the middle's
        // were laid out before the cut's time was known.
        CWriter stamp;
        stamp.Uint(kTimestamp, uint64_t(g.stamp), g.cluster >= 0 && !rewrite ? 8 : 0);
        OutCluster oc;
        oc.source = rewrite ? -1 : g.cluster;
        int64_t at = stamp.Bytes().size();  // in the cluster's data
        for (size_t k : g.items) {
            const ToldItem& it = items[k];
            const CMkvRehearsal::Told& t = told[k];
            MkvTrack& track = m_file.tracks[size_t(it.track)];
            const int64_t rel = it.ticks - g.stamp;
            if (!FitsRelative(rel))
                return Refuse(QStringLiteral("a block cannot be placed in its cluster"));
            track.outEnd = std::max(track.outEnd, it.ticks + it.duration);
            m_outEnd = std::max(m_outEnd, it.ticks + it.duration);
            if (it.track == m_lead && t.key)
                oc.cues.emplace_back(it.ticks, at);
            Piece p;
            const MkvBlock* b = t.block >= 0 ? &m_file.blocks[size_t(t.block)] : nullptr;
            if (it.verbatim && !rewrite) {
                p = Piece {QByteArray(), b->pos, b->end - b->pos};
            } else if (b && track.kind != KindText) {
                // The source's block as it lies (its lacing, duration and additions kept) at another time.
                if (!Retimed(*b, rel, oc.parts))
                    return false;
                at += b->end - b->pos;
                continue;
            } else {
                QByteArray data = t.bytes;
                if (b && !m_file.ReadAt(b->frame, b->frameEnd - b->frame, data))
                    return Damaged(b->pos);
                p.bytes = OwnBlock(track.number, rel, t.key, data, track.kind == KindText, it.duration);
            }
            at += p.Size();
            if (p.from >= 0 && !oc.parts.empty() && oc.parts.back().from >= 0 && oc.parts.back().from + oc.parts.back().size == p.from)
                oc.parts.back().size += p.size;
            else
                oc.parts.push_back(std::move(p));
        }
        Seal(oc, stamp.Bytes(), at);
        clusters.push_back(std::move(oc));
    }
    return true;
}

// The output's clusters from the packets the writer told.
bool CMkvCut::LayTold(const CMkvRehearsal& plan, std::vector<OutCluster>& clusters)
{
    std::vector<ToldItem> items;
    std::vector<size_t> order;
    std::vector<ToldGroup> groups;
    int64_t shift = 0;
    if (!TimeTold(plan, items, order) || !GroupTold(plan, items, order, groups, &shift) || !LayGroups(plan, items, groups, clusters))
        return false;
    // The chapters are cut to the output's time, which begins where the copied blocks moved to.
    m_keyTime = shift * m_file.scale / 100;
    m_end = m_keyTime + m_outEnd * m_file.scale / 100;
    return true;
}

WriteResult CMkvCut::RunAccurate(AccurateStats* stats, const ProgressFn& coding)
{
    if (!m_file.Open(m_path))
        return NotHere(QString());
    auto refused = [&] {
        return m_cancel.load() ? WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()}
                               : NotHere(QStringLiteral("the clusters of %1 are not copied: %2").arg(m_path, m_why));
    };
    if (!AsksOnlyACopy())
        return refused();
    if (!m_file.Parse(m_cancel)) {
        m_why = m_file.Why();
        return refused();
    }
    if (m_file.scale != 1000000) {
        m_why = QStringLiteral("its times are not counted in milliseconds, as the writer's are");
        return refused();
    }
    // The writer's run passes over the middle where it can; where that fails, a run that reads
    // the middle hollow decides again.
    std::optional<MkvMiddle> middle = Middle();
    for (;;) {
        // The middle's copy into the output runs beside the rest of the writer's run; where it
        // is not used, what it wrote goes.
        CMiddleCopy copy(m_file, m_path, m_job.path, m_cancel);
        CMkvRehearsal plan(m_file, m_path, Unread(), middle, middle ? &copy : nullptr, HeaderBound());
        if (!plan.Open())
            return WriteResult {E_OUTOFMEMORY, QStringLiteral("Out of memory"), QString()};
        AccurateStats told;
        // The writer, run on the file as a whole, says again why it fails, if it does.
        const WriteResult planned = CFrameAccurateWriter(m_cancel).Write(m_job, coding, &told, &plan);
        if (FAILED(planned.hr) && plan.PassFailed() && !m_cancel.load()) {
            copy.Abandon();
            middle.reset();
            continue;
        }
        if (FAILED(planned.hr)) {
            copy.Abandon();
            m_why = QStringLiteral("the cut cannot be planned beside the copy: ") + planned.message;
            return refused();
        }
        told.copiedPictures += plan.PassedPictures();
        told.copiedBytes += plan.PassedBytes();
        std::vector<OutCluster> clusters;
        std::vector<Piece> pieces;
        if (m_cancel.load() || !KeepChosen(plan) || !LayTold(plan, clusters)) {
            copy.Abandon();
            if (plan.Middle() && !m_cancel.load()) {
                Forget();
                middle.reset();
                continue;
            }
            return refused();
        }
        const bool laid = copy.Started() && LayAroundMiddle(plan.Copied(), clusters, pieces);
        if (!laid) {
            copy.Abandon();
            pieces.clear();
            if (!LayAround(clusters, pieces))
                return refused();
        }
        if (stats)
            *stats = told;
        WriteResult r = Write(pieces, laid);
        QString why;
        if (const HRESULT copied = copy.Join(&why); laid && SUCCEEDED(r.hr) && FAILED(copied)) {
            QFile::remove(m_job.path);
            r = WriteResult {copied, why, QString()};
        }
        if (SUCCEEDED(r.hr))
            r.warning = planned.warning;
        return r;
    }
}

} // namespace mkvcut

WriteResult CutMkvAccurate(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress, AccurateStats* stats)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty() || job.accuracy != 1)
        return mkvcut::NotHere(QString());
    for (const ClipJob& clip : job.clips)
        if (clip.stop <= clip.start || clip.start < 0 || !QFileInfo(clip.source).isFile() || IsSameFile(clip.source, job.path))
            return mkvcut::NotHere(QString());  // the frame-accurate writer names the fault
    // The writer tells the times of pictures in decode order, which step back before B-pictures.
    double told = 0;
    const ProgressFn coding = [&](double output, double input, const QString& source, int clip) {
        told = std::max(told, output);
        Tell(progress, mkvcut::kCodeShare * told, input, source, clip);
    };
    const ProgressFn writing = [&](double output, double input, const QString& source, int clip) {
        Tell(progress, mkvcut::kCodeShare + (1 - mkvcut::kCodeShare) * output, input, source, clip);
    };
    return mkvcut::CMkvCut(job, cancel, writing, MkvProbe::WhereNeeded).RunAccurate(stats, coding);
}

} // namespace editengine
