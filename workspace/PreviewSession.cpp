#include "PreviewSession.h"

#include <QPointer>
#include <QTimer>

#include "core/Logger.h"
#include "player/MpegPlayer.h"

namespace {

// A stop refused while the player seeks to the end of its range is asked for again this often.
constexpr int kStopRetryMs = 100;

} // namespace

CPreviewSession::CPreviewSession(std::function<bool()> playing, QObject* parent)
    : QObject(parent), m_fnPlaying(std::move(playing))
{
}

CPreviewSession::~CPreviewSession()
{
    m_positioning.Stop();
    m_pEdited.reset();
    m_pPlayer.reset();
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
        if (self && self->m_pPlayer.get() == watched)
            emit self->stateReached(state);
    });
}

void CPreviewSession::WhenShowing(int timeoutMs, std::function<bool()> shown, std::function<void()> then)
{
    auto* watch = new QObject(this);  // the wait's connection and timer go with it
    auto fire = [watch, then = std::move(then)]() mutable {
        if (!then)
            return;
        std::function<void()> run = std::exchange(then, nullptr);
        watch->deleteLater();
        run();
    };
    auto shared = std::make_shared<decltype(fire)>(std::move(fire));
    connect(this, &CPreviewSession::stateReached, watch, [shared, shown = std::move(shown)](LONG state) {
        // A picture late behind its state comes with the seek's cue or, at the latest, the timeout.
        if ((state == DSUtils::CDSPlayer::StatePaused || state == DSUtils::CDSPlayer::StateRunning) && (!shown || shown()))
            (*shared)();
    });
    QTimer::singleShot(timeoutMs, watch, [shared] { (*shared)(); });
}

void CPreviewSession::Open(const QString& path, int subtitleStream)
{
    Close();
    m_pPlayer = std::make_unique<CMpegPlayerAdv>();
    m_pPlayer->ViewState().activeSubtitleStream = subtitleStream;
    m_pPlayer->SetMediaFile(path, QString(), nullptr);
    Watch(*m_pPlayer);
    const quint64 generation = ++m_nGeneration;
    QPointer<CPreviewSession> self(this);
    // The analysis and the graph are built on the player's worker; the result comes queued.
    m_pPlayer->CreateGraphAsync([self, generation](HRESULT hr) {
        if (self && generation == self->m_nGeneration && self->m_pPlayer)
            emit self->opened(hr);
    });
}

void CPreviewSession::Close()
{
    ++m_nGeneration;
    ++m_nStopWait;
    delete m_pStopWatch.data();
    m_fnStopped = nullptr;
    m_bRestoring = false;
    m_positioning.Stop();
    if (m_pEdited)
        m_pEdited->Reset();
    if (!m_pPlayer)
        return;
    if (!m_pPlayer->IsCreating())
        m_pPlayer->Stop(TRUE);
    // The player joins its workers as it goes.
    m_pPlayer.reset();
}

void CPreviewSession::Start()
{
    if (!m_pPlayer)
        return;
    // The first frame: the graph pauses on its own thread.
    m_pPlayer->Pause(TRUE);
    m_positioning.Start(m_pPlayer.get(), m_fnPlaying);
}

void CPreviewSession::Seek(int64_t mediaTime)
{
    if (m_pPlayer && m_positioning.IsRunning())
        m_positioning.SetPosition(m_pEdited ? m_pEdited->MediaToPreview(mediaTime) : mediaTime);
}

void CPreviewSession::AttachEditedPreview(IQVLSliderCtrl& slider, CEditedPreview::Host host)
{
    m_pEdited = std::make_unique<CEditedPreview>(*this, slider, std::move(host));
}

void CPreviewSession::Replace(std::unique_ptr<CMpegPlayerAdv> player, int64_t position)
{
    m_positioning.Stop();
    std::unique_ptr<CMpegPlayerAdv> old = std::move(m_pPlayer);
    if (old && !old->IsCreating())
        old->Stop(TRUE);
    m_pPlayer = std::move(player);
    Watch(*m_pPlayer);
    emit playerReplaced();
    Start();
    m_positioning.SetPosition(position);
    old.reset();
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

void CPreviewSession::ReleaseForRun()
{
    if (m_pPlayer && !m_pPlayer->IsCreating()) {
        m_pPlayer->TemporaryDestroy();
        if (m_pEdited)
            m_pEdited->Reset();
    }
    emit released();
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
    QPointer<CPreviewSession> self(this);
    const CMpegPlayerAdv* player = m_pPlayer.get();
    // Built on the player's worker; a player closed meanwhile takes the answer with it.
    m_pPlayer->RestoreGraphAsync([self, player](HRESULT hr) {
        if (!self || self->m_pPlayer.get() != player)
            return;
        self->m_bRestoring = false;
        emit self->restored(hr);
    });
    return true;
}
