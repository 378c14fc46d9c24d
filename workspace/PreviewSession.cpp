#include "PreviewSession.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "core/Logger.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "platform/win/Wnd.h"
#include "player/MpegPlayer.h"

namespace {

// A stop refused while the player seeks to the end of its range is asked for again this often.
constexpr int kStopRetryMs = 100;
// A stop that fails reports no state: what was asked meanwhile is carried out after this bound.
constexpr int kStopBoundMs = 5000;
// How long the end of a run waits for the rebuilt preview's first picture.
constexpr int kPictureWaitMs = 3000;

} // namespace

CPreviewSession::CPreviewSession(std::function<bool()> playing, QObject* parent)
    : QObject(parent), m_fnPlaying(std::move(playing))
{
    connect(&CVideoPresentation::Instance(), &CVideoPresentation::firstFramePresented, this,
            &CPreviewSession::OnPicturePresented);
}

CPreviewSession::~CPreviewSession()
{
    m_positioning.Stop();
    m_pEdited.reset();
    // Bounded as a player's end is: a graph that never returns does not hold the program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DSUtils::CDSPlayer::kQuitWaitMs);
    CMpegPlayerAdv::End(std::move(m_pPlayer), deadline);
    for (std::unique_ptr<CMpegPlayerAdv>& player : std::exchange(m_retired, {}))
        CMpegPlayerAdv::End(std::move(player), deadline);
}

void CPreviewSession::LetGo(std::unique_ptr<CMpegPlayerAdv> player)
{
    if (!player)
        return;
    CMpegPlayerAdv* raw = player.get();
    m_retired.push_back(std::move(player));
    raw->LetGo([this, raw] {
        // The player owns the context this runs in: it cannot outlive the session.
        std::erase_if(m_retired, [raw](const std::unique_ptr<CMpegPlayerAdv>& p) { return p.get() == raw; });
    });
}

bool CPreviewSession::IsBuilding() const
{
    return m_pPlayer && m_pPlayer->IsCreating();
}

void CPreviewSession::Watch(CMpegPlayerAdv& player)
{
    QPointer<CPreviewSession> self(this);
    const CMpegPlayerAdv* watched = &player;
    player.SetStateHandler([self, watched](LONG state) {
        if (self && self->m_pPlayer.get() == watched) {
            // Whatever the graph settled in, the player thread is done with the stop.
            self->EndStopping();
            if (self)
                emit self->stateReached(state);
        }
    });
}

void CPreviewSession::Adopt(CMpegPlayerAdv& player)
{
    ++m_nPlayerGeneration;
    m_bSecondCamera = false;
    ForgetStopping();
    Watch(player);
    player.SetCallback(m_pCallback);
    if (m_nVolume >= 0)
        player.SetVolume(m_nVolume);
    // A player still building reads its settings on its worker; it takes the style once built.
    if (!player.IsCreating())
        player.SetSubtitleStyle(m_subtitleStyle);
}

void CPreviewSession::SetSubtitleStyle(const SubtitleOverlayStyle& style)
{
    m_subtitleStyle = style;
    // A paused graph has already made its next pictures in the old style, and shows the cue in
    // it: they are made again where the graph stands.
    if (m_pPlayer && !m_pPlayer->IsCreating() && m_pPlayer->SetSubtitleStyle(style) == S_OK &&
        m_pPlayer->GetGraphState(0) == State_Paused)
        m_pPlayer->RefreshPosition();
}

namespace {

// The program's own filters: intelligent connect never picks them into the preview graph.
constexpr const char16_t* kOwnFilterClassIds[] = {
    u"{B86F6BEE-E7C0-4D03-8D52-5B4430CF6C88}", u"{0B390488-D80F-4A68-8408-48DC199F0E97}",
    u"{69079050-F519-47A1-A4E4-7FA3623EE83A}", u"{DBF9000E-F08C-4858-B769-C914A0FBB1D7}",
    u"{9852A670-F845-491B-9BE6-EBD841B8A613}", u"{272D77A0-A852-4851-ADA4-9091FEAD4C86}"};

} // namespace

void CPreviewSession::Open(const QString& path, int subtitleStream, std::vector<CMediaTypeChecker> timelineFiles)
{
    Close();
    m_pPlayer = std::make_unique<CMpegPlayerAdv>();
    for (const char16_t* id : kOwnFilterClassIds)
        m_pPlayer->AddToBlackList(QString::fromUtf16(id));
    m_pPlayer->ViewState().activeSubtitleStream = subtitleStream;
    ApplyPlayerSettings(m_pPlayer->ViewState(), path);
    if (timelineFiles.empty())
        m_pPlayer->SetMediaFile(path, QString(), nullptr);
    else
        m_pPlayer->SetMediaFile(path, QString(), std::move(timelineFiles));
    Adopt(*m_pPlayer);
    const quint64 generation = ++m_nGeneration;
    QPointer<CPreviewSession> self(this);
    // The analysis and the graph are built on the player's worker; the result comes queued.
    m_pPlayer->CreateGraphAsync([self, generation](HRESULT hr) {
        if (self && generation == self->m_nGeneration && self->m_pPlayer) {
            self->m_pPlayer->SetSubtitleStyle(self->m_subtitleStyle);
            emit self->opened(hr);
        }
    });
}

void CPreviewSession::Close()
{
    ++m_nGeneration;
    ++m_nStopWait;
    delete m_pStopWatch.data();
    m_fnStopped = nullptr;
    m_bRestoring = false;
    ForgetStopping();
    m_positioning.Stop();
    // The player goes with the file: a run waiting for it goes on, a run's end tells its steps.
    if (!m_releaseWaits.empty())
        QTimer::singleShot(0, this, [this] { Released(); });
    PictureBack();
    if (m_pEdited)
        m_pEdited->Reset();
    LetGo(std::move(m_pPlayer));
    MaybeSettled();
}

void CPreviewSession::Start()
{
    if (!m_pPlayer)
        return;
    // The first frame: the graph pauses on its own thread.
    m_pPlayer->Pause(TRUE);
    m_positioning.Start(m_pPlayer.get(), m_fnPlaying);
}

void CPreviewSession::Seek(int64_t t)
{
    if (m_pPlayer && m_positioning.IsRunning())
        m_positioning.SetPosition(m_pEdited ? m_pEdited->TimelineToPlayer(t) : t);
}

void CPreviewSession::Run()
{
    if (!m_pPlayer)
        return;
    // Given now, the command would wait here for the stop; and a seek that comes out of the
    // stop would pause the graph behind it.
    if (m_bStopping)
        m_fnAfterStop = [this] { Run(); };
    else if (m_pPlayer->IsCreating())
        m_pPlayer->AskAfterJobs(DSUtils::CDSPlayer::StateRunning);
    else
        m_pPlayer->Run(FALSE);
}

void CPreviewSession::Pause()
{
    if (!m_pPlayer)
        return;
    if (m_bStopping)
        m_fnAfterStop = [this] { Pause(); };
    else if (m_pPlayer->IsCreating())
        m_pPlayer->AskAfterJobs(DSUtils::CDSPlayer::StatePaused);
    else
        m_pPlayer->Pause(FALSE);
}

void CPreviewSession::Stop()
{
    if (!m_pPlayer)
        return;
    // A graph may take seconds to stop: the player thread does it and reports the state.
    m_fnAfterStop = nullptr;
    // Refused while the player seeks to the end of its range: nothing stops then.
    if (m_bStopping || m_pPlayer->Stop(TRUE) == S_FALSE)
        return;
    m_bStopping = true;
    const quint64 stop = ++m_nStopping;
    QTimer::singleShot(kStopBoundMs, this, [this, stop] {
        if (stop == m_nStopping)
            EndStopping();
    });
}

void CPreviewSession::EndStopping()
{
    if (!m_bStopping)
        return;
    // The latest command given while the graph stopped.
    std::function<void()> then = std::exchange(m_fnAfterStop, nullptr);
    ForgetStopping();
    if (then)
        then();
}

void CPreviewSession::ForgetStopping()
{
    m_bStopping = false;
    ++m_nStopping;
    m_fnAfterStop = nullptr;
}

int64_t CPreviewSession::GetPosition()
{
    if (!m_pPlayer)
        return 0;
    // A seek held back by a graph job is where the player is going, as a queued one is.
    if (const std::optional<int64_t> asked = m_positioning.Unserved())
        return *asked;
    return m_pPlayer->GetPosition();
}

bool CPreviewSession::HasVideo()
{
    return m_pPlayer && m_pPlayer->HasVideo();
}

bool CPreviewSession::HasAudio()
{
    return m_pPlayer && m_pPlayer->HasAudio();
}

bool CPreviewSession::IsGraphCreated()
{
    return m_pPlayer && m_pPlayer->IsGraphCreated();
}

int64_t CPreviewSession::GetPlayableLength()
{
    if (!m_pPlayer)
        return 0;
    const int64_t length = m_pPlayer->GetVideoLength();
    return length > 0 ? length : m_pPlayer->GetDuration();
}

void CPreviewSession::SetVideoLength(int64_t length)
{
    if (m_pPlayer)
        m_pPlayer->SetVideoLength(length);
}

int64_t CPreviewSession::GetDuration()
{
    return m_pPlayer ? m_pPlayer->GetDuration() : 0;
}

int64_t CPreviewSession::GetFrameDuration()
{
    return m_pPlayer && m_pPlayer->HasVideo() ? m_pPlayer->GetFrameDuration() : 0;
}

void CPreviewSession::SetWorkFolder(const QString& folder)
{
    if (m_pPlayer)
        m_pPlayer->SetPrimaryFilterWorkFolder(folder);
}

void CPreviewSession::SetVolume(int level)
{
    m_nVolume = level;
    if (m_pPlayer)
        m_pPlayer->SetVolume(level);
}

void CPreviewSession::SetCallback(IMpegPlayerAdvCB* callback)
{
    m_pCallback = callback;
    if (m_pPlayer)
        m_pPlayer->SetCallback(callback);
}

bool CPreviewSession::IsRunning() const
{
    if (!m_pPlayer || m_pPlayer->IsCreating())
        return false;
    // Commands still on their way: the last one asked is what the graph is going to do.
    if (m_pPlayer->LastServed() < m_pPlayer->LastAsked())
        return m_pPlayer->AskedState() == DSUtils::CDSPlayer::StateRunning;
    return m_pPlayer->GetGraphState(0) == DSUtils::CDSPlayer::StateRunning;
}

void CPreviewSession::AttachVideoWindow(OAHWND window, int stream)
{
    if (!m_pPlayer || FAILED(m_pPlayer->AttachVideoWindow(window, stream)))
        return;
    m_pPlayer->RepositionVideo();
    // Within a picture of the playable end, the new window shows the last picture, paused.
    if (!m_pPlayer->IsCreating() && !IsReleased())
        m_pPlayer->CheckEndPosition();
}

void CPreviewSession::RepositionVideo()
{
    if (!m_pPlayer)
        return;
    // The pair's other camera may be the one shown in the resized window.
    if (m_bSecondCamera && !m_pPlayer->IsCreating())
        RepositionCameras();
    else
        m_pPlayer->RepositionVideo();
}

std::vector<CPlayerMessage> CPreviewSession::TakeMessages()
{
    return m_pPlayer ? m_pPlayer->TakeMessages() : std::vector<CPlayerMessage>();
}

void CPreviewSession::TellMessages(CMpegPlayerAdv& player)
{
    std::vector<CPlayerMessage> messages = player.TakeMessages();
    if (messages.empty() || !m_fnShowMessages)
        return;
    Tell([this, messages = std::move(messages)] { m_fnShowMessages(messages); });
}

void CPreviewSession::LoadSecondCamera(const QString& path, OAHWND window, std::function<void(HRESULT)> done)
{
    if (!m_pPlayer || m_pPlayer->IsCreating()) {
        done(VFW_E_WRONG_STATE);
        return;
    }
    QPointer<CPreviewSession> self(this);
    const quint64 generation = m_nPlayerGeneration;
    m_pPlayer->LoadSecondFileAsync(path, window, [self, generation, done = std::move(done)](HRESULT hr) {
        // A player replaced meanwhile (the kept fragments, a rebuild) took the partner with it.
        if (!self || generation != self->m_nPlayerGeneration)
            return;
        self->m_bSecondCamera = SUCCEEDED(hr);
        self->TellMessages(*self->m_pPlayer);
        done(hr);
    });
}

bool CPreviewSession::ShowCameras(bool own, OAHWND main, OAHWND other)
{
    if (!m_pPlayer || !m_bSecondCamera || m_pPlayer->IsCreating())
        return false;
    CMpegPlayerAdv& player = *m_pPlayer;
    if (FAILED(player.AttachVideoWindow(own ? main : other, 0)) ||
        FAILED(player.GetTwinPlayer().AttachVideoWindow(own ? other : main, 0)))
        g_Logger.Write(u"ShowPairCameras: a camera's picture cannot be moved\r\n");
    player.RepositionVideo();
    player.GetTwinPlayer().RepositionVideo();
    return true;
}

void CPreviewSession::RepositionCameras()
{
    if (!m_pPlayer || !m_bSecondCamera || m_pPlayer->IsCreating())
        return;
    m_pPlayer->RepositionVideo();
    m_pPlayer->GetTwinPlayer().RepositionVideo();
}

void CPreviewSession::AttachEditedPreview(IQVLSliderCtrl& slider, CEditedPreview::Host host)
{
    m_pEdited = std::make_unique<CEditedPreview>(*this, slider, std::move(host));
}

void CPreviewSession::Replace(std::unique_ptr<CMpegPlayerAdv> player, int64_t position)
{
    m_positioning.Stop();
    std::unique_ptr<CMpegPlayerAdv> old = std::move(m_pPlayer);
    m_pPlayer = std::move(player);
    Adopt(*m_pPlayer);
    // The stopped graph takes the seek before its first pause: the first picture it cues is
    // the position's, never a flash of its start.
    m_pPlayer->SetPositionDirect(position, true);
    emit playerReplaced();
    Start();
    // Playing, a Run follows at once: the worker's seek would find the graph still stopped and
    // pause it behind the Run.
    if (!m_fnPlaying || !m_fnPlaying())
        m_positioning.SetPosition(position);
    LetGo(std::move(old));
}

void CPreviewSession::StopThen(int timeoutMs, std::function<void(bool stopped)> then)
{
    if (!m_pPlayer) {
        then(false);
        return;
    }
    // No seek of the positioning worker may pause the graph again behind the stop.
    m_positioning.Stop();
    const quint64 wait = ++m_nStopWait;
    m_fnStopped = std::move(then);
    delete m_pStopWatch.data();
    m_pStopWatch = new QObject(this);  // the wait's connection and timers go with it
    connect(this, &CPreviewSession::stateReached, m_pStopWatch, [this, wait](LONG state) {
        if (state == DSUtils::CDSPlayer::StateStopped)
            EndStopWait(wait, true);
    });
    QTimer::singleShot(timeoutMs, m_pStopWatch, [this, wait] {
        g_Logger.Write(u"\tthe preview did not stop in time\r\n");
        EndStopWait(wait, false);
    });
    AskStop(wait);
    // Already stopped: the graph has nothing new to report.
    if (m_pPlayer->ReachedState() == DSUtils::CDSPlayer::StateStopped &&
        m_pPlayer->GetGraphState(0) == DSUtils::CDSPlayer::StateStopped)
        QTimer::singleShot(0, m_pStopWatch, [this, wait] { EndStopWait(wait, true); });
}

void CPreviewSession::AskStop(quint64 wait)
{
    if (wait != m_nStopWait || !m_pPlayer)
        return;
    // Refused while the player seeks to the end of its range: asked for again, within the bound.
    if (m_pPlayer->Stop(TRUE) == S_FALSE)
        QTimer::singleShot(kStopRetryMs, m_pStopWatch, [this, wait] { AskStop(wait); });
}

void CPreviewSession::EndStopWait(quint64 wait, bool stopped)
{
    if (wait != m_nStopWait)
        return;
    ++m_nStopWait;
    if (m_pStopWatch)
        m_pStopWatch->deleteLater();
    m_pStopWatch = nullptr;
    std::function<void(bool)> then = std::move(m_fnStopped);
    m_fnStopped = nullptr;
    if (then)
        then(stopped);
}

void CPreviewSession::ResumePositioning()
{
    if (m_pPlayer)
        m_positioning.Start(m_pPlayer.get(), m_fnPlaying);
}

void CPreviewSession::Released()
{
    emit released();
    for (std::function<void()>& then : std::exchange(m_releaseWaits, {}))
        then();
}

void CPreviewSession::ReleaseForRun(const RunPlace& place, std::function<void()> then)
{
    // Still released after a failed rebuild: where the user was then is kept.
    if (!IsReleased())
        m_run.place = place;
    if (then)
        m_releaseWaits.push_back(std::move(then));
    if (!m_pPlayer || m_pPlayer->IsCreating()) {
        Released();
        return;
    }
    // The player reads as released at once; its graph stops on the player's worker.
    QPointer<CPreviewSession> self(this);
    const CMpegPlayerAdv* player = m_pPlayer.get();
    m_pPlayer->TemporaryDestroy([self, player] {
        if (self && self->m_pPlayer.get() == player)
            self->Released();
    });
    if (m_pEdited)
        m_pEdited->Reset();
}

bool CPreviewSession::IsReleased() const
{
    return m_pPlayer && m_pPlayer->IsTemporaryDestroyed();
}

bool CPreviewSession::Restore()
{
    if (!IsReleased() || m_bRestoring)
        return false;
    m_bRestoring = true;
    // The worker reads the settings only while it builds: none is building now (a release still
    // under way goes first).
    ApplyPlayerSettings(m_pPlayer->ViewState(), m_pPlayer->GetFileName());
    QPointer<CPreviewSession> self(this);
    const CMpegPlayerAdv* player = m_pPlayer.get();
    // Built on the player's worker; a player closed meanwhile takes the answer with it.
    m_pPlayer->RestoreGraphAsync([self, player](HRESULT hr) {
        if (!self || self->m_pPlayer.get() != player)
            return;
        self->m_bRestoring = false;
        // The rebuilt graph is a new one: its audio renderer starts at full volume, and the
        // second camera's file left with the release.
        self->m_bSecondCamera = false;
        if (SUCCEEDED(hr) && self->m_nVolume >= 0)
            self->m_pPlayer->SetVolume(self->m_nVolume);
        self->TellMessages(*self->m_pPlayer);
        emit self->restored(hr);
        if (self && self->m_run.phase == RunPhase::Rebuilding)
            self->OnRunRebuilt(hr);
        if (self)
            self->MaybeSettled();
    });
    return true;
}

void CPreviewSession::EndRun(std::function<void()> tell, std::function<void()> done)
{
    m_run.phase = RunPhase::Rebuilding;
    m_run.tell = std::move(tell);
    m_run.done = std::move(done);
    m_run.pictureBack = false;
    m_run.rebuilt = false;
    ++m_run.end;
    m_run.windows.clear();
    if (m_pPlayer)
        for (const auto& [stream, window] : m_pPlayer->GetVideoWindows())
            if (window)
                m_run.windows.emplace_back(WndFromHandle(reinterpret_cast<HWND>(window)));
    // A rebuild already under way (after a release that failed) reports for this run too.
    if (!m_bRestoring && !Restore())
        OnRunRebuilt(S_FALSE);
}

void CPreviewSession::OnRunRebuilt(HRESULT hr)
{
    m_run.rebuilt = true;
    const bool shown = std::any_of(m_run.windows.begin(), m_run.windows.end(),
                                   [](const QPointer<QWidget>& w) { return w && w->isVisible(); });
    // Nothing to wait for: no rebuild, no picture, or no window the user sees it in.
    if (hr != S_OK || !HasVideo() || !shown || m_run.pictureBack) {
        PictureBack();
        return;
    }
    // A renderer that never paints (a window covered for good) leaves the user no worse off.
    const quint64 end = m_run.end;
    QTimer::singleShot(kPictureWaitMs, this, [this, end] {
        if (end == m_run.end && m_run.phase == RunPhase::Rebuilding)
            PictureBack();
    });
}

void CPreviewSession::OnPicturePresented(QWidget* where)
{
    if (m_run.phase != RunPhase::Rebuilding || !where)
        return;
    if (std::none_of(m_run.windows.begin(), m_run.windows.end(), [where](const QPointer<QWidget>& w) { return w == where; }))
        return;
    m_run.pictureBack = true;
    if (m_run.rebuilt)
        PictureBack();
}

void CPreviewSession::PictureBack()
{
    if (m_run.phase != RunPhase::Rebuilding)
        return;
    m_run.phase = RunPhase::Telling;
    ++m_run.end;
    // What the run's end tells goes after what the rebuild told (its failure).
    if (m_run.tell)
        m_run.steps.push_back(std::exchange(m_run.tell, nullptr));
    PlayNextLater();
}

void CPreviewSession::WhenSettled(std::function<void()> then)
{
    m_settledWaits.push_back(std::move(then));
    MaybeSettled();
}

void CPreviewSession::MaybeSettled()
{
    if (IsRunEnding() || m_bRestoring)
        return;
    // Each asks again when it runs: one that finds the preview busy once more waits once more.
    for (std::function<void()>& then : std::exchange(m_settledWaits, {}))
        QTimer::singleShot(0, this, std::move(then));
}

void CPreviewSession::Tell(std::function<void()> step)
{
    m_run.steps.push_back(std::move(step));
    PlayNextLater();
}

void CPreviewSession::PlayNextLater()
{
    if (m_run.stepQueued || m_run.stepRunning || m_run.phase == RunPhase::Rebuilding)
        return;
    m_run.stepQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_run.stepQueued = false;
        PlayNext();
    });
}

void CPreviewSession::PlayNext()
{
    if (m_run.stepRunning || m_run.phase == RunPhase::Rebuilding)
        return;
    if (m_run.steps.empty()) {
        if (m_run.phase != RunPhase::Telling)
            return;
        m_run.phase = RunPhase::Idle;
        // Over before done() tells it: whatever done's listeners ask for runs at once.
        if (std::function<void()> done = std::exchange(m_run.done, nullptr))
            done();
        if (std::function<void()> then = std::exchange(m_run.afterEnd, nullptr))
            QTimer::singleShot(0, this, std::move(then));
        MaybeSettled();
        return;
    }
    std::function<void()> step = std::move(m_run.steps.front());
    m_run.steps.pop_front();
    QPointer<CPreviewSession> self(this);
    m_run.stepRunning = true;
    step();  // a box runs its own loop here; the next step waits for its answer
    if (!self)
        return;
    m_run.stepRunning = false;
    PlayNextLater();
}
