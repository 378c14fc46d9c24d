// What a file opened by its name does to the workspace beside showing it: the screenshot
// buttons follow its pictures, a list opened by name closes it, and the backups are written
// before a screenshot.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/ViewControls.h"
#include "project/XTLParser.h"
#include "workspace/ProjectBackupWorker.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceProjects.h"

namespace {

class OpenedFile : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(out.isValid());
        was = View().Options().Get();
        yesNoAnswer = IDNO;
        View().Options().UpdateSettings([this](ViewSettings& o) {
            o.ScreenshotFilePath = out.path() + QLatin1Char('/');
            o.ScreenshotsFileNameMask = QStringLiteral("shot[n]");
            o.ShowMessageAfterSavingScreenshot = 0;
        });
    }
    void TearDown() override
    {
        CProjectBackupWorker::SetBeforeWriteHook(nullptr);
        if (CTaskListDialog* manager = View().BatchManagerWindow().GetBatchManager()) {
            manager->ClearTaskList();
            manager->SetSaved(true);
            manager->hide();
        }
        View().Options().UpdateSettings([this](ViewSettings& o) {
            o.ScreenshotFilePath = was.ScreenshotFilePath;
            o.ScreenshotsFileNameMask = was.ScreenshotsFileNameMask;
            o.ShowMessageAfterSavingScreenshot = was.ShowMessageAfterSavingScreenshot;
            o.AutoBackupProjects1 = was.AutoBackupProjects1;
        });
        MainWindowTest::TearDown();
    }
    static QWidget* Button(UINT id) { return View().ControlSet().Get(id); }
    static bool Shoot()
    {
        QSignalSpy shot(Parts()->SaveCommands(), &CWorkspaceSaveCommands::screenshotFinished);
        QTest::mouseClick(Button(IDC_SCREENSHOT_BUTTON), Qt::LeftButton);
        return !shot.isEmpty() || shot.wait(30000);
    }

    QTemporaryDir out;
    ViewSettings was;
};

// Get Screenshot is there for a file with pictures only; Browse Screenshot shows the picture of
// the file it was taken of, never one of the file left before.
TEST_F(OpenedFile, TheScreenshotButtonsFollowTheFileOpened)
{
    struct Step {
        const char* fixture;
        bool pictures;
    };
    const Step steps[] = {{"mkv_h264_aac.mkv", true}, {"audio.wav", false}, {"avi_mpeg4_mp3.avi", true}};
    for (const Step& step : steps) {
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(step.fixture));
        ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(step.fixture)))) << step.fixture;
        EXPECT_EQ(Button(IDC_SCREENSHOT_BUTTON)->isEnabled(), step.pictures) << step.fixture;
        EXPECT_FALSE(Button(IDC_BROWSE_SCREENSHOTS_BUTTON)->isEnabled()) << step.fixture << ": the last picture is another file's";
        if (!step.pictures)
            continue;
        ASSERT_TRUE(Shoot()) << step.fixture;
        EXPECT_TRUE(Button(IDC_BROWSE_SCREENSHOTS_BUTTON)->isEnabled()) << step.fixture;
    }
}

// A task list opened by its name from the recent list takes the workspace: the file closes, and
// its tab opens it again with its markers.
TEST_F(OpenedFile, ATaskListOpenedByNameClosesTheFileItsTabKeepsTheEdit)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    const QString source = FixturePath(QStringLiteral("mkv_h264_aac.mkv"));
    ASSERT_TRUE(OpenThroughMenu(source));
    const int tab = Tabs().GetCurrentItem();
    MarkFragmentCut(5, 20);
    const int markers = View().ControlSet().Slider()->GetMarkerCount();
    ASSERT_GE(markers, 3);

    QVL_TimeLines doc;
    QVL_TimeLineGroup& group = doc.timelines.emplace_back().groups.emplace_back();
    group.output = out.filePath(QStringLiteral("task.mkv"));
    QVL_TimeLineTrack& track = group.tracks.emplace_back();
    track.clips.push_back(QVL_TimeLineClip {});
    track.clips.back().src = source;
    track.clips.back().stop = 10000000;
    const QString list = out.filePath(QStringLiteral("tasks.xtl"));
    ASSERT_TRUE(SUCCEEDED(CXTLParser().WriteXTL(list, doc, nullptr, true)));

    ASSERT_TRUE(mainroad::ChooseRecentFile(list));
    ASSERT_TRUE(WaitSettled());
    CTaskListDialog* manager = View().BatchManagerWindow().GetBatchManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->GetTaskCount(), 1);
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded()) << "the file stayed open under the list";
    ASSERT_GE(Strip()->FindTab(tab), 0) << "the file's tab went with it";
    ASSERT_TRUE(ClickTab(tab));
    ASSERT_TRUE(Parts()->Opening().IsFileLoaded());
    EXPECT_EQ(View().ControlSet().Slider()->GetMarkerCount(), markers);
}

// The screenshot first writes what the backups still owe: a batch list changed just before
// is handed to the backup writer at the click, not only on the list's own delay.
TEST_F(OpenedFile, AScreenshotWritesThePendingBackupsFirst)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    View().Options().UpdateSettings([](ViewSettings& o) { o.AutoBackupProjects1 = 1; });
    // The task is added at once once the file's frame accuracy is decided.
    ASSERT_TRUE(OpenDecided(FixturePath(QStringLiteral("mkv_h264_aac.mkv"))));
    MarkFragmentCut(5, 20);
    CWorkspaceProjects* projects = Parts()->Projects();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !projects->IsBackupBusy(); }, 10000));
    std::atomic<int> writes {0};
    CProjectBackupWorker::SetBeforeWriteHook([&writes] { ++writes; });
    saveAnswer = out.filePath(QStringLiteral("task.mkv"));
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
    ASSERT_TRUE(QTest::qWaitFor([] { return Manager().GetTaskCount() == 1; }, 5000)) << boxes.join(u'|').toStdString();
    // Seen at once: the list's copy waits for its delay, nothing is being written.
    ASSERT_TRUE(projects->IsBackupBusy() && !projects->Backups().IsBusy() && writes == 0);
    const int before = writes;
    QSignalSpy shot(Parts()->SaveCommands(), &CWorkspaceSaveCommands::screenshotFinished);
    QTest::mouseClick(Button(IDC_SCREENSHOT_BUTTON), Qt::LeftButton);
    EXPECT_TRUE(projects->Backups().IsBusy() || writes > before) << "no backup was handed over before the picture";
    EXPECT_TRUE(!shot.isEmpty() || shot.wait(30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !projects->IsBackupBusy(); }, 10000));
}

} // namespace
