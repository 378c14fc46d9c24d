#pragma once
// The maker's parameters that the preview graph and the analysis graph set on their
// demultiplexers and on the timeline source, with the values both give them. What a parameter
// means belongs to its filter; ours take every one of them.
#include "platform/com/ModuleConfig.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/DShowGuids.h"

inline const GUID PARAM_MkvFirst = MakeGuid("{6F1A0CF5-46C1-4232-815A-17881C912285}");
inline const GUID PARAM_MkvSecond = MakeGuid("{56C387DF-68DE-47F4-8135-C8C4EF852B37}");
inline const GUID PARAM_Mp4VendorEl1 = MakeGuid("{6F5E19AE-1FE9-41C7-B6AA-174E53013798}");
inline const GUID PARAM_Mp4VendorEl2 = MakeGuid("{69BEDFF2-472D-4D9D-9408-7E21B13C1B3E}");
inline const GUID PARAM_Mp4Wide = MakeGuid("{7F085E94-8E32-4B82-AAA4-6B2EBFF34D43}");
inline const GUID PARAM_FlvVendor = MakeGuid("{B7A8C7E8-0D0A-4FAC-BEEC-96D904BA93CF}");
inline const GUID PARAM_TimelineSourceMode = MakeGuid("{89E4AA7A-39AA-42D4-A05D-5063EEE603A5}");

// The demultiplexers' vendors in the filter profile that take settings of their own.
enum : int { kDemuxerVendorOutside = 0, kDemuxerVendorMaker = 2 };

// VT_BOOL holding value (the maker's filters take 1 for on where Windows writes -1).
VARIANT DemuxerBool(LONG value);

// Sets parameter through the filter's IModuleConfig, then commits when asked. A filter without
// IModuleConfig keeps its defaults: S_OK.
HRESULT SetDemuxerValue(IBaseFilter* filter, const GUID& parameter, const VARIANT& value, bool commit);

// The MP4 demultiplexer's settings for its vendor: the outside vendor's two switches and a
// commit (its result), or the maker's wide mode; other vendors take none.
HRESULT SetMp4DemuxerVendor(IBaseFilter* demuxer, int vendor);
// The FLV demultiplexer's setting for the maker's own; other vendors take none.
HRESULT SetFlvDemuxerVendor(IBaseFilter* demuxer, int vendor);
