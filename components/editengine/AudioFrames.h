#pragma once
// The frames of the sound codecs whose frames say their own length (AAC in ADTS, MPEG audio,
// AC-3, E-AC-3 and the DTS core), read from their headers alone, so that a unit of several
// frames can be taken apart where no demultiplexer runs.
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace editengine {

struct AudioFrame {
    size_t offset = 0;  // in the bytes given
    size_t size = 0;
    int64_t duration = 0;  // 90 kHz
};

// Whether frames of this codec can be told apart by their headers.
bool HasSelfDelimitingFrames(AVCodecID codec);

// The size and duration of a frame whose header starts at data; size 0 when none does.
AudioFrame ReadAudioFrame(AVCodecID codec, const uint8_t* data, size_t size);

// The whole frames of data, from the first header that the next frame's header confirms (a
// stream taken up mid-frame starts with the rest of one); a damaged stretch is skipped to the
// next confirmed header. A frame cut off by the end of data is left out.
std::vector<AudioFrame> SplitAudioFrames(AVCodecID codec, const uint8_t* data, size_t size);

// The time of each frame of units laid back to back (each unit with .at, where its bytes begin,
// and .pts, none when it has no time): a unit's time is that of the first frame that begins in
// it, and the frames after it follow on by their durations.
template <typename Unit>
std::vector<int64_t> TimeFramesOfUnits(const std::vector<AudioFrame>& frames, const std::vector<Unit>& units, int64_t none)
{
    std::vector<int64_t> times;
    times.reserve(frames.size());
    size_t unit = 0;
    std::vector<bool> taken(units.size(), false);
    int64_t next = none;
    for (const AudioFrame& f : frames) {
        while (unit + 1 < units.size() && units[unit + 1].at <= f.offset)
            ++unit;
        int64_t t = next;
        if (!units.empty() && !taken[unit] && units[unit].pts != none) {
            t = units[unit].pts;
            taken[unit] = true;
        }
        times.push_back(t);
        next = t == none ? none : t + f.duration;
    }
    return times;
}

} // namespace editengine
