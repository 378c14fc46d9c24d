// The graph on the generated fixtures: everything decoded arrives, seeks land on their frame,
// the stop position ends the stream, states change and time out as they should, and broken
// files end in an error instead of a hang.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <thread>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "GraphHelpers.h"
#include "platform/com/ModuleConfig.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FfmpegDemux.h"

namespace {

struct OpenGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> splitter;
    std::vector<DecodeChain> chains;  // one per audio or video pin, in pin order
    std::vector<int> streamOfChain;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaEventEx> events;

    // The last video pin's chain; null without one.
    DecodeChain* Video()
    {
        DecodeChain* video = nullptr;
        for (DecodeChain& c : chains)
            if (c.type.majortype == MEDIATYPE_Video)
                video = &c;
        return video;
    }
};

// Source, demultiplexer and a decode chain on every audio and video pin; no clock. file: a
// fixture's name or a path.
::testing::AssertionResult Build(const QString& file, OpenGraph* o, const GUID& videoSubtype = GUID_NULL, bool clock = false)
{
    o->graph = NewGraph();
    HRESULT hr = S_OK;
    const QString path = QFileInfo(file).isAbsolute() ? file : FixturePath(file);
    o->splitter = AddSplitter(o->graph.Get(), path, CLSID_FfmpegDemux, &hr);
    if (!o->splitter)
        return ::testing::AssertionFailure() << "splitter: 0x" << std::hex << hr;
    int index = 0;
    for (const ComPtr<IPin>& pin : Pins(o->splitter.Get(), PINDIR_OUTPUT)) {
        const CMediaType mt = PinType(pin.Get());
        const int stream = index++;
        if (!(mt.majortype == MEDIATYPE_Video) && !(mt.majortype == MEDIATYPE_Audio))
            continue;
        DecodeChain c;
        hr = AddDecodeChain(o->graph.Get(), pin.Get(), &c, mt.majortype == MEDIATYPE_Video ? videoSubtype : GUID_NULL);
        if (FAILED(hr))
            return ::testing::AssertionFailure() << "chain on " << qPrintable(PinName(pin.Get())) << ": 0x" << std::hex << hr;
        o->chains.push_back(c);
        o->streamOfChain.push_back(stream);
    }
    o->graph.As(IID_IMediaControl, o->control);
    o->graph.As(IID_IMediaSeeking, o->seeking);
    o->graph.As(IID_IMediaEventEx, o->events);
    if (!clock) {
        ComPtr<IMediaFilter> mf;
        o->graph.As(IID_IMediaFilter, mf);
        mf->SetSyncSource(nullptr);
    }
    return ::testing::AssertionSuccess();
}

int64_t Delivered(const DecodeChain& c)
{
    if (c.type.majortype == MEDIATYPE_Audio) {
        const auto* wfx = c.type.FormatAs<WAVEFORMATEX>();
        return wfx && wfx->nBlockAlign ? c.counter->bytes / wfx->nBlockAlign : -1;
    }
    return c.counter->samples;
}

LONG RunToEnd(OpenGraph& o, LONG ms = 60000)
{
    if (FAILED(o.control->Run()))
        return -1;
    LONG code = 0;
    o.events->WaitForCompletion(ms, &code);
    return code;
}

// As fast as the filters go (no clock), to its end; the completion's code, the graph stopped.
LONG RunFreeToEnd(IGraphBuilder* g, LONG ms = 20000)
{
    ComPtr<IMediaFilter> mf;
    ComPtr<IMediaControl> mc;
    ComPtr<IMediaEventEx> ev;
    if (FAILED(g->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(mf.GetAddressOf())))
        || FAILED(g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(mc.GetAddressOf())))
        || FAILED(g->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(ev.GetAddressOf()))))
        return -1;
    mf->SetSyncSource(nullptr);
    if (FAILED(mc->Run()))
        return -1;
    LONG code = -1;
    if (ev->WaitForCompletion(ms, &code) != S_OK)
        code = -1;
    EXPECT_EQ(mc->Stop(), S_OK);
    return code;
}

// ---- Every frame and every audio sample of every container family ----
class DeliversEverything : public ::testing::TestWithParam<const char*> {};

TEST_P(DeliversEverything, FramesAndSamplesMatchFfprobe)
{
    const QString file = QString::fromLatin1(GetParam());
    VANTOREL_REQUIRE_FIXTURE(file);
    const std::vector<int64_t> expected = ProbeCounts(FixturePath(file));
    ASSERT_FALSE(expected.empty()) << "ffprobe gave nothing";
    OpenGraph o;
    ASSERT_TRUE(Build(file, &o));
    ASSERT_FALSE(o.chains.empty());
    EXPECT_EQ(RunToEnd(o), EC_COMPLETE);
    for (size_t i = 0; i < o.chains.size(); ++i) {
        const int stream = o.streamOfChain[i];
        ASSERT_LT(size_t(stream), expected.size());
        EXPECT_EQ(Delivered(o.chains[i]), expected[size_t(stream)]) << "stream " << stream;
    }
    EXPECT_EQ(o.control->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Containers, DeliversEverything,
                         ::testing::Values("avi_mpeg4_mp3.avi", "avi_mpeg4_bframes_mp3.avi", "asf_wmv2_wmav2.wmv",
                                           "mpeg1_system.mpg", "mpeg2_program.mpg", "ts_h264_aac.ts", "ts_mpeg2_mp2.ts",
                                           "ts_two_programs.ts", "video_mpeg2.m2v", "video_h264.h264", "audio_plain.mp3",
                                           "audio_id3.mp3", "audio.wav", "mkv_h264_aac_srt.mkv", "webm_vp8_vorbis.webm",
                                           "mp4_h264_2aac.mp4", "flv_sorenson_mp3.flv", "flv_h264_aac.flv", "avi_dv_pcm.avi",
                                           "video_hevc_open_gop.hevc"));

// ---- Seeking lands on the frame asked for ----
struct SeekCase {
    const char* file;
    int frame;
};

class SeekLandsOnFrame : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekLandsOnFrame, PausedSeekShowsTheFrame)
{
    const QString file = QString::fromLatin1(GetParam().file);
    VANTOREL_REQUIRE_FIXTURE(file);
    OpenGraph o;
    ASSERT_TRUE(Build(file, &o, MEDIASUBTYPE_RGB32));
    DecodeChain* video = o.Video();
    ASSERT_NE(video, nullptr);
    const auto* vih = video->type.FormatAs<VIDEOINFOHEADER>();
    ASSERT_NE(vih, nullptr);
    // Seek while stopped, then again while paused (a flush), and read the frame number each time.
    const int frames[2] = {GetParam().frame, GetParam().frame / 2 + 3};
    const REFERENCE_TIME offset = ProbeVideoOffset(FixturePath(file));
    for (int round = 0; round < 2; ++round) {
        LONGLONG pos = offset + LONGLONG(frames[round]) * 400000 + 1000;  // inside the frame, 25 fps
        // Emptied before the seek: a paused graph's seek may deliver its frame before the
        // seek returns, and emptied after, the frame would be lost.
        {
            std::lock_guard lk(video->counter->mutex);
            video->counter->first.clear();
        }
        video->counter->samples = 0;
        ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
        if (round == 0) {
            ASSERT_TRUE(SUCCEEDED(o.control->Pause()));
        }
        OAFilterState fs;
        ASSERT_EQ(o.control->GetState(10000, &fs), S_OK);
        EXPECT_EQ(fs, State_Paused);
        std::lock_guard lk(video->counter->mutex);
        EXPECT_EQ(FrameNumberOf(video->counter->first, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight), frames[round])
            << "round " << round;
    }
    EXPECT_EQ(o.control->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Containers, SeekLandsOnFrame,
                         ::testing::Values(SeekCase {"mp4_h264_2aac.mp4", 137}, SeekCase {"ts_h264_aac.ts", 163},
                                           SeekCase {"avi_mpeg4_bframes_mp3.avi", 101}, SeekCase {"mkv_h264_aac_srt.mkv", 212},
                                           SeekCase {"mpeg2_program.mpg", 88}, SeekCase {"asf_wmv2_wmav2.wmv", 60},
                                           SeekCase {"webm_vp8_vorbis.webm", 149}, SeekCase {"flv_h264_aac.flv", 77},
                                           SeekCase {"video_h264_open_gop.h264", 97}, SeekCase {"video_hevc_open_gop.hevc", 97}));

// ---- Frame steps after a paused seek show every picture in order ----
class StepAfterSeek : public ::testing::TestWithParam<const char*> {};

// The picture a seek lands on is drained out of the decoder early; pictures after it that the
// drain also gave (a P decoded before the B pictures shown ahead of it) must neither show
// first nor hide the B pictures.
TEST_P(StepAfterSeek, EveryFrameInOrderFromAnyPictureType)
{
    const QString file = QString::fromLatin1(GetParam());
    VANTOREL_REQUIRE_FIXTURE(file);
    OpenGraph o;
    ASSERT_TRUE(Build(file, &o, MEDIASUBTYPE_RGB32, true));
    DecodeChain* video = o.Video();
    ASSERT_NE(video, nullptr);
    const auto* vih = video->type.FormatAs<VIDEOINFOHEADER>();
    ASSERT_NE(vih, nullptr);
    {
        std::lock_guard lk(video->counter->mutex);
        video->counter->width = vih->bmiHeader.biWidth;
        video->counter->height = vih->bmiHeader.biHeight;
    }
    const REFERENCE_TIME offset = ProbeVideoOffset(FixturePath(file));
    auto positionOf = [&](int frame) { return LONGLONG(offset + LONGLONG(frame) * 400000 + 1000); };
    ASSERT_TRUE(SUCCEEDED(o.control->Pause()));
    // A key frame at 101, then P and B pictures in every order the encoder chose.
    for (int start = 101; start <= 110; ++start) {
        LONGLONG pos = positionOf(start);
        ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
        OAFilterState fs;
        ASSERT_EQ(o.control->GetState(10000, &fs), S_OK);
        {
            std::lock_guard lk(video->counter->mutex);
            video->counter->frames.clear();
        }
        std::vector<int> expected;
        for (int frame = start + 1; frame <= start + 4; ++frame) {
            pos = positionOf(frame);
            ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
            ASSERT_EQ(o.control->GetState(10000, &fs), S_OK);
            expected.push_back(frame);
        }
        std::vector<int> shown;
        {
            std::lock_guard lk(video->counter->mutex);
            for (const auto& f : video->counter->frames)
                shown.push_back(f.second);
        }
        EXPECT_EQ(shown, expected) << "stepping on from frame " << start;
    }
    EXPECT_EQ(o.control->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Containers, StepAfterSeek, ::testing::Values("mp4_h264_2aac.mp4", "mkv_h264_aac_srt.mkv", "ts_h264_aac.ts"));

// The cue of a paused seek comes from a decoder of its own; the frame threads of the main one
// go on from where they stand. Running from there, each picture after the cue comes once, in
// order: none of those the main decoder made before the cue again, none lost.
TEST_P(StepAfterSeek, RunningOnFromTheCueGivesEveryLaterFrameOnce)
{
    const QString file = QString::fromLatin1(GetParam());
    VANTOREL_REQUIRE_FIXTURE(file);
    OpenGraph o;
    ASSERT_TRUE(Build(file, &o, MEDIASUBTYPE_RGB32));
    DecodeChain* video = o.Video();
    ASSERT_NE(video, nullptr);
    const auto* vih = video->type.FormatAs<VIDEOINFOHEADER>();
    ASSERT_NE(vih, nullptr);
    {
        std::lock_guard lk(video->counter->mutex);
        video->counter->width = vih->bmiHeader.biWidth;
        video->counter->height = vih->bmiHeader.biHeight;
    }
    const REFERENCE_TIME offset = ProbeVideoOffset(FixturePath(file));
    ASSERT_TRUE(SUCCEEDED(o.control->Pause()));
    OAFilterState fs;
    ASSERT_EQ(o.control->GetState(10000, &fs), S_OK);
    {
        std::lock_guard lk(video->counter->mutex);
        video->counter->frames.clear();
    }
    for (const int start : {101, 103}) {  // on the key frame, and two pictures after it
        LONGLONG pos = offset + LONGLONG(start) * 400000 + 1000;
        LONGLONG stop = offset + LONGLONG(start + 12) * 400000 + 1000;
        ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning)));
        ASSERT_EQ(o.control->GetState(10000, &fs), S_OK);
        ASSERT_EQ(RunToEnd(o, 20000), EC_COMPLETE);
        std::vector<int> shown, expected;
        {
            std::lock_guard lk(video->counter->mutex);
            for (const auto& f : video->counter->frames)
                shown.push_back(f.second);
            video->counter->frames.clear();
        }
        for (int frame = start; frame <= start + 12; ++frame)
            expected.push_back(frame);
        EXPECT_EQ(shown, expected) << "from frame " << start;
        ASSERT_TRUE(SUCCEEDED(o.control->Pause()));
    }
    EXPECT_EQ(o.control->Stop(), S_OK);
}

TEST(GraphSeek, SeekWhileRunningRestartsAtTheFrameAndKeepsPlaying)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    OpenGraph o;
    ASSERT_TRUE(Build(QStringLiteral("mp4_h264_2aac.mp4"), &o, MEDIASUBTYPE_RGB32, true));
    DecodeChain* video = o.Video();
    ASSERT_NE(video, nullptr);
    {
        std::lock_guard lk(video->counter->mutex);
        video->counter->width = 320;
        video->counter->height = 240;
    }
    // Waits on frame arrival rather than on the clock: a loaded machine may deliver late.
    auto waitFor = [&](auto ready) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lk(video->counter->mutex);
                if (ready(video->counter->frames))
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    ASSERT_EQ(o.control->Run(), S_OK);
    waitFor([](const auto& f) { return f.size() >= 3; });
    LONGLONG pos = 200 * 400000 + 1000;
    ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
    OAFilterState fs;
    EXPECT_EQ(o.control->GetState(5000, &fs), S_OK);
    EXPECT_EQ(fs, State_Running);
    waitFor([](const auto& f) {
        for (size_t i = 1; i < f.size(); ++i)
            if (f[i].first < f[i - 1].first)
                return f.size() > i + 2;
        return false;
    });
    o.control->Stop();
    // Frames before the seek count up from 0; the new segment starts again near time 0 with
    // frame 200 and goes on from there.
    std::lock_guard lk(video->counter->mutex);
    const auto& f = video->counter->frames;
    size_t restart = 0;
    for (size_t i = 1; i < f.size(); ++i)
        if (f[i].first < f[i - 1].first) {
            restart = i;
            break;
        }
    ASSERT_GT(restart, 0u);
    EXPECT_LT(f[restart - 1].second, 100);
    EXPECT_EQ(f[restart].second, 200);
    ASSERT_GT(f.size(), restart + 2);
    EXPECT_EQ(f[restart + 1].second, 201);
}

// ---- The read-ahead of one stream waits only while the others have samples queued ----
// The sound lies three seconds behind the pictures in the file: the pictures are read on past
// their second of read-ahead until the sound arrives, so a pause completes and everything plays.
TEST(GraphReadAhead, SoundFarBehindThePicturesInTheFileStillCuesAndPlays)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    QTemporaryDir dir;
    const QString source = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString path = dir.filePath(QStringLiteral("late_sound.mkv"));
    CToolProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), source,
                                        QStringLiteral("-itsoffset"), QStringLiteral("3"), QStringLiteral("-i"), source,
                                        QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
                                        QStringLiteral("1:a:0"), QStringLiteral("-c"), QStringLiteral("copy"), path});
    ASSERT_TRUE(ff.waitForFinished(60000));
    ASSERT_EQ(ff.exitCode(), 0) << ff.readAllStandardError().constData();
    const std::vector<int64_t> expected = ProbeCounts(path);
    ASSERT_EQ(expected.size(), 2u);
    OpenGraph o;
    ASSERT_TRUE(Build(path, &o));
    ASSERT_EQ(o.chains.size(), 2u);
    ASSERT_TRUE(SUCCEEDED(o.control->Pause()));
    OAFilterState fs;
    EXPECT_EQ(o.control->GetState(10000, &fs), S_OK);
    EXPECT_EQ(fs, State_Paused);
    EXPECT_EQ(RunToEnd(o), EC_COMPLETE);
    for (size_t i = 0; i < o.chains.size(); ++i)
        EXPECT_EQ(Delivered(o.chains[i]), expected[size_t(o.streamOfChain[i])]) << "stream " << o.streamOfChain[i];
    EXPECT_EQ(o.control->Stop(), S_OK);
}

// ---- The stop position ends the stream with EC_COMPLETE ----
TEST(GraphStopPosition, EndsWithCompleteAfterTheLastFrameBeforeIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    OpenGraph o;
    ASSERT_TRUE(Build(QStringLiteral("mp4_h264_2aac.mp4"), &o));
    LONGLONG start = 40 * 400000, stop = 90 * 400000;  // frames 40..89
    ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning)));
    EXPECT_EQ(RunToEnd(o, 20000), EC_COMPLETE);
    for (const DecodeChain& c : o.chains) {
        if (c.type.majortype == MEDIATYPE_Video) {
            EXPECT_EQ(c.counter->samples, 50);
        }
    }
    LONGLONG cur = 0;
    o.seeking->GetCurrentPosition(&cur);
    EXPECT_EQ(cur, stop);
    // The complete event is in the queue for the player thread, once.
    LONG code = 0;
    LONG_PTR p1, p2;
    int completes = 0;
    while (o.events->GetEvent(&code, &p1, &p2, 0) == S_OK)
        completes += code == EC_COMPLETE;
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(o.control->Stop(), S_OK);
}

TEST(GraphStopPosition, CompletionOfAnEarlierRunDoesNotEndTheNextWait)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio.wav"));
    OpenGraph o;
    ASSERT_TRUE(Build(QStringLiteral("audio.wav"), &o, GUID_NULL, true));
    LONGLONG start = 0, stop = 2000000;  // 0.2 s with the clock
    ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning)));
    EXPECT_EQ(RunToEnd(o, 10000), EC_COMPLETE);
    ASSERT_EQ(o.control->Stop(), S_OK);
    // A new run from the start: its wait must not be satisfied by the old completion.
    ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
    ASSERT_EQ(o.control->Run(), S_OK);
    LONG code = 0;
    EXPECT_EQ(o.events->WaitForCompletion(0, &code), E_ABORT);
    EXPECT_EQ(o.events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    o.control->Stop();
}

// ---- States and time-outs ----
TEST(GraphStates, PauseStaysInTransitionUntilTheFirstSampleArrives)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    OpenGraph o;
    ASSERT_TRUE(Build(QStringLiteral("avi_mpeg4_mp3.avi"), &o, GUID_NULL, true));
    for (DecodeChain& c : o.chains)
        c.counter->sleepMs = 400;
    OAFilterState fs = -1;
    EXPECT_EQ(o.control->GetState(0, &fs), S_OK);
    EXPECT_EQ(fs, State_Stopped);
    ASSERT_TRUE(SUCCEEDED(o.control->Pause()));
    EXPECT_EQ(o.control->GetState(0, &fs), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(fs, State_Paused);
    EXPECT_EQ(o.control->GetState(5000, &fs), S_OK);
    for (DecodeChain& c : o.chains)
        c.counter->sleepMs = 0;
    ASSERT_EQ(o.control->Run(), S_OK);
    EXPECT_EQ(o.control->GetState(1000, &fs), S_OK);
    EXPECT_EQ(fs, State_Running);
    // Running with the clock: after 300 ms about that much is played, not the whole file.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    LONGLONG pos = 0;
    o.seeking->GetCurrentPosition(&pos);
    EXPECT_GT(pos, 1000000);
    EXPECT_LT(pos, 30000000);
    ASSERT_EQ(o.control->Pause(), S_OK);
    LONGLONG paused1 = 0, paused2 = 0;
    o.seeking->GetCurrentPosition(&paused1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    o.seeking->GetCurrentPosition(&paused2);
    EXPECT_EQ(paused1, paused2);
    EXPECT_EQ(o.control->Stop(), S_OK);
    EXPECT_EQ(o.control->GetState(0, &fs), S_OK);
    EXPECT_EQ(fs, State_Stopped);
    LONG code = 0;
    EXPECT_EQ(o.events->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
}

// Fault: the clock starts a moment after Run, so a position read or a pause within that moment
// went back before where the run began: a step taken then showed one frame while the position
// named the frame before it.
TEST(GraphStates, APauseRightAfterRunKeepsThePositionWhereTheRunBegan)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    OpenGraph o;
    ASSERT_TRUE(Build(QStringLiteral("avi_mpeg4_mp3.avi"), &o, GUID_NULL, true));
    ASSERT_TRUE(SUCCEEDED(o.control->Pause()));
    OAFilterState fs = -1;
    ASSERT_EQ(o.control->GetState(5000, &fs), S_OK);
    LONGLONG at = 20000000;
    ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
    ASSERT_EQ(o.control->GetState(5000, &fs), S_OK);
    // Played a little: the stream time of the paused graph is past the seek's start.
    ASSERT_EQ(o.control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(o.control->Pause(), S_OK);
    LONGLONG before = 0;
    o.seeking->GetCurrentPosition(&before);
    ASSERT_GT(before, at);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(o.control->Run(), S_OK);
        LONGLONG running = 0, paused = 0;
        o.seeking->GetCurrentPosition(&running);
        ASSERT_EQ(o.control->Pause(), S_OK);
        o.seeking->GetCurrentPosition(&paused);
        EXPECT_GE(running, before) << "run " << i;
        EXPECT_GE(paused, running) << "run " << i;
        before = paused;
    }
    EXPECT_EQ(o.control->Stop(), S_OK);
}

TEST(GraphStates, StopWhileSamplesAreHeldReturnsPromptly)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    OpenGraph o;
    ASSERT_TRUE(Build(QStringLiteral("mkv_h264_aac_srt.mkv"), &o, GUID_NULL, true));
    // Paused renderers hold their cue samples and the queues fill behind them.
    ASSERT_TRUE(SUCCEEDED(o.control->Pause()));
    OAFilterState fs;
    ASSERT_EQ(o.control->GetState(5000, &fs), S_OK);
    ASSERT_EQ(o.control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(o.control->Stop(), S_OK);
    EXPECT_EQ(o.control->GetState(0, &fs), S_OK);
    EXPECT_EQ(fs, State_Stopped);
    // And it starts again from where it was.
    EXPECT_TRUE(SUCCEEDED(o.control->Pause()));
    EXPECT_EQ(o.control->GetState(5000, &fs), S_OK);
    o.control->Stop();
}

// ---- Broken input ----
TEST(GraphBrokenInput, GarbageIsRefusedAtOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("garbage.avi"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray junk(64 * 1024, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919 + 13) & 0xFF);
    f.write(junk);
    f.close();
    ComPtr<IGraphBuilder> g = NewGraph();
    HRESULT hr = S_OK;
    EXPECT_FALSE(AddSplitter(g.Get(), path, CLSID_FfmpegDemux, &hr));
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(AddSplitter(NewGraph().Get(), dir.filePath(QStringLiteral("missing.avi")), CLSID_FfmpegDemux, &hr));
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(FAILED(g->RenderFile(ToU16(path).c_str(), nullptr)));
}

// Subtitles that end seconds before the pictures, taken alone: the read reaches the file's end
// long after their last cue, and that makes no cut-off file of it (the player said "Playing
// stopped: the file cannot be read any more").
TEST(GraphBrokenInput, SubtitlesEndingEarlyTakenAloneAreNoCutOffFile)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    ComPtr<IGraphBuilder> g = NewGraph();
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> split = AddSplitter(g.Get(), FixturePath(QStringLiteral("mp4_h264_mov_text.mp4")), CLSID_FfmpegDemux, &hr);
    ASSERT_TRUE(split) << std::hex << hr;
    ComPtr<IPin> text;
    for (const ComPtr<IPin>& pin : Pins(split.Get(), PINDIR_OUTPUT))
        if (PinType(pin.Get()).majortype != MEDIATYPE_Video && PinType(pin.Get()).majortype != MEDIATYPE_Audio)
            text = pin;
    ASSERT_TRUE(text);
    ComPtr<IBaseFilter> grabber, sink;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(grabber.GetAddressOf())), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(sink.GetAddressOf())), S_OK);
    g->AddFilter(grabber.Get(), u"Grabber");
    g->AddFilter(sink.Get(), u"Null");
    ASSERT_EQ(g->ConnectDirect(text.Get(), Pins(grabber.Get(), PINDIR_INPUT)[0].Get(), nullptr), S_OK);
    ASSERT_EQ(g->ConnectDirect(Pins(grabber.Get(), PINDIR_OUTPUT)[0].Get(), Pins(sink.Get(), PINDIR_INPUT)[0].Get(), nullptr), S_OK);
    EXPECT_EQ(RunFreeToEnd(g.Get()), EC_COMPLETE);
}

// A cut-off file: the demultiplexer measures only what its data holds, tells the length the
// file states, and plays to the end of that data without an error and without hanging.
TEST(GraphBrokenInput, TruncatedFileEndsWhereItsDataDoesAndStopsCleanly)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    QTemporaryDir dir;
    // The index first, then cut the media data short: the index promises samples that are gone.
    const QString full = dir.filePath(QStringLiteral("faststart.mp4"));
    CToolProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                        FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), QStringLiteral("-c"),
                                        QStringLiteral("copy"), QStringLiteral("-map"), QStringLiteral("0"),
                                        QStringLiteral("-movflags"), QStringLiteral("+faststart"), full});
    ASSERT_TRUE(ff.waitForFinished(60000));
    QFile in(full);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.mp4"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 2));
    out.close();

    ComPtr<IGraphBuilder> g = NewGraph();
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> split = AddSplitter(g.Get(), cut, CLSID_FfmpegDemux, &hr);
    ASSERT_TRUE(split) << std::hex << hr;
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(split.As(IID_IMediaSeeking, seeking), S_OK);
    LONGLONG readable = 0;
    ASSERT_EQ(seeking->GetDuration(&readable), S_OK);
    EXPECT_GT(readable, 20000000);
    EXPECT_LT(readable, 80000000);
    ComPtr<IModuleConfig> config;
    ASSERT_EQ(Pins(split.Get(), PINDIR_OUTPUT).front().As(IID_IModuleConfig, config), S_OK);
    VARIANT stated {};
    ASSERT_EQ(config->GetValue(&MDP_StatedDuration, &stated), S_OK);
    EXPECT_EQ(stated.llVal, 100000000);
    std::vector<DecodeChain> chains;
    for (const ComPtr<IPin>& pin : Pins(split.Get(), PINDIR_OUTPUT)) {
        DecodeChain c;
        ASSERT_TRUE(SUCCEEDED(AddDecodeChain(g.Get(), pin.Get(), &c)));
        chains.push_back(c);
    }
    EXPECT_EQ(RunFreeToEnd(g.Get()), EC_COMPLETE);
    int frames = 0;
    for (const DecodeChain& c : chains) {
        if (c.type.majortype == MEDIATYPE_Video)
            frames = c.counter->samples;
    }
    // Every picture of the readable part arrives (25 a second).
    EXPECT_NEAR(frames, readable * 25 / 10000000, 3);
}

} // namespace
