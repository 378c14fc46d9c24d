#include "StreamCopyClip.h"

#include "EditEngineIds.h"
#include "PictureType.h"

namespace editengine::streamcopy {

void CClipCutter::Report(int64_t t)
{
    if (!m_progress || t == kNoTime)
        return;
    const int64_t stop = std::min(m_clip.stop, m_src.Length());
    double frac = 0;
    if (m_running && stop != kEndOfSource && stop > m_keyTime)
        frac = std::clamp(double(t - m_keyTime) / double(stop - m_keyTime), 0.0, 1.0);
    frac = m_maxFrac = std::max(m_maxFrac, frac);  // pictures arrive out of display order
    m_progress(m_doneBefore + m_share * frac, m_src.ReadFraction(), m_src.path, m_clipIndex);
}

void CClipCutter::Hold(ff::PacketPtr pkt, int out)
{
    m_preBytes += size_t(pkt->size);
    m_pre.push_back(Held {std::move(pkt), out});
}

CClipCutter::Outcome CClipCutter::Run(bool atStart, bool otherKeys)
{
    m_atStart = atStart;
    m_otherKeys = otherKeys;
    AVFormatContext* ic = m_src.ic.get();
    m_src.untouched = false;
    const int refOut = m_src.ref;
    const int refIn = m_src.selected[size_t(refOut)];
    const AVStream* refSt = ic->streams[refIn];
    std::vector<int> outOf(ic->nb_streams, -1);
    for (size_t o = 0; o < m_src.selected.size(); ++o)
        outOf[size_t(m_src.selected[o])] = int(o);
    m_done.assign(m_src.selected.size(), false);
    const int64_t start = m_clip.start;
    const bool countFrames = m_src.quirks.countFrames;
    const int64_t countedDur = countFrames ? FrameDuration(refSt, nullptr) : 0;
    const AVCodecID refCodec = refSt->codecpar->codec_id;
    m_typeMode = CanReadPictureType(refCodec) && (refCodec != AV_CODEC_ID_H264 || countFrames);
    m_frameDur = FrameDuration(refSt, nullptr);
    // A start asked on a picture's time names that picture: containers that round times (to the
    // millisecond in Matroska) can place its key frame a hair later, up to one tick of their
    // clock. Not more: a key frame shown later than that follows the picture on screen.
    const int64_t startSlack = std::min(m_frameDur / 2, std::max<int64_t>(1, ff::ToRefTime(1, refSt->time_base)));
    int badPackets = 0;

    for (;;) {
        ff::PacketPtr pkt = ff::MakePacket();
        QString why;
        const HRESULT read = ReadPacket(ic, pkt.get(), m_cancel, m_src.path, &badPackets, &why);
        if (read == S_FALSE)
            break;
        if (FAILED(read)) {
            Fail(read, why);
            return Outcome::Failed;
        }
        const int in = pkt->stream_index;
        if (in < 0 || in >= int(outOf.size()) || outOf[size_t(in)] < 0)
            continue;
        const int out = outOf[size_t(in)];
        if (countFrames && out == refOut) {
            const int64_t ts = ff::FromRefTime(m_src.origin + m_frameCount++ * countedDur, refSt->time_base);
            pkt->pts = pkt->dts = ts;
        }
        const int64_t t = TimeOf(pkt.get(), in);
            if (m_running) {
            if (!Emit(std::move(pkt), out))
                return Outcome::Failed;
            if (m_refEnded && AllOthersDone())
                break;
            if (m_refEnded && t != kNoTime && t > m_end + kDrainLimit)
                break;
            continue;
        }

        // Looking for the key frame at or before the start.
        if (out == refOut) {
            const bool key = IsKeyPacket(pkt.get(), refSt->codecpar);
            if (t != kNoTime) {
                m_lastRefTime = std::max(m_lastRefTime == kNoTime ? t : m_lastRefTime, t);
                m_lastRefDur = FrameDuration(refSt, pkt.get());
            }
            if (key && t != kNoTime && (t <= start + startSlack || (atStart && !m_haveKey))) {
                m_haveKey = true;
                m_keyTime = t;
                m_keyTimeKnown = !m_typeMode || pkt->pts != kNoTime;
                KeepFrom(t);
                Hold(std::move(pkt), out);
                if (t > start && !Commit())  // the source starts after the clip's start
                    return CommitFailed();
                continue;
            }
            if (!m_haveKey) {
                if (key && t != kNoTime && t > start + startSlack)
                    return Outcome::NeedEarlier;
                continue;  // pictures before any key frame cannot be decoded
            }
            const int64_t td = DecodeTimeOf(pkt.get(), in);
            const bool past = (key && t != kNoTime && t > start + startSlack) || (td != kNoTime && td > start + startSlack);
            if (past && (m_keyTimeKnown || ResolveKeyTime(false))) {
                if (!Commit())
                    return CommitFailed();
                if (!Emit(std::move(pkt), out))
                    return Outcome::Failed;
                continue;
            }
            Hold(std::move(pkt), out);
        } else {
            Hold(std::move(pkt), out);
        }
        if (m_preBytes > kMaxPrerollBytes) {
            Fail(VFW_E_INVALID_FILE_FORMAT, QStringLiteral("No key frame found near %1 s in %2").arg(start / 1e7).arg(m_src.path));
            return Outcome::Failed;
        }
        Report(t);
    }
    return AtEnd();
}

CClipCutter::Outcome CClipCutter::AtEnd()
{
    if (!m_running) {
        if (!m_haveKey)
            return m_atStart ? Outcome::Empty : Outcome::NeedEarlier;
        // A clip that starts after the last picture keeps nothing.
        if (m_lastRefTime == kNoTime || m_lastRefTime + m_lastRefDur <= m_clip.start)
            return Outcome::Empty;
        if (!m_keyTimeKnown)
            ResolveKeyTime(true);
        if (!Commit())
            return CommitFailed();
    }
    m_atEof = true;
    if (!m_refEnded && !EndVideo())
        return Outcome::Failed;
    return Outcome::Done;
}

// Drops what precedes the leading stream's key frame at t. Other picture streams keep their
// own latest key frame at or before t, so that they too begin with a picture that decodes.
void CClipCutter::KeepFrom(int64_t t)
{
    std::vector<size_t> keyAt(m_out.streams.size(), m_pre.size());
    for (size_t i = 0; i < m_pre.size(); ++i) {
        const Held& h = m_pre[i];
        if (h.out == m_src.ref || m_out.streams[size_t(h.out)].kind != KindVideo || !IsKeyOf(h.pkt.get(), h.out))
            continue;
        const int64_t ht = TimeOf(h.pkt.get(), m_src.selected[size_t(h.out)]);
        if (ht != kNoTime && ht <= t + kTolerance)
            keyAt[size_t(h.out)] = i;
    }
    std::deque<Held> kept;
    size_t bytes = 0;
    for (size_t i = 0; i < m_pre.size(); ++i) {
        Held& h = m_pre[i];
        if (h.out == m_src.ref)
            continue;
        const int64_t ht = TimeOf(h.pkt.get(), m_src.selected[size_t(h.out)]);
        const bool video = m_out.streams[size_t(h.out)].kind == KindVideo;
        if (video ? i >= keyAt[size_t(h.out)] : (ht == kNoTime || ht >= t - kTolerance)) {
            bytes += size_t(h.pkt->size);
            kept.push_back(std::move(h));
        }
    }
    m_pre.swap(kept);
    m_preBytes = bytes;
}

bool CClipCutter::IsKeyOf(const AVPacket* pkt, int out) const
{
    const AVStream* st = m_src.Stream(m_src.selected[size_t(out)]);
    return IsKeyPacket(pkt, st->codecpar);
}

// Whether another picture stream would begin after a picture that is not a key picture: its
// key frame lies before where reading began.
bool CClipCutter::OtherVideoMissesItsKey() const
{
    std::vector<bool> seen(m_out.streams.size(), false);
    for (const Held& h : m_pre) {
        if (h.out == m_src.ref || m_out.streams[size_t(h.out)].kind != KindVideo || seen[size_t(h.out)])
            continue;
        seen[size_t(h.out)] = true;
        if (!IsKeyOf(h.pkt.get(), h.out))
            return true;
    }
    return false;
}

// A key picture without a display time shows after the B-pictures that follow it in decode
// order: its time is its decode time plus those pictures, plus the stream's reorder delay.
bool CClipCutter::ResolveKeyTime(bool atEnd)
{
    const int refOut = m_src.ref;
    const AVStream* st = m_src.ic->streams[m_src.selected[size_t(refOut)]];
    const AVCodecID codec = st->codecpar->codec_id;
    const Held* key = nullptr;
    int bFrames = 0;
    bool found = atEnd;
    for (const Held& h : m_pre) {
        if (h.out != refOut)
            continue;
        if (!key) {
            key = &h;
            continue;
        }
        if (ReadPictureType(codec, h.pkt->data, size_t(h.pkt->size)) != PictureType::B) {
            found = true;
            break;
        }
        ++bFrames;
    }
    if (!found || !key)
        return false;
    const int64_t td = DecodeTimeOf(key->pkt.get(), m_src.selected[size_t(refOut)]);
    const int delay = st->codecpar->video_delay > 0 || bFrames > 0 ? 1 : 0;
    if (td != kNoTime)
        m_keyTime = td + (bFrames + delay) * m_frameDur;
    m_keyTimeKnown = true;
    return true;
}

bool CClipCutter::Commit()
{
    if (!m_atStart && m_otherKeys && OtherVideoMissesItsKey()) {
        m_needEarlier = true;
        return false;
    }
    m_running = true;
    const int refOut = m_src.ref;
    // The key frame's decode time must follow the previous clip's last one.
    m_shift = m_outBase - m_keyTime;
    for (const Held& h : m_pre)
        if (h.out == refOut) {
            const int64_t td = DecodeTimeOf(h.pkt.get(), m_src.selected[size_t(refOut)]);
            const OutStream& os = m_out.streams[size_t(refOut)];
            if (td != kNoTime && os.lastDts != kNoTime) {
                const int64_t lastDts = ff::ToRefTime(os.lastDts, os.st->time_base);
                const int64_t tick = std::max(kTolerance, ff::ToRefTime(1, os.st->time_base));
                if (td + m_shift < lastDts + tick)
                    m_shift += lastDts + tick - (td + m_shift);
            }
            break;
        }
    m_othersFrom = m_keyTime;
    if (m_out.slotTimed)  // audio starts with the first video chunk, whatever its display time
        for (const Held& h : m_pre)
            if (h.out == refOut) {
                const int64_t td = DecodeTimeOf(h.pkt.get(), m_src.selected[size_t(refOut)]);
                // The key picture shows one slot after its chunk when pictures are reordered.
                const int delay = m_src.ic->streams[m_src.selected[size_t(refOut)]]->codecpar->video_delay > 0 ? 1 : 0;
                if (td != kNoTime)
                    m_othersFrom = std::min(m_keyTime, m_keyTime - delay * m_frameDur);
                break;
            }
    m_offsets.resize(m_out.streams.size());
    for (size_t o = 0; o < m_out.streams.size(); ++o)
        m_offsets[o] = av_rescale_q(m_shift - m_src.origin, ff::kRefTimeBase, m_out.streams[o].st->time_base);
    std::deque<Held> pre;
    pre.swap(m_pre);
    m_preBytes = 0;
    for (Held& h : pre)
        if (!Emit(std::move(h.pkt), h.out))
            return false;
    return true;
}

bool CClipCutter::Emit(ff::PacketPtr pkt, int out)
{
    return out == m_src.ref ? EmitRef(std::move(pkt), out) : EmitOther(std::move(pkt), out);
}

bool CClipCutter::EmitRef(ff::PacketPtr pkt, int out)
{
    if (m_refEnded)
        return true;
    const int in = m_src.selected[size_t(out)];
    const AVStream* st = m_src.ic->streams[in];
    const int64_t t = TimeOf(pkt.get(), in);
    PictureType type = PictureType::Unknown;
    if (m_typeMode)
        type = ReadPictureType(st->codecpar->codec_id, pkt->data, size_t(pkt->size));
    if (m_leading) {
        // Pictures after the key frame that are shown before it need the previous group.
        if (m_typeMode) {
            if (m_written > 0 && type == PictureType::B) {
                ++m_droppedLeading;
                return true;
            }
            if (m_written > 0)
                m_leading = false;
        } else if (t != kNoTime && t < m_keyTime) {
            return true;
        }
    }
    // A new anchor picture shows after everything decoded so far, held pictures included.
    const int64_t shownSoFar = m_groupEnd == kNoTime ? m_maxEnd : std::max(m_maxEnd, m_groupEnd);
    const bool anchor = m_typeMode ? type != PictureType::B : (t != kNoTime && (shownSoFar == kNoTime || t >= shownSoFar));
    if (!m_anchorGroup.empty()) {
        if (!anchor)
            return HoldInGroup(std::move(pkt), out, t);
        if (!SettleAnchorGroup())
            return false;
        if (m_refEnded)
            return true;
    }
    if (anchor && m_written > 0 && m_clip.stop != kEndOfSource) {
        const int64_t covered = CoveredEnd();
        if (covered != kNoTime && covered >= m_clip.stop - kTolerance)
            return EndVideo();
        // The pictures that follow an anchor in decode order and show before it refer to it:
        // stream copy cannot keep them without it, so an anchor shown at or after the stop
        // ends the clip with them. Where its display time is not stamped, it is known once
        // the pictures that show before it have been counted; whether a key picture's group
        // has such pictures, once they are read.
        const bool unstamped = m_typeMode && (pkt->pts == kNoTime || m_src.quirks.countFrames);
        const bool late = t != kNoTime && t >= m_clip.stop - kTolerance;
        if (unstamped || (late && m_clip.stopAtNextPart && IsKeyOf(pkt.get(), out)))
            return HoldInGroup(std::move(pkt), out, t);
        if (late)
            return EndVideo();
    }
    return WriteRef(std::move(pkt), out);
}

bool CClipCutter::HoldInGroup(ff::PacketPtr pkt, int out, int64_t t)
{
    if (t != kNoTime) {
        const int64_t end = t + FrameDuration(m_src.ic->streams[m_src.selected[size_t(out)]], pkt.get());
        m_groupEnd = m_groupEnd == kNoTime ? end : std::max(m_groupEnd, end);
    }
    m_anchorGroup.push_back(Held {std::move(pkt), out});
    return true;
}

// Settles the held anchor: shown from the stop on, it ends the clip with the pictures held
// behind it. An unstamped anchor shows after the pictures written so far and those held.
bool CClipCutter::SettleAnchorGroup()
{
    std::deque<Held> group;
    group.swap(m_anchorGroup);
    m_groupEnd = kNoTime;
    const Held& front = group.front();
    int64_t shown = TimeOf(front.pkt.get(), m_src.selected[size_t(front.out)]);
    if (shown == kNoTime || (m_typeMode && (front.pkt->pts == kNoTime || m_src.quirks.countFrames)))
        shown = m_keyTime + (m_written + int64_t(group.size()) - 1) * m_frameDur;
    // The file's last group with a stop at its length: the user asked for all of it.
    const bool toTheEnd = m_atEof && m_clip.stop >= m_src.Length() - kTolerance;
    // A split's next part begins with this key picture and cannot show the pictures its
    // open group shows before it: they stay here, with it.
    const bool leadsIn = m_clip.stopAtNextPart && group.size() > 1 && IsKeyOf(front.pkt.get(), front.out);
    if (shown >= m_clip.stop - kTolerance && !toTheEnd && !leadsIn)
        return EndVideo();
    for (Held& h : group)
        if (!WriteRef(std::move(h.pkt), h.out))
            return false;
    return true;
}

bool CClipCutter::WriteRef(ff::PacketPtr pkt, int out)
{
    const int in = m_src.selected[size_t(out)];
    const AVStream* st = m_src.ic->streams[in];
    const int64_t t = TimeOf(pkt.get(), in);
    if (m_out.slotTimed && m_droppedLeading > 0) {
        // Chunk-timed containers would show the dropped pictures' slots as a pause: close it.
        const int64_t back = ff::FromRefTime(m_droppedLeading * m_frameDur, st->time_base);
        if (pkt->dts != kNoTime)
            pkt->dts -= back;
        if (pkt->pts != kNoTime)
            pkt->pts -= back;
    }
    // A clip that begins on a key picture which is no IDR picture: the copied pictures' reference
    // marking may name pictures before it, which the output does not hold. After the clips
    // before it, that picture begins anew as an IDR picture.
    // A planning run has no payload to look into (the copy it plans begins on IDR pictures).
    if (st->codecpar->codec_id == AV_CODEC_ID_H264 && !m_out.rehearsal) {
        if (m_written == 0)
            m_marking.Start(st->codecpar);
        if (!m_marking.Filter(pkt.get(), m_written == 0, m_written == 0 && m_clipIndex > 0))
            return Fail(E_OUTOFMEMORY, QStringLiteral("Out of memory"));
    }
    ++m_written;
    // In picture-type mode only B-pictures and stamped pictures carry their display time.
    if (t != kNoTime && (!m_typeMode || pkt->pts != kNoTime)) {
        const int64_t end = t + FrameDuration(st, pkt.get());
        m_maxEnd = m_maxEnd == kNoTime ? end : std::max(m_maxEnd, end);
    }
    Report(t);
    return Write(pkt.get(), out);
}

int64_t CClipCutter::CoveredEnd() const
{
    int64_t covered = m_maxEnd;
    if (m_typeMode) {
        const int64_t counted = m_keyTime + m_written * m_frameDur;
        covered = covered == kNoTime ? counted : std::max(covered, counted);
    }
    return covered;
}

bool CClipCutter::EndVideo()
{
    if (!m_anchorGroup.empty()) {
        if (!SettleAnchorGroup())
            return false;
        if (m_refEnded)
            return true;
    }
    m_refEnded = true;
    m_end = CoveredEnd();
    if (m_end == kNoTime)
        m_end = m_keyTime;
    outEnd = m_end + m_shift;
    keptFrom = m_keyTime;
    keptTo = m_end;
    std::deque<Held> tail;
    tail.swap(m_tail);
    for (Held& h : tail)
        if (!EmitOther(std::move(h.pkt), h.out))
            return false;
    return true;
}

bool CClipCutter::EmitOther(ff::PacketPtr pkt, int out)
{
    if (m_done[size_t(out)])
        return true;
    const int in = m_src.selected[size_t(out)];
    int64_t t = TimeOf(pkt.get(), in);
    if (t == kNoTime)
        t = m_lastPacketTime;
    else
        m_lastPacketTime = t;
    // An audio packet that straddles the start stays when most of it lies after it, so the
    // streams begin within half a packet of each other.
    const OutStream& kind = m_out.streams[size_t(out)];
    const int64_t half = kind.kind == KindAudio ? FrameDuration(m_src.ic->streams[in], pkt.get()) / 2 : 0;
    if (kind.kind == KindVideo) {
        // Another picture stream begins with its own key frame, wherever that lies.
        if (m_videoStarted.empty()) {
            m_videoStarted.assign(m_out.streams.size(), false);
            m_videoTailed.assign(m_out.streams.size(), false);
        }
        if (!m_videoStarted[size_t(out)] && !IsKeyOf(pkt.get(), out))
            return true;
        m_videoStarted[size_t(out)] = true;
    } else if (t != kNoTime && t + half < m_othersFrom - kTolerance) {
        return true;
    }
    if (m_refEnded) {
        if (t != kNoTime && t >= m_end - kTolerance) {
            m_done[size_t(out)] = true;
            return true;
        }
    } else if ((t != kNoTime && m_clip.stop != kEndOfSource && t >= m_clip.stop - kTolerance)
               || (kind.kind == KindVideo && m_videoTailed[size_t(out)])) {
        // Pictures keep their decode order: once one waits, those after it wait too.
        if (kind.kind == KindVideo)
            m_videoTailed[size_t(out)] = true;
        m_tail.push_back(Held {std::move(pkt), out});
        // The leading stream stopped sending (it ended early): do not hold the rest forever.
        if (m_tail.size() > kMaxTailPackets)
            return EndVideo();
        return true;
    }
    return Write(pkt.get(), out);
}

bool CClipCutter::AllOthersDone() const
{
    for (size_t o = 0; o < m_done.size(); ++o) {
        if (int(o) == m_src.ref || m_done[o])
            continue;
        // Sparse streams (subtitles, data) may never send another packet.
        if (m_out.streams[o].kind == KindText)
            continue;
        return false;
    }
    return true;
}

bool CClipCutter::Write(AVPacket* pkt, int out)
{
    OutStream& os = m_out.streams[size_t(out)];
    if ((m_clip.flags & kClipFlagAudioSilence) && os.kind == KindAudio && !os.silenceFailed) {
        if (!os.silence) {
            auto silence = std::make_unique<CAudioSilence>();
            QString why;
            if (silence->Prepare(m_src.ic->streams[m_src.selected[size_t(out)]]->codecpar, &why)) {
                os.silence = std::move(silence);
            } else {
                os.silenceFailed = true;
                warning = why;
            }
        }
        if (os.silence && !os.silence->Apply(pkt))
            return Fail(E_OUTOFMEMORY, ff::Error::From(AVERROR(ENOMEM), QStringLiteral("Audio silence"), m_out.file.path()).ToString());
    }
    const AVRational inTb = m_src.ic->streams[m_src.selected[size_t(out)]]->time_base;
    const AVRational outTb = os.st->time_base;
    if (pkt->pts != kNoTime)
        pkt->pts = av_rescale_q(pkt->pts, inTb, outTb) + m_offsets[size_t(out)];
    if (pkt->dts != kNoTime)
        pkt->dts = av_rescale_q(pkt->dts, inTb, outTb) + m_offsets[size_t(out)];
    if (pkt->duration > 0)
        pkt->duration = av_rescale_q(pkt->duration, inTb, outTb);
    if (os.lastDts != kNoTime && (pkt->dts == kNoTime || pkt->dts <= os.lastDts)) {
        // After a seek the demuxer may not know the first decode times, and a clip's start may
        // overlap the previous clip's end: pictures take the next free decode time while it
        // stays before their display time; other packets that overlap are dropped.
        if (os.kind == KindVideo && (pkt->pts == kNoTime || os.lastDts + 1 <= pkt->pts))
            pkt->dts = os.lastDts + 1;
        else
            return true;
    }
    if (pkt->dts != kNoTime)
        os.lastDts = pkt->dts;
    const int64_t ts = pkt->pts != kNoTime ? pkt->pts : pkt->dts;
    if (ts != kNoTime) {
        const int64_t end = ff::ToRefTime(ts + std::max<int64_t>(pkt->duration, 0), outTb);
        os.end = os.end == kNoTime ? end : std::max(os.end, end);
    }
    pkt->stream_index = os.st->index;
    if (m_out.rehearsal)
        m_out.rehearsal->Written(m_clipIndex, out, pkt->pos, pkt->size);
    pkt->pos = -1;
    ff::Error err;
    if (!m_out.file.Write(pkt, &err))
        return Fail(HResultFromAv(err.code), err.ToString());
    return true;
}

} // namespace editengine::streamcopy
