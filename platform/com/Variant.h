#pragma once
#include "BStr.h"
#include "HResult.h"

using VARTYPE = uint16_t;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_BYREF = 0x4000,
};

// The variant types in use: empty, I4, UI4, I8, R8, BSTR, and VT_BYREF|VT_UI1 carrying a typed
// pointer as a full-width pointer.
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        LONG lVal;
        ULONG ulVal;
        LONGLONG llVal;
        double dblVal;
        BSTR bstrVal;
        BYTE* pbVal;
        void* byref;
    };
    VARIANT() : llVal(0) {}
};

void VariantInit(VARIANT* v);
// Frees an owned BSTR and leaves the variant empty; by-reference slots own nothing.
HRESULT VariantClear(VARIANT* v);
// Deep copy: a BSTR is duplicated.
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);

// RAII variant with typed constructors, for callers and tests.
class CVariant : public VARIANT {
public:
    CVariant() = default;
    explicit CVariant(LONG v) { vt = VT_I4; lVal = v; }
    static CVariant FromUI4(ULONG v) { CVariant r; r.vt = VT_UI4; r.ulVal = v; return r; }
    static CVariant FromI8(LONGLONG v) { CVariant r; r.vt = VT_I8; r.llVal = v; return r; }
    explicit CVariant(double v) { vt = VT_R8; dblVal = v; }
    explicit CVariant(const QString& s) { vt = VT_BSTR; bstrVal = BStrFromQString(s); }
    template <class T>
    static CVariant FromPointer(T* p)
    {
        CVariant r;
        r.vt = VT_BYREF | VT_UI1;
        r.pbVal = reinterpret_cast<BYTE*>(p);
        return r;
    }
    CVariant(const CVariant& o) : VARIANT() { VariantCopy(this, &o); }
    CVariant& operator=(const CVariant& o)
    {
        if (this != &o)
            VariantCopy(this, &o);
        return *this;
    }
    ~CVariant() { VariantClear(this); }

    template <class T>
    T* AsPointer() const
    {
        return vt == (VT_BYREF | VT_UI1) ? reinterpret_cast<T*>(pbVal) : nullptr;
    }
    QString AsString() const { return vt == VT_BSTR ? QStringFromBStr(bstrVal) : QString(); }
};
