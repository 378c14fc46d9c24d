#pragma once
// Helpers shared by the analysis object's source files.
#include <QString>

#include "platform/dshow/DShow.h"
#include "platform/dshow/DShowGuids.h"

namespace AnalysisDetail {

// The code an undetectable file or a type without a graph gives (the platform's value).
inline constexpr HRESULT kInvalidFileFormat = VFW_E_INVALID_FILE_FORMAT;

// A filter by class id: the component factory first (module named when given), then the
// media graph's own registry.
HRESULT CreateFilter(REFCLSID clsid, const QString& module, IBaseFilter** out);
// 0 video, 1 audio, 2 subtitles, 3 anything else.
int32_t KindOfMediaType(const AM_MEDIA_TYPE& mt);
bool IsOutputPin(IPin* pin);
bool IsConnected(IPin* pin);
// All pins of a filter in enumeration order, each with its own reference.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter);
// The kind of a pin by its connection type when connected, else by its first offered type.
int32_t KindOfPin(IPin* pin);
// Counts a filter's output pins of a kind (by their first offered type).
int32_t CountOutputPinsOfKind(IBaseFilter* filter, int32_t kind);
QString PinName(IPin* pin);
// The language named by the code after "lang:" in a pin name; empty when there is none.
QString ExtractLanguageName(const QString& pinName);
// The program number of a pin name ("(Prog# 3)"); -1 when it has none.
int32_t ParseProgramNumber(const QString& pinName);
GUID ClassIdOf(IBaseFilter* filter);

template <class T>
ComPtr<T> Query(IUnknown* from, REFIID iid)
{
    ComPtr<T> out;
    if (from)
        from->QueryInterface(iid, reinterpret_cast<void**>(out.GetAddressOf()));
    return out;
}

} // namespace AnalysisDetail
