#pragma once
// Small wrappers of the platform's synchronisation objects and the error object that the
// graph wrappers and the player base carry.
#include <QString>

#include "platform/com/HResult.h"
#include "platform/com/Sync.h"
#include "platform/com/WinTypes.h"

namespace SdkUtils {

// The platform's critical section and event under the names this library's callers use.
// Nothing here enters one twice on a thread (the player's handlers and the graph's pointers).
using CW32CritSec = CPlainCritSec;
using CW32AutoLock = CAutoLock<CW32CritSec>;
using CW32Event = CEvent;

// The error object: a constant text (not owned) and an HRESULT.
class CExc {
public:
    CExc() = default;
    CExc(const char16_t* text, HRESULT hr) : m_pText(text), m_hr(hr) {}
    CExc(const CExc& o) : m_pText(o.GetText()), m_hr(o.GetHr()) {}
    CExc& operator=(const CExc& o)
    {
        Set(o.GetText(), o.GetHr());
        return *this;
    }
    virtual ~CExc() = default;

    virtual void Set(const char16_t* text, HRESULT hr)
    {
        m_pText = text;
        m_hr = hr;
    }
    virtual void Clear()
    {
        m_pText = nullptr;
        m_hr = S_OK;
    }
    virtual const char16_t* GetText() const { return m_pText; }
    virtual HRESULT GetHr() const { return m_hr; }
    // Writes the error for a person into the log (there is no owner window to show it in).
    virtual void ShowMessage() const;
    // "%s\n(%s hr = 0x%x)\n" with a known text for hr, else the error's text alone; never writes
    // more than size characters (terminator included), cutting the text to fit. False when the
    // buffer is smaller than 8 (with a text for hr) or 4 characters.
    virtual bool Format(char16_t* buffer, int size) const;

private:
    const char16_t* m_pText = nullptr;
    HRESULT m_hr = E_FAIL;
};

// The text known for an HRESULT of the media graph, or an empty text.
QString SystemTextForHr(HRESULT hr);

} // namespace SdkUtils
