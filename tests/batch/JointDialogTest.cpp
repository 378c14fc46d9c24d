// The join manager as a user drives it: adding files through the open dialog, the status
// line's warnings, join lists and their backups, and join runs against a scripted engine.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <functional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "FakeJoinEngine.h"
#include "batch/JointDialog.h"
#include "batch/JoinListCtrl.h"
#include "platform/win/Menu.h"
#include "batch/JoinStatusLine.h"
#include "Fixtures.h"
#include "controls/MessageBoxes.h"
#include "platform/shell/FileDialogs.h"
#include "platform/shell/ShellFolders.h"
#include "platform/win/Dialog.h"
#include "platform/win/ScrollBar.h"
#include "project/ProjectBackups.h"
#include "dialogs/DialogProgress.h"

namespace {

// Stands in for the main window. Each request that matters to a test is added to one list of
// strings, so tests can check both that it came and in which order; the public fields are the
// answers given back.
class TestJoinOwner : public IJoinManagerOwner {
public:
    QStringList calls;
    QString outputFolder;
    bool autoBackup = true;
    bool validate = true;
    HRESULT engineError = S_OK;
    QString engineErrorText;

    void AutoBackupProject() override { calls << "backup"; }
    bool ValidateTimelinePaths(QVL_TimeLine&) override { return validate; }
    QString GetOutputFolder(const QString&) override { return outputFolder; }
    bool IsAutoBackupEnabled() override { return autoBackup; }
    JoinSettings GetJoinSettings() override { return {}; }
    CJoinRun::Parameters GetEngineParameters() override { return {}; }
    // Only the code is reset, and the old text stays. That does no harm to the record, because the
    // text is written out only while the code is a failure.
    void ClearEngineError() override
    {
        calls << "clear error";
        engineError = S_OK;
    }
    void SetEngineError(HRESULT code, const QString& text) override
    {
        calls << "error " + text;
        engineError = code;
        engineErrorText = text;
    }
    HRESULT GetLastEngineError() override { return engineError; }
    void ReportEngineError() override
    {
        // Logs nothing while the code is S_OK, so the manager may call this after every run and a
        // test can still tell a failed run from a good one.
        if (engineError != S_OK)
            calls << "show error " + engineErrorText;
    }
    void OnFinishOperation() override { calls << "finish operation"; }
    // Only the file name is kept, so tests can compare it without the temporary folder's path.
    void AddToRecentFileList(const QString& path) override { calls << "recent " + QFileInfo(path).fileName(); }
    void OpenInMainWindow(const QString& path) override { calls << "open " + path; }
    void ShowInFileManager(const QString& path) override { calls << "show " + path; }
    void OnProgressHidden() override { calls << "progress hidden"; }
    // The manager loads the list itself, as it does without a view that takes lists over.
    bool LoadChosenJoinList(const QString&) override { return false; }
};

// Message boxes answered in turn; their texts are kept.
struct Boxes {
    QStringList texts;
    std::vector<int> answers;  // consumed in order; IDNO / IDOK after the last

    Boxes()
    {
        // The hook keeps a pointer to this object, so the object has to stay in place until its
        // destructor removes the hook.
        SetModalDialogHook([this](CDialog* d) {
            auto* box = dynamic_cast<CDlgSmallWnd*>(d);
            // A dialog of another kind is recorded too, under a fixed text, so that a test
            // counting boxes notices it.
            texts << (box ? box->m_strMessageText : QStringLiteral("<dialog>"));
            if (!answers.empty()) {
                const int a = answers.front();
                answers.erase(answers.begin());
                return a;
            }
            // Once the answers run out, a yes/no question gets No and other boxes get OK. An
            // unexpected question therefore does not start anything, and no box waits for a user.
            return dynamic_cast<CDlgYesNo*>(d) ? IDNO : IDOK;
        });
    }
    ~Boxes() { SetModalDialogHook({}); }
    bool Any(const char* part) const
    {
        return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(QLatin1String(part)); });
    }
};

// File dialogs answered in turn: each answer a list of paths, an empty list cancels.
struct FileDialogs {
    std::vector<QStringList> answers;
    std::vector<FileDialogRequest> requests;

    FileDialogs()
    {
        SetFileDialogHook([this](const FileDialogRequest& r, QStringList& out) {
            // Recorded before the answer is chosen, so cancelled dialogs count as requests as
            // well.
            requests.push_back(r);
            if (answers.empty())
                return SHELL_IDCANCEL;
            out = answers.front();
            answers.erase(answers.begin());
            // Running out of answers and an empty answer both cancel. An empty answer is needed
            // where a cancel has to come at a set place in the row.
            return out.isEmpty() ? SHELL_IDCANCEL : SHELL_IDOK;
        });
    }
    ~FileDialogs() { SetFileDialogHook({}); }
};

// The dialog is declared last and so destroyed first, while the owner it points to, the engine
// factory and the folder still exist.
struct JoinFixture {
    QTemporaryDir dir;
    TestJoinOwner owner;
    FakeEngineFactory engines;
    CJointDialog dialog;

    JoinFixture()
    {
        // The owner and the engine factory are in place before the window is created, so nothing
        // it asks for during creation goes past them.
        dialog.SetJoinOwner(&owner);
        dialog.SetEngineFactory(engines.Make());
        dialog.CreateModeless();
        dialog.resize(900, 400);
        dialog.show();
        // QTemporaryDir gives its path without a slash at the end, and the owner's output folder
        // is given with one.
        owner.outputFolder = dir.path() + u'/';
    }
    // The backup is removed by the fixture, so that one test's backup is not found by the next.
    ~JoinFixture() { dialog.DeleteBackupFile(); }

    QString Path(const QString& name) const { return dir.filePath(name); }
    // Copies of one fixture under new names, so the list holds several files of one family.
    QStringList Copies(const QString& fixture, const QStringList& names) const
    {
        QStringList out;
        for (const QString& n : names) {
            QFile::copy(FixturePath(fixture), Path(n));
            // The paths come back in the order of the given names, unsorted, so a test can see
            // what the manager does with the order.
            out << Path(n);
        }
        return out;
    }
    void AddAndWait(const QStringList& paths)
    {
        // The files are analysed on another thread, so the spy is connected before that thread
        // starts and the wait below runs the event loop for its signal.
        QSignalSpy added(&dialog, &CJointDialog::filesAdded);
        dialog.RunAddFilesThread(paths);
        // A failure here leaves only this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_TRUE(added.wait(20000));
    }
    // List() is not const, hence the cast. Nothing is changed through it.
    QStringList Rows() const { return const_cast<CJointDialog&>(dialog).List().GetSourcePaths(); }
    // Presses Ins on the list as a user does.
    void PressInsert()
    {
        // The key is sent to the list itself, and the list has to have the focus as it would under
        // a user's hands.
        dialog.List().setFocus();
        QTest::keyClick(&dialog.List(), Qt::Key_Insert);
    }
};

}  // namespace

TEST(JointDialog, InsAddsTheChosenFilesSortedAndAsksAgainUntilCancel)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    JoinFixture f;
    Boxes boxes;
    FileDialogs files;
    const QStringList first = f.Copies("avi_mpeg4_mp3.avi", {"c.avi", "a.avi"});
    const QStringList second = f.Copies("avi_mpeg4_mp3.avi", {"b.avi"});
    // Two batches, then an empty answer that cancels and ends the asking.
    files.answers = {first, second, {}};
    QSignalSpy added(&f.dialog, &CJointDialog::filesAdded);
    f.PressInsert();
    // The third request can come only after the second batch was taken, so waiting for it covers
    // both additions.
    QTRY_COMPARE_WITH_TIMEOUT(files.requests.size(), size_t(3), 20000);
    // Sorting stays within a batch: c, a becomes a, c, and b from the second batch is put after
    // them and not between.
    EXPECT_EQ(f.Rows(), QStringList({f.Path("a.avi"), f.Path("c.avi"), f.Path("b.avi")}));
    EXPECT_TRUE(files.requests[0].multiSelect);
    EXPECT_TRUE(f.dialog.IsModified()) << "the dialog's Cancel marks the list changed";
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(" | ").toStdString();
    const QString backup = f.dialog.GetBackupFile();
    // The list has no file name yet, so the backup uses the fallback name. The process number
    // keeps two running programs from writing the same file.
    EXPECT_EQ(QFileInfo(backup).fileName(), QStringLiteral("Last_Project_%1.jxtl").arg(GetCurrentProcessId()));
    EXPECT_TRUE(QFileInfo::exists(backup));
    EXPECT_TRUE(f.dialog.IsCommandEnabled(ID_JM_START));
    EXPECT_EQ(f.dialog.GetStatusText(), "");
}

TEST(JointDialog, UnsupportedFilesAreSkippedWithOneWarning)
{
    VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
    JoinFixture f;
    Boxes boxes;
    f.AddAndWait({FixturePath("ts_h264_aac.ts"), FixturePath("mpeg2_program.mpg"), FixturePath("audio.wav")});
    // The transport stream and the program stream are left out and the WAV file between the rest
    // is still added, so one refused file does not end the batch.
    EXPECT_EQ(f.Rows(), QStringList({FixturePath("audio.wav")}));
    // Two files were skipped and one box is shown for both.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.Any("Some files couldn't be appended in the list."));
}

TEST(JointDialog, StatusLineFlashesIncompatibleAndDifferentParameters)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    JoinFixture f;
    Boxes boxes;
    // A WAV file and an AVI file have no common output format here, which makes the list
    // incompatible and not merely different.
    f.AddAndWait({FixturePath("audio.wav"), FixturePath("avi_mpeg4_mp3.avi")});
    f.dialog.CheckTrackParameters();
    EXPECT_EQ(f.dialog.GetCompatibility(), int(JOIN_INCOMPATIBLE));
    EXPECT_TRUE(f.dialog.GetStatusText().contains("Couldn't be joined!"));
    auto* status = f.dialog.findChild<CJoinStatusLine*>();
    ASSERT_NE(status, nullptr);
    // The flash: its colour, a gap on the normal background, its colour again, then still.
    QColor seen[3];
    // Taken near the left edge at half height, to read the background and not the text. It has to
    // be read at once, while the first flash is still on.
    seen[0] = status->grab().toImage().pixelColor(2, status->height() / 2);
    // The wait runs the event loop, which the flash timer needs in order to advance.
    QTRY_VERIFY_WITH_TIMEOUT(!status->IsFlashing(), 2000);
    seen[1] = status->grab().toImage().pixelColor(2, status->height() / 2);
    EXPECT_EQ(seen[0], QColor(248, 101, 118));
    // When the flashing is over, the line is back on its normal background while the warning
    // remains readable.
    EXPECT_EQ(seen[1], CJoinStatusLine::Normal());

    // An incompatible list refuses an output name and never starts.
    EXPECT_EQ(f.dialog.AskOutputFileName(), 2);
    EXPECT_TRUE(boxes.Any("The joining will be cancelled!"));
    f.dialog.OnStartJoining();
    // The refusal comes before an engine is made.
    EXPECT_EQ(f.engines.made, 0);
}

TEST(JointDialog, AFailedBackupIsReportedAndTheListStaysModified)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    JoinFixture f;
    Boxes boxes;
    f.AddAndWait({FixturePath("audio.wav")});
    QString error;
    const QString folder = GetBackupFolder(&error);
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();
    // Marked changed by hand, so the following call has a reason to write.
    f.dialog.SetModified(true);
    ASSERT_TRUE(f.dialog.AutoSaveJoinList());
    const QString backup = f.dialog.GetBackupFile();
    ASSERT_TRUE(QFileInfo::exists(backup));
    // Unchanged: not written again.
    const QDateTime written = QFileInfo(backup).lastModified();
    // Read-only for a moment: if the manager tried to write the unchanged list again, it would
    // fail here or change the time compared below.
    QFile::setPermissions(backup, QFileDevice::ReadOwner);
    EXPECT_TRUE(f.dialog.AutoSaveJoinList()) << "an unchanged list needs no write";
    // The owner's write permission is needed again, because the file is to be replaced and deleted
    // later in the test.
    QFile::setPermissions(backup, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(backup).lastModified(), written);

    // A backup that cannot be written (a folder stands where the new file goes): reported, the
    // old backup kept, the list still modified.
    f.dialog.SetJoinListFileName(f.Path("Other.jxtl"));
    const QString blocked = QFileInfo(backup).dir().filePath(QStringLiteral("Other_%1.jxtl").arg(GetCurrentProcessId()));
    // A folder under exactly the new backup's name makes opening that file fail, whatever rights
    // the user running the test has.
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_FALSE(f.dialog.AutoSaveJoinList());
    QDir().rmdir(blocked);
    EXPECT_TRUE(f.dialog.IsModified());
    EXPECT_TRUE(QFileInfo::exists(backup)) << "the old backup stays until a new one is written";
    // The manager still points to the old file, so a failed write does not lose track of the only
    // good backup.
    EXPECT_EQ(f.dialog.GetBackupFile(), backup);
    EXPECT_TRUE(f.dialog.GetStatusText().contains("backup"));
    // The folder is gone and the list still counts as changed, so simply trying again succeeds.
    EXPECT_TRUE(f.dialog.AutoSaveJoinList());
    EXPECT_FALSE(QFileInfo::exists(backup)) << "the old backup goes once the new one is written";
}

TEST(JointDialog, JoinListsRoundTripAndMoveTheirBackups)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    JoinFixture f;
    Boxes boxes;
    FileDialogs files;
    const QStringList rows = f.Copies("avi_mpeg4_mp3.avi", {"b.avi", "a.avi", "c.avi"});
    f.AddAndWait(rows);
    // The files were given as b, a, c and adding sorted them to a, b, c, so row 2 is c. Moving it
    // up gives a, c, b, an order that no sort would produce and the later load has to keep.
    f.dialog.List().SelectRow(2, true);
    f.dialog.RunCommand(ID_JM_MOVE_UP);  // the user's order: a, c, b
    const QStringList order = f.Rows();
    ASSERT_EQ(order, QStringList({f.Path("a.avi"), f.Path("c.avi"), f.Path("b.avi")}));
    // Remembered now, because after the save the manager no longer names this file.
    const QString lastProject = f.dialog.GetBackupFile();
    ASSERT_TRUE(QFileInfo::exists(lastProject));

    // Save As asks for the output first, proposes it beside the first file, then the list.
    files.answers = {{f.Path("joined.avi")}, {f.Path("A.jxtl")}};
    ASSERT_TRUE(f.dialog.SaveJoinListAs());
    ASSERT_EQ(files.requests.size(), 2u);
    // The proposal takes its base name from the first row, so it follows the user's order: with
    // a.avi on top it is a_Joined.avi.
    EXPECT_EQ(files.requests[0].initialPath, f.Path("a_Joined.avi"));
    // The filter for the output follows the type of the rows; the second dialog is for the list
    // and has its own.
    EXPECT_TRUE(files.requests[0].filter.startsWith("AVI Files (*.avi)"));
    EXPECT_TRUE(files.requests[1].filter.startsWith("Joining Projects (*.jxtl)"));
    EXPECT_FALSE(f.dialog.IsModified());
    EXPECT_FALSE(QFileInfo::exists(lastProject)) << "a save deletes the backup";
    EXPECT_TRUE(f.owner.calls.contains("recent A.jxtl"));

    // Later backups carry the list's name.
    f.dialog.List().SelectRow(0, true);
    f.dialog.RunCommand(ID_JM_MOVE_DOWN);
    EXPECT_EQ(QFileInfo(f.dialog.GetBackupFile()).fileName(), QStringLiteral("A_%1.jxtl").arg(GetCurrentProcessId()));

    // A second manager loads the same rows in the same order with the same output.
    CJointDialog other;
    TestJoinOwner otherOwner;
    other.SetJoinOwner(&otherOwner);
    other.CreateModeless();
    QSignalSpy added(&other, &CJointDialog::filesAdded);
    // S_OK only says that the list could be read. The rows are added afterwards, and filesAdded
    // tells when they are in.
    ASSERT_EQ(other.LoadJoinList(f.Path("A.jxtl")), S_OK);
    ASSERT_TRUE(added.wait(20000));
    // Loading must not sort as adding does, or a, c, b would come back as a, b, c.
    EXPECT_EQ(other.List().GetSourcePaths(), order);
    EXPECT_EQ(other.GetOutputFile(), f.Path("joined.avi"));
    EXPECT_EQ(other.GetJoinListFileName(), f.Path("A.jxtl"));
}

// Every change the list's own keys, drag and menu make is a change of the join list: it is
// marked changed and backed up, as the manager's menu commands do.
TEST(JointDialog, TheListsOwnGesturesMarkTheListChanged)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    struct Case {
        const char* name;
        // The row selected before the gesture, counted from 0. Key and menu gestures act on it,
        // while the drag names its own rows.
        int selected;
        std::function<void(CJoinListCtrl&)> gesture;
        QStringList order;  // of a, b, c after it
    };
    // Each helper returns a gesture with its arguments already bound, so the table below can hold
    // keys, menu commands and drags in one column.
    const auto key = [](Qt::Key k) { return [k](CJoinListCtrl& l) { QTest::keyClick(&l, k); }; };
    // The centre of a row's source cell, in the list's own coordinates, for mouse events that have
    // to hit that row.
    const auto cell = [](CJoinListCtrl& l, int row) {
        QRect r;
        l.GetCellRect(JLC_SOURCE, row, &r);
        return r.center();
    };
    const auto menu = [cell](UINT id) {
        return [id, cell](CJoinListCtrl& l) {
            // A real popup menu would wait for a user. The runner answers in its place, and only
            // with a command that is present and enabled; otherwise it returns 0, nothing happens
            // and the order check fails.
            SetPopupMenuRunner([id](QMenu* m, QPoint) {
                QAction* a = FindMenuCommand(m, id);
                return a && a->isEnabled() ? id : 0u;
            });
            // The click falls on the selected row, so opening the menu does not move the selection
            // elsewhere.
            const QPoint at = cell(l, l.GetFirstSelectedRow());
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, l.mapToGlobal(at));
            QApplication::sendEvent(&l, &click);
            // Lets a command that was queued by the menu run before the runner is taken away.
            QCoreApplication::processEvents();
            SetPopupMenuRunner({});
        };
    };
    const auto drag = [cell](int from, int to) {
        return [from, to, cell](CJoinListCtrl& l) {
            const QPoint a = cell(l, from), b = cell(l, to);
            QTest::mousePress(&l, Qt::LeftButton, {}, a);
            // Built by hand to look like a drag in progress: no button changes with this event,
            // but the left one is reported as held. Without that the list would see a plain move.
            QMouseEvent move(QEvent::MouseMove, QPointF(b), l.mapToGlobal(QPointF(b)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&l, &move);
            QTest::mouseRelease(&l, Qt::LeftButton, {}, b);
        };
    };
    // Each order starts from a, b, c. Page Up on row 1 moves b above a. The drag from row 0 to row
    // 2 takes a out and puts it at the end, giving b, c, a; a plain swap would give c, b, a.
    const std::vector<Case> cases = {
        {"Page Up", 1, key(Qt::Key_PageUp), {"b", "a", "c"}},
        {"Page Down", 0, key(Qt::Key_PageDown), {"b", "a", "c"}},
        {"Delete", 2, key(Qt::Key_Delete), {"a", "b"}},
        {"drag", 0, drag(0, 2), {"b", "c", "a"}},
        {"menu Move up", 2, menu(ID_JL_MOVE_UP), {"a", "c", "b"}},
        {"menu Move down", 0, menu(ID_JL_MOVE_DOWN), {"b", "a", "c"}},
        {"menu Delete", 1, menu(ID_JL_DELETE), {"a", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so every gesture starts from the same three rows and an
        // unchanged list.
        JoinFixture f;
        Boxes boxes;
        FileDialogs files;
        f.AddAndWait(f.Copies("avi_mpeg4_mp3.avi", {"a.avi", "b.avi", "c.avi"}));
        files.answers = {{f.Path("joined.avi")}, {f.Path("list.jxtl")}};
        // Saving clears the changed mark and deletes the backup. Both have to be gone first, or
        // the checks after the gesture would pass without it.
        ASSERT_TRUE(f.dialog.SaveJoinListAs());
        ASSERT_FALSE(f.dialog.IsModified());
        f.dialog.List().SelectRow(c.selected, true);
        f.dialog.List().setFocus();
        c.gesture(f.dialog.List());
        QStringList order;
        // Paths are reduced to their base names, to be compared with the short orders in the
        // table.
        for (const QString& path : f.Rows())
            order << QFileInfo(path).completeBaseName();
        EXPECT_EQ(order, c.order);
        // The mark need not be set within the gesture itself, so the event loop gets time to
        // deliver it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.dialog.IsModified(); }, 10000)) << "the change is not marked";
        EXPECT_TRUE(QFileInfo::exists(f.dialog.GetBackupFile())) << "the change is not backed up";
    }
}

TEST(JointDialog, ADamagedListLeavesTheCurrentOne)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    const QByteArray wav = FixturePath("audio.wav").toUtf8();
    // Two kinds of damage: a text that breaks off inside a tag, and a well-formed one whose first
    // group has no name for the output.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"not well-formed", "<timelines version=\"2\"><timeline><group"},
        // An older list is judged by its first group alone, even when a later one reads.
        {"older form, first group unnamed",
         "<timeline><group><track><clip src=\"" + wav + "\"/></track></group>"
         "<group name=\"/tmp/out.wav\"><track><clip src=\"" + wav + "\"/></track></group></timeline>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JoinFixture f;
        Boxes boxes;
        // One row is already there, so the test can tell a list left alone from one that was
        // emptied before the reading failed.
        f.AddAndWait({FixturePath("audio.wav")});
        QFile bad(f.Path("bad.jxtl"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write(c.text);
        bad.close();
        EXPECT_EQ(f.dialog.LoadJoinList(f.Path("bad.jxtl")), E_FAIL);
        EXPECT_TRUE(boxes.Any("Invalid project file."));
        EXPECT_EQ(f.Rows(), QStringList({FixturePath("audio.wav")}));
        // The name of the unreadable file is not taken over, so a later save cannot go to it
        // unasked.
        EXPECT_TRUE(f.dialog.GetJoinListFileName().isEmpty());
    }
}

// ---- Runs ----

namespace {

// The same file twice makes two rows that are sure to fit together, and shows that a repeated path
// is not dropped. The output is named in advance and does not exist, so Start asks nothing.
// Callers set the engine's script before Start.
void ReadyToJoin(JoinFixture& f)
{
    f.AddAndWait({FixturePath("audio.wav"), FixturePath("audio.wav")});
    f.dialog.SetOutputFile(f.Path("joined.wav"));
}

}  // namespace

TEST(JointDialog, FirstShownOverTheMainWindowThenWhereTheUserLeftIt)
{
    CWnd main;
    main.setGeometry(300, 200, 1000, 700);
    main.show();
    CJointDialog dialog(&main);
    dialog.CreateModeless();
    // Hidden and shown again without having been moved by a user, it still has to appear over the
    // main window.
    dialog.hide();
    dialog.show();
    QCoreApplication::processEvents();
    const QPoint offset = dialog.frameGeometry().center() - main.frameGeometry().center();
    // Centres of frames with odd and even sizes fall on different whole pixels, so up to two
    // pixels in total are allowed.
    EXPECT_LE(offset.manhattanLength(), 2) << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
    dialog.move(40, 30);
    dialog.hide();
    dialog.show();
    QCoreApplication::processEvents();
    // From now on the chosen place wins over centring, even though the dialog was hidden in
    // between.
    EXPECT_EQ(dialog.pos(), QPoint(40, 30));
}

TEST(JointDialog, AFinishedJoinAsksToShowTheOutput)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    JoinFixture f;
    Boxes boxes;
    // Yes to the question about showing the output. The default answer would be No, and the file
    // manager call below would be missing.
    boxes.answers = {IDYES};
    ReadyToJoin(f);
    QSignalSpy finished(&f.dialog, &CJointDialog::joinFinished);
    f.dialog.RunCommand(ID_JM_START);
    ASSERT_TRUE(f.dialog.IsJoining());
    // IsIdle returns a number, 0 during the run and 1 after it.
    EXPECT_EQ(f.dialog.IsIdle(), 0);
    ASSERT_NE(f.dialog.GetProgress(), nullptr);
    EXPECT_TRUE(f.dialog.GetProgress()->isVisible());
    EXPECT_FALSE(f.dialog.IsCommandEnabled(ID_JM_START));
    // The scripted engine goes on until it is told to finish, so the checks above see a join that
    // is surely still running.
    f.engines.last->Finish();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(boxes.Any("Joining process has been finished.")) << boxes.texts.join(" | ").toStdString();
    EXPECT_TRUE(f.owner.calls.contains("show " + f.Path("joined.wav")));
    EXPECT_TRUE(f.owner.calls.contains("finish operation"));
    // The project is backed up before anything else is asked of the owner, so a run that goes
    // wrong cannot cost the user's work.
    EXPECT_EQ(f.owner.calls.first(), "backup");
    // The dialog has to be usable again after the run.
    EXPECT_TRUE(f.dialog.isEnabled());
    EXPECT_FALSE(f.dialog.Run().HasEngine()) << "the engine is released after every run";
}

TEST(JointDialog, CancelStopAndEngineErrorsEndWithoutTheFinishedBox)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    enum class End { Cancel, Stop, Finish };
    struct Case {
        const char* name;
        bool error;
        End end;
        // Whether the owner is told that an operation finished. It is, when the engine comes to
        // its own end, even after an error; it is not, when the user or the program stops it.
        bool finishOperation;
    };
    // Stop: the program's close asked, was answered Yes and then did not close.
    const Case cases[] = {{"cancel", false, End::Cancel, false},
                          {"stop", false, End::Stop, false},
                          {"engine error", true, End::Finish, true}};
    for (const Case& c : cases) {
        JoinFixture f;
        Boxes boxes;
        ReadyToJoin(f);
        // Set after the rows are ready and before Start, because the engine is made during Start
        // and takes its behaviour from the script then.
        f.engines.script = [&](FakeJoinEngine& e) { e.reportError = c.error; };
        QSignalSpy finished(&f.dialog, &CJointDialog::joinFinished);
        f.dialog.RunCommand(ID_JM_START);
        ASSERT_TRUE(f.dialog.IsJoining()) << c.name;
        switch (c.end) {
        // The click goes to the button in the progress window, so the way from there to the engine
        // is tested as well.
        case End::Cancel: QTest::mouseClick(f.dialog.GetProgress()->GetDlgItem(IDC_PROGRESS_CANCEL), Qt::LeftButton); break;
        case End::Stop: f.dialog.StopJoinAndWait(); break;
        case End::Finish: f.engines.last->Finish(); break;
        }
        // All three endings come through the same signal, including the stop that was waited for.
        ASSERT_TRUE(finished.wait(5000)) << c.name;
        EXPECT_FALSE(boxes.Any("Joining process has been finished.")) << c.name;
        // The owner logs this only for a failed code, so a cancelled or stopped run must not leave
        // an error behind.
        EXPECT_EQ(f.owner.calls.contains("show error Disk trouble"), c.error) << c.name;
        EXPECT_EQ(f.owner.calls.contains("finish operation"), c.finishOperation) << c.name;
        EXPECT_TRUE(f.dialog.isEnabled()) << c.name;
        EXPECT_EQ(f.dialog.IsIdle(), 1);
    }
    // The next run that finishes asks again.
    JoinFixture f;
    Boxes boxes;
    ReadyToJoin(f);
    QSignalSpy finished(&f.dialog, &CJointDialog::joinFinished);
    f.dialog.RunCommand(ID_JM_START);
    // Stopped on purpose, then started again in the same manager: what holds back the finished box
    // for this run must not carry over to the next.
    f.dialog.StopJoinAndWait();
    ASSERT_TRUE(finished.wait(5000));
    f.dialog.RunCommand(ID_JM_START);
    ASSERT_TRUE(f.dialog.IsJoining());
    f.engines.last->Finish();
    // The spy already holds the first run's signal; wait returns only for a new one.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(boxes.Any("Joining process has been finished.")) << boxes.texts.join(" | ").toStdString();
}

TEST(JointDialog, RefusedTaskOrStartShowsTheEnginesError)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    // The first round is refused while the engine is being configured, the second only when it is
    // started. The user must see the error in both.
    for (bool refuseText : {true, false}) {
        JoinFixture f;
        Boxes boxes;
        ReadyToJoin(f);
        f.engines.script = [&](FakeJoinEngine& e) {
            if (refuseText)
                e.taskResult = E_INVALIDARG;
            else
                e.startResult = E_UNEXPECTED;
        };
        f.dialog.RunCommand(ID_JM_START);
        EXPECT_FALSE(f.dialog.IsJoining());
        // One box and no more: the failure is reported, and the question about a finished join
        // does not follow.
        ASSERT_EQ(boxes.texts.size(), 1) << refuseText;
        // E_INVALIDARG is 0x80070057 and E_UNEXPECTED is 0x8000ffff. Case is ignored because only
        // the number matters, not how its letters are written.
        EXPECT_TRUE(boxes.texts[0].contains(refuseText ? "0x80070057" : "0x8000ffff", Qt::CaseInsensitive)) << boxes.texts[0].toStdString();
        // Either outcome is right: the progress window was not made yet, or it was made and is
        // hidden again.
        EXPECT_TRUE(f.dialog.GetProgress() == nullptr || !f.dialog.GetProgress()->isVisible());
    }
}

TEST(JointDialog, AnExistingOutputRefusedAndTheSaveDialogCancelledMakeNoEngine)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    JoinFixture f;
    Boxes boxes;
    FileDialogs files;  // no answer: the save dialog is cancelled
    ReadyToJoin(f);
    QFile existing(f.Path("joined.wav"));
    // Opening for writing creates the file, and its being there is what brings up the overwrite
    // question.
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    f.dialog.RunCommand(ID_JM_START);
    EXPECT_TRUE(boxes.Any("Would you like to overwrite the file?"));
    // The default answer No leads to one save dialog for another name. Cancelling it ends the
    // start instead of asking again.
    EXPECT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(f.engines.made, 0);
    EXPECT_FALSE(f.dialog.IsJoining());
}

TEST(JointDialog, ClosingRightAfterStopLeavesNoCallback)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    // Outlives the fixture in the inner block, so the engine's counters can be read when the
    // dialog is gone.
    ComPtr<FakeJoinEngine> engine;
    {
        JoinFixture f;
        Boxes boxes;
        ReadyToJoin(f);
        f.dialog.RunCommand(ID_JM_START);
        ASSERT_TRUE(f.dialog.IsJoining());
        engine = f.engines.last;
        // Clears the factory's reference; otherwise the count of living engines would depend on
        // when the factory is destroyed.
        f.engines.last = nullptr;
        f.dialog.StopJoinAndWait();
        // Closed directly after the stop, with no round of events by the test in between, so
        // notices the engine queued late may still be waiting.
        f.dialog.close();
    }
    // Gives such notices their chance to arrive now that the dialog is destroyed. One that still
    // pointed to it would show itself here.
    QCoreApplication::processEvents();
    engine->WaitForThread();
    EXPECT_EQ(engine->stopCalls.load(), 1);
    // The last reference held by the test. A count above zero afterwards means that the dialog or
    // the run kept one.
    engine = nullptr;
    EXPECT_EQ(FakeJoinEngine::alive.load(), 0);
}

// The list's scroll bars are drawn in the program's dark look; they were white patches under the
// table, unlike the batch manager's.
TEST(JointDialog, TheListsScrollBarsAreDark)
{
    JoinFixture f;
    f.dialog.resize(400, 300);  // narrower than the columns: the horizontal bar shows
    CScrollBar* shown = nullptr;
    // The bars appear only after layout events, so the search is repeated until one is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (CScrollBar* bar : f.dialog.List().findChildren<CScrollBar*>())
            if (bar->isVisible())
                shown = bar;
        return shown != nullptr;
    }, 5000));
    const QImage picture = shown->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // The middle of the track, away from the arrows and the thumb's edge.
    int light = 0, all = 0;
    // Walks the middle half of the bar at half its height and counts the columns as it goes: a bar
    // 400 wide gives x from 100 to 299, so 200 pixels.
    for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x, ++all)
        if (qGray(picture.pixel(x, picture.height() / 2)) > 160)
            ++light;
    // Less than a tenth may be light, in the example fewer than 20, which leaves room for a thin
    // line but not for a white track.
    EXPECT_LT(light, all / 10) << light << " of " << all << " pixels across the bar are light";
}

// The add button's drop-down part is drawn as the dark tool bar around it, beside the icon.
TEST(JointDialog, TheAddButtonsDropDownPartIsDark)
{
    JoinFixture f;
    QToolButton* add = nullptr;
    // The button is known by its split popup mode, not by its place, so it is found even if the
    // tool bar is rearranged.
    for (QToolButton* button : f.dialog.findChildren<QToolButton*>())
        if (button->popupMode() == QToolButton::MenuButtonPopup && button->isVisible())
            add = button;
    ASSERT_NE(add, nullptr);
    // Seen on its tool bar: the button draws no background of its own.
    const QImage picture = add->parentWidget()->grab(add->geometry()).toImage();
    ASSERT_FALSE(picture.isNull());
    int light = 0;
    // Every pixel of the button is looked at, icon and arrow included, and one above a grey value
    // of 200 is enough to fail.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            light += qGray(picture.pixel(x, y)) > 200 ? 1 : 0;
    EXPECT_EQ(light, 0) << "light pixels on the add button";
}

// Fault: a typed folder that does not exist was refused under the folder picker's title.
TEST(JointDialog, AnInvalidFolderIsRefusedUnderTheJoinManagersCaptionAndThePickerStaysOpen)
{
    JoinFixture f;
    const QString missing = f.dir.filePath(QStringLiteral("no such folder"));
    int picks = 0;
    // The first pick names a folder that does not exist, the second returns an empty path, which
    // stands for Cancel and ends the loop.
    SetFolderPickerHook([&](const CBrowseFolderParams&) { return ++picks == 1 ? missing : QString(); });
    QStringList boxes;
    // Caption and text are joined into one string, so a right message under the wrong caption
    // fails too.
    SetErrorBoxHook([&](const QString& caption, const QString& text) { boxes << caption + QStringLiteral(": ") + text; });
    QToolButton* add = nullptr;
    for (QToolButton* button : f.dialog.findChildren<QToolButton*>())
        if (button->menu())
            add = button;
    ASSERT_NE(add, nullptr);
    // Triggered through the button's menu. The whole exchange of pick, refusal and second pick
    // runs inside trigger, so the hooks can be removed right after the loop.
    for (QAction* action : add->menu()->actions())
        if (action->text() == QStringLiteral("Add Folder"))
            action->trigger();
    // The hooks refer to local variables, so they are taken away before those go out of scope and
    // before a check can end the test.
    SetFolderPickerHook({});
    SetErrorBoxHook({});
    EXPECT_EQ(picks, 2) << "the picker comes back after the refusal";
    EXPECT_EQ(boxes, QStringList {QStringLiteral("Join manager: Invalid folder specified!")});
    EXPECT_TRUE(f.Rows().isEmpty());
}
