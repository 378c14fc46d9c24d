#pragma once
// What the camera links use of the view's window: the library's records and grid, the filter
// profile the analysis reads with, the camera pair on screen and its buttons, and the owner of
// the link's dialogs. The view implements it; the camera links see no more of it.
//
// Threads: UI thread only.
#include <QString>

#include "medialib/MediaLibraryItem.h"

class CMediaLibraryCtrlThumbnails;
class CPreviewSession;
class CWnd;

class ICameraLinksHost {
public:
    virtual MediaLibraryList& GetLibraryItems() = 0;
    // The library's grid; null before it is made.
    virtual CMediaLibraryCtrlThumbnails* GetLibraryGrid() const = 0;
    virtual QString GetFilterProfile() const = 0;
    // The grid shows the records of the chosen camera again (a pair was made).
    virtual void RefreshCameraFiles() = 0;
    virtual void UpdateCameraButtons() = 0;
    // The file on screen takes its partner into session's live player.
    virtual void SetCameraPair(CPreviewSession* session, const QString& path) = 0;
    // The window that owns the link's dialogs and message boxes.
    virtual CWnd* DialogOwner() = 0;

protected:
    ~ICameraLinksHost() = default;
};
