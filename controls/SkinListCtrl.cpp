/*
 * Paints two flat lists row by row and lets the user reorder the selected rows of the report list
 * by dragging. A drag starts in OnReflectNotify, which stores the selected indexes in m_dragged.
 * OnMouseMove and OnTimer then scroll while the pointer is outside the window, and OnLButtonUp
 * ends the drag and moves the rows. Cell texts pass through EllipsizeText, which must measure with
 * the same font that DrawItem paints with. The owner window learns of changes through one
 * registered message whose wParam tells what happened.
 */
#include "SkinListCtrl.h"

#include <QFileInfo>
#include <QPainter>

#include "BitmapPainter.h"
#include "resources/BitmapResources.h"
#include "platform/win/RegisteredMessages.h"
#include "platform/win/ScrollBar.h"

namespace {

constexpr UINT_PTR kScrollTimer = 1;

void DrawFramedRow(QPainter* p, const QRect& row, const QColor& background, const QColor& frame)
{
    p->fillRect(row, background);
    p->setPen(frame);
    p->setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // so a 100 by 20 row is outlined with 99 by 19 to keep the right and bottom lines inside the
    // row.
    p->drawRect(row.adjusted(0, 0, -1, -1));
}

} // namespace

UINT SkinListCtrlMessage()
{
    // Windows gives the same number for the same string in the whole session, so one registration
    // on the first call is enough. The value is not a compile-time constant and cannot be a case
    // label.
    static const UINT message = RegisterWindowMessage(QStringLiteral("WM_SKIN_LIST_CTRL_CMD"));
    return message;
}

// Returns the text unchanged when it fits or mode is 0; otherwise finds by bisection how few
// characters must go. With mode 6, "C:\dir\name.txt" can become "C:\dir...txt". A width too small
// even for the dots still yields the dots and the suffix, so the result can be wider than asked.
QString EllipsizeText(const QString& text, int mode, int width, const QFontMetrics& fm)
{
    if (mode == 0 || fm.horizontalAdvance(text) <= width)
        return text;
    const bool atEnd = (mode & 2) != 0;
    // Cutting at the start keeps the tail, extension included: adding it again would show it twice.
    const QString suffix = (mode & 4) && atEnd ? QFileInfo(QString(text).replace(u'\\', u'/')).suffix() : QString();
    const QString dots = QStringLiteral("...");
    const qsizetype n = text.size();
    // The text with k characters removed at the cutting position, never fewer than none left.
    auto compose = [&](qsizetype k) {
        const QString cut = atEnd ? text.left(n - k) : text.mid(k);
        return atEnd ? cut + dots + suffix : dots + cut + suffix;
    };
    // Measures the composed string, not the cut part alone, so the dots and the suffix count
    // towards the width.
    auto fits = [&](qsizetype k) { return fm.horizontalAdvance(compose(k)) <= width; };
    // The fewest characters removed (at least the dots' length plus one) that make it fit, or
    // all of them; widths shrink as characters go, so the search halves.
    qsizetype lo = std::min<qsizetype>(dots.size() + 1, n);
    if (fits(lo))
        return compose(lo);
    // From here on lo is a count known not to fit, and hi is one that fits or the whole length.
    // For 20 characters lo starts at 4 and hi at 20, so 12 is tried first; if that fits, 8 is
    // next. The loop ends when the two are neighbours, and hi is the answer.
    qsizetype hi = n;
    while (hi - lo > 1) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (fits(mid))
            hi = mid;
        else
            lo = mid;
    }
    return compose(hi);
}

// ---------------------------------------------------------------------------------------------

CSkinListBox::CSkinListBox(QWidget* parent) : CSkinOwnerDrawListBox(parent)
{
    LOGFONTW lf;
    lf.lfFaceName = QStringLiteral("Arial");
    lf.lfHeight = -12;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    m_font.CreateFontIndirect(&lf);
}

void CSkinListBox::SetListFont(LOGFONTW lf)
{
    // The old font object is released before the new one is created in the same member.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    update();
}

void CSkinListBox::SetColors(COLORREF bk, COLORREF alternateBk, COLORREF selectedBk)
{
    m_crBk = bk;
    m_crAlternateBk = alternateBk;
    m_crSelectedBk = selectedBk;
    update();
}

void CSkinListBox::SetScrollBarVisible(int bar, bool on)
{
    (bar == 1 ? m_bShowVBar : m_bShowHBar) = on;
    UpdateScrollBar();
}

void CSkinListBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    const int index = static_cast<int>(dis->itemID);
    COLORREF bk = m_crBk;
    // Indexes count from zero, so the second, fourth and sixth rows take the alternate colour. The
    // selection is tested afterwards and therefore wins over it.
    if (m_bAlternate && index % 2 == 1)
        bk = m_crAlternateBk;
    if (dis->itemState & ODS_SELECTED)
        bk = m_crSelectedBk;
    DrawRow(dis, ColorFromRef(bk), ColorFromRef(m_crFrame), ColorFromRef(m_crText), m_font.Font(), m_nTextMargin,
            m_nTextMargin);
}

// ---------------------------------------------------------------------------------------------

CSkinListCtrl::CSkinListCtrl(QWidget* parent) : CListCtrl(parent)
{
    m_lfCell.lfFaceName = QStringLiteral("Verdana");
    m_lfCell.lfHeight = -11;
    m_lfCell.lfQuality = CLEARTYPE_QUALITY;
    m_lfCell.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    m_cellFont = FontFromLogFont(m_lfCell);
    // Metrics are a snapshot of a font, so they have to be rebuilt whenever m_cellFont changes;
    // SetListFont does the same.
    m_cellMetrics = QFontMetrics(m_cellFont);
    if (parent)
        m_pOwnerWnd = GetParent();
}

CSkinListCtrl::~CSkinListCtrl() = default;

int CSkinListCtrl::OnCreate()
{
    // Replaces an owner given through SetOwnerWindow before creation, so a different owner has to
    // be set after the window exists.
    m_pOwnerWnd = GetParent();
    return CListCtrl::OnCreate();
}

// Posts instead of sending, so the owner reacts after the list operation in progress has returned.
// The owner is held in a QPointer, which turns null when that window is destroyed, and the message
// is then dropped.
void CSkinListCtrl::PostOwner(WPARAM code, LPARAM lParam)
{
    if (m_pOwnerWnd)
        m_pOwnerWnd->PostMessage(SkinListCtrlMessage(), code, lParam);
}

void CSkinListCtrl::SetListFont(const CFont* font, bool redraw)
{
    // A null or invalid font resets the widget's own font to the default, while the cells keep the
    // font they had.
    setFont(font && font->IsValid() ? font->Font() : QFont());
    if (font && font->IsValid()) {
        m_lfCell = font->GetLogFont();
        m_cellFont = FontFromLogFont(m_lfCell);
        m_cellMetrics = QFontMetrics(m_cellFont);
    }
    if (redraw)
        update();
}

bool CSkinListCtrl::SetEllipsisMode(int mode)
{
    // Modes 3 and 7 have both low bits set and are refused; the previous mode then stays in force.
    if ((mode & 3) == 3)
        return false;
    m_nEllipsisMode = mode;
    update();
    return true;
}

void CSkinListCtrl::SelectItem(int index, int mode, bool clearOthers)
{
    if (index < 0 || index > GetItemCount())
        return;
    // The mask names the states to be replaced, so cut and drop highlights are cleared together
    // with whatever focus or selection is not set again.
    constexpr UINT mask = LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED;
    SetItemState(index, mode == 1 ? LVIS_FOCUSED | LVIS_SELECTED : LVIS_FOCUSED, mask);
    EnsureVisible(index, FALSE);
    if (clearOthers)
        for (int i = 0; i < GetItemCount(); ++i)
            if (i != index)
                SetItemState(i, 0, mask);
}

// Walks from one selected row to the next, starting before row 0, so the indexes come out in
// ascending order. OnLButtonUp depends on that order. The indexes vector is emptied first, whereas
// data is appended to what it already holds.
void CSkinListCtrl::GetSelectedItems(std::vector<int>* indexes, std::vector<uintptr_t>* data) const
{
    indexes->clear();
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) {
        indexes->push_back(i);
        if (data)
            data->push_back(GetItemData(i));
    }
}

int CSkinListCtrl::CountSelectedItems() const
{
    int n = 0;
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
        ++n;
    return n;
}

void CSkinListCtrl::DeleteAllRows()
{
    // The rows below move up after each deletion, so row 0 is the next one to go until the initial
    // count is used up.
    for (int n = GetItemCount(); n > 0; --n)
        DeleteItem(0);
}

void CSkinListCtrl::CopyRowTexts(int from, int to)
{
    LVCOLUMN column;
    // GetColumn fails past the last column, which ends the loop. Texts alone are copied; the item
    // data and states are left to the caller.
    for (int c = 0; GetColumn(c, &column); ++c)
        SetItemText(to, c, GetItemText(from, c));
}

void CSkinListCtrl::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    // -1 means no height was set, and the value already in the structure stays.
    if (m_nRowHeight != -1)
        mis->itemHeight = static_cast<UINT>(m_nRowHeight);
}

QString CSkinListCtrl::ShownText(const QString& text, int width) const
{
    return EllipsizeText(text, m_nEllipsisMode, width, m_cellMetrics);
}

void CSkinListCtrl::DrawItem(LPDRAWITEMSTRUCT dis)
{
    QPainter* p = dis->hDC;
    const int index = static_cast<int>(dis->itemID);
    // One pixel is added at the bottom so that the lower frame line falls on the top line of the
    // row beneath, and neighbours share a single line.
    const QRect row = dis->rcItem.adjusted(0, 0, 0, 1);
    COLORREF bk = GetBkColor();
    if (m_bStriped && index % 2 == 1)
        bk = m_crOddRow;
    if (dis->itemState & ODS_SELECTED)
        bk = m_crSelectedBk;
    DrawFramedRow(p, row, ColorFromRef(bk), ColorFromRef(m_crFrame));
    if (GetItemCount() == 0)
        return;
    p->setFont(m_cellFont);
    // DrawFramedRow left the frame colour in the pen, so the text colour has to be set after it.
    p->setPen(ColorFromRef(m_crText));
    int x = row.left();
    for (int c = 0; c < GetHeaderCtrl()->GetItemCount(); ++c) {
        const int w = GetColumnWidth(c);
        // Built from two corner points, a QRect includes both, hence the -1. A column 100 wide
        // with margins of 16 gives x+16 to x+83, which is 68 pixels.
        const QRect cell(QPoint(x + m_nLeftMargin, row.top() + 1), QPoint(x + w - m_nRightMargin - 1, row.bottom()));
        // A column narrower than its margins gets no text, but x still advances so that the
        // following columns stay in place.
        if (cell.width() > 0)
            p->drawText(cell, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, ShownText(GetItemText(index, c), cell.width()));
        x += w;
    }
}

void CSkinListCtrl::SetBackgroundImage(bool show)
{
    BitmapResource res;
    // Hiding the picture, having no bitmap id and failing to load all end in an empty image.
    if (show && m_nBkBitmapId != 0 && LoadBitmapResource(static_cast<UINT>(m_nBkBitmapId), &res))
        SetBkImage(res.image);
    else
        SetBkImage(QImage());
}

BOOL CSkinListCtrl::OnReflectNotify(NMLISTVIEW* nm)
{
    switch (nm->hdr.code) {
    case LVN_BEGINDRAG:
        // The selection is remembered now because the drop works on these indexes, not on what is
        // selected at release. Mouse capture keeps the moves and the release coming while the
        // pointer is outside the window; EndDrag undoes all of this.
        m_bDragging = TRUE;
        GetSelectedItems(&m_dragged);
        m_cursorBeforeDrag = cursor();
        setCursor(Qt::DragMoveCursor);
        SetCapture();
        break;
    case LVN_DELETEALLITEMS:
        SetBackgroundImage(true);
        PostOwner(SKINLIST_ROWS_CHANGED, 0);
        break;
    case LVN_DELETEITEM:
        // The row being deleted still counts here, so a count of one means the list is about to
        // become empty.
        if (GetItemCount() <= 1)
            SetBackgroundImage(true);
        PostOwner(SKINLIST_ROWS_CHANGED, 0);
        break;
    case LVN_INSERTITEM:
        SetBackgroundImage(false);
        PostOwner(SKINLIST_ROWS_CHANGED, 0);
        break;
    case LVN_ITEMCHANGED:
        // Sent, not posted, because lParam points to a structure that is lent for the duration of
        // the notification.
        if ((nm->uChanged & LVIF_STATE) && m_pOwnerWnd)
            m_pOwnerWnd->SendMessage(SkinListCtrlMessage(), SKINLIST_ITEM_CHANGED, reinterpret_cast<LPARAM>(nm));
        break;
    default: break;
    }
    return FALSE;
}

void CSkinListCtrl::OnContextMenu(CWnd*, QPoint)
{
    PostOwner(SKINLIST_CONTEXTMENU, 0);
}

LRESULT CSkinListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYUP && m_pOwnerWnd)
        m_pOwnerWnd->SendMessage(SkinListCtrlMessage(), SKINLIST_KEYUP, static_cast<LPARAM>(wParam));
    // Turns a thumb movement in rows into pixels, and skips the base handling. With nMax 99, nPage
    // 10 and a client height of 200, there are 100 rows and 2000 pixels of content; moving from 10
    // to 30 scrolls 20 * 2000 / 100 = 400 pixels. A page of zero would divide by zero, so the
    // client height stands in for the content, and 64-bit arithmetic keeps the products from
    // overflowing.
    if (message == WM_VSCROLL && (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION) && VerticalBar()) {
        const SCROLLINFO info = VerticalBar()->GetScrollInfo();
        const int64_t client = RowsArea().height();
        const int64_t rows = int64_t{info.nMax} + 1;
        const int64_t content = info.nPage == 0 ? client : rows * client / info.nPage;
        const int64_t dy = (int64_t{VerticalBar()->GetTrackPos()} - info.nPos) * content / std::max<int64_t>(rows, 1);
        Scroll(QSize(0, static_cast<int>(dy)));
        return 1;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}

// During a drag, compares the pointer with the window in screen coordinates and starts or stops
// the scroll timer. The distance is refreshed on each move outside, so pulling further away
// scrolls faster: 30 pixels below the edge means 30 pixels per tick.
void CSkinListCtrl::OnMouseMove(UINT flags, QPoint point)
{
    if (point != m_ptLastMouse) {
        m_ptLastMouse = point;
        if (m_bDragging) {
            const QPoint screen = mapToGlobal(point);
            const QRect window(mapToGlobal(QPoint(0, 0)), size());
            int direction = 0;
            if (screen.y() < window.top()) {
                direction = 1;
                m_nScrollDistance = window.top() - screen.y();
            } else if (screen.y() > window.bottom()) {
                direction = 2;
                m_nScrollDistance = screen.y() - window.bottom();
            }
            if (direction == 0) {
                KillTimer(kScrollTimer);
                m_nScrollDirection = 0;
            } else if (direction != m_nScrollDirection) {
                // Started when the direction changes and not on each move, since restarting it
                // constantly would keep putting off the next tick.
                SetTimer(kScrollTimer, 100);
                m_nScrollDirection = direction;
            }
        }
    }
    CListCtrl::OnMouseMove(flags, point);
}

void CSkinListCtrl::OnTimer(UINT_PTR id)
{
    if (id != kScrollTimer) {
        CListCtrl::OnTimer(id);
        return;
    }
    if (m_nScrollDirection == 1)
        Scroll(QSize(0, -m_nScrollDistance));
    else if (m_nScrollDirection == 2)
        Scroll(QSize(0, m_nScrollDistance));
}

// Restores the state from before the drag. OnLButtonUp calls it first, so even a drop that moves
// nothing leaves no capture, timer or drag cursor behind.
void CSkinListCtrl::EndDrag()
{
    ReleaseCapture();
    KillTimer(kScrollTimer);
    m_nScrollDirection = 0;
    m_bDragging = FALSE;
    if (m_cursorBeforeDrag)
        setCursor(*m_cursorBeforeDrag);
    m_cursorBeforeDrag.reset();
}

// Moves the dragged rows by inserting blank ones at the target, copying into them and deleting the
// originals. With rows A B C D E, dragging B and C onto D inserts at 4 and ends as A D B C E;
// dragging D and E onto B inserts at 1 and ends as A D E B C.
void CSkinListCtrl::OnLButtonUp(UINT flags, QPoint point)
{
    if (!m_bDragging) {
        CListCtrl::OnLButtonUp(flags, point);
        return;
    }
    EndDrag();
    const int drop = HitTest(point);
    if (drop < 0 || m_dragged.empty() || std::find(m_dragged.begin(), m_dragged.end(), drop) != m_dragged.end())
        return;
    const int count = static_cast<int>(m_dragged.size());
    // Dragging downwards places the rows after the target, dragging upwards before it; the first
    // dragged row decides.
    const int insertAt = drop + (m_dragged.front() < drop ? 1 : 0);
    for (int k = 0; k < count; ++k)
        InsertItem(insertAt + k, QString(), 0);
    // The blank rows pushed down the originals at or below the insertion point, so their indexes
    // must follow before anything is copied from them.
    for (int& index : m_dragged)
        if (index >= insertAt)
            index += count;
    for (int k = 0; k < count; ++k) {
        const int from = m_dragged[static_cast<size_t>(k)];
        CopyRowTexts(from, insertAt + k);
        SetItemData(insertAt + k, GetItemData(from));
        SetItemState(insertAt + k, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // Each deletion moves the later originals up by one. Indexes 1 and 2 are thus deleted as 1 and
    // 1, which is right only because the list is in ascending order.
    for (size_t k = 0; k < m_dragged.size(); ++k) {
        DeleteItem(m_dragged[k]);
        for (size_t j = k + 1; j < m_dragged.size(); ++j)
            --m_dragged[j];
    }
    PostOwner(SKINLIST_ROWS_MOVED, 0);
    CListCtrl::OnLButtonUp(flags, point);
}
