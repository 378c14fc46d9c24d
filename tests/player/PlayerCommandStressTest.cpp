// Random command sequences given on the UI thread to a player whose graph is slow to settle:
// after each sequence, once every command has been served and the graph has settled (waited
// for as an event), the published state is the one the last commands asked for and the picture
// shown is the frame asked for; no command made the UI thread wait for the player, and the UI
// thread kept answering while the graph stopped slowly.
//
// VANTOREL_STRESS_SEQUENCES sets the number of sequences (600: about a minute), VANTOREL_STRESS_SEED
// the seed (a new one each run, printed with any failure).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "SlowToSettle.h"

namespace {

constexpr REFERENCE_TIME kFrame = 400000;  // the fixture runs at 25 fps
constexpr int kLastTarget = 150;           // of 250 frames: a sequence that plays on ends far from the end
using State = DSUtils::CDSPlayer;

long EnvNumber(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// What the commands given so far asked for, as the user would expect to see it.
struct Asked {
    LONG state = State::StatePaused;
    int stream = 0;
    // The frame is known: sought to (not moved on by playing, nor the file's start, which lies
    // before the first picture's middle).
    bool known = false;
    int frame = 0;  // the frame shown while paused; the first one to come while running
};

// The filters of the graph still cueing, for a failure's message.
std::string Cueing(CMpegPlayerAdv& player)
{
    std::deque<DSUtils::CDSFilter> filters;
    player.GetFilters(filters);
    std::string out;
    for (DSUtils::CDSFilter& f : filters) {
        FILTER_STATE fs;
        if (f.Filter()->GetState(0, &fs) == VFW_S_STATE_INTERMEDIATE) {
            f.UpdateFilterInfo();
            out += " " + f.Name().toStdString();
        }
    }
    return out.empty() ? " none" : out;
}

class CommandStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_two_programs.ts"));
        SetUpMediaGraph();
        player.SetMediaFile(FixturePath(QStringLiteral("ts_two_programs.ts")), QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        ASSERT_EQ(player.VideoPinCount(), 2);
        // A pause cues for 15 ms and a stop takes 25 ms: longer than a frame of the UI.
        slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(std::chrono::milliseconds(15), std::chrono::milliseconds(25)));
        ASSERT_EQ(player.Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
        player.Pause(FALSE);
        ASSERT_TRUE(Drained());
        CVideoRenderer* r = RendererOf(player);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return r->RenderedCount() > 0; }, 5000));
        ASSERT_EQ(FrameNumberOfImage(r->LastFrame()), 0);
        // The first program's pictures start where the first one was shown; the second's 21.333
        // ms after its sound (the AAC encoder's delay).
        start[0] = r->LastRenderedTime();
        start[1] = 213330;
    }
    void TearDown() override
    {
        player.Stop(TRUE);
        Drained();
    }

    REFERENCE_TIME At(int stream, int frame) const { return start[stream] + frame * kFrame + kFrame / 2; }
    int FrameAt(int stream, REFERENCE_TIME t) const { return int((t - start[stream]) / kFrame); }

    // Every command asked has been served and the graph has settled after the last one: the
    // player's notice, looked for between the UI thread's events (its timers keep firing).
    bool Drained()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            if (player.WaitForSettled(player.LastAsked(), 2))
                return true;
        }
        return false;
    }

    CMpegPlayerAdv player;
    ComPtr<CSlowToSettle> slow;
    REFERENCE_TIME start[2] = {0, 0};
};

TEST_F(CommandStress, RandomSequencesOnASlowGraphShowWhatTheLastCommandAskedAndNeverHoldTheUIThread)
{
    const long sequences = EnvNumber("VANTOREL_STRESS_SEQUENCES", 600);
    const unsigned seed = unsigned(EnvNumber("VANTOREL_STRESS_SEED", long(std::random_device {}() & 0x7fffffff)));
    SCOPED_TRACE("seed " + std::to_string(seed) + " (VANTOREL_STRESS_SEED repeats the run)");
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TicksWhileStopping ticks(*slow.Get());
    Asked asked;
    int waitsInCommands = 0;
    int stopsSeen = 0;
    std::string previous;

    for (long n = 0; n < sequences; ++n) {
        std::ostringstream log;
        const int length = pick(1, 5);
        for (int i = 0; i < length; ++i) {
            // Playing on for long would reach the end of the file: a seek comes first then.
            const int kind = i == 0 && asked.state == State::StateRunning ? 2 : pick(0, 12);
            const int waitsBefore = player.OwnerThreadWaits();
            if (kind <= 1) {
                log << " play";
                player.Run(FALSE);
                asked.state = State::StateRunning;
                asked.frame = asked.known ? asked.frame : 0;
            } else if (kind <= 4) {
                const int f = pick(0, kLastTarget);
                const bool slider = kind == 4;
                log << (slider ? " slider " : " seek ") << f;
                if (slider)
                    player.SetPositionDirect(At(asked.stream, f), true, true);
                else
                    player.SetPosition(At(asked.stream, f), 0);
                asked.known = true;
                asked.frame = f;
                if (asked.state == State::StateStopped)
                    asked.state = State::StatePaused;  // a seek shows its picture
            } else if (kind <= 6) {
                // Clear of the file's start, where a step stops short at the first picture.
                const int k = pick(0, 1) || (asked.known && asked.frame < 3) ? pick(1, 3) : -pick(1, 3);
                log << " step " << k;
                player.StepFrames(k);
                if (asked.known && asked.state != State::StateRunning)
                    asked.frame += k;
                else
                    asked.known = false;
                if (asked.state == State::StateStopped)
                    asked.state = State::StatePaused;
            } else if (kind <= 9) {
                log << " pause";
                player.Pause(FALSE);
                if (asked.state == State::StateRunning)
                    asked.known = false;  // caught wherever playing had got to
                asked.state = State::StatePaused;
            } else if (kind <= 11) {
                log << " stop";
                player.Stop(FALSE);
                if (asked.state == State::StateRunning)
                    asked.known = false;
                asked.state = State::StateStopped;
            } else {
                const int f = pick(0, kLastTarget);
                log << " stream " << 1 - asked.stream << " at " << f;
                // As the workspace changes streams: stopped first, then shown where asked.
                player.Stop(FALSE);
                player.SelectVideoStream(asked.stream, 1 - asked.stream, false);
                asked.stream = 1 - asked.stream;
                player.SetPosition(At(asked.stream, f), 0);
                asked.known = true;
                asked.frame = f;
                asked.state = State::StatePaused;
            }
            waitsInCommands += player.OwnerThreadWaits() - waitsBefore;
            if (const int delay = pick(-4, 8); delay > 0)
                QTest::qWait(delay);
        }
        // The sequences before this one say where it began.
        const std::string what = previous + "sequence " + std::to_string(n) + ":" + log.str();
        previous = "sequence " + std::to_string(n) + ":" + log.str() + "; ";

        ASSERT_TRUE(Drained()) << what << ": the commands were not all served (served " << player.LastServed() << " of "
                               << player.LastAsked() << ", settled " << player.LastSettled() << "; cueing:" << Cueing(player) << ")";
        ASSERT_EQ(player.ReachedState(), asked.state) << what;
        ASSERT_EQ(player.ViewState().activeVideoStream, asked.stream) << what;
        CVideoRenderer* r = RendererOf(player);
        ASSERT_NE(r, nullptr) << what;
        DSUtils::CDSFilter behind;
        ASSERT_TRUE(SUCCEEDED(player.GetVideoRenderer(asked.stream, &behind)) && behind.Filter() == r) << what;
        if (asked.state == State::StatePaused) {
            const int wanted = asked.known ? asked.frame : FrameAt(asked.stream, player.GetPosition());
            // Caught while playing, the picture is the last one due at the position reached.
            const auto right = [&](int shown) { return shown == wanted || (!asked.known && shown == wanted - 1); };
            (void)QTest::qWaitFor([&] { return right(FrameNumberOfImage(r->LastFrame())); }, 5000);
            const int shown = FrameNumberOfImage(r->LastFrame());
            ASSERT_TRUE(right(shown)) << what << ": shows frame " << shown << ", asked " << wanted << " (position "
                                      << player.GetPosition() << ", frame " << FrameAt(asked.stream, player.GetPosition()) << ")";
        } else if (asked.state == State::StateRunning) {
            const LONG rendered = r->RenderedCount();
            const int from = asked.known ? asked.frame : 0;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return r->RenderedCount() > rendered + 1 && FrameNumberOfImage(r->LastFrame()) >= from;
            }, 5000)) << what << ": no picture from frame " << from << " on, shows " << FrameNumberOfImage(r->LastFrame())
                      << " (rendered " << r->RenderedCount() - rendered << ", position " << player.GetPosition() << ")";
            asked.known = false;
        } else {
            ++stopsSeen;
        }
        ASSERT_EQ(waitsInCommands, 0) << what << ": a command waited on the UI thread";
    }
    EXPECT_GT(stopsSeen, 0);
    EXPECT_GT(ticks.count, 0) << "the UI thread never answered while the graph stopped slowly";
}

} // namespace
