// The editing road as the split dialog's side sees it (ISlicingEditing).
#include "WorkspaceEditing.h"

#include "ProjectTabs.h"
#include "WorkspaceProjects.h"

QString CWorkspaceEditing::EditedTimelineFile() const
{
    return m_pTabs ? m_pTabs->GetEditedTimelineFile() : QString();
}

QVL_TimeLine CWorkspaceEditing::EditedTimeline() const
{
    return m_pTabs ? m_pTabs->GetSliderTimeline() : QVL_TimeLine();
}

void CWorkspaceEditing::BackupProject()
{
    if (m_pProjects)
        m_pProjects->BackupProject();
}
