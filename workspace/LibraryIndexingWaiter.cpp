#include "LibraryIndexingWaiter.h"

#include <utility>

bool CLibraryIndexingWaiter::Start(std::function<void()> onStop)
{
    if (m_bRunning)
        return false;
    m_bRunning = true;
    m_fnOnStop = std::move(onStop);
    return true;
}

bool CLibraryIndexingWaiter::Finish()
{
    if (!m_bRunning)
        return false;
    m_bRunning = false;
    m_fnOnStop = nullptr;
    return true;
}

void CLibraryIndexingWaiter::WhenStopped(int, std::function<void(bool stopped)> then)
{
    if (m_bRunning) {
        // Ended first, so that what onStop sets off finds no wait to answer.
        m_bRunning = false;
        if (auto stop = std::exchange(m_fnOnStop, nullptr))
            stop();
    }
    then(true);
}
