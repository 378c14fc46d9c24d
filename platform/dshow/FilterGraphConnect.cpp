/*
 * Builds connections by trial: a pin is joined to whatever accepts it, and a choice that leads
 * nowhere is undone before the next is tried. Rendering goes from RenderPin through
 * EndsInRenderers and RenderOutputs back to RenderPin, one filter further downstream each round,
 * until a renderer is reached. Connect tries the two pins directly and then lets ConnectVia put
 * registered filters between them. Both searches insert filters through TryCandidate. Connect,
 * Render and RenderFile hold the operation lock over the whole search.
 */
#include "FilterGraph.h"

#include <algorithm>
#include <functional>

#include "FilterGraphDetail.h"
#include "FilterRegistry.h"

using namespace GraphDetail;

// ---- Intelligent connection ----
HRESULT CFilterGraph::TryCandidate(const CFilterRegistration& reg, IPin* out, ComPtr<IBaseFilter>* added)
{
    ComPtr<IAMGraphBuilderCallback> site;
    {
        std::lock_guard lk(m_lock);
        site = m_site;
    }
    // The site can veto twice: by the moniker before the filter is created, and by the instance
    // before it joins the graph. Either refusal sends the search on to the next candidate.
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
    // The filter joins the graph before its pins are tried, so a candidate with no willing input
    // has to be taken out again below.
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
    // One rendered output makes the filter worth keeping, even if the others failed. A filter with
    // no unconnected output counts as a dead end and gives VFW_E_CANNOT_RENDER.
    return *anyRendered ? S_OK : last;
}

// The registered filters that take what out offers, highest merit first, each once.
std::vector<CFilterRegistration> CFilterGraph::CandidatesFor(IPin* out, bool renderers)
{
    std::vector<CFilterRegistration> candidates;
    // A filter that matches several offered types is kept once, by its class id. The stable sort
    // leaves equal merits in the order of the pin's types: merits 5, 8, 5 come out as second,
    // first, third.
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
    // Render starts at depth 0 and depth 6 is still tried, so a chain is at most seven filters
    // long. Without a limit, converters could keep feeding each other.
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
            // Connecting is not enough: the branch behind the filter must reach a renderer.
            // Otherwise both ends are disconnected, as a pin's Disconnect clears only its own
            // side. The filter stays, since this call did not add it.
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
    // Depths 0 to 3 each insert one filter, so at most four can stand between the two pins.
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
            // The short path comes first: straight to the wanted input, and only then through one
            // more filter. Success returns at once through the outer calls and leaves their
            // filters in place.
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
    // These failures concern the graph's state or the pins themselves, which no filter in between
    // would change. Any other failure, such as disagreement on a format, starts the search.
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
    // The file is loaded before the filter joins the graph, so a file that fails to load leaves
    // the graph as it was.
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
    // Failures are counted instead of ending the loop, so sound can still play when the picture
    // finds no renderer.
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
                // The first demultiplexer that connects is kept, even if some of its streams fail
                // to render; no other is tried.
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
    // VFW_S_PARTIAL_RENDER is a success code: two streams rendered and one failed give it, so
    // SUCCEEDED alone does not mean that everything plays.
    return failed ? VFW_S_PARTIAL_RENDER : S_OK;
}

HRESULT CFilterGraph::RenderFile(BSTR strFilename)
{
    return RenderFile(static_cast<LPCWSTR>(strFilename), nullptr);
}
