#pragma once
// The boxes of MP4 and QuickTime files as far as copying their media data needs them: the
// top-level layout, the index opened down to its sample tables, and the tables that say where
// each sample lies (sizes, chunks and chunk offsets).
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace editengine::mp4 {

constexpr uint32_t Fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}
QString FourccText(uint32_t type);

struct TopBox {
    uint32_t type = 0;
    int64_t at = 0;      // file position
    int64_t header = 0;  // 8, or 16 with a 64-bit size
    int64_t size = 0;    // header included
    int64_t PayloadAt() const { return at + header; }
    int64_t End() const { return at + size; }
};

// Reads n bytes at a position; false when the file has fewer.
using ReadFn = std::function<bool(int64_t at, uint8_t* out, size_t n)>;

// The top-level boxes of a file of size bytes; false with why where they do not tile it.
bool ScanTopLevel(const ReadFn& read, int64_t size, const QString& path, std::vector<TopBox>& boxes, QString* why);

// A box with its payload, or with its children where it only holds boxes (the path from the
// movie box down to the sample tables).
struct Box {
    uint32_t type = 0;
    bool container = false;
    std::vector<uint8_t> payload;
    std::vector<Box> children;

    Box* Child(uint32_t t);
    const Box* Child(uint32_t t) const;
};
bool ParseBox(uint32_t type, const uint8_t* payload, size_t size, Box& box, QString* why);
void Serialize(const Box& box, std::vector<uint8_t>& out);

// Where a track's samples lie: their sizes, the samples per chunk in runs, the chunk offsets.
struct ChunkTables {
    struct Run {
        uint32_t firstChunk = 1, samples = 0, description = 1;
    };
    std::vector<uint32_t> sizes;
    std::vector<Run> runs;
    std::vector<uint64_t> offsets;

    // The sample count of each chunk, expanded from the runs.
    std::vector<uint32_t> SamplesPerChunk() const;
};
bool ReadChunkTables(const Box& stbl, ChunkTables& tables, QString* why);
// Replaces the sample-to-chunk table and the chunk offsets (64-bit where an offset needs it).
void WriteChunkTables(Box& stbl, const ChunkTables& tables);

// The track's id from its header; 0 when there is none.
uint32_t TrackId(const Box& trak);
// The sample tables of a track; null when it has none.
Box* SampleTables(Box& trak);

} // namespace editengine::mp4
