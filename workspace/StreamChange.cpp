#include "StreamChange.h"

#include <QPointer>

#include "PreviewSession.h"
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

CStreamChange::CStreamChange(CVantorelAppView& view, CWorkspaceEditing& editing) : m_view(view), m_editing(editing) {}

bool CStreamChange::ChangeEditingStream(int kind, int index)
{
    const CMpegPlayerAdv* player = m_editing.Player();
    CProjectTabs* tabs = m_editing.ProjectTabs();
    // "No video" would leave the timeline source without its picture: not offered here.
    if (!player || !tabs || !m_editing.IsFileLoaded() || m_editing.IsOpening() || kind < 0 || kind > 2 ||
        (kind == kStreamVideo && index < 0) || tabs->GetCurrentItem() < 0)
        return false;
    const QVL_TimeLine timeline = tabs->LiveTimeline();
    if (timeline.groups.empty() || timeline.groups[0].tracks.empty() || timeline.groups[0].tracks[0].clips.empty())
        return false;
    const bool wasRunning = m_editing.IsPlaying();
    const bool hasVideo = player->HasVideo(), hasAudio = player->HasAudio();
    m_editing.PausePlayer();
    QPointer<CStreamChange> self(this);
    m_editing.Session().StopThen(kStopWaitMs, [self, kind, index, wasRunning, hasVideo, hasAudio](bool stopped) {
        if (self)
            self->OnStopped(stopped, kind, index, wasRunning, hasVideo, hasAudio);
    });
    return true;
}

void CStreamChange::OnStopped(bool stopped, int kind, int index, bool wasRunning, bool hasVideo, bool hasAudio)
{
    CPreviewSession& session = m_editing.Session();
    CProjectTabs* tabs = m_editing.ProjectTabs();
    // A player that does not stop is left as it is: never an endless wait.
    if (!stopped) {
        g_Logger.Write(u"\tChangeEditingStream: the player did not stop\r\n");
        session.ResumePositioning();
        m_editing.ShowBox(GetLanguageString(QStringLiteral("spl_err_player_not_stopped"),
                                            QStringLiteral("The preview did not stop; the stream choice was not applied.")),
                          kCaptionLong);
        return;
    }
    QVL_TimeLine timeline = tabs ? tabs->LiveTimeline() : QVL_TimeLine();
    if (timeline.groups.empty() || timeline.groups[0].tracks.empty() || timeline.groups[0].tracks[0].clips.empty()) {
        session.ResumePositioning();  // stopped at its position, as it was
        return;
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
        session.ResumePositioning();
        return;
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
}
