#pragma once
// The program's own renderer for analysis graphs: ends a stream and hands every sample it
// receives to a sample-grabber callback, with a list of media types it accepts, a one-shot mode
// and an end-of-stream notification.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/BaseClasses.h"

inline constexpr CLSID CLSID_CustomDmp = MakeGuid("{5CD3A533-8A14-48BF-AE97-B1CD14EC0924}");
inline constexpr IID IID_ISampleGrabberAdv = MakeGuid("{2AE6E88C-3490-46BE-8A5D-1E9F6DD9053F}");

// The object told of the end of the stream: its first method after IUnknown's.
struct IDumpEndOfStream : IUnknown {
    virtual HRESULT EndOfStream() = 0;
};

struct ISampleGrabberAdv : IUnknown {
    virtual HRESULT SetAcceptedMediaTypes(AM_MEDIA_TYPE** ppTypes, int count) = 0;
    virtual HRESULT SetEndOfStreamNotify(IDumpEndOfStream* pNotify) = 0;
};

namespace DShowUtilsLib {

class CCustomDumpInputPin;

class CCustomDmp final : public CBaseFilter, public ISampleGrabber, public ISampleGrabberAdv {
public:
    // Holds one reference for its creator. *phr: S_OK, or E_OUTOFMEMORY without a pin.
    CCustomDmp(IUnknown* pOuter, HRESULT* phr);
    ~CCustomDmp() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT GetClassID(CLSID* pClsID) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    HRESULT Stop() override;
    HRESULT Pause() override;

    // ISampleGrabber
    HRESULT SetOneShot(BOOL OneShot) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT SetBufferSamples(BOOL) override { return E_NOTIMPL; }
    HRESULT GetCurrentBuffer(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetCurrentSample(IMediaSample**) override { return E_NOTIMPL; }
    HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) override;

    // ISampleGrabberAdv
    HRESULT SetAcceptedMediaTypes(AM_MEDIA_TYPE** ppTypes, int count) override;
    HRESULT SetEndOfStreamNotify(IDumpEndOfStream* pNotify) override;

    // The pin's type check and sample handling.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt);
    HRESULT Receive(IMediaSample* pSample);
    HRESULT EndOfStream();
    void EndFlush();

private:
    CCritSec m_filterLock;  // guards everything below
    std::unique_ptr<CCustomDumpInputPin> m_pInputPin;
    std::unique_ptr<CPosPassThru> m_pPosition;
    // Held with a reference, so neither can go away while a sample is on its way to it.
    ComPtr<ISampleGrabberCB> m_pCallback;
    LONG m_lCallbackKind = 0;
    BOOL m_bOneShot = FALSE;
    std::vector<CMediaType> m_AcceptedTypes;
    LONG m_lDelivered = 0;
    ComPtr<IDumpEndOfStream> m_pEndOfStream;
    // Callbacks run without the lock; Stop waits for the one in progress.
    int m_nInCallback = 0;
    std::condition_variable_any m_cvCallback;
};

class CCustomDumpInputPin final : public CRenderedInputPin {
public:
    CCustomDumpInputPin(CCustomDmp* pFilter, CCritSec* pLock);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;

private:
    CCustomDmp* m_pDump;
};

} // namespace DShowUtilsLib
