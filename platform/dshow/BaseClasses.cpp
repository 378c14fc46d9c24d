/*
 * Implements the shared behaviour of filters and pins: a filter walks its connected pins through
 * stop, pause and run, and pins negotiate a media type and then pass samples downstream. Connect
 * checks both ends, tries candidate types through AttemptConnection, and the peer answers in
 * ReceiveConnection; derived classes steer this through virtual hooks. The filter lock guards
 * state and connections and is taken again by nested calls, so it must be recursive. Streaming
 * calls instead copy the peer pointer under m_peerLock and call it with that lock released.
 * Connections can change only while the filter is stopped.
 */
#include "BaseClasses.h"

#include <algorithm>
#include <chrono>
#include <cstring>

std::u16string ToU16(const QString& s)
{
    // QString stores UTF-16, so the units are copied as they are; passing the size keeps embedded
    // nulls.
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

QString FromU16(const WCHAR* s)
{
    // A null pointer becomes an empty string; otherwise s must be null-terminated, as no length is
    // passed.
    if (!s)
        return {};
    return QString::fromUtf16(s);
}

void CopyWName(WCHAR* dst, size_t n, const std::u16string& src)
{
    if (!dst || n == 0)
        return;
    // One place is kept for the terminator: with n = 4 and a 10-unit source, 3 units are copied
    // and dst[3] becomes 0.
    const size_t len = std::min(src.size(), n - 1);
    std::memcpy(dst, src.data(), len * sizeof(WCHAR));
    dst[len] = 0;
}

// Returns a copy from the COM task allocator, which the receiver frees with CoTaskMemFree, or null
// when the allocation fails. The buffer is sized to the string plus terminator, so CopyWName cuts
// nothing here.
LPWSTR CoTaskMemDupString(const std::u16string& s)
{
    auto* p = static_cast<WCHAR*>(CoTaskMemAlloc((s.size() + 1) * sizeof(WCHAR)));
    if (p)
        CopyWName(p, s.size() + 1, s);
    return p;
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
    // IUnknown is reachable through both base interfaces, so it is answered through IBaseFilter
    // each time: COM compares IUnknown pointers to tell whether two interfaces belong to one
    // object.
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
        *ppv = static_cast<IBaseFilter*>(this);
    } else if (riid == IID_IAMFilterMiscFlags) {
        *ppv = static_cast<IAMFilterMiscFlags*>(this);
    } else {
        // This path returns before the AddRef below, so an override that hands out an interface
        // must add the reference itself.
        return NonDelegatingQueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
}

// End of the lookup chain: overrides test their own interfaces first and pass on the rest, which
// is refused here with a nulled result.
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

// Deactivates the connected pins and ends in State_Stopped even when a pin fails. The first
// failure is remembered and returned, but the remaining pins still get their Inactive call.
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
    // Pins are activated only on the way up from stopped; going from running back to paused
    // changes nothing but the state.
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                // A failing pin ends the transition with m_State still stopped, since the new
                // state is stored only after the loop.
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

// Brings the filter to running, passing through Pause first when stopped so that pins see Active
// before Run. Calling it while already running only replaces the start time.
HRESULT CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(*m_pLock);
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // Pause is virtual, so a derived filter's own version runs here; it takes the filter lock
        // a second time on this thread.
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
    // Stored after the pins' Run calls, so during those calls State() still reports paused to code
    // on this thread, while other threads wait on the lock.
    m_State = State_Running;
    return S_OK;
}

// The timeout is ignored: transitions in this class finish under the lock, so there is no
// intermediate state to wait for.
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
    // The ComPtr keeps the clock referenced until it is replaced; null is accepted and leaves the
    // filter without a clock.
    m_pClock = pClock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock)
        return E_POINTER;
    CAutoLock lock(*m_pLock);
    *pClock = m_pClock.Get();
    // Having no clock is still a success: the caller gets S_OK with a null pointer and must check
    // it before use.
    if (*pClock)
        (*pClock)->AddRef();
    return S_OK;
}

// Hands out a snapshot of the pins, so later changes to the pin set don't disturb an enumeration
// under way. Pin references are forwarded to the filter, so the enumerator also keeps the filter
// alive.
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

// Looks a pin up by its name, which is also what CBasePin::QueryId returns, so an id from there
// finds the same pin again. If two pins share a name, the first one wins.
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
    // The graph pointer is handed out with a reference that the caller must release, although the
    // filter itself holds none.
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

// Called with a graph to join it and with null to leave. Joining with a null name keeps the
// current name, while leaving clears it. The sink is reset first, so a graph without
// IMediaEventSink leaves no pointer to an earlier graph's sink.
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
    // No reference is taken: a streaming thread reporting while the graph's last release stops
    // it would bring the graph back to life and destroy it twice. The graph lets go of its
    // filters' membership, under this lock, before it stops them; the sink only queues the
    // event and posts, so holding the lock across it waits for nothing.
    CAutoLock lock(*m_pLock);
    // Outside a graph, or in one without an event sink, the event is dropped and the caller gets
    // E_NOTIMPL.
    if (!m_pSink)
        return E_NOTIMPL;
    return m_pSink->Notify(code, p1, p2);
}

namespace {
// A copy of a field taken under the lock that guards it.
template <class T>
T ReadLocked(CCritSec& lock, const T& field)
{
    CAutoLock guard(lock);
    // The return value is built before the guard is destroyed. For a ComPtr the new reference is
    // thus taken under the lock, and another thread can't release the object in between.
    return field;
}
} // namespace

FILTER_STATE CBaseFilter::State() const
{
    return ReadLocked(*m_pLock, m_State);
}

// Returns a plain pointer without a reference, so it is valid only while the filter remains in
// that graph.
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
    // IPin is the pin's identity; other interfaces go to the overridable lookup, which adds its
    // own reference.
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
    // Reads an atomic flag that SetConnected updates together with the peer, so no lock is needed.
    // The answer may be outdated by the time it is used.
    return m_bConnected;
}

// Takes only m_peerLock, so a streaming thread can fetch the peer while another thread holds the
// filter lock. The returned reference keeps the peer alive after a disconnect.
ComPtr<IPin> CBasePin::GetConnected() const
{
    std::lock_guard peer(m_peerLock);
    return m_Connected;
}

CMediaType CBasePin::CurrentMediaType() const
{
    return ReadLocked(*m_pLock, m_mt);
}

// The default offers no preferred types, so this pin's own pass in AgreeMediaType finds no
// candidates unless a derived class overrides it.
HRESULT CBasePin::GetMediaType(int, CMediaType*)
{
    return S_FALSE;
}

// Expects a non-null type. The calls from the connection code and from Receive hold the filter
// lock that guards m_mt.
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
    // The two ends must have opposite directions: an output facing another output is refused.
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
    // Order matters: an existing connection is reported before BreakConnect could run, so a
    // refused second attempt leaves the first connection untouched.
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!m_pFilter->IsStopped())
        return VFW_E_NOT_STOPPED;
    const HRESULT hr = CheckConnect(peer);
    // Lets a derived pin drop whatever its CheckConnect override acquired before refusing.
    if (FAILED(hr))
        BreakConnect();
    return hr;
}

// Entry point on the side that starts a connection. The filter lock is held for the whole
// negotiation, including the calls into the peer, which takes its own filter's lock in
// ReceiveConnection.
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
    // A null type stays null here, meaning that anything is acceptable; a type with blank fields
    // acts as a filter on the candidates.
    hr = AgreeMediaType(pReceivePin, pmt ? &mt : nullptr);
    if (FAILED(hr))
        BreakConnect();
    return hr;
}

// A type with any of its three GUIDs blank, or no type at all, can't be connected with directly
// and must be completed from an enumerated candidate.
static bool IsPartialType(const AM_MEDIA_TYPE* pmt)
{
    return !pmt || pmt->majortype == GUID_NULL || pmt->subtype == GUID_NULL || pmt->formattype == GUID_NULL;
}

// GUID_NULL in the template matches anything. With only majortype set to video, for example, each
// video candidate passes whatever its subtype and format, and audio ones are refused.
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

// Tries one complete type on both ends. Our side is set up first, then the peer is asked, then
// CompleteConnect finishes; a failure at any step undoes our side so that the next candidate
// starts from an unconnected pin.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = CheckMediaType(pmt);
    // S_FALSE counts as a refusal although SUCCEEDED would accept it, so it is turned into a real
    // error code.
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    SetConnected(pReceivePin);
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = pReceivePin->ReceiveConnection(this, pmt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr))
                return hr;
            // The peer has already accepted and stored the connection at this point, so it must be
            // told to drop it; in the earlier failures it undoes its own side.
            pReceivePin->Disconnect();
        }
    }
    BreakConnect();
    SetConnected(nullptr);
    FreeMediaType(m_mt);
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// Walks the enumerator one type at a time and stops at the first that connects. If none does, the
// result is the error of the last attempt, or VFW_E_NO_ACCEPTABLE_TYPES when no candidate matched
// the template.
HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* p = nullptr;
        ULONG got = 0;
        if (pEnum->Next(1, &p, &got) != S_OK || got != 1)
            break;
        CMediaType candidate(*p);
        // The enumerator's type belongs to the caller, so it is freed once copied, before any
        // branch can leave the loop body.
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
    // A complete type is tried once and its result is final; there is no fallback to enumerated
    // types.
    if (pmt && !IsPartialType(pmt))
        return AttemptConnection(pReceivePin, pmt);
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    // The receiving pin's preferences first, then ours.
    for (int pass = 0; pass < 2; ++pass) {
        ComPtr<IEnumMediaTypes> e;
        // Only the source of the candidates changes between passes; the attempt itself always runs
        // from this pin towards pReceivePin.
        IPin* source = pass == 0 ? pReceivePin : static_cast<IPin*>(this);
        if (FAILED(source->EnumMediaTypes(e.GetAddressOf())) || !e)
            continue;
        const HRESULT hr = TryMediaTypes(pReceivePin, pmt, e.Get());
        if (SUCCEEDED(hr))
            return hr;
        // A pass without candidates doesn't hide a more telling error: if the first pass ended in
        // VFW_E_TYPE_NOT_ACCEPTED and the second had nothing to try, the former is returned.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES)
            last = hr;
    }
    return last;
}

// The accepting half of a connection, called by the peer's AttemptConnection. It checks and stores
// under this filter's lock and undoes its own side on failure, so the connector needn't call
// Disconnect then.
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
    SetConnected(pConnector);
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        SetConnected(nullptr);
        FreeMediaType(m_mt);
    }
    return hr;
}

// Clears this end only; the other pin keeps its connection until it is disconnected too. An
// unconnected pin gives S_FALSE, which is not an error.
HRESULT CBasePin::Disconnect()
{
    CAutoLock lock(*m_pLock);
    if (!m_pFilter->IsStopped())
        return VFW_E_NOT_STOPPED;
    if (!m_Connected)
        return S_FALSE;
    // BreakConnect runs while m_Connected is still set, so an override can still reach the peer.
    BreakConnect();
    SetConnected(nullptr);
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
    // The output was blanked just above, so a caller can free it without harm even when this
    // returns an error.
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = m_pFilter;
    // The caller owns this reference and must release pFilter.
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

// Folds each refusal, including error codes, into S_FALSE. It takes no lock and changes nothing on
// the pin.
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
        // Asks for positions 0 to 63 at most, so a GetMediaType override that never reports an end
        // can't loop forever.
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
    // A zero, negative or NaN rate fails the comparison and is stored as 1.0.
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
    // IMemInputPin is a second base with its own address inside the object, so the cast is needed
    // to return the right pointer.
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
    // Tested before the filter lock is touched, so samples arriving during a flush are turned away
    // without waiting.
    if (m_bFlushing)
        return S_FALSE;
    // IsStopped takes the filter lock, so code holding that lock must not wait for a thread that
    // is inside Receive.
    if (m_pFilter->IsStopped())
        return VFW_E_WRONG_STATE;
    AM_MEDIA_TYPE* pmt = nullptr;
    // S_OK means that the format changes with this sample; samples without a type leave the pin's
    // type as it is.
    if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
        CMediaType mt(*pmt);
        DeleteMediaType(pmt);
        CAutoLock lock(*m_pLock);
        if (CheckMediaType(&mt) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
        SetMediaType(&mt);
    }
    // Nothing is consumed here: S_OK tells an overriding Receive that it may go on to use the
    // sample.
    return S_OK;
}

HRESULT CBaseInputPin::EndOfStream()
{
    return S_OK;
}

HRESULT CBaseInputPin::BeginFlush()
{
    // Atomic and set without a lock, so a flush can begin while the streaming thread is busy.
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
    // A flush cut short by a stop would otherwise make the pin refuse samples after the next
    // start.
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
        // Remembered even when the filter is only paused: DoCompleteHandling then sends nothing,
        // and Run reports the end later.
        m_bAtEndOfStream = true;
    }
    DoCompleteHandling();
    return S_OK;
}

HRESULT CRenderedInputPin::EndFlush()
{
    {
        CAutoLock lock(*m_pLock);
        // After a flush new data may follow, so the next end of stream has to be reported afresh.
        m_bAtEndOfStream = false;
        m_bCompleteNotified = false;
    }
    return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active()
{
    CAutoLock lock(*m_pLock);
    // Reached when starting from stopped, so each start may report completion once; a pause and
    // resume keeps the flags and sends no second event.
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

// Reports the end at most once, and only while running. The decision and the flag change happen
// under the lock, so two threads can't both choose to notify.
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
    // Samples travel through IMemInputPin, so a peer without it can't be connected, even if the
    // media type was agreed.
    const HRESULT hr = ComPtr<IPin>(pReceivePin).As(IID_IMemInputPin, mem);
    if (FAILED(hr))
        return VFW_E_NO_TRANSPORT;
    std::lock_guard peer(m_peerLock);
    std::swap(m_pInputPin, mem);  // what it held is released after the lock
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    // Declared before the lock guard and so destroyed after it: the last release may run the
    // peer's code, which must not happen under m_peerLock.
    ComPtr<IMemInputPin> old;
    std::lock_guard peer(m_peerLock);
    std::swap(m_pInputPin, old);
    return S_OK;
}

// Copies the input pointer under m_peerLock and calls Receive without it. The copy keeps the
// receiver alive even if the pin is disconnected during the call.
HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    ComPtr<IMemInputPin> in;
    {
        std::lock_guard peer(m_peerLock);
        in = m_pInputPin;
    }
    if (!in)
        return VFW_E_NOT_CONNECTED;
    return in->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    // End of stream and flushes go through the peer's IPin rather than the IMemInputPin used for
    // samples.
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
    // The segment is stored on this pin first, so its own Segment values are updated even when
    // there is no peer to tell.
    CBasePin::NewSegment(tStart, tStop, dRate);
    ComPtr<IPin> peer = GetConnected();
    return peer ? peer->NewSegment(tStart, tStop, dRate) : VFW_E_NOT_CONNECTED;
}
