#include "WorkspaceSaveCommands.h"
#include "WorkspaceStreamChoice.h"

#include "ViewControlSet.h"
#include "ViewOpenedFile.h"
#include "FrameMenuItems.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "dialogs/StreamSelection.h"
#include "project/SaveChecks.h"

// What a save checks of the timeline and of the stream choice before it names or runs.

bool CWorkspaceSaveCommands::IntervalsSelected()
{
    IQVLSliderCtrl* slider = m_view.controlSet.Slider();
    if (!slider)
        return false;
    // The markers where the timeline shows them, with their places in the source beside: a cut
    // folded off the timeline puts two markers at one place there but not in the source.
    const std::vector<QVL_TimeLineMarker> inSource = slider->GetMarkers();
    std::vector<SaveCheckMarker> markers;
    for (int32_t i = 0; i < slider->GetMarkerCount(); ++i) {
        tagSLIDERMARKER m;
        if (slider->GetMarker(i, m))
            markers.push_back({m.id, m.time, size_t(i) < inSource.size() ? inSource[size_t(i)].time : -1});
    }
    const IntervalsCheck check = CheckIntervalsSelected(markers);
    for (const int64_t id : check.removedPositions)
        slider->DeleteMarkerById(id);
    if (SUCCEEDED(check.hr))
        return true;
    ShowOkBox(&m_view.owner, check.message.text, check.message.caption);
    return false;
}

bool CWorkspaceSaveCommands::StreamsSelected()
{
    // Without a stream window (its analysis not in) the file's own streams go: a save never
    // ends without a word.
    const CDialogStreamSelection* panel = m_siblings.streams.StreamSelection();
    if (!panel || !panel->AreStreamsSet())
        return true;
    SaveCheckStreams streams;
    panel->GetEnabledStreams(0, streams.video, false);
    panel->GetEnabledStreams(1, streams.audio, false);
    panel->GetEnabledStreams(2, streams.subtitles, false);
    const StreamsCheck check = CheckStreamsSelected(&streams);
    if (!check.message.IsEmpty())
        ShowOkBox(&m_view.owner, check.message.text, check.message.caption);
    return !check.stop;
}
