// CUE sheets read as batch tasks: each track a kept fragment of its file; a sheet that cannot be
// read says which sheet, which line and what is wrong.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "project/CueSheet.h"
#include "project/XTLParser.h"

namespace {

// The stop of a track that has no later track in its file: it runs to the end of the source, whose
// length the sheet does not give.
constexpr int64_t kEnd = QVL_STOP_AT_SOURCE_END;

// A clip reduced to what the tests compare. Times are in units of 100 ns, so one second is
// 10000000.
struct Fragment {
    QString src;
    int64_t start, stop;
};

// Flattens the first track of each task into one list in order. The borders between tasks are
// lost, so a test that cares about them checks the number of tasks separately. A task without a
// group or track makes at() throw, which fails the test.
std::vector<Fragment> FragmentsOf(const std::vector<QVL_TimeLine>& tasks)
{
    std::vector<Fragment> out;
    for (const QVL_TimeLine& task : tasks)
        for (const QVL_TimeLineClip& c : task.groups.at(0).tracks.at(0).clips)
            out.push_back({c.src, c.start, c.stop});
    return out;
}

// Needed for EXPECT_EQ on whole vectors of fragments.
bool operator==(const Fragment& a, const Fragment& b)
{
    return a.src == b.src && a.start == b.start && a.stop == b.stop;
}

// GoogleTest finds this by its name and argument type and uses it to print fragments in failure
// messages.
void PrintTo(const Fragment& f, std::ostream* os)
{
    *os << f.src.toStdString() << " " << f.start << "-" << f.stop;
}

TEST(CueSheet, EachTrackIsAFragmentOfItsFileFromItsIndexToTheNext)
{
    // Nothing is read from this path; it only gives the folder that relative FILE names are
    // resolved against.
    const QString sheet = QStringLiteral("/music/albums/live.cue");
    struct Row {
        const char* name;
        const char* text;
        std::vector<Fragment> fragments;
        size_t tasks;
    };
    // A CUE time is minutes:seconds:frames with 75 frames to the second. 03:22:00 is 202 s, or
    // 2020000000; 07:00:74 is 420 + 74/75 s, rounded to 4209866667. INDEX 00 at 03:20:50 is passed
    // over, so the first track runs up to INDEX 01 of the second. In the other row each FILE
    // becomes a task of its own, and the backslashes in its name are taken as folder separators.
    const std::vector<Row> rows = {
        {"one file, pregaps and remarks",
         "REM GENRE Rock\r\nPERFORMER \"Band\"\r\nTITLE \"Live\"\r\nFILE \"live set.wav\" WAVE\r\n"
         "  TRACK 01 AUDIO\r\n    TITLE \"Intro\"\r\n    INDEX 01 00:00:00\r\n"
         "  TRACK 02 AUDIO\r\n    INDEX 00 03:20:50\r\n    INDEX 01 03:22:00\r\n"
         "  track 03 audio\r\n    index 01 07:00:74\r\n",
         {{"/music/albums/live set.wav", 0, 2020000000},
          {"/music/albums/live set.wav", 2020000000, 4209866667},
          {"/music/albums/live set.wav", 4209866667, kEnd}},
         1},
        // A FILE outside the sheet's folder is the user's choice of source, taken as written.
        {"two files, one outside the folder and one absolute",
         "FILE ..\\other\\a.mp3 MP3\nTRACK 1 AUDIO\nINDEX 01 00:01:00\nTRACK 2 AUDIO\nINDEX 01 01:00:00\n"
         "FILE \"/srv/b.flac\" WAVE\nTRACK 3 AUDIO\nINDEX 01 00:00:00\n",
         {{"/music/other/a.mp3", 10000000, 600000000}, {"/music/other/a.mp3", 600000000, kEnd}, {"/srv/b.flac", 0, kEnd}},
         2},
    };
    for (const Row& row : rows) {
        std::vector<QVL_TimeLine> tasks;
        QString why;
        ASSERT_EQ(ReadCueSheetText(QString::fromUtf8(row.text), sheet, tasks, &why), S_OK) << row.name << why.toStdString();
        EXPECT_EQ(tasks.size(), row.tasks) << row.name;
        EXPECT_EQ(FragmentsOf(tasks), row.fragments) << row.name;
        // The tracks stay apart in the editor: a kept fragment between markers at their starts.
        const QVL_TimeLine& first = tasks.front();
        ASSERT_TRUE(first.view.has_value()) << row.name;
        // Counts the markers that start a selected interval; there must be one for each clip of
        // the first task.
        size_t kept = 0;
        for (const QVL_TimeLineMarker& m : first.view->markers)
            kept += (m.flags & QVL_MARKER_SELECT_INTERVAL) ? 1 : 0;
        EXPECT_EQ(kept, first.groups[0].tracks[0].clips.size()) << row.name;
    }
}

TEST(CueSheet, ASheetThatCannotBeReadSaysWhereAndWhy)
{
    const struct {
        const char* text;
        const char* message;  // after "Unable to read the CUE sheet disc.cue:\n"
    } rows[] = {
        {"TRACK 01 AUDIO\nINDEX 01 00:00:00\n", "line 1: TRACK comes before any FILE"},
        {"FILE \"a.wav\" WAVE\nINDEX 01 00:00:00\n", "line 2: INDEX comes before any TRACK"},
        {"FILE \"a.wav WAVE\nTRACK 01 AUDIO\n", "line 1: the file name has no closing quote"},
        {"FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", "line 3: INDEX needs a number and a time in minutes:seconds:frames"},
        {"FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", "line 3: INDEX needs a number and a time in minutes:seconds:frames"},
        {"FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n", "line 2: TRACK 1 has no INDEX 01"},
        {"FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 02:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n",
         "line 4: TRACK 2 does not start after the track before it"},
        {"FILE \"a.wav\" WAVE\nFILE \"b.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "line 1: FILE holds no TRACK"},
        {"REM only a remark\n", "the sheet names no FILE"},
    };
    for (const auto& row : rows) {
        std::vector<QVL_TimeLine> tasks;
        QString why;
        EXPECT_EQ(ReadCueSheetText(QString::fromUtf8(row.text), QStringLiteral("/discs/disc.cue"), tasks, &why), E_FAIL) << row.text;
        // A failed read leaves no partial tasks behind, even where a valid track came before the
        // faulty one.
        EXPECT_TRUE(tasks.empty()) << row.text;
        // The whole text is compared, and it shows only the sheet's file name without its folder.
        EXPECT_EQ(why, QStringLiteral("Unable to read the CUE sheet disc.cue:\n") + QString::fromUtf8(row.message)) << row.text;
    }
}

// A sheet on disk in its usual 8-bit forms; its tasks written as a task list read back the same,
// the last track still ending with its file.
TEST(CueSheet, SheetsOnDiskAndTheirTasksWrittenAsAList)
{
    QTemporaryDir dir;
    // The first sheet is UTF-8 with a byte order mark, which must not end up in the first command.
    // In the second, E9 and 80 do not form valid UTF-8 and are read as Windows-1252, giving é and
    // the euro sign.
    const struct {
        const char* file;
        QByteArray bytes;
        QString source;
    } rows[] = {
        {"utf8.cue", QByteArray("\xEF\xBB\xBF") + "FILE \"Caf\xC3\xA9.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         QString::fromUtf8("Caf\xC3\xA9.wav")},
        {"ansi.cue", QByteArray("FILE \"Caf\xE9 \x80.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
         QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC.wav")},
    };
    for (const auto& row : rows) {
        const QString path = dir.filePath(QString::fromLatin1(row.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(row.bytes);
        // Closing writes out the buffered bytes before the sheet is read by path.
        f.close();
        std::vector<QVL_TimeLine> tasks;
        QString why;
        ASSERT_EQ(ReadCueSheet(path, tasks, &why), S_OK) << row.file << why.toStdString();
        // Only the sheet was written to the folder, so reading it does not depend on the audio
        // file being there.
        ASSERT_EQ(FragmentsOf(tasks), (std::vector<Fragment> {{dir.filePath(row.source), 0, kEnd}})) << row.file;

        QVL_TimeLines doc;
        doc.timelines = tasks;
        const QString list = dir.filePath(QStringLiteral("list.xtl"));
        CXTLParser writer;
        // With no buffer given, the list goes to the file at this path; the second row writes over
        // the list of the first.
        ASSERT_EQ(writer.WriteXTL(list, doc, nullptr, true), S_OK);
        std::vector<QVL_TimeLine> read;
        ASSERT_EQ(ReadTimelineList(list, read), S_OK);
        // Comparing fragments also checks that the open end is still kEnd after the round trip and
        // has not become an ordinary time.
        EXPECT_EQ(FragmentsOf(read), FragmentsOf(tasks)) << row.file;
    }
    std::vector<QVL_TimeLine> tasks;
    QString why;
    EXPECT_EQ(ReadCueSheet(dir.filePath(QStringLiteral("missing.cue")), tasks, &why), E_FAIL);
    // Only the start is compared, so the reason that follows may be worded freely.
    EXPECT_TRUE(why.startsWith(QStringLiteral("Unable to read the CUE sheet missing.cue:\n"))) << why.toStdString();
}

}  // namespace
