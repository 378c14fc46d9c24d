/*
 * Starts the editing engine, works out which components are present and reports them.
 * StartEditEngine gathers entries from a probe, the engine's own list and the filter profile,
 * where an empty version is the one sign of a missing component. It passes the entries to the main
 * frame and the missing names to theApp, which ReportMissingComponentsLater reads afterwards, so
 * that call has to follow the start. ListPreviewFiltersInInfo separately installs the two
 * functions on the main frame that show the Info window and collect the preview graph's filters.
 */
#include "ComponentCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/UpdateCheck.h"
#include "app/VantorelApp.h"
#include "components/editengine/EditEngineIds.h"
#include "controls/MessageBoxes.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "media/ProfileParser.h"
#include "platform/dshow/DShowGuids.h"
#include "dialogs/FiltersInfo.h"
#include "dialogs/FrameAccuracyCapability.h"
#include "platform/dshow/FilterModuleInfo.h"
#include "platform/ffmpeg/LoadedLibraries.h"

namespace {

const QString kKeyFrameManager = QStringLiteral("Quorvelan Key Frame Manager Filter");
const QString kEditEngine = QStringLiteral("Quorvelan Video Editing Engine");

// The key-frame manager is only looked for: created through the factory and let go at once.
engine::EngineComponent ProbeKeyFrameManager()
{
    // The factory hands the object back through this pointer. After the release below it is only
    // compared with null, never used, and the version and path come from the result structure.
    IUnknown* raw = nullptr;
    CComponentRequest request;
    request.Init(GUID_QVLComponents, CLSID_QVLKFrManager, IID_IBaseFilter);
    CComponentResult result(&raw);
    const HRESULT hr = CreateComponentObject(request, result);
    if (raw)
        raw->Release();
    if (FAILED(hr) || !raw)
        return {kKeyFrameManager, QString(), QString()};
    return {kKeyFrameManager, result.m_strFileVersion, result.m_strModulePath};
}

} // namespace

void CheckRequiredComponents(std::vector<engine::EngineComponent>& list, REFGUID kind, const QString& profile)
{
    if (kind == GUID_NULL)
        return;
    ProfileParser parser(profile);
    const QString key = GetComponentsKeyPath(kind);
    // The profile's MPEG-2 encoder and decoder, then its MP4 demultiplexer and multiplexer.
    struct Filter {
        int32_t role, attribute, format;
    };
    const Filter filters[] = {{PROFILE_ROLE_ENC, PROFILE_ATTR_CODEC, 0},
                              {PROFILE_ROLE_DEC, PROFILE_ATTR_CODEC, 0},
                              {PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 1},
                              {PROFILE_ROLE_MUX, PROFILE_ATTR_CONTAINER, 1}};
    // An entry that already has a version is left alone. For the others the first profile filter
    // with exactly the same name wins; if its file yields no version either, the entry stays empty
    // and still counts as missing.
    for (engine::EngineComponent& c : list) {
        if (!c.version.isEmpty())
            continue;
        for (const Filter& f : filters) {
            const GUID clsid = parser.GetFilterCLSID(f.role, f.attribute, f.format);
            if (clsid == GUID_NULL || parser.GetFilterName(clsid) != c.name)
                continue;
            c.path = GetComponentsPath(key, clsid);
            c.version = GetComponentFileVersionByClsid(clsid, key);
            break;
        }
    }
}

ComponentCheckResult StartEditEngine(engine::CEngineConnection& connection)
{
    ComponentCheckResult out;
    // Probed before the engine and whatever becomes of it, so this entry comes first in the report
    // even when the engine cannot be created.
    out.entries.push_back(ProbeKeyFrameManager());
    // The engine reads its texts from the language file in use and writes its logs beside ours.
    const QString language = QFileInfo(ResolveLanguageFilePath(theApp.GetLanguageFilePath())).absoluteFilePath();
    // An empty work folder goes to the engine while logging is off.
    const QString workFolder = g_Logger.m_bEnabled ? QDir(GetAppLogFolder()).absolutePath() : QString();
    out.engine = connection.CreateEditEngine(theApp.GetLanguageFilePath().isEmpty() ? QString() : language, workFolder);
    g_Logger.Write(u"\tInitialUpdate: LoadComps hr =").WriteInt(out.engine).Write(u"\r\n");
    if (out.engine == E_NOINTERFACE) {
        CDlgOK box(theApp.GetMainFrame());
        box.m_strMessageText = engine::EngineVersionText();
        box.m_strCaption = kCaptionShort;
        box.DoModal();
    }
    if (FAILED(out.engine)) {
        // An engine that is there but too old got the version box instead.
        if (out.engine != E_NOINTERFACE)
            out.entries.push_back({kEditEngine, QString(), QString()});
    } else {
        g_Logger.Write(u"\tInitialUpdate: IMC =")
            .WriteInt64(int64_t(reinterpret_cast<quintptr>(connection.Config())))
            .Write(u"\r\n");
        g_Logger.Write(u"\tInitialUpdate: Set SP\r\n");
        connection.SetStartupParameters(GetComponentsKeyPath(GUID_QVLComponents),
                                        g_EngineProfile.Get());
        // The list comes by reference, so the smart-mode components are taken out of the caller's
        // own list.
        const auto sort = [](tagEEComponentListRequest& list) {
            RemoveSmartModeComponents(list, SmartModeComponentNames());
            g_Logger.Write(u"\tInitialUpdate: Sort\r\n");
        };
        std::vector<engine::EngineComponent> components = connection.ReadComponentList(sort);
        // Has to come before the missing names are gathered: an entry that gets its version here
        // would otherwise be reported as not found.
        CheckRequiredComponents(components, GUID_QVLComponents, QString::fromWCharArray(kDefaultFilterProfile));
        g_Logger.Write(u"\tInitialUpdate: FindSilent\r\n");
        for (engine::EngineComponent& c : components)
            if (!c.name.isEmpty())
                out.entries.push_back(std::move(c));
    }
    // With a failed probe and an engine result of E_FAIL, both names land here; with E_NOINTERFACE
    // only the key-frame manager does, since the engine got no entry.
    for (const engine::EngineComponent& c : out.entries)
        if (c.version.isEmpty())
            out.missing << c.name;
    // The report belongs to the program's main window; a view built on its own has none.
    CMainFrame* frame = theApp.GetMainFrame();
    // Leaving here still gives the caller the missing names, but theApp's flag and list stay
    // untouched.
    if (!frame)
        return out;
    // The program's own components are linked into the program: a module name that is no file
    // of this system stands for the program's own file.
    const QString program = RunningProgramPath();
    // The index is taken from the current count each time, so entries follow those already there.
    // A component without a version keeps its own path and is not shown as the program's file.
    for (const engine::EngineComponent& c : out.entries)
        frame->SetInfoEntry(frame->GetInfoEntryCount() + 1, c.name, c.version,
                            c.version.isEmpty() || QFileInfo(c.path).isFile() ? c.path : program);
    // Then the media libraries that do the work, as the dynamic linker loaded them.
    for (const LoadedMediaLibrary& library : LoadedMediaLibraries())
        frame->SetInfoEntry(frame->GetInfoEntryCount() + 1, library.name, library.version, library.path);
    // The flag is only ever set here, not cleared, and a name already in the list is not added
    // again, so a second start does not repeat it.
    for (const QString& name : out.missing) {
        theApp.SetComponentsMissing(TRUE);
        if (!theApp.GetMissingComponents()->contains(name))
            theApp.GetMissingComponents()->append(name);
    }
    return out;
}

QString MissingComponentsText(const QStringList& names)
{
    QString text = Lang("spl_wr_components_are_not_found", "The following components are required but not found:") +
                   QStringLiteral("\n\n");
    for (const QString& name : names)
        text += name + QLatin1Char('\n');
    // Each name already ends its line, so this one line break leaves a blank line before the
    // closing sentence.
    return text + QLatin1Char('\n') +
           Lang("spl_reinstalling_fix_the_problem", "Reinstalling the application can fix the problem.");
}

void ReportMissingComponentsLater(QObject* context)
{
    if (!theApp.AreComponentsMissing() || !context)
        return;
    // Runs from the event loop, and not at all if context is destroyed first. Frame and names are
    // therefore looked up on arrival, not captured now.
    QMetaObject::invokeMethod(
        context,
        [] {
            CMainFrame* frame = theApp.GetMainFrame();
            // A copy, so the box's text does not depend on the application's list while the modal
            // loop runs.
            const QStringList names = *theApp.GetMissingComponents();
            if (!frame || names.isEmpty())
                return;
            CDlgOK box(frame);
            box.m_strMessageText = MissingComponentsText(names);
            box.m_strCaption = QString::fromUtf16(kProductFullName);
            box.DoModal();
            frame->ShowInfoWindow();
        },
        Qt::QueuedConnection);
}

void ListPreviewFiltersInInfo(std::function<IFilterGraph*()> graph)
{
    CMainFrame* frame = theApp.GetMainFrame();
    if (!frame || !graph)
        return;
    // The guarded pointer turns null if the frame is destroyed, so the function never passes on a
    // dangling owner.
    frame->m_fnShowInfo = [frame = QPointer<CMainFrame>(frame)](const CMainFrame::InfoReport& report) {
        CDialogFilterInformation window(frame);
        int index = 0;
        for (const auto& c : report.components)
            window.AddEntry(index++, c[0], c[1], c[2]);
        if (!report.filters.empty()) {
            window.AddHeading(Lang("spl_filters_in_preview", "Filters in preview:"));
            // The heading counts as a row: with three components at 0 to 2, the filters start at
            // 4.
            ++index;
            // The program's own filters have the program's version.
            for (const auto& f : report.filters)
                window.AddEntry(index++, f[0], f[1].isEmpty() ? GetFileVersionString() : f[1], f[2]);
        }
        window.DoModal();
    };
    // The graph is asked for on each call, so the rows follow the graph of that moment. A null
    // graph or a failed description gives no rows, and the pointer is used without being released
    // here.
    frame->m_fnPreviewFilters = [graph = std::move(graph)] {
        std::vector<std::array<QString, 3>> rows;
        std::vector<GraphFilterInfo> filters;
        if (IFilterGraph* g = graph(); g && SUCCEEDED(DescribeGraphFilters(g, filters)))
            for (const GraphFilterInfo& f : filters)
                rows.push_back({f.name, f.module.version, f.module.path});
        return rows;
    };
}
