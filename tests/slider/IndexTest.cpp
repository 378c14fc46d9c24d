// The control's own index of a source: key frames and frame times against ffprobe's packets,
// answered through its parameter object, and dropped with the file or stream it was made of.
#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>

#include "EventWait.h"
#include "Fixtures.h"
#include "ToolProcess.h"
#include "components/slider/SliderControl.h"
#include "components/slider/SourceIndex.h"

using namespace slider;

namespace {
// Compares the slider's frame index with what ffprobe reports for the same fixtures.
// ProbeVideoPackets runs the tool and gives sorted times in 100-ns units; ExpectSameTimes holds
// them against an index built directly by BuildSourceIndex, or against answers the control gives
// through its IModuleConfig. The ControlIndex fixture opens a file and waits for background work
// to end, because the control fills its index asynchronously and a question asked earlier would
// find nothing. Later tests switch the positioning mode, the file and the video stream to see that
// answers follow.
constexpr int64_t S = 10000000;

struct ProbePackets {
    std::vector<int64_t> frames, keys;  // 100-ns units from the file's start
};

// ffprobe's packets of the first video stream; presentation times where the container has
// them, decode times otherwise.
ProbePackets ProbeVideoPackets(const QString& path, int stream = 0)
{
    ProbePackets out;
    CToolProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:%1").arg(stream), QStringLiteral("-show_entries"),
                 QStringLiteral("packet=pts_time,dts_time,flags:format=start_time"), QStringLiteral("-of"),
                 QStringLiteral("csv"), path});
    // A missing or slow ffprobe gives empty lists.
    if (!probe.waitForFinished(30000))
        return out;
    // Seconds are kept until the whole output is read, so the start time applies to all packets
    // wherever the format line stands.
    double start = 0;
    std::vector<std::pair<double, bool>> packets;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = line.trimmed().split(QLatin1Char(','));
        if (f.value(0) == QLatin1String("format")) {
            start = f.value(1).toDouble();
        } else if (f.value(0) == QLatin1String("packet") && f.size() >= 4) {
            bool ok = false;
            // ffprobe prints N/A for an absent time, which fails to convert; the decode time is
            // then tried, and a packet with neither is dropped.
            double t = f[1].toDouble(&ok);
            if (!ok)
                t = f[2].toDouble(&ok);
            if (ok)
                packets.emplace_back(t, f[3].contains(QLatin1Char('K')));
        }
    }
    for (const auto& [t, key] : packets) {
        // With a start of 1.4 s, a packet at 1.44 s becomes 400000. Rounding matters, since the
        // difference may come out a hair under 0.04 and truncation would give 399999.
        const int64_t rt = std::llround((t - start) * 1e7);
        out.frames.push_back(rt);
        if (key)
            out.keys.push_back(rt);
    }
    // Packets come in decode order, so with B-frames the presentation times jump back and forth.
    // Sorting also has to precede unique, which drops neighbouring equals only.
    std::sort(out.frames.begin(), out.frames.end());
    std::sort(out.keys.begin(), out.keys.end());
    out.frames.erase(std::unique(out.frames.begin(), out.frames.end()), out.frames.end());
    return out;
}

// Times compare to ffprobe's printed microseconds.
void ExpectSameTimes(const std::vector<int64_t>& ours, const std::vector<int64_t>& theirs, const char* what)
{
    // A fatal assertion in a helper leaves the helper only; the calling test goes on to its next
    // line. The sizes are checked first so that the loop can index both lists.
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    // 20 units are 2 microseconds, which leaves room for ffprobe's rounding to 1 microsecond (10
    // units) on both the packet and the start time.
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(double(ours[i]), double(theirs[i]), 20.0) << what << " #" << i;
}

class IndexAgainstProbe : public ::testing::TestWithParam<const char*> {};
TEST_P(IndexAgainstProbe, KeyFramesAndFrameTimesMatchThePackets)
{
    VANTOREL_REQUIRE_FIXTURE(GetParam());
    const QString path = FixturePath(GetParam());
    std::atomic<bool> cancel {false};
    QString why;
    auto index = BuildSourceIndex(path, 0, cancel, &why);
    ASSERT_TRUE(index) << qPrintable(why);
    const ProbePackets probe = ProbeVideoPackets(path);
    ASSERT_FALSE(probe.frames.empty());
    ExpectSameTimes(index->keys, probe.keys, "key frames");
    ExpectSameTimes(index->frames, probe.frames, "frames");
}
INSTANTIATE_TEST_SUITE_P(Fixtures, IndexAgainstProbe,
                         ::testing::Values("ts_h264_aac.ts", "mp4_h264_2aac.mp4", "mkv_h264_aac_srt.mkv",
                                           "mpeg2_program.mpg", "avi_mpeg4_bframes_mp3.avi", "webm_vp8_vorbis.webm"));

// Three ways to get no index: a path that does not exist, a file without video, and a cancel flag
// already set. The first two must also fill in the reason. The last uses a fixture that the suite
// above indexes successfully, so the flag is what stops it.
TEST(Index, CancelAndBadFilesGiveNoIndexAndSayWhy)
{
    std::atomic<bool> cancel {false};
    QString why;
    EXPECT_FALSE(BuildSourceIndex(QStringLiteral("/nonexistent/file.ts"), 0, cancel, &why));
    EXPECT_TRUE(why.contains(QLatin1String("/nonexistent/file.ts"))) << qPrintable(why);
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    why.clear();
    EXPECT_FALSE(BuildSourceIndex(FixturePath("audio.wav"), 0, cancel, &why));
    EXPECT_FALSE(why.isEmpty());
    VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
    cancel = true;
    EXPECT_FALSE(BuildSourceIndex(FixturePath("ts_h264_aac.ts"), 0, cancel, &why));
}

// ---- The parameter object of a control with a source ----

class ControlIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
        ctrl = ComPtr<CQVLSliderCtrl>::Attach(new CQVLSliderCtrl());
        // No test here reads the waveform, so its work is left out of the wait in Open.
        ctrl->SetWaveformShown(FALSE);
        Open("ts_h264_aac.ts");
    }
    // Points the control at a fixture and pumps events until its background work is over, so that
    // a test may ask at once. Work still running after 20 s fails the assertion.
    void Open(const char* fixture, int32_t stream = 0)
    {
        tagSLIDERSOURCEINFO info;
        info.sourceName = FixturePath(fixture);
        info.videoStream = stream;
        ctrl->Reset(&info);
        ctrl->SetDuration(10 * S);
        ASSERT_TRUE(WaitForEvents([&] { return !ctrl->HasBackgroundWork(); }, 20000));
    }
    ComPtr<IModuleConfig> Config() { return ComPtr<IModuleConfig>::Attach(ctrl->GetModuleConfig()); }
    // t goes in as the question and is overwritten on success alone, so a failed call leaves the
    // caller's time as it was.
    static HRESULT Ask(IModuleConfig* config, const GUID& what, int64_t& t)
    {
        CVariant v = CVariant::FromI8(t);
        const HRESULT hr = config->GetValue(&what, &v);
        if (SUCCEEDED(hr))
            t = v.llVal;
        return hr;
    }
    // The request lives on this stack frame and is passed by address, so the answer is copied out
    // before returning. Unlike Ask, this overwrites out on failure too.
    static HRESULT FrameTimes(IModuleConfig* config, int64_t from, int64_t to, std::vector<int64_t>& out)
    {
        tagFRAMETIMESREQUEST request;
        request.start = from;
        request.end = to;
        CVariant v = CVariant::FromPointer(&request);
        const HRESULT hr = config->GetValue(&SLP_FrameTimes, &v);
        out = request.times;
        return hr;
    }
    ComPtr<CQVLSliderCtrl> ctrl;
};

TEST_F(ControlIndex, KeyFrameQuestionsFollowThePositioningSwitch)
{
    const ProbePackets probe = ProbeVideoPackets(FixturePath("ts_h264_aac.ts"));
    // k1 and k2 are the second and third key frames, so three are needed.
    ASSERT_GE(probe.keys.size(), 3u);
    ComPtr<IModuleConfig> config = Config();
    CVariant on(LONG(1));
    ASSERT_EQ(config->SetValue(&SLP_KeyFramePositioning, &on), S_OK);
    struct Row {
        GUID what;
        int64_t in;
        int64_t out;
    };
    const int64_t k1 = probe.keys[1], k2 = probe.keys[2];
    // Next and previous are strict: asked exactly at k1, next gives k2, and asked at k2, previous
    // gives k1. The marker question is inclusive: k2 gives k2 itself, while one unit earlier falls
    // back to k1.
    for (const Row& r : {Row {SLP_NextKeyFrame, k1, k2}, Row {SLP_NextKeyFrame, k1 - 1, k1},
                         Row {SLP_PreviousKeyFrame, k2, k1}, Row {SLP_PreviousKeyFrame, k2 + 1, k2},
                         Row {SLP_MarkerKeyFrame, k2 - 1, k1}, Row {SLP_MarkerKeyFrame, k2, k2}}) {
        int64_t t = r.in;
        EXPECT_EQ(Ask(config.Get(), r.what, t), S_OK);
        EXPECT_NEAR(double(t), double(r.out), 20.0) << r.in;
    }
    // Past the last key frame there is no next one, and the time is left alone.
    int64_t t = probe.keys.back() + 1;
    EXPECT_EQ(Ask(config.Get(), SLP_NextKeyFrame, t), E_FAIL);
    EXPECT_EQ(t, probe.keys.back() + 1);
    // Off, the same questions step by frames.
    CVariant off(LONG(0));
    config->SetValue(&SLP_KeyFramePositioning, &off);
    // Frame 10 has to lead to frame 11, whether or not that one is a key frame.
    t = probe.frames[10];
    EXPECT_EQ(Ask(config.Get(), SLP_NextKeyFrame, t), S_OK);
    EXPECT_NEAR(double(t), double(probe.frames[11]), 20.0);
}

TEST_F(ControlIndex, FrameTimesOfASecondAreThePacketTimes)
{
    const ProbePackets probe = ProbeVideoPackets(FixturePath("ts_h264_aac.ts"));
    ComPtr<IModuleConfig> config = Config();
    // Each range is half-open, so a frame at exactly 1 s counts for second 1 and not for second 0.
    // The probe's list is filtered by the same rule.
    for (int64_t second : {0LL, 1LL, 4LL, 9LL}) {
        std::vector<int64_t> ours;
        ASSERT_EQ(FrameTimes(config.Get(), second * S, (second + 1) * S, ours), S_OK);
        std::vector<int64_t> theirs;
        for (int64_t t : probe.frames)
            if (t >= second * S && t < (second + 1) * S)
                theirs.push_back(t);
        ExpectSameTimes(ours, theirs, "frames of a second");
        // Guards against both lists being short in the same way: the fixture has 25 frames in each
        // second asked for.
        EXPECT_EQ(ours.size(), 25u) << second;
    }
    // A frame starting exactly at the range end is not in the range.
    std::vector<int64_t> ours;
    // From frame 0 up to frame 3 gives frames 0, 1 and 2.
    FrameTimes(config.Get(), probe.frames[0], probe.frames[3], ours);
    EXPECT_EQ(ours.size(), 3u);
    // A plain number in place of a request pointer has to be refused by its variant type.
    CVariant notARequest = CVariant::FromI8(0);
    EXPECT_EQ(config->GetValue(&SLP_FrameTimes, &notARequest), E_INVALIDARG);
}

TEST_F(ControlIndex, ANewFileOrStreamLeavesNoAnswerOfTheOldOne)
{
    std::vector<int64_t> times;
    ASSERT_EQ(FrameTimes(Config().Get(), 0, S, times), S_OK);
    ASSERT_FALSE(times.empty());
    // A file without video: nothing of the previous file is answered any more.
    Open("audio.wav");
    EXPECT_EQ(FrameTimes(Config().Get(), 0, S, times), E_FAIL);
    // The second video stream of a file with two programs is indexed for itself.
    VANTOREL_REQUIRE_FIXTURE("ts_two_programs.ts");
    Open("ts_two_programs.ts");
    ASSERT_EQ(FrameTimes(Config().Get(), 0, S, times), S_OK);
    // Streams count from zero, so this is the second one. The switch starts a new index, and the
    // wait is repeated before looking at it.
    ctrl->SetVideoStream(1);
    ASSERT_TRUE(WaitForEvents([&] { return !ctrl->HasBackgroundWork(); }, 20000));
    // Checked fatally because the next lines dereference the index.
    ASSERT_TRUE(ctrl->Index());
    EXPECT_EQ(ctrl->Index()->videoStream, 1);
    const ProbePackets second = ProbeVideoPackets(FixturePath("ts_two_programs.ts"), 1);
    ExpectSameTimes(ctrl->Index()->frames, second.frames, "second stream");
}

TEST_F(ControlIndex, NoParameterAnswerBeforeTheIndexIsIn)
{
    // Resetting without a source discards the file SetUp opened, so the question meets a control
    // with no index.
    ctrl->Reset(nullptr);
    ComPtr<IModuleConfig> config = Config();
    int64_t t = 5 * S;
    EXPECT_EQ(Ask(config.Get(), SLP_NextKeyFrame, t), E_FAIL);
    EXPECT_EQ(t, 5 * S);
}

} // namespace
