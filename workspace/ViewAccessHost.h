#pragma once
// The view's window as the save commands see it (IViewAccess): the main menu's items, the
// file names under Input and Output, the timeline, the layout, the keyboard focus and the owner
// of their message boxes.
//
// Threads: UI thread only.
#include "ViewAccess.h"

class CViewControlSet;
class CViewMenus;
class CViewOpenedFile;
class CWorkspaceLayout;

class CViewAccessHost final : public IViewAccess {
public:
    // The objects are the view's, made after this one: held, not used, until the view is built.
    CViewAccessHost(CWnd& window, CViewMenus& menus, const CViewOpenedFile& openedFile, const CViewControlSet& controls,
                    CWorkspaceLayout& layout)
        : m_window(window), m_menus(menus), m_openedFile(openedFile), m_controls(controls), m_layout(layout)
    {
    }

    QAction* GetMenuItem(int position, UINT id) const override;
    void EnableMenuItem(int position, UINT id, bool enable) override;
    const QString& GetInputFileName() const override;
    const QString& GetOutputFileName() const override;
    IQVLSliderCtrl* GetSlider() const override;
    void RecalcLayout() override;
    void FocusView() override;
    CWnd* DialogOwner() override { return &m_window; }

private:
    CWnd& m_window;
    CViewMenus& m_menus;
    const CViewOpenedFile& m_openedFile;
    const CViewControlSet& m_controls;
    CWorkspaceLayout& m_layout;
};
