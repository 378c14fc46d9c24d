#pragma once
// The view's side of the action-camera telemetry: the GPS track store of the opened source (or
// of the library preview while it lasts) and its reader, the map's content (route, ends,
// marker, map kind), the readout fields under the map and the sensors panel's gauges. The map
// pane's place and size are the view's layout's; this asks it through Links. The parts take
// it itself, the map as IMapBrowserCB.
//
// Threads: UI thread; the logs are read on the job thread below, whose results come back to
// the UI thread.
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

#include "core/JobThread.h"
#include "platform/win/WinDefs.h"
#include "telemetry/GPSTrackStore.h"
#include "telemetry/MapBrowser.h"

class CCommandTable;
class CSensorsWindow;
class CSkinEditCoords;
class CSkinMapTab;
class CSkinEditLevel;
class CViewOptions;
class CViewControlSet;
class CViewLibrary;
class CViewOpenedFile;
class CWorkspaceLayout;

// Sent to the view with a position (a REFERENCE_TIME*) while the map stands: the readout
// follows it.
constexpr UINT WM_VIEW_GPS_READOUT = 0xA145;

// The view's controls the telemetry writes.
struct TelemetryControls {
    QPointer<CMapBrowser> map;
    QPointer<CSkinEditCoords> coords;
    QPointer<CSkinEditLevel> altitude;
    QPointer<CSkinMapTab> mapKinds;  // over the map: its two kinds
};

// The owner of its command bindings and of the reader's results. The layout owns the map and
// sensors panes.
class CViewTelemetry final : public QObject, public IMapBrowserCB {
    Q_OBJECT
public:
    // owner is the view: the readout's message goes to it and it repaints the map's message.
    CViewTelemetry(CWnd& owner, const CViewOpenedFile& openedFile, const CViewControlSet& controls, CWorkspaceLayout& layout,
                   CViewOptions& settings, const CViewLibrary& library);
    ~CViewTelemetry() override;

    // The map-kind strip gets its two tabs here.
    void TakeControls(const TelemetryControls& controls);
    // View > Maps and the strip over the map: the map kinds.
    void BindCommands(CCommandTable& table);

    // ---- The GPS track of the opened source or the library preview ----
    // The GPS side logs of the opened source (a file, or the files of a "timelines" project):
    // read off the UI thread, then the store, the map and the readout.
    void InitGPSParser(const QString& mediaPath);
    // No track: the store emptied, a read under way dropped, the map reset.
    void ClearGPS();
    // The track of the preview project's files while the preview lasts; at its end the edited
    // source's track comes back.
    void InitPreviewGPS(const QString& previewProject);
    void EndPreviewGPS();
    // The preview's chosen subtitle stream carries GPS data (a camera's GPS stream or its NMEA
    // log): the map may stand for it alone.
    void SetGpsStreamChosen(bool chosen);
    bool IsGpsStreamChosen() const { return m_bGpsStreamChosen; }

    // ---- IMapBrowserCB ----
    void OnMapClick(double latitude, double longitude) override;
    // The cursor and the player go to the moment the camera passed the nearest track point.
    void OnRouteClick(double latitude, double longitude) override;

    // A track to show on the map: of the edited file, or of a library preview.
    bool HasTrackToShow() const;
    // Whether the open source has a GPS track for the map; the layout follows a change.
    void SetGpsTrackData(bool present);
    // No position at the cursor: the map gives way to the view's message.
    bool IsMapHiddenNoData() const { return m_bMapHiddenNoData; }
    // The GPS fields (and, once built, marker and gauges) for a timeline time; force recomputes
    // a time shown already.
    void UpdateGPSReadout(int64_t time, bool force);
    // A position of the player: reaches the readout while the map stands.
    void NotifyMapPosition(int64_t time);
    // The map for the loaded store: the route, its ends and the marker at the cursor.
    void InitMap();
    // The map kind of View > Maps ("MapTypeIndex": 444 standard, 445 topographic); the map
    // shows it at once and the choice is stored.
    void SetMapProvider(int kind);
    // The map-kind strip's words in the current language.
    void TranslateMapKinds();
    // View > Maps and the strip over the map: the stored map kind checked.
    void CheckMapsMenu();
    CMapBrowser* GetMapBrowser() const { return m_controls.map; }
    CSensorsWindow* GetSensorsPanel() const;
    CGPSTrackStore& GetGPSStore() { return m_GPSStore; }

signals:
    // A click on the map's route chose this timeline time: the cursor and the player go there.
    void routeTimeChosen(int64_t time);

private:
    // The store emptied, then filled from the logs of the source's files (off the UI thread).
    void LoadGPSSource(const QString& source);

    CWnd& m_owner;
    const CViewOpenedFile& m_openedFile;
    const CViewControlSet& m_controlSet;
    CWorkspaceLayout& m_layout;
    CViewOptions& m_settings;
    const CViewLibrary& m_library;
    TelemetryControls m_controls;

    bool m_bGpsTrackData = false;
    bool m_bMapHiddenNoData = false;
    bool m_bGpsPreview = false;    // the store holds a library preview's track
    bool m_bGpsStreamChosen = false;
    QString m_strGpsEditedSource;  // the source the edited file's track is read from
    int64_t m_rtMapPosition = 0;   // the last position the readout was told of
    CGPSTrackStore m_GPSStore;     // UI thread
    CJobThread m_GpsReads;         // after the store: joined before it goes
};
