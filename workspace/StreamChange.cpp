#include "StreamChange.h"

#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <utility>

#include "PreviewSession.h"
#include "ProjectTabs.h"
#include "ViewCameras.h"
#include "ViewLibrary.h"
#include "WorkspaceOpening.h"
#include "WorkspaceStreamChoice.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "dialogs/StreamSelection.h"
#include "media/MediaTypeChecker.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "player/MpegPlayer.h"

namespace {

// A camera's file that carries both cameras' pictures and the camera's data stream.
bool IsDualStreamCamera(const CMediaTypeChecker& analysis)
{
    return analysis.IsXBLBVideo() && analysis.GetStreamCount(kStreamVideo) == 2;
}

// The track's 1-based field; unset reads as the first stream when the player has one.
int32_t CurrentField(int32_t field, bool has)
{
    if (field != QVL_STREAM_UNSET)
        return field;
    return has ? 1 : 0;
}

} // namespace

CStreamChange::CStreamChange(CViewCameras& cameras, CViewLibrary& library, Siblings editing,
                             CPreviewSession& session, CProjectTabs& tabs)
    : m_cameras(cameras), m_library(library), m_siblings(std::move(editing)), m_session(session), m_tabs(tabs)
{
    if (CWorkspaceStreamChoice* commands = m_siblings.streamChoice.get())
        connect(commands, &CWorkspaceStreamChoice::streamsReady, this, &CStreamChange::OnStreamsReady);
    m_cameras.OnStreamCameraChosen(this, [this](int track) { ChangeEditingStream(kStreamVideo, track); });
}

void CStreamChange::OnStreamsReady()
{
    const CMediaTypeChecker* analysis = m_siblings.streamChoice.get() ? m_siblings.streamChoice.get()->Analysis() : nullptr;
    const bool two = analysis && analysis->GetStreamCount(kStreamVideo) == 2;
    // A dual-stream camera's file: both cameras show at once, the other one in its own window.
    const bool both = two && IsDualStreamCamera(*analysis);
    // Tabs already shown keep the user's choice: the analysis may come from an earlier open.
    if (two == m_cameras.HasStreamCameras() && both == m_cameras.IsStreamPair())
        return;
    int shown = 0;
    if (two && m_tabs.GetCurrentItem() >= 0) {
        const QVL_TimeLine live = m_tabs.GetSliderTimeline();
        if (!live.groups.empty() && !live.groups[0].tracks.empty() && live.groups[0].tracks[0].video > 0)
            shown = live.groups[0].tracks[0].video - 1;
    }
    m_cameras.ShowStreamCameras(two, shown, both);
    // The player was built before the file was known as both cameras': it plays both once it
    // is built again on the chosen camera, which keeps the other one beside it.
    const CMpegPlayerAdv* player = m_session.Player();
    if (both && player && !player->ViewState().cameraPairItem)
        ChangeEditingStream(kStreamVideo, shown);
}

bool CStreamChange::ChangeEditingStream(int kind, int index)
{
    if (kind < 0 || kind > 2)
        return false;
    Choice choice {kUnchanged, kUnchanged, kUnchanged};
    choice[size_t(kind)] = std::max(index, -1);
    return ChangeEditingStreams(choice);
}

void CStreamChange::OnPanelChoice(CDialogStreamSelection* panel, int kind, int index)
{
    if (kind == kStreamVideo && index >= 0) {
        // A pair's entries are its two files: the choice is the camera in the main window.
        QString front, rear;
        if (m_cameras.GetCameraPairFiles(front, rear)) {
            m_cameras.OnCameraSelected(index == 1 ? 1 : 0);
            return;
        }
        if (CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid())
            grid->SetThumbnailStream(index);
        if (m_cameras.HasStreamCameras())
            m_cameras.ShowStreamCameras(true, index, m_cameras.IsStreamPair());
    }
    if (kind == kStreamText) {
        m_siblings.opening.OnPreviewSubtitleChanged();
        return;
    }
    if (kind != kStreamVideo && kind != kStreamAudio)
        return;
    m_Pending[size_t(kind)] = std::max(index, -1);
    if (panel && panel->isVisible()) {
        if (m_pWatchedPanel != panel) {
            m_pWatchedPanel = panel;
            panel->installEventFilter(this);
        }
        return;
    }
    QMetaObject::invokeMethod(this, &CStreamChange::ApplyPendingChoice, Qt::QueuedConnection);
}

bool CStreamChange::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pWatchedPanel && event->type() == QEvent::Hide) {
        watched->removeEventFilter(this);
        m_pWatchedPanel = nullptr;
        // After the window's own loop has ended: the re-open may then replace the window.
        QMetaObject::invokeMethod(this, &CStreamChange::ApplyPendingChoice, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void CStreamChange::ApplyPendingChoice()
{
    const Choice choice = std::exchange(m_Pending, Choice {kUnchanged, kUnchanged, kUnchanged});
    if (std::any_of(choice.begin(), choice.end(), [](int i) { return i != kUnchanged; }))
        ChangeEditingStreams(choice);
}

void KeepOtherCamera(QVL_TimeLineTrack& track, const MediaLibraryList& library)
{
    // The list the last camera choice left names the camera chosen now.
    const bool onlyPartner = track.video_list.empty() || (track.video_list.size() == 1 && (track.video_list[0] == 1 || track.video_list[0] == 2));
    if (!onlyPartner || (track.video != 1 && track.video != 2) || track.clips.empty())
        return;
    const MediaLibraryItem* record = FindLibraryItemByName(library, track.clips.front().src);
    if (record && record->m_MediaInfo.IsXBLBVideo())
        track.video_list = {track.video == 1 ? 2 : 1};
}

StreamChoice KeptStreamsOfTrack(const QVL_TimeLineTrack& track)
{
    const int32_t fields[3] = {track.video, track.audio, track.text};
    const std::vector<int32_t>* further[3] = {&track.video_list, &track.audio_list, &track.text_list};
    StreamChoice kept;
    for (int kind = 0; kind < 3; ++kind) {
        if (fields[kind] == QVL_STREAM_UNSET)
            continue;
        kept.present[size_t(kind)] = true;
        if (fields[kind] <= 0)
            continue;
        kept.enabled[size_t(kind)].push_back(fields[kind] - 1);
        for (int32_t s : *further[kind])
            if (s > 0)
                kept.enabled[size_t(kind)].push_back(s - 1);
    }
    return kept;
}

StreamChoice ProjectStreamChoice(const QVL_TimeLine& timeline)
{
    StreamChoice choice;
    if (!timeline.groups.empty() && !timeline.groups.front().tracks.empty())
        choice = KeptStreamsOfTrack(timeline.groups.front().tracks.front());
    if (timeline.view && timeline.view->preview_streams) {
        const QVL_PreviewStreams& p = *timeline.view->preview_streams;
        choice.active = {p.video, p.audio, p.text};
    }
    return choice;
}

void CStreamChange::ShowChoiceIn(CDialogStreamSelection& panel) const
{
    QString front, rear;
    if (m_cameras.GetCameraPairFiles(front, rear)) {
        int active[3];
        panel.GetActiveStreams(active);
        panel.SetActiveStreams(m_cameras.GetSelectedCamera() == 1 ? 1 : 0, active[1], active[2]);
        return;
    }
    if (m_tabs.GetEditedTimelineFile().isEmpty())
        return;
    const QVL_TimeLine timeline = m_tabs.GetSliderTimeline();
    if (timeline.groups.empty() || timeline.groups[0].tracks.empty())
        return;
    const QVL_TimeLineTrack& track = timeline.groups[0].tracks[0];
    // 1-based fields, 0 none; an unset one keeps the window's default.
    const int32_t fields[3] = {track.video, track.audio, track.text};
    // The save takes the track's streams, its first and its further ones: the window ticks them.
    panel.ApplyStreamChoice(KeptStreamsOfTrack(track));
    int active[3];
    panel.GetActiveStreams(active);
    for (int kind = 0; kind < 3; ++kind)
        if (fields[kind] != QVL_STREAM_UNSET)
            active[kind] = fields[kind] - 1;
    panel.SetActiveStreams(active[0], active[1], active[2]);
}

bool CStreamChange::ChangeEditingStreams(const Choice& choice)
{
    const CMpegPlayerAdv* player = m_session.Player();
    if (!player || !m_siblings.opening.IsFileLoaded() || m_siblings.opening.IsOpening() || m_tabs.GetCurrentItem() < 0)
        return false;
    const bool hasVideo = player->HasVideo(), hasAudio = player->HasAudio();
    const QVL_TimeLine timeline = m_tabs.GetSliderTimeline();
    if (timeline.groups.empty() || timeline.groups[0].tracks.empty() || timeline.groups[0].tracks[0].clips.empty())
        return false;
    // Neither picture nor sound would leave nothing to play: refused, the preview stays.
    const QVL_TimeLineTrack& now = timeline.groups[0].tracks[0];
    const auto after = [&choice](int kind, int32_t field, bool has) {
        return choice[size_t(kind)] != kUnchanged ? choice[size_t(kind)] >= 0 : CurrentField(field, has) > 0;
    };
    if (!after(kStreamVideo, now.video, hasVideo) && !after(kStreamAudio, now.audio, hasAudio))
        return false;
    const bool wasRunning = m_siblings.playing();
    m_siblings.pausePlayer();
    QPointer<CStreamChange> self(this);
    m_session.StopThen(kStopWaitMs, [self, choice, wasRunning, hasVideo, hasAudio](bool stopped) {
        if (self)
            self->OnStopped(stopped, choice, wasRunning, hasVideo, hasAudio);
    });
    return true;
}

void CStreamChange::OnStopped(bool stopped, const Choice& choice, bool wasRunning, bool hasVideo, bool hasAudio)
{
    // A player that does not stop is left as it is: never an endless wait.
    if (!stopped) {
        g_Logger.Write(u"\tChangeEditingStream: the player did not stop\r\n");
        m_session.ResumePositioning();
        m_siblings.showBox(GetLanguageString(QStringLiteral("spl_err_player_not_stopped"),
                                            QStringLiteral("The preview did not stop; the stream choice was not applied.")),
                          kCaptionLong);
        return;
    }
    QVL_TimeLine timeline = m_tabs.GetSliderTimeline();
    if (timeline.groups.empty() || timeline.groups[0].tracks.empty() || timeline.groups[0].tracks[0].clips.empty()) {
        m_session.ResumePositioning();  // stopped at its position, as it was
        return;
    }
    QVL_TimeLineTrack& track = timeline.groups[0].tracks[0];
    track.video = CurrentField(track.video, hasVideo);
    track.audio = CurrentField(track.audio, hasAudio);
    // The subtitles shown stay shown: a picture or sound choice must not turn them off.
    const CDialogStreamSelection* panel = m_siblings.streamChoice.get() ? m_siblings.streamChoice.get()->StreamSelection() : nullptr;
    if (track.text == QVL_STREAM_UNSET && panel && panel->AreStreamsSet())
        track.text = std::max(panel->GetActiveStreamIndex(kStreamText), -1) + 1;
    track.text = CurrentField(track.text, false);
    int32_t* fields[] = {&track.video, &track.audio, &track.text};
    for (int kind = 0; kind < 3; ++kind)
        if (choice[size_t(kind)] != kUnchanged)
            *fields[kind] = choice[size_t(kind)] + 1;
    KeepOtherCamera(track, m_library.GetLibraryItems());
    // Both cameras of a two-group timeline follow the video choice.
    if (timeline.groups.size() > 1 && !timeline.groups[1].tracks.empty())
        timeline.groups[1].tracks[0].video = track.video;
    if (!m_tabs.ReopenCurrentItem(timeline)) {
        m_session.ResumePositioning();
        return;
    }
    const int audio = choice[kStreamAudio] != kUnchanged ? choice[kStreamAudio] : -1;
    if (wasRunning || audio >= 0) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(&m_siblings.opening, &CWorkspaceOpening::opened, this, [this, once, wasRunning, audio](bool ok) {
            QObject::disconnect(*once);
            if (!ok)
                return;
            if (wasRunning)
                m_siblings.resumePlayer();
            // Fragments marked silent keep their mark; the new sound may not take it.
            m_siblings.checkSilence(audio);
        });
    }
}
