/*
 * Tests how the skinned lists shorten text, move rows by dragging, report to their owner and
 * paint. The report-list tests share a fixture that fills the list with numbered rows, sends it
 * mouse events and counts the messages recorded by the owner window. Each row carries its original
 * number in both columns and in its item data, so a moved row can still be recognised. The
 * list-box tests stand on their own and check pixels or the order of entries.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTest>

#include "ControlTestUtil.h"
#include "controls/SkinListCtrl.h"
#include "resources/BitmapResourcesEdits.h"

namespace {

TEST(Ellipsis, ShortensPathsAsTheModeSays)
{
    const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString path = QStringLiteral("C:\\films\\holiday.mp4");
    // Half the full width, so something must be cut in each shortening mode.
    const int width = fm.horizontalAdvance(path) / 2;
    // Mode 1 cuts at the start: three dots, then the unchanged end of the path, which mid(3) picks
    // out.
    const QString start = EllipsizeText(path, 1, width, fm);
    EXPECT_TRUE(start.startsWith("...")) << start.toStdString();
    EXPECT_TRUE(path.endsWith(start.mid(3))) << start.toStdString();
    EXPECT_LE(fm.horizontalAdvance(start), width);
    const QString end = EllipsizeText(path, 2, width, fm);
    EXPECT_TRUE(end.endsWith("...")) << end.toStdString();
    EXPECT_TRUE(path.startsWith(end.chopped(3))) << end.toStdString();
    // Mode 6 cuts at the end but keeps the extension, so the last six characters are the dots and
    // "mp4" and the rest is the start of the path.
    const QString ext = EllipsizeText(path, 6, width, fm);
    EXPECT_TRUE(ext.endsWith("...mp4")) << ext.toStdString();
    EXPECT_TRUE(path.startsWith(ext.chopped(6))) << ext.toStdString();
    // Cutting at the start keeps the extension once.
    const QString startExt = EllipsizeText(path, 5, width, fm);
    EXPECT_EQ(startExt.count("mp4"), 1) << startExt.toStdString();
    // Mode 0 returns the text whole even where it does not fit.
    EXPECT_EQ(EllipsizeText(path, 0, 5, fm), path);
    EXPECT_EQ(EllipsizeText(path, 2, 100000, fm), path);
    // Texts shorter than the dots, and cells with no room at all, end with what is left.
    for (int mode : {1, 2, 4, 5, 6}) {
        EXPECT_EQ(EllipsizeText("ab", mode, 1, fm), "...") << mode;
        const QString none = EllipsizeText(path, mode, 0, fm);
        EXPECT_TRUE(none == "..." || none == "...mp4") << mode << " " << none.toStdString();
    }
}

struct ReportList : public ::testing::Test {
    RecordingWnd owner;
    // Owned by the owner window through Qt, which deletes it.
    CSkinListCtrl* list = nullptr;

    void SetUp() override
    {
        owner.resize(400, 300);
        list = new CSkinListCtrl(&owner);
        list->setGeometry(10, 10, 300, 220);
        list->SetRowHeight(20);
        list->InsertColumn(0, "Name", 150);
        list->InsertColumn(1, "Size", 100);
        list->SetBackgroundBitmap(static_cast<int>(IDB_LIST_EMPTY));
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    void Fill(int rows)
    {
        for (int i = 0; i < rows; ++i) {
            list->InsertItem(i, QStringLiteral("row %1").arg(i), static_cast<uintptr_t>(100 + i));
            list->SetItemText(i, 1, QString::number(i));
        }
        // Delivers what the inserts have queued before clearing, so a test counts its own messages
        // and not those of the filling.
        QCoreApplication::processEvents();
        owner.messages.clear();
    }
    // Follows the current scroll position, so ask again after scrolling instead of keeping the
    // point.
    QPoint Row(int i) { return list->GetItemRect(i).center(); }
    // `b` is the button that caused the event and `bs` those held afterwards. A move therefore has
    // no `b`, and a release no longer has the button in `bs`.
    void MouseAt(QEvent::Type type, QPoint pt, Qt::MouseButton b, Qt::MouseButtons bs, Qt::KeyboardModifiers mods = {})
    {
        QMouseEvent e(type, QPointF(pt), QPointF(list->mapToGlobal(pt)), b, bs, mods);
        QApplication::sendEvent(list, &e);
    }
    void Click(int row, Qt::KeyboardModifiers mods = {})
    {
        MouseAt(QEvent::MouseButtonPress, Row(row), Qt::LeftButton, Qt::LeftButton, mods);
        MouseAt(QEvent::MouseButtonRelease, Row(row), Qt::LeftButton, Qt::NoButton, mods);
    }
    void Drag(int from, QPoint to)
    {
        MouseAt(QEvent::MouseButtonPress, Row(from), Qt::LeftButton, Qt::LeftButton);
        // Six pixels are enough to start a drag, and from the centre of a 20-pixel row they stay
        // inside that row.
        MouseAt(QEvent::MouseMove, Row(from) + QPoint(0, 6), Qt::NoButton, Qt::LeftButton);
        MouseAt(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        MouseAt(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // Counts since the log was last cleared and does not clear it, so a second call includes what
    // the first one saw.
    int OwnerCodes(WPARAM code)
    {
        QCoreApplication::processEvents();
        int n = 0;
        for (const Msg& m : owner.Of(SkinListCtrlMessage()))
            n += m.wParam == code ? 1 : 0;
        return n;
    }
    std::vector<int> Selected()
    {
        std::vector<int> out;
        list->GetSelectedItems(&out);
        return out;
    }
};

TEST_F(ReportList, DraggingSelectedRowsMovesThemAndTellsTheOwner)
{
    Fill(10);
    Click(2);
    Click(3, Qt::ControlModifier);
    ASSERT_EQ(Selected(), (std::vector<int>{2, 3}));
    // The press lands on a row that is already selected and must leave the selection alone, or a
    // single row would move. Taking out rows 2 and 3 puts row 7 at index 5; the pair goes behind
    // it, to 6 and 7, and row 4 moves up to 2.
    Drag(3, Row(7));
    EXPECT_FALSE(list->IsDragging());
    EXPECT_EQ(list->GetItemText(6, 0), "row 2");
    EXPECT_EQ(list->GetItemText(7, 0), "row 3");
    EXPECT_EQ(list->GetItemText(7, 1), "3");
    EXPECT_EQ(list->GetItemData(6), 102u);
    EXPECT_EQ(list->GetItemText(2, 0), "row 4");
    EXPECT_EQ(list->GetItemCount(), 10);
    // The selection goes along with the moved rows.
    EXPECT_EQ(Selected(), (std::vector<int>{6, 7}));
    // One message for the whole drop, however many rows it moves.
    EXPECT_EQ(OwnerCodes(SKINLIST_ROWS_MOVED), 1);
}

TEST_F(ReportList, DropsOnTheDraggedRowsOrOutsideChangeNothing)
{
    Fill(10);
    Click(2);
    Click(3, Qt::ControlModifier);
    // First a drop on a row that is itself being dragged, then one 40 pixels below the list; the
    // order must survive both.
    Drag(3, Row(2));
    Drag(2, QPoint(150, list->height() + 40));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(list->GetItemText(i, 0), QStringLiteral("row %1").arg(i));
    EXPECT_EQ(OwnerCodes(SKINLIST_ROWS_MOVED), 0);
}

TEST_F(ReportList, HoldingBelowTheListScrollsItDown)
{
    // Far more rows than the 220-pixel list can show, so there is room to scroll.
    Fill(60);
    Click(1);
    MouseAt(QEvent::MouseButtonPress, Row(1), Qt::LeftButton, Qt::LeftButton);
    MouseAt(QEvent::MouseMove, Row(1) + QPoint(0, 6), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(list->IsDragging());
    MouseAt(QEvent::MouseMove, QPoint(50, list->height() - 1 + 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(list->HasTimer(1));
    const int top = list->GetTopIndex();
    // The timer message is sent by hand, so the test need not wait. The scroll grows with the
    // distance: 40 pixels below the list with rows of 20 gives two rows per tick.
    list->SendMessage(WM_TIMER, 1);
    EXPECT_EQ(list->GetTopIndex(), top + 40 / 20);
    // Back inside the list the scrolling ends while the drag goes on; the release outside then
    // ends the drag as well.
    MouseAt(QEvent::MouseMove, Row(2), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(list->HasTimer(1));
    MouseAt(QEvent::MouseButtonRelease, QPoint(-50, -50), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(list->IsDragging());
}

TEST_F(ReportList, EmptyListShowsItsPictureAndOwnerHearsRowChanges)
{
    Fill(1);
    EXPECT_TRUE(list->GetBkImage().isNull());
    list->DeleteItem(0);
    EXPECT_FALSE(list->GetBkImage().isNull());
    const QImage img = list->grab().toImage();
    // Searches for one pixel of the grey 0xC8, since the exact place of the picture does not
    // matter here.
    bool picture = false;
    for (int y = 0; y < img.height() && !picture; ++y)
        for (int x = 0; x < img.width() && !picture; ++x)
            picture = img.pixelColor(x, y) == QColor(0xC8, 0xC8, 0xC8);
    EXPECT_TRUE(picture);
    list->InsertItem(0, "again");
    EXPECT_TRUE(list->GetBkImage().isNull());
    // One message for the deleted row and one for the inserted row.
    EXPECT_EQ(OwnerCodes(SKINLIST_ROWS_CHANGED), 2);
    list->DeleteAllRows();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_FALSE(list->GetBkImage().isNull());
}

TEST_F(ReportList, SelectionNotificationsAndSettings)
{
    Fill(5);
    // 3 and 7 are refused, and 6 is accepted and read back.
    EXPECT_FALSE(list->SetEllipsisMode(3));
    EXPECT_FALSE(list->SetEllipsisMode(7));
    EXPECT_TRUE(list->SetEllipsisMode(6));
    EXPECT_EQ(list->GetEllipsisMode(), 6);
    list->SelectItem(4, 1, true);
    EXPECT_EQ(Selected(), std::vector<int>{4});
    // Moves the focus to row 2 without selecting it: row 4 stays the one selected row.
    list->SelectItem(2, 0, false);
    EXPECT_EQ(list->CountSelectedItems(), 1);
    EXPECT_TRUE(list->GetItemState(2, LVIS_FOCUSED));
    // There are five rows, so this index matches none and the selection stays as it was.
    list->SelectItem(99, 1, true);
    EXPECT_EQ(Selected(), std::vector<int>{4});
    EXPECT_GT(OwnerCodes(SKINLIST_ITEM_CHANGED), 0);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    const auto keys = owner.Of(SkinListCtrlMessage());
    // The owner gets the released key's code in lParam; the search allows for other messages in
    // the log.
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const Msg& m) { return m.wParam == SKINLIST_KEYUP && m.lParam == VK_DELETE; }));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, Row(1), list->mapToGlobal(Row(1)));
    QApplication::sendEvent(list, &menu);
    EXPECT_EQ(OwnerCodes(SKINLIST_CONTEXTMENU), 1);
    // Copies the texts of row 0 over those of row 3, in both columns.
    list->CopyRowTexts(0, 3);
    EXPECT_EQ(list->GetItemText(3, 0), "row 0");
    EXPECT_EQ(list->GetItemText(3, 1), "0");
}

TEST_F(ReportList, PaintsSelectedAndStripedRows)
{
    Fill(4);
    list->SetStripedRows(true);
    // Odd goes by the zero-based index, so row 1 takes this colour and row 0 stays white.
    list->SetOddRowColor(0x00FF00);
    list->SelectItem(2, 1, true);
    const QImage img = list->grab().toImage();
    // The columns end at 150 + 100 = 250, so x 280 lies clear of any cell text and shows the plain
    // row colour.
    EXPECT_EQ(img.pixelColor(280, Row(0).y()), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(280, Row(1).y()), QColor(0, 0xFF, 0));
    EXPECT_EQ(img.pixelColor(280, Row(2).y()), QColor(0x8B, 0xB0, 0xE5));
}

TEST(SkinListBox, PaintsRowsWithFramesAndSelection)
{
    CWnd parent;
    CSkinListBox box;
    ASSERT_TRUE(box.CreateList(LBS_NOTIFY | LBS_OWNERDRAWFIXED, QRect(0, 0, 120, 100), &parent, 3));
    box.SetItemHeight(20);
    box.SetAlternateRows(true);
    // Colour of the normal, the alternate and the selected row, as COLORREF with red in the low
    // byte: 0xE5B08B is the RGB colour 8B B0 E5 expected below.
    box.SetColors(0xFFFFFF, 0xEEEEEE, 0xE5B08B);
    for (const char* t : {"a", "b", "c"})
        box.AddString(QString::fromLatin1(t));
    box.SetCurSel(2);
    const QImage img = box.grab().toImage();
    // With rows 20 high, y 10, 30 and 50 are the middles of rows 0, 1 and 2; x 100 is well to the
    // right of the one-letter texts.
    EXPECT_EQ(img.pixelColor(100, 10), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(100, 30), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(img.pixelColor(100, 50), QColor(0x8B, 0xB0, 0xE5));
}

} // namespace

namespace {

// A text too long for its row stops the text margin short of the row's right edge, as it
// starts that far from its left edge.
TEST(SkinListBox, ALongEntryKeepsTheTextMarginOnBothSides)
{
    CWnd parent;
    CSkinListBox box;
    ASSERT_TRUE(box.CreateList(LBS_NOTIFY | LBS_OWNERDRAWFIXED, QRect(0, 0, 120, 100), &parent, 3));
    box.SetItemHeight(20);
    box.SetColors(0xFFFFFF, 0xFFFFFF, 0xE5B08B);
    // Forty wide letters cannot fit into 120 pixels, so the text has to be cut at the right
    // margin.
    box.AddString(QString(40, QLatin1Char('W')));
    const QImage img = box.grab().toImage();
    // The contents rectangle leaves out any frame, so the margin is measured from the row's own
    // edge.
    const int right = box.contentsRect().right();
    // Ends up as the rightmost dark column in the first row. The background is white, so dark
    // means text.
    int inked = 0;
    for (int x = 0; x <= right; ++x)
        for (int y = 3; y < 17; ++y)
            if (img.pixelColor(x, y).lightness() < 128) {
                inked = std::max(inked, x);
                EXPECT_GE(x, 16) << "inside the left margin";
            }
    // Without this check an empty row would pass the margin test below.
    EXPECT_GT(inked, 0) << "no text drawn";
    // With a right edge at 119, text may reach column 104, which leaves 15 columns clear.
    EXPECT_LE(inked, right - 16 + 1) << "into the right margin";
}

TEST(SkinListBox, SortedListsOrderTheirEntries)
{
    CWnd parent;
    CListBox sorted;
    // LBS_SORT places each string as it is added, so "pear", added first, ends up last.
    ASSERT_TRUE(sorted.CreateList(LBS_SORT | LBS_HASSTRINGS, QRect(0, 0, 100, 100), &parent, 1));
    for (const char* t : {"pear", "Apple", "fig"})
        sorted.AddString(QString::fromLatin1(t));
    EXPECT_EQ(sorted.GetText(0), "Apple");
    EXPECT_EQ(sorted.GetText(1), "fig");
    EXPECT_EQ(sorted.GetText(2), "pear");
    // Unsorted lists keep the order of adding.
    CListBox plain;
    ASSERT_TRUE(plain.CreateList(LBS_HASSTRINGS, QRect(0, 0, 100, 100), &parent, 3));
    for (const char* t : {"pear", "Apple"})
        plain.AddString(QString::fromLatin1(t));
    EXPECT_EQ(plain.GetText(0), "pear");
}

} // namespace
