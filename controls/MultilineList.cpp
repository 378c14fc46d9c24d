/*
 * Shows a scrollable table whose rows are as tall as their tallest cell. Cells are kept in a map
 * ordered by column, then row, and row heights in a cache beside their running total. A change
 * drops the heights it affects, Measure fills them in again, and UpdateScrollBars then brings
 * header and bars in line; that order matters, since the bars take their range from the total.
 * Painting, hit tests and scrolling all work from the same heights and the two scroll offsets. The
 * focus row and the set of selected rows are separate state.
 */
#include "MultilineList.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <limits>

#include "platform/win/Keys.h"

namespace {
// Pixels per horizontal line step; vertical line steps follow the row heights instead.
constexpr int kLineStep = 25;
// Rows are painted up to this index even without data, so a short table still shows an empty grid.
constexpr int kMinPaintedRows = 100;
}

CMultilineList::CMultilineList(QWidget* parent) : CWnd(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // With a parent the list is set up at once; otherwise OnCreate does it. The m_bSetUp flag
    // makes a second call harmless to the header and bars.
    if (parent)
        SetUp();
}

CMultilineList::~CMultilineList() = default;

int CMultilineList::OnCreate()
{
    SetUp();
    return 0;
}

void CMultilineList::SetUp()
{
    if (m_bSetUp)
        return;
    m_bSetUp = true;
    const QFont parentFont = parentWidget() ? parentWidget()->font() : font();
    m_cellFont = parentFont;
    m_headerFont = parentFont;
    m_header.setParent(this);
    // OnNotify recognises the header's messages by this id, so the two numbers must stay equal.
    m_header.SetDlgCtrlID(101);
    m_header.setFont(m_headerFont);
    m_pVBar = CreateListScrollBar(this, true, 102);
    m_pHBar = CreateListScrollBar(this, false, 103);
    m_header.show();
    m_pVBar->hide();
    m_pHBar->hide();
    m_pVBar->setEnabled(false);
    m_pHBar->setEnabled(false);
    // Comes last, as Layout uses the header and both bars.
    Layout();
}

void CMultilineList::SetColors(const MultilineListColors& colors)
{
    m_colors = colors;
    m_header.SetColors(colors.headerBackground, colors.headerText, colors.headerLine);
    update();
}

// A column nobody has set yields a default one, by value. Setters therefore change the copy and
// store it back.
CMultilineList::Column CMultilineList::ColumnAt(int column) const
{
    const auto it = m_columns.find(column);
    return it == m_columns.end() ? Column{} : it->second;
}

int CMultilineList::ColumnsWidth() const
{
    int w = 0;
    for (int c = 0; c < m_nCols; ++c)
        w += ColumnAt(c).width;
    return w;
}

int CMultilineList::RowsHeight() const
{
    // Kept up to date with each change of m_heights, so the sum need not be taken again; code that
    // alters a height must alter this total too.
    return m_nTotalHeight;
}

void CMultilineList::ClearHeights()
{
    // Zero marks a row as not measured. With all rows marked, the list of single dirty rows has no
    // more use.
    std::fill(m_heights.begin(), m_heights.end(), 0);
    m_nTotalHeight = 0;
    m_dirtyRows.clear();
    m_bAllDirty = true;
}

void CMultilineList::DropHeight(int row)
{
    // SetItemText may pass a row outside the table, which has no height to drop.
    if (row < 0 || row >= m_nRows)
        return;
    m_nTotalHeight -= m_heights[static_cast<size_t>(row)];
    m_heights[static_cast<size_t>(row)] = 0;
    m_dirtyRows.push_back(row);
}

void CMultilineList::ResizeHeights(int rows)
{
    // Rows about to vanish leave the total first, while their heights can still be read. New rows
    // start at zero and are queued for Measure.
    for (int r = rows; r < static_cast<int>(m_heights.size()); ++r)
        m_nTotalHeight -= m_heights[static_cast<size_t>(r)];
    for (int r = static_cast<int>(m_heights.size()); r < rows; ++r)
        m_dirtyRows.push_back(r);
    m_heights.resize(static_cast<size_t>(rows), 0);
}

int CMultilineList::RowsBefore(int row) const
{
    // Adds up heights one by one, so the cost grows with the row number. A row past the end gives
    // the full height.
    int h = 0;
    for (int r = 0; r < row && r < m_nRows; ++r)
        h += m_heights[static_cast<size_t>(r)];
    return h;
}

int CMultilineList::GetRowHeight(int row) const
{
    return row >= 0 && row < m_nRows ? m_heights[static_cast<size_t>(row)] : 0;
}

int CMultilineList::TopRow(int* top) const
{
    // Finds the first row whose bottom lies below the scroll offset, and its top in content
    // coordinates. With heights 20, 20, 35 and an offset of 25 the answer is row 1 with top 20. An
    // offset past the end gives m_nRows. Heights must be measured before the call.
    int acc = 0;
    for (int r = 0; r < m_nRows; ++r) {
        const int h = m_heights[static_cast<size_t>(r)];
        if (acc + h > m_nVOffset) {
            if (top)
                *top = acc;
            return r;
        }
        acc += h;
    }
    if (top)
        *top = acc;
    return m_nRows;
}

int CMultilineList::MeasureText(const QString& text, int width) const
{
    const QFontMetrics fm(m_cellFont);
    // Text without a line break is one line whatever the width, because painting cuts it and does
    // not wrap it.
    if (!text.contains(u'\n'))
        return fm.height();
    // No wrap flag is given, so only the breaks in the text add lines. The huge height leaves room
    // for them all.
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 1000000), Qt::AlignLeft | Qt::AlignTop, text).height();
}

void CMultilineList::Measure()
{
    const QFontMetrics fm(m_cellFont);
    auto measure = [&](int r) {
        // A row may be queued twice or have been removed since. The height test keeps it from
        // being added to the total twice, the row test from reading past the cache.
        if (r >= m_nRows || m_heights[static_cast<size_t>(r)] != 0)
            return;
        int tallest = 0;
        for (int c = 0; c < m_nCols; ++c) {
            const auto cell = m_cells.find({c, r});
            // A missing cell counts as one line, like the single space GetItemText returns for it.
            tallest = std::max(tallest, cell == m_cells.end() ? fm.height() : MeasureText(cell->second.text, ColumnAt(c).width - 4));
        }
        // The 5 pixels are the room around the text: with a font 15 high, a row whose tallest cell
        // has two lines of 15 becomes 35. They also keep a measured row from being zero.
        m_heights[static_cast<size_t>(r)] = 5 + tallest;
        m_nTotalHeight += 5 + tallest;
    };
    if (m_bAllDirty) {
        for (int r = 0; r < m_nRows; ++r)
            measure(r);
    } else {
        for (int r : m_dirtyRows)
            measure(r);
    }
    m_dirtyRows.clear();
    m_bAllDirty = false;
}

QRect CMultilineList::DataArea() const
{
    QRect r = rect();
    r.setTop(r.top() + m_header.height());
    // isVisibleTo holds also while the list itself is still hidden, so the area is right before
    // the first show.
    if (m_pVBar && m_pVBar->isVisibleTo(this))
        r.setRight(r.right() - CScrollBar::Thickness());
    if (m_pHBar && m_pHBar->isVisibleTo(this))
        r.setBottom(r.bottom() - CScrollBar::Thickness());
    return r;
}

void CMultilineList::Layout()
{
    if (!m_bSetUp)
        return;
    const int t = CScrollBar::Thickness();
    const int headerHeight = QFontMetrics(m_headerFont).height() + 6;
    m_header.setGeometry(0, 0, width(), headerHeight);
    m_pVBar->setGeometry(width() - t, t, t, std::max(0, height() - t));
    // The horizontal bar stops short of the vertical one when that is shown, so they don't overlap
    // in the corner.
    const int hbarRight = width() - (m_pVBar->isVisibleTo(this) ? t : 0);
    m_pHBar->setGeometry(0, height() - t, std::max(0, hbarRight), t);
    if (m_nHOffset >= 1) {
        // Scrolled sideways, the header moves left with the columns and grows by the same amount
        // to reach the right edge: at an offset of 40 and a width of 300 it starts at -40 and is
        // 340 wide.
        const int left = DataArea().left() - m_nHOffset;
        m_header.setGeometry(left, 0, width() - left, headerHeight);
    }
}

void CMultilineList::SetBar(CScrollBar* bar, int total, int page, int pos)
{
    if (total > page) {
        bar->setEnabled(true);
        bar->show();
        const SCROLLINFO old = bar->GetScrollInfo();
        // Passes values on only when one differs, which spares the bar needless updates, as this
        // runs after nearly every change.
        if (old.nMin != 0 || old.nMax != total || old.nPage != static_cast<UINT>(page) || old.nPos != pos) {
            SCROLLINFO info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            info.nMax = total;
            info.nPage = static_cast<UINT>(std::max(page, 0));
            info.nPos = pos;
            bar->SetScrollInfo(info);
        }
    } else if (bar->isEnabled() || bar->isVisibleTo(this)) {
        bar->setEnabled(false);
        bar->hide();
    }
}

void CMultilineList::UpdateScrollBars()
{
    if (!m_bSetUp)
        return;
    // First the header gets as many items as there are columns, then each item takes its column's
    // title and width. The 100 below is only a starting width.
    while (m_header.GetItemCount() > m_nCols)
        m_header.DeleteItem(m_header.GetItemCount() - 1);
    while (m_header.GetItemCount() < m_nCols) {
        HDITEM item;
        item.cxy = 100;
        item.fmt = HDF_STRING | HDF_CENTER;
        m_header.InsertItem(m_header.GetItemCount(), item);
    }
    for (int c = 0; c < m_nCols; ++c) {
        HDITEM item;
        m_header.GetItem(c, &item);
        const Column col = ColumnAt(c);
        if (item.text != col.title || item.cxy != col.width) {
            item.text = col.title;
            item.cxy = col.width;
            m_header.SetItem(c, item);
        }
    }
    // Twice: one bar appearing can make the other needed.
    for (int pass = 0; pass < 2; ++pass) {
        const QRect data = DataArea();
        SetBar(m_pVBar, RowsHeight(), data.height(), m_nVOffset);
        // The area is read again because the vertical bar may just have appeared and taken some
        // width. If this bar then appears, it takes height, which the second pass lets the
        // vertical bar account for.
        SetBar(m_pHBar, ColumnsWidth(), DataArea().width(), m_nHOffset);
        Layout();
    }
    m_header.update();
}

int CMultilineList::SetTableSize(int columns, int rows)
{
    if (columns == m_nCols && rows == m_nRows)
        return m_nCols;
    // Cells outside the new size go, whichever way it changed; the cells are ordered by column,
    // then row, so each column's tail is one range and growing a row at a time stays cheap.
    const int keptRows = std::max(rows, 0);
    // The smallest row number makes this the first cell of the first dropped column, so everything
    // from there on goes.
    m_cells.erase(m_cells.lower_bound({std::max(columns, 0), std::numeric_limits<int>::min()}), m_cells.end());
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        const int column = it->first.first;
        // Erase returns the cell after the range, which is the next column's first, so the loop
        // runs once per column. Keeping 3 rows of 5 removes (0,3) and (0,4) and goes on at (1,0).
        it = m_cells.erase(m_cells.lower_bound({column, keptRows}),
                           m_cells.upper_bound({column, std::numeric_limits<int>::max()}));
    }
    const bool fewerColumns = columns < m_nCols;
    if (fewerColumns)
        m_columns.erase(m_columns.lower_bound(columns), m_columns.end());
    m_nCols = columns;
    m_nRows = std::max(rows, 0);
    // m_nRows is set before this, as Measure relies on it matching the cache's size.
    ResizeHeights(m_nRows);
    // A dropped column may have held the tallest cell of any row, so all heights are taken anew.
    if (fewerColumns)
        ClearHeights();
    Measure();
    UpdateScrollBars();
    update();
    return m_nCols;
}

void CMultilineList::GetTableSize(int* columns, int* rows) const
{
    if (columns)
        *columns = m_nCols;
    if (rows)
        *rows = m_nRows;
}

void CMultilineList::SetColumnTitle(int column, const QString& title)
{
    Column col = ColumnAt(column);
    // The count test lets the first call store the column even when its title equals the default.
    if (col.title == title && m_columns.count(column))
        return;
    col.title = title;
    m_columns[column] = col;
    update();
    UpdateScrollBars();
}

void CMultilineList::SetColumnWidth(int column, int width)
{
    const auto it = m_columns.find(column);
    if (it != m_columns.end() && it->second.width == width)
        return;
    Column col = ColumnAt(column);
    col.width = width;
    m_columns[column] = col;
    // The width goes into the measuring of each row, so all heights are dropped, not just one.
    ClearHeights();
    update();
    Measure();
    UpdateScrollBars();
}

void CMultilineList::SetItemText(int column, int row, const QString& text)
{
    const auto it = m_cells.find({column, row});
    if (it != m_cells.end() && it->second.text == text)
        return;
    // Only the text is replaced; data attached to an existing cell stays.
    m_cells[{column, row}].text = text;
    DropHeight(row);
    update();
    Measure();
    UpdateScrollBars();
}

QString CMultilineList::GetItemText(int column, int row) const
{
    const auto it = m_cells.find({column, row});
    return it == m_cells.end() ? QStringLiteral(" ") : it->second.text;
}

void CMultilineList::SetItemData(int row, void* data)
{
    // A row's data hangs on its cell in column 0. Without that cell the call does nothing, so the
    // row's first text must be set before its data.
    const auto it = m_cells.find({0, row});
    if (it != m_cells.end())
        it->second.data = data;
}

void* CMultilineList::GetItemData(int row) const
{
    const auto it = m_cells.find({0, row});
    return it == m_cells.end() ? nullptr : it->second.data;
}

void CMultilineList::DeleteRow(int row)
{
    if (row < 0 || row >= m_nRows)
        return;
    std::map<std::pair<int, int>, Cell> moved;
    for (auto& [key, cell] : m_cells) {
        if (key.second == row)
            continue;
        // Map keys cannot be changed in place, so the cells move to a new map. When row 2 goes,
        // row 3 becomes 2 and row 4 becomes 3, and their data moves along.
        moved[{key.first, key.second > row ? key.second - 1 : key.second}] = std::move(cell);
    }
    m_cells = std::move(moved);
    --m_nRows;
    // A focus past the end falls back to the last row, or to -1 when the table is empty. The
    // selection shrinks to the focus row alone.
    if (m_nFocusRow >= m_nRows)
        m_nFocusRow = m_nRows - 1;
    m_selection.clear();
    if (m_nFocusRow >= 0)
        m_selection.push_back(m_nFocusRow);
    // A plain resize will do here, since ClearHeights resets the total right after.
    m_heights.resize(static_cast<size_t>(m_nRows));
    ClearHeights();
    Measure();
    UpdateScrollBars();
    update();
    emit selectionChanged();
}

void CMultilineList::SetCurSel(int row)
{
    // Moves only the focus; m_selection stays as it is. SelectRow changes both.
    m_nFocusRow = row;
    update();
    UpdateScrollBars();
    emit selectionChanged();
}

void CMultilineList::SetSelection(std::vector<int> rows)
{
    // Rows outside the table are dropped; the order of the others is kept, and the focus row does
    // not change.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= m_nRows; }), rows.end());
    m_selection = std::move(rows);
    update();
    emit selectionChanged();
}

void CMultilineList::SelectRow(int row, bool exclusive)
{
    if (row < 0 || row >= m_nRows)
        return;
    std::vector<int> selection = exclusive ? std::vector<int>{} : m_selection;
    if (std::find(selection.begin(), selection.end(), row) == selection.end())
        selection.push_back(row);
    // This and SetCurSel each emit selectionChanged, so listeners hear of one SelectRow call
    // twice.
    SetSelection(std::move(selection));
    SetCurSel(row);
    EnsureVisible(row);
}

int CMultilineList::GetCurCell(int* row, int* column) const
{
    if (row)
        *row = m_nFocusRow;
    if (column)
        *column = m_nFocusColumn;
    return m_nFocusRow;
}

bool CMultilineList::IsRowSelected(int row) const
{
    return std::find(m_selection.begin(), m_selection.end(), row) != m_selection.end();
}

bool CMultilineList::IsCtrlSelect() const
{
    // GetKeyState is negative while a key is down. The flag covers Ctrl known only from key
    // messages.
    return GetKeyState(VK_CONTROL) < 0 || m_bCtrlHeld;
}

void CMultilineList::SelectAll()
{
    m_selection.clear();
    for (int r = 0; r < m_nRows; ++r)
        m_selection.push_back(r);
    if (m_nRows > 0)
        m_nFocusRow = m_nRows - 1;
    update();
    emit selectionChanged();
}

void CMultilineList::EnsureVisible(int row)
{
    Measure();
    const int t = RowsBefore(row);
    const int h = GetRowHeight(row);
    const int p = DataArea().height();
    // Scrolls no further than needed. With a page of 100 at offset 0, a row from 90 to 110 gives
    // offset 10. A row above the view, or one at least as tall as the page and reaching below it,
    // is aligned at its top.
    int offset = m_nVOffset;
    if (t < m_nVOffset)
        offset = t;
    else if (t + h > m_nVOffset + p)
        offset = h < p ? t + h - p : t;
    if (offset == m_nVOffset)
        return;
    m_nVOffset = offset;
    update();
    UpdateScrollBars();
}

void CMultilineList::GetCellRect(int column, int row, QRect* rect)
{
    Measure();
    const QRect data = DataArea();
    // Widget coordinates, not clipped: a cell scrolled out of view gives a rectangle outside the
    // data area.
    int left = data.left() - m_nHOffset;
    for (int c = 0; c < column; ++c)
        left += ColumnAt(c).width;
    const int top = data.top() - m_nVOffset + RowsBefore(row);
    *rect = QRect(QPoint(left, top), QPoint(left + ColumnAt(column).width - 1, top + GetRowHeight(row) - 1));
}

int CMultilineList::HitTestRow(int x, int y)
{
    Measure();
    const QRect data = DataArea();
    // Points on the header or a visible bar lie outside the data area and hit no row.
    if (!data.contains(x, y) || m_nRows == 0)
        return -1;
    // From here on in content coordinates; a point below the last row falls through to -1.
    const int target = m_nVOffset + y - data.top();
    int acc = 0;
    for (int r = 0; r < m_nRows; ++r) {
        acc += m_heights[static_cast<size_t>(r)];
        if (target < acc)
            return r;
    }
    return -1;
}

int CMultilineList::HitTestColumn(int x, int y)
{
    const QRect data = DataArea();
    if (!data.contains(x, y) || m_nCols == 0)
        return -1;
    const int target = m_nHOffset + x - data.left();
    int acc = 0;
    for (int c = 0; c < m_nCols; ++c) {
        acc += ColumnAt(c).width;
        if (target < acc)
            return c;
    }
    return -1;
}

int CMultilineList::HitTestLine(int x, int y)
{
    const int row = HitTestRow(x, y);
    const int column = row >= 0 ? HitTestColumn(x, y) : -1;
    if (column < 0)
        return -1;
    QRect cell;
    GetCellRect(column, row, &cell);
    // The lines stand as paintEvent draws them: from two pixels below the cell's top.
    const int offset = y - (cell.top() + 2);
    const int line = offset < 0 ? -1 : offset / std::max(1, QFontMetrics(m_cellFont).lineSpacing());
    return line < int(GetItemText(column, row).count(u'\n')) + 1 ? line : -1;
}

void CMultilineList::OnVScroll(UINT code, UINT pos, CWnd* pScrollBar)
{
    Measure();
    const int page = DataArea().height();
    int top = 0;
    const int first = TopRow(&top);
    switch (code) {
    case SB_LINEDOWN:
        // Steps by the height of the row at the top, and only while the rows from there on do not
        // fit the page.
        if (first < m_nRows && RowsHeight() - top > page)
            m_nVOffset += m_heights[static_cast<size_t>(first)];
        break;
    case SB_LINEUP:
        // Steps back by the height of the row above the top one. At row 0 its own height is used,
        // and the clamp below stops at zero.
        if (m_nRows > 0)
            m_nVOffset -= m_heights[static_cast<size_t>(first > 0 ? std::min(first, m_nRows) - 1 : 0)];
        break;
    case SB_PAGEUP: m_nVOffset -= page; break;
    case SB_PAGEDOWN: {
        const int total = RowsHeight();
        // The last page is aligned to the end. With a total of 1000 and a page of 300, offset 300
        // goes to 600, but 450 has only 250 left below the page and goes to 700.
        m_nVOffset = total - m_nVOffset - page < page ? total - page : m_nVOffset + page;
        break;
    }
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        auto* bar = qobject_cast<CScrollBar*>(pScrollBar);
        m_nVOffset = bar ? bar->GetTrackPos() : static_cast<int>(pos);
        break;
    }
    default: return;
    }
    // Steps back can pass zero, and so can total - page when the rows are shorter than the page.
    m_nVOffset = std::max(0, m_nVOffset);
    update();
    UpdateScrollBars();
}

void CMultilineList::OnHScroll(UINT code, UINT pos, CWnd* pScrollBar)
{
    const int page = DataArea().width();
    const int total = ColumnsWidth();
    switch (code) {
    case SB_LINELEFT: m_nHOffset -= kLineStep; break;
    case SB_LINERIGHT:
        // Stops once the last column's end is in view.
        if (page < total - m_nHOffset)
            m_nHOffset += kLineStep;
        break;
    case SB_PAGELEFT: m_nHOffset -= page; break;
    case SB_PAGERIGHT: m_nHOffset = total - m_nHOffset - page < page ? total - page : m_nHOffset + page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        auto* bar = qobject_cast<CScrollBar*>(pScrollBar);
        m_nHOffset = bar ? bar->GetTrackPos() : static_cast<int>(pos);
        break;
    }
    default: return;
    }
    m_nHOffset = std::max(0, m_nHOffset);
    update();
    UpdateScrollBars();
}

BOOL CMultilineList::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<const NMHEADER*>(lParam);
    if (wParam == 101 && nm && nm->pitem && (nm->hdr.code == HDN_TRACKW || nm->hdr.code == HDN_ENDTRACKW)) {
        Column col = ColumnAt(nm->iItem);
        col.width = nm->pitem->cxy;
        m_columns[nm->iItem] = col;
        // While the divider is dragged only the width follows; the rows are measured again once,
        // when the drag ends.
        if (nm->hdr.code == HDN_ENDTRACKW) {
            ClearHeights();
            Measure();
        }
        update();
        UpdateScrollBars();
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

void CMultilineList::OnLButtonDown(UINT flags, QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    const bool shift = (flags & MK_SHIFT) || GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = (flags & MK_CONTROL) || IsCtrlSelect();
    const int hit = HitTestRow(point.x(), point.y());
    if (shift) {
        // The range runs from the old focus row to the clicked one, both included, in either
        // direction: from 5 to 3 it selects 5, 4, 3. The focus then moves to the clicked row, so
        // the next Shift click starts from there.
        const int previous = m_nFocusRow;
        m_nFocusRow = hit;
        m_selection.clear();
        if (previous >= 0 && hit >= 0) {
            const int step = hit >= previous ? 1 : -1;
            for (int r = previous;; r += step) {
                m_selection.push_back(r);
                if (r == hit)
                    break;
            }
        }
    } else if (ctrl) {
        // Ctrl toggles the row but moves the focus to it either way. A click beside the rows keeps
        // the selection and sets the focus to -1.
        m_nFocusRow = hit;
        if (hit >= 0) {
            const auto it = std::find(m_selection.begin(), m_selection.end(), hit);
            if (it != m_selection.end())
                m_selection.erase(it);
            else
                m_selection.push_back(hit);
        }
    } else {
        m_selection.clear();
        m_nFocusRow = hit;
        if (hit >= 0)
            m_selection.push_back(hit);
    }
    m_nFocusColumn = HitTestColumn(point.x(), point.y());
    update();
    UpdateScrollBars();
    if (m_nFocusRow >= 0)
        EnsureVisible(m_nFocusRow);
    emit selectionChanged();
    // Posted, not sent, so the parent reacts after this handler has finished. The 1 is the
    // notification code in the high word.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(GetDlgCtrlID()), 1), HwndToLParam(GetSafeHwnd()));
}

void CMultilineList::OnKeyDown(UINT vk, bool shift)
{
    switch (vk) {
    case VK_CONTROL: m_bCtrlHeld = true; return;
    case VK_UP:
    case VK_LEFT:
    case VK_DOWN:
    case VK_RIGHT: {
        // Left and Right move by rows too, like Up and Down.
        const bool back = vk == VK_UP || vk == VK_LEFT;
        // With no focus row (-1), a forward key goes to row 0 if there is one. At either end
        // nothing changes and no signal is sent.
        const bool moves = back ? m_nFocusRow > 0 : m_nFocusRow < m_nRows - 1;
        if (moves) {
            m_nFocusRow += back ? -1 : 1;
            // Without Shift the new row replaces the selection; with it the row is added.
            if (!shift)
                m_selection.clear();
            if (!IsRowSelected(m_nFocusRow))
                m_selection.push_back(m_nFocusRow);
            emit selectionChanged();
        }
        update();
        return;
    }
    case 'A':
        if (IsCtrlSelect())
            SelectAll();
        return;
    default: return;
    }
}

LRESULT CMultilineList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: return TRUE;
    case WM_KEYDOWN:
        // Bit 29 is how keyPressEvent passes Shift along, beside the live key state.
        OnKeyDown(static_cast<UINT>(wParam), GetKeyState(VK_SHIFT) < 0 || (lParam & (LPARAM{1} << 29)));
        return 0;
    case WM_KEYUP:
        if (wParam == VK_CONTROL)
            m_bCtrlHeld = false;
        return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CMultilineList::PreTranslateMessage(MSG* pMsg)
{
    // The list keeps its keys: a dialog around it must not take the arrows.
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) && pMsg->hwnd == GetSafeHwnd()) {
        SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
        // TRUE marks the message as handled, so it is not delivered a second time.
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CMultilineList::keyPressEvent(QKeyEvent* e)
{
    // Reached only when the key router did not deliver the key (no focus window).
    LPARAM lp = 1;
    if (e->modifiers() & Qt::ShiftModifier)
        lp |= LPARAM{1} << 29;
    if (e->modifiers() & Qt::ControlModifier)
        m_bCtrlHeld = true;
    if (const UINT vk = VirtualKeyFromQtKey(e->key()))
        SendMessage(WM_KEYDOWN, vk, lp);
    // Ctrl was set only for this one key, so a later click does not count as a Ctrl click. If the
    // key is Ctrl itself, the flag stays until its release.
    if (e->modifiers() & Qt::ControlModifier && e->key() != Qt::Key_Control)
        m_bCtrlHeld = false;
}

void CMultilineList::keyReleaseEvent(QKeyEvent* e)
{
    if (const UINT vk = VirtualKeyFromQtKey(e->key()))
        SendMessage(WM_KEYUP, vk, 1);
}

BOOL CMultilineList::OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint)
{
    // One row per wheel event, however large the delta. The missing bar is fine, as only the thumb
    // codes look at it.
    OnVScroll(zDelta < 0 ? SB_LINEDOWN : SB_LINEUP, 0, nullptr);
    return CWnd::OnMouseWheel(flags, zDelta, screenPoint) || TRUE;
}

void CMultilineList::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    Layout();
    // A new size changes the page, so bars may have to appear or go.
    UpdateScrollBars();
}

QColor CMultilineList::RowBackColor(int) const
{
    // paintEvent takes white as "no own colour" and leaves the list's background in place.
    return Qt::white;
}

void CMultilineList::paintEvent(QPaintEvent*)
{
    // The image is kept between paints and made anew only when the size changes. It is null for an
    // empty size, and then there is nothing to draw on.
    if (m_back.size() != size()) {
        m_back = QImage(size(), QImage::Format_RGB32);
        if (m_back.isNull())
            return;
    }
    Measure();
    const QRect data = DataArea();
    QPainter p(&m_back);
    p.fillRect(data, m_colors.background);
    p.setFont(m_cellFont);
    p.setClipRect(data);
    const QColor windowText = m_colors.text.isValid() ? m_colors.text : palette().color(QPalette::WindowText);
    const QFontMetrics fm(m_cellFont);
    int top = 0;
    int index = TopRow(&top);
    // The top row may start above the data area: at offset 25 with a top of 20 it begins 5 pixels
    // higher, and the clip hides that part.
    int y = index < m_nRows ? data.top() + top - m_nVOffset : 0;
    const int lastIndex = std::max(m_nRows, kMinPaintedRows);
    while (index < lastIndex && y < data.bottom() + 1) {
        int x = data.left() - m_nHOffset;
        int rowBottom = y;
        const bool selected = index < m_nRows && IsRowSelected(index);
        const int cached = index < m_nRows ? m_heights[static_cast<size_t>(index)] : 0;
        for (int c = 0; c < m_nCols; ++c) {
            const int w = ColumnAt(c).width;
            const QString text = GetItemText(c, index);
            // The same measuring as in Measure, so the drawn row matches its cached height.
            const int th = MeasureText(text, w - 4);
            if (selected) {
                p.fillRect(QRect(x, y + 1, w, cached), m_colors.selectedBackground);
                p.setPen(m_colors.selectedText);
            } else {
                if (index < m_nRows) {
                    const QColor back = RowBackColor(index);
                    if (back != Qt::white)
                        p.fillRect(QRect(x, y + 1, w, cached), back);
                }
                p.setPen(windowText);
            }
            // Only the drawing is skipped for columns out of view; their text still counts for the
            // row's height.
            if (x + w >= data.left() && x <= data.right()) {
                // A line too long for its cell is cut at the cell's edge, never wrapped.
                p.drawText(QRect(QPoint(x + 2, y + 2), QPoint(x + w - 2 - 1, y + th + 5 - 1)), Qt::AlignLeft | Qt::AlignTop,
                           text);
            }
            rowBottom = std::max(rowBottom, y + th + 5);
            x += w;
        }
        if (rowBottom == y)
            rowBottom = y + fm.height() + 5;  // no columns: still one line per row
        // One line under the whole row, at its tallest cell.
        p.setPen(m_colors.grid);
        p.drawLine(data.left(), rowBottom + 1, x, rowBottom + 1);
        int gx = data.left() - m_nHOffset;
        for (int c = 0; c < m_nCols && gx <= data.right(); ++c) {
            gx += ColumnAt(c).width;
            p.drawLine(gx, y + 1, gx, rowBottom + 1);
        }
        y = rowBottom;
        ++index;
    }
    // The image must be finished before it is drawn to the window.
    p.end();
    QPainter window(this);
    // Only the data area is copied; header and bars are child widgets and paint themselves.
    window.drawImage(data.topLeft(), m_back, data);
}
