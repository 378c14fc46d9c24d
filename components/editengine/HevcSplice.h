#pragma once
// The joins between re-encoded and copied HEVC pictures. The encoder numbers its parameter sets
// as the source does (x265 has no choice of numbers), so each stretch must bring the sets its
// pictures are decoded with: the encoder's pictures carry theirs in-band, a copied key picture
// after them gets the source's in front unless it carries them itself, and each re-encoded
// stretch ends its sequence so that the copied key picture after it starts a new one, as at the
// beginning of a file (its leading pictures are never copied after re-encoded ones).
#include <QByteArray>
#include <cstddef>
#include <cstdint>

struct AVCodecParameters;

namespace editengine {

// Whether the picture (start codes, or units with lengthSize bytes of length in front) carries
// a sequence parameter set.
bool HevcCarriesParameterSets(const uint8_t* data, size_t size, int lengthSize);

// The stream's video, sequence and picture parameter sets from its setup (hvcC or start codes),
// framed as the pictures are; empty when the setup holds none.
QByteArray HevcParameterSets(const AVCodecParameters* par, int lengthSize);

// An end-of-sequence unit, framed as the pictures are.
QByteArray HevcEndOfSequence(int lengthSize);

} // namespace editengine
