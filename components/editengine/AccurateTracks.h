#pragma once
// Frame-accurate cuts of a source with several video streams: each video stream is cut on its
// frames in a pass of its own (the first with every other stream), and the passes' streams are
// then put together into the output in the source's order, so that every picture track starts
// and ends at the marks.
#include <atomic>

#include "EditJob.h"
#include "FrameAccurateWriter.h"
#include "WriterSupport.h"

namespace editengine {

// The number of video streams the job's choice keeps from its first source; 0 when it cannot
// be read.
int ChosenVideoStreams(const OutputJob& job, const std::atomic<bool>& cancel);

// E_NOTIMPL (nothing written, message says why) when a pass cannot cut its stream on its
// frames; the caller then cuts on key frames.
WriteResult WriteAccurateTracks(const OutputJob& job, int videos, const std::atomic<bool>& cancel, const ProgressFn& progress,
                                AccurateStats* stats);

} // namespace editengine
