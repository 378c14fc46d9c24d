/*
 * Wraps DirectShow pins, filters and the filter graph in classes that hold their COM references,
 * with free functions that find pins, classify media types, compare a file's stated length with
 * its readable one and list a graph's filters. A graph is created, its filters are added and their
 * pins connected; its control, seeking and event interfaces are published under one lock. Other
 * threads borrow those interfaces through a counted list, and a reset first empties the members,
 * then waits for the borrowers. Pin and filter searches share a pattern: an enumerator hands out
 * references, a predicate picks, and the wrapper keeps its own reference.
 */
#include "DSUtils.h"

#include <algorithm>
#include <cstring>

#include "AsfIndexCheck.h"
#include "AviHeaderReader.h"
#include "CodecGuids.h"
#include "core/ComponentFactory.h"
#include "platform/com/ModuleConfig.h"
#include "platform/dshow/FilterModuleInfo.h"
#include "platform/dshow/BuiltinFilters.h"

namespace DSUtils {

namespace {

// The first preferred media type's major type, freed after the test.
bool FirstTypeIs(IPin* pin, std::initializer_list<GUID> majors)
{
    // Only the type the pin offers first is tested, so a pin that lists a wanted type second does
    // not match. FindPinByMajorType looks through the whole list instead.
    ComPtr<IEnumMediaTypes> e;
    if (FAILED(pin->EnumMediaTypes(e.GetAddressOf())) || !e)
        return false;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG n = 0;
    if (e->Next(1, &mt, &n) != S_OK || !mt)
        return false;
    bool match = false;
    for (const GUID& g : majors)
        match = match || mt->majortype == g;
    DeleteMediaType(mt);
    return match;
}

bool IsOutput(IPin* pin)
{
    PIN_DIRECTION d;
    return SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_OUTPUT;
}

// ConnectedTo hands out a counted reference to the other pin. It is released at once, and
// afterwards the pointer serves only as a flag and must not be dereferenced.
bool PinConnected(IPin* pin)
{
    IPin* peer = nullptr;
    const HRESULT hr = pin->ConnectedTo(&peer);
    if (peer)
        peer->Release();
    return SUCCEEDED(hr) && peer;
}

} // namespace

// ---- CDSPin ----
CDSPin::CDSPin(IPin* pPin) : m_pPin(pPin)
{
    UpdatePinInfo();
}

// The pin info is queried again rather than copied, because its pFilter member carries a reference
// that each wrapper must release for itself. A plain copy of the struct would release the same
// reference twice.
CDSPin::CDSPin(const CDSPin& o) : m_pPin(o.m_pPin)
{
    UpdatePinInfo();
}

CDSPin& CDSPin::operator=(const CDSPin& o)
{
    if (this != &o)
        Attach(o.m_pPin.Get());
    return *this;
}

CDSPin::~CDSPin()
{
    ClearPinInfo();
}

void CDSPin::Attach(IPin* pPin)
{
    if (pPin == m_pPin.Get())
        return;
    // The enumerator belongs to the pin being replaced, so it goes with it; the info is then read
    // from the new pin. Attaching null leaves the wrapper empty with zeroed info.
    m_pPin = pPin;
    m_pEnumMediaTypes.Reset();
    UpdatePinInfo();
}

HRESULT CDSPin::UpdatePinInfo()
{
    // The old info goes first, since QueryPinInfo overwrites the struct and the filter reference
    // in it would be lost.
    ClearPinInfo();
    if (!m_pPin)
        return E_FAIL;
    return m_pPin->QueryPinInfo(&m_PinInfo);
}

// QueryPinInfo adds a reference to the owning filter, and this is where it is given back. Zeroing
// the struct afterwards makes a second call harmless.
void CDSPin::ClearPinInfo()
{
    if (m_PinInfo.pFilter)
        m_PinInfo.pFilter->Release();
    m_PinInfo = PIN_INFO {};
}

// The caller gets a deep copy and must free its format block. With no pin, or a pin that is not
// connected, the result is an empty type, so the caller can test it without a return code.
void CDSPin::GetConnectionMediaType(AM_MEDIA_TYPE* pmt) const
{
    if (!pmt)
        return;
    *pmt = AM_MEDIA_TYPE {};
    if (!m_pPin)
        return;
    AM_MEDIA_TYPE mt;
    if (SUCCEEDED(m_pPin->ConnectionMediaType(&mt))) {
        CopyMediaType(pmt, &mt);
        FreeMediaType(mt);
    }
}

// Walks the pin's list to the zero-based position n. For n = 2 two types are fetched and deleted,
// and the third is copied out. A negative n, or one past the end, leaves the empty type set at the
// start.
void CDSPin::GetMediaType(AM_MEDIA_TYPE* pmt, int n)
{
    if (!pmt)
        return;
    *pmt = AM_MEDIA_TYPE {};
    if (!m_pPin || n < 0)
        return;
    if (FAILED(m_pPin->EnumMediaTypes(m_pEnumMediaTypes.GetAddressOf())) || !m_pEnumMediaTypes)
        return;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG got = 0;
    for (int i = 0; m_pEnumMediaTypes->Next(1, &mt, &got) == S_OK && mt; ++i) {
        if (i == n) {
            CopyMediaType(pmt, mt);
            DeleteMediaType(mt);
            return;
        }
        DeleteMediaType(mt);
        mt = nullptr;
    }
}

// Counts by walking the list, as the enumerator has no call that tells its length. Each type
// fetched is allocated for the caller and has to be deleted, even though only the number matters.
int CDSPin::GetMediaTypeCount()
{
    if (!m_pPin || FAILED(m_pPin->EnumMediaTypes(m_pEnumMediaTypes.GetAddressOf())) || !m_pEnumMediaTypes)
        return 0;
    int count = 0;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG got = 0;
    while (m_pEnumMediaTypes->Next(1, &mt, &got) == S_OK && mt) {
        DeleteMediaType(mt);
        mt = nullptr;
        ++count;
    }
    return count;
}

// ---- CDSFilter ----
CDSFilter::CDSFilter() = default;

// A failure, thrown or returned, ends up in phr and leaves an empty wrapper; callers that pass no
// phr have to test Filter() instead.
CDSFilter::CDSFilter(REFCLSID clsid, HRESULT* phr)
{
    HRESULT hr = E_FAIL;
    try {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(m_pFilter.GetAddressOf()));
    } catch (...) {
        hr = E_FAIL;
    }
    if (phr)
        *phr = hr;
    UpdateFilterInfo();
}

CDSFilter::CDSFilter(const CDSFilter& o) : m_pFilter(o.m_pFilter)
{
    UpdateFilterInfo();
}

// Searches the devices of one category for a name, ignoring case. Whatever goes wrong, the caller
// sees an empty wrapper and REGDB_E_CLASSNOTREG, not the underlying error.
CDSFilter::CDSFilter(REFGUID category, const QString& friendlyName, HRESULT* phr)
{
    try {
        ComPtr<ICreateDevEnum> devEnum;
        ComPtr<IEnumMoniker> e;
        // CreateClassEnumerator answers S_FALSE with no enumerator for an empty category. That is
        // a success code, so the test is for S_OK exactly.
        if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum,
                                       reinterpret_cast<void**>(devEnum.GetAddressOf())))
            && devEnum->CreateClassEnumerator(category, e.GetAddressOf(), 0) == S_OK && e) {
            IMoniker* m = nullptr;
            ULONG n = 0;
            while (e->Next(1, &m, &n) == S_OK && m) {
                ComPtr<IMoniker> mon = ComPtr<IMoniker>::Attach(m);
                ComPtr<IPropertyBag> bag;
                if (FAILED(mon->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf()))))
                    continue;
                ComPtr<IBindCtx> ctx;
                CreateBindCtx(0, ctx.GetAddressOf());
                ComPtr<IBaseFilter> f;
                // The device is created before its name is compared. One that cannot be created is
                // passed over, so a later device of the same name can still be found; the price is
                // that the devices ahead of the match are created too.
                if (FAILED(mon->BindToObject(ctx.Get(), nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f.GetAddressOf()))))
                    continue;
                CVariant name;
                if (FAILED(bag->Read(u"FriendlyName", &name, nullptr)))
                    continue;
                if (name.AsString().compare(friendlyName, Qt::CaseInsensitive) == 0) {
                    m_pFilter = f;
                    break;
                }
            }
        }
    } catch (...) {
        m_pFilter.Reset();
    }
    if (phr)
        *phr = m_pFilter ? S_OK : REGDB_E_CLASSNOTREG;
    UpdateFilterInfo();
}

// Searches the registered filters of all categories through the filter mapper; the zero and null
// arguments put no condition on pins, types or merit.
CDSFilter::CDSFilter(const QString& friendlyName, HRESULT* phr)
{
    HRESULT bindResult = REGDB_E_CLASSNOTREG;
    try {
        ComPtr<IFilterMapper2> mapper;
        ComPtr<IEnumMoniker> e;
        if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC, IID_IFilterMapper2,
                                       reinterpret_cast<void**>(mapper.GetAddressOf())))
            && SUCCEEDED(mapper->EnumMatchingFilters(e.GetAddressOf(), 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE,
                                                     FALSE, 0, nullptr, nullptr, nullptr))
            && e) {
            IMoniker* m = nullptr;
            ULONG n = 0;
            while (e->Next(1, &m, &n) == S_OK && m) {
                ComPtr<IMoniker> mon = ComPtr<IMoniker>::Attach(m);
                ComPtr<IPropertyBag> bag;
                CVariant name;
                if (FAILED(mon->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf())))
                    || FAILED(bag->Read(u"FriendlyName", &name, nullptr)))
                    continue;
                if (name.AsString().compare(friendlyName, Qt::CaseInsensitive) == 0) {
                    // Here the name is compared first, so only the matching filter is created. The
                    // search ends at the first match even if creating it fails, and phr then
                    // reports REGDB_E_CLASSNOTREG because the pointer is still empty.
                    bindResult = mon->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(m_pFilter.GetAddressOf()));
                    break;
                }
            }
        }
    } catch (...) {
        m_pFilter.Reset();
    }
    if (phr)
        *phr = m_pFilter ? bindResult : REGDB_E_CLASSNOTREG;
    UpdateFilterInfo();
}

CDSFilter& CDSFilter::operator=(const CDSFilter& o)
{
    if (this != &o) {
        if (o.m_pFilter.Get() != m_pFilter.Get()) {
            m_pFilter = o.m_pFilter;
            // The enumerator holds the old filter's pins, and they hold the filter (and its file).
            m_pEnumPins.Reset();
        }
        // The info is read again even when both wrappers already hold the same filter, since its
        // name and graph may have changed after it joined a graph.
        UpdateFilterInfo();
    }
    return *this;
}

CDSFilter::~CDSFilter() = default;

// Takes the filter out of its graph as well as out of this wrapper. The graph is asked for anew
// because UpdateFilterInfo does not keep the pointer. Removal comes before the reset, while the
// filter pointer is still there to pass; other wrappers of the same filter keep their references.
void CDSFilter::Release()
{
    if (!m_pFilter)
        return;
    FILTER_INFO info;
    if (SUCCEEDED(m_pFilter->QueryFilterInfo(&info)) && info.pGraph) {
        info.pGraph->RemoveFilter(m_pFilter.Get());
        info.pGraph->Release();
    }
    m_pEnumPins.Reset();
    m_FilterInfo = FILTER_INFO {};
    m_pFilter.Reset();
}

bool CDSFilter::UpdateFilterInfo()
{
    m_FilterInfo = FILTER_INFO {};
    if (!m_pFilter || FAILED(m_pFilter->QueryFilterInfo(&m_FilterInfo)))
        return false;
    // The info comes with a counted reference to the graph. It is dropped here so that a wrapper
    // left lying about does not keep the whole graph alive; only the name stays usable.
    if (m_FilterInfo.pGraph) {
        m_FilterInfo.pGraph->Release();
        m_FilterInfo.pGraph = nullptr;
    }
    return true;
}

void CDSFilter::Attach(IBaseFilter* pFilter)
{
    if (pFilter != m_pFilter.Get())
        m_pFilter = pFilter;
    UpdateFilterInfo();
}

// The shared loop behind the pin searches. fn returns true to go on and false to stop. The
// reference passed to it lasts only for the call, so a callback that keeps the pin must take its
// own, as CDSPin does.
template <class Fn>
void CDSFilter::WalkPins(Fn fn)
{
    if (!m_pFilter || FAILED(m_pFilter->EnumPins(m_pEnumPins.GetAddressOf())) || !m_pEnumPins)
        return;
    IPin* p = nullptr;
    ULONG n = 0;
    while (m_pEnumPins->Next(1, &p, &n) == S_OK && p) {
        ComPtr<IPin> pin = ComPtr<IPin>::Attach(p);
        p = nullptr;
        if (!fn(pin.Get()))
            break;
    }
}

int CDSFilter::GetPinCount(PinPredicate pred)
{
    int count = 0;
    WalkPins([&](IPin* pin) {
        if (!pred || pred(pin))
            ++count;
        return true;
    });
    return count;
}

// n counts from zero among the pins that pass pred, not among all pins. With pins in, out, out and
// a test for outputs, n = 1 gives the third pin. An n out of range gives an empty CDSPin.
CDSPin CDSFilter::GetPin(int n, PinPredicate pred)
{
    CDSPin result;
    int i = 0;
    WalkPins([&](IPin* pin) {
        if (pred && !pred(pin))
            return true;
        if (i++ == n) {
            result.Attach(pin);
            return false;
        }
        return true;
    });
    return result;
}

// Appends to what the deque already holds and returns its total size. The result is the number of
// matches only when the caller starts with an empty deque.
size_t CDSFilter::GetPins(std::deque<CDSPin>& pins, PinPredicate pred)
{
    WalkPins([&](IPin* pin) {
        if (!pred || pred(pin))
            pins.emplace_back(pin);
        return true;
    });
    return pins.size();
}

// Returns the first pin that passes three tests. connected is 1 for connected pins, 0 for free
// ones and negative for either; GUID_NULL as major accepts a pin without reading its types.
CDSPin CDSFilter::FindPinByMajorType(PIN_DIRECTION dir, REFGUID major, int connected)
{
    CDSPin result;
    WalkPins([&](IPin* pin) {
        PIN_DIRECTION d;
        if (FAILED(pin->QueryDirection(&d)) || d != dir)
            return true;
        if (connected >= 0 && PinConnected(pin) != (connected == 1))
            return true;
        bool typeOk = major == GUID_NULL;
        if (!typeOk) {
            ComPtr<IEnumMediaTypes> e;
            if (SUCCEEDED(pin->EnumMediaTypes(e.GetAddressOf())) && e) {
                AM_MEDIA_TYPE* mt = nullptr;
                ULONG got = 0;
                while (!typeOk && e->Next(1, &mt, &got) == S_OK && mt) {
                    typeOk = mt->majortype == major;
                    DeleteMediaType(mt);
                    mt = nullptr;
                }
            }
        }
        if (typeOk) {
            result.Attach(pin);
            return false;
        }
        return true;
    });
    return result;
}

// ---- CDSGraph ----
CDSGraph::CDSGraph() = default;

CDSGraph::~CDSGraph()
{
    // The qualified call names this class's own version: by now the derived part is destroyed, and
    // an override could not be reached.
    CDSGraph::Reset();
}

// m_bCreated is set only after the required interfaces were found. On a failure there, m_pGraph
// stays set until the next Reset, so a non-null graph alone does not mean a usable one.
HRESULT CDSGraph::CreateGraph()
{
    Reset();
    const HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                        reinterpret_cast<void**>(m_pGraph.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    const HRESULT q = QueryInterfaces();
    if (SUCCEEDED(q))
        m_bCreated = true;
    return q;
}

void CDSGraph::Reset()
{
    // Taken out under the lock the player thread reads them under; the last references, which
    // may stop the graph and join its threads, go after it is left.
    ComPtr<IEnumFilters> enumFilters;
    ComPtr<IMediaControl> mediaControl;
    ComPtr<IMediaSeeking> mediaSeeking;
    ComPtr<IMediaEventEx> mediaEvent;
    ComPtr<IGraphConfig> graphConfig;
    ComPtr<IGraphBuilder> graph;
    {
        SdkUtils::CW32AutoLock lock(m_GraphLock);
        m_bCreated = false;
        enumFilters = std::move(m_pEnumFilters);
        mediaControl = std::move(m_pMediaControl);
        mediaSeeking = std::move(m_pMediaSeeking);
        mediaEvent = std::move(m_pMediaEvent);
        graphConfig = std::move(m_pGraphConfig);
        graph = std::move(m_pGraph);
    }
    // The members are already empty, so nobody can start a new borrow and the list can only
    // shrink. The local references are still held during the wait and go when the function
    // returns.
    m_pLending->WaitForOthers();
}

// One entry is added for each borrow, so a thread that holds two interfaces is listed twice.
void CDSGraph::Lending::Lend()
{
    std::lock_guard lk(mutex);
    holders.push_back(std::this_thread::get_id());
}

void CDSGraph::Lending::GiveBack()
{
    {
        std::lock_guard lk(mutex);
        // The entry is found by the calling thread's id, so a borrow has to be given back on the
        // thread that took it. Otherwise its entry would stay and a later reset would wait for it
        // without end.
        const auto it = std::find(holders.begin(), holders.end(), std::this_thread::get_id());
        if (it != holders.end())
            holders.erase(it);
    }
    back.notify_all();
}

void CDSGraph::Lending::WaitForOthers()
{
    // A reference this thread holds itself comes back only after it returns.
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lk(mutex);
    // For example, with holders A, A, B and a reset on A, the wait lasts until B is gone and
    // ignores both entries of A. Waiting for its own entries would block A forever. An empty list
    // passes at once.
    back.wait(lk, [&] { return std::all_of(holders.begin(), holders.end(), [&](std::thread::id t) { return t == self; }); });
}

template <class T>
CDSGraph::Borrowed<T> CDSGraph::Lend(const ComPtr<T>& p) const
{
    // Called under the graph lock, so a reset cannot slip between the copy and the count.
    if (!p)
        return Borrowed<T>(nullptr, nullptr);
    m_pLending->Lend();
    return Borrowed<T>(p, m_pLending);
}

CDSGraph::Borrowed<IMediaControl> CDSGraph::LockedMediaControl() const
{
    SdkUtils::CW32AutoLock lock(m_GraphLock);
    return Lend(m_pMediaControl);
}

CDSGraph::Borrowed<IMediaSeeking> CDSGraph::LockedMediaSeeking() const
{
    SdkUtils::CW32AutoLock lock(m_GraphLock);
    return Lend(m_pMediaSeeking);
}

CDSGraph::Borrowed<IMediaEventEx> CDSGraph::LockedMediaEvent() const
{
    SdkUtils::CW32AutoLock lock(m_GraphLock);
    return Lend(m_pMediaEvent);
}

HRESULT CDSGraph::QueryInterfaces()
{
    if (!m_pGraph)
        return E_POINTER;
    ComPtr<IMediaControl> mediaControl;
    ComPtr<IMediaSeeking> mediaSeeking;
    ComPtr<IMediaEventEx> mediaEvent;
    ComPtr<IGraphConfig> graphConfig;
    const HRESULT a = m_pGraph.As(IID_IMediaControl, mediaControl);
    const HRESULT b = m_pGraph.As(IID_IMediaSeeking, mediaSeeking);
    const HRESULT c = m_pGraph.As(IID_IMediaEventEx, mediaEvent);
    m_pGraph.As(IID_IGraphConfig, graphConfig);  // queried, never required
    {
        // Published under the lock the player thread takes them under, with the graph they
        // belong to; the ones they replace are let go after it.
        SdkUtils::CW32AutoLock lock(m_GraphLock);
        m_pMediaControl.Swap(mediaControl);
        m_pMediaSeeking.Swap(mediaSeeking);
        m_pMediaEvent.Swap(mediaEvent);
        m_pGraphConfig.Swap(graphConfig);
    }
    // Whatever was found is already published at this point, even if one of the three required
    // interfaces is missing; the first failure is what the caller gets.
    if (FAILED(a))
        return a;
    if (FAILED(b))
        return b;
    if (FAILED(c))
        return c;
    return S_OK;
}

HRESULT CDSGraph::AddFilter(CDSFilter filter, const QString& name)
{
    if (!m_pGraph || !filter.Filter())
        return E_POINTER;
    // Graph names have a fixed size in DirectShow, so the name is fitted into a buffer of
    // MAX_FILTER_NAME characters.
    WCHAR buffer[MAX_FILTER_NAME];
    CopyFilterName(ToU16(name).c_str(), buffer);
    const HRESULT hr = m_pGraph->AddFilter(filter.Filter(), buffer);
    // Success codes other than S_OK are flattened, such as the one telling that the graph changed
    // a duplicate name. Callers can compare with S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CDSGraph::AddFilterByCLSID(REFCLSID clsid, const QString& name, CDSFilter* pOut)
{
    HRESULT hr = S_OK;
    CDSFilter filter(clsid, &hr);
    if (FAILED(hr))
        return hr;
    hr = AddFilter(filter, name);
    if (FAILED(hr))
        return hr;
    // Assigned after the filter has joined the graph: the assignment reads the filter info again,
    // so the caller's wrapper shows the name the graph gave it.
    if (pOut)
        *pOut = filter;
    return S_OK;
}

HRESULT CDSGraph::AddFilterByFriendlyName(REFGUID category, const QString& friendlyName, const QString& name, CDSFilter* pOut)
{
    HRESULT hr = S_OK;
    CDSFilter filter(category, friendlyName, &hr);
    if (!filter.Filter())
        return REGDB_E_CLASSNOTREG;
    hr = AddFilter(filter, name);
    if (FAILED(hr))
        return hr;
    if (pOut)
        *pOut = filter;
    return S_OK;
}

HRESULT CDSGraph::ConnectPinToFilter(CDSPin out, CDSFilter target, BOOL bIntelligent)
{
    if (!m_pGraph || !out.Pin())
        return E_POINTER;
    std::deque<CDSPin> inputs;
    // The free inputs are gathered before any connection is tried, so the pin walk is over when
    // connecting starts to change the pins.
    if (target.GetPins(inputs, IsInputPinUnconnected) == 0)
        return E_FAIL;
    HRESULT hr = E_FAIL;
    for (CDSPin& in : inputs) {
        // Intelligent connection lets the graph insert further filters between the two pins; the
        // direct one joins just these two or fails. Inputs are tried in pin order, and if none
        // accepts, the last error is returned.
        hr = bIntelligent ? m_pGraph->Connect(out.Pin(), in.Pin()) : m_pGraph->ConnectDirect(out.Pin(), in.Pin(), nullptr);
        if (SUCCEEDED(hr))
            break;
    }
    return hr;
}

HRESULT CDSGraph::ConnectFilters(CDSFilter source, CDSFilter target, BOOL bIntelligent)
{
    // Only the first free output is tried. If it cannot be connected, the source's other outputs
    // are not attempted.
    CDSPin out = source.GetPin(0, [](IPin* p) -> BOOL { return IsOutput(p) && !PinConnected(p); });
    if (!out)
        return E_FAIL;
    return ConnectPinToFilter(out, target, bIntelligent);
}

// Appends to the deque and returns its total size, which is also the answer when there is no
// graph. Each wrapper holds its own reference, so the list stays valid after the enumerator moves
// on.
size_t CDSGraph::GetFilters(std::deque<CDSFilter>& filters, FilterPredicate pred)
{
    if (!m_pGraph || FAILED(m_pGraph->EnumFilters(m_pEnumFilters.GetAddressOf())) || !m_pEnumFilters)
        return filters.size();
    IBaseFilter* f = nullptr;
    ULONG n = 0;
    while (m_pEnumFilters->Next(1, &f, &n) == S_OK && f) {
        ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Attach(f);
        f = nullptr;
        if (!pred || pred(filter.Get())) {
            CDSFilter w;
            w.Attach(filter.Get());
            filters.push_back(w);
        }
    }
    return filters.size();
}

HRESULT CDSGraph::RemoveUnconnectedFilters()
{
    std::deque<CDSFilter> filters;
    // The list is taken first because removing a filter puts a running graph enumerator out of
    // step.
    GetFilters(filters);
    for (CDSFilter& f : filters) {
        const int all = f.GetPinCount();
        const int unconnected = f.GetPinCount([](IPin* p) -> BOOL { return !PinConnected(p); });
        // A filter with no pins at all counts 0 and 0 and is removed too. One pass is enough: a
        // filter removed here had no connections, so its removal frees no neighbour.
        if (all == unconnected)
            f.Release();
    }
    return S_OK;
}

HRESULT CDSGraph::GetGraphEvent(LONG* plCode, LONG msTimeout, LONG_PTR* pParam1, LONG_PTR* pParam2)
{
    if (!plCode)
        return E_POINTER;
    *plCode = 0;
    // The player thread asks while the graph may be reset on another.
    const auto events = LockedMediaEvent();
    if (!events)
        return E_FAIL;
    LONG_PTR p1 = 0, p2 = 0;
    // The borrow lasts through this wait, so a reset on another thread can be held up for as long
    // as msTimeout.
    const HRESULT hr = events->GetEvent(plCode, &p1, &p2, msTimeout);
    if (SUCCEEDED(hr))
        events->FreeEventParams(*plCode, p1, p2);
    if (pParam1)
        *pParam1 = p1;
    if (pParam2)
        *pParam2 = p2;
    return hr;
}

// ---- CDSCustomGraph ----
HRESULT CDSCustomGraph::CreateGraph()
{
    Reset();
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(m_pGraph.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    // The hooks run in a fixed order: filters, then connections, then interfaces. As the
    // interfaces are published last, another thread asking for the media control gets null until
    // the graph is built. A failure returns at once and leaves the partial graph for the next
    // Reset.
    if (FAILED(hr = CreateFilters()))
        return hr;
    if (FAILED(hr = BuildGraph()))
        return hr;
    if (FAILED(hr = QueryInterfaces()))
        return hr;
    return OnGraphCreated();
}

HRESULT CDSCustomGraph::OnGraphCreated()
{
    // This is where a custom graph becomes marked as created, so an override has to call this
    // version or set the flag itself.
    m_bCreated = true;
    return S_OK;
}

namespace {

// The length an AVI's or an ASF file's own header was written with (100-ns units); 0 for other
// files or a header that does not tell. The demultiplexer measures those two by the data it
// finds, so a file that ends early reads as whole there.
int64_t HeaderStatedDuration(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(16);
    file.close();
    if (head.startsWith("RIFF") && head.mid(8, 4) == "AVI ") {
        HRESULT hr = E_FAIL;
        const AviHeaderReader avi(path, &hr);
        if (FAILED(hr))
            return 0;
        // Each picture stream's length, which OpenDML files count over all their parts.
        int64_t stated = 0;
        // Length times scale over rate gives seconds: 2500 frames at scale 1 and rate 25 are 100
        // s, or 1000000000 units. The longest picture stream counts, and a zero rate is skipped to
        // avoid dividing by it.
        for (const tagAVISTREAMHEADERRECORD& h : avi.VideoStreamHeaders())
            if (h.dwRate > 0)
                stated = std::max<int64_t>(stated, int64_t(h.dwLength) * h.dwScale * 10000000 / h.dwRate);
        return stated;
    }
    static const uint8_t kAsfHeader[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    if (head.startsWith(QByteArray::fromRawData(reinterpret_cast<const char*>(kAsfHeader), sizeof kAsfHeader))) {
        uint64_t play = 0, preroll = 0;
        if (!ReadAsfPlayDuration(path, play, &preroll))
            return 0;
        // The ASF play duration includes the preroll, which is given in milliseconds while the
        // duration is in 100-ns units. A play value of 1230000000 with a preroll of 3000 leaves
        // 1200000000, or 120 s. A preroll longer than the duration gives 0.
        return std::max<int64_t>(0, int64_t(play) - int64_t(preroll) * 10000);
    }
    return 0;
}

} // namespace

// ---- Free functions ----
int64_t GetStatedDuration(IBaseFilter* pDemultiplexer)
{
    ComPtr<IPin> pin = ComPtr<IPin>::Attach(FindPin(nullptr, pDemultiplexer, 1, PINDIR_OUTPUT, -1));
    ComPtr<IModuleConfig> config;
    if (!pin || FAILED(pin.As(IID_IModuleConfig, config)) || !config)
        return 0;
    VARIANT value {};
    // A length stated by the demultiplexer itself is returned as it is, without the comparison
    // below.
    if (SUCCEEDED(config->GetValue(&MDP_StatedDuration, &value)) && value.llVal > 0)
        return value.llVal;
    ComPtr<IBaseFilter> filter(pDemultiplexer);
    ComPtr<IFileSourceFilter> source;
    ComPtr<IMediaSeeking> seeking;
    LPOLESTR name = nullptr;
    LONGLONG readable = 0;
    if (FAILED(filter.As(IID_IFileSourceFilter, source)) || !source || FAILED(pin.As(IID_IMediaSeeking, seeking)) || !seeking
        || FAILED(source->GetCurFile(&name, nullptr)) || !name || FAILED(seeking->GetDuration(&readable))) {
        // GetCurFile allocates the name for the caller, so it is freed on this path too;
        // CoTaskMemFree accepts null when the chain failed earlier.
        CoTaskMemFree(name);
        return 0;
    }
    const QString path = QString::fromUtf16(reinterpret_cast<const char16_t*>(name));
    CoTaskMemFree(name);
    // A header a little longer than the data (a rounded length, a last frame's time) is whole.
    const int64_t stated = HeaderStatedDuration(path);
    // The allowance is one second or 2% of the stated length, whichever is more; they meet at 50
    // s. With 60 s readable, a stated 61 s is within its 1.22 s and gives 0, while 61.5 s exceeds
    // 61.23 s and is returned.
    return stated > readable + std::max<int64_t>(10000000, stated / 50) ? stated : 0;
}

// Unlike CDSFilter::GetPin, n counts from 1 here, among the pins of the wanted direction and
// connection state; n = 0 matches nothing. connected works as in FindPinByMajorType. The pin comes
// back with a reference the caller must release.
IPin* FindPin(HRESULT* phr, IBaseFilter* pFilter, int n, PIN_DIRECTION dir, int connected)
{
    HRESULT dummy = S_OK;
    HRESULT& hr = phr ? *phr : dummy;
    hr = E_POINTER;
    if (!pFilter)
        return nullptr;
    ComPtr<IEnumPins> e;
    hr = pFilter->EnumPins(e.GetAddressOf());
    if (FAILED(hr) || !e)
        return nullptr;
    int seen = 0;
    for (;;) {
        IPin* p = nullptr;
        ULONG got = 0;
        hr = e->Next(1, &p, &got);
        if (hr != S_OK || !p)
            return nullptr;
        ComPtr<IPin> pin = ComPtr<IPin>::Attach(p);
        PIN_DIRECTION d;
        if (FAILED(pin->QueryDirection(&d)) || d != dir)
            continue;
        IPin* peer = nullptr;
        hr = pin->ConnectedTo(&peer);
        const bool isConnected = hr != VFW_E_NOT_CONNECTED && peer;
        if (peer)
            peer->Release();
        if (connected >= 0 && isConnected != (connected == 1))
            continue;
        if (++seen == n)
            return pin.Detach();
    }
}

void CopyFilterName(const WCHAR* src, WCHAR* dst128)
{
    CopyWName(dst128, MAX_FILTER_NAME, src ? std::u16string(src) : std::u16string());
}

bool IsAVCSubtype(REFGUID s)
{
    return IsAvcVideoSubtype(s);
}

bool IsNonTextSubtitleSubtype(REFGUID s)
{
    return s == MEDIASUBTYPE_VOBSUB || s == MEDIASUBTYPE_HDMV_PGS || s == MEDIASUBTYPE_DVB_SUBTITLE
        || s == MEDIASUBTYPE_OTHER_SUBTITLE;
}

bool IsGPSDataSubtype(REFGUID s)
{
    static const GUID kGps[] = {
        MakeGuid("{EC7F533C-2087-4DFD-B4B7-51193BC1D9AE}"), MakeGuid("{6BDCBD66-4AA0-43BB-8BAC-F5A4B4AD66A0}"),
        MakeGuid("{D7A11792-F884-40EE-AF44-3F4ED74DB9FB}"), FourCCGuid(MakeFourCC('X', 'B', 'L', 'B')),
        MakeGuid("{0428E11C-9E53-42D5-BF91-B570525FD426}"), MakeGuid("{39CE05A2-E948-44FC-839B-5AF2F9300FC1}")};
    for (const GUID& g : kGps)
        if (s == g)
            return true;
    return false;
}

bool IsMPEG1Subtype(REFGUID s)
{
    return s == MEDIASUBTYPE_MPEG1Payload || s == MEDIASUBTYPE_MPEG1System || s == MEDIASUBTYPE_MPEG1Packet;
}

bool IsMPEG2Subtype(REFGUID s)
{
    return s == MEDIASUBTYPE_MPEG2_VIDEO || s == MEDIASUBTYPE_MPEG2_PROGRAM || s == MEDIASUBTYPE_MPEG2_TRANSPORT;
}

bool IsMPEGSubtype(REFGUID s)
{
    return IsMPEG2Subtype(s) || IsMPEG1Subtype(s);
}

// The MPEG-2 format block begins with a VIDEOINFOHEADER2, so both formats are read through that
// one struct. A width of exactly 1920 gives false, and so does a format not handled here.
bool IsWidthAbove1920(const AM_MEDIA_TYPE& mt)
{
    // Each block is read only when it is large enough to hold the header.
    if ((mt.formattype == FORMAT_MPEG2Video || mt.formattype == FORMAT_VideoInfo2) && mt.pbFormat
        && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader.biWidth > 1920;
    if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth > 1920;
    return false;
}

// This and its neighbours for text and video have the shape of a pin predicate, so they can be
// passed to GetPin, GetPins and GetPinCount.
BOOL IsAudioOutputPin(IPin* p)
{
    return p && IsOutput(p) && FirstTypeIs(p, {MEDIATYPE_Audio});
}

BOOL IsTextOutputPin(IPin* p)
{
    return p && IsOutput(p) && FirstTypeIs(p, {MEDIATYPE_Text, MEDIATYPE_Subtitle});
}

BOOL IsVideoOutputPin(IPin* p)
{
    return p && IsOutput(p) && FirstTypeIs(p, {MEDIATYPE_Video});
}

BOOL IsInputPinUnconnected(IPin* p)
{
    if (!p)
        return FALSE;
    PIN_DIRECTION d;
    return SUCCEEDED(p->QueryDirection(&d)) && d == PINDIR_INPUT && !PinConnected(p);
}

} // namespace DSUtils

// Builds one line per filter: name, class id, version and path, separated by bars. If the graph
// changes during the walk, the enumerator stops returning S_OK and the lines gathered so far are
// returned.
QString DescribeGraphFilters(IFilterGraph* graph, const QString& componentsKeyPath)
{
    if (!graph)
        return {};
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.GetAddressOf())) || !filters)
        return {};
    QString text;
    for (;;) {
        ComPtr<IBaseFilter> filter;
        ULONG fetched = 0;
        if (filters->Next(1, filter.GetAddressOf(), &fetched) != S_OK || !filter)
            return text;
        FILTER_INFO info;
        if (FAILED(filter->QueryFilterInfo(&info)))
            continue;
        // Only the name is needed from the info, but the graph reference that comes with it must
        // still be given back for each filter.
        if (info.pGraph)
            info.pGraph->Release();
        CLSID clsid {};
        filter->GetClassID(&clsid);
        QString version = GetComponentFileVersionByClsid(clsid, componentsKeyPath);
        QString path = GetInprocServerPath(clsid, componentsKeyPath);
        // No registry names the FFmpeg libraries nor the program's own filters.
        if (version.isEmpty() && path.isEmpty()) {
            const FilterModuleInfo module = DescribeFilterModule(filter.Get());
            version = module.version;
            path = module.path;
        }
        text += QString::fromUtf16(info.achName) + QStringLiteral(" | ") + GuidToString(clsid) + QStringLiteral(" | ") +
                version + QStringLiteral(" | ") + path + QStringLiteral("\r\n");
    }
}
