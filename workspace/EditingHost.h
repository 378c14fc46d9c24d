#pragma once
// What the editing road uses of the view's window beyond its controls by id (IViewAccess), the
// open file's state (IOpenedFileHost), the timeline's (IEditTimelineHost), the frame-accuracy
// choice (IFrameAccuracyHost) and the options (ISettingsHost): the window itself while an open
// runs, storing the options, the library's items, the batch and join managers, the project's save
// question and the filter profile. The view implements it; the editing road sees no more of it.
//
// Threads: UI thread only.
#include <QString>

#include "medialib/MediaLibraryItem.h"

class CJointDialog;
class CTaskListDialog;
class QWidget;

class IEditingHost {
public:
    // The view's window: the dialogs' parent, disabled while an open runs.
    virtual QWidget* Window() = 0;
    // The options as they stand go to the preference file.
    virtual void StoreSettings() = 0;
    virtual MediaLibraryList& GetLibraryItems() = 0;
    // The managers; null before they are made.
    virtual CTaskListDialog* GetBatchManager() const = 0;
    virtual CJointDialog* GetJoinManager() const = 0;
    // The project's save question; false when the user cancelled it or the save failed.
    virtual bool AskSaveProject() = 0;
    // The filter profile the preview and the engine work with.
    virtual QString GetFilterProfile() const = 0;

protected:
    ~IEditingHost() = default;
};
