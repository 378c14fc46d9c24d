#pragma once
// What the workspace's concerns use of the camera views: the camera tabs over the video, the
// second camera's floating window and the pair of pictures they show, for the opened file (a
// camera pair of files, or one file with two picture tracks) and for the library preview.
//
// Threads: UI thread only.
#include <QMetaObject>

#include <cstdint>
#include <functional>

class CPreviewSession;
class CWnd;
class QObject;
class QString;

class ICameraViewsHost {
public:
    // Two cameras on screen: their tabs and the second camera's window; false takes both away.
    virtual bool IsCameraMode() const = 0;
    virtual void SetCameraMode(bool twoCameras) = 0;
    // The video windows: 0 (and -1) the main one, 1 the second camera's.
    virtual CWnd* GetVideoWindow(int camera) const = 0;
    // The second camera's window shown (where the options allow it) or hidden.
    virtual void ShowExtraCamWindow(bool show) = 0;
    // The camera in the main window (0 front, 1 rear), and the choice of it.
    virtual int GetSelectedCamera() const = 0;
    virtual void OnCameraSelected(int camera) = 0;
    // slot runs, in context's life, when the user chooses a camera tab.
    virtual QMetaObject::Connection OnCameraSwitched(QObject* context, std::function<void(int camera)> slot) = 0;
    // The library record the library preview shows, which the camera buttons follow; -1 none.
    virtual void SetPreviewedItem(int32_t id) = 0;
    // The offer to link the other camera's file, for the file on screen.
    virtual void UpdateCameraButtons() = 0;
    // A file of a camera pair ("_CAM1_"/"_CAM2_") with its partner beside it: the partner joins
    // the session's live player and shows in the second camera's window. A null session ends the
    // pair. Called again for the same file (a new live player), the chosen camera is kept.
    virtual void SetCameraPair(CPreviewSession* session, const QString& path) = 0;
    // The opened file shown with its partner as a camera pair: both files, the front camera's
    // first; false when it is not.
    virtual bool GetCameraPairFiles(QString& front, QString& rear) const = 0;
    // One file with two picture tracks: the camera tabs choose the track, active the one shown;
    // false takes them away.
    virtual void ShowStreamCameras(bool show, int active = 0) = 0;
    virtual bool HasStreamCameras() const = 0;
    // chosen(track) runs on each camera tab the user picks on such a file, while receiver lives.
    virtual void OnStreamCameraChosen(QObject* receiver, std::function<void(int track)> chosen) = 0;
    // The grid shows the records of the chosen camera again (a pair was made).
    virtual void RefreshCameraFiles() = 0;
    // The second camera's window follows the main window.
    virtual void MoveExtraCameraWindow() = 0;

protected:
    ~ICameraViewsHost() = default;
};
