#pragma once
// The workspace's project: Load Project, Save Project, Save Project As, the project's
// changed mark and its automatic backups, the recovery offer at start-up, and applying a
// loaded project (its media opened through the open sequence, then its markers, fragments,
// cursor and zoom put back).
//
// Every project tab holds a project: a project file loaded or saved, or the media file opened
// directly (no path yet; its proposed name is "Project-1.ssp"). Each one's file, changed mark
// and document live in the workspace's open projects (OpenProjects.h), its backup under its
// tab's id; the live tab's project (the tab being edited) is the one the commands work on.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "OpenProjects.h"
#include "ProjectBackupWorker.h"
#include "SaveAnswers.h"
#include "core/FileProbe.h"
#include "core/JobThread.h"
#include "saving/SaveCommands.h"
#include "project/ProjectBackups.h"
#include "project/TimeLines.h"
#include "dialogs/ProjectFilesRecovery.h"
#include "app/FrameCommands.h"
#include "platform/win/WinDefs.h"


class CBatchManagerWindow;
class CFrameMenuItems;
class CJoinManagerWindows;
class CProjectTabs;
class CSaveAnswers;
class CViewOpenedFile;
class CLibraryOpen;
class CMarkerCommands;
class CViewTaskDialogs;
class CWorkspaceOpening;
class CWorkspaceSaveCommands;
class CWorkspaceStreamChoice;
class CViewControlSet;
class CViewOptions;
class CWnd;
struct IQVLSliderCtrl;

// The project records of a timeline: its kept fragments as the clips of a save of them (each
// in its own source file, with the source's stream choice and frame accuracy), its markers,
// marker mode, cursor and zoom as the view, output as the group's output; files: the timeline's
// files for the library lists (the source alone when empty).
QVL_TimeLine MakeProjectTimeline(IQVLSliderCtrl& slider, const engine::SaveCommandSource& source, const QString& output,
                                 const QStringList& files = {});
// Where one file of a timeline lies on it: offset turns the file's times into the timeline's;
// begin and end are the timeline times of the file's first and last moment.
struct ProjectFileSpan {
    int64_t offset = 0;
    int64_t begin = 0;
    int64_t end = 0;
};
// Puts a loaded project's markers and marker mode on the timeline; a project without markers
// keeps its clips and cuts the rest. setMode takes the marker mode (0 cut, 1 keep) first: the
// mode's look of a timeline without markers must not override the markers read.
// files: where each clip's file lies, for clips of several files (else one file fills the timeline).
void ApplyProjectMarkers(IQVLSliderCtrl& slider, const QVL_TimeLine& timeline, const std::function<void(int32_t)>& setMode,
                         const std::map<QString, ProjectFileSpan>* files = nullptr);

// What was found of each file a project names, looked at off the UI thread.
using ProbedFiles = std::map<QString, FileProbe>;

// How often the backup timer hands what is unsaved to the backups again.
constexpr UINT kAutosaveIntervalMs = 10000;

class CCommandTable;
class CWorkspaceProjects : public QObject {
    Q_OBJECT
public:
    // The view's objects the projects work with.
    struct ViewParts {
        CWnd& owner;  // the view's window: the dialogs' owner, and it takes the layer buttons' commands
        const CViewControlSet& controlSet;  // the timeline, read when used: made after the projects
        CViewOpenedFile& openedFile;  // the names under Input and Output
        const CFrameMenuItems& menuItems;  // check marks, the File menu's project items
        CViewOptions& settings;
        CBatchManagerWindow& batchWindow;
        CJoinManagerWindows& joinWindows;
    };
    // The editing road's concerns the projects use. The library open is made after the projects,
    // the markers with the timeline; the save commands go with the view.
    struct Siblings {
        CWorkspaceOpening& opening;  // every file loaded here goes through it
        const std::unique_ptr<CMarkerCommands>& markers;
        const std::unique_ptr<CWorkspaceSaveCommands>& saveCommands;
        const std::unique_ptr<CWorkspaceStreamChoice>& streamChoice;
        const std::unique_ptr<CViewTaskDialogs>& taskDialogs;
        const std::unique_ptr<CLibraryOpen>& libraryOpen;
        // The timeline's cursor was put somewhere as if by the user.
        std::function<void()> cursorMoved;
    };
    CWorkspaceProjects(const ViewParts& view, Siblings editing, CProjectTabs& tabs, COpenProjects& projects);
    ~CWorkspaceProjects() override;

    // Load Project, Save Project, Save Project As, the task list's saves and automatic output
    // naming run here; the owner unbinds this object while the table lives.
    void BindCommands(CCommandTable& table);

    // ---- The projects' changes ----
    // Changes of any tab's project.
    bool IsModified() const;
    bool IsItemModified(int id) const;
    // The tabs whose projects have changes, the live one first.
    std::vector<int> ChangedItems() const;
    // An executed edit: the mark is set and the backup written.
    void OnProjectChanged();
    // A tab's timeline changed by the user while it may not be live (files put on it).
    void MarkItemChanged(int id);
    // These files left the library and the tab's timeline: its project changed, and the
    // document kept for a save while it is not live loses them too. The live tab's backup
    // follows once its timeline is open again without them.
    void OnItemFilesRemoved(int id, const QStringList& paths);
    // The save question was answered Don't Save: the changes of the tabs changed now and
    // their backups go when the returned drop runs (the tabs may be gone by then).
    std::function<void()> ChangesDrop();
    // One tab's changes and backup go.
    void DiscardItem(int id);
    // The save question was answered Save: every changed tab's project is written (a tab never
    // saved asks for its name). False when one was not written.
    bool SaveChangedProjects();
    // One tab's project written, the live one as it stands, another as it was left.
    bool SaveItem(int id);
    // The question about one tab's changes (Save, Don't Save, Cancel), naming it: Save writes
    // it, Don't Save drops its changes. False when cancelled or the save failed.
    bool AskSaveItem(int id);
    // The names of the changed tabs' projects, the live one first.
    QStringList ChangedItemNames() const;
    // The save question before the documents are closed or replaced (the lists' are their
    // windows'); false when the user cancelled or the save failed. A Don't Save goes into
    // answers, for the caller to commit once its action goes through.
    bool AskSaveProject(CSaveAnswers& answers);

    // ---- Project tabs ----
    // The tab (id) is being left while its timeline is still in the workspace: its project
    // document as it stands is kept for a save made while another tab is live.
    void StoreDocument(int id);
    // The tab was closed after its question: its backup goes with it.
    void DropItem(int id);

    // ---- Saving ----
    // False when nothing was written (nothing open, the dialog cancelled, the write failed);
    // the changed mark and the backup then stay.
    bool SaveProject();
    bool SaveProjectAs();
    // The path the live project was last loaded from or saved to; empty for none.
    QString GetProjectPath() const;
    // The project file name of the workspace, or a default name ("Project-1.ssp").
    QString MakeDefaultProjectName() const;
    // "Project-N.ssp" with the lowest N that no tab's project is named (saved or proposed).
    QString MakeNewProjectName() const;
    // The name a tab's Save Project proposes until it is saved.
    void ProposeName(int id, const QString& name);
    // The workspace's state as a project document.
    QVL_TimeLines BuildProject() const;

    // ---- Loading ----
    // Reads, mends and applies a project; false when it is not applied (the user was told).
    // The media opens later: projectApplied() tells the end.
    bool LoadProjectFile(const QString& path, bool askToSave, bool addToRecent = false);
    // A task list opened by its file (dropped, recent): its tasks join the batch.
    bool LoadTaskListFile(const QString& path, bool addToRecent = false);
    // Load Batch List: the open dialog of task lists and CUE sheets, then the dispatch by kind.
    void BrowseAndLoadTaskList();
    // A ".jxtl" becomes the join manager's list; the manager says why a file does not load.
    bool LoadJoinListFile(const QString& path, bool addToRecent = false);
    void BrowseAndLoadJoinList();
    bool SaveJoinList();
    bool SaveJoinListAs();
    // A batch task opened for editing as a project without a file; false when it could not be.
    bool OpenTask(const QVL_TimeLine& task);
    // Writes the batch (without tasks, the item in the editor as one task); askName always
    // asks for the file, otherwise only a batch without a file is asked for.
    bool SaveTaskList(bool askName);
    // The older form rooted at a single "timeline"; it shows its own messages.
    // textTimes: the file held times in the older 10-ms unit.
    static HRESULT ParseProjectFile(const QString& path, QVL_TimeLine& timeline, QWidget* owner,
                                    bool* textTimes = nullptr);
    // The missing sources and output folder of a loaded timeline, asked about and mended in
    // place (owner: the boxes' window). probed: the files already looked at off this thread;
    // any other is looked at without waiting on a pipe or a device.
    static bool ValidateTimelinePaths(QVL_TimeLine& timeline, QWidget* owner, const ProbedFiles* probed = nullptr);
    // How long a load waits for the look at its project's files before it goes on with the
    // files that did not answer counted as unreachable.
    static constexpr int kSourceCheckWaitMs = 10000;

    // ---- Backups and recovery ----
    // Hands the project to the backup worker; the write happens off this thread.
    void BackupProject();
    // Start-up: the backups of ended runs in the recovery dialog; nothing when none.
    // The backup timer starts then when a backup is due.
    void OfferProjectRecovery();
    // The File menu's Save Project, Save Project As and Close by the library's files and the
    // tab being edited; at each change of either.
    void EnableProjectCommands();
    CDialogProjectFilesRecovery* GetRecoveryDialog() const { return m_pRecovery.data(); }
    // The view's backup timer: every backup handed over again; the timer stops once they are
    // all written.
    void AutoBackup();
    // A backup was handed over and has not been written yet (or its write failed).
    bool IsBackupDue() const { return m_bBackupDue; }
    // The view's backup timer runs while backups are on and one is still to be written, and only then.
    void UpdateAutosaveTimer();
    QString GetBackupPath() const;
    // The backups of every tab, each under its tab's id.
    const CProjectBackupWorker& Backups() const { return *m_pBackups; }
    // The batch manager's list changed: an unsaved list with tasks has a backup, any other none.
    // A burst of changes (a list filled task by task) is copied for the backup once, shortly
    // after its first change: a copy per change would cost the UI thread the whole list each time.
    void BackupBatchList();
    void DropBatchListBackup()
    {
        m_BatchBackupDelay.stop();
        m_pBackups->Delete(kBatchListBackupItem);
    }
    // The batch list was saved or its changes declined: the ended run's backup it was recovered
    // from goes, and is not offered again.
    void DeleteRecoveredBatchBackup();
    QString GetBatchBackupPath() const { return m_pBackups->GetPath(kBatchListBackupItem); }
    // The batch list's copy waits for its delay.
    bool IsBatchBackupWaiting() const { return m_BatchBackupDelay.isActive(); }
    // A backup write is waiting, queued or running.
    bool IsBackupBusy() const { return m_BatchBackupDelay.isActive() || m_pBackups->IsBusy(); }
    // How long after a change of the batch list its copy is handed to the backup worker.
    static constexpr int kBatchBackupDelayMs = 300;

signals:
    void projectApplied(bool ok);
    void projectSaved(const QString& path);

private:
    void BrowseAndLoad(const QString& filter);
    void OfferRecoveryDialog();
    void OnBackupWritten(const QString& folderError, const QString& writeError);
    void MarkBackupDue();
    // The batch list copied and handed to the backup worker now.
    void PostBatchListBackup();
    void OnOpened(bool ok);
    void ApplyView();
    // A loaded project's stream choice and frame-accuracy mode put back; true while the file is
    // re-opened on its streams (the load then ends with that open).
    bool RestoreProjectStreams();
    void FinishApply(bool ok);
    bool SaveProjectFile(bool askName);
    bool WriteProject(const QString& path);
    struct Pending {
        QString path;       // a project's path; empty for a recovered backup
        QString proposed;   // the name a recovered project is first offered under
        bool modified = false;
        QString recoveredFrom;  // the ended run's backup it comes from
    };
    // The project was saved or its changes declined: the ended run's backup it was recovered
    // from is no longer the only copy of anything, and is not offered again.
    static void DeleteRecoveredBackup(OpenProject& project);
    // besideOpenWork: in a tab of its own, the open tabs and the library kept. probed: as for
    // ValidateTimelinePaths.
    bool ApplyTimeline(QVL_TimeLine timeline, const QString& file, const Pending& pending, const QString& failure,
                       bool besideOpenWork = false, const ProbedFiles* probed = nullptr);
    // A loaded project's files looked at on the worker; the load goes on in FinishSourceChecks
    // when the answer is back or the wait is over.
    struct SourceCheck {
        QVL_TimeLine timeline;
        QString file;
        Pending pending;
        CSaveAnswers answers;  // a Don't Save, taken only once the project is applied
        bool addToRecent = false;
        bool besideOpenWork = false;
        QStringList paths;
        // Written by the worker, read here once it is done or given up on.
        struct Results {
            std::mutex mutex;
            ProbedFiles found;  // guarded by mutex
        };
        std::shared_ptr<Results> results;
    };
    void StartSourceChecks(SourceCheck check);
    void FinishSourceChecks();
    bool AskSavePath(const QString& initial, const QString& ext, const QString& filter, QString& chosen);
    void ShowBox(const QString& text);
    // A tab that is not live: its project written to its file, or to one asked for.
    bool SaveStoredItem(int id, OpenProject& item);
    QString ItemName(int id) const;
    int AskSaveQuestion(const std::vector<int>& ids);
    // The live tab's project; null for none.
    OpenProject* Live();
    const OpenProject* Live() const;

    CWnd& m_owner;
    const CViewControlSet& m_controlSet;
    CViewOpenedFile& m_openedFile;
    const CFrameMenuItems& m_menuItems;
    CViewOptions& m_settings;
    CBatchManagerWindow& m_batchWindow;
    CJoinManagerWindows& m_joinWindows;
    const Siblings m_siblings;
    CProjectTabs& m_tabs;
    COpenProjects& m_Projects;  // the workspace's; the tabs make and drop its entries

    // A project whose media is being opened: applied when the open ends.
    std::optional<QVL_TimeLine> m_Pending;
    Pending m_PendingState;
    bool m_bApplying = false;
    bool m_bRestoringStreams = false;  // the loaded project's file re-opens on its streams

    // The batch list's backup shares the worker under an item no tab has.
    static constexpr int kBatchListBackupItem = std::numeric_limits<int>::min();

    std::unique_ptr<CProjectBackupWorker> m_pBackups;
    QTimer m_BatchBackupDelay;  // single shot: a batch list changed since its last copy; after m_pBackups
    QString m_strRecoveredBatchBackup;  // the ended run's backup the batch list was recovered from
    bool m_bBackupFolderReported = false;
    bool m_bBackupDue = false;
    bool m_bJoinBackupDue = false;  // the join list's last backup failed
    QPointer<CDialogProjectFilesRecovery> m_pRecovery;  // a child of the view

    std::optional<SourceCheck> m_SourceCheck;  // a load waiting for the look at its files
    QTimer m_SourceCheckWait;                  // single shot: the bounded wait for that look
    CJobThread m_SourceChecker;                // last: joined first, before what its results reach
};
