#include "FilterGraph.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>

#include "BuiltinFilters.h"
#include "FilterRegistry.h"

namespace {

// Hands every item of an enumerator to fn, which takes over its reference.
template <class Item, class Enum, class Fn>
void ForEachItem(Enum* e, Fn fn)
{
    Item* item = nullptr;
    ULONG got = 0;
    while (e && e->Next(1, &item, &got) == S_OK && got == 1)
        fn(item);
}

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* f, int dir = -1)
{
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> e;
    if (SUCCEEDED(f->EnumPins(e.GetAddressOf())))
        ForEachItem<IPin>(e.Get(), [&](IPin* p) {
            ComPtr<IPin> pin = ComPtr<IPin>::Attach(p);
            PIN_DIRECTION d;
            if (dir < 0 || (SUCCEEDED(pin->QueryDirection(&d)) && int(d) == dir))
                pins.push_back(pin);
        });
    return pins;
}

bool IsConnected(IPin* p)
{
    ComPtr<IPin> peer;
    return SUCCEEDED(p->ConnectedTo(peer.GetAddressOf())) && peer;
}

ComPtr<IBaseFilter> OwnerOf(IPin* p)
{
    PIN_INFO info;
    if (FAILED(p->QueryPinInfo(&info)))
        return {};
    return ComPtr<IBaseFilter>::Attach(info.pFilter);
}

ULONG MiscFlags(IBaseFilter* f)
{
    ComPtr<IAMFilterMiscFlags> m;
    if (FAILED(ComPtr<IBaseFilter>(f).As(IID_IAMFilterMiscFlags, m)) || !m)
        return 0;
    return m->GetMiscFlags();
}

std::vector<CMediaType> TypesOf(IPin* p)
{
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> e;
    if (SUCCEEDED(p->EnumMediaTypes(e.GetAddressOf())))
        ForEachItem<AM_MEDIA_TYPE>(e.Get(), [&](AM_MEDIA_TYPE* mt) {
            types.emplace_back(*mt);
            DeleteMediaType(mt);
        });
    return types;
}

bool IsRendererFilter(IBaseFilter* f)
{
    return (MiscFlags(f) & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
}

// An answer copied out under the lock that guards it.
template <class T>
HRESULT CopyOut(T* out, std::mutex& lock, const T& field)
{
    if (!out)
        return E_POINTER;
    std::lock_guard lk(lock);
    *out = field;
    return S_OK;
}

} // namespace

namespace {
std::atomic<GraphNotifyPoster> g_notifyPoster {nullptr};
}

void SetGraphNotifyPoster(GraphNotifyPoster poster)
{
    g_notifyPoster = poster;
}

IUnknown* CreateFilterGraph(HRESULT* phr)
{
    *phr = S_OK;
    return static_cast<IFilterGraph2*>(new CFilterGraph);
}

CFilterGraph::CFilterGraph() = default;

CFilterGraph::~CFilterGraph()
{
    Stop();
    // Break every connection and membership before the references go.
    while (true) {
        ComPtr<IBaseFilter> f;
        {
            std::lock_guard lk(m_lock);
            if (m_filters.empty())
                break;
            f = m_filters.back().filter;
        }
        RemoveFilter(f.Get());
    }
}

HRESULT CFilterGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2)
        *ppv = static_cast<IFilterGraph2*>(this);
    else if (riid == IID_IMediaControl)
        *ppv = static_cast<IMediaControl*>(this);
    else if (riid == IID_IMediaSeeking)
        *ppv = static_cast<IMediaSeeking*>(this);
    else if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx)
        *ppv = static_cast<IMediaEventEx*>(this);
    else if (riid == IID_IMediaEventSink)
        *ppv = static_cast<IMediaEventSink*>(this);
    else if (riid == IID_IMediaFilter || riid == IID_IPersist)
        *ppv = static_cast<IMediaFilter*>(this);
    else if (riid == IID_IObjectWithSite)
        *ppv = static_cast<IObjectWithSite*>(this);
    else if (riid == IID_IGraphConfig)
        *ppv = static_cast<IGraphConfig*>(this);
    if (*ppv) {
        AddRef();
        return S_OK;
    }
    if (riid == IID_IBasicAudio || riid == IID_IVideoWindow || riid == IID_IBasicVideo) {
        // Handed on to the first renderer that has it.
        for (const ComPtr<IBaseFilter>& f : FiltersSnapshot())
            if (SUCCEEDED(f->QueryInterface(riid, ppv)) && *ppv)
                return S_OK;
    }
    return E_NOINTERFACE;
}

// ---- Filters ----
std::vector<ComPtr<IBaseFilter>> CFilterGraph::FiltersSnapshot() const
{
    std::lock_guard lk(m_lock);
    std::vector<ComPtr<IBaseFilter>> out;
    for (const Entry& e : m_filters)
        out.push_back(e.filter);
    return out;
}

bool CFilterGraph::Contains(IBaseFilter* f) const
{
    std::lock_guard lk(m_lock);
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter.Get() == f; });
}

std::u16string CFilterGraph::UniqueName(const std::u16string& wanted) const
{
    auto used = [&](const std::u16string& n) {
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == n; });
    };
    std::u16string base = wanted.substr(0, MAX_FILTER_NAME - 6);
    if (!used(wanted.substr(0, MAX_FILTER_NAME - 1)))
        return wanted.substr(0, MAX_FILTER_NAME - 1);
    for (int i = 1; i < 10000; ++i) {
        const std::u16string n = base + ToU16(QStringLiteral(" %1").arg(i, 4, 10, QLatin1Char('0')));
        if (!used(n))
            return n;
    }
    return {};
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (!pFilter)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    if (Contains(pFilter))
        return VFW_E_DUPLICATE_NAME;
    std::u16string wanted;
    if (pName && *pName) {
        wanted = pName;
    } else {
        FILTER_INFO info;
        if (SUCCEEDED(pFilter->QueryFilterInfo(&info))) {
            wanted = info.achName;
            if (info.pGraph)
                info.pGraph->Release();
        }
        if (wanted.empty())
            wanted = u"Filter";
    }
    std::u16string name;
    ComPtr<IReferenceClock> clock;
    {
        std::lock_guard lk(m_lock);
        name = UniqueName(wanted);
        clock = m_clock;
    }
    if (name.empty())
        return VFW_E_DUPLICATE_NAME;
    const HRESULT hr = pFilter->JoinFilterGraph(static_cast<IFilterGraph2*>(this), name.c_str());
    if (FAILED(hr))
        return hr;
    if (clock)
        pFilter->SetSyncSource(clock.Get());
    {
        std::lock_guard lk(m_lock);
        m_filters.push_back({ComPtr<IBaseFilter>(pFilter), name});
    }
    return name == wanted.substr(0, MAX_FILTER_NAME - 1) ? S_OK : VFW_S_DUPLICATE_NAME;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* pFilter)
{
    if (!pFilter)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    if (!Contains(pFilter))
        return VFW_E_NOT_FOUND;
    const ComPtr<IBaseFilter> keep(pFilter);
    const FILTER_STATE state = StateNow();
    if (state != State_Stopped)
        pFilter->Stop();
    for (const ComPtr<IPin>& pin : PinsOf(pFilter)) {
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf())) && peer) {
            if (ComPtr<IBaseFilter> owner = OwnerOf(peer.Get()); owner && state != State_Stopped)
                owner->Stop();
            peer->Disconnect();
            pin->Disconnect();
        }
    }
    pFilter->JoinFilterGraph(nullptr, nullptr);
    std::lock_guard lk(m_lock);
    m_filters.erase(std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter.Get() == pFilter; }));
    return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = new CEnumFilters(FiltersSnapshot());
    return S_OK;
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter)
{
    if (!pName || !ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    ComPtr<IBaseFilter> found;
    {
        std::lock_guard lk(m_lock);
        for (const Entry& e : m_filters)
            if (e.name == pName)
                found = e.filter;
    }
    if (!found)
        return VFW_E_NOT_FOUND;
    *ppFilter = found.Detach();
    return S_OK;
}

HRESULT CFilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt)
{
    if (!ppinOut || !ppinIn)
        return E_POINTER;
    PIN_DIRECTION d1, d2;
    if (FAILED(ppinOut->QueryDirection(&d1)) || FAILED(ppinIn->QueryDirection(&d2)) || d1 != PINDIR_OUTPUT || d2 != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    std::lock_guard op(m_opLock);
    if (StateNow() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    const ComPtr<IBaseFilter> a = OwnerOf(ppinOut), b = OwnerOf(ppinIn);
    if (!a || !b || !Contains(a.Get()) || !Contains(b.Get()))
        return VFW_E_NOT_IN_GRAPH;
    return ppinOut->Connect(ppinIn, pmt);
}

HRESULT CFilterGraph::Disconnect(IPin* ppin)
{
    if (!ppin)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    return ppin->Disconnect();
}

HRESULT CFilterGraph::Reconnect(IPin* ppin)
{
    return ReconnectEx(ppin, nullptr);
}

HRESULT CFilterGraph::ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt)
{
    if (!ppin)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    ComPtr<IPin> peer;
    if (FAILED(ppin->ConnectedTo(peer.GetAddressOf())) || !peer)
        return VFW_E_NOT_CONNECTED;
    PIN_DIRECTION d;
    ppin->QueryDirection(&d);
    IPin* out = d == PINDIR_OUTPUT ? ppin : peer.Get();
    IPin* in = d == PINDIR_OUTPUT ? peer.Get() : ppin;
    CMediaType current;
    out->ConnectionMediaType(&current);
    in->Disconnect();
    out->Disconnect();
    return out->Connect(in, pmt ? pmt : &current);
}

// ---- Intelligent connection ----
HRESULT CFilterGraph::TryCandidate(const CFilterRegistration& reg, IPin* out, ComPtr<IBaseFilter>* added)
{
    ComPtr<IAMGraphBuilderCallback> site;
    {
        std::lock_guard lk(m_lock);
        site = m_site;
    }
    if (site) {
        const ComPtr<IMoniker> mon = MakeFilterMoniker(reg, CLSID_LegacyAmFilterCategory);
        if (FAILED(site->SelectedFilter(mon.Get())))
            return E_FAIL;
    }
    ComPtr<IBaseFilter> f;
    HRESULT hr = CreateFromRegistration(reg, IID_IBaseFilter, reinterpret_cast<void**>(f.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    if (site && FAILED(site->CreatedFilter(f.Get())))
        return E_FAIL;
    hr = AddFilter(f.Get(), ToU16(reg.friendlyName).c_str());
    if (FAILED(hr))
        return hr;
    for (const ComPtr<IPin>& in : PinsOf(f.Get(), PINDIR_INPUT)) {
        if (IsConnected(in.Get()))
            continue;
        if (SUCCEEDED(out->Connect(in.Get(), nullptr))) {
            *added = f;
            return S_OK;
        }
    }
    RemoveFilter(f.Get());
    return VFW_E_CANNOT_CONNECT;
}

HRESULT CFilterGraph::RenderOutputs(IBaseFilter* f, int depth, bool* anyRendered)
{
    *anyRendered = false;
    HRESULT last = VFW_E_CANNOT_RENDER;
    for (const ComPtr<IPin>& out : PinsOf(f, PINDIR_OUTPUT)) {
        if (IsConnected(out.Get()))
            continue;
        const HRESULT hr = RenderPin(out.Get(), depth + 1);
        if (SUCCEEDED(hr))
            *anyRendered = true;
        else
            last = hr;
    }
    return *anyRendered ? S_OK : last;
}

// The registered filters that take what out offers, highest merit first, each once.
std::vector<CFilterRegistration> CFilterGraph::CandidatesFor(IPin* out, bool renderers)
{
    std::vector<CFilterRegistration> candidates;
    for (const CMediaType& mt : TypesOf(out))
        for (CFilterRegistration& r : CFilterRegistry::Instance().Matching(mt.majortype, mt.subtype, MERIT_DO_NOT_USE))
            if ((renderers || !r.isRenderer)
                && std::none_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.clsid == r.clsid; }))
                candidates.push_back(std::move(r));
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.merit > b.merit; });
    return candidates;
}

// f is a renderer, or at least one of its outputs renders.
bool CFilterGraph::EndsInRenderers(IBaseFilter* f, int depth)
{
    if (IsRendererFilter(f))
        return true;
    bool any = false;
    return SUCCEEDED(RenderOutputs(f, depth, &any)) && any;
}

HRESULT CFilterGraph::RenderPin(IPin* out, int depth)
{
    if (depth > 6)
        return VFW_E_CANNOT_RENDER;
    const ComPtr<IBaseFilter> owner = OwnerOf(out);
    // Filters already in the graph first, in the order they were added.
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot()) {
        if (f.Get() == owner.Get())
            continue;
        for (const ComPtr<IPin>& in : PinsOf(f.Get(), PINDIR_INPUT)) {
            if (IsConnected(in.Get()))
                continue;
            if (FAILED(out->Connect(in.Get(), nullptr)))
                continue;
            if (EndsInRenderers(f.Get(), depth))
                return S_OK;
            in->Disconnect();
            out->Disconnect();
        }
    }
    // Then registered filters by merit.
    for (const CFilterRegistration& reg : CandidatesFor(out, true)) {
        ComPtr<IBaseFilter> f;
        if (FAILED(TryCandidate(reg, out, &f)))
            continue;
        if (EndsInRenderers(f.Get(), depth))
            return S_OK;
        RemoveFilter(f.Get());
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT CFilterGraph::ConnectVia(IPin* out, IPin* in, int depth)
{
    if (depth > 3)
        return VFW_E_CANNOT_CONNECT;
    const ComPtr<IBaseFilter> target = OwnerOf(in);
    for (const CFilterRegistration& reg : CandidatesFor(out, false)) {
        ComPtr<IBaseFilter> f;
        if (FAILED(TryCandidate(reg, out, &f)))
            continue;
        for (const ComPtr<IPin>& mid : PinsOf(f.Get(), PINDIR_OUTPUT)) {
            if (IsConnected(mid.Get()))
                continue;
            if (SUCCEEDED(mid->Connect(in, nullptr)) || SUCCEEDED(ConnectVia(mid.Get(), in, depth + 1)))
                return S_OK;
        }
        RemoveFilter(f.Get());
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT CFilterGraph::Connect(IPin* ppinOut, IPin* ppinIn)
{
    if (!ppinOut || !ppinIn)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    HRESULT hr = ConnectDirect(ppinOut, ppinIn, nullptr);
    if (SUCCEEDED(hr) || hr == VFW_E_NOT_STOPPED || hr == VFW_E_INVALID_DIRECTION || hr == VFW_E_NOT_IN_GRAPH
        || hr == VFW_E_ALREADY_CONNECTED)
        return hr;
    return ConnectVia(ppinOut, ppinIn, 0);
}

HRESULT CFilterGraph::Render(IPin* ppinOut)
{
    if (!ppinOut)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    if (StateNow() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (IsConnected(ppinOut))
        return VFW_E_ALREADY_CONNECTED;
    return RenderPin(ppinOut, 0);
}

HRESULT CFilterGraph::RenderEx(IPin* pPinOut, DWORD, DWORD*)
{
    return Render(pPinOut);
}

HRESULT CFilterGraph::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter)
{
    if (!lpcwstrFileName || !ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    ComPtr<IBaseFilter> src;
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC, IID_IBaseFilter, reinterpret_cast<void**>(src.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    ComPtr<IFileSourceFilter> fs;
    src.As(IID_IFileSourceFilter, fs);
    hr = fs->Load(lpcwstrFileName, nullptr);
    if (FAILED(hr))
        return hr;
    hr = AddFilter(src.Get(), lpcwstrFilterName ? lpcwstrFilterName : lpcwstrFileName);
    if (FAILED(hr))
        return hr;
    *ppFilter = src.Detach();
    return S_OK;
}

HRESULT CFilterGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR)
{
    if (!lpcwstrFile)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    ComPtr<IBaseFilter> src;
    HRESULT hr = AddSourceFilter(lpcwstrFile, lpcwstrFile, src.GetAddressOf());
    if (FAILED(hr))
        return hr;
    // The source's stream goes to a demultiplexer; every stream of that goes on to a renderer.
    int rendered = 0, failed = 0;
    std::function<void(IBaseFilter*)> renderAll = [&](IBaseFilter* f) {
        for (const ComPtr<IPin>& out : PinsOf(f, PINDIR_OUTPUT)) {
            if (IsConnected(out.Get()))
                continue;
            if (SUCCEEDED(RenderPin(out.Get(), 0)))
                ++rendered;
            else
                ++failed;
        }
    };
    for (const ComPtr<IPin>& out : PinsOf(src.Get(), PINDIR_OUTPUT)) {
        const std::vector<CMediaType> types = TypesOf(out.Get());
        if (!types.empty() && types[0].majortype == MEDIATYPE_Stream) {
            // Find a demultiplexer that takes the file and render each of its streams.
            bool done = false;
            for (const CFilterRegistration& reg : CFilterRegistry::Instance().Matching(MEDIATYPE_Stream, types[0].subtype, MERIT_DO_NOT_USE)) {
                ComPtr<IBaseFilter> demux;
                if (FAILED(TryCandidate(reg, out.Get(), &demux)))
                    continue;
                renderAll(demux.Get());
                done = true;
                break;
            }
            if (!done)
                ++failed;
        } else {
            renderAll(src.Get());
        }
    }
    if (rendered == 0) {
        RemoveFilter(src.Get());
        return VFW_E_CANNOT_RENDER;
    }
    return failed ? VFW_S_PARTIAL_RENDER : S_OK;
}

HRESULT CFilterGraph::RenderFile(BSTR strFilename)
{
    return RenderFile(static_cast<LPCWSTR>(strFilename), nullptr);
}

// ---- State ----
std::vector<ComPtr<IBaseFilter>> CFilterGraph::DownstreamFirst() const
{
    std::vector<ComPtr<IBaseFilter>> filters = FiltersSnapshot();
    std::map<IBaseFilter*, int> depth;
    std::function<int(IBaseFilter*, int)> depthOf = [&](IBaseFilter* f, int guard) -> int {
        if (auto it = depth.find(f); it != depth.end())
            return it->second;
        int d = 0;
        if (guard < 32)
            for (const ComPtr<IPin>& in : PinsOf(f, PINDIR_INPUT)) {
                ComPtr<IPin> peer;
                if (SUCCEEDED(in->ConnectedTo(peer.GetAddressOf())) && peer)
                    if (ComPtr<IBaseFilter> up = OwnerOf(peer.Get()))
                        d = std::max(d, 1 + depthOf(up.Get(), guard + 1));
            }
        depth[f] = d;
        return d;
    };
    for (const auto& f : filters)
        depthOf(f.Get(), 0);
    std::stable_sort(filters.begin(), filters.end(), [&](const auto& a, const auto& b) { return depth[a.Get()] > depth[b.Get()]; });
    return filters;
}

void CFilterGraph::EnsureClock()
{
    ComPtr<IReferenceClock> clock;
    {
        std::lock_guard lk(m_lock);
        if (m_clock || m_clockChosen)
            return;
        clock = m_clock = ComPtr<IReferenceClock>::Attach(new CSystemClock);
    }
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot())
        f->SetSyncSource(clock.Get());
}

REFERENCE_TIME CFilterGraph::ClockNow() const
{
    ComPtr<IReferenceClock> clock;
    {
        std::lock_guard lk(m_lock);
        clock = m_clock;
    }
    REFERENCE_TIME t = 0;
    if (clock)
        clock->GetTime(&t);
    return t;
}

FILTER_STATE CFilterGraph::StateNow() const
{
    std::lock_guard lk(m_lock);
    return m_state;
}

void CFilterGraph::ClearCompletion()
{
    std::lock_guard ev(m_evMutex);
    m_completion = 0;
    m_completedRenderers.clear();
    // A completion left from an earlier run must not end the next wait or reach the player.
    m_events.erase(std::remove_if(m_events.begin(), m_events.end(), [](const Event& e) { return e.code == EC_COMPLETE; }),
                   m_events.end());
    m_evCv.notify_all();
}

void CFilterGraph::BeginRun()
{
    int renderers = 0;
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot()) {
        if (!IsRendererFilter(f.Get()))
            continue;
        for (const ComPtr<IPin>& in : PinsOf(f.Get(), PINDIR_INPUT))
            if (IsConnected(in.Get())) {
                ++renderers;
                break;
            }
    }
    ClearCompletion();
    std::lock_guard ev(m_evMutex);
    m_renderers = renderers;
}

HRESULT CFilterGraph::ChangeState(FILTER_STATE target, REFERENCE_TIME tStart)
{
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& f : DownstreamFirst()) {
        HRESULT hr = S_OK;
        switch (target) {
        case State_Stopped:
            hr = f->Stop();
            break;
        case State_Paused:
            hr = f->Pause();
            break;
        case State_Running:
            hr = f->Run(tStart);
            break;
        }
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

HRESULT CFilterGraph::Pause()
{
    std::lock_guard op(m_opLock);
    const FILTER_STATE from = StateNow();
    if (from == State_Paused)
        return S_OK;
    EnsureClock();
    if (from == State_Stopped)
        BeginRun();
    const REFERENCE_TIME pausedStream = from == State_Stopped ? 0 : ClockNow();
    {
        std::lock_guard lk(m_lock);
        m_rtPausedStream = from == State_Stopped || !m_clock ? 0 : pausedStream - m_tStart;
    }
    const HRESULT hr = ChangeState(State_Paused, 0);
    if (FAILED(hr)) {
        ChangeState(State_Stopped, 0);
        std::lock_guard lk(m_lock);
        m_state = State_Stopped;
        return hr;
    }
    {
        std::lock_guard lk(m_lock);
        m_state = State_Paused;
    }
    {
        std::lock_guard ev(m_evMutex);
        m_running = false;
    }
    OAFilterState fs;
    return GetState(0, &fs) == S_OK ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::Run()
{
    std::lock_guard op(m_opLock);
    if (StateNow() == State_Running)
        return S_OK;
    EnsureClock();
    if (StateNow() == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // Samples are due from a moment just ahead, so the first ones are not late.
    const REFERENCE_TIME now = ClockNow();
    REFERENCE_TIME tStart = 0;
    {
        std::lock_guard lk(m_lock);
        tStart = m_tStart = m_clock ? now + 100000 - m_rtPausedStream : 0;
    }
    {
        std::lock_guard ev(m_evMutex);
        m_running = true;
    }
    const HRESULT hr = ChangeState(State_Running, tStart);
    if (FAILED(hr)) {
        ChangeState(State_Stopped, 0);
        {
            std::lock_guard lk(m_lock);
            m_state = State_Stopped;
        }
        std::lock_guard ev(m_evMutex);
        m_running = false;
        m_evCv.notify_all();
        return hr;
    }
    std::lock_guard lk(m_lock);
    m_state = State_Running;
    return S_OK;
}

HRESULT CFilterGraph::Run(REFERENCE_TIME)
{
    return Run();
}

HRESULT CFilterGraph::Stop()
{
    std::lock_guard op(m_opLock);
    if (StateNow() == State_Stopped)
        return S_OK;
    const REFERENCE_TIME pos = CurrentPosition();
    {
        std::lock_guard ev(m_evMutex);
        m_running = false;
        m_evCv.notify_all();
    }
    const HRESULT hr = ChangeState(State_Stopped, 0);
    // The next start resumes at the position reached.
    LONGLONG cur = pos;
    SeekSources(&cur, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    {
        std::lock_guard lk(m_lock);
        m_state = State_Stopped;
        m_rtSegStart = pos;
        m_rtPausedStream = 0;
    }
    ClearCompletion();
    return hr;
}

HRESULT CFilterGraph::StopWhenReady()
{
    OAFilterState fs;
    GetState(1000, &fs);
    return Stop();
}

HRESULT CFilterGraph::GetState(LONG msTimeout, OAFilterState* pfs)
{
    if (!pfs)
        return E_POINTER;
    FILTER_STATE state;
    std::vector<ComPtr<IBaseFilter>> filters;
    {
        std::lock_guard lk(m_lock);
        state = m_state;
        for (const Entry& e : m_filters)
            filters.push_back(e.filter);
    }
    *pfs = state;
    if (state == State_Stopped)
        return S_OK;
    using clock = std::chrono::steady_clock;
    const bool infinite = msTimeout < 0;
    const auto deadline = clock::now() + std::chrono::milliseconds(infinite ? 0 : msTimeout);
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& f : filters) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            FILTER_STATE fs;
            const HRESULT hr = f->GetState(DWORD(infinite ? 100 : std::max<long long>(left, 0)), &fs);
            if (hr == VFW_S_STATE_INTERMEDIATE && infinite) {
                std::lock_guard lk(m_lock);
                if (m_state == state)
                    continue;  // waits for the transition, or for the graph to change state
                return S_OK;
            }
            if (hr == VFW_S_STATE_INTERMEDIATE)
                result = VFW_S_STATE_INTERMEDIATE;
            else if (hr == VFW_S_CANT_CUE && result == S_OK)
                result = VFW_S_CANT_CUE;
            else if (FAILED(hr))
                return hr;
            break;
        }
    }
    return result;
}

HRESULT CFilterGraph::GetClassID(CLSID* pClassID)
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_FilterGraph;
    return S_OK;
}

HRESULT CFilterGraph::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State)
{
    OAFilterState fs = 0;
    const HRESULT hr = GetState(LONG(std::min<DWORD>(dwMilliSecsTimeout, INT32_MAX)), &fs);
    if (State)
        *State = FILTER_STATE(fs);
    return hr;
}

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* pClock)
{
    std::lock_guard op(m_opLock);
    {
        std::lock_guard lk(m_lock);
        if (m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        m_clock = pClock;
        m_clockChosen = true;
    }
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot())
        f->SetSyncSource(pClock);
    return S_OK;
}

HRESULT CFilterGraph::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock)
        return E_POINTER;
    std::lock_guard lk(m_lock);
    *pClock = ComPtr<IReferenceClock>(m_clock).Detach();
    return S_OK;
}

HRESULT CFilterGraph::SetDefaultSyncSource()
{
    std::lock_guard op(m_opLock);
    {
        std::lock_guard lk(m_lock);
        if (m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        m_clockChosen = false;
        m_clock.Reset();
    }
    EnsureClock();
    return S_OK;
}

// ---- Seeking ----
std::vector<ComPtr<IMediaSeeking>> CFilterGraph::Seekers() const
{
    std::vector<ComPtr<IMediaSeeking>> out;
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot()) {
        if (!(MiscFlags(f.Get()) & AM_FILTER_MISC_FLAGS_IS_SOURCE))
            continue;
        ComPtr<IMediaSeeking> s;
        if (SUCCEEDED(f.As(IID_IMediaSeeking, s)) && s)
            out.push_back(s);
    }
    return out;
}

HRESULT CFilterGraph::SeekSources(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf)
{
    HRESULT result = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& seek : Seekers()) {
        LONGLONG cc = c ? *c : 0, ss = s ? *s : 0;
        const HRESULT hr = seek->SetPositions(c ? &cc : nullptr, cf, s ? &ss : nullptr, sf);
        if (result == E_NOTIMPL || FAILED(hr))
            result = hr;
    }
    return result;
}

REFERENCE_TIME CFilterGraph::CurrentPosition()
{
    LONGLONG stop = 0, duration = 0;
    GetStopPosition(&stop);
    GetDuration(&duration);
    if (stop <= 0)
        stop = duration;
    {
        std::lock_guard ev(m_evMutex);
        if (m_completion == EC_COMPLETE)
            return stop;
    }
    const REFERENCE_TIME now = ClockNow();
    REFERENCE_TIME pos = 0;
    bool clocked = false;
    {
        std::lock_guard lk(m_lock);
        pos = m_rtSegStart;
        if (m_state == State_Stopped)
            return pos;
        if (m_clock) {
            const REFERENCE_TIME stream = m_state == State_Running ? now - m_tStart : m_rtPausedStream;
            pos = m_rtSegStart + REFERENCE_TIME(double(std::max<REFERENCE_TIME>(stream, 0)) * m_dRate);
            clocked = true;
        }
    }
    if (!clocked) {
        for (const ComPtr<IMediaSeeking>& s : Seekers()) {
            LONGLONG p = 0;
            if (SUCCEEDED(s->GetCurrentPosition(&p)))
                pos = std::max<REFERENCE_TIME>(pos, p);
        }
    }
    return stop > 0 ? std::min<REFERENCE_TIME>(pos, stop) : pos;
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* p)
{
    if (!p)
        return E_POINTER;
    *p = CurrentPosition();
    return S_OK;
}

HRESULT CFilterGraph::SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf)
{
    std::lock_guard op(m_opLock);
    if (Seekers().empty())
        return E_NOTIMPL;
    const DWORD cpos = cf & AM_SEEKING_PositioningBitsMask;
    LONGLONG target = 0;
    if (cpos == AM_SEEKING_AbsolutePositioning && c)
        target = *c;
    else if (cpos == AM_SEEKING_RelativePositioning && c)
        target = CurrentPosition() + *c;
    const FILTER_STATE state = StateNow();
    if (cpos != AM_SEEKING_NoPositioning && state == State_Running) {
        // Pause, flush and seek the sources, then run again from the new position.
        ChangeState(State_Paused, 0);
    }
    LONGLONG cur = target;
    const HRESULT hr = SeekSources(cpos != AM_SEEKING_NoPositioning ? &cur : nullptr,
                                   cpos != AM_SEEKING_NoPositioning ? (AM_SEEKING_AbsolutePositioning | (cf & ~AM_SEEKING_PositioningBitsMask)) : 0,
                                   s, sf);
    if (cpos != AM_SEEKING_NoPositioning) {
        LONGLONG actual = target;
        for (const ComPtr<IMediaSeeking>& seek : Seekers()) {
            LONGLONG a = 0, b = 0;
            if (SUCCEEDED(seek->GetPositions(nullptr, &b)) && state == State_Stopped && SUCCEEDED(seek->GetCurrentPosition(&a)))
                actual = a;
            break;
        }
        {
            std::lock_guard lk(m_lock);
            m_rtSegStart = actual;
            m_rtPausedStream = 0;
        }
        if (state != State_Stopped)
            BeginRun();
        else
            ClearCompletion();
        if (c && (cf & AM_SEEKING_ReturnTime))
            *c = actual;
    } else if ((sf & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) {
        std::lock_guard ev(m_evMutex);
        if (m_completion == EC_COMPLETE)
            m_completion = 0;
    }
    if (s && (sf & AM_SEEKING_ReturnTime))
        GetStopPosition(s);
    if (cpos != AM_SEEKING_NoPositioning && state == State_Running) {
        const REFERENCE_TIME now = ClockNow();
        REFERENCE_TIME tStart = 0;
        {
            std::lock_guard lk(m_lock);
            tStart = m_tStart = m_clock ? now + 100000 : 0;
        }
        ChangeState(State_Running, tStart);
    }
    return hr;
}

// The longest answer of the seekers that give one.
HRESULT CFilterGraph::LongestOfSeekers(HRESULT (IMediaSeeking::*get)(LONGLONG*), LONGLONG* p) const
{
    if (!p)
        return E_POINTER;
    *p = 0;
    HRESULT result = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& s : Seekers()) {
        LONGLONG d = 0;
        if (SUCCEEDED(((*s).*get)(&d))) {
            *p = std::max(*p, d);
            result = S_OK;
        }
    }
    return result;
}

HRESULT CFilterGraph::GetDuration(LONGLONG* p)
{
    return LongestOfSeekers(&IMediaSeeking::GetDuration, p);
}

HRESULT CFilterGraph::GetStopPosition(LONGLONG* p)
{
    return LongestOfSeekers(&IMediaSeeking::GetStopPosition, p);
}

HRESULT CFilterGraph::GetPositions(LONGLONG* c, LONGLONG* s)
{
    if (c)
        GetCurrentPosition(c);
    if (s)
        GetStopPosition(s);
    return S_OK;
}

HRESULT CFilterGraph::GetAvailable(LONGLONG* e, LONGLONG* l)
{
    if (e)
        *e = 0;
    LONGLONG d = 0;
    const HRESULT hr = GetDuration(&d);
    if (l)
        *l = d;
    return hr;
}

HRESULT CFilterGraph::SetRate(double r)
{
    if (r <= 0)
        return E_INVALIDARG;
    std::lock_guard op(m_opLock);
    HRESULT hr = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& s : Seekers())
        hr = s->SetRate(r);
    if (FAILED(hr))
        return hr;
    // The new rate travels with a new segment from the current position.
    LONGLONG cur = CurrentPosition();
    {
        std::lock_guard lk(m_lock);
        m_dRate = r;
    }
    if (StateNow() != State_Stopped)
        SetPositions(&cur, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    return S_OK;
}

HRESULT CFilterGraph::GetRate(double* r)
{
    return CopyOut(r, m_lock, m_dRate);
}

HRESULT CFilterGraph::GetCapabilities(DWORD* p)
{
    if (!p)
        return E_POINTER;
    *p = 0;
    const auto seekers = Seekers();
    if (seekers.empty())
        return E_NOTIMPL;
    DWORD caps = ~DWORD(0);
    for (const auto& s : seekers) {
        DWORD c = 0;
        s->GetCapabilities(&c);
        caps &= c;
    }
    *p = caps;
    return S_OK;
}

// ---- Events ----
namespace {
bool EndsRun(LONG code)
{
    return code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT || code == EC_STREAM_ERROR_STOPPED;
}
} // namespace

void CFilterGraph::PushEvent(const Event& e)
{
    // Nobody may be reading the events: the queue stays bounded, and what ends a run is kept
    // over what merely reports.
    if (m_events.size() >= kMaxEvents) {
        auto drop = std::find_if(m_events.begin(), m_events.end(), [](const Event& q) { return !EndsRun(q.code); });
        m_events.erase(drop != m_events.end() ? drop : m_events.begin());
    }
    m_events.push_back(e);
}

HRESULT CFilterGraph::Notify(LONG code, LONG_PTR p1, LONG_PTR p2)
{
    OAHWND window = 0;
    LONG msg = 0;
    LONG_PTR data = 0;
    {
        std::lock_guard ev(m_evMutex);
        if (code == EC_COMPLETE && m_defaultComplete) {
            // One completion for the graph once every renderer has finished.
            if (m_completion != 0)
                return S_OK;
            m_completedRenderers.insert(p2);
            if (int(m_completedRenderers.size()) < std::max(m_renderers, 1))
                return S_OK;
            PushEvent({EC_COMPLETE, S_OK, 0});
            m_completion = EC_COMPLETE;
        } else {
            PushEvent({code, p1, p2});
            if (code != EC_COMPLETE && EndsRun(code) && m_completion == 0)
                m_completion = code;
        }
        m_evCv.notify_all();
        if (!m_notifyFlags) {
            window = m_notifyWindow;
            msg = m_notifyMsg;
            data = m_notifyData;
        }
    }
    // Posted, never sent, and outside the event lock: the window reads the event with GetEvent.
    if (const GraphNotifyPoster post = g_notifyPoster.load(); post && window)
        post(window, msg, data);
    return S_OK;
}

HRESULT CFilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout)
{
    if (!lEventCode || !lParam1 || !lParam2)
        return E_POINTER;
    *lEventCode = 0;
    *lParam1 = *lParam2 = 0;
    std::unique_lock ev(m_evMutex);
    const auto ready = [&] { return !m_events.empty(); };
    if (msTimeout < 0)
        m_evCv.wait(ev, ready);
    else if (!m_evCv.wait_for(ev, std::chrono::milliseconds(msTimeout), ready))
        return E_ABORT;
    const Event e = m_events.front();
    m_events.pop_front();
    *lEventCode = e.code;
    *lParam1 = e.p1;
    *lParam2 = e.p2;
    return S_OK;
}

HRESULT CFilterGraph::WaitForCompletion(LONG msTimeout, LONG* pEvCode)
{
    if (!pEvCode)
        return E_POINTER;
    *pEvCode = 0;
    std::unique_lock ev(m_evMutex);
    if (!m_running && m_completion == 0)
        return VFW_E_WRONG_STATE;
    // Ends at completion of this run, or when the graph stops (then nothing completed).
    const auto done = [&] { return m_completion != 0 || !m_running; };
    if (msTimeout < 0)
        m_evCv.wait(ev, done);
    else if (!m_evCv.wait_for(ev, std::chrono::milliseconds(msTimeout), done))
        return E_ABORT;
    if (m_completion == 0)
        return VFW_E_WRONG_STATE;
    *pEvCode = m_completion;
    return S_OK;
}

HRESULT CFilterGraph::CancelDefaultHandling(LONG lEvCode)
{
    std::lock_guard ev(m_evMutex);
    if (lEvCode == EC_COMPLETE)
        m_defaultComplete = false;
    return S_OK;
}

HRESULT CFilterGraph::RestoreDefaultHandling(LONG lEvCode)
{
    std::lock_guard ev(m_evMutex);
    if (lEvCode == EC_COMPLETE)
        m_defaultComplete = true;
    return S_OK;
}

HRESULT CFilterGraph::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData)
{
    std::lock_guard ev(m_evMutex);
    m_notifyWindow = hwnd;
    m_notifyMsg = lMsg;
    m_notifyData = lInstanceData;
    return S_OK;
}

HRESULT CFilterGraph::SetNotifyFlags(LONG lNoNotifyFlags)
{
    std::lock_guard ev(m_evMutex);
    m_notifyFlags = lNoNotifyFlags;
    return S_OK;
}

HRESULT CFilterGraph::GetNotifyFlags(LONG* p)
{
    return CopyOut(p, m_evMutex, m_notifyFlags);
}

HRESULT CFilterGraph::SetSite(IUnknown* pUnkSite)
{
    ComPtr<IAMGraphBuilderCallback> site;
    if (pUnkSite)
        ComPtr<IUnknown>(pUnkSite).As(IID_IAMGraphBuilderCallback, site);
    std::lock_guard lk(m_lock);
    m_site = site;
    return S_OK;
}

HRESULT CFilterGraph::GetSite(REFIID riid, void** ppvSite)
{
    if (!ppvSite)
        return E_POINTER;
    *ppvSite = nullptr;
    ComPtr<IAMGraphBuilderCallback> site;
    {
        std::lock_guard lk(m_lock);
        site = m_site;
    }
    if (!site)
        return E_FAIL;
    return site->QueryInterface(riid, ppvSite);
}
