/*
 * Runs two borderless windows. The splash centres itself, starts a timer in OnInitDialog and ends
 * through OnOK, where it schedules its own deletion. The full-screen window is created on first
 * show and keeps no input logic: keys go through the owner's pre-translation first, while mouse,
 * wheel and command messages are posted to it. The owner is held by a QPointer, so once it is gone
 * nothing is forwarded.
 */
#include "Splash.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "core/XMLLangTable.h"
#include "platform/win/KeyRouting.h"
#include "resources/BitmapResources.h"

SplashDlg::SplashDlg() : CDialog(IDD_SPLASH, nullptr)
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

BOOL SplashDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    resize(425, 159);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        // The available area leaves out panels and task bars. On one of 1920 x 1040 at 0,0 the
        // splash lands at x = (1920 - 425) / 2 = 747 and y = (1040 - 159) / 2 = 440.
        move(desk.left() + (desk.width() - width()) / 2, desk.top() + (desk.height() - height()) / 2);
    }
    SetTimer(kSplashTimer, kSplashMs);
    SetWindowText(QString::fromUtf16(kProductFullName));
    setWindowTitle(QString::fromUtf16(kProductFullName));
    return TRUE;
}

void SplashDlg::OnTimer(UINT_PTR)
{
    // Posted rather than called, so the window is torn down from the message loop and not inside
    // its own timer handler.
    PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

void SplashDlg::OnOK()
{
    // The timer stops first, so no further tick posts another IDOK. The object is still running
    // its own method here, hence deleteLater instead of delete; the caller's QPointer turns null
    // by itself.
    KillTimer(kSplashTimer);
    EndDialog(IDOK);
    DestroyWindow();
    deleteLater();
}

void SplashDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    BitmapResource picture;
    if (LoadBitmapResource(IDB_SPLASH, &picture))
        p.drawImage(0, 0, picture.image);
    else
        p.fillRect(rect(), Qt::black);
}

QPointer<SplashDlg> ShowSplashDialog()
{
    auto* splash = new SplashDlg;
    if (!splash->CreateModeless()) {
        delete splash;
        return nullptr;
    }
    splash->show();
    splash->raise();
    return splash;
}

// ---------------------------------------------------------------------------------------------

CFullscreenWnd::CFullscreenWnd(CWnd* owner) : CWnd(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_pOwnerWnd(owner)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setCursor(Qt::BlankCursor);
    setWindowTitle(QString::fromUtf16(kProductFullName));
}

void CFullscreenWnd::ShowFullscreen()
{
    if (!m_bCreated) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        m_bCreated = Create(nullptr, screen ? screen->geometry() : QRect(0, 0, 800, 600), 0, QString(), false);
        // Only the first show turns the cursor on; later shows keep the state last set.
        SetCursorVisible(TRUE);
    }
    showFullScreen();
    raise();
    activateWindow();
}

void CFullscreenWnd::HideFullscreen()
{
    hide();
}

void CFullscreenWnd::SetCursorVisible(BOOL visible)
{
    // Compared as bool because a BOOL may hold any nonzero value: 1 and 2 are the same state here.
    if (static_cast<bool>(visible) == static_cast<bool>(m_bCursorVisible))
        return;
    m_bCursorVisible = visible;
    setCursor(visible ? Qt::ArrowCursor : Qt::BlankCursor);
}

BOOL CFullscreenWnd::PreTranslateMessage(MSG* pMsg)
{
    if (m_pOwnerWnd && pMsg->message >= WM_KEYDOWN && pMsg->message <= WM_SYSCHAR) {
        // The owner's key handling (Escape, the hot keys) lives in its pre-translation, which
        // a posted message would pass by: it gets the key as if it had the focus.
        MSG owned = *pMsg;
        owned.hwnd = m_pOwnerWnd->GetSafeHwnd();
        if (!WalkPreTranslateTree(m_pOwnerWnd, &owned))
            m_pOwnerWnd->PostMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
        // The key counts as handled whether the owner's pre-translation took it or it was posted,
        // so this window never acts on it as well.
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

LRESULT CFullscreenWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && m_pOwnerWnd)
        m_pOwnerWnd->PostMessage(message, wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
}

void CFullscreenWnd::ForwardMouse(UINT message, QMouseEvent* e)
{
    // Button and move messages carry client coordinates of this window; the wheel message below
    // carries screen coordinates, as Windows defines both.
    if (m_pOwnerWnd)
        m_pOwnerWnd->PostMessage(message, MouseFlags(e), PointToLParam(e->position().toPoint()));
}

void CFullscreenWnd::mousePressEvent(QMouseEvent* e)
{
    ForwardMouse(e->button() == Qt::RightButton ? WM_RBUTTONDOWN : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN, e);
}

void CFullscreenWnd::mouseReleaseEvent(QMouseEvent* e)
{
    ForwardMouse(e->button() == Qt::RightButton ? WM_RBUTTONUP : e->button() == Qt::MiddleButton ? WM_MBUTTONUP : WM_LBUTTONUP, e);
}

void CFullscreenWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    ForwardMouse(e->button() == Qt::RightButton ? WM_RBUTTONDBLCLK : e->button() == Qt::MiddleButton ? WM_MBUTTONDBLCLK : WM_LBUTTONDBLCLK, e);
}

void CFullscreenWnd::mouseMoveEvent(QMouseEvent* e)
{
    ForwardMouse(WM_MOUSEMOVE, e);
}

void CFullscreenWnd::wheelEvent(QWheelEvent* e)
{
    if (!m_pOwnerWnd || e->angleDelta().y() == 0)
        return;
    // The keys held go with the turn, as the view's own wheel has them: Ctrl and the wheel step
    // frames in full screen too.
    UINT keys = 0;
    if (e->modifiers() & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier)
        keys |= MK_CONTROL;
    // The signed turn travels in the high word: -120, one notch back, becomes 0xFF88, which the
    // receiver must read as a signed 16-bit value.
    m_pOwnerWnd->PostMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<uint32_t>(static_cast<int16_t>(e->angleDelta().y()))),
        PointToLParam(e->globalPosition().toPoint()));
}
