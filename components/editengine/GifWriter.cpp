#include "GifWriter.h"

#include <QFile>

#include "platform/ffmpeg/FfmpegPtr.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace editengine {

WriteResult WriteGif(const OutputJob& job, const GifSettings& settings, const std::atomic<bool>& cancel)
{
    WriteResult r;
    ff::OutputPtr oc;
    bool created = false;
    auto fail = [&](HRESULT hr, const QString& text) {
        if (oc && oc->pb)
            avio_closep(&oc->pb);
        oc.reset();
        if (created)
            QFile::remove(job.path);
        r.hr = hr;
        r.message = text;
        return r;
    };
    if (job.clips.empty())
        return fail(E_INVALIDARG, QStringLiteral("The task names no kept interval"));
    for (const ClipJob& clip : job.clips)
        if (IsSameFile(clip.source, job.path))
            return fail(E_INVALIDARG, QStringLiteral("The output %1 would overwrite its source").arg(job.path));
    const AVCodec* gif = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!gif)
        return fail(E_NOTIMPL, QStringLiteral("No GIF encoder is available"));
    ff::CodecContextPtr enc;
    ff::SwsPtr sws;
    ff::FramePtr rgb = ff::MakeFrame();
    AVStream* ost = nullptr;
    int64_t written = 0, pts = 0;
    const QByteArray local = QFile::encodeName(job.path);
    for (const ClipJob& clip : job.clips) {
        ff::Error err;
        ff::InputPtr ic = ff::OpenInput(clip.source, &cancel, &err);
        if (!ic)
            return fail(HResultFromAv(err.code), err.ToString());
        const int v = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (v < 0)
            return fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("%1 has no pictures for an animation").arg(clip.source));
        const AVStream* ist = ic->streams[v];
        const AVCodec* decoder = avcodec_find_decoder(ist->codecpar->codec_id);
        if (!decoder)
            return fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("No decoder for the pictures of %1").arg(clip.source));
        ff::CodecContextPtr dec(avcodec_alloc_context3(decoder));
        avcodec_parameters_to_context(dec.get(), ist->codecpar);
        dec->pkt_timebase = ist->time_base;
        if (avcodec_open2(dec.get(), decoder, nullptr) < 0)
            return fail(E_FAIL, QStringLiteral("The decoder of %1 cannot be opened").arg(clip.source));
        const int64_t origin = ic->start_time == AV_NOPTS_VALUE ? 0 : ic->start_time * 10;
        if (clip.start > 0)
            av_seek_frame(ic.get(), v, ff::FromRefTime(clip.start + origin, ist->time_base), AVSEEK_FLAG_BACKWARD);
        const int64_t step = settings.fps > 0 ? 10000000 / settings.fps : 0;
        int64_t next = clip.start;
        bool done = false;
        ff::PacketPtr pkt = ff::MakePacket();
        ff::FramePtr frame = ff::MakeFrame();
        auto take = [&](AVFrame* f) -> bool {
            const int64_t ts = f->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE)
                return true;
            const int64_t t = ff::ToRefTime(ts, ist->time_base) - origin;
            if (t < clip.start)
                return true;
            if (t >= clip.stop || (settings.maxFrames > 0 && written >= settings.maxFrames)) {
                done = true;
                return true;
            }
            if (step > 0 && t < next)
                return true;
            next = (step > 0 ? std::max(next + step, t) : t);
            if (!enc) {
                enc.reset(avcodec_alloc_context3(gif));
                enc->width = f->width;
                enc->height = f->height;
                enc->pix_fmt = AV_PIX_FMT_RGB8;
                enc->time_base = AVRational {1, 100};
                if (avcodec_open2(enc.get(), gif, nullptr) < 0)
                    return false;
                AVFormatContext* raw = nullptr;
                if (avformat_alloc_output_context2(&raw, nullptr, "gif", local.constData()) < 0 || !raw)
                    return false;
                oc.reset(raw);
                ost = avformat_new_stream(oc.get(), nullptr);
                avcodec_parameters_from_context(ost->codecpar, enc.get());
                ost->time_base = enc->time_base;
                if (ff::OpenOutputFile(&oc->pb, job.path, nullptr) < 0)
                    return false;
                created = true;
                if (avformat_write_header(oc.get(), nullptr) < 0)
                    return false;
                rgb->format = AV_PIX_FMT_RGB8;
                rgb->width = f->width;
                rgb->height = f->height;
                if (av_frame_get_buffer(rgb.get(), 0) < 0)
                    return false;
            }
            sws.reset(sws_getCachedContext(sws.release(), f->width, f->height, AVPixelFormat(f->format), enc->width,
                                           enc->height, AV_PIX_FMT_RGB8, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!sws || av_frame_make_writable(rgb.get()) < 0)
                return false;
            sws_scale(sws.get(), f->data, f->linesize, 0, f->height, rgb->data, rgb->linesize);
            rgb->pts = pts;
            const int64_t hundredths = settings.delay > 0 ? std::max(1, settings.delay / 10) : step > 0 ? step / 100000 : 4;
            pts += std::max<int64_t>(hundredths, 1);
            ++written;
            if (avcodec_send_frame(enc.get(), rgb.get()) < 0)
                return false;
            ff::PacketPtr out = ff::MakePacket();
            while (avcodec_receive_packet(enc.get(), out.get()) >= 0) {
                out->stream_index = 0;
                av_packet_rescale_ts(out.get(), enc->time_base, ost->time_base);
                if (av_interleaved_write_frame(oc.get(), out.get()) < 0)
                    return false;
            }
            return true;
        };
        while (!done) {
            if (cancel.load())
                return fail(E_ABORT, QStringLiteral("Stopped"));
            const int rc = av_read_frame(ic.get(), pkt.get());
            if (rc < 0) {
                avcodec_send_packet(dec.get(), nullptr);
            } else if (pkt->stream_index != v) {
                av_packet_unref(pkt.get());
                continue;
            } else {
                avcodec_send_packet(dec.get(), pkt.get());
                av_packet_unref(pkt.get());
            }
            while (!done && avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
                const bool ok = take(frame.get());
                av_frame_unref(frame.get());
                if (!ok)
                    return fail(E_FAIL, QStringLiteral("The animation %1 cannot be written").arg(job.path));
            }
            if (rc < 0)
                break;
        }
    }
    if (!oc || written == 0)
        return fail(E_INVALIDARG, QStringLiteral("The kept intervals hold no picture for %1").arg(job.path));
    avcodec_send_frame(enc.get(), nullptr);
    ff::PacketPtr out = ff::MakePacket();
    while (avcodec_receive_packet(enc.get(), out.get()) >= 0) {
        out->stream_index = 0;
        av_packet_rescale_ts(out.get(), enc->time_base, ost->time_base);
        av_interleaved_write_frame(oc.get(), out.get());
    }
    int rc = av_write_trailer(oc.get());
    if (rc >= 0)
        rc = avio_closep(&oc->pb);
    if (rc < 0)
        return fail(HResultFromAv(rc), ff::Error::From(rc, QStringLiteral("av_write_trailer"), job.path).ToString());
    oc.reset();
    return r;
}

} // namespace editengine
