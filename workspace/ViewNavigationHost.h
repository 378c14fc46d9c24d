#pragma once
// The view's part for the transport and the navigation: the view's play timer, the map's
// readout, the size of the interface and the volume and zoom-step sliders the view owns.
//
// Threads: UI thread only.
#include <functional>
#include <memory>

#include "NavigationHost.h"

class CWnd;

class CViewNavigationHost final : public INavigationHost {
public:
    // The timer's ticks reach owner; mapPosition takes the player's positions for the readout.
    CViewNavigationHost(CWnd& owner, const bool& largeInterface, const std::unique_ptr<CSimpleSlider>& volume,
                        const std::unique_ptr<CFixedTicksSlider>& step, std::function<void(int64_t)> mapPosition)
        : m_owner(owner),
          m_bLargeInterface(largeInterface),
          m_volume(volume),
          m_step(step),
          m_fnMapPosition(std::move(mapPosition))
    {
    }

    void StartPlayTimer(UINT intervalMs) override;
    void StopPlayTimer() override;
    void NotifyMapPosition(int64_t time) override { m_fnMapPosition(time); }
    bool IsTouchInterfaceMode() const override { return m_bLargeInterface; }
    CSimpleSlider* GetVolumeSlider() const override { return m_volume.get(); }
    CFixedTicksSlider* GetStepSlider() const override { return m_step.get(); }

private:
    CWnd& m_owner;
    const bool& m_bLargeInterface;
    const std::unique_ptr<CSimpleSlider>& m_volume;
    const std::unique_ptr<CFixedTicksSlider>& m_step;
    std::function<void(int64_t)> m_fnMapPosition;
};
