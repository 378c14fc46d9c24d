#pragma once
// The workspace's project: Load Project, Save Project, Save Project As, the project's
// changed mark and its automatic backups, the recovery offer at start-up, and applying a
// loaded project (its media opened through the open sequence, then its markers, fragments,
// cursor and zoom put back).
//
// The workspace holds one project: a project file loaded or saved, or the media file opened
// directly (no path yet; its proposed name is "Project-1.ssp").
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ProjectBackupWorker.h"
#include "project/ProjectBackups.h"
#include "project/TimeLines.h"
#include "dialogs/ProjectFilesRecovery.h"
#include "app/FrameCommands.h"
#include "platform/win/WinDefs.h"


class CVantorelAppView;
class CWorkspaceEditing;
struct IQVLSliderCtrl;

// The project records of a timeline: its kept fragments as the clips of input, its markers,
// marker mode, cursor and zoom as the view, output as the group's output.
QVL_TimeLine MakeProjectTimeline(IQVLSliderCtrl& slider, const QString& input, const QString& output);
// Puts a loaded project's markers and marker mode on the timeline; a project without markers
// keeps its clips and cuts the rest. setMode takes the marker mode (0 cut, 1 keep) first: the
// mode's look of a timeline without markers must not override the markers read.
void ApplyProjectMarkers(IQVLSliderCtrl& slider, const QVL_TimeLine& timeline, const std::function<void(int32_t)>& setMode);

class CCommandTable;
class CWorkspaceProjects : public QObject {
    Q_OBJECT
public:
    CWorkspaceProjects(CVantorelAppView& view, CWorkspaceEditing& editing);
    ~CWorkspaceProjects() override;

    // Load Project, Save Project, Save Project As, the task list's saves and automatic output
    // naming run here; the owner unbinds this object while the table lives.
    void BindCommands(CCommandTable& table);

    // ---- The project's changes ----
    // Changes of a workspace that still holds its file.
    bool IsModified() const;
    // An executed edit: the mark is set and the backup written.
    void OnProjectChanged();
    // The save question was answered Don't Save: the changes and their backup go.
    void DiscardChanges();

    // ---- Saving ----
    // False when nothing was written (nothing open, the dialog cancelled, the write failed);
    // the changed mark and the backup then stay.
    bool SaveProject();
    bool SaveProjectAs();
    // The path the project was last loaded from or saved to; empty for none.
    const QString& GetProjectPath() const { return m_strProjectPath; }
    // The project file name of the workspace, or a default name ("Project-1.ssp").
    QString MakeDefaultProjectName() const;
    // The workspace's state as a project document.
    QVL_TimeLines BuildProject() const;

    // ---- Loading ----
    // Reads, mends and applies a project; false when it is not applied (the user was told).
    // The media opens later: projectApplied() tells the end.
    bool LoadProjectFile(const QString& path, bool askToSave, bool addToRecent = false);
    // A task list opened by its file (dropped, recent): its tasks join the batch.
    bool LoadTaskListFile(const QString& path, bool addToRecent = false);
    // Writes the batch (without tasks, the item in the editor as one task); askName always
    // asks for the file, otherwise only a batch without a file is asked for.
    bool SaveTaskList(bool askName);
    const QString& GetTaskListPath() const { return m_strTaskListPath; }
    // The older form rooted at a single "timeline"; it shows its own messages.
    static HRESULT ParseProjectFile(const QString& path, QVL_TimeLine& timeline, QWidget* owner);
    // The missing sources and output folder of a loaded timeline, asked about and mended in
    // place (owner: the boxes' window).
    static bool ValidateTimelinePaths(QVL_TimeLine& timeline, QWidget* owner);

    // ---- Backups and recovery ----
    // Hands the project to the backup worker; the write happens off this thread.
    void BackupProject();
    // Start-up: the backups of ended runs in the recovery dialog; nothing when none.
    void OfferProjectRecovery();
    CDialogProjectFilesRecovery* GetRecoveryDialog() const { return m_pRecovery.data(); }
    void SetBackupInterval(int ms) { m_BackupTimer.setInterval(ms); }
    QString GetBackupPath() const { return m_pBackups->GetPath(); }
    // A backup write is queued or running.
    bool IsBackupBusy() const { return m_pBackups->IsBusy(); }

signals:
    void projectApplied(bool ok);
    void projectSaved(const QString& path);

private:
    void BrowseAndLoad(const QString& filter);
    void OnBackupWritten(const QString& folderError, const QString& writeError);
    void OnOpened(bool ok);
    void ApplyView();
    bool SaveProjectFile(bool askName);
    bool WriteProject(const QString& path);
    struct Pending {
        QString path;       // a project's path; empty for a recovered backup
        QString proposed;   // the name a recovered project is first offered under
        bool modified = false;
    };
    bool ApplyTimeline(QVL_TimeLine timeline, const QString& file, const Pending& pending, const QString& failure);
    bool AskSavePath(const QString& initial, const QString& ext, const QString& filter, QString& chosen);
    void ShowBox(const QString& text);

    CVantorelAppView& m_view;
    CWorkspaceEditing& m_editing;
    QString m_strProjectPath;
    QString m_strProposedName;  // the name a recovered project is first offered under
    bool m_bModified = false;
    int m_nNextProjectNumber = -1;
    QString m_strTaskListPath;  // the task-list file loaded or saved last

    // A project whose media is being opened: applied when the open ends.
    std::optional<QVL_TimeLine> m_Pending;
    Pending m_PendingState;
    bool m_bApplying = false;

    std::unique_ptr<CProjectBackupWorker> m_pBackups;
    bool m_bBackupFolderReported = false;
    QTimer m_BackupTimer;
    QPointer<CDialogProjectFilesRecovery> m_pRecovery;  // a child of the view
};
