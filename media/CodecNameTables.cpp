/*
 * Turns a stream's media type into a short name and a description, and its subtype into a file
 * extension and then a numeric file type. The three Get functions first set "Unknown" and "None"
 * and overwrite them on a match, so an unrecognised type still gets both texts. Audio goes by
 * subtype, while video starts from the format type and its block. For saving, the extension
 * functions come first, and their result is what the FileType functions take. Nothing is kept
 * between calls.
 */
#include "CodecNameTables.h"

#include <initializer_list>

using namespace MediaTables;

namespace {

// A wave format tag is compared as a GUID whose first field holds the tag, so 0x0055 is tested as
// FourCCGuid(0x0055).
bool IsWaveTag(const GUID& subtype, uint32_t tag)
{
    return subtype == FourCCGuid(tag);
}

bool IsAnyOf(const GUID& subtype, std::initializer_list<GUID> ids)
{
    for (const GUID& id : ids)
        if (subtype == id)
            return true;
    return false;
}

// Shared by the codec names and the extensions, so the two agree on what counts as MPEG-1 audio.
// Tag 0x0055 is not in it: both callers test that one separately for Layer 3.
bool IsMpeg1Audio(const GUID& s)
{
    return IsWaveTag(s, 0x0050) || IsAnyOf(s, {kSubtypeMpeg1Packet, kSubtypeMpeg1Payload, kSubtypeMpeg1Audio});
}

struct FourCCRow {
    const char* code;
    const char* description;
    const char* shortName;  // null keeps the code as the short name
};

// Codes must be in upper case: the lookup upper-cases its input but not the row, so a lower-case
// row would never match.
constexpr FourCCRow kVideoFourCCs[] = {
    {"DX50", "DivX 5.0 codec", nullptr},
    {"DIVX", "OpenDivX (DivX 4.0 and later)", nullptr},
    {"3IV2", "MPEG4-based codec 3ivx", nullptr},
    {"DIV3", "Low motion DivX MPEG-4", nullptr},
    {"DVSD", "Sony Digital Video Standard Definition", nullptr},
    {"WMV3", "Windows Media Video 9", "WMV9"},
    {"WMV1", "Windows Media Video 7", "WMV7"},
    {"WMV2", "Windows Media Video 8", "WMV8"},
    {"FLV1", "Sorenson Spark (Sorenson H.263)", "Sorenson Spark"},
    {"FLV4", "On2 TrueMotion VP6", "On2 VP6"},
    {"FSV1", "Flash Screen Video Codec", "Flash Screen Video"},
    {"XVID", "XviD MPEG-4", nullptr},
    {"CVID", "Cinepak video", nullptr},
    {"MSS2", "Windows Media Video 9 Screen", nullptr},
    {"MP42", "Microsoft MPEG-4 V2", nullptr},
    {"H263", "ITU H.263", nullptr},
    {"CRAM", "Microsoft Video 1", nullptr},
    {"MP4V", "MPEG-4 Visual", nullptr},
};

} // namespace

bool NameVideoFourCC(const QString& code, QString& shortName, QString& description)
{
    const QString upper = code.toUpper();
    for (const FourCCRow& row : kVideoFourCCs) {
        if (upper == QLatin1String(row.code)) {
            description = QString::fromLatin1(row.description);
            // Without a short name of its own the row keeps the caller's spelling: "xvid" stays
            // "xvid", while "wmv3" gives "WMV9". code may be the same object as shortName, as in
            // GetVideoCodecInfo, so it must not be read after this assignment.
            shortName = row.shortName ? QString::fromLatin1(row.shortName) : code;
            return true;
        }
    }
    return false;
}

namespace {
// Starts both texts at "Unknown" and "None"; the setter it returns gives a row's texts.
auto StartAnswer(QString& shortName, QString& description)
{
    shortName = QStringLiteral("Unknown");
    description = QStringLiteral("None");
    // The setter holds references to the caller's two strings, so it must not outlive them.
    return [&shortName, &description](const char* name, const char* text) {
        shortName = QString::fromLatin1(name);
        description = QString::fromLatin1(text);
    };
}
} // namespace

void GetAudioCodecInfo(const MediaTypeView& mt, QString& shortName, QString& description)
{
    // With no matching row these defaults stay; otherwise the first matching row wins.
    const auto set = StartAnswer(shortName, description);
    const GUID& s = mt.subtype;
    if (s == kSubtypeVorbis2) set("Vorbis2", "Vorbis2 Audio");
    else if (IsWaveTag(s, 0x2001) || s == kSubtypeDts) set("DTS", "Digital Theater System Audio");
    else if (IsWaveTag(s, 0x2000) || s == kSubtypeDolbyAc3) set("AC3", "FAST Multimedia AG DVM (Dolby AC3)");
    else if (IsWaveTag(s, 0x0055)) set("MPEG1 L-3", "MPEG-1 Layer 3");
    else if (IsMpeg1Audio(s)) set("MPEG1", "MPEG-1 Audio");
    else if (IsWaveTag(s, 0x0001)) set("PCM", "Microsoft PCM Format");
    else if (IsWaveTag(s, 0x0161)) set("WMAudio V2", "Windows Media Audio");
    else if (IsWaveTag(s, 0x0162)) set("WMAudio V9", "Windows Media Audio");
    else if (IsWaveTag(s, 0x000A)) set("WMSP1", "Windows Media Audio 9 Voice");
    else if (IsWaveTag(s, 0x0130)) set("ACELPnet", "ACELPnet");
    else if (IsWaveTag(s, 0x0163)) set("WMAudio Lossless", "WMAudio lossless");
    else if (IsAnyOf(s, {kSubtypeOggAudio, kSubtypeVorbis}) || IsWaveTag(s, 0x676F)) {
        set("Ogg Audio", "Vorbis Ogg Audio");
        // The row covers three ids; only this tag gets the suffix, giving "Vorbis Ogg Audio mode
        // 1".
        if (IsWaveTag(s, 0x676F))
            description += QLatin1String(" mode 1");
    }
    else if (s == kSubtypeDvdLpcm) set("LPCM", "Linear Pulse Code Modulated Audio");
    else if (IsWaveTag(s, 0x00FF) || IsWaveTag(s, 0x1610)) set("AAC", "Advanced Audio Coding");
    else if (IsWaveTag(s, 0xF1AC)) set("FLAC", "Free Lossless Audio Codec");
    else if (IsWaveTag(s, WAVE_FORMAT_OPUS)) set("Opus", "Opus Audio");
    else if (IsWaveTag(s, 0x0002)) set("MS-ADPCM", "Microsoft Adaptive Delta Pulse Code Modulation");
    else if (IsWaveTag(s, 0x0011)) set("Intel-ADPCM", "Intel Adaptive Delta Pulse Code Modulation");
    else if (s == FourCCGuid("ASWF")) set("ADPCM(ShockWave)", "ShockWave Adaptive Delta Pulse Code Modulation");
    else if (s == FourCCGuid("samr")) set("SAMR", "Adaptive Multi-Rate audio codec");
    else if (s == FourCCGuid("NELL")) set("Nellymoser", "Nellymoser Asao Codec");
}

void GetVideoCodecInfo(const MediaTypeView& mt, QString& shortName, QString& description)
{
    shortName = QStringLiteral("Unknown");
    description = QStringLiteral("None");

    if (mt.formattype == kFormatVideoInfo || mt.formattype == kFormatVideoInfo2) {
        BitmapHeaderFields bmi;
        // A block too short for its header names nothing rather than reading past its end.
        if (!ReadBitmapHeader(mt, &bmi))
            return;
        // Compression 0 is plain RGB and 3 is RGB with bit masks; neither is a FourCC. The biSize
        // test keeps an all-zero header from passing as RGB. Compression 0 with 24 bits reads
        // "Uncompressed Video with 24 bits per pixel".
        if ((bmi.biSize != 0 && bmi.biCompression == 0) || bmi.biCompression == 3) {
            shortName = QStringLiteral("Uncompressed");
            description = QStringLiteral("Uncompressed Video with %1 bits per pixel").arg(bmi.biBitCount);
            return;
        }
        shortName = FourCCText(bmi.biCompression);
        // A code the table does not know leaves its four characters as the short name and "None"
        // as the description.
        NameVideoFourCC(shortName, shortName, description);
        return;
    }
    if (mt.formattype == kFormatMpeg2Video) {
        // The block is only checked for its length here; the subtype alone picks the name, and one
        // outside the three groups keeps the defaults.
        if (!mt.pbFormat || mt.cbFormat < kMpeg2VideoInfoMinSize)
            return;
        if (IsAvcVideoSubtype(mt.subtype)) {
            shortName = QStringLiteral("MPEG4 AVC");
            description = QStringLiteral("MPEG4 AVC Video");
        } else if (IsMpeg1VideoSubtype(mt.subtype) || IsMpeg2VideoSubtype(mt.subtype)) {
            shortName = QStringLiteral("MPEG2");
            description = QStringLiteral("MPEG2 Video");
        }
        return;
    }
    // Here the format type and a long enough block decide; the subtype is not looked at.
    if (mt.formattype == kFormatMpegVideo && mt.pbFormat && mt.cbFormat >= kMpeg1VideoInfoMinSize) {
        shortName = QStringLiteral("MPEG-1");
        description = QStringLiteral("MPEG-1 Video");
    }
}

void GetTextFormatInfo(const MediaTypeView& mt, QString& shortName, QString& description)
{
    // PGS is the one row that needs the format type, since its subtype is GUID_NULL; a null
    // subtype with another format type stays "Unknown".
    const auto set = StartAnswer(shortName, description);
    const GUID& s = mt.subtype;
    if (s == kSubtypeUtf8) set("UTF8", "UTF-8 Plain Text");
    else if (s == kSubtypeSsa) set("SSA", "Advanced Sub Station Alpha");
    else if (s == kSubtypeAss) set("ASS", "Advanced Sub Station Alpha");
    else if (s == kSubtypeAss2) set("ASS2", "Advanced Sub Station Alpha 2");
    else if (s == kSubtypeUsf) set("USF", "UTF-8 Plain Text");
    else if (s == kSubtypeVobSub) set("VOBSUB", "DVDs subtitle format");
    else if (s == GUID_NULL && mt.formattype == kFormatSubtitleInfo) set("PGS", "Presentation Grapic Stream Subtitle");
    else if (s == kSubtypeGpsXblb) set("GPS", "BlueSonic Extra Data");
    else if (s == kSubtypeGpsBlueSonicF003) set("GPS", "BlueSonicF003 GPS Data");
    else if (s == kSubtypeGpsCambox) set("GPS", "CAMBOX GPS Data");
    else if (s == kSubtypeGpsAmbarella) set("GPS", "Ambarella GPS Data");
    else if (s == kSubtypeGpsCdr835) set("GPS", "CDR835 GPS Data");
    else if (s == kSubtypeGpsCdr840) set("GPS", "CDR840 GPS Data");
}

QString AudioExtensionForSubtype(const GUID& s)
{
    // Null gives an empty extension, unlike an unlisted subtype, which falls through to ".wav" at
    // the end.
    if (s == GUID_NULL) return QString();
    // The media graph names DTS by its wave format tag, as row 2 of the codec names does.
    if (s == kSubtypeDts || IsWaveTag(s, 0x2001)) return QStringLiteral(".dts");
    if (IsWaveTag(s, 0x2000) || IsAnyOf(s, {kSubtypeDolbyAc3, kSubtypeAc3Alt})) return QStringLiteral(".ac3");
    if (IsWaveTag(s, 0x00FF) || IsWaveTag(s, 0x1610)) return QStringLiteral(".aac");
    if (IsWaveTag(s, 0x0055)) return QStringLiteral(".mp3");
    if (IsMpeg1Audio(s)) return QStringLiteral(".mp1");
    // 0x0160, the first Windows Media Audio, goes out in its own container as well.
    if (IsWaveTag(s, 0x0160) || IsWaveTag(s, 0x0161) || IsWaveTag(s, 0x0162) || IsWaveTag(s, 0x000A) || IsWaveTag(s, 0x0163))
        return QStringLiteral(".wma");
    if (IsAnyOf(s, {kSubtypeOggAudio, kSubtypeVorbis, kSubtypeVorbis2}) || IsWaveTag(s, 0x676F) || IsWaveTag(s, WAVE_FORMAT_OPUS))
        return QStringLiteral(".webm");
    return QStringLiteral(".wav");
}

// Matches the exact lower-case text with its dot. Tag 0x0050 gives ".mp1" above and so 3 here;
// ".dts", ".ac3", ".aac" and an empty string end at 13.
int32_t FileTypeForAudioExtension(const QString& extension)
{
    if (extension == QLatin1String(".wma")) return 2;
    if (extension == QLatin1String(".mp3") || extension == QLatin1String(".mp1")) return 3;
    if (extension == QLatin1String(".wav")) return 9;
    if (extension == QLatin1String(".webm")) return 11;
    return 13;
}

QString SubtitleExtensionForSubtype(const GUID& s)
{
    // A null subtype is also how PGS arrives; it gets ".txt" here, not the empty text the audio
    // version returns.
    if (s == GUID_NULL) return QStringLiteral(".txt");
    if (IsAnyOf(s, {kSubtypeGpsCambox, kSubtypeGpsAmbarella, kSubtypeGpsCdr835})) return QStringLiteral(".gps");
    if (IsAnyOf(s, {kSubtypeSsa, kSubtypeAss, kSubtypeAss2})) return QStringLiteral(".ass");
    if (s == kSubtypeUtf8) return QStringLiteral(".srt");
    return QStringLiteral(".txt");
}

// ".txt" has no row and takes the default 13, the same value the audio version falls back to.
int32_t FileTypeForSubtitleExtension(const QString& extension)
{
    if (extension == QLatin1String(".ass")) return 16;
    if (extension == QLatin1String(".srt")) return 15;
    if (extension == QLatin1String(".gps")) return 17;
    return 13;
}
