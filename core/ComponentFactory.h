#pragma once
// Creating the maker's components by class id.
//
// The components are built into the program: each one registers a creator under its class id
// (RegisterComponentFactory), naming the module file it stands for, its product name and its
// version. CreateComponentObject keeps the routes of the component factory (class-id table,
// the product's registered components, a named module, ordinary activation), but every route
// ends in this registry of built-in creators: nothing is ever loaded from a search path, a
// registered location or a path named by a caller. A class id that no component provides fails
// every route, exactly as a component whose module is missing.
#include <QString>
#include <functional>
#include <optional>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

class QWidget;

// The components the program starts with, as a profile lists them (the workspace adds the AVI
// demultiplexer).
inline constexpr wchar_t kDefaultFilterProfile[] =
    L"dmx<type:MPEG2>_EL__mux<type:MPEG2>_EL__enc<type:AVC>_EL__enc<type:MPEG2>_EL__"
    L"dec<type:AVC>_EL__dec<type:MPEG2>_EL__ixr<type:MPEG2>_EL__dmx<type:MP4>_QV__"
    L"mux<type:MP4>_QV__dmx<type:FLV>_QV__mux<type:FLV>_QV";

// The product's component kind: the key under which the installer registers the folder of the
// maker's components.
inline constexpr GUID GUID_ProductComponents = {0x1110034E, 0x9D23, 0x4EB6, {0xB6, 0x37, 0x02, 0x21, 0x40, 0x47, 0x84, 0x91}};
inline constexpr GUID GUID_QVLComponents = GUID_ProductComponents;

inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct CComponentRequest {
    // Module to use when the class id is not in the table; null when none.
    QString m_strModuleName;
    GUID m_Kind {};
    CLSID m_Clsid {};
    IID m_Iid {};

    void Init(REFGUID kind, REFCLSID clsid, REFIID iid)
    {
        m_strModuleName = QString();
        m_Kind = kind;
        m_Clsid = clsid;
        m_Iid = iid;
    }
    void InitWithDll(const QString& moduleName, REFCLSID clsid, REFIID iid)
    {
        m_strModuleName = moduleName;
        m_Kind = GUID_NULL;
        m_Clsid = clsid;
        m_Iid = iid;
    }
};

struct CComponentResult {
    QString m_strFileVersion;   // "a.b.c.d"
    QString m_strProductName;
    QString m_strModulePath;
    void** m_ppInterface = nullptr; // the caller's slot; the caller owns the reference put there

    explicit CComponentResult(void** slot) : m_ppInterface(slot) {}
    template <class T>
    explicit CComponentResult(T** slot) : m_ppInterface(reinterpret_cast<void**>(slot)) {}
};

// Creator of a built-in component: a new object holding one reference, or null on failure.
using ComponentCreator = std::function<IUnknown*()>;

// Registers a built-in component. moduleName is the module file the component stands for (for
// the class ids of the table, its module name; empty takes the table's name). Returns false
// when the class id is already registered or no creator is given. Thread-safe.
bool RegisterComponentFactory(REFCLSID clsid, const QString& moduleName, const QString& productName,
                              const QString& version, ComponentCreator creator);
// Removes a registration (tests use it to make a component missing). False when none.
bool UnregisterComponentFactory(REFCLSID clsid);
bool IsComponentRegistered(REFCLSID clsid);

// For a component that registers itself from a static object. A static library drops object
// files that nothing references, so a component linked that way also needs an explicit
// registration function that the program calls.
struct CComponentRegistrar {
    CComponentRegistrar(REFCLSID clsid, const QString& moduleName, const QString& productName,
                        const QString& version, ComponentCreator creator)
    {
        RegisterComponentFactory(clsid, moduleName, productName, version, std::move(creator));
    }
};

// Ordinary activation of class ids that no built-in component provides (the media graph's
// filters); set once at start-up. Without it such class ids read as missing.
using ComponentActivation = std::function<HRESULT(REFCLSID clsid, REFIID iid, void** ppv)>;
void SetComponentActivation(ComponentActivation activation);

// Creates the component of the request's class id; on success the requested interface is in
// the result's slot and the result names the module path, product name and version. On
// failure the slot holds null and the HRESULT of the last route is returned
// (REGDB_E_CLASSNOTREG when no component provides the class id).
HRESULT CreateComponentObject(const CComponentRequest& request, CComponentResult& result);

// The module file name of the class-id table, or nothing.
std::optional<QString> GetComponentDllName(REFCLSID clsid);
// "CLSID\{kind}\Components" for the product's kind (the key our build's components are found
// under); empty for any other kind, or when bEmpty is set.
QString GetComponentsKeyPath(REFGUID kind, bool bEmpty = false);
// The module path of a component registered below the components key; empty when the key does
// not contain "Components", names another kind, or no component provides the class id.
QString GetComponentsPath(const QString& componentsKeyPath, REFCLSID clsid);
HRESULT CreateComponentFromRegisteredPath(REFGUID kind, REFCLSID clsid, REFIID iid, void** ppv);
// Creates the built-in component of that class id that stands for the named module (compared
// by file name, without regard to case). Nothing is loaded. E_FAIL for an empty name or when
// no such component exists.
HRESULT CreateComponentFromNamedDll(const QString& modulePath, REFCLSID clsid, REFIID iid, void** ppv);
// The module path that ordinary activation reports for a class id; empty when none.
QString GetRegisteredServerPath(REFCLSID clsid);
// The registered server path of a class id into path: 0, or the registry's error
// (ERROR_FILE_NOT_FOUND when nothing provides the class id); -1 when it has no text form.
LONG GetComponentServerPath(REFCLSID clsid, QString* path);
QString GetComponentFileVersion(REFCLSID clsid);
QString GetModuleFileVersion(const QString& modulePath);
QString GetComponentProductName(const QString& modulePath);
QString GetInprocServerPath(REFCLSID clsid, const QString& componentsKeyPath);
QString GetComponentFileVersionByClsid(REFCLSID clsid, const QString& componentsKeyPath);
// GUID_NULL when the text is not a class id.
CLSID ClsidFromText(const QString& text);

// A component that is a control answers this interface: the container asks it for the window.
// {6F1E5A7C-3D42-4B8E-9A1C-52E7B0D4C913}
inline constexpr IID IID_IComponentControl = {0x6F1E5A7C, 0x3D42, 0x4B8E, {0x9A, 0x1C, 0x52, 0xE7, 0xB0, 0xD4, 0xC9, 0x13}};
struct IComponentControl : IUnknown {
    // Creates the control's widget as a child of parent (UI thread only); null on failure. The
    // widget belongs to its parent; the component keeps a reference to it as it sees fit.
    virtual QWidget* CreateControlWindow(QWidget* parent) = 0;
};
