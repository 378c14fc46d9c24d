/*
 * Manages the memory and references behind AM_MEDIA_TYPE, both for the free functions and for the
 * owning CMediaType. Copies duplicate the format block and add a reference to pUnk, and
 * FreeMediaType undoes both, so each copy can be freed on its own.
 */
#include "MediaType.h"

#include <cstdlib>
#include <cstring>

#include "DShowGuids.h"

// Zero bytes still allocate one, so null always means failure. AllocFormatBuffer(0) thus succeeds
// with a non-null block and cbFormat 0.
void* CoTaskMemAlloc(size_t cb) { return std::malloc(cb ? cb : 1); }
void CoTaskMemFree(void* pv) { std::free(pv); }

bool IsFourCCGuid(const GUID& g)
{
    // Data1 is left out of the comparison, so any code in it passes.
    const GUID base = FourCCGuid(0);
    return g.Data2 == base.Data2 && g.Data3 == base.Data3 && std::memcmp(g.Data4, base.Data4, 8) == 0;
}

void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.pbFormat)
        CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk)
        mt.pUnk->Release();
    // Clearing the pointers makes a second call harmless, such as the destructor's after an
    // explicit free.
    mt = AM_MEDIA_TYPE {};
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource)
{
    if (!pmtTarget || !pmtSource)
        return E_POINTER;
    *pmtTarget = *pmtSource;
    // The plain assignment above copied the source's pointers, so the target needs its own
    // reference and its own block. Whatever the target held before is overwritten without being
    // released.
    if (pmtTarget->pUnk)
        pmtTarget->pUnk->AddRef();
    if (pmtSource->cbFormat && pmtSource->pbFormat) {
        pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
        if (!pmtTarget->pbFormat) {
            // Drops the size copied from the source, so the type never claims bytes it does not
            // have and can still be freed.
            pmtTarget->cbFormat = 0;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
    } else {
        pmtTarget->pbFormat = nullptr;
        pmtTarget->cbFormat = 0;
    }
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc)
{
    auto* p = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!p)
        return nullptr;
    // The allocation is raw memory; constructing the empty type first gives CopyMediaType a valid
    // target, and is the whole result when pSrc is null.
    new (p) AM_MEDIA_TYPE();
    if (pSrc)
        CopyMediaType(p, pSrc);
    return p;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt)
{
    // Assigning to itself would free the format block before it is copied.
    if (&mt != this) {
        FreeMediaType(*this);
        CopyMediaType(this, &mt);
    }
    return *this;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG cb)
{
    if (pbFormat)
        CoTaskMemFree(pbFormat);
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cb));
    cbFormat = pbFormat ? cb : 0;
    if (pbFormat)
        std::memset(pbFormat, 0, cb);
    return pbFormat;
}

bool CMediaType::SetFormat(const void* pFormat, ULONG cb)
{
    if (!AllocFormatBuffer(cb))
        return false;
    if (cb && pFormat)
        std::memcpy(pbFormat, pFormat, cb);
    return true;
}

bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE& other) const
{
    // GUID_NULL is no wildcard here: it matches only another GUID_NULL.
    return *this == other;
}

bool operator==(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    // The size test comes first, so memcmp reads equal lengths and is skipped for empty formats,
    // whose pointers may be null. The remaining fields, pUnk among them, do not count.
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype
        && a.cbFormat == b.cbFormat && (a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

QString MediaTypeToString(const AM_MEDIA_TYPE& mt)
{
    return QStringLiteral("major %1 sub %2 format %3 (%4 bytes)")
        .arg(GuidToString(mt.majortype), GuidToString(mt.subtype), GuidToString(mt.formattype))
        .arg(mt.cbFormat);
}
