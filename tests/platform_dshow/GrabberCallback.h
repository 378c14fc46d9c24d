#pragma once
// The reference counting and interface lookup every test's sample-grabber callback needs;
// a test overrides the callback it asked the grabber for.
#include "platform/dshow/BaseClasses.h"

class CGrabberCallback : public ISampleGrabberCB, public CRefCounted {
public:
    virtual ~CGrabberCallback() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
    HRESULT BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }
};
