// The split dialog as the user works it: adding files (one, many with progress and Cancel,
// dropped, a folder), the value check on Start, and task mode for the batch manager.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "SkinnedListBar.h"

#include <QThread>
#include <condition_variable>
#include <mutex>

#include "EventWait.h"
#include "Fixtures.h"
#include "controls/MessageBoxes.h"
#include "dialogs/SplitDialog.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dialog.h"
#include "platform/win/Menu.h"
#include "platform/shell/ShellOpen.h"
#include "controls/SkinStatic.h"
#include "core/XMLLangTable.h"
#include "controls/SkinSplitEditors.h"
#include <QPushButton>
#include <QWindow>
#include <QContextMenuEvent>
#include "dialogs/DialogProgress.h"

namespace {

// The analyser that SetUp installs for each test: a path goes in, and a list entry or nothing
// comes out. It never opens the file, so invented paths such as /m/a.mp4 can be added. Gate calls
// it too once a path is let through, so the held runs keep and drop the same names as the plain
// ones.
std::optional<SplitFileEntry> AcceptAll(const QString& path)
{
    // An empty result keeps the path out of the list; the folder test relies on this for its .txt,
    // .XTL and .mpaidx files.
    if (IsRefusedSplitExtension(path))
        return std::nullopt;
    SplitFileEntry e;
    e.path = path;
    e.fileType = 7;
    return e;
}

// An analyser that holds every path until the test lets it go.
struct Gate {
    // Guards both counters, which the worker and the test thread share.
    std::mutex m;
    std::condition_variable cv;
    // Running totals, not a state: entered counts the paths that have arrived, released the
    // permits given. A permit given before its path arrives is kept for it.
    int entered = 0, released = 0;

    std::optional<SplitFileEntry> operator()(const QString& path)
    {
        std::unique_lock lock(m);
        // The arrival number doubles as a ticket. The third path gets mine = 2 and goes on once
        // released reaches 3, so paths leave in the order they came.
        const int mine = entered++;
        cv.notify_all();
        // Waiting gives up the mutex, so the test can still look at entered and call Release while
        // a path is held.
        cv.wait(lock, [&] { return released > mine; });
        return AcceptAll(path);
    }
    // Takes a total since the counters were last zeroed, not a number of new arrivals, and gives
    // false after ten seconds. It blocks its caller without handling events, so it suits waits
    // that need nothing from the UI thread.
    bool WaitEntered(int n)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered >= n; });
    }
    void Release()
    {
        std::lock_guard lock(m);
        ++released;
        cv.notify_all();
    }
};

// Gives each test a fresh dialog with its own settings file in a temporary folder, and answers
// modal windows through hooks so that none waits for a user. Open is left to the test, which may
// first change the analyser or write settings.
struct SplitDialogFixture : ::testing::Test {
    QTemporaryDir dir;
    // The texts of the message boxes shown so far, in order; tests clear it between steps.
    QStringList boxes;
    CWnd owner;
    std::unique_ptr<CDialogSplitByTimeSizeParts> dialog;

    void SetUp() override
    {
        // Any modal dialog is answered with IDOK at once; the text is kept when it is a message
        // box.
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return int(IDOK);
        });
        owner.resize(800, 600);
        dialog = std::make_unique<CDialogSplitByTimeSizeParts>(&owner);
        dialog->SetConfigFile(dir.filePath(QStringLiteral("config.xml")));
        dialog->SetAnalyser(AcceptAll);
    }
    void TearDown() override
    {
        // The dialog goes before the hooks, so a modal window raised while it is being destroyed
        // would still be answered.
        dialog.reset();
        SetModalDialogHook(nullptr);
        SetFileDialogHook(nullptr);
    }
    // The Add button with the open dialog answered by chosen; the click returns at once, the
    // rows follow from the worker.
    void ClickAdd(const QStringList& chosen)
    {
        // The hook holds its own copy of the chosen names and takes the place of the system's file
        // dialog.
        SetFileDialogHook([chosen](const FileDialogRequest&, QStringList& out) {
            out = chosen;
            return int(SHELL_IDOK);
        });
        QTest::mouseClick(dialog->GetDlgItem(IDC_SPLIT_ADD), Qt::LeftButton);
        // The file dialog is answered inside the click itself, so the hook can go as soon as the
        // click returns, even though the rows are still to come.
        SetFileDialogHook(nullptr);
    }
    void AddAndWait(const QStringList& chosen)
    {
        ClickAdd(chosen);
        // Both conditions count: the dialog is disabled while a progress window is up, and a
        // button in a disabled dialog takes no clicks. A failure here ends this helper, not the
        // test that called it.
        ASSERT_TRUE(WaitForEvents([&] { return !dialog->IsAddingFiles() && dialog->isEnabled(); }, 10000));
    }
    void Open()
    {
        ASSERT_TRUE(dialog->CreateModeless());
        dialog->show();
    }
    QStringList Paths() const
    {
        QStringList p;
        for (const SplitFileEntry& e : dialog->Entries())
            p << e.path;
        return p;
    }
    // Plays both halves of a drag. The drop is sent after the dialog has accepted the enter event,
    // as in a real drag, where a refused enter is followed by no drop.
    void Drop(QMimeData& data)
    {
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.get(), &drop);
    }
    QString MakeFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        // Creates the missing folders, so a name such as many/sub/e.mkv can be passed in one
        // piece.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // One byte is enough for AcceptAll, which goes by the name, and is no readable media for
        // the real analysis.
        f.write("x");
        return path;
    }
};

TEST_F(SplitDialogFixture, AddingFourFilesShowsProgressBeforeEachAndCancelKeepsTheAddedOnes)
{
    Open();
    Gate gate;
    // Gate holds a mutex and cannot be copied, so it is passed by reference; the test and the
    // worker then share the same counters. It lives in the test's scope, so adding has to be over
    // before the test returns.
    dialog->SetAnalyser(std::ref(gate));
    const QStringList paths = {QStringLiteral("/m/1.mp4"), QStringLiteral("/m/2.mp4"), QStringLiteral("/m/3.mp4"),
                               QStringLiteral("/m/4.mp4")};
    // The whole run first, then the same with Cancel pressed during the second file.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "whole");
        dialog->RunCommand(ID_SPLIT_CLEAR_LIST);
        // The counters restart with each round so that tickets begin at 0 again. No path is inside
        // the gate here, as the round before waited for adding to end.
        gate.entered = gate.released = 0;
        dialog->RunAddFilesThread(paths);
        ASSERT_NE(dialog->AddFilesProgress(), nullptr);
        EXPECT_FALSE(dialog->isEnabled()) << "the list changes while the progress window is up";
        std::vector<int> shown;
        for (int i = 0; i < 4; ++i) {
            // Blocks the UI thread until file i + 1 is held in the analyser, which pins the
            // progress at a known point.
            ASSERT_TRUE(gate.WaitEntered(i + 1));
            // The figure counts finished files: 0% while the first is held, 25% during the second,
            // 75% during the fourth.
            const QString want = QStringLiteral("Total progress: %1%").arg(i * 25);
            EXPECT_TRUE(WaitForEvents([&] { return dialog->AddFilesProgress()->GetProgressSummary().contains(want); }, 5000))
                << dialog->AddFilesProgress()->GetProgressSummary().toStdString();
            // Cancel comes while the second file is held. That file is then let go and still joins
            // the list, which is why two paths are expected below and not one.
            if (cancel && i == 1)
                dialog->AddFilesProgress()->CancelRun();
            gate.Release();
            // No more permits are given after Cancel. A third file reaching the analyser would be
            // stuck there, and the wait for the end of adding would fail.
            if (cancel && i == 1)
                break;
        }
        ASSERT_TRUE(WaitForEvents([&] { return !dialog->IsAddingFiles(); }, 5000));
        // The condition is never true, so this just handles events for 50 ms; a row that arrived
        // late would then show up in the comparison.
        WaitForEvents([] { return false; }, 50);
        EXPECT_EQ(Paths(), cancel ? paths.mid(0, 2) : paths);
        EXPECT_TRUE(dialog->isEnabled());
        EXPECT_FALSE(dialog->AddFilesProgress()->isVisible());
        // The last added row ends up as the sole selection: row 3 after the whole run, row 1 after
        // the cancelled one.
        EXPECT_EQ(dialog->SelectedRows(), std::vector<int>({int(Paths().size()) - 1}));
    }
}

TEST_F(SplitDialogFixture, DroppedNamesUseTheProgressWindowOnlyForMany)
{
    Open();
    const QString one = MakeFile(QStringLiteral("single.mp4"));
    const QString folder = dir.filePath(QStringLiteral("many"));
    MakeFile(QStringLiteral("many/a.avi"));
    MakeFile(QStringLiteral("many/b.txt"));
    // The upper-case extension checks that refusal does not depend on letter case.
    MakeFile(QStringLiteral("many/sub/c.XTL"));
    MakeFile(QStringLiteral("many/sub/d.mpaidx"));
    MakeFile(QStringLiteral("many/sub/e.mkv"));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(one)});
    Drop(data);
    ASSERT_TRUE(WaitForEvents([&] { return !dialog->IsAddingFiles(); }, 5000));
    EXPECT_EQ(Paths(), QStringList({one}));
    EXPECT_EQ(dialog->AddFilesProgress(), nullptr) << "one dropped file needs no progress window";

    QMimeData more;
    more.setUrls({QUrl::fromLocalFile(folder)});
    Drop(more);
    // Checked with no wait in between: the progress window has to exist by the time the drop event
    // returns.
    ASSERT_NE(dialog->AddFilesProgress(), nullptr);
    ASSERT_TRUE(WaitForEvents([&] { return !dialog->IsAddingFiles(); }, 5000));
    WaitForEvents([] { return false; }, 50);
    // The folder is searched with its subfolders, three of its five files are refused, and the
    // rest go after the file already in the list.
    EXPECT_EQ(Paths(), QStringList({one, QDir(folder).filePath("a.avi"), QDir(folder).filePath("sub/e.mkv")}));
}

TEST_F(SplitDialogFixture, AddButtonAnalysesOffTheUiThreadAndKeepsTheOrderOfQuickClicks)
{
    Open();
    Gate gate;
    std::mutex threadsLock;
    std::vector<Qt::HANDLE> threads;
    dialog->SetAnalyser([&](const QString& path) {
        {
            // The lock ends with this inner block, before the gate may hold the thread; otherwise
            // the list of threads would stay locked for the whole wait.
            std::lock_guard lock(threadsLock);
            threads.push_back(QThread::currentThreadId());
        }
        return gate(path);
    });
    // The click comes back while the analysis is held; a second click meanwhile waits its turn.
    ClickAdd({QStringLiteral("/m/a.mp4")});
    ASSERT_TRUE(gate.WaitEntered(1));
    // The path is inside the analyser but has no row yet: rows appear after the analysis, not
    // before it.
    EXPECT_TRUE(Paths().isEmpty());
    EXPECT_TRUE(dialog->IsAddingFiles());
    ClickAdd({QStringLiteral("/m/b.mp4")});
    gate.Release();
    // The second file's worker starts once the first one's end has reached the UI thread.
    ASSERT_TRUE(WaitForEvents([&] {
        // Reads the counter while events are being handled instead of calling WaitEntered, which
        // would block the UI thread and so keep the second worker from starting.
        std::lock_guard lock(gate.m);
        return gate.entered >= 2;
    }, 10000));
    gate.Release();
    ASSERT_TRUE(WaitForEvents([&] { return !dialog->IsAddingFiles(); }, 5000));
    EXPECT_EQ(Paths(), QStringList({"/m/a.mp4", "/m/b.mp4"}));
    EXPECT_EQ(dialog->SelectedRows(), std::vector<int>({1}));
    EXPECT_EQ(dialog->AddFilesProgress(), nullptr) << "one file at a time needs no progress window";
    // Several files chosen at once are each added as a single file: still no progress window.
    ClickAdd({QStringLiteral("/m/c.mp4"), QStringLiteral("/m/d.mp4")});
    // Both permits may come before the files do. They raise released from 2 to 4, which covers
    // tickets 2 and 3, so neither file is held for long.
    gate.Release();
    gate.Release();
    ASSERT_TRUE(WaitForEvents([&] { return !dialog->IsAddingFiles(); }, 10000));
    EXPECT_EQ(Paths(), QStringList({"/m/a.mp4", "/m/b.mp4", "/m/c.mp4", "/m/d.mp4"}));
    EXPECT_EQ(dialog->AddFilesProgress(), nullptr) << "the Add button's files showed the progress window";
    std::lock_guard lock(threadsLock);
    for (Qt::HANDLE t : threads)
        EXPECT_NE(t, QThread::currentThreadId()) << "a file was analysed on the UI thread";
}

TEST_F(SplitDialogFixture, RealAnalysisDropsWhatItCannotRead)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    // Null takes AcceptAll out again, and the dialog uses its own analysis, which looks into the
    // files.
    dialog->SetAnalyser(nullptr);
    Open();
    // The extension would pass AcceptAll; the content is what has to get this file dropped.
    const QString bogus = MakeFile(QStringLiteral("not_media.avi"));
    AddAndWait({FixturePath("avi_mpeg4_mp3.avi"), bogus, MakeFile(QStringLiteral("x.txt"))});
    EXPECT_EQ(Paths(), QStringList({FixturePath("avi_mpeg4_mp3.avi")}));
    EXPECT_NE(dialog->Entries()[0].fileType, 0);
}

TEST_F(SplitDialogFixture, StartChecksTheListAndTheCurrentValue)
{
    QFile f(dir.filePath(QStringLiteral("config.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written after SetUp has named the file and before Open, so the values must be read as the
    // dialog is created. The time is below zero and the size is valid (104857600 = 100 * 1024 *
    // 1024), so the two kinds of split give different results.
    f.write("<?xml version=\"1.0\"?>\n<preferences><split_into_fragments cur_time=\"-5\" cur_size=\"104857600\" cur_size_unit=\"1\"/></preferences>\n");
    f.close();
    Open();
    dialog->RunCommand(IDC_SPLIT_START);
    // The time is bad already, yet one box appears, and it is about the missing file: the list is
    // checked first, and a failed check stops the rest.
    EXPECT_EQ(boxes, QStringList({"Please set at least one file for operation"}));
    boxes.clear();
    AddAndWait({QStringLiteral("/m/a.mp4")});
    dialog->RunCommand(IDC_SPLIT_START);
    EXPECT_EQ(boxes, QStringList({"Time value should be more than zero!"}));
    boxes.clear();
    // The size is fine: switching to it passes the check (no host: nothing more happens).
    dialog->RunCommand(IDC_SPLIT_BY_SIZE);
    dialog->RunCommand(IDC_SPLIT_START);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// Runs the dialog modally on a task with one group of two clips, once with Start and once with
// Cancel. Either way no settings file may appear; after Start the values must come back through
// ApplySplitParamsToTask.
TEST_F(SplitDialogFixture, TaskModeReturnsTheValuesWithoutWritingSettings)
{
    QVL_TimeLine task;
    QVL_TimeLineGroup g;
    g.output = QStringLiteral("/out/x.mp4");
    g.outmask = QStringLiteral("x_[n:4]");
    g.tasks.push_back({QVL_TASK_AUTOSPLIT, 3, QVL_TIME_PARTS});
    QVL_TimeLineTrack t;
    for (const char* src : {"/m/a.mp4", "/m/b.mp4"}) {
        QVL_TimeLineClip c;
        c.src = QString::fromLatin1(src);
        t.clips.push_back(c);
    }
    g.tracks.push_back(t);
    task.groups.push_back(g);

    const struct {
        bool ok;
        int result;
    } rows[] = {{true, IDOK}, {false, IDCANCEL}};
    for (const auto& row : rows) {
        CDialogSplitByTimeSizeParts d(&owner);
        d.SetConfigFile(dir.filePath(QStringLiteral("config.xml")));
        d.SetAnalyser(AcceptAll);
        d.SetTask(&task);
        // Replaces the fixture's hook, so message boxes in this test are answered but not
        // recorded.
        SetModalDialogHook([&](CDialog* shown) {
            if (shown != &d)
                return int(IDOK);
            // The task's files arrive through the worker.
            EXPECT_TRUE(WaitForEvents([&] { return d.Entries().size() == 2 && !d.IsAddingFiles() && d.isEnabled(); }, 5000));
            // The split type comes from the task's time format, as no settings file exists to
            // supply it.
            EXPECT_EQ(d.GetSplitType(), SPLIT_BY_PARTS);
            d.RunCommand(IDC_SPLIT_INTO_PARTS);
            d.RunCommand(row.ok ? IDC_SPLIT_START : IDCANCEL);
            // IDOK above is itself the answer to a dialog; this value leaves the result to
            // DoModal, so it follows from the command just run: IDOK for Start, IDCANCEL for
            // Cancel.
            return kRunModalLoop;
        });
        EXPECT_EQ(d.DoModal(), row.result);
        SetModalDialogHook(nullptr);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("config.xml")))) << "task mode wrote the settings";
        if (row.ok) {
            // Starts empty, so the group, its mask and its clips must all be filled in by the
            // dialog.
            QVL_TimeLine out;
            d.ApplySplitParamsToTask(out);
            // Fatal on purpose, since the lines below index into the group.
            ASSERT_EQ(out.groups.size(), 1u);
            EXPECT_EQ(out.groups[0].tasks[0].time_format, QVL_TIME_PARTS);
            EXPECT_EQ(out.groups[0].tasks[0].value, 3);
            EXPECT_EQ(out.groups[0].outmask, QStringLiteral("x_[n:4]"));
            EXPECT_EQ(out.groups[0].tracks[0].clips.size(), 2u);
        }
    }
}

// A right click on the list only tells the window (the list's code 0); the window opens its
// menu at the cursor, and the chosen item runs once.
TEST_F(SplitDialogFixture, ARightClickOnTheListOpensItsMenuThroughTheListsNotice)
{
    Open();
    AddAndWait({QStringLiteral("/m/a.mp4"), QStringLiteral("/m/b.mp4"), QStringLiteral("/m/c.mp4")});
    // Adding leaves the last row selected. Starting from row 0 alone makes the effect of Select
    // All plain.
    dialog->SelectRows({0});
    auto* list = dialog->GetDlgItem(IDC_SPLIT_LIST);
    ASSERT_NE(list, nullptr);
    int menus = 0;
    // Runs in place of showing the menu, and the command it returns counts as the user's choice.
    SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
        ++menus;
        EXPECT_NE(FindMenuCommand(menu, ID_SPLIT_SELECT_ALL), nullptr);
        return ID_SPLIT_SELECT_ALL;
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 30), list->mapToGlobal(QPoint(20, 30)));
    QCoreApplication::sendEvent(list, &click);
    // The runner stays set until waiting events are handled, so a menu opened after sendEvent is
    // still caught, and a second one would be counted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    SetPopupMenuRunner(nullptr);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(dialog->SelectedRows(), std::vector<int>({0, 1, 2}));
}

TEST_F(SplitDialogFixture, ButtonsAndMenuFollowTheSelection)
{
    Open();
    AddAndWait({QStringLiteral("/m/a.mp4")});
    // Builds a new menu on every call, so the answer fits the selection of that moment. An unknown
    // caption is reported as a failure, because the false it returns would otherwise satisfy the
    // EXPECT_FALSE checks.
    auto menuState = [&](const char* text) {
        std::unique_ptr<QMenu> menu = dialog->BuildListMenu();
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String(text))
                return a->isEnabled();
        ADD_FAILURE() << text;
        return false;
    };
    EXPECT_FALSE(menuState("Move Up"));
    EXPECT_FALSE(menuState("Move Down"));
    AddAndWait({QStringLiteral("/m/b.mp4"), QStringLiteral("/m/c.mp4")});
    EXPECT_EQ(dialog->SelectedRows(), std::vector<int>({2}));
    dialog->SelectRows({1});
    EXPECT_TRUE(menuState("Move Up"));
    EXPECT_TRUE(menuState("Move Down"));
    QTest::mouseClick(dialog->GetDlgItem(IDC_SPLIT_MOVE_UP), Qt::LeftButton);
    EXPECT_EQ(Paths(), QStringList({"/m/b.mp4", "/m/a.mp4", "/m/c.mp4"}));
    // The selection moves along with the file. It is now row 0, so Move Up has nowhere to go while
    // Move Down still has.
    EXPECT_FALSE(dialog->GetDlgItem(IDC_SPLIT_MOVE_UP)->isEnabled());
    EXPECT_TRUE(dialog->GetDlgItem(IDC_SPLIT_MOVE_DOWN)->isEnabled());
    // Row 2 is last and cannot go down. Row 0 could, but the selected rows move together or not at
    // all, so the order stays.
    dialog->SelectRows({0, 2});
    QTest::mouseClick(dialog->GetDlgItem(IDC_SPLIT_MOVE_DOWN), Qt::LeftButton);
    EXPECT_EQ(Paths(), QStringList({"/m/b.mp4", "/m/a.mp4", "/m/c.mp4"})) << "the block touches the end";
    dialog->SelectRows({1});
    QTest::mouseClick(dialog->GetDlgItem(IDC_SPLIT_REMOVE), Qt::LeftButton);
    EXPECT_EQ(Paths(), QStringList({"/m/b.mp4", "/m/c.mp4"}));
    // After row 1 is removed the selection goes to row 0, the one above, and not to the file that
    // moved up into row 1.
    EXPECT_EQ(dialog->SelectedRows(), std::vector<int>({0}));
}

// Ctrl+A in each value box selects its whole text, as in any text box.
TEST_F(SplitDialogFixture, CtrlASelectsTheWholeTextOfEachValueBox)
{
    Open();
    const std::vector<CEdit*> boxes = {&dialog->findChild<CSkinASButtonDuration*>()->Editor().Edit(),
                                       &dialog->findChild<CSkinASButtonSize*>()->Editor().Edit(),
                                       &dialog->findChild<CSkinASButtonParts*>()->Editor().Edit()};
    for (CEdit* box : boxes) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, box->height() / 2));
        ASSERT_TRUE(box->isEnabled());
        // Sets a bare caret after the first character, so a full selection afterwards can come
        // from Ctrl+A and not from the click.
        box->SetSel(1, 1);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        int from = -1, to = -1;
        box->GetSel(from, to);
        EXPECT_EQ(from, 0) << box->metaObject()->className();
        EXPECT_EQ(to, int(box->GetWindowText().size())) << box->metaObject()->className();
        // With an empty text the range 0 to 0 would pass the two checks above without proving
        // anything.
        EXPECT_FALSE(box->GetWindowText().isEmpty());
    }
}

// A duration typed over the whole text is the duration kept: no minimum rounds it up, and it
// comes back with the next opening.
TEST_F(SplitDialogFixture, ATypedDurationOfThirtySecondsIsKept)
{
    Open();
    AddAndWait({QStringLiteral("/m/a.mp4")});
    CSkinEditBaseDuration& box = dialog->findChild<CSkinASButtonDuration*>()->Editor().Edit();
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(2, box.height() / 2));
    // Selects everything, so the first typed character replaces the old value.
    box.SetSel(0, -1);
    for (char c : std::string("00:00:30"))
        QTest::keyClick(&box, c);
    EXPECT_EQ(box.GetWindowText(), QStringLiteral("00:00:30"));
    QTest::mouseClick(dialog->GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    // Times are counted in units of 100 ns, 10,000,000 to the second, so thirty seconds are
    // 300,000,000.
    EXPECT_EQ(dialog->GetSplitTime(), 30 * 10000000LL);
    dialog->RunCommand(IDCANCEL);

    // A second dialog on the same settings file; the typed time can reach it through that file
    // alone.
    CDialogSplitByTimeSizeParts again(&owner);
    again.SetConfigFile(dir.filePath(QStringLiteral("config.xml")));
    ASSERT_TRUE(again.CreateModeless());
    EXPECT_EQ(again.findChild<CSkinASButtonDuration*>()->GetDuration(), 30 * 10000000LL);
}

// The file-name label's menu copies the file's path, opens it in another instance of the
// program and shows it in the file manager, as the list's menu does.
TEST_F(SplitDialogFixture, TheFileNameLabelsMenuCopiesOpensAndShowsTheFile)
{
    // The space in the name shows that the path is handed on as one argument, not split in two.
    const QString file = dir.filePath(QStringLiteral("clip one.mp4"));
    QFile(file).open(QIODevice::WriteOnly);
    std::vector<QStringList> started;
    std::vector<QUrl> opened;
    // Records the program and its arguments instead of starting anything, and reports success to
    // the caller.
    SetShellStartHook([&](const QString& program, const QStringList& arguments) {
        started.push_back(QStringList {program} + arguments);
        return true;
    });
    SetShellOpenHook([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    // The program's language file writes the copy item's shortcut after the characters "\t".
    QFile language(dir.filePath(QStringLiteral("lang.xml")));
    ASSERT_TRUE(language.open(QIODevice::WriteOnly));
    language.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<XMLLang id="0" language="Test" version="1.0"><Text id="spl_copy_to_clipboard" text="Copy To Clipboard\tCtrl + C"/></XMLLang>
)");
    language.close();
    auto table = std::make_shared<CXMLLangTable>();
    ASSERT_TRUE(table->Load(language.fileName()));
    // The table is in force while the window opens and is taken out right after, so it does not
    // stay current beyond this test.
    CurrentLanguage().Set(table);
    Open();
    CurrentLanguage().Set(nullptr);
    AddAndWait({file});
    auto* label = qobject_cast<CSkinStatic*>(dialog->GetDlgItem(IDC_SPLIT_FILE_NAME));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());
    QStringList captions;
    // Right-clicks the label and picks the given command, noting the captions on the way. The list
    // is emptied first, so it describes the latest menu alone.
    auto choose = [&](UINT command) {
        SetPopupMenuRunner([&, command](QMenu* menu, QPoint) {
            captions.clear();
            for (QAction* a : menu->actions())
                captions << a->text();
            return command;
        });
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(label, &menu);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        SetPopupMenuRunner(nullptr);
    };
    choose(ID_COPY_TO_CLIPBOARD);
    // The caption ends where the written "\t" began: the shortcut text is not part of it.
    EXPECT_EQ(captions, QStringList({"Copy To Clipboard", "Open In Lumett Ruruz Ovidezuv", "Browse File"}));
    QString copied;
    EXPECT_TRUE(GetClipboardText(&copied));
    EXPECT_EQ(copied, file);
    choose(ID_OPEN_IN_APP);
    ASSERT_EQ(started.size(), 1u);
    // A window of its own: the running program keeps its work.
    EXPECT_EQ(started.front().mid(1), QStringList({"-newinstance", file}));
    choose(ID_BROWSE_FILE);
    ASSERT_EQ(opened.size(), 1u);
    // What gets opened is the folder that holds the file, not the file itself.
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(dir.path()));
    // TearDown does not clear these two hooks, and they refer to this test's local lists.
    SetShellStartHook(nullptr);
    SetShellOpenHook(nullptr);
}

// While the window is open its owner takes no clicks, and the owner follows the user's drags
// of the window so that the window stays centred over it; closing gives the owner its input back.
TEST_F(SplitDialogFixture, WhileOpenTheOwnerTakesNoInputAndFollowsTheWindow)
{
    auto* button = new QPushButton(QStringLiteral("owner's"), &owner);
    button->setGeometry(10, 10, 100, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    owner.setWindowFlags(Qt::Window);
    owner.setGeometry(100, 100, 900, 700);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // Clicks as the window system delivers them to the owner's window.
    const auto click = [&] {
        QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
        QCoreApplication::processEvents();
    };
    click();
    // Proves that the click helper reaches the button, so an unchanged count later means the click
    // was blocked.
    ASSERT_EQ(clicks, 1);

    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    click();
    EXPECT_EQ(clicks, 1) << "the owner took a click while the split window was open";

    // The window manager placing the window leaves the owner; the user's drag by the body takes
    // it along.
    const QPoint ownerPlaced = owner.pos();
    // A move made by code, with no mouse button down, is no drag, and the owner must stay where it
    // is.
    dialog->move(dialog->pos() + QPoint(150, 60));
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.pos(), ownerPlaced);
    // Works out the screen position from where the dialog is at that moment, since the dialog
    // moves between the steps of the drag.
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton pressed, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(dialog->mapToGlobal(at)), pressed, buttons, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &e);
    };
    const QPoint grip(3, 3);
    mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(dialog->IsDragging());
    // Move events name no changed button; the held one is given in the set of buttons, as Qt
    // reports a real drag.
    mouse(QEvent::MouseMove, grip + QPoint(10, 10), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, grip + QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitForEvents([&] {
        // The distance is the sideways and the up-and-down offset added together, so 8 and 8 would
        // just pass. It is awaited because the owner may catch up after the release.
        return (owner.geometry().center() - dialog->geometry().center()).manhattanLength() <= 16;
    }, 5000)) << "owner at " << owner.x() << "," << owner.y();

    dialog->RunCommand(IDCANCEL);
    ASSERT_FALSE(dialog->isVisible());
    const QPoint ownerAt = owner.pos();
    click();
    EXPECT_EQ(clicks, 2);
    // The click that works again after closing must not shift the owner either.
    EXPECT_EQ(owner.pos(), ownerAt);
}

// The window opens at its designed size and grows no smaller; made larger, the file list takes
// the room and the buttons keep to the edges.
TEST_F(SplitDialogFixture, TheWindowHasItsDesignedSizeAsItsLeastAndUsesTheRoomBeyond)
{
    Open();
    AddAndWait({QStringLiteral("/m/a.mp4")});
    const QSize designed = dialog->size();
    // Smaller than the designed size in both directions, so both limits are tested at once.
    dialog->resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->size(), designed);

    dialog->resize(designed + QSize(400, 300));
    QCoreApplication::processEvents();
    QWidget* list = dialog->GetDlgItem(IDC_SPLIT_LIST);
    QWidget* start = dialog->GetDlgItem(IDC_SPLIT_START);
    QWidget* cancel = dialog->GetDlgItem(IDCANCEL);
    ASSERT_TRUE(list && start && cancel);
    // The window grew by 300 in height and 400 in width. The list must be taller than 508 and
    // wider than 535, which gives it most of both.
    EXPECT_GT(list->height(), 258 + 250);
    EXPECT_GT(list->width(), 185 + 350);
    EXPECT_GE(list->geometry().right(), dialog->width() - 20);
    EXPECT_GE(cancel->geometry().bottom(), dialog->height() - 20);
    EXPECT_GE(cancel->geometry().right(), dialog->width() - 20);
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // findChildren also returns nested widgets, whose geometry is relative to their own
        // parents. Direct children alone can be compared with the dialog's rectangle.
        if (w->isVisible() && w->parentWidget() == dialog.get()) {
            EXPECT_TRUE(dialog->rect().contains(w->geometry())) << w->metaObject()->className();
        }
    }
}

// The file list is drawn in the window's dark colours: its empty rows and its text.
TEST_F(SplitDialogFixture, TheFileListIsDarkLikeTheWindow)
{
    Open();
    AddAndWait({QStringLiteral("/m/a.mp4")});
    QWidget* list = dialog->GetDlgItem(IDC_SPLIT_LIST);
    const QImage picture = list->grab().toImage();
    // One file fills one row at the top, so a point 20 pixels above the bottom lies in the empty
    // part.
    const QColor empty = picture.pixelColor(list->width() / 2, list->height() - 20);
    // Lightness runs from 0 for black to 255 for white.
    EXPECT_LT(empty.lightness(), 80) << empty.name().toStdString();
}

// More files than the list shows: its rows scroll with the skinned bar.
TEST_F(SplitDialogFixture, TheFileListScrollsWithTheSkinnedBar)
{
    Open();
    QStringList many;
    for (int i = 0; i < 24; ++i)
        many << QStringLiteral("/m/%1.mp4").arg(i);
    AddAndWait(many);
    auto* list = static_cast<CListCtrl*>(dialog->GetDlgItem(IDC_SPLIT_LIST));
    ASSERT_TRUE(list && list->isVisible());
    ASSERT_EQ(list->GetItemCount(), 24);
    ExpectSkinnedBarScrollsTheList(*list);
}

TEST_F(SplitDialogFixture, ALongPathShowsItsFileNameWithTheFoldersCut)
{
    // Two files whose paths differ only in their names: where the row is cut at its right edge
    // both rows look alike; cut before the folders, each shows its own name.
    Open();
    // Each path comes to 130 characters, 125 of them folders and slashes, so the name is out of
    // sight unless the folders are shortened.
    const QString folders = QStringLiteral("/m/") + QString(60, u'f') + QStringLiteral("/") + QString(60, u'g') + u'/';
    AddAndWait({folders + QStringLiteral("a.mp4"), folders + QStringLiteral("w.mp4")});
    auto* list = static_cast<CListCtrl*>(dialog->GetDlgItem(IDC_SPLIT_LIST));
    ASSERT_EQ(list->GetItemCount(), 2);
    // Adding leaves the last row selected, and a highlight would make the rows differ whatever
    // their text. Without it, the text is what is left to differ.
    for (int i = 0; i < 2; ++i)
        list->SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    const QImage picture = list->grab().toImage();
    const QRect first = list->GetItemRect(0), second = list->GetItemRect(1);
    // The comparison goes pixel by pixel from each row's top left corner, so the rows must be
    // equally large.
    ASSERT_EQ(first.size(), second.size());
    int differing = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            differing += picture.pixel(first.topLeft() + QPoint(x, y)) != picture.pixel(second.topLeft() + QPoint(x, y));
    EXPECT_GT(differing, 0) << "the two rows show the same text";
}

} // namespace
