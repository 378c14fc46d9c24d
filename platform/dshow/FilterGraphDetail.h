#pragma once
// Helpers the filter graph's source files share: pins, media types and flags of filters.
#include <mutex>
#include <vector>

#include "BaseClasses.h"

namespace GraphDetail {

// Hands every item of an enumerator to fn, which takes over its reference.
template <class Item, class Enum, class Fn>
inline void ForEachItem(Enum* e, Fn fn)
{
    Item* item = nullptr;
    ULONG got = 0;
    while (e && e->Next(1, &item, &got) == S_OK && got == 1)
        fn(item);
}

inline std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* f, int dir = -1)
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

inline bool IsConnected(IPin* p)
{
    ComPtr<IPin> peer;
    return SUCCEEDED(p->ConnectedTo(peer.GetAddressOf())) && peer;
}

inline ComPtr<IBaseFilter> OwnerOf(IPin* p)
{
    PIN_INFO info;
    if (FAILED(p->QueryPinInfo(&info)))
        return {};
    return ComPtr<IBaseFilter>::Attach(info.pFilter);
}

inline ULONG MiscFlags(IBaseFilter* f)
{
    ComPtr<IAMFilterMiscFlags> m;
    if (FAILED(ComPtr<IBaseFilter>(f).As(IID_IAMFilterMiscFlags, m)) || !m)
        return 0;
    return m->GetMiscFlags();
}

inline std::vector<CMediaType> TypesOf(IPin* p)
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

inline bool IsRendererFilter(IBaseFilter* f)
{
    return (MiscFlags(f) & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
}

// An answer copied out under the lock that guards it.
template <class T>
inline HRESULT CopyOut(T* out, std::mutex& lock, const T& field)
{
    if (!out)
        return E_POINTER;
    std::lock_guard lk(lock);
    *out = field;
    return S_OK;
}

} // namespace GraphDetail
