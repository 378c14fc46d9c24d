// The view's side of the action-camera telemetry: the GPS log of the opened file goes into the
// store, and the readout follows the timeline position.
#include <QFileInfo>

#include "VantorelAppView.h"
#include "app/ViewControls.h"
#include "controls/SkinEdit.h"
#include "core/Logger.h"
#include "media/FileTypeDetection.h"
#include "telemetry/GpsLogTrack.h"
#include "telemetry/SensorGauges.h"

#include <cfloat>
#include <cmath>

namespace {

struct GpsLogRead {
    std::shared_ptr<CGPSTrack> track;
    QString error;
};

} // namespace

void CVantorelAppView::InitGPSParser(const QString& mediaPath)
{
    ClearGPS();
    if (mediaPath.isEmpty())
        return;
    const QString log = GetSideTextFileName(mediaPath);
    m_GpsReads.PostFor(
        this,
        [log](const std::atomic<bool>&) {
            GpsLogRead read;
            if (IsNmeaFile(log))
                read.track = ReadNmeaTrack(log, &read.error);
            return read;
        },
        [this, mediaPath, log](GpsLogRead read) {
            if (mediaPath != m_strInputFileName)
                return;
            if (!read.track) {
                if (!read.error.isEmpty())
                    g_Logger.Write(QStringLiteral("GPS log left out: ") + read.error + QStringLiteral("\r\n"));
                return;
            }
            m_GPSStore.AddTrack(mediaPath, std::make_unique<CGPSTrack>(std::move(*read.track)));
            m_GPSStore.SetLoaded(true);
            SetGpsTrackData(true);
            InitMap();
        });
}

void CVantorelAppView::ClearGPS()
{
    m_GpsReads.Cancel();
    m_GPSStore.Clear();
    m_bMapHiddenNoData = false;
    if (CMapBrowser* map = GetMapBrowser())
        map->Reset();
    SetGpsTrackData(false);
}

CMapBrowser* CVantorelAppView::GetMapBrowser() const
{
    return qobject_cast<CMapBrowser*>(GetControl(IDC_MAP_BROWSER));
}

CSensorsWindow* CVantorelAppView::GetSensorsPanel() const
{
    return qobject_cast<CSensorsWindow*>(m_Panes.sensors.get());
}

void CVantorelAppView::InitMap()
{
    CMapBrowser* map = GetMapBrowser();
    if (!map)
        return;
    map->SetCallback(this);
    map->SetTiles(m_Settings.MapTiles != 0, m_Settings.MapTypeIndex);
    map->m_fnTilesChosen = [this](bool tiles, int mapTypeIndex) {
        UpdateSettings([&](ViewSettings& o) {
            o.MapTiles = tiles ? 1 : 0;
            o.MapTypeIndex = mapTypeIndex;
        });
        m_pParts->StoreSettings();
    };
    if (!m_GPSStore.IsLoaded()) {
        map->Reset();
        UpdateMapPaneVisibility();
        return;
    }
    if (CSensorsWindow* sensors = GetSensorsPanel())
        sensors->Speedometer().SetUnit(m_Settings.SpeedDimensions != 0);
    const int64_t time = GetSlider() ? GetSlider()->GetCursorTime() : 0;
    tagGPSPOSITION start;
    m_GPSStore.GetPositionAtOrBefore(time, start, false);
    map->NavigateComplete(start.latitude, start.longitude);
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
    UpdateMapPaneVisibility();
}

void CVantorelAppView::NotifyMapPosition(int64_t time)
{
    if (m_Panes.mapExpanded && IsMapVisible())
        SendMessage(WM_VIEW_GPS_READOUT, reinterpret_cast<WPARAM>(&time), 0);
}

void CVantorelAppView::UpdateGPSReadout(int64_t time, bool force)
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
            UpdateMapPaneVisibility();
            update();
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
            UpdateMapPaneVisibility();
            update();
        }
        map->SetMarkerPosition(current.latitude, current.longitude, course);
    }
    if (auto* coords = qobject_cast<CSkinEditCoords*>(GetControl(IDC_GPS_COORDS_FIELD)))
        coords->SetText(QString::asprintf("%.6f, %.6f", current.latitude, current.longitude));
    if (auto* altitude = qobject_cast<CSkinEditLevel*>(GetControl(IDC_ALTITUDE_FIELD)))
        altitude->SetText(QString::asprintf("%.0fm", current.altitude));

    CSensorsWindow* sensors = GetSensorsPanel();
    if (!sensors || !sensors->isVisible())
        return;
    tagGPSSENSORSAMPLE samplePrevious, sample, sampleNext;
    if (m_GPSStore.GetSensorSampleAt(time, samplePrevious, sample, sampleNext, !force) != GPS_SAME_TIME)
        sensors->Accelerometer().SetValues(sample.values[0], sample.values[1], sample.values[2]);
    sensors->Speedometer().SetTrend(current.speed, previous.speed, next.speed);
    sensors->Compass().SetAngle(360 - course);
}

void CVantorelAppView::OnMapClick(double, double) {}

void CVantorelAppView::OnRouteClick(double latitude, double longitude)
{
    if (!IsMapVisible())
        return;
    int64_t time = 0;
    if (!m_GPSStore.FindTimeNearestPosition(latitude, longitude, time))
        return;
    m_pParts->SeekTimeline(time);
}
