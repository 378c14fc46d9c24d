/*
 * Drives a CMultilineList with Qt events and direct calls, then reads back its selection, row
 * heights, scroll offsets, cell text and painted pixels. The fixture puts a fresh list inside a
 * RecordingWnd for each test, and the messages recorded there show which actions the parent hears
 * of. Tests give the table its size first, because click points and sampled pixels are worked out
 * from GetCellRect and DataArea. Tests that check notifications run processEvents and clear the
 * log before the action, then run processEvents again before reading it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "ControlTestUtil.h"
#include "controls/MultilineList.h"

namespace {

// Takes pt in the widget's own coordinates. sendEvent delivers at once, so the press and release
// handlers have run when this returns. The release carries Qt::NoButton as its held buttons, since
// the left one is already up by then.
void Click(QWidget* w, QPoint pt, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pt), QPointF(w->mapToGlobal(pt)), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pt), QPointF(w->mapToGlobal(pt)), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
}

struct ListFixture : public ::testing::Test {
    RecordingWnd dialog;
    CMultilineList* list = nullptr;

    void SetUp() override
    {
        dialog.resize(420, 320);
        list = new CMultilineList(&dialog);
        // This ID comes back in the low word of the WM_COMMAND wParam that the click test checks.
        list->SetDlgCtrlID(77);
        list->setGeometry(10, 10, 320, 240);
        dialog.show();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    // Each text names its original row and column, so "r2c0" still tells where a cell came from
    // after rows have moved. SetItemText takes the column first, then the row.
    void Fill(int columns, int rows)
    {
        list->SetTableSize(columns, rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                list->SetItemText(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
    }
    // Uses the cell in column 0 as it is laid out at the time of the call, so ask for the point
    // after the last change to the table.
    QPoint RowPoint(int row)
    {
        QRect r;
        list->GetCellRect(0, row, &r);
        return r.center();
    }
    std::vector<int> Sel() const { return list->GetSelection(); }
};

TEST_F(ListFixture, EmptyListPaintsAWhiteGridFromTheTop)
{
    list->SetTableSize(2, 0);
    const QImage img = list->grab().toImage();
    const QRect data = list->DataArea();
    EXPECT_EQ(data.top(), list->Header().height());
    EXPECT_EQ(img.pixelColor(data.left() + 5, data.top() + 5), QColor(Qt::white));
    // Placeholder rows draw horizontal grid lines all the way down.
    int lines = 0;
    for (int y = data.top(); y <= data.bottom(); ++y)
        lines += img.pixelColor(data.left() + 50, y) == QColor(0xF0, 0xF0, 0xF0) ? 1 : 0;
    // Asks for more than one grid line per 30 pixels: a data area 210 high needs at least 8.
    EXPECT_GT(lines, data.height() / 30);
}

TEST_F(ListFixture, LineBreaksMakeRowsTaller)
{
    Fill(2, 3);
    const int one = list->GetRowHeight(0);
    list->SetItemText(1, 1, "a\nb\nc");
    // A row is 5 fixed pixels plus its lines. If one line gives 21, a line is 16 high and three
    // lines give 5 + 48 = 53.
    const int lineHeight = one - 5;
    EXPECT_EQ(list->GetRowHeight(1), 5 + 3 * lineHeight);
    EXPECT_EQ(list->GetRowHeight(2), one);
}

TEST_F(ListFixture, ClicksSelectRangesAndToggles)
{
    Fill(2, 10);
    Click(list, RowPoint(2));
    Click(list, RowPoint(5), Qt::ShiftModifier);
    EXPECT_EQ(Sel(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(list->GetCurSel(), 5);
    // The range starts at the current row 5, not at row 2 where the first click fell, and is
    // listed from there towards the clicked row.
    Click(list, RowPoint(3), Qt::ShiftModifier);
    EXPECT_EQ(Sel(), (std::vector<int>{5, 4, 3}));
    // Ctrl on a selected row takes it out and keeps the order of the rest; on an unselected row,
    // as with 8 below, it adds the row at the end.
    Click(list, RowPoint(4), Qt::ControlModifier);
    EXPECT_EQ(Sel(), (std::vector<int>{5, 3}));
    Click(list, RowPoint(8), Qt::ControlModifier);
    EXPECT_EQ(Sel(), (std::vector<int>{5, 3, 8}));
    // Delivers what the earlier clicks may have queued, so that clearing the log leaves only the
    // next click to count.
    QCoreApplication::processEvents();
    dialog.messages.clear();
    // Below the last row: nothing selected, no focus, and the parent still hears of it.
    list->SetTableSize(2, 3);
    Click(list, QPoint(20, list->DataArea().bottom() - 5));
    EXPECT_TRUE(Sel().empty());
    EXPECT_EQ(list->GetCurSel(), -1);
    QCoreApplication::processEvents();
    const auto notes = dialog.Of(WM_COMMAND);
    ASSERT_EQ(notes.size(), 1u);
    // The low word is the control ID and the high word the notification code.
    EXPECT_EQ(notes[0].wParam, MAKEWPARAM(77, 1));
}

TEST_F(ListFixture, ArrowKeysMoveTheFocusWithoutNotifying)
{
    Fill(2, 4);
    list->setFocus();
    Click(list, RowPoint(1));
    QCoreApplication::processEvents();
    dialog.messages.clear();
    // From row 1 the three presses go to 2, then 3, and the last one stays on 3 because the table
    // has four rows.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->GetCurSel(), 3);
    EXPECT_EQ(Sel(), std::vector<int>{3});
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->GetCurSel(), 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.Of(WM_COMMAND).empty());
    QTest::keyPress(list, Qt::Key_Control);
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyRelease(list, Qt::Key_Control);
    EXPECT_EQ(Sel(), (std::vector<int>{0, 1, 2, 3}));
    // Up had left the current row at 2, so selecting everything also moves it to the last row.
    EXPECT_EQ(list->GetCurSel(), 3);
}

TEST_F(ListFixture, DeleteRowAndShrinkingTheTable)
{
    Fill(3, 5);
    list->SetItemData(4, &dialog);
    Click(list, RowPoint(4));
    list->DeleteRow(4);
    EXPECT_EQ(list->GetRowCount(), 4);
    // The deleted row was both current and last, so the selection passes to the new last row.
    EXPECT_EQ(list->GetCurSel(), 3);
    EXPECT_EQ(Sel(), std::vector<int>{3});
    list->DeleteRow(1);
    EXPECT_EQ(list->GetItemText(0, 1), "r2c0");
    // A row past the end is ignored and the count stays at 3.
    list->DeleteRow(9);
    EXPECT_EQ(list->GetRowCount(), 3);
    list->SetTableSize(1, 3);
    // A cell outside the table reads as a single space, not as an empty string.
    EXPECT_EQ(list->GetItemText(2, 0), " ");
    EXPECT_EQ(list->GetItemText(0, 0), "r0c0");
    // A cell set past the table outlives no change of its size, a growing one included.
    list->SetItemText(0, 7, QStringLiteral("far"));
    list->SetItemText(4, 1, QStringLiteral("wide"));
    // This step drops both stray cells. The next one makes the table large enough to contain their
    // positions, which shows that they are gone and not merely out of range.
    list->SetTableSize(1, 5);
    list->SetTableSize(5, 8);
    EXPECT_EQ(list->GetItemText(0, 7), " ");
    EXPECT_EQ(list->GetItemText(4, 1), " ");
    EXPECT_EQ(list->GetItemText(0, 2), "r3c0");
}

TEST_F(ListFixture, WheelScrollsByTheTopRowAndStopsWhenTheRestFits)
{
    Fill(2, 40);
    const int rowHeight = list->GetRowHeight(0);
    const int page = list->DataArea().height();
    QWheelEvent down(QPointF(20, 50), list->mapToGlobal(QPointF(20, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &down);
    EXPECT_EQ(list->GetVerticalOffset(), rowHeight);
    // Far more notches than there are rows, so the offset must stop by itself.
    for (int i = 0; i < 100; ++i)
        QApplication::sendEvent(list, &down);
    const int total = 40 * rowHeight;
    // Together the two checks pin the offset to the first whole row from which the rest fits. With
    // rows of 20 and a page of 210, the total is 800 and the offset 600: 810 reaches the end,
    // while 790, one row earlier, does not.
    EXPECT_GE(list->GetVerticalOffset() + page, total);
    EXPECT_LT(list->GetVerticalOffset() + page - rowHeight, total);
    EXPECT_TRUE(list->VerticalBar()->isVisible());
}

TEST_F(ListFixture, HorizontalScrollingInSteps)
{
    list->SetTableSize(10, 3);
    list->resize(300 + CScrollBar::Thickness(), 240);
    // Make the data area exactly 300 wide.
    list->resize(list->width() + (300 - list->DataArea().width()), 240);
    ASSERT_EQ(list->DataArea().width(), 300);
    for (int i = 0; i < 40; ++i)
        list->OnHScroll(SB_LINERIGHT, 0, nullptr);
    // Ten columns at the default width of 100 make 1000, less the 300 on view.
    EXPECT_EQ(list->GetHorizontalOffset(), 700);
    list->OnHScroll(SB_THUMBPOSITION, 500, nullptr);
    list->OnHScroll(SB_PAGERIGHT, 0, nullptr);
    EXPECT_EQ(list->GetHorizontalOffset(), 700);
    // Three pages have to cover 700: steps of 300 would give 400, 100 and then 0.
    list->OnHScroll(SB_PAGELEFT, 0, nullptr);
    list->OnHScroll(SB_PAGELEFT, 0, nullptr);
    list->OnHScroll(SB_PAGELEFT, 0, nullptr);
    EXPECT_EQ(list->GetHorizontalOffset(), 0);
}

TEST_F(ListFixture, HeaderDragResizesTheColumnAndMeasuresAgain)
{
    Fill(2, 3);
    list->SetItemText(1, 0, "a long text that wraps nowhere");
    CHeaderCtrl& header = list->Header();
    // The right edge of column 0 at its default width of 100, where a drag takes hold.
    const QPoint edge(100, header.height() / 2);
    Press(&header, edge);
    Move(&header, edge + QPoint(60, 0), Qt::LeftButton);
    HDITEM item;
    header.GetItem(0, &item);
    // Read before the button is released, so the width must follow the drag as it happens: 100 +
    // 60.
    EXPECT_EQ(item.cxy, 160);
    QRect cell;
    list->GetCellRect(1, 0, &cell);
    EXPECT_EQ(cell.left(), list->DataArea().left() + 160);
    Release(&header, edge + QPoint(60, 0));
    list->SetColumnWidth(0, 40);
    list->GetCellRect(1, 0, &cell);
    EXPECT_EQ(cell.left(), list->DataArea().left() + 40);
}

TEST_F(ListFixture, EnsureVisibleScrollsTheRowIn)
{
    Fill(2, 50);
    const int h = list->GetRowHeight(0);
    list->EnsureVisible(40);
    // Scrolls only until the bottom of row 40, at 41 * h, meets the bottom of the data area. The
    // offset need not be a multiple of the row height here.
    EXPECT_EQ(list->GetVerticalOffset(), 41 * h - list->DataArea().height());
    list->EnsureVisible(3);
    EXPECT_EQ(list->GetVerticalOffset(), 3 * h);
    // Row 4 is already in full view below row 3, so nothing moves.
    list->EnsureVisible(4);
    EXPECT_EQ(list->GetVerticalOffset(), 3 * h);
}

TEST_F(ListFixture, SelectedRowsPaintBlue)
{
    Fill(2, 3);
    Click(list, RowPoint(1));
    const QImage img = list->grab().toImage();
    QRect cell;
    list->GetCellRect(1, 1, &cell);
    // The click was in column 0 and the sample is from column 1, so the whole row must be filled.
    // The point near the corner keeps clear of the text.
    EXPECT_EQ(img.pixelColor(cell.right() - 3, cell.top() + 3), QColor(0x00, 0x66, 0xCC));
    list->GetCellRect(1, 0, &cell);
    EXPECT_EQ(img.pixelColor(cell.right() - 3, cell.top() + 3), QColor(Qt::white));
}

// A line wider than its cell is cut at the cell's edge, neither wrapped nor shortened: two
// paths that differ only past the cell's width look the same, and the cell shows what the same
// line shows in a cell wide enough for it, up to the edge.
TEST_F(ListFixture, ALineTooLongForItsCellIsCutAtItsEdge)
{
    list->setGeometry(0, 0, 420, 240);
    list->SetTableSize(3, 1);
    list->SetColumnWidth(0, 120);
    list->SetColumnWidth(1, 120);
    // Starts at 240 in a list 420 wide, so the 120 pixels compared below are on view.
    list->SetColumnWidth(2, 2000);
    // The paths share their first 72 characters, which run well past a 120 pixel cell.
    const QString start = QStringLiteral("/home/user/") + QString(60, QLatin1Char('a')) + QLatin1Char('/');
    list->SetItemText(0, 0, start + QStringLiteral("first.mp4"));
    list->SetItemText(1, 0, start + QStringLiteral("other.mkv"));
    list->SetItemText(2, 0, start + QStringLiteral("first.mp4"));
    const QImage img = list->grab().toImage();
    QRect first, second, wide;
    list->GetCellRect(0, 0, &first);
    list->GetCellRect(1, 0, &second);
    list->GetCellRect(2, 0, &wide);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_EQ(first.height(), wide.height()) << "one line high, not wrapped";
    // Leaves out the cell's outermost pixels, so only its inside is compared.
    const QRect inside = first.adjusted(1, 1, -2, -1);
    EXPECT_EQ(img.copy(inside), img.copy(second.adjusted(1, 1, -2, -1)));
    EXPECT_EQ(img.copy(inside), img.copy(inside.translated(wide.left() - first.left(), 0)));
}

} // namespace
