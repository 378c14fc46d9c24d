/*
 * Joins navigation, zoom and frame numbering over one slider and one player, passing commands,
 * scrolls and source events to the part that does the work. SetControls hands the widgets to those
 * parts, and BindCommands enters their handlers in a command table. Both the table's entries and
 * the player's callback point back into this object, so the destructor withdraws them. For a
 * source, SourceOpened sets the length and connects the player; SourceIndexed later redraws the
 * times once frames can be numbered.
 */
#include "WorkspaceTransport.h"

#include "CommandTable.h"
#include "ViewControlSet.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "WorkspaceCommands.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSliders.h"
#include "platform/win/Wnd.h"

// Members are built in the order the header declares them, so m_frames exists before m_nav, which
// is handed it, and is destroyed after it. The settings, slider and player are held by reference
// and must outlive this object.
CWorkspaceTransport::CWorkspaceTransport(CViewOptions& settings, CViewNavigation::ViewParts parts,
                                         IQVLSliderCtrl& slider, INavigationPlayer& player, std::atomic<bool>* playing,
                                         CEditedPreview* kept)
    : m_settings(settings), m_controlSet(parts.controlSet), m_slider(slider), m_player(player), m_frames(slider),
      m_nav(settings, parts, slider, player, m_frames, playing, kept), m_zoom(parts.menus, parts.openedFile, parts.layout, slider)
{
}

void CWorkspaceTransport::SetControls(const TransportControls& controls)
{
    // Time fields that are null are skipped below. The others are given the address of m_frames, a
    // member, which is good only as long as this object lives.
    m_nav.SetControls(controls.navigation);
    m_zoom.SetControls(controls.zoom);
    // The three time fields number frames from the source's own frame times.
    for (CSkinEditFramesEx* field : controls.navigation.fields.All())
        if (field)
            field->SetFrameInSecCB(&m_frames);
}

CWorkspaceTransport::~CWorkspaceTransport()
{
    // The handlers hold references to m_nav and m_zoom, so they must go while those members still
    // exist. The pointer is null when BindCommands never ran.
    if (m_pCommands)
        m_pCommands->Unbind(this);
    // Reports already queued find no callback.
    m_player.SetCallback(nullptr);
}

void CWorkspaceTransport::BindCommands(CCommandTable& table)
{
    // Only the last table is remembered for Unbind, so bind to one table.
    m_pCommands = &table;
    const auto bind = [&](std::initializer_list<UINT> ids, CCommandTable::Handler handler, CCommandTable::Rule rule = {}) {
        for (UINT id : ids)
            table.Bind(this, id, handler, rule);
    };
    // The handlers may capture these by reference and run after this method returns: the capture
    // refers to the member itself, not to the local name.
    CViewNavigation& nav = m_nav;
    CViewZoom& zoom = m_zoom;
    const CCommandTable::Rule navOpen = [&nav] { return nav.IsInputOpen(); };
    const CCommandTable::Rule zoomOpen = [&zoom] { return zoom.IsInputOpen(); };
    bind({IDC_PLAY_BUTTON, ID_PLAY}, [&nav] { nav.OnPlay(); });
    bind({IDC_PAUSE_BUTTON, ID_PAUSE}, [&nav] { nav.OnPause(); });
    bind({IDC_STOP_BUTTON, ID_STOP}, [&nav] { nav.OnStop(); });
    bind({IDC_NEXT_FRAME_BUTTON, ID_NEXT_FRAME}, [&nav] { nav.StepForward(false); }, navOpen);
    bind({IDC_NEXT_KFRAME_BUTTON, ID_NEXT_KFRAME}, [&nav] { nav.StepForward(true); }, navOpen);
    bind({IDC_PREV_FRAME_BUTTON, ID_PREV_FRAME}, [&nav] { nav.StepBackward(false); }, navOpen);
    bind({IDC_PREV_KFRAME_BUTTON, ID_PREV_KFRAME}, [&nav] { nav.StepBackward(true); }, navOpen);
    bind({ID_JUMP_2MIN_FORWARD}, [&nav] { nav.JumpBy(true, CViewNavigation::kTwoMinutes); }, navOpen);
    bind({ID_JUMP_2MIN_BACKWARD}, [&nav] { nav.JumpBy(false, CViewNavigation::kTwoMinutes); }, navOpen);
    // The -1 stands in place of a length such as kTwoMinutes. Direction comes from the first
    // argument, not from the sign.
    bind({ID_JUMP_TWENTIETH_FORWARD}, [&nav] { nav.JumpBy(true, -1); }, navOpen);
    bind({ID_JUMP_TWENTIETH_BACKWARD}, [&nav] { nav.JumpBy(false, -1); }, navOpen);
    bind({ID_JUMP_TO_END}, [&nav] { nav.JumpToEdge(true); }, navOpen);
    bind({ID_JUMP_TO_START}, [&nav] { nav.JumpToEdge(false); }, navOpen);
    bind({IDC_MUTE_BUTTON}, [&nav] { nav.OnMuteUnmute(); });
    bind({ID_ZOOM_IN}, [&zoom] { zoom.ZoomIn(); }, zoomOpen);
    bind({ID_ZOOM_OUT}, [&zoom] { zoom.ZoomOut(); }, zoomOpen);
    bind({ID_MAXIMIZE_ZOOM}, [&zoom] { zoom.MaximizeZoom(); }, zoomOpen);
    bind({ID_RESET_ZOOM}, [&zoom] { zoom.ResetZoom(); }, zoomOpen);
    bind({ID_MOVE_ZOOM_AREA_RIGHT}, [this] { m_slider.ScrollZoomed(TRUE); });
    bind({ID_MOVE_ZOOM_AREA_LEFT}, [this] { m_slider.ScrollZoomed(FALSE); });
    bind({IDC_ZOOM_BUTTON}, [&zoom] { zoom.ShowZoomMenu(); });
    // The user's choice: the next video opens in it, and the next start keeps it.
    for (const auto& [id, mode] : {std::pair{ID_TIME_AND_FRAMES, 1}, std::pair{ID_TIME_MODE, 0}})
        table.Bind(this, id, [this, &zoom, mode = mode] {
            // The handler has its own copy of mode, since the loop's pair is gone when the command
            // arrives. ID_TIME_AND_FRAMES saves 1 and sets the slider to 1; ID_TIME_MODE does both
            // with 0. Storing comes after the update, so the new value is included.
            m_settings.UpdateSettings([mode](ViewSettings& o) { o.SavedTimeMode = mode; });
            zoom.SetSliderMode(mode);
            m_settings.StoreSettings();
        });
}

void CWorkspaceTransport::SourceOpened(int64_t duration, int64_t lastKeyFrame)
{
    m_nav.SetSource(duration, lastKeyFrame);
    m_player.SetCallback(this);
    // Without pictures the steps are fixed times, and their menu items say so.
    m_nav.UpdateStepMenuTexts(!m_player.HasVideo());
    m_zoom.EnableZoomItems(true, false);
    m_zoom.UpdateDurationText();
    m_nav.ApplyVolume(true);
}

void CWorkspaceTransport::SourceIndexed()
{
    m_frames.SourceChanged();
    m_zoom.UpdateDurationText();
    // Playing, the next tick shows the position.
    if (!m_nav.IsPlaying())
        m_nav.ShowPosition(m_slider.GetCursorTime(), true);
}

bool CWorkspaceTransport::OnScroll(WPARAM, LPARAM lParam)
{
    // WM_HSCROLL carries the sending control's handle in lParam, and that decides which slider
    // moved. The position is read from the control itself, so wParam isn't needed.
    const HWND sender = LParamToHwnd(lParam);
    CSimpleSlider* volume = m_controlSet.Volume().get();
    if (volume && volume->GetSafeHwnd() == sender) {
        m_nav.UpdateVolume(volume->GetPos());
        return true;
    }
    CFixedTicksSlider* steps = m_controlSet.Step().get();
    if (steps && steps->GetSafeHwnd() == sender) {
        m_zoom.OnZoomStepSlider(steps->GetCurTick());
        return true;
    }
    return false;
}

void CWorkspaceTransport::OnZoomChanged()
{
    CFixedTicksSlider* steps = m_controlSet.Step().get();
    // When the greatest zoom is exactly 1.0 the thumb goes to tick 0, whatever the step index.
    // With a greatest zoom of 8.0 and step index 3 it goes to tick 3.
    if (steps)
        steps->SetPosByTick(m_slider.GetMaxZoom() == 1.0 ? 0 : m_slider.GetZoomStepIndex());
}

void CWorkspaceTransport::EndStepSliderDrag()
{
    if (CFixedTicksSlider* steps = m_controlSet.Step().get())
        steps->TrackMouseLeave(FALSE);
}

void CWorkspaceTransport::OnZoomStepsChanged()
{
    OnZoomChanged();
    m_nav.ShowCursorPosition();
    m_zoom.UpdateDurationText();
}
