// The editing road's side of the join list: the list's share of closing. The manager's window
// and its tool bar are JoinManagerWindows.h's.
#include "JoinManagerWindows.h"
#include "WorkspaceEditing.h"
#include "WorkspaceProjects.h"
#include "batch/JointDialog.h"

// ---- The workspace's parts ----

bool CWorkspaceEditing::HasJoinManager()
{
    return m_joinWindows.GetJoinManager() != nullptr;
}

bool CWorkspaceEditing::IsJoinListModified()
{
    const CJointDialog* join = m_joinWindows.GetJoinManager();
    return join && join->NeedsSaveQuestion();
}

void CWorkspaceEditing::SaveJoinList()
{
    m_pProjects->SaveJoinList();
}

void CWorkspaceEditing::DropJoinListChanges()
{
    if (CJointDialog* join = m_joinWindows.GetJoinManager())
        join->DeleteBackupFile();
}

