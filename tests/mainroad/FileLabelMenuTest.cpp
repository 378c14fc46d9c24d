// The input and output name labels' menu, as the user right-clicks them: the file opens in
// another instance of the program (an argument list, no shell), Browse File shows it in the
// file manager.
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "controls/SkinStatic.h"
#include "platform/shell/ShellOpen.h"
#include "app/ViewControls.h"

namespace {

class FileLabelMenu : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetShellStartHook([this](const QString& program, const QStringList& arguments) {
            started << program;
            started += arguments;
            return true;
        });
        SetShellOpenHook([this](const QUrl& url) {
            shown << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        SetShellStartHook({});
        SetShellOpenHook({});
        SetPopupMenuRunner({});
        MainWindowTest::TearDown();
    }

    // A right click on the label, the item of command picked in the menu that opens.
    static bool PickFromLabelMenu(int labelId, UINT command)
    {
        CWnd* label = View().GetControl(labelId);
        if (!label || !label->isVisible())
            return false;
        bool offered = false;
        SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
            for (QAction* a : menu->actions())
                offered = offered || GetActionCommandId(a) == command;
            return offered ? command : 0;
        });
        const QPoint at(5, label->height() / 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, label->mapToGlobal(at));
        QApplication::sendEvent(label, &click);
        SetPopupMenuRunner({});
        return offered;
    }

    QStringList started;
    QStringList shown;
};

TEST_F(FileLabelMenu, TheInputNameOpensInAnotherInstanceAndInTheFileManager)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    const QString file = FixturePath(QStringLiteral("mkv_h264_aac.mkv"));
    ASSERT_TRUE(OpenThroughMenu(file));
    const bool hidden = !View().GetControl(IDC_INPUT_FILE_NAME)->isVisible();
    if (hidden) {
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_INFO_PANEL));  // View > the input/output panel
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return View().GetControl(IDC_INPUT_FILE_NAME)->isVisible(); }, 5000));

    ASSERT_TRUE(PickFromLabelMenu(IDC_INPUT_FILE_NAME, ID_OPEN_IN_APP));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !started.isEmpty(); }, 5000)) << "the label's command reached the view";
    // A window of its own, on the file: this window keeps its work.
    EXPECT_EQ(started.mid(1), (QStringList {QStringLiteral("-newinstance"), file}));

    ASSERT_TRUE(PickFromLabelMenu(IDC_INPUT_FILE_NAME, ID_BROWSE_FILE));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shown.isEmpty(); }, 5000));
    EXPECT_EQ(QFileInfo(shown.first()).absoluteFilePath(), QFileInfo(file).absolutePath()) << "the folder that holds it";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    if (hidden)
        mainroad::ChooseFromSubMenu(2, ID_TOGGLE_INFO_PANEL);  // the window as the next test expects it
}

} // namespace
