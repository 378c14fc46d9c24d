#include "FrameAccurateJob.h"

#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "PictureType.h"

namespace editengine::accurate {

namespace {

constexpr int64_t kDrain = 5 * 10000000LL;       // read this far past the stop for late audio
// Demultiplexers whose sound may lead the pictures by a known time, but not trail them: read
// only that far past the stop.
int64_t DrainOf(const AVInputFormat* format)
{
    const int64_t lead = QuirksOf(format).preroll;
    return lead > 0 ? lead : kDrain;
}

} // namespace

bool CAccurateJob::Clip(size_t index)
{
    const ClipJob& clip = m_job.clips[index];
    int64_t firstKey = AV_NOPTS_VALUE;
    if (!StartClip(clip, &firstKey))
        return false;
    // The tail's thread reads this clip's source: it ends with the clip.
    struct StopTail {
        CEncoderTurn& turn;
        std::unique_ptr<TailAhead>& tail;
        ~StopTail()
        {
            turn.HeadDone();
            tail.reset();
        }
    } stopTail {m_turn, m_tail};
    // The tail is read and made ready beside the head's coding, unless it needs what the head's
    // coding learns.
    if (m_codec != AV_CODEC_ID_MPEG4 || m_lowDelay >= 0)
        StartTailAhead(clip);
    ClipRead read {clip, index};
    read.outOf.assign(m_src.ic->nb_streams, -1);
    for (size_t o = 0; o < m_selected.size(); ++o)
        read.outOf[size_t(m_selected[o])] = int(o);
    SoundSpan(firstKey, read);
    // The clip's output begins with its first picture: counted from a start between two
    // pictures, each seam would leave that much of a picture's time as a hole, which
    // containers that count pictures round to a whole one while their sound runs on.
    m_clipStart = read.soundFrom;
    read.drain = DrainOf(m_src.ic->iformat);
    int bad = 0;
    for (;;) {
        ff::PacketPtr pkt = ff::MakePacket();
        QString why;
        const HRESULT result = ReadPacket(m_src.ic.get(), pkt.get(), m_cancel, m_src.path, &bad, &why);
        if (result == S_FALSE)
            break;
        if (FAILED(result))
            return Fail(result, why);
        if (QString passed; m_rehearsal && !m_rehearsal->Takes(m_src.ic.get(), pkt.get(), &passed)) {
            if (!passed.isEmpty())
                return Fail(E_FAIL, passed);
            continue;
        }
        const int in = pkt->stream_index;
        if (in < 0 || in >= int(read.outOf.size()) || read.outOf[size_t(in)] < 0)
            continue;
        const Step step = in == m_vIn ? TakeVideo(read, std::move(pkt)) : TakeOther(read, pkt.get());
        if (step == Step::Failed)
            return false;
        if (step == Step::End)
            break;
    }
    return EndClip(read);
}

// The reading of a clip begins at the key picture before its start, with no group held.
bool CAccurateJob::StartClip(const ClipJob& clip, int64_t* firstKey)
{
    ff::Error err;
    // Without times there is nothing to seek by: the pictures are counted from the beginning.
    if (m_untimed ? !m_src.Reopen(&err) : !ff::SeekToKeyAtOrBefore(m_src, m_vIn, clip.start, firstKey, &err))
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
    m_middleReached = false;
    m_clipEnd = m_outBase;
    m_clipStart = clip.start;
    return true;
}

// The sound goes with the pictures shown: from the first at or after the start to the end
// of the last before the stop, on the key picture's grid where the picture rate is steady.
// Read from the file's beginning, the grid starts with the stream's first picture.
void CAccurateJob::SoundSpan(int64_t firstKey, ClipRead& read) const
{
    const AVStream* vs = m_src.ic->streams[m_vIn];
    const int64_t stop = read.clip.stop;
    read.soundFrom = read.clip.start;
    read.soundTo = stop;
    const int64_t grid = firstKey != AV_NOPTS_VALUE ? firstKey
                         : vs->start_time != AV_NOPTS_VALUE ? ff::ToRefTime(vs->start_time, vs->time_base) - m_src.origin
                                                            : AV_NOPTS_VALUE;
    if (grid == AV_NOPTS_VALUE || vs->avg_frame_rate.num <= 0 || vs->avg_frame_rate.den <= 0)
        return;
    const int64_t frame = av_rescale(10000000, vs->avg_frame_rate.den, vs->avg_frame_rate.num);
    auto onGrid = [&](int64_t t) {
        return t <= grid || frame <= 0 ? t : grid + (t - grid - kTolerance + frame - 1) / frame * frame;
    };
    read.soundFrom = std::max(read.clip.start, onGrid(read.clip.start));
    if (stop != kEndOfSource)
        read.soundTo = std::max(stop, onGrid(stop));
}

// A packet of a stream other than the pictures: written where it falls inside the clip.
CAccurateJob::Step CAccurateJob::TakeOther(ClipRead& read, AVPacket* pkt)
{
    const ClipJob& clip = read.clip;
    const int in = pkt->stream_index;
    const int out = read.outOf[size_t(in)];
    const int64_t t = MediaTime(pkt, in);
    const AVStream* st = m_src.ic->streams[in];
    const bool sound = KindOf(st) == KindAudio;
    const int64_t until = sound ? read.soundTo : clip.stop;
    if (read.videoDone && t != AV_NOPTS_VALUE && t >= until - kTolerance)
        return clip.stop == kEndOfSource || t > clip.stop + read.drain ? Step::End : Step::Next;
    const int64_t length = pkt->duration > 0 ? ff::ToRefTime(pkt->duration, st->time_base) : 0;
    const bool cue = st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
    if (t == AV_NOPTS_VALUE || t + (cue ? length : length / 2) < (sound ? read.soundFrom : clip.start) - kTolerance
        || (sound && clip.soundToMiddle ? t + length / 2 : t) >= until - kTolerance)
        return Step::Next;
    // A cue shown across the cut starts with the clip and keeps its end: placed before
    // the output's start, MP4 lays it and every cue after it out too early.
    if (cue && t < m_clipStart && pkt->pts != AV_NOPTS_VALUE) {
        const int64_t from = ff::FromRefTime(m_clipStart + m_src.origin, st->time_base);
        if (pkt->duration > 0)
            pkt->duration = std::max<int64_t>(1, pkt->duration - (from - pkt->pts));
        pkt->pts = pkt->dts = from;
    }
    const bool silenced = clip.flags & kClipFlagAudioSilence;
    if (silenced && !Silence(pkt, out))
        return Step::Failed;
    return Put(pkt, out, !silenced) ? Step::Next : Step::Failed;
}

// A picture: timed where the source left it untimed, and gathered into its group; a key
// picture settles the groups read before it.
CAccurateJob::Step CAccurateJob::TakeVideo(ClipRead& read, ff::PacketPtr pkt)
{
    const ClipJob& clip = read.clip;
    const int64_t stop = clip.stop;
    const AVStream* vs = m_src.ic->streams[m_vIn];
    if (m_untimed)
        StampUntimed(pkt.get());
    if (m_codec == AV_CODEC_ID_H264)
        TimeUntimedKey(pkt.get(), &read.lastVideoDts);
    if (read.videoDone)
        return Step::Next;
    const int64_t t = MediaTime(pkt.get(), m_vIn);
    if (t != AV_NOPTS_VALUE) {
        const int64_t dur = pkt->duration > 0 ? ff::ToRefTime(pkt->duration, vs->time_base) : 0;
        read.lastVideoEnd = read.lastVideoEnd == AV_NOPTS_VALUE ? t + dur : std::max(read.lastVideoEnd, t + dur);
    }
    const bool key = (pkt->flags & AV_PKT_FLAG_KEY) && IsKeyPicture(m_codec, pkt->data, size_t(pkt->size), m_lengthSize);
    if (key && t != AV_NOPTS_VALUE) {
        if (m_reorder < 0 && pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE)
            m_reorder = std::max<int64_t>(0, pkt->pts - pkt->dts);
        else if (m_reorder < 0 && vs->codecpar->video_delay > 0 && pkt->duration > 0)
            m_reorder = int64_t(vs->codecpar->video_delay) * pkt->duration;
        if (!m_gop.packets.empty() && (!CloseGop(m_gop, pkt->dts) || !Advance(read, m_gop.first) || !SettleEarly(read, t)))
            return Step::Failed;
        m_gop.key = t;
    }
    if (m_gop.key == AV_NOPTS_VALUE || read.videoDone)
        return Step::Next;  // pictures before the first key frame cannot be decoded
    m_gop.bytes += size_t(pkt->size);
    if (m_gop.bytes + m_pending.bytes + m_prev.bytes > kMaxGopBytes)
        return Fail(VFW_E_INVALID_FILE_FORMAT, QStringLiteral("A group of pictures of %1 is too large").arg(m_src.path)), Step::Failed;
    m_gop.packets.push_back(std::move(pkt));
    if (!SettlePending(read))
        return Step::Failed;
    if (stop != kEndOfSource && stop > clip.start && t != AV_NOPTS_VALUE)
        Tell(m_progress, (double(read.index) + std::clamp(double(t - clip.start) / double(stop - clip.start), 0.0, 1.0)) / double(m_job.clips.size()),
             m_src.ReadFraction(), m_src.path, int(read.index));
    return Step::Next;
}

// The group just read settles the one before it.
bool CAccurateJob::Advance(ClipRead& read, int64_t spanEnd)
{
    if (!m_pending.packets.empty() && !read.pendingWritten && !read.videoDone && !FinishGop(m_pending, spanEnd, read.clip, &read.videoDone))
        return false;
    // A closed group needs nothing of the one before: its pictures need not stay in memory.
    if (m_gop.open)
        m_prev = std::move(m_pending);
    else
        m_prev = Gop {};
    m_pending = std::move(m_gop);
    m_gop = Gop {};
    read.pendingWritten = false;
    return true;
}

// Between the clip's ends a group is copied whole, whatever the next one shows before its
// key picture: it is written as soon as that key picture is read, and let go unless the
// tail may be coded from it, so that one group at a time is held.
bool CAccurateJob::SettleEarly(ClipRead& read, int64_t nextKey)
{
    const int64_t stop = read.clip.stop;
    if (read.videoDone || m_pending.packets.empty() || m_pending.first <= read.clip.start + kTolerance || nextKey >= stop - kTolerance)
        return true;
    if (!FinishGop(m_pending, nextKey, read.clip, &read.videoDone))
        return false;
    read.pendingWritten = true;
    const int64_t tailKey = stop == kEndOfSource ? kEndOfSource : m_tail ? m_tail->keyFound.load() : AV_NOPTS_VALUE;
    if (tailKey != AV_NOPTS_VALUE && nextKey < tailKey - kTolerance)
        m_pending = Gop {};
    return true;
}

// The display time where a group's pictures begin, known before the group is read whole once
// no picture to come can be shown before it: each is decoded after the last one read and shown
// no earlier than it is decoded. AV_NOPTS_VALUE while it is not known, or where the group's
// times are missing (CloseGop fills those in).
int64_t CAccurateJob::SettledFirst(const Gop& gop) const
{
    if (m_untimed || gop.packets.empty() || gop.key == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    const AVPacket* key = gop.packets.front().get();
    if (key->pts == AV_NOPTS_VALUE || gop.packets.back()->dts == AV_NOPTS_VALUE || gop.packets.back()->dts < key->pts)
        return AV_NOPTS_VALUE;
    const AVStream* vs = m_src.ic->streams[m_vIn];
    int64_t first = gop.key;
    for (const ff::PacketPtr& p : gop.packets) {
        if (p->pts == AV_NOPTS_VALUE || p->dts == AV_NOPTS_VALUE || p->pts < p->dts)
            return AV_NOPTS_VALUE;
        first = std::min(first, ff::ToRefTime(p->pts, vs->time_base) - m_src.origin);
    }
    return first;
}

// The group before the one being read is settled as soon as the latter's first picture shown is
// known, not once it is read whole: a seam coded there holds its own group of pictures, without
// the next one, and where the next one leans on nothing before it, lets its packets go as they
// are decoded. A group reaching the stop is left to the next key picture, where the clip's
// reading ends.
bool CAccurateJob::SettlePending(ClipRead& read)
{
    if (read.videoDone || read.pendingWritten || m_pending.packets.empty() || m_gop.settled != AV_NOPTS_VALUE)
        return true;
    const int64_t spanEnd = SettledFirst(m_gop);
    if (spanEnd == AV_NOPTS_VALUE)
        return true;
    m_gop.settled = spanEnd;
    if (read.clip.stop != kEndOfSource && spanEnd >= read.clip.stop - kTolerance)
        return true;
    m_gop.settledBefore = true;
    const bool closed = spanEnd >= m_gop.key - kTolerance;
    const bool ok = FinishGop(m_pending, spanEnd, read.clip, &read.videoDone, closed);
    read.pendingWritten = true;
    if (closed) {
        m_prev = Gop {};
        m_pending = Gop {};
    }
    return ok;
}

// The end of the clip's reading: the groups still held are settled.
bool CAccurateJob::EndClip(ClipRead& read)
{
    if (!read.videoDone && !m_gop.packets.empty() && (!CloseGop(m_gop, AV_NOPTS_VALUE) || !Advance(read, m_gop.first)))
        return false;
    if (!read.videoDone && !m_pending.packets.empty() && !read.pendingWritten) {
        // The file's last group ends with the last of its pictures shown, which the times read
        // in decode order fall short of where they were counted (a raw stream's pictures are
        // timed by their place in decode order, less the reorder delay, until their group is read).
        int64_t end = read.lastVideoEnd == AV_NOPTS_VALUE ? m_pending.key + 1 : read.lastVideoEnd;
        const AVStream* vs = m_src.ic->streams[m_vIn];
        for (const ff::PacketPtr& p : m_pending.packets)
            if (p->pts != AV_NOPTS_VALUE)
                end = std::max(end, ff::ToRefTime(p->pts + FrameTicks(p.get()), vs->time_base) - m_src.origin);
        if (!FinishGop(m_pending, end, read.clip, &read.videoDone))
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
    if (gop.settledBefore && gop.settled != gop.first)
        return Fail(VFW_E_INVALID_FILE_FORMAT, QStringLiteral("Pictures of %1 are decoded out of order").arg(m_src.path));
    return true;
}

// A group of pictures is settled (display times [first, spanEnd), spanEnd being where the next
// group's pictures begin): dropped, copied, or re-encoded where a cut falls inside it. Pictures
// of an open group shown before its key picture lean on the group before; when that group is
// not in the output as it was, they are re-encoded from both groups and the rest is copied.
bool CAccurateJob::FinishGop(Gop& gop, int64_t spanEnd, const ClipJob& clip, bool* done, bool spent)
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
    // The open end is tested first: past it the sum would overflow, which the compiler may take
    // as never happening and drop the test of the open end with it.
    const bool inside = gop.first >= start - kTolerance && (stop == kEndOfSource || spanEnd <= stop + kTolerance);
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
        m_middleReached = true;
        m_turn.HeadDone();
        if (!m_tailStarted)
            StartTailAhead(clip);
    } else {
        const int64_t from = std::max(start, gop.first);
        const int64_t to = stop == kEndOfSource ? spanEnd : std::min(stop, spanEnd);
        bool taken = false;
        const bool coded = TakeTailAhead(gop, chain.size(), from, to, &taken) && (taken || ReencodeHere(chain, from, to, spent));
        m_turn.HeadDone();  // this was the head, or it was copied
        if (!coded)
            return false;
        m_prevCopied = false;
    }
    if (spanEnd >= stop - kTolerance && stop != kEndOfSource)
        *done = true;
    return true;
}

} // namespace editengine::accurate
