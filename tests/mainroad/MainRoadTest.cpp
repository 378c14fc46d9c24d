// The program's main job through its main window, as a user does it: File > Open, the first
// frame, markers by hot keys, a fragment cut, Ctrl+S, a name in the save dialog, the progress
// window, and the written file checked by ffprobe and by the frame numbers in its pixels.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "app/MainFrame.h"
#include "app/MediaGraphComponents.h"
#include "app/VantorelApp.h"
#include "components/editengine/EditEngineRegistration.h"
#include "components/filters/PlayerFilters.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "platform/com/Variant.h"
#include "components/thumbnail/ThumbNail.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinEditFrames.h"
#include "engine/DialogProgress.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "platform/registry/RegistryStore.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Menu.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/CameraViews.h"
#include "player/MpegPlayer.h"
#include "controls/SkinTabs.h"

namespace {

constexpr UINT ID_FILE_OPEN = 33122;
constexpr UINT kSaveMediaFileAs = 32772;
// Markers after `first` and `second` frame steps, the fragment between them cut.
constexpr int kFirst = 25, kSecond = 60;
constexpr double kFrameStep = 0.04;  // seconds, one step at the fixtures' 25 frames per second

// The whole program once per test binary: a temporary home, the components, the main frame.
class MainRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_home = new QTemporaryDir;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, QDir(s_home->path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
        registry::Reset();
        RegisterEditEngineComponent();
        UseMediaGraphForComponentActivation();
        RegisterPlayerFilters();
        RegisterQtRenderers();
        RegisterSliderComponent();
        RegisterThumbNailComponent();
        SetShellViewFactory([] { return CreateWorkspaceView(); });
        ASSERT_TRUE(theApp.InitInstance({QStringLiteral("vantorel")}, QString(), false));
        theApp.GetMainFrame()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(theApp.GetMainFrame()));
    }
    static void TearDownTestSuite()
    {
        theApp.ExitInstance();
        delete s_home;
    }
    void SetUp() override
    {
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return qobject_cast<CDlgOK*>(d) ? int(IDOK) : IDYES;
        });
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& out) {
            const QString answer = request.open ? openAnswer : saveAnswer;
            if (answer.isEmpty())
                return SHELL_IDCANCEL;
            out = QStringList {answer};
            return SHELL_IDOK;
        });
    }
    void TearDown() override
    {
        if (Parts())
            Parts()->CloseMediaFile();
        SetModalDialogHook(nullptr);
        SetFileDialogHook(nullptr);
    }

    static CMainFrame& Frame() { return *theApp.GetMainFrame(); }
    static CVantorelAppView& View() { return *qobject_cast<CVantorelAppView*>(Frame().GetView()); }
    static CWorkspaceEditing* Parts() { return View().findChild<CWorkspaceEditing*>(); }

    // Opens the bar's File menu as the user clicks it and picks the item of that command; the
    // item must be there and enabled.
    static bool ChooseFromFileMenu(UINT id)
    {
        bool found = false;
        SetPopupMenuRunner([id, &found](QMenu* menu, QPoint) -> UINT {
            for (QAction* a : menu->actions())
                if (GetActionCommandId(a) == id && a->isEnabled())
                    found = true;
            return found ? id : 0;
        });
        Frame().GetMenuBar()->OpenItem(0);
        SetPopupMenuRunner({});
        return found;
    }

    // File > Open with the dialog answered; true when the file is in the workspace.
    bool OpenThroughMenu(const QString& path)
    {
        openAnswer = path;
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        EXPECT_TRUE(ChooseFromFileMenu(ID_FILE_OPEN));
        if (opened.isEmpty() && !opened.wait(20000))
            return false;
        const bool ok = opened.takeFirst().at(0).toBool();
        if (ok) {
            // The hot keys act on the timeline: it has the focus once the picture is placed.
            EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == View().GetSliderWindow(); }, 5000));
            QTest::qWait(50);
            EXPECT_EQ(QApplication::focusWidget(), View().GetSliderWindow())
                << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no active window")
                << " / " << (QGuiApplication::focusWindow() ? qPrintable(QGuiApplication::focusWindow()->objectName()) : "no focus window");
        }
        return ok;
    }

    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &Frame(), static_cast<Qt::Key>(key), modifiers);
    }

    // Right away, without a click: Ctrl+Right steps frames, N and M place the markers around
    // the fragment, which the cut mode marks cut.
    static void MarkFragmentCut()
    {
        for (int i = 0; i < kFirst; ++i)
            Key(Qt::Key_Right, Qt::ControlModifier);
        Key(Qt::Key_N);
        for (int i = kFirst; i < kSecond; ++i)
            Key(Qt::Key_Right, Qt::ControlModifier);
        Key(Qt::Key_M);
    }

    // The picture the user sees in the video window has something drawn in it.
    static bool VideoShown()
    {
        QWidget* video = View().GetControl(1016);
        if (!video || !video->isVisible())
            return false;
        const QImage img = video->grab().toImage();
        for (int y = 0; y < img.height(); y += 4)
            for (int x = 0; x < img.width(); x += 4)
                if (qGray(img.pixel(x, y)) > 100)
                    return true;
        return false;
    }

    // A picture of the window for the screenshot series, when VANTOREL_SCREENSHOT_DIR names
    // a folder (tests/mainroad/take-screenshots.sh).
    static void Shot(const char* name, QWidget* window)
    {
        const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR");
        if (dir.isEmpty() || !window)
            return;
        QTest::qWait(300);  // the picture and the repaint land
        window->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }

    static QTemporaryDir* s_home;
    QTemporaryDir out;
    QStringList boxes;
    QString openAnswer, saveAnswer;
};

QTemporaryDir* MainRoad::s_home = nullptr;

struct FamilyRow {
    const char* fixture;
    const char* output;
    bool video;
};

class MainRoadFamilies : public MainRoad, public ::testing::WithParamInterface<FamilyRow> {};


TEST_P(MainRoadFamilies, OpenMarkCutSaveHoldsExactlyTheKeptFrames)
{
    const FamilyRow row = GetParam();
    const QString fixture = QString::fromLatin1(row.fixture);
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture))) << boxes.join(QLatin1Char('|')).toStdString();
    if (row.video) {
        EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Shot("1-file-open", &Frame());

    MarkFragmentCut();
    Shot("2-markers-placed", &Frame());

    saveAnswer = out.filePath(QStringLiteral("kept.") + QString::fromLatin1(row.output));
    QSignalSpy finished(Parts(), &CWorkspaceEditing::saveFinished);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // On X the modifier state is the server's, which synthesized keys leave alone: the
        // screenshot series saves through File > Save Media File As.
        ASSERT_TRUE(ChooseFromFileMenu(kSaveMediaFileAs));
    } else {
        Key(Qt::Key_S, Qt::ControlModifier);
    }
    // The frame hands its menu's command on to the view by a posted message.
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->SaveRun() != nullptr; }, 5000)) << "the save command started no save";
    if (!qEnvironmentVariableIsEmpty("VANTOREL_SCREENSHOT_DIR") && Parts()->SaveRun()->IsRunning()) {
        // The run is short: the progress window is taken as it first shows.
        Parts()->SaveRun()->Progress().grab().save(
            QDir(qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR")).filePath(QStringLiteral("3-progress.png")));
    }
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Parts()->SaveRun()->Progress().isVisible());
    Shot("4-end-of-run", &Frame());

    const ProbedFile probe = Probe(saveAnswer, false);
    ASSERT_TRUE(probe.ok);
    const ProbedFile source = Probe(FixturePath(fixture), false);
    EXPECT_EQ(probe.First(QStringLiteral("video")) != nullptr, row.video);
    EXPECT_EQ(probe.First(QStringLiteral("audio")) != nullptr, source.First(QStringLiteral("audio")) != nullptr);
    if (!row.video) {
        // 35 steps of 40 ms are cut from the sound.
        EXPECT_NEAR(probe.duration, source.duration - (kSecond - kFirst) * kFrameStep, 0.08);
        return;
    }
    // Every picture shown before the cut, then from the key picture at or before its end on.
    // The markers stand at whole frame steps; a source's pictures may be shown later than
    // their painted numbers suggest (a missing slot in AVI, a late first picture in ASF), so
    // their own display times decide.
    const double cutFrom = kFirst * kFrameStep, cutTo = kSecond * kFrameStep;
    const DecodedVideo original = DecodeFrameNumbers(FixturePath(fixture));
    ASSERT_TRUE(original.opened);
    double keyBefore = 0;
    for (size_t i = 0; i < original.frames.size(); ++i)
        if (original.key[i] && original.times[i] <= cutTo + 1e-4)
            keyBefore = original.times[i];
    std::vector<int> expected;
    for (size_t i = 0; i < original.frames.size(); ++i)
        if (original.times[i] < cutFrom - 1e-4 || original.times[i] >= keyBefore - 1e-4)
            expected.push_back(original.frames[i]);
    const DecodedVideo kept = DecodeFrameNumbers(saveAnswer);
    ASSERT_TRUE(kept.opened);
    EXPECT_EQ(kept.frames, expected);
}

INSTANTIATE_TEST_SUITE_P(, MainRoadFamilies,
                         ::testing::Values(FamilyRow {"mp4_h264_2aac.mp4", "mp4", true},
                                           FamilyRow {"mkv_h264_aac_lang.mkv", "mkv", true},
                                           FamilyRow {"ts_h264_aac.ts", "ts", true},
                                           FamilyRow {"avi_mpeg4_mp3.avi", "avi", true},
                                           FamilyRow {"mpeg2_program.mpg", "mpg", true},
                                           FamilyRow {"flv_h264_aac.flv", "flv", true},
                                           FamilyRow {"webm_vp8_vorbis.webm", "webm", true},
                                           FamilyRow {"asf_wmv2_wmav2.wmv", "wmv", true},
                                           FamilyRow {"audio_plain.mp3", "mp3", false},
                                           FamilyRow {"audio.wav", "wav", false}),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param.fixture);
                             name.replace(QLatin1Char('.'), QLatin1Char('_'));
                             return name.toStdString();
                         });

// A file that is not media: its message box says so and why; the workspace stays empty and
// the wait cursor ends.
TEST_F(MainRoad, ADamagedFileGetsItsMessageAndNoHang)
{
    const QString bad = out.filePath(QStringLiteral("damaged.mp4"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
    f.close();
    EXPECT_FALSE(OpenThroughMenu(bad));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("is not supported or damaged"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(bad));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Parts()->IsFileLoaded());
    EXPECT_TRUE(View().isEnabled());
}

} // namespace

namespace {

// A sound file whose header is whole but which holds no sample: it is recognised, its length
// cannot be read, and the open fails with that reason instead of a workspace of no length.
TEST_F(MainRoad, AFileWithoutALengthIsRefusedWithItsReason)
{
    const QString empty = out.filePath(QStringLiteral("empty.wav"));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0", 44));
    f.close();
    EXPECT_FALSE(OpenThroughMenu(empty));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("length")) || boxes[0].contains(QStringLiteral("stream")))
        << boxes[0].toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Parts()->IsFileLoaded());
    // The workspace takes the next file as usual.
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio.wav"));
    boxes.clear();
    EXPECT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("audio.wav"))));
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace

namespace {

// A file dropped on the window opens as File > Open would open it.
TEST_F(MainRoad, ADroppedFileOpens)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac.ts"));
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    Frame().QueueFiles({FixturePath(QStringLiteral("ts_h264_aac.ts"))});
    ASSERT_TRUE(opened.wait(20000));
    EXPECT_TRUE(opened.takeFirst().at(0).toBool());
    EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    EXPECT_EQ(View().GetInputFileName(), FixturePath(QStringLiteral("ts_h264_aac.ts")));
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace

namespace {

// A save named as its own source is refused with its message, and the source stays whole.
TEST_F(MainRoad, AnOutputNamedAsItsSourceIsRefused)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("flv_h264_aac.flv"));
    const QString source = out.filePath(QStringLiteral("source.flv"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("flv_h264_aac.flv")), source));
    const qint64 size = QFileInfo(source).size();
    ASSERT_TRUE(OpenThroughMenu(source));
    MarkFragmentCut();
    saveAnswer = source;
    QWidget* save = View().GetControl(1009);
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(Parts()->SaveRun() && Parts()->SaveRun()->IsRunning());
    EXPECT_EQ(QFileInfo(source).size(), size);
    EXPECT_EQ(DecodeFrameNumbers(source).frames.size(), DecodeFrameNumbers(FixturePath(QStringLiteral("flv_h264_aac.flv"))).frames.size());
}

} // namespace

namespace {

// Right away after the open, Right and Left move the timeline's cursor; with the key-frame
// positioning off (the default) the timeline's index answers them with the next frame.
TEST_F(MainRoad, RightAndLeftActOnTheTimelineRightAfterTheOpen)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    IQVLSliderCtrl* slider = View().GetSlider();
    // The timeline's index is read in the background; it is there once it answers.
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(slider->GetModuleConfig());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        CVariant v = CVariant::FromI8(0);
        return SUCCEEDED(config->GetValue(&SLP_NextKeyFrame, &v));
    }, 20000));
    for (int64_t expected : {400000LL, 800000LL})
    {
        Key(Qt::Key_Right);
        EXPECT_NEAR(double(slider->GetCursorTime()), double(expected), 1000.0);
    }
    Key(Qt::Key_Left);
    EXPECT_NEAR(double(slider->GetCursorTime()), 400000.0, 1000.0);
    // The position field and the length beside it follow the opened file.
    auto* position = qobject_cast<CSkinEditFramesEx*>(View().GetControl(1011));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->GetText(), QStringLiteral("00:00:00,040"));
}

} // namespace

namespace {

// The share of the picture's sampled pixels that are not dark.
double Lit(QWidget* w)
{
    const QImage img = w->grab().toImage();
    int lit = 0, all = 0;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3, ++all)
            lit += qGray(img.pixel(x, y)) > 60;
    return all ? double(lit) / all : 0.0;
}

// The width of the picture's lit part along the row three quarters down.
int PictureWidth(const QImage& img)
{
    const int y = img.height() * 3 / 4;
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) > 60) {
            first = first < 0 ? x : first;
            last = x;
        }
    return first < 0 ? 0 : last - first + 1;
}

// Two files of one ride, "_CAM1_" and "_CAM2_": the opened one in the main window, its partner
// in the second camera's window, and the camera tabs swap them.
TEST_F(MainRoad, ACameraPairShowsBothCamerasAndTheTabsSwapThem)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_anamorphic.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    QTemporaryDir dir;
    const QString frontPath = dir.filePath(QStringLiteral("ride_CAM1_0001.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), dir.filePath(QStringLiteral("ride_CAM2_0001.mp4"))));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    ASSERT_TRUE(View().IsCameraMode());
    EXPECT_TRUE(View().GetControl(1248)->isVisible());
    EXPECT_EQ(View().GetSelectedCamera(), 0);
    CDialogCameraExtraView* extra = View().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    ASSERT_TRUE(extra->isVisible());
    // The rear camera's picture arrives in the floating window.
    QWidget* second = extra->GetVideoWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lit(second) > 0.05; }, 10000));
    EXPECT_GT(Lit(View().GetControl(1016)), 0.05);
    // The rear camera's tab, once the partner has joined: the pictures change places.
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Player()->IsCreating(); }, 10000));
    QWidget* main = View().GetControl(1016);
    const QImage mainBefore = main->grab().toImage();
    const QImage secondBefore = second->grab().toImage();
    auto* tabs = qobject_cast<CSkinMapTab*>(View().GetControl(1248));
    QTest::mouseClick(tabs->GetTab(1), Qt::LeftButton, {}, tabs->GetTab(1)->rect().center());
    EXPECT_EQ(View().GetSelectedCamera(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->grab().toImage() != mainBefore && Lit(main) > 0.05; }, 5000));
    EXPECT_NE(second->grab().toImage(), secondBefore);
    // The rear camera's wider (anamorphic) picture now fills more of the main window.
    EXPECT_GT(PictureWidth(main->grab().toImage()), PictureWidth(mainBefore) + 40);
    EXPECT_GT(Lit(second), 0.05);

    // Closing the file ends the pair and its window.
    Parts()->CloseMediaFile();
    EXPECT_FALSE(View().IsCameraMode());
    EXPECT_EQ(View().GetExtraCameraView(), nullptr);
}

} // namespace
