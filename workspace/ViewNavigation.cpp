#include "ViewNavigation.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <cstdlib>

#include "EditedPreview.h"
#include "FrameTimes.h"
#include "MarkerCommands.h"
#include "FrameMenuItems.h"
#include "ViewControlSet.h"
#include "ViewMenus.h"
#include "ViewOpenedFile.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "ViewTimers.h"
#include "WorkspaceCommands.h"
#include "components/slider/SliderRecords.h"
#include "controls/SkinEditFrames.h"
#include "core/XMLLangTable.h"
#include "platform/com/Variant.h"
#include "platform/win/Menu.h"

namespace {

constexpr int kPositionField = IDC_POSITION_FIELD;
constexpr int kFragmentStartField = IDC_FRAGMENT_START_FIELD;
constexpr int kFragmentEndField = IDC_FRAGMENT_END_FIELD;
// The main menu's pop-ups by position.

}  // namespace

CViewNavigation::CViewNavigation(CViewOptions& settings, ViewParts parts, IQVLSliderCtrl& slider,
                                 INavigationPlayer& player, CFrameTimes& frames, std::atomic<bool>* playing,
                                 CEditedPreview* kept)
    : m_settingsHost(settings), m_settings(settings.Get()), m_parts(std::move(parts)), m_slider(slider), m_player(player), m_frames(frames),
      m_pKept(kept), m_bPlaying(playing ? *playing : m_bOwnPlaying)
{
    // The fade-in climbs one level a tick; the UI thread never sleeps for it.
    m_fade.setInterval(kFadeStepMs);
    m_fade.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_fade, &QTimer::timeout, [this] {
        if (!m_player.Exists() || m_bMuted || m_nFadeLevel > m_nVolume) {
            m_fade.stop();
            return;
        }
        m_player.SetVolume(m_nFadeLevel++);
    });
}

bool CViewNavigation::OnTimerTick(UINT_PTR id)
{
    if (id != TIMER_PLAYBACK)
        return false;
    if (!m_bPlaying) {
        // A tick queued before the play state was reset.
        m_parts.timerOwner.KillTimer(TIMER_PLAYBACK);
        return true;
    }
    OnPlaybackTick();
    if (m_bPlayerEnded.load()) {
        SetPlayingState(false);
        if (m_player.IsGraphCreated())
            m_player.Stop();
        m_bPlayerEnded = false;
        RestoreWholeSource();
    }
    return true;
}

HRESULT CViewNavigation::OnPlayerEvent(int code)
{
    if (code == 1)
        return S_OK;
    if (code == 2) {
        m_bPlayerEnded = true;
        return S_OK;
    }
    if (code == 3) {
        OnPlaybackFailed();
        return S_OK;
    }
    return E_NOTIMPL;
}

void CViewNavigation::OnPlaybackFailed()
{
    // Left alone, the picture would stand still under a Pause button while the clock ran on.
    const bool wasPlaying = m_bPlaying;
    m_bPlayerEnded = false;
    if (wasPlaying)
        SetPlayingState(false);
    if (m_player.Exists() && m_player.IsGraphCreated())
        m_player.Stop();
    if (wasPlaying)
        RestoreWholeSource();
    emit playbackFailed();
}

void CViewNavigation::SetSource(int64_t duration, int64_t lastKeyFrame)
{
    m_rtDuration = duration;
    m_rtLastKeyFrame = lastKeyFrame;
    m_rtJumpBase = -1;
    m_nActiveMarker = -1;
    m_frames.SetMediaDuration(duration);
    m_frames.SourceChanged();
    // The per-file reset: whatever played before, the new source stands paused.
    m_parts.timerOwner.KillTimer(TIMER_PLAYBACK);
    m_bPlaying = false;
    m_bPlayerEnded = false;
    m_bCursorDragging = false;
    SetPlayingState(false);
}

bool CViewNavigation::IsInputOpen() const
{
    return !m_parts.openedFile.GetInputFileName().isEmpty();
}

int64_t CViewNavigation::GetDurationInTimeline()
{
    // Collapsed fragments shorten the timeline, playing or not.
    return m_slider.FullToTimeline(m_rtDuration);
}

// ---- Play state ----

void CViewNavigation::UpdatePlayButtons(bool playing)
{
    if (CWnd* play = m_controls.play)
        play->setVisible(!playing);
    if (CWnd* pause = m_controls.pause)
        pause->setVisible(playing);
}

void CViewNavigation::SetPlayingState(bool playing)
{
    if (IsInputOpen()) {
        if (playing) {
            m_parts.timerOwner.SetTimer(TIMER_PLAYBACK, kPlayTickMs);
        } else {
            m_parts.timerOwner.KillTimer(TIMER_PLAYBACK);
            if (m_bPlaying)
                SyncCursorToPlayer();
        }
    }
    m_slider.SetPlayState(playing ? TRUE : FALSE);
    m_bPlaying = playing;
    for (CSkinEditFramesEx* field : m_controls.fields.All())
        if (field)
            field->SetReadOnlyMode(playing ? TRUE : FALSE);
    if (CWnd* markerMode = m_controls.markerMode)
        markerMode->setEnabled(!playing);
    // Silence needs sound to silence.
    if (CWnd* silence = m_controls.audioSilence)
        silence->setEnabled(!playing && IsInputOpen() && m_parts.openedFile.GetFileCaps().hasAudio);
    UpdatePlayButtons(playing);
}

void CViewNavigation::OnPlay()
{
    // Where playing stopped last, it starts again from the beginning.
    Play(IsInputOpen() && m_slider.GetCursorTime() >= PlayEnd());
}

void CViewNavigation::Resume()
{
    Play(false);
}

void CViewNavigation::Play(bool fromStart)
{
    if (!IsInputOpen() || !m_player.Exists())
        return;
    SetPlayingState(true);
    if (fromStart)
        m_slider.SetCursorTime(0);
    if (!PlaysCutOut() && !RebuildKeptPreview())
        return;
    m_nActiveMarker = -1;
    if (fromStart)
        m_player.Seek(0);
    ResetJumpBase();
    m_player.Run();
}

void CViewNavigation::OnPause()
{
    if (!IsInputOpen() || !m_player.Exists())
        return;
    SetPlayingState(false);
    m_player.Pause();
    // The source reloaded at the cursor stands on the cursor's picture already.
    if (RestoreWholeSource())
        return;
    // The renderer may be a picture behind the clock the cursor was read from (a late picture
    // is skipped under load): the paused picture is made the one the cursor stands on.
    m_player.Seek(m_slider.GetCursorTime());
}

void CViewNavigation::OnStop()
{
    if (!IsInputOpen() || !m_player.Exists())
        return;
    m_nActiveMarker = -1;
    ResetJumpBase();
    const bool wasPlaying = m_bPlaying;
    // The graph stays built: Stop leaves the picture of the start on screen.
    m_player.Pause();
    m_player.Seek(0);
    SetPlayingState(false);
    m_slider.SetCursorTime(0);
    ShowPosition(0, true);
    emit cursorMoved();
    if (wasPlaying)
        RestoreWholeSource();
}

void CViewNavigation::OnPlaybackTick()
{
    if (m_bCursorDragging)
        return;
    ResetJumpBase();
    const int64_t t = PlayerTimelinePosition();
    m_slider.SetCursorTime(t);
    // The frame shown, not only its second: t is already on the frame grid.
    ShowPosition(t, true);
}

int64_t CViewNavigation::PlayerTimelinePosition()
{
    int64_t full = m_player.GetPosition();
    if (m_pKept)
        full = m_pKept->PlayerToFull(full);
    // Cut fragments played as they are, collapsed, hold the cursor on their place.
    return m_slider.FullToTimeline(std::min(m_frames.CorrectTime(full), m_rtDuration));
}

void CViewNavigation::SyncCursorToPlayer()
{
    if (m_bCursorDragging)
        return;
    ResetJumpBase();
    int64_t t = std::min(PlayerTimelinePosition(), GetDurationInTimeline());
    if (m_bPlayerEnded.load())
        t = PlayEnd();
    m_slider.SetCursorTime(t);
    ShowPosition(t, true);
    emit cursorMoved();
}

bool CViewNavigation::RebuildKeptPreview()
{
    return !m_pKept || !m_pKept->Rebuild();
}

bool CViewNavigation::RestoreWholeSource()
{
    return m_pKept && m_pKept->Restore();
}

int64_t CViewNavigation::PlayEnd()
{
    const int64_t end = GetDurationInTimeline();
    if (PlaysCutOut())
        return end;
    // The markers stand on the full axis, where collapsed fragments keep their length.
    const std::vector<QVL_TimeLineMarker> markers = m_slider.GetMarkers();
    for (size_t i = markers.size(); i-- > 1;) {
        const QVL_TimeLineMarker& from = markers[i - 1];
        if (!(from.flags & QVL_MARKER_SELECT_INTERVAL) || markers[i].time <= from.time)
            continue;
        // The picture shown just before the kept fragment ends: the whole source, opened again
        // there, shows it (at the end itself it would show none).
        const int64_t stop = m_slider.FullToTimeline(std::min(markers[i].time, m_rtDuration));
        return stop > 0 ? std::min(Snap(stop - 1), end) : end;
    }
    return end;
}

// ---- Positions ----

void CViewNavigation::ShowPosition(int64_t t, bool withFrames)
{
    CSkinEditFramesEx* field = m_controls.fields.position;
    if (!field)
        return;
    if (!withFrames)
        field->SetUseFrameCallback(FALSE);
    // The time of the picture shown there: a collapsed fragment's place shows what follows it.
    field->SetTime(m_slider.GetSourcePlace(std::max<int64_t>(t, 0)).full, TRUE);
    if (!withFrames)
        field->SetUseFrameCallback(TRUE);
    field->update();
    m_parts.mapPosition(t);
}

void CViewNavigation::ShowPreviewPosition(int64_t t, IFrameInSecCB& frames)
{
    CSkinEditFramesEx* field = m_controls.fields.position;
    if (!field)
        return;
    IFrameInSecCB* edited = field->GetFrameInSecCB();
    field->SetFrameInSecCB(&frames);
    field->SetTime(std::max<int64_t>(t, 0), TRUE);
    field->SetFrameInSecCB(edited);
    field->update();
    m_parts.mapPosition(t);
}

void CViewNavigation::ShowCursorPosition()
{
    ShowPosition(m_slider.GetCursorTime(), true);
    emit cursorMoved();
}

void CViewNavigation::OnCursorReleased(bool playing)
{
    const int64_t end = GetDurationInTimeline();
    const int64_t t = std::min(m_slider.GetCursorTime(), end);
    if (!IsInputOpen())
        return;
    // Only a cursor the mouse let go of: a key's step would snap back onto the same key frame.
    if (m_bCursorDragging && t < end && IsControlItemChecked(ID_SLIDER_KFRAME_POSITIONING) && HasKeyFrameNavigation()) {
        const int64_t key = KeyFrameHolding(t);
        m_slider.SetCursorTime(key);
        m_player.Seek(key);
        ShowPosition(key, true);
        return;
    }
    if (playing)
        return;
    // At the end the field shows the end itself; the plain time display keeps the time put.
    const int64_t picture = t < end && ShowsFrames() ? std::max<int64_t>(0, Snap(t)) : t;
    if (picture != m_slider.GetCursorTime())
        m_slider.SetCursorTime(picture);
    ShowPosition(picture, true);
}

int64_t CViewNavigation::MarkerDropTime(int64_t t)
{
    if (t >= GetDurationInTimeline() || !ShowsFrames())
        return t;
    if (IsControlItemChecked(ID_MARKERS_KFRAME_POSITIONING) && HasKeyFrameNavigation()) {
        return std::max<int64_t>(0, KeyFrameHolding(t));
    }
    return std::max<int64_t>(0, Snap(t));
}

int64_t CViewNavigation::NewMarkerTime(int64_t cursor)
{
    if (cursor >= GetDurationInTimeline())
        return cursor;
    int64_t t = cursor;
    if (IsControlItemChecked(ID_MARKERS_KFRAME_POSITIONING) && HasKeyFrameNavigation() && SetKeyFramePositioning(true)) {
        ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(m_slider.GetModuleConfig());
        const tagSLIDERSOURCEPLACE place = m_slider.GetSourcePlace(std::max<int64_t>(t, 0));
        CVariant v = CVariant::FromI8(place.source);
        if (config && SUCCEEDED(config->GetValue(&SLP_MarkerKeyFrame, &v)))
            t = m_slider.SourceToTimeline(place.clip, v.llVal);
        SetKeyFramePositioning(false);
    }
    return std::max<int64_t>(0, Snap(t));
}

int64_t CViewNavigation::KeyFrameHolding(int64_t t)
{
    SetKeyFramePositioning(true);
    const int64_t key = NeighbourFrame(NeighbourFrame(t, true), false);
    SetKeyFramePositioning(false);
    return key;
}

bool CViewNavigation::ShowsFrames() const
{
    const CSkinEditFramesEx* position = m_controls.fields.position;
    return position && position->GetTimeMode() == 1;
}

bool CViewNavigation::IsControlItemChecked(UINT item) const
{
    QAction* a = m_parts.menus.Items().Item(kControlMenu, item);
    return a && a->isChecked();
}

void CViewNavigation::ResetSliderCurrentInterval()
{
    if (!IsInputOpen())
        return;
    BOOL cursorActive = FALSE;
    m_slider.GetCursorMode(&cursorActive);
    int32_t index = -1, kind = 0;
    m_slider.GetCurrentObject(&index, &kind);
    if (!cursorActive && kind == 1 && index >= 0) {
        const int64_t none = -1;
        m_slider.SetMarkerFields(index, nullptr, &none, nullptr, nullptr, nullptr);
        return;
    }
    m_rtJumpBase = -1;
}

int64_t CViewNavigation::LastKeyFrame()
{
    // The timeline reads the source's key frames after the open: until then the time the open
    // gave stands in.
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(m_slider.GetModuleConfig());
    CVariant v;
    if (!config || FAILED(config->GetValue(&SLP_LastKeyFrame, &v)) || v.vt != VT_I8)
        return m_rtLastKeyFrame;
    return Snap(m_slider.MediaToTimeline(v.llVal));
}

int64_t CViewNavigation::Snap(int64_t t)
{
    // The frame grid is the source's: the picture shown at t is what snaps.
    const tagSLIDERSOURCEPLACE place = m_slider.GetSourcePlace(t);
    const int64_t snapped = m_frames.CorrectTime(place.source);
    return snapped == place.source ? t : m_slider.SourceToTimeline(place.clip, snapped);
}

void CViewNavigation::MoveCursorTo(int64_t t, bool follow)
{
    if (follow)
        m_slider.SetNavigating(TRUE);
    m_slider.SetCursorTime(std::max<int64_t>(0, Snap(t)));
    if (follow)
        m_slider.SetNavigating(FALSE);
    ShowPosition(m_slider.GetCursorTime(), true);
    emit cursorMoved();
}

void CViewNavigation::MoveMarkerTo(int32_t marker, int64_t t)
{
    int32_t index = marker;
    if (m_pMarkers)
        index = m_pMarkers->MoveMarkerTo(marker, t);
    else
        m_slider.MoveMarker(&index, t);
    // The marker keeps moving with the next step even when the move changed its index.
    if (index >= 0)
        m_nActiveMarker = index;
}

bool CViewNavigation::MarkerMoves()
{
    BOOL cursorActive = FALSE;
    m_slider.GetCursorMode(&cursorActive);
    return !cursorActive && m_nActiveMarker != -1;
}

bool CViewNavigation::HasKeyFrameNavigation()
{
    if (!m_player.HasVideo())
        return false;
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(m_slider.GetModuleConfig());
    if (!config)
        return false;
    // Until the index has been read it knows no frame: the steps are the fixed ones.
    CVariant v = CVariant::FromI8(-1);
    return SUCCEEDED(config->GetValue(&SLP_NextKeyFrame, &v));
}

bool CViewNavigation::SetKeyFramePositioning(bool keyFrames)
{
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(m_slider.GetModuleConfig());
    if (!config)
        return false;
    CVariant v(LONG(keyFrames ? 1 : 0));
    return SUCCEEDED(config->SetValue(&SLP_KeyFramePositioning, &v));
}

int64_t CViewNavigation::NeighbourFrame(int64_t t, bool next)
{
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(m_slider.GetModuleConfig());
    if (!config)
        return t;
    // Forward from the picture shown at t (past a collapsed fragment); back from the time
    // before it, so that a step back from a collapsed fragment's place lands before it.
    tagSLIDERSOURCEPLACE place = m_slider.GetSourcePlace(std::max<int64_t>(t, 0));
    if (!next)
        place.source = m_slider.TimelineToMedia(std::max<int64_t>(t, 0));
    CVariant v = CVariant::FromI8(t < 0 ? t : place.source);
    if (FAILED(config->GetValue(next ? &SLP_NextKeyFrame : &SLP_PreviousKeyFrame, &v)))
        return t;
    return m_slider.SourceToTimeline(place.clip, v.llVal);
}

// Before the first picture (a source whose sound starts first) the first picture is shown:
// a step on counts from it, not onto it.
int64_t CViewNavigation::ShownPicture(int64_t t, bool keyFrames)
{
    SetKeyFramePositioning(false);
    const int64_t first = NeighbourFrame(-1, true);
    SetKeyFramePositioning(keyFrames);
    return first > t ? first : t;
}

// ---- Steps ----

int64_t CViewNavigation::FixedStep(bool keyFrame)
{
    if (keyFrame)
        return kKeyFrameStep;
    // Until the index is read, the player's picture duration: a fixed 25 ms would put the
    // cursor, and the markers set there, between pictures.
    const int64_t frame = m_player.GetFrameDuration();
    return frame > 0 ? frame : kFrameStep;
}

int64_t CViewNavigation::FixedStepForward(int64_t t, bool keyFrame)
{
    const int64_t step = FixedStep(keyFrame);
    const int64_t target = Snap(t + step);
    if (target > t)
        return target;
    // Frames longer than the step snap back onto the frame the step left: the next one it is.
    const int64_t next = m_frames.NextFrameTime(t);
    return next > t ? next : t + step;
}

void CViewNavigation::StepForward(bool keyFrame)
{
    if (m_nActiveMarker != -1) {
        StepMarkerForward(m_nActiveMarker, keyFrame);
        return;
    }
    ResetJumpBase();
    int64_t t = m_slider.GetCursorTime();
    int64_t target;
    if (HasKeyFrameNavigation()) {
        SetKeyFramePositioning(keyFrame);
        const int64_t end = GetDurationInTimeline();
        if (t >= end)
            return;
        t = ShownPicture(t, keyFrame);
        if (keyFrame && t >= LastKeyFrame())
            target = end;
        else
            target = std::min(Snap(NeighbourFrame(t, true)), end);
    } else {
        target = FixedStepForward(t, keyFrame);
    }
    m_player.Seek(target);
    MoveCursorTo(target, true);
}

void CViewNavigation::StepBackward(bool keyFrame)
{
    if (m_nActiveMarker != -1) {
        StepMarkerBackward(m_nActiveMarker, keyFrame);
        return;
    }
    ResetJumpBase();
    int64_t t = m_slider.GetCursorTime();
    int64_t target;
    if (HasKeyFrameNavigation()) {
        SetKeyFramePositioning(keyFrame);
        t = std::min(t, GetDurationInTimeline());
        target = Snap(NeighbourFrame(t, false));
    } else {
        target = Snap(std::max<int64_t>(0, t - FixedStep(keyFrame)));
    }
    target = std::max<int64_t>(0, target);
    m_player.Seek(target);
    MoveCursorTo(target, true);
}

void CViewNavigation::StepMarkerForward(int32_t marker, bool keyFrame)
{
    tagSLIDERMARKER record;
    if (!m_slider.GetMarker(marker, record))
        return;
    int64_t t = record.time;
    int64_t target;
    if (HasKeyFrameNavigation()) {
        SetKeyFramePositioning(keyFrame);
        const int64_t end = GetDurationInTimeline();
        if (t >= end)
            return;
        t = ShownPicture(t, keyFrame);
        const int64_t length = Snap(m_slider.FullToTimeline(m_player.GetPlayableLength()));
        if (t == length)
            target = end;
        else if (keyFrame && t >= LastKeyFrame())
            target = length;
        else {
            target = Snap(NeighbourFrame(t, true));
            if (target > length)
                target = end;
        }
    } else {
        target = FixedStepForward(t, keyFrame);
    }
    m_player.Seek(target + 1);
    MoveMarkerTo(marker, target);
}

void CViewNavigation::StepMarkerBackward(int32_t marker, bool keyFrame)
{
    tagSLIDERMARKER record;
    if (!m_slider.GetMarker(marker, record))
        return;
    int64_t target;
    if (HasKeyFrameNavigation()) {
        SetKeyFramePositioning(keyFrame);
        const int64_t t = std::min(record.time, Snap(m_slider.FullToTimeline(m_player.GetPlayableLength())));
        target = Snap(NeighbourFrame(t, false));
    } else {
        target = Snap(std::max<int64_t>(0, record.time - FixedStep(keyFrame)));
    }
    m_player.Seek(target);
    MoveMarkerTo(marker, target);
}

// ---- Jumps ----

void CViewNavigation::JumpBy(bool forward, int64_t amount)
{
    const int64_t end = GetDurationInTimeline();
    const int64_t step = amount == -1 ? end / 20 : amount;
    const bool marker = MarkerMoves();
    int64_t base = m_rtJumpBase != -1 ? m_rtJumpBase : m_slider.GetCursorTime();
    if (marker) {
        tagSLIDERMARKER record;
        if (!m_slider.GetMarker(m_nActiveMarker, record))
            return;
        base = record.jumpBase != -1 ? record.jumpBase : record.time;
    }
    const int64_t unsnapped = std::clamp<int64_t>(forward ? base + step : base - step, 0, end);
    int64_t result = Snap(unsnapped);
    SetKeyFramePositioning(false);
    if (amount == -1 && m_player.HasVideo()) {
        const UINT item = marker ? ID_MARKERS_KFRAME_POSITIONING : ID_SLIDER_KFRAME_POSITIONING;
        QAction* a = m_parts.menus.Items().Item(kControlMenu, item);
        SetKeyFramePositioning(!a || a->isChecked());
        if (unsnapped != end)
            result = Snap(NeighbourFrame(result, forward));
    }
    m_rtRequested = result;
    if (marker) {
        MoveMarkerTo(m_nActiveMarker, result);
    } else {
        ShowPosition(result, true);
        m_slider.SetCursorTime(result);
        m_rtJumpBase = unsnapped;
    }
    m_player.Seek(result);
}

void CViewNavigation::JumpToEdge(bool end)
{
    ResetJumpBase();
    const int64_t target = Snap(end ? GetDurationInTimeline() : 0);
    m_rtRequested = target;
    if (MarkerMoves()) {
        MoveMarkerTo(m_nActiveMarker, target);
    } else {
        ShowPosition(target, true);
        m_slider.SetCursorTime(target);
    }
    m_player.Seek(target);
}

// ---- Typed times ----

int64_t CViewNavigation::TypedTimeTarget(int64_t t)
{
    const int64_t end = GetDurationInTimeline();
    if (t > LastKeyFrame() && t >= end)
        return end;
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(m_slider.GetModuleConfig());
    if (!config)
        return t;
    const tagSLIDERSOURCEPLACE place = m_slider.GetSourcePlace(t);
    CVariant v = CVariant::FromI8(place.source);
    if (FAILED(config->GetValue(&SLP_MarkerKeyFrame, &v)))
        return t;
    return m_slider.SourceToTimeline(place.clip, v.llVal);
}

void CViewNavigation::MoveMarkerByField(int32_t marker, int64_t t)
{
    tagSLIDERMARKER m;
    if (!m_slider.GetMarker(marker, m))
        return;
    if (m_player.HasVideo() || m_player.HasAudio())
        t = TypedTimeTarget(t);
    m_player.Seek(t);
    if (t != m.time && m_pMarkers)
        m_pMarkers->PushUndoAction(std::make_unique<CURActionMarkerMove>(m_pMarkers, m.id, t, m.time));
    int32_t index = marker;
    m_slider.MoveMarker(&index, t);
    m_nActiveMarker = index;
    if (m_pMarkers)
        m_pMarkers->ReadSelectedPair();
}

void CViewNavigation::SeekTo(int64_t t)
{
    if (!IsInputOpen())
        return;
    SetKeyFramePositioning(false);
    ResetJumpBase();
    const int64_t end = std::max<int64_t>(GetDurationInTimeline(), 0);
    t = std::clamp<int64_t>(t, 0, end);
    if (m_player.HasVideo() || m_player.HasAudio()) {
        // While the position field counts frames the time stands where a released cursor would:
        // on the key frame holding it while the slider's key-frame positioning is checked, else
        // on its picture. The plain time display takes the time as it is.
        if (t < end && ShowsFrames())
            t = IsControlItemChecked(ID_SLIDER_KFRAME_POSITIONING) && HasKeyFrameNavigation() ? KeyFrameHolding(t)
                                                                                               : std::max<int64_t>(0, Snap(t));
        m_player.Seek(t);
    }
    if (t != m_slider.GetCursorTime())
        m_slider.SetCursorTime(t);
    ShowPosition(t, true);
    m_nActiveMarker = -1;
    emit cursorMoved();
}

CSkinEditFramesEx* CViewNavigation::TimeField(int fieldId) const
{
    switch (fieldId) {
    case kPositionField: return m_controls.fields.position;
    case kFragmentStartField: return m_controls.fields.fragmentStart;
    case kFragmentEndField: return m_controls.fields.fragmentEnd;
    default: return nullptr;
    }
}

void CViewNavigation::OnFieldTime(int fieldId)
{
    CSkinEditFramesEx* field = TimeField(fieldId);
    if (!field || !IsInputOpen())
        return;
    SetKeyFramePositioning(false);
    // The fields name times on the full axis (collapsed fragments keep their length there).
    const int64_t typed = m_slider.FullToTimeline(field->GetTime());
    if (fieldId == kPositionField) {
        // The typed time moves the cursor: its own base goes too when a marker is current.
        ResetSliderCurrentInterval();
        ResetJumpBase();
        int64_t t = typed;
        if (m_player.HasVideo() || m_player.HasAudio()) {
            t = TypedTimeTarget(t);
            m_player.Seek(t);
        }
        if (t != m_slider.GetCursorTime())
            m_slider.SetCursorTime(t);
        ShowPosition(t, true);
        m_nActiveMarker = -1;
        return;
    }
    if (!m_pMarkers)
        return;
    int32_t first = -1, second = -1;
    m_pMarkers->GetSelectedPair(first, second);
    // A field tells its time whenever it takes the focus: a time nobody changed moves no marker
    // and leaves the steps on the cursor.
    const int32_t shown = fieldId == kFragmentStartField ? first : fieldId == kFragmentEndField ? second : -1;
    tagSLIDERMARKER m;
    const std::vector<QVL_TimeLineMarker> full = m_slider.GetMarkers();
    if (shown >= 0 && size_t(shown) < full.size() && std::llabs(full[size_t(shown)].time - field->GetTime()) <= 1)
        return;
    if (fieldId == kFragmentStartField && first >= 0 && m_slider.GetMarker(first, m)) {
        // The start of a marker behind a collapsed fragment stays where it is.
        tagSLIDERMARKER before;
        int64_t t = typed;
        if (first > 0 && m_slider.GetMarker(first - 1, before) && (before.flags & SLIDER_MARKER_COLLAPSED)) {
            t = m.time;
            field->SetTime(size_t(first) < full.size() ? full[size_t(first)].time : t, TRUE);
        }
        MoveMarkerByField(first, t);
    } else if (fieldId == kFragmentEndField && second >= 0 && m_slider.GetMarker(second, m)) {
        tagSLIDERMARKER next;
        if ((m.flags & SLIDER_MARKER_COLLAPSED) && m_slider.GetMarker(second + 1, next)) {
            // A collapsed fragment only shows where it ends.
            m_player.Seek(next.time);
            field->SetTime(size_t(second + 1) < full.size() ? full[size_t(second + 1)].time : next.time, TRUE);
            return;
        }
        MoveMarkerByField(second, typed);
    } else {
        return;
    }
    emit cursorMoved();
}

// ---- Texts ----

void CViewNavigation::UpdateStepMenuTexts(bool noVideo)
{
    const QString ctrl = Lang("spl_ctrl", "Ctrl") + QStringLiteral(" + ");
    struct Item {
        UINT id;
        QString video, audio, key;
    };
    const Item items[] = {
        {ID_NEXT_FRAME, Lang("spl_next_frame", "Next Frame"), Lang("spl_25ms_forward", "25 Milliseconds Forward"),
         ctrl + Lang("spl_right", "Right")},
        {ID_PREV_FRAME, Lang("spl_previous_frame", "Previous Frame"), Lang("spl_25ms_backward", "25 Milliseconds Backward"),
         ctrl + Lang("spl_left", "Left")},
        {ID_NEXT_KFRAME, Lang("spl_next_k_frame", "Next K Frame"), Lang("spl_1s_forward", "1 Second Forward"),
         Lang("spl_right", "Right")},
        {ID_PREV_KFRAME, Lang("spl_previous_k_frame", "Previous K Frame"), Lang("spl_1s_backward", "1 Second Backward"),
         Lang("spl_left", "Left")},
    };
    for (const Item& item : items)
        if (QAction* a = m_parts.menus.Items().Item(kNavigationMenu, item.id))
            a->setText((noVideo ? item.audio : item.video) + QLatin1Char('\t') + item.key);
}
