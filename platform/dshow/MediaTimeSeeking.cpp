/*
 * Answers the format questions of IMediaSeeking for seekers that know media time alone, so no
 * format is stored and setting one merely checks it. The capability and position calls are built
 * on the getters that the derived seeker supplies.
 */
#include "MediaTimeSeeking.h"

HRESULT CMediaTimeSeeking::CheckCapabilities(DWORD* p)
{
    if (!p)
        return E_POINTER;
    DWORD caps = 0;
    GetCapabilities(&caps);
    const DWORD asked = *p;
    *p &= caps;
    // Compares with the request saved before masking: all bits present gives S_OK, some S_FALSE,
    // none E_FAIL. A request of 0 gives S_OK.
    return *p == asked ? S_OK : (*p ? S_FALSE : E_FAIL);
}

HRESULT CMediaTimeSeeking::IsFormatSupported(const GUID* p)
{
    if (!p)
        return E_POINTER;
    return *p == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CMediaTimeSeeking::QueryPreferredFormat(GUID* p)
{
    if (!p)
        return E_POINTER;
    *p = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CMediaTimeSeeking::GetTimeFormat(GUID* p)
{
    return QueryPreferredFormat(p);
}

HRESULT CMediaTimeSeeking::IsUsingTimeFormat(const GUID* p)
{
    return IsFormatSupported(p);
}

HRESULT CMediaTimeSeeking::SetTimeFormat(const GUID* p)
{
    if (!p)
        return E_POINTER;
    return *p == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CMediaTimeSeeking::ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf)
{
    if (!t)
        return E_POINTER;
    // A null format stands for the current one, which is media time, so the value passes through
    // unchanged.
    if ((tf && !(*tf == TIME_FORMAT_MEDIA_TIME)) || (sf && !(*sf == TIME_FORMAT_MEDIA_TIME)))
        return E_INVALIDARG;
    *t = s;
    return S_OK;
}

HRESULT CMediaTimeSeeking::GetPreroll(LONGLONG* p)
{
    if (!p)
        return E_POINTER;
    *p = 0;
    return S_OK;
}

HRESULT CMediaTimeSeeking::GetPositions(LONGLONG* c, LONGLONG* s)
{
    // Either pointer may be null when the caller wants just one position.
    if (c)
        GetCurrentPosition(c);
    if (s)
        GetStopPosition(s);
    return S_OK;
}
