// Camera files with NMEA logs beside them, through the real window, however the user gets them
// there: the route, the readout and the gauges stand for a file added with Ctrl+O or the File
// menu, clicked in the library or opened from the recent list, whatever its log's lines end in
// and whichever sentence it starts with; the View menu's map kinds and panels act on what is
// shown; the main window makes room for the map without passing the screen's edge; a timeline
// of two GPS files maps its times to each file's track; and a camera whose track gives no
// heading shows its marker without the arrow.
#include "Fixtures.h"
#include "GpsRide.h"
#include "MainWindowFixture.h"

#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>

#include <cmath>
#include <functional>

#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "controls/SkinEdit.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "medialib/MediaLibraryItem.h"
#include "platform/win/Menu.h"
#include "project/XTLParser.h"
#include "telemetry/MapBrowser.h"
#include "telemetry/SensorGauges.h"
#include "workspace/LibraryPreview.h"
#include "workspace/WorkspaceProjects.h"
#include "workspace/WorkspaceSaveCommands.h"

namespace {

using mainroad::kNorthStep;
using mainroad::Near;
using mainroad::RideAt;
using mainroad::RideLog;
using mainroad::RidePoint;
using mainroad::TripAt;

const QString kFixture = QStringLiteral("mp4_h264_2aac.mp4");  // 10 s at 25 frames a second
constexpr int64_t kSecond = 10000000;

// The main window as the user sees it (on X the whole screen, window manager's frame and the
// screen's edges included), when a folder is given for the pictures.
void Shoot(const char* name)
{
    const QByteArray dir = qgetenv("VANTOREL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(300);
    const QString file = QString::fromLocal8Bit(dir) + QStringLiteral("/gps-") + QLatin1String(name) + QStringLiteral(".png");
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    else
        mainroad::Frame().grab().save(file);
}

class GpsSources : public MainWindowTest {
protected:
    static CMapBrowser* Map() { return View().Telemetry().GetMapBrowser(); }
    static CSensorsWindow* Sensors() { return View().Telemetry().GetSensorsPanel(); }
    static QPoint ScreenOf(RidePoint p) { return Map()->Viewport().ToScreen(p.latitude, p.longitude).toPoint(); }
    static QColor MapPixel(QPoint at) { return Map()->grab().toImage().pixelColor(at); }
    static double CursorSeconds() { return double(View().ControlSet().Slider()->GetCursorTime()) / 1e7; }
    static QString Coords()
    {
        auto* field = qobject_cast<CSkinEditValueBG*>(View().ControlSet().Get(IDC_GPS_COORDS_FIELD));
        return field ? field->Edit().GetWindowText() : QString();
    }
    // The map pane stands with a route drawn in it.
    static bool MapShown() { return Map() && Map()->isVisible() && Map()->width() > 100 && !Map()->Route().empty(); }
    // The gauges stand under the map, at a size the user reads them at.
    static bool GaugesShown() { return Sensors()->isVisible() && Sensors()->height() > 40; }
    static bool RouteAt(RidePoint p) { return Near(MapPixel(ScreenOf(p)), CMapBrowser::kRouteColour); }

    // A copy of the fixture with the log beside it; its path.
    QString Ride(const QString& name, const QByteArray& log)
    {
        const QString media = out.filePath(name + QStringLiteral(".mp4"));
        QFile text(out.filePath(name + QStringLiteral(".txt")));
        if (!QFile::copy(FixturePath(kFixture), media) || !text.open(QIODevice::WriteOnly))
            return QString();
        text.write(log);
        return media;
    }

    static void ClickTile(const QString& path)
    {
        CMediaLibraryCtrlThumbnails* grid = View().Library().GetLibraryGrid();
        for (int i = 0; i < grid->GetItemCount(); ++i) {
            if (grid->GetLibraryItem(i)->m_strPath != path)
                continue;
            const QRect r = grid->GetItem(i)->GetRects().front();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              QPoint(r.center().x(), r.top() + 10) - QPoint(0, grid->verticalScrollBar()->value()));
            return;
        }
        ADD_FAILURE() << "no tile of " << path.toStdString();
    }

    // The View menu's Maps item of that command: found, enabled and checked as asked.
    static QAction* MapsItem(UINT id)
    {
        QMenu* maps = Frame().GetMapsMenu();
        return maps ? FindMenuCommand(maps, id) : nullptr;
    }
};

// Every way a user gets a video into the window shows its track: the route with its marker at
// the start, the coordinates and the gauges.
TEST_F(GpsSources, TheRouteShowsWhicheverWayTheVideoIsOpenedAndWhateverItsLogsLinesEndIn)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    // A receiver of several satellite systems starts its log with a fix-quality sentence and
    // names its positions "GN".
    QByteArray mixed = mainroad::NmeaSentence("GPGGA,120000,4800.0000,N,01100.0000,E,1,08,0.9,500.0,M,46.9,M,,");
    for (const QByteArray& line : RideLog().split('\n'))
        if (const qsizetype star = line.indexOf('*'); star > 0)
            mixed += mainroad::NmeaSentence(line.mid(1, star - 1).replace("GPRMC", "GNRMC"));
    mixed.replace("\r\n", "\n");
    const struct {
        const char* how;
        QByteArray log;
        std::function<void(const QString& media)> open;
    } rows[] = {
        {"Ctrl+O, LF lines", RideLog(RideAt, false),
         [this](const QString& media) {
             openAnswer = media;
             Key(Qt::Key_O, Qt::ControlModifier);
         }},
        {"File > Add Media File..., CRLF lines", RideLog(RideAt, true),
         [this](const QString& media) {
             openAnswer = media;
             ASSERT_TRUE(ChooseFromFileMenu(ID_OPEN_MEDIA_FILE));
         }},
        {"File > Recent Files, a GNSS log", mixed, [this](const QString& media) { ASSERT_TRUE(OpenThroughMenu(media)); }},
        {"a library tile, CRLF lines", RideLog(RideAt, true),
         [this](const QString& media) {
             // In the library, then another file (without a log) opened over it: the map goes.
             ASSERT_TRUE(OpenThroughMenu(media));
             ASSERT_TRUE(QTest::qWaitFor(MapShown, 5000));
             ASSERT_TRUE(OpenThroughMenu(FixturePath(kFixture)));
             ASSERT_TRUE(QTest::qWaitFor([] { return !Map()->isVisible(); }, 5000));
             ClickTile(media);
         }},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        Parts()->Opening().CloseMediaFile();
        Parts()->ProjectTabs()->ResetTimelineItems();
        const QString media = Ride(QStringLiteral("ride%1").arg(++n), row.log);
        ASSERT_FALSE(media.isEmpty());
        row.open(media);
        // Each way is checked on its own: one that shows nothing does not hide the others.
        const bool shown = QTest::qWaitFor(MapShown, 10000);
        EXPECT_TRUE(shown) << boxes.join(QLatin1Char('|')).toStdString();
        if (!shown)
            continue;
        EXPECT_TRUE(QTest::qWaitFor([] { return Coords() == QLatin1String("48.000000, 11.000000"); }, 5000)) << Coords().toStdString();
        EXPECT_TRUE(RouteAt({48 + kNorthStep * 2.5, 11}));
        EXPECT_TRUE(Near(MapPixel(ScreenOf(RideAt(0))), CMapBrowser::kMarkerColour));
        EXPECT_TRUE(GaugesShown()) << Sensors()->height();
        EXPECT_TRUE(MapsItem(ID_MAP_YANDEX) && Frame().GetMapsMenu()->menuAction()->isEnabled());
        if (n == 1)
            Shoot("ctrl-o");
    }
}

// With the track of a file added by Ctrl+O on the map: Panels > Navigation takes the map pane
// (and its sensors) away and back, Panels > Sensors the gauges alone; Maps > Topographic Map is
// the map's kind, checked and kept.
TEST_F(GpsSources, TheViewMenusPanelsAndMapKindsActOnTheShownTrack)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString media = Ride(QStringLiteral("menus"), RideLog());
    openAnswer = media;
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor(MapShown, 10000));
    ASSERT_TRUE(GaugesShown());
    struct Restore {
        int kind = View().Options().Get().MapTypeIndex;
        ~Restore()
        {
            View().Options().UpdateSettings([k = kind](ViewSettings& o) {
                o.MapTypeIndex = k;
                o.MapEnabled = 1;
                o.SensorsEnabled = 1;
            });
            View().Layout().RecalcLayout();
        }
    } restore;

    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_MAP_PANEL));
    EXPECT_TRUE(QTest::qWaitFor([] { return !Map()->isVisible() && !Sensors()->isVisible(); }, 10000));
    EXPECT_FALSE(View().ControlSet().Get(IDC_GPS_COORDS_FIELD)->isVisible());
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_MAP_PANEL));
    EXPECT_TRUE(QTest::qWaitFor([] { return MapShown() && GaugesShown(); }, 10000));
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_SENSORS_PANEL));
    EXPECT_TRUE(QTest::qWaitFor([] { return !Sensors()->isVisible(); }, 10000));
    EXPECT_TRUE(Map()->isVisible());
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_SENSORS_PANEL));
    EXPECT_TRUE(QTest::qWaitFor(GaugesShown, 10000));

    for (const auto& [id, kind] : {std::pair{ID_MAP_YANDEX, 445}, std::pair{ID_MAP_GOOGLE, 444}}) {
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, id)) << "Maps offers the kind";
        // The frame posts its menu's commands to the view.
        EXPECT_TRUE(QTest::qWaitFor([k = kind] { return View().Options().Get().MapTypeIndex == k; }, 10000));
        ASSERT_TRUE(MapsItem(ID_MAP_YANDEX) && MapsItem(ID_MAP_GOOGLE));
        EXPECT_EQ(MapsItem(ID_MAP_YANDEX)->isChecked(), kind == 445);
        EXPECT_EQ(MapsItem(ID_MAP_GOOGLE)->isChecked(), kind == 444);
        EXPECT_TRUE(MapShown()) << "the route stays";
        EXPECT_TRUE(RouteAt({48 + kNorthStep * 2.5, 11}));
    }
}

// The map makes the main window wider only up to the screen's edge: a window at or past the
// edge does not grow further out.
TEST_F(GpsSources, TheMainWindowDoesNotGrowPastTheScreensEdgeForTheMap)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QRect screen = Frame().screen()->availableGeometry();
    // Flush with the right edge, as far as the window's width lets it.
    Frame().move(std::max(screen.x(), screen.x() + screen.width() - Frame().frameGeometry().width()), Frame().y());
    QTest::qWait(50);
    const int rightBefore = std::max(Frame().frameGeometry().right(), screen.right());
    ASSERT_TRUE(OpenThroughMenu(Ride(QStringLiteral("edge"), RideLog())));
    ASSERT_TRUE(QTest::qWaitFor(MapShown, 10000));
    QTest::qWait(50);
    EXPECT_LE(Frame().frameGeometry().right(), rightBefore)
        << Frame().frameGeometry().x() << "+" << Frame().frameGeometry().width() << " on a screen of " << screen.width();
    EXPECT_GE(Frame().frameGeometry().left(), screen.left());
    Shoot("screen-edge");
    EXPECT_LE(Frame().minimumWidth(), std::max(screen.width(), Frame().width()));
}

// A project of two GPS files one after the other: the route is both tracks, a click on either
// file's part of the route puts the cursor where the timeline shows that moment, and the
// readout follows playback from the first file's track into the second's.
TEST_F(GpsSources, ATimelineOfTwoGpsFilesMapsItsTimesToEachFilesTrack)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString ride = Ride(QStringLiteral("north"), RideLog());
    const QString trip = Ride(QStringLiteral("south"), RideLog(TripAt));
    QVL_TimeLine t;
    t.groups.resize(1);
    t.groups[0].tracks.resize(1);
    QVL_TimeLineClip clip;
    clip.src = ride;
    clip.stop = 10 * kSecond;
    t.groups[0].tracks[0].clips = {clip};
    t.view.emplace();
    QVL_MediaList list;
    for (const QString& m : {ride, trip})
        list.items.push_back({m, QString()});
    t.view->media_library = list;
    t.view->timeline_files = list;
    // One fragment over both files, kept.
    t.view->markers = {{0, QVL_MARKER_SELECT_INTERVAL, QVL_POSITION_BEGIN}, {0, 0, QVL_POSITION_END}};
    QVL_TimeLines doc;
    doc.timelines.push_back(t);
    const QString project = out.filePath(QStringLiteral("two rides.ssp"));
    ASSERT_EQ(CXTLParser().WriteXTL(project, doc, nullptr, true), S_OK);
    openAnswer = project;
    yesNoAnswer = IDNO;
    QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(60000));
    ASSERT_TRUE(applied.takeFirst().at(0).toBool()) << boxes.join(QLatin1Char('|')).toStdString();
    // The second file starts where the first ends.
    const double seam = double(View().ControlSet().Slider()->GetTimelineLength()) / 2e7;
    ASSERT_NEAR(seam, 10, 0.1);

    ASSERT_TRUE(QTest::qWaitFor(MapShown, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return Coords() == QLatin1String("48.000000, 11.000000"); }, 5000)) << Coords().toStdString();
    EXPECT_TRUE(RouteAt({48 + kNorthStep * 4.5, 11}));
    EXPECT_TRUE(RouteAt({RideAt(8).latitude, RideAt(8).longitude - mainroad::kEastStep / 2}));
    EXPECT_TRUE(RouteAt({TripAt(4).latitude + kNorthStep / 2, TripAt(4).longitude}));
    Shoot("two-files");

    // The trip's fifth second is the timeline's fifteenth; the ride's third its third.
    QTest::mouseClick(Map(), Qt::LeftButton, {}, ScreenOf(TripAt(5)) + QPoint(2, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(CursorSeconds() - (seam + 5)) < 0.05; }, 10000)) << CursorSeconds();
    EXPECT_TRUE(QTest::qWaitFor([] { return Coords() == QLatin1String("47.999000, 11.000500"); }, 10000)) << Coords().toStdString();
    QTest::mouseClick(Map(), Qt::LeftButton, {}, ScreenOf(RideAt(3)) + QPoint(2, 0));
    EXPECT_TRUE(QTest::qWaitFor([] { return std::abs(CursorSeconds() - 3) < 0.05; }, 10000)) << CursorSeconds();
    EXPECT_TRUE(QTest::qWaitFor([] { return Coords() == QLatin1String("48.000300, 11.000000"); }, 10000)) << Coords().toStdString();

    // Played on from the ride's ninth second, the readout crosses into the trip's track at the seam.
    QTest::mouseClick(Map(), Qt::LeftButton, {}, ScreenOf(RideAt(9)) + QPoint(0, 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return std::abs(CursorSeconds() - 9) < 0.05; }, 10000)) << CursorSeconds();
    Key(Qt::Key_Space);
    const bool crossed = QTest::qWaitFor([] { return Coords().startsWith(QLatin1String("47.99")); }, 10000);
    Key(Qt::Key_Space);
    EXPECT_TRUE(crossed) << Coords().toStdString() << " at " << CursorSeconds();
    EXPECT_GE(CursorSeconds(), seam - 0.05);
}

// A camera whose log leaves every course empty gives no heading: its marker has no arrow, while
// the marker of a log that gives the course points along it.
TEST_F(GpsSources, AMarkerOfACameraWhoseTrackGivesNoHeadingHasNoArrow)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const auto arrowShown = [] {
        // The marker stands at the start heading north: its arrow covers the route above it.
        return Near(MapPixel(ScreenOf(RideAt(0)) + QPoint(0, -12)), CMapBrowser::kMarkerColour);
    };
    ASSERT_TRUE(OpenThroughMenu(Ride(QStringLiteral("heading"), RideLog())));
    ASSERT_TRUE(QTest::qWaitFor(MapShown, 10000));
    EXPECT_TRUE(QTest::qWaitFor(arrowShown, 5000)) << "a course given, no arrow";

    ASSERT_TRUE(OpenThroughMenu(Ride(QStringLiteral("no-heading"), RideLog(RideAt, true, false))));
    ASSERT_TRUE(QTest::qWaitFor([] { return MapShown() && !Map()->IsMarkerDirectionEnabled(); }, 10000));
    EXPECT_FALSE(arrowShown());
    Shoot("no-heading");
    EXPECT_TRUE(Near(MapPixel(ScreenOf(RideAt(0))), CMapBrowser::kMarkerColour)) << "the marker itself stays";
}

} // namespace

namespace {

QByteArray TelemetryChunk(const char* code, int samples, qint64 stated = -1)
{
    QByteArray b(code, 4);
    const uint32_t size = uint32_t(stated < 0 ? samples * 64 : stated);
    for (int i = 0; i < 4; ++i)
        b += char((size >> (8 * i)) & 0xFF);
    return b + QByteArray(samples * 64, '\x05');
}

// A camera's AVI with its telemetry chunks behind the RIFF chunk opens and plays as any AVI; the
// chunks are taken apart and the store names what could not be shown. Chunks whose sizes lie
// leave the file open, with no box, and the store names the fault.
TEST_F(GpsSources, AnAviWithCameraChunksOpensAndItsChunksAreReadOrRefused)
{
    const QString fixture = QStringLiteral("avi_mpeg4_mp3.avi");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    const struct {
        const char* name;
        QByteArray chunks;
        const char* info;
    } rows[] = {
        {"dash_gps", TelemetryChunk("gps0", 3) + TelemetryChunk("gsen", 5), "3 GPS and 5 G-sensor samples"},
        {"dash_broken", TelemetryChunk("gps0", 1) + TelemetryChunk("gsen", 1, 0x7FFFFFF0), "\"gsen\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString media = out.filePath(QLatin1String(row.name) + QStringLiteral(".avi"));
        ASSERT_TRUE(QFile::copy(FixturePath(fixture), media));
        {
            QFile f(media);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(row.chunks);
        }
        ASSERT_TRUE(OpenThroughMenu(media));
        ASSERT_TRUE(QTest::qWaitFor(mainroad::VideoShown, 10000));
        const auto& info = View().Telemetry().GetGPSStore().GetFileInfo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return info.count(media) > 0; }, 10000)) << "the chunks were not read";
        EXPECT_TRUE(info.at(media).leftOut.contains(QLatin1String(row.info))) << info.at(media).leftOut.toStdString();
        EXPECT_FALSE(View().Telemetry().GetGPSStore().IsLoaded());
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        Parts()->Opening().CloseMediaFile();
        EXPECT_TRUE(View().Telemetry().GetGPSStore().GetFileInfo().empty());
    }
}

} // namespace
