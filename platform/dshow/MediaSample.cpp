// The media-type enumerator of pins and the media sample.
#include "BaseClasses.h"

#include <algorithm>
#include <cstring>

// ---- CEnumMediaTypes ----
HRESULT CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv)
{
    return QueryOneInterface<IEnumMediaTypes>(this, riid, IID_IEnumMediaTypes, ppv);
}

// Hands out up to c deep copies, each owned by the caller, who frees it with DeleteMediaType. With
// three types and m_pos at 2, Next(2) fills out[0], sets *fetched to 1 and returns S_FALSE.
HRESULT CEnumMediaTypes::Next(ULONG c, AM_MEDIA_TYPE** out, ULONG* fetched)
{
    if (!out)
        return E_POINTER;
    ULONG n = 0;
    while (n < c && m_pos < m_types.size()) {
        out[n] = CreateMediaType(&m_types[m_pos++]);
        if (!out[n])
            break;
        ++n;
    }
    if (fetched)
        *fetched = n;
    return n == c ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG c)
{
    // Stops at the end of the list, so a later Next finds nothing instead of indexing past it.
    m_pos = std::min(m_types.size(), m_pos + c);
    return m_pos < m_types.size() ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Reset()
{
    m_pos = 0;
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** pp)
{
    if (!pp)
        return E_POINTER;
    *pp = new CEnumMediaTypes(m_types, m_pos);
    return S_OK;
}

// ---- CMediaSample ----
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHResult(0x80040249u);
constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = MakeHResult(0x80040251u);

// The buffer is allocated without being cleared, so its bytes are undefined until someone writes
// them, although the actual length already starts at the full size.
CMediaSample::CMediaSample(LONG size)
    : m_own(std::make_unique_for_overwrite<BYTE[]>(size_t(std::max<LONG>(size, 0)))), m_size(size), m_actual(size)
{
    m_data = m_own.get();
}

// Wraps memory the sample does not own; m_keep holds the owner for as long as the sample lives, so
// data stays valid while keep guards it.
CMediaSample::CMediaSample(BYTE* data, LONG size, std::shared_ptr<void> keep)
    : m_data(data), m_size(size), m_actual(size), m_keep(std::move(keep))
{
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    return QueryOneInterface<IMediaSample>(this, riid, IID_IMediaSample, ppv);
}

HRESULT CMediaSample::GetPointer(BYTE** pp)
{
    if (!pp)
        return E_POINTER;
    *pp = m_data;
    return S_OK;
}

// A sample with only a start still gives a non-empty interval: start 500 yields 500 to 501.
// VFW_S_NO_STOP_TIME is a success code, so a caller testing only SUCCEEDED takes that end as real.
HRESULT CMediaSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    if (!pStart || !pEnd)
        return E_POINTER;
    if (!m_hasStart)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_start;
    *pEnd = m_hasEnd ? m_end : m_start + 1;
    return m_hasEnd ? S_OK : VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(const REFERENCE_TIME* pStart, const REFERENCE_TIME* pEnd)
{
    m_hasStart = pStart != nullptr;
    // An end without a start does not count; a null start therefore clears both times.
    m_hasEnd = pEnd != nullptr && pStart != nullptr;
    m_start = pStart ? *pStart : 0;
    m_end = pEnd ? *pEnd : 0;
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG len)
{
    // The length may shrink and grow again within the buffer, and a rejected value leaves the old
    // one in place.
    if (len < 0 || len > m_size)
        return VFW_E_BUFFER_OVERFLOW;
    m_actual = len;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** pp)
{
    if (!pp)
        return E_POINTER;
    // S_FALSE with a null pointer means no type is attached to this sample; otherwise the caller
    // owns the returned copy.
    if (!m_type) {
        *pp = nullptr;
        return S_FALSE;
    }
    *pp = CreateMediaType(m_type.get());
    return *pp ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(const AM_MEDIA_TYPE* pmt)
{
    if (pmt)
        m_type = std::make_unique<CMediaType>(*pmt);
    else
        m_type.reset();
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd)
{
    if (!pStart || !pEnd)
        return E_POINTER;
    if (!m_hasMediaTime)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *pStart = m_mtStart;
    *pEnd = m_mtEnd;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(const LONGLONG* pStart, const LONGLONG* pEnd)
{
    // Media times count only as a pair: with either one missing, GetMediaTime reports them as not
    // set.
    m_hasMediaTime = pStart && pEnd;
    m_mtStart = pStart ? *pStart : 0;
    m_mtEnd = pEnd ? *pEnd : 0;
    return S_OK;
}
