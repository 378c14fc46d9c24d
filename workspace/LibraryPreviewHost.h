#pragma once
// What the library preview uses of the view besides the library pane and its controls: the
// preview's timer, the volume slider it follows and the filter profile its player is built
// with. The view implements it; the camera views a pair shows in are CViewCameras's.
//
// Threads: UI thread only.
#include "LibraryHost.h"
#include "platform/win/WinDefs.h"

class CSimpleSlider;
class QString;

class ILibraryPreviewHost : public virtual ILibraryHost {
public:
    // The view's preview timer: its ticks reach the preview's OnTimerTick.
    virtual void StartLibraryPreviewTimer(UINT ms) = 0;
    virtual void StopLibraryPreviewTimer() = 0;
    // The view's volume slider; null before it is built.
    virtual CSimpleSlider* GetVolumeSlider() const = 0;
    virtual QString GetFilterProfile() const = 0;

protected:
    ~ILibraryPreviewHost() = default;
};
