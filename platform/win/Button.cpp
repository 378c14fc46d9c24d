/*
 * Turns mouse and Space input into a pushed state and a BN_CLICKED for the parent. The input
 * handlers change m_bPushed by sending BM_SETSTATE, and WindowProc stores it and repaints when it
 * differs. A repaint gathers the state into a DRAWITEMSTRUCT and hands it to DrawItem, which a
 * derived class overrides to draw. During a mouse press the capture marks the press as live: moves
 * and releases without it are ignored.
 */
#include "Button.h"

#include <QKeyEvent>
#include <QPainter>

CButton::CButton(QWidget* parent) : CWnd(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

UINT CButton::GetState() const
{
    // The state word has two bits for the check, so a check value of 5 shows here as 1, while
    // BM_GETCHECK returns the full 5.
    return (m_bPushed ? BST_PUSHED : 0) | static_cast<UINT>(m_nCheck & 3) | (hasFocus() ? BST_FOCUS : 0);
}

void CButton::SetState(BOOL pushed)
{
    SendMessage(BM_SETSTATE, pushed ? TRUE : FALSE, 0);
}

int CButton::GetCheck() const
{
    return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK, 0, 0));
}

void CButton::SetCheck(int check)
{
    SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case BM_GETSTATE:
        return static_cast<LRESULT>(GetState());
    case BM_SETSTATE: {
        const bool pushed = wParam != 0;
        if (pushed != m_bPushed) {
            m_bPushed = pushed;
            update();
        }
        return 0;
    }
    case BM_GETCHECK:
        return m_nCheck;
    case BM_SETCHECK:
        if (m_nCheck != static_cast<int>(wParam)) {
            m_nCheck = static_cast<int>(wParam);
            update();
        }
        return 0;
    case BM_CLICK:
        // Only the notification is sent; the pushed state and the check stay as they are.
        NotifyParent(BN_CLICKED);
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture ends a press without a click.
        if (m_bPushed) {
            m_bPushed = false;
            update();
        }
        return 0;
    case WM_ENABLE:
        update();
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

void CButton::NotifyParent(UINT code)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(GetDlgCtrlID()), code), HwndToLParam(GetSafeHwnd()));
}

void CButton::OnLButtonDown(UINT, QPoint)
{
    SetCapture();
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    SendMessage(BM_SETSTATE, TRUE, 0);
}

void CButton::OnMouseMove(UINT, QPoint point)
{
    if (GetCapture() != this)
        return;
    const bool inside = rect().contains(point);
    // Sends only when the cursor crosses the edge, not on each move.
    if (inside != ((GetState() & BST_PUSHED) != 0))
        SendMessage(BM_SETSTATE, inside ? TRUE : FALSE, 0);
}

void CButton::OnLButtonUp(UINT, QPoint)
{
    if (GetCapture() != this)
        return;
    // Read before ReleaseCapture, because WM_CAPTURECHANGED clears m_bPushed and the click would
    // be lost.
    const bool wasPushed = (GetState() & BST_PUSHED) != 0;
    ReleaseCapture();
    SendMessage(BM_SETSTATE, FALSE, 0);
    if (wasPushed)
        NotifyParent(BN_CLICKED);
}

void CButton::OnLButtonDblClk(UINT flags, QPoint point)
{
    // The second press of a double click counts as a press, so its release clicks again.
    OnLButtonDown(flags, point);
}

void CButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DRAWITEMSTRUCT dis;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
    dis.hwndItem = GetSafeHwnd();
    dis.hDC = &painter;
    dis.rcItem = rect();
    if (GetState() & BST_PUSHED)
        dis.itemState |= ODS_SELECTED;
    if (!isEnabled())
        dis.itemState |= ODS_DISABLED;
    if (hasFocus())
        dis.itemState |= ODS_FOCUS;
    DrawItem(&dis);
}

void CButton::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        SendMessage(BM_SETSTATE, TRUE, 0);
        return;
    }
    CWnd::keyPressEvent(e);
}

void CButton::keyReleaseEvent(QKeyEvent* e)
{
    // A Space pressed elsewhere and released here finds the button not pushed and gives no click.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && (GetState() & BST_PUSHED)) {
        SendMessage(BM_SETSTATE, FALSE, 0);
        NotifyParent(BN_CLICKED);
        return;
    }
    CWnd::keyReleaseEvent(e);
}
