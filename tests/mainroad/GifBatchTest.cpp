// A GIF export run from the batch manager as a user runs a long one: the progress window
// follows the writing, Hide hides, and Cancel ends it as a cancel.
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "batch/TaskListDialog.h"
#include "components/editengine/EditEngineIds.h"
#include "controls/SkinStatic.h"
#include "dialogs/DialogProgress.h"
#include "dialogs/SaveRun.h"
#include "platform/win/Menu.h"
#include "saving/EngineConnection.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"

namespace {

const QString kLongFile = QStringLiteral("mkv_h264_aac_long.mkv");  // 120 s, 640x360

class GifBatch : public MainWindowTest {
protected:
    // The long file's animation added to the batch list and the list started from the manager.
    void StartLongBatch()
    {
        QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
        ASSERT_TRUE(OpenThroughMenu(FixturePath(kLongFile)));
        ASSERT_TRUE(!analysed.isEmpty() || analysed.wait(20000));
        yesNoAnswer = IDNO;
        saveAnswer = out.filePath(QStringLiteral("long.gif"));
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
        ASSERT_TRUE(QTest::qWaitFor([] { return Manager().GetTaskCount() == 1; }, 5000)) << boxes.join(u'|').toStdString();
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
        boxes.clear();
        ASSERT_TRUE(ChooseFromManagerMenu(1, ID_BM_START));
    }
    void TearDown() override
    {
        if (CTaskListDialog* manager = View().BatchManagerWindow().GetBatchManager()) {
            manager->ClearTaskList();
            manager->SetSaved(true);
            manager->hide();
        }
        MainWindowTest::TearDown();
    }
};

// Fault: the window sat at "0%" while the GIF was written (its writer told no progress), its
// Hide did nothing without a notification area, and a Cancel ended with "Batch processing has
// been finished."
TEST_F(GifBatch, TheProgressFollowsTheWritingAndACancelledBatchStillEndsWithItsBox)
{
    VANTOREL_REQUIRE_FIXTURE(kLongFile);
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_NO_FATAL_FAILURE(StartLongBatch());
    CDialogProgress& progress = Parts()->Saving().PrepareSaveRun().Progress();
    // The window shows the writing going on, then the user cancels halfway.
    const auto percent = [&progress] {
        const CWnd* label = progress.GetDlgItem(IDC_PROGRESS_PERCENT);
        return label ? label->GetWindowText() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !percent().isEmpty() && percent() != QLatin1String("0%"); }, 120000))
        << percent().toStdString();
    EXPECT_TRUE(finished.isEmpty()) << "the run ended before it showed any progress";
    // Hide, on a desktop without a notification area (as here): the program goes to the task
    // bar with the window, and both come back when the user brings the program back.
    QWidget* hide = progress.GetDlgItem(IDC_PROGRESS_HIDE);
    ASSERT_TRUE(hide);
    QTest::mouseClick(hide, Qt::LeftButton);
    EXPECT_FALSE(progress.isVisible()) << "Hide did not hide";
    EXPECT_TRUE(Frame().isMinimized());
    Frame().setWindowState(Frame().windowState() & ~Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isVisible(); }, 5000));
    // The run goes on until the window has counted a second of it.
    const auto elapsed = [&progress] {
        const auto* label = qobject_cast<const CSkinStatic*>(progress.GetDlgItem(IDC_PROGRESS_ELAPSED));
        return label ? label->GetText() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return elapsed() >= QLatin1String("00:01"); }, 120000)) << elapsed().toStdString();
    const QString counted = elapsed();
    QWidget* cancel = progress.GetDlgItem(IDC_PROGRESS_CANCEL);
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 10000));
    const QString told = boxes.join(u'|');
    // The batch's box comes after a cancel too, with the time up to the cancel; the log says why.
    const QString total = QStringLiteral("Batch processing has been finished.\nTotal processing time: ");
    ASSERT_TRUE(told.contains(total)) << told.toStdString();
    EXPECT_GE(told.mid(told.indexOf(total) + total.size(), 5), counted) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Canceled by user."))) << told.toStdString();
    // The log ends the way every run of the list ends, after the cancel's own line.
    const QString log = Manager().LogView().GetAllText();
    const qsizetype cancelled = log.lastIndexOf(QStringLiteral("Canceled by user."));
    EXPECT_GE(cancelled, 0) << log.toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("Trim finished."), cancelled), cancelled) << log.toStdString();
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("Trim process finished."))) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(saveAnswer)) << "a cancelled animation is not left half written";
}

// Fault: the progress window stayed where it was when the main window was moved during a run,
// away from the window it belongs to. It comes along, centred on the main window again.
TEST_F(GifBatch, TheProgressWindowFollowsTheMainWindowMovedDuringTheRun)
{
    VANTOREL_REQUIRE_FIXTURE(kLongFile);
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_NO_FATAL_FAILURE(StartLongBatch());
    CDialogProgress& progress = Parts()->Saving().PrepareSaveRun().Progress();
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.isVisible(); }, 60000));
    const auto offCentre = [&progress] {
        return (progress.geometry().center() - Frame().frameGeometry().center()).manhattanLength();
    };
    ASSERT_LE(offCentre(), 4) << "the window did not start centred";
    for (const QPoint by : {QPoint(80, 50), QPoint(-30, 70)}) {
        Frame().move(Frame().pos() + by);
        EXPECT_TRUE(QTest::qWaitFor([&] { return offCentre() <= 4; }, 5000)) << offCentre() << " pixels off the centre";
    }
    ASSERT_TRUE(finished.isEmpty()) << "the run ended before the moves";
    QWidget* cancel = progress.GetDlgItem(IDC_PROGRESS_CANCEL);
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
}

} // namespace
