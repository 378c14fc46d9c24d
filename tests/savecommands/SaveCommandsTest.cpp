// The save commands run on fixtures through the engine connection and the save run; every
// output is read back by ffprobe, by the frame numbers in its pixels or by its cues.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "RunHarness.h"
#include "components/editengine/EditEngineRegistration.h"
#include "components/slider/SliderControl.h"
#include "saving/EngineConnection.h"
#include "saving/SaveCommands.h"

using namespace engine;
using slider::CQVLSliderCtrl;

namespace {

// One second in ticks of 100 ns, the unit of every clip time and marker here. The expected frame
// lists count 25 pictures to a second, so 2 * S falls on frame 50, 4.4 s on frame 110, and the 10
// s timeline ends after frame 249.
constexpr int64_t S = 10'000'000;
const QString kMp4 = QStringLiteral("mp4_h264_2aac.mp4");
const QString kMkv = QStringLiteral("mkv_h264_aac_srt.mkv");

// The range is half open: Frames(50, 110) gives the 60 numbers 50 to 109, so lists for adjoining
// spans meet without sharing a picture. An empty or reversed range gives an empty list.
std::vector<int> Frames(int from, int to)  // [from, to)
{
    std::vector<int> out;
    for (int f = from; f < to; ++f)
        out.push_back(f);
    return out;
}


// The side files' groups of a task: which clips they repeat, what they are named, and when
// there are none.
TEST(SideFileTasks, FollowTheSourcesOwnClipsBesideTheOutput)
{
    // One save with the side groups it must gain. An empty outputs list means the task has to keep
    // its single main group, and sideClips is then not looked at.
    struct Row {
        const char* what;
        int32_t streamMode;
        QString output;
        std::vector<QString> clipSources;  // the main group's clips, 1 s each from 0
        std::vector<QString> outputs;      // the side groups' outputs
        size_t sideClips;                  // clips of each side group
    };
    const QString cam = QStringLiteral("/media/cam.mp4"), other = QStringLiteral("/media/other.mp4");
    const std::vector<Row> rows = {
        {"every stream", kStreamModeAll, QStringLiteral("/out/kept.mkv"), {cam, cam},
         {QStringLiteral("/out/kept.srt"), QStringLiteral("/out/kept.en.srt"), QStringLiteral("/out/kept.txt")}, 2},
        {"clips of another file left out", kStreamModeAll, QStringLiteral("/out/kept.mkv"), {cam, other, cam},
         {QStringLiteral("/out/kept.srt"), QStringLiteral("/out/kept.en.srt"), QStringLiteral("/out/kept.txt")}, 2},
        {"audio only", kStreamModeAudio, QStringLiteral("/out/kept.m4a"), {cam}, {}, 0},
        {"subtitles only", kStreamModeText, QStringLiteral("/out/kept.srt"), {cam}, {}, 0},
        {"no clip of the source", kStreamModeAll, QStringLiteral("/out/kept.mkv"), {other}, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SaveCommandSource source;
        source.source = cam;
        source.streamMode = r.streamMode;
        // What follows "cam" in each name has to come back behind the output's base name:
        // "/media/cam.en.srt" beside "/out/kept.mkv" becomes "/out/kept.en.srt", so the language
        // part survives.
        source.sideFiles = {QStringLiteral("/media/cam.srt"), QStringLiteral("/media/cam.en.srt"), QStringLiteral("/media/cam.txt")};
        QVL_TimeLine task;
        task.groups.resize(1);
        task.groups[0].output = r.output;
        task.groups[0].tracks.resize(1);
        int64_t at = 0;
        for (const QString& src : r.clipSources) {
            QVL_TimeLineClip c;
            c.src = src;
            c.start = at;
            // The running position is advanced and stored in one step, so the clips lie end to
            // end: the first from 0 to 1 s, the second from 1 s to 2 s, with no gap between them.
            c.stop = at += S;
            // The flag is set on every main clip on purpose. The side clips are expected with
            // flags 0, and without a flag to drop that check would pass for a plain copy too.
            c.flags = kClipAudioSilence;
            task.groups[0].tracks[0].clips.push_back(c);
        }
        // The task is changed in place: the main group stays at index 0 and the side groups are
        // appended behind it, which is why the loop below looks at groups[i + 1].
        AddSideFileTasks(task, source);
        // Fatal on a wrong count, because the loop below indexes the groups by the expected
        // outputs and would run past the end of a shorter list.
        ASSERT_EQ(task.groups.size(), 1 + r.outputs.size());
        for (size_t i = 0; i < r.outputs.size(); ++i) {
            const QVL_TimeLineGroup& g = task.groups[i + 1];
            EXPECT_EQ(g.output, r.outputs[i]);
            ASSERT_EQ(g.tracks.size(), 1u);
            EXPECT_EQ(g.tracks[0].text, 1);
            EXPECT_EQ(g.tracks[0].video, 0);
            EXPECT_EQ(g.tracks[0].audio, 0);
            ASSERT_EQ(g.tracks[0].clips.size(), r.sideClips);
            for (const QVL_TimeLineClip& c : g.tracks[0].clips) {
                // Group order follows the order of sideFiles, and each clip's source is swapped
                // from the media file to the side file of that group.
                EXPECT_EQ(c.src, source.sideFiles[int(i)]);
                EXPECT_EQ(c.flags, 0u) << "silence is the media's";
            }
        }
    }
}

// Text subtitles inside the source (its first subtitle stream) go to "<output>.srt" and leave
// the output; only a save of every stream that keeps that stream.
TEST(SideFileTasks, InnerTextSubtitlesGoToASubRipFileBesideTheOutput)
{
    // One source and stream choice with a yes or no for the extra SubRip group. Each row that
    // expects none differs from the first row in a single condition, so a failure names the
    // condition that was ignored.
    struct Row {
        const char* what;
        bool inner;
        int32_t streamMode;
        // Indexes count from 0 here, so {0} is the first subtitle stream and {1} the second. The
        // track's text field counts from 1, with 0 for no text stream.
        std::vector<int32_t> text;  // enabled subtitle streams
        bool srt;                   // a SubRip group beside the output
    };
    const std::vector<Row> rows = {
        {"first stream enabled", true, kStreamModeAll, {0}, true},
        {"only another stream enabled", true, kStreamModeAll, {1}, false},
        {"no subtitle stream enabled", true, kStreamModeAll, {}, false},
        {"no inner subtitles", false, kStreamModeAll, {0}, false},
        {"video only", true, kStreamModeVideo, {0}, false},
    };
    const QString cam = QStringLiteral("/media/cam.avi"), other = QStringLiteral("/media/other.avi");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SaveCommandSource source;
        source.source = cam;
        source.streamMode = r.streamMode;
        source.innerTextSubtitles = r.inner;
        source.streams.text = r.text;
        QVL_TimeLine task;
        task.groups.resize(1);
        task.groups[0].output = QStringLiteral("/out/kept.avi");
        task.groups[0].tracks.resize(1);
        // The main track starts out with its text stream on, so both results can be told apart: 1
        // when the output keeps its subtitles, 0 when they move to the file beside it.
        task.groups[0].tracks[0].text = 1;
        int64_t at = 0;
        // The clip of another file stands between two of the source's own, so leaving it out opens
        // a hole from 1 s to 2 s in the subtitle group.
        for (const QString& src : {cam, other, cam}) {
            QVL_TimeLineClip c;
            c.src = src;
            c.start = at;
            c.stop = at += S;
            c.flags = kClipAudioSilence;
            task.groups[0].tracks[0].clips.push_back(c);
        }
        AddSideFileTasks(task, source);
        if (!r.srt) {
            EXPECT_EQ(task.groups.size(), 1u);
            EXPECT_EQ(task.groups[0].tracks[0].text, 1) << "the output keeps its subtitles";
            // Without a SubRip group there is no groups[1], so the checks below must not be
            // reached.
            continue;
        }
        ASSERT_EQ(task.groups.size(), 2u);
        EXPECT_EQ(task.groups[0].tracks[0].text, 0) << "the subtitles leave the output";
        const QVL_TimeLineGroup& g = task.groups[1];
        EXPECT_EQ(g.output, QStringLiteral("/out/kept.srt"));
        EXPECT_EQ(g.out_type, kOutputTypeSrt);
        ASSERT_EQ(g.tracks.size(), 1u);
        EXPECT_EQ(g.tracks[0].video, 0);
        EXPECT_EQ(g.tracks[0].audio, 0);
        EXPECT_EQ(g.tracks[0].text, 1);
        ASSERT_EQ(g.tracks[0].clips.size(), 2u) << "the source's own clips";
        // The second own clip keeps its place at 2 s and does not close up to 1 s. Its cues
        // therefore still match the main output, where the other file's clip fills that second.
        EXPECT_EQ(g.tracks[0].clips[1].start, 2 * S);
        for (const QVL_TimeLineClip& c : g.tracks[0].clips) {
            EXPECT_EQ(c.src, cam);
            EXPECT_EQ(c.flags, 0u);
        }
    }
}

// Drives real saves without a window: the slider holds the edit, a command turns it into tasks for
// the save run, and the run reports its end through a signal that the spy collects. Message boxes
// are recorded and answered by the test, so a test can check what was asked and that nothing else
// was. SetUp leaves a 10 s timeline without markers; tests mark it first, then start a command and
// pass its result to Wait.
class SaveCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The component is registered before the connection is asked to create its engine further
        // down.
        RegisterEditEngineComponent();
        slider = ComPtr<CQVLSliderCtrl>::Attach(new CQVLSliderCtrl());
        slider->SetWaveformShown(FALSE);
        slider->SetDuration(10 * S);
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to
        // start a save without an engine.
        ASSERT_EQ(connection.CreateEditEngine(), S_OK);
        boxes.Watch(run);
    }
    // Markers at 2 s and 4.4 s, the fragment between them cut.
    void MarkTwoCut()
    {
        // Two markers split the 10 s into three fragments: 0 to 2 s, 2 to 4.4 s and 4.4 to 10 s.
        // Fragments count from 0, so index 1 is the middle one.
        slider->AddMarker(2 * S);
        // Multiplying before dividing keeps the time a whole number of ticks: 44 * S / 10 is
        // exactly 44,000,000, with no floating point rounding.
        slider->AddMarker(44 * S / 10);
        slider->CutInterval(1);
    }
    // Enables the first video and the first audio stream and leaves the text list alone. Tests
    // about subtitles or GPS set streams.text themselves.
    SaveCommandSource Source(const QString& fixture) const
    {
        SaveCommandSource s;
        s.source = FixturePath(fixture);
        s.streams.video = {0};
        s.streams.audio = {0};
        return s;
    }
    // Runs what started and waits for its end; false when nothing started.
    SaveRunResult Wait(bool started)
    {
        EXPECT_TRUE(started) << boxes.texts.join(QLatin1Char('|')).toStdString();
        // A command that did not start sends no finished signal, so waiting would only use up the
        // full minute. The hand-made Failed result lets the caller's own check on the outcome fail
        // as well.
        if (!started) {
            SaveRunResult none;
            none.outcome = SaveRunResult::Outcome::Failed;
            none.hr = E_FAIL;
            return none;
        }
        // The count is checked first because QSignalSpy::wait only reacts to a signal that arrives
        // while it waits. A run that had already finished would otherwise time out after 60 s and
        // look like a failure.
        EXPECT_TRUE(done.count() > 0 || done.wait(60000));
        // The signal is taken out of the spy, so the next Wait in the same test cannot mistake
        // this run's end for its own. After a timeout the spy is empty and a default result is
        // returned.
        return done.isEmpty() ? SaveRunResult {} : done.takeFirst().at(0).value<SaveRunResult>();
    }

    // The order of these members matters: run holds pointers to connection and owner, and done and
    // commands hold pointers to run. Members are built from top to bottom and destroyed in
    // reverse, so each one goes before the object it points to.
    CWnd owner;
    QTemporaryDir dir;
    ComPtr<CQVLSliderCtrl> slider;
    BoxRecorder boxes;
    CEngineConnection connection;
    CSaveRun run {&connection, &owner};
    QSignalSpy done {&run, &CSaveRun::finished};
    CSaveCommands commands {&run};
};

TEST_F(SaveCommandsTest, EachFragmentToANumberedFileOfItsOwn)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    MarkTwoCut();
    const struct {
        const char* name;
        bool withCut;
        // The fragment after the cut is expected from frame 100 (4 s), ten pictures ahead of its
        // marker at 4.4 s (frame 110). When the cut fragment is written too, frames 100 to 109
        // therefore appear in both its file and the next one.
        std::vector<std::vector<int>> frames;  // of each numbered output
    } rows[] = {
        {"kept only", false, {Frames(0, 50), Frames(100, 250)}},
        {"cut ones too", true, {Frames(0, 50), Frames(50, 110), Frames(100, 250)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a folder of its own. Both start numbering at 3, so in a shared folder the
        // second row would meet movie0003.mp4 from the first.
        const QString chosen = dir.filePath(QStringLiteral("%1/movie.mp4").arg(row.withCut));
        QDir().mkpath(QFileInfo(chosen).path());
        int32_t counter = 3;
        const SaveRunResult r = Wait(commands.SaveAllFragments(Source(kMp4), *slider, chosen, counter, row.withCut));
        EXPECT_EQ(r.outcome, SaveRunResult::Outcome::Done);
        // The counter is passed by reference and moves on by one for each file written: from 3 to
        // 5 for two fragments, to 6 for three.
        EXPECT_EQ(counter, 3 + int32_t(row.frames.size()));
        ASSERT_EQ(commands.ResultNames().size(), qsizetype(row.frames.size()));
        for (size_t i = 0; i < row.frames.size(); ++i) {
            // The number goes between base name and extension, padded with zeros to four digits:
            // the first output is movie0003.mp4, the second movie0004.mp4.
            const QString out = QFileInfo(chosen).path() + QStringLiteral("/movie%1.mp4").arg(3 + i, 4, 10, QLatin1Char('0'));
            EXPECT_EQ(commands.ResultNames()[qsizetype(i)], out);
            const ProbedFile probe = Probe(out, false);
            ASSERT_TRUE(probe.ok) << out.toStdString();
            EXPECT_NE(probe.First(QStringLiteral("audio")), nullptr);
            EXPECT_EQ(DecodeFrameNumbers(out).frames, row.frames[i]) << out.toStdString();
        }
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
}

// A cut fragment collapsed off the timeline (a project keeps the mark) still lies in the source
// where it was: the fragments around it, and it itself, are saved with their source times.
TEST_F(SaveCommandsTest, ACollapsedCutFragmentKeepsTheSourceTimesOfEveryFragment)
{
    MarkTwoCut();
    const DWORD collapsed = SLIDER_MARKER_COLLAPSED;
    slider->SetMarkerFields(1, nullptr, nullptr, nullptr, nullptr, &collapsed);
    tagSLIDERINTERVAL cut;
    ASSERT_TRUE(slider->GetInterval(1, cut));
    // Makes sure the case is really set up: unless the interval has shrunk to zero length, the
    // spans below would be right without any special care for collapsed fragments.
    ASSERT_EQ(cut.stop, cut.start) << "the timeline hides the cut fragment";
    const struct {
        const char* name;
        bool withCut;
        // Start and stop of each expected fragment in source time. The last one still begins at
        // 4.4 s, although the timeline no longer shows the 2.4 s before it.
        std::vector<Fragment> spans;
    } rows[] = {
        {"kept only", false, {{0, 2 * S}, {44 * S / 10, 10 * S}}},
        {"cut ones too", true, {{0, 2 * S}, {2 * S, 44 * S / 10}, {44 * S / 10, 10 * S}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Fragment> spans;
        for (const SliderFragment& f : SliderFragments(*slider, row.withCut))
            spans.push_back(f.span);
        EXPECT_EQ(spans, row.spans);
    }
}

// The tasks before any run: names from the counter or the mask, the silence flag of a
// fragment, and the streams each kind keeps.
TEST_F(SaveCommandsTest, FragmentTasksNamesFlagsAndStreams)
{
    // Gives three fragments, 0 to 2 s, 2 to 5 s and 5 to 10 s, with only the middle one silenced.
    // None is cut, so asking for kept fragments alone returns all three.
    slider->AddMarker(2 * S);
    slider->AddMarker(5 * S);
    slider->SetAudioSilence(1, TRUE);
    SaveCommandSource src;
    src.source = QStringLiteral("/m/film.mp4");
    // The lists are video, audio and text in that order: one video stream, two audio streams and
    // one subtitle stream, counted from 0.
    src.streams = {{0}, {0, 1}, {0}};
    const std::vector<SliderFragment> fragments = SliderFragments(*slider, false);
    ASSERT_EQ(fragments.size(), 3u);
    const struct {
        const char* name;
        // An empty mask appends a four-digit counter to the chosen name. With a mask, [source]
        // becomes "film" from the source's name and [n:2] a two-digit counter; folder and
        // extension still come from the chosen path, but "movie" drops out.
        QString mask;
        QStringList outputs;
    } rows[] = {
        {"numbered", QString(), {"/o/movie0001.mp4", "/o/movie0002.mp4", "/o/movie0003.mp4"}},
        {"mask", QStringLiteral("[source]_part[n:2]"), {"/o/film_part01.mp4", "/o/film_part02.mp4", "/o/film_part03.mp4"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t counter = 1;
        const QVL_TimeLines list = BuildFragmentTasks(src, fragments, QStringLiteral("/o/movie.mp4"), counter, row.mask);
        // One number is used up per fragment whichever way the names are made, so 1 becomes 4
        // after three fragments.
        EXPECT_EQ(counter, 4);
        QStringList outputs;
        for (const QVL_TimeLine& t : list.timelines)
            outputs << t.groups.front().output;
        EXPECT_EQ(outputs, row.outputs);
        const QVL_TimeLineTrack& middle = list.timelines[1].groups.front().tracks.front();
        EXPECT_EQ(middle.clips.front().flags, kClipAudioSilence);
        // The clip carries the fragment's place in the source, 2 s to 5 s, and is not moved to
        // start at 0 although it fills an output alone.
        EXPECT_EQ(middle.clips.front().start, 2 * S);
        EXPECT_EQ(middle.clips.front().stop, 5 * S);
        // The neighbour's clip has no flags, so the silence stays with the fragment it was set on.
        EXPECT_EQ(list.timelines[0].groups.front().tracks.front().clips.front().flags, 0u);
    }
    // First streams counted from 1, the further ones only when every kind is kept.
    const struct {
        SaveKind kind;
        int32_t video, audio, text;
        // Audio streams beyond the first, also counted from 1: index 1 of the source's {0, 1}
        // appears here as 2, while index 0 is already in the audio field.
        std::vector<int32_t> audioList;
        int32_t outType;
    } kinds[] = {
        {SaveKind::AllKept, 1, 1, 1, {2}, 0},
        {SaveKind::AudioOnly, 0, 1, 0, {}, 0},
        {SaveKind::VideoOnly, 1, 0, 0, {}, 0},
        {SaveKind::Gif, 1, 0, 0, {}, kOutputTypeGif},
        {SaveKind::Subtitles, 0, 0, 1, {}, kOutputTypeSrt},
        {SaveKind::Gps, 0, 0, 1, {}, kOutputTypeGps},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(int(k.kind));
        // ForKind narrows the source to what the kind keeps before the task is built. The output
        // name has no extension, so an expected out_type other than 0 can only come from the kind.
        const QVL_TimeLine task = MakeBatchTask(ForKind(src, k.kind), *slider, QStringLiteral("/o/x"));
        const QVL_TimeLineTrack& track = task.groups.front().tracks.front();
        EXPECT_EQ(track.video, k.video);
        EXPECT_EQ(track.audio, k.audio);
        EXPECT_EQ(track.text, k.text);
        EXPECT_EQ(track.audio_list, k.audioList);
        EXPECT_EQ(task.groups.front().out_type, k.outType);
        // A batch task joins all fragments as clips of one track, unlike the fragment tasks above,
        // which get a timeline each.
        EXPECT_EQ(track.clips.size(), 3u);
    }
}

TEST_F(SaveCommandsTest, SelectedFragmentIsTheOneUnderTheCursor)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    MarkTwoCut();
    // 3 s lies in the cut fragment from 2 to 4.4 s. Being cut does not matter here: the fragment
    // under the cursor is saved, giving frames 50 to 109.
    slider->SetCursorTime(3 * S);
    // The name dialog proposed clip_0002.mp4 and left the counter at 3.
    const SaveRunResult r = Wait(commands.SaveSelectedFragment(Source(kMp4), *slider, dir.filePath(QStringLiteral("clip_0002.mp4")), 3));
    EXPECT_EQ(r.outcome, SaveRunResult::Outcome::Done);
    // The given counter is appended to the whole base name and does not replace the digits already
    // in it, so "clip_0002" with 3 becomes "clip_00020003".
    const QString out = dir.filePath(QStringLiteral("clip_00020003.mp4"));
    EXPECT_EQ(DecodeFrameNumbers(out).frames, Frames(50, 110));
}

TEST_F(SaveCommandsTest, KeptFragmentsOfEachKind)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    VANTOREL_REQUIRE_FIXTURE(kMkv);
    VANTOREL_REQUIRE_FIXTURE("gps_nmea.txt");
    MarkTwoCut();
    const struct {
        const char* name;
        SaveKind kind;
        const char* fixture;
        const char* output;
        int32_t outputType;
        const char* format;  // ffprobe's, empty for text outputs
        bool video, audio;
    } rows[] = {
        {"all kept", SaveKind::AllKept, "mp4_h264_2aac.mp4", "all.mp4", 0, "mov,mp4,m4a,3gp,3g2,mj2", true, true},
        {"video only", SaveKind::VideoOnly, "mp4_h264_2aac.mp4", "video.mp4", 0, "mov,mp4,m4a,3gp,3g2,mj2", true, false},
        {"audio only", SaveKind::AudioOnly, "mp4_h264_2aac.mp4", "audio.mp4", 0, "mov,mp4,m4a,3gp,3g2,mj2", false, true},
        {"gif", SaveKind::Gif, "mp4_h264_2aac.mp4", "anim.gif", 0, "gif", true, false},
        {"subtitles", SaveKind::Subtitles, "mkv_h264_aac_srt.mkv", "cues.srt", 0, "", false, false},
        {"gps", SaveKind::Gps, "gps_nmea.txt", "track.txt", 0, "", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SaveCommandSource src = Source(QString::fromLatin1(row.fixture));
        src.streams.text = {0};
        // The GPS source is a text log with neither pictures nor sound, so the video and audio
        // streams that Source enabled are cleared and just the text stream is left.
        if (row.kind == SaveKind::Gps)
            src.streams = {{}, {}, {0}};
        const QString out = dir.filePath(QString::fromLatin1(row.output));
        const SaveRunResult r = Wait(commands.SaveKept(src, *slider, out, row.kind));
        EXPECT_EQ(r.outcome, SaveRunResult::Outcome::Done);
        ASSERT_TRUE(QFileInfo::exists(out));
        // An empty format marks the text outputs, which are not probed; their content is read
        // after the loop instead.
        if (*row.format) {
            const ProbedFile probe = Probe(out, false);
            ASSERT_TRUE(probe.ok);
            EXPECT_EQ(probe.format, QLatin1String(row.format));
            EXPECT_EQ(probe.First(QStringLiteral("video")) != nullptr, row.video);
            EXPECT_EQ(probe.First(QStringLiteral("audio")) != nullptr, row.audio);
            if (row.video) {
                const std::vector<int> frames = DecodeFrameNumbers(out).frames;
                // Fatal when nothing was decoded, because front() and back() on an empty vector
                // are undefined.
                ASSERT_FALSE(frames.empty());
                EXPECT_EQ(frames.front(), 0);
                // Frame 75 is 3 s times 25 pictures, well inside the cut from frame 50 to 110, so
                // it must be missing, while the first and last pictures of the source are still
                // there.
                EXPECT_TRUE(std::find(frames.begin(), frames.end(), 75) == frames.end());  // 3 s was cut
                EXPECT_EQ(frames.back(), 249);
            }
        }
    }
    // The kept cues of the fixture: the first ends inside the cut, the others after it move
    // back by the 2.4 s cut out (less the 21 ms of the mkv's late pictures).
    const std::vector<Cue> cues = ReadCues(dir.filePath(QStringLiteral("cues.srt")));
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].text, QLatin1String("First line"));
    EXPECT_EQ(cues[1].text, QLatin1String("Second line"));
    EXPECT_EQ(cues[2].text, QLatin1String("Third line"));
    // The GPS log keeps whole sentences of the source, none from the cut.
    const QByteArray gps = [&] {
        QFile f(dir.filePath(QStringLiteral("track.txt")));
        // A file that cannot be opened comes back as an empty array, so it fails the same check as
        // an empty log.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_FALSE(gps.isEmpty());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
}

// Without a camera GPS stream in the clips, the whole-edit save keeps the subtitle stream
// chosen in the stream panel; the fragment saves write their outputs without one.
TEST_F(SaveCommandsTest, ChosenSubtitleStreamIsKeptOnlyByTheWholeEditSave)
{
    VANTOREL_REQUIRE_FIXTURE(kMkv);
    MarkTwoCut();
    SaveCommandSource src = Source(kMkv);
    src.streams.text = {0};
    // The three saves are wrapped in lambdas so that building the table starts nothing. Each
    // begins when its row is reached, after Wait has seen the end of the one before.
    const auto wholeEdit = [&] { return commands.SaveKept(src, *slider, dir.filePath(QStringLiteral("kept.mkv")), SaveKind::AllKept); };
    const auto allFragments = [&] {
        int32_t counter = 1;
        return commands.SaveAllFragments(src, *slider, dir.filePath(QStringLiteral("part.mkv")), counter, false);
    };
    const auto selected = [&] {
        // 6 s lies in the last fragment, 4.4 to 10 s, which is kept.
        slider->SetCursorTime(6 * S);
        return commands.SaveSelectedFragment(src, *slider, dir.filePath(QStringLiteral("one.mkv")), 7);
    };
    const struct {
        const char* name;
        std::function<bool()> save;
        QStringList outputs;
        bool subtitles;
    } rows[] = {
        {"whole edit", wholeEdit, {"kept.mkv"}, true},
        {"all fragments", allFragments, {"part0001.mkv", "part0002.mkv"}, false},
        {"selected fragment", selected, {"one0007.mkv"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SaveRunResult r = Wait(row.save());
        EXPECT_EQ(r.outcome, SaveRunResult::Outcome::Done);
        for (const QString& name : row.outputs) {
            const ProbedFile probe = Probe(dir.filePath(name), false);
            ASSERT_TRUE(probe.ok) << name.toStdString();
            EXPECT_TRUE(probe.First(QStringLiteral("video"))) << name.toStdString();
            const ProbedStream* text = probe.First(QStringLiteral("subtitle"));
            EXPECT_EQ(text != nullptr, row.subtitles) << name.toStdString();
            // The codec is looked at only where a stream was found, as the rows without subtitles
            // leave a null pointer here.
            if (text) {
                EXPECT_EQ(text->codec, QLatin1String("subrip"));
            }
        }
    }
}

// The text stream of every task, the subtitle groups' included: a camera's GPS stream when a
// clip has one and a text stream is enabled, else none; only the fragment saves' rule writes
// none over the user's choice.
TEST(GpsStreamType, TheFragmentSavesRuleOverridesTheChosenTextStream)
{
    const struct {
        const char* name;
        bool gps;
        std::vector<int32_t> text;
        // Picks the function under test: true for the one that writes a text stream only when the
        // clips have GPS, false for the fragment saves' rule, which also writes 0 when they have
        // none.
        bool onlyWithGps;  // SetGpsStreamTypeOfClips
        // 1 is the GPS stream, 0 is no text stream, and 3 is the value set beforehand, left as it
        // was.
        int32_t expected;
    } rows[] = {
        {"gps, a text stream enabled", true, {2}, false, 1},
        {"gps, none enabled", true, {}, false, 0},
        {"no gps, a text stream enabled", false, {2}, false, 0},
        {"no gps, whole edit", false, {2}, true, 3},
        {"gps, whole edit", true, {2}, true, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SaveCommandSource src;
        src.gpsStreamInClips = row.gps;
        src.streams.text = row.text;
        QVL_TimeLines list;
        list.timelines.resize(2);
        for (QVL_TimeLine& t : list.timelines) {
            // Two timelines with two groups each, so a function that changed only the first group
            // or the first timeline would be noticed.
            t.groups.resize(2);
            for (QVL_TimeLineGroup& g : t.groups) {
                g.tracks.resize(1);
                // Stream index 2 of the source, counted from 1. It differs from both values the
                // functions write, so an untouched track can be recognised.
                g.tracks[0].text = 3;
            }
        }
        if (row.onlyWithGps)
            SetGpsStreamTypeOfClips(list, src);
        else
            SetGpsStreamType(list, src);
        for (const QVL_TimeLine& t : list.timelines)
            for (const QVL_TimeLineGroup& g : t.groups)
                EXPECT_EQ(g.tracks[0].text, row.expected);
    }
}

// A task list from elsewhere names its outputs: one over an input is refused, existing ones
// are shown with their paths and written only after a Yes.
TEST_F(SaveCommandsTest, TaskListOutputsNeverOverwriteWithoutTheQuestion)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    const QString src = dir.filePath(QStringLiteral("src.mp4"));
    // The test tries to write over its input, so it works on a copy in the temporary folder and
    // leaves the shared fixture out of reach.
    ASSERT_TRUE(QFile::copy(FixturePath(kMp4), src));
    const QString existing = dir.filePath(QStringLiteral("taken.mp4"));
    {
        // The inner block closes the file, and so flushes "keep me" to disk, before any save looks
        // at it.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    SaveCommandSource s = Source(kMp4);
    s.source = src;
    // Two tasks, of which only the second has a disputed output. The first would succeed alone, so
    // its missing file later shows that a refusal stops the whole list.
    auto list = [&](const QString& secondOutput) {
        QVL_TimeLines l;
        l.timelines.push_back(MakeSaveTask(s, {{{0, 2 * S}}}, dir.filePath(QStringLiteral("fresh.mp4"))));
        l.timelines.push_back(MakeSaveTask(s, {{{4 * S, 6 * S}}}, secondOutput));
        return l;
    };
    const qint64 sourceSize = QFileInfo(src).size();
    const struct {
        const char* name;
        // The first row reaches the input by a detour through "sub", a folder the test does not
        // create, so comparing the paths as plain text would not find the match. Its answer is
        // Yes, which must not help: an output over an input is refused whatever is answered.
        QString output;
        int answer;
        const char* message;
        bool started;
    } rows[] = {
        {"over the input", dir.path() + QStringLiteral("/sub/../src.mp4"), IDYES, "cannot be the source", false},
        {"over an existing file, No", existing, IDNO, "taken.mp4 already exists!", false},
        {"over an existing file, Yes", existing, IDYES, "taken.mp4 already exists!", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The recorder is shared by all rows, so the texts of the previous row are dropped and
        // front() is this row's first message.
        boxes.texts.clear();
        boxes.answer = row.answer;
        const QVL_TimeLines tl = list(row.output);
        const bool started = commands.RunTasks(tl);
        EXPECT_EQ(started, row.started);
        ASSERT_FALSE(boxes.texts.isEmpty());
        EXPECT_TRUE(boxes.texts.front().contains(QLatin1String(row.message))) << boxes.texts.front().toStdString();
        if (row.answer == IDNO) {  // the whole path, not only the name
            EXPECT_TRUE(boxes.texts.front().contains(existing)) << boxes.texts.front().toStdString();
        }
        if (started) {
            const SaveRunResult r = Wait(true);
            EXPECT_EQ(r.outcome, SaveRunResult::Outcome::Done) << boxes.texts.join(QLatin1Char('|')).toStdString();
            // The second task covers 4 s to 6 s, which is frames 100 to 149, so the old content
            // was really replaced.
            EXPECT_EQ(DecodeFrameNumbers(existing).frames, Frames(100, 150));
            EXPECT_EQ(DecodeFrameNumbers(dir.filePath(QStringLiteral("fresh.mp4"))).frames, Frames(0, 50));
        } else {
            // This works only while the Yes row comes last: that row replaces the file, and "keep
            // me" would no longer be there for a later row.
            QFile f(existing);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("keep me"));
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("fresh.mp4"))));
        }
    }
    EXPECT_EQ(QFileInfo(src).size(), sourceSize);
}

} // namespace
