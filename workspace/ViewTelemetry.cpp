// The GPS logs of the source's files go into the store (with the timeline's clips when the
// source is a "timelines" project), the map shows the route and the readout follows the
// position. A library preview shows its own file's track while it lasts; the edited source's
// comes back after it.
#include "ViewTelemetry.h"

#include <QFileInfo>

#include "CommandTable.h"
#include "ViewOptions.h"
#include "ViewControlSet.h"
#include "ViewLibrary.h"
#include "medialib/MediaLibraryItem.h"
#include "ViewOpenedFile.h"
#include "WorkspaceLayout.h"
#include "ViewSettings.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "app/ViewControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/SkinEdit.h"
#include "controls/SkinTabs.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "media/FileTypeDetection.h"
#include "platform/win/Menu.h"
#include "project/XTLParser.h"
#include "resources/BitmapResourcesFrames.h"
#include "telemetry/CameraTelemetry.h"
#include "telemetry/GpsLogTrack.h"
#include "telemetry/SensorGauges.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// What the store is to hold for one source: the tracks of its files with a log, and for a
// "timelines" project its name and the clips its timeline runs over.
struct GpsSourceRead {
    QString name;
    std::vector<std::pair<QString, std::shared_ptr<CGPSTrack>>> tracks;
    std::vector<GpsClipList> clipLists;
    std::vector<std::pair<QString, GpsFileInfo>> fileInfo;
    QStringList errors;
};

// The chunks a camera appends to its AVI file. Their samples are taken apart, but what a sample
// holds is the camera maker's layout, which is not known here: they reach neither the map nor
// the gauges, and the store says so.
void ReadCameraChunks(const QString& file, GpsSourceRead& read)
{
    if (!file.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive))
        return;
    CCameraTelemetryData data;
    QString error;
    const QString source = QStringLiteral("chunks behind the RIFF chunk");
    if (!ReadCameraTelemetry(file, data, &error)) {
        read.errors << error;
        read.fileInfo.emplace_back(file, GpsFileInfo {source, error, GUID_NULL});
        return;
    }
    if (data.IsEmpty())
        return;
    read.fileInfo.emplace_back(file, GpsFileInfo {source,
                                                  QStringLiteral("%1 GPS and %2 G-sensor samples: the layout of a "
                                                                 "sample is the camera maker's and is not read")
                                                      .arg(data.gps.size())
                                                      .arg(data.gsensor.size()),
                                                  GUID_NULL});
}

// The clips of the project's first track as runs of one file each, on file times in 100-ns
// units; false when the timeline cannot be read that way.
bool ReadTimelineClips(const QString& project, std::vector<GpsClipList>& clipLists)
{
    std::vector<QVL_TimeLine> timelines;
    if (FAILED(ReadTimelineList(project, timelines)) || timelines.empty() || timelines.front().groups.empty()
        || timelines.front().groups.front().tracks.empty())
        return false;
    for (const QVL_TimeLineClip& clip : timelines.front().groups.front().tracks.front().clips) {
        int64_t unit = 1;
        if (clip.time_format == QVL_TIME_10MS)
            unit = 100000;
        else if (clip.time_format != QVL_TIME_100NS)
            return false;
        // The same file again straight after keeps its list: a list holds one file's run.
        if (clipLists.empty() || clipLists.back().fileName != clip.src)
            clipLists.push_back({clip.src, {}});
        clipLists.back().clips.push_back({clip.start * unit, std::max(clip.stop, clip.start) * unit});
    }
    return !clipLists.empty();
}

GpsSourceRead ReadGpsSource(const QString& source, const std::atomic<bool>& cancel)
{
    GpsSourceRead read;
    QStringList files;
    if (CXTLParser::IsTimelinesFile(source)) {
        if (!ReadTimelineClips(source, read.clipLists))
            return read;
        read.name = source;
        for (const GpsClipList& list : read.clipLists)
            if (!files.contains(list.fileName))
                files << list.fileName;
    } else {
        files << source;
    }
    for (const QString& file : files) {
        if (cancel)
            break;
        ReadCameraChunks(file, read);
        // Any log with positions counts, whatever sentence it starts with and however its lines end.
        const QString log = GetSideTextFileName(file);
        if (!QFileInfo(log).isFile())
            continue;
        QString error;
        if (std::unique_ptr<CGPSTrack> track = ReadNmeaTrack(log, &error))
            read.tracks.emplace_back(file, std::shared_ptr<CGPSTrack>(std::move(track)));
        else if (!error.isEmpty())
            read.errors << error;
    }
    return read;
}

} // namespace

CViewTelemetry::CViewTelemetry(CWnd& owner, const CViewOpenedFile& openedFile, const CViewControlSet& controls,
                               CWorkspaceLayout& layout, CViewOptions& settings, const CViewLibrary& library)
    : m_owner(owner), m_openedFile(openedFile), m_controlSet(controls), m_layout(layout), m_settings(settings),
      m_library(library)
{
}

CViewTelemetry::~CViewTelemetry()
{
    // The map may outlive this object by a little while the view goes.
    if (CMapBrowser* map = m_controls.map)
        map->SetCallback(nullptr);
}

CSensorsWindow* CViewTelemetry::GetSensorsPanel() const
{
    return qobject_cast<CSensorsWindow*>(m_layout.GetSensorsWindow());
}

void CViewTelemetry::TakeControls(const TelemetryControls& controls)
{
    m_controls = controls;
    CSkinMapTab* kinds = m_controls.mapKinds;
    if (!kinds)
        return;
    kinds->RemoveAllTabs();
    kinds->SetTabTextMargin(28);
    kinds->SetTabTextAlign(TA_LEFT);
    const QString none;
    kinds->AddTab(IDB_MAP_TAB_ROAD, &none, -1, -1);
    kinds->AddTab(IDB_MAP_TAB_SATELLITE, &none, -1, -1);
    TranslateMapKinds();
    int width = 0, height = 0;
    for (int i = 0; i < kinds->GetTabCount(); ++i) {
        width += kinds->GetTab(i)->width();
        height = std::max(height, kinds->GetTab(i)->height());
    }
    kinds->resize(std::max(width, 1), std::max(height, 1));
    CheckMapsMenu();
}

void CViewTelemetry::TranslateMapKinds()
{
    CSkinMapTab* kinds = m_controls.mapKinds;
    if (!kinds || kinds->GetTabCount() != 2)
        return;
    // Short words on the tabs; the menu's whole words in their tips.
    kinds->GetTab(0)->SetWindowText(Lang("spl_map_kind_standard", "Standard"));
    kinds->GetTab(1)->SetWindowText(Lang("spl_map_kind_topographic", "Topographic"));
    kinds->SetTabTooltip(0, Lang("spl_map_standard", "Standard Map"));
    kinds->SetTabTooltip(1, Lang("spl_map_topographic", "Topographic Map"));
}

void CViewTelemetry::BindCommands(CCommandTable& table)
{
    for (const auto& [id, kind] : {std::pair{ID_MAP_GOOGLE, 444}, std::pair{ID_MAP_YANDEX, 445}})
        table.Bind(this, id, [this, kind = kind] {
            SetMapProvider(kind);
            m_owner.update();
        });
    table.Bind(this, IDC_MAP_TABS, [this] {
        CSkinMapTab* kinds = m_controls.mapKinds;
        if (const UINT kind = kinds ? kinds->GetActiveBitmapID() : 0) {
            SetMapProvider(int(kind));
            m_owner.update();
        }
    });
}

void CViewTelemetry::InitGPSParser(const QString& mediaPath)
{
    m_strGpsEditedSource = mediaPath;
    m_bGpsPreview = false;
    LoadGPSSource(mediaPath);
}

void CViewTelemetry::InitPreviewGPS(const QString& previewProject)
{
    m_bGpsPreview = true;
    // The edited file's last position is no place on the preview's track: its map starts at 0.
    m_rtMapPosition = 0;
    LoadGPSSource(previewProject);
}

void CViewTelemetry::EndPreviewGPS()
{
    if (!std::exchange(m_bGpsPreview, false))
        return;
    // The edited source's track, if a file is still being edited.
    LoadGPSSource(m_openedFile.GetInputFileName().isEmpty() ? QString() : m_strGpsEditedSource);
}

void CViewTelemetry::LoadGPSSource(const QString& source)
{
    ClearGPS();
    if (source.isEmpty())
        return;
    m_GpsReads.PostFor(
        this, [source](const std::atomic<bool>& cancel) { return ReadGpsSource(source, cancel); },
        [this](GpsSourceRead read) {
            for (const QString& error : read.errors)
                g_Logger.Write(QStringLiteral("GPS log left out: ") + error + QStringLiteral("\r\n"));
            for (auto& [file, info] : read.fileInfo) {
                g_Logger.Write(QStringLiteral("camera telemetry of ") + file + QStringLiteral(": ") + info.leftOut +
                               QStringLiteral("\r\n"));
                m_GPSStore.SetFileInfo(file, std::move(info));
            }
            if (read.tracks.empty())
                return;
            m_GPSStore.SetName(read.name);
            for (auto& [file, track] : read.tracks)
                m_GPSStore.AddTrack(file, std::make_unique<CGPSTrack>(std::move(*track)));
            for (GpsClipList& list : read.clipLists)
                m_GPSStore.AddClipList(std::move(list));
            m_GPSStore.SetLoaded(true);
            SetGpsTrackData(true);
            m_layout.FitFrameToLeast();
            InitMap();
        });
}

void CViewTelemetry::ClearGPS()
{
    m_GpsReads.Cancel();
    m_GPSStore.Clear();
    m_bMapHiddenNoData = false;
    if (CMapBrowser* map = GetMapBrowser())
        map->Reset();
    SetGpsTrackData(false);
}

bool CViewTelemetry::HasTrackToShow() const
{
    // The map is for a track of the edited file or of a library preview; without one the video
    // keeps the room.
    return m_bGpsTrackData && (!m_openedFile.GetInputFileName().isEmpty() || m_bGpsPreview);
}

void CViewTelemetry::SetGpsTrackData(bool present)
{
    if (m_bGpsTrackData == present)
        return;
    m_bGpsTrackData = present;
    m_layout.RecalcLayout();
    m_owner.update();
}

void CViewTelemetry::SetGpsStreamChosen(bool chosen)
{
    if (m_bGpsStreamChosen == chosen)
        return;
    m_bGpsStreamChosen = chosen;
    // The map may come or go: the panes are laid out again, the frame widened for a map.
    m_layout.RecalcLayout();
    m_owner.update();
}

void CViewTelemetry::InitMap()
{
    CheckMapsMenu();
    CMapBrowser* map = GetMapBrowser();
    if (!map)
        return;
    const ViewSettings& o = m_settings.Get();
    map->SetCallback(this);
    map->SetTiles(o.MapTiles != 0, o.MapTypeIndex);
    map->m_fnTilesChosen = [this](bool tiles, int mapTypeIndex) {
        m_settings.UpdateSettings([&](ViewSettings& s) {
            s.MapTiles = tiles ? 1 : 0;
            s.MapTypeIndex = mapTypeIndex;
        });
        CheckMapsMenu();
        m_settings.StoreSettings();
    };
    if (!m_GPSStore.IsLoaded()) {
        map->Reset();
        m_layout.UpdateMapPaneVisibility();
        return;
    }
    // A track that names no course shows the marker without its arrow, and so does a library
    // whose first file is of a camera that records none.
    const MediaLibraryList& items = m_library.GetLibraryItems();
    const bool directionOff = !m_GPSStore.HasHeading() ||
                              (!items.empty() && items.front() && items.front()->m_MediaInfo.IsMarkerDirectionOffVideo());
    if (CSensorsWindow* sensors = GetSensorsPanel())
        sensors->Speedometer().SetUnit(o.SpeedDimensions != 0);
    // A preview's position is the last one it reported (its start until it reports), not the
    // edited timeline's cursor.
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    const int64_t time = m_bGpsPreview ? m_rtMapPosition : slider ? slider->GetCursorTime() : 0;
    tagGPSPOSITION start;
    m_GPSStore.GetPositionAtOrBefore(time, start, false);
    map->NavigateComplete(start.latitude, start.longitude);
    if (directionOff)
        map->EnableMarkerDirection(false);
    GpsRoute route;
    if (m_GPSStore.GetRoutePolylines(route) && !route.empty()) {
        if (!route.front().empty())
            map->SetRouteBeginEndPoint(route.front().front().first, route.front().front().second, true);
        if (!route.back().empty())
            map->SetRouteBeginEndPoint(route.back().back().first, route.back().back().second, false);
        for (const GpsPolyline& line : route)
            map->SetRoutePath(line);
    }
    m_bMapHiddenNoData = false;
    UpdateGPSReadout(time, true);
    m_layout.UpdateMapPaneVisibility();
}

void CViewTelemetry::SetMapProvider(int kind)
{
    m_settings.UpdateSettings([kind](ViewSettings& o) { o.MapTypeIndex = kind; });
    InitMap();
    m_settings.StoreSettings();
}

void CViewTelemetry::CheckMapsMenu()
{
    const bool topographic = m_settings.Get().MapTypeIndex == 445;
    if (CSkinMapTab* kinds = m_controls.mapKinds)
        kinds->SelectTabByBitmap(topographic ? IDB_MAP_TAB_SATELLITE : IDB_MAP_TAB_ROAD);
    auto* frame = qobject_cast<CMainFrame*>(m_owner.window());
    QMenu* maps = frame ? frame->GetMapsMenu() : nullptr;
    if (!maps)
        return;
    for (const auto& [id, chosen] : {std::pair{ID_MAP_GOOGLE, !topographic}, std::pair{ID_MAP_YANDEX, topographic}})
        if (QAction* item = FindMenuCommand(maps, id)) {
            item->setCheckable(true);
            item->setChecked(chosen);
        }
}

void CViewTelemetry::NotifyMapPosition(int64_t time)
{
    m_rtMapPosition = time;
    if (m_layout.IsMapExpanded() && m_layout.IsMapVisible())
        m_owner.SendMessage(WM_VIEW_GPS_READOUT, reinterpret_cast<WPARAM>(&time), 0);
}

void CViewTelemetry::UpdateGPSReadout(int64_t time, bool force)
{
    tagGPSPOSITION previous, current, next;
    const int result = m_GPSStore.GetPositionAt(time, previous, current, next, !force);
    if (result == GPS_SAME_TIME)
        return;
    CMapBrowser* map = GetMapBrowser();
    if (result == GPS_NO_DATA) {
        previous = current = next = tagGPSPOSITION();
        if (!m_bMapHiddenNoData) {
            m_bMapHiddenNoData = true;
            m_layout.UpdateMapPaneVisibility();
            m_owner.update();
        }
    }
    // Standing at the first record (or still): the heading comes from where the camera goes next.
    const bool sameAsPrevious = std::fabs(previous.latitude - current.latitude) < DBL_EPSILON
        && std::fabs(previous.longitude - current.longitude) < DBL_EPSILON;
    const double course = sameAsPrevious
        ? GetBearingDegrees(current.latitude, current.longitude, next.latitude, next.longitude)
        : GetBearingDegrees(previous.latitude, previous.longitude, current.latitude, current.longitude);
    if (result == GPS_PRODUCED && map) {
        if (m_bMapHiddenNoData) {
            m_bMapHiddenNoData = false;
            map->MoveMap(current.latitude, current.longitude);
            m_layout.UpdateMapPaneVisibility();
            m_owner.update();
        }
        map->SetMarkerPosition(current.latitude, current.longitude, course);
    }
    if (CSkinEditCoords* coords = m_controls.coords)
        coords->SetText(QString::asprintf("%.6f, %.6f", current.latitude, current.longitude));
    if (CSkinEditLevel* altitude = m_controls.altitude)
        altitude->SetText(QString::asprintf("%.0fm", current.altitude));

    CSensorsWindow* sensors = GetSensorsPanel();
    if (!sensors || !sensors->isVisible())
        return;
    // Where the timeline has no sample the gauge reads zeros. The sample is read even for the
    // time the query last saw (the panel may have been away since): skipping it would read as
    // no data and blank the gauge.
    tagGPSSENSORSAMPLE samplePrevious, sample, sampleNext;
    m_GPSStore.GetSensorSampleAt(time, samplePrevious, sample, sampleNext, false);
    sensors->Accelerometer().SetValues(sample.values[0], sample.values[1], sample.values[2]);
    sensors->Speedometer().SetTrend(current.speed, previous.speed, next.speed);
    sensors->Compass().SetAngle(360 - course);
}

void CViewTelemetry::OnMapClick(double, double) {}

void CViewTelemetry::OnRouteClick(double latitude, double longitude)
{
    if (!m_layout.IsMapVisible())
        return;
    int64_t time = 0;
    if (!m_GPSStore.FindTimeNearestPosition(latitude, longitude, time))
        return;
    emit routeTimeChosen(time);
}
