#pragma once
// The player's graph-building files share these: the parameters its filters take, the values
// it sets them to, and small questions asked of filters and pins.
#include <QString>
#include <algorithm>
#include <initializer_list>
#include <set>

#include "MpegPlayer.h"
#include "components/editengine/EditEngineInterfaces.h"
#include "media/DemuxerSettings.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/PlayerClassIds.h"

namespace PlayerGraph {


inline constexpr VARTYPE kVtBool = 11;
inline const QString kAc3BlackListed = QStringLiteral("{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}");
inline const GUID kMediaSubtypeAc3Wave = MakeGuid("{00002000-0000-0010-8000-00AA00389B71}");

// Parameters of the demultiplexers and decoders (their meaning belongs to those filters); the
// demultiplexers' settings shared with the analysis graph are media/DemuxerSettings.h's.
inline const GUID PARAM_Mp4Interlaced = MakeGuid("{372DB4A9-0C8D-474E-8535-AF4B0140AA5E}");
inline const GUID PARAM_Mp4InterlacedQuery = MakeGuid("{747A9889-C30B-414E-9A5B-0F991D4ABB16}");
inline const GUID PARAM_Mp4FrameAlignment = MakeGuid("{B7A37E68-4127-4C0E-AB81-ECD77DAD0677}");
inline const GUID PARAM_DecoderMode = MakeGuid("{D4A86DC5-DB02-4319-A434-430F0A3ABB50}");
inline const GUID PARAM_DecoderErrors = MakeGuid("{BB8F00E9-655B-47C4-966A-A4B4BBF8D2D2}");
inline const GUID PARAM_HardwareAccel = MakeGuid("{BA6DDF74-5F8A-4BDC-88BB-A2563314BC3E}");
inline const GUID PARAM_MpaIndex = MDP_MpaIndex;

inline VARIANT BoolValue(bool on)
{
    VARIANT v;
    v.vt = kVtBool;
    v.lVal = on ? -1 : 0;
    return v;
}
inline VARIANT BoolValue1()  // VT_BOOL holding 1, as the maker's filters take it
{
    VARIANT v;
    v.vt = kVtBool;
    v.lVal = 1;
    return v;
}
inline VARIANT UI4Value(ULONG value)
{
    VARIANT v;
    v.vt = VT_UI4;
    v.ulVal = value;
    return v;
}
inline VARIANT I4Value(LONG value)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

inline QString Hex(HRESULT hr)
{
    return QString::number(uint32_t(hr), 16).toUpper();
}

inline ComPtr<IModuleConfig> ModuleConfigOf(IBaseFilter* f)
{
    ComPtr<IModuleConfig> mc;
    if (f)
        ComPtr<IBaseFilter>(f).As(IID_IModuleConfig, mc);
    return mc;
}

inline bool FirstTypeMajorIn(IPin* pin, std::initializer_list<GUID> majors)
{
    AM_MEDIA_TYPE* mt = GetPinFirstMediaType(pin);
    if (!mt)
        return false;
    const bool in = std::find(majors.begin(), majors.end(), mt->majortype) != majors.end();
    DeleteMediaType(mt);
    return in;
}

inline bool IsVideoRendererClass(REFCLSID c)
{
    return c == CLSID_VideoMixingRenderer || c == CLSID_VideoMixingRenderer9 || c == CLSID_EnhancedVideoRenderer
        || c == CLSID_VideoRendererDefault || c == CLSID_VideoRenderer;
}

inline CLSID ClassOf(IBaseFilter* f)
{
    CLSID c {};
    if (f)
        f->GetClassID(&c);
    return c;
}

inline std::set<IBaseFilter*> FilterSet(IGraphBuilder* g)
{
    std::set<IBaseFilter*> out;
    ComPtr<IEnumFilters> e;
    if (!g || FAILED(g->EnumFilters(e.GetAddressOf())) || !e)
        return out;
    IBaseFilter* f = nullptr;
    ULONG n = 0;
    while (e->Next(1, &f, &n) == S_OK && f) {
        out.insert(f);
        f->Release();  // identity only; the graph holds the filter
        f = nullptr;
    }
    return out;
}

} // namespace PlayerGraph
