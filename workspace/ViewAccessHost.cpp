/*
 * Passes each request to the view's object that answers it: the menus, the opened file, the
 * controls, the layout or the window itself. Nothing is cached here, so a caller gets what that
 * object returns at the time of the call.
 */
#include "ViewAccessHost.h"

#include "FrameMenuItems.h"
#include "ViewControlSet.h"
#include "ViewMenus.h"
#include "ViewOpenedFile.h"
#include "WorkspaceLayout.h"

QAction* CViewAccessHost::GetMenuItem(int position, UINT id) const
{
    return m_menus.Items().Item(position, id);
}

void CViewAccessHost::EnableMenuItem(int position, UINT id, bool enable)
{
    m_menus.EnableMenuItem(position, id, enable);
}

const QString& CViewAccessHost::GetInputFileName() const
{
    return m_openedFile.GetInputFileName();
}

const QString& CViewAccessHost::GetOutputFileName() const
{
    return m_openedFile.GetOutputFileName();
}

IQVLSliderCtrl* CViewAccessHost::GetSlider() const
{
    return m_controls.Slider();
}

void CViewAccessHost::RecalcLayout()
{
    m_layout.RecalcLayout();
}

void CViewAccessHost::FocusView()
{
    m_window.setFocus(Qt::OtherFocusReason);
}
