// The preview session's player changes as the UI thread meets them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "SlowToSettle.h"
#include "StopsOnlyWhenLetOut.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "platform/win/Wnd.h"
#include "workspace/PreviewSession.h"

namespace {

constexpr REFERENCE_TIME kFrame = 400000;  // the fixtures run at 25 fps

// A release that takes 3 s to stop its graph is under way when the user opens another file:
// the new file's picture shows while the old graph is still stopping, and a 16 ms timer on
// the UI thread keeps firing through that stop (a UI thread that waits for it sees none).
TEST(PreviewSession, AnotherFileOpensWhileAReleaseStillRuns)
{
    const QString first = QStringLiteral("mp4_h264_2aac.mp4"), second = QStringLiteral("mkv_h264_aac_srt.mkv");
    VANTOREL_REQUIRE_FIXTURE(first);
    VANTOREL_REQUIRE_FIXTURE(second);
    SetUpMediaGraph();
    CPreviewSession session([] { return false; });
    HRESULT opened = E_ABORT;
    QObject::connect(&session, &CPreviewSession::opened, [&](HRESULT hr) { opened = hr; });
    session.Open(FixturePath(first), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened != E_ABORT; }, 10000));
    ASSERT_EQ(opened, S_OK);
    auto slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(std::chrono::milliseconds(0), std::chrono::milliseconds(3000)));
    ASSERT_EQ(const_cast<CMpegPlayerAdv*>(session.Player())->Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
    session.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.Player()->ReachedState() == DSUtils::CDSPlayer::StatePaused; }, 5000));

    CWnd pane;
    pane.resize(320, 240);
    pane.show();
    TicksWhileStopping ticks(*slow.Get());
    const int stops = slow->StopsEnded();
    session.ReleaseForRun();
    ASSERT_TRUE(session.IsReleased());
    opened = E_ABORT;
    session.Open(FixturePath(second), -1);
    EXPECT_EQ(slow->StopsEnded(), stops) << "the open waited for the release";
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened != E_ABORT; }, 10000));
    ASSERT_EQ(opened, S_OK);
    session.AttachVideoWindow(OAHWND(pane.GetSafeHwnd()), 0);
    session.Start();
    CVideoRenderer* r = RendererOf(*session.Player());
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r->RenderedCount() > 0; }, 10000));
    // Numbers count from the first picture, which may lie after the file's start.
    session.Seek(r->LastRenderedTime() + 30 * kFrame + kFrame / 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrameNumberOfImage(pane.grab().toImage()) == 30; }, 10000))
        << "the new file's picture is not shown";
    // Shown before the old graph stopped, which goes without the UI thread.
    EXPECT_EQ(slow->StopsEnded(), stops) << "the new picture waited for the release";
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->StopsEnded() > stops; }, 10000));
    ticks.tick.stop();
    EXPECT_GE(ticks.count, 10) << "the UI thread waited for the release";
    EXPECT_EQ(FrameNumberOfImage(pane.grab().toImage()), 30);
}

// The session goes, as at the program's end, while its player's graph never returns from its
// stop: it waits no longer than a player's end may take and leaves that player behind, instead
// of waiting for it without end.
TEST(PreviewSession, GoingWhileItsGraphNeverStopsEndsWithinTheBound)
{
    const QString file = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(file);
    SetUpMediaGraph();
    auto session = std::make_unique<CPreviewSession>([] { return false; });
    HRESULT opened = E_ABORT;
    QObject::connect(session.get(), &CPreviewSession::opened, [&](HRESULT hr) { opened = hr; });
    session->Open(FixturePath(file), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened != E_ABORT; }, 10000));
    ASSERT_EQ(opened, S_OK);
    auto hang = ComPtr<CStopsOnlyWhenLetOut>::Attach(new CStopsOnlyWhenLetOut);
    ASSERT_EQ(const_cast<CMpegPlayerAdv*>(session->Player())->Graph()->AddFilter(hang.Get(), u"stops only when let out"), S_OK);
    session->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->Player()->ReachedState() == DSUtils::CDSPlayer::StatePaused; }, 5000));
    hang->StartWatchdog(std::chrono::seconds(30));

    session.reset();
    EXPECT_FALSE(hang->WatchdogFired()) << "the session waited for the stop that never returns";
    EXPECT_TRUE(hang->Stopping());
    hang->JoinWatchdog();
}

// The end of a run tells its steps (boxes) one after another from the event loop: none inside
// the call that ended the run, none inside another step, even while a step runs a loop of its
// own as a box does and more steps and a save are asked for from inside that loop. The run's
// end is over when done is told, and the save asked for meanwhile comes after it.
TEST(PreviewSession, TheStepsOfARunsEndAreToldOneAfterAnotherNeverNested)
{
    CPreviewSession session([] { return false; });
    std::vector<std::string> told;
    int depth = 0, deepest = 0;
    auto step = [&](std::string name, std::function<void()> inside = {}) {
        return [&, name, inside] {
            deepest = std::max(deepest, ++depth);
            told.push_back(name);
            if (inside) {
                // As a modal box: a loop of its own, answered from a timer.
                QEventLoop loop;
                QTimer::singleShot(0, &loop, inside);
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
                loop.exec();
            }
            --depth;
        };
    };
    session.EndRun([&] {
        told.push_back("tell");
        session.Tell(step("first box", [&] {
            session.Tell(step("told from inside the first box"));
            session.AfterRunEnd([&] { told.push_back("save asked meanwhile"); });
        }));
        session.Tell(step("second box"));
    }, [&] {
        told.push_back(session.IsRunEnding() ? "done, still ending" : "done");
    });
    EXPECT_TRUE(told.empty()) << "told inside the call that ended the run";
    EXPECT_TRUE(session.IsRunEnding());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 6; }, 5000)) << told.size();
    EXPECT_EQ(told, (std::vector<std::string> {"tell", "first box", "second box", "told from inside the first box", "done",
                                               "save asked meanwhile"}));
    EXPECT_EQ(deepest, 1) << "a step ran inside another";
    EXPECT_FALSE(session.IsRunEnding());
}

// After a run the rebuilt graph's first picture is on screen before the run's end is told: the
// renderer's event for the pane comes first, and the pane shows the picture when it is told.
TEST(PreviewSession, TheRunsEndIsToldOnceTheRebuiltPictureIsOnScreen)
{
    const QString file = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(file);
    SetUpMediaGraph();
    CPreviewSession session([] { return false; });
    HRESULT opened = E_ABORT;
    QObject::connect(&session, &CPreviewSession::opened, [&](HRESULT hr) { opened = hr; });
    session.Open(FixturePath(file), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened != E_ABORT; }, 10000));
    ASSERT_EQ(opened, S_OK);
    CWnd pane;
    pane.resize(320, 240);
    pane.show();
    session.AttachVideoWindow(OAHWND(pane.GetSafeHwnd()), 0);
    session.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FrameNumberOfImage(pane.grab().toImage()) >= 0; }, 10000));

    bool released = false;
    session.ReleaseForRun({}, [&] { released = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return released; }, 10000));
    int presentedInPane = 0, presentedWhenTold = -1, frameWhenTold = -1;
    QObject scope;
    QObject::connect(&CVideoPresentation::Instance(), &CVideoPresentation::firstFramePresented, &scope,
                     [&](QWidget* where) { presentedInPane += where == &pane ? 1 : 0; });
    session.EndRun([&] {
        presentedWhenTold = presentedInPane;
        frameWhenTold = FrameNumberOfImage(pane.grab().toImage());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.IsRunEnding(); }, 10000));
    EXPECT_EQ(presentedWhenTold, 1) << "told before the rebuilt renderer showed its picture";
    EXPECT_GE(frameWhenTold, 0) << "no picture in the pane when the run's end was told";
}

} // namespace
