#include "MkvRehearsal.h"

#include <QFile>
#include <numeric>

#include "Ebml.h"
#include "PictureType.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace editengine::mkvcut {

using namespace ebml;

int64_t MuxerDuration(const AVStream* st, int size)
{
    int64_t num = 0, den = 0;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        num = av_get_audio_frame_duration2(st->codecpar, size);
        den = st->codecpar->sample_rate;
    } else if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->r_frame_rate.num > 0) {
        num = st->r_frame_rate.den;
        den = st->r_frame_rate.num;
    }
    if (num <= 0 || den <= 0)
        return 0;
    return av_rescale(1, num * st->time_base.den, den * st->time_base.num);
}


// Whether the writer's run can pass over the middle: every block there of a chosen track is a
// whole (unlaced) picture of the one picture stream or sound frame, counted in the ticks of the
// output; and for H.264 the first picture the writer copies is an IDR picture, after which no
// copied picture's marking is rewritten.
bool CMkvRehearsal::CanPass()
{
    m_outOf.assign(m_file.tracks.size(), -1);
    for (size_t o = 0; o < m_inputs.size(); ++o) {
        const int in = m_inputs[o];
        if (in < 0 || in >= int(m_file.tracks.size()) || av_cmp_q(m_bases[o], AVRational {1, 1000}) != 0)
            return false;
        const MkvTrack& t = m_file.tracks[size_t(in)];
        if (t.encoded || t.scaled)
            return false;
        m_outOf[size_t(in)] = int(o);
        if (m_types[o] == AVMEDIA_TYPE_VIDEO)
            m_lead = in;
    }
    if (m_lead < 0 || m_file.blocks[m_middle->key].track != m_lead)
        return false;
    for (size_t i = m_middle->first; i < m_middle->key; ++i) {
        const MkvBlock& b = m_file.blocks[i];
        if (b.track < 0 || m_outOf[size_t(b.track)] < 0)
            continue;
        const uint64_t type = m_file.tracks[size_t(b.track)].type;
        if (b.laced || (type == 1 && b.track != m_lead) || (type != 1 && type != 2))
            return false;
    }
    const AVCodecParameters* par = m_streams[size_t(m_outOf[size_t(m_lead)])]->codecpar;
    if (par->codec_id == AV_CODEC_ID_H264) {
        const MkvBlock& head = m_file.blocks[m_middle->head];
        QByteArray frame;
        if (!m_file.ReadAt(head.frame, head.frameEnd - head.frame, frame)
            || !IsIdrPicture(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()), UnitLengthSize(par)))
            return false;
    }
    m_pass = Pass::Waiting;
    return true;
}

// Once the writer comes to the middle, everything before it is told but the pictures of the
// groups it holds, whose blocks it copies: the head's clusters take at most that, and the
// middle's clusters, the blocks the writer will keep as they lie, are copied past it.
void CMkvRehearsal::StartCopy()
{
    if (!m_copy)
        return;
    const size_t n = m_inputs.size();
    std::vector<std::optional<int64_t>> by(n);
    std::vector<int64_t> lastDts(n, INT64_MIN);
    int64_t head = m_headerBound;
    int lastPicture = -1;
    for (const Told& t : m_told) {
        const MkvBlock* b = t.block >= 0 ? &m_file.blocks[size_t(t.block)] : nullptr;
        head += (b ? b->end - b->pos : int64_t(t.bytes.size())) + kItemSlack;
        if (b) {
            by[size_t(t.out)] = t.pts - b->ticks;
            if (b->track == m_lead)
                lastPicture = std::max(lastPicture, t.block);
        }
        if (t.dts != AV_NOPTS_VALUE)
            lastDts[size_t(t.out)] = std::max(lastDts[size_t(t.out)], t.dts);
    }
    for (size_t i = lastPicture < 0 ? m_middle->head : size_t(lastPicture) + 1; i < m_middle->first; ++i)
        if (m_file.blocks[i].track == m_lead)
            head += m_file.blocks[i].end - m_file.blocks[i].pos + kItemSlack;
    MiddleLayout layout;
    layout.at = head;
    for (size_t c = size_t(m_file.blocks[m_middle->first].cluster); c < size_t(m_file.blocks[m_middle->end].cluster); ++c) {
        const MkvCluster& cl = m_file.clusters[c];
        MiddleLayout::Cluster out;
        out.source = int(c);
        out.size = kClusterHead;
        for (size_t i = cl.first; i < cl.first + cl.count; ++i) {
            const MkvBlock& b = m_file.blocks[i];
            const int o = b.track < 0 ? -1 : m_outOf[size_t(b.track)];
            if (o < 0)
                continue;
            if (m_types[size_t(o)] == AVMEDIA_TYPE_AUDIO) {
                if (!by[size_t(o)])
                    return;
                const int64_t dts = b.ticks + *by[size_t(o)];
                if (std::exchange(lastDts[size_t(o)], std::max(lastDts[size_t(o)], dts)) >= dts)
                    continue;
            }
            if (!out.runs.empty() && out.runs.back().first + out.runs.back().second == b.pos)
                out.runs.back().second += b.end - b.pos;
            else
                out.runs.emplace_back(b.pos, b.end - b.pos);
            out.size += b.end - b.pos;
        }
        if (!out.runs.empty())
            layout.clusters.push_back(std::move(out));
    }
    if (layout.clusters.empty())
        return;
    m_copy->Start(layout);
    if (m_copy->Started())
        m_copied = std::move(layout);
}

// The middle's blocks told as the writer would have told them, among the packets told where the
// reading left off. The writer moves a stream's blocks by as much on both sides of the middle,
// keeps every sound frame between two it kept, and drops those that overlap the one before
// (where a file was joined from parts, sound frames may repeat a time).
bool CMkvRehearsal::TellMiddle()
{
    const size_t n = m_inputs.size();
    std::vector<std::optional<int64_t>> before(n), after(n);
    std::vector<int64_t> lastDts(n, INT64_MIN);
    for (size_t k = 0; k < m_splice; ++k)
        if (m_told[k].dts != AV_NOPTS_VALUE)
            lastDts[size_t(m_told[k].out)] = std::max(lastDts[size_t(m_told[k].out)], m_told[k].dts);
    for (const Told& t : m_told) {
        if (t.block < 0)
            continue;
        const size_t b = size_t(t.block);
        const int64_t ticks = m_file.blocks[b].ticks, by = t.pts - ticks;
        if (b >= m_middle->first && b < m_resumed)
            return Unpassed(QStringLiteral("a block of the middle was read")), false;
        const bool early = b < m_middle->first;
        std::optional<int64_t>& moved = early ? before[size_t(t.out)] : after[size_t(t.out)];
        if (moved && *moved != by)
            return Unpassed(QStringLiteral("the blocks of a stream move by different times")), false;
        moved = by;
    }
    std::vector<Told> middle;
    for (size_t i = m_middle->first; i < m_resumed; ++i) {
        const MkvBlock& b = m_file.blocks[i];
        const int out = b.track < 0 ? -1 : m_outOf[size_t(b.track)];
        if (out < 0)
            continue;
        const std::optional<int64_t>& by = before[size_t(out)];
        if (!by || by != after[size_t(out)])
            return Unpassed(QStringLiteral("a stream is not copied on both sides of the middle")), false;
        Told t;
        t.out = out;
        t.pts = t.dts = b.ticks + *by;
        if (m_types[size_t(out)] == AVMEDIA_TYPE_AUDIO && std::exchange(lastDts[size_t(out)], std::max(lastDts[size_t(out)], t.dts)) >= t.dts)
            continue;
        t.key = b.key;
        t.block = int(i);
        // As the demuxer times a block that states no length, or failing that its muxer.
        const int64_t stated = b.duration > 0 ? b.duration : m_file.tracks[size_t(b.track)].defaultDuration / m_file.scale;
        t.duration = stated > 0 ? stated : MuxerDuration(m_streams[size_t(out)], int(b.frameEnd - b.frame));
        if (b.track == m_lead) {
            m_passedPictures++;
            m_passedBytes += b.frameEnd - b.frame;
        }
        middle.push_back(std::move(t));
    }
    // Sound read after the middle would have been dropped where it overlaps the middle's.
    std::vector<char> checked(n, 0);
    for (size_t k = m_splice; k < m_told.size(); ++k) {
        const Told& t = m_told[k];
        if (m_types[size_t(t.out)] != AVMEDIA_TYPE_AUDIO || std::exchange(checked[size_t(t.out)], char(1)))
            continue;
        if (t.dts != AV_NOPTS_VALUE && t.dts <= lastDts[size_t(t.out)])
            return Unpassed(QStringLiteral("sound after the middle overlaps it")), false;
    }
    // A picture is decoded no later than the pictures after it are shown.
    int64_t shown = INT64_MAX;
    for (auto t = middle.rbegin(); t != middle.rend(); ++t)
        if (m_types[size_t(t->out)] == AVMEDIA_TYPE_VIDEO) {
            shown = std::min(shown, t->pts);
            t->dts = shown;
        }
    // The demuxer, sought, times the decoding of its first pictures afresh, and the writer gave
    // them the next free times after the head's: they follow the middle's, in decode order.
    std::vector<Told*> resumed;
    for (Told& t : m_told)
        if (t.block >= int(m_resumed) && m_types[size_t(t.out)] == AVMEDIA_TYPE_VIDEO)
            resumed.push_back(&t);
    std::sort(resumed.begin(), resumed.end(), [](const Told* a, const Told* b) { return a->block < b->block; });
    int64_t decoded = INT64_MIN;
    for (const Told& t : middle)
        if (m_types[size_t(t.out)] == AVMEDIA_TYPE_VIDEO)
            decoded = std::max(decoded, t.dts);
    for (Told* t : resumed) {
        if (decoded != INT64_MIN && t->dts <= decoded)
            t->dts = decoded + 1;
        decoded = t->dts;
    }
    m_told.insert(m_told.begin() + ptrdiff_t(m_splice), std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
    return true;
}

// The picture track's key blocks that bound what the writer copies whole: the first after the
// start (head), the next (from) and the third before the stop (to), with one group of pictures
// to spare at each end. Groups are told apart by the key blocks, timed near enough from the
// earliest first block of pictures and sound. False where there is no such stretch, or the
// file has no picture track or several.
bool CMkvCut::InnerKeys(int* lead, size_t* head, size_t* from, size_t* to) const
{
    *lead = -1;
    for (size_t i = 0; i < m_file.tracks.size(); ++i)
        if (m_file.tracks[i].type == 1) {
            if (*lead >= 0)
                return false;  // the writer cuts one picture stream alone
            *lead = int(i);
        }
    if (*lead < 0)
        return false;
    int64_t origin = INT64_MAX;
    std::vector<bool> seen(m_file.tracks.size(), false);
    for (const MkvBlock& b : m_file.blocks) {
        if (b.track < 0 || seen[size_t(b.track)])
            continue;
        seen[size_t(b.track)] = true;
        const MkvTrack& t = m_file.tracks[size_t(b.track)];
        if (t.type == 1 || t.type == 2)
            origin = std::min(origin, (b.ticks - t.delayTicks) * m_file.scale / 100);
    }
    std::vector<std::pair<int64_t, size_t>> keys;  // time, block
    for (size_t i = 0; i < m_file.blocks.size(); ++i)
        if (const MkvBlock& b = m_file.blocks[i]; b.track == *lead && b.key)
            keys.emplace_back(b.ticks * m_file.scale / 100 - origin, i);
    const auto after = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first > m_clip.start; });
    const auto before = std::find_if(keys.rbegin(), keys.rend(), [&](const auto& k) { return k.first < m_clip.stop; });
    if (after == keys.end() || before == keys.rend())
        return false;
    const ptrdiff_t first = after - keys.begin(), last = keys.rend() - before - 1;
    if (last - 2 <= first + 1)
        return false;
    *head = keys[size_t(first)].second;
    *from = keys[size_t(first + 1)].second;
    *to = keys[size_t(last - 2)].second;
    return true;
}

// The frames of blocks the writer need not read: those of pictures and sound between the inner
// keys, which it copies whole, but the key pictures, by which it finds the groups. A laced
// block's frames are read, as the demuxer needs their sizes.
std::vector<ff::ByteRange> CMkvCut::Unread() const
{
    std::vector<ff::ByteRange> unread;
    int lead = -1;
    size_t head = 0, fromBlock = 0, toBlock = 0;
    if (!InnerKeys(&lead, &head, &fromBlock, &toBlock))
        return unread;
    const int64_t from = m_file.blocks[fromBlock].pos, to = m_file.blocks[toBlock].pos;
    for (const MkvBlock& b : m_file.blocks) {
        if (b.pos < from || b.pos >= to || b.laced || b.track < 0 || (b.track == lead && b.key) || b.frameEnd <= b.frame)
            continue;
        // Text and encoded frames are read into the packet by the demuxer, which stops the
        // cluster where it cannot.
        const MkvTrack& t = m_file.tracks[size_t(b.track)];
        if ((t.type == 1 || t.type == 2) && !t.encoded)
            unread.push_back(ff::ByteRange {b.frame, b.frameEnd});
    }
    return unread;
}

// The whole clusters between the inner keys, up to one whose first picture is a key picture the
// writer's reading can go on from; none where there is not one cluster between.
std::optional<MkvMiddle> CMkvCut::Middle() const
{
    int lead = -1;
    size_t head = 0, from = 0, to = 0;
    if (!InnerKeys(&lead, &head, &from, &to))
        return std::nullopt;
    size_t c0 = size_t(m_file.blocks[from].cluster);
    if (m_file.clusters[c0].first < from)
        ++c0;
    for (size_t c = size_t(m_file.blocks[to].cluster); c > c0; --c) {
        const MkvCluster& cl = m_file.clusters[c];
        const auto first = m_file.blocks.begin() + ptrdiff_t(cl.first);
        const auto picture = std::find_if(first, first + ptrdiff_t(cl.count), [&](const MkvBlock& b) { return b.track == lead; });
        const size_t key = size_t(picture - m_file.blocks.begin());
        if (picture != first + ptrdiff_t(cl.count) && picture->key && key <= to && m_file.clusters[c0].first < cl.first)
            return MkvMiddle {m_file.clusters[c0].first, cl.first, key, head};
    }
    return std::nullopt;
}

} // namespace editengine::mkvcut
