// A camera file with an NMEA log beside it, through the real window: the map pane draws the
// route with its ends, its marker follows playback, the gauges follow the position, a click on
// the route moves the player to the moment the camera passed there, the speedometer's menu
// switches units and View > Panels > Sensors hides the panel.
#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "GpsRide.h"
#include "PlayerTestSupport.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "app/FrameCommands.h"
#include "controls/SkinEdit.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSliders.h"
#include "controls/SkinTabs.h"
#include "media/CodecGuids.h"
#include "media/MediaTypeChecker.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "medialib/MediaLibraryItem.h"
#include "platform/com/Variant.h"
#include "platform/win/Menu.h"
#include "telemetry/MapBrowser.h"
#include "telemetry/SensorGauges.h"
#include "workspace/CameraViews.h"
#include "workspace/LibraryPreview.h"
#include "workspace/WorkspaceCameras.h"
#include "app/ViewControls.h"

namespace {

const QString kFixture = QStringLiteral("mp4_h264_2aac.mp4");  // 10 s at 25 frames a second
constexpr double kPi = 3.14159265358979323846;
using mainroad::kEastStep;
using mainroad::kNorthStep;
using mainroad::Near;
using mainroad::RideAt;
using mainroad::RideLog;
using mainroad::RidePoint;
using mainroad::TripAt;

bool IsOrange(const QColor& c)
{
    return c.red() > 200 && c.green() > 60 && c.green() < 140 && c.blue() < 60;
}

bool IsRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

// What a right click gives a widget (the test platform sends none of its own).
void RightClick(QWidget& w)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40), w.mapToGlobal(QPoint(40, 40)));
    QApplication::sendEvent(&w, &event);
}

void Shoot(QWidget& w, const char* name)
{
    const QByteArray dir = qgetenv("VANTOREL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/s8-tele2-") + QLatin1String(name) + QStringLiteral(".png"));
}

// Paints of the map and the gauges, and requests for them.
class TelemetryPaints : public QObject {
public:
    TelemetryPaints() { qApp->installEventFilter(this); }
    ~TelemetryPaints() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)
            && (qobject_cast<CMapBrowser*>(watched) || qobject_cast<CSensorsWindow*>(watched)
                || qobject_cast<CSpeedometerControl*>(watched) || qobject_cast<CCompasControl*>(watched)
                || qobject_cast<CAccelerometrControl*>(watched)))
            ++count;
        return false;
    }
    int count = 0;
};

// The texts a window showed, one at each of its paints.
class TextsPainted : public QObject {
public:
    explicit TextsPainted(CWnd& w) : m_window(w) { w.installEventFilter(this); }
    ~TextsPainted() override { m_window.removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            texts << m_window.GetWindowText();
        return false;
    }
    QStringList texts;

private:
    CWnd& m_window;
};

class TelemetryMap : public MainWindowTest {
protected:
    static CMapBrowser* Map() { return View().Telemetry().GetMapBrowser(); }
    static CSensorsWindow* Sensors() { return View().Telemetry().GetSensorsPanel(); }
    static QPoint ScreenOf(RidePoint p) { return Map()->Viewport().ToScreen(p.latitude, p.longitude).toPoint(); }
    static QColor MapPixel(QPoint at) { return Map()->grab().toImage().pixelColor(at); }
    static int ShownFrame()
    {
        CVideoRenderer* r = Parts()->Session().Player() ? RendererOf(*Parts()->Session().Player()) : nullptr;
        return r ? FrameNumberOfImage(r->LastFrame()) : -1;
    }
    static double CursorSeconds() { return double(View().ControlSet().Slider()->GetCursorTime()) / 1e7; }
    static QString Coords()
    {
        auto* field = qobject_cast<CSkinEditValueBG*>(View().ControlSet().Get(IDC_GPS_COORDS_FIELD));
        return field ? field->Edit().GetWindowText() : QString();
    }
    // The speedometer's needle, sampled along the angle a speed puts it at.
    static bool NeedleAt(double kmh)
    {
        CSpeedometerControl& gauge = Sensors()->Speedometer();
        const double a = CSpeedometerControl::NeedleAngle(kmh) * kPi / 180;
        const QPointF centre(gauge.GetSize().width() / 2, gauge.GetSize().height() / 2);
        return IsOrange(gauge.grab().toImage().pixelColor((centre + QPointF(std::cos(a), std::sin(a)) * 24).toPoint()));
    }
    // The compass's red half, sampled along a direction clockwise from up.
    static bool CompassRedAt(double degrees)
    {
        CCompasControl& gauge = Sensors()->Compass();
        const double a = degrees * kPi / 180;
        const QPointF centre(gauge.GetSize().width() / 2, gauge.GetSize().height() / 2);
        return IsRed(gauge.grab().toImage().pixelColor((centre + QPointF(std::sin(a), -std::cos(a)) * 16).toPoint()));
    }

    bool OpenRide()
    {
        const QString media = out.filePath(QStringLiteral("ride.mp4"));
        QFile log(out.filePath(QStringLiteral("ride.txt")));
        if (!QFile::copy(FixturePath(kFixture), media) || !log.open(QIODevice::WriteOnly))
            return false;
        log.write(RideLog());
        log.close();
        return OpenThroughMenu(media) && QTest::qWaitFor([] { return Map() && Map()->isVisible(); }, 5000)
            && QTest::qWaitFor(VideoShown, 5000);
    }
};

TEST_F(TelemetryMap, TheRouteIsDrawnAndTheMarkerAndGaugesFollowPlayback)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_TRUE(OpenRide());
    ASSERT_TRUE(QTest::qWaitFor([] { return Map()->width() > 100 && Map()->height() > 100; }, 10000));

    // Both legs, the end mark and the marker on the start, read from what the pane shows.
    EXPECT_TRUE(Near(MapPixel(ScreenOf({48 + kNorthStep * 2.5, 11})), CMapBrowser::kRouteColour));
    EXPECT_TRUE(Near(MapPixel(ScreenOf({48 + kNorthStep * 5, 11 + kEastStep * 2.5})), CMapBrowser::kRouteColour));
    EXPECT_TRUE(Near(MapPixel(ScreenOf(RideAt(10))), CMapBrowser::kEndColour));
    EXPECT_TRUE(Near(MapPixel(ScreenOf(RideAt(0))), CMapBrowser::kMarkerColour));
    EXPECT_TRUE(Near(MapPixel(ScreenOf(RideAt(0)) + QPoint(0, -12)), CMapBrowser::kMarkerColour)) << "the arrow points north";
    EXPECT_EQ(Coords(), QStringLiteral("48.000000, 11.000000"));
    ASSERT_TRUE(Sensors()->isVisible());
    EXPECT_TRUE(NeedleAt(40));
    EXPECT_TRUE(CompassRedAt(0)) << "heading north: the needle's red half stays up";

    Key(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([] { return Map()->MarkerLatLon().x() > 48 + kNorthStep * 1.5; }, 8000));
    Key(Qt::Key_Space);
    QTest::qWait(200);
    Shoot(Frame(), "playing");
    const QPointF marker = Map()->MarkerLatLon();
    EXPECT_TRUE(Near(MapPixel(Map()->Viewport().ToScreen(marker.x(), marker.y()).toPoint()), CMapBrowser::kMarkerColour));
    EXPECT_TRUE(Near(MapPixel(ScreenOf(RideAt(0))), CMapBrowser::kBeginColour)) << "the marker left the start mark";
    EXPECT_NE(Coords(), QStringLiteral("48.000000, 11.000000"));
}

// The library's first file is of a camera that writes its GPS as the video's subtype and
// records no course: the marker of a ride opened after it has no arrow.
TEST_F(TelemetryMap, AFirstLibraryFileFromACameraWithoutCourseTakesTheMarkersArrow)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString first = out.filePath(QStringLiteral("first.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), first));
    ASSERT_TRUE(OpenThroughMenu(first));
    ASSERT_TRUE(OpenRide());
    ASSERT_TRUE(QTest::qWaitFor([] { return Map()->width() > 100 && Map()->height() > 100; }, 10000));
    EXPECT_TRUE(Near(MapPixel(ScreenOf(RideAt(0)) + QPoint(0, -12)), CMapBrowser::kMarkerColour)) << "the arrow points north";
    MediaLibraryList& items = View().Library().GetLibraryItems();
    ASSERT_FALSE(items.empty());
    ASSERT_EQ(items.front()->m_strPath, first);
    // The records' own analyses come after the opens: the stand-in goes over them.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(items.begin(), items.end(), [](const MediaLibraryItem* i) { return i->m_MediaInfo.GetDuration() > 0; });
    }, 10000));
    // No file made here analyses so: the record's analysis takes that camera's subtype.
    MediaAnalysisResult analysis = items.front()->m_MediaInfo.Result();
    analysis.m_videoSubtype = MediaTables::kSubtypeGpsBlueSonicF003;
    items.front()->m_MediaInfo = CMediaTypeChecker(analysis);
    ASSERT_TRUE(items.front()->m_MediaInfo.IsMarkerDirectionOffVideo());
    // Another map kind loads the map page again.
    auto* strip = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_MAP_TABS));
    ASSERT_TRUE(strip && QTest::qWaitFor([&] { return strip->isVisible(); }, 5000));
    const int kind = strip->GetActiveTab() == 0 ? 1 : 0;
    QTest::mouseClick(strip->GetTab(kind), Qt::LeftButton, {}, strip->GetTab(kind)->rect().center());
    EXPECT_TRUE(Near(MapPixel(ScreenOf(RideAt(0))), CMapBrowser::kMarkerColour));
    EXPECT_TRUE(Near(MapPixel(ScreenOf(RideAt(0)) + QPoint(0, -12)), CMapBrowser::kRouteColour)) << "the marker has no arrow";
    QTest::mouseClick(strip->GetTab(1 - kind), Qt::LeftButton, {}, strip->GetTab(1 - kind)->rect().center());
}

TEST_F(TelemetryMap, APausedRideLeavesTheMapAndGaugesQuiet)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_TRUE(OpenRide());
    TelemetryPaints paints;
    bool quiet = false;
    for (int round = 0; round < 20 && !quiet; ++round) {
        paints.count = 0;
        QTest::qWait(300);
        quiet = paints.count == 0;
    }
    EXPECT_TRUE(quiet) << paints.count;
    paints.count = 0;
    QTest::qWait(1000);
    EXPECT_EQ(paints.count, 0);
}

TEST_F(TelemetryMap, AClickOnTheRouteMovesThePlayerToThatMoment)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_TRUE(OpenRide());
    ASSERT_TRUE(QTest::qWaitFor([] { return Map()->width() > 100; }, 10000));

    // Seven seconds in, on the eastward leg, a pixel beside the line.
    QTest::mouseClick(Map(), Qt::LeftButton, {}, ScreenOf(RideAt(7)) + QPoint(0, 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return std::abs(CursorSeconds() - 7) < 1e-6; }, 10000)) << CursorSeconds();
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 175; }, 5000)) << ShownFrame();
    EXPECT_TRUE(QTest::qWaitFor([] { return Map()->MarkerLatLon() == QPointF(RideAt(7).latitude, RideAt(7).longitude); }, 10000));
    EXPECT_TRUE(NeedleAt(60));
    EXPECT_FALSE(NeedleAt(40));
    EXPECT_TRUE(CompassRedAt(270)) << "heading east: the north half turns to the left";
    Shoot(Frame(), "route-click");
    // The program's keys still act after a click on the map: Space plays from there.
    Key(Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([] { return CursorSeconds() > 7.3; }, 5000)) << CursorSeconds();
    Key(Qt::Key_Space);
    QTest::qWait(100);

    // The end mark: the last record's time is the timeline's end.
    QTest::mouseClick(Map(), Qt::LeftButton, {}, ScreenOf(RideAt(10)));
    EXPECT_TRUE(QTest::qWaitFor([] { return CursorSeconds() > 9.9; }, 10000)) << CursorSeconds();
    EXPECT_LE(View().ControlSet().Slider()->GetCursorTime(), int64_t(100000000));

    // A click away from the route leaves the player where it is.
    const double before = CursorSeconds();
    QTest::mouseClick(Map(), Qt::LeftButton, {}, ScreenOf({48 + kNorthStep * 2, 11 + kEastStep * 3}));
    QTest::qWait(100);
    EXPECT_EQ(CursorSeconds(), before);
}

TEST_F(TelemetryMap, TheSpeedometerMenuSwitchesUnitsAndTheViewMenuHidesThePanel)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_TRUE(OpenRide());
    CSpeedometerControl& gauge = Sensors()->Speedometer();
    ASSERT_TRUE(gauge.IsMph());
    SetPopupMenuRunner([](QMenu*, QPoint) { return ID_SPEED_KMH; });
    RightClick(gauge);
    SetPopupMenuRunner({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gauge.IsMph(); }, 10000));
    Shoot(*Sensors(), "gauges-kmh");

    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_SENSORS_PANEL));
    EXPECT_TRUE(QTest::qWaitFor([] { return !Sensors()->isVisible(); }, 10000));
    EXPECT_TRUE(Map()->isVisible());
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_SENSORS_PANEL));
    EXPECT_TRUE(QTest::qWaitFor([] { return Sensors()->isVisible(); }, 10000));

    // Back to the stored unit for the tests that follow.
    SetPopupMenuRunner([](QMenu*, QPoint) { return ID_SPEED_MPH; });
    RightClick(gauge);
    SetPopupMenuRunner({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return gauge.IsMph(); }, 10000));
}

// A camera pair whose front file has a log: the second camera floats in its window while the
// map pane beside the picture shows the route with the marker at the start.
TEST_F(TelemetryMap, ACameraPairShowsTheMapBesideTheSecondCamerasWindow)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString front = out.filePath(QStringLiteral("ride_CAM1_0005.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), front));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), out.filePath(QStringLiteral("ride_CAM2_0005.mp4"))));
    QFile log(out.filePath(QStringLiteral("ride_CAM1_0005.txt")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(RideLog());
    log.close();
    ASSERT_TRUE(OpenThroughMenu(front));
    CDialogCameraExtraView* extra = View().Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return extra->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return Map() && Map()->isVisible() && Map()->width() > 100; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    EXPECT_TRUE(Near(MapPixel(ScreenOf({48 + kNorthStep * 2.5, 11})), CMapBrowser::kRouteColour));
    EXPECT_TRUE(Near(MapPixel(ScreenOf(RideAt(10))), CMapBrowser::kEndColour));
    EXPECT_EQ(Coords(), QStringLiteral("48.000000, 11.000000"));
    // The window shows the second camera's picture.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage picture = extra->GetVideoWindow()->grab().toImage();
            for (int x = 0; x < picture.width(); x += 4)
                if (qGray(picture.pixel(x, picture.height() * 3 / 4)) > 60)
                    return true;
            return false;
        },
        5000));

    const QByteArray dir = qgetenv("VANTOREL_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The camera window is a window of its own: the picture is taken from the screen.
        QTest::qWait(300);
        const QRect area = Frame().frameGeometry().united(extra->frameGeometry());
        QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(QString::fromLocal8Bit(dir) + QStringLiteral("/s10-camera-pair-map.png"));
    }
}

// A camera pair whose front file has a log, its map hidden by the user: playing moves the
// readout on without bringing the map (or its gauges) back; the menu shows it again. The same
// for the map folded to its bar.
TEST_F(TelemetryMap, AMapHiddenInTheTwoCameraLayoutStaysHiddenWhileThePairPlays)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString front = out.filePath(QStringLiteral("trip_CAM1_0007.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), front));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), out.filePath(QStringLiteral("trip_CAM2_0007.mp4"))));
    QFile log(out.filePath(QStringLiteral("trip_CAM1_0007.txt")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(RideLog());
    log.close();
    ASSERT_TRUE(OpenThroughMenu(front));
    ASSERT_TRUE(QTest::qWaitFor([] { return View().Cameras().GetExtraCameraView() && View().Cameras().GetExtraCameraView()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return Map()->isVisible() && Sensors()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    // The second camera joins by a new player: play waits for it.
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 10000));
    // Whatever happens here, the tests after this one find the map shown.
    struct ShowTheMapAtTheEnd {
        ~ShowTheMapAtTheEnd()
        {
            View().Options().UpdateSettings([&](ViewSettings& o) { o.MapEnabled = 1; });
            View().Layout().RecalcLayout();
            if (CWnd* unfold = View().ControlSet().Get(IDC_EXPAND_MAP_BUTTON); unfold && unfold->isVisible())
                QTest::mouseClick(unfold, Qt::LeftButton, {}, unfold->rect().center());
        }
    } showAtTheEnd;
    CWnd* fold = View().ControlSet().Get(IDC_COLLAPSE_MAP_BUTTON);
    CWnd* unfold = View().ControlSet().Get(IDC_EXPAND_MAP_BUTTON);
    const struct {
        const char* how;
        std::function<void()> hide, show;
    } rows[] = {
        {"View > Panels > Map", [] { ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_MAP_PANEL)); },
         [] { ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_MAP_PANEL)); }},
        {"the map's bar", [&] { QTest::mouseClick(fold, Qt::LeftButton, {}, fold->rect().center()); },
         [&] { QTest::mouseClick(unfold, Qt::LeftButton, {}, unfold->rect().center()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        row.hide();
        ASSERT_TRUE(QTest::qWaitFor([] { return !Map()->isVisible() && !Sensors()->isVisible(); }, 10000));
        const double from = CursorSeconds();
        // The play button: the menu may have left the keys elsewhere.
        CWnd* play = View().ControlSet().Get(IDC_PLAY_BUTTON);
        QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
        bool shown = false;
        const bool played = QTest::qWaitFor(
            [&] {
                shown = shown || Map()->isVisible() || Sensors()->isVisible();
                return CursorSeconds() > from + 1;
            },
            10000);
        QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
        ASSERT_TRUE(played) << CursorSeconds();
        EXPECT_FALSE(shown) << "the map came back while playing";
        // The other camera in the main window and back, the sensors panel off and on.
        auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
        ASSERT_NE(tabs, nullptr);
        for (int tab : {1, 0}) {
            QTest::mouseClick(tabs->GetTab(tab), Qt::LeftButton, {}, tabs->GetTab(tab)->rect().center());
            // A tab click opens the file again as that camera's: the next play waits for it.
            ASSERT_TRUE(QTest::qWaitFor(
                [] { return !Parts()->Cameras()->IsSwitching() && Parts()->Opening().IsFileLoaded() && Settled(); }, 30000));
            EXPECT_FALSE(Map()->isVisible()) << "after the tab of camera " << tab + 1;
        }
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_SENSORS_PANEL));
        QTest::qWait(200);
        EXPECT_FALSE(Map()->isVisible());
        EXPECT_FALSE(Sensors()->isVisible());
        row.show();
        EXPECT_TRUE(QTest::qWaitFor([] { return Map()->isVisible() && Sensors()->isVisible(); }, 30000));
        // Back at the start for the next way of hiding it.
        Key(Qt::Key_Home);
        QTest::qWait(100);
    }
}

// Fault: the map-kind strip over the map stood empty: the kinds were chosen only in View > Maps.
TEST_F(TelemetryMap, TheStripOverTheMapChoosesTheMapKindAsTheMenuDoes)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_TRUE(OpenRide());
    auto* strip = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_MAP_TABS));
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); }, 5000)) << "no map-kind strip over the map";
    ASSERT_EQ(strip->GetTabCount(), 2);
    // It stands inside the map, at its top right.
    const QRect map = Map()->geometry();
    EXPECT_TRUE(map.contains(strip->geometry())) << "map " << map.x() << "," << map.width() << " strip " << strip->x();
    QAction* standard = FindMenuCommand(Frame().GetMapsMenu(), ID_MAP_GOOGLE);
    QAction* topographic = FindMenuCommand(Frame().GetMapsMenu(), ID_MAP_YANDEX);
    ASSERT_TRUE(standard && topographic);
    const int32_t stored = View().Options().Get().MapTypeIndex;
    const struct {
        int tab;
        int32_t kind;
        QAction* checked;
    } rows[] = {{1, 445, topographic}, {0, 444, standard}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tab);
        QTest::mouseClick(strip->GetTab(row.tab), Qt::LeftButton, {}, strip->GetTab(row.tab)->rect().center());
        EXPECT_EQ(View().Options().Get().MapTypeIndex, row.kind);
        EXPECT_TRUE(row.checked->isChecked());
        EXPECT_EQ(strip->GetActiveTab(), row.tab);
        Shoot(Frame(), row.tab ? "map-kind-topographic" : "map-kind-standard");
    }
    // The menu's choice shows on the strip.
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_MAP_YANDEX));
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip->GetActiveTab() == 1; }, 5000));
    View().Options().UpdateSettings([stored](ViewSettings& o) { o.MapTypeIndex = stored; });
    View().Telemetry().CheckMapsMenu();
}

// The tiles' setting off: the map stands with its route and asks the tile server nothing; on
// (as it starts), the map asks for the tiles of its view.
TEST_F(TelemetryMap, WithMapTilesOffTheMapAsksNoTileServer)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    struct CountingNetwork : QNetworkAccessManager {
        int requests = 0;
        QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
        {
            ++requests;
            // Nowhere to go: a request to a closed local port fails at once.
            QNetworkRequest nowhere(request);
            nowhere.setUrl(QUrl(QStringLiteral("http://127.0.0.1:9/")));
            return QNetworkAccessManager::createRequest(op, nowhere, data);
        }
    } network;
    SetMapTileNetwork(&network);
    const int before = View().Options().Get().MapTiles;
    View().Options().UpdateSettings([&](ViewSettings& o) { o.MapTiles = 0; });
    const bool opened = OpenRide();
    View().Options().UpdateSettings([&](ViewSettings& o) { o.MapTiles = before; });
    ASSERT_TRUE(opened);
    ASSERT_TRUE(QTest::qWaitFor([] { return Map()->width() > 100; }, 10000));
    Key(Qt::Key_Space);
    QTest::qWait(600);
    Key(Qt::Key_Space);
    Map()->grab();
    QTest::qWait(100);
    EXPECT_TRUE(Near(MapPixel(ScreenOf({48 + kNorthStep * 2.5, 11})), CMapBrowser::kRouteColour));
    EXPECT_EQ(network.requests, 0);
    EXPECT_EQ(Map()->TileSource(), nullptr);

    // The setting on, as a first start has it (the cases before may have left it off).
    View().Options().UpdateSettings([](ViewSettings& o) { o.MapTiles = 1; });
    View().Telemetry().InitMap();
    View().Options().UpdateSettings([&](ViewSettings& o) { o.MapTiles = before; });
    Map()->grab();
    EXPECT_TRUE(QTest::qWaitFor([&] { return network.requests > 0; }, 10000));
    Map()->SetTiles(false, 0);  // before the network goes
    SetMapTileNetwork(nullptr);
}

// A library tile previewed on the Player tab while a ride is edited: the map shows the
// previewed file's own track; a click on that route moves the preview, its slider and the
// picture to the moment the camera passed there; the edited file is closed meanwhile, so no
// timeline stands behind the preview; the preview's slider moves the readout along its track;
// and the edited ride's route, and its cursor where it was left, come back when its tab is
// chosen again.
TEST_F(TelemetryMap, ARouteClickDuringALibraryPreviewMovesThePreview)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString other = out.filePath(QStringLiteral("other.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), other));
    QFile log(out.filePath(QStringLiteral("other.txt")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(RideLog(TripAt));
    log.close();
    ASSERT_TRUE(OpenThroughMenu(other));
    ASSERT_TRUE(OpenRide());
    // The edited ride stands at 7 s: the preview's map still starts at its own beginning.
    ASSERT_TRUE(QTest::qWaitFor([] { return Map()->width() > 100; }, 10000));
    QTest::mouseClick(Map(), Qt::LeftButton, {}, ScreenOf(RideAt(7)) + QPoint(0, 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return std::abs(CursorSeconds() - 7) < 1e-6; }, 10000)) << CursorSeconds();
    auto* coordsField = qobject_cast<CSkinEditValueBG*>(View().ControlSet().Get(IDC_GPS_COORDS_FIELD));
    ASSERT_TRUE(coordsField);
    auto shown = std::make_unique<TextsPainted>(coordsField->Edit());
    CMediaLibraryCtrlThumbnails* grid = View().Library().GetLibraryGrid();
    ASSERT_TRUE(grid);
    auto* strip = qobject_cast<CSkinProjectTab*>(View().ControlSet().Get(IDC_PROJECT_TABS));
    ASSERT_TRUE(strip);
    const int rideTab = strip->GetActiveTabID();
    int tile = -1;
    for (int i = 0; i < grid->GetItemCount(); ++i)
        if (grid->GetLibraryItem(i)->m_strPath == other)
            tile = i;
    ASSERT_GE(tile, 0);
    const double timelineBefore = CursorSeconds();
    const QRect r = grid->GetItem(tile)->GetRects().front();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint(r.center().x(), r.top() + 10) - QPoint(0, grid->verticalScrollBar()->value()));
    CLibraryPreview& preview = *Parts()->LibraryPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.IsBuilt(); }, 10000));
    // The previewed file's track: its start in the readout, its line on the map.
    ASSERT_TRUE(QTest::qWaitFor([] { return Coords() == QLatin1String("47.999500, 11.000500"); }, 5000)) << Coords().toStdString();
    const QStringList texts = std::exchange(shown, nullptr)->texts;
    for (const QString& text : texts) {
        if (!text.startsWith(QLatin1String("48.0"))) {  // the edited ride's readout
            EXPECT_EQ(text, QStringLiteral("47.999500, 11.000500")) << "the preview's map started elsewhere";
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return Map()->isVisible() && Map()->width() > 100; }, 10000));
    EXPECT_TRUE(Near(MapPixel(ScreenOf({TripAt(2).latitude - kNorthStep / 2, TripAt(2).longitude})), CMapBrowser::kRouteColour));
    const auto previewFrame = [&] {
        CVideoRenderer* renderer = preview.Player() ? RendererOf(*preview.Player()) : nullptr;
        return renderer ? FrameNumberOfImage(renderer->LastFrame()) : -1;
    };
    // The preview shows its first picture before the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewFrame() == 0 && VideoShown(); }, 10000)) << previewFrame();

    QTest::mouseClick(Map(), Qt::LeftButton, {}, ScreenOf(TripAt(7)) + QPoint(2, 0));
    ASSERT_TRUE(preview.GetPositionSlider());
    EXPECT_TRUE(QTest::qWaitFor([&] { return previewFrame() == 175; }, 5000))
        << previewFrame() << " slider " << preview.GetPositionSlider()->GetPos() << " timeline " << CursorSeconds()
        << " map " << Map()->isVisible();
    EXPECT_EQ(preview.GetPositionSlider()->GetPos(), 7 * 10000000LL);
    EXPECT_EQ(View().ControlSet().Slider()->GetTimelineLength(), 0) << "the edited file's timeline stayed behind the preview";
    EXPECT_EQ(Coords(), QStringLiteral("47.998800, 11.000500"));
    Shoot(Frame(), "preview-route-click");

    // A click on the preview's slider: the readout goes where the slider went, on the same track,
    // to the picture shown there (which starts up to one picture, 40 ms, before the click's time).
    CSimpleSliderMediaLibraryPlayer* slider = preview.GetPositionSlider();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 10, slider->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->GetPos() < 6 * 10000000LL; }, 10000)) << slider->GetPos();
    const double at = double(slider->GetPos()) / 1e7;
    const auto readoutAt = [] { return (47.9995 - Coords().section(QLatin1Char(','), 0, 0).toDouble()) / kNorthStep; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return readoutAt() > at - 0.04 - 0.02 && readoutAt() < at + 0.02; }, 10000))
        << Coords().toStdString() << " at " << at;

    // The edited ride again: its route and its readout come back.
    CSkinClosableTab* edited = strip->GetTab(strip->FindTab(rideTab));
    ASSERT_TRUE(edited);
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    QTest::mouseClick(edited, Qt::LeftButton, {}, QPoint(12, edited->height() / 2));
    ASSERT_TRUE(opened.wait(20000));
    EXPECT_FALSE(preview.IsPreviewing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(CursorSeconds() - timelineBefore) < 1e-6; }, 5000))
        << "the edited ride's cursor came back at " << CursorSeconds() << " s, not " << timelineBefore;
    ASSERT_TRUE(QTest::qWaitFor([] { return Coords().startsWith(QLatin1String("48.0")); }, 5000)) << Coords().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return Map()->isVisible() && Map()->width() > 100; }, 10000));
    EXPECT_TRUE(Near(MapPixel(ScreenOf({48 + kNorthStep * 2.5, 11})), CMapBrowser::kRouteColour));
}

// A click on the route stands the player where the position field's display asks: the plain
// time display takes the track point's time as it is; time and frames puts it where a released
// cursor would stand, on its picture, or on its key frame while the slider's key-frame
// positioning is checked. The track runs north in half seconds: 6.5 s lies between two pictures
// (25 a second) and two key frames (one a second).
TEST_F(TelemetryMap, ARouteClickStandsWhereTheTimeDisplayAsks)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const auto pointAt = [](int half) { return RidePoint {48 + kNorthStep * half / 2, 11}; };
    QByteArray track;
    for (int half = 0; half <= 20; ++half) {
        const QByteArray time = QByteArray::number(120000 + half / 2) + (half % 2 ? ".5" : ".0");
        const QByteArray lat = mainroad::NmeaDegrees(pointAt(half).latitude, 4);
        track += mainroad::NmeaSentence("GPRMC," + time + ",A," + lat + ",N,01100.0000,E,21.6,0.0,131226,,,A");
    }
    const QString media = out.filePath(QStringLiteral("north.mp4"));
    QFile log(out.filePath(QStringLiteral("north.txt")));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), media) && log.open(QIODevice::WriteOnly));
    log.write(track);
    log.close();
    ASSERT_TRUE(OpenThroughMenu(media));
    ASSERT_TRUE(QTest::qWaitFor([] { return Map() && Map()->isVisible() && Map()->width() > 100; }, 10000));
    // The timeline knows its key frames once it has read the file's index.
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(View().ControlSet().Slider()->GetModuleConfig());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        CVariant v = CVariant::FromI8(0);
        return SUCCEEDED(config->GetValue(&SLP_NextKeyFrame, &v));
    }, 20000));
    QAction* keyFrames = FindMenuCommand(Frame().GetMenu(), ID_SLIDER_KFRAME_POSITIONING);
    ASSERT_TRUE(keyFrames);

    struct Row {
        const char* name;
        UINT display;  // the View menu's time display
        bool keyFrames;
        int64_t expected;
    };
    const Row rows[] = {
        {"time", ID_TIME_MODE, true, 65000000},
        {"time and frames", ID_TIME_AND_FRAMES, false, 162 * 400000},
        {"time and frames, key frames", ID_TIME_AND_FRAMES, true, 60000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, row.display));
        if (keyFrames->isChecked() != row.keyFrames) {
            ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SLIDER_KFRAME_POSITIONING));
            ASSERT_TRUE(QTest::qWaitFor([&] { return keyFrames->isChecked() == row.keyFrames; }, 5000));
        }
        // From the start each time, so every click moves the player.
        QTest::mouseClick(Map(), Qt::LeftButton, {}, ScreenOf(pointAt(0)));
        ASSERT_TRUE(QTest::qWaitFor([] { return View().ControlSet().Slider()->GetCursorTime() == 0; }, 10000));
        QTest::mouseClick(Map(), Qt::LeftButton, {}, ScreenOf(pointAt(13)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return View().ControlSet().Slider()->GetCursorTime() == row.expected; }, 10000))
            << View().ControlSet().Slider()->GetCursorTime();
    }
}

} // namespace
