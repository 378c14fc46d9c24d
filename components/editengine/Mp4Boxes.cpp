#include "Mp4Boxes.h"

#include <algorithm>
#include <cstring>

namespace editengine::mp4 {

namespace {

constexpr size_t kMaxBoxes = 1 << 16;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t Be64(const uint8_t* p) { return uint64_t(Be32(p)) << 32 | Be32(p + 4); }

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}
void Put64(std::vector<uint8_t>& out, uint64_t v)
{
    Put32(out, uint32_t(v >> 32));
    Put32(out, uint32_t(v));
}

bool IsContainer(uint32_t type)
{
    return type == Fourcc("moov") || type == Fourcc("trak") || type == Fourcc("mdia") || type == Fourcc("minf")
        || type == Fourcc("stbl");
}

// Version and flags, then a count of entries of entry bytes each: the entries' start, or null
// when the payload is too short for them.
const uint8_t* Entries(const Box* box, size_t entry, uint32_t* count, size_t skip = 0)
{
    if (!box || box->payload.size() < 8 + skip)
        return nullptr;
    *count = Be32(box->payload.data() + 4 + skip);
    if ((box->payload.size() - 8 - skip) / entry < *count)
        return nullptr;
    return box->payload.data() + 8 + skip;
}

} // namespace

QString FourccText(uint32_t type)
{
    QString s;
    for (int k = 24; k >= 0; k -= 8) {
        const char c = char((type >> k) & 0xFF);
        s += c >= 0x20 && c < 0x7F ? QChar::fromLatin1(c) : QChar(u'?');
    }
    return s;
}

bool ScanTopLevel(const ReadFn& read, int64_t size, const QString& path, std::vector<TopBox>& boxes, QString* why)
{
    boxes.clear();
    for (int64_t at = 0; at < size;) {
        uint8_t head[16];
        TopBox box;
        box.at = at;
        box.header = 8;
        if (size - at < 8 || !read(at, head, 8)) {
            *why = QStringLiteral("%1 has stray bytes at its end (byte %2)").arg(path).arg(at);
            return false;
        }
        box.type = Be32(head + 4);
        uint64_t length = Be32(head);
        if (length == 1) {
            if (size - at < 16 || !read(at + 8, head + 8, 8)) {
                *why = QStringLiteral("%1 is cut off in a box header at byte %2").arg(path).arg(at);
                return false;
            }
            box.header = 16;
            length = Be64(head + 8);
        } else if (length == 0) {
            length = uint64_t(size - at);
        }
        if (length < uint64_t(box.header) || length > uint64_t(size - at)) {
            *why = QStringLiteral("%1: the %2 box at byte %3 does not fit in the file (%4 bytes)")
                       .arg(path, FourccText(box.type)).arg(at).arg(length);
            return false;
        }
        box.size = int64_t(length);
        boxes.push_back(box);
        if (boxes.size() > kMaxBoxes) {
            *why = QStringLiteral("%1 holds too many top-level boxes").arg(path);
            return false;
        }
        at += box.size;
    }
    return true;
}

Box* Box::Child(uint32_t t)
{
    for (Box& b : children)
        if (b.type == t)
            return &b;
    return nullptr;
}

const Box* Box::Child(uint32_t t) const
{
    for (const Box& b : children)
        if (b.type == t)
            return &b;
    return nullptr;
}

bool ParseBox(uint32_t type, const uint8_t* payload, size_t size, Box& box, QString* why)
{
    box.type = type;
    box.container = IsContainer(type);
    if (!box.container) {
        box.payload.assign(payload, payload + size);
        return true;
    }
    for (size_t at = 0; at < size;) {
        if (size - at < 8) {
            *why = QStringLiteral("the %1 box ends inside a child's header").arg(FourccText(type));
            return false;
        }
        uint64_t length = Be32(payload + at);
        size_t header = 8;
        if (length == 1) {
            if (size - at < 16) {
                *why = QStringLiteral("the %1 box ends inside a child's header").arg(FourccText(type));
                return false;
            }
            length = Be64(payload + at + 8);
            header = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header || length > size - at) {
            *why = QStringLiteral("a child of the %1 box does not fit in it").arg(FourccText(type));
            return false;
        }
        Box child;
        if (!ParseBox(Be32(payload + at + 4), payload + at + header, size_t(length) - header, child, why))
            return false;
        box.children.push_back(std::move(child));
        at += size_t(length);
    }
    return true;
}

void Serialize(const Box& box, std::vector<uint8_t>& out)
{
    const size_t start = out.size();
    Put32(out, 0);
    Put32(out, box.type);
    if (box.container)
        for (const Box& c : box.children)
            Serialize(c, out);
    else
        out.insert(out.end(), box.payload.begin(), box.payload.end());
    const uint64_t length = out.size() - start;
    if (length <= 0xFFFFFFFFu) {
        const uint32_t l = uint32_t(length);
        for (int k = 0; k < 4; ++k)
            out[start + size_t(k)] = uint8_t(l >> (24 - 8 * k));
        return;
    }
    // Too large for 32 bits: a 64-bit size after the type.
    std::vector<uint8_t> large;
    Put32(large, 1);
    Put32(large, box.type);
    Put64(large, length + 8);
    out.insert(out.begin() + ptrdiff_t(start) + 8, large.begin() + 8, large.end());
    std::copy(large.begin(), large.begin() + 8, out.begin() + ptrdiff_t(start));
}

std::vector<uint32_t> ChunkTables::SamplesPerChunk() const
{
    std::vector<uint32_t> per(offsets.size(), 0);
    for (size_t r = 0; r < runs.size(); ++r) {
        const size_t first = runs[r].firstChunk - 1;
        const size_t last = r + 1 < runs.size() ? runs[r + 1].firstChunk - 1 : per.size();
        for (size_t c = first; c < last && c < per.size(); ++c)
            per[c] = runs[r].samples;
    }
    return per;
}

bool ReadChunkTables(const Box& stbl, ChunkTables& t, QString* why)
{
    t = ChunkTables();
    uint32_t count = 0;
    const Box* stsz = stbl.Child(Fourcc("stsz"));
    if (!stsz || stsz->payload.size() < 12) {
        *why = QStringLiteral("a track has no sample sizes");
        return false;
    }
    const uint32_t fixed = Be32(stsz->payload.data() + 4);
    count = Be32(stsz->payload.data() + 8);
    if (fixed != 0) {
        t.sizes.assign(count, fixed);
    } else {
        if ((stsz->payload.size() - 12) / 4 < count) {
            *why = QStringLiteral("a track's sample sizes are cut off");
            return false;
        }
        t.sizes.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            t.sizes[i] = Be32(stsz->payload.data() + 12 + 4 * size_t(i));
    }
    const uint8_t* e = Entries(stbl.Child(Fourcc("stsc")), 12, &count);
    if (!e) {
        *why = QStringLiteral("a track has no chunk table");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i, e += 12)
        t.runs.push_back(ChunkTables::Run {Be32(e), Be32(e + 4), Be32(e + 8)});
    if (const uint8_t* o = Entries(stbl.Child(Fourcc("stco")), 4, &count)) {
        for (uint32_t i = 0; i < count; ++i)
            t.offsets.push_back(Be32(o + 4 * size_t(i)));
    } else if (const uint8_t* o64 = Entries(stbl.Child(Fourcc("co64")), 8, &count)) {
        for (uint32_t i = 0; i < count; ++i)
            t.offsets.push_back(Be64(o64 + 8 * size_t(i)));
    } else {
        *why = QStringLiteral("a track has no chunk offsets");
        return false;
    }
    for (size_t r = 0; r < t.runs.size(); ++r)
        if (t.runs[r].firstChunk < 1 || (r > 0 && t.runs[r].firstChunk <= t.runs[r - 1].firstChunk)) {
            *why = QStringLiteral("a track's chunk table is out of order");
            return false;
        }
    uint64_t samples = 0;
    for (uint32_t n : t.SamplesPerChunk())
        samples += n;
    if (samples != t.sizes.size()) {
        *why = QStringLiteral("a track's chunks hold %1 samples, its sizes %2").arg(samples).arg(t.sizes.size());
        return false;
    }
    return true;
}

void WriteChunkTables(Box& stbl, const ChunkTables& t)
{
    Box stsc;
    stsc.type = Fourcc("stsc");
    Put32(stsc.payload, 0);
    Put32(stsc.payload, uint32_t(t.runs.size()));
    for (const ChunkTables::Run& r : t.runs) {
        Put32(stsc.payload, r.firstChunk);
        Put32(stsc.payload, r.samples);
        Put32(stsc.payload, r.description);
    }
    const bool wide = !t.offsets.empty() && *std::max_element(t.offsets.begin(), t.offsets.end()) > 0xFFFFFFFFu;
    Box chunks;
    chunks.type = wide ? Fourcc("co64") : Fourcc("stco");
    Put32(chunks.payload, 0);
    Put32(chunks.payload, uint32_t(t.offsets.size()));
    for (uint64_t o : t.offsets) {
        if (wide)
            Put64(chunks.payload, o);
        else
            Put32(chunks.payload, uint32_t(o));
    }
    // In place of the old tables, where they stood.
    bool placedRuns = false, placedChunks = false;
    std::vector<Box> kept;
    for (Box& b : stbl.children) {
        if (b.type == Fourcc("stsc")) {
            if (!placedRuns)
                kept.push_back(stsc);
            placedRuns = true;
        } else if (b.type == Fourcc("stco") || b.type == Fourcc("co64")) {
            if (!placedChunks)
                kept.push_back(chunks);
            placedChunks = true;
        } else {
            kept.push_back(std::move(b));
        }
    }
    if (!placedRuns)
        kept.push_back(stsc);
    if (!placedChunks)
        kept.push_back(chunks);
    stbl.children = std::move(kept);
}

uint32_t TrackId(const Box& trak)
{
    const Box* tkhd = trak.Child(Fourcc("tkhd"));
    if (!tkhd || tkhd->payload.size() < 4)
        return 0;
    const size_t at = tkhd->payload[0] == 1 ? 4 + 16 : 4 + 8;
    return tkhd->payload.size() >= at + 4 ? Be32(tkhd->payload.data() + at) : 0;
}

Box* SampleTables(Box& trak)
{
    Box* mdia = trak.Child(Fourcc("mdia"));
    Box* minf = mdia ? mdia->Child(Fourcc("minf")) : nullptr;
    return minf ? minf->Child(Fourcc("stbl")) : nullptr;
}

} // namespace editengine::mp4
