#pragma once
// The view's one dispatch point into the editing road (CWorkspaceEditing implements it).
//
// Threads: UI thread only.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win/WinDefs.h"

class QWidget;
struct QVL_TimeLine;
struct WorkspaceControls;

// What the view asks of the workspace code: markers and undo, playback, saving and engine runs,
// the lists, the library. This is the one dispatch point of their commands and ticks.
class IWorkspaceParts {
public:
    virtual ~IWorkspaceParts() = default;
    // The view's controls are built: the parts take its timeline and bind their commands.
    virtual void OnViewBuilt() = 0;
    // The view's controls are made (before OnViewBuilt), or the parts came after them: each
    // concern takes the controls it draws.
    virtual void TakeControls(const WorkspaceControls& controls) = 0;
    // A private or registered message whose handling belongs to that code: the file-name
    // labels' menu (0x466), a typed time (0x467, only for a live, writable field), the frame's
    // pending files and moves (0xA040, 0xA041, WM_MOVE, WM_MOVING), the GPS readout (0xA145),
    // the graph rebuild (0xA146), the engine error (0xA148), and the library, join-bar and
    // smart-mode messages, the sliders' WM_HSCROLL. The answer is the message's result.
    virtual LRESULT OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The cursor and the player to a timeline time (a click on the map's route).
    virtual void SeekTimeline(int64_t time) = 0;
    // Ticks of the timers 3 to 6 (cursor hiding, playback, backups, library preview) and the
    // engine-progress part of tick 2.
    virtual void OnTimerTick(UINT_PTR id) = 0;
    // The library grid's selection changed (a click on a tile).
    virtual void OnLibrarySelectionChanged() = 0;
    // The library's records changed (added, gone, read again): the selection may stand on others.
    virtual void OnLibraryItemsChanged() = 0;
    // A K-frame positioning item of the Control menu was switched (its check mark flipped).
    virtual void OnKeyFramePositioningSwitched(UINT id, bool wasChecked) = 0;
    // The main player's graph runs (the Play/Pause hot key pauses then).
    virtual bool IsPlayerRunning() = 0;
    // The library preview's position slider while a preview is shown (full screen's strip
    // carries it); null otherwise.
    virtual QWidget* LibraryPreviewSlider() = 0;

    // Backups handed over and not yet written: the view's backup timer runs meanwhile.
    virtual bool IsBackupDue() = 0;
    // Every unsaved document handed to the backups now.
    virtual void AutoBackup() = 0;
    // Documents of the close questions.
    virtual bool IsProjectModified() = 0;
    // False when nothing was written: the changes and their backup stay.
    virtual bool SaveProject() = 0;
    // The save question answered Don't Save: the drop of the changes that stand now (their
    // marks and backups), run once the action the answer was for goes through.
    virtual std::function<void()> ProjectChangesDrop() = 0;
    // The names of the changed projects, the live one first.
    virtual QStringList ChangedProjectNames() = 0;
    virtual void OfferProjectRecovery() = 0;
    virtual bool HasBatchManager() = 0;
    virtual bool IsBatchListModified() = 0;
    virtual void SaveBatchList() = 0;
    // The batch list's save question answered Don't Save: its backup goes.
    virtual void DropBatchListChanges() = 0;
    // The batch manager's list changed, was saved or loaded.
    virtual void OnBatchListChanged() = 0;
    virtual bool HasJoinManager() = 0;
    virtual bool IsJoinListModified() = 0;
    virtual void SaveJoinList() = 0;
    // The join list's save question answered: its backup goes.
    virtual void DropJoinListChanges() = 0;

    // The editing engine's run.
    virtual bool IsEngineRunning() = 0;
    virtual void StopEngine() = 0;
    // Calls `then` on the UI thread once the stopped run has ended (true) or timeoutMs passed
    // first (false); at once when no run goes. Never waits on the calling thread.
    virtual void WhenEngineStopped(int timeoutMs, std::function<void(bool stopped)> then) = 0;
    // Deletes the output of a run that was cancelled; a run that ended by itself keeps it.
    virtual void RemovePartialOutput() = 0;
    // A line of the batch manager's run log (kind 4: warning).
    virtual void AddBatchLogLine(const QString& text, int kind) = 0;
    // The batch manager's requests other than the menu state ("WM_TASKLIST_CMD" code and argument).
    virtual void OnBatchRequest(int code, WPARAM wParam) = 0;
    // Whether the edit, made into a task, equals the batch manager's selected task.
    virtual bool IsCurrentTimelineSameAsSelectedTask() = 0;
    virtual QString GetProgressSummary() = 0;

    virtual BOOL LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent) = 0;
    // The library's tiles that can join the live timeline are marked.
    virtual void SelectTimelineItemInLibrary() = 0;
    // The view is going: the last moment its controls may be used.
    virtual void OnViewDestroying() = 0;
    // The interface language changed: the parts' windows take their texts again.
    virtual void OnLanguageChanged() = 0;
    // The library's indexing gave these records index files: the live timeline's clips of
    // their files take them.
    virtual void ApplyFinishedIndexFiles(const std::vector<int32_t>& ids) = 0;
    // An engine run writing an MPEG-2 index for each file, with the progress window; false
    // when it did not start (the user was told why).
    virtual bool RunIndexingTasks(const QStringList& files) = 0;
    // A project's files are in the library with their indexes: its timeline is built from
    // them and opened.
    virtual void ApplyProjectTimeline(const QVL_TimeLine& timeline) = 0;
    // A Windows Media file that joins the library checked first, with the user's questions:
    // done(path, keep) on the UI thread, path the file to take, keep false to leave it out.
    virtual void PrepareWindowsMediaFile(const QString& path, std::function<void(const QString&, bool)> done) = 0;
};

// The view's parts before the editing road is attached and after it left (a view being built
// or destroyed): nothing is open, nothing runs, nothing is changed.
class CNoWorkspaceParts : public IWorkspaceParts {
public:
    void OnViewBuilt() override {}
    void TakeControls(const WorkspaceControls&) override {}
    LRESULT OnViewMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void SeekTimeline(int64_t) override {}
    void OnTimerTick(UINT_PTR) override {}
    void OnLibrarySelectionChanged() override {}
    void OnLibraryItemsChanged() override {}
    void OnKeyFramePositioningSwitched(UINT, bool) override {}
    bool IsPlayerRunning() override { return false; }
    QWidget* LibraryPreviewSlider() override { return nullptr; }
    bool IsBackupDue() override { return false; }
    void AutoBackup() override {}
    bool IsProjectModified() override { return false; }
    bool SaveProject() override { return false; }
    std::function<void()> ProjectChangesDrop() override { return [] {}; }
    QStringList ChangedProjectNames() override { return {}; }
    void OfferProjectRecovery() override {}
    bool HasBatchManager() override { return false; }
    bool IsBatchListModified() override { return false; }
    void SaveBatchList() override {}
    void DropBatchListChanges() override {}
    void OnBatchListChanged() override {}
    bool HasJoinManager() override { return false; }
    bool IsJoinListModified() override { return false; }
    void SaveJoinList() override {}
    void DropJoinListChanges() override {}
    bool IsEngineRunning() override { return false; }
    void StopEngine() override {}
    void WhenEngineStopped(int, std::function<void(bool stopped)> then) override { then(true); }
    void RemovePartialOutput() override {}
    void AddBatchLogLine(const QString&, int) override {}
    void OnBatchRequest(int, WPARAM) override {}
    bool IsCurrentTimelineSameAsSelectedTask() override { return false; }
    QString GetProgressSummary() override { return {}; }
    BOOL LoadFile(const QString&, BOOL, BOOL) override { return FALSE; }
    void SelectTimelineItemInLibrary() override {}
    void OnViewDestroying() override {}
    void OnLanguageChanged() override {}
    void ApplyFinishedIndexFiles(const std::vector<int32_t>&) override {}
    bool RunIndexingTasks(const QStringList&) override { return false; }
    void ApplyProjectTimeline(const QVL_TimeLine&) override {}
    void PrepareWindowsMediaFile(const QString& path, std::function<void(const QString&, bool)> done) override { done(path, true); }
};
