// The program's main job through its main window, as a user does it: File > Open, the first
// frame, markers by hot keys, a fragment cut, Ctrl+S, a name in the save dialog, the progress
// window, and the written file checked by ffprobe and by the frame numbers in its pixels.
#include <QCursor>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "app/ViewControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "platform/com/Variant.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinStatic.h"
#include "core/OutputNameTemplate.h"
#include "core/TimeFormat.h"
#include "dialogs/DialogProgress.h"
#include "platform/shell/FileDialogs.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"
#include "workspace/ViewSettings.h"
#include "workspace/CameraViews.h"
#include "player/MpegPlayer.h"
#include "controls/SkinTabs.h"

namespace {

// Markers after `first` and `second` frame steps, the fragment between them cut.
constexpr int kFirst = 25, kSecond = 60;

class MainRoad : public MainWindowTest {
protected:
    static std::pair<double, double> MarkFragmentCut() { return MainWindowTest::MarkFragmentCut(kFirst, kSecond); }

    // Ctrl+S as the user presses it; on X, whose modifier state synthesized keys leave alone,
    // File > Save Media File As. The save dialog answers saveAnswer.
    static void PressSave()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
        else
            Key(Qt::Key_S, Qt::ControlModifier);
    }

    // The end of the save the last PressSave began (preview rebuilt); its outcome, -1 for none.
    static int WaitForSave(QSignalSpy& finished)
    {
        if (finished.isEmpty() && !finished.wait(60000))
            return -1;
        return finished.takeFirst().at(0).toInt();
    }
};

// The picture of the video window once it stops changing.
QImage SettledPicture(QWidget* video)
{
    // An exact seek on a loaded machine can keep the previous picture up for a few hundred
    // milliseconds: settled is the same picture for half a second.
    QImage last;
    int same = 0;
    for (int i = 0; i < 60; ++i) {
        QTest::qWait(100);
        const QImage now = video->grab().toImage().convertToFormat(QImage::Format_RGB32);
        same = !last.isNull() && now == last ? same + 1 : 0;
        if (same >= 5)
            return now;
        last = now;
    }
    return last;
}

// Pixels that differ visibly between two pictures of the same size.
int DifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 24)
                ++n;
    return n;
}

// Calls fn once, as the progress window first shows: the run's task is committed and the
// engine is about to start.
class OnProgressShown : public QObject {
public:
    explicit OnProgressShown(std::function<void()> fn) : m_fn(std::move(fn)) { qApp->installEventFilter(this); }
    ~OnProgressShown() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_fn && event->type() == QEvent::Show && qobject_cast<CDialogProgress*>(watched)) {
            auto fn = std::move(m_fn);
            m_fn = nullptr;
            fn();
        }
        return false;
    }

private:
    std::function<void()> m_fn;
};

// A fixture's name as a test name: mp4_h264_2aac.mp4 gives mp4_h264_2aac_mp4.
std::string TestName(const char* fixture)
{
    return QString::fromLatin1(fixture).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
}

struct FamilyRow {
    const char* fixture;
    const char* output;
    bool video;
    // A copy of a source with B pictures ends before an anchor at the cut's start and the B
    // pictures that refer to it: up to this many of the last pictures before it may be missing.
    int earlyEnd = 0;
};

class MainRoadFamilies : public MainRoad, public ::testing::WithParamInterface<FamilyRow> {};

TEST_P(MainRoadFamilies, OpenMarkCutSaveHoldsExactlyTheKeptFrames)
{
    const FamilyRow row = GetParam();
    const QString fixture = QString::fromLatin1(row.fixture);
    VANTOREL_REQUIRE_FIXTURE(fixture);
    QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
    // The add dialog (cancelled here) offers the file, among media and among its kind.
    openAnswer.clear();
    openFilter.clear();
    ASSERT_TRUE(ChooseFromFileMenu(ID_OPEN_MEDIA_FILE));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !openFilter.isEmpty(); }, 5000));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture))) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(OpenFilterShows(QStringLiteral("Media files"), fixture)) << openFilter.toStdString();
    // The labels as the dialog shows them in English: the kinds' own words, with a capital F.
    EXPECT_TRUE(OpenFilterShows(row.video ? QStringLiteral("Video Files") : QStringLiteral("Audio Files"), fixture))
        << openFilter.toStdString();
    if (row.video) {
        EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    }
    // The frames checked below are those of a copy cut on key frames: where the source is cut
    // on its frames by default, Control > Frame Accuracy is switched off.
    ASSERT_TRUE(!analysed.isEmpty() || analysed.wait(20000));
    if (QAction* accuracy = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY); accuracy && accuracy->isChecked()) {
        ASSERT_TRUE(ChooseFromMenu(4, ID_FRAME_ACCURACY));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !accuracy->isChecked(); }, 10000));
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Shot("1-file-open", &Frame());

    const auto [cutFrom, cutTo] = MarkFragmentCut();
    Shot("2-markers-placed", &Frame());

    saveAnswer = out.filePath(QStringLiteral("kept.") + QString::fromLatin1(row.output));
    // The run is short: the progress window and the window behind it are taken as it shows.
    OnProgressShown atStart([] {
        const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        Parts()->Saving().SaveRun()->Progress().grab().save(QDir(dir).filePath(QStringLiteral("3-progress.png")));
        Frame().grab().save(QDir(dir).filePath(QStringLiteral("3-window-during-run.png")));
    });
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    PressSave();
    // The frame hands its menu's command on to the view by a posted message, and the save waits
    // for the open file's frame-accuracy decision.
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Saving().SaveRun() != nullptr; }, 60000)) << "the save command started no save";
    ASSERT_EQ(WaitForSave(finished), 0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Parts()->Saving().SaveRun()->Progress().isVisible());
    Shot("4-end-of-run", &Frame());

    const ProbedFile probe = Probe(saveAnswer, false);
    ASSERT_TRUE(probe.ok);
    const ProbedFile source = Probe(FixturePath(fixture), false);
    EXPECT_EQ(probe.First(QStringLiteral("video")) != nullptr, row.video);
    EXPECT_EQ(probe.First(QStringLiteral("audio")) != nullptr, source.First(QStringLiteral("audio")) != nullptr);
    if (!row.video) {
        // 35 steps of 25 ms are cut from the sound.
        EXPECT_NEAR(cutTo - cutFrom, (kSecond - kFirst) * 0.025, 1e-6);
        EXPECT_NEAR(probe.duration, source.duration - (cutTo - cutFrom), 0.08);
        return;
    }
    // Every picture shown before the cut, then from the key picture at or before its end on.
    // The frame steps put the markers on the starts of pictures; a source's pictures may be
    // shown later than their painted numbers suggest (a missing slot in AVI, a late first
    // picture in ASF), so their own display times decide. A copy without re-encoding keeps the
    // pictures the last kept ones are decoded from: with two B-frames, at most two pictures
    // from the cut start on may stay, right after the ones shown before it.
    const DecodedVideo original = DecodeFrameNumbers(FixturePath(fixture));
    ASSERT_TRUE(original.opened);
    double keyBefore = 0;
    for (size_t i = 0; i < original.frames.size(); ++i)
        if (original.key[i] && original.times[i] <= cutTo + 1e-4)
            keyBefore = original.times[i];
    std::vector<int> before, after, references;
    for (size_t i = 0; i < original.frames.size(); ++i) {
        if (original.times[i] < cutFrom - 1e-4)
            before.push_back(original.frames[i]);
        else if (original.times[i] >= keyBefore - 1e-4)
            after.push_back(original.frames[i]);
        else if (references.size() < 2)
            references.push_back(original.frames[i]);
    }
    const DecodedVideo kept = DecodeFrameNumbers(saveAnswer);
    ASSERT_TRUE(kept.opened);
    size_t shown = 0;
    while (shown < before.size() && shown < kept.frames.size() && kept.frames[shown] == before[shown])
        ++shown;
    EXPECT_GE(shown + size_t(row.earlyEnd), before.size()) << "pictures before the cut lost";
    ASSERT_GE(kept.frames.size(), shown + after.size());
    const std::vector<int> tail(kept.frames.end() - std::ptrdiff_t(after.size()), kept.frames.end());
    const std::vector<int> middle(kept.frames.begin() + std::ptrdiff_t(shown),
                                  kept.frames.end() - std::ptrdiff_t(after.size()));
    EXPECT_EQ(tail, after);
    EXPECT_TRUE(std::equal(middle.begin(), middle.end(), references.begin(),
                           references.begin() + std::ptrdiff_t(std::min(middle.size(), references.size()))) &&
                middle.size() <= references.size())
        << "kept from the cut: " << ::testing::PrintToString(middle);
}

INSTANTIATE_TEST_SUITE_P(, MainRoadFamilies,
                         ::testing::Values(FamilyRow {"mp4_h264_2aac.mp4", "mp4", true, 2},
                                           FamilyRow {"mkv_h264_aac_lang.mkv", "mkv", true, 2},
                                           FamilyRow {"ts_h264_aac.ts", "ts", true, 2},
                                           FamilyRow {"avi_mpeg4_mp3.avi", "avi", true},
                                           FamilyRow {"mpeg2_program.mpg", "mpg", true, 2},
                                           FamilyRow {"flv_h264_aac.flv", "flv", true, 2},
                                           FamilyRow {"webm_vp8_vorbis.webm", "webm", true},
                                           FamilyRow {"asf_wmv2_wmav2.wmv", "wmv", true},
                                           FamilyRow {"audio_plain.mp3", "mp3", false},
                                           FamilyRow {"audio.wav", "wav", false}),
                         [](const auto& info) { return TestName(info.param.fixture); });

// The types the analysis reads beyond the families above: the Open dialog's first row shows them.
TEST_F(MainRoad, TheOpenDialogShowsEveryTypeTheProgramOpens)
{
    openAnswer.clear();  // the dialog is cancelled
    ASSERT_TRUE(ChooseFromFileMenu(ID_OPEN_MEDIA_FILE));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !openFilter.isEmpty(); }, 5000));
    for (const char* name : {"a.ts", "a.m2ts", "a.mts", "a.m2t", "a.webm", "a.m2v", "a.mpv", "a.vob", "a.aac", "a.m4a",
                             "a.ogg", "a.opus", "a.mka", "a.mp2", "A.MP4"})
        EXPECT_TRUE(OpenFilterShows(QStringLiteral("Media files"), QString::fromLatin1(name))) << name;
    EXPECT_FALSE(OpenFilterShows(QStringLiteral("Media files"), QStringLiteral("notes.txt")));
    EXPECT_TRUE(OpenFilterShows(QStringLiteral("All files"), QStringLiteral("notes.txt")));
}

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
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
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
    EXPECT_FALSE(OpenThroughMenu(empty)) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("length")) || boxes[0].contains(QStringLiteral("stream")))
        << boxes[0].toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
    // The workspace takes the next file as usual.
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio.wav"));
    boxes.clear();
    EXPECT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("audio.wav"))));
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace

namespace {

// A file let go over the timeline joins the library and goes onto the timeline, which opens it
// (the library and the timeline out of step: in step, the new tile previews first).
TEST_F(MainRoad, ADroppedFileOpens)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac.ts"));
    const int32_t sync = View().Options().Get().SyncMedialibraryAndTimeline;
    View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
    const auto restore = qScopeGuard([sync] {
        View().Options().UpdateSettings([sync](ViewSettings& o) { o.SyncMedialibraryAndTimeline = sync; });
    });
    QWidget* timeline = View().ControlSet().SliderWindow();
    ASSERT_TRUE(timeline);
    QCursor::setPos(timeline->mapToGlobal(timeline->rect().center()));
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    Frame().QueueFiles({FixturePath(QStringLiteral("ts_h264_aac.ts"))});
    ASSERT_TRUE(opened.wait(20000));
    EXPECT_TRUE(opened.takeFirst().at(0).toBool());
    EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), FixturePath(QStringLiteral("ts_h264_aac.ts")));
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
    QWidget* save = View().ControlSet().Get(IDC_SAVE_BUTTON);
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    // The save waits for the open file's frame-accuracy decision, made on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 60000)) << "the refusal is told";
    EXPECT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Parts()->Saving().SaveRun() && Parts()->Saving().SaveRun()->IsRunning());
    EXPECT_EQ(QFileInfo(source).size(), size);
    EXPECT_EQ(DecodeFrameNumbers(source).frames.size(), DecodeFrameNumbers(FixturePath(QStringLiteral("flv_h264_aac.flv"))).frames.size());
}

} // namespace

namespace {

// The information panel tells what was opened: its size, length and the streams the editing
// uses, each by its codec's name.
TEST_F(MainRoad, TheInformationPanelDescribesTheOpenedFile)
{
    const struct {
        const char* fixture;
        const char* video;  // null: not checked
        const char* audio;
    } rows[] = {{"mp4_h264_2aac.mp4", "MPEG4 AVC", "AAC"}, {"webm_vp9_opus.webm", nullptr, "Opus"}};
    auto text = [](int id) {
        auto* label = qobject_cast<CSkinStatic*>(View().ControlSet().Get(id));
        return label ? label->GetText() : QString();
    };
    for (const auto& row : rows) {
        const QString fixture = QString::fromLatin1(row.fixture);
        SCOPED_TRACE(row.fixture);
        VANTOREL_REQUIRE_FIXTURE(fixture);
        ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
        EXPECT_EQ(text(IDC_INPUT_INFO_2), FormatSizeAuto(QFileInfo(FixturePath(fixture)).size()));
        if (row.video)
            EXPECT_EQ(text(IDC_INPUT_INFO_3), QString::fromLatin1(row.video));
        EXPECT_EQ(text(IDC_INPUT_INFO_4), QString::fromLatin1(row.audio));
        EXPECT_FALSE(text(IDC_INPUT_INFO_1).isEmpty());
        EXPECT_EQ(text(IDC_OUTPUT_SIZE), QStringLiteral("-/-"));
    }
}

// Right away after the open, Right and Left move the timeline's cursor from key frame to key
// frame (one a second in the fixture), as the timeline's index answers them.
TEST_F(MainRoad, RightAndLeftActOnTheTimelineRightAfterTheOpen)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    // The timeline's index is read in the background; it is there once it answers.
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(slider->GetModuleConfig());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        CVariant v = CVariant::FromI8(0);
        return SUCCEEDED(config->GetValue(&SLP_NextKeyFrame, &v));
    }, 20000));
    for (int64_t expected : {10000000LL, 20000000LL})
    {
        Key(Qt::Key_Right);
        EXPECT_NEAR(double(slider->GetCursorTime()), double(expected), 1000.0);
    }
    Key(Qt::Key_Left);
    EXPECT_NEAR(double(slider->GetCursorTime()), 10000000.0, 1000.0);
    // The position field and the length beside it follow the opened file, in the time and
    // frames format a fresh start holds for videos.
    auto* position = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_POSITION_FIELD));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->GetText(), QStringLiteral("00:00:01;00"));
}

} // namespace

namespace {

constexpr int kDone = 0, kCancelled = 1, kFailed = 2;
const QString kPreviewFixture = QStringLiteral("mp4_h264_2aac.mp4");

// The preview lets go of the source while the engine runs and comes back after the run at the
// picture the user left, ready to play.
class PreviewAroundTheRun : public MainRoad, public ::testing::WithParamInterface<const char*> {};

TEST_P(PreviewAroundTheRun, LetsGoOfTheSourceAndComesBackAtTheSamePicture)
{
    const QString fixture = QString::fromLatin1(GetParam());
    VANTOREL_REQUIRE_FIXTURE(fixture);
    const QString source = FixturePath(fixture);
    ASSERT_TRUE(OpenThroughMenu(source));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    QWidget* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    const QImage first = SettledPicture(video);
    MarkFragmentCut();
    const QImage before = SettledPicture(video);
    ASSERT_GT(DifferingPixels(first, before), 50) << "the cursor's picture is not the first one";
    EXPECT_GT(mainroad::DescriptorsOn(source), 0) << "the preview reads the source";

    int heldAtStart = -1;
    OnProgressShown atStart([&] {
        // The timeline's own workers (index, thumbnails) may read the file a moment longer; a
        // hold of the preview would stay while the UI thread waits here.
        for (int i = 0; i < 200 && mainroad::DescriptorsOn(source) > 0; ++i)
            QThread::msleep(10);
        heldAtStart = mainroad::DescriptorsOn(source);
    });
    saveAnswer = out.filePath(QStringLiteral("kept.") + QFileInfo(source).suffix());
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    PressSave();
    ASSERT_EQ(WaitForSave(finished), kDone) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(heldAtStart, 0) << "the source is still open as the engine starts";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();

    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    const QImage after = SettledPicture(video);
    EXPECT_LE(DifferingPixels(before, after), 0) << "the preview came back at another picture";
    EXPECT_EQ(QApplication::focusWidget(), View().ControlSet().SliderWindow());

    // Play, as the user clicks it: the picture moves on.
    QWidget* play = View().ControlSet().Get(IDC_PLAY_BUTTON);
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return DifferingPixels(after, video->grab().toImage().convertToFormat(QImage::Format_RGB32)) > 50;
    }, 5000));
    if (QWidget* pause = View().ControlSet().Get(IDC_PAUSE_BUTTON))
        QTest::mouseClick(pause, Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(, PreviewAroundTheRun,
                         ::testing::Values("mp4_h264_2aac.mp4", "ts_h264_aac.ts", "mpeg2_program.mpg", "avi_mpeg4_mp3.avi"),
                         [](const auto& info) { return TestName(info.param); });

// Cancel in the progress window before the run's end has come back: nothing is left of the
// output, the preview is back and the window saves again.
TEST_F(MainRoad, CancelInTheProgressWindowLeavesNothingAndTheWindowGoesOn)
{
    VANTOREL_REQUIRE_FIXTURE(kPreviewFixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kPreviewFixture)));
    MarkFragmentCut();
    saveAnswer = out.filePath(QStringLiteral("cancelled.mp4"));
    bool clicked = false;
    // The click is queued as the run starts, so it lands before the engine's end comes back.
    OnProgressShown atStart([&] {
        QMetaObject::invokeMethod(qApp, [&] {
            QWidget* cancel = Parts()->Saving().SaveRun()->Progress().GetDlgItem(IDC_PROGRESS_CANCEL);
            if (cancel && cancel->isVisible() && cancel->isEnabled()) {
                QTest::mouseClick(cancel, Qt::LeftButton);
                clicked = true;
            }
        }, Qt::QueuedConnection);
    });
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    PressSave();
    ASSERT_EQ(WaitForSave(finished), kCancelled) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(QFileInfo::exists(saveAnswer));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Parts()->Saving().SaveRun()->Progress().isVisible());
    EXPECT_TRUE(View().isEnabled());
    EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));

    saveAnswer = out.filePath(QStringLiteral("after-cancel.mp4"));
    PressSave();
    ASSERT_EQ(WaitForSave(finished), kDone) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Probe(saveAnswer, false).ok);
}

// Output onto a full disk: the disk-full message once, no file left, the preview back.
TEST_F(MainRoad, ADiskFullRunIsReportedOnceAndLeavesNothing)
{
    VANTOREL_REQUIRE_FIXTURE(kPreviewFixture);
    saveAnswer = out.filePath(QStringLiteral("full.mp4"));
    if (!QFile::link(QStringLiteral("/dev/full"), saveAnswer))
        GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kPreviewFixture)));
    MarkFragmentCut();
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    PressSave();  // the name is taken: the replace question is answered Yes
    ASSERT_EQ(WaitForSave(finished), kFailed) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.filter(QStringLiteral("There is not enough space on the disk!")).size(), 1)
        << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFileInfo(saveAnswer).exists() || QFileInfo(saveAnswer).isSymLink());
    EXPECT_TRUE(View().isEnabled());
    EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));
}

// Fault: a save that ended gave no sign when no finish box came (a single save shows none): the
// output panel's "Size: -/-" never filled. It shows the size of what was written.
TEST_F(MainRoad, ASaveWithoutAFinishBoxShowsTheWrittenSizeInTheOutputPanel)
{
    VANTOREL_REQUIRE_FIXTURE(kPreviewFixture);
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kPreviewFixture)));
    auto* size = qobject_cast<CSkinStatic*>(View().ControlSet().Get(IDC_OUTPUT_SIZE));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->GetText(), QStringLiteral("-/-"));
    MarkFragmentCut();
    saveAnswer = out.filePath(QStringLiteral("sized.mp4"));
    boxes.clear();
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    PressSave();
    ASSERT_EQ(WaitForSave(finished), kDone) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    const qint64 written = QFileInfo(saveAnswer).size();
    ASSERT_GT(written, 0);
    EXPECT_EQ(size->GetText(), FormatSizeAuto(written));
    // The next file starts without a size of its own again.
    yesNoAnswer = IDNO;  // the marks are not kept as a project
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mkv_h264_aac.mkv"))));
    EXPECT_EQ(size->GetText(), QStringLiteral("-/-"));
}

// A source that went away during the run: the preview cannot come back, and the user is told
// so; the timeline stays usable without a picture (a marker goes in, Play does nothing), and
// once the file is back, the next save builds the preview again.
TEST_F(MainRoad, APreviewThatCannotComeBackIsReported)
{
    VANTOREL_REQUIRE_FIXTURE(kPreviewFixture);
    const QString source = out.filePath(QStringLiteral("moving.mp4"));
    const QString moved = out.filePath(QStringLiteral("moved-away.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kPreviewFixture), source));
    ASSERT_TRUE(OpenThroughMenu(source));
    MarkFragmentCut();
    {
        OnProgressShown atStart([&] { QFile::rename(source, moved); });
        saveAnswer = out.filePath(QStringLiteral("kept.mp4"));
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        PressSave();
        EXPECT_NE(WaitForSave(finished), -1);
    }
    ASSERT_EQ(boxes.filter(QStringLiteral("preview cannot be shown again")).size(), 1)
        << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.filter(QStringLiteral("preview cannot be shown again")).first().contains(QStringLiteral("can still be edited")))
        << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(View().isEnabled());
    ASSERT_TRUE(View().ControlSet().SliderWindow()->isEnabled());
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    const int32_t markers = slider->GetMarkerCount();
    for (int i = 0; i < 5; ++i)
        View().SendMessage(WM_COMMAND, ID_NEXT_FRAME, 0);  // Next Frame
    Key(Qt::Key_N);
    EXPECT_EQ(slider->GetMarkerCount(), markers + 1);
    QTest::mouseClick(View().ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton);
    EXPECT_FALSE(Parts()->IsPlaying()) << "nothing to play";

    boxes.clear();
    ASSERT_TRUE(QFile::rename(moved, source));
    saveAnswer = out.filePath(QStringLiteral("again.mp4"));
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    QTest::mouseClick(View().ControlSet().Get(IDC_SAVE_BUTTON), Qt::LeftButton);
    ASSERT_EQ(WaitForSave(finished), kDone) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    EXPECT_TRUE(View().ControlSet().SliderWindow()->isEnabled());
}

} // namespace

namespace {

using mainroad::Lit;
using mainroad::PictureWidth;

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
    ASSERT_TRUE(View().Cameras().IsCameraMode());
    EXPECT_TRUE(View().ControlSet().Get(IDC_CAMERA_TABS)->isVisible());
    EXPECT_EQ(View().Cameras().GetSelectedCamera(), 0);
    CDialogCameraExtraView* extra = View().Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    ASSERT_TRUE(extra->isVisible());
    // The rear camera's picture arrives in the floating window.
    QWidget* second = extra->GetVideoWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lit(second) > 0.05; }, 10000));
    EXPECT_GT(Lit(View().ControlSet().Get(IDC_VIDEO_WINDOW)), 0.05);
    // The rear camera's tab, once the partner has joined: the pictures change places.
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 10000));
    QWidget* main = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    const QImage mainBefore = main->grab().toImage();
    const QImage secondBefore = second->grab().toImage();
    auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
    QTest::mouseClick(tabs->GetTab(1), Qt::LeftButton, {}, tabs->GetTab(1)->rect().center());
    EXPECT_EQ(View().Cameras().GetSelectedCamera(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->grab().toImage() != mainBefore && Lit(main) > 0.05; }, 5000));
    EXPECT_NE(second->grab().toImage(), secondBefore);
    // The rear camera's wider (anamorphic) picture now fills more of the main window.
    EXPECT_GT(PictureWidth(main->grab().toImage()), PictureWidth(mainBefore) + 40);
    EXPECT_GT(Lit(second), 0.05);

    // Closing the file ends the pair and its window.
    Parts()->Opening().CloseMediaFile();
    EXPECT_FALSE(View().Cameras().IsCameraMode());
    EXPECT_EQ(View().Cameras().GetExtraCameraView(), nullptr);
}

// The other camera chosen in a large window, then the window brought down to its least size:
// the picture in the main window shrinks with it and shows whole, its aspect kept, above the
// transport row. Both files hold the same pictures, so the whole picture's width is known.
TEST_F(MainRoad, TheOtherCamerasPictureFitsTheMainWindowAfterItShrinks)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    QTemporaryDir dir;
    const QString frontPath = dir.filePath(QStringLiteral("ride_CAM1_0001.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(fixture), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(fixture), dir.filePath(QStringLiteral("ride_CAM2_0001.mp4"))));
    Frame().resize(1500, 950);
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    ASSERT_TRUE(View().Cameras().IsCameraMode());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 10000));
    QWidget* main = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
    QTest::mouseClick(tabs->GetTab(1), Qt::LeftButton, {}, tabs->GetTab(1)->rect().center());
    ASSERT_EQ(View().Cameras().GetSelectedCamera(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lit(main) > 0.05; }, 5000));
    const QSize large = main->size();

    Frame().resize(Frame().minimumSize());
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->height() < large.height() - 100; }, 5000));
    // The pane at the least size is wider than 4:3: the picture takes its whole height.
    ASSERT_GT(main->width() * 3, main->height() * 4);
    const int whole = main->height() * 4 / 3;
    int shown = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shown = PictureWidth(main->grab().toImage());
        return std::abs(shown - whole) <= 6;
    }, 5000)) << "the picture's lower half is " << shown << " pixels wide in a pane " << main->width() << "x"
              << main->height() << ", not " << whole;
}

// The camera tabs after Play has swapped the preview to the kept fragments and Pause has
// brought the whole source back: they reach the live player through the preview session, never
// the player the swap deleted (they once kept a pointer to it), and the main window keeps its
// picture.
TEST_F(MainRoad, TheCameraTabsFollowThePlayerThatReplacedTheKeptFragments)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    // As long as the front: a partner past its end shows nothing, and Play leaves the cursor
    // seconds in.
    const QString rear = QStringLiteral("mp4_h264_mov_text.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    QTemporaryDir dir;
    const QString frontPath = dir.filePath(QStringLiteral("ride_CAM1_0002.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), dir.filePath(QStringLiteral("ride_CAM2_0002.mp4"))));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    ASSERT_TRUE(View().Cameras().IsCameraMode());
    QWidget* second = View().Cameras().GetExtraCameraView()->GetVideoWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lit(second) > 0.05; }, 10000));
    MarkFragmentCut();

    QSignalSpy replaced(&Parts()->Session(), &CPreviewSession::playerReplaced);
    QTest::mouseClick(View().ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.size() == 1; }, 10000)) << "the kept fragments play";
    QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.size() == 2; }, 10000)) << "the whole source is back";
    ASSERT_TRUE(View().Cameras().IsCameraMode());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 10000));
    // The partner joins the new player: its picture is back in the floating window (the seek
    // to the cursor once paused the graph while the partner's filters joined, which refused them
    // or left them stopped, and the window black).
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lit(second) > 0.05 && !Parts()->Session().Player()->IsCreating(); }, 10000))
        << "the partner's picture is back";
    ASSERT_TRUE(View().Cameras().IsCameraMode()) << "the partner joined";
    QWidget* main = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
    for (int camera : {1, 0, 1}) {
        QTest::mouseClick(tabs->GetTab(camera), Qt::LeftButton, {}, tabs->GetTab(camera)->rect().center());
        EXPECT_EQ(View().Cameras().GetSelectedCamera(), camera);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Lit(main) > 0.05 && Lit(second) > 0.05; }, 30000)) << camera;
    }
    Parts()->Opening().CloseMediaFile();
}

} // namespace

namespace {

// Ctrl+T is Start Trimming: it asks the name and writes the kept fragments, as the Save button.
TEST_F(MainRoad, CtrlTStartsTrimmingWithTheKeptFragments)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    const auto [cutFrom, cutTo] = MarkFragmentCut();
    ASSERT_GT(cutTo, cutFrom);
    saveAnswer = out.filePath(QStringLiteral("trimmed.mp4"));
    int asked = 0;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& chosen) {
        ++asked;
        EXPECT_FALSE(request.open);
        chosen = QStringList {saveAnswer};
        return SHELL_IDOK;
    });
    // The Edit menu offers it, enabled, with its key.
    QMenu* edit = Frame().GetMenu() && Frame().GetMenu()->actions().size() > 1 ? Frame().GetMenu()->actions().at(1)->menu() : nullptr;
    ASSERT_NE(edit, nullptr);
    QAction* trim = FindMenuCommand(edit, ID_START_TRIMMING);
    ASSERT_NE(trim, nullptr);
    EXPECT_TRUE(trim->isEnabled());
    Shot("edit-menu", edit);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "on X the modifier state is the server's, which synthesized keys leave alone";
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    Key(Qt::Key_T, Qt::ControlModifier);
    // The name is asked once the open file's frame-accuracy decision has come, before the run.
    ASSERT_EQ(WaitForSave(finished), 0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(asked, 1) << "Ctrl+T asked no name";
    const ProbedFile kept = Probe(saveAnswer, false);
    ASSERT_TRUE(kept.ok);
    const ProbedFile source = Probe(FixturePath(fixture), false);
    // The cut fragment is gone (key-frame cuts keep up to a group of pictures more).
    EXPECT_LT(kept.duration, source.duration - 0.2);
    EXPECT_GT(kept.duration, source.duration - (cutTo - cutFrom) - 0.1);
}

// A file cut off before its end (its header still states ten seconds): the open says it is
// damaged and how much of it can be read, the timeline holds only that much, and a save of
// the whole file holds only pictures the data holds, every one whole, from the first on.
TEST_F(MainRoad, ACutOffFileIsReportedAndOnlyItsReadablePartIsSaved)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac_cut.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    const QString source = FixturePath(fixture);
    // What can be read of it, decoded apart from the program.
    const DecodedVideo readable = DecodeFrameNumbers(source);
    ASSERT_TRUE(readable.opened);
    ASSERT_GT(readable.frames.size(), 50u);
    ASSERT_LT(readable.frames.size(), 200u);
    const double readableEnd = readable.times.back() + 0.04;
    // The box as the user sees it, for the screenshot series.
    SetModalDialogHook([this](CDialog* d) {
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d)) {
            boxes << box->m_strMessageText;
            if (!qEnvironmentVariableIsEmpty("VANTOREL_SCREENSHOT_DIR")) {
                box->show();
                Shot("cut-off-file-message", box);
                box->hide();
            }
        }
        return int(IDOK);
    });

    ASSERT_TRUE(OpenThroughMenu(source)) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 5000));
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    const QString box = boxes.takeFirst();
    EXPECT_TRUE(box.contains(QStringLiteral("damaged"))) << box.toStdString();
    EXPECT_TRUE(box.contains(source)) << box.toStdString();
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    const int64_t length = slider->GetTimelineLength();
    EXPECT_NEAR(length / 1e7, readableEnd, 0.15);
    // The box names the readable length the timeline shows and the length the file states.
    EXPECT_TRUE(box.contains(FormatTime100ns(length, true))) << box.toStdString();
    EXPECT_TRUE(box.contains(FormatTime100ns(100000000, true))) << box.toStdString();
    EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    EXPECT_EQ(QApplication::focusWidget(), View().ControlSet().SliderWindow());
    Shot("cut-off-file-open", &Frame());

    // The whole file saved, no marker placed.
    saveAnswer = out.filePath(QStringLiteral("whole.mp4"));
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    PressSave();
    const int outcome = WaitForSave(finished);
    ASSERT_EQ(outcome, kDone) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    const DecodedVideo saved = DecodeFrameNumbers(saveAnswer);
    ASSERT_TRUE(saved.opened);
    EXPECT_EQ(saved.errors, 0);
    ASSERT_LE(saved.frames.size(), readable.frames.size());
    EXPECT_GE(saved.frames.size() + 3, readable.frames.size());
    EXPECT_TRUE(std::equal(saved.frames.begin(), saved.frames.end(), readable.frames.begin()))
        << ::testing::PrintToString(saved.frames);
    const ProbedFile probe = Probe(saveAnswer, false);
    ASSERT_TRUE(probe.ok);
    EXPECT_LE(probe.duration, readableEnd + 0.1);
}

} // namespace

namespace {

// A file the user may not read: the box says so in words, with the path, and does not call
// it damaged; the workspace stays empty.
TEST_F(MainRoad, AnUnreadableFileIsReportedAsPermissionDenied)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
    const QString locked = out.filePath(QStringLiteral("locked \"copy\".mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(fixture), locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::WriteOwner));
    // Root reads a file whatever its bits say. The open decides what it tells on the UI thread,
    // which here checks files as an unprivileged user for the time of the open (the file
    // system's user is a thread's own), so the kernel refuses it as it refuses a user.
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    const bool opened = OpenThroughMenu(locked);
    if (root)
        ::setfsuid(0);
    EXPECT_FALSE(opened);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("permission denied"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(locked)) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("damaged"))) << boxes[0].toStdString();
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(View().isEnabled());
}

} // namespace

namespace {

// Edit > Clear All Markers leaves the file as an open leaves it: one kept fragment over the
// whole timeline, even where the first fragment was cut before.
TEST_F(MainRoad, ClearAllMarkersLeavesTheWholeFileKept)
{
    const QString fixture = QStringLiteral("audio.wav");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture))) << boxes.join(QLatin1Char('|')).toStdString();
    MarkFragmentCut();
    const auto firstKept = [] {
        tagSLIDERINTERVAL first;
        return View().ControlSet().Slider()->GetInterval(0, first) && first.kept;
    };
    // The frame hands its menu's commands on to the view by posted messages.
    ASSERT_TRUE(ChooseFromMenu(1, ID_INVERT_FRAGMENTS));  // Invert: the first fragment is cut now
    ASSERT_TRUE(QTest::qWaitFor([&] { return !firstKept(); }, 5000));
    ASSERT_TRUE(ChooseFromMenu(1, ID_CLEAR_ALL_MARKERS));
    ASSERT_TRUE(QTest::qWaitFor([] { return View().ControlSet().Slider()->GetMarkerCount() == 2; }, 5000));
    ASSERT_EQ(View().ControlSet().Slider()->GetIntervalCount(), 1);
    tagSLIDERINTERVAL whole;
    ASSERT_TRUE(View().ControlSet().Slider()->GetInterval(0, whole));
    EXPECT_TRUE(whole.kept);
    EXPECT_FALSE(whole.flags & SLIDER_MARKER_AUDIO_SILENCE);
}

} // namespace
namespace {

// Any container whose header states its length is reported cut off at open as the MP4 above:
// Matroska states it up front and keeps its index at its end, so the end of its data is found
// from the last timestamps it holds; AVI counts its pictures in its header.
TEST_F(MainRoad, CutOffFilesOfOtherContainersAreReportedAtOpen)
{
    for (const char* name : {"mkv_h264_aac_srt_cut.mkv", "avi_mpeg4_mp3_cut.avi"}) {
        SCOPED_TRACE(name);
        const QString fixture = QString::fromLatin1(name);
        VANTOREL_REQUIRE_FIXTURE(fixture);
        const QString source = FixturePath(fixture);
        boxes.clear();
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return int(IDOK);
        });
        ASSERT_TRUE(OpenThroughMenu(source)) << boxes.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 5000)) << "no word of the cut-off file";
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
        const QString box = boxes.takeFirst();
        EXPECT_TRUE(box.contains(QStringLiteral("damaged"))) << box.toStdString();
        EXPECT_TRUE(box.contains(source)) << box.toStdString();
        const int64_t length = View().ControlSet().Slider()->GetTimelineLength();
        EXPECT_LT(length / 1e7, 6.0) << "the timeline holds what can be read";
        EXPECT_TRUE(box.contains(FormatTime100ns(length, true))) << box.toStdString();
    }
}

} // namespace

namespace {

// A WebM recorded live states no length: the open measures it from its last packets, and the
// timeline and the fragment's end field show it (39 pictures and 1.58 s of sound).
TEST_F(MainRoad, ALiveWebMOpensAtTheLengthOfItsPackets)
{
    const QString fixture = QStringLiteral("webm_live_one_cluster.webm");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture))) << boxes.join(QLatin1Char('|')).toStdString();
    auto* end = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_END_FIELD));
    ASSERT_TRUE(end);
    EXPECT_TRUE(QTest::qWaitFor([&] { return end->GetText() == QLatin1String("00:00:01;13"); }, 10000)) << end->GetText().toStdString();
    EXPECT_NEAR(View().ControlSet().Slider()->GetTimelineLength() / 1e7, 1.58, 0.03);
}

} // namespace

namespace {

// A fragment cut from the file's very start and collapsed off the timeline: the save keeps the
// rest from the cut's end, not from as far again past it.
TEST_F(MainRoad, ACutFromTheStartKeepsTheRestFromItsEnd)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture))) << boxes.join(QLatin1Char('|')).toStdString();
    const auto [cutFrom, cutTo] = MainWindowTest::MarkFragmentCut(0, 50);
    ASSERT_EQ(cutFrom, 0.0);
    ASSERT_NEAR(cutTo, 2.0, 1e-6);
    saveAnswer = out.filePath(QStringLiteral("kept.mp4"));
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    PressSave();
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Saving().SaveRun() != nullptr; }, 60000)) << "the save command started no save";
    ASSERT_EQ(WaitForSave(finished), 0) << boxes.join(QLatin1Char('|')).toStdString();
    const DecodedVideo kept = DecodeFrameNumbers(saveAnswer);
    ASSERT_TRUE(kept.opened);
    ASSERT_FALSE(kept.frames.empty());
    EXPECT_EQ(kept.frames.front(), 50);
    EXPECT_EQ(kept.frames.back(), 249);
    EXPECT_EQ(kept.frames.size(), 200u);
}

} // namespace
