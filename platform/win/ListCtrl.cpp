/*
 * Keeps columns, rows and the first visible row, and turns mouse, key and scroll input into
 * changes of row state and painted rows. Keys arrive as Qt events, go out again as WM_KEYDOWN and
 * are acted on in WindowProc, while mouse presses are spread over down, move and up handlers that
 * share the pressed row. State changes meet in SetItemState, which repaints the row and reports
 * through Notify. Scrolling meets in SetTopIndex, which clamps the top row and then refreshes the
 * bar. Painting and hit testing both derive from RowsArea, RowHeight and m_nTop, so they have to
 * agree on those.
 */
#include "ListCtrl.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include "Gdi.h"
#include "Keys.h"
#include "ScrollBar.h"

namespace {
// Pixels of horizontal plus vertical travel: a move of 2 across and 2 down already starts a drag.
constexpr int kDragDistance = 4;
}

CListCtrl::CListCtrl(QWidget* parent) : CWnd(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent must fill the rows area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // The header is a member as well as a child widget; members are destroyed before the QWidget
    // base deletes its children, so it has left the child list by then.
    m_header.setParent(this);
    m_header.show();
    m_pBar = CreateListScrollBar(this, true, 0);
    m_pBar->hide();
}

CListCtrl::~CListCtrl() = default;

// Rows keep their texts under the same headings: inserting at 1 turns a, b, c into a, blank, b, c.
// A row with no text at or beyond the index is left short, since GetItemText reads a missing text
// as empty.
int CListCtrl::InsertColumn(int index, const QString& heading, int width)
{
    index = std::clamp(index, 0, GetColumnCount());
    m_columns.insert(m_columns.begin() + index, LVCOLUMN{heading, width});
    HDITEM item;
    item.text = heading;
    item.cxy = width;
    m_header.InsertItem(index, item);
    for (Item& it : m_items)
        if (static_cast<int>(it.texts.size()) > index)
            it.texts.insert(it.texts.begin() + index, QString());
    update();
    return index;
}

BOOL CListCtrl::GetColumn(int index, LVCOLUMN* column) const
{
    if (index < 0 || index >= GetColumnCount())
        return FALSE;
    if (column)
        *column = m_columns[static_cast<size_t>(index)];
    return TRUE;
}

int CListCtrl::GetColumnWidth(int index) const
{
    return index >= 0 && index < GetColumnCount() ? m_columns[static_cast<size_t>(index)].cx : 0;
}

// The base lets each notification go on to the parent; an override that returns TRUE makes Notify
// stop and return 0.
BOOL CListCtrl::OnReflectNotify(NMLISTVIEW*)
{
    return FALSE;
}

// The structure lives on this stack frame, so a receiver must copy what it needs and not keep the
// pointer. An item of -1 gives an lParam of 0.
LRESULT CListCtrl::Notify(UINT code, int item, UINT oldState, UINT newState, UINT changed, QPoint pt)
{
    NMLISTVIEW nm;
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.iItem = item;
    nm.uOldState = oldState;
    nm.uNewState = newState;
    nm.uChanged = changed;
    nm.ptAction = pt;
    nm.lParam = GetItemData(item);
    if (OnReflectNotify(&nm))
        return 0;
    if (CWnd* parent = GetParent())
        return parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
    return 0;
}

// An index outside 0 to the item count appends, and the index really used is returned.
int CListCtrl::InsertItem(int index, const QString& text, uintptr_t data)
{
    if (index < 0 || index > GetItemCount())
        index = GetItemCount();
    Item item;
    item.texts.push_back(text);
    item.data = data;
    m_items.insert(m_items.begin() + index, std::move(item));
    // The anchor follows its row: with the anchor at 3, an insertion at 2 moves it to 4.
    if (m_nAnchor >= index)
        ++m_nAnchor;
    UpdateScrollBar();
    update();
    // Sent after the insertion, because Notify looks up the item data by index.
    Notify(LVN_INSERTITEM, index);
    return index;
}

BOOL CListCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return FALSE;
    // Sent while the row still exists, so a handler can read its texts and data.
    Notify(LVN_DELETEITEM, index);
    m_items.erase(m_items.begin() + index);
    if (m_nAnchor == index)
        m_nAnchor = -1;
    else if (m_nAnchor > index)
        --m_nAnchor;
    // Clamps again for the shorter list: with 20 rows, 10 to a page and the top at 10, deleting
    // one brings the top to 9. The bar is refreshed on the way.
    SetTopIndex(m_nTop);
    update();
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    // One notification stands for the whole list, sent before the rows go; there is none for the
    // single rows.
    Notify(LVN_DELETEALLITEMS, -1);
    m_items.clear();
    m_nAnchor = -1;
    SetTopIndex(0);
    update();
    return TRUE;
}

BOOL CListCtrl::SetItemText(int index, int subItem, const QString& text)
{
    // Sub-item 0 is accepted even before a column exists.
    if (index < 0 || index >= GetItemCount() || subItem < 0 || subItem >= std::max(1, GetColumnCount()))
        return FALSE;
    auto& texts = m_items[static_cast<size_t>(index)].texts;
    // Grows the row only as far as needed: setting sub-item 3 on a row with one text leaves 1 and
    // 2 empty.
    if (static_cast<int>(texts.size()) <= subItem)
        texts.resize(static_cast<size_t>(subItem) + 1);
    texts[static_cast<size_t>(subItem)] = text;
    update(GetItemRect(index));
    return TRUE;
}

QString CListCtrl::GetItemText(int index, int subItem) const
{
    if (index < 0 || index >= GetItemCount() || subItem < 0)
        return QString();
    const auto& texts = m_items[static_cast<size_t>(index)].texts;
    return subItem < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(subItem)] : QString();
}

BOOL CListCtrl::SetItemData(int index, uintptr_t data)
{
    if (index < 0 || index >= GetItemCount())
        return FALSE;
    m_items[static_cast<size_t>(index)].data = data;
    return TRUE;
}

uintptr_t CListCtrl::GetItemData(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].data : 0;
}

// Only bits in the mask change: state 3 with a new state of 0 and mask 2 becomes 1. When nothing
// changes there is no repaint and no notification.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask)
{
    if (index < 0 || index >= GetItemCount())
        return FALSE;
    UINT& current = m_items[static_cast<size_t>(index)].state;
    const UINT old = current;
    current = (current & ~mask) | (state & mask);
    if (current != old) {
        // The nested calls only clear the focus bit, so they do not come back into this branch.
        // The row losing the focus is reported before the one gaining it.
        if ((current & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
            // One focused item at a time.
            for (size_t i = 0; i < m_items.size(); ++i)
                if (static_cast<int>(i) != index && (m_items[i].state & LVIS_FOCUSED))
                    SetItemState(static_cast<int>(i), 0, LVIS_FOCUSED);
        }
        update(GetItemRect(index));
        Notify(LVN_ITEMCHANGED, index, old, current, LVIF_STATE);
    }
    return TRUE;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const
{
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].state & mask : 0;
}

// A row must have all the flags; with flags of 0 each row matches, so the call simply steps to the
// next row.
int CListCtrl::GetNextItem(int start, UINT flags) const
{
    for (int i = std::max(start + 1, 0); i < GetItemCount(); ++i)
        if ((m_items[static_cast<size_t>(i)].state & flags) == flags)
            return i;
    return -1;
}

// Proposes the font height plus 4 and lets MeasureItem change it. This runs on each layout, hit
// test and paint, so an override should be cheap and must not call GetItemRect or HitTest, which
// would come back here. The minimum of 1 protects the divisions by the row height.
int CListCtrl::RowHeight() const
{
    MEASUREITEMSTRUCT mis;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID());
    mis.itemHeight = static_cast<UINT>(fontMetrics().height() + 4);
    const_cast<CListCtrl*>(this)->MeasureItem(&mis);
    return std::max(1, static_cast<int>(mis.itemHeight));
}

void CListCtrl::MeasureItem(LPMEASUREITEMSTRUCT) {}

QRect CListCtrl::RowsArea() const
{
    QRect r = rect();
    r.setTop(m_header.height());
    // isVisibleTo tells whether the bar would show once the list does, so the layout is also right
    // while the list is still hidden.
    if (m_pBar->isVisibleTo(this))
        r.setRight(r.right() - m_pBar->width());
    return r;
}

// Counts whole rows only: 105 pixels with rows of 20 give 5. The minimum of 1 keeps paging moving
// in a very low window.
int CListCtrl::GetCountPerPage() const
{
    return std::max(1, RowsArea().height() / RowHeight());
}

// The index is not checked and the result may lie outside the rows area; with the top at 5, row 7
// starts two row heights below the header.
QRect CListCtrl::GetItemRect(int index) const
{
    const QRect area = RowsArea();
    return QRect(area.left(), area.top() + (index - m_nTop) * RowHeight(), area.width(), RowHeight());
}

int CListCtrl::HitTest(QPoint point) const
{
    const QRect area = RowsArea();
    if (!area.contains(point))
        return -1;
    const int index = m_nTop + (point.y() - area.top()) / RowHeight();
    return index < GetItemCount() ? index : -1;
}

// Callers may pass a value out of range, as the clamp keeps the last page full: 100 rows with 10
// to a page allow tops 0 to 90.
void CListCtrl::SetTopIndex(int index)
{
    m_nTop = std::clamp(index, 0, std::max(0, GetItemCount() - GetCountPerPage()));
    UpdateScrollBar();
    update();
}

BOOL CListCtrl::EnsureVisible(int index, BOOL partialOk)
{
    if (index < 0 || index >= GetItemCount())
        return FALSE;
    const int page = GetCountPerPage();
    // The row just after the last whole one shows in part when the height leaves a remainder;
    // partialOk accepts that without scrolling.
    const bool partlyVisible = index == m_nTop + page && RowsArea().height() % RowHeight() != 0;
    if (index < m_nTop)
        SetTopIndex(index);
    else if (index >= m_nTop + page && !(partialOk && partlyVisible))
        SetTopIndex(index - page + 1);
    return TRUE;
}

BOOL CListCtrl::Scroll(QSize size)
{
    // The division drops the remainder towards zero: 50 pixels with rows of 20 move 2 rows, and
    // less than one row moves nothing.
    const int rows = size.height() / RowHeight();
    SetTopIndex(m_nTop + rows);
    return TRUE;
}

void CListCtrl::UpdateScrollBar()
{
    const bool needed = GetItemCount() > std::max(1, (height() - m_header.height()) / RowHeight());
    m_pBar->setVisible(needed);
    const int t = CScrollBar::Thickness();
    m_pBar->setGeometry(width() - t, m_header.height(), t, std::max(0, height() - m_header.height()));
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The range is inclusive: 100 rows give 0 to 99, and with a page of 10 the last position is
    // 90, the same limit as in SetTopIndex.
    info.nMax = std::max(0, GetItemCount() - 1);
    info.nPage = static_cast<UINT>(GetCountPerPage());
    info.nPos = m_nTop;
    m_pBar->SetScrollInfo(info);
}

void CListCtrl::OnVScroll(UINT code, UINT, CWnd*)
{
    switch (code) {
    case SB_LINEUP: SetTopIndex(m_nTop - 1); break;
    case SB_LINEDOWN: SetTopIndex(m_nTop + 1); break;
    case SB_PAGEUP: SetTopIndex(m_nTop - GetCountPerPage()); break;
    case SB_PAGEDOWN: SetTopIndex(m_nTop + GetCountPerPage()); break;
    case SB_TOP: SetTopIndex(0); break;
    // One past the last row is enough here; SetTopIndex brings it back to the last full page.
    case SB_BOTTOM: SetTopIndex(GetItemCount()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTopIndex(m_pBar->GetTrackPos()); break;
    default: break;
    }
}

BOOL CListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<const NMHEADER*>(lParam);
    // The sender is checked before the header's own fields are read, because other notifications
    // share only the leading hdr part.
    if (nm && nm->hdr.hwndFrom == m_header.GetSafeHwnd() && nm->pitem && nm->iItem >= 0 && nm->iItem < GetColumnCount()) {
        m_columns[static_cast<size_t>(nm->iItem)].cx = nm->pitem->cxy;
        update();
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

LRESULT CListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN: {
        // With no focused row this is -1, so Down goes to row 0. Keys without a case leave next at
        // -1 and are still consumed.
        const int focus = GetNextItem(-1, LVIS_FOCUSED);
        const int last = GetItemCount() - 1;
        int next = -1;
        switch (static_cast<UINT>(wParam)) {
        case VK_UP: next = std::max(0, focus - 1); break;
        case VK_DOWN: next = std::min(last, focus + 1); break;
        case VK_HOME: next = last >= 0 ? 0 : -1; break;
        case VK_END: next = last; break;
        case VK_PRIOR: next = std::max(0, focus - GetCountPerPage()); break;
        case VK_NEXT: next = std::min(last, focus + GetCountPerPage()); break;
        default: break;
        }
        if (next >= 0) {
            SelectOnly(next);
            EnsureVisible(next, FALSE);
        }
        return 0;
    }
    case WM_KEYUP: return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// Other rows are deselected first, so their notifications come before that of the new row. The row
// also becomes the anchor for a later Shift click.
void CListCtrl::SelectOnly(int index)
{
    for (int i = GetNextItem(-1, LVIS_SELECTED); i >= 0; i = GetNextItem(i, LVIS_SELECTED))
        if (i != index)
            SetItemState(i, 0, LVIS_SELECTED);
    SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_nAnchor = index;
}

// Control is tested before Shift, so both together toggle. A press below the rows keeps the
// selection.
void CListCtrl::OnLButtonDown(UINT flags, QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    const int hit = HitTest(point);
    m_ptPress = point;
    m_nPressItem = hit;
    m_bPressed = true;
    if (hit < 0)
        return;
    if (flags & MK_CONTROL) {
        SetItemState(hit, GetItemState(hit, LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
        SetItemState(hit, LVIS_FOCUSED, LVIS_FOCUSED);
        m_nAnchor = hit;
    } else if ((flags & MK_SHIFT) && m_nAnchor >= 0) {
        const int from = std::min(m_nAnchor, hit);
        const int to = std::max(m_nAnchor, hit);
        // The anchor stays put, so ranges can be redone from it: with the anchor at 3, a Shift
        // click on 6 selects 3 to 6, and one on 1 then selects 1 to 3.
        for (int i = 0; i < GetItemCount(); ++i)
            SetItemState(i, i >= from && i <= to ? LVIS_SELECTED : 0, LVIS_SELECTED);
        SetItemState(hit, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (!GetItemState(hit, LVIS_SELECTED)) {
        SelectOnly(hit);
    } else {
        // A press on a selected row may start a drag of the whole selection.
        SetItemState(hit, LVIS_FOCUSED, LVIS_FOCUSED);
    }
}

void CListCtrl::OnMouseMove(UINT flags, QPoint point)
{
    if (!m_bPressed || !(flags & MK_LBUTTON) || m_nPressItem < 0)
        return;
    if ((point - m_ptPress).manhattanLength() >= kDragDistance) {
        // Cleared before the notification, so one press starts at most one drag and the release
        // after it does not reduce the selection.
        m_bPressed = false;
        Notify(LVN_BEGINDRAG, m_nPressItem, 0, 0, 0, m_ptPress);
    }
}

void CListCtrl::OnLButtonUp(UINT flags, QPoint point)
{
    // Completes a plain click on a row that was already selected: no drag took place, so the
    // selection shrinks to that row now.
    if (m_bPressed && m_nPressItem >= 0 && !(flags & (MK_CONTROL | MK_SHIFT)) && HitTest(point) == m_nPressItem)
        SelectOnly(m_nPressItem);
    m_bPressed = false;
}

BOOL CListCtrl::OnMouseWheel(UINT, short zDelta, QPoint)
{
    SetTopIndex(m_nTop + (zDelta > 0 ? -3 : 3));
    return TRUE;
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT dis)
{
    QPainter* p = dis->hDC;
    const bool selected = dis->itemState & ODS_SELECTED;
    p->fillRect(dis->rcItem, selected ? QColor(0x00, 0x78, 0xD7) : ColorFromRef(m_crBk));
    p->setPen(selected ? Qt::white : Qt::black);
    int x = dis->rcItem.left();
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int w = GetColumnWidth(c);
        // Leaves 4 pixels on each side, so a column of 100 gives its text 92.
        p->drawText(QRect(x + 4, dis->rcItem.top(), w - 8, dis->rcItem.height()), Qt::AlignVCenter | Qt::AlignLeft,
            GetItemText(static_cast<int>(dis->itemID), c));
        x += w;
    }
}

void CListCtrl::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QRect area = RowsArea();
    p.fillRect(area, ColorFromRef(m_crBk));
    if (m_items.empty() && !m_bkImage.isNull()) {
        p.drawImage(area.left() + (area.width() - m_bkImage.width()) / 2, area.top() + (area.height() - m_bkImage.height()) / 2, m_bkImage);
        return;
    }
    p.setClipRect(area);
    const int h = RowHeight();
    // Only the rows that reach into the area being painted.
    const QRect dirty = e->rect().intersected(area);
    // Turns the dirty strip into row numbers: with the top at 50 and rows of 20, pixels 40 to 79
    // below the header are rows 52 and 53.
    const int first = m_nTop + std::max(0, (dirty.top() - area.top()) / h);
    const int last = std::min(GetItemCount() - 1, m_nTop + (dirty.bottom() - area.top()) / h);
    for (int i = first; i <= last; ++i) {
        DRAWITEMSTRUCT dis;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
        dis.hwndItem = GetSafeHwnd();
        dis.hDC = &p;
        dis.rcItem = GetItemRect(i);
        dis.itemID = static_cast<UINT>(i);
        dis.itemData = GetItemData(i);
        if (GetItemState(i, LVIS_SELECTED))
            dis.itemState |= ODS_SELECTED;
        if (GetItemState(i, LVIS_FOCUSED) && hasFocus())
            dis.itemState |= ODS_FOCUS;
        if (!isEnabled())
            dis.itemState |= ODS_DISABLED;
        // Pen, font or clip changes made by a DrawItem override do not carry over to the next row.
        p.save();
        DrawItem(&dis);
        p.restore();
    }
}

void CListCtrl::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    // Must come before SetTopIndex, since the page size and the bar's place depend on the header
    // height.
    m_header.setGeometry(0, 0, width(), QFontMetrics(m_header.font()).height() + 8);
    SetTopIndex(m_nTop);
}

// Sending a message lets a WindowProc override see the key first. The event is accepted even when
// the key has no virtual key code, so it does not travel on to the parent widget.
void CListCtrl::keyPressEvent(QKeyEvent* e)
{
    if (const UINT vk = VirtualKeyFromQtKey(e->key()))
        SendMessage(WM_KEYDOWN, vk, 1);
    e->accept();
}

void CListCtrl::keyReleaseEvent(QKeyEvent* e)
{
    if (const UINT vk = VirtualKeyFromQtKey(e->key()))
        SendMessage(WM_KEYUP, vk, 1);
    e->accept();
}
