#include "JobThread.h"

#include "Logger.h"

// The thread starts with the first job: most owners sit idle for the whole run of the program.
CJobThread::CJobThread() = default;

CJobThread::~CJobThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_pending = nullptr;
        m_cancel = true;
    }
    ++*m_generation;
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

uint64_t CJobThread::Post(Job job)
{
    const uint64_t generation = ++*m_generation;
    {
        // Under the lock, so the flag can only be cleared by Run taking this job.
        std::lock_guard lock(m_mutex);
        m_pending = std::move(job);
        m_cancel = true;  // the running job gives way
        if (!m_thread.joinable() && !m_stop)
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_all();
    return generation;
}

void CJobThread::Cancel()
{
    ++*m_generation;
    std::lock_guard lock(m_mutex);
    m_pending = nullptr;
    m_cancel = true;
}

bool CJobThread::IsBusy() const
{
    std::lock_guard lock(m_mutex);
    return m_busy || m_pending;
}

void CJobThread::WaitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_stop || (!m_busy && !m_pending); });
}

void CJobThread::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_pending; });
        if (m_stop)
            break;
        Job job = std::move(m_pending);
        m_pending = nullptr;
        m_cancel = false;
        m_busy = true;
        lock.unlock();
        try {
            job(m_cancel);
        }
        catch (const std::exception& e) {
            // A job's failure is its owner's to report; the thread and the program go on.
            g_Logger.Write("CJobThread: a job failed: ").Write(e.what()).Write("\r\n");
        }
        catch (...) {
            g_Logger.Write("CJobThread: a job failed\r\n");
        }
        job = nullptr;  // what the job holds goes on this thread, before the owner hears of it
        lock.lock();
        m_busy = false;
        if (!m_pending)
            m_idle.notify_all();
    }
    m_busy = false;
    m_idle.notify_all();
}
