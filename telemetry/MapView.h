#pragma once
// The map's geometry: Web Mercator projection and the view's centre and zoom. Headless, so the
// painted map and its tests share one set of numbers.
#include <QPointF>
#include <QRectF>
#include <QSize>

// Latitudes past this have no Mercator place; they are held at it.
constexpr double kMercatorMaxLatitude = 85.0511287798066;

// A point of the world square, 0 to 1 both ways, x east from 180 W, y south from the top.
QPointF MercatorFromLatLon(double latitude, double longitude);
// Latitude in x, longitude in y of the returned point.
QPointF LatLonFromMercator(QPointF world);
// Ground metres one screen pixel spans at that latitude and zoom.
double MetresPerPixel(double latitude, double zoom);

class CMapViewport {
public:
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 20;
    static constexpr double kTileSize = 256;  // pixels of the world square at zoom 0

    void SetSize(QSize size) { m_size = size; }
    QSize Size() const { return m_size; }
    double Zoom() const { return m_dZoom; }
    QPointF Centre() const { return m_centre; }
    void SetCentre(double latitude, double longitude) { m_centre = MercatorFromLatLon(latitude, longitude); }
    void SetZoom(double zoom);

    // Pixels of the world square's side at the current zoom.
    double Scale() const;
    QPointF ToScreen(double latitude, double longitude) const;
    QPointF ToScreen(QPointF world) const;
    QPointF ToWorld(QPointF screen) const;

    // Zooms by steps (1 doubles the scale) keeping the world point under the screen point.
    void ZoomAt(QPointF screen, double steps);
    // Moves the picture by a screen delta.
    void Pan(QPointF delta);
    // Centres on the world rectangle and takes the largest zoom that shows it with a margin.
    void Fit(const QRectF& world, int margin);

private:
    QSize m_size;
    QPointF m_centre{0.5, 0.5};
    double m_dZoom = 15;
};

// The distance from a point to the segment a-b, in the points' units.
double DistanceToSegment(QPointF p, QPointF a, QPointF b);
// A round grid spacing in metres (1, 2 or 5 times a power of ten) at least least metres.
double RoundGridStep(double least);
