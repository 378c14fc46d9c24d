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
    Stop();
    m_player = player;
    m_playing = std::move(playing);
    {
        std::lock_guard lk(m_mutex);
        m_quit = false;
        m_signalled = false;
        m_requested = -1;
        m_seeks = 0;
    }
    m_thread = std::thread([this] { ThreadProc(); });
    g_Logger.Write(u"CPositioningThread::Start complete\r\n");
}

void CPositioningThread::SetPosition(int64_t position)
{
    std::lock_guard lk(m_mutex);
    m_requested = position;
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
    g_Logger.Write(u"CPositioningThread::Stop complete\r\n");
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
        int64_t position;
        {
            std::unique_lock lk(m_mutex);
            m_wake.wait(lk, [this] { return m_signalled || m_quit; });
            if (m_quit)
                break;
            m_signalled = false;
            position = m_requested;
        }
        if (position == -1 || !m_player)
            continue;
        const bool force = m_playing && m_playing();
        g_Logger.Write(u"m_pMpegPayerAdv->SetPositionDirect begin ").Write(QString::number(position)).Write(u"\r\n");
        // Queued behind the commands asked before it; a stopped graph is paused when it is
        // served, so the picture shows. Waiting here for its cue lets positions pile up, and
        // only the newest is sought next.
        m_player->SeekSettled(position, force, [this] {
            std::lock_guard lk(m_mutex);
            return m_quit;
        });
        g_Logger.Write(u"m_pMpegPayerAdv->SetPositionDirect end\r\n");
        std::lock_guard lk(m_mutex);
        ++m_seeks;
    }
    g_Logger.Write(u"CPositioningThread::ThreadProc end\r\n");
}
