// The player takes its commands in the order given: random sequences of play, pause, seek, step,
// stop and stream change, given from the UI thread with random gaps to a graph slow to cue and
// to stop, end on the picture the last command asked for, and the UI thread answers throughout.
// Seeded: a failure names the seed and the sequence, and VANTOREL_ORDER_SEED repeats it
// (VANTOREL_ORDER_SEQUENCES sets how many).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <string>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "SlowToSettle.h"

namespace {

constexpr REFERENCE_TIME kFrame = 400000;  // the fixtures run at 25 fps
constexpr int kSafeFrames = 200;           // the fixture has 250: steps stay clear of its end

enum class Kind { Play, Pause, Seek, Step, Stop, Stream };

struct Command {
    Kind kind;
    int value = 0;  // the frame of a seek, the frames of a step
    int gapMs = 0;  // the UI thread's pause before the command
};

std::string Describe(const std::vector<Command>& commands)
{
    std::ostringstream out;
    for (const Command& c : commands) {
        static const char* names[] = {"play", "pause", "seek", "step", "stop", "stream"};
        out << names[int(c.kind)];
        if (c.kind == Kind::Seek || c.kind == Kind::Step)
            out << ' ' << c.value;
        out << " +" << c.gapMs << "ms; ";
    }
    return out.str();
}

// A sequence of random commands, then what makes its picture certain: a pause if it plays, a
// seek, and perhaps a step; the frame and the state it must end in.
struct Sequence {
    std::vector<Command> commands;
    int frame = 0;
};

Sequence MakeSequence(std::mt19937& rng)
{
    Sequence s;
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Most commands follow each other at once, as a user's quick keys do; some wait a little.
    const auto gap = [&] { return pick(4) == 0 ? pick(12) : 0; };
    bool running = false;
    const int n = 1 + pick(4);
    for (int i = 0; i < n; ++i) {
        Command c {Kind(pick(6)), 0, gap()};
        if (c.kind == Kind::Seek)
            c.value = 20 + pick(kSafeFrames - 40);
        else if (c.kind == Kind::Step)
            c.value = pick(2) == 0 ? 1 + pick(3) : -1 - pick(3);
        else if (c.kind == Kind::Stream && pick(6) != 0)
            c.kind = Kind::Seek, c.value = 20 + pick(kSafeFrames - 40);  // stream changes are slow: fewer
        running = c.kind == Kind::Play || (running && c.kind != Kind::Pause && c.kind != Kind::Stop && c.kind != Kind::Stream);
        s.commands.push_back(c);
    }
    if (running || pick(3) == 0)
        s.commands.push_back({Kind::Pause, 0, gap()});
    s.frame = 20 + pick(kSafeFrames - 40);
    s.commands.push_back({Kind::Seek, s.frame, gap()});
    if (pick(2) == 0) {
        const int step = pick(2) == 0 ? 1 + pick(3) : -1 - pick(3);
        s.commands.push_back({Kind::Step, step, gap()});
        s.frame += step;
    }
    return s;
}

// Waits for pred on the UI thread's event loop, which the test's own timer wakes every few
// milliseconds; false when it did not come within ms.
template <class Pred>
bool WaitOnEvents(Pred pred, int ms)
{
    QDeadlineTimer deadline(ms);
    QEventLoop loop;
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

int FromEnvironment(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

TEST(PlayerCommandOrder, RandomSequencesOnASlowGraphEndOnThePictureTheLastCommandAsked)
{
    const QString file = QStringLiteral("ts_two_programs.ts");
    VANTOREL_REQUIRE_FIXTURE(file);
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    player.SetMediaFile(FixturePath(file), QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    ASSERT_EQ(player.VideoPinCount(), 2);
    // Each pause cues for a while and each stop takes its time, as a slow source's do.
    auto slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(std::chrono::milliseconds(10), std::chrono::milliseconds(20)));
    ASSERT_EQ(player.Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
    player.Pause(FALSE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RendererOf(player) && RendererOf(player)->RenderedCount() > 0; }, 10000));
    // Where frame 0 shows on the graph's time line (both programs start alike); half a frame in
    // keeps clear of rounding at frame edges.
    const REFERENCE_TIME start = RendererOf(player)->LastRenderedTime();
    const auto at = [&](int f) { return start + f * kFrame + kFrame / 2; };
    player.SetVideoLength(player.GetDuration());

    // The UI thread's timer: while the slow filter stops on the player thread, a UI thread that
    // waited for it would tick not once.
    TicksWhileStopping ticks(*slow.Get());
    ticks.tick.setTimerType(Qt::PreciseTimer);
    ticks.tick.setInterval(2);

    const int seed = FromEnvironment("VANTOREL_ORDER_SEED", 5813);
    std::mt19937 rng {uint32_t(seed)};
    int stream = 0, failures = 0;
    const int sequences = FromEnvironment("VANTOREL_ORDER_SEQUENCES", 1000);
    for (int i = 0; i < sequences && failures < 3; ++i) {
        const Sequence s = MakeSequence(rng);
        for (const Command& c : s.commands) {
            if (c.gapMs > 0)
                QTest::qWait(c.gapMs);
            switch (c.kind) {
            case Kind::Play:
                player.Run(FALSE);
                break;
            case Kind::Pause:
                player.Pause(FALSE);
                break;
            case Kind::Seek:
                player.SetPosition(at(c.value), 0);
                break;
            case Kind::Step:
                player.StepFrames(c.value);
                break;
            case Kind::Stop:
                player.Stop(FALSE);
                break;
            case Kind::Stream:
                player.Stop(FALSE);
                player.SelectVideoStream(stream, 1 - stream, false);
                stream = 1 - stream;
                break;
            }
        }
        // The queue drained, the graph settled in pause, and the picture is the one asked for.
        const uint64_t asked = player.AskedSequence();
        const bool drained = WaitOnEvents(
            [&] {
                return player.ServedSequence() >= asked && player.ReachedState() == DSUtils::CDSPlayer::StatePaused &&
                       player.GetGraphState(0) == DSUtils::CDSPlayer::StatePaused;
            },
            10000);
        int shown = -1;
        const bool landed = drained && WaitOnEvents(
                                           [&] {
                                               CVideoRenderer* r = RendererOf(player);
                                               shown = r ? FrameNumberOfImage(r->LastFrame()) : -1;
                                               return shown == s.frame;
                                           },
                                           5000);
        if (!landed) {
            // Which filter holds the graph in transition, if one does.
            std::deque<DSUtils::CDSFilter> filters;
            player.GetFilters(filters);
            std::string states;
            for (DSUtils::CDSFilter& f : filters) {
                FILTER_STATE state = State_Stopped;
                const HRESULT hr = f.Filter()->GetState(0, &state);
                f.UpdateFilterInfo();
                states += (hr == VFW_S_STATE_INTERMEDIATE ? " cueing " : " ") + f.Name().toStdString() + ';';
            }
            ++failures;
            ADD_FAILURE() << "seed " << seed << ", sequence " << i << ": " << Describe(s.commands) << "\n  drained "
                          << drained << " (served " << player.ServedSequence() << " of " << asked << ", state "
                          << player.ReachedState() << "), frame shown " << shown << " instead of " << s.frame << "\n  filters:" << states;
        }
    }
    ticks.tick.stop();
    EXPECT_GT(slow->StopsEnded(), sequences / 10) << "the sequences hardly stopped the graph";
    EXPECT_GE(ticks.count, slow->StopsEnded()) << "the UI thread waited for the graph's stops";
    player.Stop(FALSE);
}

} // namespace
