/*
 * Keeps one process-wide registry from class id to creator and answers both creation requests and
 * questions about paths, names and versions from it. Module paths are only composed as text and
 * compared. Lookups copy an entry under a shared lock and release the lock before a creator runs.
 * CreateComponentObject tries its routes in turn and turns to the activation callback only for
 * class ids without a registry entry, so registrations and the callback must be in place before
 * the requests that rely on them.
 */
#include "ComponentFactory.h"

#include <QFileInfo>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/shell/ShellFolders.h"

namespace {

// Handed out by value, so a caller's copy stays usable even if the class id is unregistered
// meanwhile.
struct CBuiltInComponent {
    QString strModuleName;
    QString strProductName;
    QString strVersion;
    ComponentCreator creator;
};

// Guards the registry; components register at start-up, callers create on any thread.
std::shared_mutex& RegistryLock()
{
    // A local static is built on first use. Components that register from static objects in other
    // source files can therefore run before this file's own globals would be ready.
    static std::shared_mutex lock;
    return lock;
}

// Hold RegistryLock() for every access: shared to read, exclusive to change.
std::unordered_map<GUID, CBuiltInComponent>& Registry()
{
    static std::unordered_map<GUID, CBuiltInComponent> registry;
    return registry;
}

ComponentActivation& Activation()
{
    static ComponentActivation activation; // guarded by RegistryLock()
    return activation;
}

// Returns a copy rather than a pointer, because the entry may be erased as soon as the lock is
// released. It also lets callers run the creator without the lock, which is not recursive; a
// creator that registers another component would otherwise deadlock.
std::optional<CBuiltInComponent> FindBuiltIn(REFCLSID clsid)
{
    std::shared_lock lock(RegistryLock());
    const auto it = Registry().find(clsid);
    if (it == Registry().end())
        return std::nullopt;
    return it->second;
}

// Plain character pointers let the table be a compile-time constant; the conversion to GUID and
// QString happens once, in ComponentTable().
struct CTableRow {
    const char* clsid;
    const char* module;
};

// Class id to module file of the maker's components and the outside vendors' filters.
constexpr CTableRow kComponentTable[] = {
    {"{B61C3708-CAA8-48CA-9D9C-682D0A5A3852}", "QVL_EditEngine.dll"},
    {"{C798B1D9-FB7E-48B6-8A5A-E80211FD82D5}", "QVL_KFrManager.ax"},
    {"{66AE6E97-23F0-44B6-9548-80E9545EB0EA}", "QVL_CustomEncoder.dll"},
    {"{7B4711F1-FA2D-4056-8CF3-C867DB047DC0}", "QVL_MediaJointer.ax"},
    {"{CDEB7936-8F79-4A00-BC7D-2E228E1DB22C}", "QVL_Trimmer.ax"},
    {"{C10647E7-D02C-4317-B98F-6B156A985F09}", "QVL_ASF_Trimmer.ax"},
    {"{C80E8877-1634-4E3B-8734-E7FFF361519B}", "QVL_MP2TrimmerFA.ax"},
    {"{3484E68E-9CDD-4A77-A09E-0E640C11C2F6}", "QVL_MPEG4TrimmerFA.ax"},
    {"{7E57008A-3ABB-48AC-B74A-291BF4AFC3DC}", "QVL_AVCVideoTrimmer.ax"},
    {"{A0293E86-1BEC-456D-9643-636B6CAE3D68}", "QVL_TrimmerGeoVision.ax"},
    {"{A981D260-365E-4667-8A97-7CAC03C3F884}", "QVL_VP8VideoTrimmer.ax"},
    {"{9DDEA3A4-8241-4890-BF6B-A3224FB0E784}", "QVL_MP4VVideoTrimmer.ax"},
    {"{9DFDB6BC-7944-4081-99A1-C005D1BBB2C3}", "QVL_AVIVideoTrimmer.ax"},
    {"{DE9F412B-77C7-4531-97BD-714918C99AA1}", "QVL_AudioTrimmer.ax"},
    {"{4A60512A-A253-4AD3-8990-8894D5FAB506}", "QVL_SubtitlesTrimmer.ax"},
    {"{5B00F980-F0B1-484B-ADE7-69408D9525F7}", "QVL_MKVSplitter.ax"},
    {"{5F19B8FE-BA79-4183-B3CF-FEE4E8F801E4}", "QVL_MP4Demuxer.ax"},
    {"{321A2C0D-60C1-4CAB-9432-5B97F528C95D}", "QVL_FLVDemuxer.ax"},
    {"{D8701C69-1489-4C87-BC13-CC240AB344C0}", "QVL_MPADemuxer.ax"},
    {"{8B475AC9-F39A-4F92-8369-050AACF8C194}", "QVL_SubtitleParser.ax"},
    {"{B94AF8D0-806D-490B-9B86-1E454BD7E169}", "QVL_GPSDataParser.ax"},
    {"{C589E763-6942-43AA-8C5B-C501492AF638}", "QVL_AVISplitter.ax"},
    {"{4C8D7D7E-A543-456A-A108-76989D10EB0F}", "QVL_FileWriter.ax"},
    {"{6432C990-68CD-4913-98FE-C20322E042C0}", "QVL_ASFMuxer.ax"},
    {"{61E2E41C-96CC-494C-B58A-E4635515BBAE}", "QVL_WavMux.ax"},
    {"{E4B7FAF9-9CFF-4FD5-AC16-0F250F5F97B7}", "QVL_MKVMuxer.ax"},
    {"{2816F675-7419-403E-81DF-5A8ACED2DA51}", "QVL_MP4Muxer.ax"},
    {"{3628B659-0014-4833-B8D7-E8EBB863C91B}", "QVL_FLVMuxer.ax"},
    {"{24E92787-1791-45E2-8032-7AFCA1C79D2A}", "QVL_SubtitleWriter.ax"},
    {"{ED3B0F67-5AE9-4413-AB60-027302BA0097}", "QVL_GPSDataWriter.ax"},
    {"{ACF1E213-BE92-400B-AB80-F41C1CD40D4F}", "QVL_GifWriter.ax"},
    {"{901E8DB5-9EAE-4884-89D8-BFB6A452AF4B}", "QVL_ColorSpaceConverter.ax"},
    {"{1B05B1D2-15B6-41F1-B438-1803EF8C3FB0}", "QVL_VP8Decoder.ax"},
    {"{91A948AE-B158-44D5-8EAF-14520BD45E14}", "QVL_VP8Encoder.ax"},
    {"{302F01F6-9284-4D73-98CB-A85BBD2AC6FB}", "QVL_VorbisDecoder.ax"},
    {"{BC4EB321-771F-4E9F-AF67-37C631ECA106}", "em2vd.ax"},
    {"{51A2EBA2-3219-4E37-9170-EE9B85C7E349}", "em2venc_hd.ax"},
    {"{136DCBF5-3874-4B70-AE3E-15997D6334F7}", "empgdmx.ax"},
    {"{0FD7F9F6-747D-46CF-AC0B-FA9DAE4F6299}", "empegmux.ax"},
    {"{3C46A1D3-C35A-48C0-95AD-A1C7143F124B}", "ElMIxReader.dll"},
    {"{E09EDEC9-05E3-4AAA-9554-149F94C24780}", "eavcenc_hd.ax"},
    {"{5C122C6D-8FCC-46F9-AAB7-DCFB0841E04D}", "eavcdec_hd.ax"},
    {"{50FE4845-BF4B-4E56-AD65-E31B44DDF718}", "eavcenc_sd.ax"},
    {"{BB86CDAD-3833-4EEB-820C-FEC4342DE83B}", "eavcdec_sd.ax"},
    {"{9A79C4D0-84CC-46F3-824C-BC5793D5596C}", "emp4dmx.ax"},
    {"{DF696702-D81B-4250-B08F-555660309849}", "emp4mux.ax"},
    {"{96B57CDD-8966-410C-BB1F-C97EEA765C04}", "wmvdmoe2.dll"},
    {"{04FE9017-F873-410E-871E-AB91661A4EF7}", "ffdshow.ax"},
    {"{A086E273-774B-4C18-91DE-80ABA50F446E}", "QVL_OCXSlider.ocx"},
    {"{C55CD88E-F1F1-4529-AC7D-55235F59E5CD}", "QVL_FrameStepper.dll"},
    {"{FFA6C9A9-CD75-4403-A140-3DEAEC746168}", "QVL_AudioPeakReader.dll"},
    {"{64ED307E-CF09-4749-817B-571CD1C0F1E1}", "QVL_SilenceGen.ax"},
    {"{E90AC461-55A8-46F3-853B-D61C1591B92C}", "QVL_TimelineEditingObj.ax"},
    {"{CDBEAFE4-791B-43E2-8ED0-E35DDD2BA91F}", "QVL_MediaFileChopper.ax"},
    {"{D8823A39-72A4-4F98-9EA3-B977BB983138}", "QVL_SubtitleOverlay.ax"},
    {"{55477800-6391-11D4-9326-00D0B78E0A6F}", "elr.ax"},
    {"{9DD6F945-7DEB-409E-BDFA-F8A9B085C87C}", "QVL_WatermarkFilter.ax"},
    {"{2FC93D0D-98FE-4F0A-9CA1-075C7FC7EA3C}", "QVL_TrimmGraphManager.ax"},
    {"{8E5A8FCC-9662-4B6A-BF09-E901A55ABAA9}", "QVL_TimelinePreviewSource.ax"},
    {"{7E46F4C0-AA90-4D84-8548-E11BCE264834}", "QVL_FileSourceAsync.ax"},
};

const std::unordered_map<GUID, QString>& ComponentTable()
{
    static const std::unordered_map<GUID, QString> table = [] {
        std::unordered_map<GUID, QString> t;
        // Each class id text in the table must parse, because the result is dereferenced without a
        // check. For a repeated class id, emplace keeps the first row.
        for (const CTableRow& row : kComponentTable)
            t.emplace(*GuidFromString(std::string_view(row.clsid)), QString::fromLatin1(row.module));
        return t;
    }();
    return table;
}

// The one place that composes a module path. FindByModulePath compares against exactly this text,
// so a change of form here changes which paths it recognises.
QString ModulePathOf(const CBuiltInComponent& c)
{
    return GetProgramFolder() + QLatin1Char('/') + c.strModuleName;
}

// Creates the object and asks it for the interface; the slot holds null on failure.
HRESULT CreateBuiltIn(const CBuiltInComponent& c, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IUnknown* object = c.creator();
    if (!object)
        return E_FAIL;
    // The creator's object arrives with one reference. A successful query adds the caller's, and
    // the Release below drops the creator's, so the count goes 1, 2, 1. When the query fails, that
    // Release gives up the only reference and the object goes away.
    const HRESULT hr = object->QueryInterface(iid, ppv);
    object->Release();
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

QString ProductComponentsKey()
{
    return QStringLiteral("CLSID\\") + GuidToString(GUID_ProductComponents) + QStringLiteral("\\Components");
}

// Sets only the descriptive strings; the interface slot has been filled by the route that created
// the object.
void FillResult(CComponentResult& result, const CBuiltInComponent& c)
{
    result.m_strModulePath = ModulePathOf(c);
    result.m_strProductName = c.strProductName;
    result.m_strFileVersion = c.strVersion;
}

} // namespace

bool RegisterComponentFactory(REFCLSID clsid, const QString& moduleName, const QString& productName,
                              const QString& version, ComponentCreator creator)
{
    // GUID_NULL is what ClsidFromText returns for unreadable text, so it can't also name a
    // component.
    if (!creator || clsid == GUID_NULL)
        return false;
    QString module = moduleName;
    // Without a name the component takes the one from the table, or the text of its class id when
    // the table has no row. This needs no lock, since the table does not change once built.
    if (module.isEmpty())
        module = GetComponentDllName(clsid).value_or(GuidToString(clsid));
    std::unique_lock lock(RegistryLock());
    // An existing entry is not replaced: the first registration stays and the second returns
    // false. To exchange a component, unregister it first.
    return Registry().emplace(clsid, CBuiltInComponent {module, productName, version, std::move(creator)}).second;
}

void SetComponentActivation(ComponentActivation activation)
{
    // A later call replaces the earlier callback, while a request that has already copied the old
    // one finishes with it.
    std::unique_lock lock(RegistryLock());
    Activation() = std::move(activation);
}

// Removes only the creator and its description. Objects already handed out live on under their own
// reference counts.
bool UnregisterComponentFactory(REFCLSID clsid)
{
    std::unique_lock lock(RegistryLock());
    return Registry().erase(clsid) > 0;
}

// Looks at the registry alone: a class id that only the table or the activation callback knows
// gives false.
bool IsComponentRegistered(REFCLSID clsid)
{
    std::shared_lock lock(RegistryLock());
    return Registry().count(clsid) > 0;
}

// A name from here does not mean that the component can be created; that takes a registration as
// well.
std::optional<QString> GetComponentDllName(REFCLSID clsid)
{
    const auto it = ComponentTable().find(clsid);
    if (it == ComponentTable().end())
        return std::nullopt;
    return it->second;
}

QString GetComponentsKeyPath(REFGUID kind, bool bEmpty)
{
    if (bEmpty || kind != GUID_ProductComponents)
        return {};
    return ProductComponentsKey();
}

QString GetComponentsPath(const QString& componentsKeyPath, REFCLSID clsid)
{
    // This test is case-sensitive, while the prefix test below is not. A key path may differ in
    // the case of its GUID digits but must contain "Components" exactly so. Keys deeper than the
    // components key pass both tests.
    if (!componentsKeyPath.contains(QLatin1String("Components")))
        return {};
    // Only the product's own components key holds our components.
    if (!componentsKeyPath.startsWith(ProductComponentsKey(), Qt::CaseInsensitive))
        return {};
    const auto c = FindBuiltIn(clsid);
    return c ? ModulePathOf(*c) : QString();
}

HRESULT CreateComponentFromRegisteredPath(REFGUID kind, REFCLSID clsid, REFIID iid, void** ppv)
{
    // The path is built from the registry entry and taken apart again by
    // CreateComponentFromNamedDll, which looks the class id up anew. An entry removed between the
    // two lookups gives E_FAIL.
    const QString path = GetComponentsPath(GetComponentsKeyPath(kind), clsid);
    if (path.isEmpty())
        return E_FAIL;
    return CreateComponentFromNamedDll(path, clsid, iid, ppv);
}

HRESULT CreateComponentFromNamedDll(const QString& modulePath, REFCLSID clsid, REFIID iid, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    if (modulePath.isEmpty())
        return E_FAIL;
    // Windows paths may arrive here; the file name is what names the module.
    QString name = modulePath;
    // "C:\Lib\QVL_MKVMuxer.ax" becomes "C:/Lib/QVL_MKVMuxer.ax", and its last section is
    // "QVL_MKVMuxer.ax". The folder plays no part in the match.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    const auto c = FindBuiltIn(clsid);
    // Class id and file name must both fit; a registered class id with another module's name
    // fails.
    if (!c || name.compare(c->strModuleName, Qt::CaseInsensitive) != 0)
        return E_FAIL;
    return CreateBuiltIn(*c, iid, ppv);
}

QString GetRegisteredServerPath(REFCLSID clsid)
{
    const auto c = FindBuiltIn(clsid);
    return c ? ModulePathOf(*c) : QString();
}

QString GetComponentFileVersion(REFCLSID clsid)
{
    const auto c = FindBuiltIn(clsid);
    return c ? c->strVersion : QString();
}

namespace {

// Walks the whole registry, since it is keyed by class id and not by path. The comparison is
// exact, including case and folder, unlike the file name match in CreateComponentFromNamedDll.
// Should several components share a module name, the one met first is returned, and the map gives
// no fixed order.
std::optional<CBuiltInComponent> FindByModulePath(const QString& modulePath)
{
    if (modulePath.isEmpty())
        return std::nullopt;
    std::shared_lock lock(RegistryLock());
    for (const auto& [clsid, c] : Registry())
        if (ModulePathOf(c) == modulePath)
            return c;
    return std::nullopt;
}

} // namespace

QString GetModuleFileVersion(const QString& modulePath)
{
    const auto c = FindByModulePath(modulePath);
    return c ? c->strVersion : QString();
}

QString GetComponentProductName(const QString& modulePath)
{
    const auto c = FindByModulePath(modulePath);
    return c ? c->strProductName : QString();
}

LONG GetComponentServerPath(REFCLSID clsid, QString* path)
{
    // Cleared before any check, so each failure leaves an empty path. A caller that wants only the
    // status may pass null.
    if (path)
        path->clear();
    if (GuidToString(clsid).isEmpty())
        return -1;
    const QString registered = GetRegisteredServerPath(clsid);
    if (registered.isEmpty())
        return LONG(ERROR_FILE_NOT_FOUND);
    if (path)
        *path = registered;
    return 0;
}

QString GetInprocServerPath(REFCLSID clsid, const QString& componentsKeyPath)
{
    QString path = GetComponentsPath(componentsKeyPath, clsid);
    // The status can be ignored because a failure leaves the path empty. Both routes end in
    // ModulePathOf, so a registered class id gets the same path whichever key is passed.
    if (path.isEmpty())
        GetComponentServerPath(clsid, &path);
    return path;
}

QString GetComponentFileVersionByClsid(REFCLSID clsid, const QString& componentsKeyPath)
{
    // Goes from class id to path and then from path to version. With no provider the path is
    // empty, and so is the version.
    return GetModuleFileVersion(GetInprocServerPath(clsid, componentsKeyPath));
}

CLSID ClsidFromText(const QString& text)
{
    return GuidFromString(text).value_or(GUID_NULL);
}

HRESULT CreateComponentObject(const CComponentRequest& request, CComponentResult& result)
{
    void** slot = result.m_ppInterface;
    if (!slot)
        return E_POINTER;
    *slot = nullptr;

    // The table route: the component that stands for a module beside the program.
    if (const auto module = GetComponentDllName(request.m_Clsid)) {
        const auto c = FindBuiltIn(request.m_Clsid);
        // The registered name must agree with the table's. A component registered under a
        // different name skips this route but can still be created by the ones below.
        if (c && c->strModuleName.compare(*module, Qt::CaseInsensitive) == 0) {
            const HRESULT hr = CreateBuiltIn(*c, request.m_Iid, slot);
            // A failure does not end the request; the later routes are tried. With a kind set, the
            // creator may run up to three times for one request, for instance when the object
            // lacks the wanted interface, so creators must tolerate repeated calls.
            if (SUCCEEDED(hr)) {
                FillResult(result, *c);
                return hr;
            }
        }
    }

    HRESULT hr = E_FAIL;
    // The kind takes precedence over a module name, which is why InitWithDll sets it to GUID_NULL.
    // With neither given, hr stays E_FAIL and the request goes on to ordinary activation.
    if (request.m_Kind != GUID_NULL)
        hr = CreateComponentFromRegisteredPath(request.m_Kind, request.m_Clsid, request.m_Iid, slot);
    else if (!request.m_strModuleName.isEmpty())
        hr = CreateComponentFromNamedDll(request.m_strModuleName, request.m_Clsid, request.m_Iid, slot);
    if (SUCCEEDED(hr)) {
        // The creating route does not pass its entry back, so it is looked up again. If it was
        // unregistered meanwhile, the call still succeeds, but the strings are not filled in.
        if (const auto c = FindBuiltIn(request.m_Clsid))
            FillResult(result, *c);
        return hr;
    }

    // Ordinary activation.
    if (const auto c = FindBuiltIn(request.m_Clsid)) {
        // The outcome is final either way: a registered class id does not fall through to the
        // activation callback, even when its creator fails.
        hr = CreateBuiltIn(*c, request.m_Iid, slot);
        if (SUCCEEDED(hr))
            FillResult(result, *c);
        return hr;
    }
    ComponentActivation activation;
    {
        std::shared_lock lock(RegistryLock());
        // Copied under the lock and called after its release, so the callback may take its time or
        // use this factory itself.
        activation = Activation();
    }
    if (!activation)
        return REGDB_E_CLASSNOTREG;
    hr = activation(request.m_Clsid, request.m_Iid, slot);
    // Keeps the promise of a null slot on failure even if the callback left something in it.
    if (FAILED(hr))
        *slot = nullptr;
    // No module stands behind these: the result's strings stay empty.
    return hr;
}
