#pragma once
// What the transport and the navigation use of the view's window beyond its controls by id:
// the play timer, the map's readout, the size of the interface, and the volume and zoom-step
// sliders the view owns. CViewNavigationHost implements it; the transport sees no more of it.
//
// Threads: UI thread only.
#include <cstdint>

#include "platform/win/WinDefs.h"

class CFixedTicksSlider;
class CSimpleSlider;

class INavigationHost {
public:
    // The view's play timer; its ticks come back through the transport's OnTimerTick.
    virtual void StartPlayTimer(UINT intervalMs) = 0;
    virtual void StopPlayTimer() = 0;
    // A position of the player, for the map's readout.
    virtual void NotifyMapPosition(int64_t time) = 0;
    // The large interface takes the large variants of the buttons' images.
    virtual bool IsTouchInterfaceMode() const = 0;
    virtual CSimpleSlider* GetVolumeSlider() const = 0;
    virtual CFixedTicksSlider* GetStepSlider() const = 0;

protected:
    ~INavigationHost() = default;
};
