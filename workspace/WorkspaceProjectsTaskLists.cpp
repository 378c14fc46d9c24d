#include "WorkspaceProjects.h"

#include <QFileInfo>

#include "BatchManagerWindow.h"
#include "JoinManagerWindows.h"
#include "WorkspaceOpening.h"
#include "WorkspaceSaveCommands.h"
#include "batch/JointDialog.h"
#include "batch/TaskListDialog.h"
#include "app/FileFilterText.h"
#include "app/VantorelApp.h"
#include "core/XMLLangTable.h"
#include "project/ProjectBackups.h"
#include "project/XTLParser.h"

// The batch's task lists, loaded into the batch and written back from it, and the join
// manager's lists.

bool CWorkspaceProjects::LoadTaskListFile(const QString& path, bool addToRecent)
{
    // A dropped or recent list becomes the batch list, as Load Task List makes it; the batch
    // manager says why a file does not load and keeps the list it had.
    CWorkspaceSaveCommands* batch = m_siblings.saveCommands.get();
    if (!batch || !batch->LoadTaskList(path))
        return false;
    // The batch manager keeps the list's name; a backup is no list of the user's. What it holds
    // was never saved: closing asks about it, and it is backed up again under this process.
    if (IsInBackupFolder(path)) {
        m_strRecoveredBatchBackup = QFileInfo(path).absoluteFilePath();
        if (CTaskListDialog* manager = m_batchWindow.GetBatchManager()) {
            manager->SetTaskListFileName(QString());
            manager->SetSaved(false);
            BackupBatchList();
        }
    } else {
        // Another list replaced the recovered one after its question: that list is left to
        // the offer.
        m_strRecoveredBatchBackup.clear();
        if (addToRecent)
            theApp.AddToRecentFileList(path);
    }
    return true;
}

void CWorkspaceProjects::DeleteRecoveredBatchBackup()
{
    if (!m_strRecoveredBatchBackup.isEmpty() && IsInBackupFolder(m_strRecoveredBatchBackup))
        DeleteBackups({m_strRecoveredBatchBackup});
    m_strRecoveredBatchBackup.clear();
}

void CWorkspaceProjects::BrowseAndLoadTaskList()
{
    QString filter = QStringLiteral("Task List Files (*.xtl)|*.xtl;*.cue|CUE Files (*.cue)|*.cue|All files (*.*)|*.*||");
    LocalizeFileFilter(filter);
    BrowseAndLoad(filter);
}

bool CWorkspaceProjects::SaveTaskList(bool askName)
{
    CTaskListDialog* manager = m_batchWindow.GetBatchManager();
    if (!manager)
        return false;
    // Without tasks the item in the editor is saved as a list of one task.
    if (manager->GetTaskCount() == 0) {
        const QVL_TimeLines doc = BuildProject();
        if (doc.timelines.empty())
            return false;
        for (const QVL_TimeLine& task : doc.timelines)
            manager->AddTask(task);
        if (manager->GetTaskCount() == 0)
            return false;
    }
    QString path = manager->GetTaskListFileName();
    if (askName || path.isEmpty()) {
        const QString initial = path.isEmpty() ? Lang("spl_tl_noname", "Noname") : path;
        QString filter = QStringLiteral("Task List Files (*.xtl)|*.xtl|All files (*.*)|*.*||");
        LocalizeFileFilter(filter);
        if (!AskSavePath(initial, QStringLiteral("xtl"), filter, path))
            return false;
        // Nor is a media file a task reads, though no file is open in the editor.
        const QString chosen = QFileInfo(path).absoluteFilePath();
        for (int i = 0; i < manager->GetTaskCount(); ++i) {
            const QVL_TimeLine* task = nullptr;
            if (!manager->GetTask(i, &task) || !task)
                continue;
            for (const QVL_TimeLineGroup& group : task->groups)
                for (const QVL_TimeLineTrack& track : group.tracks)
                    for (const QVL_TimeLineClip& clip : track.clips)
                        if (QFileInfo(clip.src).absoluteFilePath() == chosen) {
                            ShowBox(Lang("spl_err_write_task_list_file", "Can't write task list file") + QStringLiteral("\n") +
                                    path + QStringLiteral("\n") +
                                    Lang("spl_err_list_over_source", "The file is a source of a task. Please choose another name."));
                            return false;
                        }
        }
    }
    if (manager->SaveTaskList(path, false, false) != 1) {
        ShowBox(Lang("spl_err_write_task_list_file", "Can't write task list file") + QStringLiteral("\n") + path);
        return false;
    }
    theApp.AddToRecentFileList(path);
    DeleteRecoveredBatchBackup();
    return true;
}

bool CWorkspaceProjects::OpenTask(const QVL_TimeLine& task)
{
    if (m_bApplying || m_SourceCheck)
        return false;
    Pending pending;
    pending.modified = false;
    const QString failure = Lang("spl_err_open_task", "Can't open the task");
    // The task gets a tab of its own: the open tabs and the library stay as they are.
    return ApplyTimeline(task, QString(), pending, failure, true);
}

// ---- Join lists ----

void CWorkspaceProjects::BrowseAndLoadJoinList()
{
    CJointDialog* join = m_joinWindows.GetJoinManager();
    if (!join)
        return;
    // Loaded as every list is: the join list's save question first, then the recent list.
    const QString path = join->AskJoinListToOpen(&m_owner);
    if (!path.isEmpty())
        m_siblings.opening.LoadFile(path, TRUE, TRUE);
}

bool CWorkspaceProjects::LoadJoinListFile(const QString& path, bool addToRecent)
{
    CJointDialog* join = m_joinWindows.GetJoinManager();
    if (!join || FAILED(join->LoadJoinList(path)))
        return false;
    if (IsInBackupFolder(path)) {
        // A recovered backup is no list of the user's: a save asks where it goes.
        join->SetJoinListFileName(QString());
        join->SetModified(true);
    } else if (addToRecent) {
        theApp.AddToRecentFileList(path);
    }
    return true;
}

bool CWorkspaceProjects::SaveJoinList()
{
    CJointDialog* join = m_joinWindows.GetJoinManager();
    return join && join->GetRowCount() > 0 && join->SaveJoinList();
}

bool CWorkspaceProjects::SaveJoinListAs()
{
    CJointDialog* join = m_joinWindows.GetJoinManager();
    return join && join->GetRowCount() > 0 && join->SaveJoinListAs();
}
