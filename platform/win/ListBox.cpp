/*
 * Holds a list of strings with a data value each and draws the rows in view through DrawItem, all
 * at the height MeasureItem settles. The scroll state is m_nTop, counted in rows, and m_nLeft,
 * counted in pixels; SetTopIndex and SetScrollLeft clamp them and bring the scroll bars up to date
 * through UpdateScrollBar. Keys, wheel and bars all end in those setters. Selection by the user is
 * reported to the parent as WM_COMMAND, while SetCurSel called by the program reports nothing.
 */
#include "ListBox.h"

#include <QKeyEvent>
#include <QPainter>

#include "ScrollBar.h"

CListBox::CListBox(QWidget* parent) : CWnd(parent)
{
    // Lets both Tab and a click give the list the focus, which keyPressEvent depends on.
    setFocusPolicy(Qt::StrongFocus);
}

CListBox::~CListBox() = default;

BOOL CListBox::CreateList(DWORD style, const QRect& rect, CWnd* parent, UINT id)
{
    // Set before Create, so that handlers running during creation already see the style.
    m_dwStyle = style;
    return Create(parent, rect, id);
}

int CListBox::AddString(const QString& text)
{
    if (!(m_dwStyle & LBS_SORT)) {
        m_items.push_back({text, 0});
        UpdateScrollBar();
        update();
        return GetCount() - 1;
    }
    // With LBS_HASSTRINGS the texts are compared without regard to case, in the locale's order;
    // otherwise CompareItem decides.
    const bool strings = (m_dwStyle & LBS_HASSTRINGS) != 0;
    int index = 0;
    while (index < GetCount()) {
        const QString& other = m_items[static_cast<size_t>(index)].text;
        const int order = strings ? QString::localeAwareCompare(text.toCaseFolded(), other.toCaseFolded()) : CompareItem(text, other);
        // Stops at the first larger item, so equal ones keep the order they were added in: "b"
        // added to a, b, c goes to index 2.
        if (order < 0)
            break;
        ++index;
    }
    return InsertString(index, text);
}

void CListBox::AddStrings(const QStringList& texts)
{
    if (m_dwStyle & LBS_SORT) {
        for (const QString& text : texts)
            AddString(text);
        return;
    }
    // Added in one go, with a single scroll bar update for the whole batch instead of one per
    // item.
    for (const QString& text : texts)
        m_items.push_back({text, 0});
    UpdateScrollBar();
    update();
}

int CListBox::InsertString(int index, const QString& text)
{
    // Any index out of range appends; -1 is the usual way to ask for it.
    if (index < 0 || index > GetCount())
        index = GetCount();
    m_items.insert(m_items.begin() + index, Item{text, 0});
    // Keeps the selection on the same item: with item 2 selected, an insertion at 2 moves it to 3.
    // With no selection the value is -1 and stays so.
    if (m_nCurSel >= index)
        ++m_nCurSel;
    UpdateScrollBar();
    update();
    return index;
}

int CListBox::DeleteString(int index)
{
    if (index < 0 || index >= GetCount())
        return LB_ERR;
    m_items.erase(m_items.begin() + index);
    if (m_nCurSel == index)
        m_nCurSel = LB_ERR;
    else if (m_nCurSel > index)
        --m_nCurSel;
    // Fewer items lower the last valid top row: with 4 rows visible, going from 10 items to 9
    // lowers it from 6 to 5.
    m_nTop = std::clamp(m_nTop, 0, std::max(0, GetCount() - VisibleRows()));
    UpdateScrollBar();
    update();
    return GetCount();
}

void CListBox::ResetContent()
{
    m_items.clear();
    m_nCurSel = LB_ERR;
    m_nTop = 0;
    UpdateScrollBar();
    update();
}

int CListBox::SetCurSel(int index)
{
    if (index < 0 || index >= GetCount()) {
        m_nCurSel = LB_ERR;
        update();
        return LB_ERR;
    }
    // Scrolls only as far as needed to show the item. With 4 rows visible from row 0, selecting 6
    // makes row 3 the top, and 6 the last row in view.
    m_nCurSel = index;
    if (index < m_nTop)
        SetTopIndex(index);
    else if (index >= m_nTop + VisibleRows())
        SetTopIndex(index - VisibleRows() + 1);
    update();
    return index;
}

int CListBox::FindString(int start, const QString& text) const
{
    const int count = GetCount();
    for (int i = 1; i <= count; ++i) {
        // Begins after start, wraps around, and tries start itself last: with 5 items and start 3
        // the order is 4, 0, 1, 2, 3. A negative start begins at 0. An empty list never gets here,
        // so the remainder is never taken by zero.
        const int index = ((start < 0 ? -1 : start) + i) % count;
        if (m_items[static_cast<size_t>(index)].text.startsWith(text, Qt::CaseInsensitive))
            return index;
    }
    return LB_ERR;
}

int CListBox::SelectString(int start, const QString& text)
{
    const int found = FindString(start, text);
    if (found != LB_ERR)
        SetCurSel(found);
    return found;
}

int CListBox::GetText(int index, QString* text) const
{
    if (index < 0 || index >= GetCount())
        return LB_ERR;
    // A null text asks for the length alone.
    if (text)
        *text = m_items[static_cast<size_t>(index)].text;
    return static_cast<int>(m_items[static_cast<size_t>(index)].text.size());
}

QString CListBox::GetText(int index) const
{
    QString text;
    GetText(index, &text);
    return text;
}

int CListBox::SetItemData(int index, uintptr_t data)
{
    if (index < 0 || index >= GetCount())
        return LB_ERR;
    m_items[static_cast<size_t>(index)].data = data;
    return 0;
}

uintptr_t CListBox::GetItemData(int index) const
{
    // 0 also stands for an index out of range, so it cannot be told from an item whose data is 0.
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].data : 0;
}

int CListBox::GetItemHeight() const
{
    MEASUREITEMSTRUCT mis;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID());
    // The height proposed from the font stands unless MeasureItem changes it. The minimum of 1
    // below matters because VisibleRows and ItemFromPoint divide by the result.
    mis.itemHeight = static_cast<UINT>(fontMetrics().height() + 2);
    const_cast<CListBox*>(this)->MeasureItem(&mis);
    return std::max(1, static_cast<int>(mis.itemHeight));
}

int CListBox::VisibleRows() const
{
    // Counts whole rows only, but at least one, so paging moves even in a list lower than a row.
    return std::max(1, (height() - BarHeight()) / GetItemHeight());
}

int CListBox::BarHeight() const
{
    // Decided on the width without a vertical bar's room taken, so the two never wait on
    // each other.
    return m_nExtent > width() - (WantsVerticalBar() ? CScrollBar::Thickness() : 0) ? CScrollBar::Thickness() : 0;
}

void CListBox::SetHorizontalExtent(int extent)
{
    if (extent == m_nExtent)
        return;
    m_nExtent = std::max(0, extent);
    // A new extent can show or hide the horizontal bar, which changes the number of visible rows,
    // so both positions are clamped again.
    SetScrollLeft(m_nLeft);
    SetTopIndex(m_nTop);
}

void CListBox::SetScrollLeft(int left)
{
    const int barWidth = m_pBar && m_pBar->isVisible() ? m_pBar->width() : 0;
    // An extent of 500 in a list 200 wide with a 16 pixel vertical bar scrolls to 316 at most;
    // text that fits stays at 0.
    m_nLeft = std::clamp(left, 0, std::max(0, m_nExtent - (width() - barWidth)));
    UpdateScrollBar();
    update();
}

void CListBox::SetTopIndex(int index)
{
    m_nTop = std::clamp(index, 0, std::max(0, GetCount() - VisibleRows()));
    UpdateScrollBar();
    update();
}

int CListBox::ItemFromPoint(QPoint point) const
{
    // Division rounds toward zero, so a point slightly above the list would land on the top row;
    // the test of y below rules that out.
    const int index = m_nTop + point.y() / GetItemHeight();
    return point.y() >= 0 && index < GetCount() ? index : LB_ERR;
}

void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CListBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    QPainter* p = dis->hDC;
    const bool selected = dis->itemState & ODS_SELECTED;
    p->fillRect(dis->rcItem, selected ? QColor(0x00, 0x78, 0xD7) : QColor(Qt::white));
    p->setPen(selected ? Qt::white : Qt::black);
    // GetText returns an empty string for an index out of range, which covers the row painted for
    // an empty list.
    p->drawText(dis->rcItem.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, GetText(static_cast<int>(dis->itemID)));
}

void CListBox::NotifyParent(UINT code)
{
    if (!(m_dwStyle & LBS_NOTIFY))
        return;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(GetDlgCtrlID()), code), HwndToLParam(GetSafeHwnd()));
}

void CListBox::UpdateScrollBar()
{
    const int barHeight = BarHeight();
    const bool needed = WantsVerticalBar() && GetCount() > VisibleRows();
    const int w = CScrollBar::Thickness();
    if (barHeight > 0) {
        if (!m_pHBar)
            m_pHBar = CreateListScrollBar(this, false, 0);
        // Each bar stops short of the other, leaving the corner between them free.
        m_pHBar->setGeometry(0, height() - barHeight, width() - (needed ? w : 0), barHeight);
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        // The range is inclusive. An extent of 500 with a page of 184 gives a last position of 499
        // - 184 + 1 = 316, the same limit SetScrollLeft uses.
        info.nMax = m_nExtent - 1;
        info.nPage = static_cast<UINT>(std::max(1, width() - (needed ? w : 0)));
        info.nPos = m_nLeft;
        m_pHBar->SetScrollInfo(info);
        m_pHBar->show();
    } else if (m_pHBar) {
        // Hidden, not deleted, so the same bar is reused when needed again.
        m_pHBar->hide();
    }
    if (!needed) {
        if (m_pBar)
            m_pBar->hide();
        return;
    }
    if (!m_pBar)
        m_pBar = CreateListScrollBar(this, true, 0);
    m_pBar->setGeometry(width() - w, 0, w, height() - barHeight);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = GetCount() - 1;
    info.nPage = static_cast<UINT>(VisibleRows());
    info.nPos = m_nTop;
    m_pBar->SetScrollInfo(info);
    m_pBar->show();
}

void CListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int h = GetItemHeight();
    const int barWidth = m_pBar && m_pBar->isVisible() ? m_pBar->width() : 0;
    const int barHeight = m_pHBar && m_pHBar->isVisible() ? m_pHBar->height() : 0;
    // The last row may be cut off and rows may be wider than the view; the clip keeps both off the
    // scroll bars.
    p.setClipRect(0, 0, width() - barWidth, height() - barHeight);
    // Rows are as wide as the widest item, shifted by the horizontal scroll.
    const int rowWidth = std::max(width() - barWidth, m_nExtent);
    int y = 0;
    for (int i = m_nTop; i < GetCount() && y < height() - barHeight; ++i, y += h) {
        DRAWITEMSTRUCT dis;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
        dis.hwndItem = GetSafeHwnd();
        dis.hDC = &p;
        dis.rcItem = QRect(-m_nLeft, y, rowWidth, h);
        dis.itemID = static_cast<UINT>(i);
        dis.itemData = GetItemData(i);
        if (i == m_nCurSel)
            dis.itemState |= ODS_SELECTED;
        if (!isEnabled())
            dis.itemState |= ODS_DISABLED;
        // Pen, font or clip changes made by DrawItem must not carry over to the next row.
        p.save();
        DrawItem(&dis);
        p.restore();
    }
    if (y < height() && GetCount() == 0) {
        // An empty owner-drawn list still draws its (empty) first row, as the focus item.
        DRAWITEMSTRUCT dis;
        dis.hDC = &p;
        dis.rcItem = QRect(0, 0, width() - barWidth, h);
        p.save();
        DrawItem(&dis);
        p.restore();
    }
}

void CListBox::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    // Clamping again after a resize pulls a list scrolled to its end back when it grows, so no
    // blank rows open below the last item.
    SetScrollLeft(m_nLeft);
    SetTopIndex(m_nTop);
}

void CListBox::OnHScroll(UINT code, UINT, CWnd*)
{
    const int page = std::max(1, width() - (m_pBar && m_pBar->isVisible() ? m_pBar->width() : 0));
    switch (code) {
    case SB_LINELEFT: SetScrollLeft(m_nLeft - 10); break;
    case SB_LINERIGHT: SetScrollLeft(m_nLeft + 10); break;
    case SB_PAGELEFT: SetScrollLeft(m_nLeft - page); break;
    case SB_PAGERIGHT: SetScrollLeft(m_nLeft + page); break;
    case SB_LEFT: SetScrollLeft(0); break;
    case SB_RIGHT: SetScrollLeft(m_nExtent); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        if (m_pHBar)
            SetScrollLeft(m_pHBar->GetTrackPos());
        break;
    default: break;
    }
}

void CListBox::SelectByUser(int index)
{
    // Pressing a key at the end of the list changes nothing, so the parent gets no repeated
    // LBN_SELCHANGE.
    if (index == LB_ERR || index == m_nCurSel)
        return;
    SetCurSel(index);
    NotifyParent(LBN_SELCHANGE);
}

void CListBox::OnLButtonDown(UINT, QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    m_bTracking = true;
    const int index = ItemFromPoint(point);
    if (index != LB_ERR && index != m_nCurSel) {
        // Set directly instead of through SetCurSel, which could scroll the rows under the
        // pointer. The parent is not told until the button is released.
        m_nCurSel = index;
        update();
    }
}

void CListBox::OnMouseMove(UINT flags, QPoint point)
{
    if (m_bTracking && (flags & MK_LBUTTON)) {
        const int index = ItemFromPoint(point);
        if (index != LB_ERR && index != m_nCurSel) {
            m_nCurSel = index;
            update();
        }
    }
}

void CListBox::OnLButtonUp(UINT, QPoint point)
{
    if (!m_bTracking)
        return;
    // Unlike SelectByUser, a release over an item reports even when that item was already
    // selected.
    m_bTracking = false;
    // The pick is reported when the button comes up over an item.
    if (ItemFromPoint(point) != LB_ERR)
        NotifyParent(LBN_SELCHANGE);
}

BOOL CListBox::OnMouseWheel(UINT, short zDelta, QPoint)
{
    SetTopIndex(m_nTop + (zDelta > 0 ? -3 : 3));
    return TRUE;
}

void CListBox::OnVScroll(UINT code, UINT, CWnd*)
{
    switch (code) {
    case SB_LINEUP: SetTopIndex(m_nTop - 1); break;
    case SB_LINEDOWN: SetTopIndex(m_nTop + 1); break;
    case SB_PAGEUP: SetTopIndex(m_nTop - VisibleRows()); break;
    case SB_PAGEDOWN: SetTopIndex(m_nTop + VisibleRows()); break;
    case SB_TOP: SetTopIndex(0); break;
    // One past the last item; SetTopIndex clamps it to the last full page.
    case SB_BOTTOM: SetTopIndex(GetCount()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        if (m_pBar)
            SetTopIndex(m_pBar->GetTrackPos());
        break;
    default: break;
    }
}

void CListBox::keyPressEvent(QKeyEvent* e)
{
    // In an empty list this is -1, the same as LB_ERR, so End and Down do nothing. With items but
    // no selection, Up and Down both pick item 0.
    const int last = GetCount() - 1;
    switch (e->key()) {
    case Qt::Key_Up: SelectByUser(std::max(0, m_nCurSel - 1)); break;
    case Qt::Key_Down: SelectByUser(std::min(last, m_nCurSel + 1)); break;
    case Qt::Key_Home: SelectByUser(last >= 0 ? 0 : LB_ERR); break;
    case Qt::Key_End: SelectByUser(last); break;
    case Qt::Key_PageUp: SelectByUser(std::max(0, m_nCurSel - VisibleRows())); break;
    case Qt::Key_PageDown: SelectByUser(std::min(last, m_nCurSel + VisibleRows())); break;
    // Returns early so that the base class decides whether an unhandled key is accepted.
    default: CWnd::keyPressEvent(e); return;
    }
    e->accept();
}

void CListBox::focusOutEvent(QFocusEvent* e)
{
    CWnd::focusOutEvent(e);
    NotifyParent(LBN_KILLFOCUS);
}
