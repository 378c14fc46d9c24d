#include "GifWriter.h"

#include "platform/ffmpeg/MediaIO.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace editengine {

namespace {

class CGifJob {
public:
    CGifJob(const OutputJob& job, const GifSettings& settings, const std::atomic<bool>& cancel)
        : m_job(job), m_settings(settings), m_cancel(cancel), m_out(job.path, &cancel),
          m_step(settings.fps > 0 ? 10000000 / settings.fps : 0)
    {
    }
    WriteResult Run();

private:
    bool Clip(const ClipJob& clip);
    bool Take(const AVFrame* f, const ClipJob& clip, int64_t origin, AVRational tb);
    bool Setup(const AVFrame* f);
    bool Encode(const AVFrame* f);
    bool Fail(HRESULT hr, const QString& text)
    {
        m_result = WriteResult {hr, text, QString()};
        return false;
    }
    bool Fail(int rc, const char* operation, const QString& file)
    {
        m_result = FailedWith(ff::Error::From(rc, QString::fromLatin1(operation), file));
        return false;
    }
    bool Fail(const ff::Error& error)
    {
        m_result = FailedWith(error);
        return false;
    }

    const OutputJob& m_job;
    const GifSettings& m_settings;
    const std::atomic<bool>& m_cancel;
    WriteResult m_result;
    ff::OutputFile m_out;  // removed unless finished
    AVStream* m_ost = nullptr;
    ff::CodecContextPtr m_enc;
    ff::SwsPtr m_sws;
    ff::FramePtr m_rgb;
    const int64_t m_step;    // between pictures taken, 100-ns; 0 takes all
    int64_t m_next = 0;      // media time of the next picture to take
    int64_t m_written = 0;
    int64_t m_pts = 0;       // output time, hundredths of a second
    bool m_clipDone = false;
};

WriteResult CGifJob::Run()
{
    if (!CheckOutputJob(m_job, &m_result))
        return m_result;
    if (!avcodec_find_encoder(AV_CODEC_ID_GIF))
        return Fail(E_NOTIMPL, QStringLiteral("No GIF encoder is available")), m_result;
    for (const ClipJob& clip : m_job.clips)
        if (!Clip(clip))
            return m_out.Abandon(), m_result;
    if (!m_out || m_written == 0)
        return Fail(E_INVALIDARG, QStringLiteral("The kept intervals hold no picture for %1").arg(m_job.path)), m_result;
    ff::Error err;
    if (!Encode(nullptr) || !m_out.Finish(&err)) {
        if (err.IsError())
            Fail(err);
        m_out.Abandon();
    }
    return m_result;
}

bool CGifJob::Clip(const ClipJob& clip)
{
    ff::Source src;
    ff::Error err;
    if (!src.Open(clip.source, &m_cancel, &err))
        return Fail(err);
    const int v = av_find_best_stream(src.ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0)
        return Fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("%1 has no pictures for an animation").arg(clip.source));
    const AVStream* ist = src.Stream(v);
    const AVCodec* decoder = avcodec_find_decoder(ist->codecpar->codec_id);
    if (!decoder)
        return Fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("No decoder for the pictures of %1").arg(clip.source));
    ff::CodecContextPtr dec(avcodec_alloc_context3(decoder));
    if (!dec)
        return Fail(AVERROR(ENOMEM), "avcodec_alloc_context3", clip.source);
    if (const int rc = avcodec_parameters_to_context(dec.get(), ist->codecpar); rc < 0)
        return Fail(rc, "avcodec_parameters_to_context", clip.source);
    dec->pkt_timebase = ist->time_base;
    if (const int rc = avcodec_open2(dec.get(), decoder, nullptr); rc < 0)
        return Fail(rc, "avcodec_open2", clip.source);
    int64_t key = ff::kNoTime;
    if (clip.start > 0 && !ff::SeekToKeyAtOrBefore(src, v, clip.start, &key, &err))
        return Fail(err);
    m_next = clip.start;
    m_clipDone = false;
    ff::PacketPtr pkt = ff::MakePacket();
    ff::FramePtr frame = ff::MakeFrame();
    if (!pkt || !frame)
        return Fail(AVERROR(ENOMEM), "av_packet_alloc", clip.source);
    int damaged = 0;
    while (!m_clipDone) {
        QString why;
        const HRESULT read = ReadPacket(src.ic.get(), pkt.get(), m_cancel, clip.source, &damaged, &why);
        if (FAILED(read))
            return Fail(read, why);
        if (read == S_OK && pkt->stream_index != v) {
            av_packet_unref(pkt.get());
            continue;
        }
        // A damaged picture is passed over as players do.
        const int rc = avcodec_send_packet(dec.get(), read == S_OK ? pkt.get() : nullptr);
        av_packet_unref(pkt.get());
        if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR_EOF)
            return Fail(rc, "avcodec_send_packet", clip.source);
        for (;;) {
            const int got = avcodec_receive_frame(dec.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF || m_clipDone)
                break;
            if (got == AVERROR_INVALIDDATA)
                continue;
            if (got < 0)
                return Fail(got, "avcodec_receive_frame", clip.source);
            const bool ok = Take(frame.get(), clip, src.origin, src.Stream(v)->time_base);
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
        if (read == S_FALSE)
            break;
    }
    return true;
}

bool CGifJob::Take(const AVFrame* f, const ClipJob& clip, int64_t origin, AVRational tb)
{
    const int64_t ts = f->best_effort_timestamp;
    if (ts == ff::kNoTime)
        return true;
    const int64_t t = ff::ToRefTime(ts, tb) - origin;
    if (t < clip.start)
        return true;
    if (t >= clip.stop || (m_settings.maxFrames > 0 && m_written >= m_settings.maxFrames)) {
        m_clipDone = true;
        return true;
    }
    if (m_step > 0 && t < m_next)
        return true;
    m_next = m_step > 0 ? std::max(m_next + m_step, t) : t;
    if (!m_enc && !Setup(f))
        return false;
    m_sws.reset(sws_getCachedContext(m_sws.release(), f->width, f->height, AVPixelFormat(f->format), m_enc->width,
                                     m_enc->height, AV_PIX_FMT_RGB8, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_sws)
        return Fail(AVERROR(EINVAL), "sws_getCachedContext", clip.source);
    if (const int rc = av_frame_make_writable(m_rgb.get()); rc < 0)
        return Fail(rc, "av_frame_make_writable", m_job.path);
    if (const int rc = sws_scale(m_sws.get(), f->data, f->linesize, 0, f->height, m_rgb->data, m_rgb->linesize); rc < 0)
        return Fail(rc, "sws_scale", clip.source);
    m_rgb->pts = m_pts;
    const int64_t hundredths = m_settings.delay > 0 ? std::max(1, m_settings.delay / 10) : m_step > 0 ? m_step / 100000 : 4;
    m_pts += std::max<int64_t>(hundredths, 1);
    ++m_written;
    return Encode(m_rgb.get());
}

// The encoder and the file, from the first picture taken.
bool CGifJob::Setup(const AVFrame* f)
{
    const AVCodec* gif = avcodec_find_encoder(AV_CODEC_ID_GIF);
    m_enc.reset(avcodec_alloc_context3(gif));
    if (!m_enc)
        return Fail(AVERROR(ENOMEM), "avcodec_alloc_context3", m_job.path);
    m_enc->width = f->width;
    m_enc->height = f->height;
    m_enc->pix_fmt = AV_PIX_FMT_RGB8;
    m_enc->time_base = AVRational {1, 100};
    if (const int rc = avcodec_open2(m_enc.get(), gif, nullptr); rc < 0)
        return Fail(rc, "avcodec_open2", m_job.path);
    ff::Error err;
    if (!m_out.Create("gif", &err) || !(m_ost = m_out.NewStream(&err)))
        return Fail(err);
    if (const int rc = avcodec_parameters_from_context(m_ost->codecpar, m_enc.get()); rc < 0)
        return Fail(rc, "avcodec_parameters_from_context", m_job.path);
    m_ost->time_base = m_enc->time_base;
    if (!m_out.Open(nullptr, &err))
        return Fail(err);
    m_rgb = ff::MakeFrame();
    if (!m_rgb)
        return Fail(AVERROR(ENOMEM), "av_frame_alloc", m_job.path);
    m_rgb->format = AV_PIX_FMT_RGB8;
    m_rgb->width = f->width;
    m_rgb->height = f->height;
    if (const int rc = av_frame_get_buffer(m_rgb.get(), 0); rc < 0)
        return Fail(rc, "av_frame_get_buffer", m_job.path);
    return true;
}

// Encodes a picture (null drains the encoder) and writes what comes out.
bool CGifJob::Encode(const AVFrame* f)
{
    if (const int rc = avcodec_send_frame(m_enc.get(), f); rc < 0)
        return Fail(rc, "avcodec_send_frame", m_job.path);
    ff::PacketPtr out = ff::MakePacket();
    if (!out)
        return Fail(AVERROR(ENOMEM), "av_packet_alloc", m_job.path);
    for (;;) {
        const int rc = avcodec_receive_packet(m_enc.get(), out.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return Fail(rc, "avcodec_receive_packet", m_job.path);
        out->stream_index = 0;
        av_packet_rescale_ts(out.get(), m_enc->time_base, m_ost->time_base);
        ff::Error err;
        if (!m_out.Write(out.get(), &err))
            return Fail(err);
    }
}

} // namespace

WriteResult WriteGif(const OutputJob& job, const GifSettings& settings, const std::atomic<bool>& cancel)
{
    return CGifJob(job, settings, cancel).Run();
}

} // namespace editengine
