#pragma once
// What the notification-area icon uses of the view: the window its clicks and its menu's
// commands go to, showing and hiding the main window, and the run's progress for the icon's
// tip. CViewTrayHost implements it; the tray sees no more of it.
//
// Threads: UI thread only.
#include <QString>

class CWnd;

class ITrayHost {
public:
    // The window that gets the icon's notices and the menu's commands.
    virtual CWnd* DialogOwner() = 0;
    virtual void ShowMainWindow(bool show) = 0;
    // The running save's progress in words; empty when none runs.
    virtual QString GetProgressSummary() const = 0;

protected:
    ~ITrayHost() = default;
};
