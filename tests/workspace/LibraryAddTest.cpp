// Adding files to the media library: which dropped paths count, the camera order, which kinds
// of file join, the MPEG audio index modes, the admission test between a new file and the
// library's first one, and the add as the user starts it from the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "ViewFixture.h"
#include "controls/MessageBoxes.h"
#include "dialogs/IndexerWindow.h"
#include <QtEndian>
#include "media/ByteReading.h"
#include "media/DSUtils.h"
#include "media/ProfileParser.h"
#include "platform/dshow/DShow.h"
#include "workspace/LibraryAdd.h"
#include "app/ViewControls.h"
#include "workspace/LibraryAdding.h"

namespace {

// Reduces entries to their paths, in order, so that one expectation compares a whole result. Index
// files and index modes are dropped here, so a test that cares about them checks the entries
// themselves.
QStringList PathsOf(const std::vector<MediaFileEntry>& entries)
{
    QStringList paths;
    for (const MediaFileEntry& e : entries)
        paths << e.m_strPath;
    return paths;
}

// ---- Drops ----

TEST(LibraryAddRules, DropsKeepMediaAndOpenASingleProject)
{
    QTemporaryDir dir;
    // A real directory that carries a media extension: judged by its name alone it would pass as a
    // clip, so the row holds only if the filter also looks at what lies on the disk.
    const QString folder = dir.filePath(QStringLiteral("folder.mp4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // One drop and both halves of its result: the list to load instead of adding, and the media
    // entries. In these rows at most one half is filled, and both stay empty when nothing dropped
    // counts.
    struct Row {
        const char* what;
        QStringList dropped;
        QString listToLoad;
        QStringList entries;
    };
    // Never created. The filter must still pass it on as an entry, since the later analysis is
    // what reports a file that cannot be read.
    const QString missing = dir.filePath(QStringLiteral("missing.mkv"));
    const std::vector<Row> rows = {
        {"a text file", {QStringLiteral("/m/notes.txt")}, {}, {}},
        {"a DVD information file", {QStringLiteral("/m/VIDEO_TS.IFO")}, {}, {}},
        {"a folder, whatever its name", {folder}, {}, {}},
        {"a project in capitals", {QStringLiteral("/m/Holiday.SSP")}, QStringLiteral("/m/Holiday.SSP"), {}},
        {"a task list", {QStringLiteral("/m/tasks.xtl")}, QStringLiteral("/m/tasks.xtl"), {}},
        {"a CUE sheet", {QStringLiteral("/m/album.cue")}, QStringLiteral("/m/album.cue"), {}},
        {"another instance's preview project", {QStringLiteral("/tmp/copy.pp")}, QStringLiteral("/tmp/copy.pp"), {}},
        {"two media files, in their order",
         {QStringLiteral("/m/b.mp4"), QStringLiteral("/m/a.MKV")},
         {},
         {QStringLiteral("/m/b.mp4"), QStringLiteral("/m/a.MKV")}},
        {"a project among media files is left out",
         {QStringLiteral("/m/p.ssp"), QStringLiteral("/m/b.mp4"), QStringLiteral("/m/i.mpaidx"), QStringLiteral("/m/c.Zip")},
         {},
         {QStringLiteral("/m/b.mp4")}},
        {"a missing file is the analysis's to refuse", {missing}, {}, {missing}},
    };
    for (const Row& row : rows) {
        const DroppedFiles dropped = FilterDroppedPaths(row.dropped);
        EXPECT_EQ(dropped.listToLoad, row.listToLoad) << row.what;
        EXPECT_EQ(PathsOf(dropped.entries), row.entries) << row.what;
        // Dropped files carry index mode 2, the mode that leaves the MPEG audio index to the
        // user's option. Rows without entries run through this loop zero times.
        for (const MediaFileEntry& e : dropped.entries)
            EXPECT_EQ(e.m_nIndexMode, 2) << row.what;
    }
}

// A rear file is dropped from the order only when its own front file is present: x_CAM2_1 goes
// because x_CAM1_1 is there, while y_CAM2_1 stays beside x_CAM1_1. Front files move ahead of the
// others but are not sorted among themselves, so y stays before x as given.
TEST(LibraryAddRules, FrontCamerasComeFirstAndBringTheirRearFile)
{
    struct Row {
        const char* what;
        QStringList given;
        QStringList ordered;
    };
    const std::vector<Row> rows = {
        {"rear file of a front file given", {"/d/x_CAM2_1.mp4", "/d/x_CAM1_1.mp4", "/d/other.mp4"}, {"/d/x_CAM1_1.mp4", "/d/other.mp4"}},
        {"front files keep their order", {"/d/b.mp4", "/d/y_CAM1_.mp4", "/d/x_CAM1_.mp4"}, {"/d/y_CAM1_.mp4", "/d/x_CAM1_.mp4", "/d/b.mp4"}},
        {"a rear file alone is kept", {"/d/x_CAM2_1.mp4"}, {"/d/x_CAM2_1.mp4"}},
        {"a rear file of another front file is kept", {"/d/x_CAM1_1.mp4", "/d/y_CAM2_1.mp4"}, {"/d/x_CAM1_1.mp4", "/d/y_CAM2_1.mp4"}},
        {"a folder named CAM1 makes no front file", {"/CAM1/b.mp4", "/CAM1/a.mp4"}, {"/CAM1/b.mp4", "/CAM1/a.mp4"}},
    };
    for (const Row& row : rows) {
        std::vector<MediaFileEntry> entries;
        for (const QString& path : row.given)
            entries.push_back(MediaFileEntry {path, QString(), 2});
        EXPECT_EQ(PathsOf(OrderCameraEntries(entries)), row.ordered) << row.what;
    }
}

// ---- Kinds and index modes ----

MediaAnalysisResult Streams(int32_t type, int32_t video, int32_t audio)
{
    // Sets only the type and the two stream counts and leaves the rest at its defaults. The kind
    // rules need no more, and Clip builds its fuller description on top of this one.
    MediaAnalysisResult r;
    r.m_nFileType = type;
    r.m_nVideoCount = video;
    r.m_nAudioCount = audio;
    return r;
}

TEST(LibraryAddRules, EveryRecognisedTypeWithPicturesOrSoundJoins)
{
    struct Row {
        const char* what;
        MediaAnalysisResult result;
        bool joins;
    };
    // The same type and counts as the Matroska row that joins, so the flag alone makes the
    // difference between the two.
    MediaAnalysisResult flaggedMkv = Streams(MFT_MATROSKA, 1, 1);
    flaggedMkv.m_bMkvFlag = 1;
    // A refusal can come from the type or from the counts, and the rows keep the two apart: the
    // timeline and the unrecognised file have one video and one audio stream and still fail, while
    // the MP4 has a good type but no streams.
    const std::vector<Row> rows = {
        {"AVI", Streams(MFT_AVI, 1, 1), true},
        {"Windows Media", Streams(MFT_WINDOWS_MEDIA, 1, 1), true},
        {"MPEG audio", Streams(MFT_MPEG_AUDIO, 0, 1), true},
        {"WAV", Streams(MFT_WAV, 0, 1), true},
        {"Matroska", Streams(MFT_MATROSKA, 1, 1), true},
        {"MP4", Streams(MFT_MP4, 1, 1), true},
        {"FLV", Streams(MFT_FLV, 1, 0), true},
        {"MPEG program stream", Streams(MFT_MPEG2_PROGRAM, 1, 1), true},
        {"MPEG transport stream", Streams(MFT_MPEG2_TRANSPORT, 1, 1), true},
        {"H.264 elementary stream", Streams(MFT_H264_VIDEO, 1, 0), true},
        {"MPEG-1 system stream", Streams(MFT_MPEG1_SYSTEM, 1, 1), true},
        {"Matroska flagged by the analysis", flaggedMkv, false},
        {"a container without streams", Streams(MFT_MP4, 0, 0), false},
        {"subtitles", Streams(MFT_SRT, 0, 0), false},
        {"a GPS log", Streams(MFT_GPS_TEXT, 0, 0), false},
        {"a timeline", Streams(MFT_TIMELINES, 1, 1), false},
        {"nothing recognised", Streams(MFT_NONE, 1, 1), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsLibraryFileType(CMediaTypeChecker(row.result)), row.joins) << row.what;
}

TEST(LibraryAddRules, MpegAudioIndexModes)
{
    struct Row {
        int32_t mode;
        bool option;
        int32_t wanted;
    };
    // Mode 0 wants an index whatever the option says, and mode 2 follows the option. Modes 1 and 7
    // are given with the option on and still want none, so the option has no say there.
    const std::vector<Row> rows = {{0, false, 1}, {0, true, 1}, {2, false, 0}, {2, true, 1}, {1, true, 0}, {7, true, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(WantsIndexFile(row.mode, row.option), row.wanted) << row.mode << " " << row.option;
}

// ---- The admission test ----

CMediaType TypeWithSubtype(const GUID& subtype)
{
    // Zeroed first, so the type has no format block and its format type is not the wave one. That
    // lets it serve both as a subtitle type and as an audio type whose wave fields cannot be
    // compared.
    AM_MEDIA_TYPE mt {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = subtype;
    return CMediaType(mt);
}

// The arguments are the wave fields in order: tag, channels, samples per second, average bytes per
// second and bits per sample. The comparison rows change the last four one at a time, so a failing
// row names the field that was not compared.
CMediaType WaveType(WORD tag, WORD channels, DWORD rate, DWORD bytes, WORD bits)
{
    CMediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.formattype = FORMAT_WaveFormatEx;
    WAVEFORMATEX wave;
    wave.wFormatTag = tag;
    wave.nChannels = channels;
    wave.nSamplesPerSec = rate;
    wave.nAvgBytesPerSec = bytes;
    wave.wBitsPerSample = bits;
    mt.SetFormat(&wave, sizeof(wave));
    return mt;
}

// A camera clip: H.264 in MP4, 1920x1080 at 25, one AAC stream, one subtitle stream.
MediaAnalysisResult Clip(const char* path = "/v/clip.mp4")
{
    // The baseline each comparison row starts from. The type lists have as many members as the
    // counts say, one audio and one subtitle type, and a row that changes only a count or only a
    // list leaves the other as it is here.
    MediaAnalysisResult r = Streams(MFT_MP4, 1, 1);
    r.m_strPath = QString::fromLatin1(path);
    r.m_nSubtitleCount = 1;
    r.m_subtitleTypes = {TypeWithSubtype(MakeGuid("{11111111-0000-0010-8000-00AA00389B71}"))};
    r.m_audioTypes = {WaveType(0xFF, 2, 48000, 24000, 16)};
    // The tag stands here as well as in the wave block. The row for another tag changes only this
    // field, so the comparison has to read it and not just the block.
    r.m_nAudioFormatTag = 0xFF;
    r.m_dwVideoFourCC = MediaBytes::FourCC("H264");
    r.m_nVideoWidth = 1920;
    r.m_nVideoHeight = 1080;
    // Frame time in units of 100 ns: 400000 is 40 ms, so 25 frames a second. The rows with another
    // rate use 333667, about 33.37 ms or 29.97 frames a second.
    r.m_rtAvgTimePerFrame = 400000;
    return r;
}

TEST(LibraryAddRules, AFileJoinsOnlyWithTheContentOfTheFirst)
{
    const GUID gps = MakeGuid("{EC7F533C-2087-4DFD-B4B7-51193BC1D9AE}");
    // The GPS rows rest on this subtype being known as GPS data. Were it not, they would compare
    // ordinary subtitle streams and fail for a reason that has nothing to do with the admission
    // rule.
    ASSERT_TRUE(DSUtils::IsGPSDataSubtype(gps));
    using Change = std::function<void(MediaAnalysisResult& added, MediaAnalysisResult& first)>;
    struct Row {
        const char* what;
        // Gets the new file before the library's first file, the same order as
        // CompareMediaContent. The order matters, because the comparison is not symmetric: a
        // missing WMV header is accepted on the first file but not on the new one.
        Change change;
        bool same;
    };
    // Turns a clip into a WMV file with the given header bytes. It has to be applied to both sides
    // of a row, or the differing type and codec would refuse the file before its header counts.
    const auto wmv = [](MediaAnalysisResult& r, std::vector<BYTE> header) {
        r.m_nFileType = MFT_WINDOWS_MEDIA;
        r.m_dwVideoFourCC = MediaBytes::FourCC("WMV3");
        r.m_headerData = std::move(header);
    };
    // The WMV rows together give the header rule: only the bytes both headers have are compared.
    // {1,2} against {1,2,3,4} matches, five bytes against four match, and {1,9} fails at its
    // second byte. An empty header on the first file matches anything, but an empty one on the new
    // file against {1,2} is refused.
    const std::vector<Row> rows = {
        {"equal", [](auto&, auto&) {}, true},
        {"another type", [](auto& a, auto&) { a.m_nFileType = MFT_MATROSKA; }, false},
        {"another video count", [](auto& a, auto&) { a.m_nVideoCount = 2; }, false},
        {"another audio count", [](auto& a, auto&) { a.m_nAudioCount = 2; }, false},
        {"another subtitle subtype", [](auto& a, auto&) { a.m_subtitleTypes = {TypeWithSubtype(GUID_NULL)}; }, false},
        {"an extra GPS track on the new file",
         [gps](auto& a, auto& f) {
             // The first file loses its subtitle stream while the new one keeps its count of 1,
             // now a GPS track. The counts are 1 and 0, yet the files match, because the surplus
             // stream is GPS data.
             f.m_nSubtitleCount = 0;
             f.m_subtitleTypes.clear();
             a.m_subtitleTypes = {TypeWithSubtype(gps)};
         },
         true},
        {"an extra GPS track on the first file",
         [gps](auto& a, auto& f) {
             // The mirror case: the surplus GPS track is on the library's file, so the allowance
             // has to work in both directions.
             a.m_nSubtitleCount = 0;
             a.m_subtitleTypes.clear();
             f.m_subtitleTypes = {TypeWithSubtype(gps)};
         },
         true},
        {"an extra subtitle stream that is no GPS track", [](auto& a, auto&) { a.m_nSubtitleCount = 2; }, false},
        {"subtitles of an MPEG stream are not compared",
         [](auto& a, auto& f) {
             // Both sides change type together, otherwise the type difference would decide the
             // row. The subtitle counts are then 3 and 1, a difference that refuses the file when
             // the type is MP4.
             a.m_nFileType = f.m_nFileType = MFT_MPEG2_TRANSPORT;
             a.m_nSubtitleCount = 3;
         },
         true},
        {"another audio format tag", [](auto& a, auto&) { a.m_nAudioFormatTag = 0x2000; }, false},
        {"another video codec", [](auto& a, auto&) { a.m_dwVideoFourCC = MediaBytes::FourCC("HEVC"); }, false},
        {"another width", [](auto& a, auto&) { a.m_nVideoWidth = 1280; }, false},
        {"another height", [](auto& a, auto&) { a.m_nVideoHeight = 720; }, false},
        {"another sample rate", [](auto& a, auto&) { a.m_audioTypes = {WaveType(0xFF, 2, 44100, 24000, 16)}; }, false},
        {"another channel count", [](auto& a, auto&) { a.m_audioTypes = {WaveType(0xFF, 1, 48000, 24000, 16)}; }, false},
        {"another byte rate", [](auto& a, auto&) { a.m_audioTypes = {WaveType(0xFF, 2, 48000, 16000, 16)}; }, false},
        {"another sample size", [](auto& a, auto&) { a.m_audioTypes = {WaveType(0xFF, 2, 48000, 24000, 24)}; }, false},
        {"an audio format block missing", [](auto& a, auto&) { a.m_audioTypes = {WaveType(0xFF, 2, 48000, 24000, 16)}; a.m_audioTypes[0].SetFormat(nullptr, 0); }, false},
        {"audio of another format type is not compared",
         [](auto& a, auto& f) {
             // Neither side has a wave format here, so there are no channels, rates or sample
             // sizes to compare, and that absence must not count as a mismatch. The row with the
             // missing block differs: its format type is still the wave one on both sides.
             a.m_audioTypes = {TypeWithSubtype(GUID_NULL)};
             f.m_audioTypes = {TypeWithSubtype(GUID_NULL)};
         },
         true},
        {"equal WMV headers", [wmv](auto& a, auto& f) { wmv(a, {1, 2, 3, 4}); wmv(f, {1, 2, 3, 4}); }, true},
        {"other WMV headers", [wmv](auto& a, auto& f) { wmv(a, {1, 2, 3, 4}); wmv(f, {1, 2, 9, 4}); }, false},
        {"a WMV header that is a prefix of the other", [wmv](auto& a, auto& f) { wmv(a, {1, 2}); wmv(f, {1, 2, 3, 4}); }, true},
        {"a WMV header longer than the other", [wmv](auto& a, auto& f) { wmv(a, {1, 2, 3, 4, 5}); wmv(f, {1, 2, 3, 4}); }, true},
        {"a shorter WMV header that differs", [wmv](auto& a, auto& f) { wmv(a, {1, 9}); wmv(f, {1, 2, 3, 4}); }, false},
        {"no WMV header on the first file", [wmv](auto& a, auto& f) { wmv(a, {1, 2}); wmv(f, {}); }, true},
        {"no WMV header on the new file only", [wmv](auto& a, auto& f) { wmv(a, {}); wmv(f, {1, 2}); }, false},
        {"MPEG-2 video at another frame rate",
         [](auto& a, auto& f) {
             // The frame rate counts only for MPEG-2 video, so both sides take that codec and then
             // one takes another frame time. The last row makes the same change to H.264 and still
             // matches.
             a.m_dwVideoFourCC = f.m_dwVideoFourCC = MediaBytes::FourCC("MPG2");
             a.m_rtAvgTimePerFrame = 333667;
         },
         false},
        {"MPEG-2 video at the same frame rate",
         [](auto& a, auto& f) { a.m_dwVideoFourCC = f.m_dwVideoFourCC = MediaBytes::FourCC("MPG2"); },
         true},
        {"another frame rate of another codec is no matter", [](auto& a, auto&) { a.m_rtAvgTimePerFrame = 333667; }, true},
    };
    for (const Row& row : rows) {
        // A fresh pair for each row, so no change carries over into the next. The paths differ
        // throughout, which shows through the equal row that the path is no part of the content.
        MediaAnalysisResult added = Clip(), first = Clip("/v/first.mp4");
        row.change(added, first);
        EXPECT_EQ(CompareMediaContent(CMediaTypeChecker(added), CMediaTypeChecker(first)), row.same) << row.what;
    }
}

// Two ways in once the library holds something: content equal to the first record's, or a front
// camera name on the first record together with a rear camera name on the new file. The rows rule
// out the first way to test the second.
TEST(LibraryAddRules, TheLibraryAdmitsByItsFirstFileOrTwoCameraNames)
{
    MediaLibraryList library;
    MediaAnalysisResult other = Clip("/v/other.mp4");
    // The records are 1920 wide, so at 640 the new file fails the content comparison in each row
    // below. Where a row still joins, the camera names alone let it in.
    other.m_nVideoWidth = 640;
    EXPECT_TRUE(IsFileMatchingLibrary(library, CMediaTypeChecker(other))) << "an empty library takes anything";
    struct Row {
        const char* first;
        const char* added;
        bool joins;
    };
    const std::vector<Row> rows = {
        {"/v/first.mp4", "/v/other.mp4", false},
        {"/v/a_CAM1_1.mp4", "/v/b_CAM2_7.mp4", true},
        {"/v/a_CAM1_1.mp4", "/v/other.mp4", false},
        {"/v/first.mp4", "/v/b_CAM2_7.mp4", false},
        {"/v/CAM1/first.mp4", "/v/CAM2/b.mp4", false},
    };
    for (const Row& row : rows) {
        ClearMediaLibraryItems(library);
        // The second record is always a front camera file and must have no influence. In the row
        // with first.mp4 and b_CAM2_7.mp4 it would pair with the new file, yet the file is refused
        // because only the first record counts.
        for (const char* path : {row.first, "/v/second_CAM1_.mp4"}) {
            auto* record = new MediaLibraryItem;
            record->m_strPath = QString::fromLatin1(path);
            record->m_MediaInfo = CMediaTypeChecker(Clip(path));
            library.push_back(record);
        }
        MediaAnalysisResult added = other;
        // Only the path differs from row to row. The last row has CAM1 and CAM2 in folder names
        // alone, which makes no camera pair.
        added.m_strPath = QString::fromLatin1(row.added);
        EXPECT_EQ(IsFileMatchingLibrary(library, CMediaTypeChecker(added)), row.joins) << row.first << " " << row.added;
    }
    ClearMediaLibraryItems(library);
}

// ---- The analysis of real files ----

class LibraryAddFiles : public ::testing::Test {
protected:
    void SetUp() override { SetUpMediaGraph(); }
    // The defaults are mode 2 with the indexing option off, so a plain call wants no index file.
    // Static, since it needs nothing from the fixture but the media graph made in SetUp.
    static LibraryAddAnalysis Analyse(const QString& path, int32_t mode = 2, bool mpaIndexing = false, const QString& index = {})
    {
        LibraryAddOptions options;
        options.profile = QString::fromWCharArray(kDefaultFilterProfile);
        options.mpaIndexing = mpaIndexing;
        return AnalyseLibraryFile(MediaFileEntry {path, index, mode}, options);
    }
};

TEST_F(LibraryAddFiles, KindsOfFileAsTheAnalysisFindsThem)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("damaged.mp4"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Filler bytes under an .mp4 name: the extension must not be enough, so the analysis has to
    // answer that the format is unknown.
    f.write(QByteArray(4096, '\x5a'));
    // Closed before the analysis opens the path, so that the bytes have left the write buffer and
    // are on the disk.
    f.close();
    // A sound file whose header is whole but which holds no sample: no length for a timeline.
    const QString silent = dir.filePath(QStringLiteral("empty.wav"));
    QFile w(silent);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    // The length is given because the literal contains zero bytes. Without it the array would end
    // at the first of them and the file would hold only a piece of its header.
    w.write(QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0", 44));
    w.close();
    struct Row {
        QString path;
        LibraryAddAnalysis::Outcome outcome;
        // Defaults to no refusal, so rows that expect a successful analysis leave it out and still
        // have it checked.
        MediaFileRefusal why = MediaFileRefusal::None;
    };
    const std::vector<Row> rows = {
        {silent, LibraryAddAnalysis::Unreadable, MediaFileRefusal::NoLength},
        {FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), LibraryAddAnalysis::Analysed},
        {FixturePath(QStringLiteral("ts_h264_aac.ts")), LibraryAddAnalysis::Analysed},
        {FixturePath(QStringLiteral("mpeg2_program.mpg")), LibraryAddAnalysis::Analysed},
        {FixturePath(QStringLiteral("audio_plain.mp3")), LibraryAddAnalysis::Analysed},
        {FixturePath(QStringLiteral("wav_stereo.wav")), LibraryAddAnalysis::Analysed},
        {FixturePath(QStringLiteral("subs.srt")), LibraryAddAnalysis::Unreadable, MediaFileRefusal::UnknownFormat},
        {damaged, LibraryAddAnalysis::Unreadable, MediaFileRefusal::UnknownFormat},
        {dir.filePath(QStringLiteral("missing.mp4")), LibraryAddAnalysis::Unreadable, MediaFileRefusal::CannotRead},
    };
    for (const Row& row : rows) {
        // Only fixtures may be absent without failing the test. The paths in the temporary folder
        // are never skipped, because missing.mp4 has to reach the analysis to be refused as
        // unreadable.
        if (row.path.startsWith(FixtureDir()) && !QFile::exists(row.path))
            continue;
        const LibraryAddAnalysis file = Analyse(row.path);
        EXPECT_EQ(file.outcome, row.outcome) << row.path.toStdString();
        EXPECT_EQ(file.why, row.why) << row.path.toStdString();
        // Size and graph are checked only on success. The graph pointer must be null in the
        // result, as the result leaves the thread that built the graph.
        if (file.outcome == LibraryAddAnalysis::Analysed) {
            EXPECT_EQ(file.fileSize, QFileInfo(row.path).size()) << row.path.toStdString();
            EXPECT_EQ(file.analysis.GetGraph(), nullptr) << "the graph stays on the worker";
        }
    }
}

TEST_F(LibraryAddFiles, AnMp3TakesItsIndexByMode)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio_plain.mp3"));
    const QString mp3 = FixturePath(QStringLiteral("audio_plain.mp3"));
    struct Row {
        int32_t mode;
        bool option;
        int32_t wanted;
    };
    // The same mode rules as in MpegAudioIndexModes, now through the whole analysis of a real MP3,
    // to show that the entry's mode and the option both arrive there.
    for (const Row& row : std::vector<Row> {{2, false, 0}, {2, true, 1}, {0, false, 1}, {1, true, 0}}) {
        const LibraryAddAnalysis file = Analyse(mp3, row.mode, row.option);
        EXPECT_EQ(file.outcome, LibraryAddAnalysis::Analysed);
        EXPECT_EQ(file.wantIndex, row.wanted) << row.mode << " " << row.option;
        EXPECT_TRUE(file.indexFile.isEmpty()) << "no index beside the fixture";
    }
    // An index named by the entry is kept whatever its check says.
    const LibraryAddAnalysis given = Analyse(mp3, 1, false, QStringLiteral("/nowhere/audio.mpaidx"));
    // The named index does not exist, and its path still comes through unchanged. The record made
    // from the analysis must carry it on, and mode 1 leaves the index unwanted.
    EXPECT_EQ(given.indexFile, QStringLiteral("/nowhere/audio.mpaidx"));
    // The maker returns a bare pointer. No library takes this record, so the test owns it and
    // frees it.
    std::unique_ptr<MediaLibraryItem> record(MakeLibraryRecord(given, {}));
    EXPECT_EQ(record->GetIndexFile(), QStringLiteral("/nowhere/audio.mpaidx"));
    EXPECT_EQ(record->m_bIndexWanted, 0);
}

// ---- The add from the view ----

class LibraryAddView : public ViewTest {
protected:
    void SetUp() override
    {
        SetUpMediaGraph();
        ViewTest::SetUp();
        // Stands in for each modal dialog, so none blocks the test. The texts of message boxes are
        // collected in boxes, and each dialog is answered with questionAnswer, which is OK unless
        // a test changes it.
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return questionAnswer;
        });
        // Each file dialog is recorded before it is answered, so cancelled ones count too. An
        // answer hands over one path and uses it up; with none left the dialog is cancelled, which
        // is how a test gets a cancelled add.
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& out) {
            dialogs.push_back(request);
            if (answers.isEmpty())
                return SHELL_IDCANCEL;
            out = QStringList {answers.takeFirst()};
            return SHELL_IDOK;
        });
    }
    void TearDown() override
    {
        // First, because a test that failed early may have left a worker in the hold. The view
        // joins its worker when it goes, and without the release that would last until the hold's
        // 30 seconds run out.
        ReleaseAnalysis();
        ClearLibrary();
        ViewTest::TearDown();
    }
    void ClearLibrary()
    {
        // Some tests destroy the view themselves, and TearDown still comes through here
        // afterwards.
        if (!view)
            return;
        // The tiles go before the records: the grid hands out records by tile index, so clearing
        // the records first would leave tiles that refer to records no longer in the library.
        if (CMediaLibraryCtrlThumbnails* grid = view->Library().GetLibraryGrid())
            grid->RemoveAllItems(false);
        ClearMediaLibraryItems(view->Library().GetLibraryItems());
    }
    // A click on the add button, and the end of the add it started, if any.
    void ClickAdd()
    {
        QWidget* button = view->ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
        ASSERT_TRUE(button);
        button->show();
        // The new tile of the last add is previewed: the controls come back once it is shown.
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 20000)) << "the add button stays disabled";
        // Set up before the click, so an add that ends while the click is still being handled is
        // not missed.
        QSignalSpy ended(&view->Library().LibraryAdding(), &CLibraryAdding::addEnded);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // A cancelled dialog starts no add and sends no end. Waiting regardless would use up the
        // whole 20 seconds and fail.
        if (view->Library().LibraryAdding().IsAddingToLibrary()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000));
        }
        QCoreApplication::processEvents();
    }
    // An add of the entries, to its end: the grid indices of its new tiles.
    std::vector<int> Append(const std::vector<MediaFileEntry>& entries)
    {
        // Empty until the callback has run, which keeps an add that has not ended apart from one
        // that ended with no new tile. Both give the caller an empty list, but the first also
        // fails the expectation below.
        std::optional<std::vector<int>> positions;
        if (!view->Library().LibraryAdding().AppendFilesToMediaLibrary(entries, false, [&](const std::vector<int>& p) { positions = p; }))
            return {};
        EXPECT_TRUE(QTest::qWaitFor([&] { return positions.has_value(); }, 20000)) << "the add did not end";
        return positions.value_or(std::vector<int> {});
    }
    // The add's analysis waits, each file, until the test lets it go. Bounded, so that an add
    // that held the UI thread until its analysis ended fails a test instead of hanging it.
    void HoldAnalysis()
    {
        // Replaces the analysis step with one that counts the file, waits and then runs the real
        // analysis. It is called on the worker thread, which is why the counter is atomic and the
        // flag has a lock.
        view->Library().LibraryAdding().m_fnAnalyse = [this](const MediaFileEntry& entry, const LibraryAddOptions& options) {
            ++held;
            {
                std::unique_lock<std::mutex> lock(holdLock);
                // The condition covers wake-ups without a release as well as a release that came
                // before the wait. The flag is never reset, so once released, later files pass
                // straight through.
                holdChanged.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
            }
            return AnalyseLibraryFile(entry, options);
        };
    }
    void ReleaseAnalysis()
    {
        {
            // The flag changes under the lock, so the worker cannot test it, find it unset and
            // then miss the notification before it starts to wait.
            const std::lock_guard<std::mutex> lock(holdLock);
            released = true;
        }
        holdChanged.notify_all();
    }
    // In the order of the library's records, while TilePaths goes by the order of the grid's
    // tiles. A test that checks both sees whether the two agree.
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (const MediaLibraryItem* record : view->Library().GetLibraryItems())
            ids.push_back(record->m_nId);
        return ids;
    }
    QStringList TilePaths() const
    {
        QStringList paths;
        CMediaLibraryCtrlThumbnails* grid = view->Library().GetLibraryGrid();
        for (int i = 0; grid && i < grid->GetItemCount(); ++i)
            paths << grid->GetLibraryItemAt(i)->m_strPath;
        return paths;
    }

    // Paths the file dialogs hand out, one for each dialog, from the front.
    QStringList answers;
    std::vector<FileDialogRequest> dialogs;
    QStringList boxes;
    int questionAnswer = IDOK;
    std::atomic<int> held {0};  // files whose analysis began under the hold
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool released = false;  // guarded by holdLock
};

TEST_F(LibraryAddView, TheAddButtonAddsTheFirstChosenFileAsATile)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString clip = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    answers = {clip};
    // The queue held one path, so this click uses it up. The second click further down finds the
    // queue empty, and its dialog is cancelled.
    ClickAdd();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].open);
    EXPECT_TRUE(dialogs[0].multiSelect);
    EXPECT_EQ(TilePaths(), QStringList {clip});
    const MediaLibraryItem* record = view->Library().GetLibraryItems().front();
    EXPECT_EQ(record->m_nId, 0);
    EXPECT_EQ(record->m_llFileSize, QFileInfo(clip).size());
    EXPECT_EQ(record->m_MediaInfo.GetFileType(), MFT_MP4);
    EXPECT_EQ(record->m_bEnabled, 1);
    std::vector<int> selected;
    view->Library().GetLibraryGrid()->GetSelectedItems(selected);
    EXPECT_EQ(selected, std::vector<int> {0}) << "the new tile is selected";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    // The next add opens the dialog at the last file of the library.
    ClickAdd();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(QFileInfo(dialogs[1].initialPath).fileName(), QFileInfo(clip).fileName());
    EXPECT_EQ(TilePaths(), QStringList {clip}) << "a cancelled dialog adds nothing";
}

TEST_F(LibraryAddView, ANewRecordTakesTheSmallestFreeId)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString clip = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    // Ids 0 and 2 leave a gap at 1. Taking the highest id plus one would give 3, and taking the
    // number of records would give 2, which is already in use.
    for (int32_t id : {0, 2}) {
        auto* record = new MediaLibraryItem;
        record->m_strPath = QStringLiteral("/v/%1.mp4").arg(id);
        record->m_nId = id;
        // Equal content: the new file joins these.
        record->m_MediaInfo = AnalyseLibraryFile(MediaFileEntry {clip, QString(), 2},
                                                 LibraryAddOptions {QString::fromWCharArray(kDefaultFilterProfile), {}, false})
                                  .analysis;
        // Put straight into the library and not through an add, so that the ids can be chosen.
        view->Library().GetLibraryItems().push_back(record);
    }
    const std::vector<int> positions = Append({MediaFileEntry {clip, QString(), 2}});
    // The free id is reused, but the new record still goes to the end of the list: the order is 0,
    // 2, 1.
    EXPECT_EQ(Ids(), (std::vector<int32_t> {0, 2, 1}));
    ASSERT_EQ(positions.size(), 1u);
    // The add reports positions in the grid, not in the record list, so the tile is looked up by
    // the reported position.
    EXPECT_EQ(view->Library().GetLibraryGrid()->GetLibraryItemAt(positions[0])->m_nId, 1);
}

TEST_F(LibraryAddView, AFileOfOtherContentIsSetAsideWithOneNotice)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("flv_h264_aac.flv"));
    const QString clip = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString flv = FixturePath(QStringLiteral("flv_h264_aac.flv"));
    // The library holds a file and none is open: a tile added through the dialog would be
    // previewed, which opens it, and with a file open any kind joins (the case below).
    ASSERT_EQ(Append({MediaFileEntry {clip, QString(), 2}}), std::vector<int> {0});
    ASSERT_TRUE(view->OpenedFile().GetInputFileName().isEmpty());
    answers = {flv};
    ClickAdd();
    EXPECT_EQ(TilePaths(), QStringList {clip});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("Some files were ignored\nbecause of unmatched content with existing in the list"));
    // Several files at once: the one that matches joins, the notice is shown once.
    boxes.clear();
    QTemporaryDir dir;
    // A copy under another name: equal content, but not the path the library already holds. The
    // clip itself would be taken as its existing record and add nothing.
    const QString same = dir.filePath(QStringLiteral("same.mp4"));
    ASSERT_TRUE(QFile::copy(clip, same));
    const std::vector<int> positions =
        Append({MediaFileEntry {flv, QString(), 2}, MediaFileEntry {same, QString(), 2}, MediaFileEntry {flv, QString(), 2}});
    // The clip from the first step is tile 0, so the one file that joins becomes tile 1. The two
    // refused files leave no gap in the positions.
    EXPECT_EQ(positions, std::vector<int> {1});
    EXPECT_EQ(TilePaths(), (QStringList {clip, same}));
    EXPECT_EQ(boxes.size(), 1);
}

// With a file open, a file of any kind joins the library beside the open file's timelines
// instead of being refused; put on a timeline, it gets a tab of its own.
TEST_F(LibraryAddView, WithAFileOpenAFileOfAnotherKindJoins)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("flv_h264_aac.flv"));
    const QString clip = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString flv = FixturePath(QStringLiteral("flv_h264_aac.flv"));
    QTemporaryDir dir;
    const QString same = dir.filePath(QStringLiteral("same.mp4"));
    ASSERT_TRUE(QFile::copy(clip, same));
    answers = {clip};
    ClickAdd();
    // From here on a file is open, and that is what changes the rule. The same FLV beside the same
    // clip is refused in the test above, where no file is open.
    OpenFile();
    answers = {same};
    ClickAdd();
    EXPECT_EQ(TilePaths(), (QStringList {clip, same}));
    answers = {flv};
    ClickAdd();
    EXPECT_EQ(TilePaths(), (QStringList {clip, same, flv}));
    EXPECT_EQ(Ids(), (std::vector<int32_t> {0, 1, 2}));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// A file the library holds is that record when it is added again, whichever way: no second
// tile, and the add names the tile it has.
TEST_F(LibraryAddView, AFileAddedAgainIsTheRecordTheLibraryHolds)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString clip = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_EQ(Append({MediaFileEntry {clip, QString(), 2}}), std::vector<int> {0});
    // The second add still reports a position, that of the existing tile, so a caller can select
    // or use the file without knowing that it was there already.
    EXPECT_EQ(Append({MediaFileEntry {clip, QString(), 2}}), std::vector<int> {0});
    answers = {clip};
    ClickAdd();
    EXPECT_EQ(TilePaths(), QStringList {clip});
    EXPECT_EQ(Ids(), std::vector<int32_t> {0});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// A file that cannot join is told with its reason by the add itself: an open to find the
// reason would close the file being edited.
TEST_F(LibraryAddView, FilesThatCannotJoinAreToldWithTheirReasonAndNothingOpens)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("damaged.mp4"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
    f.close();
    const QString missing = dir.filePath(QStringLiteral("gone.mp4"));
    // Watches from before the first add, so an open caused by any of the adds below is recorded.
    QSignalSpy opened(editing, &CWorkspaceEditing::opened);
    EXPECT_TRUE(Append({MediaFileEntry {damaged, QString(), 2}}).empty());
    EXPECT_TRUE(TilePaths().isEmpty());
    // A single refused file gets a box of its own wording. With several files in one add, the
    // refused ones share one box, listed in the order they were given.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("Source File is not supported or damaged:\n") + damaged +
                            QStringLiteral("\n\nThe file is not a media file the program knows, or it is damaged."));
    // Several at once: the good one joins, one box names each of the others with its reason.
    boxes.clear();
    const QString clip = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    // The good file stands between two bad ones, so the add has to go on after a failure, and the
    // failure after the good file must not undo it.
    EXPECT_EQ(Append({MediaFileEntry {damaged, QString(), 2}, MediaFileEntry {clip, QString(), 2}, MediaFileEntry {missing, QString(), 2}})
                  .size(),
              1u);
    EXPECT_EQ(TilePaths(), QStringList {clip});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("These files were not added to the media library:\n\n") + damaged +
                            QStringLiteral("\nThe file is not a media file the program knows, or it is damaged.\n\n") + missing +
                            QStringLiteral("\nThe file cannot be read."));
    // An open that had been queued and not yet run would get its turn here, before the checks that
    // nothing was opened.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty()) << "nothing is opened to tell why";
    EXPECT_FALSE(editing->Opening().IsFileLoaded());
    EXPECT_TRUE(view->OpenedFile().GetInputFileName().isEmpty());
}

// The grid keeps painting while the add's worker analyses the files one after another:
// the UI thread reads the tiles the add's worker feeds it. Every file arrives as a tile, in its
// order, with its own id.
TEST_F(LibraryAddView, FilesAddedWhileTheGridRepaintsAllArriveInOrder)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    CMediaLibraryCtrlThumbnails* grid = view->Library().GetLibraryGrid();
    // A hidden widget gets no paint events, so the count of paints below would stay at zero
    // whatever the add does.
    ASSERT_TRUE(grid && grid->isVisible());
    QTemporaryDir dir;
    QStringList takes;
    for (int i = 1; i <= 4; ++i) {
        // Four copies of one clip: equal content, so that each is admitted, under separate paths,
        // so that none is taken for a record already there.
        takes << dir.filePath(QStringLiteral("take%1.mp4").arg(i));
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), takes.back()));
    }
    struct PaintCounter final : QObject {
        CVantorelAppView* view = nullptr;
        int duringAdd = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts only the paints that fall within a running add, then returns false so that
            // the event goes on and the grid really paints its tiles.
            if (e->type() == QEvent::Paint && view->Library().LibraryAdding().IsAddingToLibrary())
                ++duringAdd;
            return false;
        }
    } counter;
    counter.view = view.get();
    // The grid scrolls, so its paint events go to the viewport and a filter on the grid itself
    // would not see them.
    grid->viewport()->installEventFilter(&counter);
    QTimer repaint;
    repaint.setInterval(1);
    // update() only asks for a paint, which the event loop delivers later. Paints can therefore be
    // counted during an add only if the add lets the event loop run.
    QObject::connect(&repaint, &QTimer::timeout, grid->viewport(), [grid] { grid->viewport()->update(); });
    repaint.start();

    // Two adds from the button, one file each, then a drop's add of two at once.
    for (int i = 0; i < 2; ++i) {
        answers = {takes[i]};
        ClickAdd();
    }
    // The two adds before made tiles 0 and 1, so this pair must come out as 2 and 3, in the order
    // given.
    EXPECT_EQ(Append({MediaFileEntry {takes[2], QString(), 2}, MediaFileEntry {takes[3], QString(), 2}}), (std::vector<int> {2, 3}));
    EXPECT_GT(counter.duringAdd, 0) << "the grid painted while an add ran";
    EXPECT_EQ(TilePaths(), takes);
    EXPECT_EQ(Ids(), (std::vector<int32_t> {0, 1, 2, 3}));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();

    // The timer and the filter are locals, while the grid lives on until TearDown, so both are
    // detached here.
    repaint.stop();
    grid->viewport()->removeEventFilter(&counter);
}

// With changes in the open project an add asks nothing: it replaces nothing, so the changes,
// their backup and the open file all stay beside the new tile.
TEST_F(LibraryAddView, AnAddLeavesTheOpenProjectAndItsChangesAlone)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString clip = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    view->Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = 1; });
    OpenFixture(QStringLiteral("mkv_h264_aac_srt.mkv"));
    // A fatal assertion inside the helper ends only the helper. Without this check the test would
    // go on with no file open.
    ASSERT_FALSE(HasFatalFailure());
    // A marker placed as the user places it changes the project.
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_NEXT_KFRAME, 0), 0);
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_ADD_BEGIN_MARKER, 0), 0);
    ASSERT_TRUE(editing->Projects()->IsModified());
    // The names and the open path are noted before the add and compared after it. IsModified alone
    // would not show that one change had been replaced by another.
    const QStringList changed = editing->Projects()->ChangedItemNames();
    const QString open = view->OpenedFile().GetInputFileName();
    // Starts the add from an empty library and empty records of boxes and dialogs, so that
    // whatever is counted below belongs to the add.
    ClearLibrary();
    boxes.clear();
    dialogs.clear();
    answers = {clip};
    ClickAdd();
    EXPECT_TRUE(TilePaths().contains(clip));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs.size(), 1u) << "the add's own dialog, no save dialog";
    EXPECT_TRUE(editing->Projects()->IsModified()) << "the changes stay, unsaved";
    EXPECT_EQ(editing->Projects()->ChangedItemNames(), changed);
    EXPECT_EQ(view->OpenedFile().GetInputFileName(), open) << "the open file stays";
}

// The add command returns while the worker still analyses its file: the add goes on as queued
// calls, not in a loop of its own under the command. Meanwhile the UI thread serves the user: a
// timer ticks and a second add command runs, which opens no dialog while the first add runs.
TEST_F(LibraryAddView, TheAddCommandReturnsWhileItsFileIsStillAnalysed)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString clip = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    // Two answers although one add is expected: if the second command did open a dialog, it would
    // be recorded and answered, and the count of dialogs would show it.
    answers = {clip, clip};
    HoldAnalysis();
    QWidget* button = view->ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
    ASSERT_TRUE(button);
    button->show();
    QSignalSpy ended(&view->Library().LibraryAdding(), &CLibraryAdding::addEnded);
    // Clicked directly, because ClickAdd waits for the end of the add, and that end cannot come
    // while the analysis is held.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(view->Library().LibraryAdding().IsAddingToLibrary()) << "the command came back only once the add was over";
    // The count rises as the worker enters the held analysis, so from here on it is certain that
    // the file is being worked on and not merely queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load() == 1; }, 20000));

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1);
    // The ticks arrive only if the UI thread serves its events, so three of them show that it is
    // not blocked by the held worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 20000));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(dialogs.size(), 1u) << "one add at a time";
    EXPECT_TRUE(view->Library().LibraryAdding().IsAddingToLibrary());
    EXPECT_TRUE(ended.isEmpty());
    // No tile may appear before the analysis is done. The end signal, the tile and its selection
    // all come after the release below.
    EXPECT_TRUE(TilePaths().isEmpty());

    ReleaseAnalysis();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000));
    EXPECT_FALSE(view->Library().LibraryAdding().IsAddingToLibrary());
    EXPECT_EQ(TilePaths(), QStringList {clip});
    std::vector<int> selected;
    view->Library().GetLibraryGrid()->GetSelectedItems(selected);
    EXPECT_EQ(selected, std::vector<int> {0}) << "the add's end selects its tile";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// The close questions do not wait for a running add, and the view can go while its worker
// analyses: the worker is joined, and what it hands over after that reaches nobody.
TEST_F(LibraryAddView, TheViewGoingDuringAnAddDropsWhatItsWorkerHandsOver)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString clip = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    HoldAnalysis();
    bool ended = false;
    // Two files, so that work is still outstanding when the view goes: the first is held in its
    // analysis and the second has not begun.
    ASSERT_TRUE(view->Library().LibraryAdding().AppendFilesToMediaLibrary(
        {MediaFileEntry {clip, QString(), 2}, MediaFileEntry {clip, QString(), 2}}, false, [&ended](const std::vector<int>&) { ended = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load() == 1; }, 20000));
    EXPECT_TRUE(view->Closing().PrepareToClose()) << "the close went on with the add still running";
    // Must come before the view is destroyed. Destroying it joins the worker, which would
    // otherwise sit in the hold until the 30 seconds are over.
    ReleaseAnalysis();
    view.reset();
    // Gives a call the worker queued before it was joined the chance to arrive. The callback must
    // stay silent even then.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
}

// A Windows Media file joins through the real check: one with its index is taken as it is and
// nothing is asked; one without its index asks, the add waiting meanwhile, and a cancelled
// question leaves it out. A check that ends after the view went reaches nobody.
TEST_F(LibraryAddView, AWindowsMediaFileJoinsAsItsCheckAnswers)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("asf_wmv2_wmav2.wmv"));
    const QString wmv = FixturePath(QStringLiteral("asf_wmv2_wmav2.wmv"));
    QTemporaryDir dir;
    // Everything after the Data Object is the index: the file cut there has none.
    const QString noIndex = dir.filePath(QStringLiteral("noindex.wmv"));
    ASSERT_TRUE(QFile::copy(wmv, noIndex));
    {
        QFile f(noIndex);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(24);
        // An ASF object starts with a 16-byte identifier and then its own size as 8 little-endian
        // bytes, and that size includes these 24. The size of the first object, the header, is
        // therefore also the offset of the Data Object behind it.
        const qint64 headerSize = qint64(qFromLittleEndian<quint64>(head.constData() + 16));
        ASSERT_TRUE(f.seek(headerSize));
        const QByteArray data = f.read(24);
        f.close();
        // Cuts the file at the end of the Data Object: with a header of 5000 bytes and a data
        // object of 100000, it keeps 105000. The file is closed first, so the resize does not meet
        // an open handle.
        ASSERT_TRUE(QFile::resize(noIndex, headerSize + qint64(qFromLittleEndian<quint64>(data.constData() + 16))));
    }
    QStringList asked;
    bool waitedForAnswer = false;
    // Replaces the hook from SetUp for this test: the index question is recorded and cancelled,
    // while message boxes are collected as before and answered with OK.
    SetModalDialogHook([&](CDialog* d) {
        if (auto* question = qobject_cast<CIndexerWindow*>(d)) {
            asked << question->m_strMessageText;
            // Read while the question is still up, the only moment that can show the add waiting:
            // it is still running and has made no tile yet.
            waitedForAnswer = view->Library().LibraryAdding().IsAddingToLibrary() && TilePaths().isEmpty();
            return int(CIndexerWindow::Cancelled);
        }
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxes << box->m_strMessageText;
        return int(IDOK);
    });
    std::optional<std::vector<int>> positions;
    // Clears what the last add left behind before starting the next, so that questions and
    // positions belong to one row. It returns whether an add was started at all.
    const auto startAdd = [&](const QString& path) {
        asked.clear();
        waitedForAnswer = false;
        positions.reset();
        return view->Library().LibraryAdding().AppendFilesToMediaLibrary({MediaFileEntry {path, QString(), 2}}, false,
                                                                         [&positions](const std::vector<int>& p) { positions = p; });
    };
    struct Row {
        const char* what;
        QString path;
        int questions;
        QStringList tiles;
    };
    const std::vector<Row> rows = {
        {"with its index, kept as it is", wmv, 0, {wmv}},
        {"without its index, the question cancelled", noIndex, 1, {}},
    };
    for (const Row& row : rows) {
        // Each row begins with an empty library. Otherwise the second file would be compared with
        // the first one's record, and a refusal there could be mistaken for the cancelled
        // question.
        ClearLibrary();
        ASSERT_TRUE(startAdd(row.path)) << row.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return positions.has_value(); }, 20000)) << row.what;
        EXPECT_EQ(asked.size(), row.questions) << row.what;
        if (row.questions) {
            EXPECT_TRUE(waitedForAnswer) << row.what << ": the add waits for the answer";
        }
        EXPECT_EQ(TilePaths(), row.tiles) << row.what;
        // A cancelled question still ends the add and calls back, with an empty list. An add that
        // never ended would have failed the wait above.
        EXPECT_EQ(*positions, row.tiles.isEmpty() ? std::vector<int> {} : std::vector<int> {0}) << row.what;
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();

    ClearLibrary();
    ASSERT_TRUE(startAdd(wmv));
    // No events are processed between the start and this line, so a result handed over by queued
    // call cannot have been delivered yet. Whether the check is still running or already done, its
    // answer finds the view gone.
    view.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(positions.has_value());
}

}  // namespace
