// The timeline's marker events: a marker pressed or dragged shows its picture, a dropped one
// lands on its frame as one step of the history, a double-clicked one takes the cursor there.
#include "WorkspaceEditing.h"
#include "ViewControlSet.h"

#include <algorithm>

#include "FragmentFields.h"
#include "MarkerCommands.h"
#include "ViewNavigation.h"
#include "WorkspaceTransport.h"

void CWorkspaceEditing::OnMarkerDown(int32_t marker)
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    tagSLIDERMARKER m;
    if (!slider || !m_pOpening->IsFileLoaded() || !slider->GetMarker(marker, m))
        return;
    m_rtMarkerShown = m.time;
    SeekPlayer(m.time);
}

void CWorkspaceEditing::OnMarkerMoving(int32_t marker)
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    tagSLIDERMARKER m;
    if (!slider || !m_pOpening->IsFileLoaded() || !m_pTransport || !slider->GetMarker(marker, m))
        return;
    const int64_t t = std::min(m.time, m_pTransport->Navigation().GetDurationInTimeline());
    // The player is asked again only when the marker reached another time.
    if (t == m_rtMarkerShown)
        return;
    m_rtMarkerShown = t;
    SeekPlayer(t);
    UpdateIntervalsInfo(false);
    if (m_pFragments)
        m_pFragments->ShowDraggedMarker(marker, t);
}

void CWorkspaceEditing::OnMarkerMoved(int32_t marker)
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    tagSLIDERMARKER m;
    m_rtMarkerShown = -1;
    if (!slider || !m_pTransport || !m_pMarkers || !slider->GetMarker(marker, m))
        return;
    CViewNavigation& nav = m_pTransport->Navigation();
    int32_t index = marker;
    // A marker let go where it was picked up stays as it is, and no step is recorded.
    if (m.time != m.prevTime && m_pOpening->IsFileLoaded()) {
        const int64_t t = nav.MarkerDropTime(m.time);
        if (t != m.time)
            slider->MoveMarker(&index, t);
        slider->GetMarker(index, m);
        SeekPlayer(m.time);
        // The drag already moved it: the step is recorded, not run again.
        if (m.time != m.prevTime)
            m_pMarkers->PushUndoAction(std::make_unique<CURActionMarkerMove>(m_pMarkers.get(), m.id, m.time, m.prevTime));
    }
    // The dropped marker is the one the steps move next.
    nav.SetActiveMarker(index);
    m_pMarkers->ReadSelectedPair();
    UpdateIntervalsInfo(false);
    // The fields show where it landed: the selected pair's times, or its own in both.
    UpdateSelectionFields();
    if (m_pFragments)
        m_pFragments->ShowDroppedMarker(index);
    UpdateRemoveMarkersState();
}

void CWorkspaceEditing::OnGoToMarker(int32_t marker)
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    tagSLIDERMARKER m;
    if (!slider || !m_pOpening->IsFileLoaded() || !m_pTransport || !m_pMarkers || !slider->GetMarker(marker, m))
        return;
    m_pTransport->Navigation().ResetJumpBase();
    slider->SetCursorTime(m.time);
    SeekPlayer(m.time);
    m_pMarkers->ReadSelectedPair();
    // The position field and the fragment fields follow the cursor.
    m_pTransport->Navigation().ShowCursorPosition();
}

void CWorkspaceEditing::OnSourceIndexed()
{
    if (!m_pOpening->IsFileLoaded())
        return;
    if (m_pTransport)
        m_pTransport->SourceIndexed();
    UpdateIntervalsInfo(true);
}
