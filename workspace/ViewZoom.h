#pragma once
// The timeline's zoom as the workspace commands drive it, the View menu's zoom items, and the
// one time display mode of the timeline and the three time fields.
#include <QString>
#include <functional>

#include "components/slider/QVLSliderCtrl.h"
#include "platform/win/WinDefs.h"

class CVantorelAppView;

class CViewZoom {
public:
    CViewZoom(CVantorelAppView& view, IQVLSliderCtrl& slider);

    // A zoom or time-format command; true when it is one of them.
    bool RunCommand(UINT id);
    void EnableZoomItems(bool canZoomIn, bool canZoomOut);
    // The zoom-step slider below the timeline now stands on that tick.
    void OnZoomStepSlider(int tick);
    void SetSliderMode(int mode);
    void UpdateDurationText();
    static QString GetTimeModeName(int mode, bool mask);
    // The rebuild of the fragment texts, by the marker code.
    std::function<void()> m_fnUpdateIntervalsInfo;

private:
    bool IsInputOpen() const;

    CVantorelAppView& m_view;
    IQVLSliderCtrl& m_slider;
};
