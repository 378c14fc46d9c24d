// A save of the kept fragments of a slider, through the engine connection and the progress
// window, checked on the written file by ffprobe and by the frame numbers in its pixels.
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <numeric>
#include <unistd.h>
#include <csignal>
#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QRegularExpression>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "RunHarness.h"
#include "project/XTLParser.h"
#include "components/editengine/EditEngineRegistration.h"
#include "components/slider/SliderControl.h"
#include "core/ComponentFactory.h"
#include "dialogs/DialogProgress.h"
#include "saving/EngineConnection.h"
#include "saving/SaveCommands.h"
#include "dialogs/SaveRun.h"

using namespace engine;
using slider::CQVLSliderCtrl;

namespace {

constexpr int64_t S = 10'000'000;
const QString kSource = QStringLiteral("mp4_h264_2aac.mp4");

class SaveRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterEditEngineComponent();
        slider = ComPtr<CQVLSliderCtrl>::Attach(new CQVLSliderCtrl());
        slider->SetWaveformShown(FALSE);
        slider->SetDuration(10 * S);
    }
    // Markers at 2 s and 4.4 s, the fragment between them cut.
    SaveRunRequest Request(const QString& source, const QString& output)
    {
        slider->AddMarker(2 * S);
        slider->AddMarker(44 * S / 10);
        slider->CutInterval(1);
        std::vector<Fragment> kept;
        for (const SliderFragment& f : SliderFragments(*slider, false))
            kept.push_back(f.span);
        return Task(source, output, kept);
    }
    // One output of the source's fragments, as the save commands build it.
    static SaveRunRequest Task(const QString& source, const QString& output, const std::vector<Fragment>& fragments)
    {
        QVL_TimeLineTrack track;
        for (const Fragment& f : fragments) {
            QVL_TimeLineClip clip;
            clip.start = f.start;
            clip.stop = f.stop;
            clip.src = source;
            track.clips.push_back(clip);
        }
        QVL_TimeLineGroup group;
        group.output = output;
        group.tracks.push_back(track);
        SaveRunRequest r;
        r.tasks.emplace_back();
        r.tasks.front().groups.push_back(group);
        return r;
    }
    static std::vector<Fragment> Clips(const SaveRunRequest& r)
    {
        std::vector<Fragment> out;
        for (const QVL_TimeLineClip& c : r.tasks.front().groups.front().tracks.front().clips)
            out.push_back({c.start, c.stop});
        return out;
    }
    static SaveRunResult Wait(QSignalSpy& spy)
    {
        EXPECT_TRUE(spy.count() > 0 || spy.wait(60000));
        return spy.isEmpty() ? SaveRunResult {} : spy.takeFirst().at(0).value<SaveRunResult>();
    }

    CWnd owner;
    QTemporaryDir dir;
    ComPtr<CQVLSliderCtrl> slider;
    BoxRecorder boxes;
};

TEST_F(SaveRunTest, KeptFragmentsAreWrittenFromTheKeyFrameBeforeEachCut)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    CEngineConnection connection;
    ASSERT_EQ(connection.CreateEditEngine(), S_OK);
    CSaveRun run(&connection, &owner);
    boxes.Watch(run);
    QSignalSpy done(&run, &CSaveRun::finished);
    const QString out = dir.filePath(QStringLiteral("kept.mp4"));
    const SaveRunRequest r = Request(FixturePath(kSource), out);
    ASSERT_EQ(Clips(r), (std::vector<Fragment> {{0, 2 * S}, {44 * S / 10, 10 * S}}));
    ASSERT_TRUE(run.Start(r));
    EXPECT_TRUE(run.Progress().isVisible());
    const SaveRunResult result = Wait(done);
    EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Done);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(run.Progress().isVisible());
    EXPECT_TRUE(owner.isEnabled());

    const ProbedFile probe = Probe(out, false);
    ASSERT_TRUE(probe.ok);
    ASSERT_NE(probe.First(QStringLiteral("video")), nullptr);
    EXPECT_EQ(probe.First(QStringLiteral("video"))->codec, QStringLiteral("h264"));
    EXPECT_NE(probe.First(QStringLiteral("audio")), nullptr);
    const DecodedVideo video = DecodeFrameNumbers(out);
    ASSERT_TRUE(video.opened);
    std::vector<int> expected;
    for (int f = 0; f < 50; ++f)
        expected.push_back(f);
    for (int f = 100; f < 250; ++f)  // 4.4 s falls in the group of pictures that starts at frame 100
        expected.push_back(f);
    EXPECT_EQ(video.frames, expected);
}

// A list of one task per fragment shows as the splitting into fragments: the output line counts
// the outputs as the engine ends each one, and the window shows the file being written.
TEST_F(SaveRunTest, ATaskListRunCountsItsOutputsInTheWindow)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    CEngineConnection connection;
    ASSERT_EQ(connection.CreateEditEngine(), S_OK);
    CSaveRun run(&connection, &owner);
    boxes.Watch(run);
    QSignalSpy done(&run, &CSaveRun::finished);
    SaveRunRequest r;
    r.operation = kOperationTaskList;
    for (int i = 0; i < 3; ++i) {
        const QString out = dir.filePath(QStringLiteral("part%1.mp4").arg(i + 1));
        r.tasks.push_back(Task(FixturePath(kSource), out, {{i * 2 * S, (i * 2 + 1) * S}}).tasks.front());
    }
    CDialogProgress& progress = run.Progress();
    progress.SetDetailsCollapsed(false);
    // What the window's output line says at each end of an output the engine reports.
    QStringList seen, files;
    QObject::connect(&connection, &CEngineConnection::stopped, &progress, [&] {
        progress.RefreshLines();
        seen << static_cast<CSkinStatic*>(progress.GetDlgItem(IDC_PROGRESS_OUTPUT_CAPTION))->GetText();
        files << static_cast<CSkinStatic*>(progress.GetDlgItem(IDC_PROGRESS_OUTPUT_FILE))->GetText();
    });
    ASSERT_TRUE(run.Start(r));
    EXPECT_EQ(progress.GetOperation(), 14);
    EXPECT_TRUE(progress.GetDlgItem(IDC_PROGRESS_OUTPUT_FILE)->isVisible());
    const SaveRunResult result = Wait(done);
    EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Done) << boxes.texts.join(QLatin1Char('|')).toStdString();
    // Each stop is handled before the window moves on to the next output; the last ends the run.
    EXPECT_EQ(seen, (QStringList {QStringLiteral("Processing output file 2/3:"), QStringLiteral("Processing output file 3/3:"),
                                  QStringLiteral("Processing output file 3/3:")}))
        << seen.join(QLatin1Char('|')).toStdString();
    for (const QString& file : files)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^part[123]\\.mp4$")).match(file).hasMatch()) << file.toStdString();
    EXPECT_TRUE(progress.GetProgressSummary().contains(QStringLiteral("Processing output file 3/3:")))
        << progress.GetProgressSummary().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DecodeFrameNumbers(dir.filePath(QStringLiteral("part%1.mp4").arg(i + 1))).frames.empty(), false) << i;
}

TEST_F(SaveRunTest, CancelLeavesNoPartialFile)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    CEngineConnection connection;
    ASSERT_EQ(connection.CreateEditEngine(), S_OK);
    CSaveRun run(&connection, &owner);
    boxes.Watch(run);
    QSignalSpy done(&run, &CSaveRun::finished);
    const QString out = dir.filePath(QStringLiteral("cancelled.mp4"));
    ASSERT_TRUE(run.Start(Request(FixturePath(kSource), out)));
    // The user presses Cancel before the end of the run has come back to the window.
    QWidget* cancel = run.Progress().GetDlgItem(IDC_PROGRESS_CANCEL);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(run.Progress().IsCancelled());
    const SaveRunResult result = Wait(done);
    EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(owner.isEnabled());
}

// Fault: Escape (or Enter) typed while the progress window had the focus stopped the run as its
// Cancel button does. A stray key leaves the run going to its end; only the button stops it.
TEST_F(SaveRunTest, KeysOnTheProgressWindowLeaveTheRunGoing)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Enter");
        CEngineConnection connection;
        ASSERT_EQ(connection.CreateEditEngine(), S_OK);
        CSaveRun run(&connection, &owner);
        boxes.Watch(run);
        QSignalSpy done(&run, &CSaveRun::finished);
        const QString out = dir.filePath(key == Qt::Key_Escape ? QStringLiteral("escape.mp4") : QStringLiteral("enter.mp4"));
        ASSERT_TRUE(run.Start(Request(FixturePath(kSource), out)));
        CDialogProgress& progress = run.Progress();
        progress.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&progress));
        progress.setFocus();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && focus->window() == &progress) << "the key goes where the user types it";
        ASSERT_TRUE(done.isEmpty()) << "the run is still going";
        QTest::keyClick(focus, key);
        EXPECT_FALSE(progress.IsCancelled());
        const SaveRunResult result = Wait(done);
        EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Done) << boxes.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(Probe(out, false).ok);
    }
}

TEST_F(SaveRunTest, DiskFullIsReportedAndLeavesNothing)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    const QString out = dir.filePath(QStringLiteral("full.mp4"));
    if (!QFile::link(QStringLiteral("/dev/full"), out))
        GTEST_SKIP() << "no /dev/full";
    CEngineConnection connection;
    ASSERT_EQ(connection.CreateEditEngine(), S_OK);
    CSaveRun run(&connection, &owner);
    boxes.Watch(run);
    QSignalSpy done(&run, &CSaveRun::finished);
    SaveRunRequest r = Request(FixturePath(kSource), out);
    r.overwriteConfirmed = true;
    ASSERT_TRUE(run.Start(r));
    const SaveRunResult result = Wait(done);
    EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Failed);
    EXPECT_EQ(uint32_t(result.hr), 0x80070070u);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts.front(), QStringLiteral("There is not enough space on the disk!"));
    EXPECT_EQ(result.caption, QStringLiteral("Quorvelan Video Editing Engine error"));
    EXPECT_FALSE(QFileInfo(out).exists() || QFileInfo(out).isSymLink());
}

// Fault: a save that replaced a file wrote over it from the start, and a full disk then left
// neither the old file nor the new one. The new file is written beside the old one and takes
// its place only once the run succeeded. The disk fills up at a file size limit, as a full disk
// tells the engine; the limit holds only for the run.
TEST_F(SaveRunTest, AReplaceThatFailsKeepsTheOldFileAndOneThatSucceedsReplacesIt)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    const QString out = dir.filePath(QStringLiteral("taken.mp4"));
    const QByteArray old = "the user's old file";
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "the disk fills up" : "the run succeeds");
        {
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(old);
        }
        CEngineConnection connection;
        ASSERT_EQ(connection.CreateEditEngine(), S_OK);
        CSaveRun run(&connection, &owner);
        boxes.Watch(run);
        QSignalSpy done(&run, &CSaveRun::finished);
        SaveRunRequest r = Request(FixturePath(kSource), out);
        r.overwriteConfirmed = true;
        struct rlimit before {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
        if (full) {
            struct rlimit small = before;
            small.rlim_cur = 64 * 1024;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        ASSERT_TRUE(run.Start(r));
        const SaveRunResult result = Wait(done);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("taken.mp4")})
            << "nothing is left beside it";
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        if (full) {
            EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Failed);
            EXPECT_EQ(uint32_t(result.hr), 0x80070070u);
            EXPECT_EQ(f.readAll(), old) << "the old file is kept";
        } else {
            EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Done) << result.message.toStdString();
            EXPECT_EQ(result.output, out);
            f.close();
            const ProbedFile probed = Probe(out, false);
            ASSERT_TRUE(probed.ok);
            EXPECT_EQ(probed.streams.size(), 3u);
        }
    }
}

TEST_F(SaveRunTest, RefusedBeforeTheEngineStarts)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    QFile::copy(FixturePath(kSource), dir.filePath(QStringLiteral("src.mp4")));
    const QString src = dir.filePath(QStringLiteral("src.mp4"));
    const qint64 size = QFileInfo(src).size();
    const QString existing = dir.filePath(QStringLiteral("taken.mp4"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const struct {
        const char* name;
        bool engine;
        QString output;
        bool noFragments;
        int answer;
        const char* message;
    } rows[] = {
        {"no engine", false, dir.filePath(QStringLiteral("a.mp4")), false, IDYES, "engine is not available"},
        {"output is the source", true, src, false, IDYES, "cannot be the source"},
        {"output is the source by another path", true, dir.path() + QStringLiteral("/./sub/../src.mp4"), false, IDYES,
         "cannot be the source"},
        {"no kept fragment", true, dir.filePath(QStringLiteral("b.mp4")), true, IDYES, "at least one interval"},
        {"existing output, user says no", true, existing, false, IDNO, "already exists"},
    };
    for (const auto& row : rows) {
        boxes.texts.clear();
        boxes.answer = row.answer;
        CEngineConnection connection;
        if (row.engine) {
            ASSERT_EQ(connection.CreateEditEngine(), S_OK);
        }
        CSaveRun run(&connection, &owner);
        boxes.Watch(run);
        SaveRunRequest r = Request(src, row.output);
        slider->DeleteAllMarkers();
        if (row.noFragments)
            r.tasks.front().groups.front().tracks.front().clips.clear();
        EXPECT_FALSE(run.Start(r)) << row.name;
        EXPECT_FALSE(run.IsRunning()) << row.name;
        ASSERT_EQ(boxes.texts.size(), 1) << row.name;
        EXPECT_TRUE(boxes.texts.front().contains(QLatin1String(row.message))) << row.name << ": "
                                                                              << boxes.texts.front().toStdString();
    }
    EXPECT_EQ(QFileInfo(src).size(), size);
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

// The engine's answers that must stop the save with the user told why. Whoever let go of the
// sources as the engine was about to start learns the end (and takes them back). A task the
// engine cannot read is told at the end of a run that began, with the same words as a task
// refused at once.
TEST_F(SaveRunTest, EngineRefusalsAreReported)
{
    const struct {
        const char* name;
        HRESULT task, read, start;
        const char* message;
        bool runBegins, reachedStart;
    } rows[] = {
        {"task text refused", E_INVALIDARG, S_OK, S_OK, "Can`t set trimming parameters", false, false},
        {"task text unreadable", S_OK, E_INVALIDARG, S_OK,
         "Can`t set trimming parameters\nThe parameter is incorrect. HRESULT: 0x80070057", true, true},
        {"start refused", S_OK, S_OK, E_FAIL, "Can't start trim process ( Unknown Error. HRESULT: 0x80004005 ).", false, true},
    };
    for (const auto& row : rows) {
        FakeEngineInFactory fake;
        fake.engine->taskResult = row.task;
        fake.engine->readResult = row.read;
        fake.engine->startResult = row.start;
        boxes.texts.clear();
        CEngineConnection connection;
        ASSERT_EQ(connection.CreateEditEngine(), S_OK) << row.name;
        CSaveRun run(&connection, &owner);
        boxes.Watch(run);
        QSignalSpy done(&run, &CSaveRun::finished);
        QSignalSpy aboutToStart(&run, &CSaveRun::aboutToStart);
        EXPECT_EQ(run.Start(Request(QStringLiteral("/media/in.mp4"), dir.filePath(QStringLiteral("o.mp4")))), row.runBegins)
            << row.name;
        slider->DeleteAllMarkers();
        if (row.runBegins) {
            const SaveRunResult result = Wait(done);
            EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Failed) << row.name;
            EXPECT_EQ(result.hr, row.read) << row.name;
        }
        EXPECT_EQ(aboutToStart.count(), row.reachedStart ? 1 : 0) << row.name;
        EXPECT_EQ(done.count() + (row.runBegins ? 1 : 0), aboutToStart.count()) << row.name;
        EXPECT_FALSE(run.IsRunning()) << row.name;
        EXPECT_FALSE(run.Progress().isVisible()) << row.name << ": no window waits for an end that never comes";
        EXPECT_TRUE(owner.isEnabled()) << row.name;
        ASSERT_EQ(boxes.texts.size(), 1) << row.name;
        EXPECT_TRUE(boxes.texts.front().startsWith(QLatin1String(row.message))) << row.name << ": "
                                                                                << boxes.texts.front().toStdString();
    }
}

// A task the real engine cannot read (an empty interval): a list of several outputs is handed
// over as a file that the engine reads at once, so the run is refused before anything is let
// go of; a single task is read on the engine's worker and ends the run the window waits for at
// its first stop. Either way the user is told, nothing is written, and the next save runs.
TEST_F(SaveRunTest, ATaskTheEngineCannotReadIsToldAndNothingIsWritten)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    const QString src = FixturePath(kSource);
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "list" : "single");
        CEngineConnection connection;
        ASSERT_EQ(connection.CreateEditEngine(), S_OK);
        CSaveRun run(&connection, &owner);
        boxes.texts.clear();
        boxes.Watch(run);
        QSignalSpy done(&run, &CSaveRun::finished);
        QSignalSpy aboutToStart(&run, &CSaveRun::aboutToStart);
        QSignalSpy refused(&run, &CSaveRun::refused);
        SaveRunRequest bad = Task(src, dir.filePath(QStringLiteral("b.mp4")), {{3 * S, 3 * S}});
        if (list) {
            bad.tasks.insert(bad.tasks.begin(), Task(src, dir.filePath(QStringLiteral("a.mp4")), {{2 * S, 4 * S}}).tasks.front());
            bad.operation = kOperationTaskList;
        }
        if (list) {
            EXPECT_FALSE(run.Start(bad));
            EXPECT_EQ(aboutToStart.count(), 0) << "something was let go of for a list the engine refused";
            ASSERT_EQ(refused.count(), 1);
            EXPECT_TRUE(refused.first().at(0).value<SaveRunResult>().tasksRefused);
            EXPECT_TRUE(done.isEmpty());
        } else {
            ASSERT_TRUE(run.Start(bad));
            const SaveRunResult result = Wait(done);
            EXPECT_EQ(aboutToStart.count(), 1);
            EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Failed);
            EXPECT_EQ(result.hr, E_INVALIDARG);
        }
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts.front(), QStringLiteral("Can`t set trimming parameters\nThe parameter is incorrect. HRESULT: 0x80070057"));
        EXPECT_FALSE(run.IsRunning());
        EXPECT_FALSE(run.Progress().isVisible());
        EXPECT_TRUE(owner.isEnabled());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a.mp4"))));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b.mp4"))));

        boxes.texts.clear();
        const QString out = dir.filePath(QStringLiteral("good.mp4"));
        QFile::remove(out);
        ASSERT_TRUE(run.Start(Task(src, out, {{2 * S, 4 * S}})));
        EXPECT_EQ(Wait(done).outcome, SaveRunResult::Outcome::Done);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_GT(QFileInfo(out).size(), 0);
    }
}

// A list run's tasks reach the engine as a task-list file of their own, written whole before the
// engine reads it; the file goes with the run, whether the engine took it or refused it.
TEST_F(SaveRunTest, AListRunHandsItsTasksOverInAFileThatGoesWithTheRun)
{
    for (const HRESULT commit : {S_OK, E_INVALIDARG}) {
        SCOPED_TRACE(commit == S_OK ? "taken" : "refused");
        FakeEngineInFactory fake;
        fake.engine->commitResult = commit;
        CEngineConnection connection;
        ASSERT_EQ(connection.CreateEditEngine(), S_OK);
        CSaveRun run(&connection, &owner);
        boxes.texts.clear();
        boxes.Watch(run);
        QSignalSpy done(&run, &CSaveRun::finished);
        QSignalSpy aboutToStart(&run, &CSaveRun::aboutToStart);
        // One task: the stand-in engine stops once a run.
        SaveRunRequest r = Task(QStringLiteral("/media/in.mp4"), dir.filePath(QStringLiteral("one.mp4")), {{0, S}, {2 * S, 3 * S}});
        r.operation = kOperationTaskList;
        EXPECT_EQ(run.Start(r), commit == S_OK);
        const QString path = fake.engine->TaskListFile();
        ASSERT_FALSE(path.isEmpty()) << "no task-list file was handed over";
        EXPECT_TRUE(fake.engine->TaskTextGiven().isEmpty());
        // Read by the engine as the file stood: the task with its two clips, written with the mark.
        const QByteArray read = fake.engine->TaskListAtCommit();
        EXPECT_TRUE(read.startsWith("\xFF\xFE"));
        std::vector<QVL_TimeLine> tasks;
        ASSERT_EQ(ReadTimelineListText(QString::fromUtf16(reinterpret_cast<const char16_t*>(read.constData() + 2), (read.size() - 2) / 2), tasks), S_OK);
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks[0].groups.at(0).tracks.at(0).clips.size(), 2u);
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                  QFile::Permissions()) << "others may read the list";
        if (commit == S_OK) {
            EXPECT_TRUE(QFileInfo::exists(path)) << "the list went before the run";
            EXPECT_EQ(Wait(done).outcome, SaveRunResult::Outcome::Done);
        } else {
            EXPECT_EQ(aboutToStart.count(), 0) << "something was let go of for a list the engine refused";
            ASSERT_EQ(boxes.texts.size(), 1);
            EXPECT_TRUE(boxes.texts.front().startsWith(QStringLiteral("Can`t set trimming parameters")));
        }
        EXPECT_FALSE(QFileInfo::exists(path)) << "the task list outlived its run";
    }
}

// A notice is a warning, a failure stored during the run is shown instead of success.
TEST_F(SaveRunTest, EndOfRunReportsStoredErrorsButNotNotices)
{
    const struct {
        const char* name;
        std::vector<std::pair<HRESULT, QString>> errors;
        SaveRunResult::Outcome outcome;
        int boxes;
        int warnings;
    } rows[] = {
        {"notice", {{S_FALSE, QStringLiteral("subtitle stream skipped")}}, SaveRunResult::Outcome::Done, 0, 1},
        {"failure", {{E_ACCESSDENIED, QStringLiteral("cannot write")}}, SaveRunResult::Outcome::Failed, 1, 0},
    };
    for (const auto& row : rows) {
        FakeEngineInFactory fake;
        fake.engine->errors = row.errors;
        boxes.texts.clear();
        CEngineConnection connection;
        ASSERT_EQ(connection.CreateEditEngine(), S_OK);
        CSaveRun run(&connection, &owner);
        boxes.Watch(run);
        QSignalSpy done(&run, &CSaveRun::finished);
        QSignalSpy warned(&run, &CSaveRun::warning);
        ASSERT_TRUE(run.Start(Request(QStringLiteral("/media/in.mp4"), dir.filePath(QStringLiteral("o.mp4"))))) << row.name;
        slider->DeleteAllMarkers();
        const SaveRunResult result = Wait(done);
        EXPECT_EQ(result.outcome, row.outcome) << row.name;
        EXPECT_EQ(boxes.texts.size(), row.boxes) << row.name;
        EXPECT_EQ(warned.count(), row.warnings) << row.name;
        EXPECT_EQ(result.warnings.size(), row.warnings) << row.name << ": the outcome carries the notices";
        if (row.boxes) {
            EXPECT_TRUE(boxes.texts.front().contains(QLatin1String("cannot write"))) << boxes.texts.front().toStdString();
        }
    }
}

// A refused output or source is told in a user's words with the folder or file it concerns,
// the code's text and HRESULT after it; FFmpeg's own words are left to the log.
TEST_F(SaveRunTest, PermissionDeniedIsToldInWordsWithTheFolderOrFile)
{
    const QString out = dir.filePath(QStringLiteral("o.mp4"));
    const QString source = QStringLiteral("/media/in.mp4");
    const struct {
        const char* name;
        QString engineText;
        QStringList shown;
        const char* technical;
    } rows[] = {
        {"output", QStringLiteral("avio_open (") + out + QStringLiteral("): Permission denied"),
         {QStringLiteral("permission denied"), dir.path(), QStringLiteral("another folder")}, "avio_open"},
        {"source", QStringLiteral("avformat_open_input (") + source + QStringLiteral("): Permission denied"),
         {QStringLiteral("source cannot be read: permission denied"), source}, "avformat_open_input"},
    };
    for (const auto& row : rows) {
        FakeEngineInFactory fake;
        fake.engine->errors = {{E_ACCESSDENIED, row.engineText}};
        boxes.texts.clear();
        CEngineConnection connection;
        ASSERT_EQ(connection.CreateEditEngine(), S_OK);
        CSaveRun run(&connection, &owner);
        boxes.Watch(run);
        QSignalSpy done(&run, &CSaveRun::finished);
        ASSERT_TRUE(run.Start(Request(source, out))) << row.name;
        slider->DeleteAllMarkers();
        const SaveRunResult result = Wait(done);
        EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Failed) << row.name;
        ASSERT_EQ(boxes.texts.size(), 1) << row.name;
        const QString box = boxes.texts.front();
        for (const QString& part : row.shown)
            EXPECT_TRUE(box.contains(part)) << row.name << ": " << box.toStdString();
        EXPECT_TRUE(box.endsWith(QLatin1String("\nAccess is denied. HRESULT: 0x80070005"))) << box.toStdString();
        EXPECT_FALSE(box.contains(QLatin1String(row.technical))) << box.toStdString();
    }
}

// A source cut off before its end: a part that lies within its data is saved whole, a part
// that reaches past the data fails with a message and leaves no short file behind.
TEST_F(SaveRunTest, ACutOffSourceSavedPastItsDataFails)
{
    const QString cut = QStringLiteral("mp4_h264_2aac_cut.mp4");
    VANTOREL_REQUIRE_FIXTURE(cut);
    const struct {
        const char* name;
        Fragment part;
        SaveRunResult::Outcome outcome;
    } rows[] = {
        {"within", {0, 3 * S}, SaveRunResult::Outcome::Done},
        {"past the data", {0, 10 * S}, SaveRunResult::Outcome::Failed},
        {"after the data", {6 * S, 9 * S}, SaveRunResult::Outcome::Failed},
    };
    for (const auto& row : rows) {
        boxes.texts.clear();
        CEngineConnection connection;
        ASSERT_EQ(connection.CreateEditEngine(), S_OK);
        CSaveRun run(&connection, &owner);
        boxes.Watch(run);
        QSignalSpy done(&run, &CSaveRun::finished);
        const QString output = dir.filePath(QString::fromLatin1(row.name) + QStringLiteral(".mp4"));
        const SaveRunRequest r = Task(FixturePath(cut), output, {row.part});
        ASSERT_TRUE(run.Start(r)) << row.name;
        const SaveRunResult result = Wait(done);
        EXPECT_EQ(result.outcome, row.outcome) << row.name << ": " << boxes.texts.join(QLatin1Char('|')).toStdString();
        if (row.outcome == SaveRunResult::Outcome::Done) {
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
            // Every picture of the three seconds, in order, each one whole.
            const DecodedVideo saved = DecodeFrameNumbers(output);
            std::vector<int> expected(75);
            std::iota(expected.begin(), expected.end(), 0);
            ASSERT_GE(saved.frames.size(), expected.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), saved.frames.begin()))
                << ::testing::PrintToString(saved.frames);
            EXPECT_EQ(saved.errors, 0);
        } else {
            ASSERT_EQ(boxes.texts.size(), 1) << row.name;
            EXPECT_TRUE(boxes.texts.front().contains(QLatin1String("data ends"))) << boxes.texts.front().toStdString();
            EXPECT_FALSE(QFileInfo::exists(output)) << row.name;
        }
    }
}

// The real engine refused a folder the user may not write into.
TEST_F(SaveRunTest, AReadOnlyFolderIsNamedInTheMessage)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: permission bits do not stop root from writing into the folder "
                        "(the message is checked with a stand-in engine in PermissionDeniedIsToldInWordsWithTheFolderOrFile)";
    VANTOREL_REQUIRE_FIXTURE(kSource);
    const QString folder = dir.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    CEngineConnection connection;
    ASSERT_EQ(connection.CreateEditEngine(), S_OK);
    CSaveRun run(&connection, &owner);
    boxes.Watch(run);
    QSignalSpy done(&run, &CSaveRun::finished);
    ASSERT_TRUE(run.Start(Request(FixturePath(kSource), folder + QStringLiteral("/kept.mp4"))));
    const SaveRunResult result = Wait(done);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Failed);
    EXPECT_EQ(uint32_t(result.hr), 0x80070005u);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().contains(QLatin1String("permission denied"))) << boxes.texts.front().toStdString();
    EXPECT_TRUE(boxes.texts.front().contains(folder)) << boxes.texts.front().toStdString();
}

// Fault: while the engine rewrote the source its size was read only at the end of the run: the
// window's size stood still meanwhile, and a size that could not be read still showed progress.
TEST_F(SaveRunTest, WhileTheSourceIsRewrittenEachTickReadsItsSize)
{
    struct Row {
        const char* what;
        int64_t size;  // as the engine tells it
        bool told;     // the window is told the size
        const char* total;
    } rows[] = {
        {"a size", 5'000'000'123LL, true, "Total progress: 50%"},
        {"a size that cannot be read", -1, false, "Total progress: 0%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeEngineInFactory fake;
        fake.engine->flags = EEF_SourceUpdated;
        fake.engine->sourceSize = row.size;
        fake.engine->hold = true;
        CEngineConnection connection;
        ASSERT_EQ(connection.CreateEditEngine(), S_OK);
        CSaveRun run(&connection, &owner);
        boxes.Watch(run);
        QSignalSpy done(&run, &CSaveRun::finished);
        QSignalSpy sizes(&run, &CSaveRun::sourceSizeRead);
        ASSERT_TRUE(run.Start(Request(QStringLiteral("/media/in.mp4"), dir.filePath(QStringLiteral("o.mp4")))));
        // Two progress ticks while the engine holds the run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.engine->sizeReads.load() >= 2; }, 10000));
        EXPECT_EQ(sizes.count() > 0, row.told);
        if (row.told) {
            EXPECT_EQ(sizes.front().front().toLongLong(), row.size);
        }
        EXPECT_TRUE(run.Progress().GetProgressSummary().contains(QLatin1String(row.total)))
            << run.Progress().GetProgressSummary().toStdString();
        fake.engine->LetRunEnd();
        (void)Wait(done);
    }
}

// The engine rewrote the source: the end of the run waits for it without holding the UI thread.
TEST_F(SaveRunTest, WaitForTheSourceUpdateKeepsTheUiResponsive)
{
    FakeEngineInFactory fake;
    fake.engine->flags = EEF_SourceUpdated;
    fake.engine->updateReadsBeforeDone = 1;
    fake.engine->sourceSize = 5'000'000'123LL;
    CEngineConnection connection;
    ASSERT_EQ(connection.CreateEditEngine(), S_OK);
    CSaveRun run(&connection, &owner);
    boxes.Watch(run);
    QSignalSpy done(&run, &CSaveRun::finished);
    int ticks = 0;
    QTimer ui;
    QObject::connect(&ui, &QTimer::timeout, [&] { ++ticks; });
    ui.start(50);
    ASSERT_TRUE(run.Start(Request(QStringLiteral("/media/in.mp4"), dir.filePath(QStringLiteral("o.mp4")))));
    const SaveRunResult result = Wait(done);
    EXPECT_EQ(result.outcome, SaveRunResult::Outcome::Done);
    EXPECT_EQ(fake.engine->updateReads.load(), 2);
    EXPECT_EQ(fake.engine->cleared.load(), uint32_t(EEF_SourceUpdated));
    EXPECT_EQ(result.sourceSize, 5'000'000'123LL) << "the rewritten source's size, for the window";
    EXPECT_GE(ticks, 10) << "the UI thread kept running while the source was rewritten";
}

// While the engine rewrites the source, its size is shown as it grows, not only at the end.
TEST_F(SaveRunTest, TheRewrittenSourcesSizeIsReadWhileTheRunGoes)
{
    FakeEngineInFactory fake;
    fake.engine->flags = EEF_SourceUpdated;
    fake.engine->hold = true;
    fake.engine->sourceSize = 7'000'000'001LL;
    CEngineConnection connection;
    ASSERT_EQ(connection.CreateEditEngine(), S_OK);
    CSaveRun run(&connection, &owner);
    boxes.Watch(run);
    QSignalSpy sizes(&run, &CSaveRun::sourceSizeRead);
    QSignalSpy done(&run, &CSaveRun::finished);
    ASSERT_TRUE(run.Start(Request(QStringLiteral("/media/in.mp4"), dir.filePath(QStringLiteral("o.mp4")))));
    EXPECT_TRUE(!sizes.isEmpty() || sizes.wait(20000)) << "the size is not read while the run goes";
    EXPECT_TRUE(done.isEmpty());
    if (!sizes.isEmpty()) {
        EXPECT_EQ(sizes.first().at(0).toLongLong(), 7'000'000'001LL);
    }
    fake.engine->LetRunEnd();
    EXPECT_EQ(Wait(done).sourceSize, 7'000'000'001LL);
}

} // namespace
