// The history list window worked by mouse and keyboard: what it lists, where the star sits,
// jumps through the history, clearing and closing.
#include <QMenu>
#include <QTest>

#include "workspace/DialogHistoryList.h"
#include "EditingFixture.h"
#include "platform/win/Menu.h"

namespace {

// Ties the history dialog and the editing commands to each other, then drives the dialog with
// mouse and key events. The tests compare the lines listed with the command stack's index and with
// snapshots from FullState. Row 0 is the begin line, which is no edit, so row n stands for stack
// index n: after three edits there are four lines and the star is on row 3.
class HistoryListTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        AttachEditMenu();
        dialog.SetView(cmds.get());
        cmds->SetHistoryList(&dialog);
        ASSERT_TRUE(dialog.CreateModeless());
        cmds->OnHistoryList();
        // Clicks and grabs rely on item positions, so the window has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Three edits: a begin marker, an end marker, an invert.
    void ThreeEdits()
    {
        // The marker commands take no time, so the cursor must be placed before each one.
        ctrl->SetCursorTime(20 * S);
        cmds->OnAddBeginMarker();
        ctrl->SetCursorTime(60 * S);
        cmds->OnAddEndMarker();
        cmds->OnInvertFragments();
    }

    QStringList Lines()
    {
        QStringList out;
        for (int i = 0; i < dialog.List().count(); ++i)
            out << dialog.List().item(i)->text();
        return out;
    }

    // Item rectangles are in viewport coordinates, so the events go to the viewport and not to the
    // list itself. A double click is preceded by a plain click on the same row.
    void ClickRow(int row, bool twice = false)
    {
        QWidget* viewport = dialog.List().viewport();
        const QPoint at = dialog.List().visualItemRect(dialog.List().item(row)).center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    }

    CDialogHistoryList dialog;
};

TEST_F(HistoryListTest, EmptyHistoryShowsTheStarredBegin)
{
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("History Begin*")});
    EXPECT_EQ(dialog.List().currentRow(), 0);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("History List"));
    EXPECT_EQ(dialog.MoveButton().GetWindowText(), QStringLiteral("Move to position"));
}

TEST_F(HistoryListTest, StarFollowsUndoAndSelectsThatLine)
{
    ThreeEdits();
    cmds->OnEditUndo();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("History Begin"), QStringLiteral("Add Begin Marker"),
                                    QStringLiteral("Add End Marker*"), QStringLiteral("Invert Time Line Fragments")}));
    EXPECT_EQ(dialog.List().currentRow(), 2);
}

TEST_F(HistoryListTest, MoveButtonJumpsBackToTheBeginAndDoubleClickForward)
{
    // Taken before any edit, to show that a jump to row 0 undoes all three and not just the last.
    const std::string original = FullState();
    ThreeEdits();
    const std::string done = FullState();

    ClickRow(0);
    QTest::mouseClick(&dialog.MoveButton(), Qt::LeftButton);
    EXPECT_EQ(cmds->CurrentStack().GetIndex(), 0);
    EXPECT_EQ(FullState(), original);
    EXPECT_EQ(Lines().front(), QStringLiteral("History Begin*"));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());

    // From index 0 this redoes three steps at once, which leaves nothing to redo.
    ClickRow(3, true);
    EXPECT_EQ(cmds->CurrentStack().GetIndex(), 3);
    EXPECT_EQ(FullState(), done);
    EXPECT_EQ(Lines().back(), QStringLiteral("Invert Time Line Fragments*"));
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
}

TEST_F(HistoryListTest, KeyboardMovesTheSelectionAndEnterJumps)
{
    ThreeEdits();
    // Key events need the window active and the list focused.
    dialog.activateWindow();
    dialog.List().setFocus();
    // The selection starts on the starred row 3, so two steps up reach row 1; the stack stays at 3
    // until Return.
    QTest::keyClick(&dialog.List(), Qt::Key_Up);
    QTest::keyClick(&dialog.List(), Qt::Key_Up);
    EXPECT_EQ(cmds->CurrentStack().GetIndex(), 3) << "moving the selection alone changes nothing";
    QTest::keyClick(&dialog.List(), Qt::Key_Return);
    EXPECT_EQ(cmds->CurrentStack().GetIndex(), 1);
    EXPECT_EQ(dialog.List().currentRow(), 1);
    EXPECT_TRUE(dialog.List().item(1)->text().endsWith(QLatin1Char('*')));
}

TEST_F(HistoryListTest, ChoosingTheStarredLineChangesNothing)
{
    ThreeEdits();
    const std::string done = FullState();
    // Both ways of jumping are tried on the row that is already current.
    ClickRow(3, true);
    QTest::mouseClick(&dialog.MoveButton(), Qt::LeftButton);
    EXPECT_EQ(cmds->CurrentStack().GetIndex(), 3);
    EXPECT_EQ(FullState(), done);
}

TEST_F(HistoryListTest, ClearHistoryLeavesTheBeginAndGraysBoth)
{
    ThreeEdits();
    // One undo leaves the stack at 2 of 3, with steps on both sides, so clearing has to remove the
    // undo and the redo part alike.
    cmds->OnEditUndo();
    QTest::mouseClick(&dialog.ClearButton(), Qt::LeftButton);
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("History Begin*")});
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(cmds->CurrentStack().GetCount(), 0);
}

TEST_F(HistoryListTest, RefreshShowsTheCurrentItemAndEscapeCloses)
{
    ThreeEdits();
    // The edits belong to item 0; item 5 has none, so its list is the begin line alone.
    cmds->SetCurrentItem(5);
    cmds->OnHistoryList();
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("History Begin*")});
    cmds->SetCurrentItem(0);
    dialog.SetStack(&cmds->CurrentStack());
    QTest::mouseClick(&dialog.RefreshButton(), Qt::LeftButton);
    // The begin line and the three edits of item 0.
    EXPECT_EQ(Lines().size(), 4);
    dialog.activateWindow();
    dialog.List().setFocus();
    QTest::keyClick(&dialog.List(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(HistoryListTest, TheStarredLineIsDrawnHighlighted)
{
    ThreeEdits();
    // Moves the star to row 2, leaving row 1 as the plain row to compare.
    cmds->OnEditUndo();
    const QImage shot = dialog.grab().toImage();
    const QRect row = dialog.List().visualItemRect(dialog.List().item(2));
    // The sample is taken three quarters along the row at mid height, then mapped from the
    // viewport to the dialog, because the picture is of the whole dialog.
    const QPoint inList = dialog.List().viewport()->mapTo(&dialog, row.topLeft() + QPoint(row.width() * 3 / 4, row.height() / 2));
    const QRect other = dialog.List().visualItemRect(dialog.List().item(1));
    const QPoint plain = dialog.List().viewport()->mapTo(&dialog, other.topLeft() + QPoint(other.width() * 3 / 4, other.height() / 2));
    // The style may shade the highlight a little.
    auto near = [](QColor a, QColor b) {
        // Each channel may differ by up to 15, so a red of 251 accepts 236 and above.
        return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 && std::abs(a.blue() - b.blue()) < 16;
    };
    EXPECT_TRUE(near(shot.pixelColor(inList), QColor(0xfb, 0xa4, 0x32))) << shot.pixelColor(inList).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(plain), QColor(0x23, 0x23, 0x23))) << shot.pixelColor(plain).name().toStdString();
}

} // namespace
