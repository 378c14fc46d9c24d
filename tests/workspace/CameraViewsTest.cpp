// Two cameras: the tags of their files, the camera tabs over the video and the second camera's
// floating window, its place beside the main window and the options that keep it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QtEndian>

#include "PaneFixture.h"
#include "ViewFixture.h"
#include "app/ViewControls.h"
#include "controls/SkinTabs.h"
#include "workspace/CameraViews.h"

namespace {

// Every test starts with a file open and the main window 760 by 560 at the screen's top left. The
// tests reach the two cameras through view->Cameras(), and look at the tab control and the
// floating window it drives.
class CameraViewsTest : public StoredViewTest {
protected:
    void SetUp() override
    {
        StoredViewTest::SetUp();
        OpenFile();
        // Inside the test screen, so that nothing is held back at its edges.
        view->setGeometry(0, 0, 760, 560);
        Pump();
        // The connection is made once, on the camera object of the view built at set-up. A test
        // that calls Build again and wants to count switches on the rebuilt view has to connect
        // anew.
        QObject::connect(&view->Cameras(), &CViewCameras::cameraSwitched, [this](int camera) { switched.push_back(camera); });
    }
    // Gives null when the control is missing or of another class, so a test checks that the tabs
    // are there before it goes through this pointer.
    CSkinMapTab* Tabs() const { return qobject_cast<CSkinMapTab*>(view->ControlSet().Get(IDC_CAMERA_TABS)); }
    // The camera numbers the signal carried, oldest first, so a test can check the order of
    // switches and that none came twice.
    std::vector<int> switched;
};

}  // namespace

TEST(CameraRules, TheTagsNameTheCameraOfAPath)
{
    // Cameras count from 0 while the tags count from 1, so CAM2 gives 1; -1 means that the path
    // holds no tag.
    const std::pair<const char*, int> rows[] = {
        {"/rides/trip_CAM1_0001.mp4", 0}, {"/rides/trip_CAM2_0001.mp4", 1}, {"/rides/trip.mp4", -1},
        {"/CAM2/trip_CAM1_0001.mp4", 0},  // the first camera's tag is looked for first
        {"/rides/cam1.mp4", -1},          // the tags are upper case
    };
    for (const auto& [path, camera] : rows)
        EXPECT_EQ(CameraOfPath(QString::fromLatin1(path)), camera) << path;
    EXPECT_EQ(CameraTag(0), QStringLiteral("CAM1"));
    EXPECT_EQ(CameraTag(1), QStringLiteral("CAM2"));
}

TEST_F(CameraViewsTest, TwoCamerasShowTheirTabsAndTheSecondCamerasWindowInTheVideosCorner)
{
    // Has to come before the clicks: the empty command list checked further down proves something
    // only while commands are being recorded.
    RecordRoadCommands();
    EXPECT_FALSE(view->ControlSet().Get(IDC_CAMERA_TABS)->isVisible());
    EXPECT_EQ(view->Cameras().GetSelectedCamera(), 0);
    view->Cameras().SetCameraMode(true);
    ASSERT_TRUE(view->ControlSet().Get(IDC_CAMERA_TABS)->isVisible());
    ASSERT_EQ(Tabs()->GetTabCount(), 2);
    EXPECT_EQ(Tabs()->GetTab(0)->GetWindowText(), QStringLiteral("CAM1"));
    EXPECT_EQ(Tabs()->GetTab(1)->GetWindowText(), QStringLiteral("CAM2"));
    // At the video's top left.
    QWidget* video = view->ControlSet().Get(IDC_VIDEO_WINDOW);
    EXPECT_TRUE(video->geometry().contains(view->ControlSet().Get(IDC_CAMERA_TABS)->geometry()));
    // Never placed before: the floating window stands in the video's bottom-right corner.
    CDialogCameraExtraView* extra = view->Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    ASSERT_TRUE(extra->isVisible());
    EXPECT_EQ(extra->size(), QSize(185, 155));
    // The floating window's geometry is in screen coordinates, so the video's corner is mapped to
    // them. The point (width, height) lies one past the last pixel, while QRect's bottomRight is
    // the last pixel itself: a window 185 wide at x has its right at x + 184. Hence the added (1,
    // 1).
    const QPoint corner = video->mapToGlobal(QPoint(video->width(), video->height()));
    EXPECT_EQ(extra->geometry().bottomRight() + QPoint(1, 1), corner);
    EXPECT_EQ(view->Cameras().GetVideoWindow(1), extra->GetVideoWindow());
    EXPECT_EQ(view->Cameras().GetVideoWindow(0), video);
    // A camera number of -1, which CameraOfPath gives for a path without a tag, falls back to the
    // main video window.
    EXPECT_EQ(view->Cameras().GetVideoWindow(-1), video);
    // No picture yet: the video area is the window's grey, not black.
    QWidget* area = extra->GetVideoWindow();
    EXPECT_EQ(area->grab().toImage().pixelColor(area->width() / 2, area->height() / 2), QColor(70, 70, 70));

    // The second tab: the rear camera in the main window, the front one in the floating one.
    Click(Tabs()->GetTab(1));
    EXPECT_EQ(view->Cameras().GetSelectedCamera(), 1);
    EXPECT_EQ(switched, std::vector<int>{1});
    // Switching cameras is reported by the signal alone; the tab click must not send a command
    // down the recorded road as well.
    EXPECT_TRUE(recorder.commands.empty());
    Click(Tabs()->GetTab(0));
    EXPECT_EQ(view->Cameras().GetSelectedCamera(), 0);
    EXPECT_EQ(switched, (std::vector<int>{1, 0}));

    view->Cameras().SetCameraMode(false);
    EXPECT_FALSE(view->ControlSet().Get(IDC_CAMERA_TABS)->isVisible());
    // The window goes with the camera mode, so the pointers taken from it above must not be used
    // after this point.
    EXPECT_EQ(view->Cameras().GetExtraCameraView(), nullptr);
}

TEST_F(CameraViewsTest, TheFloatingWindowKeepsItsOffsetFromTheMainWindowInsideTheScreen)
{
    view->Cameras().SetCameraMode(true);
    CDialogCameraExtraView* extra = view->Cameras().GetExtraCameraView();
    // The offset is measured from the main window's geometry, without its frame, and the same
    // measure is used for the stored value and on the next run.
    const QPoint offset = extra->pos() - view->geometry().topLeft();
    view->move(view->pos() + QPoint(40, 30));
    view->Cameras().MoveExtraCameraWindow();
    EXPECT_EQ(extra->pos() - view->geometry().topLeft(), offset);
    // Far off the screen's right edge it stops at the edge.
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    // Leaves 51 columns of the main window on the screen, so keeping the old offset would carry
    // the floating window past the right edge.
    view->move(desk.right() - 50, view->y());
    view->Cameras().MoveExtraCameraWindow();
    EXPECT_EQ(extra->geometry().right(), desk.right());
    // The place the screen's edge gave is the window's offset from then on.
    const QPoint held = extra->pos() - view->geometry().topLeft();
    EXPECT_NE(held, offset);
    // Moving back must not bring the first offset back. With no frame, a 185 wide window stopped
    // at the edge has its left at desk.right() - 184, which is -134 from the main window. At 200
    // it therefore stands at 66, which leaves room for the drag of 60 to the left.
    view->move(200, 10);
    view->Cameras().MoveExtraCameraWindow();
    EXPECT_EQ(extra->pos() - view->geometry().topLeft(), held);

    // Dragged by the user, the window's new offset is kept and the next run places it there.
    const QPoint start = extra->rect().center();
    // The centre lies outside the corner zones, so this press starts a move and not a resize.
    QTest::mousePress(extra, Qt::LeftButton, {}, start);
    QTest::mouseMove(extra, start - QPoint(60, 40));
    // The release is given in the window's own coordinates after the window has already moved
    // under the mouse. The expected offset holds the delta once, so the release must not move the
    // window a second time.
    QTest::mouseRelease(extra, Qt::LeftButton, {}, start - QPoint(60, 40));
    Pump();
    const QPoint moved = extra->pos() - view->geometry().topLeft();
    EXPECT_EQ(moved, held - QPoint(60, 40));
    // The options reach the store on the way through the close, so the read below has to follow
    // it.
    ASSERT_TRUE(view->Closing().PrepareToClose());
    BYTE stored[8] = {};
    // Goes in as the room in the buffer and comes back as the length found.
    DWORD size = sizeof(stored);
    ASSERT_TRUE(options.GetBinary(ViewSettingPath("View", "ExtraCamPos"), stored, &size));
    ASSERT_EQ(size, 8u);
    // The place is two little-endian 32-bit numbers, x then y. They are signed because the window
    // may stand left of or above the main window's corner: an x of -194 is stored as 3e ff ff ff.
    EXPECT_EQ(QPoint(qFromLittleEndian<int32_t>(stored), qFromLittleEndian<int32_t>(stored + 4)), moved);
    Build(false);
    OpenFile();
    // The main window gets its place before the camera mode goes on, as the floating window is
    // placed from the stored offset at that moment.
    view->setGeometry(200, 10, 760, 560);
    view->Cameras().SetCameraMode(true);
    EXPECT_EQ(view->Cameras().GetExtraCameraView()->pos() - view->geometry().topLeft(), moved);
}

// The window shows before the GPS log is read. The map that comes later takes the right of the
// upper area (the gauges under it): the window moves to the narrowed video's corner, off both,
// and that place is kept when the window goes, as any other. A window the user moved stays put.
TEST_F(CameraViewsTest, AMapThatComesLaterMovesTheWindowOffItUnlessTheUserPlacedIt)
{
    // Without a track there is no map, so the video is wide and its corner lies where the map will
    // come.
    view->Telemetry().SetGpsTrackData(false);
    Pump();
    view->Cameras().SetCameraMode(true);
    CDialogCameraExtraView* extra = view->Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    QWidget* video = view->ControlSet().Get(IDC_VIDEO_WINDOW);
    const QRect first = extra->geometry();
    view->Telemetry().SetGpsTrackData(true);
    Pump();
    ASSERT_TRUE(view->Layout().IsMapVisible());
    // The splitter reaches a pixel into the video, left of the map pane.
    const int mapLeft = view->mapToGlobal(view->Layout().GetMapSplitterRect().topLeft()).x() + 1;
    // If the first place did not overlap the map, the checks below would pass without the window
    // having moved at all.
    ASSERT_GT(first.right(), mapLeft) << "the first place must lie where the map comes";
    EXPECT_LT(extra->geometry().right(), mapLeft);
    EXPECT_EQ(extra->geometry().bottomRight() + QPoint(1, 1), video->mapToGlobal(QPoint(video->width(), video->height())));
    EXPECT_EQ(extra->size(), first.size());
    const QPoint chosen = extra->pos() - view->geometry().topLeft();
    view->Cameras().SetCameraMode(false);
    // Ending the camera mode already puts the place into the options in memory; no close is needed
    // for that.
    const QByteArray kept = view->Options().Get().ExtraCamPos;
    ASSERT_EQ(kept.size(), 8);
    EXPECT_EQ(QPoint(qFromLittleEndian<int32_t>(kept.constData()), qFromLittleEndian<int32_t>(kept.constData() + 4)), chosen);

    view->Cameras().SetCameraMode(true);
    // The earlier window went with the camera mode, so the pointer is fetched again.
    extra = view->Cameras().GetExtraCameraView();
    const QPoint start = extra->rect().center();
    QTest::mousePress(extra, Qt::LeftButton, {}, start);
    // Moves the window to the right, over the map, on purpose: it has to stay there although the
    // program's own placing would take it off.
    QTest::mouseMove(extra, start + QPoint(120, -40));
    QTest::mouseRelease(extra, Qt::LeftButton, {}, start + QPoint(120, -40));
    const QRect moved = extra->geometry();
    ASSERT_GT(moved.right(), mapLeft);
    // Takes the map away and brings it back, the same change that moved the window before the user
    // had placed it.
    view->Telemetry().SetGpsTrackData(false);
    Pump();
    view->Telemetry().SetGpsTrackData(true);
    Pump();
    EXPECT_EQ(extra->geometry(), moved);
    view->Cameras().SetCameraMode(false);
    EXPECT_EQ(view->Options().Get().ExtraCamPos.size(), 8);
    // Eight ff bytes would read as the pair (-1, -1); the place kept must be a real one and not
    // that.
    EXPECT_NE(view->Options().Get().ExtraCamPos, QByteArray::fromHex("ffffffffffffffff"));
}

TEST_F(CameraViewsTest, WithExtraCamShowOffTheWindowExistsButStaysHidden)
{
    // Set before the camera mode goes on, because the window is made and shown or left hidden at
    // that step.
    view->Options().UpdateSettings([&](ViewSettings& o) { o.ExtraCamShow = 0; });
    view->Cameras().SetCameraMode(true);
    ASSERT_NE(view->Cameras().GetExtraCameraView(), nullptr);
    EXPECT_FALSE(view->Cameras().GetExtraCameraView()->isVisible());
}

TEST_F(CameraViewsTest, TheFullScreenButtonShowsOnlyForAFileWithVideo)
{
    EXPECT_TRUE(view->ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON)->isVisible());
    FileCaps audio;
    audio.hasVideo = false;
    view->OpenedFile().SetFileCaps(audio);
    // The new caps are followed by an explicit update here. Without video both buttons go, the one
    // that enters full screen and the one that leaves it.
    view->Layout().UpdateFullScreenButtons();
    EXPECT_FALSE(view->ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON)->isVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_LEAVE_FULLSCREEN_BUTTON)->isVisible());
}

namespace {

// Reads a setting of the View section as two little-endian 32-bit numbers. A missing value or one
// of another length gives (-1000, -1000), which matches no pair the tests expect, so the
// comparison fails instead of reading half-filled bytes.
QPoint StoredPair(XmlSettingsStore& options, const char* name)
{
    BYTE stored[8] = {};
    DWORD size = sizeof(stored);
    if (!options.GetBinary(ViewSettingPath("View", name), stored, &size) || size != 8)
        return {-1000, -1000};
    return {qFromLittleEndian<int32_t>(stored), qFromLittleEndian<int32_t>(stored + 4)};
}

}  // namespace

TEST_F(CameraViewsTest, TheCornersResizeTheWindowDownToItsLeastSizeAndTheRestDragsIt)
{
    view->setGeometry(10, 10, 760, 560);
    view->Cameras().SetCameraMode(true);
    CDialogCameraExtraView* extra = view->Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    // Larger than the least size of 185 by 155, so that the rows have room to shrink it.
    extra->PlaceAt(QRect(300, 200, 240, 200));
    const QRect start = extra->geometry();
    // Each drag starts from the same geometry; delta moves the mouse from the press point.
    const struct {
        const char* name;
        // In the window's own coordinates. The corner squares are 10 pixels wide: in a width of
        // 240 the right one starts at x = 230, so a press at 229 drags the window instead.
        QPoint press;
        QPoint delta;
        // The corner opposite the grabbed one stays put, also when the least size stops the drag.
        // Top left by (200, 200) would leave 40 by 0, so the size stops at 185 by 155 and the
        // right and bottom edges stay: left is 300 + 240 - 185 = 355, top is 200 + 200 - 155 =
        // 245.
        QRect expected;
    } rows[] = {
        {"BottomRightGrows", {239, 199}, {30, 20}, {300, 200, 270, 220}},
        {"BottomRightSquaresInnerPixel", {230, 190}, {-10, -10}, {300, 200, 230, 190}},
        {"JustLeftOfTheSquareDrags", {229, 195}, {-10, -10}, {290, 190, 240, 200}},
        {"TopLeftShrinksToTheLeastSize", {1, 1}, {200, 200}, {355, 245, 185, 155}},
        {"TopRight", {235, 5}, {-20, -15}, {300, 185, 220, 215}},
        {"BottomLeftKeepsTheRightEdge", {2, 197}, {-25, 300}, {275, 200, 265, 500}},
        {"BottomRightNeverBelowTheLeastSize", {239, 199}, {-300, -300}, {300, 200, 185, 155}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        extra->PlaceAt(start);
        QTest::mousePress(extra, Qt::LeftButton, {}, row.press);
        QTest::mouseMove(extra, row.press + row.delta);
        QTest::mouseRelease(extra, Qt::LeftButton, {}, row.press + row.delta);
        EXPECT_EQ(extra->geometry(), row.expected);
        // The picture follows every resize with a border of 3 pixels on each side: 240 by 200
        // leaves 234 by 194. The corner marks are drawn in that border.
        EXPECT_EQ(extra->GetVideoWnd()->geometry(), extra->rect().adjusted(3, 3, -3, -3));
    }
    // The window's colours and the corner marks the user grabs.
    extra->PlaceAt(start);
    const QImage shot = extra->grab().toImage();
    const struct {
        // Each mark is an angle with arms 4 pixels long, set one pixel in from the edge: (1, 1) to
        // (4, 1) is light, (5, 1) and (2, 2) are the ground. At the right the arm covers x = 235
        // to 238, so 234 is dark. The points are image pixels, which match the window's at a
        // device pixel ratio of 1.
        QPoint at;
        QRgb rgb;
    } pixels[] = {{{0, 0}, qRgb(70, 70, 70)},    {{1, 1}, qRgb(230, 230, 230)}, {{4, 1}, qRgb(230, 230, 230)},
                  {{5, 1}, qRgb(70, 70, 70)},    {{1, 4}, qRgb(230, 230, 230)}, {{1, 5}, qRgb(70, 70, 70)},    {{238, 198}, qRgb(230, 230, 230)},
                  {{238, 195}, qRgb(230, 230, 230)}, {{234, 198}, qRgb(70, 70, 70)}, {{1, 198}, qRgb(230, 230, 230)},
                  {{238, 1}, qRgb(230, 230, 230)}, {{2, 2}, qRgb(70, 70, 70)}};
    for (const auto& p : pixels)
        EXPECT_EQ(shot.pixel(p.at), p.rgb) << p.at.x() << "," << p.at.y();
}

TEST_F(CameraViewsTest, ThePlaceAndSizeAreKeptWhenTheWindowGoes)
{
    view->setGeometry(10, 10, 760, 560);
    view->Cameras().SetCameraMode(true);
    CDialogCameraExtraView* extra = view->Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    extra->PlaceAt(QRect(300, 200, 185, 155));
    // The last pixel of a window 185 by 155. Moving from there by (40, 30) makes it 225 by 185.
    QTest::mousePress(extra, Qt::LeftButton, {}, QPoint(184, 154));
    QTest::mouseMove(extra, QPoint(224, 184));
    QTest::mouseRelease(extra, Qt::LeftButton, {}, QPoint(224, 184));
    ASSERT_EQ(extra->size(), QSize(225, 185));
    // Taken while the window still exists; ending the camera mode removes it.
    const QPoint offset = extra->GetOffset();
    view->Cameras().SetCameraMode(false);
    ASSERT_TRUE(view->Closing().PrepareToClose());
    EXPECT_EQ(StoredPair(options, "ExtraCamSize"), QPoint(225, 185));
    EXPECT_EQ(StoredPair(options, "ExtraCamPos"), offset);

    Build(false);
    OpenFile();
    view->setGeometry(10, 10, 760, 560);
    view->Cameras().SetCameraMode(true);
    ASSERT_NE(view->Cameras().GetExtraCameraView(), nullptr);
    EXPECT_EQ(view->Cameras().GetExtraCameraView()->size(), QSize(225, 185));
    EXPECT_EQ(view->Cameras().GetExtraCameraView()->pos() - view->geometry().topLeft(), offset);
}

TEST(CameraWindowRules, CornerZonesAndScreenClamping)
{
    const QSize size(200, 160);
    const struct {
        QPoint at;
        // A corner needs both edges within 10 pixels: in a width of 200, x = 190 counts and 189
        // does not, even at the bottom. An empty value means that a press there drags the window.
        Qt::Edges edges;
    } zones[] = {
        {{199, 159}, Qt::BottomEdge | Qt::RightEdge}, {{190, 150}, Qt::BottomEdge | Qt::RightEdge},
        {{189, 150}, {}},  {{0, 159}, Qt::BottomEdge | Qt::LeftEdge}, {{199, 0}, Qt::TopEdge | Qt::RightEdge},
        {{9, 9}, Qt::TopEdge | Qt::LeftEdge},           {{10, 9}, {}}, {{100, 80}, {}},
    };
    for (const auto& z : zones)
        EXPECT_EQ(CDialogCameraExtraView::CornerAt(z.at, size), z.edges) << z.at.x() << "," << z.at.y();

    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    const struct {
        QPoint at;
        QSize size;
        // The far edge is held first and the near one has the last word: a window wider than the
        // screen lands at desk.left() and hangs over at the right. The + 1 is there because
        // QRect's right and bottom are the last pixel inside.
        QPoint expected;
    } clamps[] = {
        {{desk.right() + 100, 10}, {185, 155}, {desk.right() + 1 - 185, 10}},
        {{10, desk.bottom() + 50}, {185, 155}, {10, desk.bottom() + 1 - 155}},
        {{-40, -5}, {185, 155}, {desk.left(), desk.top()}},
        {{50, 50}, {desk.width() + 100, 155}, {desk.left(), 50}},
        {{20, 30}, {185, 155}, {20, 30}},
    };
    for (const auto& c : clamps)
        EXPECT_EQ(CDialogCameraExtraView::ClampPositionToScreen(c.at, c.size), c.expected) << c.at.x() << "," << c.at.y();
}

TEST_F(CameraViewsTest, TheWindowsPlaceIsKeptWhenItGoesAlsoWhereTheProgramPutIt)
{
    view->Cameras().SetCameraMode(true);
    CDialogCameraExtraView* extra = view->Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    // Nobody drags the window in this test, so this is the place the program chose, and it has to
    // be stored just as a user's would be.
    const QPoint offset = extra->pos() - view->geometry().topLeft();
    const QSize size = extra->size();
    view->Cameras().SetCameraMode(false);
    ASSERT_TRUE(view->Closing().PrepareToClose());
    BYTE stored[8] = {};
    DWORD length = sizeof(stored);
    ASSERT_TRUE(options.GetBinary(ViewSettingPath("View", "ExtraCamPos"), stored, &length));
    ASSERT_EQ(length, 8u);
    EXPECT_EQ(QPoint(qFromLittleEndian<int32_t>(stored), qFromLittleEndian<int32_t>(stored + 4)), offset);
    // The first read left the length it found here, so the full room is given again before the
    // second.
    length = sizeof(stored);
    ASSERT_TRUE(options.GetBinary(ViewSettingPath("View", "ExtraCamSize"), stored, &length));
    EXPECT_EQ(QSize(qFromLittleEndian<int32_t>(stored), qFromLittleEndian<int32_t>(stored + 4)), size);
}
