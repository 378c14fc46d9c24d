// What indexing gives the rest of the workspace: the live timeline's clips take the index
// files the library's indexing wrote, and Tools > Index MPEG Files in a Folder runs the engine
// over a chosen folder's MPEG files that have no index yet.
#include <QFileInfo>

#include "ProjectTabs.h"
#include "TimelineClips.h"
#include "VantorelAppView.h"
#include "WorkspaceEditing.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "media/IndexFiles.h"
#include "medialib/LibraryIndexFiles.h"
#include "platform/shell/FileDialogs.h"
#include "dialogs/SaveRun.h"
#include "app/VantorelApp.h"

namespace {

QString Text(const char* key, const char* english)
{
    return GetLanguageString(QString::fromLatin1(key), QString::fromLatin1(english));
}

// The settings value of the folder last indexed: the product name and the value's name run
// together under the publisher's key.
QString InitialPathValue()
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromUtf16(kProductKey) + QStringLiteral("IndexMPEGFilesInitialPath");
}

}  // namespace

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
    return PrepareSaveRun().Start(request);
}

void CVantorelAppView::IndexMpegFilesInFolder()
{
    QString last;
    g_SettingsStore.GetString(InitialPathValue(), &last);
    const CBrowseFolderParams params(this, QFileInfo(last).path(), Text("spl_wr_choose_media_folder", "Choose folder containing media"),
                                     Text("spl_err_invalid_folder", "Invalid folder specified!"));
    QString folder;
    if (BrowseForFolder(params, folder, true) != 1 || folder.isEmpty())
        return;
    g_SettingsStore.SetString(InitialPathValue(), folder);
    const QStringList files = CollectFilesToIndex(FindFilesInFolder(folder, QString::fromLatin1(kIndexFolderMasks)));
    if (files.isEmpty()) {
        CDlgOK box(this);
        box.m_strMessageText = Text("spl_no_file_for_index_found", "No new files for indexing found!");
        box.m_strCaption = QString::fromUtf16(kProductShortName);
        box.DoModal();
        return;
    }
    m_pParts->RunIndexingTasks(files);
}
