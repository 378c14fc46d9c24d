#pragma once
// The media library's wait for the end of its indexing. Nothing polls: the grid tells the view
// when its last job has ended (Finish), and the close path asks a wait to stop, which cancels
// the indexing and ends the wait without its finished message.
//
// Threads: UI thread only. Cancelling is bounded (the queue never waits for a run), so a
// stop ends at once.
#include <QObject>

#include <functional>

class CLibraryIndexingWaiter final : public QObject {
public:
    explicit CLibraryIndexingWaiter(QObject* parent = nullptr) : QObject(parent) {}

    // Starts a wait; onStop runs when the close path stops it before the indexing ended.
    // Refused while another wait runs (never two at once).
    bool Start(std::function<void()> onStop);
    bool IsRunning() const { return m_bRunning; }
    // The indexing ended: true when a wait was running, which ends here.
    bool Finish();
    // Stops a running wait (its onStop runs) and calls then(true); the bound is kept for the
    // close path's sake, no stop ever needs it.
    void WhenStopped(int timeoutMs, std::function<void(bool stopped)> then);

private:
    bool m_bRunning = false;
    std::function<void()> m_fnOnStop;
};
