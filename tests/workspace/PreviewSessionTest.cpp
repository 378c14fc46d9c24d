// The preview session's player changes as the UI thread meets them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "SlowToSettle.h"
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

} // namespace
