#include "WorkspaceTransport.h"

#include "VantorelAppView.h"

CWorkspaceTransport::CWorkspaceTransport(CVantorelAppView& view, IQVLSliderCtrl& slider, INavigationPlayer& player)
    : m_frames(slider), m_nav(view, slider, player, m_frames), m_zoom(view, slider)
{
    // The three time fields number frames from the source's own frame times.
    for (int id : {1011, 1013, 1014})
        if (auto* field = qobject_cast<CSkinEditFramesEx*>(view.GetControl(id)))
            field->SetFrameInSecCB(&m_frames);
}

void CWorkspaceTransport::SourceOpened(int64_t duration, int64_t lastKeyFrame)
{
    m_nav.SetSource(duration, lastKeyFrame);
    m_zoom.EnableZoomItems(true, false);
    m_zoom.UpdateDurationText();
}
