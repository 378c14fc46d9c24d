/*
 * Positions pass through three spaces: latitude and longitude, the world square of side 1, and
 * screen pixels. Free functions convert between the first two, and the viewport links the last two
 * through its centre, its size and a scale of 256 pixels that doubles with each zoom step. The
 * screen's middle shows the centre, so the size has to be set before positions are converted or a
 * rectangle is fitted.
 */
#include "MapView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kEarthCircumference = 40075016.686;  // metres at the equator

} // namespace

QPointF MercatorFromLatLon(double latitude, double longitude)
{
    // At the poles the logarithm below has no finite value, so latitude is held where y reaches 0
    // or 1.
    const double lat = std::clamp(latitude, -kMercatorMaxLatitude, kMercatorMaxLatitude) * std::numbers::pi / 180;
    const double x = (longitude + 180) / 360;
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2;
    return {x, y};
}

QPointF LatLonFromMercator(QPointF world)
{
    const double n = std::numbers::pi * (1 - 2 * world.y());
    return {std::atan(std::sinh(n)) * 180 / std::numbers::pi, world.x() * 360 - 180};
}

double MetresPerPixel(double latitude, double zoom)
{
    return kEarthCircumference * std::cos(latitude * std::numbers::pi / 180) / (CMapViewport::kTileSize * std::exp2(zoom));
}

void CMapViewport::SetZoom(double zoom)
{
    m_dZoom = std::clamp(zoom, kMinZoom, kMaxZoom);
}

double CMapViewport::Scale() const
{
    return kTileSize * std::exp2(m_dZoom);
}

QPointF CMapViewport::ToScreen(double latitude, double longitude) const
{
    return ToScreen(MercatorFromLatLon(latitude, longitude));
}

QPointF CMapViewport::ToScreen(QPointF world) const
{
    return (world - m_centre) * Scale() + QPointF(m_size.width() / 2.0, m_size.height() / 2.0);
}

QPointF CMapViewport::ToWorld(QPointF screen) const
{
    return (screen - QPointF(m_size.width() / 2.0, m_size.height() / 2.0)) / Scale() + m_centre;
}

void CMapViewport::ZoomAt(QPointF screen, double steps)
{
    // Taken before the zoom changes; the centre then moves by the anchor's drift, which is zero
    // when the clamp leaves the zoom unchanged.
    const QPointF anchor = ToWorld(screen);
    SetZoom(m_dZoom + steps);
    m_centre += anchor - ToWorld(screen);
}

void CMapViewport::Pan(QPointF delta)
{
    m_centre -= delta / Scale();
    m_centre.setY(std::clamp(m_centre.y(), 0.0, 1.0));
}

void CMapViewport::Fit(const QRectF& world, int margin)
{
    m_centre = world.center();
    const double w = std::max(m_size.width() - 2 * margin, 1);
    const double h = std::max(m_size.height() - 2 * margin, 1);
    if (world.width() <= 0 && world.height() <= 0) {
        SetZoom(16);
        return;
    }
    // Whole steps keep the grid and the line widths as the user will see them after zooming.
    const double scale = std::min(world.width() > 0 ? w / world.width() : 1e12, world.height() > 0 ? h / world.height() : 1e12);
    // 1024 free pixels for a world width of 0.01 give 102400 / 256 = 400, log2 8.64, so zoom 8.
    SetZoom(std::floor(std::log2(scale / kTileSize)));
}

double DistanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    double t = length2 > 0 ? QPointF::dotProduct(p - a, d) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF nearest = a + d * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

double RoundGridStep(double least)
{
    // Written as a negation so that NaN also ends here.
    if (!(least > 0))
        return 1;
    // For 30 the power is 10; 10 and 20 fall short, so the step is 50.
    const double power = std::pow(10, std::floor(std::log10(least)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= least)
            return m * power;
    return 10 * power;
}
