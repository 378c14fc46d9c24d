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

// What the view asks of the workspace code that is not in it yet: markers and undo, playback,
// saving and engine runs, the lists, the library. This is the one dispatch point of their
// commands and ticks; each later part implements its share. The defaults suit a workspace
// without those parts.
class IWorkspaceParts {
public:
    virtual ~IWorkspaceParts() = default;
    // The view's controls are built: the parts take its timeline and bind their commands.
    virtual void OnViewBuilt() {}
    // The view's controls are made (before OnViewBuilt), or the parts came after them: each
    // concern takes the controls it draws.
    virtual void TakeControls(const WorkspaceControls& /*controls*/) {}
    // A private or registered message whose handling belongs to that code: the file-name
    // labels' menu (0x466), a typed time (0x467, only for a live, writable field), the frame's
    // pending files and moves (0xA040, 0xA041, WM_MOVE, WM_MOVING), the GPS readout (0xA145),
    // the graph rebuild (0xA146), the engine error (0xA148), and the library, join-bar and
    // smart-mode messages, the sliders' WM_HSCROLL. The answer is the message's result.
    virtual LRESULT OnViewMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }
    // The cursor and the player to a timeline time (a click on the map's route).
    virtual void SeekTimeline(int64_t /*time*/) {}
    // Ticks of the timers 3 to 6 (cursor hiding, playback, backups, library preview) and the
    // engine-progress part of tick 2.
    virtual void OnTimerTick(UINT_PTR /*id*/) {}
    // The library grid's selection changed (a click on a tile).
    virtual void OnLibrarySelectionChanged() {}
    // A K-frame positioning item of the Control menu was switched (its check mark flipped).
    virtual void OnKeyFramePositioningSwitched(UINT /*id*/, bool /*wasChecked*/) {}
    // The main player's graph runs (the Play/Pause hot key pauses then).
    virtual bool IsPlayerRunning() { return false; }
    // The library preview's position slider while a preview is shown (full screen's strip
    // carries it); null otherwise.
    virtual QWidget* LibraryPreviewSlider() { return nullptr; }

    // Backups handed over and not yet written: the view's backup timer runs meanwhile.
    virtual bool IsBackupDue() { return false; }
    // Every unsaved document handed to the backups now.
    virtual void AutoBackup() {}
    // Documents of the close questions.
    virtual bool IsProjectModified() { return false; }
    // False when nothing was written: the changes and their backup stay.
    virtual bool SaveProject() { return false; }
    // The save question answered Don't Save: the drop of the changes that stand now (their
    // marks and backups), run once the action the answer was for goes through.
    virtual std::function<void()> ProjectChangesDrop() { return [] {}; }
    // The names of the changed projects, the live one first.
    virtual QStringList ChangedProjectNames() { return {}; }
    virtual void OfferProjectRecovery() {}
    virtual bool HasBatchManager() { return false; }
    virtual bool IsBatchListModified() { return false; }
    virtual void SaveBatchList() {}
    // The batch list's save question answered Don't Save: its backup goes.
    virtual void DropBatchListChanges() {}
    // The batch manager's list changed, was saved or loaded.
    virtual void OnBatchListChanged() {}
    virtual bool HasJoinManager() { return false; }
    virtual bool IsJoinListModified() { return false; }
    virtual void SaveJoinList() {}
    // The join list's save question answered: its backup goes.
    virtual void DropJoinListChanges() {}

    // The editing engine's run.
    virtual bool IsEngineRunning() { return false; }
    virtual void StopEngine() {}
    // Calls `then` on the UI thread once the stopped run has ended (true) or timeoutMs passed
    // first (false); at once when no run goes. Never waits on the calling thread.
    virtual void WhenEngineStopped(int /*timeoutMs*/, std::function<void(bool stopped)> then) { then(true); }
    // Deletes the output of a run that was cancelled; a run that ended by itself keeps it.
    virtual void RemovePartialOutput() {}
    // A line of the batch manager's run log (kind 4: warning).
    virtual void AddBatchLogLine(const QString& /*text*/, int /*kind*/) {}
    // The batch manager's requests other than the menu state ("WM_TASKLIST_CMD" code and argument).
    virtual void OnBatchRequest(int /*code*/, WPARAM /*wParam*/) {}
    // Whether the edit, made into a task, equals the batch manager's selected task.
    virtual bool IsCurrentTimelineSameAsSelectedTask() { return false; }
    virtual QString GetProgressSummary() { return QString(); }

    virtual BOOL LoadFile(const QString& /*path*/, BOOL /*askToSave*/, BOOL /*addToRecent*/) { return FALSE; }
    // The library's tiles that can join the live timeline are marked.
    virtual void SelectTimelineItemInLibrary() {}
    // The view is going: the last moment its controls may be used.
    virtual void OnViewDestroying() {}
    // The interface language changed: the parts' windows take their texts again.
    virtual void OnLanguageChanged() {}
    // The library's indexing gave these records index files: the live timeline's clips of
    // their files take them.
    virtual void ApplyFinishedIndexFiles(const std::vector<int32_t>& /*ids*/) {}
    // An engine run writing an MPEG-2 index for each file, with the progress window; false
    // when it did not start (the user was told why).
    virtual bool RunIndexingTasks(const QStringList& /*files*/) { return false; }
    // A project's files are in the library with their indexes: its timeline is built from
    // them and opened.
    virtual void ApplyProjectTimeline(const QVL_TimeLine& /*timeline*/) {}
    // A Windows Media file that joins the library checked first, with the user's questions:
    // done(path, keep) on the UI thread, path the file to take, keep false to leave it out.
    virtual void PrepareWindowsMediaFile(const QString& path, std::function<void(const QString&, bool)> done) { done(path, true); }
};
