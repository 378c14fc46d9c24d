// Playback control of the preview player over the fixtures: every command lands on the frame
// the user asked for (read from the pixels), the positioning thread follows the latest request,
// the reports reach the view on its own thread, the graph is released and rebuilt around an
// engine run, and the video window's rectangles follow zoom and pan.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "SlowToSettle.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/win/Wnd.h"
#include "player/PositioningThread.h"
#include "components/editengine/MediaIndex.h"
#include "platform/com/BStr.h"
#include "platform/com/ModuleConfig.h"

namespace {

constexpr REFERENCE_TIME kFrame = 400000;  // the fixtures run at 25 fps

REFERENCE_TIME AtFrame(int n)
{
    return n * kFrame;
}

// Runs a command and returns the number of the frame it brought up, or -1 when none came.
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

// Records what the player reports, and on which thread.
struct RecordingCallback final : IMpegPlayerAdvCB {
    void OnPlayerEvent(int event) override
    {
        events.push_back(event);
        offThread |= QThread::currentThread() != qApp->thread();
    }
    void OnMapPosition(REFERENCE_TIME t) override
    {
        positions.push_back(t);
        offThread |= QThread::currentThread() != qApp->thread();
    }
    std::vector<int> events;
    std::vector<REFERENCE_TIME> positions;
    bool offThread = false;
};

// A paused player over one fixture, showing frame 0.
class PausedPlayer {
public:
    explicit PausedPlayer(const QString& file, bool mpegIndexing = false)
    {
        SetUpMediaGraph();
        player.ViewState().mpegIndexing = mpegIndexing;
        player.SetMediaFile(file, QString(), nullptr);
        player.SetCallback(&callback);
        created = player.CreateGraph();
        if (SUCCEEDED(created))
            first = FrameShownAfter(player, [&] { player.Pause(FALSE); });
    }
    ~PausedPlayer() { player.Stop(FALSE); }
    CMpegPlayerAdv player;
    RecordingCallback callback;
    HRESULT created = E_FAIL;
    int first = -1;
};

// ---- Every container ----
class PlaybackControl : public ::testing::TestWithParam<const char*> {};

TEST_P(PlaybackControl, SeeksStepsAndJumpsLandOnTheFrameAsked)
{
    const QString name = QString::fromLatin1(GetParam());
    VANTOREL_REQUIRE_FIXTURE(name);
    PausedPlayer p(FixturePath(name));
    ASSERT_EQ(p.created, S_OK);
    ASSERT_EQ(p.first, 0);
    CMpegPlayerAdv& player = p.player;

    // Where frame n shows on the graph's time line: the video may start after the audio (the
    // first frame's time), and half a frame in keeps clear of rounding at frame edges.
    const REFERENCE_TIME start = RendererOf(player)->LastRenderedTime();
    const auto at = [&](int n) { return start + AtFrame(n) + kFrame / 2; };
    // Before the view sets the playable length, a slider seek goes where it was asked.
    EXPECT_EQ(FrameShownAfter(player, [&] { player.SetPositionDirect(at(30), false); }), 30);
    player.SetVideoLength(player.GetDuration());
    struct Step {
        const char* what;
        std::function<HRESULT()> command;
        int frame;
    };
    const std::vector<Step> steps = {
        {"into the first second", [&] { return player.SetPosition(at(10), 0); }, 10},
        {"seek to a key frame", [&] { return player.SetPosition(at(50), 0); }, 50},
        {"one frame on", [&] { return player.StepFrames(1); }, 51},
        {"three frames on", [&] { return player.StepFrames(3); }, 54},
        {"two frames back", [&] { return player.StepFrames(-2); }, 52},
        {"between key frames", [&] { return player.SetPosition(at(63), 0); }, 63},
        {"back across a key frame", [&] { return player.StepFrames(-15); }, 48},
        {"slider seek", [&] { return player.SetPositionDirect(at(120), false); }, 120},
        {"jump back two groups", [&] { return player.SetPosition(at(27), 0); }, 27},
    };
    for (const Step& s : steps) {
        HRESULT hr = E_FAIL;
        EXPECT_EQ(FrameShownAfter(player, [&] { hr = s.command(); }), s.frame) << s.what;
        EXPECT_TRUE(SUCCEEDED(hr)) << s.what;
        EXPECT_EQ(player.GetPosition(), at(s.frame)) << s.what;
    }

    // Back to the file's start, before the first picture where the sound starts first (as an
    // open's seek to the start that comes once the graph has paused): a time seek to it may
    // land past the first key frame.
    EXPECT_EQ(FrameShownAfter(player, [&] { player.SetPosition(0, 0); }), 0) << "the file's start";
    EXPECT_EQ(FrameShownAfter(player, [&] { player.SetPosition(at(40), 0); }), 40);

    // Play a moment, pause: the picture moved on and stays where the pause caught it.
    ASSERT_EQ(player.Run(FALSE), S_OK);
    CVideoRenderer* r = RendererOf(player);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrameNumberOfImage(r->LastFrame()) >= 5; }, 5000));
    EXPECT_EQ(player.Pause(FALSE), S_OK);
    ASSERT_TRUE(Settled(player));
    EXPECT_EQ(player.GetGraphState(2000), DSUtils::CDSPlayer::StatePaused);
    const int caught = FrameNumberOfImage(r->LastFrame());
    QTest::qWait(150);
    EXPECT_EQ(FrameNumberOfImage(r->LastFrame()), caught);
    EXPECT_EQ(player.Stop(FALSE), S_OK);
    ASSERT_TRUE(Settled(player));
    EXPECT_EQ(player.GetGraphState(2000), DSUtils::CDSPlayer::StateStopped);
    // A seek on a stopped graph pauses it (showing where it stopped first) to show the frame.
    EXPECT_TRUE(SUCCEEDED(player.SetPosition(at(75), 0)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrameNumberOfImage(r->LastFrame()) == 75; }, 5000));
    EXPECT_FALSE(p.callback.offThread);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PlaybackControl,
                         ::testing::Values("avi_mpeg4_mp3.avi", "avi_mpeg4_bframes_mp3.avi", "asf_wmv2_wmav2.wmv",
                                           "mpeg1_system.mpg", "mpeg2_program.mpg", "ts_h264_aac.ts",
                                           "ts_mpeg2_mp2.ts", "mkv_h264_aac_srt.mkv", "webm_vp8_vorbis.webm", "mp4_h264_2aac.mp4",
                                           "flv_sorenson_mp3.flv", "flv_h264_aac.flv",
                                           "video_mpeg2.m2v", "video_h264.h264", "video_h264_open_gop.h264"),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param);
                             return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

// ---- MPEG files with their index ----
// The engine's index of a program or transport stream, beside the file as indexing leaves it,
// is what the preview seeks by while indexing is on: the demultiplexer holds it and every seek
// still lands on the frame asked. An index that no longer matches the file (the file changed
// since) or indexing switched off leave the preview seeking without one.
struct IndexedCase {
    const char* name;
    const char* file;
    bool indexing;
    bool changedSince;
    bool used;
};

class IndexedMpeg : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(IndexedMpeg, ThePreviewSeeksByTheFilesOwnIndexOnlyWhileItFitsTheFile)
{
    const IndexedCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(c.file));
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("film.") + QFileInfo(QString::fromLatin1(c.file)).suffix());
    ASSERT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(c.file)), media));
    const QString index = media + QStringLiteral(".mlmix");
    std::atomic<bool> cancel {false};
    QString why;
    ASSERT_EQ(editengine::WriteMediaIndex(media, index, editengine::IndexKind::Mpeg, cancel, nullptr, &why), S_OK) << qPrintable(why);
    if (c.changedSince) {
        QFile f(media);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(188, '\xff'));
    }
    PausedPlayer p(media, c.indexing);
    ASSERT_EQ(p.created, S_OK);
    ASSERT_EQ(p.first, 0);
    CMpegPlayerAdv& player = p.player;
    EXPECT_EQ(player.GetIndexFileName(), c.used ? index : QString());
    ComPtr<IModuleConfig> demux;
    ASSERT_TRUE(SUCCEEDED(ComPtr<IBaseFilter>(player.Splitter().Filter()).As(IID_IModuleConfig, demux)) && demux);
    VARIANT held {};
    ASSERT_EQ(demux->GetValue(&MDP_Mpeg2Index, &held), S_OK);
    EXPECT_EQ(QStringFromBStr(held.bstrVal), c.used ? index : QString());
    SysFreeString(held.bstrVal);

    const REFERENCE_TIME start = RendererOf(player)->LastRenderedTime();
    const auto at = [&](int n) { return start + AtFrame(n) + kFrame / 2; };
    player.SetVideoLength(player.GetDuration());
    for (const int frame : {50, 63, 120, 27, 240, 1, 0, 40}) {
        EXPECT_EQ(FrameShownAfter(player, [&] { player.SetPosition(frame ? at(frame) : 0, 0); }), frame) << "seek to " << frame;
    }
    EXPECT_EQ(FrameShownAfter(player, [&] { player.SetPositionDirect(at(175), false); }), 175) << "slider seek";
}

std::string IndexedName(const ::testing::TestParamInfo<IndexedCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Files, IndexedMpeg,
    ::testing::Values(IndexedCase {"ProgramStream", "mpeg2_program.mpg", true, false, true},
                      IndexedCase {"TransportStreamH264", "ts_h264_aac.ts", true, false, true},
                      IndexedCase {"TransportStreamMpeg2", "ts_mpeg2_mp2.ts", true, false, true},
                      IndexedCase {"IndexingOff", "ts_h264_aac.ts", false, false, false},
                      IndexedCase {"FileChangedSinceItsIndex", "ts_h264_aac.ts", true, true, false}),
    IndexedName);

// ---- Steps forward on a paused graph ----
// A short step forward decodes on from the picture shown: the renderers' segment is the one of
// the last seek (no flush, no new start at a key frame), the picture and the position are the
// step's, and playing goes on from there. A step back or a long one still seeks.
class PausedStep : public ::testing::TestWithParam<const char*> {};

TEST_P(PausedStep, AShortStepForwardDecodesOnInsteadOfSeekingBack)
{
    const QString name = QString::fromLatin1(GetParam());
    VANTOREL_REQUIRE_FIXTURE(name);
    PausedPlayer p(FixturePath(name));
    ASSERT_EQ(p.created, S_OK);
    CMpegPlayerAdv& player = p.player;
    player.SetVideoLength(player.GetDuration());
    CVideoRenderer* r = RendererOf(player);
    ASSERT_NE(r, nullptr);
    const REFERENCE_TIME start = r->LastRenderedTime();
    const auto at = [&](int n) { return start + AtFrame(n) + kFrame / 2; };
    ASSERT_EQ(FrameShownAfter(player, [&] { player.SetPosition(at(63), 0); }), 63);
    struct Step {
        int frame;
        bool seeks;
    };
    // Onto a key frame the decoder is drained for the picture and starts over: the steps after
    // it show each picture once.
    const Step steps[] = {{64, false}, {65, false}, {68, false}, {78, false}, {76, true},
                          {96, true},  {97, false}, {125, true}, {126, false}, {127, false}};
    for (const Step& s : steps) {
        const REFERENCE_TIME segment = r->GetPin(0)->SegmentStart();
        EXPECT_EQ(FrameShownAfter(player, [&] { player.SetPosition(at(s.frame), 0); }), s.frame) << "to " << s.frame;
        EXPECT_EQ(player.GetPosition(), at(s.frame)) << "to " << s.frame;
        EXPECT_EQ(r->GetPin(0)->SegmentStart() != segment, s.seeks) << "to " << s.frame;
    }
    // Playing starts from the stepped picture, not from the seek's.
    ASSERT_EQ(player.Run(FALSE), S_OK);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrameNumberOfImage(r->LastFrame()) > 127; }, 5000));
    EXPECT_EQ(player.Pause(FALSE), S_OK);
    ASSERT_TRUE(Settled(player));
    EXPECT_EQ(player.GetGraphState(2000), DSUtils::CDSPlayer::StatePaused);
    const int caught = FrameNumberOfImage(r->LastFrame());
    EXPECT_GT(caught, 127);
    EXPECT_LT(caught, 127 + 50) << "the clock ran from the seek's picture";
    EXPECT_GE(player.GetPosition(), at(caught) - kFrame);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PausedStep,
                         ::testing::Values("mp4_h264_2aac.mp4", "mkv_h264_aac_srt.mkv", "ts_h264_aac.ts", "avi_mpeg4_bframes_mp3.avi"),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param);
                             return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

// ---- A step while the paused picture is being drawn ----
// The renderer lets go of its lock while it draws the cue picture. A step that lands in that
// moment is judged by the picture being drawn: inside it, the pause stays complete (the
// picture shown is the step's); past it, the next sample is the new cue. Judged by the picture
// before it, a step inside the first picture of a file whose pictures start after its sound
// let that picture go and showed the second one.
namespace {
class GatedRenderer final : public CBaseRenderer {
public:
    GatedRenderer() : CBaseRenderer(GUID {}, QStringLiteral("gated")) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    bool LetsGoOfTheCue() const override { return false; }
    HRESULT DoRenderSample(IMediaSample*) override
    {
        std::unique_lock lk(m_gate);
        m_drawing = true;
        m_cvGate.notify_all();
        m_cvGate.wait(lk, [this] { return m_open; });
        return S_OK;
    }
    bool WaitDrawing()
    {
        std::unique_lock lk(m_gate);
        return m_cvGate.wait_for(lk, std::chrono::seconds(10), [this] { return m_drawing; });
    }
    // What a connected pin's GetState reports: whether the pause is complete.
    bool Cued()
    {
        std::lock_guard lk(m_renderMutex);
        return m_bCued;
    }
    void Open()
    {
        std::lock_guard lk(m_gate);
        m_open = true;
        m_cvGate.notify_all();
    }

private:
    std::mutex m_gate;
    std::condition_variable m_cvGate;
    bool m_drawing = false, m_open = false;
};
} // namespace

TEST(PausedRenderer, AStepWhileTheCuePictureIsDrawnIsJudgedByThatPicture)
{
    constexpr REFERENCE_TIME kStart = 230000, kEnd = kStart + 400000;
    struct Case {
        const char* what;
        REFERENCE_TIME until;
        bool cued;
    };
    const Case cases[] = {
        {"inside the picture drawn", kStart, true},
        {"past the picture drawn", kEnd + 1, false},
    };
    for (const Case& c : cases) {
        auto filter = ComPtr<IBaseFilter>::Attach(static_cast<IBaseFilter*>(new GatedRenderer));
        auto* r = static_cast<GatedRenderer*>(filter.Get());
        ASSERT_EQ(filter->Pause(), S_OK) << c.what;
        auto sample = ComPtr<IMediaSample>::Attach(new CMediaSample(16));
        REFERENCE_TIME st = kStart, en = kEnd;
        sample->SetTime(&st, &en);
        std::thread streaming([&] { r->Receive(sample.Get()); });
        ASSERT_TRUE(r->WaitDrawing()) << c.what;
        EXPECT_EQ(r->StepPausedTo(c.until), S_OK) << c.what;
        r->Open();
        EXPECT_EQ(r->Cued(), c.cued) << c.what;
        // A paused renderer holds its cue sample until it stops.
        filter->Stop();
        streaming.join();
    }
}

// ---- The end of the playable range and the reports ----
class Mp4Player : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FixtureExists(QStringLiteral("mp4_h264_2aac.mp4")))
            GTEST_SKIP() << "fixture missing";
        p = std::make_unique<PausedPlayer>(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")));
        ASSERT_EQ(p->created, S_OK);
        ASSERT_EQ(p->first, 0);
    }
    std::unique_ptr<PausedPlayer> p;
};

TEST_F(Mp4Player, TheEndOfTheRangeAndTicksReachTheViewOnItsOwnThread)
{
    CMpegPlayerAdv& player = p->player;
    player.SetVideoLength(AtFrame(60));
    ASSERT_EQ(player.Run(FALSE), S_OK);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p->callback.events.empty(); }, 10000)) << "ticks while running";
    // A seek past the playable length while running reports the end and lands on it, with the
    // map showing the whole length.
    EXPECT_EQ(player.SetPosition(AtFrame(100), 0), S_OK);
    ASSERT_TRUE(Settled(player));
    EXPECT_GE(player.GetPosition(), AtFrame(60));
    EXPECT_LT(player.GetPosition(), AtFrame(70));
    // Queued from the player thread, ticks may follow it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::find(p->callback.events.begin(), p->callback.events.end(), 2) != p->callback.events.end();
    }, 5000));
    ASSERT_FALSE(p->callback.positions.empty());
    EXPECT_EQ(p->callback.positions.back(), player.GetDuration());
    EXPECT_FALSE(p->callback.offThread) << "reports are queued to the owner's thread";
}

TEST(PlayerEnd, TheStreamsEndReachesTheViewOnItsOwnThreadAndTheGraphRunsOn)
{
    // A file with video only: the graph's completion waits for one renderer.
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_anamorphic.mp4"));
    PausedPlayer p(FixturePath(QStringLiteral("mp4_h264_anamorphic.mp4")));
    ASSERT_EQ(p.created, S_OK);
    CMpegPlayerAdv& player = p.player;
    ASSERT_EQ(player.SetPosition(player.GetDuration() - 3 * kFrame, 0), S_OK);
    ASSERT_EQ(player.GetGraphState(2000), DSUtils::CDSPlayer::StatePaused);
    p.callback.events.clear();
    ASSERT_EQ(player.Run(FALSE), S_OK);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::find(p.callback.events.begin(), p.callback.events.end(), 2) != p.callback.events.end();
    }, 5000));
    EXPECT_FALSE(p.callback.offThread) << "reports are queued to the owner's thread";
    EXPECT_EQ(player.GetGraphState(1000), DSUtils::CDSPlayer::StateRunning);
}

TEST_F(Mp4Player, CheckEndPositionMovesTheLastFrameToTheEndOnlyWithinAFrame)
{
    CMpegPlayerAdv& player = p->player;
    player.SetVideoLength(AtFrame(100));
    ASSERT_EQ(FrameShownAfter(player, [&] { player.SetPosition(AtFrame(98), 0); }), 98);
    player.CheckEndPosition();
    EXPECT_EQ(player.GetPosition(), AtFrame(98)) << "two frames before the end stays";
    ASSERT_EQ(FrameShownAfter(player, [&] { player.SetPosition(AtFrame(100) - kFrame / 2, 0); }), 99);
    player.CheckEndPosition();
    EXPECT_EQ(player.GetPosition(), AtFrame(100));
    EXPECT_EQ(player.GetGraphState(2000), DSUtils::CDSPlayer::StatePaused);
}

TEST_F(Mp4Player, RepeatedSlidersSeeksAreDroppedUnlessForced)
{
    CMpegPlayerAdv& player = p->player;
    player.SetVideoLength(player.GetDuration());
    CVideoRenderer* r = RendererOf(player);
    ASSERT_EQ(FrameShownAfter(player, [&] { player.SetPositionDirect(AtFrame(40), false); }), 40);
    const LONG shown = r->RenderedCount();
    player.SetPositionDirect(AtFrame(40), false);
    QTest::qWait(200);
    EXPECT_EQ(r->RenderedCount(), shown) << "the same position again is not sought";
    EXPECT_EQ(FrameShownAfter(player, [&] { player.SetPositionDirect(AtFrame(40), true); }), 40);
}

TEST(PlayerControl, VolumeAndAviTimeSnapping)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    PausedPlayer p(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")));
    ASSERT_EQ(p.created, S_OK);
    ComPtr<IBasicAudio> audio;
    ASSERT_EQ(ComPtr<IGraphBuilder>(p.player.Graph()).As(IID_IBasicAudio, audio), S_OK);
    const std::vector<std::pair<int, LONG>> volumes = {{0, -10000}, {1, -2970}, {54, -1379}, {100, 0}, {150, 0}, {-5, -3000}};
    for (const auto& [set, got] : volumes) {
        EXPECT_EQ(p.player.SetVolume(set), S_OK);
        LONG v = 1;
        audio->get_Volume(&v);
        EXPECT_EQ(v, got) << "volume " << set;
    }
    // Times move down to the start of their 1/25 s frame, rounded up to a whole 100 ns.
    const std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> snaps = {
        {AtFrame(50), AtFrame(50)}, {AtFrame(50) + 1, AtFrame(50)}, {AtFrame(51) - 1, AtFrame(50)}, {7, 0}};
    for (const auto& [in, out] : snaps) {
        REFERENCE_TIME t = in;
        EXPECT_EQ(p.player.SnapTimeToAVIScale(t), in != out) << in;
        EXPECT_EQ(t, out) << in;
    }
}

// A level the user sets while the worker has the graph (the open's build, a release around a
// run and the rebuild after it) is the level of the graph built.
TEST(PlayerControl, AVolumeSetWhileTheWorkerHasTheGraphIsTheBuiltGraphs)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    player.SetMediaFile(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), QString(), nullptr);
    const auto volume = [&] {
        ComPtr<IBasicAudio> audio;
        LONG v = 1;
        if (player.Graph() && SUCCEEDED(ComPtr<IGraphBuilder>(player.Graph()).As(IID_IBasicAudio, audio)))
            audio->get_Volume(&v);
        return v;
    };
    HRESULT built = E_ABORT;
    player.CreateGraphAsync([&](HRESULT hr) { built = hr; });
    ASSERT_TRUE(player.IsCreating());
    EXPECT_EQ(player.SetVolume(54), S_FALSE) << "kept while the worker builds";
    ASSERT_TRUE(QTest::qWaitFor([&] { return built != E_ABORT; }, 5000));
    ASSERT_EQ(built, S_OK);
    EXPECT_EQ(volume(), -1379);

    bool released = false;
    player.TemporaryDestroy([&] { released = true; });
    EXPECT_EQ(player.SetVolume(1), S_FALSE) << "kept while the graph is released";
    ASSERT_TRUE(QTest::qWaitFor([&] { return released; }, 5000));
    HRESULT restored = E_ABORT;
    player.RestoreGraphAsync([&](HRESULT hr) { restored = hr; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return restored != E_ABORT; }, 5000));
    ASSERT_EQ(restored, S_OK);
    EXPECT_EQ(volume(), -2970);
}

// ---- Phone videos ----
// The fixtures store their pictures turned and carry the display matrix that turns them back;
// upright, a red square stands in the top left corner above the frame number's blocks.
bool RedCornerAtTopLeft(const QImage& img, double scale = 1.0, QPoint origin = {})
{
    const auto red = [&](int x, int y) {
        const QRgb c = img.pixel(origin.x() + int(x * scale), origin.y() + int(y * scale));
        return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
    };
    return red(20, 20) && !red(300, 20) && !red(20, 220) && !red(300, 220);
}

class PhoneVideo : public ::testing::TestWithParam<const char*> {};

TEST_P(PhoneVideo, IsShownUprightInItsOwnShapeAndSeeksToItsFrames)
{
    const QString file = QString::fromLatin1(GetParam());
    VANTOREL_REQUIRE_FIXTURE(file);
    PausedPlayer p(FixturePath(file));
    ASSERT_EQ(p.created, S_OK);
    EXPECT_EQ(p.first, 0);
    CMpegPlayerAdv& player = p.player;
    CVideoRenderer* r = RendererOf(player);
    ASSERT_NE(r, nullptr);
    // Stored 240 x 320 for the quarter turns: shown 320 x 240.
    EXPECT_EQ(r->LastFrame().size(), QSize(320, 240));
    EXPECT_TRUE(RedCornerAtTopLeft(r->LastFrame()));

    CWnd pane;
    pane.resize(640, 360);
    pane.show();
    ASSERT_EQ(player.AttachVideoWindow(OAHWND(pane.GetSafeHwnd()), 0), S_OK);
    ASSERT_EQ(FrameShownAfter(player, [&] { player.SetPosition(AtFrame(37), 0); }), 37);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r->Widget() && r->Widget()->geometry() == QRect(0, 0, 640, 360); }, 10000));
    QTest::qWait(50);
    // Letter-boxed as a 4:3 picture, 1.5 times, 80 pixels in from the left.
    const QImage shot = pane.grab().toImage();
    EXPECT_EQ(FrameNumberOfImage(shot, 1.5, QPoint(80, 0)), 37);
    EXPECT_TRUE(RedCornerAtTopLeft(shot, 1.5, QPoint(80, 0)));
}

INSTANTIATE_TEST_SUITE_P(DisplayMatrix, PhoneVideo,
                         ::testing::Values("mp4_h264_rot90.mp4", "mov_h264_aac_rot270.mov", "mp4_h264_rot180.mp4"),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param);
                             return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

// ---- Audio paces the video ----
// The graph clock follows the sound device by running a little faster or slower: it never
// steps, never goes back, and the nudge is bounded.
TEST(AudioClock, TheGraphClockRunsAtTheRateItIsGivenWithoutSteps)
{
    auto clock = ComPtr<CSystemClock>::Attach(new CSystemClock);
    REFERENCE_TIME last = 0;
    clock->GetTime(&last);
    const auto tick = [&] {
        REFERENCE_TIME t = 0;
        clock->GetTime(&t);
        EXPECT_GE(t, last);
        last = t;
        return t;
    };
    clock->SetRateAdjustment(20000);
    EXPECT_EQ(clock->RateAdjustment(), CSystemClock::kMaxRatePpm);
    // The clock read between two steady readings close together (a busy machine may take the
    // processor away between them): the clock time and the steady time it belongs to.
    const auto paired = [&] {
        for (;;) {
            const auto before = std::chrono::steady_clock::now();
            const REFERENCE_TIME t = tick();
            const auto after = std::chrono::steady_clock::now();
            if (after - before < std::chrono::microseconds(200))
                return std::make_pair(double(t), std::chrono::duration<double>(before.time_since_epoch() + (after - before) / 2).count() * 1e7);
        }
    };
    const auto [t0, s0] = paired();
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tick();
    }
    const auto [t1, s1] = paired();
    // Half a percent faster than the wall: 2 ms over 400 ms, well above the rounding.
    EXPECT_NEAR((t1 - t0) / (s1 - s0), 1.005, 0.001);
    clock->SetRateAdjustment(-20000);
    EXPECT_EQ(clock->RateAdjustment(), -CSystemClock::kMaxRatePpm);
    tick();
    clock->SetRateAdjustment(0);
    tick();
}

TEST(AudioClock, TheAudioHeardIsMatchedToTheTimeItWasDue)
{
    // 48 kHz stereo, 16 bits: 192000 bytes a second; pushes of 0.1 s each.
    const int64_t rate = 192000;
    const std::deque<CAudioPush> pushes = {
        {19200, INT64_MIN}, {38400, 5000000}, {57600, 6000000}, {76800, 7000000}};
    struct Row {
        int64_t played;
        REFERENCE_TIME due;
    };
    for (const Row& r : {Row {10000, INT64_MIN}, Row {19200 + 9600, 4500000}, Row {38400, 5000000},
                         Row {76800, 7000000}, Row {76801, INT64_MIN}})
        EXPECT_EQ(AudioDueAt(pushes, r.played, rate), r.due) << r.played;
    EXPECT_EQ(AudioDueAt(pushes, 38400, 0), INT64_MIN);
}

// Behind the clock while playing, the renderer skips pictures (one still every quarter
// second) so the ones that follow are on time again with the audio.
TEST(AudioClock, PicturesTooLateWhilePlayingAreSkipped)
{
    SetUpMediaGraph();
    auto renderer = ComPtr<IBaseFilter>::Attach(static_cast<IBaseFilter*>(new CVideoRenderer(CLSID_VideoRendererDefault)));
    auto* r = static_cast<CVideoRenderer*>(renderer.Get());
    VIDEOINFOHEADER vih {};
    vih.AvgTimePerFrame = kFrame;
    vih.bmiHeader.biWidth = 32;
    vih.bmiHeader.biHeight = 16;
    vih.bmiHeader.biBitCount = 32;
    CMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB32;
    mt.formattype = FORMAT_VideoInfo;
    mt.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih));
    ASSERT_EQ(r->SetMediaType(&mt), S_OK);
    auto clock = ComPtr<IReferenceClock>::Attach(new CSystemClock);
    renderer->SetSyncSource(clock.Get());
    REFERENCE_TIME now = 0;
    clock->GetTime(&now);
    ASSERT_EQ(renderer->Pause(), S_OK);
    ASSERT_EQ(renderer->Run(now - 10000000), S_OK);  // the stream began 1 s ago
    const auto show = [&](REFERENCE_TIME start) {
        auto sample = ComPtr<IMediaSample>::Attach(new CMediaSample(32 * 16 * 4));
        sample->SetActualDataLength(32 * 16 * 4);
        REFERENCE_TIME end = start + kFrame;
        sample->SetTime(&start, &end);
        return r->DoRenderSample(sample.Get());
    };
    const struct {
        REFERENCE_TIME start;
        LONG dropped;
    } rows[] = {
        {0, 0},                // a second late, but nothing drawn for a while: drawn
        {kFrame, 1},           // late again right after: skipped
        {2 * kFrame, 2},       // and again
        {10000000 + 3 * kFrame, 2},  // early: drawn
    };
    for (const auto& row : rows) {
        EXPECT_EQ(show(row.start), S_OK);
        EXPECT_EQ(r->DroppedCount(), row.dropped) << row.start;
    }
    EXPECT_FALSE(r->LastFrame().isNull());
    renderer->Stop();
}

// ---- Positioning thread ----
TEST_F(Mp4Player, ThePositioningThreadShowsTheLatestRequestAndPostsItsPositionsInOrder)
{
    CMpegPlayerAdv& player = p->player;
    player.SetVideoLength(player.GetDuration());
    CVideoRenderer* r = RendererOf(player);
    CPositioningThread thread;
    thread.Start(&player);
    thread.Start(&player);  // the first worker is stopped and joined, not left behind
    // A drag: many positions at once, the owner's thread never pumping meanwhile.
    for (int f = 10; f <= 200; f += 10)
        thread.SetPosition(AtFrame(f));
    for (int i = 0; i < 500 && FrameNumberOfImage(r->LastFrame()) != 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(FrameNumberOfImage(r->LastFrame()), 200);
    EXPECT_LT(thread.Seeks(), 20) << "requests during a seek are not queued";
    thread.Stop();  // returns although the owner's thread never answered the worker
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    QCoreApplication::processEvents();
    ASSERT_FALSE(p->callback.positions.empty());
    EXPECT_FALSE(p->callback.offThread);
    EXPECT_EQ(p->callback.positions.back(), AtFrame(200)) << "the latest position is reported last";
    EXPECT_TRUE(std::is_sorted(p->callback.positions.begin(), p->callback.positions.end()));
    EXPECT_LE(p->callback.positions.size(), size_t(thread.Seeks())) << "a burst is coalesced";
}

// Fault: a position taken while a graph job held the seek back was sought after the job, over
// one asked meanwhile; the view read the graph's old place and Home then Play played from the
// steps before it.
TEST_F(Mp4Player, APositionAskedWhileAGraphJobHoldsTheSeekReplacesTheOneWaiting)
{
    CMpegPlayerAdv& player = p->player;
    player.SetVideoLength(player.GetDuration());
    // A second camera joining stops the graph first; this stop takes its time.
    auto slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(std::chrono::milliseconds(0), std::chrono::milliseconds(1500)));
    ASSERT_EQ(player.Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
    // Paused again, so the filter is paused with the rest.
    ASSERT_EQ(player.Stop(FALSE), S_OK);
    ASSERT_EQ(player.Pause(FALSE), S_OK);
    ASSERT_TRUE(Settled(player));
    CPositioningThread thread;
    thread.Start(&player);
    bool joined = false;
    player.LoadSecondFileAsync(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), 0, [&](HRESULT) { joined = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->Stopping(); }, 5000));
    thread.SetPosition(AtFrame(150));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the worker waits on the job
    thread.SetPosition(AtFrame(20));
    EXPECT_EQ(thread.Unserved(), std::optional<int64_t>(AtFrame(20))) << "the place the player is going to";
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return joined && std::find(p->callback.positions.begin(), p->callback.positions.end(), AtFrame(20)) != p->callback.positions.end();
    }, 15000)) << joined << " " << ::testing::PrintToString(p->callback.positions);
    thread.Stop();
    EXPECT_EQ(thread.Unserved(), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(p->callback.positions.begin(), p->callback.positions.end(), AtFrame(150)), 0)
        << "the position the user had moved on from was sought";
}

TEST(PositioningThread, StopWithoutStartAndAWakeWithoutRequestDoNothing)
{
    CPositioningThread thread;
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    thread.Start(nullptr);
    EXPECT_TRUE(thread.IsRunning());
    thread.Stop();
    EXPECT_EQ(thread.Seeks(), 0);
}

TEST(Observers, NotifiedInOrderOfRegistrationAndNullIsIgnored)
{
    struct Rec final : HelperClasses::CObserver {
        Rec(std::vector<int>& log, int id) : log(log), id(id) {}
        void Notify(int event, const QString&) override { log.push_back(id * 10 + event); }
        std::vector<int>& log;
        int id;
    };
    std::vector<int> log;
    Rec a(log, 1), b(log, 2);
    HelperClasses::CObserved subject;
    subject.AddObserver(&a);
    subject.AddObserver(nullptr);
    subject.AddObserver(&b);
    subject.NotifyObservers(3, QString());
    EXPECT_EQ(log, (std::vector<int> {13, 23}));
}

// ---- Release and rebuild around an engine run ----
// How the released graph is built again: RestoreGraph on the caller, RestoreGraphAsync on the
// worker, or a seek on the owner's thread, which hands the rebuild to the worker.
enum class Rebuild { Caller, Worker, Seek };

class TemporaryDestroy : public ::testing::TestWithParam<Rebuild> {};

TEST_P(TemporaryDestroy, TheGraphIsReleasedAndComesBackPausedAtThePosition)
{
    const Rebuild rebuild = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), file));
    PausedPlayer p(file);
    ASSERT_EQ(p.created, S_OK);
    CMpegPlayerAdv& player = p.player;
    CWnd pane;
    pane.resize(320, 240);
    pane.show();
    EXPECT_EQ(player.AttachVideoWindow(OAHWND(pane.GetSafeHwnd()), 0), S_OK);
    EXPECT_EQ(player.RestoreGraph(), S_FALSE) << "nothing to restore";
    ASSERT_EQ(FrameShownAfter(player, [&] { player.SetPosition(AtFrame(63), 0); }), 63);

    bool released = false;
    EXPECT_EQ(player.TemporaryDestroy([&] { released = true; }), S_FALSE);
    EXPECT_TRUE(player.IsTemporaryDestroyed()) << "at once, while the graph stops on the worker";
    EXPECT_FALSE(pane.isVisible());
    EXPECT_EQ(player.SetPositionDirect(AtFrame(10), true), S_OK) << "a slider seek meanwhile does nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return released; }, 5000));
    EXPECT_FALSE(player.IsGraphCreated());
    EXPECT_EQ(player.Graph(), nullptr) << "the file is closed for the engine";
    EXPECT_EQ(player.GetPosition(), AtFrame(63)) << "a released player stands where it was let go of";
    EXPECT_EQ(player.TemporaryDestroy(), S_FALSE);

    // The engine rewrote the file under the same name: the rebuilt graph reads it again.
    if (rebuild == Rebuild::Worker) {
        HRESULT result = E_ABORT;
        QThread* thread = nullptr;
        player.RestoreGraphAsync([&](HRESULT hr) {
            result = hr;
            thread = QThread::currentThread();
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result != E_ABORT; }, 5000));
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(thread, qApp->thread());
    } else if (rebuild == Rebuild::Seek) {
        EXPECT_EQ(player.SetPosition(AtFrame(63), 0), S_FALSE);
        EXPECT_TRUE(player.IsCreating()) << "the seek returned before the rebuild";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !player.IsCreating(); }, 5000));
    } else {
        ASSERT_EQ(player.RestoreGraph(), S_OK);
        ASSERT_TRUE(Settled(player)) << "on the owner's thread the pause and the seek back are queued";
    }
    EXPECT_FALSE(player.IsTemporaryDestroyed());
    EXPECT_TRUE(pane.isVisible());
    EXPECT_EQ(player.GetGraphState(2000), DSUtils::CDSPlayer::StatePaused);
    CVideoRenderer* r = RendererOf(player);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrameNumberOfImage(r->LastFrame()) == 63; }, 5000));
    EXPECT_EQ(player.GetPosition(), AtFrame(63));
    ASSERT_TRUE(r->Widget());
    EXPECT_TRUE(QTest::qWaitFor([&] { return r->Widget()->parentWidget() == &pane && r->Widget()->isVisible(); }, 10000))
        << "the picture is in its pane again";
}

INSTANTIATE_TEST_SUITE_P(OnTheCallerOrTheWorker, TemporaryDestroy, ::testing::Values(Rebuild::Caller, Rebuild::Worker, Rebuild::Seek),
                         [](const auto& info) {
                             return std::string(info.param == Rebuild::Caller ? "Caller" : info.param == Rebuild::Worker ? "Worker" : "Seek");
                         });

TEST(TemporaryDestroyFailure, AFailedRebuildIsReportedAndTheNextSeekTriesAgain)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clip.mp4"));
    const QString away = dir.filePath(QStringLiteral("away.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), file));
    PausedPlayer p(file);
    ASSERT_EQ(p.created, S_OK);
    CMpegPlayerAdv& player = p.player;
    ASSERT_EQ(FrameShownAfter(player, [&] { player.SetPosition(AtFrame(40), 0); }), 40);
    bool released = false;
    player.TemporaryDestroy([&] { released = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return released; }, 5000));
    ASSERT_TRUE(QFile::rename(file, away));  // the engine run failed and left no file
    EXPECT_TRUE(FAILED(player.RestoreGraph()));
    EXPECT_TRUE(player.IsTemporaryDestroyed());
    HRESULT rebuilt = E_ABORT;
    player.RestoreGraphAsync([&](HRESULT hr) { rebuilt = hr; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt != E_ABORT; }, 5000));
    EXPECT_TRUE(FAILED(rebuilt));
    // A seek tries again on the worker; while the file is away the player stays released.
    EXPECT_EQ(player.SetPosition(AtFrame(40), 0), S_FALSE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.IsCreating(); }, 5000));
    EXPECT_TRUE(player.IsTemporaryDestroyed());
    ASSERT_TRUE(QFile::rename(away, file));
    EXPECT_EQ(player.SetPosition(AtFrame(40), 0), S_FALSE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.IsTemporaryDestroyed() && !player.IsCreating(); }, 5000));
    CVideoRenderer* r = RendererOf(player);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrameNumberOfImage(r->LastFrame()) == 40; }, 5000));
}

TEST(SelectVideoStream, TheOtherStreamsChainReplacesTheFirstOne)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_two_programs.ts"));
    PausedPlayer p(FixturePath(QStringLiteral("ts_two_programs.ts")));
    ASSERT_EQ(p.created, S_OK);
    CMpegPlayerAdv& player = p.player;
    ASSERT_EQ(player.VideoPinCount(), 2);
    DSUtils::CDSFilter splitter = player.Splitter();
    const auto rendererBehind = [&](int stream) {
        DSUtils::CDSFilter r;
        return SUCCEEDED(player.GetVideoRenderer(stream, &r)) && r.Filter() == player.FindVideoRenderer().Filter();
    };
    EXPECT_TRUE(rendererBehind(0));
    EXPECT_FALSE(rendererBehind(1));
    ASSERT_EQ(player.Stop(FALSE), S_OK);
    ASSERT_TRUE(Settled(player));
    ComPtr<IBaseFilter> oldRenderer(player.FindVideoRenderer().Filter());

    player.SelectVideoStream(0, 1, false);
    ASSERT_TRUE(Settled(player));
    EXPECT_EQ(player.ViewState().activeVideoStream, 1);
    EXPECT_TRUE(player.HasVideo());
    EXPECT_TRUE(rendererBehind(1));
    EXPECT_FALSE(rendererBehind(0)) << "the first stream's chain is gone";
    EXPECT_NE(player.FindVideoRenderer().Filter(), oldRenderer.Get());
    CVideoRenderer* r = RendererOf(player);
    ASSERT_NE(r, nullptr);
    // The second program's pictures follow on the new chain (its video starts 21.333 ms after
    // the audio: the AAC encoder's delay).
    // The graph was stopped: the seek pauses it first, showing where it stood, then the frame.
    EXPECT_TRUE(SUCCEEDED(player.SetPosition(213330 + AtFrame(30) + kFrame / 2, 0)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrameNumberOfImage(r->LastFrame()) == 30; }, 5000));
}

// ---- Video window ----
TEST_F(Mp4Player, ThePictureFollowsZoomAndPanAndShowsTheFrameInItsPane)
{
    CMpegPlayerAdv& player = p->player;
    CWnd pane;
    pane.resize(640, 360);
    pane.show();
    const OAHWND h = OAHWND(pane.GetSafeHwnd());
    EXPECT_EQ(player.AttachVideoWindow(h, 5), S_OK) << "a stream beyond the last binds the last";
    EXPECT_EQ(player.GetVideoWindows().at(0), h);
    IVideoWindow* vw = player.GetVideoWindow();
    ASSERT_NE(vw, nullptr);
    auto rect = [&] {
        LONG l = 0, t = 0, w = 0, ht = 0;
        vw->GetWindowPosition(&l, &t, &w, &ht);
        return QRect(l, t, w, ht);
    };
    EXPECT_EQ(rect(), QRect(0, 0, 640, 360));
    CVideoRenderer* r = RendererOf(player);
    ASSERT_EQ(FrameShownAfter(player, [&] { player.SetPosition(AtFrame(77), 0); }), 77);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r->Widget() && r->Widget()->geometry() == QRect(0, 0, 640, 360); }, 10000));
    // 320 x 240 letter-boxed into 640 x 360: 1.5 times, 80 pixels in from the left.
    QTest::qWait(50);
    EXPECT_EQ(FrameNumberOfImage(pane.grab().toImage(), 1.5, QPoint(80, 0)), 77);

    struct ZoomRow {
        double zoom;
        QPoint anchor;
        bool changed;
        QRect picture;
    };
    const std::vector<ZoomRow> rows = {
        {2.0, {320, 180}, true, QRect(-320, -180, 1280, 720)},
        {2.0, {320, 180}, false, QRect(-320, -180, 1280, 720)},
        {20.0, {0, 0}, true, QRect(-1280, -720, 5120, 2880)},
        {0.5, {100, 100}, true, QRect(0, 0, 640, 360)},
    };
    for (const ZoomRow& row : rows) {
        EXPECT_EQ(player.SetZoom(row.zoom, row.anchor.x(), row.anchor.y()), row.changed) << row.zoom;
        EXPECT_EQ(rect(), row.picture) << row.zoom;
    }
    EXPECT_EQ(player.GetZoom(), 1.0);

    // Zoomed about the top-left corner: the left blocks fill the pane at three times the size.
    player.SetZoom(2.0, 0, 0);
    EXPECT_EQ(rect(), QRect(0, 0, 1280, 720));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r->Widget()->geometry() == QRect(0, 0, 1280, 720); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(FrameNumberOfImage(pane.grab().toImage(), 3.0, QPoint(160, 0), 3), 77 & 7);

    // Panning stops at the edges: never a gap on the left or top, nor at the right or bottom.
    player.PanVideo(50, 50);
    EXPECT_EQ(rect(), QRect(0, 0, 1280, 720));
    player.PanVideo(-200, -100);
    EXPECT_EQ(rect(), QRect(-200, -100, 1280, 720));
    player.PanVideo(-5000, -5000);
    EXPECT_EQ(rect(), QRect(-640, -360, 1280, 720));
}

// The picture keeps its display aspect inside the pane: square pixels fill a 4:3 pane, pixels
// 4:3 wide (16:9 pictures) are letter-boxed with bars above and below.
TEST(VideoWindow, PicturesKeepTheirDisplayAspect)
{
    struct Row {
        const char* file;
        bool bars;
    };
    for (const Row& row : {Row {"mp4_h264_2aac.mp4", false}, Row {"mp4_h264_anamorphic.mp4", true}}) {
        const QString name = QString::fromLatin1(row.file);
        if (!FixtureExists(name))
            GTEST_SKIP() << "fixture missing: " << row.file;
        PausedPlayer p(FixturePath(name));
        ASSERT_EQ(p.created, S_OK) << row.file;
        CWnd pane;
        pane.resize(640, 480);
        pane.show();
        ASSERT_EQ(p.player.AttachVideoWindow(OAHWND(pane.GetSafeHwnd()), 0), S_OK);
        CVideoRenderer* r = RendererOf(p.player);
        ASSERT_EQ(FrameShownAfter(p.player, [&] { p.player.SetPosition(AtFrame(20) + kFrame / 2, 0); }), 20);
        ASSERT_TRUE(QTest::qWaitFor([&] { return r->Widget() && r->Widget()->geometry() == QRect(0, 0, 640, 480); }, 10000));
        QTest::qWait(50);
        const QImage shot = pane.grab().toImage();
        // The bottom half of every frame is a texture that is never black.
        const auto black = [&](int x, int y) { return qGray(shot.pixel(x, y)) < 10; };
        EXPECT_EQ(black(100, 30), row.bars) << row.file;  // bit 2 of frame 20: white in the picture
        EXPECT_EQ(black(320, 460), row.bars) << row.file;
        EXPECT_FALSE(black(5, 400)) << row.file;
        EXPECT_FALSE(black(634, 400)) << row.file;
        // The 16:9 picture is 360 rows high, from row 60: the number's row is at 60 + 60 * 1.5.
        const int numberRow = row.bars ? 150 : 120;
        int n = 0;
        for (int k = 0; k < 16; ++k)
            if (qGray(shot.pixel((k * 20 + 10) * 2, numberRow)) >= 128)
                n |= 1 << k;
        EXPECT_EQ(n, 20) << row.file;
    }
}

TEST_F(Mp4Player, AWindowThatIsGoneIsRefusedAndChangesNothing)
{
    CMpegPlayerAdv& player = p->player;
    OAHWND gone = 0;
    {
        CWnd pane;
        pane.resize(200, 100);
        pane.show();
        gone = OAHWND(pane.GetSafeHwnd());
        EXPECT_EQ(player.AttachVideoWindow(gone, 0), S_OK);
    }
    EXPECT_EQ(player.SetVideoWindow(0, gone), E_FAIL);
    LONG l = 0, t = 0, w = 0, h = 0;
    player.GetVideoWindow()->GetWindowPosition(&l, &t, &w, &h);
    EXPECT_EQ(QRect(l, t, w, h), QRect(0, 0, 200, 100));
    EXPECT_EQ(player.AttachVideoWindow(0, 0), S_FALSE);
}

TEST_F(Mp4Player, FullScreenShowsThePictureAloneAndComesBack)
{
    CMpegPlayerAdv& player = p->player;
    CWnd pane;
    pane.resize(320, 240);
    pane.show();
    ASSERT_EQ(player.AttachVideoWindow(OAHWND(pane.GetSafeHwnd()), 0), S_OK);
    CVideoRenderer* r = RendererOf(player);
    EXPECT_EQ(player.SetFullScreen(true), S_OK);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r->Widget() && r->Widget()->isFullScreen(); }, 10000));
    EXPECT_EQ(player.SetFullScreen(false), S_OK);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r->Widget()->parentWidget() == &pane; }, 10000));
}

// ---- States by events ----
// A command given on the UI thread to a graph that takes 3 s to settle returns at once: a 16 ms
// timer on the UI thread keeps firing until the command's outcome arrives (a UI thread that
// waits for the graph sees a tick or two in those seconds).
TEST(PlayerStates, CommandsOnAGraphSlowToSettleLeaveTheUIThreadAnswering)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    using std::chrono::milliseconds;
    struct Row {
        const char* command;
        milliseconds cue, stop;
    };
    for (const Row& row : {Row {"Pause", milliseconds(3000), milliseconds(0)},
                           Row {"TemporaryDestroy", milliseconds(0), milliseconds(3000)}}) {
        SCOPED_TRACE(row.command);
        const bool release = std::string(row.command) == "TemporaryDestroy";
        SetUpMediaGraph();
        CMpegPlayerAdv player;
        player.SetMediaFile(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        auto slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(row.cue, row.stop));
        ASSERT_EQ(player.Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
        if (release) {
            player.Pause(TRUE);
            ASSERT_TRUE(QTest::qWaitFor([&] { return player.ReachedState() == DSUtils::CDSPlayer::StatePaused; }, 5000));
        }

        QEventLoop loop;
        QElapsedTimer clock;
        qint64 doneAt = -1;
        const auto done = [&] {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            if (doneAt < 0) {
                doneAt = clock.elapsed();
                loop.quit();
            }
        };
        player.SetStateHandler([&](LONG state) {
            if (!release && state == DSUtils::CDSPlayer::StatePaused)
                done();
        });
        int ticks = 0;
        QTimer tick;
        tick.setInterval(16);
        QObject::connect(&tick, &QTimer::timeout, [&] { ticks += doneAt < 0; });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        clock.start();
        tick.start();
        if (release)
            EXPECT_EQ(player.TemporaryDestroy(done), S_FALSE);
        else
            EXPECT_EQ(player.Pause(FALSE), S_OK);
        loop.exec();
        tick.stop();

        EXPECT_GE(doneAt, 2900) << "the outcome comes once the graph has settled";
        EXPECT_GE(ticks, 20) << "the UI thread waited for the graph";
        if (release)
            EXPECT_EQ(player.Graph(), nullptr);
        else
            player.Stop(FALSE);
    }
}

// ---- Letting go ----
// A playing player let go of while its graph takes 3 s to stop: at once its picture leaves the
// pane (the pane itself stays, other players draw into it) and its sound goes silent; the
// reports it had queued reach no one; the UI thread keeps answering through the stop, and the
// owner learns on its own thread once the graph is released, deleting the player there.
TEST(PlayerLetGo, ASlowStopRunsOnTheWorkerWhileThePictureAndSoundAreGoneAtOnce)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    CWnd pane;
    pane.resize(320, 240);
    pane.show();
    RecordingCallback callback;
    auto player = std::make_unique<CMpegPlayerAdv>();
    player->SetMediaFile(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), QString(), nullptr);
    ASSERT_EQ(player->CreateGraph(), S_OK);
    ASSERT_EQ(player->AttachVideoWindow(OAHWND(pane.GetSafeHwnd()), 0), S_OK);
    player->SetCallback(&callback);
    auto slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(std::chrono::milliseconds(0), std::chrono::milliseconds(3000)));
    ASSERT_EQ(player->Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
    ComPtr<IBasicAudio> audio;
    ASSERT_EQ(ComPtr<IGraphBuilder>(player->Graph()).As(IID_IBasicAudio, audio), S_OK);
    CVideoRenderer* r = RendererOf(*player);
    ASSERT_NE(r, nullptr);
    QPointer<CVideoWidget> picture = r->Widget();
    ASSERT_EQ(player->Run(FALSE), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r->RenderedCount() > 2 && picture && picture->isVisible(); }, 5000));

    // Reports pile up behind a busy UI thread.
    QThread::msleep(300);
    callback.events.clear();
    callback.positions.clear();
    bool gone = false, releasedFirst = false, onOwnThread = false;
    TicksWhileStopping ticks(*slow.Get());
    player->LetGo([&] {
        gone = true;
        releasedFirst = player->Graph() == nullptr && slow->StopsEnded() == 1;
        onOwnThread = QThread::currentThread() == qApp->thread();
        player.reset();
    });
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->isVisible()) << "the let-go player's picture is still drawn";
    EXPECT_TRUE(pane.isVisible()) << "the pane went with it";
    LONG volume = 0;
    EXPECT_EQ(audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -10000) << "its sound plays on";
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone; }, 15000));
    EXPECT_TRUE(releasedFirst) << "the player went before its graph was stopped and released";
    EXPECT_TRUE(onOwnThread);
    EXPECT_GE(ticks.count, 10) << "the UI thread waited for the stop";
    EXPECT_TRUE(callback.events.empty()) << "a report of the let-go player reached the view";
    EXPECT_TRUE(callback.positions.empty());
}

// ---- The graph jobs' worker ----
// The kernel's number of the calling thread: unlike a std::thread::id, it is not given again to
// a thread started after another has ended.
pid_t ThreadNumber()
{
    return gettid();
}

int ProcessThreads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// How often the thread has been switched out so far; -1 once it has ended.
qint64 ThreadSwitches(pid_t thread)
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(thread));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    qint64 n = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.contains("ctxt_switches:"))
            n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return n;
}

// Notes the thread of each MPEG-2 graph built under it: a build without an index tells of it.
struct BuildThreads final : HelperClasses::CObserver {
    void Notify(int, const QString&) override
    {
        std::lock_guard lk(mutex);
        threads.push_back(ThreadNumber());
    }
    std::vector<pid_t> Threads()
    {
        std::lock_guard lk(mutex);
        return threads;
    }
    std::mutex mutex;
    std::vector<pid_t> threads;
};

// Notes the thread it leaves its graph on: the one that releases the graph.
class CLeavingFilter final : public CBaseFilter {
public:
    CLeavingFilter() : CBaseFilter(QStringLiteral("leaving"), &m_lock, GUID {}) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override
    {
        if (!graph && Graph())
            left = ThreadNumber();
        return CBaseFilter::JoinFilterGraph(graph, name);
    }
    std::atomic<pid_t> left {0};

private:
    CCritSec m_lock;
};

// An MPEG-2 copy without an index beside it, so that every graph built over it tells its
// observers, on the thread that builds it.
QString UnindexedCopy(const QTemporaryDir& dir)
{
    const QString media = dir.filePath(QStringLiteral("film.ts"));
    return QFile::copy(FixturePath(QStringLiteral("ts_h264_aac.ts")), media) ? media : QString();
}

// The build, a second camera joining and the resume after it, the release around an engine run
// and the rebuild with its settling: each runs on the one worker of the player, in the order
// asked (a job asked meanwhile waits its turn), reports on the UI thread, and between jobs the
// worker sleeps.
TEST(PlayerWorker, EveryGraphJobRunsInTheOrderAskedOnThePlayersOneWorker)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac.ts"));
    QTemporaryDir dir;
    const QString media = UnindexedCopy(dir);
    ASSERT_FALSE(media.isEmpty());
    SetUpMediaGraph();
    BuildThreads builds, joins;
    auto leaving = ComPtr<CLeavingFilter>::Attach(new CLeavingFilter);
    std::vector<QString> reports;
    bool offThread = false;
    const auto report = [&](const QString& what) {
        return [&, what](HRESULT hr) {
            reports.push_back(SUCCEEDED(hr) ? what : what + QStringLiteral(" failed"));
            offThread |= QThread::currentThread() != qApp->thread();
        };
    };
    CMpegPlayerAdv player;
    player.ViewState().mpegIndexing = true;
    player.SetMediaFile(media, QString(), nullptr);
    player.AddObserver(&builds);
    player.GetTwinPlayer().AddObserver(&joins);

    // The camera waits for the graph.
    player.CreateGraphAsync(report(QStringLiteral("built")));
    player.LoadSecondFileAsync(media, 0, report(QStringLiteral("joined")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 2; }, 10000));
    EXPECT_TRUE(player.GetTwinPlayer().IsGraphCreated());
    ASSERT_EQ(player.Graph()->AddFilter(leaving.Get(), u"leaving"), S_OK);
    // The rebuild waits for the release.
    player.TemporaryDestroy([report] { report(QStringLiteral("released"))(S_OK); });
    player.RestoreGraphAsync(report(QStringLiteral("restored")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 4; }, 10000));
    EXPECT_EQ(reports, (std::vector<QString> {QStringLiteral("built"), QStringLiteral("joined"), QStringLiteral("released"),
                                              QStringLiteral("restored")}));
    EXPECT_FALSE(offThread) << "a report came on the worker";
    EXPECT_FALSE(player.IsCreating());
    EXPECT_EQ(player.GetGraphState(2000), DSUtils::CDSPlayer::StatePaused);

    const std::vector<pid_t> built = builds.Threads(), joined = joins.Threads();
    ASSERT_EQ(built.size(), 2u) << "the build and the rebuild";
    ASSERT_EQ(joined.size(), 1u);
    const pid_t worker = built[0];
    EXPECT_NE(worker, ThreadNumber()) << "built on the UI thread";
    EXPECT_EQ(joined[0], worker);
    EXPECT_EQ(leaving->left.load(), worker) << "the released graph went elsewhere, or not at all";
    EXPECT_EQ(built[1], worker);

    // Idle, the worker waits for the next job without waking. The last job's report may reach
    // the UI thread before the worker has left that job: on a loaded machine it may still run
    // for a while, so the worker first gets up to 5 s to fall asleep.
    qint64 switches = ThreadSwitches(worker);
    ASSERT_GE(switches, 0) << "the worker ended with its job";
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const qint64 now = ThreadSwitches(worker);
        if (now == switches)
            break;
        switches = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ThreadSwitches(worker), switches) << "the idle worker woke";
}

// Let go of while a camera joins, with a release and a rebuild waiting: the join under way
// finishes, the waiting jobs never run, the player's own release follows, and only gone
// reaches the owner, on the UI thread once the graph is released, which deletes the player there.
TEST(PlayerWorker, APlayerLetGoOfMidJobFinishesThatJobAloneThenReleasesAndGoes)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac.ts"));
    QTemporaryDir dir;
    const QString media = UnindexedCopy(dir);
    ASSERT_FALSE(media.isEmpty());
    SetUpMediaGraph();
    BuildThreads builds, joins;
    // The join stops the graph first; this stop takes its time.
    auto slow = ComPtr<CSlowToSettle>::Attach(new CSlowToSettle(std::chrono::milliseconds(0), std::chrono::milliseconds(1500)));
    bool joined = false, released = false, gone = false, goneOnUIThread = false;
    bool releasedFirst = false;
    HRESULT restored = E_ABORT;
    auto player = std::make_unique<CMpegPlayerAdv>();
    player->ViewState().mpegIndexing = true;
    player->SetMediaFile(media, QString(), nullptr);
    player->AddObserver(&builds);
    player->GetTwinPlayer().AddObserver(&joins);
    ASSERT_EQ(player->CreateGraph(), S_OK);
    ASSERT_EQ(player->Graph()->AddFilter(slow.Get(), u"slow to settle"), S_OK);
    ASSERT_EQ(player->Pause(FALSE), S_OK);
    ASSERT_TRUE(Settled(*player));

    player->LoadSecondFileAsync(media, 0, [&](HRESULT) { joined = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->Stopping(); }, 5000));
    player->TemporaryDestroy([&] { released = true; });
    player->RestoreGraphAsync([&](HRESULT hr) { restored = hr; });
    player->LetGo([&] {
        gone = true;
        goneOnUIThread = QThread::currentThread() == qApp->thread();
        releasedFirst = player->Graph() == nullptr && !player->GetTwinPlayer().IsGraphCreated();
        player.reset();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone; }, 15000));
    EXPECT_TRUE(goneOnUIThread);
    EXPECT_TRUE(releasedFirst) << "gone came before the release";
    QCoreApplication::processEvents();  // a report posted late would come now

    EXPECT_EQ(joins.Threads().size(), 1u) << "the join under way did not finish";
    EXPECT_EQ(builds.Threads().size(), 1u) << "the dropped rebuild ran";
    EXPECT_FALSE(joined) << "a let-go player reported";
    EXPECT_FALSE(released);
    EXPECT_EQ(restored, E_ABORT);
}

// However a player goes, the threads it started go with it; one never given a job starts none.
TEST(PlayerWorker, EveryThreadOfAPlayerEndsWithIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    const QString media = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const auto waitFor = [](const bool& flag) { return QTest::qWaitFor([&] { return flag; }, 10000); };
    {
        // What the process keeps once a first graph has played.
        CMpegPlayerAdv first;
        first.SetMediaFile(media, QString(), nullptr);
        ASSERT_EQ(first.CreateGraph(), S_OK);
        ASSERT_EQ(first.Pause(FALSE), S_OK);
        ASSERT_TRUE(Settled(first));
    }
    enum class Goes { NeverGivenAJob, DeletedAfterItsReports, DeletedInItsReport, LetGo, End };
    for (const Goes goes : {Goes::NeverGivenAJob, Goes::DeletedAfterItsReports, Goes::DeletedInItsReport, Goes::LetGo, Goes::End}) {
        SCOPED_TRACE(int(goes));
        const int before = ProcessThreads();
        auto player = std::make_unique<CMpegPlayerAdv>();
        player->SetMediaFile(media, QString(), nullptr);
        bool done = false;
        switch (goes) {
        case Goes::NeverGivenAJob:
            EXPECT_EQ(ProcessThreads(), before) << "an idle player started a thread";
            player.reset();
            break;
        case Goes::DeletedAfterItsReports:
            player->CreateGraphAsync([&](HRESULT) { done = true; });
            ASSERT_TRUE(waitFor(done));
            done = false;
            player->TemporaryDestroy([&] { done = true; });
            ASSERT_TRUE(waitFor(done));
            done = false;
            player->RestoreGraphAsync([&](HRESULT) { done = true; });
            ASSERT_TRUE(waitFor(done));
            player.reset();
            break;
        case Goes::DeletedInItsReport:
            player->CreateGraphAsync([&](HRESULT) {
                done = true;
                player.reset();
            });
            ASSERT_TRUE(waitFor(done));
            break;
        case Goes::LetGo:
            player->CreateGraphAsync([&](HRESULT) { done = true; });
            ASSERT_TRUE(waitFor(done));
            done = false;
            ASSERT_EQ(player->Run(FALSE), S_OK);
            player->LetGo([&] {
                done = true;
                player.reset();
            });
            ASSERT_TRUE(waitFor(done));
            break;
        case Goes::End:
            player->CreateGraphAsync([&](HRESULT) { done = true; });
            ASSERT_TRUE(waitFor(done));
            ASSERT_EQ(player->Run(FALSE), S_OK);
            CMpegPlayerAdv::End(std::move(player), std::chrono::steady_clock::now() + std::chrono::seconds(10));
            break;
        }
        EXPECT_EQ(player, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessThreads() == before; }, 5000))
            << ProcessThreads() << " threads, " << before << " before the player";
    }
}

} // namespace
