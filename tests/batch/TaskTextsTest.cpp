// What the task table shows of a task, what its editors change, the size texts and the log's
// line formats.
#include <gtest/gtest.h>

#include <QDateTime>
#include <functional>
#include <limits>

#include "batch/TaskCompare.h"
#include "batch/TaskListTexts.h"

namespace {

// Checks the texts of the task table, the edits made through its cells, the parsing of sizes, the
// format of log lines and the comparison of tasks, all on plain data without a window. Small
// builders make a task of one group with one track, and the tests then change single fields of it
// and look at the resulting text or record. Most cases sit in tables of input and expected result,
// with the row's name or input printed on failure. Times count units of 100 ns, so 10,000,000 of
// them make one second.
constexpr int64_t kSecond = 10000000;

// Fields not set here keep the record's defaults, so tests that depend on flags or stream choices
// set them afterwards.
QVL_TimeLineClip Clip(const QString& src, int64_t start, int64_t stop, int32_t format = QVL_TIME_100NS)
{
    QVL_TimeLineClip c;
    c.src = src;
    c.start = start;
    c.stop = stop;
    c.time_format = format;
    return c;
}

// Other helpers and tests index the first group and first track without a check, so this shape has
// to stay.
QVL_TimeLine Task(std::vector<QVL_TimeLineClip> clips)
{
    QVL_TimeLine task;
    task.groups.emplace_back();
    task.groups[0].tracks.emplace_back();
    task.groups[0].tracks[0].clips = std::move(clips);
    return task;
}

// Returns a reference into the task, valid only while its groups and tracks stay in place. The
// task needs at least one group with one track, so a default-made timeline must not be passed.
QVL_TimeLineTrack& Track(QVL_TimeLine& task)
{
    return task.groups[0].tracks[0];
}

TEST(TaskRowTexts, TwoClipTaskShowsOneLinePerFragmentAndTheirSum)
{
    QVL_TimeLine task = Task({Clip("/m/a.mp4", 0, 10 * kSecond), Clip("/m/b.mp4", 20 * kSecond, 35 * kSecond)});
    task.groups[0].output = "/out/cut.mp4";
    // The second argument is a row index counted from zero, so 4 is shown as number 5.
    const QStringList cells = GetTaskRowTexts(task, 4);
    ASSERT_EQ(cells.size(), TLC_COUNT);
    EXPECT_EQ(cells[TLC_NUMBER], "5");
    EXPECT_EQ(cells[TLC_TYPE], "Trimming");
    EXPECT_EQ(cells[TLC_SOURCE], "/m/a.mp4\n/m/b.mp4");
    EXPECT_EQ(cells[TLC_INTERVALS], "00:00:00:00 - 00:00:10:00\n00:00:20:00 - 00:00:35:00");
    EXPECT_EQ(cells[TLC_DEST], "/out/cut.mp4");
    EXPECT_EQ(cells[TLC_FRAGMENTS], "2");
    // The sum of the fragments, 10 s and 15 s, without the gap between them.
    EXPECT_EQ(cells[TLC_FULL_TIME], "00:00:25:00");
    EXPECT_EQ(cells[TLC_OBEY_SAMPLE_TIMES], "No");
    EXPECT_EQ(cells[TLC_FULL_PARSING], "Yes");
    EXPECT_EQ(cells[TLC_ACCURACY], "GOP");
}

TEST(TaskRowTexts, EdgeCasesOfIntervalsAndFullTime)
{
    struct Row {
        const char* name;
        std::vector<QVL_TimeLineClip> clips;
        const char* intervals;
        const char* fullTime;
    };
    QVL_TimeLineClip silent = Clip("/m/a.mp4", 0, kSecond);
    silent.flags = QVL_CLIP_AUDIO_SILENCE;
    // Positions such as begin and end have no length to add up, so the full time is unknown, and a
    // stop before its start is an error. A negative start is raised to zero only in the interval
    // text: from -3 s to 1 s the length still counts as 4 s.
    const std::vector<Row> rows = {
        {"position", {Clip("/m/a.mp4", QVL_POSITION_BEGIN, QVL_POSITION_END, QVL_TIME_POSITION)}, "begin - end", "Unknown"},
        {"reversed", {Clip("/m/a.mp4", 5 * kSecond, kSecond)}, "00:00:05:00 - 00:00:01:00", "ERROR"},
        {"negative start reads as zero", {Clip("/m/a.mp4", -3 * kSecond, kSecond)}, "00:00:00:00 - 00:00:01:00",
         "00:00:04:00"},
        {"muted clip", {silent}, "00:00:00:00 - 00:00:01:00 [m]", "00:00:01:00"},
        {"no clips", {}, "", "00:00:00:00"},
    };
    for (const Row& row : rows) {
        const QStringList cells = GetTaskRowTexts(Task(row.clips), 0);
        EXPECT_EQ(cells[TLC_INTERVALS], row.intervals) << row.name;
        EXPECT_EQ(cells[TLC_FULL_TIME], row.fullTime) << row.name;
    }
}

TEST(TaskRowTexts, TypeDestinationAndTrackFlags)
{
    QVL_TimeLine task = Task({Clip("/m/clip.MTS", 0, kSecond)});
    task.groups[0].outdir = "/out/";
    task.groups[0].outmask = "part";
    // With no output path set, the name is put together from the folder, the mask and the source's
    // extension, whose case is kept.
    EXPECT_EQ(GetDestText(task), "/out/part.MTS");
    // The group's operation decides the type shown. Without one, as in the two-clip task, it reads
    // "Trimming".
    task.groups[0].tasks.push_back({QVL_TASK_AUTOSPLIT, 10, QVL_TIME_100NS});
    EXPECT_EQ(GetTaskTypeText(task), "Slicing");
    task.groups[0].tasks[0].type = QVL_TASK_INDEXATION;
    EXPECT_EQ(GetTaskTypeText(task), "Indexation");
    Track(task).flags = QVL_TRACK_OBEY_SAMPLE_TIMES | QVL_TRACK_USE_SEEKING;
    Track(task).accuracy = 1;
    const QStringList cells = GetTaskRowTexts(task, 0);
    EXPECT_EQ(cells[TLC_OBEY_SAMPLE_TIMES], "Yes");
    // Full parsing is the reverse of the seeking flag: setting QVL_TRACK_USE_SEEKING turns the
    // default "Yes" into "No".
    EXPECT_EQ(cells[TLC_FULL_PARSING], "No");
    EXPECT_EQ(cells[TLC_ACCURACY], "Frame");
}

TEST(TaskRowTexts, StreamChoices)
{
    struct Row {
        int32_t choice;
        DWORD flags;
        int32_t clipChoice;
        const char* audio;
    };
    // The clip's choice, 3 throughout, shows only when the track's own is unset. A track choice of
    // 0 reads as NONE and -1 as ALL, while the video-only flag gives NONE even though the track
    // names stream 2.
    const std::vector<Row> rows = {
        {QVL_STREAM_UNSET, 0, 3, "3"}, {0, 0, 3, "NONE"}, {2, QVL_TRACK_VIDEO_ONLY, 3, "NONE"},
        {-1, 0, 3, "ALL"},             {2, 0, 3, "2"},
    };
    for (const Row& row : rows) {
        QVL_TimeLine task = Task({Clip("/m/a.mp4", 0, kSecond)});
        Track(task).audio = row.choice;
        Track(task).flags = row.flags;
        Track(task).clips[0].audio = row.clipChoice;
        EXPECT_EQ(GetStreamChoiceText(task, true), row.audio) << row.choice << " " << row.flags;
    }
    QVL_TimeLine task = Task({Clip("/m/a.mp4", 0, kSecond)});
    Track(task).video = 1;
    Track(task).flags = QVL_TRACK_AUDIO_ONLY;
    // Passing false asks for the video side, where the audio-only flag overrides stream 1 in the
    // same way.
    EXPECT_EQ(GetStreamChoiceText(task, false), "NONE");
}

TEST(SizeText, ParsesUnitsAndSaturates)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // Units are powers of 1024, so "7 k" is 7 * 1024 = 7168. Reading the number stops at the first
    // character that isn't a digit, so "1.5m" gives 1 with no unit applied, and an unknown unit
    // leaves the number as it is. The last two rows sit on either side of the limit: 8589934592 is
    // 2^33, and times 2^30 that makes 2^63, one more than the type holds, while one unit less
    // still fits.
    const std::vector<std::pair<const char*, int64_t>> rows = {
        {"", 0},
        {"7 k", 7168},
        {"100 mb", 104857600},
        {"2G", 2147483648LL},
        {"512", 512},
        {"1.5m", 1},
        {"-5", 0},
        {"12 x", 12},
        {"99999999999999999999999", kMax},
        {"9999999999999 g", kMax},
        {"8589934591 g", 8589934591LL << 30},
        {"8589934592 g", kMax},
    };
    for (const auto& [text, bytes] : rows)
        EXPECT_EQ(ParseSizeText(text), bytes) << text;
}

TEST(CellEdits, EditorItemsAndTheFieldsTheySet)
{
    EXPECT_EQ(GetCellEditorItems(TLC_AUDIO), (QStringList{"NONE", "1", "ALL"}));
    EXPECT_EQ(GetCellEditorItems(TLC_OBEY_SAMPLE_TIMES), (QStringList{"No", "Yes"}));
    // An empty list means that the column offers no choices to edit.
    EXPECT_TRUE(GetCellEditorItems(TLC_FULL_PARSING).isEmpty());
    EXPECT_TRUE(GetCellEditorItems(TLC_ACCURACY).isEmpty());

    struct Row {
        int code;
        int item;
        int32_t audio, video;
        DWORD flags;
    };
    // From a track with audio 1, video 1 and no flags, clips alike.
    const std::vector<Row> rows = {
        {TLE_AUDIO, 2, -1, 1, 0},
        {TLE_AUDIO, 0, 0, 1, QVL_TRACK_VIDEO_ONLY},
        {TLE_VIDEO, 2, 1, -1, 0},
        {TLE_VIDEO, 0, 1, 0, QVL_TRACK_AUDIO_ONLY},
        {TLE_OBEY, 1, 1, 1, QVL_TRACK_OBEY_SAMPLE_TIMES},
    };
    for (const Row& row : rows) {
        QVL_TimeLine task = Task({Clip("/m/a.mp4", 0, kSecond), Clip("/m/a.mp4", 2 * kSecond, 3 * kSecond)});
        for (QVL_TimeLineClip& c : Track(task).clips)
            c.audio = c.video = 1;
        Track(task).audio = Track(task).video = 1;
        ASSERT_TRUE(ApplyCellEdit(task, row.code, row.item)) << row.code << "/" << row.item;
        EXPECT_EQ(Track(task).audio, row.audio);
        EXPECT_EQ(Track(task).video, row.video);
        EXPECT_EQ(Track(task).flags, row.flags);
        // An edit must reach the clips as well as the track, which is why the task has two of
        // them.
        for (const QVL_TimeLineClip& c : Track(task).clips) {
            EXPECT_EQ(c.audio, row.audio);
            EXPECT_EQ(c.video, row.video);
        }
    }

    // Choosing ALL on a muted track turns the sound back on; choosing what is shown changes nothing.
    QVL_TimeLine muted = Task({Clip("/m/a.mp4", 0, kSecond)});
    Track(muted).audio = 0;
    Track(muted).flags = QVL_TRACK_VIDEO_ONLY;
    // False means that nothing was changed: the muted track already shows NONE, which is item 0.
    EXPECT_FALSE(ApplyCellEdit(muted, TLE_AUDIO, 0));
    EXPECT_TRUE(ApplyCellEdit(muted, TLE_AUDIO, 2));
    EXPECT_EQ(Track(muted).flags & QVL_TRACK_VIDEO_ONLY, 0u);
    EXPECT_FALSE(ApplyCellEdit(muted, TLE_OBEY, 0));
    QVL_TimeLine empty;
    // A timeline without groups has no track to edit, so the edit is refused instead of indexing
    // into nothing.
    EXPECT_FALSE(ApplyCellEdit(empty, TLE_AUDIO, 1));
}

TEST(LogLines, PrefixesStampsAndControlCharacters)
{
    const QDateTime at(QDate(2024, 3, 7), QTime(9, 5, 1));
    EXPECT_EQ(FormatLogTimeStamp(at), "2024.03.07 09:05:01");
    // Kind 0 has no prefix, and a kind outside the known ones, here 7, is written the same way.
    const std::vector<std::pair<int, const char*>> rows = {
        {0, "2024.03.07 09:05:01 : x"},
        {1, "2024.03.07 09:05:01 : [ERROR] : x"},
        {2, "2024.03.07 09:05:01 : [STARTING] : x"},
        {3, "2024.03.07 09:05:01 : [FINISHED] : x"},
        {4, "2024.03.07 09:05:01 : [WARNING] : x"},
        {7, "2024.03.07 09:05:01 : x"},
    };
    for (const auto& [kind, line] : rows)
        EXPECT_EQ(FormatLogLine(at, "x", kind), line) << kind;
    // Line breaks and tabs become spaces, so one entry stays on one line in the list and in the
    // files.
    EXPECT_EQ(FormatLogLine(at, "two\nlines\ttab", 0), "2024.03.07 09:05:01 : two lines tab");
}

}  // namespace

namespace {

TEST(TaskEquality, ViewTextStreamAndFurtherStreamsTakeNoPart)
{
    QVL_TimeLine a = Task({Clip("/m/a.mp4", 0, kSecond)});
    QVL_TimeLine b = a;
    b.ResetView();
    // Markers, the track's text stream and its list of further audio streams are left out of
    // IsEqual, so tasks that differ only in these count as the same.
    b.view->markers.push_back({5, 0, 0});
    Track(b).text = 3;
    Track(b).audio_list = {1, 2};
    EXPECT_TRUE(IsEqual(a, b));
    EXPECT_FALSE(a == b);  // the records' own equality sees them

    // Each entry alters one thing, so a failure names what the comparison ignored. A clip's text
    // stream does count, unlike the track's, and source paths are compared with their case.
    const std::vector<std::pair<const char*, std::function<void(QVL_TimeLine&)>>> changes = {
        {"clip stop", [](QVL_TimeLine& t) { Track(t).clips[0].stop += 1; }},
        {"clip text stream", [](QVL_TimeLine& t) { Track(t).clips[0].text = 1; }},
        {"source case", [](QVL_TimeLine& t) { Track(t).clips[0].src = "/m/A.mp4"; }},
        {"track flags", [](QVL_TimeLine& t) { Track(t).flags = QVL_TRACK_OBEY_SAMPLE_TIMES; }},
        {"output", [](QVL_TimeLine& t) { t.groups[0].output = "/o.mp4"; }},
        {"operation", [](QVL_TimeLine& t) { t.groups[0].tasks.push_back({}); }},
        {"second group", [](QVL_TimeLine& t) { t.groups.push_back(t.groups[0]); }},
    };
    for (const auto& [name, change] : changes) {
        // A fresh copy for each entry keeps the changes from adding up, which would hide one that
        // goes unnoticed.
        QVL_TimeLine c = a;
        change(c);
        EXPECT_FALSE(IsEqual(a, c)) << name;
    }
}

}  // namespace
