#pragma once
// What the library preview uses of the view besides the library pane and its controls: the
// preview's timer, the volume slider it follows, the filter profile its player is built with,
// and the camera views a pair shows in. The view implements it.
//
// Threads: UI thread only.
#include <QMetaObject>

#include <cstdint>
#include <functional>

#include "LibraryHost.h"
#include "platform/win/WinDefs.h"

class CSimpleSlider;
class CWnd;
class QObject;
class QString;

class ILibraryPreviewHost : public virtual ILibraryHost {
public:
    // The view's preview timer: its ticks reach the preview's OnTimerTick.
    virtual void StartLibraryPreviewTimer(UINT ms) = 0;
    virtual void StopLibraryPreviewTimer() = 0;
    // The view's volume slider; null before it is built.
    virtual CSimpleSlider* GetVolumeSlider() const = 0;
    virtual QString GetFilterProfile() const = 0;
    // Camera views: the record the camera buttons follow (-1 none), the two video windows
    // (0 main, 1 the second camera's), the camera tabs and the floating window.
    virtual void SetPreviewedItem(int32_t id) = 0;
    virtual void UpdateCameraButtons() = 0;
    virtual bool IsCameraMode() const = 0;
    virtual void SetCameraMode(bool twoCameras) = 0;
    virtual CWnd* GetVideoWindow(int camera) const = 0;
    virtual void ShowExtraCamWindow(bool show) = 0;
    virtual int GetSelectedCamera() const = 0;
    // slot runs, in context's life, when the user chooses a camera tab.
    virtual QMetaObject::Connection OnCameraSwitched(QObject* context, std::function<void(int camera)> slot) = 0;
    // The GPS store, map and readout show the track of the preview project's files; at the
    // preview's end the edited source's track comes back.
    virtual void InitPreviewGPS(const QString& previewProject) = 0;
    virtual void EndPreviewGPS() = 0;

protected:
    ~ILibraryPreviewHost() = default;
};
