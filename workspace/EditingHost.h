#pragma once
// What the editing road uses of the view's window beyond its controls by id (IViewAccess), the
// open file's state (IOpenedFileHost), the timeline's (IEditTimelineHost), the frame-accuracy
// choice (IFrameAccuracyHost) and the options (ISettingsHost): the window itself while an open
// runs, the command table and tools, storing the options, the library's items, the batch and join
// managers, the project's save question, the filter profile and the subtitle style with their
// notices. CViewEditingHost implements it; the editing road sees no more of it.
//
// Threads: UI thread only.
#include <QMetaObject>
#include <QString>
#include <functional>

#include "medialib/MediaLibraryItem.h"

class CCommandTable;
class CJointDialog;
class CSaveAnswers;
class CTaskListDialog;
class CViewTools;
class QObject;
class QWidget;
struct SubtitleOverlayStyle;

class IEditingHost {
public:
    // The view's window: the dialogs' parent, disabled while an open runs.
    virtual QWidget* Window() = 0;
    // Where the commands are bound, and the view's tools.
    virtual CCommandTable& Commands() = 0;
    virtual CViewTools& GetTools() = 0;
    // The options as they stand go to the preference file.
    virtual void StoreSettings() = 0;
    virtual MediaLibraryList& GetLibraryItems() = 0;
    // The managers; null before they are made.
    virtual CTaskListDialog* GetBatchManager() const = 0;
    virtual CJointDialog* GetJoinManager() const = 0;
    // The project's save question; false when the user cancelled it or the save failed.
    // A Don't Save takes effect when answers is committed, once the action goes through.
    virtual bool AskSaveProject(CSaveAnswers& answers) = 0;
    // The lists' save questions before another list replaces one; false when the user cancelled.
    virtual bool AskSaveBatchList(CSaveAnswers& answers) = 0;
    virtual bool AskSaveJoinList(CSaveAnswers& answers) = 0;
    // The filter profile the preview and the engine work with.
    virtual QString GetFilterProfile() const = 0;
    virtual SubtitleOverlayStyle GetSubtitleOverlayStyle() const = 0;
    // The view's notices, delivered while receiver lives: a new filter profile, a rebuild of the
    // preview asked for, a new style of the subtitle overlay.
    virtual QMetaObject::Connection OnFilterProfileChanged(QObject* receiver, std::function<void(const QString&)> slot) = 0;
    virtual QMetaObject::Connection OnPreviewRebuildRequested(QObject* receiver, std::function<void()> slot) = 0;
    virtual QMetaObject::Connection OnSubtitleStyleChanged(QObject* receiver,
                                                           std::function<void(const SubtitleOverlayStyle&)> slot) = 0;

protected:
    ~IEditingHost() = default;
};
