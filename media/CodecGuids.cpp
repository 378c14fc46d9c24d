/*
 * Classifies media subtypes by comparing whole GUIDs, turns FourCC words into text, and picks the
 * bitmap header fields out of a video format block once its length has been checked.
 */
#include "CodecGuids.h"

#include "ByteReading.h"

namespace MediaTables {

// Rebuilds the GUID from its own Data1; equality means the other fields are the common FourCC
// tail. first may be null and is written on a match only.
bool IsFourCCGuid(const GUID& guid, uint32_t* first)
{
    const GUID base = FourCCGuid(guid.Data1);
    if (!(base == guid))
        return false;
    if (first)
        *first = guid.Data1;
    return true;
}

QString FourCCText(uint32_t code)
{
    // Low byte first: 0x34363248 gives "H264".
    QString text;
    for (int i = 0; i < 4; ++i)
        text += QChar(static_cast<char16_t>((code >> (8 * i)) & 0xFFu));
    return text;
}

bool IsAvcVideoSubtype(const GUID& subtype)
{
    return subtype == kSubtypeH264 || subtype == FourCCGuid("h264") || subtype == FourCCGuid("X264")
        || subtype == FourCCGuid("H264") || subtype == FourCCGuid("VSSH") || subtype == FourCCGuid("AVC1");
}

bool IsMpeg1VideoSubtype(const GUID& subtype)
{
    return subtype == kSubtypeMpeg1Payload || subtype == kSubtypeMpeg1System || subtype == kSubtypeMpeg1Packet;
}

bool IsMpeg2VideoSubtype(const GUID& subtype)
{
    return subtype == kSubtypeMpeg2Video || subtype == kSubtypeMpeg2Program || subtype == kSubtypeMpeg2Transport;
}

bool ReadBitmapHeader(const MediaTypeView& mt, BitmapHeaderFields* out)
{
    uint32_t offset = 0;
    uint32_t needed = 0;
    // Offset 48 skips two RECTs (32 bytes), two DWORDs (8) and a 64-bit time (8); the second
    // layout adds six DWORDs, hence 72.
    if (mt.formattype == kFormatVideoInfo) {
        offset = 48;
        needed = kVideoInfoHeaderSize;
    } else if (mt.formattype == kFormatVideoInfo2 || mt.formattype == kFormatMpeg2Video) {
        offset = 72;
        needed = kVideoInfoHeader2Size;
    } else {
        return false;
    }
    if (!mt.pbFormat || mt.cbFormat < needed)
        return false;
    const BYTE* bmi = mt.pbFormat + offset;
    out->biSize = MediaBytes::Le32(bmi);
    out->biBitCount = MediaBytes::Le16(bmi + 14);
    out->biCompression = MediaBytes::Le32(bmi + 16);
    return true;
}

} // namespace MediaTables
