// The user's options that change what the engine writes, through every run the main window
// starts: the Control page's transport-stream switches in a save, a task-list run and a batch
// run, and the GIF page's frame count in an animation of a long fragment.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "app/FrameCommands.h"
#include "batch/TaskListDialog.h"
#include "project/TimeLines.h"
#include "platform/win/Menu.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/GifExportSettingsDlg.h"
#include "components/editengine/EditEngineIds.h"
#include "saving/EngineConnection.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceSaveCommands.h"

namespace {

class EngineOptionsRuns : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The cut fragments stay on the timeline, where the steps put the markers.
        View().Options().UpdateSettings([](ViewSettings& o) { o.CollapseCutOutIntervals = 0; });
    }
    void TearDown() override
    {
        if (CTaskListDialog* manager = View().BatchManagerWindow().GetBatchManager()) {
            manager->ClearTaskList();
            manager->SetSaved(true);
            manager->hide();
        }
        View().Options().UpdateSettings([](ViewSettings& o) {
            const ViewSettings defaults;
            o.CollapseCutOutIntervals = defaults.CollapseCutOutIntervals;
            o.PaddingOnMpegTS = defaults.PaddingOnMpegTS;
            o.KeepMPEGTSInfo = defaults.KeepMPEGTSInfo;
            o.GifExportMode = defaults.GifExportMode;
            o.GifFps = defaults.GifFps;
            o.GifMaxFrames = defaults.GifMaxFrames;
            o.GifDelay = defaults.GifDelay;
        });
        MainWindowTest::TearDown();
    }


    // The Control page's two transport-stream boxes, set as the windows that keep them set them
    // (the page does not show them), then the window closed: its values go to the view.
    static void SetTransportStreamBoxes(bool on)
    {
        auto* page = OpenPreferencesPage<CControlPreferencesDlg>();
        ASSERT_TRUE(page);
        page->SetPaddingOnMPEGTSFilesCheck(on);
        page->SetKeepMPEGTSInfoCheck(on);
        ClosePreferences();
        ASSERT_EQ(View().Options().Get().KeepMPEGTSInfo, on ? 1 : 0);
        ASSERT_EQ(View().Options().Get().PaddingOnMpegTS, on ? 1 : 0);
    }

    // Waits for the end of the run the last command started; false when none ended.
    bool RunEnded(QSignalSpy& finished)
    {
        return (!finished.isEmpty() || finished.wait(60000)) && WaitSettled();
    }
    QStringList Written(const QString& suffix) const
    {
        return QDir(out.path()).entryList({QStringLiteral("*.") + suffix}, QDir::Files, QDir::Name);
    }
};

// Null packets (PID 0x1FFF): what a padded transport stream's constant rate is filled with.
int NullPackets(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray ts = f.readAll();
    int count = 0;
    for (qsizetype i = 0; i + 188 <= ts.size(); i += 188)
        if (uint8_t(ts[i]) == 0x47 && (uint8_t(ts[i + 1]) & 0x1F) == 0x1F && uint8_t(ts[i + 2]) == 0xFF)
            ++count;
    return count;
}

// The PIDs of the streams of a transport stream's first program.
struct TsProgram {
    std::vector<int> pids;
};

TsProgram FirstProgram(const QString& path)
{
    TsProgram p;
    const QJsonObject program =
        ProbeJson(path, {QStringLiteral("-show_programs")}).value(QStringLiteral("programs")).toArray().at(0).toObject();
    for (const auto& s : program.value(QStringLiteral("streams")).toArray())
        p.pids.push_back(s.toObject().value(QStringLiteral("id")).toString().toInt(nullptr, 16));
    return p;
}

// Fault: the Control page's switches never reached the engine of a save, a task-list run or a
// batch run (its flag word was never set): "Padding on MPEG TS files" padded nothing, and "Keep
// MPEG TS info" was never raised. Switched off again, the next save pads nothing: the engine is
// not left with what an earlier run raised.
TEST_F(EngineOptionsRuns, TheControlPagesSwitchesReachEveryRun)
{
    const QString fixture = QStringLiteral("ts_pids.ts");  // program 7, PIDs 0x31 and 0x34
    VANTOREL_REQUIRE_FIXTURE(fixture);
    const QString source = out.filePath(QStringLiteral("source.ts"));
    ASSERT_TRUE(QFile::copy(FixturePath(fixture), source));
    enum class Run { Save, TaskList, Batch };
    const struct {
        const char* name;
        Run run;
        bool on;
    } rows[] = {
        {"save", Run::Save, true},
        {"tasklist", Run::TaskList, true},
        {"batch", Run::Batch, true},
        {"saveoff", Run::Save, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetTransportStreamBoxes(row.on);
        ASSERT_TRUE(OpenDecided(source));
        MarkFragmentCut(25, 60);  // kept, cut, kept
        const QString chosen = out.filePath(QString::fromLatin1(row.name) + QStringLiteral(".ts"));
        saveAnswer = chosen;
        yesNoAnswer = IDNO;  // the cut fragment stays out; a project's changes are not saved
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        const QStringList before = Written(QStringLiteral("ts"));
        switch (row.run) {
        case Run::Save:
            ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
            break;
        case Run::TaskList:
            ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_ALL_FRAGMENTS_AS));
            break;
        case Run::Batch:
            ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
            ASSERT_TRUE(QTest::qWaitFor([] { return Manager().GetTaskCount() == 1; }, 5000)) << boxes.join(u'|').toStdString();
            ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
            ASSERT_TRUE(ChooseFromManagerMenu(1, ID_BM_START));
            break;
        }
        ASSERT_TRUE(RunEnded(finished)) << boxes.join(u'|').toStdString();
        EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0) << boxes.join(u'|').toStdString();
        QStringList written = Written(QStringLiteral("ts"));
        written.removeIf([&](const QString& f) { return before.contains(f); });
        ASSERT_EQ(written.size(), row.run == Run::TaskList ? 2 : 1) << written.join(u' ').toStdString();
        // Padding shows in the files; keeping the stream's information does not show in a cut on
        // the frames, which keeps it anyway: the engine's flag word tells what it was given.
        for (const QString& name : written) {
            SCOPED_TRACE(name.toStdString());
            const QString output = out.filePath(name);
            EXPECT_EQ(FirstProgram(output).pids, (std::vector<int> {0x31, 0x34}));
            if (row.on) {
                EXPECT_GT(NullPackets(output), 100) << "padded";
            } else {
                EXPECT_EQ(NullPackets(output), 0);
            }
        }
        int32_t flags = 0;
        ASSERT_EQ(Parts()->Saving().Engine()->GetInt(EEP_SetFlags, &flags), S_OK);
        EXPECT_EQ(uint32_t(flags) & (EEF_PaddingOnMpegTS | EEF_KeepMpegTSInfo),
                  row.on ? uint32_t(EEF_PaddingOnMpegTS | EEF_KeepMpegTSInfo) : 0u);
        if (row.run == Run::Batch) {
            Manager().ClearTaskList();
            Manager().SetSaved(true);
            Manager().hide();
        }
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        ASSERT_TRUE(WaitSettled());
    }
}

// Fault: the Control menu's "Obey Sample Times" and "Ignore Trimming Errors" never reached a
// task: every task's track carried the flag word 0, in a save, a task-list run and a batch task.
TEST_F(EngineOptionsRuns, TheControlMenusTicksGoIntoEveryTask)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    yesNoAnswer = IDNO;  // the ticks hold for this run of the program only; no project is saved
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_OBEY_SAMPLE_TIMES));
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_IGNORE_TRIMMING_ERRORS));
    const auto untick = qScopeGuard([] {
        ChooseFromMenu(kControlMenu, ID_OBEY_SAMPLE_TIMES);
        ChooseFromMenu(kControlMenu, ID_IGNORE_TRIMMING_ERRORS);
    });
    const auto carriesBoth = [](const QString& taskText) {
        return taskText.count(QStringLiteral("obey_sample_times=\"1\"")) == taskText.count(QStringLiteral("<track "))
               && taskText.count(QStringLiteral("ignore_trimming_errors")) == taskText.count(QStringLiteral("<track "));
    };
    enum class Run { Save, TaskList, Batch };
    const struct {
        const char* name;
        Run run;
    } rows[] = {{"save", Run::Save}, {"tasklist", Run::TaskList}, {"batch", Run::Batch}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(OpenDecided(FixturePath(fixture)));
        MarkFragmentCut(25, 60);
        saveAnswer = out.filePath(QString::fromLatin1(row.name) + QStringLiteral(".mp4"));
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        if (row.run == Run::Batch) {
            ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
            ASSERT_TRUE(QTest::qWaitFor([] { return Manager().GetTaskCount() == 1; }, 5000)) << boxes.join(u'|').toStdString();
            const QVL_TimeLine* task = nullptr;
            ASSERT_TRUE(Manager().GetTask(0, &task) && task && !task->groups.empty() && !task->groups[0].tracks.empty());
            const DWORD flags = task->groups[0].tracks[0].flags;
            EXPECT_EQ(flags & (QVL_TRACK_OBEY_SAMPLE_TIMES | 0x100), DWORD(QVL_TRACK_OBEY_SAMPLE_TIMES | 0x100)) << std::hex << flags;
            Manager().ClearTaskList();
            Manager().SetSaved(true);
            Manager().hide();
        } else {
            ASSERT_TRUE(ChooseFromFileMenu(row.run == Run::Save ? ID_SAVE_MEDIA_FILE_AS : ID_SAVE_ALL_FRAGMENTS_AS));
            ASSERT_TRUE(RunEnded(finished)) << boxes.join(u'|').toStdString();
            EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0) << boxes.join(u'|').toStdString();
            // What the engine was given: one task as text; a task-list run's tasks in a file of
            // the run's own, gone with it.
            QString taskText;
            if (row.run == Run::Save) {
                ASSERT_EQ(Parts()->Saving().Engine()->GetString(EEP_TaskTimelines, &taskText), S_OK);
                EXPECT_EQ(taskText.count(QStringLiteral("<track ")), 1) << taskText.toStdString();
                EXPECT_TRUE(carriesBoth(taskText)) << taskText.toStdString();
            } else {
                QString listFile;
                ASSERT_EQ(Parts()->Saving().Engine()->GetString(EEP_TaskListFile, &listFile), S_OK);
                EXPECT_FALSE(listFile.isEmpty());
                EXPECT_FALSE(QFileInfo::exists(listFile)) << "the run's list outlived it";
            }
        }
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        ASSERT_TRUE(WaitSettled());
    }
}

// Fault: the GIF page's frame count bounded only its equidistant mode: at the source's rate
// (the page's default) or at a rate of its own, a long fragment gave an animation of every
// picture. The count set on the page bounds the animation, which still spans the kept time.
TEST_F(EngineOptionsRuns, AGifOfALongFragmentHoldsAtMostThePagesFrameCount)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");  // 10 s, 25 pictures a second
    VANTOREL_REQUIRE_FIXTURE(fixture);
    const QString source = out.filePath(QStringLiteral("long.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(fixture), source));
    const struct {
        const char* name;
        int radio;
        const char* fps;
    } rows[] = {
        {"keep_fps", CGifExportSettingsDlg::IDC_KEEP_FPS, "10"},
        {"override_fps", CGifExportSettingsDlg::IDC_OVERRIDE_FPS, "25"},
    };
    constexpr int kCount = 20;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* page = OpenPreferencesPage<CGifExportSettingsDlg>();
        ASSERT_TRUE(page);
        const auto type = [page](int id, const QString& text) {
            CWnd* edit = page->GetDlgItem(id);
            ASSERT_TRUE(edit);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
        };
        type(CGifExportSettingsDlg::IDC_FRAMES, QString::number(kCount));
        type(CGifExportSettingsDlg::IDC_FPS, QString::fromLatin1(row.fps));
        CWnd* radio = page->GetDlgItem(row.radio);
        ASSERT_TRUE(radio);
        // The page lays its controls out at its first showing: a click before lands nowhere.
        const int mode = row.radio == CGifExportSettingsDlg::IDC_KEEP_FPS ? 2 : 1;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
            return page->GetExportMode() == mode;
        }, 5000));
        ClosePreferences();
        ASSERT_EQ(View().Options().Get().GifMaxFrames, kCount);

        ASSERT_TRUE(OpenDecided(source));
        MarkFragmentCut(1, 2);  // a picture cut off; the rest is kept
        const QString saved = out.filePath(QString::fromLatin1(row.name) + QStringLiteral(".gif"));
        saveAnswer = saved;
        yesNoAnswer = IDYES;
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
        ASSERT_TRUE(RunEnded(finished)) << boxes.join(u'|').toStdString();
        const QJsonArray packets = ProbeJson(saved, {QStringLiteral("-show_packets")}).value(QStringLiteral("packets")).toArray();
        double seconds = 0;
        for (const auto& p : packets)
            seconds += p.toObject().value(QStringLiteral("duration_time")).toString().toDouble();
        EXPECT_LE(packets.size(), kCount);
        EXPECT_GE(packets.size(), kCount - 2);
        EXPECT_NEAR(seconds, 10.0, 1.0) << "the animation spans the kept time";
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        ASSERT_TRUE(WaitSettled());
    }
}

} // namespace
