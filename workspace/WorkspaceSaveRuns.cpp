#include "WorkspaceSaveCommands.h"

#include "ProjectTabs.h"
#include "TimelineClips.h"
#include "VantorelAppView.h"
#include "WorkspaceEditing.h"
#include "dialogs/StreamSelection.h"
#include "media/MediaTypeChecker.h"
#include "player/MpegPlayer.h"

// The runs of the save commands: what they are given (the streams, the source and its files)
// and how they start and end.

namespace {

// A stream choice the timeline's track holds (counted from 1, 0 none) in place of the kind's
// chosen streams; an unset field leaves them.
void TakeStreamChoice(std::vector<int32_t>& chosen, int32_t first, const std::vector<int32_t>& further)
{
    if (first == QVL_STREAM_UNSET)
        return;
    chosen.clear();
    if (first <= 0)
        return;
    chosen.push_back(first - 1);
    for (int32_t s : further)
        if (s > 0)
            chosen.push_back(s - 1);
}

} // namespace

bool CWorkspaceSaveCommands::StartRun(const std::function<bool(engine::CSaveCommands&)>& start, bool listRun)
{
    engine::CSaveCommands commands(&m_editing.PrepareSaveRun());
    m_bOwnRun = true;
    m_bListRun = listRun;
    const bool started = start(commands);
    if (!started) {
        // A refused run ends here: nothing will come back for it.
        m_bOwnRun = false;
        m_bListRun = false;
    }
    return started;
}

void CWorkspaceSaveCommands::OnRunFinished()
{
    if (!m_bOwnRun)
        return;
    m_bOwnRun = false;
    m_bListRun = false;
}

engine::ChosenStreams CWorkspaceSaveCommands::ChosenStreams() const
{
    engine::ChosenStreams chosen;
    const CMpegPlayerAdv* player = m_editing.Player();
    std::vector<int32_t>* lists[3] = {&chosen.video, &chosen.audio, &chosen.text};
    if (m_pStreams && m_pStreams->AreStreamsSet()) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<tagSTREAMSELECTIONINFO*> records;
            m_pStreams->GetStreamsOfType(kind, records);
            for (int32_t i = 0; i < int32_t(records.size()); ++i)
                if (records[size_t(i)]->bEditing)
                    lists[kind]->push_back(i);
        }
    } else if (player) {
        if (player->HasVideo())
            chosen.video = {0};
        if (player->HasAudio())
            chosen.audio = {0};
    }
    // The panel lists no subtitle streams: the first one goes along, as the player shows it.
    if (chosen.text.empty() && m_pAnalysis && m_pAnalysis->GetSubtitleStreamCount() > 0)
        chosen.text = {0};
    return chosen;
}

engine::SaveCommandSource CWorkspaceSaveCommands::CurrentSource() const
{
    engine::SaveCommandSource s;
    s.source = m_view.GetInputFileName();
    if (const CMpegPlayerAdv* player = m_editing.Player())
        s.indexFile = player->GetIndexFileName();
    s.streams = ChosenStreams();
    s.frameAccurate = m_view.IsFrameAccuracyChecked() == 1;
    const CProjectTabs* tabs = m_editing.ProjectTabs();
    if (tabs && !tabs->GetEditedTimelineFile().isEmpty()) {
        // The player plays the tab's "timelines" file, which the engine cannot take as a
        // source: the fragments go to the clips' own files, with the tab's stream choice.
        const QVL_TimeLine live = tabs->LiveTimeline();
        if (!live.groups.empty() && !live.groups.front().tracks.empty()) {
            const QVL_TimeLineTrack& track = live.groups.front().tracks.front();
            TakeStreamChoice(s.streams.video, track.video, track.video_list);
            TakeStreamChoice(s.streams.audio, track.audio, track.audio_list);
            TakeStreamChoice(s.streams.text, track.text, track.text_list);
            s.indexFile.clear();
            s.toSourceFiles = [clips = GetTrackClipItems(m_view.GetLibraryItems(), track)](QVL_TimeLineGroup& group) {
                CollectTimelineFiles(group, clips);
            };
        }
    }
    return s;
}

engine::SaveCommandSource CWorkspaceSaveCommands::SourceFor(engine::SaveKind kind, int32_t outputType) const
{
    engine::SaveCommandSource s = engine::ForKind(CurrentSource(), kind);
    if (outputType)
        s.outputType = outputType;
    // Only pictures are cut on their frames.
    if (s.streamMode != engine::kStreamModeAll && s.streamMode != engine::kStreamModeVideo)
        s.frameAccurate = false;
    return s;
}
