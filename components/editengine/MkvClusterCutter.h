#pragma once
// Key-frame cuts of Matroska and WebM files by copying their clusters: the clusters between the
// cut's edges go to the output with only their time stamp written anew (the kernel copies their
// blocks), those at an edge lose the blocks outside the kept time, and the segment's headers
// (info, tracks, chapters, tags, attachments, cues, seek head) are written around them. The
// pictures and sound kept are those the stream-copy writer keeps for the same job, except at the
// end: the cut runs on to the first key picture shown at or after the stop, so it ends where a
// cluster does.
#include <atomic>

#include "EditJob.h"
#include "FrameAccurateWriter.h"
#include "WriterSupport.h"

namespace editengine {

// Where the demuxer's probe (it decodes the first pictures to learn the time origin and frame
// lengths) runs: only where the file's structure leaves those open, or always, as every other
// reader of the file has it; the tests hold the one against the other.
enum class MkvProbe { WhereNeeded, Always };

// Writes a cut job by cluster copy. E_NOTIMPL when the job is not one clusters can be copied for
// (the message says why, or is empty when the source is no Matroska file at all); the job then
// goes to the stream-copy writer. On failure or cancel the partial output is removed.
WriteResult CutMkvClusters(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress,
                           MkvProbe probe = MkvProbe::WhereNeeded);

// Frame-accurate cuts the same way: the frame-accurate writer decides every packet and codes the
// ends without reading the clusters between them, which are then copied as the key-frame cut
// copies them; the coded pictures and the packets about the ends go into clusters of their own.
// The output decodes to the writer's own pictures and sound. E_NOTIMPL as above, and where the
// writer cannot plan the cut this way (it then writes the cut itself).
WriteResult CutMkvAccurate(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress,
                           AccurateStats* stats = nullptr);

} // namespace editengine
