#pragma once
// Base of the tests' engine callbacks, on the heap with a real count (make it with
// MakeCallback) or on the stack with the count overridden.
#include <atomic>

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
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT OnStart() override { return S_OK; }
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT, const WCHAR*) override { return S_OK; }

private:
    std::atomic<ULONG> m_refs {1};
};

template <class T>
ComPtr<T> MakeCallback()
{
    return ComPtr<T>::Attach(new T());
}
