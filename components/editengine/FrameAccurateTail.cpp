#include "FrameAccurateJob.h"

#include "PictureType.h"

namespace editengine::accurate {

void CAccurateJob::StartTailAhead(const ClipJob& clip)
{
    m_tailStarted = true;
    if (clip.stop == kEndOfSource || m_untimed || m_lent)
        return;  // an untimed source cannot be sought on another reader; a lent one copies nothing whole
    m_tail = std::make_unique<TailAhead>();
    TailAhead* tail = m_tail.get();
    if (!m_middleReached)
        m_turn.HeadPending();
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
            // A key picture from the stop on with no group begun: the stop falls on it or in
            // the head's group, and there is no tail to code here. Read on, this thread would
            // go through the rest of the file until the clip ends.
            if (isKey)
                return;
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
    seam.turn = &m_turn;
    seam.yieldsToHead = true;
    // Two threads, as many as the head's H.264 encoder takes: the tail often holds the encoder
    // while the head's first pictures decode, and the head then waits for it (a 1080p cut
    // 0.58 s against 0.64 s with one thread, the same peak memory).
    seam.threads = 2;
    seam.lowDelay = lowDelay;
    seam.letGo = true;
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
    if (!m_tail || !m_middleReached)
        return true;  // the head's seam, or no group between the ends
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

} // namespace editengine::accurate
