#pragma once
// What the timeline's events and the marker commands use of the view's window: the marker
// mode's button, the step mode the timeline reported, the time-format warning, and the
// timeline's own window and its context menu's items. CViewTimelineHost implements it.
//
// Threads: UI thread only.
#include "platform/win/WinDefs.h"

class QWidget;

class IEditTimelineHost {
public:
    virtual int GetMarkerMode() const = 0;
    // The marker mode's button shows that mode.
    virtual void ShowMarkerMode(int mode) = 0;
    // The timeline's step mode as its event last reported it (0 slider, 1 markers).
    virtual void SetSliderStepMode(int mode) = 0;
    // The time-format warning is on screen: the timeline's events wait for it.
    virtual void SetTimeFormatWarningOpen(bool open) = 0;
    // The timeline's own window; null before it is made.
    virtual QWidget* GetSliderWindow() const = 0;
    // The timeline's context-menu item of that command is enabled or grayed.
    virtual void EnableSliderContextItem(UINT id, bool enable) = 0;

protected:
    ~IEditTimelineHost() = default;
};
