#pragma once
// The map pane: the GPS route, its start and end marks and the position marker over a plain
// background with a distance grid, in Web Mercator, painted by the program itself; with map
// tiles on, the tiles of an online tile server cover the grid where they have come (offline the
// grid stays). No page or script is involved, so nothing a file brings can run as code here. The calls keep
// the map page's protocol: nothing is drawn before the map is initialised, a repeated marker
// position is not sent again, and clicks on the route and elsewhere reach the view's callback.
// UI thread only.
#include <QImage>
#include <QSet>

#include <functional>
#include <memory>
#include <QPointF>
#include <QRectF>

#include "GPSTrackStore.h"
#include "MapTiles.h"
#include "MapView.h"
#include "platform/win/Wnd.h"

// The map's menu.
constexpr UINT ID_MAP_TILES_ONLINE = 33291;
constexpr UINT ID_MAP_TILES_STANDARD = 33292;
constexpr UINT ID_MAP_TILES_TOPOGRAPHIC = 33293;

class IMapBrowserCB {
public:
    virtual ~IMapBrowserCB() = default;
    virtual void OnMapClick(double latitude, double longitude) = 0;
    virtual void OnRouteClick(double latitude, double longitude) = 0;
};

class CMapBrowser : public CWnd {
    Q_OBJECT
public:
    explicit CMapBrowser(QWidget* parent = nullptr);

    // A click this close to the route, in pixels, is a click on it.
    static constexpr int kRouteHitDistance = 8;
    // Mouse travel below this between press and release is a click, not a drag.
    static constexpr int kClickSlop = 4;
    static constexpr int kFitMargin = 24;

    // Starts over with an empty map centred on the point; the callback stays. Always ready.
    bool NavigateComplete(double latitude, double longitude);
    bool IsReady() const { return m_bReady; }
    // Back to the state before any page: not ready, nothing drawn.
    void Reset();
    void SetCallback(IMapBrowserCB* callback) { m_pCallback = callback; }

    bool SetMarkerPosition(double latitude, double longitude, double course);
    bool SetRoutePath(const GpsPolyline& polyline);
    bool SetRouteBeginEndPoint(double latitude, double longitude, bool begin);
    bool EnableMarkerDirection(bool enable);
    void MoveMap(double latitude, double longitude);

    // Tiles of the map kind's style ("MapTypeIndex") behind the route; off, the plain grid alone
    // and no request.
    void SetTiles(bool on, int mapTypeIndex);
    CMapTileSource* TileSource() const { return m_tiles.get(); }
    // The map's menu changed the tiles: on or off, and the map kind ("MapTypeIndex") chosen.
    std::function<void(bool tiles, int mapTypeIndex)> m_fnTilesChosen;

    const CMapViewport& Viewport() const { return m_view; }
    const GpsRoute& Route() const { return m_route; }
    bool HasMarker() const { return m_bMarker; }
    QPointF MarkerLatLon() const { return {m_dLastMarkerLat, m_dLastMarkerLon}; }
    double MarkerCourse() const { return m_dMarkerCourse; }
    bool IsMarkerDirectionEnabled() const { return m_bMarkerDirection; }
    // How many times the marker actually moved; repeated positions leave it.
    int MarkerMoves() const { return m_nMarkerMoves; }
    // The distance in pixels from a widget point to the nearest route segment; -1 without a route.
    double RouteDistance(QPointF screen) const;

    static const QColor kBackground;
    static const QColor kRouteColour;
    static const QColor kMarkerColour;
    static const QColor kBeginColour;
    static const QColor kEndColour;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ExtendRouteBounds(double latitude, double longitude);
    void FitRoute();
    void UserMovedView();
    void PaintGrid(QPainter& p) const;
    void PaintScale(QPainter& p) const;
    // The tiles the view shows, asked for where missing; true when any was drawn.
    bool PaintTiles(QPainter& p) const;
    void PaintAttribution(QPainter& p) const;
    // The still part is drawn once per view and kept in two layers, the ground (grid, tiles,
    // scale) and the route with its ends over it; the marker goes over both, so a moving marker
    // costs two copies and a few shapes, and a tile that comes redraws only the ground.
    void PaintGroundLayer(QPainter& p) const;
    void PaintRouteLayer(QPainter& p) const;
    void InvalidateLayer() { m_bLayerValid = m_bGroundValid = false; }
    void OnTileArrived(const MapTileKey& key);

    IMapBrowserCB* m_pCallback = nullptr;
    CMapViewport m_view;
    bool m_bReady = false;
    double m_dLastMarkerLat = 0, m_dLastMarkerLon = 0;
    double m_dMarkerCourse = 0;
    bool m_bMarker = false;
    bool m_bMarkerDirection = true;
    int m_nMarkerMoves = 0;
    GpsRoute m_route;
    bool m_bBegin = false, m_bEnd = false;
    QPointF m_begin, m_end;  // latitude, longitude
    QRectF m_routeBounds;    // world square, empty until the route has a point
    bool m_bHasBounds = false;
    bool m_bFitPending = false;  // follows the route until the user moves the view
    mutable QImage m_layer;
    mutable bool m_bLayerValid = false;
    mutable QImage m_ground;
    mutable bool m_bGroundValid = false;
    std::unique_ptr<CMapTileSource> m_tiles;
    mutable QSet<MapTileKey> m_shownTiles;  // the tiles of the view at the last paint
    bool m_bTilesOn = false;
    int m_nMapTypeIndex = 0;
    bool m_bPressed = false;
    bool m_bDragged = false;
    QPointF m_pressAt, m_lastAt;
};
