/*
 * Draws a GPS route, its end marks and a moving marker, and turns mouse, wheel and key input into
 * view changes or clicks. NavigateComplete must come first: until it sets m_bReady, the calls that
 * add or move content do nothing. Route and view changes invalidate both cached images, a tile
 * change just the ground one, a marker change neither. The next paintEvent rebuilds what is stale,
 * and painting the ground also requests missing tiles, whose arrival leads to another paint.
 */
#include "MapBrowser.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <numbers>

#include <cmath>

#include "platform/win/Menu.h"

const QColor CMapBrowser::kBackground(236, 232, 224);
const QColor CMapBrowser::kRouteColour(32, 96, 224);
const QColor CMapBrowser::kMarkerColour(232, 120, 0);
const QColor CMapBrowser::kBeginColour(0, 160, 60);
const QColor CMapBrowser::kEndColour(210, 30, 30);

namespace {

const QColor kGridColour(212, 206, 196);
const QColor kScaleColour(90, 90, 90);
constexpr int kGridLeast = 80;  // pixels between grid lines at least

QString DistanceText(double metres)
{
    return metres >= 1000 ? QStringLiteral("%1 km").arg(metres / 1000) : QStringLiteral("%1 m").arg(metres);
}

} // namespace

// Opaque painting stops Qt from clearing the pane first; the ground image covers every pixel
// instead.
CMapBrowser::CMapBrowser(QWidget* parent) : CWnd(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
}

// The callback, the tile source and the move counter survive.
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
    // Reset clears m_bReady and m_bFitPending, so it has to run before both are set.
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
    // m_bMarker matters here: after Reset the stored position is 0, 0, and a first marker at that
    // very point must still be shown.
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
    // Empty lines count as accepted but are not stored; RouteDistance calls front() on each stored
    // line and relies on that.
    if (polyline.empty())
        return true;
    m_route.push_back(polyline);
    for (const auto& [latitude, longitude] : polyline)
        ExtendRouteBounds(latitude, longitude);
    // FitRoute leaves m_bFitPending set, so each further line or end point fits the view again
    // until something moves it.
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
        // A line of one point has no segment for the loop below, so it is measured as a segment
        // with equal ends.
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
    // The flag is needed because the rectangle of a single point has no size and cannot be told
    // from an unset one by its emptiness.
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

// The pane needs more than 48 pixels each way, twice kFitMargin; resizeEvent makes up for a
// skipped fit.
void CMapBrowser::FitRoute()
{
    // A pane not laid out yet fits when it gets its size.
    if (!m_bHasBounds || width() <= 2 * kFitMargin || height() <= 2 * kFitMargin)
        return;
    m_view.SetSize(size());
    m_view.Fit(m_routeBounds, kFitMargin);
    InvalidateLayer();
}

// Called after m_view has changed. Without clearing the flag, the next route point or resize would
// undo the user's move.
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
    // Mercator stretches with latitude, so a pixel's length is taken at the view's centre.
    const double latitude = LatLonFromMercator(m_view.Centre()).x();
    const double mpp = MetresPerPixel(latitude, m_view.Zoom());
    const double step = RoundGridStep(mpp * kGridLeast) / mpp;
    const QPointF origin = m_view.ToScreen(QPointF(0, 0));
    p.setPen(QPen(kGridColour, 1));
    // fmod keeps the sign of its first argument, so the start lies at or left of the pane's edge
    // either way. With step 100, an origin at 250 gives 50 - 100 = -50 and one at -250 gives -50;
    // both draw at 50, 150 and so on.
    for (double x = std::fmod(origin.x(), step) - (origin.x() < 0 ? 0 : step); x < width(); x += step)
        if (x >= 0)
            p.drawLine(QPointF(std::floor(x) + 0.5, 0), QPointF(std::floor(x) + 0.5, height()));
    for (double y = std::fmod(origin.y(), step) - (origin.y() < 0 ? 0 : step); y < height(); y += step)
        if (y >= 0)
            p.drawLine(QPointF(0, std::floor(y) + 0.5), QPointF(width(), std::floor(y) + 0.5));
}

void CMapBrowser::PaintScale(QPainter& p) const
{
    // One grid step, bottom left.
    const double latitude = LatLonFromMercator(m_view.Centre()).x();
    const double mpp = MetresPerPixel(latitude, m_view.Zoom());
    const double metres = RoundGridStep(mpp * kGridLeast);
    const double step = metres / mpp;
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

bool CMapBrowser::PaintTiles(QPainter& p) const
{
    // Cleared before the early return, so with tiles off no old key is left for OnTileArrived to
    // match.
    m_shownTiles.clear();
    if (!m_tiles)
        return false;
    // Tiles exist for whole zooms only, so the nearest level is used and scaled: a zoom of 15.4
    // takes level 15, drawn about 1.3 times as large. Above maxZoom the last level is stretched.
    const int z = std::clamp(static_cast<int>(std::lround(m_view.Zoom())), 0, m_tiles->Style().maxZoom);
    const int n = 1 << z;
    // The world is a unit square, so times n gives tile numbers.
    const QPointF first = m_view.ToWorld(QPointF(0, 0)) * n;
    const QPointF last = m_view.ToWorld(QPointF(width(), height())) * n;
    const int x0 = static_cast<int>(std::floor(first.x())), x1 = static_cast<int>(std::floor(last.x()));
    const int y0 = std::max(static_cast<int>(std::floor(first.y())), 0);
    const int y1 = std::min(static_cast<int>(std::floor(last.y())), n - 1);
    QList<MapTileKey> keys;
    bool drawn = false;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1 && x - x0 < n; ++x) {
            // The wrap also takes negative columns: with n = 4, x = -1 gives (-1 + 4) % 4 = 3 and
            // x = 5 gives 1. The x - x0 < n test ends a row after one full turn, so no key is
            // listed twice.
            const MapTileKey key{z, ((x % n) + n) % n, y};
            keys.append(key);
            m_shownTiles.insert(key);
            const QImage tile = m_tiles->Tile(key);
            if (tile.isNull())
                continue;
            const QPointF a = m_view.ToScreen(QPointF(double(x) / n, double(y) / n));
            const QPointF b = m_view.ToScreen(QPointF(double(x + 1) / n, double(y + 1) / n));
            p.drawImage(QRectF(a, b), tile);
            drawn = true;
        }
    // The whole list goes over, including tiles already drawn, because Want drops queued tiles
    // that are not in it.
    m_tiles->Want(keys);
    return drawn;
}

// Reads the style from m_tiles without a check; PaintGroundLayer calls it just when PaintTiles
// drew something, which implies a source.
void CMapBrowser::PaintAttribution(QPainter& p) const
{
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    const QString text = QString::fromUtf8(m_tiles->Style().attribution);
    const QRect box = p.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
    const QRect at(QPoint(width() - box.width(), height() - box.height()), box.size());
    p.fillRect(at, QColor(255, 255, 255, 200));
    p.setPen(QColor(40, 40, 40));
    p.drawText(at, Qt::AlignCenter, text);
}

void CMapBrowser::PaintGroundLayer(QPainter& p) const
{
    // Comes before the ready test because a new QImage holds undefined pixels and the pane has to
    // be covered in any state.
    p.fillRect(rect(), kBackground);
    if (!m_bReady)
        return;
    PaintGrid(p);
    const bool tiles = PaintTiles(p);
    PaintScale(p);
    if (tiles)
        PaintAttribution(p);
}

void CMapBrowser::PaintRouteLayer(QPainter& p) const
{
    if (!m_bReady)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRouteColour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const GpsPolyline& line : m_route) {
        // Points closer than a pixel to the last one drawn add nothing to the picture.
        QPolygonF polygon;
        for (const auto& [latitude, longitude] : line) {
            const QPointF at = m_view.ToScreen(latitude, longitude);
            // Compared with the last point kept, not the last one read, so small steps add up: of
            // points 0.4 pixels apart along a row, those at 0 and 1.2 are kept.
            if (polygon.isEmpty() || (at - polygon.back()).manhattanLength() >= 1)
                polygon << at;
        }
        // Doubled because a polyline needs two points to have a segment.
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
    // The images are sized in device pixels, so moving to a screen with another ratio also
    // rebuilds them.
    const qreal ratio = devicePixelRatioF();
    if (!m_bGroundValid || m_ground.size() != size() * ratio) {
        m_ground = QImage(size() * ratio, QImage::Format_RGB32);
        m_ground.setDevicePixelRatio(ratio);
        QPainter ground(&m_ground);
        PaintGroundLayer(ground);
        m_bGroundValid = true;
    }
    if (!m_bLayerValid || m_layer.size() != size() * ratio) {
        m_layer = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(ratio);
        m_layer.fill(Qt::transparent);
        QPainter layer(&m_layer);
        PaintRouteLayer(layer);
        m_bLayerValid = true;
    }
    QPainter p(this);
    p.drawImage(0, 0, m_ground);
    p.drawImage(0, 0, m_layer);
    p.setRenderHint(QPainter::Antialiasing);

    if (m_bMarker) {
        const QPointF at = m_view.ToScreen(m_dLastMarkerLat, m_dLastMarkerLon);
        if (m_bMarkerDirection) {
            // The heading arrow points along the course, clockwise from north (screen up).
            const double a = m_dMarkerCourse * std::numbers::pi / 180;
            // Screen y grows downwards, hence the minus: course 0 gives (0, -1), up, and course 90
            // gives (1, 0), right. side is ahead turned by a quarter.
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

void CMapBrowser::SetTiles(bool on, int mapTypeIndex)
{
    // Returns one of two fixed objects, so comparing addresses tells the styles apart. Indexes 0
    // and 444 share one, and switching between them keeps the source with its loaded tiles.
    const MapTileStyle& style = MapTileStyleFor(mapTypeIndex);
    m_bTilesOn = on;
    m_nMapTypeIndex = mapTypeIndex;
    if (!on) {
        m_tiles.reset();
    } else if (!m_tiles || &m_tiles->Style() != &style) {
        m_tiles = std::make_unique<CMapTileSource>(style);
        connect(m_tiles.get(), &CMapTileSource::TileArrived, this, &CMapBrowser::OnTileArrived);
    }
    m_bGroundValid = false;
    update();
}

void CMapBrowser::OnTileArrived(const MapTileKey& key)
{
    // A tile of a view left meanwhile waits in the cache for the view's return.
    if (!m_shownTiles.contains(key))
        return;
    m_bGroundValid = false;
    // This only schedules a paint, so Want is not entered while the source is still handling the
    // finished reply.
    update();
}

void CMapBrowser::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu;
    QAction* tiles = menu.addAction(QStringLiteral("Online Map Tiles"));
    SetActionCommandId(tiles, ID_MAP_TILES_ONLINE);
    tiles->setCheckable(true);
    tiles->setChecked(m_bTilesOn);
    menu.addSeparator();
    // Compares styles rather than indexes, so an index such as 0, which is neither menu kind,
    // still ticks Standard Map.
    const bool topographic = &MapTileStyleFor(m_nMapTypeIndex) != &MapTileStyleFor(444);
    for (const auto& [command, text, chosen] : {std::tuple{ID_MAP_TILES_STANDARD, "Standard Map", !topographic},
                                                std::tuple{ID_MAP_TILES_TOPOGRAPHIC, "Topographic Map", topographic}}) {
        QAction* kind = menu.addAction(QString::fromLatin1(text));
        SetActionCommandId(kind, command);
        kind->setCheckable(true);
        kind->setChecked(chosen);
        kind->setEnabled(m_bTilesOn);
    }
    TrackPopupMenu(&menu, e->globalPos(), this);
}

BOOL CMapBrowser::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Starts from the present state and changes one of the two values: with tiles off and kind
    // 445, the online command gives true and 445.
    bool on = m_bTilesOn;
    int kind = m_nMapTypeIndex;
    switch (LOWORD(wParam)) {
    case ID_MAP_TILES_ONLINE: on = !on; break;
    case ID_MAP_TILES_STANDARD: kind = 444; break;
    case ID_MAP_TILES_TOPOGRAPHIC: kind = 445; break;
    default: return CWnd::OnCommand(wParam, lParam);
    }
    SetTiles(on, kind);
    if (m_fnTilesChosen)
        m_fnTilesChosen(on, kind);
    return TRUE;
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
    // Once past the slop the test is off, so a drag can return to its start without becoming a
    // click. m_lastAt is still the press point at the first pan, so nothing is lost: steps of 2
    // and 3 pixels to the right pan by 5 at once.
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
    // The lower bound matters: without a route the distance is -1, which would otherwise pass as a
    // hit.
    if (distance >= 0 && distance <= kRouteHitDistance)
        m_pCallback->OnRouteClick(latLon.x(), latLon.y());
    else
        m_pCallback->OnMapClick(latLon.x(), latLon.y());
}

void CMapBrowser::wheelEvent(QWheelEvent* e)
{
    if (!m_bReady)
        return;
    // A usual wheel notch is 120 units; fine wheels send less, so 60 gives half a step. Sideways
    // scrolling has y = 0 and is left alone.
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
    // Signs match the mouse: the left key shifts the picture right, as dragging it right does.
    case Qt::Key_Left: m_view.Pan(QPointF(pan, 0)); break;
    case Qt::Key_Right: m_view.Pan(QPointF(-pan, 0)); break;
    case Qt::Key_Up: m_view.Pan(QPointF(0, pan)); break;
    case Qt::Key_Down: m_view.Pan(QPointF(0, -pan)); break;
    // Returns before UserMovedView, so other keys do not end the automatic fit.
    default: CWnd::keyPressEvent(e); return;
    }
    UserMovedView();
}
