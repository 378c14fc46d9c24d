/*
 * Initialises, frees and deep-copies variants according to their type field. Copying clears the
 * target first, so it must already be initialised, and an unsupported type or a failed allocation
 * leaves it empty.
 */
#include "Variant.h"

void VariantInit(VARIANT* v)
{
    if (!v)
        return;
    v->vt = VT_EMPTY;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_POINTER;
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src)
{
    if (!dst || !src)
        return E_POINTER;
    if (dst == src)
        return S_OK;
    VariantClear(dst);
    switch (src->vt) {
    case VT_EMPTY:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_R8:
    case VT_BYREF | VT_UI1:
        dst->vt = src->vt;
        // The 64-bit member spans the whole union, so one assignment serves each of these types; a
        // pointer is shared, not duplicated.
        dst->llVal = src->llVal;
        return S_OK;
    case VT_BSTR:
        dst->bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal)) : nullptr;
        if (src->bstrVal && !dst->bstrVal)
            return E_OUTOFMEMORY;
        dst->vt = VT_BSTR;
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}
