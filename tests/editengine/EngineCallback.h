/*
 * Gives tests a reference-counted callback object whose notifications succeed without doing
 * anything, plus a variant that collects error texts and lets the test thread block until the run
 * stops. The callback methods and the waiting thread share state under one mutex, and the stop
 * notification wakes the waiter.
 */
#pragma once
// Base of the tests' engine callbacks, on the heap with a real count (make it with
// MakeCallback) or on the stack with the count overridden.
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "components/editengine/EditEngineInterfaces.h"

class CTestCallback : public ITrimmerObjControlCB {
public:
    virtual ~CTestCallback() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ITrimmerObjControlCB) {
            AddRef();
            *ppv = static_cast<ITrimmerObjControlCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // Kept in a local because m_refs is gone after delete this.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT OnStart() override { return S_OK; }
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT, const WCHAR*) override { return S_OK; }

private:
    // Starts at 1 for the creator; MakeCallback attaches that reference without adding another.
    std::atomic<ULONG> m_refs {1};
};

template <class T>
ComPtr<T> MakeCallback()
{
    return ComPtr<T>::Attach(new T());
}

// Records the run; waits for its end.
class CRunWaiter : public CTestCallback {
public:
    HRESULT OnStart() override { return S_OK; }
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT code, const WCHAR* text) override
    {
        std::lock_guard lock(m_mutex);
        // The code is padded to eight hex digits' width, so E_FAIL gives "80004005 " and then the
        // text.
        errors << QStringLiteral("%1 %2").arg(uint32_t(code), 8, 16).arg(QString::fromUtf16(text));
        return S_OK;
    }
    HRESULT OnStop() override
    {
        std::lock_guard lock(m_mutex);
        stopped = true;
        m_cv.notify_all();
        return S_OK;
    }
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a stop that came before the wait, and spurious wakeups; false means
        // 120 s passed without one.
        return m_cv.wait_for(lock, std::chrono::seconds(120), [&] { return stopped; });
    }
    QStringList errors;
    // Never reset, so use a new object for each run.
    bool stopped = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};
