// Playback control of the preview player: commands, seeks within the playable length, frame
// steps, the reports to the view, and the release and rebuild of the graph around engine runs.
#include <algorithm>
#include <chrono>

#include "MpegPlayer.h"
#include "components/editengine/EditEngineInterfaces.h"
#include "core/Logger.h"
#include "core/PerfCounters.h"
#include "media/FileTypeDetection.h"
#include "platform/dshow/DShowGuids.h"

namespace {

QString Number(int64_t v)
{
    return QString::number(v) + QStringLiteral("\r\n");
}

} // namespace

// ---- Commands ----
HRESULT CMpegPlayerAdv::Pause(BOOL bAsync)
{
    // A worker's synchronous pause also waits for the cue; the owner's thread waits for nothing.
    NoteAsked(StatePaused);
    return Command([this] { return OnPause(); }, bAsync, CommandKind::State, true);
}

HRESULT CMpegPlayerAdv::QueueSeek(std::function<HRESULT()> seek, REFERENCE_TIME shown, CommandKind kind)
{
    if (!IsPlayerThread() && shown >= 0) {
        std::lock_guard lk(m_seekMutex);
        m_pendingSeek = {shown, LastAsked() + 1};
    }
    // A seek on a paused graph cues its picture: the command has settled once it is in.
    return Command([this, seek = std::move(seek)] {
        const HRESULT hr = seek();
        const LONG state = DSUtils::CDSPlayer::GetGraphState(0);
        if (state == StatePaused || state == StateTransition)
            BeginSettle();
        return hr;
    }, FALSE, kind, true);
}

HRESULT CMpegPlayerAdv::OnStart()
{
    // A failed run must not end the player thread; the failure is on record (LastError).
    CMpegPlayerAdvBase::OnStart();
    return S_OK;
}

HRESULT CMpegPlayerAdv::OnPause()
{
    CMpegPlayerAdvBase::OnPause();
    return S_OK;
}

void CMpegPlayerAdv::OnStateReached(LONG state)
{
    PostToOwnerThread([this, state] {
        if (m_fnStateReached)
            m_fnStateReached(state);
    });
}

HRESULT CMpegPlayerAdv::OnComplete()
{
    // The graph is left as it is: the view decides what the end means.
    PostEvent(2);
    return S_OK;
}

HRESULT CMpegPlayerAdv::OnGraphError()
{
    PostEvent(3);
    return S_OK;
}

HRESULT CMpegPlayerAdv::ProcessGraphEvent()
{
    // One tick waits in the owner's queue at most: a busy view does not pile them up.
    if (DSUtils::CDSPlayer::GetGraphState(0) == StateRunning && !m_bTickPending.exchange(true))
        PostToOwnerThread([this] {
            m_bTickPending = false;
            if (IMpegPlayerAdvCB* cb = Reporter(); cb && !m_bBusy)
                cb->OnPlayerEvent(1);
        });
    return CMpegPlayerAdvBase::ProcessGraphEvent();
}

void CMpegPlayerAdv::PostEvent(int event)
{
    if (m_bBusy || !m_pCallback)
        return;
    PostToOwnerThread([this, event] {
        if (IMpegPlayerAdvCB* cb = Reporter(); cb && !m_bBusy)
            cb->OnPlayerEvent(event);
    });
}

void CMpegPlayerAdv::NotifyMapPosition(REFERENCE_TIME position)
{
    m_rtMapPosition = position;
    if (IsOwnerThread()) {
        if (IMpegPlayerAdvCB* cb = Reporter())
            cb->OnMapPosition(position);
        return;
    }
    // From a worker: the latest position is posted, never sent; a burst becomes one report.
    if (!m_bMapPending.exchange(true))
        PostToOwnerThread([this] {
            m_bMapPending = false;
            if (IMpegPlayerAdvCB* cb = Reporter())
                cb->OnMapPosition(m_rtMapPosition.load());
        });
}

LONG CMpegPlayerAdv::GetGraphState(LONG msTimeout)
{
    const LONG state = CMpegPlayerAdvBase::GetGraphState(msTimeout);
    if (state != StateCantCue)
        return state;
    // A graph that cannot cue (a live source) is still in the state it reports.
    const auto mc = LockedMediaControl();
    OAFilterState fs = 0;
    return mc && SUCCEEDED(mc->GetState(0, &fs)) ? LONG(fs) : state;
}

// ---- Positions ----
HRESULT CMpegPlayerAdv::SeekBase(REFERENCE_TIME position, REFERENCE_TIME stop)
{
    // Taken under the lock (a release on the worker may reset the graph meanwhile), called
    // without it: the seek waits for a stop under way, and every caller of the lock with it.
    const auto seeking = LockedMediaSeeking();
    const auto control = LockedMediaControl();
    if (!IsCreated() || !seeking)
        return E_FAIL;
    // Playing, the seek is made paused and plays on once its first picture has cued: a seek
    // that reaches the graph before the last one's pictures did leaves it without any.
    OAFilterState fs = State_Stopped;
    const bool running = IsPlayerThread() && control && control->GetState(0, &fs) == S_OK && fs == State_Running;
    if (running)
        control->Pause();
    LONGLONG pos = position, end = stop;
    const HRESULT hr = seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, &end,
                                             stop ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning);
    if (running) {
        control->GetState(kStateWaitMs, &fs);
        control->Run();
    }
    return hr;
}

REFERENCE_TIME CMpegPlayerAdv::GetPosition()
{
    // A released graph stands where it was let go of, also while the worker still releases it.
    if (m_bTemporaryDestroyed)
        return m_rtRestorePosition;
    if (!IsPlayerThread()) {
        // A seek still in the queue: the position asked is the one the player is going to.
        std::lock_guard lk(m_seekMutex);
        if (m_pendingSeek.n > LastServed())
            return m_pendingSeek.position;
    }
    LONGLONG t = 0;
    if (!IsCreated() || !m_pMediaSeeking || FAILED(m_pMediaSeeking->GetCurrentPosition(&t)))
        return 0;
    return t;
}

REFERENCE_TIME CMpegPlayerAdv::GetDuration()
{
    LONGLONG t = 0;
    if (!IsCreated() || !m_pMediaSeeking || FAILED(m_pMediaSeeking->GetDuration(&t)))
        return 0;
    return t;
}

REFERENCE_TIME CMpegPlayerAdv::GetAvailableEarliest()
{
    LONGLONG earliest = 0, latest = 0;
    if (!IsCreated() || !m_pMediaSeeking || FAILED(m_pMediaSeeking->GetAvailable(&earliest, &latest)))
        return 0;
    return earliest;
}

REFERENCE_TIME CMpegPlayerAdv::GetAvailableLatest()
{
    LONGLONG earliest = 0, latest = 0;
    if (!IsCreated() || !m_pMediaSeeking || FAILED(m_pMediaSeeking->GetAvailable(&earliest, &latest)))
        return 0;
    return latest;
}

int CMpegPlayerAdv::GetAvailablePercent()
{
    const REFERENCE_TIME d = GetDuration();
    if (d == 0)
        return 100;
    return int((GetAvailableLatest() - GetAvailableEarliest()) * 100 / d);
}

HRESULT CMpegPlayerAdv::GetRate(double* rate)
{
    if (!rate)
        return E_POINTER;
    *rate = 1.0;
    if (m_pMediaSeeking)
        m_pMediaSeeking->GetRate(rate);
    return S_OK;
}

HRESULT CMpegPlayerAdv::SetPlaybackRate(double rate)
{
    return Command([this, rate] {
        const auto seeking = LockedMediaSeeking();
        return seeking ? seeking->SetRate(rate) : E_FAIL;
    }, FALSE);
}

HRESULT CMpegPlayerAdv::SetPosition(REFERENCE_TIME position, REFERENCE_TIME stop)
{
    g_Logger.Write(u"\r\nCMpegPlayerAdv::SetPosition-IN\r\n{\r\n");
    if (m_bTemporaryDestroyed && IsOwnerThread()) {
        // The rebuild comes back paused at the newest position asked for.
        const REFERENCE_TIME length = m_rtVideoLength;
        m_rtRestorePosition = length != 0 ? std::min(position, length) : position;
        RestoreGraphAsync({});
        g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::SetPosition-OUT#2\r\n\r\n");
        return S_FALSE;
    }
    const HRESULT restored = RestoreGraph();
    if (FAILED(restored)) {
        g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::SetPosition-OUT#2\r\n\r\n");
        return restored;
    }
    const REFERENCE_TIME length = m_rtVideoLength;
    const REFERENCE_TIME shown = length != 0 ? std::min(position, length) : position;
    return QueueSeek([this, position, stop] { return SeekNow(position, stop); }, shown);
}

HRESULT CMpegPlayerAdv::RefreshPosition()
{
    // A graph let go of is built anew, with everything new, when it is needed again.
    if (m_bTemporaryDestroyed)
        return S_FALSE;
    const REFERENCE_TIME position = GetPosition();
    // Not a seek that the next one takes the place of: the pictures made before must go even
    // when a step follows at once, or the step would show the next of them.
    return QueueSeek([this, position] {
        // A paused graph serves a seek a little ahead by stepping through the pictures it made
        // before; a seek that gives the stop too flushes them.
        LONGLONG stop = 0;
        if (!m_pMediaSeeking || FAILED(m_pMediaSeeking->GetStopPosition(&stop)) || stop <= 0)
            stop = 0;
        return SeekNow(position, stop);
    }, position, CommandKind::Plain);
}

HRESULT CMpegPlayerAdv::SeekNow(REFERENCE_TIME position, REFERENCE_TIME stop)
{
    HRESULT hr = S_OK;
    // A stopped graph is paused to show the frame once the seek is in: the pause returns before
    // the graph has cued, and a seek into a cue under way would race it.
    const bool stopped = DSUtils::CDSPlayer::GetGraphState(0) == StateStopped;
    const int type = GetFileType();
    if (type == MFT_MPEG_AUDIO || type == MFT_WAV || HasIndexReader()) {
        if (FAILED(SeekBase(position, stop)))
            SeekBase(position - m_rtAvgTimePerFrame, stop);
        if (stopped)
            CheckGraphState();
        LONGLONG now = 0;
        hr = m_pMediaSeeking ? m_pMediaSeeking->GetCurrentPosition(&now) : E_FAIL;
        g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::SetPosition-OUT#3\r\n\r\n");
        return hr;
    }
    const REFERENCE_TIME length = m_rtVideoLength;
    REFERENCE_TIME target = position;
    const bool clamped = length != 0 && position >= length;
    if (clamped)
        target = length;
    if (clamped || (length != 0 && stop >= length)) {
        if (GetPosition() < length) {
            m_bBusy = 1;
            if (GetGraphState(0) == StateRunning && m_pCallback)
                PostToOwnerThread([this] {
                    if (IMpegPlayerAdvCB* cb = Reporter())
                        cb->OnPlayerEvent(2);
                });
            const REFERENCE_TIME duration = GetDuration();
            NotifyMapPosition(duration);
            g_Logger.Write(u"\r\nCMpegPlayer::SetPosition  ").Write(Number(target));
            {
                const CPerfScope timed("MpegPlayerAdv_SetPosition");
                SeekBase(target, duration);
            }
            m_bBusy = 0;
        } else {
            NotifyMapPosition(length);
            g_Logger.Write(u"\r\nCMpegPlayer::SetPosition  CMpegPlayer::GetPosition() >= m_rtVideoLength").Write(Number(length));
            SeekBase(length, 0);
            g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::SetPosition-OUT#5\r\n\r\n");
        }
        return S_OK;
    }
    NotifyMapPosition(target);
    g_Logger.Write(u"\r\nCMpegPlayer::SetPosition  if(bShowLastFrame == FALSE)").Write(Number(target));
    hr = SeekBase(target, stop);
    if (stopped)
        CheckGraphState();
    g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::SetPosition-OUT#4\r\n\r\n");
    return hr;
}

HRESULT CMpegPlayerAdv::SetPositionDirect(REFERENCE_TIME position, bool force, bool show)
{
    if (m_bTemporaryDestroyed)
        return S_OK;
    if (m_rtLastDirectPosition.exchange(position) == position && !force && GetGraphState(0) != StateRunning)
        return S_OK;
    // A length of 0 is no limit, as for SetPosition: a slider seek before the length is known
    // goes where it was asked to.
    const REFERENCE_TIME length = m_rtVideoLength;
    const REFERENCE_TIME target = length != 0 ? std::min(position, length) : position;
    NotifyMapPosition(target);
    g_Logger.Write(u"\r\nCMpegPlayer::SetPositionDirect  ").Write(Number(target));
    return QueueSeek([this, target, show] {
        HRESULT hr = S_OK;
        {
            const CPerfScope timed("MpegPlayerAdv_SetPositionDirect");
            hr = SeekBase(target, 0);
        }
        // Looked at when served: a run or stop asked before it has been carried out by then.
        if (show)
            CheckGraphState();
        return hr;
    }, target);
}

HRESULT CMpegPlayerAdv::SeekSettled(const std::function<REFERENCE_TIME()>& take, const std::function<void()>& queued, bool force,
                                    const std::function<bool()>& givenUp)
{
    std::unique_lock lk(m_graphJobMutex, std::defer_lock);
    while (!lk.try_lock_for(std::chrono::milliseconds(20)))
        if (givenUp())
            return S_FALSE;
    const HRESULT hr = SetPositionDirect(take(), force, true);
    queued();
    WaitForSettled(LastAsked(), kStateWaitMs);
    return hr;
}

HRESULT CMpegPlayerAdv::SetPositionStopped(REFERENCE_TIME position, REFERENCE_TIME stop)
{
    return Command([this, position, stop] { return StopAndSeek(position, stop); }, FALSE);
}

HRESULT CMpegPlayerAdv::StopAndSeek(REFERENCE_TIME position, REFERENCE_TIME stop)
{
    if (!IsCreated())
        return E_FAIL;
    const LONG state = DSUtils::CDSPlayer::GetGraphState(0);
    HRESULT hr = S_OK;
    if (state != StateStopped) {
        const auto mc = LockedMediaControl();
        hr = mc ? mc->Stop() : E_FAIL;
        if (FAILED(hr))
            return hr;
    }
    WaitForOperationCompleted();
    SeekBase(position, stop);
    if (state != StateRunning || stop != 0)
        OnComplete();
    else
        DSUtils::CDSPlayer::Run(FALSE);
    return hr;
}

HRESULT CMpegPlayerAdv::StepFrames(int n)
{
    // From where the graph stands once the commands before it are served.
    // A step goes from where the seek before it went: it never takes a seek's place.
    return QueueSeek([this, n] { return StepNow(n); }, -1, CommandKind::Plain);
}

HRESULT CMpegPlayerAdv::StepNow(int n)
{
    // The stream's own frame duration: a fixed 1/30 s would step a 25 fps file by less than a
    // frame and show the same picture again.
    LONGLONG now = 0;
    if (!m_pMediaSeeking || FAILED(m_pMediaSeeking->GetCurrentPosition(&now)))
        now = GetPosition();
    REFERENCE_TIME target = now + int64_t(n) * FrameStep();
    const REFERENCE_TIME latest = GetAvailableLatest();
    if (target > latest)
        target = latest;
    const REFERENCE_TIME earliest = GetAvailableEarliest();
    if (target < earliest)
        target = earliest;
    return SeekNow(target, 0);
}

void CMpegPlayerAdv::CheckEndPosition()
{
    const REFERENCE_TIME length = m_rtVideoLength;
    if (length == 0)
        return;
    if (GetPosition() >= length - m_rtAvgTimePerFrame) {
        SetPosition(length, 0);
        Pause(FALSE);
    }
}

void CMpegPlayerAdv::SetVideoLength(REFERENCE_TIME length)
{
    if (GetFileType() == MFT_WINDOWS_MEDIA && m_pVideoMediaType) {
        if (IsScreenVideo()) {
            const int64_t t = m_Analysis.GetLastSampleTime();
            if (t != 0) {
                m_rtVideoLength = std::min<int64_t>(length, t - 10000);
                return;
            }
        } else {
            const int64_t t = m_Analysis.GetLastVideoSampleTime();
            if (t != 0) {
                m_rtVideoLength = std::min<int64_t>(length, t);
                return;
            }
        }
    }
    m_rtVideoLength = length;
}

HRESULT CMpegPlayerAdv::SetVolume(int volume)
{
    m_nVolume = volume;
    return PutVolume();
}

HRESULT CMpegPlayerAdv::PutVolume()
{
    // The worker writes the graph's audio interface while it builds, rebuilds or releases.
    if (!m_nVolume || IsCreating() || m_bTemporaryDestroyed || !m_pBasicAudio)
        return S_FALSE;
    if (*m_nVolume == 0)
        return m_pBasicAudio->put_Volume(-10000);
    const float c = float(std::clamp(*m_nVolume, 0, 100));
    return m_pBasicAudio->put_Volume(LONG(-3000.0f - (c / 100.0f) * -3000.0f));
}

HRESULT CMpegPlayerAdv::SetMPEG2IdxToDmx(const QString& indexFile)
{
    ComPtr<IModuleConfig> mc;
    if (!m_fMPEG2Dmx || FAILED(ComPtr<IBaseFilter>(m_fMPEG2Dmx.Filter()).As(IID_IModuleConfig, mc)) || !mc)
        return S_OK;
    CVariant path(indexFile);
    const HRESULT hr = mc->SetValue(&PARAM_Mpeg2DmxIndexFile, &path);
    if (FAILED(hr))
        g_Logger.Write(u"CMpegPlayerAdvBase<T>::SetMPEG2IdxToDmx FAILED to load index ")
            .Write(indexFile)
            .Write(u" hr= ")
            .Write(QString::number(quint32(hr), 16));
    return mc->CommitChanges(nullptr);
}

bool CMpegPlayerAdv::SnapTimeToAVIScale(REFERENCE_TIME& time) const
{
    if (GetFileType() != MFT_AVI)
        return false;
    const int64_t scale = m_nAviScale, rate = m_nAviRate;
    if (scale <= 0 || rate <= 0) {
        g_Logger.Write(u"CMpegPlayerAdv:: 0 == iSc || 0 == iFR - zero devision \n");
        return false;
    }
    // The frame that holds the time, and that frame's start rounded up to a whole 100 ns, in
    // exact integer arithmetic: a frame lasts scale / rate seconds.
    using Wide = __int128;
    const Wide units = 10000000;
    const Wide frame = Wide(time) * rate / (Wide(scale) * units);
    const Wide num = frame * scale * units;
    const REFERENCE_TIME snapped = REFERENCE_TIME((num + rate - 1) / rate);
    if (snapped == time)
        return false;
    time = snapped;
    return true;
}

bool CMpegPlayerAdv::IsMPEGFileType() const
{
    switch (GetFileType()) {
    case 4: case 5: case 6: case 7: case 8: case 10:
        return true;
    default:
        return false;
    }
}

HRESULT CMpegPlayerAdv::SetFullScreen(bool on)
{
    IVideoWindow* vw = GraphVideoWindow();
    return vw ? vw->put_FullScreenMode(on ? OATRUE : OAFALSE) : S_FALSE;
}

bool CMpegPlayerAdv::SetZoom(double zoom, int x, int y)
{
    const REFERENCE_TIME position = GetPosition();
    const bool changed = CMpegPlayerAdvBase::SetZoom(zoom, x, y);
    m_twin.SetZoom(zoom, x, y);
    if (changed)
        SetPosition(position, 0);
    return changed;
}

void CMpegPlayerAdv::PanVideo(int dx, int dy)
{
    CMpegPlayerAdvBase::PanVideo(dx, dy);
    m_twin.PanVideo(dx, dy);
}

HRESULT CMpegPlayerAdv::OnGraphCreated()
{
    HideStreamVideo();
    return CMpegPlayerAdvBase::OnGraphCreated();
}

// ---- Release and rebuild ----
HRESULT CMpegPlayerAdv::TemporaryDestroy(std::function<void()> released)
{
    const CPerfScope timed("CMpegPlayerAdv::TemporaryDestroy");
    const auto report = [this, released] {
        if (released)
            PostToOwnerThread(released);
    };
    if (m_bTemporaryDestroyed || !IsGraphCreated()) {
        report();
        return S_FALSE;
    }
    g_Logger.Write(u"CMpegPlayerAdv::TemporaryDestroy\r\n");
    m_rtRestorePosition = GetPosition();
    // From here seeks and rebuild requests see a released player, while the graph may still
    // take seconds to stop.
    m_bTemporaryDestroyed = true;
    if (IsOwnerThread())
        ShowVideoWindows(false);
    const auto release = [this] {
        // The graph lets go of the file only once its stop is through, however long that takes.
        Stop(FALSE);
        if (!WaitForReachedState(StateStopped, kStateWaitMs))
            g_Logger.Write(u"CMpegPlayerAdv::TemporaryDestroy the graph did not stop\r\n");
        ResetGraph();
        g_Logger.Write(u"CMpegPlayerAdv::TemporaryDestroy End\r\n");
        return S_FALSE;
    };
    if (!IsOwnerThread()) {
        release();
        report();
        return S_FALSE;
    }
    StartWorker(release, [released](HRESULT) {
        if (released)
            released();
    });
    return S_FALSE;
}

HRESULT CMpegPlayerAdv::RestoreGraph()
{
    if (!m_bTemporaryDestroyed)
        return S_FALSE;
    if (IsCreating())
        return VFW_E_WRONG_STATE;  // the worker releases or rebuilds it
    g_Logger.Write(u"CMpegPlayerAdv::RestoreGraph begin\r\n");
    const HRESULT built = CreateGraph();
    if (FAILED(built)) {
        // Still released: the next seek tries again, and the caller learns why.
        g_Logger.Write(u"CMpegPlayerAdv::RestoreGraph failed hr= ").Write(QString::number(quint32(built), 16)).Write(u"\r\n");
        return built;
    }
    ReattachVideoWindows();
    return SettleRestored();
}

void CMpegPlayerAdv::ReattachVideoWindows()
{
    int video = m_view.activeVideoStream;
    ClampVideoStreamIndex(video);
    if (video < 0)
        return;
    if (m_view.cameraPairItem) {
        // Both cameras' pictures came from this graph: each goes back to its window.
        const auto windows = m_mapVideoWindows;
        for (const auto& [stream, window] : windows)
            if (window)
                AttachVideoWindow(window, stream);
    } else {
        const auto it = m_mapVideoWindows.find(video);
        if (it != m_mapVideoWindows.end() && it->second)
            AttachVideoWindow(it->second, video);
    }
    ShowVideoWindows(true);
}

HRESULT CMpegPlayerAdv::SettleRestored()
{
    const CPerfScope timed("CMpegPlayerAdv::SettleRestored");
    Pause(FALSE);
    const REFERENCE_TIME position = m_rtRestorePosition;
    m_bTemporaryDestroyed = false;
    // Queued behind the pause; the seek cues the kept position's picture, and off the owner's
    // thread it is waited for here, so the rebuild's report follows the picture.
    const HRESULT hr = QueueSeek([this, position] { return SeekBase(position, 0); }, position);
    g_Logger.Write(u"CMpegPlayerAdv::RestoreGraph end\r\n");
    return hr;
}

void CMpegPlayerAdv::RestoreGraphAsync(std::function<void(HRESULT)> done)
{
    if (!m_bTemporaryDestroyed) {
        PostToOwnerThread([done] {
            if (done)
                done(S_FALSE);
        });
        return;
    }
    m_restoreWaiters.push_back(std::move(done));
    if (m_restoreWaiters.size() > 1)
        return;
    g_Logger.Write(u"CMpegPlayerAdv::RestoreGraph begin\r\n");
    // Two steps on the worker around the windows, which only the owner's thread touches: the
    // build, then the pause and the seek back, whose cue may take a second. A release still
    // under way goes first.
    StartWorker([this] { return CreateGraph(); }, [this](HRESULT built) {
        if (FAILED(built)) {
            g_Logger.Write(u"CMpegPlayerAdv::RestoreGraph failed hr= ").Write(QString::number(quint32(built), 16)).Write(u"\r\n");
            FinishRestore(built);
            return;
        }
        m_bCreating = true;  // still being restored: the owner leaves the player alone
        ReattachVideoWindows();
        StartWorker([this] { return SettleRestored(); }, [this](HRESULT hr) { FinishRestore(hr); });
    });
}

void CMpegPlayerAdv::FinishRestore(HRESULT hr)
{
    for (auto& done : std::exchange(m_restoreWaiters, {}))
        if (done)
            done(hr);
}

void CMpegPlayerAdv::SelectVideoStream(int oldStream, int newStream, bool twin)
{
    // The chains change on the player thread, between the commands asked before and after.
    Command([this, oldStream, newStream, twin] {
        if (twin)
            m_twin.SwitchVideoStream(oldStream, newStream, false);
        SwitchVideoStream(oldStream, newStream, false);
        return S_OK;
    }, FALSE);
}

void CMpegPlayerAdv::ResetGraph()
{
    if (IsGraphCreated()) {
        // The graph waits for a transition itself, at most about 2 s.
        const LONG state = GetGraphState(2020);
        if (state != StateStopped && state != StateNoGraph && state != StateError)
            Stop(FALSE);
    }
    m_twin.Release();
    Reset();
    m_bGraphCreated = FALSE;
}
