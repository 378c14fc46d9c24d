#pragma once
// Class ids of the preview player's own filters (the timeline source and the subtitle overlay)
// and the parameters the player sets on them. The filters live in components/filters and are
// registered there (RegisterPlayerFilters).
#include <QString>
#include <cstdint>

#include "DShowGuids.h"

inline constexpr CLSID CLSID_TimelineSource = MakeGuid("{8E5A8FCC-9662-4B6A-BF09-E901A55ABAA9}");
inline constexpr CLSID CLSID_SubtitleOverlay = MakeGuid("{D8823A39-72A4-4F98-9EA3-B977BB983138}");

// Timeline source: the analysed media of the project (VT_BYREF|VT_UI1 to {byte count, records}).
inline constexpr GUID PARAM_TimelineMediaList = MakeGuid("{F147C1E4-5F88-452D-9BD9-CE2F9F9741E0}");
// Timeline source: media types it cannot deliver (value 0: count; preset 1: the records).
inline constexpr GUID PARAM_TimelineUndeliverable = MakeGuid("{4CC68D4E-C320-4DEA-9EE3-768802C9CCCF}");
// Timeline source: the media file of its first clip (VT_BSTR), that file's type (VT_I4), and a
// demultiplexer of it whose output pins are connected (VT_BYREF|VT_UI1 to an IBaseFilter with a
// reference for the caller).
inline constexpr GUID PARAM_TimelineMediaFile = MakeGuid("{D3513BED-DF60-4069-B682-C73EF7329E5F}");
inline constexpr GUID PARAM_TimelineMediaFileType = MakeGuid("{0D54EF73-1316-4A74-96A9-4F439AE25283}");
inline constexpr GUID PARAM_TimelineDemultiplexer = MakeGuid("{048A3534-5E88-4300-916E-A457D54CFB94}");
// The work folder (string).
inline constexpr GUID PARAM_WorkFolder = MakeGuid("{1F02279E-ECBF-4B22-9D9B-D595DEB6B463}");
// Subtitle overlay: the side file to show instead of an embedded stream (string).
inline constexpr GUID PARAM_OverlayExternalFile = MakeGuid("{C15A9D8F-1547-4C96-9274-650EFB14C323}");

// Subtitle overlay: how plain cues are drawn (VT_BYREF|VT_UI1 to a SubtitleOverlayStyle, copied).
inline constexpr GUID PARAM_OverlayStyle = MakeGuid("{6B1E4C2A-93D7-4F0B-8C55-2E7A1D9F4B63}");
struct SubtitleOverlayStyle {
    bool overridePlacement = false;
    int x = 50, y = 90;  // percent of the picture: the text's centre and its last line's foot
    bool overrideFont = false;  // the font and the colour below instead of the overlay's own
    QString family = QStringLiteral("Arial");
    int pixelSize = 14;
    int weight = 400;  // 100 to 900, 400 normal, 700 bold
    bool italic = false, underline = false, strikeOut = false;
    uint32_t color = 0xFFFFFF;  // COLORREF
    bool operator==(const SubtitleOverlayStyle&) const = default;
};
