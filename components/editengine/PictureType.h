#pragma once
// Picture coding types read from the start of an MPEG-1/2 or MPEG-4 Part 2 packet, for
// streams whose container gives no presentation times to tell leading B-pictures apart.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavcodec/codec_par.h>
#include <libavcodec/packet.h>
}

namespace editengine {

enum class PictureType { Unknown, I, P, B };

bool CanReadPictureType(AVCodecID codec);
PictureType ReadPictureType(AVCodecID codec, const uint8_t* data, size_t size);

// Whether a picture a container flags as key is an intra picture, for codecs whose picture
// header says it (some containers without an index flag every picture); true when it cannot
// be told. H.264 whose units carry their length in lengthSize bytes in front instead of start
// codes (as MP4 and Matroska keep them) names it.
bool IsKeyPicture(AVCodecID codec, const uint8_t* data, size_t size, int lengthSize = 0);
// Whether an H.264 picture stored as units with lengthSize-byte length prefixes is an IDR
// picture (its first slice says).
bool IsIdrPicture(const uint8_t* data, size_t size, int lengthSize);
// Bytes in front of each H.264 or HEVC unit where the stream's setup is kept out of band (avcC,
// hvcC), else 0.
int UnitLengthSize(const AVCodecParameters* par);
// A packet the container flags as key whose picture is intra, read the way its stream stores it.
bool IsKeyPacket(const AVPacket* pkt, const AVCodecParameters* par);

// The low-delay flag of the first MPEG-4 Part 2 video object layer header in the bytes: 1 or 0
// where the header states it, -1 where there is no header or it leaves the flag out. It tells
// a decoder whether pictures leave it at once or one anchor later.
int Mpeg4LowDelay(const uint8_t* data, size_t size);
// Sets the flag in every such header that states it.
void SetMpeg4LowDelay(uint8_t* data, size_t size, bool lowDelay);

} // namespace editengine
