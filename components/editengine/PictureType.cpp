#include "PictureType.h"

namespace editengine {

namespace {

// Exp-Golomb reader over the first bytes of a slice header (emulation bytes cannot occur
// that early).
struct BitReader {
    const uint8_t* data;
    size_t size;
    size_t bit = 0;
    int Bit()
    {
        if (bit >= size * 8)
            return -1;
        const int b = (data[bit / 8] >> (7 - bit % 8)) & 1;
        ++bit;
        return b;
    }
    int64_t Ue()
    {
        int zeros = 0;
        for (int b = Bit(); b == 0; b = Bit())
            if (++zeros > 31)
                return -1;
        int64_t v = 0;
        for (int i = 0; i < zeros; ++i) {
            const int b = Bit();
            if (b < 0)
                return -1;
            v = (v << 1) | b;
        }
        return (int64_t(1) << zeros) - 1 + v;
    }
};

// The type a slice header states; header points past the unit's first byte.
PictureType SliceType(const uint8_t* header, size_t size)
{
    BitReader br {header, size};
    if (br.Ue() < 0)  // first_mb_in_slice
        return PictureType::Unknown;
    switch (br.Ue() % 5) {
    case 0:
    case 3: return PictureType::P;
    case 1: return PictureType::B;
    case 2:
    case 4: return PictureType::I;
    default: return PictureType::Unknown;
    }
}

PictureType H264SliceType(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 4 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const int nal = data[i + 3] & 0x1F;
        if (nal == 1 || nal == 5)
            return SliceType(data + i + 4, size - i - 4);
    }
    return PictureType::Unknown;
}

// The same for units with their length in front, as MP4 and Matroska keep them: the lengths
// lead from unit to unit, where a search for start codes would read the lengths' own bytes as
// codes (a unit of 256 to 511 bytes has the length 00 00 01 xx) and reads every byte of a picture
// that has none.
PictureType H264LengthPrefixedSliceType(const uint8_t* data, size_t size, int lengthSize)
{
    for (size_t i = 0; i + size_t(lengthSize) < size;) {
        size_t n = 0;
        for (int k = 0; k < lengthSize; ++k)
            n = (n << 8) | data[i + size_t(k)];
        i += size_t(lengthSize);
        if (n == 0 || n > size - i)
            return PictureType::Unknown;
        const int nal = data[i] & 0x1F;
        if (nal == 1 || nal == 5)
            return SliceType(data + i + 1, n - 1);
        i += n;
    }
    return PictureType::Unknown;
}

} // namespace

bool CanReadPictureType(AVCodecID codec)
{
    return codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_MPEG4 ||
           codec == AV_CODEC_ID_H264;
}

PictureType ReadPictureType(AVCodecID codec, const uint8_t* data, size_t size)
{
    if (codec == AV_CODEC_ID_H264)  // Annex B streams only: raw files have no other framing
        return H264SliceType(data, size);
    // MPEG-1/2: picture_start_code 00 00 01 00, then temporal_reference (10 bits) and
    // picture_coding_type (3 bits). MPEG-4: vop_start_code 00 00 01 B6, then vop_coding_type (2 bits).
    const uint8_t code = codec == AV_CODEC_ID_MPEG4 ? 0xB6 : 0x00;
    for (size_t i = 0; i + 5 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != code)
            continue;
        if (codec == AV_CODEC_ID_MPEG4) {
            switch (data[i + 4] >> 6) {
            case 0: return PictureType::I;
            case 1: return PictureType::P;
            case 2: return PictureType::B;
            default: return PictureType::P;  // sprite VOPs predict like P
            }
        }
        switch ((data[i + 5] >> 3) & 7) {
        case 1: return PictureType::I;
        case 2: return PictureType::P;
        case 3: return PictureType::B;
        default: return PictureType::Unknown;
        }
    }
    return PictureType::Unknown;
}

} // namespace editengine

namespace editengine {

namespace {

// H.263's picture header: start code (22 bits), temporal reference (8), the type's five fixed
// bits and the source format (3), then the coding type (1 bit, 0 intra); format 7 moves the
// coding type into the extended type (3 bits, 0 intra) after an optional 18-bit part.
bool H263Intra(const uint8_t* data, size_t size)
{
    if (size < 8 || data[0] != 0 || data[1] != 0 || (data[2] & 0xFC) != 0x80)
        return true;
    auto bit = [data](size_t at) { return (data[at / 8] >> (7 - at % 8)) & 1; };
    auto bits = [&](size_t at, int n) {
        int v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | bit(at + size_t(i));
        return v;
    };
    if (bits(35, 3) != 7)
        return bit(38) == 0;
    const int ufep = bits(38, 3);
    return bits(ufep == 1 ? 59 : 41, 3) == 0;
}

} // namespace

bool IsIdrPicture(const uint8_t* data, size_t size, int lengthSize)
{
    for (size_t at = 0; lengthSize > 0 && at + size_t(lengthSize) < size;) {
        uint64_t n = 0;
        for (int i = 0; i < lengthSize; ++i)
            n = n << 8 | data[at + size_t(i)];
        at += size_t(lengthSize);
        if (n == 0 || at + n > size)
            return false;
        const int type = data[at] & 0x1F;
        if (type == 5)
            return true;
        if (type == 1)
            return false;
        at += n;
    }
    return false;
}

bool IsKeyPicture(AVCodecID codec, const uint8_t* data, size_t size, int lengthSize)
{
    if (!data || size == 0)
        return true;
    if (codec == AV_CODEC_ID_H264 && lengthSize > 0 && lengthSize <= 4) {
        const PictureType type = H264LengthPrefixedSliceType(data, size, lengthSize);
        return type == PictureType::I || type == PictureType::Unknown;
    }
    switch (codec) {
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
        return (data[0] >> 6) == 0;  // picture type less one, 2 bits: 0 intra, 1 predicted
    case AV_CODEC_ID_WMV2:
        return (data[0] >> 7) == 0;  // 1 bit: 0 intra
    case AV_CODEC_ID_H263:
        return H263Intra(data, size);
    default:
        break;
    }
    if (!CanReadPictureType(codec))
        return true;
    const PictureType type = ReadPictureType(codec, data, size);
    return type == PictureType::I || type == PictureType::Unknown;
}

int UnitLengthSize(const AVCodecParameters* par)
{
    if (par && par->codec_id == AV_CODEC_ID_H264 && par->extradata && par->extradata_size > 6 && par->extradata[0] == 1)
        return (par->extradata[4] & 3) + 1;
    if (par && par->codec_id == AV_CODEC_ID_HEVC && par->extradata && par->extradata_size >= 23 && par->extradata[0] == 1)
        return (par->extradata[21] & 3) + 1;  // hvcC's lengthSizeMinusOne
    return 0;
}

bool IsKeyPacket(const AVPacket* pkt, const AVCodecParameters* par)
{
    return (pkt->flags & AV_PKT_FLAG_KEY)
        && IsKeyPicture(par->codec_id, pkt->data, size_t(pkt->size), UnitLengthSize(par));
}

} // namespace editengine

namespace editengine {

namespace {

// Bit offset of the low-delay flag in the layer header starting at data[at] (its start code
// 00 00 01 2x), or 0 when the header leaves it out.
size_t Mpeg4LowDelayBit(const uint8_t* data, size_t size, size_t at)
{
    BitReader br {data, size, (at + 4) * 8};
    auto bits = [&](int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const int b = br.Bit();
            if (b < 0)
                return -1;
            v = (v << 1) | b;
        }
        return v;
    };
    if (bits(1) < 0 || bits(8) < 0)  // random_accessible_vol, video_object_type_indication
        return 0;
    const int identified = bits(1);
    if (identified < 0 || (identified == 1 && bits(7) < 0))  // verid, priority
        return 0;
    const int aspect = bits(4);
    if (aspect < 0 || (aspect == 15 && bits(16) < 0))  // extended pixel aspect ratio
        return 0;
    if (bits(1) != 1 || bits(2) < 0)  // vol_control_parameters, chroma_format
        return 0;
    return br.bit < size * 8 ? br.bit : 0;
}

template <typename F>
void ForEachLayerHeader(const uint8_t* data, size_t size, F&& f)
{
    for (size_t i = 0; data && i + 4 < size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0xF0) == 0x20 && !f(i))
            return;
}

} // namespace

int Mpeg4LowDelay(const uint8_t* data, size_t size)
{
    int flag = -1;
    ForEachLayerHeader(data, size, [&](size_t at) {
        if (const size_t bit = Mpeg4LowDelayBit(data, size, at))
            flag = (data[bit / 8] >> (7 - bit % 8)) & 1;
        return false;
    });
    return flag;
}

void SetMpeg4LowDelay(uint8_t* data, size_t size, bool lowDelay)
{
    ForEachLayerHeader(data, size, [&](size_t at) {
        if (const size_t bit = Mpeg4LowDelayBit(data, size, at)) {
            const uint8_t mask = uint8_t(0x80 >> (bit % 8));
            data[bit / 8] = lowDelay ? uint8_t(data[bit / 8] | mask) : uint8_t(data[bit / 8] & ~mask);
        }
        return true;
    });
}

} // namespace editengine
