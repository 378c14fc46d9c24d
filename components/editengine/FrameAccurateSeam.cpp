#include "FrameAccurateJob.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include "EditEngineIds.h"
#include "FrameAccurateCodecs.h"
#include "HevcSplice.h"
#include "PictureType.h"

namespace editengine::accurate {

namespace {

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

} // namespace

// The job's own coding of a seam, its pictures written as they come.
bool CAccurateJob::ReencodeHere(const std::vector<const Gop*>& chain, int64_t from, int64_t to, bool letGo)
{
    Seam seam;
    seam.src = &m_src;
    seam.turn = &m_turn;
    seam.lowDelay = m_lowDelay;
    seam.letGo = letGo;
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
    // Pictures read hollow are not there to decode: the caller misjudged where the seams fall.
    if (m_rehearsal && seam.src == &m_src)
        for (const Gop* gop : chain)
            for (const ff::PacketPtr& p : gop->packets)
                if (m_rehearsal->InHollow(p->pos))
                    return seam.Fail(E_NOTIMPL, QStringLiteral("pictures of %1 to be coded again were not read").arg(m_src.path));
    ff::CodecContextPtr dec;
    if (!OpenDecoder(seam, &dec))
        return false;
    if (m_codec == AV_CODEC_ID_MPEG4 && seam.lowDelay < 0)
        LearnLowDelay(seam, chain);
    seam.enc.reset();
    ff::FramePtr frame = ff::MakeFrame();
    if (!frame)
        return SeamFailAt(seam, AVERROR(ENOMEM), "av_frame_alloc");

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
    const bool ok = Decode(seam, dec.get(), frame.get(), chain, from, to,
                           [&handOff](ff::FramePtr picture) { return handOff.Give(std::move(picture)); }, &decodeFailure);
    if (ok)
        handOff.Close();
    else
        handOff.Abandon();
    encoder.join();
    if (seam.turnTaken) {
        seam.enc.reset();
        seam.turn->Give();
        seam.turnTaken = false;
    }
    if (decodeFailure)
        seam.failure = decodeFailure;
    return ok && encoded;
}

// The source's decoder for the seam, on one thread: a seam is a few pictures.
bool CAccurateJob::OpenDecoder(Seam& seam, ff::CodecContextPtr* dec) const
{
    const AVStream* vs = seam.src->ic->streams[m_vIn];
    const AVCodec* decoder = avcodec_find_decoder_by_name(m_decoderName.toLatin1().constData());
    if (!decoder)
        return seam.Fail(E_NOTIMPL, QStringLiteral("The %1 decoder is missing").arg(m_decoderName));
    dec->reset(avcodec_alloc_context3(decoder));
    if (!*dec)
        return SeamFailAt(seam, AVERROR(ENOMEM), "avcodec_alloc_context3");
    if (const int rc = avcodec_parameters_to_context(dec->get(), vs->codecpar); rc < 0)
        return SeamFailAt(seam, rc, "avcodec_parameters_to_context");
    (*dec)->pkt_timebase = vs->time_base;
    (*dec)->thread_count = 1;
    if (const int rc = avcodec_open2(dec->get(), decoder, nullptr); rc < 0)
        return SeamFailAt(seam, rc, "avcodec_open2 (decoder)");
    return true;
}

// MPEG-4 Part 2: the source's low-delay flag, from its setup, else its pictures, else whether
// it reorders pictures at all.
void CAccurateJob::LearnLowDelay(Seam& seam, const std::vector<const Gop*>& chain) const
{
    const AVCodecParameters* par = seam.src->ic->streams[m_vIn]->codecpar;
    seam.lowDelay = Mpeg4LowDelay(par->extradata, size_t(std::max(par->extradata_size, 0)));
    for (const Gop* gop : chain)
        for (size_t i = 0; seam.lowDelay < 0 && i < gop->packets.size(); ++i)
            seam.lowDelay = Mpeg4LowDelay(gop->packets[i]->data, size_t(gop->packets[i]->size));
    if (seam.lowDelay < 0)
        seam.lowDelay = par->video_delay > 0 ? 0 : 1;
}

// Decodes the chain's pictures and gives those shown in [from, to) on; false with why in
// *failure, or without when give refused (the encoder failed and said why).
bool CAccurateJob::Decode(const Seam& seam, AVCodecContext* dec, AVFrame* frame, const std::vector<const Gop*>& chain, int64_t from,
                          int64_t to, const std::function<bool(ff::FramePtr)>& give, std::optional<Failure>* failure) const
{
    const ff::Source& src = *seam.src;
    const AVStream* vs = src.ic->streams[m_vIn];
    auto failDecode = [&](HRESULT hr, const QString& text) {
        *failure = Failure {hr, text};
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
            const int rc = avcodec_receive_frame(dec, frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return failDecode(VFW_E_INVALID_FILE_FORMAT, ff::Error::From(rc, QStringLiteral("avcodec_receive_frame"), src.path).ToString());
            const int64_t pts = frame->best_effort_timestamp;
            const int64_t t = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ff::ToRefTime(pts, vs->time_base) - src.origin;
            reached = reached || (t != AV_NOPTS_VALUE && t >= to - kTolerance);
            if (t == AV_NOPTS_VALUE || t < from - kTolerance || t >= to - kTolerance) {
                av_frame_unref(frame);
                continue;
            }
            frame->pts = pts;
            ff::FramePtr picture = ff::MakeFrame();
            if (!picture)
                return failDecodeAv(AVERROR(ENOMEM), "av_frame_alloc");
            av_frame_move_ref(picture.get(), frame);
            if (!give(std::move(picture)))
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
            dec->skip_frame = SeamDiscard(m_codec, before);
            // A damaged picture is passed over as players do; anything else ends the run.
            const int rc = avcodec_send_packet(dec, p.get());
            if (rc < 0 && rc != AVERROR_INVALIDDATA)
                ok = failDecodeAv(rc, "avcodec_send_packet");
            if (seam.letGo)
                av_packet_unref(p.get());  // the decoder holds what it still needs
            ok = ok && drain();
        }
    }
    if (ok) {
        dec->skip_frame = AVDISCARD_DEFAULT;
        if (const int rc = avcodec_send_packet(dec, nullptr); rc < 0)
            ok = failDecodeAv(rc, "avcodec_send_packet");
        ok = ok && drain();
    }
    return ok;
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

} // namespace editengine::accurate
