// The second camera's floating window through the real window: a drag at its corner resizes
// it, never below its least size, and the rear camera's picture is fitted to the new size.
#include "Fixtures.h"
#include "MainWindowFixture.h"

#include <QFile>

#include "workspace/CameraViews.h"

namespace {

// The width of the picture's lit part along its middle row.
int PictureWidth(QWidget* w)
{
    const QImage img = w->grab().toImage();
    const int y = img.height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) > 60) {
            first = first < 0 ? x : first;
            last = x;
        }
    return first < 0 ? 0 : last - first + 1;
}

void Drag(QWidget* w, QPoint from, QPoint by)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, from + by / 2);
    QTest::mouseMove(w, from + by);
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
}

class TelemetryCamera : public MainWindowTest {};

TEST_F(TelemetryCamera, TheCornerResizesTheWindowAndThePictureFollows)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    const QString frontPath = out.filePath(QStringLiteral("ride_CAM1_0002.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(front), out.filePath(QStringLiteral("ride_CAM2_0002.mp4"))));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    CDialogCameraExtraView* extra = View().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Player()->IsCreating(); }, 10000));
    QWidget* second = extra->GetVideoWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return PictureWidth(second) > 0; }, 10000));
    const QSize before = extra->size();
    const int widthBefore = PictureWidth(second);

    // On X the window manager takes a press at the corner and sizes the window itself, which
    // synthesized moves cannot drive: the window is sized as the manager would size it.
    const bool windowManager = QGuiApplication::platformName() == QLatin1String("xcb");
    const QPoint corner(extra->width() - 3, extra->height() - 3);
    if (windowManager)
        extra->resize(before + QSize(160, 90));
    else
        Drag(extra, corner, QPoint(160, 90));
    EXPECT_TRUE(QTest::qWaitFor([&] { return extra->size() == before + QSize(160, 90); }, 2000));
    EXPECT_EQ(second->geometry(), extra->rect().adjusted(3, 3, -3, -3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureWidth(second) > widthBefore + 100; }, 5000))
        << widthBefore << " -> " << PictureWidth(second);
    QTest::qWait(100);
    if (qEnvironmentVariableIsSet("VANTOREL_SCREENSHOT_DIR"))
        extra->grab().save(qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR") + QStringLiteral("/s8-tele2-camera.png"));

    // Far inwards: the window stops at its least size and the picture shrinks with it.
    if (windowManager)
        extra->resize(QSize(20, 20));
    else
        Drag(extra, QPoint(extra->width() - 3, extra->height() - 3), QPoint(-600, -600));
    EXPECT_TRUE(QTest::qWaitFor([&] { return extra->size() == QSize(185, 155); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureWidth(second) > 0 && PictureWidth(second) <= 185 - 6; }, 5000))
        << PictureWidth(second);
}

} // namespace
