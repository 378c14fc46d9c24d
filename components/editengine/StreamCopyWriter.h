#pragma once
// Writes one output from its clips by stream copy: each clip is cut on the key frame at or
// before its start, clips follow each other on one time line starting near zero.
#include <atomic>

#include "EditJob.h"
#include "WriterSupport.h"

namespace editengine {

class CStreamCopyWriter {
public:
    explicit CStreamCopyWriter(const std::atomic<bool>& cancel) : m_cancel(cancel) {}
    // On failure or cancel the partial output is removed.
    WriteResult Write(const OutputJob& job, const ProgressFn& progress);

private:
    const std::atomic<bool>& m_cancel;
};

} // namespace editengine
