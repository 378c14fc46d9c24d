#pragma once
// SRT side outputs (output type 15): the cues of a kept fragment's subtitle stream, timed on
// the fragment's output clock.
#include <atomic>
#include <cstdint>

#include "EditJob.h"
#include "StreamCopyWriter.h"

namespace editengine {

inline constexpr int32_t kOutTypeSrt = 15;

// Each clip's cues are kept when they overlap the clip; the clip begins where its stream-copy
// cut begins (the key picture at or before its start, when the source has pictures), so the
// text matches the media written from the same clips. A clip without a SubRip subtitle stream
// fails the output and nothing is left behind.
WriteResult WriteSubtitles(const OutputJob& job, const std::atomic<bool>& cancel);

} // namespace editengine
