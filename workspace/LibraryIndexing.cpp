#include "LibraryIndexing.h"

#include "ProjectTabs.h"
#include "TimelineClips.h"
#include "ViewLibrary.h"
#include "WorkspaceSaveCommands.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "media/IndexFiles.h"
#include "medialib/LibraryIndexFiles.h"
#include "dialogs/SaveRun.h"

CLibraryIndexing::CLibraryIndexing(CViewLibrary& library, CProjectTabs& tabs, Host host)
    : m_library(library), m_tabs(tabs), m_host(std::move(host))
{
}

void CLibraryIndexing::ApplyFinishedIndexFiles(const std::vector<int32_t>& ids)
{
    if (ids.empty())
        return;
    // The edited file is closed while the Player tab previews: its stored timeline takes them.
    QVL_TimeLine timeline;
    if (m_host.loaded())
        timeline = m_tabs.GetSliderTimeline();
    else if (!m_tabs.GetTimelineBehindPlayer(timeline))
        return;
    if (!ApplyIndexFilesToClips(m_library.GetLibraryItems(), ids, timeline))
        return;
    if (!CheckTimelineClipsInLibrary(m_library.GetLibraryItems(), timeline))
        ClearClipIndexFiles(timeline);
    // The live item is played again from its timeline file, markers and position kept.
    if (!m_tabs.ReopenCurrentItem(timeline))
        g_Logger.Write(u"\tApplyFinishedIndexFiles: the timeline could not be reopened\r\n");
}

bool CLibraryIndexing::RunIndexingTasks(const QStringList& files)
{
    engine::SaveRunRequest request;
    QVL_TimeLines tasks;
    QString failed;
    if (!BuildIndexingTasks(files, tasks, &failed)) {
        m_host.showBox(CannotCreateFileMessage(failed), QString::fromUtf16(kProductFullName));
        return false;
    }
    request.tasks = tasks.timelines;
    request.operation = engine::kOperationIndexing;
    // Only files without a fresh index were chosen: what is there is stale and replaced.
    request.overwriteConfirmed = true;
    return m_host.saveCommands()->StartIndexingRun(request);
}
