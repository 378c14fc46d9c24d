#include "WorkspaceTransport.h"

#include "VantorelAppView.h"
#include "controls/SkinSliders.h"

CWorkspaceTransport::CWorkspaceTransport(CVantorelAppView& view, IQVLSliderCtrl& slider, INavigationPlayer& player,
                                         std::atomic<bool>* playing)
    : m_view(view), m_slider(slider), m_player(player), m_frames(slider), m_nav(view, slider, player, m_frames, playing),
      m_zoom(view, slider)
{
    // The three time fields number frames from the source's own frame times.
    for (int id : {IDC_POSITION_FIELD, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD})
        if (auto* field = qobject_cast<CSkinEditFramesEx*>(view.GetControl(id)))
            field->SetFrameInSecCB(&m_frames);
}

CWorkspaceTransport::~CWorkspaceTransport()
{
    // Reports already queued find no callback.
    m_player.SetCallback(nullptr);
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

bool CWorkspaceTransport::OnScroll(WPARAM, LPARAM lParam)
{
    const HWND sender = LParamToHwnd(lParam);
    auto* volume = m_view.findChild<CSimpleSlider*>(QString(), Qt::FindDirectChildrenOnly);
    if (volume && volume->GetSafeHwnd() == sender) {
        m_nav.UpdateVolume(volume->GetPos());
        return true;
    }
    auto* steps = m_view.findChild<CFixedTicksSlider*>(QString(), Qt::FindDirectChildrenOnly);
    if (steps && steps->GetSafeHwnd() == sender) {
        m_zoom.OnZoomStepSlider(steps->GetCurTick());
        return true;
    }
    return false;
}

void CWorkspaceTransport::OnZoomChanged()
{
    auto* steps = m_view.findChild<CFixedTicksSlider*>(QString(), Qt::FindDirectChildrenOnly);
    if (steps)
        steps->SetPosByTick(m_slider.GetMaxZoom() == 1.0 ? 0 : m_slider.GetZoomStepIndex());
}

void CWorkspaceTransport::OnZoomStepsChanged()
{
    OnZoomChanged();
    m_nav.ShowPosition(m_slider.GetCursorTime(), true);
    if (m_nav.m_fnRefreshFragmentTexts)
        m_nav.m_fnRefreshFragmentTexts();
    m_zoom.UpdateDurationText();
}
