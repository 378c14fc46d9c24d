#pragma once
// Picture coding types read from the start of an MPEG-1/2 or MPEG-4 Part 2 packet, for
// streams whose container gives no presentation times to tell leading B-pictures apart.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace editengine {

enum class PictureType { Unknown, I, P, B };

bool CanReadPictureType(AVCodecID codec);
PictureType ReadPictureType(AVCodecID codec, const uint8_t* data, size_t size);

// Whether a picture a container flags as key is an intra picture, for codecs whose picture
// header says it (some containers without an index flag every picture); true when it cannot
// be told.
bool IsKeyPicture(AVCodecID codec, const uint8_t* data, size_t size);

} // namespace editengine
