/*
 * Pins down the exact text that CXTLParser writes for a timeline document, and how CXTLBuffer
 * stores it and puts it on disk. Whole documents are compared byte for byte, in memory and in a
 * file, while single edge cases start from a bare timeline, change a few fields and look for one
 * exact line. The later tests cover where the output goes, which error codes come back and whether
 * an existing file survives a failed write. The last group checks how the buffer grows, compares
 * and saves. Spacing inside the expected strings is part of the format, so even a double space
 * matters.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <csignal>

#include "TestDocs.h"
#include "project/XTLParser.h"

namespace {

// Returns the document as text without a byte order mark, so the first line begins directly with
// its tag. Passing a buffer makes the parser write to memory, and the path can stay empty. A
// failed write is recorded by EXPECT_EQ but does not stop the caller, which then goes on with
// whatever the buffer holds.
QString WriteToText(const QVL_TimeLines& doc)
{
    CXTLParser parser;
    CXTLBuffer buffer;
    EXPECT_EQ(parser.WriteXTL(QString(), doc, &buffer, false), S_OK);
    return buffer.GetText();
}

// Returns the raw image instead of decoded text, so the encoding, the mark and the line ends can
// be compared too.
QByteArray WriteToBytes(const QVL_TimeLines& doc, bool bom)
{
    CXTLParser parser;
    CXTLBuffer buffer;
    EXPECT_EQ(parser.WriteXTL(QString(), doc, &buffer, bom), S_OK);
    // This QByteArray constructor copies the bytes, which is needed because the buffer is
    // destroyed on return.
    return QByteArray(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// A file that cannot be opened gives an empty array, the same result as an empty file. Comparisons
// against non-empty content therefore also fail when the file is missing.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---- Golden documents, byte for byte ----

struct GoldenCase {
    const char* name;
    // Builds the document anew on every call. The test calls it once for the memory target and
    // once for the file target, so the two writes share no document object.
    QVL_TimeLines (*make)();
    // Selects whether the output starts with the byte order mark. It goes both to the writer and
    // to the expected bytes, so the two must agree.
    bool bom;
    // The expected lines without their line ends, which JoinLines supplies. Neighbouring literals
    // with no comma between them form one line, as in the long track line of the Project case.
    QStringList lines;
};

// GoogleTest finds this overload through the namespace of GoldenCase and uses it to print the
// parameter. Without it a failure would show the struct as a dump of raw bytes. It has to stay in
// the same namespace as the struct.
void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

class GoldenText : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenText, WrittenByteForByte)
{
    const GoldenCase& c = GetParam();
    const QByteArray expected = Utf16Bytes(JoinLines(c.lines), c.bom);
    EXPECT_EQ(WriteToBytes(c.make(), c.bom), expected);

    // The same bytes reach a file.
    QTemporaryDir dir;
    // The folder is new and empty, so the file read back below can only come from this test's own
    // write.
    const QString path = dir.filePath(QStringLiteral("doc.ssp"));
    CXTLParser parser;
    // A null buffer sends the output to the path. ASSERT stops here on failure, because comparing
    // the file would then say nothing more.
    ASSERT_EQ(parser.WriteXTL(path, c.make(), nullptr, c.bom), S_OK);
    EXPECT_EQ(ReadAll(path), expected);
}

// The four documents cover different parts of the format. Project has a view, markers and extra
// streams. TaskList has two timelines, with times such as 20000000 in units of 100 ns, which is 2
// seconds. JoinList has clips without times, and EngineTask is the one written without the mark.
// In EngineTask the track carries audio 1 and text 2, while the further streams 3 and 4 follow as
// separate additional_param lines after the track is closed. The name of a case becomes part of
// the test name, so it must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, GoldenText,
    testing::Values(
        GoldenCase{"Project", SampleProject, true,
                   {
                       "<timelines version=\"2\" >",
                       "\t<timeline>",
                       "\t\t<group output=\"/out/movie.avi\" out_type=\"avi\" >",
                       "\t\t\t<track video=\"0\" audio=\"1\" accuracy=\"frame\" obey_sample_times=\"1\" "
                       "trim_type=\"use_seeking\" flags=\"ignore_trimming_errors,audio_silence\" >",
                       "\t\t\t\t <clip src=\"/media/a&amp;b.avi\" start=\"0\" stop=\"10000000\" timeFormat=\"100ns_units\" />",
                       "\t\t\t\t <clip src=\"/media/c.mpg\" index=\"/media/c.mpg.mlmix\" video=\"0\"  />",
                       "\t\t\t</track>",
                       "\t\t\t<additional_param audio=\"2\"/>",
                       "\t\t</group>",
                       "\t\t<view>",
                       "\t\t\t<markers>",
                       "\t\t\t\t<marker time=\"5000000\" timeFormat=\"100ns_units\" flags=\"select_interval,audio_silence\"/>",
                       "\t\t\t\t<marker time=\"begin\" timeFormat=\"position\" />",
                       "\t\t\t</markers>",
                       "\t\t\t<slider time=\"3000000000\"/>",
                       "\t\t\t<preview_streams video=\"0\" audio=\"-1\" text=\"-1\" />",
                       "\t\t\t<media_library name=\"Library\" >",
                       "\t\t\t\t <clip src=\"/media/a&amp;b.avi\" />",
                       "\t\t\t\t <clip src=\"/media/c.mpg\" index=\"/media/c.mpg.mlmix\" />",
                       "\t\t\t</media_library>",
                       "\t\t\t<timeline_files>",
                       "\t\t\t\t <clip src=\"/media/c.mpg\" />",
                       "\t\t\t</timeline_files>",
                       "\t\t\t<timeline_presentation scale=\"0.50000000000000\" scroll=\"120\" thumbnails=\"1\" "
                       "audio_waveform=\"0\" mode=\"keep\" />",
                       "\t\t</view>",
                       "\t</timeline>",
                       "</timelines>",
                   }},
        GoldenCase{"TaskList", SampleTaskList, true,
                   {
                       "<timelines version=\"2\" >",
                       "\t<timeline>",
                       "\t\t<group outdir=\"/out\" outmask=\"&lt;name&gt;_&lt;n&gt;\" out_type=\"mpg_ts\" "
                       "compatibility=\"GeoVision\" >",
                       "\t\t\t<task type=\"trimming\" />",
                       "\t\t\t<track video=\"0\" audio=\"0\" text=\"-1\" accuracy=\"gop\" flags=\"\" "
                       "compatibility=\"BlueSonicF008\" >",
                       "\t\t\t\t <clip src=\"/media/in.ts\" start=\"20000000\" stop=\"50000000\" "
                       "timeFormat=\"100ns_units\" flags=\"audio_silence\" />",
                       "\t\t\t</track>",
                       "\t\t</group>",
                       "\t</timeline>",
                       "\t<timeline>",
                       "\t\t<group outdir=\"/out/parts\" out_type=\"mp4\" >",
                       "\t\t\t<task type=\"autosplit\" time=\"4\" timeFormat=\"parts\" />",
                       "\t\t\t<track flags=\"\" >",
                       "\t\t\t\t <clip src=\"/media/long.mp4\" start=\"begin\" stop=\"end\" timeFormat=\"position\" />",
                       "\t\t\t</track>",
                       "\t\t</group>",
                       "\t</timeline>",
                       "</timelines>",
                   }},
        GoldenCase{"JoinList", SampleJoinList, true,
                   {
                       "<timelines version=\"2\" >",
                       "\t<timeline>",
                       "\t\t<group output=\"/out/joined.mp3\" out_type=\"mpa\" >",
                       "\t\t\t<task type=\"joining\" />",
                       "\t\t\t<track flags=\"\" >",
                       "\t\t\t\t <clip src=\"/music/1.mp3\"  />",
                       "\t\t\t\t <clip src=\"/music/2.mp3\"  />",
                       "\t\t\t\t <clip src=\"/music/3.mp3\"  />",
                       "\t\t\t</track>",
                       "\t\t</group>",
                       "\t</timeline>",
                       "</timelines>",
                   }},
        GoldenCase{"EngineTask", SampleEngineTask, false,
                   {
                       "<timelines version=\"2\" >",
                       "\t<timeline>",
                       "\t\t<group output=\"/out/cut.mkv\" out_type=\"matroska\" >",
                       "\t\t\t<task type=\"trimming\" />",
                       "\t\t\t<track video=\"0\" audio=\"1\" text=\"2\" accuracy=\"frame\" flags=\"\" >",
                       "\t\t\t\t <clip src=\"/media/in.mkv\" start=\"10000000\" stop=\"20000000\" timeFormat=\"100ns_units\" />",
                       "\t\t\t\t <clip src=\"/media/in.mkv\" start=\"40000000\" stop=\"60000000\" timeFormat=\"100ns_units\" />",
                       "\t\t\t</track>",
                       "\t\t\t<additional_param audio=\"3\"/>",
                       "\t\t\t<additional_param text=\"4\"/>",
                       "\t\t</group>",
                       "\t</timeline>",
                       "</timelines>",
                   }}),
    [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// ---- Single lines for the edge cases of the line forms ----

struct LineCase {
    const char* name;
    // Changes the one timeline of an otherwise empty document. A plain function pointer is enough
    // because the lambdas capture nothing; a lambda with a capture would not convert to it.
    void (*edit)(QVL_TimeLine&);
    // Must equal a complete line, including its leading tabs and any spaces before the closing
    // bracket.
    const char* line;  // expected somewhere in the text, whole line
    // Searched as a substring of the whole text, unlike the line above. A short word such as
    // "view" therefore rules out every element or attribute containing it.
    const char* absent;  // text that must not appear, or null
};

// Creates the group on first use and returns the same one afterwards, so a lambda can call it
// several times and keep editing one object. The reference is good only until the groups vector
// grows.
QVL_TimeLineGroup& OneGroup(QVL_TimeLine& t)
{
    if (t.groups.empty())
        t.groups.emplace_back();
    return t.groups[0];
}

// Creates the group as well if there is none, so a case that needs a track can start from the bare
// timeline. Repeated calls reach the same first track.
QVL_TimeLineTrack& OneTrack(QVL_TimeLine& t)
{
    QVL_TimeLineGroup& g = OneGroup(t);
    if (g.tracks.empty())
        g.AllocTracks(1);
    return g.tracks[0];
}

// Completes the chain of group, track and clip. A case that sets three clip fields through three
// calls still produces a single clip.
QVL_TimeLineClip& OneClip(QVL_TimeLine& t)
{
    QVL_TimeLineTrack& tr = OneTrack(t);
    if (tr.clips.empty())
        tr.AllocClips(1);
    return tr.clips[0];
}

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineForm : public testing::TestWithParam<LineCase> {};

// Writes a document with exactly one timeline after the edit of the case. When the expected line
// is missing, the failure message shows the complete output, so the nearest line can be found by
// eye.
TEST_P(LineForm, Written)
{
    QVL_TimeLines doc;
    doc.timelines.emplace_back();
    GetParam().edit(doc.timelines[0]);
    // Splitting at CR LF also checks the line ends: with a bare LF the text would stay in one
    // piece and no whole line would match.
    const QStringList lines = WriteToText(doc).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QString::fromUtf8(GetParam().line))) << qPrintable(lines.join(u'\n'));
    // The absent text is optional, and the null test must come first because fromUtf8 would turn
    // null into an empty string, which every text contains.
    if (GetParam().absent) {
        EXPECT_FALSE(lines.join(u'\n').contains(QString::fromUtf8(GetParam().absent)));
    }
}

// Each case isolates one rule of the line forms. Some show values that are set but left out, such
// as compatibility 3 or the track bits 0x200 and 0x8. Others show values that are written although
// they look unset, such as a video stream of -1.
INSTANTIATE_TEST_SUITE_P(
    Edges, LineForm,
    testing::Values(
        LineCase{"EmptyGroup", [](QVL_TimeLine& t) { OneGroup(t); }, "\t\t<group >", nullptr},
        LineCase{"OutTypeZeroAndCompatibilityThreeNotWritten",
                 [](QVL_TimeLine& t) { OneGroup(t).compatibility = 3; }, "\t\t<group >", nullptr},
        LineCase{"TimelineWithoutGroupsOrView", [](QVL_TimeLine&) {}, "\t<timeline>", "view"},
        LineCase{"TrackFlagsJoinedWithoutSpace", [](QVL_TimeLine& t) { OneTrack(t).flags = 0x100 | 0x1000; },
                 "\t\t\t<track flags=\"ignore_trimming_errors,audio_silence\" >", nullptr},
        LineCase{"TrackBitsNotWritten", [](QVL_TimeLine& t) { OneTrack(t).flags = 0x200 | 0x8; },
                 "\t\t\t<track flags=\"\" >", nullptr},
        LineCase{"MinusOneStreamWritten", [](QVL_TimeLine& t) { OneTrack(t).video = -1; },
                 "\t\t\t<track video=\"-1\" flags=\"\" >", nullptr},
        LineCase{"ExtraStreamsOnlyBeyondThePrimary",
                 [](QVL_TimeLine& t) {
                     OneTrack(t).video = 0;
                     // The list repeats only stream 0, which the track line already names. Nothing
                     // is left over, so no additional_param line may appear.
                     OneTrack(t).video_list = {0};
                 },
                 "\t\t\t</track>", "additional_param"},
        LineCase{"NonSplitTaskWritesOnlyItsType",
                 [](QVL_TimeLine& t) {
                     OneGroup(t).AllocTasks(1);
                     OneGroup(t).tasks[0].type = QVL_TASK_INDEXATION;
                     // The value 77 must not show up in the output, since a task of this type is
                     // written with its type alone.
                     OneGroup(t).tasks[0].value = 77;
                 },
                 "\t\t\t<task type=\"indexation\" />", nullptr},
        LineCase{"SplitByTimeInTextFormatKeepsItsValue",
                 [](QVL_TimeLine& t) {
                     OneGroup(t).AllocTasks(1);
                     // The fields are type, value and format. The number 600000000 passes through
                     // unchanged and is labelled 100ns_units, which makes it 60 seconds; the 10 ms
                     // format does not cause a conversion.
                     OneGroup(t).tasks[0] = {QVL_TASK_AUTOSPLIT, 600000000, QVL_TIME_10MS};
                 },
                 "\t\t\t<task type=\"autosplit\" time=\"600000000\" timeFormat=\"100ns_units\" />", nullptr},
        LineCase{"SplitAtUnknownPositionWritesEmptyValue",
                 [](QVL_TimeLine& t) {
                     OneGroup(t).AllocTasks(1);
                     // The code 7 has no position name, so the attribute stays but its value is
                     // empty. The write itself still succeeds.
                     OneGroup(t).tasks[0] = {QVL_TASK_AUTOSPLIT, 7, QVL_TIME_POSITION};
                 },
                 "\t\t\t<task type=\"autosplit\" time=\"\" timeFormat=\"position\" />", nullptr},
        LineCase{"SplitBySize",
                 [](QVL_TimeLine& t) {
                     OneGroup(t).AllocTasks(1);
                     // 734003200 bytes are 700 times 1048576. The size is written as a plain
                     // number in the same time attribute that holds durations, and only timeFormat
                     // tells them apart.
                     OneGroup(t).tasks[0] = {QVL_TASK_AUTOSPLIT, 734003200, QVL_TIME_BYTES};
                 },
                 "\t\t\t<task type=\"autosplit\" time=\"734003200\" timeFormat=\"bytes\" />", nullptr},
        LineCase{"ClipTextTimesWrittenIn100ns",
                 [](QVL_TimeLine& t) {
                     // As with the split task, this format changes only the label: 100 and 200 are
                     // written as they are, next to 100ns_units.
                     OneClip(t).time_format = QVL_TIME_10MS;
                     OneClip(t).start = 100;
                     OneClip(t).stop = 200;
                 },
                 "\t\t\t\t <clip src=\"\" start=\"100\" stop=\"200\" timeFormat=\"100ns_units\" />", nullptr},
        LineCase{"ClipUnknownPositionCodeEmpty",
                 [](QVL_TimeLine& t) {
                     OneClip(t).time_format = QVL_TIME_POSITION;
                     // For positions, start and stop hold codes, not times. Code 2 is written as
                     // "end", while 0 has no name here and gives an empty value.
                     OneClip(t).start = 0;
                     OneClip(t).stop = 2;
                 },
                 "\t\t\t\t <clip src=\"\" start=\"\" stop=\"end\" timeFormat=\"position\" />", nullptr},
        LineCase{"ClipWithoutTimesHasTwoSpaces",
                 [](QVL_TimeLine& t) {
                     OneClip(t).audio = 1;
                     // The bit 0x4 has no name in the output, yet a non-zero value still brings
                     // out the flags attribute, empty. The two spaces before it are where the
                     // times would have stood.
                     OneClip(t).flags = 0x4;
                 },
                 "\t\t\t\t <clip src=\"\" audio=\"1\"  flags=\"\" />", nullptr},
        LineCase{"ClipInBytesKeepsItsUnit",
                 [](QVL_TimeLine& t) {
                     OneClip(t).time_format = QVL_TIME_BYTES;
                     // Only stop is set. The start is still written, as 0, because the two times
                     // appear together.
                     OneClip(t).stop = 4096;
                 },
                 "\t\t\t\t <clip src=\"\" start=\"0\" stop=\"4096\" timeFormat=\"bytes\" />", nullptr},
        LineCase{"ViewWithoutMarkers", [](QVL_TimeLine& t) { t.ResetView(); }, "\t\t\t<slider time=\"0\"/>",
                 "markers"},
        LineCase{"DefaultPresentation", [](QVL_TimeLine& t) { t.ResetView(); },
                 "\t\t\t<timeline_presentation scale=\"0.00000000000000\" scroll=\"0\" thumbnails=\"1\" "
                 "audio_waveform=\"1\"/>",
                 nullptr},
        LineCase{"EmptyMediaLibraryStillWritten",
                 [](QVL_TimeLine& t) {
                     t.ResetView();
                     // An emplaced library without a name or items is still written, unlike the
                     // timeline files in the next case.
                     t.view->media_library.emplace();
                 },
                 "\t\t\t<media_library name=\"\" >", nullptr},
        LineCase{"EmptyTimelineFilesLeftOut",
                 [](QVL_TimeLine& t) {
                     t.ResetView();
                     t.view->timeline_files.emplace();
                     // A name alone does not bring the element out. It needs at least one item, as
                     // the case after this one shows.
                     t.view->timeline_files->name = QStringLiteral("x");
                 },
                 "\t\t</view>", "timeline_files"},
        LineCase{"NamedTimelineFiles",
                 [](QVL_TimeLine& t) {
                     t.ResetView();
                     t.view->timeline_files.emplace();
                     t.view->timeline_files->name = QStringLiteral("Cam");
                     // One item, even with nothing filled in, is enough for the element and its
                     // name to be written.
                     t.view->timeline_files->AllocItems(1);
                 },
                 "\t\t\t<timeline_files name=\"Cam\" >", nullptr},
        LineCase{"MarkerAtEndKeepsPosition",
                 [](QVL_TimeLine& t) {
                     t.ResetView();
                     t.view->AllocMarkers(1);
                     // The fields are time, flags and position. With a position set, the marker is
                     // written as "end" and the time 123 is dropped.
                     t.view->markers[0] = {123, QVL_MARKER_COLLAPSE_INTERVAL, QVL_POSITION_END};
                 },
                 "\t\t\t\t<marker time=\"end\" timeFormat=\"position\" flags=\"collapse_interval\"/>", nullptr},
        LineCase{"ValuesEscaped",
                 [](QVL_TimeLine& t) { OneClip(t).src = QStringLiteral("/m/\"a\" <!-- b --> & 'c'.avi"); },
                 "\t\t\t\t <clip src=\"/m/&quot;a&quot; &lt;!-- b --&gt; &amp; 'c'.avi\"  />", nullptr}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// ---- Sizes, targets and failures ----

TEST(XTLWriter, EmptyDocumentSizes)
{
    // The two remaining lines are 24 and 12 characters long, and each ends in CR LF, which gives
    // 26 + 14 = 40 UTF-16 units or 80 bytes. The mark adds 2 bytes.
    EXPECT_EQ(WriteToBytes(QVL_TimeLines(), true).size(), 82);
    EXPECT_EQ(WriteToBytes(QVL_TimeLines(), false).size(), 80);
    // Images with and without the mark differ; two with the same switch are equal.
    CXTLParser parser;
    CXTLBuffer a, b, c;
    parser.WriteXTL(QString(), SampleProject(), &a, true);
    parser.WriteXTL(QString(), SampleProject(), &b, true);
    parser.WriteXTL(QString(), SampleProject(), &c, false);
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_TRUE(a.IsDifferent(c));
}

// When both a path and a buffer are given, the buffer wins and the file is not created.
TEST(XTLWriter, BufferTargetIgnoresPath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("never.xtl"));
    CXTLParser parser;
    CXTLBuffer buffer;
    EXPECT_EQ(parser.WriteXTL(path, SampleJoinList(), &buffer, false), S_OK);
    EXPECT_FALSE(QFile::exists(path));
    // 80 bytes is the size of an empty document without the mark, so anything larger shows that
    // the timelines themselves were written.
    EXPECT_GT(buffer.GetSize(), 80u);
}

// The writer does not create missing folders. Both ways of writing a file report the same HRESULT,
// the Win32 "path not found" code 3 in HRESULT form. The cast to uint32_t is needed because
// HRESULT is signed and the expected constant is not.
TEST(XTLWriter, MissingFolderFailsWithPathNotFound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/p.ssp"));
    CXTLParser parser;
    EXPECT_EQ(static_cast<uint32_t>(parser.WriteXTL(path, SampleProject(), nullptr, true)), 0x80070003u);
    EXPECT_EQ(static_cast<uint32_t>(parser.WriteTextFile(path, QStringLiteral("x"), true)), 0x80070003u);
    EXPECT_FALSE(QFile::exists(path));
}

// A target that may not be written gives the access denied HRESULT and keeps its content. The
// buffer's own WriteToFile refuses it as well, but reports only false.
TEST(XTLWriter, ReadOnlyFileIsNotReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.xtl"));
    const QByteArray before("keep me");
    WriteRawFile(dir, QStringLiteral("locked.xtl"), before);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    CXTLParser parser;
    EXPECT_EQ(static_cast<uint32_t>(parser.WriteXTL(path, SampleJoinList(), nullptr, true)), 0x80070005u);
    EXPECT_FALSE(CXTLBuffer().WriteToFile(path));
    EXPECT_EQ(ReadAll(path), before);
    // A folder in place of a file gives the same code as a read-only file, not the one for a
    // missing path.
    EXPECT_EQ(static_cast<uint32_t>(parser.WriteXTL(dir.path(), SampleJoinList(), nullptr, true)), 0x80070005u);
}

TEST(XTLWriter, WriteTextFileAppendsLineEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clips.txt"));
    CXTLParser parser;
    // The text is passed without a line end. The writer adds one CR LF and, because of the last
    // argument, puts the mark in front.
    ASSERT_EQ(parser.WriteTextFile(path, QStringLiteral("<a/>"), true), S_OK);
    EXPECT_EQ(ReadAll(path), Utf16Bytes(QStringLiteral("<a/>\r\n"), true));
}

// A write that fails part way (here: the file-size limit) fails the whole document and
// leaves the file that was there untouched.
TEST(XTLWriter, FailedWriteKeepsOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ssp"));
    {
        CXTLParser parser;
        ASSERT_EQ(parser.WriteXTL(path, SampleJoinList(), nullptr, true), S_OK);
    }
    const QByteArray before = ReadAll(path);

    // The sample holds one timeline, so the document ends up with 201 of them. That is far more
    // than the 2048 UTF-16 units that fit under the 4096-byte limit set below, so the write has to
    // break off part way.
    QVL_TimeLines big = SampleProject();
    for (int i = 0; i < 200; ++i)
        big.timelines.push_back(SampleProject().timelines[0]);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write call fails with an error instead, and that is the path being tested.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CXTLParser parser;
    const HRESULT hr = parser.WriteXTL(path, big, nullptr, true);
    // The limit and the signal handler belong to the whole process. Both are put back before the
    // checks, so that later tests and the test program's own output files are not affected.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(ReadAll(path), before);
    // Counts the files in the folder: the old one must be the only one left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

// ---- Buffer ----

TEST(XTLBuffer, GrowthFollowsTheRule)
{
    const QByteArray chunk(3000, 'x');
    CXTLBuffer a;
    a.Append(chunk.constData(), 1000);
    a.Append(chunk.constData(), 24);
    EXPECT_EQ(a.GetCapacity(), 2048u);

    CXTLBuffer b;
    b.Append(chunk.constData(), 1000);
    // A large append gets exactly what it needs, 1000 + 3000 = 4000 bytes, with no spare room.
    b.Append(chunk.constData(), 3000);
    EXPECT_EQ(b.GetCapacity(), 4000u);
    EXPECT_EQ(b.GetSize(), 4000u);

    CXTLBuffer empty;
    CXTLBuffer assigned;
    // Assigning an empty buffer allocates nothing, and the target must still accept data
    // afterwards. Its first append of 1024 bytes then gets a capacity of exactly 1024.
    assigned.Assign(empty);
    EXPECT_EQ(assigned.GetSize(), 0u);
    EXPECT_EQ(assigned.GetCapacity(), 0u);
    assigned.Append(chunk.constData(), 1024);
    EXPECT_EQ(assigned.GetCapacity(), 1024u);
}

TEST(XTLBuffer, EqualityIgnoresCapacity)
{
    CXTLBuffer a;
    a.Append("abcd", 4);
    CXTLBuffer b;
    // Assignment copies the content and sizes the copy to fit it, here 4 bytes. One byte more in
    // the copy is enough to make the two differ, and the original is not changed by it.
    b = a;
    EXPECT_EQ(b.GetCapacity(), 4u);
    EXPECT_TRUE(a.IsEqual(b));
    b.Append("e", 1);
    EXPECT_TRUE(a.IsDifferent(b));
}

TEST(XTLBuffer, WriteToFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.ssp"));
    // An empty buffer is valid content: the call succeeds and leaves a file of length 0. A missing
    // folder, by contrast, makes it return false.
    EXPECT_TRUE(CXTLBuffer().WriteToFile(path));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_FALSE(CXTLBuffer().WriteToFile(dir.filePath(QStringLiteral("missing/x.ssp"))));
}

} // namespace
