#pragma once
// Animated GIF outputs (output type 18): the clips' pictures decoded and taken as the GIF page's
// mode says: a number of them spread evenly, a rate of its own, or every one at its own time.
#include <atomic>
#include <cstdint>

#include "EditJob.h"
#include "StreamCopyWriter.h"

namespace editengine {

inline constexpr int32_t kOutTypeGif = 18;

// The GIF page's values as the engine gets them (EEP_CommonSettings).
struct GifSettings {
    enum Mode : int32_t { Equidistant = 0, OverrideFps = 1, KeepFps = 2 };
    int32_t mode = KeepFps;
    int32_t fps = 0;        // OverrideFps: pictures per second of the kept time
    int32_t maxFrames = 0;  // Equidistant: the number of pictures spread over the kept time; else
                            // the most pictures taken, spread over it; 0 every picture
    int32_t delay = 0;      // Equidistant: how long each shows, hundredths of a second; 0 as in the source
};

// Writes the kept time of the job's clips as a looping animation; progress tells the share of
// the kept time written.
WriteResult WriteGif(const OutputJob& job, const GifSettings& settings, const std::atomic<bool>& cancel,
                     const ProgressFn& progress = {});

} // namespace editengine
