// The library, map and sensors panes as the user shows, hides, collapses and drags them, the
// sizes kept between runs, and what the view draws between them.
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "PaneFixture.h"
#include "ViewFixture.h"
#include "app/ViewControls.h"
#include "platform/win/ProgramFonts.h"

namespace {

constexpr QRgb kBackground = 0x464646;
constexpr QRgb kSeparator = 0x212121;
constexpr QRgb kBand = 0x313131;

// A view whose options are read from their store: the map and sensors panes are enabled, and
// show for an open file with a GPS track.
class PanesTest : public StoredViewTest {
protected:
    void SetUp() override
    {
        StoredViewTest::SetUp();
        OpenFile();
        Pump();
    }
    int MapLeft() const { return view->Layout().GetMapSplitterRect().left() + 1; }
    QRect Video() const { return view->ControlSet().Get(IDC_VIDEO_WINDOW)->geometry(); }
    QRect Library() const { return view->Layout().GetLibraryPaneRect(); }
};

}  // namespace

TEST_F(PanesTest, TheUpperAreaHoldsTheLibraryTheVideoAndTheMapSideBySide)
{
    const QRect library = Library();
    ASSERT_TRUE(view->ControlSet().Get(IDC_MEDIA_LIBRARY)->isVisible());
    ASSERT_TRUE(view->ControlSet().Get(IDC_COLLAPSE_MAP_BUTTON)->isVisible());
    EXPECT_EQ(library.left(), 0);
    EXPECT_EQ(Video().left(), library.right() + 2);
    EXPECT_EQ(view->width() - MapLeft(), 462);  // the stored default width
    EXPECT_LE(Video().right(), MapLeft());
    // The video keeps 700 pixels beside the library and the map; the library takes the rest.
    EXPECT_EQ(library.width(), view->width() - 700 - 462);
    // The timeline bar under the upper area, as wide as the view.
    const QRect bar = view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON)->geometry();
    EXPECT_GT(bar.top(), view->ControlSet().Get(IDC_PLAY_BUTTON)->geometry().bottom());
    EXPECT_EQ(bar.width(), view->width() - 1);
    // The sensors panel at the bottom of the map, 102 pixels with its bar.
    CWnd* sensors = view->Layout().GetSensorsWindow();
    ASSERT_TRUE(sensors->isVisible());
    EXPECT_EQ(sensors->geometry().bottom() + 1 - view->ControlSet().Get(IDC_COLLAPSE_SENSORS_BUTTON)->y(), 102);
}

// The timeline's bar takes presses on its picture; a press beside the picture on its top rows
// is the splitter's, and the drag moves the bar with the timeline under it.
TEST_F(PanesTest, APressBesideTheTimelineBarsPictureDragsTheSplitter)
{
    auto* bar = qobject_cast<CSkinThinButton*>(view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON));
    ASSERT_TRUE(bar && bar->isVisible());
    const int top = bar->y();
    const QPoint from(bar->x() + 20, top + 1);
    ASSERT_FALSE(bar->GetImageRect().contains(bar->mapFromParent(from))) << "beside the picture";
    for (int dy : {40, -40}) {
        const int before = bar->y();
        Drag(view.get(), QPoint(from.x(), before + 1), QPoint(from.x(), before + 1 + dy));
        EXPECT_EQ(bar->y(), before + dy) << "dragged by " << dy;
        EXPECT_TRUE(bar->isVisible()) << "the press is no click on the bar";
    }
    EXPECT_EQ(bar->y(), top);
}

TEST_F(PanesTest, TheMapSplitterResizesCollapsesAndExpandsTheMapAndTheNextRunKeepsItsWidth)
{
    // The library squeezed beside video and map leaves the map no room to grow: hide it first.
    const QRect band = view->Layout().GetMapSplitterRect();
    ASSERT_FALSE(band.isEmpty());
    const QPoint grip(band.center().x(), Video().center().y());
    Drag(view.get(), grip, grip - QPoint(80, 0));
    EXPECT_EQ(view->width() - MapLeft(), 462);
    Click(view->ControlSet().Get(IDC_HIDE_LIBRARY_BUTTON));
    // 80 pixels to the left: the map is 80 pixels wider, the video as much narrower.
    const int video = Video().width();
    Drag(view.get(), QPoint(MapLeft(), grip.y()), QPoint(MapLeft() - 80, grip.y()));
    EXPECT_EQ(view->width() - MapLeft(), 542);
    EXPECT_EQ(Video().width(), video - 80);
    // Far to the left: the map stops where 700 pixels (its separator included) of video remain.
    Drag(view.get(), QPoint(MapLeft(), grip.y()), QPoint(5, grip.y()));
    EXPECT_EQ(Video().width(), 699);
    const int wide = view->width() - MapLeft();
    // To the right past its bar: the map collapses to the expand bar.
    Drag(view.get(), QPoint(MapLeft(), grip.y()), QPoint(view->width() - 2, grip.y()));
    EXPECT_FALSE(view->Layout().IsMapExpanded());
    ASSERT_TRUE(view->ControlSet().Get(IDC_EXPAND_MAP_BUTTON)->isVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_COLLAPSE_MAP_BUTTON)->isVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_GPS_COORDS_FIELD)->isVisible());
    EXPECT_EQ(view->width() - MapLeft(), view->ControlSet().Get(IDC_EXPAND_MAP_BUTTON)->width());
    // Back to the left: it opens at the dragged width.
    Drag(view.get(), QPoint(MapLeft(), grip.y()), QPoint(MapLeft() - 300, grip.y()));
    EXPECT_TRUE(view->Layout().IsMapExpanded());
    EXPECT_NEAR(view->width() - MapLeft(), 300 + view->ControlSet().Get(IDC_EXPAND_MAP_BUTTON)->width(), 1);
    Drag(view.get(), QPoint(MapLeft(), grip.y()), QPoint(view->width() - wide, grip.y()));
    ASSERT_EQ(view->width() - MapLeft(), wide);

    ASSERT_TRUE(view->Closing().PrepareToClose());
    Build(false);
    OpenFile();
    Pump();
    EXPECT_EQ(view->width() - MapLeft(), wide);
}

// The coordinates field stands on its skin; a map too narrow for it gives it its compact skin,
// whose one-pixel ends leave the value the field's width.
TEST_F(PanesTest, TheCoordinatesFieldTakesItsCompactSkinWhereTheMapIsNarrow)
{
    CWnd* coords = view->ControlSet().Get(IDC_GPS_COORDS_FIELD);
    ASSERT_TRUE(coords->isVisible());
    ASSERT_EQ(coords->width(), 205);
    const QPoint inside(2, 12);
    EXPECT_EQ(PixelAt(coords, inside), 0x1A1A1Au) << "the wide skin's left end";
    const QPoint grip = view->Layout().GetMapSplitterRect().center();
    Drag(view.get(), grip, QPoint(view->width() - 250, grip.y()));
    ASSERT_TRUE(view->Layout().IsMapExpanded());
    ASSERT_EQ(coords->width(), 139);
    EXPECT_EQ(PixelAt(coords, QPoint(0, 12)), 0x5A5A5Au) << "a one-pixel border";
    EXPECT_EQ(PixelAt(coords, inside), 0x313131u) << "the value's own field";
}

TEST_F(PanesTest, TheMapBarsCollapseAndExpandTheMapAtItsFormerWidth)
{
    Click(view->ControlSet().Get(IDC_COLLAPSE_MAP_BUTTON));
    EXPECT_FALSE(view->Layout().IsMapExpanded());
    EXPECT_FALSE(view->Layout().GetSensorsWindow()->isVisible());
    const int collapsedVideo = Video().width();
    Click(view->ControlSet().Get(IDC_EXPAND_MAP_BUTTON));
    EXPECT_TRUE(view->Layout().IsMapExpanded());
    EXPECT_EQ(view->width() - MapLeft(), 462);
    EXPECT_LT(Video().width(), collapsedVideo);
    EXPECT_TRUE(view->Layout().GetSensorsWindow()->isVisible());
}

TEST_F(PanesTest, TheSensorsPanelDragsUpToItsMostCollapsesAndExpandsToExactly102)
{
    CWnd* sensors = view->Layout().GetSensorsWindow();
    const QRect band = view->Layout().GetSensorsSplitterRect();
    ASSERT_FALSE(band.isEmpty());
    // Down by 40: 40 pixels lower.
    Drag(view.get(), band.center(), band.center() + QPoint(0, 40));
    EXPECT_EQ(sensors->geometry().bottom() + 1 - view->ControlSet().Get(IDC_COLLAPSE_SENSORS_BUTTON)->y(), 62);
    // Far up: never more than 102.
    const QRect band2 = view->Layout().GetSensorsSplitterRect();
    Drag(view.get(), band2.center(), band2.center() - QPoint(0, 200));
    EXPECT_EQ(sensors->geometry().bottom() + 1 - view->ControlSet().Get(IDC_COLLAPSE_SENSORS_BUTTON)->y(), 102);
    // The collapse bar leaves only the expand bar; the expand bar gives exactly 102.
    Click(view->ControlSet().Get(IDC_COLLAPSE_SENSORS_BUTTON));
    EXPECT_FALSE(sensors->isVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_COLLAPSE_SENSORS_BUTTON)->isVisible());
    ASSERT_TRUE(view->ControlSet().Get(IDC_EXPAND_SENSORS_BUTTON)->isVisible());
    Click(view->ControlSet().Get(IDC_EXPAND_SENSORS_BUTTON));
    EXPECT_TRUE(sensors->isVisible());
    EXPECT_EQ(view->Options().Get().CurSensorsWindowHeight1, 102);
    // The height is a stored option.
    Drag(view.get(), view->Layout().GetSensorsSplitterRect().center(), view->Layout().GetSensorsSplitterRect().center() + QPoint(0, 30));
    ASSERT_TRUE(view->Closing().PrepareToClose());
    DWORD stored = 0;
    ASSERT_TRUE(options.GetDWORD(ViewSettingPath("View", "CurSensorsWindowHeight1"), &stored));
    EXPECT_EQ(stored, 72u);
    Build(false);
    OpenFile();
    Pump();
    EXPECT_EQ(view->Layout().GetSensorsWindow()->geometry().bottom() + 1 - view->ControlSet().Get(IDC_COLLAPSE_SENSORS_BUTTON)->y(),
              72);
}

// The large interface doubles the controls, not the sensors panel's most: 102 pixels still.
TEST_F(PanesTest, TheSensorsPanelsMostIs102InTheLargeInterfaceToo)
{
    view->Layout().SetLargeUI(true);
    Pump();
    CWnd* sensors = view->Layout().GetSensorsWindow();
    const QRect band = view->Layout().GetSensorsSplitterRect();
    ASSERT_FALSE(band.isEmpty());
    Drag(view.get(), band.center(), band.center() - QPoint(0, 200));
    EXPECT_EQ(view->Options().Get().CurSensorsWindowHeight1, 102);
    EXPECT_EQ(sensors->geometry().bottom() + 1 - view->ControlSet().Get(IDC_COLLAPSE_SENSORS_BUTTON)->y(), 102);
    Click(view->ControlSet().Get(IDC_COLLAPSE_SENSORS_BUTTON));
    ASSERT_TRUE(view->ControlSet().Get(IDC_EXPAND_SENSORS_BUTTON)->isVisible());
    Click(view->ControlSet().Get(IDC_EXPAND_SENSORS_BUTTON));
    EXPECT_EQ(view->Options().Get().CurSensorsWindowHeight1, 102);
    view->Layout().SetLargeUI(false);
}

TEST_F(PanesTest, TheLibraryHidesToItsBarAndComesBackAtItsWidth)
{
    // Its right edge drags it narrower.
    const QRect before = Library();
    const QPoint edge(before.right() + 1, before.center().y());
    Drag(view.get(), edge, edge - QPoint(20, 0));
    EXPECT_EQ(Library().width(), before.width() - 20);
    EXPECT_EQ(Video().left(), Library().right() + 2);
    const int narrowed = Library().width();
    // The hide bar leaves only the show bar, the video takes the room.
    Click(view->ControlSet().Get(IDC_HIDE_LIBRARY_BUTTON));
    EXPECT_FALSE(view->Layout().IsLibraryShown());
    EXPECT_FALSE(view->ControlSet().Get(IDC_MEDIA_LIBRARY)->isVisible());
    ASSERT_TRUE(view->ControlSet().Get(IDC_SHOW_LIBRARY_BUTTON)->isVisible());
    EXPECT_EQ(Library().width(), view->ControlSet().Get(IDC_SHOW_LIBRARY_BUTTON)->width());
    EXPECT_EQ(Video().left(), view->ControlSet().Get(IDC_SHOW_LIBRARY_BUTTON)->geometry().right() + 2);
    Click(view->ControlSet().Get(IDC_SHOW_LIBRARY_BUTTON));
    EXPECT_TRUE(view->Layout().IsLibraryShown());
    EXPECT_EQ(Library().width(), narrowed);
    // Dragged onto its bar, the library hides; dragged out again, it shows at the dragged width.
    const QPoint edge2(Library().right() + 1, before.center().y());
    Drag(view.get(), edge2, QPoint(3, edge2.y()));
    EXPECT_FALSE(view->Layout().IsLibraryShown());
    const QPoint edge3(Library().right() + 1, before.center().y());
    Drag(view.get(), edge3, edge3 + QPoint(60, 0));
    EXPECT_TRUE(view->Layout().IsLibraryShown());
    EXPECT_EQ(Library().width(), view->ControlSet().Get(IDC_HIDE_LIBRARY_BUTTON)->width() + 60);
}

TEST_F(PanesTest, ANarrowWindowNarrowsTheLibrarySoThatTheVideoAndTheMapKeepTheirRoom)
{
    // Without the map the library takes its default 400 pixels in a wide window.
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOGGLE_MAP_PANEL, 0), 0);
    Pump();
    EXPECT_EQ(Library().width(), 400);
    view->resize(900, view->height());
    Pump();
    EXPECT_EQ(Library().width(), 200);
    EXPECT_EQ(Video().width(), 698);  // 700 with the two separators
    // Never narrower than its bar; widened again, the library has its width back.
    view->resize(600, view->height());
    Pump();
    EXPECT_EQ(Library().width(), view->ControlSet().Get(IDC_HIDE_LIBRARY_BUTTON)->width());
    view->resize(1280, view->height());
    Pump();
    EXPECT_EQ(Library().width(), 400);
}

TEST_F(PanesTest, TheMenuTogglesShowAndHideTheMapAndTheSensorsAndAreStored)
{
    QAction* map = FindMenuCommand(view->Menus().GetSubMenu(2), ID_TOGGLE_MAP_PANEL);
    QAction* sensors = FindMenuCommand(view->Menus().GetSubMenu(2), ID_TOGGLE_SENSORS_PANEL);
    ASSERT_TRUE(map->isChecked());
    ASSERT_TRUE(view->Layout().GetSensorsWindow()->isVisible());
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOGGLE_SENSORS_PANEL, 0), 0);
    Pump();
    EXPECT_FALSE(sensors->isChecked());
    EXPECT_FALSE(view->Layout().GetSensorsWindow()->isVisible());
    EXPECT_TRUE(view->Layout().GetSensorsSplitterRect().isEmpty());
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOGGLE_MAP_PANEL, 0), 0);
    Pump();
    EXPECT_FALSE(map->isChecked());
    for (int id : {IDC_GPS_COORDS_FIELD, IDC_ALTITUDE_FIELD, IDC_EXPAND_MAP_BUTTON, IDC_COLLAPSE_MAP_BUTTON})
        EXPECT_FALSE(view->ControlSet().Get(id)->isVisible()) << id;
    EXPECT_EQ(Video().right(), view->width() - 2);  // the video reaches the right edge
    ASSERT_TRUE(view->Closing().PrepareToClose());
    Build(false);
    OpenFile();
    Pump();
    EXPECT_FALSE(view->ControlSet().Get(IDC_GPS_COORDS_FIELD)->isVisible());
    EXPECT_FALSE(FindMenuCommand(view->Menus().GetSubMenu(2), ID_TOGGLE_MAP_PANEL)->isChecked());
    // The map's close command does the same.
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOGGLE_MAP_PANEL, 0), 0);
    Pump();
    ASSERT_TRUE(view->ControlSet().Get(IDC_GPS_COORDS_FIELD)->isVisible());
    view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CLOSE_MAP_BUTTON, 0), 0);
    Pump();
    EXPECT_FALSE(view->ControlSet().Get(IDC_GPS_COORDS_FIELD)->isVisible());
}

TEST_F(PanesTest, TheViewDrawsItsBackgroundSeparatorsBandAndTheMapsMessage)
{
    const QImage image = view->grab().toImage();
    auto at = [&image](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    const QRect video = Video();
    // The background between the panes, the band over the video, the separators at the map's
    // and the library's edges and under the upper area.
    EXPECT_EQ(at(video.center().x(), 5), kBackground);
    EXPECT_EQ(at(video.center().x(), video.top() - 3), kBand);
    EXPECT_EQ(at(MapLeft(), video.center().y()), kSeparator);
    EXPECT_EQ(at(Library().right() + 1, video.center().y()), kSeparator);
    EXPECT_EQ(at(video.center().x(), view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON)->y() - 1), kSeparator);
    // The black line above the editing row.
    EXPECT_EQ(at(5, view->height() - 48), 0x000000u);
    // The map's message in white, centred in the map's page: two lines as wide as the longer
    // one in the program's font (measured, so no glyph count depends on the font's shapes).
    const QRect page = view->ControlSet().Get(IDC_MAP_BROWSER)->geometry();
    QRect ink;
    for (int y = page.top(); y <= page.bottom(); ++y)
        for (int x = page.left(); x <= page.right(); ++x)
            if (qGray(at(x, y)) > 0xC0)
                ink |= QRect(x, y, 1, 1);
    const QFontMetrics fm(ProgramFont(QStringLiteral("Arial"), 15));
    const int widest = std::max(fm.horizontalAdvance(QStringLiteral("Unable to display map")),
                                fm.horizontalAdvance(QStringLiteral("No GPS data found!")));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.width(), widest, 4);
    EXPECT_GT(ink.height(), fm.height());
    EXPECT_LE(ink.height(), 2 * fm.lineSpacing());
    EXPECT_NEAR(ink.center().x(), page.center().x(), 2);
    EXPECT_NEAR(ink.center().y(), page.center().y(), 3);
    // Without the edit controls no line is drawn above the editing row.
    view->Menus().EnableEditControls(false);
    view->Layout().RecalcLayout();
    EXPECT_NE(PixelAt(view.get(), QPoint(5, view->height() - 48)), 0x000000u);
}

TEST_F(PanesTest, AHiddenVideoShowsTheAudioPictureForAnAudioFileAndTheOtherOneOtherwise)
{
    const QRect video = Video();
    ASSERT_FALSE(view->ControlSet().Get(IDC_VIDEO_WINDOW)->isVisible());
    auto picture = [&] {
        view->update();
        return view->grab(video).toImage();
    };
    FileCaps audio;
    audio.hasVideo = false;
    view->OpenedFile().SetFileCaps(audio);
    const QImage audioPicture = picture();
    view->OpenedFile().SetFileCaps(FileCaps{});
    const QImage otherPicture = picture();
    EXPECT_NE(audioPicture, otherPicture);
    // Both are drawn centred on the placeholder's colour.
    for (const QImage& image : {audioPicture, otherPicture}) {
        EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, kBand);
        int ink = 0;
        for (int y = image.height() / 2 - 60; y < image.height() / 2 + 60; ++y)
            for (int x = image.width() / 2 - 60; x < image.width() / 2 + 60; ++x)
                ink += (image.pixel(x, y) & 0xFFFFFF) != kBand;
        EXPECT_GT(ink, 500);
    }
}

TEST_F(PanesTest, AFileWithoutAGpsTrackLeavesTheMapsRoomToTheVideo)
{
    const int withMap = Video().width();
    ASSERT_TRUE(view->Layout().IsMapVisible());
    view->Telemetry().SetGpsTrackData(false);
    Pump();
    EXPECT_FALSE(view->Layout().IsMapVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_EXPAND_MAP_BUTTON)->isVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_COLLAPSE_MAP_BUTTON)->isVisible());
    EXPECT_TRUE(view->Layout().GetMapSplitterRect().isEmpty());
    EXPECT_GT(Video().width(), withMap);
    // Nothing of the map is drawn where it stood: the right edge is the video's.
    EXPECT_GE(Video().right(), view->width() - 2 - view->ControlSet().Get(IDC_COLLAPSE_MAP_BUTTON)->width());
}
