#pragma once
// The splash screen shown for two seconds at start-up, and the borderless window that holds
// the preview video in full-screen mode.
#include <QCursor>
#include <QPointer>

#include "platform/win/Dialog.h"

constexpr UINT IDD_SPLASH = 264;
constexpr UINT_PTR kSplashTimer = 5;
constexpr UINT kSplashMs = 2000;

class SplashDlg : public CDialog {
    Q_OBJECT
public:
    SplashDlg();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { OnOK(); }
    void OnTimer(UINT_PTR id) override;
    void paintEvent(QPaintEvent* e) override;
};

// Shows the splash on the user-interface thread, above every window, and lets it close itself
// after two seconds; start-up goes on at once. The splash deletes itself.
QPointer<SplashDlg> ShowSplashDialog();

// Covers the screen while the view plays full screen; its keys, mouse input and commands go
// to the owner (the view), posted.
class CFullscreenWnd : public CWnd {
    Q_OBJECT
public:
    explicit CFullscreenWnd(CWnd* owner);

    BOOL IsCreated() const { return m_bCreated; }
    // Creates the window the first time, then shows it over the whole screen.
    void ShowFullscreen();
    void HideFullscreen();
    void SetCursorVisible(BOOL visible);
    BOOL IsCursorVisible() const { return m_bCursorVisible; }

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void ForwardMouse(UINT message, QMouseEvent* e);

    QPointer<CWnd> m_pOwnerWnd;
    BOOL m_bCreated = FALSE;
    BOOL m_bCursorVisible = FALSE;
};
