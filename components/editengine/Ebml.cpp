/*
 * Converts between EBML bytes in memory and element headers, numbers and payloads. For reading,
 * ParseHeader takes the ID and leaves the size to ReadVint, and CChildren::Next repeats that over
 * a parent's bytes, stepping from one End() to the next. For writing, each CWriter call appends to
 * one buffer, so calls follow file order and a master's body is built before its header.
 */
#include "Ebml.h"

#include <cstring>

namespace editengine::ebml {

namespace {

// Bytes of an ID or size, told by its first byte's leading zeros.
int LengthOf(uint8_t first, int most)
{
    for (int n = 1; n <= most; ++n)
        if (first & (0x80 >> (n - 1)))
            return n;
    return 0;
}

} // namespace

uint64_t ReadVint(const uint8_t* p, size_t n, int* length)
{
    *length = 0;
    if (n == 0)
        return 0;
    const int len = LengthOf(p[0], 8);
    if (len == 0 || size_t(len) > n)
        return 0;
    // Drops the length marker: 0x40 0x02 has length 2, the mask 0x3F leaves 0, and the result is
    // 2.
    uint64_t v = p[0] & (0xFF >> len);
    for (int i = 1; i < len; ++i)
        v = (v << 8) | p[i];
    *length = len;
    return v;
}

bool ParseHeader(const uint8_t* p, size_t n, int64_t pos, Element& e)
{
    if (n == 0)
        return false;
    const int idLen = LengthOf(p[0], 4);
    // Equality fails too, as at least one size byte must follow the ID.
    if (idLen == 0 || size_t(idLen) >= n)
        return false;
    uint32_t id = 0;
    for (int i = 0; i < idLen; ++i)
        id = (id << 8) | p[i];
    int sizeLen = 0;
    const uint64_t size = ReadVint(p + idLen, n - size_t(idLen), &sizeLen);
    if (sizeLen == 0)
        return false;
    // A size with every value bit set means unknown: the single byte 0xFF reads as 127, which is
    // (1 << 7) - 1.
    const uint64_t allOnes = (uint64_t(1) << (7 * sizeLen)) - 1;
    e.id = id;
    e.pos = pos;
    e.headerSize = idLen + sizeLen;
    if (size == allOnes)
        e.size = kUnknownSize;
    else if (size > (uint64_t(1) << 56))
        return false;
    else
        e.size = int64_t(size);
    return true;
}

uint64_t ReadUint(const uint8_t* p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n && i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

double ReadFloat(const uint8_t* p, size_t n)
{
    if (n == 4) {
        const uint32_t bits = uint32_t(ReadUint(p, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    if (n == 8) {
        const uint64_t bits = ReadUint(p, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    return 0;
}

bool CChildren::Next(Element& e)
{
    if (m_at >= m_to)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(m_bytes.constData());
    // An unknown size gives no End() to step to, so it counts as damage here; it is tested before
    // End() is used.
    if (!ParseHeader(p + m_at, size_t(m_to - m_at), m_at, e) || e.size == kUnknownSize || e.End() > m_to) {
        m_damaged = true;
        return false;
    }
    m_at = e.End();
    return true;
}

void CWriter::Id(uint32_t id)
{
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t b = uint8_t(id >> shift);
        // Skips leading zero bytes only; zeros after the first written byte stay.
        if (b || started) {
            m_bytes += char(b);
            started = true;
        }
    }
}

void CWriter::Size(uint64_t size, int width)
{
    if (width == 0) {
        width = 1;
        // Stops short of all ones, which would read back as unknown: 126 takes one byte, 127 takes
        // two.
        while (width < 8 && size >= (uint64_t(1) << (7 * width)) - 1)
            ++width;
    }
    const uint64_t marked = size | (uint64_t(1) << (7 * width));
    for (int i = width - 1; i >= 0; --i)
        m_bytes += char(uint8_t(marked >> (8 * i)));
}

void CWriter::Uint(uint32_t id, uint64_t value, int width)
{
    int n = width > 0 ? width : 1;
    // Zero still takes one byte, 256 takes two.
    while (width == 0 && n < 8 && (value >> (8 * n)) != 0)
        ++n;
    Id(id);
    Size(uint64_t(n));
    for (int i = n - 1; i >= 0; --i)
        m_bytes += char(uint8_t(value >> (8 * i)));
}

void CWriter::Float(uint32_t id, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Id(id);
    Size(8);
    for (int i = 7; i >= 0; --i)
        m_bytes += char(uint8_t(bits >> (8 * i)));
}

void CWriter::Binary(uint32_t id, const QByteArray& bytes)
{
    Id(id);
    Size(uint64_t(bytes.size()));
    m_bytes += bytes;
}

} // namespace editengine::ebml
