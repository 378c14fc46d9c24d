/*
 * Declares the string functions and a wrapper that frees its string on destruction. Get lends the
 * pointer while the wrapper keeps ownership; Detach hands it over, and the caller must then free
 * it.
 */
#pragma once
#include <QString>

#include "WinTypes.h"

// A length-prefixed UTF-16 string owned by whoever receives it, freed with SysFreeString.
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

BSTR BStrFromQString(const QString& text);
QString QStringFromBStr(BSTR text);

// Owns one BSTR.
class CBStr {
public:
    CBStr() = default;
    explicit CBStr(const QString& text) : m_str(BStrFromQString(text)) {}
    CBStr(const CBStr& o) : m_str(o.m_str ? SysAllocStringLen(o.m_str, SysStringLen(o.m_str)) : nullptr) {}
    CBStr(CBStr&& o) noexcept : m_str(o.m_str) { o.m_str = nullptr; }
    // The parameter is already a copy or a moved-in string, so a swap is enough, even for
    // self-assignment; its destructor frees the old string.
    CBStr& operator=(CBStr o) noexcept
    {
        std::swap(m_str, o.m_str);
        return *this;
    }
    ~CBStr() { SysFreeString(m_str); }

    BSTR Get() const { return m_str; }
    BSTR Detach()
    {
        BSTR s = m_str;
        m_str = nullptr;
        return s;
    }
    QString ToQString() const { return QStringFromBStr(m_str); }

private:
    BSTR m_str = nullptr;
};
