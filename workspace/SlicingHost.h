#pragma once
// What the split dialog's side uses of the editing road (ISlicingEditing, CWorkspaceEditing
// implements it).
//
// Threads: UI thread only.
#include <QString>

struct QVL_TimeLine;
struct QVL_TimeLineTrack;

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
    virtual void ShowBox(const QString& text, const QString& caption) = 0;

protected:
    ~ISlicingEditing() = default;
};
