#pragma once
// Animated GIF outputs (output type 18): the clips' pictures decoded, thinned to the chosen
// rate, cut at the chosen count and written with the chosen delay.
#include <atomic>
#include <cstdint>

#include "EditJob.h"
#include "StreamCopyWriter.h"

namespace editengine {

inline constexpr int32_t kOutTypeGif = 18;

struct GifSettings {
    int32_t mode = 0;       // kept for the record; every mode writes a looping animation
    int32_t fps = 0;        // pictures per second taken from the source, 0 all
    int32_t maxFrames = 0;  // 0 no limit
    int32_t delay = 0;      // milliseconds between pictures, 0 from the rate
};

WriteResult WriteGif(const OutputJob& job, const GifSettings& settings, const std::atomic<bool>& cancel);

} // namespace editengine
