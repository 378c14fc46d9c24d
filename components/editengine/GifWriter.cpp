#include "GifWriter.h"

#include "platform/ffmpeg/MediaIO.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace editengine {

namespace {

class CGifJob {
public:
    CGifJob(const OutputJob& job, const GifSettings& settings, const std::atomic<bool>& cancel, const ProgressFn& progress)
        : m_job(job), m_settings(settings), m_cancel(cancel), m_progress(progress), m_out(job.path, &cancel)
    {
    }
    WriteResult Run();

private:
    bool MeasureClips();
    bool Clip(size_t c);
    bool Take(const AVFrame* f, size_t c, int64_t origin, AVRational tb);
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
    const ProgressFn& m_progress;
    WriteResult m_result;
    ff::OutputFile m_out;  // removed unless finished
    AVStream* m_ost = nullptr;
    ff::CodecContextPtr m_enc;
    ff::SwsPtr m_sws;
    ff::FramePtr m_rgb;
    std::vector<int64_t> m_length;  // per clip, its kept time (100-ns), as far as the source reaches
    int64_t m_kept = 0;             // the clips' kept time together
    int64_t m_before = 0;           // kept time of the clips before the current one
    int64_t m_step = 0;             // kept time between pictures taken; 0 takes every one
    int64_t m_next = 0;             // kept time of the next picture to take
    int64_t m_count = 0;            // the most pictures to take, 0 no limit
    int64_t m_written = 0;
    int64_t m_pts = 0;              // the next picture's output time, hundredths of a second
    bool m_clipDone = false;
};

WriteResult CGifJob::Run()
{
    if (!CheckOutputJob(m_job, &m_result))
        return m_result;
    if (!avcodec_find_encoder(AV_CODEC_ID_GIF))
        return Fail(E_NOTIMPL, QStringLiteral("No GIF encoder is available")), m_result;
    if (!MeasureClips())
        return m_result;
    if (m_settings.mode == GifSettings::OverrideFps && m_settings.fps > 0)
        m_step = std::max<int64_t>(10000000 / m_settings.fps, 1);
    // The frame count bounds every mode: equidistant pictures spread over the kept time, and a
    // pace that would take more of them is slowed down so that they still span all of it.
    if (m_settings.maxFrames > 0) {
        m_count = m_settings.maxFrames;
        const int64_t spread = std::max<int64_t>((m_kept + m_count - 1) / m_count, 1);
        m_step = m_settings.mode == GifSettings::Equidistant ? std::max<int64_t>(m_kept / m_count, 1) : std::max(m_step, spread);
    }
    for (size_t c = 0; c < m_job.clips.size(); ++c) {
        if (!Clip(c))
            return m_out.Abandon(), m_result;
        m_before += m_length[c];
    }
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

// Each clip's kept time, up to its source's end: the pictures are spread and the progress told
// over the whole.
bool CGifJob::MeasureClips()
{
    for (const ClipJob& clip : m_job.clips) {
        int64_t stop = clip.stop;
        if (stop == kEndOfSource) {
            ff::Source src;
            ff::Error err;
            if (!src.Open(clip.source, &m_cancel, &err))
                return Fail(err);
            stop = src.duration > 0 ? src.duration : clip.start;
        }
        m_length.push_back(std::max<int64_t>(stop - clip.start, 0));
        m_kept += m_length.back();
    }
    return true;
}

bool CGifJob::Clip(size_t c)
{
    const ClipJob& clip = m_job.clips[c];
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
            const bool ok = Take(frame.get(), c, src.origin, src.Stream(v)->time_base);
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
        if (read == S_FALSE)
            break;
    }
    return true;
}

bool CGifJob::Take(const AVFrame* f, size_t c, int64_t origin, AVRational tb)
{
    const ClipJob& clip = m_job.clips[c];
    const int64_t ts = f->best_effort_timestamp;
    if (ts == ff::kNoTime)
        return true;
    const int64_t t = ff::ToRefTime(ts, tb) - origin;
    if (t < clip.start)
        return true;
    if (t >= clip.stop || (m_count > 0 && m_written >= m_count)) {
        m_clipDone = true;
        return true;
    }
    const int64_t kept = m_before + (t - clip.start);  // the picture's time in the kept time
    if (m_progress && m_kept > 0) {
        const double clipShare = m_length[c] > 0 ? std::min(1.0, double(t - clip.start) / double(m_length[c])) : 1.0;
        m_progress(std::min(1.0, double(kept) / double(m_kept)), clipShare, clip.source, int(c));
    }
    if (m_step > 0 && kept < m_next)
        return true;
    // A picture stands for the slot it falls in: slots the source has no picture for are skipped.
    const int64_t slot = m_step > 0 ? kept / m_step : 0;
    m_next = m_step > 0 ? (slot + 1) * m_step : kept;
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
    // Output times in hundredths, rounded from the kept time so that the delays add up to it
    // (a 30 fps source shows 3, 3 and 4 hundredths, not 4 each); an equidistant picture shows
    // for the page's delay.
    int64_t pts = 0;
    if (m_settings.mode == GifSettings::Equidistant && m_settings.delay > 0)
        pts = m_written * m_settings.delay;
    else if (m_step > 0 && m_settings.mode != GifSettings::KeepFps)
        pts = (slot * m_step + 50000) / 100000;
    else
        pts = (kept + 50000) / 100000;
    pts = std::max(pts, m_written > 0 ? m_pts + 1 : int64_t(0));
    m_pts = pts;
    m_rgb->pts = pts;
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

WriteResult WriteGif(const OutputJob& job, const GifSettings& settings, const std::atomic<bool>& cancel, const ProgressFn& progress)
{
    return CGifJob(job, settings, cancel, progress).Run();
}

} // namespace editengine
