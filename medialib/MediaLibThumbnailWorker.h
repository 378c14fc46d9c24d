#pragma once
// The film-strip frames of the library's entries, taken on one worker thread.
//
// Thread contract: the owner (the grid, on the UI thread) pushes, removes, pauses and stops;
// the worker thread alone uses the frame source. The queue is this object's and keeps every
// entry pushed: one drain job at a time runs on the CJobThread, posted when work waits and none
// runs, and returns when the queue is empty, paused or stopped. Each frame leaves through the deliver
// callback, called on the worker thread with no lock held; the grid turns it into a queued
// call and drops frames of entries it no longer has, so nothing of a removed entry is stored.
// Every wait is bounded and none is made under the queue lock.
#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/JobThread.h"

// One entry's work, copied from the entry on the UI thread when it is pushed.
struct ThumbJob {
    uint64_t token = 0;  // the entry
    QString path;
    int32_t fileType = 0;
    int32_t stream = 0;
    QString indexFile;
    bool hasVideo = true;
    std::vector<int64_t> times;  // the strip times still missing from the cache
};

// Where frames come from; the worker thread alone calls it.
class IThumbnailFrameSource {
public:
    virtual ~IThumbnailFrameSource() = default;
    virtual bool Open(const ThumbJob& job) = 0;
    // The frame at time t at 110 x 80; null when none could be made.
    virtual QImage Take(int64_t t) = 0;
    virtual void Close() = 0;
};

// The thumbnail library (one instance for the worker's life).
std::unique_ptr<IThumbnailFrameSource> CreateThumbNailFrameSource();

class MediaLibThumbnailWorker {
public:
    // stream is the job's picture stream: a frame may arrive after the grid switched to another.
    using Deliver = std::function<void(uint64_t token, int32_t stream, int64_t time, const QImage& frame)>;

    MediaLibThumbnailWorker(std::unique_ptr<IThumbnailFrameSource> source, Deliver deliver);
    ~MediaLibThumbnailWorker();

    void Start();
    void Push(ThumbJob job);
    // Paused, the worker ends its current entry and then waits.
    void Pause();
    void Resume();
    // Stops the current entry and forgets the queue; false when the entry did not end in time.
    bool WaitIdle(int timeoutMs = 5000);
    // Takes the entry out of the queue, and waits for its frame in progress when it is current.
    bool Remove(uint64_t token, int timeoutMs = 5000);
    // As Remove without waiting: a frame in progress ends the entry (token 0: every entry).
    void Forget(uint64_t token);
    bool IsCurrent(uint64_t token) const;
    // The entry's file is being indexed: a job of it is left alone when the worker takes it
    // (it is pushed again with its index). Owner's thread.
    void SetIndexing(uint64_t token, bool indexing);
    void Stop();

    // 32-bit BGRx pixels to 16-bit 5-6-5, low byte first; floor(length / 4) pixels.
    static std::vector<uint8_t> ToRGB565(const uint8_t* source, size_t length);

private:
    // Posts the drain job when work waits and none runs.
    void Kick();
    void Drain();
    void Work(const ThumbJob& job);
    bool WaitForCurrentToEnd(std::unique_lock<std::mutex>& lock, int timeoutMs);

    std::unique_ptr<IThumbnailFrameSource> m_pSource;  // worker thread only
    Deliver m_deliver;

    mutable std::mutex m_csQueue;    // guards every field below but the last two
    std::condition_variable m_cvIdle;   // the current entry ended
    std::deque<ThumbJob> m_queue;
    uint64_t m_current = 0;          // token being worked on, 0 when idle
    bool m_bStarted = false;         // Start came and Stop did not
    bool m_bPaused = false;
    bool m_bStop = false;
    bool m_bDraining = false;        // a drain job is posted or runs
    std::set<uint64_t> m_indexing;   // tokens of entries being indexed
    std::atomic<bool> m_bAbortCurrent{false};  // read by the worker between frames

    CJobThread m_worker;             // last: joined before the rest goes
};
