#pragma once
// Frame-accurate cutting: the pictures between a cut and the next key frame are decoded and
// encoded again with an encoder of the source's codec; whole groups of pictures in between are
// copied untouched, as are the other streams.
#include <QString>
#include <atomic>
#include <cstdint>

#include "EditJob.h"
#include "StreamCopyWriter.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace editengine {

// The encoder that re-encodes a codec's pictures to match the copied ones when no encoder is
// preferred; empty when the engine cannot do it for that codec here.
QString ReencoderFor(AVCodecID codec);

struct AccurateStats {
    int64_t copiedPictures = 0, encodedPictures = 0;
    int64_t copiedBytes = 0, encodedBytes = 0;  // of the video stream
    int encoderThreads = 0;                     // the most threads an encoder was opened with
};

class CFrameAccurateWriter {
public:
    explicit CFrameAccurateWriter(const std::atomic<bool>& cancel) : m_cancel(cancel) {}
    // E_NOTIMPL (nothing written, message says why) when the source cannot be cut this way;
    // the caller then decides on key-frame cuts. On any other failure the output is removed.
    WriteResult Write(const OutputJob& job, const ProgressFn& progress, AccurateStats* stats = nullptr);

private:
    const std::atomic<bool>& m_cancel;
};

} // namespace editengine
