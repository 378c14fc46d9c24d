#pragma once
// Reading and writing ISO media boxes (MP4, MOV) as far as the copy path needs them: the file's
// top-level layout, and a box tree in which the sample tables can be read and replaced.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace editengine {

constexpr uint32_t BoxType(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// A top-level box of a file: where it starts, where its payload starts and where it ends.
struct BoxPlace {
    uint32_t type = 0;
    int64_t at = 0, payload = 0, end = 0;
};
// The top-level boxes of a file of size bytes read through read(at, buf, n) (bytes read). False
// when a box header is cut off or its size does not fit the file.
template <typename Read>
bool ListTopBoxes(int64_t size, Read read, std::vector<BoxPlace>* boxes)
{
    for (int64_t at = 0; at < size;) {
        uint8_t h[16];
        if (size - at < 8 || read(at, h, 8) != 8)
            return false;
        BoxPlace b;
        b.at = at;
        b.type = uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | h[7];
        uint64_t length = uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
        b.payload = at + 8;
        if (length == 1) {
            if (size - at < 16 || read(at + 8, h + 8, 8) != 8)
                return false;
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = length << 8 | h[i];
            b.payload = at + 16;
        } else if (length == 0) {
            length = uint64_t(size - at);  // up to the end of the file
        }
        if (length < uint64_t(b.payload - at) || length > uint64_t(size - at))
            return false;
        b.end = at + int64_t(length);
        boxes->push_back(b);
        at = b.end;
    }
    return true;
}

// A box held in memory: a container's children, or a leaf's payload as it is.
struct Box {
    uint32_t type = 0;
    std::vector<uint8_t> payload;
    std::vector<Box> children;
    bool container = false;

    Box* Child(uint32_t t);
    std::vector<Box*> Children(uint32_t t);
};

// Parses the boxes in data[0, size); the types in containers are parsed into children. False on
// a box that does not fit.
bool ParseBoxes(const uint8_t* data, size_t size, const std::vector<uint32_t>& containers, std::vector<Box>* out);
void WriteBox(const Box& box, std::vector<uint8_t>* out);

// Big-endian fields.
inline uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline uint64_t Be64(const uint8_t* p) { return uint64_t(Be32(p)) << 32 | Be32(p + 4); }
void PutBe32(std::vector<uint8_t>* out, uint32_t v);
void PutBe64(std::vector<uint8_t>* out, uint64_t v);

// A track's chunks as its sample tables give them.
struct ChunkEntry {
    uint32_t firstChunk, samplesPerChunk, descriptionIndex;
};
struct SampleTable {
    std::vector<uint32_t> sizes;         // per sample
    std::vector<uint64_t> offsets;       // per sample, in the file
    std::vector<uint32_t> descriptions;  // per sample, its sample description (from 1)
};
// Reads sizes (stsz), chunks (stsc) and chunk offsets (stco, co64) of a stbl box. False where
// they disagree or are missing.
bool ReadSampleTable(Box& stbl, SampleTable* table);
// Replaces stsc and stco/co64 of stbl with chunks of samples that lie back to back at the
// offsets given (co64 only where an offset needs it).
void WriteChunks(Box& stbl, const SampleTable& table);

} // namespace editengine
