// The view's side of the action-camera telemetry: the GPS log of the opened file goes into the
// store, and the readout follows the timeline position.
#include <QFileInfo>

#include "VantorelAppView.h"
#include "ViewControls.h"
#include "controls/SkinEdit.h"
#include "core/Logger.h"
#include "media/FileTypeDetection.h"
#include "telemetry/GpsLogTrack.h"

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
            UpdateMapPaneVisibility();
            UpdateGPSReadout(GetSlider() ? GetSlider()->GetCursorTime() : 0, true);
        });
}

void CVantorelAppView::ClearGPS()
{
    m_GpsReads.Cancel();
    m_GPSStore.Clear();
    m_bMapHiddenNoData = false;
    SetGpsTrackData(false);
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
    if (result == GPS_NO_DATA) {
        m_bMapHiddenNoData = true;
        previous = current = next = tagGPSPOSITION();
    } else {
        m_bMapHiddenNoData = false;
    }
    if (auto* coords = qobject_cast<CSkinEditCoords*>(GetControl(IDC_GPS_COORDS_FIELD)))
        coords->SetText(QString::asprintf("%.6f, %.6f", current.latitude, current.longitude));
    if (auto* altitude = qobject_cast<CSkinEditLevel*>(GetControl(IDC_ALTITUDE_FIELD)))
        altitude->SetText(QString::asprintf("%.0fm", current.altitude));
}
