/*
 * Allocates, measures and frees length-prefixed strings and converts them to and from QString. The
 * length of an existing string comes from its prefix, so embedded zeros survive conversion. Only
 * pointers allocated here may be measured or freed here, because both step back to that prefix.
 */
#include "BStr.h"

#include <cstdlib>
#include <cstring>

// Layout: 4-byte byte length, then the characters, then a terminating zero; the BSTR points at
// the first character, as callers that read it as a plain string expect.
namespace {
constexpr size_t kPrefix = sizeof(uint32_t);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    const size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    // Three characters take 4 + 6 + 2 = 12 bytes, with 6 stored as the length; the terminator is
    // not counted.
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t byteLen = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byteLen, kPrefix);
    auto* chars = reinterpret_cast<OLECHAR*>(block + kPrefix);
    // Null text reserves a zero-filled string of the given length.
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = 0;
    return chars;
}

// Stops at the first zero character; empty text still gets an allocation, unlike null.
BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    UINT n = 0;
    while (text[n])
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<char*>(text) - kPrefix);
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t byteLen = 0;
    std::memcpy(&byteLen, reinterpret_cast<char*>(text) - kPrefix, kPrefix);
    return byteLen;
}

UINT SysStringLen(BSTR text)
{
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

BSTR BStrFromQString(const QString& text)
{
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), static_cast<UINT>(text.size()));
}

QString QStringFromBStr(BSTR text)
{
    if (!text)
        return {};
    return QString::fromUtf16(text, static_cast<qsizetype>(SysStringLen(text)));
}
