/*
 * Turns ISO media boxes into an in-memory tree and back, and converts a track's sample tables
 * between their packed form and flat per-sample lists. ParseBoxes builds the tree that WriteBox
 * serialises again. In between, ReadSampleTable expands the chunk tables of a stbl into one offset
 * per sample, and WriteChunks packs such a list into new chunk tables. A caller can thus move
 * samples by changing offsets without dealing with chunks.
 */
#include "Mp4Boxes.h"

#include <algorithm>

namespace editengine {

// Looks at direct children only and returns the first match. The pointer goes into the children
// vector, so adding or removing children invalidates it.
Box* Box::Child(uint32_t t)
{
    for (Box& c : children)
        if (c.type == t)
            return &c;
    return nullptr;
}

std::vector<Box*> Box::Children(uint32_t t)
{
    std::vector<Box*> found;
    for (Box& c : children)
        if (c.type == t)
            found.push_back(&c);
    return found;
}

// Appends to out without clearing it, so a failure can leave the boxes parsed so far. Positions in
// each BoxPlace are relative to data, which lets the recursion pass a container's payload as a
// buffer of its own.
bool ParseBoxes(const uint8_t* data, size_t size, const std::vector<uint32_t>& containers, std::vector<Box>* out)
{
    std::vector<BoxPlace> places;
    // Needs no bounds check: ListTopBoxes compares what is left with the header size before each
    // read.
    auto read = [&](int64_t at, uint8_t* buf, int64_t n) {
        std::copy(data + at, data + at + n, buf);
        return n;
    };
    if (!ListTopBoxes(int64_t(size), read, &places))
        return false;
    for (const BoxPlace& p : places) {
        Box b;
        b.type = p.type;
        b.container = std::find(containers.begin(), containers.end(), p.type) != containers.end();
        if (b.container) {
            if (!ParseBoxes(data + p.payload, size_t(p.end - p.payload), containers, &b.children))
                return false;
        } else {
            b.payload.assign(data + p.payload, data + p.end);
        }
        out->push_back(std::move(b));
    }
    return true;
}

void PutBe32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out->push_back(uint8_t(v >> s));
}

void PutBe64(std::vector<uint8_t>* out, uint64_t v)
{
    PutBe32(out, uint32_t(v >> 32));
    PutBe32(out, uint32_t(v));
}

void WriteBox(const Box& box, std::vector<uint8_t>* out)
{
    const size_t at = out->size();
    // Placeholder for the size, known only once the content is written. It is filled in through
    // the index at, since growing the vector may move its bytes.
    PutBe32(out, 0);
    PutBe32(out, box.type);
    if (box.container)
        for (const Box& c : box.children)
            WriteBox(c, out);
    else
        out->insert(out->end(), box.payload.begin(), box.payload.end());
    const uint32_t size = uint32_t(out->size() - at);
    for (int i = 0; i < 4; ++i)
        (*out)[at + size_t(i)] = uint8_t(size >> (24 - 8 * i));
}

bool ReadSampleTable(Box& stbl, SampleTable* table)
{
    const Box* stsz = stbl.Child(BoxType("stsz"));
    const Box* stsc = stbl.Child(BoxType("stsc"));
    const Box* stco = stbl.Child(BoxType("stco"));
    const Box* co64 = stbl.Child(BoxType("co64"));
    // The two negations are equal when both offset tables are present or both are missing; exactly
    // one is required.
    if (!stsz || !stsc || (!stco == !co64) || stsz->payload.size() < 12 || stsc->payload.size() < 8)
        return false;
    const uint8_t* z = stsz->payload.data();
    const uint32_t fixed = Be32(z + 4), count = Be32(z + 8);
    // A nonzero fixed size applies to all samples and no per-sample list follows, so only a zero
    // one needs the longer payload.
    if (fixed == 0 && stsz->payload.size() < 12 + size_t(count) * 4)
        return false;
    table->sizes.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        table->sizes[i] = fixed ? fixed : Be32(z + 12 + 4 * size_t(i));

    const Box* co = stco ? stco : co64;
    const size_t width = stco ? 4 : 8;
    if (co->payload.size() < 8)
        return false;
    const uint32_t chunks = Be32(co->payload.data() + 4);
    if (co->payload.size() < 8 + size_t(chunks) * width)
        return false;
    std::vector<uint64_t> chunkAt(chunks);
    for (uint32_t i = 0; i < chunks; ++i) {
        const uint8_t* p = co->payload.data() + 8 + width * i;
        chunkAt[i] = stco ? Be32(p) : Be64(p);
    }
    const uint32_t entries = Be32(stsc->payload.data() + 4);
    if (stsc->payload.size() < 8 + size_t(entries) * 12)
        return false;
    std::vector<ChunkEntry> runs(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* p = stsc->payload.data() + 8 + 12 * size_t(i);
        runs[i] = ChunkEntry {Be32(p), Be32(p + 4), Be32(p + 8)};
        // Chunk numbers start at 1 and must rise strictly, because each run ends just before the
        // next one's first chunk.
        if (runs[i].firstChunk == 0 || (i > 0 && runs[i].firstChunk <= runs[i - 1].firstChunk))
            return false;
    }
    table->offsets.clear();
    table->descriptions.clear();
    size_t sample = 0;
    for (uint32_t r = 0; r < entries; ++r) {
        // With runs starting at chunks 1 and 3 and five chunks in all, the first run covers 1 to 2
        // and the last 3 to 5.
        const uint32_t last = r + 1 < entries ? runs[r + 1].firstChunk - 1 : chunks;
        for (uint32_t c = runs[r].firstChunk; c <= last && c <= chunks; ++c) {
            uint64_t at = chunkAt[c - 1];
            for (uint32_t k = 0; k < runs[r].samplesPerChunk; ++k, ++sample) {
                if (sample >= count)
                    return false;
                table->offsets.push_back(at);
                table->descriptions.push_back(runs[r].descriptionIndex);
                at += table->sizes[sample];
            }
        }
    }
    // Too many samples fail inside the loop, too few here.
    return sample == count;
}

void WriteChunks(Box& stbl, const SampleTable& table)
{
    std::vector<uint64_t> chunkAt;
    std::vector<ChunkEntry> runs;
    std::vector<uint32_t> perChunk, descOf;
    for (size_t i = 0; i < table.sizes.size(); ++i) {
        // Offsets 100, 110, 200 with sizes 10, 20, 5 and one description give two chunks: two
        // samples at 100, one at 200.
        const bool follows = i > 0 && table.offsets[i - 1] + table.sizes[i - 1] == table.offsets[i]
                          && table.descriptions[i - 1] == table.descriptions[i];
        if (!follows) {
            chunkAt.push_back(table.offsets[i]);
            perChunk.push_back(0);
            descOf.push_back(table.descriptions[i]);
        }
        ++perChunk.back();
    }
    // An entry is written only where the count or description changes: chunks of 2, 2 and 1
    // samples give entries at chunks 1 and 3.
    for (size_t c = 0; c < chunkAt.size(); ++c)
        if (runs.empty() || runs.back().samplesPerChunk != perChunk[c] || runs.back().descriptionIndex != descOf[c])
            runs.push_back(ChunkEntry {uint32_t(c + 1), perChunk[c], descOf[c]});

    Box stsc;
    stsc.type = BoxType("stsc");
    PutBe32(&stsc.payload, 0);
    PutBe32(&stsc.payload, uint32_t(runs.size()));
    for (const ChunkEntry& r : runs) {
        PutBe32(&stsc.payload, r.firstChunk);
        PutBe32(&stsc.payload, r.samplesPerChunk);
        PutBe32(&stsc.payload, r.descriptionIndex);
    }
    const bool wide = !chunkAt.empty() && *std::max_element(chunkAt.begin(), chunkAt.end()) > UINT32_MAX;
    Box co;
    co.type = wide ? BoxType("co64") : BoxType("stco");
    PutBe32(&co.payload, 0);
    PutBe32(&co.payload, uint32_t(chunkAt.size()));
    for (uint64_t at : chunkAt) {
        if (wide)
            PutBe64(&co.payload, at);
        else
            PutBe32(&co.payload, uint32_t(at));
    }
    // Replaced in place, keeping the order of the children. The new tables may differ in length
    // from the old, so the size of stbl can change.
    for (Box& b : stbl.children) {
        if (b.type == BoxType("stsc"))
            b = stsc;
        else if (b.type == BoxType("stco") || b.type == BoxType("co64"))
            b = co;
    }
}

} // namespace editengine
