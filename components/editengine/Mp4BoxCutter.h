#pragma once
// Key-frame cuts of MP4 and MOV files at the speed of a disk copy. The stream-copy writer plans
// the cut without moving any media data (its reader skips the payload, its muxer writes into
// memory), so the output's index is the one the writer would give: the same pictures and sound,
// times, edit lists, chapters and metadata. Each clip's kept stretch of the media data, from its
// first kept sample to its last with every track interleaved as it is, is then copied by the
// kernel, and the index's chunk tables are pointed at the copied bytes. Samples of the stretch
// that the cut does not keep stay in the file unreferenced.
#include <atomic>

#include "EditJob.h"
#include "WriterSupport.h"

namespace editengine {

// Writes a cut job that way. E_NOTIMPL when the job is not one it can do (the message says why,
// or is empty when the source is no MP4/MOV file at all); the job then goes to the stream-copy
// writer. On failure or cancel the partial output is removed.
WriteResult CutMp4Boxes(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress);

} // namespace editengine
