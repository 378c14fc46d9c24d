// Edit > History List in the opened workspace: the window lists the live timeline's history,
// follows the edits, undo and redo made while it is open, jumps through the history by mouse
// and keys, and follows the project tabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "ViewFixture.h"
#include "app/ViewControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinTabs.h"
#include "core/XMLLangTable.h"
#include "workspace/DialogHistoryList.h"
#include "workspace/WorkspaceEditing.h"

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kBegin = QStringLiteral("History Begin");
const QString kAddBegin = QStringLiteral("Add Begin Marker");
const QString kInvert = QStringLiteral("Invert Time Line Fragments");

class HistoryWindow : public ViewTest {
protected:
    void SetUp() override
    {
        for (const char* f : {"mp4_h264_2aac.mp4", "mkv_h264_aac_srt.mkv"})
            VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(f));
        ViewTest::SetUp();
        SetUpMediaGraph();
        SetModalDialogHook([](CDialog*) { return int(IDOK); });
    }

    // Waits for the open the action starts; true when the file is in the workspace.
    bool WaitOpened(const std::function<void()>& start)
    {
        QSignalSpy spy(editing, &CWorkspaceEditing::opened);
        start();
        return (!spy.isEmpty() || spy.wait(20000)) && spy.first().at(0).toBool();
    }
    bool Open(const char* fixture)
    {
        return WaitOpened([&] { editing->Opening().OpenMediaFile(FixturePath(QString::fromLatin1(fixture))); });
    }
    bool ClickTab(int index)
    {
        auto* strip = qobject_cast<CSkinProjectTab*>(view->ControlSet().Get(IDC_PROJECT_TABS));
        CSkinClosableTab* tab = strip ? strip->GetTab(index) : nullptr;
        return tab && WaitOpened([&] { QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(12, tab->height() / 2)); });
    }
    void Command(UINT id) { view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        view->setFocus();
        QTest::keyClick(view.get(), key, mods);
        QCoreApplication::processEvents();
    }
    // A begin marker a few frames further on, as the user adds one by keys.
    void AddBeginMarker()
    {
        for (int i = 0; i < 10; ++i)
            Key(Qt::Key_Right, Qt::ControlModifier);
        Key(Qt::Key_N, Qt::ControlModifier);
    }
    size_t Markers() { return view->ControlSet().Slider()->GetMarkers().size(); }

    // The window the command showed, as the user finds it on the screen.
    CDialogHistoryList* Window()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CDialogHistoryList*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    QStringList Lines()
    {
        QStringList out;
        if (CDialogHistoryList* d = Window())
            for (int i = 0; i < d->List().count(); ++i)
                out << d->List().item(i)->text();
        return out;
    }
    void ClickRow(int row, bool twice)
    {
        QListWidget& list = Window()->List();
        const QPoint at = list.visualItemRect(list.item(row)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }

};

TEST_F(HistoryWindow, ListsTheLiveHistoryAndFollowsEditsUndoRedoAndJumps)
{
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    Command(ID_HISTORY_LIST);
    ASSERT_NE(Window(), nullptr) << "the command shows the window";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    EXPECT_EQ(Lines(), QStringList{kBegin + u'*'});

    // Every new action while it is open.
    AddBeginMarker();
    AddBeginMarker();
    Key(Qt::Key_I, Qt::ControlModifier);
    const size_t afterAll = Markers();
    ASSERT_EQ(Lines(), (QStringList{kBegin, kAddBegin, kAddBegin, kInvert + u'*'}));
    EXPECT_EQ(Window()->List().currentRow(), 3);

    // Edit > Undo and Edit > Redo.
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Lines(), (QStringList{kBegin, kAddBegin, kAddBegin + u'*', kInvert}));
    Command(ID_EDIT_REDO);
    EXPECT_EQ(Lines(), (QStringList{kBegin, kAddBegin, kAddBegin, kInvert + u'*'}));

    // The Move button back to the begin: the markers go.
    ClickRow(0, false);
    QTest::mouseClick(&Window()->MoveButton(), Qt::LeftButton);
    EXPECT_EQ(Lines().value(0), kBegin + u'*');
    EXPECT_EQ(Markers(), 2u) << "only the boundaries are left";

    // A double click forward to the second marker, then Down and Enter to the end.
    ClickRow(2, true);
    EXPECT_EQ(Lines().value(2), kAddBegin + u'*');
    EXPECT_EQ(Markers(), 4u);
    // The user clicks into the window: it becomes the active one, its list holds the keys.
    QApplication::setActiveWindow(Window());
    Window()->List().setFocus();
    QTest::keyClick(&Window()->List(), Qt::Key_Down);
    EXPECT_EQ(Window()->List().currentRow(), 3) << "the arrow moves the selection, not the timeline";
    QTest::keyClick(&Window()->List(), Qt::Key_Return);
    EXPECT_EQ(Lines().value(3), kInvert + u'*');
    EXPECT_EQ(Markers(), afterAll);
}

TEST_F(HistoryWindow, FollowsTheProjectTabs)
{
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    AddBeginMarker();
    Command(ID_HISTORY_LIST);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Lines(), (QStringList{kBegin, kAddBegin + u'*'}));

    // A second file in its own tab starts its own history.
    ASSERT_TRUE(Open("mkv_h264_aac_srt.mkv"));
    EXPECT_EQ(Lines(), QStringList{kBegin + u'*'});
    AddBeginMarker();
    AddBeginMarker();
    EXPECT_EQ(Lines(), (QStringList{kBegin, kAddBegin, kAddBegin + u'*'}));

    // Back to the first tab: its history, and a jump acts on its timeline.
    ASSERT_TRUE(ClickTab(0));
    EXPECT_EQ(Lines(), (QStringList{kBegin, kAddBegin + u'*'}));
    ClickRow(0, true);
    EXPECT_EQ(Lines(), (QStringList{kBegin + u'*', kAddBegin}));
    EXPECT_EQ(Markers(), 2u);

    ASSERT_TRUE(ClickTab(1));
    EXPECT_EQ(Lines(), (QStringList{kBegin, kAddBegin, kAddBegin + u'*'}));
}

// The user picks another interface language while the window is open: its title, buttons and
// list speak the new language at once.
TEST_F(HistoryWindow, FollowsALanguageSwitch)
{
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    AddBeginMarker();
    Command(ID_HISTORY_LIST);
    ASSERT_NE(Window(), nullptr);
    ASSERT_EQ(Lines(), (QStringList{kBegin, kAddBegin + u'*'}));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ger.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<XMLLang id="0" version="1.0" language="German">
  <Text id="spl_history_list_dialog_title" text="Verlauf"/>
  <Text id="spl_move_to_position" text="Dorthin"/>
  <Text id="spl_clear_history" text="Leeren"/>
  <Text id="spl_move_to_refresh" text="Neu lesen"/>
  <Text id="spl_history_begin" text="Anfang"/>
</XMLLang>
)");
    }
    auto german = std::make_shared<CXMLLangTable>();
    ASSERT_TRUE(german->Load(path)) << german->GetLastError().toStdString();
    const std::shared_ptr<const CXMLLangTable> before = CurrentLanguage().Get();
    CurrentLanguage().Set(german);
    ASSERT_EQ(GetLanguageString(QStringLiteral("spl_history_begin")), QStringLiteral("Anfang"));
    view->ApplyLanguage();
    CDialogHistoryList* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Verlauf"));
    EXPECT_EQ(window->MoveButton().GetWindowText(), QStringLiteral("Dorthin"));
    EXPECT_EQ(window->ClearButton().GetWindowText(), QStringLiteral("Leeren"));
    EXPECT_EQ(window->RefreshButton().GetWindowText(), QStringLiteral("Neu lesen"));
    EXPECT_EQ(Lines().value(0), QStringLiteral("Anfang"));
    EXPECT_EQ(Lines().size(), 2);
    EXPECT_TRUE(Lines().value(1).endsWith(u'*')) << "the step the timeline stands at";
    CurrentLanguage().Set(before);
    view->ApplyLanguage();
    EXPECT_EQ(Lines().value(0), kBegin);
}

}  // namespace
