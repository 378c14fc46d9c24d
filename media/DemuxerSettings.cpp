/*
 * Stores vendor-dependent switches in a demultiplexer. The vendor functions choose parameter and
 * value, and SetDemuxerValue writes them through the filter's configuration interface.
 */
#include "DemuxerSettings.h"

VARIANT DemuxerBool(LONG value)
{
    constexpr VARTYPE kVtBool = 11;
    VARIANT v;
    v.vt = kVtBool;
    v.lVal = value;
    return v;
}

HRESULT SetDemuxerValue(IBaseFilter* filter, const GUID& parameter, const VARIANT& value, bool commit)
{
    ComPtr<IModuleConfig> config;
    // A null filter also gives S_OK, so callers cannot tell a skipped setting from a stored one.
    if (!filter || FAILED(ComPtr<IBaseFilter>(filter).As(IID_IModuleConfig, config)) || !config)
        return S_OK;
    VARIANT v = value;
    HRESULT hr = config->SetValue(&parameter, &v);
    if (SUCCEEDED(hr) && commit)
        hr = config->CommitChanges(nullptr);
    return hr;
}

HRESULT SetMp4DemuxerVendor(IBaseFilter* demuxer, int vendor)
{
    if (vendor == kDemuxerVendorOutside) {
        // This result is dropped; the single commit follows the second value and so covers both.
        SetDemuxerValue(demuxer, PARAM_Mp4VendorEl1, DemuxerBool(0), false);
        return SetDemuxerValue(demuxer, PARAM_Mp4VendorEl2, DemuxerBool(-1), true);
    }
    if (vendor == kDemuxerVendorMaker)
        return SetDemuxerValue(demuxer, PARAM_Mp4Wide, DemuxerBool(1), false);
    return S_OK;
}

HRESULT SetFlvDemuxerVendor(IBaseFilter* demuxer, int vendor)
{
    return vendor == kDemuxerVendorMaker ? SetDemuxerValue(demuxer, PARAM_FlvVendor, DemuxerBool(1), false) : S_OK;
}
