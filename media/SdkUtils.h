#pragma once
// Small wrappers of the platform's synchronisation objects and the error object that the
// graph wrappers and the player base carry.
#include <QString>
#include <condition_variable>
#include <mutex>

#include "platform/com/HResult.h"
#include "platform/com/WinTypes.h"

namespace SdkUtils {

// A critical section: recursive, entered through CW32AutoLock.
class CW32CritSec {
public:
    CW32CritSec() = default;
    virtual ~CW32CritSec() = default;
    CW32CritSec(const CW32CritSec&) = delete;
    CW32CritSec& operator=(const CW32CritSec&) = delete;
    void Lock() { m_cs.lock(); }
    void Unlock() { m_cs.unlock(); }

private:
    std::recursive_mutex m_cs;
};

class CW32AutoLock {
public:
    explicit CW32AutoLock(CW32CritSec& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CW32AutoLock() { m_cs.Unlock(); }
    CW32AutoLock(const CW32AutoLock&) = delete;
    CW32AutoLock& operator=(const CW32AutoLock&) = delete;

private:
    CW32CritSec& m_cs;
};

// An unnamed auto-reset event, created not signalled. A successful wait consumes the signal.
class CW32Event {
public:
    CW32Event() = default;
    CW32Event(const CW32Event&) = delete;
    CW32Event& operator=(const CW32Event&) = delete;

    void Set();
    void Reset();
    // Waits up to ms milliseconds (negative: until signalled); true when it was signalled.
    bool Wait(LONG ms);
    // True (and consumed) when signalled now.
    bool TryWait() { return Wait(0); }
    // Looks without consuming.
    bool IsSet();
    // Wakes Wait callers of any event that shares this hub; used by the player thread to wait
    // for "any command" with one time-out.
    void SetHub(std::condition_variable* hub, std::mutex* hubMutex);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled = false;  // m_mutex
    DWORD m_dwFlags = 0;       // kept for the record's shape; always 0
    std::condition_variable* m_pHub = nullptr;
    std::mutex* m_pHubMutex = nullptr;
};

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
