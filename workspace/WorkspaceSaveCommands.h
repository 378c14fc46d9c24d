#pragma once
// The save commands of the window besides the plain Save: every fragment to its own file, the
// fragment under the cursor, the kept fragments as one file of the kind the save dialog's type
// chose (audio only, video only, GIF, subtitles, GPS), the batch list (a new task, a loaded
// task list, its run), the screenshot, and the plain Save too. Each asks for its name through
// the save dialog, takes the open file's streams from the stream choice (CWorkspaceStreamChoice)
// and runs through the workspace's one save run (CWorkspaceSaving), whose end comes back here.
//
// Threads: the UI thread only; the engine and the thumbnail library report back by queued calls.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "saving/SaveCommands.h"
#include "saving/SaveFilters.h"
#include "saving/SaveRunner.h"
#include "saving/Screenshot.h"
#include "platform/win/WinDefs.h"
#include "project/TimeLines.h"
#include "medialib/MediaLibraryItem.h"
#include "WorkspaceCommands.h"
#include "WorkspaceControls.h"

class CBatchManagerWindow;
class CCommandTable;
class CLibraryPreview;
struct StreamPreset;
class CMediaType;
class CTaskListDialog;
class CPreviewSession;
class CProjectTabs;
class CViewTaskDialogs;
class CWorkspaceOpening;
class CWorkspaceProjects;
class CWorkspaceSaving;
class CWorkspaceStreamChoice;
class CViewCameras;
class CViewFrameAccuracy;
class CViewOutputNames;
class CViewControlSet;
class CViewOpenedFile;
class CWnd;
class CViewLibrary;
class CViewMenus;
class CViewOptions;
class CViewSlicing;
class CViewTools;
class CWorkspaceTray;

// Whether a clip of the document (every timeline, group and track) comes from a library file
// whose subtitle stream is a camera's GPS data; type, when given, takes that stream's media type.
bool FindGPSStreamInClips(const QVL_TimeLines& document, const MediaLibraryList& library, CMediaType* type);

// A run's time in the finish box: minutes and seconds, "62:05" for 3,725 seconds.
QString FormatRunTime(quint32 elapsedMs);

// The count-down to closing the program over owner, the window whose run ended; true when the
// program is to close (Close, or the count-down ran out).
bool ShowOperationCompleted(CWnd* owner);

class QAction;

class CWorkspaceSaveCommands final : public QObject {
    Q_OBJECT
public:
    // The editing road's concerns the saves go through. The tabs, the task
    // dialogs and the projects are made after these commands: read only once they run.
    struct Siblings {
        CWorkspaceOpening& opening;
        CPreviewSession& session;
        CWorkspaceSaving& saving;  // the one save run every save starts through
        CWorkspaceStreamChoice& streams;  // the open file's streams and its frame-accuracy decision
        const std::unique_ptr<CProjectTabs>& tabs;
        const std::unique_ptr<CViewTaskDialogs>& taskDialogs;
        const std::unique_ptr<CWorkspaceProjects>& projects;
        const std::unique_ptr<CLibraryPreview>& libraryPreview;  // the picture when the edited graph has let go
        std::function<void()> pausePlayer;
        std::function<void(int64_t time)> seekTimeline;
        std::function<void()> updateMovieInformation;
    };
    // The view's objects the save commands use.
    struct ViewParts {
        CWnd& owner;  // the view's window: the boxes' owner, the keyboard taken back
        CViewOpenedFile& openedFile;  // the input's and the output's names
        const CViewControlSet& controlSet;  // the timeline, read when used
        CViewMenus& menus;  // the main menu's items, the save group's button, the engine's track flags, the AVC mark
        CViewOptions& options;
        CViewTools& tools;  // the last screenshot
        CViewLibrary& library;  // the records and their analyses
        CBatchManagerWindow& batchWindow;
        // The split dialog goes there with the window; made after the save commands, read when
        // the dialog is first made.
        const std::unique_ptr<CWorkspaceTray>& tray;
        const CViewCameras& cameras;  // the opened file's camera pair
        std::function<void()> closeProgramLater;  // after a run, when the options ask for it
    };
    CWorkspaceSaveCommands(Siblings editing, ViewParts view, CViewOutputNames& naming,
                           CViewFrameAccuracy& accuracy);
    ~CWorkspaceSaveCommands() override;
    void SetControls(const SaveCommandControls& controls) { m_controls = controls; }

    // The save commands, obey sample times and Load Batch List run here until the editing road unbinds this object.
    void BindCommands(CCommandTable& table);
    // The save as a task in the batch manager instead of a run.
    void QueueKept(QString output, engine::SaveKind kind = engine::SaveKind::AllKept, int32_t outputType = 0);
    // Hands the saves' tasks to the batch manager in place of running them.
    void QueueTasks(const QVL_TimeLines& tasks);
    // One task into the batch manager; the clash question's rename asks each output's name
    // and tries again. 1 added, -1 refused, 0 a name dialog cancelled.
    int QueueTaskInBatch(QVL_TimeLine task);
    // 1 while the save dialog's start-later box is on: saves queue tasks.
    uint32_t OutputMode() const { return m_nOutputMode; }
    void SetOutputMode(uint32_t mode) { m_nOutputMode = mode; }
    // The kept fragments into output as one file of that kind, with the streams, frame accuracy
    // and source files every save command uses; false when no run started.
    bool SaveKeptTo(const QString& output, engine::SaveKind kind = engine::SaveKind::AllKept, int32_t outputType = 0);
    // Save Media File As, the Output button and the Save button: the kept fragments, or each
    // fragment the save dialog's fragments boxes ask for. With ask, the one save dialog with
    // its fragments boxes and stream choice; without, to the output name as it stands.
    void SaveMediaFile(bool ask);
    // Closing the file: the saves start again from one file that is run at once.
    void ResetOutputChoices();

    // The end of an open and of a close: the saves of a file are offered while it is open.
    void OnFileOpened();
    void OnFileClosed();

    // Edit > Slicing...: the split dialog on the open file; its side of the view.
    CViewSlicing& Slicing();
    // The batch list is the batch manager's: loaded into it, read from it, run from it.
    bool LoadTaskList(const QString& path);
    QVL_TimeLines BatchTasks() const;
    // The batch manager's requests: 0 run (wParam 1: the selected tasks), 5 open a task, 7 open
    // the selected task, 8 update the selected task, 9 the dropped files as tasks.
    void OnBatchRequest(int code, WPARAM wParam);
    void StartBatch(bool selectedOnly);
    // The edit in place of the batch manager's selected task (the name-clash question may ask
    // for another output name); false when nothing was replaced.
    bool ReplaceSelectedBatchTask();
    // Offers to store the edit of the selected task, open in the editor and changed, into it
    // before the list is run or replaced.
    void AskUpdateTask();
    // Adds the edit as a task; 1 added, 0 the user renames first, -1 refused.
    int AddEditTask(CTaskListDialog& batch, const QVL_TimeLine& task);
    bool IsCurrentTimelineSameAsSelectedTask() const;
    // Before saving the edit while the batch manager holds tasks: 1 save the edit, 2 the queue
    // was started instead, 0 cancelled. 1 at once without tasks.
    int AskBeforeTrim();
    // A file added to the batch that is read as a list of tasks: named ".xtl", whatever its
    // size (a long list is still a list; the list reader bounds what it reads).
    static bool IsTaskListFile(const QString& path);
    // Set while a run of several tasks goes on; cleared when it ends, whatever the outcome.
    bool IsListRun() const { return m_bListRun; }
    // The engine writes the index files the request's tasks name, shown in the progress window
    // as indexing, and the run ends with its finish box.
    bool StartIndexingRun(const engine::SaveRunRequest& request);
    // Every file a tab holds open: no output goes over one of them.
    QStringList OpenSources() const;
    // What a save of the kept fragments takes: the streams, the frame-accuracy item and, for a
    // tab's timeline, the clips' own files. A project is written from the same.
    engine::SaveCommandSource KeptSource() const { return SourceFor(engine::SaveKind::AllKept, 0); }

signals:
    void screenshotFinished(int outcome);

private:
    // The one place every run of these commands starts: the shared run, its warnings cleared.
    bool StartRun(const std::function<bool(engine::CSaveCommands&)>& start, bool listRun);
    engine::SaveCommandSource CurrentSource() const;
    // The source as a save of that kind and forced output type takes it.
    engine::SaveCommandSource SourceFor(engine::SaveKind kind, int32_t outputType) const;
    // The save dialog; false when cancelled. kind and outputType follow the chosen type; with
    // queue, the dialog offers its start-later box and *queue answers it.
    // With fragments, it also offers the two fragments boxes, whose states the switches take
    // whatever the answer.
    // The dialog opens on the type of the source's own kind where it offers one, else on the
    // proposal's extension; byNameOnly: on the proposal's extension alone.
    // defaultName: the name the mask box gives back when switched off (proposed when empty);
    // counter: the fragment counter the mask box's free-name search moves on (a copy when null).
    // The save dialog's proposal for the current output name; counter moves past taken names.
    QString ProposeOutputName(const QString& current, int32_t& counter, QString* defaultName = nullptr);
    bool AskOutputName(const QString& title, const QString& proposed, QString& chosen, engine::SaveKind* kind,
                       int32_t* outputType, bool* queue = nullptr, bool fragments = false, bool byNameOnly = false,
                       const QString& defaultName = QString(), int32_t* counter = nullptr);
    // "Select Streams..." of the save dialog: the stream selection shown modally over it with the
    // streams of the chosen type; answers the subtitles-only type when only subtitles are
    // chosen, else 0.
    int SelectStreamsForType(const engine::SaveFilterMap& map, int typeNumber);
    static StreamPreset PresetOfType(const engine::SaveFilterMap& map, int typeNumber);
    // The subtitles-only type of the table when only subtitle streams are chosen, else 0.
    int SubtitlesTypeForChoice(const engine::SaveFilterMap& map) const;
    // The per-fragment save (or queueing) the fragments switches ask for.
    void SaveFragmentsBySwitches(const QString& chosen, engine::SaveKind kind, int32_t outputType, bool queue);
    bool CheckLoaded();
    // What is unsaved is backed up before a save starts.
    void AutoBackupProject();

    // Save Media File As, the Output button, Start Trimming and the Save button. ask: the save
    // dialog first; otherwise the output name already chosen is written again. askBeforeTrim:
    // the Save command, which first offers to run the batch queue instead.
    void OnSaveMediaFileAs(bool ask, bool askBeforeTrim);
    // The end of a run the commands started, once its preview is back and its failure told:
    // the finish box with the run's time, the outputs shown in the file manager when the
    // output options ask for it, and the count-down to closing the program when
    // "CloseAppAfterTrim" is on, each told through the preview session after the one before.
    void OnRunFinished(const engine::SaveRunResult& result);
    // The output panel's size line: the total size of the outputs on disk.
    void ShowWrittenSize(const QStringList& outputs);
    void OnSaveAllFragmentsAs();
    void OnSaveSelectedFragmentAs();
    void AddEditAsNewBatchTask();
    void OnLoadTaskList();
    // The edit as a task with that output, without questions; false when there is no edit.
    bool BuildCurrentTask(const QString& output, QVL_TimeLine& task) const;
    // The edit as Update Task would write it: under the current output name.
    bool BuildLiveTask(QVL_TimeLine& task) const;
    void OnUpdateTask();
    // Before a save names or runs: the markers leave something between them (duplicates
    // removed), and a stream is chosen; false, said to the user, when not.
    bool IntervalsSelected();
    bool StreamsSelected();
    void OpenBatchTask(int index);
    void OpenSelectedTask(int clip);
    // The batch log's line for the run's task next, and the end of one task of the run.
    void AnnounceBatchTask(int next);
    void OnBatchTaskEnded(int next);
    // Every clip of the task comes from the file open in the editor.
    bool IsTaskInEditor(const QVL_TimeLine& task) const;
    void AddFilesAsBatchTasks();
    void LogBatchRunEnd(const engine::SaveRunResult& result);
    void TakeScreenshot();
    void OnScreenshotDone(const engine::ScreenshotResult& result);

    // The batch's task of a save of the kept fragments, a camera pair's other camera with it.
    static QVL_TimeLine SaveTaskFor(const engine::SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& output);

    const Siblings m_siblings;
    SaveCommandControls m_controls;
    ViewParts m_view;
    CViewOutputNames& m_naming;
    CViewFrameAccuracy& m_accuracy;
    QPointer<engine::CScreenshot> m_pShot;
    std::unique_ptr<CViewSlicing> m_pSlicing;  // the split dialog's side, made on first use
    int32_t m_nFragmentCounter = 1;
    uint32_t m_nOutputMode = 0;  // 1: saves queue tasks in the batch manager; kept between dialogs
    bool m_bSaveKeptFragments = false;  // the save dialog's fragments boxes, kept between dialogs
    bool m_bSaveCutFragments = false;
    int32_t m_nScreenshotCounter = 1;
    bool m_bOwnRun = false;
    CCommandTable* m_pCommandTable = nullptr;  // where BindCommands bound this object
    bool m_bListRun = false;
    std::vector<int> m_BatchRunRows;  // the batch manager's row of each task of the running batch
    // The task the edit was last stored into or opened from: a changed edit is offered back to it.
    std::optional<QVL_TimeLine> m_TaskOfEdit;
};
