// The edges of playback and of the preview's rebuild after a save, through the real window:
// playing past a cut, a kept-fragments preview that cannot be built, a save asked for while
// the preview comes back, the volume across rebuilds, and the UI thread answering while the
// rebuilt graph settles or the kept fragments' graph stops.
#include "Fixtures.h"
#include "MainWindowFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/FrameCommands.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSliders.h"
#include "media/MediaTypeChecker.h"
#include "player/MpegPlayer.h"
#include "PlayerTestSupport.h"
#include "SlowToSettle.h"
#include "project/XTLParser.h"
#include "controls/MessageBoxes.h"
#include "dialogs/DialogProgress.h"
#include "dialogs/SaveRun.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "saving/EngineConnection.h"
#include "app/ViewControls.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceProjects.h"

namespace {

const QString kFixture = QStringLiteral("mp4_h264_2aac.mp4");
constexpr int kDone = 0;

class PlaybackEdges : public MainWindowTest {
protected:
    static void ClickPlay() { QTest::mouseClick(View().ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton); }

    // Ctrl+S as the user presses it; on X, whose modifier state synthesized keys leave alone,
    // File > Save Media File As. The save dialog answers saveAnswer.
    static void PressSave()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
        else
            Key(Qt::Key_S, Qt::ControlModifier);
    }

    // The frame number the fixture draws into the picture the window shows; -1 for none.
    static int ShownFrame()
    {
        CVideoRenderer* r = Parts()->Session().Player() ? RendererOf(*Parts()->Session().Player()) : nullptr;
        return r ? FrameNumberOfImage(r->LastFrame()) : -1;
    }

    // A copy of the fixture, opened, with the fragment between two steps cut; a save starts at
    // once.
    QString OpenCopyWithACut(const QString& name)
    {
        const QString source = out.filePath(name);
        if (!QFile::copy(FixturePath(kFixture), source))
            return QString();
        if (!OpenDecided(source) || !QTest::qWaitFor(VideoShown, 5000))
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
        auto* player = const_cast<CMpegPlayerAdv*>(Parts()->Session().Player());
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
    QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
    ASSERT_FALSE(watch.painted.empty());
    EXPECT_GE(*std::min_element(watch.painted.begin(), watch.painted.end()), 60)
        << "a picture before the cut was painted";
}

// A timeline of two files with a cut in each, the second one collapsed: Play shows the kept
// pictures of the first file, then of the second, leaving both cuts out, with the cursor on
// kept times; at the end the cursor stands on the last picture.
TEST_F(PlaybackEdges, PlayOfTwoFilesSkipsTheCutOfEachAndCrossesIntoTheSecond)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac.mkv");  // 2 s, frames 0 to 49
    constexpr int64_t kFrame = 400000;
    constexpr int64_t kFirst = 210000;  // the first picture's time in the file
    QStringList media;
    for (const char* name : {"first.mkv", "second.mkv"}) {
        media << out.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::copy(FixturePath("mkv_h264_aac.mkv"), media.back()));
    }
    HRESULT hr = E_FAIL;
    const int64_t length = CMediaTypeChecker(media[0], 0, &hr, View().Options().GetFilterProfile(), QString(), 0, 1).GetDuration();
    ASSERT_EQ(hr, S_OK);
    const auto picture = [&](int file, int frame) { return file * length + kFirst + frame * kFrame; };
    // Frames 10 to 19 of the first file cut; frames 10 to 29 of the second cut and collapsed.
    QVL_TimeLine t;
    t.groups.resize(1);
    t.groups[0].tracks.resize(1);
    QVL_TimeLineClip clip;
    clip.src = media[0];
    clip.stop = length;
    t.groups[0].tracks[0].clips = {clip};
    t.view.emplace();
    QVL_MediaList list;
    for (const QString& m : media)
        list.items.push_back({m, QString()});
    t.view->media_library = list;
    t.view->timeline_files = list;
    t.view->markers = {{0, QVL_MARKER_SELECT_INTERVAL, QVL_POSITION_BEGIN},
                       {picture(0, 10), 0, QVL_POSITION_NONE},
                       {picture(0, 20), QVL_MARKER_SELECT_INTERVAL, QVL_POSITION_NONE},
                       {picture(1, 10), SLIDER_MARKER_COLLAPSED, QVL_POSITION_NONE},
                       {picture(1, 30), QVL_MARKER_SELECT_INTERVAL, QVL_POSITION_NONE},
                       {0, 0, QVL_POSITION_END}};
    t.view->mode = 1;
    QVL_TimeLines doc;
    doc.timelines.push_back(t);
    const QString project = out.filePath(QStringLiteral("two files.ssp"));
    ASSERT_EQ(CXTLParser().WriteXTL(project, doc, nullptr, true), S_OK);
    openAnswer = project;
    yesNoAnswer = IDNO;
    QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(60000));
    ASSERT_TRUE(applied.takeFirst().at(0).toBool()) << boxes.join(QLatin1Char('|')).toStdString();
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    ASSERT_EQ(slider->GetTimelineLength(), 2 * length - 20 * kFrame) << "the second cut is off the timeline";
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 10000));

    // Every picture the video window paints, and every cursor time, until playing ends.
    struct PaintWatch : QObject {
        std::vector<int> painted;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                if (auto* w = qobject_cast<CVideoWidget*>(watched); w && !w->Frame().isNull())
                    if (const int f = FrameNumberOfImage(w->Frame()); painted.empty() || painted.back() != f)
                        painted.push_back(f);
            return false;
        }
    } watch;
    std::vector<int64_t> cursors;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { cursors.push_back(slider->GetCursorTime()); });
    sample.start(20);
    qApp->installEventFilter(&watch);
    ClickPlay();
    EXPECT_TRUE(QTest::qWaitFor([] { return Parts()->IsPlaying(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !Parts()->IsPlaying(); }, 30000)) << "played to the end";
    // The whole timeline's player comes back at the end, on the last picture.
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownFrame() >= 49; }, 10000)) << ShownFrame();
    qApp->removeEventFilter(&watch);
    sample.stop();

    // The pictures of the second file start again from its first ones.
    const auto restart = std::adjacent_find(watch.painted.begin(), watch.painted.end(), [](int a, int b) { return b + 20 < a; });
    ASSERT_NE(restart, watch.painted.end()) << "the second file was never shown: " << ::testing::PrintToString(watch.painted);
    const std::vector<int> first(watch.painted.begin(), restart + 1), second(restart + 1, watch.painted.end());
    for (int f : first)
        EXPECT_TRUE(f < 10 || f >= 20) << "a cut picture of the first file: " << ::testing::PrintToString(watch.painted);
    EXPECT_GE(*std::max_element(first.begin(), first.end()), 40) << "the first file played to its end";
    EXPECT_LE(second.front(), 9) << ::testing::PrintToString(watch.painted);
    for (int f : second)
        EXPECT_TRUE(f < 10 || f >= 30) << "a cut picture of the second file: " << ::testing::PrintToString(watch.painted);
    EXPECT_GE(*std::max_element(second.begin(), second.end()), 40) << "the second file played to its end";
    for (int64_t c : cursors)
        EXPECT_TRUE(c < picture(0, 10) || c >= picture(0, 20)) << "the cursor stood in the first cut: " << c;
    EXPECT_LT(slider->GetCursorTime(), slider->GetTimelineLength());
    EXPECT_GE(slider->GetCursorTime(), slider->GetTimelineLength() - kFrame);
    EXPECT_GE(ShownFrame(), 49) << "the second file's last picture";
}

// Playing to the end stops on the last kept picture, the cursor on its start: with the tail cut
// the one before the cut (not a cut picture), with the tail kept the source's last one (not
// past it, where none shows). Play then starts again from the beginning.
TEST_F(PlaybackEdges, PlayingStopsOnTheLastKeptPicture)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);  // 10 s, frames 0 to 249
    constexpr int64_t kFrame = 400000;
    const auto stepBack = [](int steps) {
        for (int i = 0; i < steps; ++i)
            Key(Qt::Key_Left, Qt::ControlModifier);
    };
    struct Row {
        const char* name;
        // From the last picture: marks the tail, leaves the cursor before it; the last kept frame.
        std::function<int()> mark;
    };
    const Row rows[] = {
        {"the tail cut", [&] {
             stepBack(50);
             Key(Qt::Key_N);  // cut from here to the end
             const int cut = int(View().ControlSet().Slider()->GetCursorTime() / kFrame);
             stepBack(15);
             return cut - 1;
         }},
        {"the tail kept after a collapsed cut", [&] {
             stepBack(30);
             Key(Qt::Key_N);
             for (int i = 0; i < 5; ++i)
                 Key(Qt::Key_Right, Qt::ControlModifier);
             Key(Qt::Key_M);
             stepBack(15);
             return 249;
         }},
    };
    int copy = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString source = out.filePath(QStringLiteral("end-%1.mp4").arg(++copy));
        ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source));
        ASSERT_TRUE(OpenThroughMenu(source));
        ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
        IQVLSliderCtrl* slider = View().ControlSet().Slider();
        // The frames are known once the fragment's end field names the last picture.
        auto* end = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_END_FIELD));
        ASSERT_TRUE(end);
        ASSERT_TRUE(QTest::qWaitFor([&] { return end->GetText() == QLatin1String("00:00:09;24"); }, 10000))
            << end->GetText().toStdString();
        Key(Qt::Key_End);
        ASSERT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 249; }, 5000)) << ShownFrame();
        const int last = row.mark();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShownFrame() >= 0 && ShownFrame() < last - 5; }, 5000)) << ShownFrame();

        QSignalSpy replaced(&Parts()->Session(), &CPreviewSession::playerReplaced);
        ClickPlay();
        ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->IsPlaying(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->IsPlaying(); }, 20000)) << "played to the end";
        // The kept fragments play in a player of their own; the whole source's comes back at
        // the end, and its picture is the one that stays.
        ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.size() == 2; }, 20000)) << replaced.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShownFrame() == last; }, 10000)) << ShownFrame() << " for " << last;
        QTest::qWait(300);  // nothing moves it on
        EXPECT_EQ(ShownFrame(), last);
        EXPECT_EQ(slider->GetSourcePlace(slider->GetCursorTime()).full, last * kFrame);

        // Play again: from the beginning, not one picture and stop.
        ClickPlay();
        EXPECT_TRUE(QTest::qWaitFor([] { return Parts()->IsPlaying() && ShownFrame() >= 0 && ShownFrame() < 25; }, 10000))
            << ShownFrame();
        QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->IsPlaying(); }, 5000));
        Parts()->Opening().CloseMediaFile();
    }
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
    EXPECT_TRUE(View().ControlSet().Get(IDC_PLAY_BUTTON)->isVisible()) << "Play is offered again";
    EXPECT_FALSE(Parts()->IsPlaying());
    EXPECT_TRUE(VideoShown());
}

// Ctrl+S while the preview comes back after a save runs once it is back: a second run writes
// the output again (its replace question answered Yes).
TEST_F(PlaybackEdges, ASavePressedDuringThePreviewsRebuildRunsOnceItIsBack)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_FALSE(OpenCopyWithACut(QStringLiteral("twice.mp4")).isEmpty());
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    saveAnswer = out.filePath(QStringLiteral("twice-out.mp4"));
    yesNoAnswer = IDYES;
    bool pressedWhileRebuilding = false;
    int runs = 0;
    std::string where;
    QObject scope;  // the run outlives the test: its connections here go with this
    PressSave();
    engine::CSaveRun* run = Parts()->Saving().SaveRun();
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

// A save waits for the preview to close the source: with its graph taking 2 s to stop, the
// engine starts only once the session says released, and a Cancel given while the preview still
// lets go ends the run there, leaving the output the user agreed to replace as it was. Either
// way the rebuilt preview's first picture, told by its renderer, is on screen when the run's end
// is told.
TEST_F(PlaybackEdges, TheEngineStartsOnlyOnceTheSlowReleaseHasClosedTheSource)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    struct Row {
        const char* name;
        bool cancel;
        int outcome;
    };
    for (const Row& row : {Row {"runs", false, kDone},
                           Row {"cancelled while releasing", true, int(engine::SaveRunResult::Outcome::Cancelled)}}) {
        SCOPED_TRACE(row.name);
        const QString stem = QString::fromLatin1(row.name).replace(u' ', u'-');
        ASSERT_FALSE(OpenCopyWithACut(stem + QStringLiteral(".mp4")).isEmpty());
        saveAnswer = out.filePath(stem + QStringLiteral("-out.mp4"));
        {
            QFile existing(saveAnswer);  // replaced only by a run that goes on
            ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
            existing.write("the user's own file");
        }
        yesNoAnswer = IDYES;
        auto slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(std::chrono::milliseconds(0), std::chrono::milliseconds(2000)));
        auto* player = const_cast<CMpegPlayerAdv*>(Parts()->Session().Player());
        ASSERT_EQ(player->Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
        // Paused as the graph it joined, so the graph's stop waits for it.
        ASSERT_EQ(slow->Pause(), S_OK);
        QWidget* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
        std::vector<std::string> order;
        bool stoppedWhenStarted = false, pictureWhenTold = false;
        int presented = 0, presentedWhenTold = 0;
        QObject scope;
        QObject::connect(&Parts()->Session(), &CPreviewSession::released, &scope, [&] { order.push_back("released"); });
        QObject::connect(Parts()->Saving().Engine(), &engine::CEngineConnection::started, &scope, [&] {
            order.push_back("engine started");
            stoppedWhenStarted = slow->StopsEnded() > 0;
        });
        // Counted from the release on: the graph the open built may show its first picture
        // late under load, after the save was pressed.
        QObject::connect(&CVideoPresentation::Instance(), &CVideoPresentation::firstFramePresented, &scope,
                         [&](QWidget* where) {
                             const bool released = std::find(order.begin(), order.end(), "released") != order.end();
                             presented += where == video && released ? 1 : 0;
                         });
        QObject::connect(&Parts()->Saving(), &CWorkspaceSaving::saveFinished, &scope, [&] {
            pictureWhenTold = VideoShown();
            presentedWhenTold = presented;
        });
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        PressSave();
        ASSERT_TRUE(Parts()->Saving().SaveRun() && Parts()->Saving().SaveRun()->IsRunning()) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(order.empty()) << order.front();
        if (row.cancel)
            Parts()->Saving().SaveRun()->Progress().CancelRun();
        ASSERT_EQ(WaitForSave(finished), row.outcome) << boxes.join(QLatin1Char('|')).toStdString();
        if (row.cancel) {
            EXPECT_EQ(order, std::vector<std::string> {"released"});
            QFile existing(saveAnswer);
            ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
            EXPECT_EQ(existing.readAll(), QByteArray("the user's own file"));
        } else {
            EXPECT_EQ(order, (std::vector<std::string> {"released", "engine started"}));
            EXPECT_TRUE(stoppedWhenStarted) << "the engine started before the preview's graph had stopped";
            EXPECT_GT(QFileInfo(saveAnswer).size(), 1000);
        }
        EXPECT_TRUE(pictureWhenTold) << "the run's end was told before the picture was back";
        EXPECT_EQ(presentedWhenTold, 1) << "the rebuilt renderer's first picture in the video window";
        Parts()->Opening().CloseMediaFile();
    }
}

// The boxes after a run come one after another from the window's own loop, each once the one
// before is answered (answered here from the box's loop, after the box was shown): the source
// went away while the engine was to read it, so the rebuild's failure and the run's come in that
// order, at the same depth of the event loop, never one inside another, and the run is over for
// the workspace only after the last.
TEST_F(PlaybackEdges, TheBoxesAfterARunComeInOrderEachAfterTheAnswerBeforeIt)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString source = OpenCopyWithACut(QStringLiteral("leaving.mp4"));
    ASSERT_FALSE(source.isEmpty());
    saveAnswer = out.filePath(QStringLiteral("leaving-out.mp4"));
    QObject scope;
    // The preview has closed the file: it goes before the engine opens it.
    QObject::connect(&Parts()->Session(), &CPreviewSession::released, &scope,
                     [&] { EXPECT_TRUE(QFile::rename(source, out.filePath(QStringLiteral("left.mp4")))); },
                     Qt::SingleShotConnection);
    std::vector<std::string> events;
    std::vector<int> levels;
    QStringList texts;
    int open = 0, openAtAnyBox = 0;
    SetModalDialogHook([&](CDialog* d) {
        auto* box = qobject_cast<CDlgSmallWnd*>(d);
        if (!box)
            return int(IDYES);
        events.push_back("box");
        texts << box->m_strMessageText;
        levels.push_back(QThread::currentThread()->loopLevel());
        openAtAnyBox = std::max(openAtAnyBox, open++);
        QTimer::singleShot(20, d, [d, &open, &events] {
            --open;
            events.push_back("answered");
            d->EndDialog(IDOK);
        });
        return kRunModalLoop;
    });
    QObject::connect(&Parts()->Saving(), &CWorkspaceSaving::saveFinished, &scope, [&] { events.push_back("save finished"); });
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    PressSave();
    ASSERT_EQ(WaitForSave(finished), int(engine::SaveRunResult::Outcome::Failed));
    EXPECT_EQ(events, (std::vector<std::string> {"box", "answered", "box", "answered", "save finished"}));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("cannot be shown again"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("HRESULT"))) << texts[1].toStdString();
    EXPECT_EQ(openAtAnyBox, 0) << "a box came up while another was open";
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0], levels[1]) << "the second box came from inside the first one's loop";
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

    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    saveAnswer = out.filePath(QStringLiteral("quiet.mp4"));
    PressSave();
    ASSERT_EQ(WaitForSave(finished), kDone) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GraphVolume(), set) << "after the rebuild";

    QSignalSpy replaced(&Parts()->Session(), &CPreviewSession::playerReplaced);
    ClickPlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.size() == 1; }, 10000));
    EXPECT_EQ(GraphVolume(), set) << "the kept fragments";
    QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.size() == 2; }, 10000));
    EXPECT_EQ(GraphVolume(), set) << "the whole source again";
}

// The rebuild after a save leaves the UI thread answering while the rebuilt graph takes 3 s to
// cue its picture: a 16 ms timer keeps firing through that part, and the picture comes back.
TEST_F(PlaybackEdges, TheRebuildAfterASaveLeavesTheUIThreadAnswering)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_FALSE(OpenCopyWithACut(QStringLiteral("answering.mp4")).isEmpty());
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    saveAnswer = out.filePath(QStringLiteral("answering-out.mp4"));
    auto slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(std::chrono::milliseconds(3000), std::chrono::milliseconds(0)));
    bool rebuilding = false, slowed = false;
    // The rebuilt graph gets the slow filter as its picture comes back into the window, before
    // it first pauses.
    struct ChildWatch : QObject {
        std::function<void()> added;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::ChildAdded && added)
                added();
            return false;
        }
    } watch;
    watch.added = [&] {
        auto* player = const_cast<CMpegPlayerAdv*>(Parts()->Session().Player());
        if (!rebuilding || slowed || !player || !player->Graph())
            return;
        slowed = true;
        EXPECT_EQ(player->Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
    };
    QWidget* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    ASSERT_NE(video, nullptr);
    video->installEventFilter(&watch);
    int ticks = 0;
    QTimer tick;
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (slow->Cueing())
            ++ticks;
    });
    tick.start();
    QObject scope;
    PressSave();
    engine::CSaveRun* run = Parts()->Saving().SaveRun();
    ASSERT_TRUE(run) << boxes.join(QLatin1Char('|')).toStdString();
    QObject::connect(run, &engine::CSaveRun::finished, &scope, [&] { rebuilding = true; });
    ASSERT_EQ(WaitForSave(finished), kDone) << boxes.join(QLatin1Char('|')).toStdString();
    // The cue has come and gone once the filter left the stopped state and is no longer cueing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowed && slow->State() != State_Stopped && !slow->Cueing(); }, 30000))
        << (slowed ? "the rebuilt graph did not cue" : "the rebuilt graph's picture came back without its window");
    video->removeEventFilter(&watch);
    EXPECT_GE(ticks, 10) << "the UI thread waited for the rebuilt graph";
    EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000));
}

// Leaving the kept fragments while their graph takes 3 s to stop (Pause, playing to the end,
// closing the file and opening another): their picture leaves the window and their sound goes
// silent at once, the UI thread keeps answering through the stop, and the next preview shows
// its picture.
TEST_F(PlaybackEdges, LeavingTheKeptFragmentsWhileTheirGraphStopsSlowlyLeavesTheUIThreadAnswering)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);  // 10 s; frames 25 to 60 cut
    enum class Leave { Pause, PlayToTheEnd, CloseAndOpenAnother };
    struct Case {
        const char* name;
        Leave leave;
    };
    for (const Case& c : {Case {"pause", Leave::Pause}, Case {"play to the end", Leave::PlayToTheEnd},
                          Case {"close and open another", Leave::CloseAndOpenAnother}}) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(OpenCopyWithACut(QString::fromLatin1(c.name).replace(u' ', u'-') + QStringLiteral(".mp4")).isEmpty());
        if (c.leave == Leave::PlayToTheEnd) {
            // Two seconds before the end.
            Key(Qt::Key_End);
            ASSERT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 249; }, 5000)) << ShownFrame();
            for (int i = 0; i < 50; ++i)
                Key(Qt::Key_Left, Qt::ControlModifier);
            ASSERT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 199; }, 5000)) << ShownFrame();
        }
        QSignalSpy replaced(&Parts()->Session(), &CPreviewSession::playerReplaced);
        auto slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(std::chrono::milliseconds(0), std::chrono::milliseconds(3000)));
        QObject scope;
        // The kept fragments' graph gets the slow filter before it first pauses.
        QObject::connect(&Parts()->Session(), &CPreviewSession::playerReplaced, &scope, [&] {
            auto* player = const_cast<CMpegPlayerAdv*>(Parts()->Session().Player());
            EXPECT_EQ(player->Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
        }, Qt::SingleShotConnection);
        ClickPlay();
        ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.size() == 1 && Parts()->Session().IsRunning(); }, 10000))
            << "the kept fragments play";
        auto* kept = const_cast<CMpegPlayerAdv*>(Parts()->Session().Player());
        ComPtr<IBasicAudio> keptSound;
        ASSERT_EQ(ComPtr<IGraphBuilder>(kept->Graph()).As(IID_IBasicAudio, keptSound), S_OK);
        CVideoRenderer* renderer = RendererOf(*kept);
        ASSERT_NE(renderer, nullptr);
        QPointer<CVideoWidget> keptPicture = renderer->Widget();
        ASSERT_TRUE(QTest::qWaitFor([&] { return keptPicture && keptPicture->isVisible(); }, 5000));

        TicksWhileStopping ticks(*slow.Get());
        switch (c.leave) {
        case Leave::Pause:
            QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
            break;
        case Leave::PlayToTheEnd:
            ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->IsPlaying(); }, 10000)) << "played to the end " << ShownFrame();
            break;
        case Leave::CloseAndOpenAnother:
            yesNoAnswer = IDNO;  // the cut is not kept in a project
            ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
            ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().IsOpen(); }, 5000)) << "the file closes";
            break;
        }
        if (c.leave != Leave::CloseAndOpenAnother) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.size() == 2; }, 10000)) << "the whole source comes back";
        }
        // Gone from the window and silent once let go, while the stop may still run.
        EXPECT_TRUE(!keptPicture || !keptPicture->isVisible()) << "the kept fragments' picture is still drawn";
        LONG volume = 0;
        EXPECT_EQ(keptSound->get_Volume(&volume), S_OK);
        EXPECT_EQ(volume, -10000) << "the kept fragments' sound plays on";
        if (c.leave == Leave::CloseAndOpenAnother) {
            ASSERT_FALSE(OpenCopyWithACut(QStringLiteral("next.mp4")).isEmpty()) << "the next file's picture";
        } else {
            EXPECT_TRUE(QTest::qWaitFor(VideoShown, 5000)) << "the whole source's picture";
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow->StopsEnded() > 0; }, 15000)) << "the kept fragments' graph stopped";
        EXPECT_GE(ticks.count, 10) << "the UI thread waited for the kept fragments' stop";
        EXPECT_TRUE(VideoShown());
        Parts()->Opening().CloseMediaFile();
    }
}

// Playing to the end of a source whose graph takes most of a second to stop, and pressing Stop
// or Play while it stops: the UI thread keeps answering through the stop, and the window ends
// as it would with a quick graph (the last picture after the end; the start's picture and
// cursor after Stop; playing from the start after Play).
TEST_F(PlaybackEdges, TheEndOfPlayAndStopLeaveTheUIThreadAnsweringWhileTheGraphStopsSlowly)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);  // 10 s, frames 0 to 249; nothing cut
    enum class Then { Nothing, Stop, Play };
    struct Case {
        const char* name;
        Then then;
    };
    int copy = 0;
    for (const Case& c : {Case {"nothing", Then::Nothing}, Case {"stop", Then::Stop}, Case {"play", Then::Play}}) {
        SCOPED_TRACE(c.name);
        const QString source = out.filePath(QStringLiteral("slow-end-%1.mp4").arg(++copy));
        ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source));
        ASSERT_TRUE(OpenThroughMenu(source));
        ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
        // The frames are known once the fragment's end field names the last picture.
        auto* end = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_END_FIELD));
        ASSERT_TRUE(end);
        ASSERT_TRUE(QTest::qWaitFor([&] { return end->GetText() == QLatin1String("00:00:09;24"); }, 10000))
            << end->GetText().toStdString();
        // Well inside the player's own bound on a command's wait (1 s), so a UI thread that waits
        // for the stop waits all of it, and a Play pressed during it is not refused by that bound
        // on a loaded machine (900 ms here failed once in five stress runs).
        auto slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(std::chrono::milliseconds(0), std::chrono::milliseconds(500)));
        auto* player = const_cast<CMpegPlayerAdv*>(Parts()->Session().Player());
        ASSERT_EQ(player->Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
        Key(Qt::Key_End);
        ASSERT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 249; }, 5000)) << ShownFrame();
        for (int i = 0; i < 25; ++i)
            Key(Qt::Key_Left, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 224; }, 5000)) << ShownFrame();

        ClickPlay();
        ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Session().IsRunning(); }, 5000));
        TicksWhileStopping ticks(*slow.Get());
        ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->IsPlaying(); }, 10000)) << "played to the end";
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow->Stopping(); }, 5000)) << "the end's stop runs";
        switch (c.then) {
        case Then::Nothing:
            break;
        case Then::Stop:
            QTest::mouseClick(View().ControlSet().Get(IDC_STOP_BUTTON), Qt::LeftButton);
            break;
        case Then::Play:
            ClickPlay();
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow->StopsEnded() > 0; }, 10000)) << "the graph stopped";
        EXPECT_GE(ticks.count, 10) << "the UI thread waited for the stop";

        IQVLSliderCtrl* slider = View().ControlSet().Slider();
        switch (c.then) {
        case Then::Nothing:
            EXPECT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 249; }, 5000)) << ShownFrame();
            EXPECT_GE(slider->GetCursorTime(), slider->GetTimelineLength() - 400000);
            EXPECT_FALSE(Parts()->IsPlaying());
            break;
        case Then::Stop:
            EXPECT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 0; }, 5000)) << ShownFrame();
            EXPECT_EQ(slider->GetCursorTime(), 0);
            EXPECT_FALSE(Parts()->IsPlaying());
            QTest::qWait(300);  // nothing moves it on
            EXPECT_EQ(ShownFrame(), 0);
            EXPECT_FALSE(Parts()->Session().IsRunning());
            break;
        case Then::Play:
            EXPECT_TRUE(QTest::qWaitFor([] { return Parts()->Session().IsRunning() && ShownFrame() >= 0 && ShownFrame() < 25; }, 10000))
                << ShownFrame();
            EXPECT_TRUE(Parts()->IsPlaying());
            break;
        }
        const bool playing = c.then == Then::Play;
        EXPECT_EQ(View().ControlSet().Get(IDC_PLAY_BUTTON)->isVisible(), !playing);
        EXPECT_EQ(View().ControlSet().Get(IDC_PAUSE_BUTTON)->isVisible(), playing);
        if (playing) {
            QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->IsPlaying(); }, 5000));
        }
        Parts()->Opening().CloseMediaFile();
    }
}

} // namespace
