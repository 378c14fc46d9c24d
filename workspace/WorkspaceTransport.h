#pragma once
// The transport, the zoom and the frame times of the workspace as one part: the one entry for
// the editing road's playback commands, its play timer, its player's reports and its opens.
#include "FrameTimes.h"
#include "ViewNavigation.h"
#include "ViewZoom.h"
#include "player/MpegPlayer.h"

class CCommandTable;
class CViewControlSet;
class CViewOptions;
struct ViewSettings;

class CWorkspaceTransport final : public IMpegPlayerAdvCB {
public:
    // playing and kept: as CViewNavigation takes them.
    CWorkspaceTransport(CViewOptions& settings, CViewNavigation::ViewParts parts, IQVLSliderCtrl& slider,
                        INavigationPlayer& player, std::atomic<bool>* playing = nullptr, CEditedPreview* kept = nullptr);
    ~CWorkspaceTransport();
    CWorkspaceTransport(const CWorkspaceTransport&) = delete;
    CWorkspaceTransport& operator=(const CWorkspaceTransport&) = delete;

    // The fields, buttons and labels the transport and the zoom draw.
    void SetControls(const TransportControls& controls);
    // The playback, zoom and time-format commands run here until this object goes.
    void BindCommands(CCommandTable& table);
    bool OnTimerTick(UINT_PTR id) { return m_nav.OnTimerTick(id); }
    void OnPlayerEvent(int code) override { m_nav.OnPlayerEvent(code); }
    // The navigation tells the map the timeline time of every picture it shows; the player's
    // own report of where it was sent adds nothing to that.
    void OnMapPosition(REFERENCE_TIME) override {}
    // The view's WM_HSCROLL: the volume slider or the zoom-step slider moved; true when it was one.
    bool OnScroll(WPARAM wParam, LPARAM lParam);
    // A file was opened: the source's length and last key frame. The player's reports come
    // here from now on, the step items name the steps and the sound fades in.
    void SourceOpened(int64_t duration, int64_t lastKeyFrame);
    // The timeline's index of the source is in: the times shown before it named no frames.
    void SourceIndexed();

    // The timeline's zoom events.
    void OnZoomChanged();
    // A drag of the zoom-step slider ends here: a window is about to come up over it.
    void EndStepSliderDrag();
    void OnZoomStepsChanged();

    CViewNavigation& Navigation() { return m_nav; }
    CViewZoom& Zoom() { return m_zoom; }
    CFrameTimes& FrameTimes() { return m_frames; }

private:
    CViewOptions& m_settings;
    const CViewControlSet& m_controlSet;  // the volume and zoom-step sliders
    IQVLSliderCtrl& m_slider;
    INavigationPlayer& m_player;
    CFrameTimes m_frames;
    CViewNavigation m_nav;
    CViewZoom m_zoom;
    CCommandTable* m_pCommands = nullptr;  // where BindCommands bound this object
};
