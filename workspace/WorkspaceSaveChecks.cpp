#include "WorkspaceSaveCommands.h"
#include "WorkspaceStreamChoice.h"

#include "ViewControlSet.h"
#include "ViewOpenedFile.h"
#include "FrameMenuItems.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "dialogs/StreamSelection.h"
#include "project/SaveChecks.h"
#include "controls/MessageBoxes.h"

#include <optional>

// What a save checks of the timeline and of the stream choice before it names or runs.

namespace {

BoxIcon BoxIconOf(SaveCheckIcon icon)
{
    switch (icon) {
    case SaveCheckIcon::Stop: return BoxIcon::Stop;
    case SaveCheckIcon::Information: return BoxIcon::Information;
    case SaveCheckIcon::Warning: return BoxIcon::Warning;
    default: return BoxIcon::None;
    }
}

}  // namespace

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
    ShowOkBox(&m_view.owner, check.message.text, check.message.caption, BoxIconOf(check.message.icon));
    return false;
}

bool CWorkspaceSaveCommands::StreamsSelected()
{
    // Without a stream window (the file's streams were never listed) nothing is known to be
    // kept: the save stops.
    const CDialogStreamSelection* panel = m_siblings.streams.StreamSelection();
    std::optional<SaveCheckStreams> streams;
    if (panel && panel->AreStreamsSet()) {
        streams.emplace();
        panel->GetEnabledStreamsOf(0, false, streams->video);
        panel->GetEnabledStreamsOf(1, false, streams->audio);
        panel->GetEnabledStreamsOf(2, false, streams->subtitles);
        panel->GetEnabledStreamsOf(2, true, streams->subtitleFiles);
    }
    const StreamsCheck check = CheckStreamsSelected(streams ? &*streams : nullptr);
    if (!check.message.IsEmpty())
        ShowOkBox(&m_view.owner, check.message.text, check.message.caption, BoxIconOf(check.message.icon));
    return !check.stop;
}
