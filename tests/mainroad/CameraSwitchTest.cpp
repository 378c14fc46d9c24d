// A camera tab of a pair of two files takes the whole workspace to the chosen camera: the
// picture, the timeline's thumbnails and length, the information panel, a save and a
// screenshot. The rear file is the front's picture negated and shorter, so each can be told by
// its pixels and its length.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Fixtures.h"
#include "GpsRide.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "app/ViewControls.h"
#include "components/slider/SliderControl.h"
#include "project/TimeLines.h"
#include "telemetry/MapBrowser.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "core/OutputNameTemplate.h"
#include "workspace/CameraViews.h"
#include "workspace/ViewTelemetry.h"
#include "workspace/WorkspaceStreamChoice.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceSaving.h"

namespace {

// Opens a front and a rear camera's file as a pair in the main window, clicks the camera tabs and
// reads back what the window shows and writes. HighBlocks turns a picture into a number that tells
// the cameras apart, 0 for the front and kRearBits for the rear; the main picture, the second
// window and the screenshot all go through it. ClickCamera returns once the chosen file is open
// and its player built, so the two tests that must act before that click the tab themselves. The
// tests write to the fixture's folder out, where SetUp also sends the screenshots until TearDown
// restores the settings.
constexpr int kRearBits = 0xFF00;  // the high blocks of a negated picture's number: all white

class CameraSwitch : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Copied before the update below, since TearDown restores from this copy.
        was = View().Options().Get();
        View().Options().UpdateSettings([this](ViewSettings& o) {
            o.ScreenshotFilePath = out.path() + QLatin1Char('/');
            o.ScreenshotsFileNameMask = QStringLiteral("shot[n]");
            o.ShowMessageAfterSavingScreenshot = 0;
        });
    }
    void TearDown() override
    {
        // Puts back just the three fields SetUp changed. GoogleTest runs TearDown after a failed
        // ASSERT too, so the next test does not inherit this one's screenshot folder.
        View().Options().UpdateSettings([this](ViewSettings& o) {
            o.ScreenshotFilePath = was.ScreenshotFilePath;
            o.ScreenshotsFileNameMask = was.ScreenshotsFileNameMask;
            o.ShowMessageAfterSavingScreenshot = was.ShowMessageAfterSavingScreenshot;
        });
        MainWindowTest::TearDown();
    }

    // A missing control, or one of another type, reads as an empty text, so it fails a comparison
    // instead of crashing the run.
    static QString Text(int id)
    {
        auto* label = qobject_cast<CSkinStatic*>(View().ControlSet().Get(id));
        return label ? label->GetText() : QString();
    }
    // The high blocks of the number in a 320 x 240 picture shown whole and centred in image.
    static int HighBlocks(const QImage& image)
    {
        // Below a tenth of the picture's size the blocks are too small to sample. The -1 equals
        // neither 0 nor kRearBits, so a window not yet laid out keeps a wait polling, and a
        // screenshot that cannot be loaded fails its check.
        if (image.width() < 32 || image.height() < 24)
            return -1;
        // Undoes the letterboxing. A 640 x 360 image gives scale 1.5 and origin (80, 0), so block
        // 8, centred at (170, 60) in the picture, is sampled at (335, 90).
        const double scale = std::min(image.width() / 320.0, image.height() / 240.0);
        const QPoint origin(int((image.width() - 320 * scale) / 2), int((image.height() - 240 * scale) / 2));
        int n = 0;
        // Blocks are 20 pixels wide and each is read at its centre, x = 170 to 310. The low blocks
        // are left out because they change from frame to frame, so the result does not depend on
        // where playback stands.
        for (int k = 8; k < 16; ++k)
            if (qGray(image.pixel(origin.x() + int((k * 20 + 10) * scale), origin.y() + int(60 * scale))) >= 128)
                n |= 1 << k;
        return n;
    }
    static int MainPicture() { return HighBlocks(View().ControlSet().Get(IDC_VIDEO_WINDOW)->grab().toImage()); }
    // The timeline's thumbnails once drawn: how much of the timeline is nearly white.
    static int WhiteOfTimeline()
    {
        auto* timeline = dynamic_cast<slider::CQVLSliderCtrl*>(View().ControlSet().Slider());
        // Thumbnails are drawn in the background; counting earlier would measure a half-filled
        // timeline. A timeout gives -1, which callers must tell from a real count of 0.
        if (!timeline || !QTest::qWaitFor([timeline] { return !timeline->HasBackgroundWork(); }, 20000))
            return -1;
        QTest::qWait(200);  // the last pictures painted
        const QImage image = View().ControlSet().SliderWindow()->grab().toImage();
        int white = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                white += qGray(image.pixel(x, y)) >= 200;
        return white;
    }
    static bool ClickCamera(int camera)
    {
        auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
        if (!tabs || tabs->GetTabCount() != 2)
            return false;
        // The spy is made before the click because the signal may come during it. For the same
        // reason isEmpty is asked first: wait returns true only for a signal that arrives after it
        // is called.
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        QTest::mouseClick(tabs->GetTab(camera), Qt::LeftButton, {}, tabs->GetTab(camera)->rect().center());
        if (opened.isEmpty() && !opened.wait(30000))
            return false;
        // An opening that reports success is not enough: the pair must still stand, the selection
        // must be the clicked tab, and the player must have finished building, or the next step
        // would meet a half-made graph.
        return opened.takeFirst().at(0).toBool() && View().Cameras().IsCameraMode() &&
               View().Cameras().GetSelectedCamera() == camera &&
               QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 20000);
    }
    // The screenshot button's file.
    QString TakeScreenshot()
    {
        QSignalSpy shot(Parts()->SaveCommands(), &CWorkspaceSaveCommands::screenshotFinished);
        QTest::mouseClick(View().ControlSet().Get(IDC_SCREENSHOT_BUTTON), Qt::LeftButton);
        if (shot.isEmpty() && !shot.wait(30000))
            return QString();
        // QDir::Time sorts the newest first, so front() is the shot just taken even if earlier
        // ones lie in the folder. The signal's own arguments are not read; the file on disk
        // decides.
        const QStringList files = QDir(out.path()).entryList({QStringLiteral("shot*.jpeg")}, QDir::Files, QDir::Time);
        return files.isEmpty() ? QString() : out.filePath(files.front());
    }

    ViewSettings was;
};

TEST_F(CameraSwitch, TheRearCamerasTabTakesTheWorkspaceToItsFile)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_negated.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    QDir(out.path()).mkpath(QStringLiteral("ride"));
    const QString frontPath = out.filePath(QStringLiteral("ride/ride_CAM1_0007.mp4"));
    const QString rearPath = out.filePath(QStringLiteral("ride/ride_CAM2_0007.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), rearPath));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    ASSERT_TRUE(View().Cameras().IsCameraMode());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([] { return MainPicture() == 0; }, 5000)) << MainPicture();
    const QString frontSize = FormatSizeAuto(QFileInfo(frontPath).size());
    const QString rearSize = FormatSizeAuto(QFileInfo(rearPath).size());
    // If both files showed the same size, the information panel's text could not tell which camera
    // it describes.
    ASSERT_NE(frontSize, rearSize);
    EXPECT_EQ(Text(IDC_INPUT_INFO_2), frontSize);
    const QString frontLength = Text(IDC_DURATION_LABEL);
    const int frontWhite = WhiteOfTimeline();
    ASSERT_GE(frontWhite, 0);
    // A marker one second before the front camera's end, past the rear camera's 6 s: it waits
    // while the rear camera shows and comes back with the front one.
    const auto markersPastSix = [] {
        int n = 0;
        // Times are in units of 100 ns, so this counts markers between 6 s and 9.9 s. Both bounds
        // are strict: the rear timeline's end at 6 s and the front's at 10 s stay out of the
        // count.
        for (const QVL_TimeLineMarker& m : View().ControlSet().Slider()->GetMarkers())
            n += m.time > 60000000 && m.time < 99000000;
        return n;
    };
    // Goes to the end at 10 s and steps back 25 frames of 0.04 s, so the marker lands at 9 s, or
    // 90000000, inside the range counted above.
    Key(Qt::Key_End);
    for (int i = 0; i < 25; ++i)
        Key(Qt::Key_Left, Qt::ControlModifier);
    Key(Qt::Key_N);
    ASSERT_EQ(markersPastSix(), 1);

    // The second camera's window stays while the pair's player is rebuilt.
    const QPointer<CDialogCameraExtraView> window = View().Cameras().GetExtraCameraView();
    ASSERT_TRUE(window);
    ASSERT_TRUE(ClickCamera(1));
    // The QPointer turns null when the window is destroyed. Comparing addresses alone could pass
    // for a new window allocated where the old one was.
    EXPECT_TRUE(window && View().Cameras().GetExtraCameraView() == window.data()) << "the window was made anew";
    EXPECT_TRUE(QTest::qWaitFor([] { return MainPicture() == kRearBits; }, 10000)) << MainPicture();
    EXPECT_EQ(Text(IDC_INPUT_INFO_2), rearSize);
    EXPECT_TRUE(QTest::qWaitFor([] { return Text(IDC_INPUT_INFO_3) == QLatin1String("MPEG4 AVC"); }, 10000))
        << "the rear camera's picture stream: " << Text(IDC_INPUT_INFO_3).toStdString();
    EXPECT_NE(Text(IDC_DURATION_LABEL), frontLength) << "the rear camera's 6 s, not the front's 10 s";
    // Six seconds reads 00:00:06 and matches; the front's 00:00:10 would not.
    EXPECT_TRUE(Text(IDC_DURATION_LABEL).contains(QLatin1String("00:00:0"))) << Text(IDC_DURATION_LABEL).toStdString();
    EXPECT_EQ(markersPastSix(), 0);
    const int rearWhite = WhiteOfTimeline();
    // Half as much again plus 500 pixels: a front count of 1000 asks for more than 2000. The fixed
    // part keeps the check meaningful when the front count is near 0, and a failed count of -1
    // cannot pass.
    EXPECT_GT(rearWhite, frontWhite + frontWhite / 2 + 500) << "the thumbnails show the rear camera's white blocks";
    // The front camera plays beside it.
    CDialogCameraExtraView* extra = View().Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return HighBlocks(extra->GetVideoWindow()->grab().toImage()) == 0; }, 10000));

    const QString shot = TakeScreenshot();
    ASSERT_FALSE(shot.isEmpty());
    EXPECT_EQ(HighBlocks(QImage(shot)), kRearBits) << "the screenshot is the rear camera's picture";

    saveAnswer = out.filePath(QStringLiteral("kept.mp4"));
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
    ASSERT_EQ(finished.takeFirst().at(0).toInt(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    const DecodedVideo kept = DecodeFrameNumbers(saveAnswer);
    ASSERT_TRUE(kept.opened);
    ASSERT_FALSE(kept.frames.empty());
    // 150 frames over 6 s is 25 a second; the front's 10 s at that rate would give 250.
    EXPECT_EQ(kept.frames.size(), 150u) << "the rear camera's 6 s";
    // All eight high bits must be set. A front frame numbered 37 masks to 0, while its negative,
    // 0xFFDA, masks to 0xFF00.
    for (int n : kept.frames)
        ASSERT_EQ(n & kRearBits, kRearBits) << "a front camera's picture in the save: " << n;

    // And back: the front camera's file again.
    ASSERT_TRUE(ClickCamera(0));
    EXPECT_TRUE(QTest::qWaitFor([] { return MainPicture() == 0; }, 10000)) << MainPicture();
    EXPECT_EQ(Text(IDC_INPUT_INFO_2), frontSize);
    EXPECT_EQ(Text(IDC_DURATION_LABEL), frontLength);
    EXPECT_EQ(markersPastSix(), 1) << "the marker past the rear camera's end is back";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// The front camera logged the ride beside its file; the rear camera rode along: its tab keeps
// the route on the map, where its own file has no log.
TEST_F(CameraSwitch, TheRouteStaysWhenTheOtherCameraIsChosen)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_negated.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    const QString frontPath = out.filePath(QStringLiteral("ride_CAM1_0009.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), out.filePath(QStringLiteral("ride_CAM2_0009.mp4"))));
    QFile log(out.filePath(QStringLiteral("ride_CAM1_0009.txt")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(mainroad::RideLog());
    log.close();
    const auto mapShown = [] {
        CMapBrowser* map = View().Telemetry().GetMapBrowser();
        return map && map->isVisible();
    };
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    ASSERT_TRUE(View().Cameras().IsCameraMode());
    ASSERT_TRUE(QTest::qWaitFor(mapShown, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 20000));
    ASSERT_TRUE(ClickCamera(1));
    // The map is already visible, so waiting for it would succeed at once. A fixed pause gives
    // queued work the time to hide it before the check.
    QTest::qWait(100);
    EXPECT_TRUE(mapShown()) << "the route went with the front camera's file";
}

// The rear camera's file found beside the front one joins the library once it is analysed: a
// tab chosen before that takes the workspace to it then.
TEST_F(CameraSwitch, ATabChosenWhileTheCamerasAreAnalysedIsTakenOnceTheyAre)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_negated.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    CWorkspaceStreamChoice* streams = Parts()->StreamChoice();
    const CWorkspaceStreamChoice::Analyser analyse = streams->GetAnalyser();
    // A failed ASSERT returns from the test early; the guard still gives the program its own
    // analyser back.
    const auto restore = qScopeGuard([&] { streams->SetAnalyser(analyse); });
    // Shared and atomic because the analyser holds its own copy of the pointer and may run on
    // another thread, possibly after this test's locals are gone.
    auto hold = std::make_shared<std::atomic<bool>>(true);
    streams->SetAnalyser([hold, analyse](const QString& path, const std::atomic<bool>& cancel) {
        // Cancelling must also end the loop: if the test stops early, hold stays true and nothing
        // else would release a waiting analysis.
        while (*hold && !cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return analyse(path, cancel);
    });
    const QString frontPath = out.filePath(QStringLiteral("ride_CAM1_0010.mp4"));
    const QString rearPath = out.filePath(QStringLiteral("ride_CAM2_0010.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), rearPath));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    ASSERT_TRUE(View().Cameras().IsCameraMode());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 20000));
    auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
    ASSERT_TRUE(tabs && tabs->GetTabCount() == 2);
    // Made after the front file has opened, so that opening is not taken for the rear one's.
    // ClickCamera would not do here: it waits for a signal that cannot come while the analysis is
    // held.
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    QTest::mouseClick(tabs->GetTab(1), Qt::LeftButton, {}, tabs->GetTab(1)->rect().center());
    // The tab is selected at once, although its file cannot open yet.
    EXPECT_EQ(View().Cameras().GetSelectedCamera(), 1);
    *hold = false;
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(30000)) << "the rear camera's file never opened";
    ASSERT_TRUE(opened.takeFirst().at(0).toBool());
    EXPECT_EQ(View().Cameras().GetSelectedCamera(), 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return MainPicture() == kRearBits; }, 10000)) << MainPicture();
    EXPECT_EQ(Text(IDC_INPUT_INFO_2), FormatSizeAuto(QFileInfo(rearPath).size()));
}

// Play pressed at once after a camera's tab, while the old camera still stops: the chosen
// camera's file opens and plays.
TEST_F(CameraSwitch, PlayPressedWhileTheCameraSwitchesPlaysTheChosenCamera)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_negated.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    const QString frontPath = out.filePath(QStringLiteral("ride_CAM1_0011.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), out.filePath(QStringLiteral("ride_CAM2_0011.mp4"))));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    ASSERT_TRUE(View().Cameras().IsCameraMode());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 20000));
    auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
    ASSERT_TRUE(tabs && tabs->GetTabCount() == 2);
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    // Clicked directly, since ClickCamera would return only after the switch is over and Play has
    // to fall in the middle of it.
    QTest::mouseClick(tabs->GetTab(1), Qt::LeftButton, {}, tabs->GetTab(1)->rect().center());
    CWnd* play = View().ControlSet().Get(IDC_PLAY_BUTTON);
    // A click on a hidden or disabled button would do nothing, and the failure would then look
    // like lost playback.
    ASSERT_TRUE(play->isVisible() && play->isEnabled());
    QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(30000)) << "the rear camera's file never opened";
    ASSERT_TRUE(opened.takeFirst().at(0).toBool());
    const auto cursor = [] { return double(View().ControlSet().Slider()->GetCursorTime()) / 1e7; };
    // Passing 1 s shows that the file plays and has not merely opened; a cursor time of 15000000
    // reads as 1.5.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cursor() > 1; }, 10000)) << "still at " << cursor();
    EXPECT_TRUE(QTest::qWaitFor([] { return MainPicture() == kRearBits; }, 10000)) << MainPicture();
    QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
}

} // namespace
