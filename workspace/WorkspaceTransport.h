#pragma once
// The transport, the zoom and the frame times of the workspace as one part: the one entry for
// the editing road's playback commands, its play timer, its player's reports and its opens.
#include "FrameTimes.h"
#include "ViewNavigation.h"
#include "ViewZoom.h"

class CWorkspaceTransport {
public:
    CWorkspaceTransport(CVantorelAppView& view, IQVLSliderCtrl& slider, INavigationPlayer& player);

    // A playback, zoom or time-format command; true when handled.
    bool RunCommand(UINT id) { return m_nav.RunCommand(id) || m_zoom.RunCommand(id); }
    bool OnTimerTick(UINT_PTR id) { return m_nav.OnTimerTick(id); }
    void OnPlayerEvent(int code) { m_nav.OnPlayerEvent(code); }
    // A file was opened: the source's length and last key frame.
    void SourceOpened(int64_t duration, int64_t lastKeyFrame);
    // Another video stream of the same file: its frames are not the old stream's.
    void StreamChanged() { m_frames.SourceChanged(); }

    CViewNavigation& Navigation() { return m_nav; }
    CViewZoom& Zoom() { return m_zoom; }
    CFrameTimes& FrameTimes() { return m_frames; }

private:
    CFrameTimes m_frames;
    CViewNavigation m_nav;
    CViewZoom m_zoom;
};
