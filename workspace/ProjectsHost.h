#pragma once
// What the projects and their backups use of the view's window: its dialogs' owner, the
// timeline, the open and output files, the main menu's items and the options, the open
// sequence and the save question, the backup timer, and the batch and join managers. The view
// implements it; the projects see no more of it.
//
// Threads: UI thread only.
#include <QString>
#include <functional>
#include <optional>

#include "platform/win/WinDefs.h"

class CJointDialog;
class CSaveAnswers;
class CTaskListDialog;
class CWnd;
struct IQVLSliderCtrl;
struct ViewSettings;

class IProjectsHost {
public:
    // The window that owns the projects' dialogs and message boxes.
    virtual CWnd* DialogOwner() = 0;
    virtual IQVLSliderCtrl* GetSlider() const = 0;
    virtual const QString& GetInputFileName() const = 0;
    virtual const QString& GetOutputFileName() const = 0;
    virtual void SetOutputFileName(const QString& path) = 0;
    virtual void EnableMenuItem(int position, UINT id, bool enable) = 0;
    // The main menu's item of that command shows a check mark or none; flipped, its new
    // state (none without the item).
    virtual void CheckMenuItem(UINT id, bool checked) = 0;
    virtual std::optional<bool> FlipMenuCheck(UINT id) = 0;
    virtual const ViewSettings& GetSettings() const = 0;
    // Every change of an option the concern makes (ISettingsHost's).
    virtual void UpdateSettings(const std::function<void(ViewSettings&)>& change) = 0;
    // Opens a file by its kind (media, project, task or join list) through the open sequence.
    virtual BOOL LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent) = 0;
    // The project's save question; false when the user cancelled it or the save failed.
    // A Don't Save takes effect when answers is committed, once the action goes through.
    virtual bool AskSaveProject(CSaveAnswers& answers) = 0;
    // The backup timer follows whether a backup is due.
    virtual void UpdateAutosaveTimer() = 0;
    // The managers; null before they are made.
    virtual CTaskListDialog* GetBatchManager() const = 0;
    virtual CJointDialog* GetJoinManager() const = 0;
    virtual void ShowJoinManager() = 0;
    virtual void ToggleJoinManagerBar() = 0;

protected:
    ~IProjectsHost() = default;
};
