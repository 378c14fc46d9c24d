#pragma once
// Windows and messages on Qt. Every window of the program is a QWidget that is also a CWnd:
// painting and input are Qt's, while everything the program routes through numbered
// messages (private and registered messages, WM_COMMAND, WM_NOTIFY, scroll messages, timers,
// mouse leave and hover) goes through the window's handle and its WindowProc.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <unordered_map>

#include "platform/win/WinDefs.h"

class CWnd;

// Handle services; all are safe on any thread.
BOOL IsWindow(HWND hWnd);
// The window of a live handle, else null. Only the UI thread may use the pointer.
CWnd* WndFromHandle(HWND hWnd);

// Synchronous: the receiver's WindowProc runs before the call returns. From a thread other
// than the window's, the call waits until the UI thread handled the message; it returns 0
// without waiting further once the window is gone or the application is shutting down.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// As SendMessage, giving up after timeoutMs; FALSE when the message was not handled in time
// (or the window is dead). *result receives the answer when it is not null.
BOOL SendMessageTimeout(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
    LRESULT* result);
// Queued: handled later on the UI thread, in posting order. FALSE for a dead handle; a message
// still queued when its window goes away is dropped.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Runs the messages other threads are waiting on in SendMessage. The UI thread calls it while
// it waits for a worker that may be sending to it.
void DispatchSentMessages();

// Files dropped on a window (WM_DROPFILES, wParam): valid during the sent message only.
struct DROPFILES_LIST {
    QStringList files;
    QPoint pt;
};
using HDROP = const DROPFILES_LIST*;
// Index 0xFFFFFFFF gives the count; otherwise the file's path or an empty text.
UINT DragQueryFile(HDROP hDrop, UINT index, QString* file);
BOOL DragQueryPoint(HDROP hDrop, QPoint* pt);

class CWnd : public QWidget {
    Q_OBJECT
public:
    explicit CWnd(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Creates the window as a child (or a top-level window without a parent): places it,
    // gives it its id and text and runs WM_CREATE; FALSE when OnCreate answers -1.
    BOOL Create(CWnd* parent, const QRect& rect, UINT id, const QString& text = QString(), bool visible = true);
    // The window exists: made as a child, created, or shown.
    bool HasWindow() const { return m_bCreated || isVisible(); }
    static CWnd* FromHandle(HWND hWnd) { return WndFromHandle(hWnd); }

    int GetDlgCtrlID() const { return m_nID; }
    void SetDlgCtrlID(int id) { m_nID = id; }
    // The nearest ancestor that is a CWnd.
    CWnd* GetParent() const;
    // The owner window when one is set, else the parent.
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner) { m_pOwner = owner; }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Per-window timers by id; setting an id again restarts it. WM_TIMER reaches OnTimer.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);
    bool HasTimer(UINT_PTR id) const { return m_timers.count(id) != 0; }

    // Mouse capture: one window at a time receives all mouse input.
    CWnd* SetCapture();
    static BOOL ReleaseCapture();
    static CWnd* GetCapture();

    // TrackMouseEvent for this window: TME_LEAVE, TME_HOVER (with hoverTimeMs), TME_CANCEL.
    BOOL TrackMouseEvent(DWORD flags, DWORD hoverTimeMs = HOVER_DEFAULT);
    DWORD GetTrackFlags() const { return m_dwTrack; }

    // Window text (WM_SETTEXT / WM_GETTEXT).
    void SetWindowText(const QString& text);
    QString GetWindowText() const { return m_strText; }

    // Returns nonzero when the window was disabled before (as Windows does).
    virtual BOOL EnableWindow(BOOL enable);
    BOOL IsWindowEnabled() const { return isEnabled(); }

    // Destroys the window: WM_DESTROY, then the handle reads as dead, timers and queued
    // messages are dropped and the widget is hidden. The C++ object stays with its owner.
    void DestroyWindow();

    // Accepts file drops (text/uri-list of local files), delivered as WM_DROPFILES.
    void DragAcceptFiles(BOOL accept = TRUE);

    // Handler for one message number (registered messages are numbers known only at run
    // time); it runs before the class's own handling.
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;
    void SetMessageHandler(UINT message, Handler handler);

    // Key messages reach the focused window's PreTranslateMessage and then its ancestors';
    // TRUE stops the key there.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // Used by the message layer to deliver a message.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnTimer(UINT_PTR id);
    // TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void OnHScroll(UINT code, UINT pos, CWnd* pScrollBar);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* pScrollBar);
    virtual void OnMouseLeave();
    virtual void OnMouseHover(UINT flags, QPoint point);
    virtual void OnDropFiles(HDROP hDrop);
    virtual void OnDestroy();
    virtual int OnCreate();

    // Mouse input as Windows reports it (client coordinates, MK_* flags). The defaults do
    // nothing; controls call their base class's handler as the "default handling".
    virtual void OnMouseMove(UINT flags, QPoint point);
    virtual void OnLButtonDown(UINT flags, QPoint point);
    virtual void OnLButtonUp(UINT flags, QPoint point);
    virtual void OnLButtonDblClk(UINT flags, QPoint point);
    virtual void OnRButtonDown(UINT flags, QPoint point);
    virtual void OnRButtonUp(UINT flags, QPoint point);
    // Screen coordinates.
    virtual void OnContextMenu(CWnd* pWnd, QPoint screenPoint);
    // One call per wheel step of 120, zDelta +120 or -120; TRUE when handled.
    virtual BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint);
    virtual void OnKillFocus(CWnd* pNewWnd);
    virtual void OnSetFocus(CWnd* pOldWnd);

    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    static UINT MouseFlags(const QMouseEvent* e);

    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    // Last mouse position seen by this window, in client coordinates.
    QPoint LastMousePos() const { return m_ptLastMouse; }

private:
    void RegisterHandle();
    void UnregisterHandle();
    void FireHover();

    HWND m_hWnd = nullptr;
    bool m_bCreated = false;
    int m_nID = 0;
    QPointer<CWnd> m_pOwner;
    QString m_strText;
    std::map<UINT_PTR, int> m_timers;  // window timer id -> Qt timer id
    std::unordered_map<UINT, Handler> m_handlers;
    DWORD m_dwTrack = 0;
    int m_hoverTimer = 0;
    QPoint m_ptLastMouse{-1, -1};
    int m_nWheelRest = 0;  // wheel delta not yet worth a step
};
