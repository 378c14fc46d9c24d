// What indexing gives the rest of the workspace: the live timeline's clips take the index
// files the library's indexing wrote, and the engine indexes the MPEG files of a folder that
// Tools > Index MPEG Files in a Folder chose (ViewLibrary.cpp).
#include "ProjectTabs.h"
#include "TimelineClips.h"
#include "VantorelAppView.h"
#include "WorkspaceEditing.h"
#include "WorkspaceSaveCommands.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "media/IndexFiles.h"
#include "medialib/LibraryIndexFiles.h"
#include "dialogs/SaveRun.h"

void CWorkspaceEditing::ApplyFinishedIndexFiles(const std::vector<int32_t>& ids)
{
    CProjectTabs* tabs = m_pTabs.get();
    if (ids.empty() || !tabs || !m_bFileLoaded)
        return;
    QVL_TimeLine timeline = tabs->GetSliderTimeline();
    if (!ApplyIndexFilesToClips(m_view.GetLibraryItems(), ids, timeline))
        return;
    if (!CheckTimelineClipsInLibrary(m_view.GetLibraryItems(), timeline))
        ClearClipIndexFiles(timeline);
    // The live item is played again from its timeline file, markers and position kept.
    if (!tabs->ReopenCurrentItem(timeline))
        g_Logger.Write(u"\tApplyFinishedIndexFiles: the timeline could not be reopened\r\n");
}

bool CWorkspaceEditing::RunIndexingTasks(const QStringList& files)
{
    engine::SaveRunRequest request;
    QVL_TimeLines tasks;
    QString failed;
    if (!BuildIndexingTasks(files, tasks, &failed)) {
        ShowBox(CannotCreateFileMessage(failed), QString::fromUtf16(kProductFullName));
        return false;
    }
    request.tasks = tasks.timelines;
    request.operation = engine::kOperationIndexing;
    // Only files without a fresh index were chosen: what is there is stale and replaced.
    request.overwriteConfirmed = true;
    return m_pSaveCommands->StartIndexingRun(request);
}
