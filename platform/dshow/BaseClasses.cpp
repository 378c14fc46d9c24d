#include "BaseClasses.h"

#include <algorithm>
#include <chrono>
#include <cstring>

std::u16string ToU16(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

QString FromU16(const WCHAR* s)
{
    if (!s)
        return {};
    return QString::fromUtf16(s);
}

void CopyWName(WCHAR* dst, size_t n, const std::u16string& src)
{
    if (!dst || n == 0)
        return;
    const size_t len = std::min(src.size(), n - 1);
    std::memcpy(dst, src.data(), len * sizeof(WCHAR));
    dst[len] = 0;
}

LPWSTR CoTaskMemDupString(const std::u16string& s)
{
    auto* p = static_cast<WCHAR*>(CoTaskMemAlloc((s.size() + 1) * sizeof(WCHAR)));
    if (p)
        CopyWName(p, s.size() + 1, s);
    return p;
}

// ---- CEnumMediaTypes ----
HRESULT CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes) {
        *ppv = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CEnumMediaTypes::Next(ULONG c, AM_MEDIA_TYPE** out, ULONG* fetched)
{
    if (!out)
        return E_POINTER;
    ULONG n = 0;
    while (n < c && m_pos < m_types.size()) {
        out[n] = CreateMediaType(&m_types[m_pos++]);
        if (!out[n])
            break;
        ++n;
    }
    if (fetched)
        *fetched = n;
    return n == c ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG c)
{
    m_pos = std::min(m_types.size(), m_pos + c);
    return m_pos < m_types.size() ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Reset()
{
    m_pos = 0;
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** pp)
{
    if (!pp)
        return E_POINTER;
    *pp = new CEnumMediaTypes(m_types, m_pos);
    return S_OK;
}

// ---- CMediaSample ----
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHResult(0x80040249u);
constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = MakeHResult(0x80040251u);

CMediaSample::CMediaSample(LONG size) : m_own(size_t(std::max<LONG>(size, 0))), m_size(size), m_actual(size)
{
    m_data = m_own.data();
}

CMediaSample::CMediaSample(BYTE* data, LONG size, std::shared_ptr<void> keep)
    : m_data(data), m_size(size), m_actual(size), m_keep(std::move(keep))
{
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CMediaSample::GetPointer(BYTE** pp)
{
    if (!pp)
        return E_POINTER;
    *pp = m_data;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    if (!pStart || !pEnd)
        return E_POINTER;
    if (!m_hasStart)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_start;
    *pEnd = m_hasEnd ? m_end : m_start + 1;
    return m_hasEnd ? S_OK : VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(const REFERENCE_TIME* pStart, const REFERENCE_TIME* pEnd)
{
    m_hasStart = pStart != nullptr;
    m_hasEnd = pEnd != nullptr && pStart != nullptr;
    m_start = pStart ? *pStart : 0;
    m_end = pEnd ? *pEnd : 0;
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG len)
{
    if (len < 0 || len > m_size)
        return VFW_E_BUFFER_OVERFLOW;
    m_actual = len;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** pp)
{
    if (!pp)
        return E_POINTER;
    if (!m_type) {
        *pp = nullptr;
        return S_FALSE;
    }
    *pp = CreateMediaType(m_type.get());
    return *pp ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(const AM_MEDIA_TYPE* pmt)
{
    if (pmt)
        m_type = std::make_unique<CMediaType>(*pmt);
    else
        m_type.reset();
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd)
{
    if (!pStart || !pEnd)
        return E_POINTER;
    if (!m_hasMediaTime)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *pStart = m_mtStart;
    *pEnd = m_mtEnd;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(const LONGLONG* pStart, const LONGLONG* pEnd)
{
    m_hasMediaTime = pStart && pEnd;
    m_mtStart = pStart ? *pStart : 0;
    m_mtEnd = pEnd ? *pEnd : 0;
    return S_OK;
}

// ---- CBaseFilter ----
CBaseFilter::CBaseFilter(const QString& name, CCritSec* pLock, REFCLSID clsid)
    : m_pLock(pLock), m_name(ToU16(name)), m_clsid(clsid)
{
}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
        *ppv = static_cast<IBaseFilter*>(this);
    } else if (riid == IID_IAMFilterMiscFlags) {
        *ppv = static_cast<IAMFilterMiscFlags*>(this);
    } else {
        return NonDelegatingQueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (!pClsID)
        return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::Stop()
{
    CAutoLock lock(*m_pLock);
    HRESULT hr = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT h = pin->Inactive();
                if (FAILED(h) && SUCCEEDED(hr))
                    hr = h;
            }
        }
    }
    m_State = State_Stopped;
    return hr;
}

HRESULT CBaseFilter::Pause()
{
    CAutoLock lock(*m_pLock);
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(*m_pLock);
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Run(tStart);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* State)
{
    if (!State)
        return E_POINTER;
    CAutoLock lock(*m_pLock);
    *State = m_State;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(*m_pLock);
    m_pClock = pClock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock)
        return E_POINTER;
    CAutoLock lock(*m_pLock);
    *pClock = m_pClock.Get();
    if (*pClock)
        (*pClock)->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    std::vector<ComPtr<IPin>> pins;
    {
        CAutoLock lock(*m_pLock);
        for (int i = 0; i < GetPinCount(); ++i)
            if (CBasePin* p = GetPin(i))
                pins.emplace_back(static_cast<IPin*>(p));
    }
    *ppEnum = new CEnumPins(std::move(pins));
    return S_OK;
}

HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!ppPin || !Id)
        return E_POINTER;
    *ppPin = nullptr;
    CAutoLock lock(*m_pLock);
    const std::u16string id(Id);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* p = GetPin(i);
        if (p && p->Name() == id) {
            *ppPin = p;
            p->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    CAutoLock lock(*m_pLock);
    CopyWName(pInfo->achName, MAX_FILTER_NAME, m_name);
    pInfo->pGraph = m_pGraph;
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(*m_pLock);
    m_pGraph = pGraph;
    m_pSink = nullptr;
    if (pGraph) {
        // The graph outlives its filters' membership; keep the sink without a reference, as the
        // graph holds the filter.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
            m_pSink = sink;
            sink->Release();
        }
        if (pName)
            m_name = pName;
    } else {
        m_name.clear();
    }
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo)
{
    if (pVendorInfo)
        *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR p1, LONG_PTR p2)
{
    IMediaEventSink* sink = nullptr;
    {
        CAutoLock lock(*m_pLock);
        sink = m_pSink;
        if (sink)
            sink->AddRef();
    }
    if (!sink)
        return E_NOTIMPL;
    const HRESULT hr = sink->Notify(code, p1, p2);
    sink->Release();
    return hr;
}

namespace {
// A copy of a field taken under the lock that guards it.
template <class T>
T ReadLocked(CCritSec& lock, const T& field)
{
    CAutoLock guard(lock);
    return field;
}
} // namespace

FILTER_STATE CBaseFilter::State() const
{
    return ReadLocked(*m_pLock, m_State);
}

IFilterGraph* CBaseFilter::Graph() const
{
    return ReadLocked(*m_pLock, m_pGraph);
}

ComPtr<IReferenceClock> CBaseFilter::Clock() const
{
    return ReadLocked(*m_pLock, m_pClock);
}

REFERENCE_TIME CBaseFilter::StartTime() const
{
    return ReadLocked(*m_pLock, m_tStart);
}

// ---- CBasePin ----
CBasePin::CBasePin(CBaseFilter* pFilter, CCritSec* pLock, const QString& name, PIN_DIRECTION dir)
    : m_pFilter(pFilter), m_pLock(pLock), m_name(ToU16(name)), m_dir(dir)
{
}

CBasePin::~CBasePin() = default;

HRESULT CBasePin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *ppv = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    return NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return E_NOINTERFACE;
}

bool CBasePin::IsConnected() const
{
    CAutoLock lock(*m_pLock);
    return bool(m_Connected);
}

ComPtr<IPin> CBasePin::GetConnected() const
{
    return ReadLocked(*m_pLock, m_Connected);
}

CMediaType CBasePin::CurrentMediaType() const
{
    return ReadLocked(*m_pLock, m_mt);
}

HRESULT CBasePin::GetMediaType(int, CMediaType*)
{
    return S_FALSE;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    m_mt = *pmt;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    PIN_DIRECTION dir;
    const HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr))
        return hr;
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

// Either side of a new connection: free, stopped and willing to take the peer.
HRESULT CBasePin::BeginConnect(IPin* peer)
{
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!m_pFilter->IsStopped())
        return VFW_E_NOT_STOPPED;
    const HRESULT hr = CheckConnect(peer);
    if (FAILED(hr))
        BreakConnect();
    return hr;
}

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin)
        return E_POINTER;
    CAutoLock lock(*m_pLock);
    HRESULT hr = BeginConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    CMediaType mt;
    if (pmt)
        mt = *pmt;
    hr = AgreeMediaType(pReceivePin, pmt ? &mt : nullptr);
    if (FAILED(hr))
        BreakConnect();
    return hr;
}

static bool IsPartialType(const AM_MEDIA_TYPE* pmt)
{
    return !pmt || pmt->majortype == GUID_NULL || pmt->subtype == GUID_NULL || pmt->formattype == GUID_NULL;
}

static bool MatchesTemplate(const AM_MEDIA_TYPE& mt, const AM_MEDIA_TYPE* tmpl)
{
    if (!tmpl)
        return true;
    if (!(tmpl->majortype == GUID_NULL) && !(tmpl->majortype == mt.majortype))
        return false;
    if (!(tmpl->subtype == GUID_NULL) && !(tmpl->subtype == mt.subtype))
        return false;
    if (!(tmpl->formattype == GUID_NULL) && !(tmpl->formattype == mt.formattype))
        return false;
    return true;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = CheckMediaType(pmt);
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    m_Connected = pReceivePin;
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = pReceivePin->ReceiveConnection(this, pmt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr))
                return hr;
            pReceivePin->Disconnect();
        }
    }
    BreakConnect();
    m_Connected.Reset();
    FreeMediaType(m_mt);
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* p = nullptr;
        ULONG got = 0;
        if (pEnum->Next(1, &p, &got) != S_OK || got != 1)
            break;
        CMediaType candidate(*p);
        DeleteMediaType(p);
        if (!MatchesTemplate(candidate, pmt))
            continue;
        const HRESULT hr = AttemptConnection(pReceivePin, &candidate);
        if (SUCCEEDED(hr))
            return hr;
        last = hr;
    }
    return last;
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    if (pmt && !IsPartialType(pmt))
        return AttemptConnection(pReceivePin, pmt);
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    // The receiving pin's preferences first, then ours.
    for (int pass = 0; pass < 2; ++pass) {
        ComPtr<IEnumMediaTypes> e;
        IPin* source = pass == 0 ? pReceivePin : static_cast<IPin*>(this);
        if (FAILED(source->EnumMediaTypes(e.GetAddressOf())) || !e)
            continue;
        const HRESULT hr = TryMediaTypes(pReceivePin, pmt, e.Get());
        if (SUCCEEDED(hr))
            return hr;
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES)
            last = hr;
    }
    return last;
}

HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (!pConnector || !pmt)
        return E_POINTER;
    CAutoLock lock(*m_pLock);
    HRESULT hr = BeginConnect(pConnector);
    if (FAILED(hr))
        return hr;
    CMediaType mt(*pmt);
    hr = CheckMediaType(&mt);
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    m_Connected = pConnector;
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        m_Connected.Reset();
        FreeMediaType(m_mt);
    }
    return hr;
}

HRESULT CBasePin::Disconnect()
{
    CAutoLock lock(*m_pLock);
    if (!m_pFilter->IsStopped())
        return VFW_E_NOT_STOPPED;
    if (!m_Connected)
        return S_FALSE;
    BreakConnect();
    m_Connected.Reset();
    FreeMediaType(m_mt);
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pPin)
{
    if (!pPin)
        return E_POINTER;
    CAutoLock lock(*m_pLock);
    *pPin = m_Connected.Get();
    if (!*pPin)
        return VFW_E_NOT_CONNECTED;
    (*pPin)->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    CAutoLock lock(*m_pLock);
    *pmt = AM_MEDIA_TYPE {};
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = m_pFilter;
    m_pFilter->AddRef();
    pInfo->dir = m_dir;
    CopyWName(pInfo->achName, MAX_PIN_NAME, m_name);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (!pPinDir)
        return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* Id)
{
    if (!Id)
        return E_POINTER;
    *Id = CoTaskMemDupString(m_name);
    return *Id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    CMediaType mt(*pmt);
    const HRESULT hr = CheckMediaType(&mt);
    return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    std::vector<CMediaType> types;
    {
        CAutoLock lock(*m_pLock);
        for (int i = 0; i < 64; ++i) {
            CMediaType mt;
            if (GetMediaType(i, &mt) != S_OK)
                break;
            types.push_back(mt);
        }
    }
    *ppEnum = new CEnumMediaTypes(std::move(types));
    return S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_tSegStart = tStart;
    m_tSegStop = tStop;
    m_dRate = dRate > 0 ? dRate : 1.0;
    return S_OK;
}

// ---- CBaseInputPin ----
CBaseInputPin::CBaseInputPin(CBaseFilter* pFilter, CCritSec* pLock, const QString& name)
    : CBasePin(pFilter, pLock, name, PINDIR_INPUT)
{
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMemInputPin) {
        *ppv = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (!pSample)
        return E_POINTER;
    if (m_bFlushing)
        return S_FALSE;
    if (m_pFilter->IsStopped())
        return VFW_E_WRONG_STATE;
    AM_MEDIA_TYPE* pmt = nullptr;
    if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
        CMediaType mt(*pmt);
        DeleteMediaType(pmt);
        CAutoLock lock(*m_pLock);
        if (CheckMediaType(&mt) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
        SetMediaType(&mt);
    }
    return S_OK;
}

HRESULT CBaseInputPin::EndOfStream()
{
    return S_OK;
}

HRESULT CBaseInputPin::BeginFlush()
{
    m_bFlushing = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    m_bFlushing = false;
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    m_bFlushing = false;
    return S_OK;
}

// ---- CRenderedInputPin ----
HRESULT CRenderedInputPin::EndOfStream()
{
    if (m_bFlushing)
        return S_FALSE;
    {
        CAutoLock lock(*m_pLock);
        if (m_pFilter->IsStopped())
            return VFW_E_WRONG_STATE;
        m_bAtEndOfStream = true;
    }
    DoCompleteHandling();
    return S_OK;
}

HRESULT CRenderedInputPin::EndFlush()
{
    {
        CAutoLock lock(*m_pLock);
        m_bAtEndOfStream = false;
        m_bCompleteNotified = false;
    }
    return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active()
{
    CAutoLock lock(*m_pLock);
    m_bAtEndOfStream = false;
    m_bCompleteNotified = false;
    return CBaseInputPin::Active();
}

HRESULT CRenderedInputPin::Run(REFERENCE_TIME)
{
    // Called under the filter lock while the state turns to running: report a pending end.
    if (m_bAtEndOfStream && !m_bCompleteNotified) {
        m_bCompleteNotified = true;
        m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(m_pFilter)));
    }
    return S_OK;
}

void CRenderedInputPin::DoCompleteHandling()
{
    bool notify = false;
    {
        CAutoLock lock(*m_pLock);
        if (m_pFilter->State() == State_Running && !m_bCompleteNotified) {
            m_bCompleteNotified = true;
            notify = true;
        }
    }
    if (notify)
        m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(m_pFilter)));
}

// ---- CBaseOutputPin ----
CBaseOutputPin::CBaseOutputPin(CBaseFilter* pFilter, CCritSec* pLock, const QString& name)
    : CBasePin(pFilter, pLock, name, PINDIR_OUTPUT)
{
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* pReceivePin)
{
    ComPtr<IMemInputPin> mem;
    const HRESULT hr = ComPtr<IPin>(pReceivePin).As(IID_IMemInputPin, mem);
    if (FAILED(hr))
        return VFW_E_NO_TRANSPORT;
    m_pInputPin = mem;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    m_pInputPin.Reset();
    return S_OK;
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    ComPtr<IMemInputPin> in;
    {
        CAutoLock lock(*m_pLock);
        in = m_pInputPin;
    }
    if (!in)
        return VFW_E_NOT_CONNECTED;
    return in->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    ComPtr<IPin> peer = GetConnected();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    ComPtr<IPin> peer = GetConnected();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    ComPtr<IPin> peer = GetConnected();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CBasePin::NewSegment(tStart, tStop, dRate);
    ComPtr<IPin> peer = GetConnected();
    return peer ? peer->NewSegment(tStart, tStop, dRate) : VFW_E_NOT_CONNECTED;
}

// ---- CPosPassThru ----
CPosPassThru::CPosPassThru(IUnknown* pOwner, IPin* pPin) : m_pOwner(pOwner), m_pPin(pPin) {}

HRESULT CSeekingPassThru::Query(CBaseFilter* filter, IPin* input, void** ppv)
{
    {
        std::lock_guard lk(m_mutex);
        if (!m_pPosition)
            m_pPosition = std::make_unique<CPosPassThru>(static_cast<IBaseFilter*>(filter), input);
    }
    *ppv = static_cast<IMediaSeeking*>(m_pPosition.get());
    filter->AddRef();
    return S_OK;
}

HRESULT CPosPassThru::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMediaSeeking) {
        *ppv = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    return m_pOwner->QueryInterface(riid, ppv);
}

ComPtr<IMediaSeeking> CPosPassThru::Peer()
{
    ComPtr<IPin> peer;
    if (FAILED(m_pPin->ConnectedTo(peer.GetAddressOf())) || !peer)
        return {};
    ComPtr<IMediaSeeking> seek;
    peer.As(IID_IMediaSeeking, seek);
    return seek;
}

#define PASS_THRU(call)                      \
    do {                                     \
        ComPtr<IMediaSeeking> peer_ = Peer(); \
        return peer_ ? peer_->call : E_NOTIMPL; \
    } while (0)

HRESULT CPosPassThru::GetCapabilities(DWORD* p) { PASS_THRU(GetCapabilities(p)); }
HRESULT CPosPassThru::CheckCapabilities(DWORD* p) { PASS_THRU(CheckCapabilities(p)); }
HRESULT CPosPassThru::IsFormatSupported(const GUID* p) { PASS_THRU(IsFormatSupported(p)); }
HRESULT CPosPassThru::QueryPreferredFormat(GUID* p) { PASS_THRU(QueryPreferredFormat(p)); }
HRESULT CPosPassThru::GetTimeFormat(GUID* p) { PASS_THRU(GetTimeFormat(p)); }
HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* p) { PASS_THRU(IsUsingTimeFormat(p)); }
HRESULT CPosPassThru::SetTimeFormat(const GUID* p) { PASS_THRU(SetTimeFormat(p)); }
HRESULT CPosPassThru::GetDuration(LONGLONG* p) { PASS_THRU(GetDuration(p)); }
HRESULT CPosPassThru::GetStopPosition(LONGLONG* p) { PASS_THRU(GetStopPosition(p)); }
HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* p) { PASS_THRU(GetCurrentPosition(p)); }
HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf)
{
    PASS_THRU(ConvertTimeFormat(t, tf, s, sf));
}
HRESULT CPosPassThru::SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) { PASS_THRU(SetPositions(c, cf, s, sf)); }
HRESULT CPosPassThru::GetPositions(LONGLONG* c, LONGLONG* s) { PASS_THRU(GetPositions(c, s)); }
HRESULT CPosPassThru::GetAvailable(LONGLONG* e, LONGLONG* l) { PASS_THRU(GetAvailable(e, l)); }
HRESULT CPosPassThru::SetRate(double r) { PASS_THRU(SetRate(r)); }
HRESULT CPosPassThru::GetRate(double* r) { PASS_THRU(GetRate(r)); }
HRESULT CPosPassThru::GetPreroll(LONGLONG* p) { PASS_THRU(GetPreroll(p)); }
#undef PASS_THRU

// ---- CBaseRenderer ----
class CBaseRenderer::CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* r) : CBaseInputPin(r, &r->m_filterLock, QStringLiteral("In")), m_r(r) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return m_r->CheckMediaType(pmt); }
    HRESULT SetMediaType(const CMediaType* pmt) override
    {
        const HRESULT hr = m_r->SetMediaType(pmt);
        return FAILED(hr) ? hr : CBaseInputPin::SetMediaType(pmt);
    }
    HRESULT Receive(IMediaSample* s) override
    {
        const HRESULT hr = CBaseInputPin::Receive(s);
        if (hr != S_OK)
            return hr;
        return m_r->Receive(s);
    }
    HRESULT EndOfStream() override { return m_r->EndOfStream(); }
    HRESULT BeginFlush() override
    {
        CBaseInputPin::BeginFlush();
        return m_r->BeginFlush();
    }
    HRESULT EndFlush() override
    {
        m_r->EndFlush();
        return CBaseInputPin::EndFlush();
    }

private:
    CBaseRenderer* m_r;
};

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const QString& name)
    : CBaseFilter(name, &m_filterLock, clsid), m_pInputPin(std::make_unique<CRendererInputPin>(this))
{
}

CBaseRenderer::~CBaseRenderer() = default;

HRESULT CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMediaSeeking)
        return m_seeking.Query(this, m_pInputPin.get(), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CBaseRenderer::GetPin(int n)
{
    return n == 0 ? m_pInputPin.get() : nullptr;
}

HRESULT CBaseRenderer::Stop()
{
    {
        std::unique_lock lk(m_renderMutex);
        m_renderState = State_Stopped;
        m_bCued = m_bEOS = m_bCompleteSent = false;
        m_cv.notify_all();
        // A sample being rendered finishes first; its callback is bounded by its own work.
        m_cv.wait_for(lk, std::chrono::seconds(5), [this] { return m_nInRender == 0; });
    }
    OnStopStreaming();
    return CBaseFilter::Stop();
}

HRESULT CBaseRenderer::Pause()
{
    const bool wasStopped = IsStopped();
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    {
        std::lock_guard lk(m_renderMutex);
        if (wasStopped) {
            m_bCued = m_bEOS = m_bCompleteSent = false;
            m_rtLastRendered = -1;
            m_nRendered = 0;
        } else {
            m_bCued = true;  // paused from running: what is shown stays
        }
        m_renderState = State_Paused;
        m_cv.notify_all();
    }
    if (wasStopped)
        OnStreamStart();
    return hr;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME tStart)
{
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr))
        return hr;
    bool complete = false;
    {
        std::lock_guard lk(m_renderMutex);
        m_renderState = State_Running;
        m_renderStart = tStart;
        if (m_bEOS && !m_bCompleteSent) {
            m_bCompleteSent = true;
            complete = true;
        }
        m_cv.notify_all();
    }
    if (complete)
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    return hr;
}

HRESULT CBaseRenderer::GetState(DWORD dwMSecs, FILTER_STATE* State)
{
    if (!State)
        return E_POINTER;
    std::unique_lock lk(m_renderMutex);
    *State = m_renderState;
    if (m_renderState != State_Paused || !m_pInputPin->IsConnected())
        return S_OK;
    m_cv.wait_for(lk, std::chrono::milliseconds(dwMSecs), [this] {
        return m_bCued || m_bEOS || m_renderState != State_Paused;
    });
    *State = m_renderState;
    if (m_renderState == State_Paused && !m_bCued && !m_bEOS)
        return VFW_S_STATE_INTERMEDIATE;
    return S_OK;
}

HRESULT CBaseRenderer::Receive(IMediaSample* pSample)
{
    using namespace std::chrono;
    REFERENCE_TIME st = 0, en = 0;
    const bool hasTime = SUCCEEDED(pSample->GetTime(&st, &en));
    const ComPtr<IReferenceClock> clock = Clock();
    const double rate = m_pInputPin->SegmentRate();
    bool rendered = false;
    HRESULT hr = S_OK;
    std::unique_lock lk(m_renderMutex);
    for (;;) {
        if (m_bFlushing)
            return S_FALSE;
        if (m_renderState == State_Stopped)
            return rendered ? S_OK : VFW_E_WRONG_STATE;
        if (m_renderState == State_Paused) {
            if (!m_bCued && !rendered) {
                // The cue sample is shown while paused; the pause is complete with it.
                m_bCued = true;
                ++m_nInRender;
                lk.unlock();
                hr = DoRenderSample(pSample);
                lk.lock();
                --m_nInRender;
                rendered = true;
                ++m_nRendered;
                if (hasTime)
                    m_rtLastRendered = st;
                m_cv.notify_all();
            }
            m_cv.wait_for(lk, milliseconds(100));
            continue;
        }
        // Running.
        if (rendered)
            return hr;
        if (!clock || !hasTime)
            break;
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        const REFERENCE_TIME due = m_renderStart + REFERENCE_TIME(double(st) / rate) - RenderAhead();
        if (now >= due)
            break;
        const auto wait = std::min<REFERENCE_TIME>(due - now, 1000000);
        m_cv.wait_for(lk, microseconds(std::max<REFERENCE_TIME>(wait / 10, 1)));
    }
    ++m_nInRender;
    lk.unlock();
    hr = DoRenderSample(pSample);
    lk.lock();
    --m_nInRender;
    ++m_nRendered;
    if (hasTime)
        m_rtLastRendered = st;
    m_cv.notify_all();
    return hr;
}

HRESULT CBaseRenderer::EndOfStream()
{
    bool complete = false;
    {
        std::lock_guard lk(m_renderMutex);
        if (m_bFlushing)
            return S_FALSE;
        if (m_renderState == State_Stopped)
            return VFW_E_WRONG_STATE;
        m_bEOS = true;
        if (m_renderState == State_Running && !m_bCompleteSent) {
            m_bCompleteSent = true;
            complete = true;
        }
        m_cv.notify_all();
    }
    if (complete)
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    return S_OK;
}

HRESULT CBaseRenderer::BeginFlush()
{
    std::lock_guard lk(m_renderMutex);
    m_bFlushing = true;
    m_cv.notify_all();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush()
{
    std::lock_guard lk(m_renderMutex);
    m_bFlushing = false;
    m_bEOS = m_bCompleteSent = false;
    m_bCued = false;
    m_cv.notify_all();
    return S_OK;
}

REFERENCE_TIME CBaseRenderer::LastRenderedTime() const
{
    std::lock_guard lk(m_renderMutex);
    return m_rtLastRendered;
}

LONG CBaseRenderer::RenderedCount() const
{
    std::lock_guard lk(m_renderMutex);
    return m_nRendered;
}
