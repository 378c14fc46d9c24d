// The analysis object beyond the fixture table: broken input, side files and camera pairs,
// copies, the flat record, pin-name parsing, timeline sources and the grabbing passes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "core/Logger.h"
#include "media/DSUtils.h"
#include "media/MediaTypeChecker.h"
#include "media/MediaTypeCheckerInternal.h"
#include "media/ProfileParser.h"
#include "project/TimeLines.h"
#include "project/XTLParser.h"

namespace {

// Converts the wide-character default profile once, on the first call, and hands out a reference
// to that one static string. The reference stays valid for the whole run, so tests can pass it on
// freely.
const QString& Profile()
{
    static const QString profile = QString::fromWCharArray(kDefaultFilterProfile);
    return profile;
}

// Creates the parent folders first, so a test can name a path such as "CAM1/x.avi" directly. The
// file is closed when f leaves scope, before the caller sees the returned path, so an analysis
// that opens it next finds all the bytes written. A failed open is recorded against the test but
// does not stop it.
QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(bytes);
    return path;
}

// A negative limit reads the whole fixture; any other value cuts it after that many bytes, which
// is how the truncated rows are made. A fixture that can't be opened gives an empty array rather
// than a failure.
QByteArray ReadFixture(const char* name, qint64 limit = -1)
{
    QFile f(FixturePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return limit < 0 ? f.readAll() : f.read(limit);
}

// The fixed seed makes the noise the same in every run, so a row that fails can be repeated.
// bounded(256) gives 0 to 255, the full range of a byte.
QByteArray RandomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, '\0');
    for (char& c : out)
        c = char(gen.bounded(256));
    return out;
}

// ---- Broken and misnamed input ----

struct BrokenRow {
    const char* name;
    const char* fileName;
    // A function rather than the bytes themselves: the fixture is read or the noise made when the
    // row's test runs, not while the parameter table is being built.
    std::function<QByteArray()> bytes;
    int32_t type;  // -1: any type, but the analysis must end cleanly
};

class BrokenInput : public ::testing::TestWithParam<BrokenRow> {};

// Writes the row's bytes under the row's file name and analyses the result. Rows with a type of 0
// or more must match it exactly; for the -1 rows either outcome passes, as long as it is
// consistent.
TEST_P(BrokenInput, GivesTypeZeroOrACleanFailure)
{
    const BrokenRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    QTemporaryDir dir;
    const QString path = WriteFile(dir.filePath(row.fileName), row.bytes());
    HRESULT hr = S_OK;
    CMediaTypeChecker checker(path, 0, &hr, Profile(), QString(), 0, 3);
    if (row.type >= 0) {
        EXPECT_EQ(checker.GetFileType(), row.type);
    }
    // Asked of the result, not of the row, so a truncated file that was not recognised is held to
    // the same rule: type 0 comes with this error code, no streams and no graph.
    if (checker.GetFileType() == 0) {
        EXPECT_EQ(hr, static_cast<HRESULT>(0x8004022Fu));
        EXPECT_EQ(checker.GetTotalStreamCount(), 0);
        EXPECT_EQ(checker.GetGraph(), nullptr);
    }
    // Accessors answer whatever happened.
    QString name, description;
    // There may be no stream 0 here at all, and 3 lies past the stream kinds 0 to 2. Both calls
    // have to return normally even after a failed analysis.
    checker.GetStreamCodecInfo(0, 0, name, description);
    EXPECT_EQ(checker.GetStreamName(0, 3), QString());
    // Copying must also work for an object whose analysis failed and which has no graph.
    CMediaTypeChecker copy = checker;
    EXPECT_EQ(copy.GetFileType(), checker.GetFileType());
}

// The type has to come from the content: an MP4 named clip.avi is still MFT_MP4, and noise is type
// 0 whatever its extension promises. The noise rows depend on their seeds, since other bytes could
// happen to look like a real format. The 13 bytes of the FLV row are the 9-byte file header and
// the 4-byte size field after it, enough to know the type without any tag. The row names become
// test names, so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Analysis, BrokenInput, ::testing::Values(
    BrokenRow {"empty_file", "empty.mp4", [] { return QByteArray(); }, 0},
    BrokenRow {"one_zero_byte", "zero.avi", [] { return QByteArray(1, '\0'); }, 0},
    BrokenRow {"zeros", "zeros.ts", [] { return QByteArray(64 * 1024, '\0'); }, 0},
    BrokenRow {"random_bin", "noise.bin", [] { return RandomBytes(200000, 7); }, 0},
    BrokenRow {"random_ts", "noise.ts", [] { return RandomBytes(200000, 8); }, 0},
    BrokenRow {"random_mp3", "noise.mp3", [] { return RandomBytes(200000, 9); }, 0},
    BrokenRow {"random_avi", "noise.avi", [] { return RandomBytes(200000, 10); }, 0},
    BrokenRow {"random_mkv", "noise.mkv", [] { return RandomBytes(200000, 11); }, 0},
    BrokenRow {"random_wmv", "noise.wmv", [] { return RandomBytes(200000, 12); }, 0},
    BrokenRow {"mp4_named_avi", "clip.avi", [] { return ReadFixture("mp4_h264_2aac.mp4"); }, MFT_MP4},
    BrokenRow {"avi_named_mp4", "clip.mp4", [] { return ReadFixture("avi_mpeg4_mp3.avi"); }, MFT_AVI},
    BrokenRow {"wav_named_mp3", "tone.mp3", [] { return ReadFixture("audio.wav"); }, MFT_WAV},
    BrokenRow {"mkv_named_ts", "clip.ts", [] { return ReadFixture("mkv_h264_aac_srt.mkv"); }, MFT_MATROSKA},
    BrokenRow {"wmv_named_mp3", "clip.mp3", [] { return ReadFixture("asf_wmv2_wmav2.wmv"); }, MFT_WINDOWS_MEDIA},
    BrokenRow {"plain_mp3_named_bin", "tone.bin", [] { return ReadFixture("audio_plain.mp3"); }, MFT_MPEG_AUDIO},
    BrokenRow {"srt_named_mp4", "subs.mp4", [] { return ReadFixture("subs.srt"); }, MFT_SRT},
    BrokenRow {"truncated_mp4", "cut.mp4", [] { return ReadFixture("mp4_h264_2aac.mp4", 3000); }, -1},
    BrokenRow {"truncated_avi", "cut.avi", [] { return ReadFixture("avi_mpeg4_mp3.avi", 3000); }, -1},
    BrokenRow {"truncated_ts", "cut.ts", [] { return ReadFixture("ts_h264_aac.ts", 5000); }, -1},
    BrokenRow {"truncated_mkv", "cut.mkv", [] { return ReadFixture("mkv_h264_aac_srt.mkv", 2000); }, -1},
    BrokenRow {"truncated_wmv", "cut.wmv", [] { return ReadFixture("asf_wmv2_wmav2.wmv", 4000); }, -1},
    BrokenRow {"header_only_flv", "cut.flv", [] { return ReadFixture("flv_h264_aac.flv", 13); }, MFT_FLV}),
    [](const auto& info) { return std::string(info.param.name); });

// Three paths that give nothing to read: a file that does not exist, a folder and an empty string.
// hr starts as S_OK, so the failure seen at the end must have been written by the constructor.
TEST(Analysis, MissingFileAndFolderFailCleanly)
{
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath("missing.mp4"), dir.path(), QString()}) {
        HRESULT hr = S_OK;
        CMediaTypeChecker checker(path, 0, &hr, Profile(), QString(), 0, 1);
        EXPECT_EQ(checker.GetFileType(), 0) << qPrintable(path);
        EXPECT_TRUE(FAILED(hr));
    }
}

// With 0 as the last argument the analysis stops once the type is known: success, but no streams
// and no graph. hr starts as E_FAIL, so the S_OK can't be a leftover.
TEST(Analysis, TypeOnlyAndGivenTypeBuildNoGraph)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    HRESULT hr = E_FAIL;
    CMediaTypeChecker typed(FixturePath("mp4_h264_2aac.mp4"), 0, &hr, Profile(), QString(), 0, 0);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(typed.GetFileType(), MFT_MP4);
    EXPECT_EQ(typed.GetTotalStreamCount(), 0);
    EXPECT_EQ(typed.GetGraph(), nullptr);

    // A type without a graph of its own is refused before anything is built.
    CMediaTypeChecker side(FixturePath("subs.srt"), 0, &hr, Profile(), QString(), 0, 1);
    // The type is still reported although hr is a failure, so a caller can tell a known side file
    // from an unknown one, which gives type 0 with the same code.
    EXPECT_EQ(side.GetFileType(), MFT_SRT);
    EXPECT_EQ(hr, static_cast<HRESULT>(0x8004022Fu));
    EXPECT_EQ(side.GetGraph(), nullptr);

    // Without a profile the MPEG demultiplexer is unknown: the build fails, the type stays.
    CMediaTypeChecker noProfile(FixturePath("ts_h264_aac.ts"), 0, &hr, QString(), QString(), 0, 1);
    // Here too the type and hr must be read separately: a failed build does not take back the
    // detected type.
    EXPECT_EQ(noProfile.GetFileType(), MFT_MPEG2_TRANSPORT);
    EXPECT_TRUE(FAILED(hr));
}

// ---- Side files and camera pairs ----

TEST(SideFiles, SubtitlesAndNmeaLogBesideTheFile)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    QTemporaryDir dir;
    // The media file and its three real companions share the base name "movie". The .ass file
    // shows that a language part may stand between that name and the extension.
    const QString media = WriteFile(dir.filePath("movie.mp4"), ReadFixture("mp4_h264_2aac.mp4"));
    const QString srt = WriteFile(dir.filePath("movie.srt"), ReadFixture("subs.srt"));
    const QString ass = WriteFile(dir.filePath("movie.eng.ass"), "[Script Info]\r\nTitle: t\r\n");
    const QString gps = WriteFile(dir.filePath("movie.txt"), "$GPRMC,123519,A,4807.038,N,01131.000,E\r\n");
    // Four near misses that must not be listed: the right name in a subfolder, a prefix before the
    // name, a longer name that starts the same, and a further extension after .srt.
    WriteFile(dir.filePath("sub/movie.srt"), ReadFixture("subs.srt"));
    WriteFile(dir.filePath("my_movie.srt"), ReadFixture("subs.srt"));
    WriteFile(dir.filePath("moviex.srt"), ReadFixture("subs.srt"));
    WriteFile(dir.filePath("movie.srt.bak"), ReadFixture("subs.srt"));

    HRESULT hr = E_FAIL;
    CMediaTypeChecker checker(media, 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    QStringList found;
    for (int32_t i = 0; i < checker.GetExtraStringCount(); ++i)
        found << checker.GetExtraString(i);
    // The comparison covers the order as well as the content: .ass, then .srt, then the position
    // log. The labels checked below are matched to the files by the same index.
    EXPECT_EQ(found, (QStringList {ass, srt, gps}));
    EXPECT_TRUE(checker.HasTextOrSideFiles());
    QString label = "unchanged";
    const QStringList expected {"ASS", "SRT", "GPS"};
    for (int32_t i = 0; i < checker.GetExtraStringCount(); ++i) {
        checker.GetExtraStringType(i, label);
        EXPECT_EQ(label, expected[i]);
    }
    // Index 3 is one past the last of the three entries. The type call leaves its output argument
    // as it was, while the string call returns an empty string.
    label = "unchanged";
    checker.GetExtraStringType(3, label);
    EXPECT_EQ(label, "unchanged");
    EXPECT_EQ(checker.GetExtraString(3), QString());

    // A text file that is no NMEA log stays out.
    WriteFile(gps, "not a position log\r\n");
    // The log was overwritten in place, so the two subtitle files remain and the count drops from
    // 3 to 2. A new object is needed because the first one holds what it found earlier.
    CMediaTypeChecker again(media, 0, &hr, Profile(), QString(), 0, 1);
    EXPECT_EQ(again.GetExtraStringCount(), 2);
}

TEST(CameraPairs, PartnerFileFoundOnlyWhenItExists)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    QTemporaryDir dir;
    // The folder names carry the markers too: only the file name may change.
    const QString front = WriteFile(dir.filePath("CAM1/trip_CAM1_0001.avi"), ReadFixture("avi_mpeg4_mp3.avi"));
    const QString rear = WriteFile(dir.filePath("CAM1/trip_CAM2_0001.avi"), ReadFixture("avi_mpeg4_mp3.avi"));
    // The trap for a replacement over the whole path: turning every CAM1 into CAM2 would lead from
    // the front file to CAM2/trip_CAM2_0001.avi, which exists. The correct partner is
    // CAM1/trip_CAM2_0001.avi, where the folder stays as it is.
    WriteFile(dir.filePath("CAM2/trip_CAM2_0001.avi"), QByteArray("decoy"));

    HRESULT hr = E_FAIL;
    CMediaTypeChecker checker(front, 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(checker.HasSecondCameraFile());
    EXPECT_EQ(checker.GetSecondCameraFile(), rear);
    EXPECT_TRUE(IsTwoCameraFileName(checker));

    // The pairing works in both directions: from a CAM2 name the partner is the CAM1 file.
    CMediaTypeChecker back(rear, 0, &hr, Profile(), QString(), 0, 1);
    EXPECT_EQ(back.GetSecondCameraFile(), front);

    // With the partner gone the name still carries its marker, but a new analysis must report no
    // second camera and an empty path.
    QFile::remove(rear);
    CMediaTypeChecker alone(front, 0, &hr, Profile(), QString(), 0, 1);
    EXPECT_FALSE(alone.HasSecondCameraFile());
    EXPECT_EQ(alone.GetSecondCameraFile(), QString());

    // The same picture data under a name without a marker. As the bytes equal those of the paired
    // files, the name alone makes the difference.
    const QString plain = WriteFile(dir.filePath("CAM1/plain.avi"), ReadFixture("avi_mpeg4_mp3.avi"));
    CMediaTypeChecker unpaired(plain, 0, &hr, Profile(), QString(), 0, 1);
    EXPECT_FALSE(unpaired.HasSecondCameraFile());
    EXPECT_FALSE(IsTwoCameraFileName(unpaired));
}

// A dual-stream camera's AVI: its data stream ("txts" with the handler "XBLB") is the text
// stream of that subtype, which marks the file as both cameras' pictures; another AVI is not.
TEST(CameraPairs, DualStreamCameraFileIsKnownByItsDataStream)
{
    struct Row {
        const char* file;
        int32_t video, text;
        bool dualStream;
    };
    // The second row is the counterexample: an ordinary AVI with one video stream and no text
    // stream must not be taken for a dual-stream file.
    for (const Row& row : {Row {"avi_xblb_two_cameras.avi", 2, 1, true}, Row {"avi_mpeg4_mp3.avi", 1, 0, false}}) {
        VANTOREL_REQUIRE_FIXTURE(row.file);
        HRESULT hr = E_FAIL;
        CMediaTypeChecker checker(FixturePath(row.file), 0, &hr, Profile(), QString(), 0, 1);
        ASSERT_EQ(hr, S_OK) << row.file;
        EXPECT_EQ(checker.GetFileType(), MFT_AVI) << row.file;
        EXPECT_EQ(checker.GetVideoStreamCount(), row.video) << row.file;
        EXPECT_EQ(checker.GetSubtitleStreamCount(), row.text) << row.file;
        EXPECT_EQ(checker.IsXBLBVideo(), row.dualStream) << row.file;
        // The rest looks at the text stream, which the ordinary AVI does not have.
        if (!row.dualStream)
            continue;
        CMediaType text;
        // Kind 2 is text, next to 0 for video and 1 for audio; index 0 is its first stream.
        ASSERT_EQ(checker.GetStreamMediaType(2, 0, &text), S_OK);
        EXPECT_EQ(text.majortype, MEDIATYPE_Text);
        EXPECT_EQ(text.subtype, FourCCGuid(MakeFourCC('X', 'B', 'L', 'B')));
        EXPECT_TRUE(DSUtils::IsGPSDataSubtype(text.subtype)) << "never drawn as subtitles";
    }
}

// ---- Copies and the flat record ----

TEST(Copies, CopyReplacesEveryFieldAndLeavesTheGraph)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    HRESULT hr = E_FAIL;
    CMediaTypeChecker wmv(FixturePath("asf_wmv2_wmav2.wmv"), 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    int32_t length = 0;
    // A null buffer asks for the length alone. The test needs a file with such header bytes,
    // because a copy that lost them could not be noticed otherwise.
    wmv.GetHeaderData(nullptr, &length);
    ASSERT_GT(length, 0);  // WMV2 keeps its codec bytes after the video header

    // The copy takes the results but not the graph: its own pointer is null, and the source keeps
    // the graph it built. Code that needs the graph must therefore stay with the original object.
    CMediaTypeChecker copy = wmv;
    EXPECT_EQ(copy.GetGraph(), nullptr);
    EXPECT_NE(wmv.GetGraph(), nullptr);
    EXPECT_EQ(copy.GetFileType(), MFT_WINDOWS_MEDIA);
    EXPECT_EQ(copy.GetTotalStreamCount(), wmv.GetTotalStreamCount());
    EXPECT_EQ(copy.GetDuration(), wmv.GetDuration());
    int32_t copyLength = 0;
    copy.GetHeaderData(nullptr, &copyLength);
    EXPECT_EQ(copyLength, length);
    CMediaType a, b;
    ASSERT_EQ(copy.GetStreamMediaType(0, 0, &a), S_OK);
    ASSERT_EQ(wmv.GetStreamMediaType(0, 0, &b), S_OK);
    EXPECT_TRUE(a == b);

    // Copying another file's analysis over it leaves nothing of the first file.
    CMediaTypeChecker wav(FixturePath("audio.wav"), 0, &hr, Profile(), QString(), 0, 1);
    // Assigns over an object that is already filled. The WAV has no video stream and no header
    // bytes, so any value left from the WMV shows up in the checks below.
    copy = wav;
    copy.GetHeaderData(nullptr, &copyLength);
    EXPECT_EQ(copyLength, 0);
    EXPECT_EQ(copy.GetFileType(), MFT_WAV);
    EXPECT_EQ(copy.GetVideoStreamCount(), 0);
    EXPECT_EQ(copy.GetVideoFourCC(), CMediaTypeChecker::kNoFourCC);
    EXPECT_EQ(copy.GetLastVideoSampleTime(), wav.GetLastVideoSampleTime());
}

// A second analysis on the same object, even one that only asks the type: nothing of the
// first file's streams survives it.
TEST(Copies, AnalysingAnotherFileLeavesNothingOfTheFirst)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    HRESULT hr = E_FAIL;
    CMediaTypeChecker checker(FixturePath("asf_wmv2_wmav2.wmv"), 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    // Makes sure there is a width to be cleared; without it the zero expected after the second
    // detection would prove nothing.
    ASSERT_GT(checker.GetVideoWidth(), 0);
    // Runs on the same object with 0 as the last argument, so no new stream data is gathered that
    // could cover up old values. The reset has to happen before the type is detected or together
    // with it.
    checker.DetectFileType(FixturePath("audio.wav"), QString(), 0, &hr, 0);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(checker.GetFileType(), MFT_WAV);
    EXPECT_EQ(checker.GetVideoWidth(), 0);
    EXPECT_EQ(checker.GetVideoHeight(), 0);
    EXPECT_EQ(checker.GetVideoFourCC(), CMediaTypeChecker::kNoFourCC);
}

// The detection's first log line ends its line, so the next one starts on its own.
TEST(Analysis, DetectionLogLinesStandOnTheirOwnLines)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    QTemporaryDir dir;
    // The logger is a global shared with the other tests, so it is switched on for this one
    // analysis, then closed and switched off again. Closing it also comes before the file is read
    // back below.
    g_Logger.m_bEnabled = TRUE;
    ASSERT_TRUE(g_Logger.CreateLog(dir.path(), QStringLiteral("analysis.log"), true));
    HRESULT hr = E_FAIL;
    CMediaTypeChecker wav(FixturePath("audio.wav"), 0, &hr, Profile(), QString(), 0, 0);
    g_Logger.CloseLog();
    g_Logger.m_bEnabled = FALSE;
    QFile log(dir.filePath(QStringLiteral("analysis.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return at the end of each piece, which is why
    // the expected line ends in \r.
    const QList<QByteArray> lines = log.readAll().split('\n');
    const QByteArray own("CMediaFileParser::DetectFileType\r");
    EXPECT_TRUE(lines.contains(own));
    // Finding the exact line once is not enough. Any line that mentions the name must be equal to
    // it, so text run on behind the name, as happens when the line end is left out, fails here.
    for (const QByteArray& line : lines) {
        if (line.contains("DetectFileType")) {
            EXPECT_EQ(line, own);
        }
    }
}

TEST(FlatRecord, HoldsEveryFieldAndFreesCleanly)
{
    VANTOREL_REQUIRE_FIXTURE("ts_two_programs.ts");
    HRESULT hr = E_FAIL;
    CMediaTypeChecker ts(FixturePath("ts_two_programs.ts"), 0, &hr, Profile(), QStringLiteral("CLSID\\x\\Components"), 0, 1);
    ASSERT_EQ(hr, S_OK);
    tagMEDIAFILEINFO info;
    // The record holds memory of its own, which must be given back with FreeMediaFileInfo, as is
    // done for both records in this test.
    ts.GetMediaFileInfo(&info);
    EXPECT_EQ(info.fileType, MFT_MPEG2_TRANSPORT);
    EXPECT_EQ(info.typeKnown, 1);
    EXPECT_EQ(info.videoCount, 2);
    EXPECT_EQ(info.audioCount, 2);
    EXPECT_EQ(info.duration, ts.GetDuration());
    // Strings in the record are zero-terminated 16-bit units. fromUtf16 without a length reads up
    // to that zero, so a missing terminator would break this comparison.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(info.path)), ts.GetFilePath());
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(info.profile)), Profile());
    ASSERT_EQ(info.videoProgramCount, 2);
    EXPECT_EQ(info.videoPrograms[0], 1);
    EXPECT_EQ(info.videoPrograms[1], 2);
    ASSERT_EQ(info.videoTypeCount, 2);
    EXPECT_TRUE(info.videoTypes[0].majortype == MEDIATYPE_Video);
    EXPECT_EQ(info.videoTypes[0].cbFormat, ts.GetVideoMediaType().cbFormat);
    ASSERT_NE(info.videoNames, nullptr);
    EXPECT_NE(info.videoNames[0], nullptr);
    EXPECT_NE(info.videoNames[1], nullptr);
    // The name list ends with a null pointer: with two video streams the entries 0 and 1 are set
    // and entry 2 is the end mark.
    EXPECT_EQ(info.videoNames[2], nullptr);
    // Nothing found is a null pointer, not an empty list, so a reader of the record must test the
    // pointer first.
    EXPECT_EQ(info.sideFiles, nullptr);
    EXPECT_EQ(info.indexFile, nullptr);
    EXPECT_EQ(info.videoFormatCount, 2);
    EXPECT_EQ(info.videoFormats[1].width, 320);
    CMediaTypeChecker::FreeMediaFileInfo(&info);
    // Freeing also resets the pointer, so the record does not keep an address that is no longer
    // valid.
    EXPECT_EQ(info.videoTypes, nullptr);

    // An analysis of the type alone, without a profile: the lists and the profile stay null and
    // the counts 0, but the path is filled in. Freeing such a sparse record must work as well.
    CMediaTypeChecker typed(FixturePath("ts_two_programs.ts"), 0, &hr, QString(), QString(), 0, 0);
    tagMEDIAFILEINFO bare;
    typed.GetMediaFileInfo(&bare);
    EXPECT_EQ(bare.videoPrograms, nullptr);
    EXPECT_EQ(bare.videoTypeCount, 0);
    EXPECT_EQ(bare.videoNames, nullptr);
    EXPECT_EQ(bare.profile, nullptr);
    EXPECT_NE(bare.path, nullptr);
    CMediaTypeChecker::FreeMediaFileInfo(&bare);
}

// ---- Pin names ----

TEST(PinNames, LanguageAndProgram)
{
    // Each row goes through both parsers, which work independently: "Audio 2 lang:eng (Prog# 3)"
    // gives English and 3, and "Audio lang:ger" gives German and -1. An unknown or absent language
    // code gives an empty name. A program needs digits and the closing bracket, so "(Prog# 3" and
    // "(Prog# x)" both give -1.
    const struct {
        const char* pin;
        const char* language;
        int32_t program;
    } rows[] = {
        {"Audio 2 lang:eng (Prog# 3)", "English", 3},
        {"Video (Prog# 12)", "", 12},
        {"Audio lang:ger", "German", -1},
        {"Audio (Prog# 3", "", -1},
        {"Audio (Prog# x)", "", -1},
        {"Audio lang:zz", "", -1},
        {"Audio lang:", "", -1},
        {"", "", -1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AnalysisDetail::ExtractLanguageName(row.pin), QString(row.language)) << row.pin;
        EXPECT_EQ(AnalysisDetail::ParseProgramNumber(row.pin), row.program) << row.pin;
    }
}

TEST(Accessors, OutOfRangeKindsAndIndexes)
{
    VANTOREL_REQUIRE_FIXTURE("ts_two_programs.ts");
    HRESULT hr = E_FAIL;
    CMediaTypeChecker ts(FixturePath("ts_two_programs.ts"), 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(ts.HasMultipleStreams());
    EXPECT_TRUE(ts.IsMPEGPSorTS());
    EXPECT_TRUE(ts.IsMPEGVideoFile());
    // Kind 1, index 1 is the second audio stream, which belongs to program 2.
    EXPECT_EQ(ts.GetStreamProgram(1, 1), 2);
    // Valid kinds are 0, 1 and 2. Anything outside counts as zero streams, has an empty name and
    // belongs to program -1.
    EXPECT_EQ(ts.GetStreamCount(3), 0);
    EXPECT_EQ(ts.GetStreamCount(-1), 0);
    EXPECT_EQ(ts.GetStreamName(0, 3), QString());
    EXPECT_EQ(ts.GetStreamProgram(5, 0), -1);
    tagVIDEOSTREAMFORMAT format;
    // The file has two video streams, so 2 is the first index that is out of range. The format
    // calls report this by returning false.
    EXPECT_FALSE(ts.GetVideoStreamFormat(2, &format));
    int32_t channels = 0, rate = 0;
    EXPECT_FALSE(ts.GetAudioStreamFormat(-1, &channels, &rate));
    // Filled beforehand to show that a stream that does not exist leaves the output arguments
    // untouched. Callers must set them to a sensible value themselves.
    QString name = "keep", description = "keep";
    ts.GetStreamCodecInfo(2, 0, name, description);
    EXPECT_EQ(name, "keep");

    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    CMediaTypeChecker mp4(FixturePath("mp4_h264_2aac.mp4"), 0, &hr, Profile(), QString(), 0, 1);
    // An MP4 has no program numbers, so even an existing audio stream answers -1.
    EXPECT_EQ(mp4.GetStreamProgram(0, 1), -1);
    // False although the file has two audio streams, as the next count shows: a second sound track
    // alone does not make this true.
    EXPECT_FALSE(mp4.HasMultipleStreams());
    EXPECT_FALSE(mp4.IsMPEGVideoFile());
    EXPECT_EQ(mp4.GetAudioStreamCount(), 2);
    // The same variables still hold "keep" from above; for an existing stream the name is
    // replaced.
    mp4.GetStreamCodecInfo(1, 1, name, description);
    EXPECT_EQ(name, "AAC");
}

TEST(FrameRate, NtscRateKeepsItsFraction)
{
    // The clip is generated on the spot, so without the tool on the path there is nothing to test
    // and the test is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir;
    const QString path = dir.filePath("ntsc.avi");
    CToolProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                            "testsrc=s=64x48:r=30000/1001:d=1", "-c:v", "mpeg4", "-f", "avi", path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    HRESULT hr = E_FAIL;
    CMediaTypeChecker checker(path, 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    // Times are in units of 100 ns: 10,000,000 * 1001 / 30000 is 333,666.67, rounded to 333,667.
    // The rounded value gives about 29.96997 frames per second, so the exact fraction checked
    // below can't be had by simply dividing it.
    EXPECT_EQ(checker.GetAvgTimePerFrame(), 333667);
    EXPECT_EQ(checker.GetFrameRate(), 29.0);  // whole frames, as the engine settings take it
    int64_t num = 0, den = 0;
    ASSERT_TRUE(checker.GetFrameRateFraction(num, den));
    EXPECT_EQ(num, 30000);
    EXPECT_EQ(den, 1001);
    EXPECT_NEAR(checker.GetExactFrameRate(), 29.97003, 1e-4);
    // An AVI stores its rate as rate divided by scale: 30000 / 1001 is about 29.97.
    EXPECT_EQ(checker.GetAviScale(), 1001);
    EXPECT_EQ(checker.GetAviRate(), 30000);

    // An object that has analysed nothing has no rate: the fraction call returns false and the
    // rate is 0, without a division by zero.
    CMediaTypeChecker empty;
    EXPECT_FALSE(empty.GetFrameRateFraction(num, den));
    EXPECT_EQ(empty.GetFrameRate(), 0.0);
}

// ---- Graph shape ----

TEST(AnalysisGraph, SplitterOutputsAndHelperDumps)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    HRESULT hr = E_FAIL;
    CMediaTypeChecker avi(FixturePath("avi_mpeg4_mp3.avi"), 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    // One output for the video stream and one for the audio stream; the helper renderers looked up
    // below match this count.
    EXPECT_EQ(avi.GetSplitterOutputCount(), 2);
    EXPECT_EQ(avi.GetDVFlag(), 0);
    // Rate divided by scale, 25 / 1, is 25 frames per second.
    EXPECT_EQ(avi.GetAviScale(), 1);
    EXPECT_EQ(avi.GetAviRate(), 25);
    EXPECT_FALSE(avi.HasGpsOrGSensorChunk());
    // Every stream pin ends in its own null renderer, numbered from 0.
    for (const char16_t* name : {u"Helper Dump0", u"Helper Dump1"}) {
        // A successful lookup hands over a counted reference, which the caller has to release.
        IBaseFilter* dump = nullptr;
        EXPECT_EQ(avi.GetGraph()->FindFilterByName(name, &dump), S_OK);
        if (dump)
            dump->Release();
    }
    // Shows that the numbering stops at the stream count: with two streams there is no third
    // renderer.
    IBaseFilter* none = nullptr;
    EXPECT_NE(avi.GetGraph()->FindFilterByName(u"Helper Dump2", &none), S_OK);

    CMediaTypeChecker wav(FixturePath("audio.wav"), 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(wav.GetSplitterOutputCount(), 1);
    // Format tag 1 is plain PCM.
    EXPECT_EQ(wav.GetAudioFormatTag(), 1);
    // In kbit/s: 48000 * 16 * 1 / 1000 = 768.
    EXPECT_EQ(wav.GetAudioBitRate(), 768);  // 48 kHz, 16 bit, one channel
}

TEST(AnalysisGraph, CameraChunksAfterTheRiffChunk)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    QTemporaryDir dir;
    QByteArray bytes = ReadFixture("avi_mpeg4_mp3.avi");
    const QString plain = WriteFile(dir.filePath("plain.avi"), bytes);
    // A complete chunk behind the end of the RIFF chunk: a 4-byte name, the size 8 in
    // little-endian order and 8 bytes of content, 16 in all. The length is passed because the
    // zeros inside would otherwise end the string early. The literal is split in two because "\0"
    // followed directly by "123" would be read as one octal escape.
    bytes += QByteArray("gps0\x08\0\0\0" "12345678", 16);
    const QString camera = WriteFile(dir.filePath("camera.avi"), bytes);
    HRESULT hr = E_FAIL;
    CMediaTypeChecker withChunk(camera, 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(withChunk.HasGpsOrGSensorChunk());
    // The chunk added at the end must not change what is read as streams.
    EXPECT_EQ(withChunk.GetVideoStreamCount(), 1);
    CMediaTypeChecker without(plain, 0, &hr, Profile(), QString(), 0, 1);
    EXPECT_FALSE(without.HasGpsOrGSensorChunk());
    // Only AVI files are asked.
    CMediaTypeChecker typeOnly(camera, MFT_MP4, &hr, Profile(), QString(), 0, 0);
    // The caller gave MP4 as the type, so the chunk is not reported although the file does contain
    // it.
    EXPECT_FALSE(typeOnly.HasGpsOrGSensorChunk());
}

// ---- Grabbing passes ----

TEST(Grabbing, LastSampleTimesOfWindowsMedia)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    HRESULT hr = E_FAIL;
    CMediaTypeChecker wmv(FixturePath("asf_wmv2_wmav2.wmv"), 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    // ffprobe: the last video packet starts at 10.003 s, the last audio packet at 9.984 s.
    EXPECT_NEAR(wmv.GetLastVideoSampleTime() / 1e7, 10.003, 0.002);
    // The later of the two streams decides. Here that is the video at 10.003 s, so both times
    // agree; dividing by 1e7 turns 100 ns units into seconds.
    EXPECT_NEAR(wmv.GetLastSampleTime() / 1e7, 10.003, 0.002);
    // The graph keeps its shape: every stream still ends in its own renderer.
    int32_t first = 0;
    wmv.GetHeaderData(nullptr, &first);
    int64_t last = 0, lastVideo = 0;
    // A second pass over the same graph must give the same times as the analysis did. It would not
    // if the first pass had left a stream cut off or the graph changed.
    wmv.CalcLastSampleStartTimeForAllStreams(&last, &lastVideo);
    EXPECT_EQ(last, wmv.GetLastSampleTime());
    EXPECT_EQ(lastVideo, wmv.GetLastVideoSampleTime());
}

// Pictures that end 6 s before the sound: the last picture is found though the last 5 s hold
// none, and the player's own detection (no full analysis) reads the same times.
TEST(Grabbing, LastPictureLongBeforeTheSoundsEnd)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_short_video.wmv");
    HRESULT hr = E_FAIL;
    CMediaTypeChecker full(FixturePath("asf_wmv2_short_video.wmv"), 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    // ffprobe: the last video packet starts at 4.003 s, the last audio packet near 10 s.
    EXPECT_NEAR(full.GetLastVideoSampleTime() / 1e7, 4.003, 0.002);
    // The overall time follows the sound, so the two results lie about 6 s apart and can't be
    // mixed up unnoticed.
    EXPECT_GT(full.GetLastSampleTime() / 1e7, 9.9);
    CMediaTypeChecker quick(FixturePath("asf_wmv2_short_video.wmv"), 0, &hr, Profile(), QString(), 0, 0);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(quick.GetLastVideoSampleTime(), 0) << "no graph, no grab";
    // Reads the times for an object that was opened for its type alone. Comparing with the full
    // analysis, not with constants, keeps the two routes in step.
    quick.ReadLastSampleTimes();
    EXPECT_EQ(quick.GetLastVideoSampleTime(), full.GetLastVideoSampleTime());
    EXPECT_EQ(quick.GetLastSampleTime(), full.GetLastSampleTime());
}

// The video header grab, through the program's own dump renderer: the first bytes of the first
// video packet as ffprobe reads them, again on a second grab; the stream's renderer comes back.
TEST(Grabbing, VideoHeaderBytesAreTheFirstPacketsFirstBytes)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    CToolProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v:0"), QStringLiteral("-read_intervals"), QStringLiteral("%+#1"),
                                            QStringLiteral("-show_packets"), QStringLiteral("-show_data"),
                                            FixturePath("asf_wmv2_wmav2.wmv")});
    if (!probe.waitForFinished() || probe.exitCode() != 0)
        GTEST_SKIP() << "ffprobe missing";
    const QString dump = QString::fromLatin1(probe.readAllStandardOutput());
    // The packet dump starts with the offset "00000000: ", which is 10 characters long. The 9
    // characters after it are two groups of four hex digits with a space between; without the
    // space they are 8 digits, or 4 bytes.
    const qsizetype at = dump.indexOf(QStringLiteral("00000000: "));
    ASSERT_GE(at, 0) << dump.left(400).toStdString();
    const QByteArray expected = QByteArray::fromHex(dump.mid(at + 10, 9).remove(u' ').toLatin1());
    ASSERT_EQ(expected.size(), 4);

    HRESULT hr = E_FAIL;
    CMediaTypeChecker wmv(FixturePath("asf_wmv2_wmav2.wmv"), 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    // The second round succeeds only if the first one put the stream's usual renderer back, since
    // the grab needs a stream it can connect again.
    for (int grab = 1; grab <= 2; ++grab) {
        SCOPED_TRACE(grab);
        BYTE header[4] = {};
        ASSERT_EQ(wmv.GrabVideoHeaderBytes(header, 4), S_OK);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(header), 4), expected);
        // The filter used for the grab is temporary, so its name must not be found in the graph
        // afterwards.
        IBaseFilter* none = nullptr;
        EXPECT_NE(wmv.GetGraph()->FindFilterByName(u"GrabberFilter", &none), S_OK) << "the dump renderer goes again";
    }
}

TEST(Grabbing, StreamDataAndMpegAudioFrames)
{
    VANTOREL_REQUIRE_FIXTURE("audio_plain.mp3");
    HRESULT hr = E_FAIL;
    CMediaTypeChecker mp3(FixturePath("audio_plain.mp3"), 0, &hr, Profile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(mp3.GetAudioVbr(), 0);          // constant 128 kbit/s
    EXPECT_EQ(mp3.GetReservedByte(24), 3);    // one channel
    EXPECT_EQ(mp3.GetChannelMode(), 3);
    EXPECT_EQ(mp3.GetAudioBitRate(), 128);
    // GrabStreamData allocates the buffer and the caller frees it with delete[].
    BYTE* data = nullptr;
    const int32_t size = mp3.GrabStreamData(1, &data, 0);
    // 10 s at 128 kbit/s is about 160 kB: all of it fits the 1 MiB buffer.
    EXPECT_GT(size, 150000);
    EXPECT_LT(size, 0x100000);
    ASSERT_NE(data, nullptr);
    // An MPEG audio frame starts with a run of set bits, so the first byte of the grabbed data is
    // 0xFF.
    EXPECT_EQ(static_cast<uint8_t>(data[0]), 0xFF);
    delete[] data;
    // data still holds the address freed above, so the null check that follows proves that the
    // call resets the pointer even when it has nothing to deliver.
    EXPECT_EQ(mp3.GrabStreamData(0, &data, 0), 0);  // no video stream
    EXPECT_EQ(data, nullptr);
    BYTE header[4];
    // Without a video stream the grab fails, but a null buffer is reported as E_POINTER even for
    // this file, so the argument is checked before the streams.
    EXPECT_EQ(mp3.GrabVideoHeaderBytes(header, 4), E_FAIL);
    EXPECT_EQ(mp3.GrabVideoHeaderBytes(nullptr, 4), E_POINTER);
}

// An MP3 whose bit rate changes only between the start and the middle, where no window of a
// sampled scan looks, is variable: the whole file counts. The same file without the change is
// constant.
TEST(Grabbing, BitRateChangeAnywhereInAnMp3MakesItVariable)
{
    // MPEG-1 Layer III mono at 44.1 kHz; the frame bodies are silent (all zero).
    const auto frames = [](QByteArray& out, int rateIndex, int bytes, int count) {
        // One frame with a valid header and an empty body. FF FB marks MPEG-1 Layer III without a
        // checksum, the upper half of the third byte is the bit rate index, and C0 sets the
        // channel mode to 3, mono. The length has to fit the rate or the next header is not found
        // where expected: 144 * 128000 / 44100 gives 417 bytes, and 144 * 64000 / 44100 gives 208.
        QByteArray frame(bytes, '\0');
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(rateIndex << 4);
        frame[3] = char(0xC0);
        for (int i = 0; i < count; ++i)
            out += frame;
    };
    for (const bool change : {true, false}) {
        SCOPED_TRACE(change ? "rate changes at 2 MiB" : "constant");
        QByteArray bytes;
        // 5000 frames of 417 bytes are 2,085,000 bytes. The 20 slower frames add just 4,160 more,
        // a small spot in a file of about 5.2 million bytes, so a scan that takes samples would
        // pass over it.
        frames(bytes, 9, 417, 5000);           // 128 kbit/s, about 2 MiB
        if (change)
            frames(bytes, 5, 208, 20);         // 64 kbit/s for half a second
        frames(bytes, 9, 417, 7500);           // 128 kbit/s again, about 3 MiB
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.mp3"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closed before the analysis, as bytes still in the write buffer would be absent from the
        // file it reads.
        f.close();
        HRESULT hr = E_FAIL;
        CMediaTypeChecker mp3(path, 0, &hr, Profile(), QString(), 0, 1);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(mp3.GetFileType(), MFT_MPEG_AUDIO);
        EXPECT_EQ(mp3.GetAudioVbr(), change ? 1 : 0);
        EXPECT_EQ(mp3.GetChannelMode(), 3) << "one channel";
    }
}

// ---- Timeline sources ----

class TimelineSource : public ::testing::Test {
protected:
    // Analyses both sources once per test and keeps them as members, since the timeline check is
    // given pointers to them. Skipping here also keeps the test body from running.
    void SetUp() override
    {
        if (!FixtureExists("ts_two_programs.ts") || !FixtureExists("mp4_h264_2aac.mp4"))
            GTEST_SKIP() << "fixtures missing";
        HRESULT hr = E_FAIL;
        m_ts = CMediaTypeChecker(FixturePath("ts_two_programs.ts"), 0, &hr, Profile(), QString(), 0, 1);
        m_mp4 = CMediaTypeChecker(FixturePath("mp4_h264_2aac.mp4"), 0, &hr, Profile(), QString(), 0, 1);
    }
    // Builds a project file with one group per source and one track in each, which holds all clips
    // of that source. The video and audio numbers apply to every track, and text is always 0. Each
    // call writes the same file name, so a later call replaces the project an earlier one wrote.
    QString Write(const std::vector<std::pair<QString, std::vector<std::pair<double, double>>>>& groups,
                  int32_t video, int32_t audio)
    {
        QVL_TimeLines doc;
        QVL_TimeLine timeline;
        for (const auto& [src, clips] : groups) {
            QVL_TimeLineGroup group;
            QVL_TimeLineTrack track;
            track.video = video;
            track.audio = audio;
            track.text = 0;
            for (const auto& [start, stop] : clips) {
                QVL_TimeLineClip clip;
                clip.src = src;
                // Clip times are given in seconds and stored in units of 100 ns: 1.0 becomes
                // 10,000,000.
                clip.start = static_cast<int64_t>(start * 1e7);
                clip.stop = static_cast<int64_t>(stop * 1e7);
                track.clips.push_back(clip);
            }
            group.tracks.push_back(track);
            timeline.groups.push_back(group);
        }
        doc.timelines.push_back(timeline);
        const QString path = m_dir.filePath("project.ssp");
        CXTLParser writer;
        EXPECT_EQ(writer.WriteXTL(path, doc, nullptr, true), S_OK);
        return path;
    }
    QTemporaryDir m_dir;
    CMediaTypeChecker m_ts, m_mp4;
};

TEST_F(TimelineSource, StreamsAndDurationFromKnownAnalyses)
{
    const QString ts = FixturePath("ts_two_programs.ts");
    // The first clip is 2 s long. The second starts at 2 s and asks for an end at 100 s, far past
    // the end of the source.
    const QString path = Write({{ts, {{1.0, 3.0}, {2.0, 100.0}}}}, -1, 1);
    EXPECT_EQ(DetectTypeBySignature(path), MFT_TIMELINES);

    CMediaTypeChecker timeline;
    timeline.SetProfile(Profile());
    // The MP4 analysis comes first in the list although the project does not use it, so the source
    // has to be matched by its path and not by its position.
    ASSERT_TRUE(timeline.CheckTimelineFile(path, {&m_mp4, &m_ts}, 1));
    EXPECT_EQ(timeline.GetFileType(), MFT_TIMELINES);
    EXPECT_EQ(timeline.GetTimelineMediaFile(), ts);
    EXPECT_EQ(timeline.GetTimelineSourceFileType(), MFT_MPEG2_TRANSPORT);
    EXPECT_EQ(timeline.GetVideoStreamCount(), 2);  // video -1: every video stream
    EXPECT_EQ(timeline.GetAudioStreamCount(), 1);  // audio 1: the first one
    EXPECT_EQ(timeline.GetSubtitleStreamCount(), 0);
    // 2 s from the first clip, and the second clip only up to the source's end.
    EXPECT_EQ(timeline.GetDuration(), 20000000 + (m_ts.GetDuration() - 20000000));

    CMediaTypeChecker typeOnly;
    // With 0 as the last argument the type is enough, so the check succeeds without any known
    // analyses and reports no streams.
    ASSERT_TRUE(typeOnly.CheckTimelineFile(path, {}, 0));
    EXPECT_EQ(typeOnly.GetFileType(), MFT_TIMELINES);
    EXPECT_EQ(typeOnly.GetTotalStreamCount(), 0);
}

TEST_F(TimelineSource, UnknownSourceOrBrokenFileFails)
{
    // Two groups with different sources, each asking for its first video and first audio stream.
    const QString path = Write({{FixturePath("mp4_h264_2aac.mp4"), {{0.0, 1.0}}}, {FixturePath("ts_two_programs.ts"), {{0.0, 1.0}}}}, 1, 1);
    CMediaTypeChecker timeline;
    timeline.SetProfile(Profile());
    // One unknown source among several is enough to fail the whole check. The same object then
    // succeeds once both analyses are given, so a failed check leaves nothing behind that blocks
    // the next.
    EXPECT_FALSE(timeline.CheckTimelineFile(path, {&m_mp4}, 1));
    EXPECT_TRUE(timeline.CheckTimelineFile(path, {&m_mp4, &m_ts}, 1));
    EXPECT_EQ(timeline.GetVideoStreamCount(), 2);  // one from each group
    EXPECT_EQ(timeline.GetAudioStreamCount(), 2);

    // This overwrites the project used above, so the checks on that one have to come first.
    const QString missingSource = Write({{m_dir.filePath("gone.mp4"), {{0.0, 1.0}}}}, 1, 1);
    EXPECT_FALSE(timeline.CheckTimelineFile(missingSource, {&m_mp4}, 1));
    // The junk is a UTF-16 byte order mark followed by a single byte, so it breaks off in the
    // middle of a character. This and the missing file below must return false and not crash.
    EXPECT_FALSE(timeline.CheckTimelineFile(WriteFile(m_dir.filePath("junk.ssp"), "\xFF\xFE<"), {}, 1));
    EXPECT_FALSE(timeline.CheckTimelineFile(m_dir.filePath("none.ssp"), {}, 1));
}

} // namespace
