#pragma once
// What the editing road uses of the view's window beyond its controls by id (IViewAccess): the
// window itself while an open runs, the options, the marker mode's button, the library's items,
// the batch and join managers, the save question, what the open file offers and the state of
// the menus and the timeline that follows it, the camera pair, the GPS track, the frame-accuracy
// choice, the timeline's window and context menu, and the file labels' menu. The view implements
// it; the editing road sees no more of it.
//
// Threads: UI thread only.
#include <QString>
#include <cstdint>

#include "medialib/MediaLibraryItem.h"
#include "platform/win/WinDefs.h"

class CJointDialog;
class CPreviewSession;
class CTaskListDialog;
class QMenu;
class QWidget;
struct ViewSettings;

// What the media file and its player offer; set by the open sequence.
struct FileCaps {
    bool hasVideo = true;
    bool hasAudio = true;
    bool timelineObject = true;
    int32_t fileType = 0;
};

class IEditingHost {
public:
    // The view's window: the dialogs' parent, disabled while an open runs.
    virtual QWidget* Window() = 0;
    virtual ViewSettings& GetSettings() = 0;
    // The options as they stand go to the preference file.
    virtual void StoreSettings() = 0;
    virtual int GetMarkerMode() const = 0;
    // The marker mode's button shows that mode.
    virtual void ShowMarkerMode(int mode) = 0;
    // The timeline's step mode as its event last reported it (0 slider, 1 markers).
    virtual void SetSliderStepMode(int mode) = 0;
    virtual MediaLibraryList& GetLibraryItems() = 0;
    // The managers; null before they are made.
    virtual CTaskListDialog* GetBatchManager() const = 0;
    virtual CJointDialog* GetJoinManager() const = 0;
    // The project's save question; false when the user cancelled it or the save failed.
    virtual bool AskSaveProject() = 0;
    // The open file, what it offers, and the menus and controls that follow it.
    virtual void SetInputFileName(const QString& path) = 0;
    virtual void SetFileCaps(const FileCaps& caps) = 0;
    virtual const FileCaps& GetFileCaps() const = 0;
    virtual void EnableEditingMenus() = 0;
    virtual void SetNoFileMenuState() = 0;
    virtual void EnableTimelineControls(bool enable) = 0;
    // The camera pair plays the session's file beside its partner; null: none.
    virtual void SetCameraPair(CPreviewSession* session, const QString& path) = 0;
    virtual void ShowStreamCameras(bool show, int active = 0) = 0;
    // The GPS track beside the media file.
    virtual void InitGPSParser(const QString& mediaPath) = 0;
    virtual void ClearGPS() = 0;
    // The time-format warning is on screen: the timeline's events wait for it.
    virtual void SetTimeFormatWarningOpen(bool open) = 0;
    // The frame-accuracy choice and the smart mode's decoders (true) or encoders (false).
    virtual int IsFrameAccuracyChecked() const = 0;
    virtual QString GetSmartTrimmingSetting(bool selector) const = 0;
    // The filter profile the preview and the engine work with.
    virtual QString GetFilterProfile() const = 0;
    // The timeline's own window; null before it is made.
    virtual QWidget* GetSliderWindow() const = 0;
    virtual QMenu* GetSliderContextMenu() const = 0;
    // A command of a file label's menu; true when it ran.
    virtual bool OnFileLabelCommand(UINT command, HWND label) = 0;

protected:
    ~IEditingHost() = default;
};
