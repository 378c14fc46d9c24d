// The input and output name labels' menu, as the user right-clicks them: the file opens in
// another instance of the program (an argument list, no shell), Browse File shows it in the
// file manager; Copy To Clipboard and a drag out of the label hand over the whole path.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "controls/SkinStatic.h"
#include "platform/shell/ShellOpen.h"
#include "platform/win/DragDrop.h"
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
        SetDragDropRunner(nullptr);
        MainWindowTest::TearDown();
    }

    // A right click on the label, the item of command picked in the menu that opens.
    static bool PickFromLabelMenu(int labelId, UINT command)
    {
        CWnd* label = View().ControlSet().Get(labelId);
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

    // The input/output panel shown, as View > the panel's item shows it; true when it was hidden.
    static bool ShowPanel()
    {
        const bool hidden = !View().ControlSet().Get(IDC_INPUT_FILE_NAME)->isVisible();
        if (hidden) {
            EXPECT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_INFO_PANEL));
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return View().ControlSet().Get(IDC_INPUT_FILE_NAME)->isVisible(); }, 5000));
        return hidden;
    }

    // The label pressed and moved a few pixels: the data of the drag that starts, null when none.
    static std::unique_ptr<QMimeData> DragOutOf(int labelId)
    {
        std::unique_ptr<QMimeData> dragged;
        SetDragDropRunner([&dragged](QWidget*, const QMimeData& data, DWORD) {
            dragged = std::make_unique<QMimeData>();
            for (const QString& format : data.formats())
                dragged->setData(format, data.data(format));
            return DROPEFFECT_COPY;
        });
        QWidget* label = View().ControlSet().Get(labelId);
        PressAndMove(label, QPoint(5, label->height() / 2), {2, 6, 12});
        SetDragDropRunner(nullptr);
        return dragged;
    }

    QStringList started;
    QStringList shown;
};

TEST_F(FileLabelMenu, CopyAndDragHandOverTheWholePathOfTheInputAndOutputFiles)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    const QString file = FixturePath(QStringLiteral("mkv_h264_aac.mkv"));
    ASSERT_TRUE(OpenDecided(file));
    const bool hidden = ShowPanel();
    // A save names the output file.
    saveAnswer = out.filePath(QStringLiteral("labelled.mkv"));
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(finished.size() > 0 || finished.wait(60000));
    ASSERT_TRUE(QFileInfo::exists(saveAnswer));

    const struct {
        int label;
        QString path;
    } rows[] = {{IDC_INPUT_FILE_NAME, file}, {IDC_OUTPUT_FILE_NAME, saveAnswer}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        auto* label = qobject_cast<CSkinStatic*>(View().ControlSet().Get(row.label));
        ASSERT_TRUE(label && label->isVisible());
        EXPECT_EQ(label->GetText(), QFileInfo(row.path).fileName()) << "the label shows the name alone";

        QApplication::clipboard()->setText(QStringLiteral("before"));
        ASSERT_TRUE(PickFromLabelMenu(row.label, ID_COPY_TO_CLIPBOARD));
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text() != QLatin1String("before"); }, 5000));
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), row.path.toStdString());

        const std::unique_ptr<QMimeData> dragged = DragOutOf(row.label);
        ASSERT_TRUE(dragged) << "no drag started";
        ASSERT_EQ(dragged->urls().size(), 1);
        EXPECT_TRUE(dragged->urls().front().isLocalFile());
        EXPECT_EQ(dragged->urls().front().toLocalFile().toStdString(), row.path.toStdString());
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    if (hidden)
        mainroad::ChooseFromSubMenu(2, ID_TOGGLE_INFO_PANEL);
}

TEST_F(FileLabelMenu, TheInputNameOpensInAnotherInstanceAndInTheFileManager)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    const QString file = FixturePath(QStringLiteral("mkv_h264_aac.mkv"));
    ASSERT_TRUE(OpenThroughMenu(file));
    const bool hidden = !View().ControlSet().Get(IDC_INPUT_FILE_NAME)->isVisible();
    if (hidden) {
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_INFO_PANEL));  // View > the input/output panel
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return View().ControlSet().Get(IDC_INPUT_FILE_NAME)->isVisible(); }, 5000));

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
