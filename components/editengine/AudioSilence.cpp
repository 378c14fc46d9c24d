/*
 * Makes silence in a stream's own coding. Prepare picks one of two ways from the codec: for PCM it
 * keeps a fill byte, and for the compressed codecs it accepts it runs silent samples through an
 * encoder and keeps the last packet that comes out. Apply then puts that result in place of a
 * packet's payload and leaves its timestamps alone. Apply relies on a Prepare that returned true.
 */
#include "AudioSilence.h"

#include "platform/ffmpeg/FfmpegPtr.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace editengine {

namespace {

bool IsPcm(AVCodecID id)
{
    // FFmpeg numbers its PCM codecs in one block that ends where the ADPCM codecs begin, so a
    // range check covers them.
    return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// Codecs whose frames stand alone, so an encoded silent frame can sit among the source's.
bool SelfContained(const AVCodecParameters* par)
{
    switch (par->codec_id) {
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
        return true;
    case AV_CODEC_ID_AAC:  // the encoder writes plain LC frames only
        return par->profile == FF_PROFILE_AAC_LOW || par->profile == FF_PROFILE_UNKNOWN;
    default:
        return false;
    }
}

} // namespace

bool CAudioSilence::Prepare(const AVCodecParameters* par, QString* why)
{
    m_pcm = IsPcm(par->codec_id);
    if (m_pcm) {
        // Unsigned 8-bit samples have their midpoint at 0x80; zero there would be the lowest
        // sample value, not silence.
        m_pcmFill = par->codec_id == AV_CODEC_ID_PCM_U8 ? 0x80 : 0;
        return true;
    }
    const char* name = avcodec_get_name(par->codec_id);
    if (!SelfContained(par)) {
        *why = QStringLiteral("Audio silence is not available for %1 audio").arg(QString::fromLatin1(name));
        return false;
    }
    const AVCodec* codec = par->codec_id == AV_CODEC_ID_MP3 ? avcodec_find_encoder_by_name("libmp3lame")
                                                            : avcodec_find_encoder(par->codec_id);
    if (!codec) {
        *why = QStringLiteral("No %1 encoder for audio silence").arg(QString::fromLatin1(name));
        return false;
    }
    ff::CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->sample_rate = par->sample_rate;
    if (av_channel_layout_copy(&enc->ch_layout, &par->ch_layout) < 0 || enc->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&enc->ch_layout, 2);
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    enc->bit_rate = par->bit_rate > 0 ? par->bit_rate : 128000;
    // One tick is one sample, so the pts given below counts samples: with 1152-sample frames they
    // run 0, 1152, 2304.
    enc->time_base = AVRational {1, par->sample_rate > 0 ? par->sample_rate : 48000};
    AVDictionary* opts = nullptr;
    if (par->codec_id == AV_CODEC_ID_MP3)
        av_dict_set(&opts, "reservoir", "0", 0);  // each frame must decode without its neighbours
    const int rc = avcodec_open2(enc.get(), codec, &opts);
    // Entries the encoder did not take are still in the dictionary, so it is freed before rc is
    // looked at and both paths release it.
    av_dict_free(&opts);
    if (rc < 0) {
        *why = QStringLiteral("Audio silence encoder: %1").arg(ff::ErrorText(rc));
        return false;
    }
    // Packets are replaced one for one, so a silent frame must last as long as the one it
    // replaces: 1024 samples in a stream of 960-sample frames would shift everything after it. A
    // stream frame size of 0 means unknown and passes.
    if (par->frame_size > 0 && enc->frame_size != par->frame_size) {
        *why = QStringLiteral("Audio silence: frame size %1 differs from the stream's %2").arg(enc->frame_size).arg(par->frame_size);
        return false;
    }
    ff::FramePtr frame = ff::MakeFrame();
    frame->nb_samples = enc->frame_size > 0 ? enc->frame_size : 1152;
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, enc->ch_layout.nb_channels, enc->sample_fmt);
    ff::PacketPtr pkt = ff::MakePacket();
    // A few frames let the encoder settle; the last one is the steady silent frame.
    for (int i = 0; i < 8; ++i) {
        frame->pts = int64_t(i) * frame->nb_samples;
        if (avcodec_send_frame(enc.get(), frame.get()) < 0)
            break;
        // An encoder with delay may give no packet for the first frames and several later, so it
        // is drained after each send; each packet overwrites m_frame and the last one stays.
        while (avcodec_receive_packet(enc.get(), pkt.get()) == 0) {
            m_frame = QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size);
            av_packet_unref(pkt.get());
        }
    }
    if (m_frame.isEmpty()) {
        *why = QStringLiteral("Audio silence encoder gave no frame");
        return false;
    }
    return true;
}

bool CAudioSilence::Apply(AVPacket* pkt) const
{
    if (m_pcm) {
        // The payload may be shared with other references to the same buffer; this gives the
        // packet its own copy before the bytes are overwritten.
        if (av_packet_make_writable(pkt) < 0)
            return false;
        memset(pkt->data, m_pcmFill, pkt->size);
        return true;
    }
    AVBufferRef* buf = av_buffer_alloc(m_frame.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!buf)
        return false;
    memcpy(buf->data, m_frame.constData(), m_frame.size());
    // FFmpeg's parsers and decoders may read past the end of the payload and require zeroed
    // padding there.
    memset(buf->data + m_frame.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // The old buffer is let go only once the new one is filled, so a failed allocation leaves the
    // packet as it was.
    av_buffer_unref(&pkt->buf);
    pkt->buf = buf;
    pkt->data = buf->data;
    pkt->size = m_frame.size();
    return true;
}

} // namespace editengine
