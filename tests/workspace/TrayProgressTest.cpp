// The progress window's Hide as the user presses it: every run but a join takes the program to
// the notification area, the icon's tip follows the run while it is there, and the run's end
// brings the program and the window back.
#include "ViewFixture.h"

#include <QSystemTrayIcon>

#include "dialogs/DialogProgress.h"
#include "workspace/WorkspaceTray.h"

TEST_F(ViewTest, ProgressWindowsHideTakesTheProgramToTheTrayWhoseTipFollowsTheRun)
{
    struct Row {
        const char* run;
        int kind;
        bool toTray;
    };
    const std::vector<Row> rows = {
        {"save", 3, true}, {"batch", 4, true}, {"split", 13, true}, {"task list", 14, true}, {"join", 6, false},
    };
    std::vector<bool> shown;
    view->SetShowMainWindow([&shown](bool show) { shown.push_back(show); });
    view->Tray().CreateTrayIcon();
    QSystemTrayIcon* icon = view->Tray().GetTrayIcon();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.run);
        shown.clear();
        CDialogProgress progress(view.get(), r.kind);
        progress.ShowModeless();
        progress.StartOperation(r.kind);
        progress.show();
        progress.SetTotalProgress(37);
        CWnd* hide = progress.GetDlgItem(IDC_PROGRESS_HIDE);
        ASSERT_TRUE(hide && hide->isVisible());
        QTest::mouseClick(hide, Qt::LeftButton, {}, hide->rect().center());
        EXPECT_EQ(view->Tray().IsInTray(), r.toTray);
        if (!r.toTray) {
            EXPECT_TRUE(shown.empty());
            progress.FinishRun(0);
            continue;
        }
        EXPECT_FALSE(progress.isVisible());
        EXPECT_EQ(shown, std::vector<bool> {false});
        // The view's timer 2 keeps the tip on the run's progress while the program is away.
        EXPECT_TRUE(QTest::qWaitFor([icon] { return icon->toolTip().contains(QStringLiteral("Total progress: 37%")); }, 5000))
            << icon->toolTip().toStdString();
        progress.SetTotalProgress(64);
        EXPECT_TRUE(QTest::qWaitFor([icon] { return icon->toolTip().contains(QStringLiteral("Total progress: 64%")); }, 5000))
            << icon->toolTip().toStdString();
        // The end of the run brings the program back.
        progress.FinishRun(0);
        EXPECT_FALSE(view->Tray().IsInTray());
        EXPECT_FALSE(progress.isVisible());
        EXPECT_EQ(shown, (std::vector<bool> {false, true}));
    }
}
