/*
 * Checks the tables that turn a stream's media type into names, format codes and file extensions.
 * Rows of expected values go through two lookups side by side, one for the analysis and one for
 * the player, which often agree but have their own wording and fallbacks. Video rows carry a
 * format block built by hand, so that short and missing blocks and different header offsets are
 * covered, while audio and text rows are looked up without one. Plain tests cover the extensions
 * with their file types, and a media type struct unrelated to the tables' own view.
 */
#include <gtest/gtest.h>

#include "media/CodecNameTables.h"
#include "player/VideoAudioInfo.h"

using namespace MediaTables;

namespace {

// A format block laid out as the platform packs it, with the bitmap header at its offset.
struct Block {
    std::vector<BYTE> bytes;
    // The view borrows the bytes, so it is valid as long as this block lives and its vector is not
    // resized. An empty block gives size 0 and a null pointer, like a media type without a format
    // block.
    MediaTypeView View(const GUID& subtype, const GUID& formattype) const
    {
        return MediaTypeView {kMediaTypeVideo, subtype, formattype, static_cast<uint32_t>(bytes.size()),
                              bytes.empty() ? nullptr : bytes.data()};
    }
};

Block VideoBlock(uint32_t size, uint32_t bmiOffset, uint32_t biSize, uint16_t bitCount, uint32_t compression)
{
    Block b;
    // Bytes not set below stay zero, among them the width, height and planes of the bitmap header,
    // so an expected name cannot depend on them.
    b.bytes.assign(size, 0);
    // Writes the low byte first, as the platform stores it, and stops at the end of the block, so
    // a header cut off by a small size is written as far as it fits.
    auto put32 = [&](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4 && at + i < size; ++i)
            b.bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    put32(bmiOffset, biSize);
    // The bit count lies 14 bytes into the bitmap header and the compression 16. With size 88 and
    // offset 48 they land at 62 and 64. With size 60 the test 48 + 16 <= 60 fails and the bit
    // count is left out; put32 then drops the compression too, while the header size at 48 still
    // fits.
    if (bmiOffset + 16 <= size) {
        b.bytes[bmiOffset + 14] = static_cast<BYTE>(bitCount);
        b.bytes[bmiOffset + 15] = static_cast<BYTE>(bitCount >> 8);
    }
    put32(bmiOffset + 16, compression);
    return b;
}

MediaTypeView Audio(const GUID& subtype)
{
    // Size 0 and no block: the audio names have to come from the subtype.
    return MediaTypeView {kMediaTypeAudio, subtype, kFormatWaveFormatEx, 0, nullptr};
}

} // namespace

// ---- Audio ----

struct AudioRow {
    const char* name;
    GUID subtype;
    const char* shortName;
    const char* description;      // analysis table
    // Kept apart from the analysis names because the tables differ in places: for tag 0x0161 the
    // analysis says WMAudio V2 and the player WMAudio V7/8.
    const char* playerShortName;
    const char* playerDescription;
    // Not a plain print of the row's own tag: 0x1610 gives 0x00ff_AAC, and the DTS GUID gives the
    // same 0x2001_DTS as tag 0x2001.
    const char* formatCode;
    // The unknown tag 0x1234 falls back to .wav, but a null subtype gives no extension at all, so
    // a caller must be ready for an empty string.
    const char* extension;
};

class AudioNames : public ::testing::TestWithParam<AudioRow> {};

TEST_P(AudioNames, AnalysisAndPlayerTables)
{
    const AudioRow& row = GetParam();
    QString shortName, description;
    GetAudioCodecInfo(Audio(row.subtype), shortName, description);
    EXPECT_EQ(shortName, QString(row.shortName));
    EXPECT_EQ(description, QString(row.description));
    const tagVIDEOAUDIOINFO info = GetAudioStreamInfo(row.subtype);
    EXPECT_EQ(info.shortName, QString(row.playerShortName));
    EXPECT_EQ(info.description, QString(row.playerDescription));
    EXPECT_EQ(info.formatCode, QString(row.formatCode));
    // The lookup is given nothing but a subtype, which says nothing of the language, so the field
    // has to stay empty.
    EXPECT_TRUE(info.language.isEmpty());
    EXPECT_EQ(AudioExtensionForSubtype(row.subtype), QString(row.extension));
}

// The row's name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, AudioNames, ::testing::Values(
    AudioRow {"vorbis_mode1", FourCCGuid(0x676F), "Ogg Audio", "Vorbis Ogg Audio mode 1", "Ogg Audio",
              "Vorbis Ogg Audio mode 1", "0x676f_OGGm1", ".webm"},
    AudioRow {"vorbis_guid", kSubtypeVorbis, "Ogg Audio", "Vorbis Ogg Audio", "Ogg Audio", "Vorbis Ogg Audio", "OGG", ".webm"},
    AudioRow {"vorbis2", kSubtypeVorbis2, "Vorbis2", "Vorbis2 Audio", "Vorbis2", "Vorbis2 Audio", "Vorbis2", ".webm"},
    AudioRow {"dts_guid", kSubtypeDts, "DTS", "Digital Theater System Audio", "DTS", "Digital Theater System Audio",
              "0x2001_DTS", ".dts"},
    // The media graph names DTS by its tag: saved alone it is DTS, as its name says.
    AudioRow {"dts_tag", FourCCGuid(0x2001), "DTS", "Digital Theater System Audio", "DTS",
              "Digital Theater System Audio", "0x2001_DTS", ".dts"},
    AudioRow {"ac3_tag", FourCCGuid(0x2000), "AC3", "FAST Multimedia AG DVM (Dolby AC3)", "AC3",
              "FAST Multimedia AG DVM (Dolby AC3)", "0x2000_AC3", ".ac3"},
    AudioRow {"mp3", FourCCGuid(0x0055), "MPEG1 L-3", "MPEG-1 Layer 3", "MPEG1 L-3", "MPEG-1 Layer 3", "0x0055_MP3", ".mp3"},
    AudioRow {"mpeg1_payload", kSubtypeMpeg1Payload, "MPEG1", "MPEG-1 Audio", "MPEG1", "MPEG-1 Audio", "0x0050_MPA", ".mp1"},
    AudioRow {"pcm", FourCCGuid(0x0001), "PCM", "Microsoft PCM Format", "PCM", "Microsoft Pulse-Code modulation",
              "0x0001_PCM", ".wav"},
    AudioRow {"wma2", FourCCGuid(0x0161), "WMAudio V2", "Windows Media Audio", "WMAudio V7/8", "Windows Media Audio",
              "0x0161_WMA78", ".wma"},
    AudioRow {"wma_voice", FourCCGuid(0x000A), "WMSP1", "Windows Media Audio 9 Voice", "WMSP1",
              "Windows Media Audio 9 Voice", "0x000a_WMSP1", ".wma"},
    AudioRow {"lpcm", kSubtypeDvdLpcm, "LPCM", "Linear Pulse Code Modulated Audio", "LPCM",
              "Linear Pulse Code Modulated Audio", "LPCM", ".wav"},
    AudioRow {"aac_1610", FourCCGuid(0x1610), "AAC", "Advanced Audio Coding", "AAC", "Advanced Audio Coding", "0x00ff_AAC", ".aac"},
    AudioRow {"samr", FourCCGuid("samr"), "SAMR", "Adaptive Multi-Rate audio codec", "SAMR",
              "Adaptive Multi-Rate audio codec", "SAMR", ".wav"},
    AudioRow {"nelly", FourCCGuid("NELL"), "Nellymoser", "Nellymoser Asao Codec", "Nellymoser", "Nellymoser Asao Codec",
              "NELL", ".wav"},
    AudioRow {"opus", FourCCGuid(WAVE_FORMAT_OPUS), "Opus", "Opus Audio", "Opus", "Opus Audio", "0x704f_OPUS", ".webm"},
    AudioRow {"unknown", FourCCGuid(0x1234), "Unknown", "None", "Unknown", "Unknown", "Unknown", ".wav"},
    AudioRow {"null_subtype", GUID_NULL, "Unknown", "None", "Unknown", "Unknown", "Unknown", ""}),
    [](const ::testing::TestParamInfo<AudioRow>& info) { return std::string(info.param.name); });

TEST(Tables, FileTypesForExtensionsAreExact)
{
    EXPECT_EQ(FileTypeForAudioExtension(".wma"), 2);
    EXPECT_EQ(FileTypeForAudioExtension(".mp3"), 3);
    EXPECT_EQ(FileTypeForAudioExtension(".mp1"), 3);
    // Extensions are compared with their case: .mp3 gives 3, but .MP3 gives 13, the same as .ac3
    // below. A caller has to pass the lower case form to get the specific type.
    EXPECT_EQ(FileTypeForAudioExtension(".MP3"), 13);
    EXPECT_EQ(FileTypeForAudioExtension(".wav"), 9);
    EXPECT_EQ(FileTypeForAudioExtension(".webm"), 11);
    EXPECT_EQ(FileTypeForAudioExtension(".ac3"), 13);
    EXPECT_EQ(FileTypeForSubtitleExtension(".ass"), 16);
    EXPECT_EQ(FileTypeForSubtitleExtension(".srt"), 15);
    EXPECT_EQ(FileTypeForSubtitleExtension(".gps"), 17);
    // Subtitle extensions follow the same rule: .srt gives 15 and .SRT gives 13.
    EXPECT_EQ(FileTypeForSubtitleExtension(".SRT"), 13);
    EXPECT_EQ(SubtitleExtensionForSubtype(GUID_NULL), QString(".txt"));
    EXPECT_EQ(SubtitleExtensionForSubtype(kSubtypeGpsAmbarella), QString(".gps"));
    // Not all GPS data is saved as .gps: the Ambarella subtype is, while this one gets .txt, as do
    // a null subtype and VobSub.
    EXPECT_EQ(SubtitleExtensionForSubtype(kSubtypeGpsCdr840), QString(".txt"));
    EXPECT_EQ(SubtitleExtensionForSubtype(kSubtypeAss2), QString(".ass"));
    EXPECT_EQ(SubtitleExtensionForSubtype(kSubtypeUtf8), QString(".srt"));
    EXPECT_EQ(SubtitleExtensionForSubtype(kSubtypeVobSub), QString(".txt"));
}

// ---- Video ----

struct VideoRow {
    const char* name;
    GUID subtype;
    // Tells the layout of the block and so where its bitmap header starts: 48 bytes in for
    // kFormatVideoInfo and kFormatMpegVideo, 72 for kFormatVideoInfo2 and kFormatMpeg2Video. A new
    // row has to pass the matching offset to VideoBlock.
    GUID formattype;
    // Held by value, so the bytes live as long as the row and the view made from it stays valid
    // through the test.
    Block block;
    // The analysis answers Unknown and None when the block is missing, too short or of a format
    // type that is not video.
    const char* shortName;
    const char* description;
    // The player still goes by the subtype when the block is of no use: DX50 in a 60-byte block is
    // described as DivX 5.0 codec, where the analysis names nothing.
    const char* playerShortName;
    const char* playerDescription;
    // Follows the subtype and not the format type: kSubtypeMpeg1Payload in an MPEG-2 block is
    // named MPEG2 but keeps the code MPEG1. A lower case tag stays in lower case, as wmv3 does;
    // the two uncompressed rows have the code Unknown.
    const char* formatCode;
};

class VideoNames : public ::testing::TestWithParam<VideoRow> {};

TEST_P(VideoNames, AnalysisAndPlayerTables)
{
    const VideoRow& row = GetParam();
    const MediaTypeView mt = row.block.View(row.subtype, row.formattype);
    QString shortName, description;
    GetVideoCodecInfo(mt, shortName, description);
    EXPECT_EQ(shortName, QString(row.shortName));
    EXPECT_EQ(description, QString(row.description));
    const tagVIDEOAUDIOINFO info = GetVideoStreamInfo(mt);
    EXPECT_EQ(info.shortName, QString(row.playerShortName));
    EXPECT_EQ(info.description, QString(row.playerDescription));
    EXPECT_EQ(info.formatCode, QString(row.formatCode));
}

// The lower case spelling goes into both the subtype and the compression of its rows. wmv3 is
// still named WMV9 and xvid keeps its spelling as the short name, while h264 in a plain video info
// block gets its bare code and no description.
const uint32_t kXvid = FourCCValue("xvid");
const uint32_t kWmv3 = FourCCValue("wmv3");
const uint32_t kH264 = FourCCValue("h264");

// The block sizes lie at the limits of the layouts: 88 is 48 plus a 40-byte bitmap header, and 112
// is 72 plus 40. For MPEG-2, 136 bytes are enough and 120 are not; for MPEG-1, 104 are enough and
// 100 are not, although the bitmap header itself fits in all four. In the first two rows
// compression 0 and 3 both count as uncompressed, and the bit count goes into the description.
INSTANTIATE_TEST_SUITE_P(Tables, VideoNames, ::testing::Values(
    VideoRow {"rgb24", FourCCGuid(0xE436EB7D), kFormatVideoInfo, VideoBlock(88, 48, 40, 24, 0), "Uncompressed",
              "Uncompressed Video with 24 bits per pixel", "Uncompressed", "Uncompressed Video with 24 bits per pixel", "Unknown"},
    VideoRow {"bitfields_in_videoinfo2", FourCCGuid(0xE436EB7E), kFormatVideoInfo2, VideoBlock(112, 72, 40, 16, 3),
              "Uncompressed", "Uncompressed Video with 16 bits per pixel", "Uncompressed",
              "Uncompressed Video with 16 bits per pixel", "Unknown"},
    VideoRow {"wmv3_lower_case", FourCCGuid(kWmv3), kFormatVideoInfo, VideoBlock(88, 48, 40, 24, kWmv3), "WMV9",
              "Windows Media Video 9", "WMV9", "Windows Media Video 9", "wmv3"},
    VideoRow {"xvid_lower_case", FourCCGuid(kXvid), kFormatVideoInfo, VideoBlock(88, 48, 40, 24, kXvid), "xvid",
              "XviD MPEG-4", "xvid", "XviD MPEG-4", "xvid"},
    VideoRow {"h264_in_videoinfo", FourCCGuid(kH264), kFormatVideoInfo, VideoBlock(88, 48, 40, 24, kH264), "h264",
              "None", "h264", "Unknown", "h264"},
    VideoRow {"avc_in_mpeg2video", FourCCGuid("AVC1"), kFormatMpeg2Video, VideoBlock(136, 72, 40, 24, 0), "MPEG4 AVC",
              "MPEG4 AVC Video", "MPEG4 AVC", "MPEG4 AVC Video", "AVC1"},
    VideoRow {"avc_guid_in_mpeg2video", kSubtypeH264, kFormatMpeg2Video, VideoBlock(150, 72, 40, 24, 0), "MPEG4 AVC",
              "MPEG4 AVC Video", "MPEG4 AVC", "MPEG4 AVC Video", "AVC"},
    // Shorter than MPEG2VIDEOINFO: the analysis names nothing, the player falls back to the code.
    VideoRow {"avc_in_short_mpeg2video", FourCCGuid(kH264), kFormatMpeg2Video, VideoBlock(120, 72, 40, 24, kH264),
              "Unknown", "None", "h264", "Unknown", "h264"},
    VideoRow {"mpeg2_in_mpeg2video", kSubtypeMpeg2Video, kFormatMpeg2Video, VideoBlock(136, 72, 40, 24, 0), "MPEG2",
              "MPEG2 Video", "MPEG2", "MPEG2 Video", "MPEG2"},
    VideoRow {"mpeg1_payload_in_mpeg2video", kSubtypeMpeg1Payload, kFormatMpeg2Video, VideoBlock(136, 72, 40, 24, 0),
              "MPEG2", "MPEG2 Video", "MPEG2", "MPEG2 Video", "MPEG1"},
    VideoRow {"mpeg1video", kSubtypeMpeg1Payload, kFormatMpegVideo, VideoBlock(104, 48, 40, 24, 0), "MPEG-1",
              "MPEG-1 Video", "MPEG-1", "MPEG-1 Video", "MPEG1"},
    VideoRow {"short_mpeg1video", FourCCGuid("MPG1"), kFormatMpegVideo, VideoBlock(100, 48, 40, 24, 0), "Unknown",
              "None", "MPG1", "Unknown", "MPG1"},
    // A block too short for its bitmap header is never read past its end.
    VideoRow {"videoinfo_too_short", FourCCGuid("DX50"), kFormatVideoInfo, VideoBlock(60, 48, 40, 24, 0), "Unknown",
              "None", "DX50", "DivX 5.0 codec", "DX50"},
    VideoRow {"no_block", FourCCGuid("FLV1"), kFormatVideoInfo, Block {}, "Unknown", "None", "Sorenson Spark",
              "Sorenson Spark (Sorenson H.263)", "FLV1"},
    VideoRow {"other_format_type", FourCCGuid("CVID"), kFormatWaveFormatEx, VideoBlock(88, 48, 40, 24, 0), "Unknown",
              "None", "CVID", "Cinepak video", "CVID"}),
    [](const ::testing::TestParamInfo<VideoRow>& info) { return std::string(info.param.name); });

// ---- Text ----

struct TextRow {
    const char* name;
    GUID subtype;
    // Decides where the subtype is null: kFormatSubtitleInfo then gives PGS, while
    // kFormatVideoInfo gives Unknown.
    GUID formattype;
    const char* shortName;
    const char* description;
    // The player has longer names, such as S_TEXT/UTF8 where the analysis says UTF8, and answers
    // Unknown for USF, PGS and the GPS rows, which the analysis can name.
    const char* playerShortName;
    const char* playerDescription;
};

class TextNames : public ::testing::TestWithParam<TextRow> {};

TEST_P(TextNames, AnalysisAndPlayerTables)
{
    const TextRow& row = GetParam();
    // Without a format block, the names have to come from the subtype and the format type.
    const MediaTypeView mt {kMediaTypeSubtitle, row.subtype, row.formattype, 0, nullptr};
    QString shortName, description;
    GetTextFormatInfo(mt, shortName, description);
    EXPECT_EQ(shortName, QString(row.shortName));
    EXPECT_EQ(description, QString(row.description));
    const tagVIDEOAUDIOINFO info = GetSubtitleStreamInfo(mt);
    EXPECT_EQ(info.shortName, QString(row.playerShortName));
    EXPECT_EQ(info.description, QString(row.playerDescription));
    // Subtitles get no format code at all, where audio and video without a known one get Unknown.
    EXPECT_TRUE(info.formatCode.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tables, TextNames, ::testing::Values(
    TextRow {"utf8", kSubtypeUtf8, GUID_NULL, "UTF8", "UTF-8 Plain Text", "S_TEXT/UTF8", "UTF-8 Plain Text"},
    TextRow {"ssa", kSubtypeSsa, GUID_NULL, "SSA", "Advanced Sub Station Alpha", "S_TEXT/SSA", "Advanced Sub Station Alpha"},
    TextRow {"ass2", kSubtypeAss2, GUID_NULL, "ASS2", "Advanced Sub Station Alpha 2", "S_TEXT/ASS2",
             "Advanced Sub Station Alpha 2"},
    TextRow {"usf", kSubtypeUsf, GUID_NULL, "USF", "UTF-8 Plain Text", "Unknown", "Unknown"},
    TextRow {"vobsub", kSubtypeVobSub, GUID_NULL, "VOBSUB", "DVDs subtitle format", "S_VOBSUB", "DVDs subtitle format"},
    TextRow {"pgs", GUID_NULL, kFormatSubtitleInfo, "PGS", "Presentation Grapic Stream Subtitle", "Unknown", "Unknown"},
    TextRow {"null_other_format", GUID_NULL, kFormatVideoInfo, "Unknown", "None", "Unknown", "Unknown"},
    TextRow {"gps_xblb", FourCCGuid("XBLB"), GUID_NULL, "GPS", "BlueSonic Extra Data", "Unknown", "Unknown"},
    TextRow {"gps_cdr840", kSubtypeGpsCdr840, GUID_NULL, "GPS", "CDR840 GPS Data", "Unknown", "Unknown"}),
    [](const ::testing::TestParamInfo<TextRow>& info) { return std::string(info.param.name); });

// The tables take the graph's media-type struct as it is.
TEST(Tables, AnyMediaTypeStructWithThePlatformFields)
{
    // Has the field names of the platform's media type but no relation to MediaTypeView, so the
    // lookups must take it by its fields. The third initialiser, 0, is for bFixedSizeSamples;
    // cbFormat and pbFormat keep their defaults until they are set below.
    struct FakeMediaType {
        GUID majortype, subtype;
        int32_t bFixedSizeSamples = 0;
        GUID formattype;
        uint32_t cbFormat = 0;
        BYTE* pbFormat = nullptr;
    } mt {kMediaTypeVideo, FourCCGuid("WMV2"), 0, kFormatVideoInfo};
    Block block = VideoBlock(88, 48, 40, 24, FourCCValue("WMV2"));
    // Has to match the real size of the block, since it tells the lookups how many bytes they may
    // read.
    mt.cbFormat = 88;
    // The struct borrows these bytes, so block must stay alive and unchanged in size until both
    // lookups are done.
    mt.pbFormat = block.bytes.data();
    QString shortName, description;
    GetVideoCodecInfo(mt, shortName, description);
    // The number in the tag is not the one in the name: WMV2 stands for Windows Media Video 8 in
    // both tables.
    EXPECT_EQ(shortName, QString("WMV8"));
    EXPECT_EQ(GetVideoStreamInfo(mt).description, QString("Windows Media Video 8"));
}
