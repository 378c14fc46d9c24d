#include "WorkspaceProjects.h"

#include <QPointer>

#include "BatchManagerWindow.h"
#include "JoinManagerWindows.h"
#include "ProjectBackupWorker.h"
#include "ProjectTabs.h"
#include "ViewTimers.h"
#include "ViewOpenedFile.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "WorkspaceOpening.h"
#include "batch/JointDialog.h"
#include "batch/TaskListDialog.h"
#include "core/FileHelpers.h"
#include "core/Logger.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "dialogs/ProjectFilesRecovery.h"
#include "project/ProjectBackups.h"

// Backups of unsaved projects, and the offer to recover them at start.

void CWorkspaceProjects::BackupProject()
{
    // Backups exist while there are unsaved changes.
    const OpenProject* live = Live();
    if (!m_settings.Get().AutoBackupProjects1 || !live || !live->modified || m_bApplying || !m_siblings.opening.IsFileLoaded())
        return;
    m_pBackups->Post(m_tabs.GetEditingItem(), GetFileNameWithExt(MakeDefaultProjectName()), BuildProject());
    MarkBackupDue();
}

void CWorkspaceProjects::BackupBatchList()
{
    const CTaskListDialog* batch = m_batchWindow.GetBatchManager();
    if (!batch)
        return;
    if (!m_settings.Get().AutoBackupProjects1 || batch->IsSaved() || batch->GetTaskCount() == 0) {
        DropBatchListBackup();
        return;
    }
    if (!m_BatchBackupDelay.isActive())
        m_BatchBackupDelay.start();
}

void CWorkspaceProjects::PostBatchListBackup()
{
    m_BatchBackupDelay.stop();
    const CTaskListDialog* batch = m_batchWindow.GetBatchManager();
    if (!batch)
        return;
    if (!m_settings.Get().AutoBackupProjects1 || batch->IsSaved() || batch->GetTaskCount() == 0) {
        m_pBackups->Delete(kBatchListBackupItem);
        return;
    }
    const QString listName = batch->GetTaskListFileName();
    const QString name = listName.isEmpty()
                             ? GetLanguageString(QStringLiteral("spl_pfr_last_project"), QStringLiteral("Last_Project")) +
                                   QStringLiteral(".xtl")
                             : GetFileNameWithExt(listName);
    QVL_TimeLines doc;
    for (int i = 0; i < batch->GetTaskCount(); ++i) {
        const QVL_TimeLine* task = nullptr;
        if (batch->GetTask(i, &task))
            doc.timelines.push_back(*task);
    }
    m_pBackups->Post(kBatchListBackupItem, name, std::move(doc));
    MarkBackupDue();
}

void CWorkspaceProjects::MarkBackupDue()
{
    m_bBackupDue = true;
    UpdateAutosaveTimer();
}

void CWorkspaceProjects::AutoBackup()
{
    // What is still unsaved is handed over again; nothing unsaved, nothing due.
    m_bBackupDue = false;
    BackupProject();
    PostBatchListBackup();
    // The join manager writes its own at once and says so when it fails.
    m_bJoinBackupDue = false;
    if (CJointDialog* join = m_joinWindows.GetJoinManager())
        join->AutoSaveJoinList();
    UpdateAutosaveTimer();
}

void CWorkspaceProjects::OnBackupWritten(const QString& folderError, const QString& writeError)
{
    if (!folderError.isEmpty() && !m_bBackupFolderReported) {
        m_bBackupFolderReported = true;
        ShowBox(folderError);
    }
    if (!writeError.isEmpty())
        g_Logger.Write(writeError + QStringLiteral("\r\n"));
    // A failed write stays due: the timer tries again.
    if (folderError.isEmpty() && writeError.isEmpty() && !m_pBackups->IsBusy()) {
        m_bBackupDue = false;
        UpdateAutosaveTimer();
    }
}

void CWorkspaceProjects::UpdateAutosaveTimer()
{
    const bool wanted = m_settings.Get().AutoBackupProjects1 != 0 && (m_bBackupDue || m_bJoinBackupDue);
    if (wanted && !m_owner.HasTimer(TIMER_BACKUP))
        m_owner.SetTimer(TIMER_BACKUP, kAutosaveIntervalMs);
    else if (!wanted && m_owner.HasTimer(TIMER_BACKUP))
        m_owner.KillTimer(TIMER_BACKUP);
}

void CWorkspaceProjects::OfferProjectRecovery()
{
    OfferRecoveryDialog();
    UpdateAutosaveTimer();
}

void CWorkspaceProjects::OfferRecoveryDialog()
{
    if (!m_settings.Get().AutoBackupProjects1)
        return;
    QString error;
    const QStringList offers = FindRecoveryOffers(true, &error);
    if (!error.isEmpty()) {
        m_bBackupFolderReported = true;
        ShowBox(error);
        return;
    }
    if (const QString folder = GetBackupFolder(nullptr); !folder.isEmpty())
        HoldBackupInstanceLock(folder, nullptr);
    if (offers.isEmpty())
        return;
    delete m_pRecovery.data();  // an earlier offer's window
    m_pRecovery = new CDialogProjectFilesRecovery(&m_owner);
    m_pRecovery->SetBackupFiles(offers);
    m_pRecovery->SetOutputFolder(GetFileFolder(m_openedFile.GetOutputFileName()));
    // The dialog is the view's child and may outlive the editing road (a test's): the open goes
    // only while both stand.
    QPointer<CWnd> owner(&m_owner);
    m_pRecovery->SetOpener([owner, opening = QPointer<CWorkspaceOpening>(&m_siblings.opening)](const QString& path) {
        // The dialog stays open for the next backup. A project opens beside the open work
        // unasked; a list replaces the batch or join list, whose changes are asked about first.
        if (owner && opening)
            opening->LoadFile(path, TRUE, FALSE);
    });
    m_pRecovery->CreateModeless();
    m_pRecovery->CenterWindow();
    m_pRecovery->show();
    m_pRecovery->raise();
}
