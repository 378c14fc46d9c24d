#pragma once
// Writes one output from its clips by stream copy: each clip is cut on the key frame at or
// before its start, clips follow each other on one time line starting near zero.
#include <atomic>

#include "EditJob.h"
#include "WriterSupport.h"

struct AVIOContext;
struct AVPacket;

namespace editengine {

// Watches a cut being written: the media-data copy paths run the cut once over a stand-in of
// the source to learn which packets it keeps and the index the muxer writes for them.
class ICopyWatcher {
public:
    virtual ~ICopyWatcher() = default;
    // Where the output goes instead of its file; stays the watcher's.
    virtual AVIOContext* OutputIo() = 0;
    // A packet about to go to the muxer: its output stream and still its position in the source.
    virtual void Writing(const AVPacket* pkt) = 0;
};

class CStreamCopyWriter {
public:
    explicit CStreamCopyWriter(const std::atomic<bool>& cancel, ICopyWatcher* watcher = nullptr)
        : m_cancel(cancel), m_watcher(watcher)
    {
    }
    // On failure or cancel the partial output is removed.
    WriteResult Write(const OutputJob& job, const ProgressFn& progress);

private:
    const std::atomic<bool>& m_cancel;
    ICopyWatcher* m_watcher;
};

} // namespace editengine
