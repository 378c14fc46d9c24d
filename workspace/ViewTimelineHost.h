#pragma once
// The view's part for the timeline's events and the marker commands: the marker mode and its
// drop-down's caption, the step mode the timeline reported, the time-format warning that holds
// the zoom-step slider, and the timeline's window and context menu.
//
// Threads: UI thread only.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "EditTimelineHost.h"
#include "WorkspaceControls.h"

class QMenu;

class CViewTimelineHost final : public IEditTimelineHost {
public:
    // sliderWindow and sliderMenu are the view's.
    CViewTimelineHost(const QPointer<QWidget>& sliderWindow, const std::unique_ptr<QMenu>& sliderMenu)
        : m_sliderWindow(sliderWindow), m_sliderMenu(sliderMenu)
    {
    }
    // The view's controls, once made.
    void SetControls(const TimelineHostControls& controls) { m_controls = controls; }

    int GetMarkerMode() const override { return m_nMarkerMode; }
    // The caption of the marker-mode drop-down: 0 cut, 1 keep.
    void ShowMarkerMode(int mode) override;
    void SetSliderStepMode(int mode) override { m_nSliderStepMode = mode; }
    int GetSliderStepMode() const { return m_nSliderStepMode; }
    // While the time-format warning of a zoom step is open the zoom-step slider is left alone.
    void SetTimeFormatWarningOpen(bool open) override { m_bTimeFormatWarningOpen = open; }
    bool IsTimeFormatWarningOpen() const { return m_bTimeFormatWarningOpen; }
    QWidget* GetSliderWindow() const override { return m_sliderWindow; }
    void EnableSliderContextItem(UINT id, bool enable) override;

private:
    TimelineHostControls m_controls;
    const QPointer<QWidget>& m_sliderWindow;
    const std::unique_ptr<QMenu>& m_sliderMenu;
    int m_nMarkerMode = 0;
    int m_nSliderStepMode = 0;  // as the timeline's event last reported it (0 slider, 1 markers)
    bool m_bTimeFormatWarningOpen = false;
};
