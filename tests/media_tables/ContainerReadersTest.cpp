/*
 * Checks the ASF, AVI, MPEG audio and GAB2 subtitle readers, mostly on inputs built byte by byte
 * in memory, and for the first three also on fixture files compared with ffprobe. Small builders
 * nest to form a container: child objects go into an ASF header, chunks into lists, and lists into
 * a RIFF form. ReadAsf and ReadAvi run a reader over such bytes and gather its answers in one
 * struct, which a parameterised test compares with its table row. Several builders accept a false
 * size, so a row can misstate a length. The last test covers the property page call.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <cmath>

#include "Fixtures.h"
#include "TestSupport.h"
#include "media/AsfObjectReader.h"
#include "media/AviHeaderReader.h"
#include "media/ParseFrame.h"
#include "media/CodecGuids.h"
#include "media/SubtitleStreamReader.h"

namespace {

// The first three GUID fields are stored low byte first and Data4 is copied as it stands. That is
// the layout of a GUID in an ASF file, so the result does not depend on the byte order of the
// host.
void PutGuid(QByteArray& out, const GUID& g)
{
    PutLe32(out, g.Data1);
    PutLe16(out, g.Data2);
    PutLe16(out, g.Data3);
    out.append(reinterpret_cast<const char*>(g.Data4), 8);
}

// Filler child id. It only has to differ from the File Properties id, so that a lookup must step
// over it.
constexpr GUID kOtherObject {0x86D15240, 0x311D, 0x11D0, {0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};

// Builds a 24-byte object header (16 for the id, 8 for the size) followed by dataSize filler
// bytes. The size field counts the header too: 10 data bytes give 34. A declaredSize other than 0
// replaces only the field, not the number of bytes written; 0 means the true size, so this helper
// cannot declare a size of zero.
QByteArray AsfChild(const GUID& id, uint32_t dataSize, uint64_t declaredSize = 0)
{
    QByteArray out;
    PutGuid(out, id);
    PutLe64(out, declaredSize ? declaredSize : 24 + dataSize);
    out.append(QByteArray(static_cast<qsizetype>(dataSize), '\x5A'));
    return out;
}

// Writes the 30-byte header object (16 id, 8 size, 4 child count, 2 fixed bytes) and then the
// children, so the first child starts at offset 30. The size field covers header and children
// together. A count of UINT32_MAX writes the real number of children.
QByteArray AsfFile(const QList<QByteArray>& children, uint32_t count = UINT32_MAX)
{
    QByteArray body;
    for (const QByteArray& c : children)
        body += c;
    QByteArray out;
    PutGuid(out, ASF_Header_Object);
    PutLe64(out, 30 + static_cast<uint64_t>(body.size()));
    PutLe32(out, count == UINT32_MAX ? static_cast<uint32_t>(children.size()) : count);
    out.append('\x01');
    out.append('\x02');
    return out + body;
}

struct AsfOutcome {
    HRESULT open;
    bool isAsf;
    uint64_t propertiesOffset;
};

// Takes the bytes by value because QBuffer needs a non-const QByteArray that outlives the reader.
// The open result starts as E_UNEXPECTED, a value no row expects, so a constructor that never
// reported a result would show up. The lookup runs even when opening failed, since some rows
// expect an offset together with E_FAIL.
AsfOutcome ReadAsf(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    AsfOutcome outcome {E_UNEXPECTED, false, 0};
    AsfObjectReader reader(&buffer, &outcome.open);
    reader.IsAsf(&outcome.isAsf);
    uint32_t size = 0;
    outcome.propertiesOffset = reader.FindHeaderObject(ASF_File_Properties_Object, &size);
    return outcome;
}

} // namespace

// ---- ASF ----

struct AsfRow {
    const char* name;
    QByteArray bytes;
    HRESULT open;
    bool isAsf;
    // Offset from the start of the file, or 0 for not found. Zero cannot be a real position,
    // because children start at 30 at the earliest.
    uint64_t propertiesOffset;
};

class AsfHeaders : public ::testing::TestWithParam<AsfRow> {};

TEST_P(AsfHeaders, OpenAndLookup)
{
    const AsfRow& row = GetParam();
    const AsfOutcome outcome = ReadAsf(row.bytes);
    EXPECT_EQ(outcome.open, row.open);
    EXPECT_EQ(outcome.isAsf, row.isAsf);
    EXPECT_EQ(outcome.propertiesOffset, row.propertiesOffset);
}

// In the second row the File Properties object lies behind a 34-byte child, so it is found at 30 +
// 34 = 64. The two rows with E_FAIL and offset 30 show that opening and lookup are judged
// separately: the object is located by its id although its size makes the open fail. When a bad
// child size ends the walk early, the open still succeeds and the File Properties object behind it
// goes unfound.
INSTANTIATE_TEST_SUITE_P(Asf, AsfHeaders, ::testing::Values(
    AsfRow {"no_file_properties_opens", AsfFile({AsfChild(kOtherObject, 10)}), S_OK, true, 0},
    AsfRow {"file_properties_after_another_object",
            AsfFile({AsfChild(kOtherObject, 10), AsfChild(ASF_File_Properties_Object, 80)}), S_OK, true, 64},
    AsfRow {"file_properties_shorter_than_its_fields",
            AsfFile({AsfChild(ASF_File_Properties_Object, 20)}), E_FAIL, true, 30},
    AsfRow {"file_properties_size_past_the_end",
            AsfFile({AsfChild(ASF_File_Properties_Object, 80, 0xFFFFFFF0ull)}), E_FAIL, true, 30},
    // A child smaller than its own header would walk backwards; the walk stops instead.
    AsfRow {"child_size_below_24",
            AsfFile({AsfChild(kOtherObject, 10, 8), AsfChild(ASF_File_Properties_Object, 80)}), S_OK, true, 0},
    AsfRow {"child_size_past_the_end",
            AsfFile({AsfChild(kOtherObject, 10, 1ull << 40), AsfChild(ASF_File_Properties_Object, 80)}), S_OK, true, 0},
    AsfRow {"object_count_far_above_what_is_present", AsfFile({AsfChild(kOtherObject, 10)}, 0xFFFFFFFFu), S_OK, true, 0},
    AsfRow {"not_asf", QByteArray(64, 'x'), E_FAIL, false, 0},
    AsfRow {"shorter_than_the_header", AsfFile({}).left(29), E_FAIL, false, 0},
    AsfRow {"empty", QByteArray(), E_FAIL, false, 0}),
    [](const ::testing::TestParamInfo<AsfRow>& info) { return std::string(info.param.name); });

TEST(Asf, ShortFileAnswersIsAsfWithFailure)
{
    QByteArray bytes = AsfFile({}).left(29);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    HRESULT hr = S_OK;
    AsfObjectReader reader(&buffer, &hr);
    // Starts as true so that the check below passes only if the reader writes false despite
    // returning a failure. The 29 bytes are one short of the header object.
    bool isAsf = true;
    EXPECT_EQ(reader.IsAsf(&isAsf), E_FAIL);
    EXPECT_FALSE(isAsf);
}

TEST(Asf, MissingFileReportsTheOpenError)
{
    QTemporaryDir dir;
    HRESULT hr = S_OK;
    AsfObjectReader reader(dir.path() + "/missing.wmv", &hr);
    // A missing file in an existing folder and a missing folder must give different Win32 codes;
    // the second reader below covers the folder case and reuses hr.
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    bool isAsf = true;
    EXPECT_EQ(reader.IsAsf(&isAsf), E_FAIL);
    // With no open file the lookup answers 0 and has to cope with a null size pointer.
    EXPECT_EQ(reader.FindHeaderObject(ASF_File_Properties_Object, nullptr), 0u);
    AsfObjectReader inMissingFolder(dir.path() + "/no/such/folder.wmv", &hr);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

TEST(Asf, FixtureFilePropertiesAgreeWithTheFileAndFfprobe)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("asf_wmv2_wmav2.wmv"));
    const QString path = FixturePath(QStringLiteral("asf_wmv2_wmav2.wmv"));
    HRESULT hr = E_UNEXPECTED;
    AsfObjectReader reader(path, &hr);
    ASSERT_EQ(hr, S_OK);
    bool isAsf = false;
    EXPECT_EQ(reader.IsAsf(&isAsf), S_OK);
    EXPECT_TRUE(isAsf);
    uint32_t size = 0;
    const uint64_t offset = reader.FindHeaderObject(ASF_File_Properties_Object, &size);
    ASSERT_GT(offset, 0u);
    // The size includes the object's own 24-byte header: 24 + 80 bytes of fields.
    EXPECT_EQ(size, 104u);

    // File Properties: id (16), size (8), file id (16), file size (8), creation (8), packets (8),
    // play duration (8, 100 ns), send duration (8), preroll (8, ms).
    const QByteArray bytes = ReadWholeFile(path);
    // Guards the raw pointer reads below, which have no bounds checks of their own.
    ASSERT_GE(static_cast<uint64_t>(bytes.size()), offset + size);
    const BYTE* object = reinterpret_cast<const BYTE*>(bytes.constData()) + offset;
    // Builds the value from the highest byte down, so neither host byte order nor the alignment of
    // the pointer matters.
    auto le64 = [](const BYTE* p) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    };
    // The file size field sits at 16 + 8 + 16 = 40. This check needs no ffprobe, so it stands
    // before the skip.
    EXPECT_EQ(le64(object + 40), static_cast<uint64_t>(bytes.size()));
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe missing";
    const double probed = ProbeFormat(path, QStringLiteral("duration")).value(QStringLiteral("duration")).toDouble();
    // Play duration includes the preroll, so the preroll is subtracted before comparing. The units
    // differ: milliseconds are divided by 1000 and 100 ns ticks by 1e7, both giving seconds.
    const double preroll = le64(object + 80) / 1000.0;
    const double play = le64(object + 64) / 1e7 - preroll;
    EXPECT_NEAR(play, probed, 0.2);
}

// ---- MPEG audio frames ----

struct HeaderRow {
    const char* name;
    uint32_t header;
    int valid;
    // Compared only for valid headers; the invalid rows carry 0 as a placeholder.
    int32_t samples;
};

class MpaHeaders : public ::testing::TestWithParam<HeaderRow> {};

TEST_P(MpaHeaders, ValidityAndSamples)
{
    CParseFrame frame(GetParam().header);
    EXPECT_EQ(frame.IsValidHeader(), GetParam().valid);
    if (GetParam().valid) {
        EXPECT_EQ(frame.GetSamplesPerFrame(), GetParam().samples);
    }
}

// The header is written with its first file byte on top. Apart from free_format, each rejected row
// changes a single field of the valid 0xFFFB9064. For example, 0x90 becomes 0x9C to set both
// sample rate bits, and 0xFFDB clears the last of the eleven sync bits. Keeping to one change per
// row shows which check did the rejecting.
INSTANTIATE_TEST_SUITE_P(Mpa, MpaHeaders, ::testing::Values(
    HeaderRow {"mpeg1_layer3", 0xFFFB9064u, 1, 1152},
    HeaderRow {"mpeg1_layer2", 0xFFFD9004u, 1, 1152},
    HeaderRow {"mpeg1_layer1", 0xFFFF9004u, 1, 384},
    HeaderRow {"mpeg2_layer3", 0xFFF39004u, 1, 576},
    HeaderRow {"mpeg25_layer3", 0xFFE39004u, 1, 576},
    HeaderRow {"free_format", 0xFFE20800u, 0, 0},
    HeaderRow {"bit_rate_index_15", 0xFFFBF064u, 0, 0},
    HeaderRow {"reserved_version", 0xFFEB9064u, 0, 0},
    HeaderRow {"reserved_layer", 0xFFF99064u, 0, 0},
    HeaderRow {"reserved_sample_rate", 0xFFFB9C64u, 0, 0},
    HeaderRow {"reserved_emphasis", 0xFFFB9066u, 0, 0},
    HeaderRow {"sync_short_by_one_bit", 0xFFDB9064u, 0, 0}),
    [](const ::testing::TestParamInfo<HeaderRow>& info) { return std::string(info.param.name); });

// Two junk bytes precede the header FF FB 90 64, so the frame is expected at offset 2. The buffer
// ends long before the 417 bytes of the frame, which shows that only the four header bytes have to
// be present.
TEST(Mpa, FindFrameFillsTheFrameFacts)
{
    const BYTE bytes[] = {0x00, 0x12, 0xFF, 0xFB, 0x90, 0x64, 0x00, 0x00};
    CParseFrame frame;
    tagMPAFRAMEINFO info;
    frame.FindFrame(info, bytes, sizeof bytes, 0, tagMPAFRAMEINFO {});
    EXPECT_EQ(info.offset, 2);
    EXPECT_EQ(info.samplesPerFrame, 1152);
    EXPECT_EQ(info.channelMode, 1);
    // 144 * 128000 / 44100 is 417.96, rounded down because the padding bit is clear.
    EXPECT_EQ(info.frameLength, 417);
    EXPECT_EQ(info.bitRate, 128000);
    EXPECT_EQ(info.sampleRate, 44100);
    // Duration is in 100 ns units, about 261224 for this frame.
    EXPECT_DOUBLE_EQ(info.duration, 1152 * 1e7 / 44100);

    // A header at the very end is still found; one byte earlier the search stops short.
    EXPECT_EQ(frame.FindFrame(info, bytes, 6, 0, tagMPAFRAMEINFO {}).offset, 2);
    EXPECT_EQ(frame.FindFrame(info, bytes, 5, 0, tagMPAFRAMEINFO {}).offset, -1);
    // Starting at 3 skips the first sync byte, and no other header follows.
    EXPECT_EQ(frame.FindFrame(info, bytes, sizeof bytes, 3, tagMPAFRAMEINFO {}).offset, -1);
}

// A frame counts as found only if its sample rate matches the reference. On a miss the offset is
// -1 but the other fields still hold values from a rejected header, so callers must look at offset
// before using the rest.
TEST(Mpa, ReferenceSampleRateFiltersFrames)
{
    const BYTE bytes[] = {0xFF, 0xFB, 0x90, 0x64, 0xFF, 0xFB, 0x90, 0x64};
    tagMPAFRAMEINFO reference;
    reference.sampleRate = 48000;
    CParseFrame frame;
    tagMPAFRAMEINFO info;
    frame.FindFrame(info, bytes, sizeof bytes, 0, reference);
    EXPECT_EQ(info.offset, -1);
    EXPECT_EQ(info.sampleRate, 44100);  // the last valid header examined
    reference.sampleRate = 44100;
    // The search starts one byte into the first header, so the second one at offset 4 is the next
    // match.
    EXPECT_EQ(frame.FindFrame(info, bytes, sizeof bytes, 1, reference).offset, 4);
}

struct LengthRow {
    const char* name;
    uint32_t header;
    int32_t length;
};

class MpaFrameLength : public ::testing::TestWithParam<LengthRow> {};

TEST_P(MpaFrameLength, PaddingByLayer)
{
    BYTE bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(GetParam().header >> (24 - 8 * i));
    CParseFrame frame;
    tagMPAFRAMEINFO info;
    EXPECT_EQ(frame.FindFrame(info, bytes, 4, 0, tagMPAFRAMEINFO {}).frameLength, GetParam().length);
}

// Layer III at MPEG-1 uses 144 * bit rate / sample rate, and a set padding bit adds one byte,
// hence 417 and 418. MPEG-2 layer III has half the samples per frame, so the factor is 72: 72 *
// 64000 / 24000 = 192. For layer I, 12 * 32000 / 44100 rounds down to 8 slots of 4 bytes before
// padding is added.
INSTANTIATE_TEST_SUITE_P(Mpa, MpaFrameLength, ::testing::Values(
    LengthRow {"layer3_128k_44100", 0xFFFB9064u, 417},
    LengthRow {"layer3_128k_44100_padded", 0xFFFB9264u, 418},
    LengthRow {"layer2_192k_48000", 0xFFFDA404u, 576},
    LengthRow {"mpeg2_layer3_64k_24000", 0xFFF38404u, 192},
    // Layer I frames are 4-byte slots: 32 kbit/s at 44100 Hz is 8 slots, its padding one more.
    LengthRow {"layer1_32k_44100", 0xFFFF1004u, 32},
    LengthRow {"layer1_32k_44100_padded", 0xFFFF1204u, 36}),
    [](const ::testing::TestParamInfo<LengthRow>& info) { return std::string(info.param.name); });

TEST(Mpa, FixtureFramesWalkLikeFfprobeCountsThem)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio_plain.mp3"));
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe missing";
    const QString path = FixturePath(QStringLiteral("audio_plain.mp3"));
    const QByteArray bytes = ReadWholeFile(path);
    const auto probe = ProbeStream(path, QStringLiteral("a:0"),
                                   QStringLiteral("sample_rate,bit_rate,channels,nb_read_packets"), true);

    const BYTE* data = reinterpret_cast<const BYTE*>(bytes.constData());
    const int32_t size = static_cast<int32_t>(bytes.size());
    CParseFrame frame;
    tagMPAFRAMEINFO first;
    frame.FindFrame(first, data, size, 0, tagMPAFRAMEINFO {});
    // The walk below starts at 0, so the fixture must not begin with a tag.
    ASSERT_EQ(first.offset, 0);
    EXPECT_EQ(first.sampleRate, probe.value("sample_rate").toInt());
    EXPECT_EQ(first.bitRate, probe.value("bit_rate").toInt());
    // Mode 3 is mono. Other channel counts do not settle the mode, so in that case the value is
    // compared with itself.
    EXPECT_EQ(first.channelMode, probe.value("channels").toInt() == 1 ? 3 : first.channelMode);

    int frames = 0;
    int32_t at = 0;
    tagMPAFRAMEINFO info;
    // Passing the first frame as reference rejects headers with another sample rate. A gap, or an
    // offset of -1, ends the loop and leaves at short of size, so the check after the loop fails.
    while (at < size) {
        frame.FindFrame(info, data, size, at, first);
        if (info.offset != at)
            break;  // every frame must follow the previous one directly
        ++frames;
        at += info.frameLength;
    }
    EXPECT_EQ(at, size);
    EXPECT_EQ(frames, probe.value("nb_read_packets").toInt());
}

TEST(Mpa, FixtureWithTagFindsTheFirstFrameAfterIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio_id3.mp3"));
    const QByteArray bytes = ReadWholeFile(FixturePath(QStringLiteral("audio_id3.mp3")));
    ASSERT_TRUE(bytes.startsWith("ID3"));
    // The tag size is four 7-bit bytes after the 10-byte tag header.
    const auto b = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    // Example: size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so audio starts at 267.
    const int32_t tagEnd = static_cast<int32_t>(10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9)));
    CParseFrame frame;
    tagMPAFRAMEINFO info;
    frame.FindFrame(info, reinterpret_cast<const BYTE*>(bytes.constData()), static_cast<int32_t>(bytes.size()),
                    tagEnd, tagMPAFRAMEINFO {});
    EXPECT_EQ(info.offset, tagEnd);
    EXPECT_EQ(info.sampleRate, 48000);
}

// ---- AVI ----

namespace {

// Writes code, size and data. A declared value changes only the size field, and UINT32_MAX stands
// for the true size.
QByteArray Chunk(const char* code, const QByteArray& data, uint32_t declared = UINT32_MAX)
{
    QByteArray out;
    PutFourCC(out, code);
    PutLe32(out, declared == UINT32_MAX ? static_cast<uint32_t>(data.size()) : declared);
    out += data;
    // RIFF chunks start on even offsets. The pad byte is not counted in the size: 55 data bytes
    // declare 55 but occupy 8 + 55 + 1 = 64.
    if (data.size() & 1)
        out.append('\0');
    return out;
}

// The list type is part of the data, so the declared size is 4 plus the children.
QByteArray List(const char* type, const QByteArray& children, const char* code = "LIST")
{
    QByteArray data;
    PutFourCC(data, type);
    data += children;
    return Chunk(code, data);
}

// The named fields fill the first 28 bytes, with scale at 20 and rate at 24; the rest up to size
// is 0x77. A size below 28 would cut into these fields.
QByteArray StreamHeader(const char* fccType, const char* handler, uint32_t scale, uint32_t rate, uint32_t size = 56)
{
    QByteArray data;
    PutFourCC(data, fccType);
    PutFourCC(data, handler);
    PutLe32(data, 0);
    PutLe32(data, 0);
    PutLe32(data, 0);
    PutLe32(data, scale);
    PutLe32(data, rate);
    data.resize(size, '\x77');
    return Chunk("strh", data);
}

QByteArray Avi(const QByteArray& body)
{
    return List("AVI ", body, "RIFF");
}

struct AviOutcome {
    HRESULT hr = E_UNEXPECTED;
    size_t video = 0;
    size_t audio = 0;
    tagAVISTREAMHEADERRECORD first;
    HRESULT firstResult = E_UNEXPECTED;
};

AviOutcome ReadAvi(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    AviOutcome outcome;
    AviHeaderReader reader(&buffer, &outcome.hr);
    outcome.video = reader.VideoStreamHeaders().size();
    outcome.audio = reader.AudioStreamHeaders().size();
    // Asked for even when the file has no video stream; the result is stored here rather than
    // checked, because several rows expect no video.
    outcome.firstResult = reader.GetVideoStreamHeader(&outcome.first, 0);
    return outcome;
}

} // namespace

struct AviRow {
    const char* name;
    QByteArray bytes;
    HRESULT hr;
    size_t video;
    size_t audio;
};

class AviHeaders : public ::testing::TestWithParam<AviRow> {};

TEST_P(AviHeaders, ParseOutcome)
{
    const AviOutcome outcome = ReadAvi(GetParam().bytes);
    EXPECT_EQ(outcome.hr, GetParam().hr);
    EXPECT_EQ(outcome.video, GetParam().video);
    EXPECT_EQ(outcome.audio, GetParam().audio);
}

// Objects at namespace scope in one file are initialised from top to bottom, so kAvih has to stay
// above kHeaders, which copies it.
const QByteArray kAvih = Chunk("avih", QByteArray(56, '\x01'));
const QByteArray kHeaders = List("hdrl", kAvih + List("strl", StreamHeader("vids", "FMP4", 1, 25))
                                              + List("strl", StreamHeader("auds", "\x55\0\0\0", 1, 48000)));
const QByteArray kMovi = List("movi", Chunk("00dc", QByteArray(10, 'v')));

// The walk ends at movi, so stream headers behind it are not seen and the row fails. The truncated
// row keeps 128 bytes: RIFF header 12, hdrl 12, avih 8 + 56, strl 12, strh header 8 and 20 bytes
// of its data, so no complete stream header is left.
INSTANTIATE_TEST_SUITE_P(Avi, AviHeaders, ::testing::Values(
    AviRow {"video_and_audio_then_movi", Avi(kHeaders + kMovi), S_OK, 1, 1},
    AviRow {"movi_before_any_stream_header", Avi(kMovi + kHeaders), E_FAIL, 0, 0},
    AviRow {"ends_before_movi", Avi(kHeaders), S_OK, 1, 1},
    AviRow {"iavs_counts_as_video", Avi(List("strl", StreamHeader("iavs", "dvsd", 1, 25)) + kMovi), S_OK, 1, 0},
    AviRow {"text_stream_not_stored_and_alone_fails", Avi(List("strl", StreamHeader("txts", "\0\0\0\0", 1, 1)) + kMovi),
            E_FAIL, 0, 0},
    AviRow {"long_strh_rest_skipped", Avi(List("strl", StreamHeader("vids", "XVID", 1001, 30000, 64)
                                                       + StreamHeader("auds", "\x01\0\0\0", 1, 8000)) + kMovi),
            S_OK, 1, 1},
    AviRow {"not_riff", QByteArray("RIFX") + Avi(kHeaders).mid(4), E_FAIL, 0, 0},
    AviRow {"riff_of_wave", List("WAVE", kHeaders, "RIFF"), E_FAIL, 0, 0},
    AviRow {"truncated_inside_strh", Avi(kHeaders + kMovi).left(12 + 12 + 8 + 56 + 12 + 8 + 20), E_FAIL, 0, 0},
    AviRow {"chunk_size_past_the_end", Avi(kHeaders + Chunk("JUNK", QByteArray(4, 'j'), 0xFFFFFFFFu)), S_OK, 1, 1},
    AviRow {"empty", QByteArray(), E_FAIL, 0, 0}),
    [](const ::testing::TestParamInfo<AviRow>& info) { return std::string(info.param.name); });

TEST(Avi, OddSizedStreamHeaderKeepsItsTypeAndTheWalkGoesOn)
{
    // 55 bytes: the last byte of the 56-byte area stays zero and a pad byte follows.
    const QByteArray body = List("strl", StreamHeader("vids", "MJPG", 2, 50, 55)
                                             + StreamHeader("auds", "\x01\0\0\0", 1, 22050));
    const AviOutcome outcome = ReadAvi(Avi(body + kMovi));
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_EQ(outcome.video, 1u);
    // The audio header is reached only if the walk skips the pad byte after the 55-byte chunk.
    EXPECT_EQ(outcome.audio, 1u);
    ASSERT_EQ(outcome.firstResult, S_OK);
    EXPECT_EQ(outcome.first.fccType, 0x73646976u);  // "vids"
    // The declared size is kept, without the pad byte.
    EXPECT_EQ(outcome.first.cb, 55u);
    EXPECT_EQ(outcome.first.dwScale, 2u);
    EXPECT_EQ(outcome.first.dwRate, 50u);
    EXPECT_EQ(outcome.first.rcFrame[3], 0x0077);  // byte 54 from the chunk, byte 55 beyond it: zero
}

TEST(Avi, StreamHeaderAccessor)
{
    QByteArray bytes = Avi(kHeaders + kMovi);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    HRESULT hr = E_UNEXPECTED;
    AviHeaderReader reader(&buffer, &hr);
    ASSERT_EQ(hr, S_OK);
    tagAVISTREAMHEADERRECORD record;
    EXPECT_EQ(reader.GetVideoStreamHeader(nullptr, 0), E_POINTER);
    // There is one video stream, so index 1 is the first value out of range.
    EXPECT_EQ(reader.GetVideoStreamHeader(&record, 1), E_INVALIDARG);
    EXPECT_EQ(reader.GetVideoStreamHeader(&record, -1), E_INVALIDARG);
    EXPECT_EQ(reader.GetVideoStreamHeader(&record, 0), S_OK);
    EXPECT_EQ(record.ckid, 0x68727473u);  // "strh"
    EXPECT_EQ(reader.MainHeaderSize(), 56u);

    // The plain form reads nothing: the accessor answers S_FALSE.
    AviHeaderReader plain(FixtureDir() + "/does-not-exist.avi");
    EXPECT_FALSE(plain.IsOpen());
    EXPECT_EQ(plain.GetVideoStreamHeader(&record, 0), S_FALSE);
    DWORD code = 0, size = 0, type = 0;
    EXPECT_THROW(plain.ReadChunkHeader(&code, &size, &type), AviChunkError);
}

TEST(Avi, FixtureHeadersAgreeWithFfprobe)
{
    for (const char* name : {"avi_mpeg4_mp3.avi", "avi_mpeg4_bframes_mp3.avi"}) {
        SCOPED_TRACE(name);
        if (!FixtureExists(name))
            GTEST_SKIP() << "fixture missing";
        if (!HaveFfprobe())
            GTEST_SKIP() << "ffprobe missing";
        const QString path = FixturePath(name);
        HRESULT hr = E_UNEXPECTED;
        AviHeaderReader reader(path, &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(reader.VideoStreamHeaders().size(), 1u);
        ASSERT_EQ(reader.AudioStreamHeaders().size(), 1u);
        tagAVISTREAMHEADERRECORD video;
        ASSERT_EQ(reader.GetVideoStreamHeader(&video, 0), S_OK);
        const auto probe = ProbeStream(path, QStringLiteral("v:0"),
                                       QStringLiteral("r_frame_rate,codec_tag_string,nb_frames"));
        const QStringList rate = probe.value("r_frame_rate").split('/');
        ASSERT_EQ(rate.size(), 2);
        ASSERT_NE(video.dwScale, 0u);
        // The frame rate is dwRate / dwScale; ffprobe prints its rate as a fraction, which was
        // split at the slash above.
        EXPECT_DOUBLE_EQ(static_cast<double>(video.dwRate) / video.dwScale, rate[0].toDouble() / rate[1].toDouble());
        EXPECT_EQ(video.dwLength, probe.value("nb_frames").toUInt());
        QString handler;
        // The code is held with its first character in the lowest byte.
        for (int i = 0; i < 4; ++i)
            handler += QChar(static_cast<char16_t>((video.fccHandler >> (8 * i)) & 0xFF));
        EXPECT_EQ(handler, probe.value("codec_tag_string"));
        const auto audio = ProbeStream(path, QStringLiteral("a:0"), QStringLiteral("sample_rate"));
        const tagAVISTREAMHEADERRECORD& a = reader.AudioStreamHeaders()[0];
        EXPECT_EQ(a.fccType, 0x73647561u);  // "auds"
        // An audio stream's dwRate is only meaningful together with dwScale and need not be the
        // sample rate, so nothing stricter than non-zero is asked.
        EXPECT_GT(a.dwRate, 0u);
        EXPECT_FALSE(audio.isEmpty());
    }
}

// ---- "GAB2" subtitle blocks ----

namespace {

// Layout: magic 4, marker 3, name size 4, UTF-16 name with terminator, a 16-bit word 4, text size
// 4, then the text. "English" takes 16 bytes, so its text starts at 11 + 16 + 6 = 33. Sizes of -1
// mean the true ones. A name size of 0 also drops the name bytes; other values change only the
// field.
QByteArray Gab2(const QString& name, const QByteArray& text, int64_t nameSize = -1, int64_t textSize = -1,
                QByteArray magic = "GAB2", QByteArray marker = QByteArray("\0\2\0", 3))
{
    QByteArray nameBytes(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    nameBytes.append("\0\0", 2);
    if (nameSize == 0)
        nameBytes.clear();
    QByteArray out = magic + marker;
    PutLe32(out, static_cast<uint32_t>(nameSize < 0 ? nameBytes.size() : nameSize));
    out += nameBytes;
    PutLe16(out, 4);
    PutLe32(out, static_cast<uint32_t>(textSize < 0 ? text.size() : textSize));
    return out + text;
}

const QByteArray kSrt = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n";

} // namespace

struct Gab2Row {
    const char* name;
    QByteArray block;
    bool parsed;
    QString streamName;
    qsizetype textSize;
};

class Gab2Blocks : public ::testing::TestWithParam<Gab2Row> {};

TEST_P(Gab2Blocks, ParseOutcome)
{
    const Gab2Row& row = GetParam();
    SubtitleStreamReader reader;
    // Loads a good block first, so that each row also shows what a failed parse leaves behind: the
    // text is cleared, while the name stays "old" unless the new one had already been read.
    reader.Parse(reinterpret_cast<const BYTE*>(Gab2("old", kSrt).constData()), static_cast<uint32_t>(Gab2("old", kSrt).size()));
    EXPECT_EQ(reader.Parse(reinterpret_cast<const BYTE*>(row.block.constData()), static_cast<uint32_t>(row.block.size())),
              row.parsed);
    EXPECT_EQ(reader.IsValid(), row.parsed);
    EXPECT_EQ(reader.GetData().size(), row.textSize);
    // Only a null string skips this check. The "" of the no_name row is empty but not null, so
    // there the old name must be gone.
    if (!row.streamName.isNull()) {
        EXPECT_EQ(reader.GetName(), row.streamName);
    }
}

// In the wrap rows, 0xFFFFFFF0 + 33 would come to 17 in 32-bit arithmetic and look in range, yet
// the block must be refused. For "Eng" the terminator sits at 11 + 6 = 17 and is removed, leaving
// a name bounded by its size alone. The word after the name "English" is at 11 + 16 = 27.
INSTANTIATE_TEST_SUITE_P(Gab2, Gab2Blocks, ::testing::Values(
    Gab2Row {"complete", Gab2("English", kSrt), true, "English", kSrt.size()},
    Gab2Row {"no_name", Gab2(QString(), kSrt, 0), true, "", kSrt.size()},
    Gab2Row {"eleven_bytes", Gab2("English", kSrt).left(11), false, "old", 0},
    Gab2Row {"magic_differs_first", Gab2("English", kSrt, -1, -1, "XAB2"), false, "old", 0},
    Gab2Row {"magic_differs_last", Gab2("English", kSrt, -1, -1, "GAB3"), false, "old", 0},
    Gab2Row {"marker_0_2_1", Gab2("English", kSrt, -1, -1, "GAB2", QByteArray("\0\2\1", 3)), false, "old", 0},
    // The name is already taken when the text size is found to run past the buffer.
    Gab2Row {"text_past_the_end", Gab2("English", kSrt, -1, kSrt.size() + 1), false, "English", 0},
    Gab2Row {"text_size_wraps", Gab2("English", kSrt, -1, 0xFFFFFFF0u), false, "English", 0},
    Gab2Row {"name_size_wraps", Gab2("English", kSrt, 0xFFFFFFF0u), false, "old", 0},
    Gab2Row {"name_without_terminator", Gab2("Eng", kSrt, 6).remove(17, 2), true, "Eng", kSrt.size()},
    Gab2Row {"text_record_word_not_4", Gab2("English", kSrt).replace(11 + 16, 1, "\5"), false, "English", 0}),
    [](const ::testing::TestParamInfo<Gab2Row>& info) { return std::string(info.param.name); });

TEST(Gab2, LoadDescribesTheText)
{
    SubtitleStreamReader reader;
    tagSUBTITLEMEDIATYPE mt;
    // Nothing has been parsed yet, so there is no text to describe.
    EXPECT_EQ(reader.Load(&mt), E_FAIL);

    const QByteArray srt = Gab2("English", kSrt);
    ASSERT_TRUE(reader.Parse(reinterpret_cast<const BYTE*>(srt.constData()), static_cast<uint32_t>(srt.size())));
    ASSERT_EQ(reader.Load(&mt), S_OK);
    EXPECT_EQ(mt.subtype, MediaTables::kSubtypeUtf8);
    EXPECT_EQ(mt.formattype, MediaTables::kFormatSubtitleInfo);

    const QByteArray assText = "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\nFormat: Name\r\n\r\n"
                               "[Events]\r\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\r\n";
    const QByteArray ass = Gab2("Deutsch", assText);
    ASSERT_TRUE(reader.Parse(reinterpret_cast<const BYTE*>(ass.constData()), static_cast<uint32_t>(ass.size())));
    ASSERT_EQ(reader.Load(&mt), S_OK);
    EXPECT_EQ(mt.subtype, MediaTables::kSubtypeAss);
    EXPECT_TRUE(mt.format.contains("[V4+ Styles]"));
    // The format block carries the script header and styles but none of the event lines.
    EXPECT_FALSE(mt.format.contains("Dialogue"));

    const QByteArray junk = Gab2("x", "no subtitles here");
    // Parse checks only the block structure, so this text is accepted; Load is what fails when it
    // cannot recognise a subtitle format.
    ASSERT_TRUE(reader.Parse(reinterpret_cast<const BYTE*>(junk.constData()), static_cast<uint32_t>(junk.size())));
    EXPECT_EQ(reader.Load(&mt), E_FAIL);
}

TEST(FilterPropertyPages, NothingToShowOnThisPlatform)
{
    // Lives on the stack, so the reference counts are fixed and Release never deletes.
    struct Dummy : IUnknown {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
    } filter;
    EXPECT_EQ(ShowFilterPropertyPages(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(ShowFilterPropertyPages(&filter, nullptr), E_FAIL);
}
