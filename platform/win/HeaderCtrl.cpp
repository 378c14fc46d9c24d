/*
 * Stores the columns' items and shows them as a flat row, resized with the mouse. Widths laid end
 * to end from x = 0 give both the painted cells and the dividers that DividerAt tests, so the two
 * agree without stored positions. A press near a divider starts a drag and captures the mouse,
 * each move rewrites that item's width, and the release ends the drag; the parent hears of moves
 * and release through Notify.
 */
#include "HeaderCtrl.h"

#include <QPainter>

CHeaderCtrl::CHeaderCtrl(QWidget* parent) : CWnd(parent) {}

int CHeaderCtrl::InsertItem(int index, const HDITEM& item)
{
    // Out-of-range positions are clamped: -1 inserts in front, a large index appends, and the
    // index really used is returned.
    index = std::clamp(index, 0, GetItemCount());
    m_items.insert(m_items.begin() + index, item);
    update();
    return index;
}

BOOL CHeaderCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return FALSE;
    m_items.erase(m_items.begin() + index);
    update();
    return TRUE;
}

BOOL CHeaderCtrl::GetItem(int index, HDITEM* item) const
{
    if (index < 0 || index >= GetItemCount() || !item)
        return FALSE;
    *item = m_items[static_cast<size_t>(index)];
    return TRUE;
}

BOOL CHeaderCtrl::SetItem(int index, const HDITEM& item)
{
    if (index < 0 || index >= GetItemCount())
        return FALSE;
    m_items[static_cast<size_t>(index)] = item;
    update();
    return TRUE;
}

void CHeaderCtrl::SetColors(const QColor& background, const QColor& text, const QColor& line)
{
    m_background = background;
    m_text = text;
    m_line = line;
    update();
}

int CHeaderCtrl::DividerAt(int x) const
{
    // Widths 50 and 30 put dividers at 50 and 80, so x from 47 to 53 finds item 0. Where two are
    // in reach, the lower index wins.
    int right = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        right += m_items[static_cast<size_t>(i)].cxy;
        if (std::abs(x - right) <= 3)
            return i;
    }
    return -1;
}

void CHeaderCtrl::Notify(UINT code, int item)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    NMHEADER nm;
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.iItem = item;
    // Points into m_items, so it holds only until the items change.
    nm.pitem = &m_items[static_cast<size_t>(item)];
    parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
}

void CHeaderCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    p.setFont(font());
    int x = 0;
    for (const HDITEM& item : m_items) {
        const QRect r(x, 0, item.cxy, height());
        p.setPen(m_text);
        p.drawText(r.adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignVCenter | ((item.fmt & HDF_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft),
            item.text);
        p.setPen(m_line);
        p.drawLine(r.right(), 3, r.right(), height() - 4);
        x += item.cxy;
    }
    p.setPen(m_line);
    p.drawLine(0, height() - 1, width(), height() - 1);
}

void CHeaderCtrl::OnLButtonDown(UINT, QPoint point)
{
    m_nTracking = DividerAt(point.x());
    if (m_nTracking < 0)
        return;
    m_nTrackStartX = point.x();
    m_nTrackStartWidth = m_items[static_cast<size_t>(m_nTracking)].cxy;
    SetCapture();
}

void CHeaderCtrl::OnMouseMove(UINT, QPoint point)
{
    if (m_nTracking < 0) {
        setCursor(DividerAt(point.x()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
        return;
    }
    // Measured from the press, not the last move: width 80 grabbed at x = 100 becomes 110 at x =
    // 130, and 0 at x = 10.
    m_items[static_cast<size_t>(m_nTracking)].cxy = std::max(0, m_nTrackStartWidth + point.x() - m_nTrackStartX);
    update();
    Notify(HDN_TRACKW, m_nTracking);
}

void CHeaderCtrl::OnLButtonUp(UINT, QPoint)
{
    if (m_nTracking < 0)
        return;
    ReleaseCapture();
    const int item = m_nTracking;
    // Cleared before the parent is told, so its handler finds the drag over.
    m_nTracking = -1;
    Notify(HDN_ENDTRACKW, item);
}
