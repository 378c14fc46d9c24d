/*
 * Turns the media type of one stream into the texts that describe it: codec name, description and
 * format code. Audio is looked up by subtype in a constant table, and subtitles by a chain of
 * comparisons. Video goes by the type and size of the format block first, then by the bitmap
 * header, and falls back on the FourCC in the subtype. An unmatched audio or subtitle type keeps
 * the struct's Unknown texts, so callers need no error path. No state is kept between calls, so
 * they need no order.
 */
#include "VideoAudioInfo.h"

#include <initializer_list>

#include "media/CodecNameTables.h"

using namespace MediaTables;

namespace {

// One codec with the subtypes that mean it. The initializer_list does not own its GUIDs: they live
// as long as the constant table below, so a row must not be built from temporaries inside a
// function.
struct AudioRow {
    std::initializer_list<GUID> subtypes;
    const char* shortName;
    const char* description;
    const char* formatCode;  // null: the short name
};

// Searched from the top, and the first match ends the search: a subtype listed in two rows would
// get the texts of the earlier one.
const AudioRow kAudioRows[] = {
    {{kSubtypeVorbis2}, "Vorbis2", "Vorbis2 Audio", nullptr},
    {{FourCCGuid(0x2001), kSubtypeDts}, "DTS", "Digital Theater System Audio", "0x2001_DTS"},
    {{FourCCGuid(0x2000), kSubtypeDolbyAc3}, "AC3", "FAST Multimedia AG DVM (Dolby AC3)", "0x2000_AC3"},
    {{FourCCGuid(0x0055)}, "MPEG1 L-3", "MPEG-1 Layer 3", "0x0055_MP3"},
    {{FourCCGuid(0x0050), kSubtypeMpeg1Packet, kSubtypeMpeg1Payload, kSubtypeMpeg1Audio}, "MPEG1", "MPEG-1 Audio", "0x0050_MPA"},
    {{FourCCGuid(0x0001)}, "PCM", "Microsoft Pulse-Code modulation", "0x0001_PCM"},
    {{FourCCGuid(0x0161)}, "WMAudio V7/8", "Windows Media Audio", "0x0161_WMA78"},
    {{FourCCGuid(0x0162)}, "WMAudio V9", "Windows Media Audio", "0x0162_WMA9"},
    {{FourCCGuid(0x000A)}, "WMSP1", "Windows Media Audio 9 Voice", "0x000a_WMSP1"},
    {{FourCCGuid(0x0130)}, "ACELPnet", "ACELPnet", "0x0130_ACELPnet"},
    {{FourCCGuid(0x0163)}, "WMAudio Lossless", "WMAudio lossless", "0x0163_WMALossless"},
    {{kSubtypeOggAudio, kSubtypeVorbis, FourCCGuid(0x676F)}, "Ogg Audio", "Vorbis Ogg Audio", "OGG"},
    {{kSubtypeDvdLpcm}, "LPCM", "Linear Pulse Code Modulated Audio", "LPCM"},
    {{FourCCGuid(0x00FF), FourCCGuid(0x1610)}, "AAC", "Advanced Audio Coding", "0x00ff_AAC"},
    {{FourCCGuid(0x0002)}, "MS-ADPCM", "Microsoft Adaptive Delta Pulse Code Modulation", "0x0002_MSADPCM"},
    {{FourCCGuid(0x0011)}, "Intel-ADPCM", "Intel Adaptive Delta Pulse Code Modulation", "0x0011_IADPCM"},
    {{FourCCGuid("ASWF")}, "ADPCM(ShockWave)", "ShockWave Adaptive Delta Pulse Code Modulation", "ASWF"},
    {{FourCCGuid("samr")}, "SAMR", "Adaptive Multi-Rate audio codec", nullptr},
    {{FourCCGuid("NELL")}, "Nellymoser", "Nellymoser Asao Codec", "NELL"},
    {{FourCCGuid(WAVE_FORMAT_OPUS)}, "Opus", "Opus Audio", "0x704f_OPUS"},
};


} // namespace

tagVIDEOAUDIOINFO GetAudioStreamInfo(const GUID& subtype)
{
    tagVIDEOAUDIOINFO info;
    // The struct gives the name and description a default but leaves the format code empty, so it
    // is set here for subtypes with no row.
    info.formatCode = QStringLiteral("Unknown");
    for (const AudioRow& row : kAudioRows) {
        bool match = false;
        for (const GUID& id : row.subtypes)
            match = match || id == subtype;
        if (!match)
            continue;
        info.shortName = QString::fromLatin1(row.shortName);
        info.description = QString::fromLatin1(row.description);
        // Needs shortName filled first: samr has no code of its own and gets SAMR, while 0x0055
        // gets 0x0055_MP3.
        info.formatCode = row.formatCode ? QString::fromLatin1(row.formatCode) : info.shortName;
        break;
    }
    // The mode-1 Vorbis tag matches the Ogg row and then refines it.
    if (subtype == FourCCGuid(0x676F)) {
        // Appends to the text the table loop has just set, giving "Vorbis Ogg Audio mode 1";
        // without 0x676F in the Ogg row it would extend Unknown.
        info.description += QLatin1String(" mode 1");
        info.formatCode = QStringLiteral("0x676f_OGGm1");
    }
    return info;
}

tagVIDEOAUDIOINFO GetVideoStreamInfo(const MediaTypeView& mt)
{
    tagVIDEOAUDIOINFO info;
    info.formatCode = QStringLiteral("Unknown");

    BitmapHeaderFields bmi;
    bool hasBitmapHeader = false;
    if (mt.formattype == kFormatMpeg2Video) {
        // The block must exist and be large enough before its type is believed; otherwise the
        // bitmap header and then the FourCC decide.
        if (mt.pbFormat && mt.cbFormat >= kMpeg2VideoInfoMinSize) {
            if (IsAvcVideoSubtype(mt.subtype)) {
                info.shortName = QStringLiteral("MPEG4 AVC");
                info.description = QStringLiteral("MPEG4 AVC Video");
                info.formatCode = QStringLiteral("AVC");
                uint32_t code = 0;
                if (IsFourCCGuid(mt.subtype, &code)) {
                    const QString text = FourCCText(code);
                    // The comparison is case-sensitive, which is why h264 stands beside H264. A
                    // code outside this list keeps the general AVC.
                    for (const char* name : {"AVC1", "VSSH", "H264", "X264", "h264"})
                        if (text == QLatin1String(name))
                            info.formatCode = text;
                }
                return info;
            }
            if (IsMpeg2VideoSubtype(mt.subtype) || IsMpeg1VideoSubtype(mt.subtype)) {
                info.shortName = QStringLiteral("MPEG2");
                info.description = QStringLiteral("MPEG2 Video");
                info.formatCode = IsMpeg2VideoSubtype(mt.subtype) ? QStringLiteral("MPEG2") : QStringLiteral("MPEG1");
                return info;
            }
        }
        hasBitmapHeader = ReadBitmapHeader(mt, &bmi);
    } else if (mt.formattype == kFormatMpegVideo) {
        // A block too short for its type leaves hasBitmapHeader false, so the stream is named from
        // its FourCC.
        if (mt.pbFormat && mt.cbFormat >= kMpeg1VideoInfoMinSize) {
            info.shortName = QStringLiteral("MPEG-1");
            info.description = QStringLiteral("MPEG-1 Video");
            info.formatCode = QStringLiteral("MPEG1");
            return info;
        }
    } else {
        // A block too short for its header is treated as one without a header.
        hasBitmapHeader = ReadBitmapHeader(mt, &bmi);
    }

    // Compression 0 counts only with a nonzero header size, because a header of all zeros would
    // otherwise pass as uncompressed. With 24 bits the text ends in "24 bits per pixel", and the
    // format code stays Unknown.
    if (hasBitmapHeader && ((bmi.biSize != 0 && bmi.biCompression == 0) || bmi.biCompression == 3)) {
        info.shortName = QStringLiteral("Uncompressed");
        info.description = QStringLiteral("Uncompressed Video with %1 bits per pixel").arg(bmi.biBitCount);
        return info;
    }

    info.shortName = FourCCText(mt.subtype.Data1);
    // Keeps the raw FourCC text before the next call, which is handed shortName and may put a
    // readable name in its place.
    info.formatCode = info.shortName;
    NameVideoFourCC(info.shortName, info.shortName, info.description);
    return info;
}

// The format code stays empty for subtitles, matched or not.
tagVIDEOAUDIOINFO GetSubtitleStreamInfo(const MediaTypeView& mt)
{
    tagVIDEOAUDIOINFO info;
    const GUID& s = mt.subtype;
    auto set = [&](const char* name, const char* text) {
        info.shortName = QString::fromLatin1(name);
        info.description = QString::fromLatin1(text);
    };
    if (s == kSubtypeAss) set("S_TEXT/ASS", "Advanced Sub Station Alpha");
    else if (s == kSubtypeAss2) set("S_TEXT/ASS2", "Advanced Sub Station Alpha 2");
    else if (s == kSubtypeSsa) set("S_TEXT/SSA", "Advanced Sub Station Alpha");
    else if (s == kSubtypeUtf8) set("S_TEXT/UTF8", "UTF-8 Plain Text");
    else if (s == kSubtypeVobSub) set("S_VOBSUB", "DVDs subtitle format");
    return info;
}
