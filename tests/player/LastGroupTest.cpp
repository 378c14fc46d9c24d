// The last group of pictures of a file the demultiplexer seeks by bisection (a transport
// stream): a seek into it lands after its key frame, where nothing read on decodes. The player
// must still show the picture asked for, as it does everywhere else in the file.
#include <gtest/gtest.h>

#include <QTest>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "platform/dshow/BuiltinFilters.h"

namespace {

constexpr REFERENCE_TIME kFrame = 400000;  // the fixtures run at 25 fps, 250 frames, a key frame every 25

// The frame number a command brings up, or -1 when no picture came.
template <class Fn>
int FrameShownAfter(CMpegPlayerAdv& player, Fn command)
{
    CVideoRenderer* r = RendererOf(player);
    if (!r)
        return -1;
    const LONG before = r->RenderedCount();
    command();
    if (!QTest::qWaitFor([&] { return r->RenderedCount() != before; }, 5000))
        return -1;
    QTest::qWait(30);
    return FrameNumberOfImage(r->LastFrame());
}

class LastGroup : public ::testing::TestWithParam<const char*> {};

TEST_P(LastGroup, SeeksAndStepsIntoTheLastGroupShowTheirPictures)
{
    const QString name = QString::fromLatin1(GetParam());
    VANTOREL_REQUIRE_FIXTURE(name);
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    player.SetMediaFile(FixturePath(name), QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    ASSERT_EQ(FrameShownAfter(player, [&] { player.Pause(FALSE); }), 0);
    player.SetVideoLength(player.GetDuration());
    const REFERENCE_TIME start = RendererOf(player)->LastRenderedTime();
    const auto at = [&](int n) { return start + n * kFrame + kFrame / 2; };

    // End, then back through the group to its key frame, then the group before for contrast.
    for (int frame : {249, 245, 238, 230, 225, 224, 210}) {
        EXPECT_EQ(FrameShownAfter(player, [&] { player.SetPosition(at(frame), 0); }), frame) << "seek to " << frame;
    }
    EXPECT_EQ(FrameShownAfter(player, [&] { player.SetPosition(at(240), 0); }), 240);
    EXPECT_EQ(FrameShownAfter(player, [&] { player.StepFrames(-3); }), 237) << "a step back inside the last group";
    player.Stop(FALSE);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LastGroup,
                         ::testing::Values("ts_h264_aac.ts", "ts_h264_aac.m2ts", "ts_mpeg2_mp2.ts", "mp4_h264_2aac.mp4"),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param);
                             return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

} // namespace
