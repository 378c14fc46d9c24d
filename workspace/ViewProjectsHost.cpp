/*
 * Carries the project code's requests to the parts of the view that do the work, and keeps no
 * results of its own. Each call goes to one collaborator and hands back its answer unchanged.
 * Files are opened through a pointer that can be replaced after construction, while the batch and
 * join managers are reached through their owners' smart pointers at the moment of the call.
 */
#include "ViewProjectsHost.h"

#include "BatchManagerWindow.h"
#include "FrameMenuItems.h"
#include "JoinManagerWindows.h"
#include "SettingsHost.h"
#include "ViewAccess.h"
#include "ViewClosing.h"
#include "ViewOpenedFile.h"
#include "WorkspaceParts.h"

// The managers struct holds references to the owners' smart pointers, so these may still be empty
// here. The other arguments are kept by reference or address and must outlive this object.
CViewProjectsHost::CViewProjectsHost(IViewAccess& access, const CFrameMenuItems& menu, CViewOpenedFile& openedFile,
                                     ISettingsHost& settings, CViewClosing& closing, IWorkspaceParts& parts,
                                     Managers managers)
    : m_access(access), m_menu(menu), m_openedFile(openedFile), m_settings(settings), m_closing(closing),
      m_pParts(&parts), m_managers(managers)
{
}

CWnd* CViewProjectsHost::DialogOwner()
{
    return m_access.DialogOwner();
}

IQVLSliderCtrl* CViewProjectsHost::GetSlider() const
{
    return m_access.GetSlider();
}

const QString& CViewProjectsHost::GetInputFileName() const
{
    return m_openedFile.GetInputFileName();
}

const QString& CViewProjectsHost::GetOutputFileName() const
{
    return m_openedFile.GetOutputFileName();
}

void CViewProjectsHost::SetOutputFileName(const QString& path)
{
    m_openedFile.SetOutputFileName(path);
}

void CViewProjectsHost::EnableMenuItem(int position, UINT id, bool enable)
{
    m_access.EnableMenuItem(position, id, enable);
}

void CViewProjectsHost::CheckMenuItem(UINT id, bool checked)
{
    m_menu.Check(id, checked);
}

std::optional<bool> CViewProjectsHost::FlipMenuCheck(UINT id)
{
    return m_menu.FlipCheck(id);
}

const ViewSettings& CViewProjectsHost::GetSettings() const
{
    return m_settings.GetSettings();
}

void CViewProjectsHost::UpdateSettings(const std::function<void(ViewSettings&)>& change)
{
    m_settings.UpdateSettings(change);
}

// Goes to the parts object SetParts gave last, or to the constructor's if it was not called.
BOOL CViewProjectsHost::LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent)
{
    return m_pParts->LoadFile(path, askToSave, addToRecent);
}

bool CViewProjectsHost::AskSaveProject(CSaveAnswers& answers)
{
    return m_closing.AskSaveProject(answers);
}

void CViewProjectsHost::UpdateAutosaveTimer()
{
    m_closing.UpdateAutosaveTimer();
}

// The owner is dereferenced here, so it must be filled before the first call; the join manager's
// calls below need the same.
CTaskListDialog* CViewProjectsHost::GetBatchManager() const
{
    return m_managers.batch->GetBatchManager();
}

CJointDialog* CViewProjectsHost::GetJoinManager() const
{
    return m_managers.join->GetJoinManager();
}

void CViewProjectsHost::ShowJoinManager()
{
    m_managers.join->Show();
}

void CViewProjectsHost::ToggleJoinManagerBar()
{
    m_managers.join->ToggleBar();
}
