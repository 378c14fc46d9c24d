#pragma once
// Media-type ownership: the format block lives in CoTaskMemAlloc memory and pUnk is referenced,
// as every holder of an AM_MEDIA_TYPE expects.
#include <QString>

#include "DShow.h"

// Frees the format block and releases pUnk; the type becomes all zero.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a type allocated with CreateMediaType (or handed out by IEnumMediaTypes::Next).
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into an empty destination; E_OUTOFMEMORY leaves the copy without format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);

// Owning value type.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType() = default;
    CMediaType(const AM_MEDIA_TYPE& mt) { CopyMediaType(this, &mt); }
    CMediaType(const CMediaType& mt) : AM_MEDIA_TYPE() { CopyMediaType(this, &mt); }
    CMediaType& operator=(const AM_MEDIA_TYPE& mt);
    CMediaType& operator=(const CMediaType& mt) { return *this = static_cast<const AM_MEDIA_TYPE&>(mt); }
    ~CMediaType() { FreeMediaType(*this); }

    bool IsValid() const { return !(majortype == GUID_NULL); }
    // Replaces the format block with a copy of cb bytes.
    bool SetFormat(const void* pFormat, ULONG cb);
    BYTE* AllocFormatBuffer(ULONG cb);
    template <class T>
    const T* FormatAs() const { return cbFormat >= sizeof(T) && pbFormat ? reinterpret_cast<const T*>(pbFormat) : nullptr; }
    // Same major type, subtype and format type, equal format bytes.
    bool MatchesPartial(const AM_MEDIA_TYPE& other) const;
};

bool operator==(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
QString MediaTypeToString(const AM_MEDIA_TYPE& mt);
