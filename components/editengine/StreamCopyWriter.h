#pragma once
// Writes one output from its clips by stream copy: each clip is cut on the key frame at or
// before its start, clips follow each other on one time line starting near zero.
#include <atomic>
#include <vector>

#include "EditJob.h"
#include "WriterSupport.h"

struct AVFormatContext;
struct AVIOContext;
namespace ff {
struct ByteRange;
}

namespace editengine {

// A run of the writer that moves no media data, for a caller that copies the packets' bytes
// itself: the source is read hollow (its payload skipped), the output goes to the rehearsal's
// own I/O context, and each packet written is told with its place in the source.
class ICopyRehearsal {
public:
    virtual ~ICopyRehearsal() = default;
    // The byte ranges of the source not to read once it is open.
    virtual const std::vector<ff::ByteRange>* Hollow() const = 0;
    virtual AVIOContext* Output() = 0;
    // Right after the output's header, and before its trailer once every packet is written.
    virtual bool DataBegins(AVFormatContext* oc, QString* why) = 0;
    virtual bool DataEnds(AVFormatContext* oc, QString* why) = 0;
    // A packet of a clip handed to the muxer for an output stream, from pos in the source.
    virtual void Written(int clip, int stream, int64_t pos, int size) = 0;
};

class CStreamCopyWriter {
public:
    explicit CStreamCopyWriter(const std::atomic<bool>& cancel) : m_cancel(cancel) {}
    // On failure or cancel the partial output is removed.
    WriteResult Write(const OutputJob& job, const ProgressFn& progress, ICopyRehearsal* rehearsal = nullptr);

private:
    const std::atomic<bool>& m_cancel;
};

} // namespace editengine
