#pragma once
// The media library's indexing-finished waiter: its work runs on a thread owned here, and the
// close path asks it to stop and goes on when it has ended, without waiting on the UI thread.
//
// Threads: everything here runs on the UI thread except the work, which gets the stop flag;
// its end comes back by a queued call. The thread is joined once it has ended, and at the end.
#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

class CLibraryIndexingWaiter final : public QObject {
public:
    explicit CLibraryIndexingWaiter(QObject* parent = nullptr) : QObject(parent) {}
    ~CLibraryIndexingWaiter() override;

    // work must return soon after stop is set. Refused while an earlier one has not ended
    // (never two at once); that one is asked to stop.
    bool Start(std::function<void(const std::atomic<bool>& stop)> work);
    bool IsRunning() const { return m_thread.joinable(); }
    // Asks the work to stop; then(true) once it has ended (at once when none runs),
    // then(false) when it has not within timeoutMs (it stays owned and is joined later).
    void WhenStopped(int timeoutMs, std::function<void(bool stopped)> then);

private:
    // Joins a thread whose work has returned; false while it still runs.
    bool JoinEnded();
    void OnEnded();
    void EndWait(bool stopped);

    std::thread m_thread;
    std::atomic<bool> m_bStop {false};   // read by the work
    std::atomic<bool> m_bEnded {false};  // set by the thread as its work returns
    std::function<void(bool)> m_fnStopped;
    quint64 m_nWait = 0;  // the wait a timeout belongs to
};
