#pragma once
// The registry of creatable classes in place of the platform's: the filter graph, the device
// enumerator, the filter mapper and every filter, each with its class id, friendly name, merit,
// categories and the media types its input takes. CoCreateInstance reads it; intelligent
// connection and rendering pick candidates from it by merit.
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "DShow.h"

struct CFilterRegistration {
    CLSID clsid {};
    QString friendlyName;
    DWORD merit = 0x200000;  // MERIT_DO_NOT_USE: never picked by intelligent connection
    std::vector<GUID> categories;
    std::vector<std::pair<GUID, GUID>> inputTypes;  // (major type, subtype); GUID_NULL: any
    bool isFilter = true;
    bool isRenderer = false;
    // Returns a new object holding one reference, or null with *phr set.
    std::function<IUnknown*(HRESULT* phr)> create;
};

class CFilterRegistry {
public:
    static CFilterRegistry& Instance();

    // Adds or replaces the class.
    void Register(CFilterRegistration reg);
    std::optional<CFilterRegistration> Find(REFCLSID clsid) const;
    std::optional<CFilterRegistration> FindByFriendlyName(const QString& name, const GUID* category = nullptr) const;
    std::vector<CFilterRegistration> InCategory(REFGUID category) const;
    // Filters whose input takes the type, merit above minMerit, highest merit first.
    std::vector<CFilterRegistration> Matching(REFGUID major, REFGUID subtype, DWORD minMerit) const;
    std::vector<CFilterRegistration> All() const;

private:
    CFilterRegistry();
    mutable std::mutex m_mutex;  // guards m_entries
    std::vector<CFilterRegistration> m_entries;
};

HRESULT CreateFromRegistration(const CFilterRegistration& reg, REFIID riid, void** ppv);
// A moniker naming a registered filter: property bag "FriendlyName" and "CLSID" (text).
ComPtr<IMoniker> MakeFilterMoniker(const CFilterRegistration& reg, REFGUID category);
// The graph manager's own class (filter graph), for the registry and for tests.
IUnknown* CreateFilterGraph(HRESULT* phr);
