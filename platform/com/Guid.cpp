/*
 * Converts GUIDs to and from text. Parsing strips optional braces, checks the length and the four
 * hyphens, then reads the hex fields at fixed positions; a failure at any step yields nullopt. The
 * QString overload trims outer whitespace first, which the string_view one does not accept.
 */
#include "Guid.h"

#include <cstdio>

namespace {

// Returns -1 for a non-digit, as 0 is a valid digit value.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Does no bounds check, so the caller must have checked the length. Each digit shifts the value
// four bits: 1F gives 1 * 16 + 15 = 31.
bool ReadHex(std::string_view s, size_t pos, size_t digits, uint64_t& out)
{
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int v = HexValue(s[pos + i]);
        if (v < 0)
            return false;
        out = (out << 4) | static_cast<uint64_t>(v);
    }
    return true;
}

} // namespace

std::optional<GUID> GuidFromString(std::string_view s)
{
    if (s.size() == 38) {
        if (s.front() != '{' || s.back() != '}')
            return std::nullopt;
        s = s.substr(1, 36);
    }
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return std::nullopt;
    GUID g;
    uint64_t v = 0;
    if (!ReadHex(s, 0, 8, v)) return std::nullopt;
    g.Data1 = static_cast<uint32_t>(v);
    if (!ReadHex(s, 9, 4, v)) return std::nullopt;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(s, 14, 4, v)) return std::nullopt;
    g.Data3 = static_cast<uint16_t>(v);
    // Offsets of the last eight bytes' digit pairs once the braces are gone; the jump from 21 to
    // 24 steps over the hyphen at 23.
    static constexpr size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(s, kBytePos[i], 2, v)) return std::nullopt;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    return g;
}

std::optional<GUID> GuidFromString(const QString& text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    return GuidFromString(std::string_view(latin.constData(), static_cast<size_t>(latin.size())));
}

std::string GuidToStdString(const GUID& g)
{
    // The 38 characters and the terminator need 39 bytes.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
        g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
        g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

QString GuidToString(const GUID& g)
{
    return QString::fromLatin1(GuidToStdString(g));
}

bool IsEqualGUID(const GUID& a, const GUID& b)
{
    return a == b;
}
