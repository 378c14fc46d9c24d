#pragma once
// Key-frame cuts of MPEG program streams (VOB, .mpg) into program streams by copying their packs
// as they are: every stream travels along untouched, also the private ones (AC-3, DTS and LPCM
// sound, subpictures, navigation packs). Only the packs at a clip's two ends change (the video
// before the key picture and after the last picture are taken out), and the packs of a clip that
// follows another get their clocks moved on so that the times keep rising.
#include <atomic>

#include "EditJob.h"
#include "WriterSupport.h"

namespace editengine {

// Writes a cut job by pack copy. E_NOTIMPL when the job is not one packs can be copied for (the
// message then says why, or is empty when the sources are no program streams at all); the job
// then goes to the stream-copy writer. On failure or cancel the partial output is removed.
WriteResult CutPsPacks(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress);

} // namespace editengine
