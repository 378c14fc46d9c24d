#pragma once
// The notification-area icon: the main window goes there while a run works, the batch and join
// managers, the split window and the run's progress window with it, and they come back together
// on a double click, Show Program or the run's end. While away the icon's tip follows the run's
// progress (the view's timer 2); its menu offers Show Program, Show Progress and Exit Program,
// whose commands go to the view's window. Without a run of its own the tip takes the save run's
// progress (empty when none runs).
//
// Threads: UI thread only.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/win/WinDefs.h"

class CDialogProgress;
class CWnd;
class CWorkspaceSaving;
class QMenu;
class QSystemTrayIcon;

class CWorkspaceTray final {
public:
    // owner gets the icon's notices and the menu's commands; showMainWindow shows or hides the
    // main window.
    CWorkspaceTray(CWnd& owner, std::function<void(bool)> showMainWindow, const CWorkspaceSaving& saving);
    ~CWorkspaceTray();

    // The icon, when the desktop has a tray; without one the tray request does nothing.
    void CreateTrayIconIfAvailable();
    void CreateTrayIcon();
    QSystemTrayIcon* GetTrayIcon() const { return m_pIcon.get(); }

    // The windows that go to the tray with the main window and come back with it; null: none.
    void SetManagerWindows(QWidget* batch, QWidget* join);
    void SetSplitWindow(QWidget* window) { m_pSplitWindow = window; }

    void MinimizeToTray();
    void RestoreFromTray();
    bool IsInTray() const { return m_bInTray; }
    // The icon's registered notice; false for any other message.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A tick of the engine's progress: the tip follows it while in the tray.
    void OnProgressTick();
    // Show Progress: the progress in the icon's balloon.
    void ShowProgress();
    // The progress of the run whose window went to the tray, else the view's.
    QString GetTrayProgressText() const;
    // Exit from the tray, once the program may close: the icon says so and goes.
    void ShowExiting();

private:
    void UpdateTip();

    CWnd& m_owner;
    std::function<void(bool)> m_fnShowMainWindow;
    QPointer<const CWorkspaceSaving> m_pSaving;  // goes before the tray, with the editing road
    const UINT m_nNotifyMessage;  // "WM_TRAYICON_NOTIFY"
    std::unique_ptr<QSystemTrayIcon> m_pIcon;
    std::unique_ptr<QMenu> m_pMenu;
    bool m_bInTray = false;
    // Which companions were visible when the window went to the tray.
    bool m_bBatchVisible = false;
    bool m_bJoinVisible = false;
    bool m_bSplitVisible = false;
    QPointer<QWidget> m_pBatchWindow;
    QPointer<QWidget> m_pJoinWindow;
    QPointer<QWidget> m_pSplitWindow;
    QPointer<CDialogProgress> m_pProgress;  // the run's window that went with the program
    static constexpr UINT kProgressTipMs = 100;
};
