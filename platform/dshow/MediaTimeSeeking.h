#pragma once
// The part of IMediaSeeking that is the same for every seeker here: positions are media time
// (100-ns units) only, and there is no preroll.
#include "DShow.h"
#include "DShowGuids.h"

class CMediaTimeSeeking : public IMediaSeeking {
public:
    HRESULT CheckCapabilities(DWORD* p) override;
    HRESULT IsFormatSupported(const GUID* p) override;
    HRESULT QueryPreferredFormat(GUID* p) override;
    HRESULT GetTimeFormat(GUID* p) override;
    HRESULT IsUsingTimeFormat(const GUID* p) override;
    HRESULT SetTimeFormat(const GUID* p) override;
    HRESULT ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf) override;
    HRESULT GetPreroll(LONGLONG* p) override;
    // The current and the stop position, as the seeker gives each.
    HRESULT GetPositions(LONGLONG* c, LONGLONG* s) override;
};
