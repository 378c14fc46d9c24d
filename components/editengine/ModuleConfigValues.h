#pragma once
// How values travel through IModuleConfig: callers put a string's BSTR or a number in the
// value field and often leave the type field empty, so readers look at the value field.
#include <QString>
#include <utility>

#include "EditEngineInterfaces.h"
#include "platform/com/BStr.h"

namespace editengine {

inline constexpr VARTYPE kVariantByRef = VT_BYREF | VT_UI1;

// A string in the value field; false for a number type, which carries no string.
inline bool ReadVariantString(const VARIANT* v, QString& out)
{
    if (!v)
        return false;
    if (v->vt == VT_BSTR || v->vt == VT_EMPTY || v->vt == kVariantByRef) {
        out = v->bstrVal ? QStringFromBStr(v->bstrVal) : QString();
        return true;
    }
    return false;
}

inline bool ReadVariantNumber(const VARIANT* v, int32_t& out)
{
    if (!v || (v->vt != VT_EMPTY && v->vt != VT_I4 && v->vt != VT_UI4))
        return false;
    out = v->lVal;
    return true;
}

inline void PutVariantInt(VARIANT* v, int32_t n)
{
    v->vt = VT_I4;
    v->llVal = 0;
    v->lVal = n;
}

// The caller frees the BSTR.
inline void PutVariantString(VARIANT* v, const QString& s)
{
    v->vt = VT_BSTR;
    v->bstrVal = BStrFromQString(s);
}

// Answers a read of one of the given text parameters; false when p is none of them.
template <size_t N>
bool PutTextParameter(const std::pair<GUID, const QString*> (&texts)[N], const GUID& p, VARIANT* value)
{
    for (const auto& [id, text] : texts)
        if (p == id) {
            PutVariantString(value, *text);
            return true;
        }
    return false;
}

// A new component of class T, asked for riid; the creator's reference goes with the call.
template <class T>
HRESULT CreateComponent(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    auto* object = new T();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// A component that only answers IModuleConfig, with its own reference count.
class CModuleConfigComponent : public IModuleConfig {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IModuleConfig>(this, riid, IID_IModuleConfig, ppv);
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~CModuleConfigComponent() = default;

private:
    std::atomic<ULONG> m_refs {1};
};

} // namespace editengine
