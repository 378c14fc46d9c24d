#include "AudioFrames.h"

namespace editengine {

namespace {

constexpr int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

int64_t Ticks(int64_t samples, int rate) { return rate > 0 ? samples * 90000 / rate : 0; }

AudioFrame Adts(const uint8_t* b, size_t size)
{
    AudioFrame f;
    if (size < 7 || b[0] != 0xFF || (b[1] & 0xF6) != 0xF0)
        return f;
    const int rate = (b[2] >> 2) & 0x0F;
    const size_t length = (size_t(b[3] & 0x03) << 11) | (size_t(b[4]) << 3) | (b[5] >> 5);
    if (rate >= 13 || length < 7)
        return f;
    f.size = length;
    f.duration = Ticks(1024 * ((b[6] & 0x03) + 1), kAdtsRates[rate]);
    return f;
}

AudioFrame MpegAudio(const uint8_t* b, size_t size)
{
    static constexpr int kRates[3] = {44100, 48000, 32000};
    static constexpr int kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 layers II, III
    };
    AudioFrame f;
    if (size < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return f;
    const int version = (b[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer = 4 - ((b[1] >> 1) & 3);  // 1..3, 4 reserved
    const int bitrateIndex = b[2] >> 4, rateIndex = (b[2] >> 2) & 3, padding = (b[2] >> 1) & 1;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return f;
    const bool one = version == 3;
    const int rate = kRates[rateIndex] >> (one ? 0 : version == 2 ? 1 : 2);
    const int64_t bitrate = 1000LL * kBitrates[one ? layer - 1 : layer == 1 ? 3 : 4][bitrateIndex];
    int samples = 1152;
    if (layer == 1) {
        samples = 384;
        f.size = size_t((12 * bitrate / rate + padding) * 4);
    } else {
        if (layer == 3 && !one)
            samples = 576;
        f.size = size_t(samples / 8 * bitrate / rate + padding);
    }
    f.duration = Ticks(samples, rate);
    return f;
}

AudioFrame Ac3(const uint8_t* b, size_t size)
{
    // 16-bit words per frame at 48 kHz by bit rate code; 32 kHz takes half as many again,
    // 44.1 kHz is tabled (one word more where the code is odd).
    static constexpr int kKbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
    static constexpr int kWords441[19] = {69, 87, 104, 121, 139, 174, 208, 243, 278, 348, 417, 487, 557, 696, 835, 975, 1114, 1253, 1393};
    static constexpr int kRates[3] = {48000, 44100, 32000};
    AudioFrame f;
    if (size < 6 || b[0] != 0x0B || b[1] != 0x77)
        return f;
    const int bsid = b[5] >> 3;
    const int fscod = b[4] >> 6;
    if (bsid <= 10) {
        const int code = b[4] & 0x3F;
        if (fscod == 3 || code >= 38)
            return f;
        const int words = fscod == 0 ? 2 * kKbps[code / 2] : fscod == 2 ? 3 * kKbps[code / 2] : kWords441[code / 2] + (code & 1);
        f.size = size_t(words) * 2;
        f.duration = Ticks(1536, kRates[fscod]);
        return f;
    }
    if (bsid > 16)
        return f;
    // E-AC-3: the frame states its size; its blocks of 256 samples are one, two, three or six.
    static constexpr int kBlocks[4] = {1, 2, 3, 6};
    const int rate = fscod == 3 ? (((b[4] >> 4) & 3) == 3 ? 0 : kRates[(b[4] >> 4) & 3] / 2) : kRates[fscod];
    if (rate == 0)
        return f;
    f.size = size_t((((b[2] & 0x07) << 8) | b[3]) + 1) * 2;
    f.duration = Ticks(256 * (fscod == 3 ? 6 : kBlocks[(b[4] >> 4) & 3]), rate);
    return f;
}

AudioFrame Dts(const uint8_t* b, size_t size)
{
    // The core frame in 16-bit big-endian words, as DVDs and transport streams carry it: the
    // frame's size in bytes less one and its blocks of 32 samples less one follow the sync word.
    static constexpr int kRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};
    AudioFrame f;
    if (size < 10 || b[0] != 0x7F || b[1] != 0xFE || b[2] != 0x80 || b[3] != 0x01)
        return f;
    const int blocks = (((b[4] & 0x01) << 6) | (b[5] >> 2)) + 1;
    const size_t bytes = ((size_t(b[5] & 0x03) << 12) | (size_t(b[6]) << 4) | (b[7] >> 4)) + 1;
    const int rate = kRates[(b[8] >> 2) & 0x0F];
    if (blocks < 6 || bytes < 96 || rate == 0)
        return f;
    f.size = bytes;
    f.duration = Ticks(int64_t(blocks) * 32, rate);
    return f;
}

} // namespace

bool HasSelfDelimitingFrames(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_DTS:
        return true;
    default:
        return false;
    }
}

AudioFrame ReadAudioFrame(AVCodecID codec, const uint8_t* data, size_t size)
{
    switch (codec) {
    case AV_CODEC_ID_AAC: return Adts(data, size);
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3: return MpegAudio(data, size);
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3: return Ac3(data, size);
    case AV_CODEC_ID_DTS: return Dts(data, size);
    default: return AudioFrame();
    }
}

std::vector<AudioFrame> SplitAudioFrames(AVCodecID codec, const uint8_t* data, size_t size)
{
    std::vector<AudioFrame> frames;
    bool synced = false;
    for (size_t at = 0; at < size;) {
        AudioFrame f = ReadAudioFrame(codec, data + at, size - at);
        // Away from a confirmed chain, a header counts when the next one follows it (or the
        // data ends there): a frame's own bytes can look like a header.
        bool good = f.size > 0;
        if (good && !synced && at + f.size < size)
            good = ReadAudioFrame(codec, data + at + f.size, size - at - f.size).size > 0;
        if (!good) {
            synced = false;
            ++at;
            continue;
        }
        if (at + f.size > size)
            break;
        f.offset = at;
        frames.push_back(f);
        synced = true;
        at += f.size;
    }
    return frames;
}

} // namespace editengine
