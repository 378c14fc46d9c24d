// The join tool bar driven as a user drives it: clicks on its four buttons, with the join
// manager beside it idle, filled, shown, hidden and joining through a scripted engine that runs
// on a thread of its own until it is stopped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

#include "FakeJoinEngine.h"
#include "batch/JoinerBarDlg.h"
#include "batch/JointDialog.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Dialog.h"
#include "platform/win/RegisteredMessages.h"
#include "dialogs/DialogProgress.h"

namespace {

// The view's part: it relays the join manager's refresh to the bar and records the bar's close.
class ViewWnd : public CWnd {
public:
    // Stays null until SetUp assigns it. The manager is created earlier, so the relay below has to
    // cope with a refresh that finds no bar.
    CJoinerBarDlg* bar = nullptr;
    int closeRequests = 0;

    ViewWnd()
    {
        // Only messages whose second parameter is 2 go on to the bar, with both parameters
        // unchanged. The manager does not talk to the bar directly here, so without this relay the
        // buttons would keep their old state.
        SetMessageHandler(RegisterWindowMessage(QString::fromLatin1(kJoinerCmdName)), [this](WPARAM w, LPARAM l) {
            if (bar && l == 2)
                bar->SendMessage(RegisterWindowMessage(QString::fromLatin1(kJoinerCmdName)), w, l);
            return LRESULT(0);
        });
        SetMessageHandler(RegisterWindowMessage(QString::fromLatin1(kJoinerBarCmdName)), [this](WPARAM w, LPARAM l) {
            // Two zero parameters are the bar's request to be closed. It is only counted, which
            // leaves the bar open.
            if (w == 0 && l == 0)
                ++closeRequests;
            return LRESULT(0);
        });
    }
};

// An analysis result filled by hand, so rows can be added without a media file on disk.
MediaAnalysisResult Clip(const QString& path)
{
    MediaAnalysisResult r;
    r.m_strPath = path;
    r.m_nFileType = MFT_MATROSKA;
    r.m_nVideoCount = 1;
    r.m_dwVideoFourCC = MakeFourCC('H', '2', '6', '4');
    r.m_nVideoWidth = 320;
    r.m_nVideoHeight = 240;
    r.m_rtDuration = 10'000'000;
    return r;
}

// The order of the members matters: the bar holds a pointer to the manager and is declared after
// it, so it is destroyed first. The view and the engine factory come before both and outlive them.
struct JoinerBarTest : ::testing::Test {
    QTemporaryDir dir;
    FakeEngineFactory engines;
    ViewWnd view;
    CJointDialog manager;
    CJoinerBarDlg bar{&manager};

    void SetUp() override
    {
        manager.SetOwnerView(view.GetSafeHwnd());
        manager.SetEngineFactory(engines.Make());
        manager.CreateModeless();
        // Set before the bar is created, so refreshes from then on reach it.
        view.bar = &bar;
        bar.CreateModeless();
        bar.show();
    }
    void TearDown() override
    {
        // A test that fails early may leave a join running, and the scripted engine runs until it
        // is stopped.
        manager.StopJoinAndWait();
        // The hooks are global and capture the test's local variables by reference, so they must
        // not stay set after it.
        SetModalDialogHook({});
        SetFileDialogHook({});
    }
    QToolButton* Slot(int i) { return bar.SlotButton(i); }
    void Click(int slot)
    {
        // Eight pixels from the left edge lands on the icon. On the add button, which has a menu,
        // this avoids the drop-down part.
        QTest::mouseClick(Slot(slot), Qt::LeftButton, {}, QPoint(8, Slot(slot)->height() / 2));
        QCoreApplication::processEvents();
    }
    void AddRows(int n)
    {
        // Rows go straight into the list without the adding thread. The named files are not
        // created.
        for (int i = 0; i < n; ++i)
            manager.List().AddRow(CMediaTypeChecker(Clip(dir.filePath(QString("clip%1.mkv").arg(i)))), false);
        // Rows added this way do not pass through the manager's commands, so the refresh for the
        // bar is asked for by hand.
        manager.UpdateMenuState();
    }
};

TEST_F(JoinerBarTest, EmptyListLeavesOnlyAddAndLoad)
{
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("Join Manager Toolbar"));
    EXPECT_FALSE(Slot(0)->isEnabled());
    EXPECT_EQ(Slot(0)->toolTip(), QStringLiteral("Start Joining"));
    EXPECT_TRUE(Slot(1)->isEnabled());
    EXPECT_FALSE(Slot(1)->isChecked());
    EXPECT_EQ(Slot(1)->toolTip(), QStringLiteral("Show Join Manager"));
    EXPECT_TRUE(Slot(2)->isEnabled());
    EXPECT_EQ(Slot(2)->toolTip(), QStringLiteral("Add Media File(s)"));
    EXPECT_TRUE(Slot(3)->isEnabled());
    EXPECT_EQ(Slot(3)->toolTip(), QStringLiteral("Load Join List"));
    // Sized to its buttons: the last button's right edge and 4 pixels, the buttons' height.
    EXPECT_EQ(bar.width(), Slot(3)->geometry().right() + 1 + 4);
    EXPECT_EQ(bar.height(), CJoinerBarDlg::kButtonHeight);

    AddRows(2);
    // Two rows are enough; no output name has been given yet.
    EXPECT_TRUE(Slot(0)->isEnabled());
}

TEST_F(JoinerBarTest, ShowHideButtonFollowsTheManager)
{
    ASSERT_FALSE(manager.isVisible());
    Click(1);
    EXPECT_TRUE(manager.isVisible());
    EXPECT_TRUE(Slot(1)->isChecked());
    EXPECT_EQ(Slot(1)->toolTip(), QStringLiteral("Hide Join Manager"));
    Click(1);
    EXPECT_FALSE(manager.isVisible());
    EXPECT_FALSE(Slot(1)->isChecked());
    EXPECT_EQ(Slot(1)->toolTip(), QStringLiteral("Show Join Manager"));
    // Shown by another way (the view's menu): the next refresh presses the button.
    manager.show();
    // The refresh goes from the manager through the view to the bar, which then reads whether the
    // manager is visible.
    manager.UpdateMenuState();
    EXPECT_TRUE(Slot(1)->isChecked());
}

TEST_F(JoinerBarTest, StartBecomesCancelWhileJoining)
{
    AddRows(2);
    // With a name set and no such file in the folder, Start has no question to ask.
    manager.SetOutputFile(dir.filePath(QStringLiteral("joined.mkv")));
    Click(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.IsJoining(); }, 10000));
    // The first button is reused: its command changes, so the same click that started the join now
    // cancels it.
    EXPECT_EQ(bar.SlotCommand(0), UINT(ID_JM_CANCEL));
    EXPECT_EQ(Slot(0)->toolTip(), QStringLiteral("Cancel"));
    EXPECT_TRUE(Slot(0)->isEnabled());
    EXPECT_FALSE(Slot(2)->isEnabled());
    EXPECT_FALSE(Slot(3)->isEnabled());

    // The manager hidden during the run: showing it shows the progress window too.
    ASSERT_NE(manager.GetProgress(), nullptr);
    // Both windows are hidden by hand, so the single click below has to bring both back.
    manager.hide();
    manager.GetProgress()->hide();
    manager.UpdateMenuState();
    Click(1);
    EXPECT_TRUE(manager.isVisible());
    EXPECT_TRUE(manager.GetProgress()->isVisible());

    Click(0);  // Cancel
    // The engine stops on its own thread, so the end is waited for while events are processed. The
    // buttons are looked at only when the manager is idle again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.IsJoining() && manager.IsIdle() == 1; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.SlotCommand(0), UINT(ID_JM_START));
    EXPECT_EQ(Slot(0)->toolTip(), QStringLiteral("Start Joining"));
    EXPECT_TRUE(Slot(2)->isEnabled());
    EXPECT_TRUE(Slot(3)->isEnabled());
}

TEST_F(JoinerBarTest, StartOverAnExistingOutputAsksFirst)
{
    AddRows(2);
    const QString existing = dir.filePath(QStringLiteral("joined.mkv"));
    QFile file(existing);
    // An empty file will do, because the question depends on the file being there and not on its
    // content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    manager.SetOutputFile(existing);
    int questions = 0, saveDialogs = 0;
    SetModalDialogHook([&](CDialog*) {
        ++questions;
        return IDNO;
    });
    SetFileDialogHook([&](const FileDialogRequest&, QStringList&) {
        ++saveDialogs;
        return SHELL_IDCANCEL;
    });
    Click(0);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(saveDialogs, 1);  // No: another name is asked for, and that is cancelled
    // The output name is settled before an engine is made, so a cancelled dialog leaves nothing to
    // release.
    EXPECT_EQ(engines.made, 0);
    EXPECT_FALSE(manager.IsJoining());
    EXPECT_EQ(bar.SlotCommand(0), UINT(ID_JM_START));
}

TEST_F(JoinerBarTest, LoadAsksForAListAndRemembersIt)
{
    QStringList recent;
    bar.SetRecentFileHandler([&](const QString& path) { recent << path; });
    int asked = 0;
    SetFileDialogHook([&](const FileDialogRequest&, QStringList&) {
        ++asked;
        return SHELL_IDCANCEL;
    });
    Click(3);
    EXPECT_EQ(asked, 1);
    // A cancelled dialog must not reach the recent files.
    EXPECT_TRUE(recent.isEmpty());

    // A list saved by the manager, loaded again through the bar.
    AddRows(1);
    const QString saved = dir.filePath(QStringLiteral("list.jxtl"));
    ASSERT_TRUE(manager.WriteJoinList(saved));
    // The list is emptied, so what follows has to come from the saved file.
    manager.List().DeleteAll();
    SetFileDialogHook([&](const FileDialogRequest&, QStringList& out) {
        out = QStringList{saved};
        return SHELL_IDOK;
    });
    SetModalDialogHook([](CDialog*) { return IDOK; });  // the warning about unreadable files
    Click(3);
    // The clip in the list was never created on disk, yet the list itself could be read and so
    // counts as loaded and recent.
    EXPECT_EQ(recent, QStringList{saved});
    EXPECT_EQ(manager.GetJoinListFileName(), saved);
}

TEST_F(JoinerBarTest, AddButtonOffersFilesAndFolder)
{
    QMenu* menu = Slot(2)->menu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    // The outer parentheses are needed: the preprocessor would take the comma inside the braces as
    // the start of another macro argument.
    EXPECT_EQ(texts, (QStringList{"Add Media File(s)", "Add Folder"}));
    int asked = 0;
    SetFileDialogHook([&](const FileDialogRequest&, QStringList&) {
        ++asked;
        return SHELL_IDCANCEL;
    });
    // The icon part opens the file dialog at once, without the menu.
    Click(2);
    EXPECT_EQ(asked, 1);
}

TEST_F(JoinerBarTest, CloseLeavesTheWindowToTheView)
{
    QCloseEvent close;
    // The event is delivered directly; the round of events after it lets a queued request reach
    // the view.
    QApplication::sendEvent(&bar, &close);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.closeRequests, 1);
    EXPECT_TRUE(bar.isVisible());
}

TEST_F(JoinerBarTest, WindowPlaceRecord)
{
    bar.move(120, 80);
    const QByteArray record = bar.GetWndPos();
    // Two 32-bit numbers, the horizontal position first, as the little-endian value written into
    // the record further down shows.
    ASSERT_EQ(record.size(), 8);
    bar.move(10, 10);
    EXPECT_TRUE(bar.SetWndPos(record));
    EXPECT_EQ(bar.pos(), QPoint(120, 80));
    // One byte short of a full record, so it is refused before any position is taken from it.
    EXPECT_FALSE(bar.SetWndPos(QByteArray(7, '\0')));
    QByteArray far(8, '\0');
    // Only the horizontal value is written and the vertical one stays 0, so a single coordinate
    // far off the screen is enough for a refusal.
    qToLittleEndian<qint32>(-100000, far.data());
    EXPECT_FALSE(bar.SetWndPos(far));
    // Both refused records leave the window where the good one put it.
    EXPECT_EQ(bar.pos(), QPoint(120, 80));
}

}  // namespace
