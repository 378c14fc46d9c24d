#pragma once
// Key-frame cuts of MPEG transport streams into transport streams by copying their 188-byte
// packets as they are, each byte read once and written once, so the copy runs at the speed of a
// plain file copy. With EEF_KeepMpegTSInfo every PID arrives whole, also the SI tables, null
// packets and streams no demuxer understands; without it only the program tables and the chosen
// streams of their programs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "EditJob.h"
#include "StreamCopyWriter.h"

namespace editengine {

// What a clip's copy wrote of the video it is cut on: PES units (a picture each, as muxers
// write them) and payload bytes.
struct TsLeadCopied {
    int64_t units = 0, bytes = 0;
};

// Clips whose source file is still being written when the copy begins: the copy waits for each
// one when it comes to it. wait returns once the file is complete (S_OK), or the failure the
// copy then ends with.
struct TsLateSources {
    std::vector<bool> late;  // per clip
    std::function<WriteResult(size_t clip)> wait;
};

// Writes a cut job by packet copy. E_NOTIMPL when the job is not one packets can be copied for
// (then the message says why, or is empty when the sources are no transport streams at all);
// the job then goes to the stream-copy writer. On failure or cancel the partial output is removed.
// copied (may be null) receives one entry per clip written.
WriteResult CutTsPackets(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress,
                         std::vector<TsLeadCopied>* copied = nullptr, const TsLateSources* late = nullptr);

} // namespace editengine
