#include "PositioningThread.h"

#include "MpegPlayer.h"
#include "core/Logger.h"

CPositioningThread::~CPositioningThread()
{
    Stop();
}

void CPositioningThread::Start(CMpegPlayerAdv* player, std::function<bool()> playing)
{
    g_Logger.Write(u"CPositioningThread::Start begin\r\n");
    // One worker at a time: an earlier one would seek the same player behind this one's back.
    if (m_thread.joinable())
        g_Logger.Write(u"ERROR_POSITIONING\r\n");
    Stop();
    m_player = player;
    m_playing = std::move(playing);
    {
        std::lock_guard lk(m_mutex);
        m_quit = false;
        m_signalled = false;
        m_requested = -1;
        m_unserved = false;
        m_seeks = 0;
    }
    m_thread = std::thread([this] { ThreadProc(); });
    g_Logger.Write(u"CPositioningThread::Start complete\r\n");
}

void CPositioningThread::SetPosition(int64_t position)
{
    std::lock_guard lk(m_mutex);
    m_requested = position;
    m_unserved = true;
    m_signalled = true;
    m_wake.notify_one();
}

void CPositioningThread::Stop()
{
    if (!m_thread.joinable())
        return;
    g_Logger.Write(u"CPositioningThread::Stop begin\r\n");
    {
        std::lock_guard lk(m_mutex);
        m_quit = true;
        m_wake.notify_one();
    }
    m_thread.join();
    std::lock_guard lk(m_mutex);
    m_unserved = false;
    g_Logger.Write(u"CPositioningThread::Stop complete\r\n");
}

std::optional<int64_t> CPositioningThread::Unserved() const
{
    std::lock_guard lk(m_mutex);
    return m_unserved ? std::optional<int64_t>(m_requested) : std::nullopt;
}

int CPositioningThread::Seeks() const
{
    std::lock_guard lk(m_mutex);
    return m_seeks;
}

void CPositioningThread::ThreadProc()
{
    g_Logger.Write(u"CPositioningThread::ThreadProc begin\r\n");
    for (;;) {
        {
            std::unique_lock lk(m_mutex);
            m_wake.wait(lk, [this] { return m_signalled || m_quit; });
            if (m_quit)
                break;
            if (m_requested == -1 || !m_player) {
                m_signalled = false;
                continue;
            }
        }
        const bool force = m_playing && m_playing();
        // Queued behind the commands asked before it; a stopped graph is paused when it is
        // served, so the picture shows. Waiting here for its cue lets positions pile up, and
        // only the newest is sought next. The position is taken once a graph job lets the
        // seek through: the user may have moved on (Home after steps) while it waited.
        int64_t served = -1;
        m_player->SeekSettled(
            [this, &served] {
                {
                    std::lock_guard lk(m_mutex);
                    m_signalled = false;
                    served = m_requested;
                }
                g_Logger.Write(u"m_pMpegPayerAdv->SetPositionDirect begin ").Write(QString::number(served)).Write(u"\r\n");
                return served;
            },
            [this] {
                // From here the player answers for the position: its queue or its graph.
                std::lock_guard lk(m_mutex);
                if (!m_signalled)
                    m_unserved = false;
            },
            force,
            [this] {
                std::lock_guard lk(m_mutex);
                return m_quit;
            });
        if (served != -1) {
            // The player's queue waited for the graph to settle and paused a stopped graph.
            g_Logger.Write(u"m_pMpegPayerAdv->WaitForOperationCompleted ").Write(QString::number(served)).Write(u"\r\n");
            g_Logger.Write(u"m_pMpegPayerAdv->CheckGraphState ").Write(QString::number(served)).Write(u"\r\n");
        }
        g_Logger.Write(u"m_pMpegPayerAdv->SetPositionDirect end\r\n");
        std::lock_guard lk(m_mutex);
        if (served != -1)
            ++m_seeks;
    }
    g_Logger.Write(u"CPositioningThread::ThreadProc end\r\n");
}
