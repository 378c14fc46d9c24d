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
#include "FrameAccurateWriter.h"
#include "WriterSupport.h"

namespace editengine {

// Writes a cut job that way. E_NOTIMPL when the job is not one it can do (the message says why,
// or is empty when the source is no MP4/MOV file at all); the job then goes to the stream-copy
// writer. On failure or cancel the partial output is removed.
WriteResult CutMp4Boxes(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress);

// Frame-accurate cuts the same way: the frame-accurate writer codes the ends of the cut without
// moving the media data between them, while the kernel copies that stretch of the source; the
// coded pictures and the samples about the ends follow it, the index lists all in time order.
// The output's pictures and sound are the writer's own. E_NOTIMPL as above, and where the
// writer cannot plan the cut this way (it then writes the cut itself).
WriteResult CutMp4Accurate(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress,
                           AccurateStats* stats = nullptr);

} // namespace editengine
