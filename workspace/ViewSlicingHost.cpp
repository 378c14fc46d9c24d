/*
 * Forwards the split dialog's requests to the view's batch manager window, options and tray; the
 * window and the tray are reached through their owners' pointers, unchecked, so both must exist
 * before a call.
 */
#include "ViewSlicingHost.h"

#include "BatchManagerWindow.h"
#include "ViewOptions.h"
#include "WorkspaceTray.h"

CTaskListDialog* CViewSlicingHost::GetBatchManager() const
{
    return m_batch->GetBatchManager();
}

const ViewSettings& CViewSlicingHost::GetSettings() const
{
    return m_settings.GetSettings();
}

QString CViewSlicingHost::GetFilterProfile() const
{
    return m_settings.GetFilterProfile();
}

void CViewSlicingHost::SetSplitWindow(QWidget* window)
{
    m_tray->SetSplitWindow(window);
}

bool CViewSlicingHost::IsInTray() const
{
    return m_tray->IsInTray();
}

void CViewSlicingHost::RestoreFromTray()
{
    m_tray->RestoreFromTray();
}
