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

} // namespace editengine
