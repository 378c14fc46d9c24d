#pragma once
// Seeks the preview player to the latest position while the user drags the timeline cursor.
// The view hands every new position to SetPosition; the worker queues a seek to the newest one
// with the player (which pauses a stopped graph so the frame is shown, in turn with the
// commands asked before it) and waits for the graph to settle. Requests that arrive meanwhile
// are not queued: only the newest counts.
//
// Threads: Start, SetPosition and Stop come from the owner's thread. The worker is owned and
// joined here; it reports positions through the player, which posts them (it never waits for
// the owner), so Stop can simply join.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class CMpegPlayerAdv;

class CPositioningThread {
public:
    CPositioningThread() = default;
    ~CPositioningThread();
    CPositioningThread(const CPositioningThread&) = delete;
    CPositioningThread& operator=(const CPositioningThread&) = delete;

    // Starts the worker for the player (not owned); a running worker is stopped first.
    // playing tells whether the view plays, which makes every seek go through.
    void Start(CMpegPlayerAdv* player, std::function<bool()> playing = {});
    void SetPosition(int64_t position);
    // Ends the worker and joins it; nothing when none runs.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    // The newest position asked and not yet handed to the player: where the player is going,
    // while a graph job holds the seek back.
    std::optional<int64_t> Unserved() const;
    // Seeks carried out since Start.
    int Seeks() const;

private:
    void ThreadProc();

    std::thread m_thread;
    CMpegPlayerAdv* m_player = nullptr;
    std::function<bool()> m_playing;
    mutable std::mutex m_mutex;  // guards the fields below
    std::condition_variable m_wake;
    bool m_signalled = false;
    bool m_quit = false;
    int64_t m_requested = -1;
    bool m_unserved = false;  // m_requested is not yet in the player's hands
    int m_seeks = 0;
};
