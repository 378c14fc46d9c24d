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
#include "MainWindowFixture.h"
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

namespace {

constexpr UINT kSaveMediaFileAs = 32772;
// Markers after `first` and `second` frame steps, the fragment between them cut.
constexpr int kFirst = 25, kSecond = 60;

class MainRoad : public MainWindowTest {
protected:
    static std::pair<double, double> MarkFragmentCut() { return MainWindowTest::MarkFragmentCut(kFirst, kSecond); }
};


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

    const auto [cutFrom, cutTo] = MarkFragmentCut();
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
    ASSERT_GE(kept.frames.size(), before.size() + after.size());
    const std::vector<int> head(kept.frames.begin(), kept.frames.begin() + std::ptrdiff_t(before.size()));
    const std::vector<int> tail(kept.frames.end() - std::ptrdiff_t(after.size()), kept.frames.end());
    const std::vector<int> middle(kept.frames.begin() + std::ptrdiff_t(before.size()),
                                  kept.frames.end() - std::ptrdiff_t(after.size()));
    EXPECT_EQ(head, before);
    EXPECT_EQ(tail, after);
    EXPECT_TRUE(std::equal(middle.begin(), middle.end(), references.begin(),
                           references.begin() + std::ptrdiff_t(std::min(middle.size(), references.size()))) &&
                middle.size() <= references.size())
        << "kept from the cut: " << ::testing::PrintToString(middle);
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

// Right away after the open, Right and Left move the timeline's cursor from key frame to key
// frame (one a second in the fixture), as the timeline's index answers them.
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
    for (int64_t expected : {10000000LL, 20000000LL})
    {
        Key(Qt::Key_Right);
        EXPECT_NEAR(double(slider->GetCursorTime()), double(expected), 1000.0);
    }
    Key(Qt::Key_Left);
    EXPECT_NEAR(double(slider->GetCursorTime()), 10000000.0, 1000.0);
    // The position field and the length beside it follow the opened file.
    auto* position = qobject_cast<CSkinEditFramesEx*>(View().GetControl(1011));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->GetText(), QStringLiteral("00:00:01,000"));
}

} // namespace
