// The edges of playback and of the preview's rebuild after a save, through the real window:
// playing past a cut, a kept-fragments preview that cannot be built, a save asked for while
// the preview comes back, the volume across rebuilds, and the UI thread answering while the
// rebuilt graph settles.
#include "Fixtures.h"
#include "MainWindowFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

#include "app/FrameCommands.h"
#include "controls/SkinSliders.h"
#include "player/MpegPlayer.h"
#include "PlayerTestSupport.h"
#include "saving/SaveRun.h"
#include "workspace/WorkspaceEditing.h"

namespace {

const QString kFixture = QStringLiteral("mp4_h264_2aac.mp4");
constexpr int kDone = 0;
constexpr UINT kSaveMediaFileAs = 32772;

class PlaybackEdges : public MainWindowTest {
protected:
    static void ClickPlay() { QTest::mouseClick(View().GetControl(141), Qt::LeftButton); }

    // Ctrl+S as the user presses it; on X, whose modifier state synthesized keys leave alone,
    // File > Save Media File As. The save dialog answers saveAnswer.
    static void PressSave()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            EXPECT_TRUE(ChooseFromFileMenu(kSaveMediaFileAs));
        else
            Key(Qt::Key_S, Qt::ControlModifier);
    }

    // The frame number the fixture draws into the picture the window shows; -1 for none.
    static int ShownFrame()
    {
        CVideoRenderer* r = Parts()->Player() ? RendererOf(*Parts()->Player()) : nullptr;
        return r ? FrameNumberOfImage(r->LastFrame()) : -1;
    }

    // A copy of the fixture, opened, with the fragment between two steps cut.
    QString OpenCopyWithACut(const QString& name)
    {
        const QString source = out.filePath(name);
        if (!QFile::copy(FixturePath(kFixture), source))
            return QString();
        if (!OpenThroughMenu(source) || !QTest::qWaitFor(VideoShown, 5000))
            return QString();
        MarkFragmentCut(25, 60);
        return source;
    }

    // The end of the save begun last (preview rebuilt); its outcome, -1 for none.
    static int WaitForSave(QSignalSpy& finished)
    {
        if (finished.isEmpty() && !finished.wait(60000))
            return -1;
        return finished.takeFirst().at(0).toInt();
    }

    // The level the preview's graph plays its sound at (IBasicAudio's hundredths of a dB).
    static LONG GraphVolume()
    {
        auto* player = const_cast<CMpegPlayerAdv*>(Parts()->Player());
        ComPtr<IBasicAudio> audio;
        LONG level = 1;
        if (player && player->Graph() && SUCCEEDED(ComPtr<IGraphBuilder>(player->Graph()).As(IID_IBasicAudio, audio)) && audio)
            audio->get_Volume(&level);
        return level;
    }
};

// Play with the cursor past a cut: the kept fragments' player starts at the cursor, and no
// picture from before the cut (their first one) is painted on the way.
TEST_F(PlaybackEdges, PlayPastACutPaintsNoPictureFromBeforeIt)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_FALSE(OpenCopyWithACut(QStringLiteral("past.mp4")).isEmpty());  // frames 25 to 60 cut
    for (int i = 0; i < 20; ++i)
        View().SendMessage(WM_COMMAND, ID_NEXT_FRAME, 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return ShownFrame() >= 75; }, 5000)) << ShownFrame();

    // Every picture the video window paints, by the number the fixture draws into it.
    struct PaintWatch : QObject {
        std::vector<int> painted;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                if (auto* w = qobject_cast<CVideoWidget*>(watched); w && !w->Frame().isNull())
                    painted.push_back(FrameNumberOfImage(w->Frame()));
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    QSignalSpy replaced(&Parts()->Session(), &CPreviewSession::playerReplaced);
    ClickPlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.size() == 1; }, 10000)) << "the kept fragments play";
    QTest::qWait(500);
    qApp->removeEventFilter(&watch);
    QTest::mouseClick(View().GetControl(1001), Qt::LeftButton);
    ASSERT_FALSE(watch.painted.empty());
    EXPECT_GE(*std::min_element(watch.painted.begin(), watch.painted.end()), 60)
        << "a picture before the cut was painted";
}

// A kept-fragments preview that cannot be built (the source went away) is told in a box; the
// play state ends and the picture stays.
TEST_F(PlaybackEdges, AKeptFragmentsPreviewThatCannotBeBuiltIsToldInABox)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString source = OpenCopyWithACut(QStringLiteral("going.mp4"));
    ASSERT_FALSE(source.isEmpty());
    ASSERT_TRUE(QFile::rename(source, out.filePath(QStringLiteral("gone.mp4"))));
    ClickPlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.filter(QStringLiteral("kept fragments cannot be played")).isEmpty(); },
                                20000))
        << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.last().contains(source));
    EXPECT_TRUE(View().GetControl(141)->isVisible()) << "Play is offered again";
    EXPECT_FALSE(Parts()->IsPlaying());
    EXPECT_TRUE(VideoShown());
}

// Ctrl+S while the preview comes back after a save runs once it is back: a second run writes
// the output again (its replace question answered Yes).
TEST_F(PlaybackEdges, ASavePressedDuringThePreviewsRebuildRunsOnceItIsBack)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_FALSE(OpenCopyWithACut(QStringLiteral("twice.mp4")).isEmpty());
    QSignalSpy finished(Parts(), &CWorkspaceEditing::saveFinished);
    saveAnswer = out.filePath(QStringLiteral("twice-out.mp4"));
    yesNoAnswer = IDYES;
    bool pressedWhileRebuilding = false;
    int runs = 0;
    std::string where;
    QObject scope;  // the run outlives the test: its connections here go with this
    PressSave();
    engine::CSaveRun* run = Parts()->SaveRun();
    ASSERT_TRUE(run) << boxes.join(QLatin1Char('|')).toStdString();
    QObject::connect(run, &engine::CSaveRun::aboutToStart, &scope, [&] { ++runs; });
    // The run's end starts the rebuild; the key comes right behind it.
    QObject::connect(run, &engine::CSaveRun::finished, &scope, [&] {
        QTimer::singleShot(0, &scope, [&] {
            pressedWhileRebuilding = Parts()->Session().IsRestoring();
            where = QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none";
            where += View().isEnabled() ? " enabled" : " disabled";
            PressSave();
        });
    }, Qt::SingleShotConnection);
    ASSERT_EQ(WaitForSave(finished), kDone) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(pressedWhileRebuilding);
    ASSERT_EQ(WaitForSave(finished), kDone) << "the save asked for meanwhile ran: " << where << " "
                                            << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(runs, 1) << "one run after the first";
    EXPECT_TRUE(QFileInfo::exists(saveAnswer));
    EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));
}

// The volume the user set stays through the preview's rebuild after a save and through the
// swap to the kept fragments and back.
TEST_F(PlaybackEdges, TheVolumeLevelSurvivesTheRebuildAndTheKeptFragments)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_FALSE(OpenCopyWithACut(QStringLiteral("loudness.mp4")).isEmpty());
    auto* volume = View().findChild<CSimpleSlider*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(volume, nullptr);
    const QPoint third(volume->width() / 3, volume->height() / 2);
    QTest::mousePress(volume, Qt::LeftButton, {}, third);
    QTest::mouseRelease(volume, Qt::LeftButton, {}, third);
    const int level = volume->GetPos();
    ASSERT_GT(level, 0);
    ASSERT_LT(level, 100);
    // The slider's level on the renderer's scale: -30 dB to 0 over 1 to 100.
    const LONG set = LONG(-3000.0f - (float(level) / 100.0f) * -3000.0f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return GraphVolume() == set; }, 5000)) << GraphVolume() << " for " << set;

    QSignalSpy finished(Parts(), &CWorkspaceEditing::saveFinished);
    saveAnswer = out.filePath(QStringLiteral("quiet.mp4"));
    PressSave();
    ASSERT_EQ(WaitForSave(finished), kDone) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GraphVolume(), set) << "after the rebuild";

    QSignalSpy replaced(&Parts()->Session(), &CPreviewSession::playerReplaced);
    ClickPlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.size() == 1; }, 10000));
    EXPECT_EQ(GraphVolume(), set) << "the kept fragments";
    QTest::mouseClick(View().GetControl(1001), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.size() == 2; }, 10000));
    EXPECT_EQ(GraphVolume(), set) << "the whole source again";
}

// The rebuild after a save leaves the UI thread answering: a 16 ms timer keeps firing within
// 50 ms from the run's end until the preview is back.
TEST_F(PlaybackEdges, TheRebuildAfterASaveLeavesTheUIThreadAnswering)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_FALSE(OpenCopyWithACut(QStringLiteral("answering.mp4")).isEmpty());
    QSignalSpy finished(Parts(), &CWorkspaceEditing::saveFinished);
    saveAnswer = out.filePath(QStringLiteral("answering-out.mp4"));
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longestGap = 0;
    bool rebuilding = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (rebuilding && finished.isEmpty())
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    PressSave();
    engine::CSaveRun* run = Parts()->SaveRun();
    ASSERT_TRUE(run) << boxes.join(QLatin1Char('|')).toStdString();
    QObject::connect(run, &engine::CSaveRun::finished, &tick, [&] {
        rebuilding = true;
        lastTick = clock.elapsed();
    });
    tick.start();
    ASSERT_EQ(WaitForSave(finished), kDone) << boxes.join(QLatin1Char('|')).toStdString();
    tick.stop();
    EXPECT_TRUE(rebuilding);
    EXPECT_LE(longestGap, 16 + 50) << "the UI thread waited for the rebuilt graph";
    EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));
}

} // namespace
