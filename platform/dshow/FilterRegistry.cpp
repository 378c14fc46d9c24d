/*
 * Keeps a table of class registrations, filled with the built-in ones on first use, and turns an
 * entry into an object through its create function. CoCreateInstance looks an entry up by class
 * id, while the device enumerator and the filter mapper wrap matching entries in monikers, whose
 * binding ends in the same CreateFromRegistration. Lookups return copies made under the registry's
 * mutex, so objects are created with no lock held and a later Register does not alter monikers
 * already handed out.
 */
#include "FilterRegistry.h"

#include <algorithm>
#include <mutex>

#include "BaseClasses.h"
#include "BuiltinFilters.h"

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // The create functions take no outer object, so aggregation cannot be honoured and is refused
    // before the lookup.
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    // Find has released the mutex by the time it returns, so a create function may itself call
    // CoCreateInstance; the mutex is not recursive.
    const std::optional<CFilterRegistration> reg = CFilterRegistry::Instance().Find(rclsid);
    if (!reg)
        return REGDB_E_CLASSNOTREG;
    return CreateFromRegistration(*reg, riid, ppv);
}

namespace {
// Carries no state: the monikers below ignore the bind context they are given, and this only gives
// callers an object to pass.
class CBindCtx final : public IBindCtx, public CRefCounted {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IBindCtx>(this, riid, IID_IBindCtx, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
};
} // namespace

HRESULT CreateBindCtx(DWORD, IBindCtx** ppbc)
{
    if (!ppbc)
        return E_POINTER;
    *ppbc = new CBindCtx;
    return S_OK;
}

CFilterRegistry& CFilterRegistry::Instance()
{
    static CFilterRegistry registry;
    return registry;
}

// Runs inside the static initialisation in Instance(), so no other thread can see m_entries yet
// and no lock is taken. BuiltinRegistrations must not call Instance() itself, as that would
// re-enter the unfinished initialisation.
CFilterRegistry::CFilterRegistry()
{
    for (CFilterRegistration& r : BuiltinRegistrations())
        m_entries.push_back(std::move(r));
}

void CFilterRegistry::Register(CFilterRegistration reg)
{
    std::lock_guard lk(m_mutex);
    for (CFilterRegistration& e : m_entries)
        if (e.clsid == reg.clsid) {
            // Replacing in place keeps the entry's position, which decides who wins in
            // FindByFriendlyName and how equal merits are ordered in Matching.
            e = std::move(reg);
            return;
        }
    m_entries.push_back(std::move(reg));
}

std::optional<CFilterRegistration> CFilterRegistry::Find(REFCLSID clsid) const
{
    std::lock_guard lk(m_mutex);
    for (const CFilterRegistration& e : m_entries)
        if (e.clsid == clsid)
            return e;
    return std::nullopt;
}

// Returns the first match in registration order when several filters share a name. A null category
// accepts a filter from any category, or from none.
std::optional<CFilterRegistration> CFilterRegistry::FindByFriendlyName(const QString& name, const GUID* category) const
{
    std::lock_guard lk(m_mutex);
    for (const CFilterRegistration& e : m_entries) {
        if (!e.isFilter || e.friendlyName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (category && std::find(e.categories.begin(), e.categories.end(), *category) == e.categories.end())
            continue;
        return e;
    }
    return std::nullopt;
}

// Entries come in registration order, and isFilter is not looked at: listing the category is
// enough.
std::vector<CFilterRegistration> CFilterRegistry::InCategory(REFGUID category) const
{
    std::lock_guard lk(m_mutex);
    std::vector<CFilterRegistration> out;
    for (const CFilterRegistration& e : m_entries)
        if (std::find(e.categories.begin(), e.categories.end(), category) != e.categories.end())
            out.push_back(e);
    return out;
}

// GUID_NULL is a wildcard on both sides, in the entry and in the request. An entry without input
// types never matches, not even a request made of two GUID_NULLs. The merit limit is exclusive:
// with minMerit 0x200000, an entry left at the default merit is dropped.
std::vector<CFilterRegistration> CFilterRegistry::Matching(REFGUID major, REFGUID subtype, DWORD minMerit) const
{
    std::lock_guard lk(m_mutex);
    std::vector<CFilterRegistration> out;
    for (const CFilterRegistration& e : m_entries) {
        if (!e.isFilter || e.merit <= minMerit)
            continue;
        for (const auto& [m, s] : e.inputTypes) {
            const bool majorOk = m == GUID_NULL || major == GUID_NULL || m == major;
            const bool subOk = s == GUID_NULL || subtype == GUID_NULL || s == subtype;
            if (majorOk && subOk) {
                out.push_back(e);
                // One fitting type is enough; going on would list the filter again for each
                // further match.
                break;
            }
        }
    }
    // The stable sort leaves equal merits in registration order: A 0x400000, B 0x600000, C
    // 0x400000 come out as B, A, C.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.merit > b.merit; });
    return out;
}

std::vector<CFilterRegistration> CFilterRegistry::All() const
{
    std::lock_guard lk(m_mutex);
    return m_entries;
}

HRESULT CreateFromRegistration(const CFilterRegistration& reg, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Calling an empty std::function would throw, so an entry without one is reported as an
    // unregistered class.
    if (!reg.create)
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = S_OK;
    IUnknown* obj = reg.create(&hr);
    // A null object with a success code still has to fail, and is reported as lack of memory.
    if (!obj)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    hr = obj->QueryInterface(riid, ppv);
    // Drops the creation reference. If QueryInterface succeeded, the caller's own reference keeps
    // the object alive; if it failed, this destroys the object.
    obj->Release();
    return hr;
}

namespace {

class CPropertyBag final : public IPropertyBag, public CRefCounted {
public:
    CPropertyBag(QString name, CLSID clsid) : m_name(std::move(name)), m_clsid(clsid) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IPropertyBag>(this, riid, IID_IPropertyBag, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IUnknown*) override
    {
        if (!pszPropName || !pVar)
            return E_POINTER;
        // Property names are matched case-sensitively, and an unknown one leaves the caller's
        // variant untouched.
        const QString prop = FromU16(pszPropName);
        QString value;
        if (prop == QLatin1String("FriendlyName"))
            value = m_name;
        else if (prop == QLatin1String("CLSID"))
            value = GuidToString(m_clsid);
        else
            return E_INVALIDARG;
        // Frees whatever the variant held before, so the caller must pass an initialised one; a
        // stray type tag would make this free a garbage pointer. The string stored next belongs to
        // the caller.
        VariantClear(pVar);
        pVar->vt = VT_BSTR;
        pVar->bstrVal = BStrFromQString(value);
        return S_OK;
    }

private:
    QString m_name;
    CLSID m_clsid;
};

// Holds its own copy of the registration, so it can still be bound after the registry's entry has
// been replaced.
class CFilterMoniker final : public IMoniker, public CRefCounted {
public:
    CFilterMoniker(CFilterRegistration reg, GUID category) : m_reg(std::move(reg)), m_category(category) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IMoniker>(this, riid, IID_IMoniker, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override
    {
        return CreateFromRegistration(m_reg, riid, ppv);
    }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        auto* bag = new CPropertyBag(m_reg.friendlyName, m_reg.clsid);
        // The bag starts with one reference and a successful query adds the caller's. The Release
        // that follows drops the first, so a refused interface destroys the bag here.
        const HRESULT hr = bag->QueryInterface(riid, ppv);
        bag->Release();
        return hr;
    }
    // The category is part of the name, so a filter listed in two categories has two display
    // names. The string is task memory that the caller frees.
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* ppsz) override
    {
        if (!ppsz)
            return E_POINTER;
        *ppsz = CoTaskMemDupString(ToU16(QStringLiteral("@device:sw:%1\\%2").arg(GuidToString(m_category), GuidToString(m_reg.clsid))));
        return *ppsz ? S_OK : E_OUTOFMEMORY;
    }

private:
    CFilterRegistration m_reg;
    GUID m_category;
};

class CCreateDevEnum final : public ICreateDevEnum, public CRefCounted {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<ICreateDevEnum>(this, riid, IID_ICreateDevEnum, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum, DWORD) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        std::vector<ComPtr<IMoniker>> items;
        for (const CFilterRegistration& r : CFilterRegistry::Instance().InCategory(category))
            items.push_back(MakeFilterMoniker(r, category));
        // An empty category gives S_FALSE with a null enumerator. S_FALSE passes SUCCEEDED, so
        // callers have to compare with S_OK or check the pointer.
        if (items.empty())
            return S_FALSE;
        *ppEnum = new CEnumMonikers(std::move(items));
        return S_OK;
    }
};

class CFilterMapper final : public IFilterMapper2, public CRefCounted {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IFilterMapper2>(this, riid, IID_IFilterMapper2, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    // Only the merit, the input types and bRender narrow the result. Here the merit limit is
    // inclusive, unlike in Matching, and the order is that of registration, not of merit. When
    // nothing fits, the caller gets S_OK and an empty enumerator.
    HRESULT EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD dwMerit, BOOL, DWORD cInputTypes,
                                const GUID* pInputTypes, const void*, const GUID*, BOOL bRender, BOOL, DWORD,
                                const GUID*, const void*, const GUID*) override
    {
        if (!ppEnum)
            return E_POINTER;
        std::vector<ComPtr<IMoniker>> items;
        for (const CFilterRegistration& r : CFilterRegistry::Instance().All()) {
            if (!r.isFilter || r.merit < dwMerit || (bRender && !r.isRenderer))
                continue;
            // A request that names no input types accepts any filter, and the loop below is then
            // skipped.
            bool typeOk = cInputTypes == 0 || !pInputTypes;
            for (DWORD i = 0; !typeOk && i < cInputTypes; ++i) {
                // The array holds (major, subtype) pairs, so cInputTypes of 2 means four GUIDs:
                // pair 0 at indexes 0 and 1, pair 1 at 2 and 3. One fitting pair is enough.
                const GUID& major = pInputTypes[2 * i];
                const GUID& sub = pInputTypes[2 * i + 1];
                for (const auto& [m, s] : r.inputTypes)
                    typeOk = typeOk
                        || ((major == GUID_NULL || m == GUID_NULL || m == major)
                            && (sub == GUID_NULL || s == GUID_NULL || s == sub));
            }
            if (typeOk)
                items.push_back(MakeFilterMoniker(r, CLSID_LegacyAmFilterCategory));
        }
        *ppEnum = new CEnumMonikers(std::move(items));
        return S_OK;
    }
};

} // namespace

ComPtr<IMoniker> MakeFilterMoniker(const CFilterRegistration& reg, REFGUID category)
{
    // Attach takes over the reference the new object starts with; adding another would leave the
    // moniker undeletable.
    return ComPtr<IMoniker>::Attach(new CFilterMoniker(reg, category));
}

// Has the shape of a registration's create function: the object returned holds one reference,
// which CreateFromRegistration releases after its query.
IUnknown* CreateDeviceEnumerator(HRESULT* phr)
{
    *phr = S_OK;
    return new CCreateDevEnum;
}

IUnknown* CreateFilterMapper(HRESULT* phr)
{
    *phr = S_OK;
    return new CFilterMapper;
}
