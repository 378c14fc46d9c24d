#include "FrameAccurateJob.h"

#include <algorithm>
#include <cstring>

#include "EditEngineIds.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace editengine::accurate {

namespace {

// Codecs whose key pictures state the rate that steers the decoding of the pictures after them.
bool CarriesRateInPictures(AVCodecID codec)
{
    return codec == AV_CODEC_ID_MSMPEG4V2 || codec == AV_CODEC_ID_MSMPEG4V3 || codec == AV_CODEC_ID_WMV1;
}

// WMV8's setup: frame rate (5 bits), rate in units of 1024 bit/s (11), then the coding flags
// and the slice count every picture is decoded with.
constexpr int kWmv2SetupSize = 4;

// Whether pictures from the encoder decode right under the source's setup. H.264 and HEVC bring
// their own parameter sets, MPEG-2 and MPEG-4 repeat theirs in the stream, and H.263, VP8 and VP9
// pictures describe themselves; for the others the setup must be the same, but for WMV8's
// frame rate, which decoders pass over.
bool SameCodingSetup(AVCodecID codec, const AVCodecParameters* source, const AVCodecContext* encoder)
{
    if (codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC || codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_MPEG4
        || codec == AV_CODEC_ID_H263 || codec == AV_CODEC_ID_VP8 || codec == AV_CODEC_ID_VP9)
        return true;
    const int size = std::max(source->extradata_size, 0);
    const uint8_t* a = source->extradata;
    const uint8_t* b = encoder->extradata;
    if (size != std::max(encoder->extradata_size, 0))
        return false;
    if (size == 0)
        return true;
    if (codec == AV_CODEC_ID_WMV2 && size >= kWmv2SetupSize)
        return (a[0] & 0x07) == (b[0] & 0x07) && std::memcmp(a + 1, b + 1, size_t(size - 1)) == 0;
    return std::memcmp(a, b, size_t(size)) == 0;
}

// x264 for a seam between copied H.264 pictures.
void SetH264Options(AVCodecContext* e, const AVCodecParameters* par)
{
    // Parameter sets of their own, under numbers the copied pictures do not use.
    // A seam's few pictures at a low rate factor: the fastest search loses nothing one sees
    // there, and needs fewer pictures of its own in memory than the next preset (110 MB peak
    // against 124 MB on a 1080p cut, the encoding about a third quicker).
    av_opt_set(e->priv_data, "preset", "ultrafast", 0);
    av_opt_set(e->priv_data, "crf", "16", 0);
    // Two threads on two pictures, with no look-ahead: on a 1080p seam a picture took 9 ms
    // against 12.7 ms with four threads on one picture's slices, whose every picture waits for
    // its slowest slice, at the same peak memory; a third picture in flight adds 13 MB and no
    // speed.
    e->thread_count = std::min(e->thread_count, 2);
    av_opt_set(e->priv_data, "x264-params", "sps-id=1:scenecut=0:rc-lookahead=0:mbtree=0:sync-lookahead=0", 0);
    switch (par->profile) {
    case FF_PROFILE_H264_BASELINE:
    case FF_PROFILE_H264_CONSTRAINED_BASELINE: av_opt_set(e->priv_data, "profile", "baseline", 0); break;
    case FF_PROFILE_H264_MAIN: av_opt_set(e->priv_data, "profile", "main", 0); break;
    default: break;
    }
    if (par->level > 0)
        e->level = par->level;
}

// x265 for a seam between copied HEVC pictures.
void SetHevcOptions(AVCodecContext* e, const AVCodecParameters* par)
{
    // The source's profile, tier and level; the chroma format, bit depth and size come with
    // the pictures. As for H.264: the fastest search at a low rate factor, no look-ahead, the
    // parameter sets in front of the key picture, and one picture at a time over every core
    // (rows in parallel) rather than several pictures in memory.
    av_opt_set(e->priv_data, "preset", "ultrafast", 0);
    av_opt_set(e->priv_data, "crf", "16", 0);
    QByteArray params = "log-level=error:info=0:repeat-headers=1:open-gop=0:scenecut=0:rc-lookahead=0:frame-threads=1";
    const bool highTier = par->extradata_size > 1 && par->extradata[0] == 1 && (par->extradata[1] & 0x20);
    params += highTier ? ":high-tier=1" : ":high-tier=0";
    if (par->level > 0)  // general_level_idc: thirty times the level
        params += ":level-idc=" + QByteArray::number(par->level / 30.0, 'f', 1);
    av_opt_set(e->priv_data, "x265-params", params.constData(), 0);
    switch (par->profile) {
    case FF_PROFILE_HEVC_MAIN: av_opt_set(e->priv_data, "profile", "main", 0); break;
    case FF_PROFILE_HEVC_MAIN_10: av_opt_set(e->priv_data, "profile", "main10", 0); break;
    default: break;  // the range extensions: x265 names the profile from the pictures' format
    }
}

// The encoders of the other codecs, at a steady quality near the source's.
void SetOtherOptions(AVCodecContext* e, const AVCodecParameters* par, AVCodecID codec, AVRational rate)
{
    // The others need a time base of whole frames.
    e->time_base = av_inv_q(rate);
    e->bit_rate = par->bit_rate > 0 ? par->bit_rate : 0;
    e->flags |= AV_CODEC_FLAG_QSCALE;
    e->global_quality = FF_QP2LAMBDA * 2;
    if (codec != AV_CODEC_ID_MPEG2VIDEO)
        e->codec_tag = par->codec_tag;
    if (codec == AV_CODEC_ID_VP8 || codec == AV_CODEC_ID_VP9) {
        // Every picture shown as it is encoded: no hidden reference pictures, no look-ahead.
        av_opt_set(e->priv_data, "deadline", "realtime", 0);
        av_opt_set(e->priv_data, "cpu-used", "8", 0);
        av_opt_set(e->priv_data, "auto-alt-ref", "0", 0);
        av_opt_set(e->priv_data, "lag-in-frames", "0", 0);
        // Constant quality near the source's; VP8 takes it only under a rate ceiling.
        e->flags &= ~AV_CODEC_FLAG_QSCALE;
        e->qmin = 0;
        e->qmax = 20;
        av_opt_set(e->priv_data, "crf", "6", 0);
        e->bit_rate = codec == AV_CODEC_ID_VP8 ? 50000000 : 0;
    }
    if (CarriesRateInPictures(codec)) {
        // Key pictures carry the rate in units of 1024 bit/s and the decoder picks its
        // tables by that figure: an encoder comparing the exact rate could pick others.
        e->bit_rate = std::min<int64_t>(e->bit_rate / 1024, 2047) * 1024;
    }
    if (codec == AV_CODEC_ID_WMV2 && par->extradata_size >= kWmv2SetupSize) {
        // The rate and the loop filter are the source's choice; the rest is fixed.
        const uint8_t* x = par->extradata;
        e->bit_rate = int64_t(((x[0] & 0x07) << 8) | x[1]) * 1024;
        if (x[2] & 0x40)
            e->flags |= AV_CODEC_FLAG_LOOP_FILTER;
    }
}

} // namespace

// The encoder, set up from the first picture to re-encode so that its pictures fit between
// the copied ones.
bool CAccurateJob::OpenEncoder(Seam& seam, const AVFrame* frame) const
{
    if (seam.turn && !seam.turnTaken) {
        if (!seam.turn->Take(m_cancel, seam.abandon, seam.yieldsToHead))
            return seam.Fail(E_ABORT, QStringLiteral("Stopped"));
        seam.turnTaken = true;
    }
    const AVStream* vs = seam.src->ic->streams[m_vIn];
    const AVCodec* codec = avcodec_find_encoder_by_name(m_encoderName.toLatin1().constData());
    if (!codec)
        return seam.Fail(E_NOTIMPL, QStringLiteral("The %1 encoder is missing").arg(m_encoderName));
    seam.enc.reset(avcodec_alloc_context3(codec));
    if (!seam.enc)
        return SeamFailAt(seam, AVERROR(ENOMEM), "avcodec_alloc_context3");
    AVCodecContext* e = seam.enc.get();
    const AVCodecParameters* par = vs->codecpar;
    e->width = frame->width;
    e->height = frame->height;
    e->pix_fmt = AVPixelFormat(frame->format);
    e->sample_aspect_ratio = frame->sample_aspect_ratio;
    AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational {25, 1};
    e->framerate = rate;
    e->time_base = vs->time_base;
    e->color_range = frame->color_range;
    e->color_primaries = frame->color_primaries;
    e->color_trc = frame->color_trc;
    e->colorspace = frame->colorspace;
    e->max_b_frames = 0;  // display order equals decode order: the seams stay monotonic
    e->gop_size = 100000;
    // A few pictures per seam: more threads and a look-ahead only hold more 1080p frames in
    // memory (half the peak of the defaults) without making the run faster.
    e->thread_count = seam.threads;
    if (m_codec == AV_CODEC_ID_MPEG2VIDEO && (m_job.OutputFlags() & EEF_SingleThreadMpeg2Encoder))
        e->thread_count = 1;
    if (m_codec == AV_CODEC_ID_H264)
        SetH264Options(e, par);
    else if (m_codec == AV_CODEC_ID_HEVC)
        SetHevcOptions(e, par);
    else
        SetOtherOptions(e, par, m_codec, rate);
    if (const int rc = avcodec_open2(e, codec, nullptr); rc < 0) {
        seam.enc.reset();
        return seam.Fail(E_NOTIMPL, QStringLiteral("The %1 encoder cannot match the source's pictures: %2").arg(m_encoderName, ff::ErrorText(rc)));
    }
    seam.encoderThreads = std::max(seam.encoderThreads, e->thread_count);
    // The copied pictures keep the source's setup; the encoded ones must need no other.
    if (!SameCodingSetup(m_codec, par, e)) {
        seam.enc.reset();
        return seam.Fail(E_NOTIMPL, QStringLiteral("The %1 encoder cannot match the coding settings of %2").arg(m_encoderName, seam.src->path));
    }
    return true;
}

} // namespace editengine::accurate
