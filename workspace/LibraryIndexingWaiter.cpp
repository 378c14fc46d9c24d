#include "LibraryIndexingWaiter.h"

#include <QTimer>

CLibraryIndexingWaiter::~CLibraryIndexingWaiter()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();  // its work was asked to stop; never left running
}

bool CLibraryIndexingWaiter::Start(std::function<void(const std::atomic<bool>& stop)> work)
{
    if (!JoinEnded()) {
        m_bStop = true;
        return false;
    }
    m_bStop = false;
    m_bEnded = false;
    m_thread = std::thread([this, work = std::move(work)] {
        work(m_bStop);
        m_bEnded = true;
        // Dropped when this object has gone meanwhile: its destructor joins the thread first.
        QMetaObject::invokeMethod(this, [this] { OnEnded(); }, Qt::QueuedConnection);
    });
    return true;
}

bool CLibraryIndexingWaiter::JoinEnded()
{
    if (!m_thread.joinable())
        return true;
    if (!m_bEnded)
        return false;
    m_thread.join();
    return true;
}

void CLibraryIndexingWaiter::WhenStopped(int timeoutMs, std::function<void(bool stopped)> then)
{
    if (JoinEnded()) {
        then(true);
        return;
    }
    m_bStop = true;
    m_fnStopped = std::move(then);
    const quint64 wait = ++m_nWait;
    QTimer::singleShot(timeoutMs, this, [this, wait] {
        if (wait == m_nWait)
            EndWait(false);
    });
}

void CLibraryIndexingWaiter::OnEnded()
{
    JoinEnded();
    if (m_fnStopped)
        EndWait(true);
}

void CLibraryIndexingWaiter::EndWait(bool stopped)
{
    ++m_nWait;
    std::function<void(bool)> then = std::exchange(m_fnStopped, nullptr);
    if (then)
        then(stopped);
}
