#include "StreamChange.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include "ProjectTabs.h"
#include "VantorelAppView.h"
#include "WorkspaceEditing.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "player/MpegPlayer.h"

namespace {

const QString kCaptionLong = QString::fromUtf16(kProductFullName);

// The track's 1-based field; unset reads as the first stream when the player has one.
int32_t CurrentField(int32_t field, bool has)
{
    if (field != QVL_STREAM_UNSET)
        return field;
    return has ? 1 : 0;
}

} // namespace

bool WaitForPlayerStopped(const std::function<bool()>& isStopped, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!isStopped()) {
        if (t.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

CStreamChange::CStreamChange(CVantorelAppView& view, CWorkspaceEditing& editing) : m_view(view), m_editing(editing) {}

bool CStreamChange::ChangeEditingStream(int kind, int index)
{
    CMpegPlayerAdv* player = m_editing.Player();
    CProjectTabs* tabs = m_editing.ProjectTabs();
    // "No video" would leave the timeline source without its picture: not offered here.
    if (!player || !tabs || !m_editing.IsFileLoaded() || m_editing.IsOpening() || kind < 0 || kind > 2 ||
        (kind == kStreamVideo && index < 0) || tabs->GetCurrentItem() < 0)
        return false;
    const bool wasRunning = m_editing.IsPlaying();
    const bool hasVideo = player->HasVideo(), hasAudio = player->HasAudio();
    m_editing.PausePlayer();
    // No seek of the positioning worker may pause the graph again behind the stop.
    m_editing.m_positioning.Stop();
    player->Stop(TRUE);
    QElapsedTimer lastStop;
    lastStop.start();
    const bool stopped = WaitForPlayerStopped([player, &lastStop] {
        const LONG state = player->GetGraphState(0);
        // A stop that came while the player was busy is asked for again.
        if (state != State_Stopped && state != DSUtils::CDSPlayer::StateTransition && lastStop.elapsed() > 100) {
            player->Stop(TRUE);
            lastStop.restart();
        }
        return state == State_Stopped;
    }, kStopWaitMs);
    // A player that does not stop is left as it is: never an endless wait.
    auto keepPlayer = [this, player] {
        m_editing.m_positioning.Start(player, [editing = &m_editing] { return editing->m_bPlaying.load(); });
    };
    if (!stopped) {
        g_Logger.Write(u"\tChangeEditingStream: the player did not stop\r\n");
        keepPlayer();
        m_editing.ShowBox(GetLanguageString(QStringLiteral("spl_err_player_not_stopped"),
                                            QStringLiteral("The preview did not stop; the stream choice was not applied.")),
                          kCaptionLong);
        return false;
    }
    QVL_TimeLine timeline = tabs->LiveTimeline();
    if (timeline.groups.empty() || timeline.groups[0].tracks.empty() || timeline.groups[0].tracks[0].clips.empty()) {
        keepPlayer();  // stopped at its position, as it was
        return false;
    }
    QVL_TimeLineTrack& track = timeline.groups[0].tracks[0];
    track.video = CurrentField(track.video, hasVideo);
    track.audio = CurrentField(track.audio, hasAudio);
    track.text = CurrentField(track.text, false);
    int32_t* fields[] = {&track.video, &track.audio, &track.text};
    *fields[kind] = index + 1;
    // Both cameras of a two-group timeline follow the video choice.
    if (timeline.groups.size() > 1 && !timeline.groups[1].tracks.empty())
        timeline.groups[1].tracks[0].video = track.video;
    if (!tabs->ReopenCurrentItem(timeline)) {
        keepPlayer();
        return false;
    }
    if (wasRunning) {
        QPointer<CWorkspaceEditing> editing(&m_editing);
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(&m_editing, &CWorkspaceEditing::opened, this, [editing, once](bool ok) {
            QObject::disconnect(*once);
            if (ok && editing)
                editing->ResumePlayer();
        });
    }
    return true;
}
