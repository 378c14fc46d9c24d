#pragma once
// Frame-accurate cuts of transport streams into transport streams. Only a clip's ends go
// through the demultiplexer: the pictures from its start to the first key picture after it,
// and from the last key picture before its stop, are encoded again into small transport
// streams of their own. The whole groups between are copied packet by packet, and the pieces
// are joined as a key-frame cut joins files, so the copy runs at the speed of a key-frame cut.
#include <atomic>

#include "EditJob.h"
#include "FrameAccurateWriter.h"
#include "WriterSupport.h"

namespace editengine {

// E_NOTIMPL (nothing written) where the job is not one for this path; the caller then cuts
// through the demultiplexer. On failure or cancel the partial output is removed.
WriteResult CutTsAccurate(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress,
                          AccurateStats* stats);

} // namespace editengine
