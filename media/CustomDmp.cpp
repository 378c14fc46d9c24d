/*
 * Type checks, samples, end of stream and flushes arrive at the pin, which hands them on to the
 * filter, where the settings are kept. Settings are changed and read under m_filterLock, while
 * callbacks run after its release, on references copied under it. m_lDelivered counts samples
 * since the last stop or flush and drives the one-shot mode; m_nInCallback lets Stop wait for a
 * callback under way. Accepted types must be set before the pin connects, as only the type check
 * consults them.
 */
#include "CustomDmp.h"

#include <chrono>

#include "platform/dshow/DShowGuids.h"

namespace DShowUtilsLib {

namespace {
constexpr HRESULT kTypeNotAccepted = MakeHResult(0x80040265u);
const CLSID kPcmOnlyUpstream = MakeGuid("{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}");
} // namespace

// ---- Pin ----
CCustomDumpInputPin::CCustomDumpInputPin(CCustomDmp* pFilter, CCritSec* pLock)
    : CRenderedInputPin(pFilter, pLock, QStringLiteral("Input")), m_pDump(pFilter)
{
}

HRESULT CCustomDumpInputPin::CheckMediaType(const CMediaType* pmt)
{
    return m_pDump->CheckMediaType(pmt);
}

HRESULT CCustomDumpInputPin::CompleteConnect(IPin* pReceivePin)
{
    PIN_INFO info;
    const HRESULT hr = pReceivePin->QueryPinInfo(&info);
    if (FAILED(hr))
        return hr;
    // QueryPinInfo returns the filter with a reference the caller must drop; attaching it here
    // releases it on every path.
    ComPtr<IBaseFilter> upstream = ComPtr<IBaseFilter>::Attach(info.pFilter);
    // For this one upstream filter a wave format must be PCM, or the connection fails. If there is
    // no filter or its class id cannot be read, the type that passed CheckMediaType stands.
    CLSID clsid {};
    if (upstream && SUCCEEDED(upstream->GetClassID(&clsid)) && GuidToString(clsid) == GuidToString(kPcmOnlyUpstream)
        && m_mt.formattype == FORMAT_WaveFormatEx) {
        const auto* wfx = m_mt.FormatAs<WAVEFORMATEX>();
        return wfx && wfx->wFormatTag == WAVE_FORMAT_PCM ? S_OK : E_FAIL;
    }
    return hr;
}

HRESULT CCustomDumpInputPin::Receive(IMediaSample* pSample)
{
    // S_FALSE asks upstream to stop sending without reporting an error.
    if (IsFlushing())
        return S_FALSE;
    if (!m_pFilter->IsActive())
        return S_FALSE;
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    if (FAILED(hr))
        return hr;
    return m_pDump->Receive(pSample);
}

HRESULT CCustomDumpInputPin::EndOfStream()
{
    m_pDump->EndOfStream();
    return CRenderedInputPin::EndOfStream();
}

HRESULT CCustomDumpInputPin::EndFlush()
{
    m_pDump->EndFlush();
    return CRenderedInputPin::EndFlush();
}

// ---- Filter ----
CCustomDmp::CCustomDmp(IUnknown*, HRESULT* phr) : CBaseFilter(QString(), &m_filterLock, GUID_NULL)
{
    HRESULT hr = S_OK;
    try {
        m_pInputPin = std::make_unique<CCustomDumpInputPin>(this, &m_filterLock);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (phr)
        *phr = hr;
}

CCustomDmp::~CCustomDmp() = default;

HRESULT CCustomDmp::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        if (riid == IID_IMediaPosition)
            return E_NOINTERFACE;  // only the seeking interface exists in this graph
        CAutoLock lock(m_filterLock);
        if (!m_pPosition) {
            try {
                m_pPosition = std::make_unique<CPosPassThru>(static_cast<IBaseFilter*>(this), m_pInputPin.get());
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        *ppv = static_cast<IMediaSeeking*>(m_pPosition.get());
        // The filter owns the pass-through object until its own destruction, so the reference is
        // taken on the filter.
        AddRef();
        return S_OK;
    }
    if (riid == IID_ISampleGrabber) {
        *ppv = static_cast<ISampleGrabber*>(this);
    } else if (riid == IID_ISampleGrabberAdv) {
        *ppv = static_cast<ISampleGrabberAdv*>(this);
    } else {
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
}

HRESULT CCustomDmp::GetClassID(CLSID* pClsID)
{
    if (!pClsID)
        return E_POINTER;
    *pClsID = CLSID_CustomDmp;
    return S_OK;
}

CBasePin* CCustomDmp::GetPin(int n)
{
    return n == 0 ? m_pInputPin.get() : nullptr;
}

HRESULT CCustomDmp::Stop()
{
    {
        // The wait gives the lock up, which Receive needs to count its callback out. After five
        // seconds Stop goes on regardless; called from inside the callback it would use up all of
        // them, as the count cannot fall before the callback returns.
        std::unique_lock lock(m_filterLock);
        m_lDelivered = 0;
        // A state change waits for the callback in progress, as the callback runs unlocked.
        m_cvCallback.wait_for(lock, std::chrono::seconds(5), [this] { return m_nInCallback == 0; });
    }
    return CBaseFilter::Stop();
}

HRESULT CCustomDmp::Pause()
{
    CAutoLock lock(m_filterLock);
    return CBaseFilter::Pause();
}

HRESULT CCustomDmp::SetOneShot(BOOL OneShot)
{
    CAutoLock lock(m_filterLock);
    // m_lDelivered is not reset: switched on after samples have passed, one-shot lets none through
    // until a stop or flush.
    m_bOneShot = OneShot;
    return S_OK;
}

HRESULT CCustomDmp::SetMediaType(const AM_MEDIA_TYPE* pType)
{
    AM_MEDIA_TYPE* types[1] = {const_cast<AM_MEDIA_TYPE*>(pType)};
    // A null type empties the list, and an empty list accepts everything.
    return SetAcceptedMediaTypes(pType ? types : nullptr, pType ? 1 : 0);
}

HRESULT CCustomDmp::SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback)
{
    CAutoLock lock(m_filterLock);
    // Kind 0 selects SampleCB, any other value BufferCB. A callback already running finishes on
    // the old object even after this returns.
    m_pCallback = pCallback;
    m_lCallbackKind = WhichMethodToCallback;
    return S_OK;
}

HRESULT CCustomDmp::SetAcceptedMediaTypes(AM_MEDIA_TYPE** ppTypes, int count)
{
    CAutoLock lock(m_filterLock);
    m_AcceptedTypes.clear();
    for (int i = 0; ppTypes && i < count; ++i)
        if (ppTypes[i])
            m_AcceptedTypes.emplace_back(*ppTypes[i]);
    return S_OK;
}

HRESULT CCustomDmp::SetEndOfStreamNotify(IDumpEndOfStream* pNotify)
{
    CAutoLock lock(m_filterLock);
    m_pEndOfStream = pNotify;
    return S_OK;
}

HRESULT CCustomDmp::CheckMediaType(const AM_MEDIA_TYPE* pmt)
{
    CAutoLock lock(m_filterLock);
    if (m_AcceptedTypes.empty())
        return S_OK;
    for (const CMediaType& a : m_AcceptedTypes) {
        if (!(a.majortype == pmt->majortype))
            continue;
        if (!(a.subtype == GUID_NULL) && !(a.subtype == pmt->subtype))
            continue;
        // An offered type with no format type passes on major type and subtype alone.
        if (pmt->formattype == GUID_NULL)
            return S_OK;
        if (!(a.formattype == GUID_NULL) && !(a.formattype == pmt->formattype))
            continue;
        if (a.formattype == GUID_NULL || !(pmt->formattype == FORMAT_WaveFormatEx))
            return S_OK;
        // Wave formats: every field the accepted block sets must match. An accepted type without
        // a block sets none; an offered type without one cannot be compared and is refused.
        const auto* want = a.FormatAs<WAVEFORMATEX>();
        if (!want)
            return S_OK;
        if (pmt->cbFormat < sizeof(WAVEFORMATEX) || !pmt->pbFormat)
            continue;
        const auto* got = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
        // Zero in the accepted block means any value: 2 channels, 16 bits and tag 0 take 16-bit
        // stereo of any tag but refuse mono.
        if (want->nChannels && want->nChannels != got->nChannels)
            continue;
        if (want->wBitsPerSample && want->wBitsPerSample != got->wBitsPerSample)
            continue;
        if (want->wFormatTag && want->wFormatTag != got->wFormatTag)
            continue;
        return S_OK;
    }
    return kTypeNotAccepted;
}

HRESULT CCustomDmp::Receive(IMediaSample* pSample)
{
    ComPtr<ISampleGrabberCB> cb;
    LONG kind;
    bool deliver;
    BOOL oneShot;
    {
        CAutoLock lock(m_filterLock);
        oneShot = m_bOneShot;
        deliver = !oneShot || m_lDelivered == 0;
        if (deliver) {
            // Counted before the callback runs, so in one-shot mode a sample arriving meanwhile is
            // already turned away.
            ++m_lDelivered;
            cb = m_pCallback;
            kind = m_lCallbackKind;
            if (cb)
                ++m_nInCallback;
        }
    }
    if (deliver && cb) {
        REFERENCE_TIME start = 0, stop = 0;
        pSample->GetTime(&start, &stop);
        // One second arrives as 10000000.0.
        const double sampleTime = double(start);  // 100-ns units, not seconds
        if (kind == 0) {
            cb->SampleCB(sampleTime, pSample);
        } else {
            BYTE* data = nullptr;
            pSample->GetPointer(&data);
            cb->BufferCB(sampleTime, data, pSample->GetActualDataLength());
        }
        std::lock_guard lock(m_filterLock);
        // Pairs with the increment made only when there was a callback. An exception from the
        // callback would skip it, so callbacks must not throw.
        --m_nInCallback;
        m_cvCallback.notify_all();
    }
    // One-shot returns S_FALSE for the delivered sample too, so upstream can stop at once.
    return oneShot ? S_FALSE : S_OK;
}

HRESULT CCustomDmp::EndOfStream()
{
    ComPtr<IDumpEndOfStream> notify;
    {
        CAutoLock lock(m_filterLock);
        notify = m_pEndOfStream;
    }
    if (notify)
        notify->EndOfStream();
    return S_OK;
}

void CCustomDmp::EndFlush()
{
    CAutoLock lock(m_filterLock);
    // Lets one-shot mode deliver the first sample after the flush.
    m_lDelivered = 0;
}

} // namespace DShowUtilsLib
