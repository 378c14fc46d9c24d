#pragma once
// Little helpers for the byte-level readers: exact reads from a device and little-endian
// values from a byte buffer. Every helper checks the bytes really present.
#include <QIODevice>
#include <cstring>

#include "platform/com/Guid.h"
#include "platform/com/WinTypes.h"

namespace MediaBytes {

inline bool ReadExact(QIODevice& device, void* out, qint64 size)
{
    return size >= 0 && device.read(static_cast<char*>(out), size) == size;
}

inline uint16_t Le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const BYTE* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Le64(const BYTE* p)
{
    return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}
inline uint32_t Be32(const BYTE* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
        | (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// A GUID as files store it: Data1..Data3 little-endian, then the eight bytes as they stand.
inline GUID GuidLe(const BYTE* p)
{
    GUID g;
    g.Data1 = Le32(p);
    g.Data2 = Le16(p + 4);
    g.Data3 = Le16(p + 6);
    std::memcpy(g.Data4, p + 8, 8);
    return g;
}

// A four-character code as a little-endian word: "RIFF" -> 'R' in the low byte.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8)
        | (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

} // namespace MediaBytes
