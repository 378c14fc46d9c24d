#pragma once
// The view's part for the notification-area icon: the view's window gets the icon's notices, the
// main window is shown and hidden, and the run's progress comes from the editing road.
//
// Threads: UI thread only.
#include <functional>

#include "TrayHost.h"

class IWorkspaceParts;

class CViewTrayHost final : public ITrayHost {
public:
    // showMainWindow shows or hides the top-level window the view lives in.
    CViewTrayHost(CWnd& owner, IWorkspaceParts& parts, std::function<void(bool)> showMainWindow)
        : m_owner(owner), m_pParts(&parts), m_fnShowMainWindow(std::move(showMainWindow))
    {
    }
    void SetParts(IWorkspaceParts& parts) { m_pParts = &parts; }
    // Tests catch the window's showing and hiding.
    void SetShowMainWindow(std::function<void(bool)> fn) { m_fnShowMainWindow = std::move(fn); }

    CWnd* DialogOwner() override { return &m_owner; }
    void ShowMainWindow(bool show) override { m_fnShowMainWindow(show); }
    QString GetProgressSummary() const override;

private:
    CWnd& m_owner;
    IWorkspaceParts* m_pParts;
    std::function<void(bool)> m_fnShowMainWindow;
};
