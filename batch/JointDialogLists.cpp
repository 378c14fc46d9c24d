// The join manager's lists: the output file's name, the ".jxtl" files the list is kept in, and
// its automatic backup.
#include "JointDialog.h"

#include <QFileInfo>

#include "JoinStatusLine.h"
#include "ManagerMenus.h"
#include "app/FileFilterText.h"
#include "core/Logger.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "project/ProjectBackups.h"
#include "project/XTLParser.h"
#include "platform/shell/FileDialogs.h"

// ---- Output name ----

bool CJointDialog::AskDifferentParameters()
{
    if (!AskManagerYes(this, WarningCaption(),
                       Lang("spl_wr_different_parameters",
                            "Some chosen tracks have different parameters!\r\nThere may be some problems during output "
                            "file playback.\r\n\tWould you like to continue? ")))
        return false;
    // The yes is tied to these exact rows in this order, not to the dialog as a whole. A refusal
    // leaves the earlier value alone, and LoadJoinList empties it.
    m_AcceptedDifferentRows = m_List.GetSourcePaths();
    return true;
}

// The rows are checked only while no output name is set; once there is one, its name and extension
// are proposed again without the compatibility questions. A return of 2 means that no save dialog
// was shown: the list is empty, the user declined different parameters, or the formats can't be
// joined.
int CJointDialog::AskOutputFileName()
{
    if (GetRowCount() == 0)
        return 2;
    QString proposed;
    QString extension;
    const CMediaTypeChecker* first = m_List.GetRowAnalysis(0);
    if (m_Model.OutputFile().isEmpty()) {
        // Has to come before the two tests below, which read m_nCompatibility.
        CheckTrackParameters();
        if (m_nCompatibility == JOIN_DIFFERENT_PARAMETERS && !AskDifferentParameters())
            return 2;
        if (m_nCompatibility == JOIN_INCOMPATIBLE) {
            ShowManagerBox(this, WarningCaption(),
                    Lang("spl_err_different_formats",
                         "Some audio or video streams have different\r\n formats (See 'Audio' and 'Video' columns), "
                         "or\r\n incompatible parameters!\r\n\r\nThe joining will be cancelled!"));
            return 2;
        }
        const QString source = first ? first->GetFilePath() : QString();
        proposed = ProposedJoinName(source, Lang("spl_joined", "Joined"));
        extension = GetFileExtension(source).toLower();
    } else {
        proposed = GetFileNamePart(m_Model.OutputFile(), true);
        extension = GetFileExtension(m_Model.OutputFile());
    }
    // The first row may have no analysis; type 0 and an empty source then go on, and the extension
    // falls back to JoinDefaultExtension, as it does for a source without an extension.
    const int type = first ? first->GetFileType() : 0;
    if (extension.isEmpty())
        extension = JoinDefaultExtension(type);
    QString filter = JoinOutputFilter(type, extension, m_List.HasVideo());
    LocalizeFileFilter(filter);
    const CMediaTypeChecker* last = m_List.GetRowAnalysis(GetRowCount() - 1);
    // The folder follows the last row, while the name and extension come from the first.
    // GetOutputFolder ends its result with a separator, so plain concatenation gives a full path;
    // without an owner or an analysis only the bare name is proposed.
    const QString folder = m_pOwner && last ? m_pOwner->GetOutputFolder(last->GetFilePath()) : QString();
    CDialogSaveFile dialog(g_SettingsStore, extension, folder + proposed, filter, this);
    dialog.SetTitle(Lang("spl_choose_file_name_dlg_title", "Choose joined file name:"));
    OutputFileParams params;
    params.mode = 0;
    dialog.SetSaveOptions(params, nullptr);
    const int result = dialog.DoModal();
    if (result == SHELL_IDOK && !dialog.GetPathName().isEmpty()) {
        SetOutputFile(dialog.GetPathName());
        // The name is set before the backup call, because AutoSaveJoinList builds the task from
        // the model and compares images; it does not look at the modified flag.
        SetModified(true);
        AutoSaveJoinList();
        UpdateMenuState();
    }
    return result;
}

// ---- Join lists ----

JoinSettings CJointDialog::Settings() const
{
    return m_pOwner ? m_pOwner->GetJoinSettings() : JoinSettings();
}

QVL_TimeLines CJointDialog::BuildTask() const
{
    return m_Model.BuildTask(Settings());
}

bool CJointDialog::WriteJoinList(const QString& path, CXTLBuffer* image) const
{
    return m_Model.Write(path, Settings(), image);
}

QString CJointDialog::ListFilter() const
{
    return JoinListFilter(Lang("spl_wr_joining_projects", "Joining Projects"));
}

bool CJointDialog::AskSavePath(QString& path)
{
    if (m_Model.OutputFile().isEmpty()) {
        ShowManagerBox(this, WarningCaption(),
                Lang("spl_wr_choose_output_file_name",
                     "Before you save the joining project, you'll be offered to choose an output file's name.\r\n"
                     "You may skip it."));
        // The result is ignored on purpose: the message lets the user skip this step, so the list
        // can be saved without an output name.
        AskOutputFileName();
    }
    const QString initial =
        m_Model.FileName().isEmpty() ? Lang("spl_default_joining_prj_file_name", "List") : m_Model.FileName();
    CDialogSeparateInitialPath dialog(g_SettingsStore, false, QStringLiteral("jxtl"), initial, ListFilter(), this,
                                      DLG_SAVETASKLIST_KEY);
    const_cast<FileDialogRequest&>(dialog.Request()).title =
        Lang("spl_save_joining_prj_dlg_title", "Save joining project as ...");
    // An OK with an empty name counts as a cancel, and path is then left untouched.
    if (dialog.DoModal() != SHELL_IDOK || dialog.GetPathName().isEmpty())
        return false;
    path = dialog.GetPathName();
    return true;
}

bool CJointDialog::SaveJoinList()
{
    if (m_Model.FileName().isEmpty())
        return SaveJoinListAs();
    if (!WriteJoinList(m_Model.FileName())) {
        // The list stays modified and its backup stays where it is.
        ShowManagerBox(this, Caption(), Lang("spl_err_write_join_list", "Can't write the join list:") + u'\n' + m_Model.FileName());
        return false;
    }
    if (m_pOwner)
        m_pOwner->AddToRecentFileList(m_Model.FileName());
    // Must follow a successful write: it deletes the backup, which until then may hold the only
    // stored copy of the changes.
    NoteListSaved();
    SetModified(false);
    return true;
}

bool CJointDialog::SaveJoinListAs()
{
    QString path;
    if (!AskSavePath(path))
        return false;
    if (!WriteJoinList(path)) {
        ShowManagerBox(this, Caption(), Lang("spl_err_write_join_list", "Can't write the join list:") + u'\n' + path);
        return false;
    }
    // The new name is taken over only after the write succeeded, so a cancelled or failed save
    // leaves the list tied to its former file.
    SetJoinListFileName(path);
    if (m_pOwner)
        m_pOwner->AddToRecentFileList(path);
    NoteListSaved();
    SetModified(false);
    return true;
}

void CJointDialog::SetJoinListFileName(const QString& path)
{
    m_Model.SetFileName(path);
}

QString CJointDialog::AskJoinListToOpen(QWidget* parent)
{
    CDialogSeparateInitialPath dialog(g_SettingsStore, true, QStringLiteral("jxtl"),
                                      Lang("spl_default_joining_prj_file_name", "List") + QStringLiteral(".jxtl"),
                                      ListFilter(), parent ? parent : this, DLG_OPENSOURCE_KEY);
    if (dialog.DoModal() != SHELL_IDOK)
        return QString();
    return dialog.GetPathName();
}

void CJointDialog::BrowseAndLoadJoinList(QWidget* parent)
{
    const QString path = AskJoinListToOpen(parent);
    // An empty path is a cancel and is never offered to the view. When the view accepts the list,
    // it also handles the save question and the recent files, so nothing more may be done here.
    if (path.isEmpty() || HandJoinListToView(path))
        return;
    if (m_pOwner)
        m_pOwner->AddToRecentFileList(path);
    LoadJoinList(path);
}

HRESULT CJointDialog::LoadJoinList(const QString& path)
{
    // Refuses without a message while a join runs or files are being added, since the rows are
    // about to be replaced.
    if (!m_bJointStopped)
        return E_FAIL;
    // Read first: a file that is no join list leaves the current list as it is.
    QVL_TimeLines doc;
    if (FAILED(CJoinListModel::Read(path, doc))) {
        ShowManagerBox(this, Caption(), Lang("spl_err_invalid_project_file", "Invalid project file."));
        return E_FAIL;
    }
    m_List.DeleteAll();
    // The old image describes the previous list's file. A list loaded from a backup gets no new
    // one, and that absence is what makes AutoSaveJoinList write it again.
    m_SavedImage.reset();
    // A loaded list's output name was not chosen over its rows here: their question is still due.
    m_AcceptedDifferentRows.clear();
    // Any list loaded after a recovered one was asked about first: an unanswered backup is left
    // to the next offer.
    m_strRecoveredBackup = IsInBackupFolder(path) ? QFileInfo(path).absoluteFilePath() : QString();
    const QStringList sources = JoinListSources(doc);
    if (m_pOwner)
        m_pOwner->ValidateTimelinePaths(doc.timelines.front());
    const QString output = JoinListOutput(doc);
    m_Model.SetFileName(path);
    // The stored order is the join's order: the files are analysed again but not re-sorted.
    AddPaths(sources, [this, output, path] {
        SetOutputFile(output);
        show();
        raise();
        activateWindow();
        CheckTrackParameters();
        UpdateMenuState();
        // A backup's rows were never saved: they are backed up again under this run.
        if (!IsInBackupFolder(path))
            NoteListSaved();
        AutoSaveJoinList();
    });
    // Success means that the file was read and its rows were handed to AddPaths. The rest of the
    // load happens in the callback, which therefore holds its own copies of output and path.
    return S_OK;
}

CXTLBuffer CJointDialog::ListImage() const
{
    CXTLBuffer image;
    CXTLParser writer;
    // The empty path together with an image keeps the result in memory. BuildTask uses the current
    // Settings(), so a settings change can make the image differ even when the rows have not
    // changed.
    writer.WriteXTL(QString(), BuildTask(), &image, true);
    return image;
}

void CJointDialog::NoteListSaved()
{
    m_SavedImage = ListImage();
    DeleteBackupFile();
}

bool CJointDialog::AutoSaveJoinList()
{
    // Nothing is due in these cases, so the answer is true, and an existing backup is not touched.
    if (!m_pOwner || !m_pOwner->IsAutoBackupEnabled() || GetRowCount() == 0)
        return true;
    // Its own file holds it as it is: a backup would only be offered for nothing at the next start.
    if (m_SavedImage && !ListImage().IsDifferent(*m_SavedImage)) {
        // Reached also when changes were undone: if a row is added, backed up and then removed,
        // the image equals the saved one again and the backup is dropped.
        DeleteBackupFile();
        return true;
    }
    QString error;
    // An empty folder means that none could be had; the write is skipped and control falls to the
    // failure report below.
    const QString folder = GetBackupFolder(&error);
    const QString name =
        JoinBackupDocumentName(m_Model.FileName(), Lang("spl_pfr_last_project", "Last_Project"));
    // The instance's claim first: without it a second instance takes the backup for one left
    // by an ended run, offers it and deletes it.
    if (!folder.isEmpty()) {
        QString lockError;
        const bool claimed = HoldBackupInstanceLock(folder, &lockError);
        // Written even when the claim failed, so the rows still reach the disk, but success needs
        // both.
        const bool written = m_Backup.Write(folder, name, BuildTask(), &error);
        if (claimed && written)
            return true;
        if (!claimed)
            error = error.isEmpty() ? lockError : lockError + u' ' + error;
    }
    // A failure is reported without a message box. m_SavedImage stays as it was, so the next call
    // tries again.
    g_Logger.Write(QStringLiteral("Join list backup failed: %1\r\n").arg(error));
    m_pStatus->SetText(Lang("spl_err_join_backup", "The join list's backup could not be written:") + u' ' + error,
                       QColor(248, 101, 118));
    emit backupFailed();
    return false;
}

void CJointDialog::DeleteBackupFile()
{
    m_Backup.Delete();
    // The path is tested again before deletion, so that only a file inside the backup folder can
    // be removed, never a list the user saved elsewhere.
    if (!m_strRecoveredBackup.isEmpty() && IsInBackupFolder(m_strRecoveredBackup))
        DeleteBackups({m_strRecoveredBackup});
    m_strRecoveredBackup.clear();
}
