// The painted map: its projection, the calls it refuses before it is initialised, the route and
// the marker read back from the pixels, and the user's clicks, drags, wheel and keys.
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <gtest/gtest.h>

#include "MapRoutes.h"
#include "telemetry/MapBrowser.h"

namespace {

// The tolerance is for the three channel differences added up: 20 + 10 + 10 still passes, 20 + 20
// + 10 doesn't. It leaves room for the blended pixels at smoothed edges.
bool Near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// Each call renders the widget afresh, so a change shows without waiting for a paint event.
QColor PixelAt(QWidget& w, QPointF at)
{
    return w.grab().toImage().pixelColor(at.toPoint());
}

// Keeps the clicks in the order they arrive; the flag tells which of the two callbacks was called.
struct RecordingCallback : IMapBrowserCB {
    struct Click {
        bool route;
        double latitude, longitude;
    };
    std::vector<Click> clicks;
    void OnMapClick(double latitude, double longitude) override { clicks.push_back({false, latitude, longitude}); }
    void OnRouteClick(double latitude, double longitude) override { clicks.push_back({true, latitude, longitude}); }
};

class MapBrowser : public ::testing::Test {
protected:
    // Leaves the map shown but not initialised, so a test can check that state first. The mouse
    // positions in the tests rely on the size of 400 by 300.
    void SetUp() override
    {
        map.resize(400, 300);
        map.SetCallback(&callback);
        map.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    }
    // NavigateComplete has to come first, as the map refuses marks and route before it. A failed
    // assertion in here leaves this helper, not the test that called it.
    void Initialise()
    {
        ASSERT_TRUE(map.NavigateComplete(48, 11));
        const GpsPolyline route = LRoute();
        map.SetRouteBeginEndPoint(route.front().first, route.front().second, true);
        map.SetRouteBeginEndPoint(route.back().first, route.back().second, false);
        map.SetRoutePath(route);
    }
    // Asks the current viewport at each call, so the result follows pans and zooms; a point kept
    // from before a pan is out of date.
    QPointF Screen(double latitude, double longitude) const { return map.Viewport().ToScreen(latitude, longitude); }

    CMapBrowser map;
    RecordingCallback callback;
};

TEST(MapProjection, KnownPointsAndRoundTrips)
{
    struct Row {
        double latitude, longitude, x, y;
    };
    // The world is a square from 0 to 1, with x growing eastwards from longitude -180 and y
    // growing southwards from the northern limit.
    const Row rows[] = {
        {0, 0, 0.5, 0.5},
        {0, 180, 1, 0.5},
        {0, -180, 0, 0.5},
        {kMercatorMaxLatitude, 0, 0.5, 0},
        {-kMercatorMaxLatitude, 0, 0.5, 1},
        {89.9, 0, 0.5, 0},  // held at the edge of the square
    };
    for (const Row& r : rows) {
        const QPointF world = MercatorFromLatLon(r.latitude, r.longitude);
        EXPECT_NEAR(world.x(), r.x, 1e-9) << r.latitude << ", " << r.longitude;
        EXPECT_NEAR(world.y(), r.y, 1e-9) << r.latitude << ", " << r.longitude;
    }
    for (const auto& [latitude, longitude] : {std::pair{48.137, 11.575}, {-33.86, 151.21}, {60.0, -0.5}}) {
        // The way back packs the latitude into x and the longitude into y, the reverse of how
        // world points use them.
        const QPointF back = LatLonFromMercator(MercatorFromLatLon(latitude, longitude));
        EXPECT_NEAR(back.x(), latitude, 1e-9);
        EXPECT_NEAR(back.y(), longitude, 1e-9);
    }
    EXPECT_NEAR(MetresPerPixel(0, 0), 156543.03, 0.01);
    // At latitude 60 the cosine halves the ground a pixel covers, and one zoom level halves it
    // again, hence a quarter.
    EXPECT_NEAR(MetresPerPixel(60, 1), 156543.03 / 4, 0.01);
}

TEST(MapProjection, ZoomKeepsThePointUnderTheMouse)
{
    CMapViewport view;
    view.SetSize(QSize(400, 300));
    view.SetCentre(48, 11);
    view.SetZoom(14);
    const QPointF mouse(330, 40);
    const QPointF before = view.ToWorld(mouse);
    // Zooming by 2 keeps the world point below the mouse, not the centre. At zoom 16 a pixel is
    // about 6e-8 of the world's width, so the tolerance of 1e-12 is far below what could be seen.
    view.ZoomAt(mouse, 2);
    EXPECT_DOUBLE_EQ(view.Zoom(), 16);
    const QPointF after = view.ToWorld(mouse);
    EXPECT_NEAR(after.x(), before.x(), 1e-12);
    EXPECT_NEAR(after.y(), before.y(), 1e-12);
    // 16 + 10 would pass the limit, so the zoom is held there.
    view.ZoomAt(mouse, 10);
    EXPECT_DOUBLE_EQ(view.Zoom(), CMapViewport::kMaxZoom);
}

TEST(MapProjection, GridStepsAndSegmentDistances)
{
    // A step is rounded up to 1, 2 or 5 times a power of ten: 1.1 gives 2, 3 gives 5, 120 gives
    // 200. A value already on a step, such as 1, stays.
    for (const auto& [least, step] : {std::pair{0.7, 1.0}, {1.0, 1.0}, {1.1, 2.0}, {3.0, 5.0}, {7.0, 10.0}, {120.0, 200.0}, {4999.0, 5000.0}})
        EXPECT_DOUBLE_EQ(RoundGridStep(least), step) << least;
    EXPECT_DOUBLE_EQ(DistanceToSegment({5, 3}, {0, 0}, {10, 0}), 3);
    // Square to the endless line the distance would be 3; to the nearer end it is the hypotenuse
    // of 4 and 3.
    EXPECT_DOUBLE_EQ(DistanceToSegment({-4, 3}, {0, 0}, {10, 0}), 5);  // past the end: to the end point
    // Both ends are one point, so there is no direction to project on and the plain distance
    // counts.
    EXPECT_DOUBLE_EQ(DistanceToSegment({3, 4}, {0, 0}, {0, 0}), 5);
}

TEST_F(MapBrowser, NothingIsDrawnOrSentBeforeTheMapIsInitialised)
{
    EXPECT_FALSE(map.SetMarkerPosition(48, 11, 0));
    EXPECT_FALSE(map.SetRoutePath(LRoute()));
    EXPECT_FALSE(map.SetRouteBeginEndPoint(48, 11, true));
    EXPECT_FALSE(map.EnableMarkerDirection(false));
    map.MoveMap(48, 11);
    const QImage shot = map.grab().toImage();
    // The colour has to match exactly: not even the grid may show yet.
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            ASSERT_EQ(shot.pixelColor(x, y), CMapBrowser::kBackground) << x << ", " << y;
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(callback.clicks.empty());
}

TEST_F(MapBrowser, TheRouteFitsThePaneWithItsEndsMarked)
{
    Initialise();
    const GpsPolyline route = LRoute();
    for (const auto& [latitude, longitude] : route) {
        const QPointF at = Screen(latitude, longitude);
        // The box is one pixel wider than the margin on each side, as the screen points are
        // rounded to whole pixels.
        ASSERT_TRUE(map.rect().adjusted(CMapBrowser::kFitMargin - 1, CMapBrowser::kFitMargin - 1, 1 - CMapBrowser::kFitMargin,
                                        1 - CMapBrowser::kFitMargin).contains(at.toPoint()))
            << at.x() << ", " << at.y();
    }
    // Halfway along each leg, away from the ends' marks.
    EXPECT_TRUE(Near(PixelAt(map, Screen(48.0027, 11)), CMapBrowser::kRouteColour));
    EXPECT_TRUE(Near(PixelAt(map, Screen(48.0054, 11.004)), CMapBrowser::kRouteColour));
    // The marks are painted over the route, whose own first and last points lie at the same
    // places.
    EXPECT_TRUE(Near(PixelAt(map, Screen(route.front().first, route.front().second)), CMapBrowser::kBeginColour));
    EXPECT_TRUE(Near(PixelAt(map, Screen(route.back().first, route.back().second)), CMapBrowser::kEndColour));
    // Off the route: the background or its grid.
    EXPECT_FALSE(Near(PixelAt(map, Screen(48.0010, 11.004)), CMapBrowser::kRouteColour));
}

TEST_F(MapBrowser, TheMarkerMovesAndARepeatedPositionIsNotSentAgain)
{
    Initialise();
    ASSERT_TRUE(map.SetMarkerPosition(48.0027, 11, 0));
    EXPECT_TRUE(Near(PixelAt(map, Screen(48.0027, 11)), CMapBrowser::kMarkerColour));
    // A repeat still returns true, but the count of moves stays at 1.
    ASSERT_TRUE(map.SetMarkerPosition(48.0027, 11, 0));
    EXPECT_EQ(map.MarkerMoves(), 1);

    ASSERT_TRUE(map.SetMarkerPosition(48.0054, 11.004, 90));
    EXPECT_EQ(map.MarkerMoves(), 2);
    EXPECT_TRUE(Near(PixelAt(map, Screen(48.0054, 11.004)), CMapBrowser::kMarkerColour));
    // The old place must be painted over, or the marker would leave a trail.
    EXPECT_FALSE(Near(PixelAt(map, Screen(48.0027, 11)), CMapBrowser::kMarkerColour));
}

TEST_F(MapBrowser, TheHeadingArrowPointsAlongTheCourseUnlessSwitchedOff)
{
    Initialise();
    struct Row {
        double course;
        QPointF ahead;
    };
    // Offsets of 13 pixels from the marker's centre towards its heading. Screen y grows downwards,
    // so north is -13.
    for (const Row& r : {Row{0, {0, -13}}, Row{90, {13, 0}}, Row{180, {0, 13}}, Row{270, {-13, 0}}}) {
        // Each row shifts the latitude by a tiny amount, 0.00009 degrees for course 90, so it
        // can't pass for a repeat of the row before.
        map.SetMarkerPosition(48.001 + r.course / 1e6, 11.002, r.course);
        const QPointF at = Screen(48.001 + r.course / 1e6, 11.002);
        EXPECT_TRUE(Near(PixelAt(map, at + r.ahead), CMapBrowser::kMarkerColour)) << r.course;
        // The same distance behind must be free of the marker's colour, which an arrow turned the
        // wrong way would fail.
        EXPECT_FALSE(Near(PixelAt(map, at - r.ahead), CMapBrowser::kMarkerColour)) << r.course;
    }
    ASSERT_TRUE(map.EnableMarkerDirection(false));
    const QPointF at = Screen(48.001 + 270 / 1e6, 11.002);
    EXPECT_FALSE(Near(PixelAt(map, at + QPointF(-13, 0)), CMapBrowser::kMarkerColour));
}

TEST_F(MapBrowser, AClickOnTheRouteIsARouteClickAndElsewhereAMapClick)
{
    Initialise();
    // Three pixels below the eastward leg, close enough to count as a click on the route.
    const QPoint onRoute = Screen(48.0054, 11.006).toPoint() + QPoint(0, 3);
    QTest::mouseClick(&map, Qt::LeftButton, {}, onRoute);
    ASSERT_EQ(callback.clicks.size(), 1u);
    EXPECT_TRUE(callback.clicks[0].route);
    // The callback gets the place under the mouse, not the nearest point of the route: the
    // expected values come from the click itself, three pixels off the line.
    const QPointF clicked = LatLonFromMercator(map.Viewport().ToWorld(onRoute));
    EXPECT_DOUBLE_EQ(callback.clicks[0].latitude, clicked.x());
    EXPECT_DOUBLE_EQ(callback.clicks[0].longitude, clicked.y());
    EXPECT_NEAR(callback.clicks[0].longitude, 11.006, 0.0001);

    const QPoint away = Screen(48.0010, 11.006).toPoint();
    // Makes sure that the point is out of the route's reach at the fitted zoom, or the next click
    // would prove nothing.
    ASSERT_GT(map.RouteDistance(away), CMapBrowser::kRouteHitDistance);
    QTest::mouseClick(&map, Qt::LeftButton, {}, away);
    ASSERT_EQ(callback.clicks.size(), 2u);
    EXPECT_FALSE(callback.clicks[1].route);
}

TEST_F(MapBrowser, DragPansWithoutClickingAndTheWheelAndKeysZoom)
{
    Initialise();
    const QPointF start = Screen(48.0027, 11);
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(&map, QPoint(230, 150));
    QTest::mouseMove(&map, QPoint(260, 170));
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(260, 170));
    EXPECT_TRUE(callback.clicks.empty()) << "a drag is no click";
    // The map follows the mouse from (200, 150) to (260, 170), so a fixed place moves by 60 and 20
    // pixels.
    const QPointF moved = Screen(48.0027, 11) - start;
    EXPECT_NEAR(moved.x(), 60, 1e-6);
    EXPECT_NEAR(moved.y(), 20, 1e-6);
    EXPECT_TRUE(Near(PixelAt(map, Screen(48.0027, 11)), CMapBrowser::kRouteColour));

    const double zoom = map.Viewport().Zoom();
    // An angle of 120 is one notch of a usual wheel and zooms in by one level; the two minus keys
    // then lead to one level below the start.
    QWheelEvent wheel(QPointF(100, 100), map.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &wheel);
    EXPECT_DOUBLE_EQ(map.Viewport().Zoom(), zoom + 1);
    QTest::keyClick(&map, Qt::Key_Minus);
    QTest::keyClick(&map, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(map.Viewport().Zoom(), zoom - 1);
    const QPointF before = Screen(48.0027, 11);
    QTest::keyClick(&map, Qt::Key_Left);
    // The left key moves the view west, so places on the map shift to the right.
    EXPECT_GT(Screen(48.0027, 11).x(), before.x());
}

TEST_F(MapBrowser, ANewInitialisationStartsOver)
{
    Initialise();
    map.SetMarkerPosition(48.0027, 11, 0);
    // Initialising again drops the route and the marker along with the remembered marker position.
    ASSERT_TRUE(map.NavigateComplete(10, 20));
    EXPECT_TRUE(map.Route().empty());
    EXPECT_FALSE(map.HasMarker());
    EXPECT_TRUE(map.IsMarkerDirectionEnabled());
    // The marker goes back where it was: no longer a repeat.
    EXPECT_TRUE(map.SetMarkerPosition(48.0027, 11, 0));
    EXPECT_TRUE(map.HasMarker());
}

} // namespace
