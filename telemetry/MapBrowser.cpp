#include "MapBrowser.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

const QColor CMapBrowser::kBackground(236, 232, 224);
const QColor CMapBrowser::kRouteColour(32, 96, 224);
const QColor CMapBrowser::kMarkerColour(232, 120, 0);
const QColor CMapBrowser::kBeginColour(0, 160, 60);
const QColor CMapBrowser::kEndColour(210, 30, 30);

namespace {

const QColor kGridColour(212, 206, 196);
const QColor kScaleColour(90, 90, 90);
constexpr int kGridLeast = 80;  // pixels between grid lines at least
constexpr double kPi = 3.14159265358979323846;

QString DistanceText(double metres)
{
    return metres >= 1000 ? QStringLiteral("%1 km").arg(metres / 1000) : QStringLiteral("%1 m").arg(metres);
}

} // namespace

CMapBrowser::CMapBrowser(QWidget* parent) : CWnd(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
}

void CMapBrowser::Reset()
{
    m_bReady = false;
    m_dLastMarkerLat = m_dLastMarkerLon = 0;
    m_dMarkerCourse = 0;
    m_bMarker = false;
    m_bMarkerDirection = true;
    m_route.clear();
    m_bBegin = m_bEnd = false;
    m_bHasBounds = false;
    m_routeBounds = QRectF();
    m_bFitPending = false;
    InvalidateLayer();
    update();
}

bool CMapBrowser::NavigateComplete(double latitude, double longitude)
{
    Reset();
    m_view.SetSize(size());
    m_view.SetCentre(latitude, longitude);
    m_view.SetZoom(16);
    m_bFitPending = true;
    m_bReady = true;
    InvalidateLayer();
    return m_bReady;
}

bool CMapBrowser::SetMarkerPosition(double latitude, double longitude, double course)
{
    if (!m_bReady)
        return false;
    if (m_bMarker && latitude == m_dLastMarkerLat && longitude == m_dLastMarkerLon)
        return true;
    m_dLastMarkerLat = latitude;
    m_dLastMarkerLon = longitude;
    m_dMarkerCourse = std::isfinite(course) ? course : 0;
    m_bMarker = true;
    ++m_nMarkerMoves;
    update();
    return true;
}

bool CMapBrowser::SetRoutePath(const GpsPolyline& polyline)
{
    if (!m_bReady)
        return false;
    if (polyline.empty())
        return true;
    m_route.push_back(polyline);
    for (const auto& [latitude, longitude] : polyline)
        ExtendRouteBounds(latitude, longitude);
    if (m_bFitPending)
        FitRoute();
    InvalidateLayer();
    update();
    return true;
}

bool CMapBrowser::SetRouteBeginEndPoint(double latitude, double longitude, bool begin)
{
    if (!m_bReady)
        return false;
    (begin ? m_bBegin : m_bEnd) = true;
    (begin ? m_begin : m_end) = QPointF(latitude, longitude);
    ExtendRouteBounds(latitude, longitude);
    if (m_bFitPending)
        FitRoute();
    InvalidateLayer();
    update();
    return true;
}

bool CMapBrowser::EnableMarkerDirection(bool enable)
{
    if (!m_bReady)
        return false;
    m_bMarkerDirection = enable;
    update();
    return true;
}

void CMapBrowser::MoveMap(double latitude, double longitude)
{
    if (!m_bReady)
        return;
    m_view.SetCentre(latitude, longitude);
    m_bFitPending = false;
    InvalidateLayer();
    update();
}

double CMapBrowser::RouteDistance(QPointF screen) const
{
    double best = -1;
    for (const GpsPolyline& line : m_route) {
        QPointF previous = m_view.ToScreen(line.front().first, line.front().second);
        if (line.size() == 1) {
            const double d = DistanceToSegment(screen, previous, previous);
            best = best < 0 ? d : std::min(best, d);
        }
        for (size_t i = 1; i < line.size(); ++i) {
            const QPointF next = m_view.ToScreen(line[i].first, line[i].second);
            const double d = DistanceToSegment(screen, previous, next);
            best = best < 0 ? d : std::min(best, d);
            previous = next;
        }
    }
    return best;
}

void CMapBrowser::ExtendRouteBounds(double latitude, double longitude)
{
    const QPointF world = MercatorFromLatLon(latitude, longitude);
    if (!m_bHasBounds) {
        m_routeBounds = QRectF(world, world);
        m_bHasBounds = true;
        return;
    }
    m_routeBounds.setLeft(std::min(m_routeBounds.left(), world.x()));
    m_routeBounds.setRight(std::max(m_routeBounds.right(), world.x()));
    m_routeBounds.setTop(std::min(m_routeBounds.top(), world.y()));
    m_routeBounds.setBottom(std::max(m_routeBounds.bottom(), world.y()));
}

void CMapBrowser::FitRoute()
{
    // A pane not laid out yet fits when it gets its size.
    if (!m_bHasBounds || width() <= 2 * kFitMargin || height() <= 2 * kFitMargin)
        return;
    m_view.SetSize(size());
    m_view.Fit(m_routeBounds, kFitMargin);
    InvalidateLayer();
}

void CMapBrowser::UserMovedView()
{
    m_bFitPending = false;
    InvalidateLayer();
    update();
}

void CMapBrowser::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    m_view.SetSize(size());
    if (m_bFitPending)
        FitRoute();
    InvalidateLayer();
}

void CMapBrowser::PaintGrid(QPainter& p) const
{
    const double latitude = LatLonFromMercator(m_view.Centre()).x();
    const double mpp = MetresPerPixel(latitude, m_view.Zoom());
    const double metres = RoundGridStep(mpp * kGridLeast);
    const double step = metres / mpp;
    const QPointF origin = m_view.ToScreen(QPointF(0, 0));
    p.setPen(QPen(kGridColour, 1));
    for (double x = std::fmod(origin.x(), step) - (origin.x() < 0 ? 0 : step); x < width(); x += step)
        if (x >= 0)
            p.drawLine(QPointF(std::floor(x) + 0.5, 0), QPointF(std::floor(x) + 0.5, height()));
    for (double y = std::fmod(origin.y(), step) - (origin.y() < 0 ? 0 : step); y < height(); y += step)
        if (y >= 0)
            p.drawLine(QPointF(0, std::floor(y) + 0.5), QPointF(width(), std::floor(y) + 0.5));

    // The scale bar: one grid step, bottom left.
    const int left = 8, bottom = height() - 8;
    p.setPen(QPen(kScaleColour, 2));
    p.drawLine(QPointF(left, bottom), QPointF(left + step, bottom));
    p.drawLine(QPointF(left, bottom - 4), QPointF(left, bottom));
    p.drawLine(QPointF(left + step, bottom - 4), QPointF(left + step, bottom));
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    p.drawText(QPointF(left + 4, bottom - 5), DistanceText(metres));
}

void CMapBrowser::PaintStillLayer(QPainter& p) const
{
    p.fillRect(rect(), kBackground);
    if (!m_bReady)
        return;
    PaintGrid(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRouteColour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const GpsPolyline& line : m_route) {
        // Points closer than a pixel to the last one drawn add nothing to the picture.
        QPolygonF polygon;
        for (const auto& [latitude, longitude] : line) {
            const QPointF at = m_view.ToScreen(latitude, longitude);
            if (polygon.isEmpty() || (at - polygon.back()).manhattanLength() >= 1)
                polygon << at;
        }
        if (polygon.size() == 1)
            polygon << polygon.front();
        p.drawPolyline(polygon);
    }
    const auto mark = [&](QPointF latLon, const QColor& colour) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(colour);
        p.drawEllipse(m_view.ToScreen(latLon.x(), latLon.y()), 6, 6);
    };
    if (m_bBegin)
        mark(m_begin, kBeginColour);
    if (m_bEnd)
        mark(m_end, kEndColour);
}

void CMapBrowser::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    if (!m_bLayerValid || m_layer.size() != size() * ratio) {
        m_layer = QImage(size() * ratio, QImage::Format_RGB32);
        m_layer.setDevicePixelRatio(ratio);
        QPainter layer(&m_layer);
        PaintStillLayer(layer);
        m_bLayerValid = true;
    }
    QPainter p(this);
    p.drawImage(0, 0, m_layer);
    p.setRenderHint(QPainter::Antialiasing);

    if (m_bMarker) {
        const QPointF at = m_view.ToScreen(m_dLastMarkerLat, m_dLastMarkerLon);
        if (m_bMarkerDirection) {
            // The heading arrow points along the course, clockwise from north (screen up).
            const double a = m_dMarkerCourse * kPi / 180;
            const QPointF ahead(std::sin(a), -std::cos(a));
            const QPointF side(-ahead.y(), ahead.x());
            QPainterPath arrow;
            arrow.moveTo(at + ahead * 17);
            arrow.lineTo(at + ahead * 6 + side * 6);
            arrow.lineTo(at + ahead * 6 - side * 6);
            arrow.closeSubpath();
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(kMarkerColour);
            p.drawPath(arrow);
        }
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(kMarkerColour);
        p.drawEllipse(at, 7, 7);
    }
}

void CMapBrowser::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_bPressed = true;
    m_bDragged = false;
    m_pressAt = m_lastAt = e->position();
}

void CMapBrowser::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_bPressed || !m_bReady)
        return;
    const QPointF at = e->position();
    if (!m_bDragged && (at - m_pressAt).manhattanLength() < kClickSlop)
        return;
    if (!m_bDragged)
        setCursor(Qt::ClosedHandCursor);
    m_bDragged = true;
    m_view.Pan(at - m_lastAt);
    m_lastAt = at;
    UserMovedView();
}

void CMapBrowser::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_bPressed)
        return;
    m_bPressed = false;
    if (m_bDragged) {
        setCursor(Qt::OpenHandCursor);
        return;
    }
    if (!m_bReady || !m_pCallback)
        return;
    const QPointF latLon = LatLonFromMercator(m_view.ToWorld(e->position()));
    const double distance = RouteDistance(e->position());
    if (distance >= 0 && distance <= kRouteHitDistance)
        m_pCallback->OnRouteClick(latLon.x(), latLon.y());
    else
        m_pCallback->OnMapClick(latLon.x(), latLon.y());
}

void CMapBrowser::wheelEvent(QWheelEvent* e)
{
    if (!m_bReady)
        return;
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    m_view.ZoomAt(e->position(), steps);
    UserMovedView();
    e->accept();
}

void CMapBrowser::keyPressEvent(QKeyEvent* e)
{
    if (!m_bReady) {
        CWnd::keyPressEvent(e);
        return;
    }
    const QPointF middle(width() / 2.0, height() / 2.0);
    const double pan = std::max(width(), height()) / 4.0;
    switch (e->key()) {
    case Qt::Key_Plus: case Qt::Key_Equal: m_view.ZoomAt(middle, 1); break;
    case Qt::Key_Minus: m_view.ZoomAt(middle, -1); break;
    case Qt::Key_Left: m_view.Pan(QPointF(pan, 0)); break;
    case Qt::Key_Right: m_view.Pan(QPointF(-pan, 0)); break;
    case Qt::Key_Up: m_view.Pan(QPointF(0, pan)); break;
    case Qt::Key_Down: m_view.Pan(QPointF(0, -pan)); break;
    default: CWnd::keyPressEvent(e); return;
    }
    UserMovedView();
}
