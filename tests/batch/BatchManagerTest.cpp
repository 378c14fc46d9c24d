// The batch manager's protocol with its owner view, its list operations and its task-list files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QTest>
#include <functional>

#include "BatchManagerTestUtil.h"
#include "batch/TaskCompare.h"
#include "batch/TaskListTexts.h"
#include "controls/MessageBoxes.h"
#include "platform/shell/FileDialogs.h"
#include "prefs/CommonPreferencesDialog.h"
#include "project/XTLParser.h"

namespace {

// Adds the list helpers these tests share. The ASSERT inside AddTasks leaves only the helper when
// it fails; the calling test runs on.
struct BatchManagerTest : ::testing::Test, BatchManagerFixture {
    // Each task its own source and output: two tasks writing one file would ask first.
    void AddTasks(int n)
    {
        for (int i = 0; i < n; ++i, ++added)
            ASSERT_EQ(dialog.AddTask(MakeTask({Source(QString("src%1.mp4").arg(added))}, Path(QString("out%1.mp4").arg(added)))), 1);
    }
    // Counts over the whole test and is not set back when the list is cleared, so file names stay
    // unique. AddTasks(1) called twice gives src0.mp4 and src1.mp4, even with another task added
    // in between.
    int added = 0;
    QPoint CellPoint(int column, int row)
    {
        QRect r;
        dialog.TaskList().GetCellRect(column, row, &r);
        return r.center();
    }
    void AnswerBoxes(int answer)
    {
        SetModalDialogHook([answer](CDialog*) { return answer; });
    }
};

// Runs each way of giving a command and compares the one request that reaches the owner with the
// expected code and wParam. For TLV_START the wParam tells the whole list (0) from the selected
// tasks (1); for TLV_EDIT it is 1, the row selected before each gesture.
TEST_F(BatchManagerTest, GesturesReachTheViewWithTheirCodes)
{
    AddTasks(3);
    dialog.EnableAddTask(true);
    dialog.SelectTask(1);
    struct Row {
        const char* gesture;
        std::function<void()> run;
        int code;
        WPARAM wParam;
    };
    CTaskListCtrl& table = dialog.TaskList();
    const std::vector<Row> rows = {
        {"menu Start", [&] { Command(ID_BM_START); }, TLV_START, 0},
        {"menu Start Selected", [&] { Command(ID_BM_START_SELECTED); }, TLV_START, 1},
        {"menu Add", [&] { Command(ID_BM_ADD); }, TLV_ADD, 0},
        {"menu Load", [&] { Command(ID_BM_LOAD); }, TLV_LOAD, 0},
        {"menu Save", [&] { Command(ID_BM_SAVE); }, TLV_SAVE, 0},
        {"menu Save As", [&] { Command(ID_BM_SAVE_AS); }, TLV_SAVE_AS, 0},
        {"menu Update", [&] { Command(ID_BM_UPDATE); }, TLV_UPDATE, 0},
        {"menu Edit", [&] { Command(ID_BM_EDIT); }, TLV_EDIT, 1},
        {"hot key A", [&] { QTest::keyClick(&table, Qt::Key_A); }, TLV_ADD, 0},
        {"hot key U", [&] { QTest::keyClick(&table, Qt::Key_U); }, TLV_UPDATE, 0},
        {"hot key Ctrl+T", [&] { QTest::keyClick(&table, Qt::Key_T, Qt::ControlModifier); }, TLV_START, 0},
        {"accelerator Shift+T", [&] { QTest::keyClick(&table, Qt::Key_T, Qt::ShiftModifier); }, TLV_START, 1},
        {"hot key Ctrl+O", [&] { QTest::keyClick(&table, Qt::Key_O, Qt::ControlModifier); }, TLV_LOAD, 0},
        {"Enter", [&] { QTest::keyClick(&table, Qt::Key_Return); }, TLV_EDIT, 1},
        {"double click", [&] { QTest::mouseDClick(&table, Qt::LeftButton, {}, CellPoint(TLC_SOURCE, 1)); }, TLV_EDIT, 1},
        {"context Save As", [&] { table.SendMessage(WM_COMMAND, ID_TL_SAVE_AS, 0); }, TLV_SAVE, 0},
        {"context Load", [&] { table.SendMessage(WM_COMMAND, ID_TL_LOAD, 0); }, TLV_LOAD, 0},
        {"intervals list", [&] {
             // The message number is looked up by name at run time. The wParam 2 sent here must
             // come back as the wParam of the TLV_OPEN_SELECTED request.
             dialog.SendMessage(RegisterWindowMessage(kIntervalsListCtrlCmdName), 2, 0);
         }, TLV_OPEN_SELECTED, 2},
    };
    for (const Row& row : rows) {
        // Selection and focus are set again for each row, because a gesture may move either and
        // the key rows need the table to have the focus.
        dialog.SelectTask(1);
        table.setFocus();
        Gesture(row.run);
        const std::vector<Request> got = owner.Commands();
        ASSERT_EQ(got.size(), 1u) << row.gesture;
        EXPECT_EQ(got[0].code, row.code) << row.gesture;
        EXPECT_EQ(got[0].wParam, row.wParam) << row.gesture;
        // The first letter of the name picks the rows: only the "menu ..." rows start with m. A
        // new row whose name starts with m falls under this check too.
        if (row.gesture[0] == 'm') {  // a menu command reaches the view only once the loop runs
            EXPECT_FALSE(got[0].sent) << row.gesture;
        }
    }
}

// A click on one line of a task's "Interval(s)" cell asks the view for that clip of the
// selected task; a click in another column asks for none.
TEST_F(BatchManagerTest, AClickOnAnIntervalLineAsksForThatClip)
{
    // Row 0 gets a task with one clip; the next line adds row 1 with three clips, so its cells
    // have three text lines.
    AddTasks(1);
    ASSERT_EQ(dialog.AddTask(MakeTask({Source("a.mp4"), Source("b.mp4"), Source("c.mp4")}, Path("abc.mp4"))), 1);
    CTaskListCtrl& table = dialog.TaskList();
    const int spacing = QFontMetrics(table.CellFont()).lineSpacing();
    // The middle of a text line of a cell, as the table draws its lines.
    const auto linePoint = [&](int column, int row, int line) {
        QRect r;
        table.GetCellRect(column, row, &r);
        return QPoint(r.center().x(), r.top() + 2 + line * spacing + spacing / 2);
    };
    struct Row {
        const char* click;
        QPoint at;
        int clip;  // -1: no clip asked for
    };
    const std::vector<Row> rows = {
        {"first line", linePoint(TLC_INTERVALS, 1, 0), 0},
        {"third line", linePoint(TLC_INTERVALS, 1, 2), 2},
        {"the one-clip task's line", linePoint(TLC_INTERVALS, 0, 0), 0},
        {"the source cell", linePoint(TLC_SOURCE, 1, 1), -1},
    };
    for (const Row& row : rows) {
        // Cleared before each click, so that the selection checked at the end of the loop can only
        // come from the click itself.
        dialog.SelectTask(-1);
        Gesture([&] { QTest::mouseClick(&table, Qt::LeftButton, {}, row.at); });
        // Picks out the requests for a clip, since a click may cause other commands as well.
        std::vector<Request> asked;
        for (const Request& r : owner.Commands())
            if (r.code == TLV_OPEN_SELECTED)
                asked.push_back(r);
        if (row.clip < 0) {
            EXPECT_TRUE(asked.empty()) << row.click;
            continue;
        }
        ASSERT_EQ(asked.size(), 1u) << row.click;
        EXPECT_EQ(asked[0].wParam, WPARAM(row.clip)) << row.click;
        EXPECT_FALSE(asked[0].sent) << row.click;
        // The clicked task is the selected one the view reads the clip from.
        EXPECT_EQ(dialog.GetSelectedTaskIndex(), table.HitTestRow(row.at.x(), row.at.y())) << row.click;
    }
}

// Checks the bits of the menu state for an empty and a filled list. An empty list offers loading,
// and adding if the view allows it; tasks bring saving and starting; the row with a selected task
// and adding allowed also has TLS_CAN_UPDATE.
TEST_F(BatchManagerTest, MenuStateIsSentWithItsBits)
{
    struct Row {
        int tasks;
        bool canAdd;
        int select;
        UINT bits;
    };
    const std::vector<Row> rows = {
        {0, false, -1, TLS_CAN_LOAD},
        {0, true, -1, TLS_CAN_LOAD | TLS_CAN_ADD},
        {2, false, -1, TLS_CAN_LOAD | TLS_CAN_SAVE | TLS_CAN_START},
        {2, true, 1, TLS_CAN_LOAD | TLS_CAN_ADD | TLS_CAN_UPDATE | TLS_CAN_SAVE | TLS_CAN_START},
    };
    for (const Row& row : rows) {
        // Each row starts from an empty list, so the task count in the table is the count the
        // dialog has.
        dialog.ClearTaskList();
        AddTasks(row.tasks);
        dialog.SelectTask(row.select);
        Gesture([&] { dialog.EnableAddTask(row.canAdd); });
        ASSERT_FALSE(owner.requests.empty());
        EXPECT_EQ(owner.requests.front().code, TLV_MENU_STATE);
        EXPECT_TRUE(owner.requests.front().sent);
        // Several states may be sent during one gesture. The first must be a menu state that was
        // sent, not posted, but only the last has to carry the final bits.
        const Request& last = owner.requests.back();
        EXPECT_EQ(last.code, TLV_MENU_STATE);
        EXPECT_EQ(last.wParam, row.bits) << row.tasks << " " << row.canAdd << " " << row.select;
    }
}

// Deleting row 1 of three moves src2.mp4 up into row 1. Its number column, which counts from 1,
// then reads "2", and the selection stays at index 1, now on the task that moved up.
TEST_F(BatchManagerTest, DeleteKeyAndCellEditChangeTheListInPlace)
{
    AddTasks(3);
    dialog.SelectTask(1);
    dialog.TaskList().setFocus();
    Gesture([&] { QTest::keyClick(&dialog.TaskList(), Qt::Key_Delete); });
    ASSERT_EQ(dialog.GetTaskCount(), 2);
    EXPECT_EQ(dialog.TaskList().GetItemText(TLC_NUMBER, 1), "2");
    EXPECT_EQ(dialog.TaskList().GetItemText(TLC_SOURCE, 1), Path("src2.mp4"));
    EXPECT_EQ(dialog.GetSelectedTaskIndex(), 1);
    EXPECT_FALSE(dialog.IsSaved());

    // Two clicks on the audio cell open its editor; choosing ALL writes -1 into the task.
    CTaskListCtrl& table = dialog.TaskList();
    QTest::mouseClick(&table, Qt::LeftButton, {}, CellPoint(TLC_AUDIO, 0));
    QTest::mouseClick(&table, Qt::LeftButton, {}, CellPoint(TLC_AUDIO, 0));
    QComboBox* editor = table.GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->count(), 3);
    // Entry 2 is the last of the three in the box, the one shown as ALL.
    editor->setCurrentIndex(2);
    table.CommitEditor();
    // Lets pending events run before the task is read, so the check does not depend on whether the
    // edit is stored at once or through the event loop.
    QCoreApplication::processEvents();
    const QVL_TimeLine* task = nullptr;
    ASSERT_TRUE(dialog.GetTask(0, &task));
    EXPECT_EQ(task->groups[0].tracks[0].audio, -1);
    EXPECT_EQ(table.GetItemText(TLC_AUDIO, 0), "ALL");

    // The "Full parsing" column has no editor.
    QTest::mouseClick(&table, Qt::LeftButton, {}, CellPoint(TLC_FULL_PARSING, 0));
    QTest::mouseClick(&table, Qt::LeftButton, {}, CellPoint(TLC_FULL_PARSING, 0));
    EXPECT_EQ(table.GetEditor(), nullptr);
}

// Pins the return values the view relies on. On a name clash AddTask gives 0 for Yes, -1 for
// Cancel and 1 for No, and only No adds the task, which is why the count goes from 2 to 3.
TEST_F(BatchManagerTest, CallsBackAnswerAsTheViewExpects)
{
    AddTasks(2);
    // Rename asked for: nothing added.
    const QVL_TimeLine clash = MakeTask({Source("other.mp4")}, Path("src1.mp4"));
    AnswerBoxes(IDYES);
    EXPECT_EQ(dialog.AddTask(clash), 0);
    AnswerBoxes(IDCANCEL);
    EXPECT_EQ(dialog.AddTask(clash), -1);
    AnswerBoxes(IDNO);
    EXPECT_EQ(dialog.AddTask(clash), 1);
    EXPECT_EQ(dialog.GetTaskCount(), 3);

    // The list now holds three tasks with indices 0 to 2, so 3 and -1 are the nearest values
    // outside it on either side.
    EXPECT_EQ(dialog.ReplaceTask(3, std::make_unique<QVL_TimeLine>(clash), false), -1);
    EXPECT_EQ(dialog.ReplaceTask(-1, std::make_unique<QVL_TimeLine>(clash), false), -1);
    EXPECT_FALSE(dialog.GetTask(3, nullptr));
    EXPECT_EQ(dialog.GetSavedTaskAt(0), -1);  // no save yet

    dialog.SelectTask(1);
    // The first flag keeps the list's own file name and the second saves only the selected tasks.
    // GetSavedTaskAt turns a position in the written file into a list index: position 0 gives task
    // 1, and position 1 is past the end and gives -1.
    ASSERT_EQ(dialog.SaveTaskList(Path("sel.xtl"), true, true), 1);
    EXPECT_EQ(dialog.GetSavedTaskCount(), 1);
    EXPECT_EQ(dialog.GetSavedTaskAt(0), 1);
    EXPECT_EQ(dialog.GetSavedTaskAt(1), -1);
    EXPECT_FALSE(dialog.IsSaved());  // kept name: a run's file, not the list's
    dialog.SelectTask(-1);
    // With nothing selected there is nothing to write, and the result is 0.
    EXPECT_EQ(dialog.SaveTaskList(Path("none.xtl"), true, true), 0);
}

// The new output B.MP4 meets b.mp4, the second clip of the only task: the check looks beyond the
// first clip and ignores case. The user is asked once, and Yes leaves the list as it was.
TEST_F(BatchManagerTest, ClashIsFoundAgainstEveryClipOfEveryTask)
{
    ASSERT_EQ(dialog.AddTask(MakeTask({Source("a.mp4"), Source("b.mp4")}, Path("ab.mp4"))), 1);
    int asked = 0;
    SetModalDialogHook([&](CDialog*) {
        ++asked;
        return IDYES;
    });
    EXPECT_EQ(dialog.AddTask(MakeTask({Source("c.mp4")}, Path("B.MP4"))), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog.GetTaskCount(), 1);
}

// The clash check keeps to the sources the list holds after every change to it.
TEST_F(BatchManagerTest, ClashFollowsTheSourcesAsTheListChanges)
{
    // Tells whether an output name brings up exactly one question. It calls the check directly and
    // adds nothing, so it can be repeated between steps without changing the list. The exempt
    // value is the index of a task whose sources are left out of the comparison; -1 leaves out
    // none.
    const auto asks = [&](const char* output, int exempt = -1) {
        int asked = 0;
        SetModalDialogHook([&](CDialog*) {
            ++asked;
            return IDCANCEL;
        });
        dialog.CheckOutputNameClash(MakeTask({Source("z.mp4")}, Path(output)), exempt);
        // Removed here because the hook refers to the local counter, which ends with this call.
        SetModalDialogHook(nullptr);
        return asked == 1;
    };
    ASSERT_EQ(dialog.AddTask(MakeTask({Source("a.mp4"), Source("b.mp4")}, Path("o1.mp4"))), 1);
    ASSERT_EQ(dialog.AddTask(MakeTask({Source("c.mp4"), Source("a.mp4")}, Path("o2.mp4"))), 1);
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::pair<const char*, bool>> outputs;  // output, asked about
    };
    // The steps build on each other, so their order matters. Both tasks use a.mp4: replacing the
    // first frees b.mp4 but not a.mp4, which the second still holds until it is deleted. The name
    // o1.mp4 is an output and not a source, so it never counts as a clash.
    const Step steps[] = {
        {"added", [] {}, {{"a.mp4", true}, {"B.MP4", true}, {"c.mp4", true}, {"o1.mp4", false}}},
        {"first replaced",
         [&] { ASSERT_EQ(dialog.ReplaceTask(0, std::make_unique<QVL_TimeLine>(MakeTask({Source("d.mp4")}, Path("o1.mp4"))), false), 1); },
         {{"b.mp4", false}, {"a.mp4", true}, {"d.mp4", true}}},
        {"second deleted",
         [&] {
             dialog.SelectTask(1);
             Command(ID_BM_DELETE);
             ASSERT_EQ(dialog.GetTaskCount(), 1);
         },
         {{"a.mp4", false}, {"c.mp4", false}, {"d.mp4", true}}},
        {"saved, cleared and loaded",
         [&] {
             ASSERT_EQ(dialog.SaveTaskList(Path("list.xtl"), false, false), 1);
             dialog.ClearTaskList();
             // Checked between clearing and loading: the cleared list must have forgotten d.mp4,
             // so that the question after the load can only come from the loaded task.
             EXPECT_FALSE(asks("d.mp4"));
             ASSERT_EQ(dialog.LoadTaskList(Path("list.xtl")), S_OK);
         },
         {{"d.mp4", true}, {"a.mp4", false}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // An ASSERT that fails inside a change leaves only that lambda; the outputs of the step
        // are still checked.
        step.change();
        for (const auto& [output, asked] : step.outputs)
            EXPECT_EQ(asks(output), asked) << output;
    }
    // A task's own sources do not clash with its replacement's output.
    EXPECT_FALSE(asks("d.mp4", 0));
}

// A slicing task's edit goes in through the output-name clash check; a slicing task without
// files in its first group has nothing to edit.
TEST_F(BatchManagerTest, ASlicingTaskEditIsCheckedForAClashAndNeedsFiles)
{
    // Takes the task by value and gives back a copy whose first group holds an autosplit task.
    const auto slicing = [](QVL_TimeLine task) {
        task.groups.front().tasks.emplace_back();
        task.groups.front().tasks.front().type = QVL_TASK_AUTOSPLIT;
        return task;
    };
    ASSERT_EQ(dialog.AddTask(slicing(MakeTask({Source("film.mp4")}, Path("film_part.mp4")))), 1);
    ASSERT_EQ(dialog.AddTask(MakeTask({Source("other.mp4")}, Path("other_cut.mp4"))), 1);
    QVL_TimeLine empty = slicing(MakeTask({}, Path("none.mp4")));
    // Clears the tracks but keeps the group, so the task can be added to the list although it has
    // no files.
    empty.groups.front().tracks.clear();
    ASSERT_EQ(dialog.AddTask(empty), 1);
    int edits = 0;
    // Takes the place of the split window. Its edit always sets an output that differs only in
    // case from the source other.mp4 of the second task, so each edit that is made must raise the
    // clash question.
    dialog.SetSlicingTaskEditor([&edits, this](QVL_TimeLine& task) {
        ++edits;
        task.groups.front().output = Path("OTHER.mp4");  // the second task's source
        return true;
    });
    struct Row {
        int answer;
        const char* output;  // the first task's output afterwards
    };
    // The order matters: Cancel and Yes both discard the edit and leave film_part.mp4 for the next
    // row, while No stores the new output and therefore comes last.
    for (const Row& r : {Row {IDCANCEL, "film_part.mp4"}, Row {IDYES, "film_part.mp4"}, Row {IDNO, "OTHER.mp4"}}) {
        SCOPED_TRACE(r.answer);
        int asked = 0;
        SetModalDialogHook([&](CDialog*) {
            ++asked;
            return r.answer;
        });
        dialog.SelectTask(0);
        Command(ID_BM_EDIT);
        EXPECT_EQ(asked, 1);
        const QVL_TimeLine* task = nullptr;
        ASSERT_TRUE(dialog.GetTask(0, &task));
        EXPECT_EQ(task->groups.front().output, Path(QString::fromLatin1(r.output)));
    }
    // One edit for each answer. The task without files, edited next, must leave this count at 3.
    EXPECT_EQ(edits, 3);
    dialog.SelectTask(2);
    Command(ID_BM_EDIT);
    EXPECT_EQ(edits, 3) << "a task without files was handed to the split window";
}

// Rows count from 0 and the list holds 1200 of them, so row 1000 is the limit of SelectTask and
// not the end of the list. A request for 1500 ends at 1000, and -1 clears the selection.
TEST_F(BatchManagerTest, SelectTaskClampsToRowOneThousand)
{
    for (int i = 0; i < 1200; ++i)
        dialog.AddTask(MakeTask({Source("s.mp4")}, QString()));
    dialog.SelectTask(1500);
    EXPECT_EQ(dialog.GetSelectedTaskIndex(), 1000);
    dialog.SelectTask(-1);
    EXPECT_EQ(dialog.GetSelectedTaskIndex(), -1);
}

// While the processing state is 1, every call that would change the list fails with its own
// refusal value: -1 from AddTask and ReplaceTask, E_FAIL from LoadTaskList. State 0 makes the list
// editable and allows starting again.
TEST_F(BatchManagerTest, WhileRunningTheListRefusesChangesAndOnlySavingStays)
{
    AddTasks(2);
    dialog.SelectTask(0);
    dialog.SetProcessingState(1);
    // Drops what the setup above sent, because the test later expects no request at all, menu
    // states included.
    owner.requests.clear();
    EXPECT_EQ(dialog.AddTask(MakeTask({Source("x.mp4")}, QString())), -1);
    EXPECT_EQ(dialog.ReplaceTask(0, std::make_unique<QVL_TimeLine>(), false), -1);
    EXPECT_EQ(dialog.LoadTaskList(Path("any.xtl")), E_FAIL);
    // Saving with the name kept, as is done for a run's file, is refused with 0 during a run,
    // while the menu's own save commands stay enabled.
    EXPECT_EQ(dialog.SaveTaskList(Path("run.xtl"), true, false), 0);
    Gesture([&] {
        Command(ID_BM_START);
        Command(ID_BM_DELETE);
        dialog.TaskList().setFocus();
        QTest::keyClick(&dialog.TaskList(), Qt::Key_Delete);
        QTest::keyClick(&dialog.TaskList(), Qt::Key_Return);
    });
    EXPECT_TRUE(owner.requests.empty());
    EXPECT_EQ(dialog.GetTaskCount(), 2);
    for (UINT id : {ID_BM_SAVE, ID_BM_SAVE_AS, ID_BM_HIDE})
        EXPECT_TRUE(dialog.MenuCommand(id)->isEnabled()) << id;
    for (UINT id : {ID_BM_LOAD, ID_BM_OPEN_IN_EDITOR, ID_BM_ADD, ID_BM_DELETE, ID_BM_START, ID_BM_PREFERENCES})
        EXPECT_FALSE(dialog.MenuCommand(id)->isEnabled()) << id;
    dialog.SetProcessingState(0);
    EXPECT_TRUE(dialog.MenuCommand(ID_BM_START)->isEnabled());
    EXPECT_TRUE(dialog.TaskList().IsEditable());
}

// Deleting rows 2 and 3 of four leaves rows 0 and 1, so the selection falls back to 1, the new
// last row. Emptying the list gives -1.
TEST_F(BatchManagerTest, DeletingTheLastRowsSelectsTheNewLastRow)
{
    AddTasks(4);
    dialog.TaskList().SetSelection({2, 3});
    dialog.TaskList().SetCurSel(3);
    Command(ID_BM_DELETE);
    EXPECT_EQ(dialog.GetTaskCount(), 2);
    EXPECT_EQ(dialog.GetSelectedTaskIndex(), 1);
    dialog.TaskList().SelectAll();
    Command(ID_BM_DELETE);
    EXPECT_EQ(dialog.GetTaskCount(), 0);
    EXPECT_EQ(dialog.GetSelectedTaskIndex(), -1);
}

// ---- Task-list files ----

TEST_F(BatchManagerTest, ListRoundTripKeepsMultiClipTasksAndNonAsciiPaths)
{
    ASSERT_EQ(dialog.AddTask(MakeTask({Source("Ünïcødé 文件.mp4"), Source("b.mp4")}, Path("öut.mp4"))), 1);
    ASSERT_EQ(dialog.AddTask(MakeTask({Source("c.mkv")}, Path("c_cut.mkv"))), 1);
    const QString list = Path("tâches.xtl");
    ASSERT_EQ(dialog.SaveTaskList(list, false, false), 1);
    EXPECT_TRUE(dialog.IsSaved());
    EXPECT_EQ(dialog.GetTaskListFileName(), list);
    std::vector<QVL_TimeLine> expected;
    for (int i = 0; i < 2; ++i) {
        const QVL_TimeLine* t = nullptr;
        dialog.GetTask(i, &t);
        // Copies the task, since GetTask only hands out a pointer to the one the dialog holds.
        expected.push_back(*t);
    }
    // Loads into a second dialog, so that the tasks compared can only have come from the file.
    CTaskListDialog other;
    other.CreateModeless();
    ASSERT_EQ(other.LoadTaskList(list), S_OK);
    ASSERT_EQ(other.GetTaskCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const QVL_TimeLine* t = nullptr;
        other.GetTask(i, &t);
        EXPECT_TRUE(IsEqual(*t, expected[static_cast<size_t>(i)])) << i;
    }
    // A task with several clips shows one source per line in a single cell, joined by a line feed.
    EXPECT_EQ(other.TaskList().GetItemText(TLC_SOURCE, 0), Path("Ünïcødé 文件.mp4") + "\n" + Path("b.mp4"));
    EXPECT_TRUE(other.IsSaved());
    EXPECT_TRUE(other.LogView().GetText(other.LogView().GetCount() - 1).endsWith("Tasks loaded from: " + list));
}

// In the older layout the root is a single timeline whose groups are each a separate job. Three
// groups must become three tasks, each with the group's name as its output.
TEST_F(BatchManagerTest, LegacyGroupListLoadsOneTaskPerGroup)
{
    const QString a = Source("a.avi"), b = Source("b.avi"), c = Source("c.avi");
    QString text = "<timeline>\r\n";
    // Both places marked %1 are filled by the one arg call: a source path ending in a.avi gives a
    // group name ending in a.avi.out.avi.
    for (const QString& s : {a, b, c})
        text += QString("\t<group name=\"%1.out.avi\">\r\n\t\t<track>\r\n\t\t\t<clip src=\"%1\" start=\"0\" stop=\"10000000\"/>\r\n"
                        "\t\t</track>\r\n\t</group>\r\n")
                    .arg(s);
    text += "</timeline>\r\n";
    QFile f(Path("legacy.xtl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();
    ASSERT_TRUE(SUCCEEDED(dialog.LoadTaskList(Path("legacy.xtl"))));
    ASSERT_EQ(dialog.GetTaskCount(), 3);
    EXPECT_EQ(dialog.TaskList().GetItemText(TLC_SOURCE, 2), c);
    EXPECT_EQ(dialog.TaskList().GetItemText(TLC_DEST, 1), b + ".out.avi");
}

TEST_F(BatchManagerTest, FailedSaveIsLoggedAndTheListStaysUnsaved)
{
    AddTasks(1);
    // A folder that cannot be made: its name is taken by a file (permissions do not stop root).
    const QString blocked = Source("taken") + "/list.xtl";
    // A failed save returns 0 and must not take over the file name or mark the list as saved;
    // otherwise the list would seem to be stored in a file that does not exist.
    EXPECT_EQ(dialog.SaveTaskList(blocked, false, false), 0);
    EXPECT_FALSE(dialog.IsSaved());
    EXPECT_TRUE(dialog.GetTaskListFileName().isEmpty());
    const QString last = dialog.LogView().GetText(dialog.LogView().GetCount() - 1);
    EXPECT_TRUE(last.contains("[ERROR]")) << last.toStdString();
    EXPECT_FALSE(QFile::exists(blocked));
}

TEST_F(BatchManagerTest, DamagedFileLeavesTheUnsavedListAsItWas)
{
    AddTasks(2);
    QFile f(Path("broken.xtl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text breaks off inside the group tag, so the file cannot be parsed as XML.
    f.write("<timelines version=\"2\"><timeline><group");
    f.close();
    int boxes = 0;
    SetModalDialogHook([&](CDialog*) {
        ++boxes;
        return IDOK;
    });
    EXPECT_TRUE(FAILED(dialog.LoadTaskList(Path("broken.xtl"))));
    EXPECT_EQ(boxes, 1);
    // The tasks and the rows of the table are counted separately, to see that neither was emptied
    // before the load failed.
    EXPECT_EQ(dialog.GetTaskCount(), 2);
    EXPECT_EQ(dialog.TaskList().GetRowCount(), 2);
    EXPECT_FALSE(dialog.IsSaved());
    EXPECT_TRUE(dialog.LogView().GetText(dialog.LogView().GetCount() - 1).endsWith("[ERROR] : Load failed."));
}

TEST_F(BatchManagerTest, TasksWithMissingSourcesAreMarkedAndLeftOutOfARun)
{
    AddTasks(1);
    // Source makes the file and Path only forms its name, so this task points at a file that is
    // not there.
    ASSERT_EQ(dialog.AddTask(MakeTask({Path("gone.mp4")}, Path("gone_cut.mp4"))), 1);
    AddTasks(1);
    EXPECT_TRUE(dialog.IsTaskUnresolved(1));
    EXPECT_FALSE(dialog.IsTaskUnresolved(0));
    EXPECT_TRUE(dialog.TaskList().GetItemText(TLC_TYPE, 1).contains("\n"));
    // The last argument leaves unresolved tasks out. Of tasks 0, 1 and 2 the middle one is
    // dropped, so position 1 in the file stands for task 2.
    ASSERT_EQ(dialog.SaveTaskList(Path("run.xtl"), true, false, nullptr, true), 1);
    EXPECT_EQ(dialog.GetSavedTaskCount(), 2);
    EXPECT_EQ(dialog.GetSavedTaskAt(1), 2);
    std::vector<QVL_TimeLine> written;
    ASSERT_TRUE(SUCCEEDED(ReadTimelineList(Path("run.xtl"), written)));
    EXPECT_EQ(written.size(), 2u);

    // A source deleted after the task was added is found by the next check.
    QFile::remove(Path("src0.mp4"));
    // Whether a task is unresolved is updated by this call, so deleting the file has to be
    // followed by it.
    dialog.CheckTaskPaths();
    EXPECT_TRUE(dialog.IsTaskUnresolved(0));
}

// ChooseRunTasks must pick the same tasks as a save for a run, without writing a file. It returns
// how many it took, or -1 when nothing is selected or a run is going on. The list holds tasks 0 to
// 3, and task 1 has no source file.
TEST_F(BatchManagerTest, ARunTakesTheTasksASaveForItWouldWrite)
{
    AddTasks(1);
    ASSERT_EQ(dialog.AddTask(MakeTask({Path("gone.mp4")}, Path("gone_cut.mp4"))), 1);
    AddTasks(2);
    const auto saved = [&] {
        std::vector<int> indices;
        // GetSavedTaskAt gives a negative value past the last entry, which ends the loop.
        for (int k = 0; dialog.GetSavedTaskAt(k) >= 0; ++k)
            indices.push_back(dialog.GetSavedTaskAt(k));
        return indices;
    };
    struct Case {
        const char* name;
        std::vector<int> selection;
        bool selectedOnly;
        int chosen;
        std::vector<int> taken;
    };
    // The cases run in order and the last depends on the one before it. Selecting 3 and 1 takes
    // only task 3, as 1 is unresolved; the empty selection after it returns -1 and leaves that
    // choice of task 3 standing.
    const Case cases[] = {
        {"all: the unresolved one stays out", {}, false, 3, {0, 2, 3}},
        {"the selected, the unresolved one among them", {3, 1}, true, 1, {3}},
        {"selected only with nothing selected: the last choice stays", {}, true, -1, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.TaskList().SetSelection(c.selection);
        EXPECT_EQ(dialog.ChooseRunTasks(c.selectedOnly), c.chosen);
        EXPECT_EQ(saved(), c.taken);
        // Skipped for -1, where nothing was chosen and there is no save to compare with.
        if (c.chosen >= 0) {
            ASSERT_EQ(dialog.SaveTaskList(Path("run.xtl"), true, c.selectedOnly, nullptr, true), 1);
            EXPECT_EQ(saved(), c.taken) << "as a save for the run writes them";
        }
    }
    dialog.SetProcessingState(1);
    EXPECT_EQ(dialog.ChooseRunTasks(false), -1);
    dialog.SetProcessingState(0);
}

TEST_F(BatchManagerTest, PathTooLongForAFieldIsRefusedNotCut)
{
    AddTasks(1);
    dialog.SelectTask(0);
    // The name has 1105 characters: the slash, 1100 letters and the four of the extension.
    const QString longPath = "/" + QString(1100, u'a') + ".mp4";
    // Stands in for the file dialog and returns the long path as if the user had picked it.
    SetFileDialogHook([&](const FileDialogRequest&, QStringList& out) {
        out << longPath;
        return SHELL_IDOK;
    });
    int boxes = 0;
    SetModalDialogHook([&](CDialog*) {
        ++boxes;
        return IDOK;
    });
    dialog.TaskList().SendMessage(WM_COMMAND, ID_TL_CHANGE_NAME, 0);
    QCoreApplication::processEvents();
    SetFileDialogHook({});
    // One message must appear and the old output must stay whole; a shortened path would name a
    // different file.
    EXPECT_EQ(boxes, 1);
    const QVL_TimeLine* t = nullptr;
    ASSERT_TRUE(dialog.GetTask(0, &t));
    EXPECT_EQ(t->groups[0].output, Path("out0.mp4"));
}

}  // namespace
