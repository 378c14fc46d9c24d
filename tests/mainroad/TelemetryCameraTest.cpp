// The second camera's floating window through the real window: a drag at its corner resizes
// it, never below its least size, and the rear camera's picture is fitted to the new size.
#include "ChildProcess.h"
#include "Fixtures.h"
#include "MainWindowFixture.h"

#include <QFile>
#include <QProcess>

#include "platform/registry/RegistryStore.h"

#include "workspace/CameraViews.h"

namespace {

// The width of the picture's lit part along its middle row.
int MiddleWidth(QWidget* w)
{
    const QImage img = w->grab().toImage();
    return mainroad::PictureWidth(img, img.height() / 2);
}

void Drag(QWidget* w, QPoint from, QPoint by)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, from + by / 2);
    QTest::mouseMove(w, from + by);
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
}

class TelemetryCamera : public MainWindowTest {};

// Set for the child run: the home of the first start, the pair's front file, and the window's
// offset from the main window and its size there ("x,y,w,h").
constexpr char kSecondStartHome[] = "VANTOREL_CAMERA_SECOND_START_HOME";
constexpr char kSecondStartFile[] = "VANTOREL_CAMERA_SECOND_START_FILE";
constexpr char kSecondStartPlace[] = "VANTOREL_CAMERA_SECOND_START_PLACE";

QRect PlaceOf(const CDialogCameraExtraView& extra)
{
    return QRect(extra.pos() - mainroad::Frame().geometry().topLeft(), extra.size());
}

TEST_F(TelemetryCamera, TheCornerResizesTheWindowAndThePictureFollows)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    const QString frontPath = out.filePath(QStringLiteral("ride_CAM1_0002.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(front), out.filePath(QStringLiteral("ride_CAM2_0002.mp4"))));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    CDialogCameraExtraView* extra = View().Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 10000));
    QWidget* second = extra->GetVideoWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return MiddleWidth(second) > 0; }, 10000));
    const QSize before = extra->size();
    const int widthBefore = MiddleWidth(second);

    // On X the window manager takes a press at the corner and sizes the window itself, which
    // synthesized moves cannot drive: the window is sized as the manager would size it.
    const bool windowManager = QGuiApplication::platformName() == QLatin1String("xcb");
    const QPoint corner(extra->width() - 3, extra->height() - 3);
    if (windowManager)
        extra->resize(before + QSize(160, 90));
    else
        Drag(extra, corner, QPoint(160, 90));
    EXPECT_TRUE(QTest::qWaitFor([&] { return extra->size() == before + QSize(160, 90); }, 10000));
    EXPECT_EQ(second->geometry(), extra->rect().adjusted(3, 3, -3, -3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return MiddleWidth(second) > widthBefore + 100; }, 5000))
        << widthBefore << " -> " << MiddleWidth(second);
    QTest::qWait(100);
    if (qEnvironmentVariableIsSet("VANTOREL_SCREENSHOT_DIR"))
        extra->grab().save(qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR") + QStringLiteral("/s8-tele2-camera.png"));

    // Far inwards: the window stops at its least size and the picture shrinks with it.
    if (windowManager)
        extra->resize(QSize(20, 20));
    else
        Drag(extra, QPoint(extra->width() - 3, extra->height() - 3), QPoint(-600, -600));
    EXPECT_TRUE(QTest::qWaitFor([&] { return extra->size() == QSize(185, 155); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return MiddleWidth(second) > 0 && MiddleWidth(second) <= 185 - 6; }, 5000))
        << MiddleWidth(second);
}

TEST_F(TelemetryCamera, TheWindowComesBackAtItsPlaceAndSizeOnTheNextStart)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    const QString frontPath = out.filePath(QStringLiteral("ride_CAM1_0003.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(front), out.filePath(QStringLiteral("ride_CAM2_0003.mp4"))));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    CDialogCameraExtraView* extra = View().Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    // Away from where a first showing puts it, and larger.
    const QPoint by(-120, -80);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        extra->move(extra->pos() + by);
        extra->resize(extra->size() + QSize(70, 40));
    } else {
        Drag(extra, extra->rect().center(), by);
        Drag(extra, QPoint(extra->width() - 3, extra->height() - 3), QPoint(70, 40));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return extra->size() == QSize(185 + 70, 155 + 40); }, 10000));
    const QRect place = PlaceOf(*extra);
    Parts()->Opening().CloseMediaFile();
    View().Options().StoreSettings(*View().Options().GetSettingsStore());
    ASSERT_EQ(registry::Flush(), 0);

    QProcess child;
    QProcessEnvironment environment = TestChildEnvironment();
    environment.insert(QString::fromLatin1(kSecondStartHome), s_home->path());
    environment.insert(QString::fromLatin1(kSecondStartFile), frontPath);
    environment.insert(QString::fromLatin1(kSecondStartPlace), QStringLiteral("%1,%2,%3,%4")
                                                                   .arg(place.x()).arg(place.y())
                                                                   .arg(place.width()).arg(place.height()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TelemetryCameraSecondStart.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// Run only as the child of the test above, on its home.
TEST(TelemetryCameraSecondStart, TheWindowIsWhereItWasLeft)
{
    const QByteArray home = qgetenv(kSecondStartHome);
    if (home.isEmpty())
        GTEST_SKIP() << "runs as the second start of TelemetryCamera";
    QStringList boxes;
    mainroad::AnswerBoxesKeepingTexts(boxes);
    ASSERT_TRUE(mainroad::StartProgram(QString::fromLocal8Bit(home)));
    const QString path = QString::fromLocal8Bit(qgetenv(kSecondStartFile));
    QSignalSpy opened(mainroad::Parts(), &CWorkspaceEditing::opened);
    ASSERT_TRUE(mainroad::ChooseRecentFile(path));
    ASSERT_TRUE(opened.count() > 0 || opened.wait(20000));
    CDialogCameraExtraView* extra = mainroad::View().Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr) << boxes.join(QLatin1Char('|')).toStdString();
    const QStringList numbers = QString::fromLocal8Bit(qgetenv(kSecondStartPlace)).split(QLatin1Char(','));
    ASSERT_EQ(numbers.size(), 4);
    const QRect expected(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
    EXPECT_EQ(PlaceOf(*extra), expected);
    SetFileDialogHook(nullptr);
    SetModalDialogHook({});
    mainroad::Parts()->Opening().CloseMediaFile();
    theApp.ExitInstance();
}

} // namespace
