#pragma once
// What the open sequence sets on the view's window for the file in the workspace: its name and
// what it offers, the menus and the timeline's controls that follow it. The view implements it;
// the camera pair and the GPS track beside the file are ICameraViewsHost's and ITelemetryHost's.
//
// Threads: UI thread only.
#include <QString>
#include <cstdint>

// What the media file and its player offer; set by the open sequence.
struct FileCaps {
    bool hasVideo = true;
    bool hasAudio = true;
    bool timelineObject = true;
    int32_t fileType = 0;
};

class IOpenedFileHost {
public:
    virtual void SetInputFileName(const QString& path) = 0;
    virtual void SetFileCaps(const FileCaps& caps) = 0;
    virtual const FileCaps& GetFileCaps() const = 0;
    virtual void EnableEditingMenus() = 0;
    virtual void SetNoFileMenuState() = 0;
    virtual void EnableTimelineControls(bool enable) = 0;
    // A preview project shown for viewing: the editing controls off, the library pane, its
    // controls and its splitter away; false brings them back.
    virtual void ShowPreviewProject(bool shown) = 0;

protected:
    ~IOpenedFileHost() = default;
};
