// The slicing tasks the split dialog builds, written as "timelines" text and read back with
// the project reader, as the engine and the batch manager read them.
#include <QFile>
#include <array>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "dialogs/SplitRun.h"
#include "project/XTLParser.h"

namespace {

SplitFileEntry File(const char* path, int32_t type = 7, const char* index = "")
{
    SplitFileEntry e;
    e.path = QString::fromUtf8(path);
    e.fileType = type;
    e.indexPath = QString::fromUtf8(index);
    return e;
}

struct Written {
    QString text;
    std::vector<QVL_TimeLine> timelines;
};

// The tasks as the run writes them, and what the project reader makes of that file.
Written WriteAndReadBack(const QVL_TimeLines& doc)
{
    // The folder is deleted on return, so everything the tests look at is copied into the result
    // first.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tasks.xtl"));
    CXTLParser writer;
    EXPECT_EQ(writer.WriteXTL(path, doc, nullptr, true), S_OK);
    Written w;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // FF FE marks little-endian UTF-16.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << "no byte-order mark";
    // The two bytes of the mark are skipped and the rest is counted in 16-bit units: 102 bytes
    // give 50 characters. Reading the bytes in place relies on a little-endian machine.
    w.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    CXTLParser reader;
    EXPECT_EQ(reader.LoadXTLFile(path), S_OK);
    const int n = reader.CountChildElements("timeline");
    // The elements are fetched by index in file order, so timeline i belongs to input file i.
    for (int i = 0; i < n; ++i) {
        XTLElement element;
        EXPECT_EQ(reader.GetChildElement("timeline", i, element), S_OK);
        QVL_TimeLine t;
        EXPECT_EQ(reader.ReadTimelineElement(element, t), S_OK);
        w.timelines.push_back(t);
    }
    return w;
}

struct TaskRow {
    const char* name;
    std::vector<SplitFileEntry> files;
    SplitOutputParams output;
    // Also used as an index into the value, format and word tables of the test, so the kinds must
    // keep the order duration, size, parts, counted from 0.
    int32_t kind;
    // per file: output, outdir, outmask, out_type
    std::vector<std::array<const char*, 3>> groups;
    // One writer type for each file, in the order of files and groups.
    std::vector<int32_t> outTypes;
};

SplitOutputParams Output(const char* path, int32_t writer = 0, const char* mask = "", bool prefs = false)
{
    SplitOutputParams o;
    o.path = QString::fromUtf8(path);
    o.writer = writer;
    o.mask = QString::fromUtf8(mask);
    o.maskFromPrefs = prefs;
    return o;
}

TEST(SplitTasks, GroupsFollowTheNamingRules)
{
    // A name made of the first file's name and an underscore, such as a_ for a.mp4, counts as the
    // suggested one, and each file then gets a mask from its own name. With another name all files
    // share one counter: the first mask starts it at 1 and the later ones carry on from the
    // previous file. Output paths that would be equal get _2, _3 and so on.
    const TaskRow rows[] = {
        {"suggested name kept: each file its own name",
         {File("/m/a.mp4"), File("/m/b.mkv", 9), File("/m/c.avi", 11)}, Output("/out/a_.mp4"), SPLIT_BY_SIZE,
         {{{"/out/a_.mp4", "/out", "a_[n:4]"}}, {{"/out/a_.mkv", "/out", "b_[n:4]"}}, {{"/out/a_.avi", "/out", "c_[n:4]"}}},
         {0, 0, 0}},
        {"typed name: one counter over all files",
         {File("/m/a.mp4"), File("/m/b.mkv", 9), File("/m/c.avi", 11)}, Output("/out/trip.mp4"), SPLIT_BY_SIZE,
         {{{"/out/trip.mp4", "/out", "trip[n:4,n_start=1]"}},
          {{"/out/trip.mkv", "/out", "trip[n:4,n_start=prev_increment]"}},
          {{"/out/trip.avi", "/out", "trip[n:4,n_start=prev_increment]"}}},
         {0, 0, 0}},
        {"equal names in two folders go to mirrored sub-folders",
         {File("/media/cam1/clip.mp4"), File("/media/cam2/day/clip.mp4", 7)}, Output("/out/clip_.mp4"),
         SPLIT_BY_PARTS,
         {{{"/out/clip_.mp4", "/out/cam1", "clip_[n:4]"}}, {{"/out/clip__2.mp4", "/out/cam2/day", "clip_[n:4]"}}},
         {0, 0}},
        {"different names share the chosen folder",
         {File("/media/cam1/a.mp4"), File("/media/cam2/b.mp4", 9)}, Output("/out/x.mp4"), SPLIT_BY_DURATION,
         {{{"/out/x.mp4", "/out", "x[n:4,n_start=1]"}}, {{"/out/x_2.mp4", "/out", "x[n:4,n_start=prev_increment]"}}},
         {0, 0}},
        {"the writer goes to files of the first file's type only",
         {File("/m/a.mp4", 7), File("/m/b.avi", 11)}, Output("/out/x.mkv", 5), SPLIT_BY_DURATION,
         {{{"/out/x.mkv", "/out", "x[n:4,n_start=1]"}}, {{"/out/x.avi", "/out", "x[n:4,n_start=prev_increment]"}}},
         {5, 0}},
        {"files of one type never share an output path",
         {File("/m/a.mp4", 7), File("/m/b.mp4", 7), File("/m/c.mov", 7)}, Output("/out/x.mkv", 5), SPLIT_BY_PARTS,
         {{{"/out/x.mkv", "/out", "x[n:4,n_start=1]"}}, {{"/out/x_2.mkv", "/out", "x[n:4,n_start=prev_increment]"}},
          {{"/out/x_3.mkv", "/out", "x[n:4,n_start=prev_increment]"}}},
         {5, 5, 5}},
        {"preference mask with a counter gets its start",
         {File("/m/a.mp4"), File("/m/b.mp4")}, Output("/out/z.mp4", 0, "film_[n:3]", true), SPLIT_BY_PARTS,
         {{{"/out/z.mp4", "/out", "film_[n:3,n_start=1]"}}, {{"/out/z_2.mp4", "/out", "film_[n:3,n_start=prev_increment]"}}},
         {0, 0}},
        {"preference mask with the source name is kept as it is",
         {File("/m/a.mp4"), File("/m/b.mp4")}, Output("/out/z.mp4", 0, "[source]_[n:3]", true), SPLIT_BY_PARTS,
         {{{"/out/z.mp4", "/out", "[source]_[n:3]"}}, {{"/out/z_2.mp4", "/out", "[source]_[n:3]"}}},
         {0, 0}},
        {"a folder name with a colon is mirrored as it is",
         {File("/v/a:b/clip.ts", 5), File("/v/c/clip.ts", 5)}, Output("/out/clip_.ts"), SPLIT_BY_PARTS,
         {{{"/out/clip_.ts", "/out/a:b", "clip_[n:4]"}}, {{"/out/clip__2.ts", "/out/c", "clip_[n:4]"}}},
         {0, 0}},
    };
    for (const TaskRow& row : rows) {
        SCOPED_TRACE(row.name);
        SplitTaskInput in;
        in.files = row.files;
        in.output = row.output;
        // The values of all three kinds are filled in for each row, so a task that took the value
        // of a wrong kind would be noticed.
        in.settings.nType = row.kind;
        in.settings.llTime = 300000000;
        in.settings.llSize = 50LL << 20;
        in.settings.nParts = 3;
        QString folder;
        const Written w = WriteAndReadBack(BuildSplitTasks(in, &folder));
        // The folder handed back is the one of the chosen output path, even where the files go to
        // sub-folders of it.
        EXPECT_EQ(folder, QStringLiteral("/out"));
        ASSERT_EQ(w.timelines.size(), row.files.size());
        for (size_t i = 0; i < row.files.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(w.timelines[i].groups.size(), 1u);
            const QVL_TimeLineGroup& g = w.timelines[i].groups.front();
            EXPECT_EQ(g.output, QString::fromUtf8(row.groups[i][0]));
            EXPECT_EQ(g.outdir, QString::fromUtf8(row.groups[i][1]));
            EXPECT_EQ(g.outmask, QString::fromUtf8(row.groups[i][2]));
            EXPECT_EQ(g.out_type, row.outTypes[i]);
            ASSERT_EQ(g.tasks.size(), 1u);
            EXPECT_EQ(g.tasks[0].type, QVL_TASK_AUTOSPLIT);
            // 300000000 units of 100 ns are 30 seconds, and 50 << 20 is 52428800 bytes.
            const int64_t want[] = {300000000, 50LL << 20, 3};
            const int32_t format[] = {QVL_TIME_100NS, QVL_TIME_BYTES, QVL_TIME_PARTS};
            EXPECT_EQ(g.tasks[0].value, want[row.kind]);
            EXPECT_EQ(g.tasks[0].time_format, format[row.kind]);
            ASSERT_EQ(g.tracks.size(), 1u);
            ASSERT_EQ(g.tracks[0].clips.size(), 1u);
            // The clip takes the source from beginning to end; the cutting is left to the
            // autosplit task.
            const QVL_TimeLineClip& c = g.tracks[0].clips[0];
            EXPECT_EQ(c.src, row.files[i].path);
            EXPECT_EQ(c.time_format, QVL_TIME_POSITION);
            EXPECT_EQ(c.start, QVL_POSITION_BEGIN);
            EXPECT_EQ(c.stop, QVL_POSITION_END);
        }
        // What the engine's reader keys on, in the file's own words.
        const char* words[] = {"100ns_units", "bytes", "parts"};
        EXPECT_TRUE(w.text.contains(QStringLiteral("type=\"autosplit\""))) << w.text.toStdString();
        EXPECT_TRUE(w.text.contains(QStringLiteral("timeFormat=\"%1\"").arg(QString::fromLatin1(words[row.kind]))));
        EXPECT_TRUE(w.text.contains(QStringLiteral("start=\"begin\" stop=\"end\"")));
    }
}

TEST(SplitTasks, IndexAndStreamChoiceReachTheTrack)
{
    SplitTaskInput in;
    in.files = {File("/m/song.mp3", 3, "/idx/song_123.mpaidx")};
    in.output = Output("/out/song_.mp3");
    // The stream choice is a function applied to the finished track. A value set by it has to
    // survive both the building and the trip through the file.
    in.applyStreams = [](QVL_TimeLineTrack& t) { t.audio = 1; };
    const Written w = WriteAndReadBack(BuildSplitTasks(in));
    ASSERT_EQ(w.timelines.size(), 1u);
    const QVL_TimeLineTrack& t = w.timelines[0].groups[0].tracks[0];
    EXPECT_EQ(t.clips[0].index, QStringLiteral("/idx/song_123.mpaidx"));
    EXPECT_EQ(t.audio, 1);
}

// A type of one kind (an elementary video stream, a sound-only file) takes only that kind, and
// one stream of it, from the track; a source with sound split into such a type was refused by
// the engine before, and so was one with two sounds split into a sound-only type.
TEST(SplitTasks, AOneKindTypeTakesTheOtherKindsOffTheTrack)
{
    struct Row {
        const char* name;
        // 0 keeps all kinds, 1 keeps audio, 2 video and 3 text.
        int32_t kind;
        int32_t fileType;  // the second file's; the first is 7
        std::array<int32_t, 3> first, second;  // video, audio, text of each file's track
    };
    const Row rows[] = {
        {"all kinds", 0, 7, {1, 1, 1}, {1, 1, 1}},
        {"video only", 2, 7, {1, 0, 0}, {1, 0, 0}},
        {"audio only", 1, 7, {0, 1, 0}, {0, 1, 0}},
        {"text only", 3, 7, {0, 0, 1}, {0, 0, 1}},
        // Another type keeps its own container, and with it every kind.
        {"video only, second file of another type", 2, 5, {1, 0, 0}, {1, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SplitTaskInput in;
        in.files = {File("/m/a.mp4"), File("/m/b.mp4", row.fileType)};
        in.output = Output("/out/a_.h264", 40);
        in.output.kind = row.kind;
        // Switches on all kinds and a list of two sounds, on the clip as well as the track, so
        // that whatever the one-kind rule should take away is there to begin with.
        in.applyStreams = [](QVL_TimeLineTrack& t) {
            t.video = t.audio = t.text = 1;
            t.audio_list = {1, 2};
            for (QVL_TimeLineClip& c : t.clips)
                c.audio = 1;
        };
        const Written w = WriteAndReadBack(BuildSplitTasks(in));
        ASSERT_EQ(w.timelines.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const QVL_TimeLineTrack& t = w.timelines[i].groups[0].tracks[0];
            const std::array<int32_t, 3>& want = i == 0 ? row.first : row.second;
            EXPECT_EQ((std::array<int32_t, 3>{t.video, t.audio, t.text}), want) << "file " << i;
            // The list of sounds goes even for the audio-only type, since one stream is all it
            // takes. It stays just where the track keeps all three kinds.
            const bool everyKind = want == std::array<int32_t, 3> {1, 1, 1};
            EXPECT_EQ(t.audio_list.empty(), !everyKind) << "file " << i;
            // The clip carries a sound choice of its own, which has to agree with that of its
            // track.
            EXPECT_EQ(t.clips[0].audio, want[1]) << "file " << i;
        }
    }
}

// Fault: a sound-only type picked for the second sound of a file with two sounds of different
// formats (each has a type of its own in the save dialog) wrote the first sound, or both, into
// the second one's file type, which the engine refused. The type's own stream is kept, as the
// main save keeps it once the save dialog's stream choice has shown the type's streams.
TEST(SplitTasks, AOneKindTypeKeepsTheStreamItStandsFor)
{
    struct Row {
        const char* name;
        int32_t kind;                     // the type's stream mode
        int32_t first;                    // the view's choice of that kind, counted from 1
        std::vector<int32_t> further;
        std::vector<int32_t> typeStreams; // of the chosen type, counted from 0
        // Counted from 1 like the view's choice, while typeStreams counts from 0, so type stream 1
        // is kept as 2.
        int32_t kept;
    };
    constexpr int32_t kAudio = 1, kVideo = 2;
    // The view's choices are tried in order, and the first that belongs to the type is kept. With
    // sounds 2 and 3 chosen and type streams 0 and 2, which are sounds 1 and 3, sound 2 is passed
    // over and 3 kept. If none belongs, the type's first stream is taken. Without type streams the
    // view's first choice stands, and without that stream 1.
    const Row rows[] = {
        {"the type's sound, chosen second", kAudio, 1, {2}, {1}, 2},
        {"the type's sound, which the view left out", kAudio, 1, {}, {1}, 2},
        {"of the type's sounds, the first chosen", kAudio, 1, {3}, {0, 2}, 1},
        {"of the type's sounds, the first chosen, not the first of the type", kAudio, 2, {3}, {0, 2}, 3},
        {"no choice in the view: the type's first", kAudio, QVL_STREAM_UNSET, {}, {1}, 2},
        {"no type's streams: the view's first", kAudio, 2, {1}, {}, 2},
        {"neither: the kind's first", kAudio, QVL_STREAM_UNSET, {}, {}, 1},
        {"the type's pictures", kVideo, 1, {2}, {1}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SplitTaskInput in;
        in.files = {File("/m/film.mkv", 9)};
        in.output = Output("/out/film_.aac", 14);
        in.output.kind = row.kind;
        // Place 0 holds the type's video streams and place 1 its audio streams.
        in.output.streams[row.kind == kAudio ? 1 : 0] = row.typeStreams;
        // Holds row by reference, which is valid because the tasks are built within the same pass
        // of the loop.
        in.applyStreams = [&row](QVL_TimeLineTrack& t) {
            int32_t& first = row.kind == kAudio ? t.audio : t.video;
            first = row.first;
            (row.kind == kAudio ? t.audio_list : t.video_list) = row.further;
            for (QVL_TimeLineClip& c : t.clips)
                (row.kind == kAudio ? c.audio : c.video) = row.first;
        };
        const Written w = WriteAndReadBack(BuildSplitTasks(in));
        ASSERT_EQ(w.timelines.size(), 1u);
        const QVL_TimeLineTrack& t = w.timelines[0].groups[0].tracks[0];
        EXPECT_EQ(row.kind == kAudio ? t.audio : t.video, row.kept);
        EXPECT_TRUE(t.audio_list.empty() && t.video_list.empty()) << "a one-kind type holds one stream";
        EXPECT_EQ(row.kind == kAudio ? t.clips[0].audio : t.clips[0].video, row.kept);
        // The kind that the type doesn't hold must be off, whether or not the view had chosen it.
        EXPECT_EQ(row.kind == kAudio ? t.video : t.audio, 0);
    }
}

// Folders are compared by whole names: cam1 and cam1x share their first letters, but the common
// folder is /media. Two bare file names have no folder, and the equal name itself comes back.
// Duplicate names are matched with letter case, so Clip.mp4 and clip.mp4 are different, and paths
// that share no folder give an empty text.
TEST(SplitTasks, CommonFolderAndDuplicateNames)
{
    const std::tuple<QStringList, QString, bool> rows[] = {
        {{"/media/cam1/clip.mp4", "/media/cam2/clip.mp4"}, "/media", true},
        {{"/media/cam1/clip.mp4", "/media/cam1x/clip.mp4"}, "/media", true},
        {{"/a/b/c.mp4", "/a/b/d.mp4"}, "/a/b", false},
        {{"clip.mp4", "clip.mp4"}, "clip.mp4", true},
        {{"/a/Clip.mp4", "/b/clip.mp4"}, "", false},
    };
    for (const auto& [paths, common, dup] : rows) {
        EXPECT_EQ(CommonSplitFolder(paths), common) << paths.join(u' ').toStdString();
        EXPECT_EQ(HasDuplicateSplitNames(paths), dup) << paths.join(u' ').toStdString();
    }
}

} // namespace
