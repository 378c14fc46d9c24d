/*
 * Holds a 128-bit identifier with the equality, ordering and hash that let it be a key in ordered
 * and hashed containers. Ordering and hashing read the raw 16 bytes, which agrees with the
 * field-by-field equality only because the struct has no padding.
 */
#pragma once
#include <QString>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include "WinTypes.h"

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
    // A consistent order for containers, not a numeric one: on a little-endian machine Data1 0x100
    // sorts before 1, because its first byte is 0.
    friend bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

inline constexpr GUID GUID_NULL {};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; braces optional, hex case-insensitive.
std::optional<GUID> GuidFromString(std::string_view text);
std::optional<GUID> GuidFromString(const QString& text);
// Formats with braces and upper-case hex, as the registry and the files write it.
QString GuidToString(const GUID& guid);
std::string GuidToStdString(const GUID& guid);
bool IsEqualGUID(const GUID& a, const GUID& b);

template <>
struct std::hash<GUID> {
    size_t operator()(const GUID& g) const noexcept
    {
        uint64_t a, b;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        // Without the multiplication, every GUID with two equal halves would hash alike.
        return std::hash<uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};
