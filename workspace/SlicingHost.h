#pragma once
// What the split dialog's side uses of the view's window: the dialogs' owner, the batch manager
// for "start later", the options, and the tray the dialog leaves with the window. The output
// page's names for its save dialog are IOutputNamingHost's. CViewSlicingHost implements it; the
// slicing sees no more of it.
//
// And what it uses of the editing road (ISlicingEditing, CWorkspaceEditing implements it).
//
// Threads: UI thread only.
#include <QString>
#include <functional>

class CTaskListDialog;
class CWnd;
class QWidget;
struct QVL_TimeLine;
struct QVL_TimeLineTrack;
struct ViewSettings;
namespace engine {
struct ChosenStreams;
}

class ISlicingHost {
public:
    // The window that owns the split dialog and its boxes.
    virtual CWnd* DialogOwner() = 0;
    // Null before the batch manager is made.
    virtual CTaskListDialog* GetBatchManager() const = 0;
    virtual const ViewSettings& GetSettings() const = 0;
    // The filter profile the split run's engine takes (ISettingsHost's).
    virtual QString GetFilterProfile() const = 0;
    // The split dialog goes to the tray with the window and comes back with it; null: none.
    virtual void SetSplitWindow(QWidget* window) = 0;
    virtual bool IsInTray() const = 0;
    virtual void RestoreFromTray() = 0;

protected:
    ~ISlicingHost() = default;
};

class ISlicingEditing {
public:
    virtual bool IsFileLoaded() const = 0;
    virtual const QString& InputFile() const = 0;
    // The player stands still while the dialog opens.
    virtual void PausePlayer() = 0;
    // The timeline file the project tab plays, and its clips; empty without one.
    virtual QString EditedTimelineFile() const = 0;
    virtual QVL_TimeLine EditedTimeline() const = 0;
    // The project's backup, written before a run.
    virtual void BackupProject() = 0;
    // The preview lets the source go for a run (released() once it has) and comes back after.
    virtual void ReleasePreviewForRun(std::function<void()> released) = 0;
    virtual void RestorePreviewAfterRun() = 0;
    // The streams chosen among the open file's; false when no choice was made.
    virtual bool GetChosenStreams(engine::ChosenStreams& streams) const = 0;
    virtual void ShowBox(const QString& text, const QString& caption) = 0;

protected:
    ~ISlicingEditing() = default;
};
