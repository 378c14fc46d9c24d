// The preview player over the fixtures: the graph it builds per container, the frame it shows
// first, the decision tables, the timeline source across its seams, the subtitle overlay and
// the failures it reports without showing anything or hanging.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "GraphHelpers.h"
#include "PlayerTestSupport.h"
#include "components/filters/PlayerFilters.h"
#include "components/filters/SubtitleOverlay.h"
#include "components/filters/TimelineSource.h"
#include "components/editengine/MediaIndex.h"
#include "core/ComponentFactory.h"
#include "media/MediaTypeChecker.h"
#include "core/Logger.h"
#include "core/PerfCounters.h"
#include "media/FileTypeDetection.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FfmpegDecoder.h"
#include "platform/dshow/PlayerClassIds.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "player/GraphBuilderCallback.h"
#include "player/MpegPlayer.h"
#include "player/PlayerChoices.h"
#include "project/XTLParser.h"

using namespace PlayerChoices;

namespace {

// Pixels of a subtitle in the lower half: the plain renderer's yellow (strong red and green,
// little blue), or the white text and black outline of the fixture scripts' default style, which
// the moving grey picture there (luma 28 to 228) never reaches.
int SubtitlePixels(const QImage& img)
{
    int n = 0;
    for (int y = img.height() / 2; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // At luma 228, the brightest the moving picture gets here, a grey pixel fails the
            // yellow test on blue (228 is not below 90) and the white test on 245; at luma 28, the
            // darkest, it stays above the black limit of 8. Widening a threshold past those ends
            // would count picture as text.
            const QRgb c = img.pixel(x, y);
            const bool yellow = qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 90;
            const bool white = qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
            const bool black = qRed(c) < 8 && qGreen(c) < 8 && qBlue(c) < 8;
            if (yellow || white || black)
                ++n;
        }
    return n;
}

// Pauses the player and waits for the renderer to show a frame.
QImage PausedFrame(CMpegPlayerAdv& player)
{
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and does not
    // compile in a function that returns an image. The callers look at the image instead.
    EXPECT_EQ(player.Pause(FALSE), S_OK);
    CVideoRenderer* r = RendererOf(player);
    if (!r)
        return {};
    // qWaitFor runs the event loop while it polls, so queued work of this thread still gets done.
    // If no frame arrives in 5 s the result is a null image, which is why callers check isNull()
    // before using it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !r->LastFrame().isNull(); }, 5000));
    return r->LastFrame();
}

// Seeks to t (100-ns units, so 20000000 is 2 s) and returns the picture the renderer holds once it
// has drawn again. Without a renderer or a seeking interface it returns a null image. It needs a
// player whose graph is built, and the tests pause it first so that a seek brings up one still
// picture.
QImage FrameAt(CMpegPlayerAdv& player, REFERENCE_TIME t)
{
    CVideoRenderer* r = RendererOf(player);
    if (!r || !player.MediaSeeking())
        return {};
    // Read before the seek: a frame drawn quickly would otherwise already be in the count, and the
    // wait below would run its full 5 s for a second one.
    const LONG before = r->RenderedCount();
    LONGLONG pos = t, stop = 0;
    // Moves the current position alone. NoPositioning makes the call disregard the stop value, so
    // the 0 in stop does not cut the playback short.
    EXPECT_EQ(player.MediaSeeking()->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r->RenderedCount() != before; }, 5000));
    // The first redraw can still be a picture from before the seek. These 50 ms give the one asked
    // for time to replace it, though on a loaded machine that may not be enough, so a test that
    // needs certainty polls LastFrame() itself.
    QTest::qWait(50);
    return r->LastFrame();
}

// ---- Decision tables ----
struct DecoderRow {
    const char* name;
    GUID subtype;
    LONG width;
    std::vector<CLSID> candidates;  // in order
    // The expected clearMp4WideFlag of the choice. In the table it is true just for the H.264
    // picture wider than 1920.
    bool clearsWideFlag;
};

// Builds a video media type whose format block is the caller's own header. The type owns nothing:
// vih has to outlive it, and the result must not go to DeleteMediaType, since pbFormat points at a
// variable on the caller's stack.
AM_MEDIA_TYPE VideoType(const GUID& subtype, LONG width, VIDEOINFOHEADER* vih)
{
    AM_MEDIA_TYPE mt {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.formattype = FORMAT_VideoInfo;
    // Width is the one header field filled in. The callers pass a zeroed header, so height, bit
    // rate and frame time reach the decision as 0 and the choice cannot lean on them.
    vih->bmiHeader.biWidth = width;
    mt.cbFormat = sizeof(VIDEOINFOHEADER);
    mt.pbFormat = reinterpret_cast<BYTE*>(vih);
    return mt;
}

// Runs the decoder choice over a table of media types and compares the class ids in order, then
// checks three things the table cannot show: FourCC case, that a named DMO has a class id, and the
// audio choice.
TEST(PlayerChoices, VideoDecoderPerMediaType)
{
    // Two entries joined by a double underscore, one for AVC and one for MPEG2. The vendor
    // decoders expected below for H.264 and MPEG video depend on these entries.
    const QString profile = QString::fromUtf16(u"dec<type:AVC>_EL__dec<type:MPEG2>_EL");
    // The two H.264 rows stand on either side of a limit: at 1920 the vendor decoder leads a list
    // of three, at 1921 it drops out and the wide flag is to be cleared. An empty list, as for
    // MJPG, means the graph gets no decoder inserted by this choice.
    const std::vector<DecoderRow> rows = {
        {"h264 1920 wide: the profile's decoder first", MEDIASUBTYPE_H264, 1920,
         {CLSID_VendorAvcDecoderHd, CLSID_DtvDvdDecoder, CLSID_GenericVideoDecoder}, false},
        {"h264 1921 wide skips it", MEDIASUBTYPE_H264, 1921, {CLSID_DtvDvdDecoder, CLSID_GenericVideoDecoder}, true},
        {"mpeg-1 payload", MEDIASUBTYPE_MPEG1Payload, 352, {CLSID_VendorMpeg2Decoder}, false},
        {"mpeg-2 video", MEDIASUBTYPE_MPEG2_VIDEO, 720, {CLSID_VendorMpeg2Decoder}, false},
        {"vp8", FourCCGuid(MakeFourCC('V', 'P', '8', '0')), 320, {CLSID_Vp8Decoder}, false},
        {"mjpeg inserts nothing", FourCCGuid(MakeFourCC('M', 'J', 'P', 'G')), 320, {}, false},
    };
    for (const DecoderRow& row : rows) {
        // Declared inside the loop so that each row starts from a zeroed header, and it stays
        // alive while mt points at it.
        VIDEOINFOHEADER vih {};
        const AM_MEDIA_TYPE mt = VideoType(row.subtype, row.width, &vih);
        const VideoDecoderChoice c = ChooseVideoDecoder(mt, profile);
        std::vector<CLSID> got;
        for (const FilterChoice& f : c.candidates)
            got.push_back(f.clsid);
        // Comparing whole vectors checks the number and the order of the candidates as well as
        // their ids. Order matters because the first candidate is the preferred one.
        EXPECT_EQ(got, row.candidates) << row.name;
        EXPECT_EQ(c.clearMp4WideFlag, row.clearsWideFlag) << row.name;
    }
    VIDEOINFOHEADER a {}, b {};
    // 'DX50' and 'dx50' give different subtype GUIDs, since the four characters are part of the
    // GUID. Both spellings must lead to the same candidates, so the choice has to treat the code
    // without regard to case.
    const VideoDecoderChoice upper = ChooseVideoDecoder(VideoType(FourCCGuid(MakeFourCC('D', 'X', '5', '0')), 320, &a), profile);
    const VideoDecoderChoice lower = ChooseVideoDecoder(VideoType(FourCCGuid(MakeFourCC('d', 'x', '5', '0')), 320, &b), profile);
    // A fatal check, because candidates[0] is read below and an empty vector there would be
    // undefined behaviour.
    ASSERT_EQ(upper.candidates.size(), 1u);
    EXPECT_EQ(upper.candidates, lower.candidates);
    EXPECT_EQ(upper.candidates[0].name, QStringLiteral("Mpeg4s Decoder DMO"));
    EXPECT_NE(upper.candidates[0].clsid, GUID_NULL) << "every DMO the choice names is registered";

    // Just the subtype is set and the rest stays zero, so the audio choice has to work from the
    // subtype. For PCM the answer is GUID_NULL: samples that are already plain need no decoder.
    AM_MEDIA_TYPE vorbis {}, pcm {};
    vorbis.subtype = MEDIASUBTYPE_Vorbis2;
    pcm.subtype = MEDIASUBTYPE_PCM;
    EXPECT_EQ(ChooseAudioDecoder(vorbis).name, QStringLiteral("Quorvelan Vorbis Decoder"));
    EXPECT_EQ(ChooseAudioDecoder(pcm).clsid, GUID_NULL);
}

// Checks the renderer picked from the user's setting, the number of monitors and the major number
// of the system, together with its display name and whether a second renderer may be tried if the
// first one fails.
TEST(PlayerChoices, VideoRendererPerSettingAndDisplay)
{
    SetUpMediaGraph();
    struct Row {
        int setting, monitors, os;
        CLSID clsid;
        const char* name;
        bool fallback;
    };
    // Setting 0 leaves the choice to the machine: two monitors on system 6 give the enhanced
    // renderer with a fallback, while one monitor, or system 5, gives the mixing renderer.
    // Settings 1 to 3 name a renderer outright and have no fallback. The blank at the end of
    // "Enhanced VR " belongs to the expected name, as the comparison is exact.
    const Row rows[] = {
        {0, 2, 6, CLSID_EnhancedVideoRenderer, "Enhanced VR ", true},
        {0, 1, 10, CLSID_VideoMixingRenderer, "VMR", false},
        {0, 2, 5, CLSID_VideoMixingRenderer, "VMR", false},
        {1, 2, 10, CLSID_VideoMixingRenderer, "VMR7", false},
        {2, 1, 10, CLSID_VideoMixingRenderer9, "VMR9", false},
        {3, 1, 10, CLSID_EnhancedVideoRenderer, "EVR", false},
    };
    for (const Row& r : rows) {
        const RendererChoice c = ChooseVideoRenderer(r.setting, r.monitors, r.os);
        EXPECT_EQ(c.renderer.clsid, r.clsid) << r.setting << " " << r.monitors;
        EXPECT_EQ(c.renderer.name, QString::fromLatin1(r.name));
        EXPECT_EQ(c.hasFallback, r.fallback);
        // One Qt video surface answers under every renderer class id the choice can give.
        EXPECT_TRUE(CFilterRegistry::Instance().Find(c.renderer.clsid).has_value());
    }
    // A class id that is not one of the offered renderers gets an empty name, not a made-up one.
    EXPECT_EQ(GetVideoRendererName(CLSID_NullRenderer), QString());
}

// Checks, per file type, which source and demultiplexer the graph is built from and which of the
// player's members the demultiplexer is kept in.
TEST(PlayerChoices, SourceAndSplitterPerFileType)
{
    SetUpMediaGraph();
    const QString profile = QString::fromUtf16(u"dmx<type:MPEG2>_EL__dmx<type:MP4>_QV__dmx<type:FLV>_QV");
    struct Row {
        int type;
        CLSID source, splitter;
        SplitterMember member;
    };
    // GUID_NULL as the splitter marks a source that hands out separate streams itself, as the ASF
    // reader and the timeline source do; their member is None. Members are shared between types:
    // WAV is kept under AVIDmx, and a bare H.264 stream goes through the MPEG demultiplexer under
    // MPEG2Dmx.
    const Row rows[] = {
        {MFT_AVI, CLSID_AsyncReader, CLSID_AviSplitter, SplitterMember::AVIDmx},
        {MFT_WINDOWS_MEDIA, CLSID_WMAsfReader, GUID_NULL, SplitterMember::None},
        {MFT_MPEG_AUDIO, CLSID_AsyncReader, CLSID_MpaDemuxer, SplitterMember::MPADmx},
        {MFT_MPEG2_PROGRAM, CLSID_AsyncReader, CLSID_VendorMpegDemuxer, SplitterMember::MPEG2Dmx},
        {MFT_H264_VIDEO, CLSID_AsyncReader, CLSID_VendorMpegDemuxer, SplitterMember::MPEG2Dmx},
        {MFT_WAV, CLSID_AsyncReader, CLSID_WAVEParser, SplitterMember::AVIDmx},
        {MFT_MATROSKA, CLSID_AsyncReader, CLSID_MkvSplitter, SplitterMember::MKVDmx},
        {MFT_MP4, CLSID_AsyncReader, CLSID_Mp4Demuxer, SplitterMember::MP4Dmx},
        {MFT_FLV, CLSID_AsyncReader, CLSID_FlvDemuxer, SplitterMember::FLVDmx},
        {MFT_TIMELINES, CLSID_TimelineSource, GUID_NULL, SplitterMember::None},
    };
    for (const Row& r : rows) {
        const SourceSplitterChoice c = ChooseSourceSplitter(r.type, profile, false);
        ASSERT_TRUE(c.known) << r.type;
        EXPECT_EQ(c.source.clsid, r.source) << r.type;
        EXPECT_EQ(c.splitter.clsid, r.splitter) << r.type;
        EXPECT_EQ(c.member, r.member) << r.type;
        // Our demultiplexer (or timeline source) answers under every class id given.
        for (const CLSID& id : {c.source.clsid, c.splitter.clsid})
            if (id != GUID_NULL) {
                EXPECT_TRUE(CFilterRegistry::Instance().Find(id).has_value()) << r.type;
            }
    }
    // The failure text comes with the choice even when nothing has failed yet. The player shows it
    // if creating the filter fails, and the test further down that leaves MP4 out of the profile
    // expects exactly these words in its message.
    EXPECT_EQ(ChooseSourceSplitter(MFT_MP4, profile, false).failureText, QStringLiteral("Can't create MP4 Demuxer"));
    // A subtitle file is no playable source, so the choice reports the type as not known instead
    // of guessing a splitter.
    EXPECT_FALSE(ChooseSourceSplitter(MFT_SRT, profile, false).known);
}

// The flag set on the player's analysis decides the source of MPEG files, and the file still
// plays from its first picture either way.
TEST(PlayerChoices, TheAlternativeMpegSourceFlagReachesTheGraph)
{
    SetUpMediaGraph();
    for (const char* name : {"ts_h264_aac.ts", "mpeg2_program.mpg"})
        for (const bool alternative : {false, true}) {
            SCOPED_TRACE(std::string(name) + (alternative ? " alternative source" : " file source"));
            // GTEST_SKIP returns from the test function, so one absent fixture also ends the
            // combinations still to come in these loops.
            if (!FixtureExists(QString::fromLatin1(name)))
                GTEST_SKIP() << "fixture missing: " << name;
            CMpegPlayerAdv player;
            // Set before CreateGraph, since the graph is built from the view state. The check on
            // Analysis() below shows that the flag travelled on from there, and the filter checks
            // show that the build acted on it.
            player.ViewState().altMpegSource = alternative;
            player.SetMediaFile(FixturePath(QString::fromLatin1(name)), QString(), nullptr);
            ASSERT_EQ(player.CreateGraph(), S_OK);
            EXPECT_EQ(player.Analysis().GetAltMpegSource() != 0, alternative);
            std::deque<DSUtils::CDSFilter> filters;
            player.GetFilters(filters);
            // Asks each filter in the graph for its class id. A filter whose GetClassID fails
            // counts as no match, so it cannot pass as the source looked for.
            const auto has = [&](REFCLSID clsid) {
                return std::any_of(filters.begin(), filters.end(), [&](DSUtils::CDSFilter& f) {
                    CLSID c {};
                    return SUCCEEDED(f.Filter()->GetClassID(&c)) && c == clsid;
                });
            };
            // Two checks, so that exactly one of the two sources is in the graph: the alternative
            // one must not be added next to the file reader.
            EXPECT_EQ(has(CLSID_AltMpegSource), alternative);
            EXPECT_EQ(has(CLSID_AsyncReader), !alternative);
            EXPECT_EQ(FrameNumberOfImage(PausedFrame(player)), 0);
            player.Stop(FALSE);
        }
}

TEST(PlayerChoices, AviFrameTimeNeverDividesByZeroAndKeepsNtscExact)
{
    // The arguments are rate and scale, the result is scale * 10000000 / rate, rounded: 1001 *
    // 10000000 / 30000 = 333666.67, which becomes 333667. Cutting off the fraction would give
    // 333666 and fail here.
    EXPECT_EQ(AviFrameTime(30000, 1001), 333667);
    EXPECT_EQ(AviFrameTime(25, 1), 400000);
    EXPECT_EQ(AviFrameTime(1, 2), 20000000);  // rate below scale: two seconds a frame
    // A rate or a scale of 0 has no meaningful frame time, so both fall back to 400000, which is
    // 25 frames a second.
    EXPECT_EQ(AviFrameTime(0, 1), 400000);
    EXPECT_EQ(AviFrameTime(25, 0), 400000);
    AM_MEDIA_TYPE shortBlock {};
    // 80 bytes are fewer than the 88 of a VIDEOINFOHEADER, though the type claims that format. The
    // frame time must come from the default of 333333 (30 frames a second) and not from reading
    // past the block.
    BYTE bytes[80] = {};
    shortBlock.majortype = MEDIATYPE_Video;
    shortBlock.formattype = FORMAT_VideoInfo;
    shortBlock.cbFormat = sizeof(bytes);
    shortBlock.pbFormat = bytes;
    EXPECT_EQ(RenderedFrameTime(shortBlock, MFT_MP4, 0, 0), 333333);
}

// The black list works as a list with repeats: an id added twice has to be removed twice before
// the filter is let in again. Two parts of the player can thus each add and remove their own entry
// without undoing the other's.
TEST(GraphBuilderCallback, BlackListRefusesOnlyListedFiltersAndRemovesOneEntry)
{
    ComPtr<CGraphBuilderCallback> cb = ComPtr<CGraphBuilderCallback>::Attach(new CGraphBuilderCallback);
    const QString id = GuidToString(CLSID_FfmpegDecoder);
    EXPECT_EQ(cb->CheckFilter(id), S_OK);
    cb->AddToBlackList(id);
    cb->AddToBlackList(id);
    EXPECT_EQ(cb->CheckFilter(id), E_FAIL);
    cb->RemoveFromBlackList(id);
    EXPECT_EQ(cb->CheckFilter(id), E_FAIL) << "only the first entry goes";
    cb->RemoveFromBlackList(id);
    EXPECT_EQ(cb->CheckFilter(id), S_OK);
}

// ---- Every container ----
struct ContainerCase {
    const char* file;
    // Which kinds of stream the player must report for the file. A case without video takes the
    // short path in the test, as there is no picture to wait for.
    bool video, audio;
};

// gtest finds this overload by the type of its argument and prints the file name for a failing
// case, where it would otherwise dump the bytes of the struct.
void PrintTo(const ContainerCase& c, std::ostream* os)
{
    *os << c.file;
}

class PlaysContainer : public ::testing::TestWithParam<ContainerCase> {};

// Takes one container through the whole preview: set the file, build the graph, compare the
// streams found with the table, then pause and read the number painted in the first picture. It
// must be 0, so a demultiplexer or decoder that drops the opening pictures is caught.
TEST_P(PlaysContainer, BuildsTheGraphRendersItsStreamsAndShowsFrameZeroFirst)
{
    const ContainerCase c = GetParam();
    const QString name = QString::fromLatin1(c.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    player.SetMediaFile(FixturePath(name), QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    EXPECT_TRUE(player.IsGraphCreated());
    EXPECT_EQ(bool(player.HasVideo()), c.video);
    EXPECT_EQ(bool(player.HasAudio()), c.audio);
    // A stream that could not be rendered leaves a message although CreateGraph returns S_OK, so
    // an empty list is part of a clean build.
    EXPECT_TRUE(player.TakeMessages().empty());
    if (c.audio) {
        AM_MEDIA_TYPE* audio = player.GetAudioMediaType();
        // The caller owns the returned type and frees it with DeleteMediaType. The majortype check
        // after this is an EXPECT, which lets the test go on to the release even when it fails.
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->majortype, MEDIATYPE_Audio);
        DeleteMediaType(audio);
    }
    // The sound-only files have no video renderer to give a frame. For them it is enough that the
    // graph can be paused and stopped.
    if (!c.video) {
        EXPECT_EQ(player.Pause(FALSE), S_OK);
        player.Stop(FALSE);
        return;
    }
    EXPECT_GT(player.GetAvgTimePerFrame(), 0);
    const QImage first = PausedFrame(player);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(320, 240));
    EXPECT_EQ(FrameNumberOfImage(first), 0);
    player.Stop(FALSE);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PlaysContainer,
                         ::testing::Values(ContainerCase {"avi_mpeg4_mp3.avi", true, true},
                                           ContainerCase {"avi_mpeg4_bframes_mp3.avi", true, true},
                                           ContainerCase {"asf_wmv2_wmav2.wmv", true, true},
                                           ContainerCase {"mpeg1_system.mpg", true, true},
                                           ContainerCase {"mpeg2_program.mpg", true, true},
                                           ContainerCase {"ts_h264_aac.ts", true, true},
                                           ContainerCase {"ts_mpeg2_mp2.ts", true, true},
                                           ContainerCase {"video_mpeg2.m2v", true, false},
                                           ContainerCase {"video_h264.h264", true, false},
                                           ContainerCase {"mkv_h264_aac_srt.mkv", true, true},
                                           ContainerCase {"webm_vp8_vorbis.webm", true, true},
                                           ContainerCase {"mp4_h264_2aac.mp4", true, true},
                                           ContainerCase {"flv_sorenson_mp3.flv", true, true},
                                           ContainerCase {"flv_h264_aac.flv", true, true},
                                           ContainerCase {"audio.wav", false, true},
                                           ContainerCase {"audio_id3.mp3", false, true}),
                         [](const auto& info) {
                             // gtest takes only letters, digits and underscores in the name of a
                             // case, so the dot is replaced: "audio.wav" runs as "audio_wav".
                             QString n = QString::fromLatin1(info.param.file);
                             return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

// How often a named counter of the process ran, from the counters' report (0 when absent).
int64_t CounterRuns(const std::string& name)
{
    // The report is text, and the number follows "name: counts=" directly. stoll reads the digits
    // and stops at the first other character, so the rest of the report after the number does no
    // harm.
    const std::string report = g_PerfCounters.Report(), key = name + ": counts=";
    const size_t at = report.find(key);
    return at == std::string::npos ? 0 : std::stoll(report.substr(at + key.size()));
}

// An MPEG graph's build logs its hardware step after the graph is built; the render of a pin
// and the pause that shows a stopped graph's frame after a seek are timed under their names.
TEST(PlayerSteps, MpegBuildLogsTheHardwareStepAndTimesRenderAndPause)
{
    VANTOREL_REQUIRE_FIXTURE("ts_mpeg2_mp2.ts");
    SetUpMediaGraph();
    QTemporaryDir dir;
    g_Logger.m_bEnabled = TRUE;
    ASSERT_TRUE(g_Logger.CreateLog(dir.path(), QStringLiteral("player.log"), true));
    // The counters belong to the process and go on counting from test to test. The values from
    // before the player runs are kept, and the checks below ask for growth, not for a fixed
    // number.
    const int64_t renders = CounterRuns("MpegPlayerAdv->IGraphBuilder_Render");
    const int64_t pauses = CounterRuns("ReloadFile_PlayerAdv_SetPosition_Pause");
    {
        // The inner scope destroys the player while the log is still open, so what it writes up to
        // its end is in the file before the file is closed and read.
        CMpegPlayerAdv player;
        player.SetMediaFile(FixturePath("ts_mpeg2_mp2.ts"), QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        ASSERT_TRUE(player.HasVideo());
        // The graph has to be stopped and settled before SetPosition: the pause that brings up a
        // frame after a seek, and its counter, belong to a graph that is not running. Without the
        // wait the seek could meet a graph still on its way to stopped.
        player.Stop(FALSE);
        ASSERT_TRUE(Settled(player));
        EXPECT_TRUE(SUCCEEDED(player.SetPosition(2 * 10'000'000LL, 0)));
        ASSERT_TRUE(Settled(player));
        player.Stop(FALSE);
    }
    g_Logger.CloseLog();
    // The logger is global, so logging is switched off again for the tests that follow.
    g_Logger.m_bEnabled = FALSE;
    EXPECT_GT(CounterRuns("MpegPlayerAdv->IGraphBuilder_Render"), renders);
    EXPECT_GT(CounterRuns("ReloadFile_PlayerAdv_SetPosition_Pause"), pauses);
    QFile log(dir.filePath(QStringLiteral("player.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The order of the steps is read from the positions of their lines in the log. indexOf gives
    // -1 for a line that is absent: the first is checked against 0, and the other two must lie
    // beyond it, which a -1 cannot.
    const qsizetype built = text.indexOf("BuildGraph BuildMPEG2Graph end");
    const qsizetype begin = text.indexOf("BuildGraph disable hardware accell begin");
    const qsizetype end = text.indexOf("BuildGraph disable hardware accell end");
    ASSERT_GE(built, 0);
    EXPECT_GT(begin, built);
    EXPECT_GT(end, begin);
}

// Stream choices left over from another file may be too high for this one. CreateGraph pulls them
// back to the last stream there is and writes the result into the view state.
TEST(PlayerStreams, ActiveStreamsBeyondTheFileAreClampedForTheView)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    player.ViewState().activeAudioStream = 3;
    player.ViewState().activeVideoStream = 2;
    player.SetMediaFile(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    EXPECT_EQ(player.AudioPinCount(), 2);
    // The file has two sound streams, numbered 0 and 1, so the 3 becomes 1. It has one picture
    // stream, so the 2 becomes 0, and that is also the stream recorded as rendered.
    EXPECT_EQ(player.ViewState().activeAudioStream, 1);
    EXPECT_EQ(player.ViewState().activeVideoStream, 0);
    EXPECT_EQ(player.ViewState().renderedVideoStream, 0);
    EXPECT_EQ(player.GetAudioStreamsInfo().size(), 2u);
    // The twin leaves the choice alone.
    CMpegPlayerAdvTwin& twin = player.GetTwinPlayer();
    // On the second camera's player the same call leaves the 3 standing. The two players share the
    // method's name but not its effect on the view state.
    twin.ViewState().activeAudioStream = 3;
    twin.ClampActiveStreams();
    EXPECT_EQ(twin.ViewState().activeAudioStream, 3);
}

// One player opens two files in turn. Building the graph of the first puts one entry on the black
// list for its AC-3 sound, and building the second, which has AAC sound, takes it off again. An
// entry left behind would go on refusing that filter for later files.
TEST(PlayerStreams, AnAc3StreamBlackListsItsFilterOnlyWhileItIsRendered)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_ac3.mkv"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    const QString entry = QStringLiteral("{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}");
    CMpegPlayerAdv player;
    player.SetMediaFile(FixturePath(QStringLiteral("mkv_h264_ac3.mkv")), QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    EXPECT_TRUE(player.HasAudio());
    // Exactly one: the black list keeps repeats, so an entry added twice would outlast a single
    // removal.
    EXPECT_EQ(player.BlackList().count(entry), 1);
    player.SetMediaFile(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    EXPECT_EQ(player.BlackList().count(entry), 0);
}

// The index file is there in both rounds and just the permission changes. It is created empty, so
// what is tested is whether its name is taken up; the graph must still build with sound either
// way.
TEST(PlayerStreams, AnExistingMpegAudioIndexIsUsedOnlyWhenIndexingIsAllowed)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio_plain.mp3"));
    SetUpMediaGraph();
    QTemporaryDir dir;
    const QString index = dir.filePath(QStringLiteral("audio_plain.mpaidx"));
    QFile f(index);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const bool allowed : {false, true}) {
        CMpegPlayerAdv player;
        player.ViewState().mpaIndexing = allowed;
        player.ViewState().mpaIndexFile = index;
        player.SetMediaFile(FixturePath(QStringLiteral("audio_plain.mp3")), QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        EXPECT_TRUE(player.HasAudio());
        EXPECT_EQ(player.GetAudioStreamsInfo().size(), 1u) << "recorded by the audio-only rendering";
        // With indexing not allowed the name must read as empty, although a name was set in the
        // view state and the file exists.
        EXPECT_EQ(player.GetIndexFileName(), allowed ? index : QString());
    }
}

// A VBR file without a header of its length: FFmpeg guesses 10.5 s from the first frames' rate;
// the index read all 8.05 s. The player's length follows the index it hands its demultiplexer.
TEST(PlayerStreams, TheMpegAudioIndexGivesThePlayerTheMeasuredLength)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio_vbr.mp3"));
    SetUpMediaGraph();
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("song.mp3"));
    // The index is made for a copy in the temporary folder, so the media file and its index lie
    // side by side there and the fixtures folder stays as it was.
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("audio_vbr.mp3")), media));
    const QString index = dir.filePath(QStringLiteral("song.mpaidx"));
    // WriteMediaIndex takes a flag through which it can be stopped. Nothing sets it here, so the
    // index is written to the end of the file.
    std::atomic<bool> cancel {false};
    QString why;
    ASSERT_EQ(editengine::WriteMediaIndex(media, index, editengine::IndexKind::MpegAudio, cancel, nullptr, &why), S_OK)
        << qPrintable(why);
    for (const bool allowed : {false, true}) {
        CMpegPlayerAdv player;
        player.ViewState().mpaIndexing = allowed;
        player.ViewState().mpaIndexFile = index;
        player.SetMediaFile(media, QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        // Dividing by 1e7 turns 100-ns units into seconds. The tolerance of 0.02 s is far smaller
        // than the 2.5 s between the two lengths, so neither can pass for the other.
        EXPECT_NEAR(player.GetDuration() / 1e7, allowed ? 8.05 : 10.54, 0.02) << "indexing allowed: " << allowed;
    }
}

// ---- Failures ----
TEST(PlayerFailures, MissingAndBrokenFilesFailPromptlyWithoutAGraph)
{
    SetUpMediaGraph();
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.mp4"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5A'));
    f.close();
    for (const QString& path : {dir.filePath(QStringLiteral("missing.avi")), garbage}) {
        // A new player for each path, so that the second failure is not judged by the state the
        // first one left.
        CMpegPlayerAdv player;
        player.SetMediaFile(path, QString(), nullptr);
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(FAILED(player.CreateGraph())) << qPrintable(path);
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_FALSE(player.IsGraphCreated());
        EXPECT_FALSE(player.HasVideo());
    }
}

// The type of the file is recognised but its demultiplexer cannot be made. The player keeps the
// message and hands it out through TakeMessages() after CreateGraph has returned, so building does
// not stop to wait for a user.
TEST(PlayerFailures, ADemultiplexerThatCannotBeCreatedIsReportedAfterBuildingNotDuringIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    player.ViewState().profile = QStringLiteral("dmx<type:MPEG2>_EL");  // names no MP4 demultiplexer
    player.SetMediaFile(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), QString(), nullptr);
    EXPECT_TRUE(FAILED(player.CreateGraph()));
    const std::vector<CPlayerMessage> messages = player.TakeMessages();
    // One failure gives one message. The check is fatal because messages[0] is read next.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Splitter"));
    EXPECT_EQ(messages[0].text, QStringLiteral("Can't create MP4 Demuxer"));
}

// SetMediaFile just records what to open. The paths do not exist, yet the call takes them and no
// graph is created; the media list and the index name belong to one call and are replaced by the
// next.
TEST(PlayerSetUp, SetMediaFileWithoutAListEmptiesTheEarlierOne)
{
    // The list holds pointers to these two. They are declared before the player and so outlive it,
    // which keeps the pointers valid for as long as the player may hold them.
    CMediaTypeChecker a, b;
    const std::vector<const CMediaTypeChecker*> list = {&a, &b};
    CMpegPlayerAdv player;
    player.SetMediaFile(QStringLiteral("/media/one.timelines"), QStringLiteral("/media/one.idx"), &list);
    EXPECT_EQ(player.m_vecMediaList.size(), 2u);
    EXPECT_EQ(player.GetIndexFileName(), QStringLiteral("/media/one.idx"));
    player.SetMediaFile(QStringLiteral("/media/two.mp4"), QString(), nullptr);
    EXPECT_TRUE(player.m_vecMediaList.empty());
    EXPECT_EQ(player.GetFileName(), QStringLiteral("/media/two.mp4"));
    EXPECT_FALSE(player.IsGraphCreated());
}

TEST(PlayerFailures, AnEmptyProfileCreatesNoProfileFilter)
{
    CMpegPlayerAdv player;
    player.ViewState().profile.clear();
    DSUtils::CDSFilter f;
    // With nothing in the profile to choose from, the call is refused with E_INVALIDARG, and the
    // filter passed in for the result must stay empty.
    EXPECT_EQ(player.AddFilter(0, 1, 1, &f), E_INVALIDARG);
    EXPECT_FALSE(f);
}

// Losing one stream is not a failure of the whole graph: CreateGraph still returns S_OK,
// HasVideo() tells that the picture is absent, and a message says why.
TEST(PlayerFailures, AStreamWithoutADecoderIsReportedAndTheRestStillPlays)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    // Every decoder that rendering could pick for MPEG-4 video is kept out.
    player.AddToBlackList(GuidToString(CLSID_FfmpegDecoder));
    // The entry was added before the file is set, and it must still be there when the graph is
    // built. SetMediaFile may therefore not clear what the caller put on the black list.
    player.SetMediaFile(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    EXPECT_FALSE(player.HasVideo());
    const std::vector<CPlayerMessage> messages = player.TakeMessages();
    ASSERT_FALSE(messages.empty());
    // Just the start of the text is compared, as the words inside the brackets describe the
    // stream.
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Can't render a video ("))) << qPrintable(messages[0].text);
    EXPECT_EQ(messages[0].detail, QStringLiteral("The necessary codecs are not found."));
}

TEST(PlayerFailures, CreateGraphAsyncReportsOnTheOwnerThread)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    player.SetMediaFile(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), QString(), nullptr);
    // E_ABORT stands for "not called back yet", a value the build is not expected to report. The
    // wait below ends when it changes.
    HRESULT result = E_ABORT;
    QThread* thread = nullptr;
    player.CreateGraphAsync([&](HRESULT hr) {
        result = hr;
        thread = QThread::currentThread();
    });
    // The callback is delivered on this thread, and qWaitFor runs the event loop that lets it in;
    // a plain sleep would keep it out. Since the callback runs here, result and thread need no
    // lock, but they are captured by reference and have to outlive the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result != E_ABORT; }, 5000));
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(thread, QThread::currentThread());
}

TEST(PlayerFailures, WaitsForAGraphStateAreBounded)
{
    CMpegPlayerAdv player;  // no graph: no state is ever reached
    QElapsedTimer t;
    t.start();
    // The state asked for cannot come, so the call must give up after its 200 ms. The lower bound
    // of 190 allows for coarse timers, and the upper one of 2000 for a busy machine.
    EXPECT_FALSE(player.WaitForReachedState(DSUtils::CDSPlayer::StateStopped, 200));
    EXPECT_GE(t.elapsed(), 190);
    EXPECT_LT(t.elapsed(), 2000);
    // A state the player is already in counts as reached, so this wait succeeds.
    EXPECT_TRUE(player.WaitForReachedState(DSUtils::CDSPlayer::StateNoGraph, 200));
}

// A paused player over the MP4 fixture, showing frame 50.
class SecondCamera : public ::testing::Test {
protected:
    // Brings the player to a known place before each test: built, paused and showing frame 50.
    // Skipping or failing here keeps the test body from running.
    void SetUp() override
    {
        if (!FixtureExists(QStringLiteral("mp4_h264_2aac.mp4")))
            GTEST_SKIP() << "fixture missing";
        SetUpMediaGraph();
        player.SetMediaFile(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        ASSERT_FALSE(PausedFrame(player).isNull());
        // Frame 50 begins at 50 * 400000 = 20000000. The extra 1000 (0.1 ms) puts the target just
        // inside the frame, so that rounding at its edge cannot give frame 49.
        ASSERT_EQ(FrameNumberOfImage(FrameAt(player, 20000000 + 1000)), 50);
    }
    // gtest calls this after a skipped or failed SetUp too, so Stop also has to cope with a player
    // that never got a graph.
    void TearDown() override { player.Stop(FALSE); }
    CMpegPlayerAdv player;
};

// Loading the second camera adds filters to a graph that is already showing a picture. When it
// fails, those filters have to go again, and the main player must still be paused on the same
// frame.
TEST_F(SecondCamera, AFailedSecondFileLeavesTheMainGraphAsItWas)
{
    std::deque<DSUtils::CDSFilter> before, after;
    player.GetFilters(before);
    QTemporaryDir dir;
    EXPECT_TRUE(FAILED(player.LoadSecondFile(dir.filePath(QStringLiteral("missing_CAM2_.mp4")), 0)));
    ASSERT_TRUE(Settled(player));
    player.GetFilters(after);
    // The number of filters is compared before and after, so a reader left over from the failed
    // attempt would show as one filter too many.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_FALSE(player.GetTwinPlayer().IsGraphCreated());
    EXPECT_EQ(player.GetGraphState(2000), DSUtils::CDSPlayer::StatePaused);
    EXPECT_EQ(FrameNumberOfImage(RendererOf(player)->LastFrame()), 50);
}

// The second file is loaded on a worker, while the result is reported on the thread that owns the
// player. By the time the callback has run, IsCreating() must be false again, so the owner can
// start the next load from there.
TEST_F(SecondCamera, LoadingOnTheWorkerReportsOnTheOwnerThread)
{
    HRESULT result = E_ABORT;
    QThread* thread = nullptr;
    player.LoadSecondFileAsync(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), 0, [&](HRESULT hr) {
        result = hr;
        thread = QThread::currentThread();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result != E_ABORT; }, 5000));
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_FALSE(player.IsCreating());
    EXPECT_TRUE(player.GetTwinPlayer().HasVideo());
}

// Loads the file a second time as the other camera. The twin gets a renderer of its own inside the
// same graph and no sound, as two sound tracks would play over each other.
TEST_F(SecondCamera, ASecondFileJoinsThePausedGraphWithItsOwnVideoAndNoAudio)
{
    // The same recording as the second camera: its frames line up with the first.
    EXPECT_EQ(player.LoadSecondFile(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), 0), S_OK);
    ASSERT_TRUE(Settled(player));
    CMpegPlayerAdvTwin& twin = player.GetTwinPlayer();
    EXPECT_TRUE(twin.IsGraphCreated());
    EXPECT_TRUE(twin.HasVideo());
    EXPECT_FALSE(twin.HasAudio());
    // Both players search the one graph, so comparing the two filters shows that each finds its
    // own renderer and not simply the first in the graph.
    const DSUtils::CDSFilter mine = player.FindVideoRenderer(), theirs = twin.FindVideoRenderer();
    ASSERT_TRUE(mine && theirs);
    EXPECT_NE(mine.Filter(), theirs.Filter());
    EXPECT_EQ(player.GetGraphState(2000), DSUtils::CDSPlayer::StatePaused);
    // The cast is right because the graph's video renderers are the one Qt class, under whatever
    // class id they were created.
    auto* second = static_cast<CVideoRenderer*>(theirs.Filter());
    // The twin's first picture need not be the one wanted, so the test polls until frame 50
    // appears and does not settle for any frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FrameNumberOfImage(second->LastFrame()) == 50; }, 5000))
        << "the second camera joins at the same position";
    EXPECT_EQ(FrameNumberOfImage(RendererOf(player)->LastFrame()), 50);
}

// ---- Timeline source ----
// video and audio: the track's 1-based stream choice, 0 none.
QString WriteTimelines(const QString& path, const std::vector<QVL_TimeLineClip>& clips, int32_t video = QVL_STREAM_UNSET,
                       int32_t audio = QVL_STREAM_UNSET)
{
    // The smallest document that can hold clips: one timeline with one group with one track.
    // Stream choices are stored on the track, so they hold for its clips together.
    QVL_TimeLines doc;
    doc.timelines.resize(1);
    doc.timelines[0].groups.resize(1);
    doc.timelines[0].groups[0].tracks.resize(1);
    doc.timelines[0].groups[0].tracks[0].clips = clips;
    doc.timelines[0].groups[0].tracks[0].video = video;
    doc.timelines[0].groups[0].tracks[0].audio = audio;
    CXTLParser writer;
    // WriteTimelines returns a value, so this is an EXPECT. The path comes back to let a caller
    // name the project and write it in one expression.
    EXPECT_EQ(writer.WriteXTL(path, doc, nullptr, true), S_OK);
    return path;
}

// Start and stop are places in the source file in 100-ns units, and the stop is not part of the
// clip: 10000000 to 20000000 shows frames 25 to 49 at 25 frames a second.
QVL_TimeLineClip Clip(const QString& src, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    QVL_TimeLineClip c;
    c.src = src;
    c.start = start;
    c.stop = stop;
    return c;
}

// Builds the graph by hand, without the player, so that every frame and every byte the source
// delivers can be collected and compared with what the three clips should give.
TEST(TimelineSource, ThreeClipsOfTwoFilesPlayAsOneSeamlessSource)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    SetUpMediaGraph();
    QTemporaryDir dir;
    const QString mp4 = FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), mkv = FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv"));
    const QString project = WriteTimelines(dir.filePath(QStringLiteral("cut.timelines")),
                                           {Clip(mp4, 10000000, 20000000), Clip(mkv, 4000000, 10000000), Clip(mp4, 50000000, 54000000)});
    ComPtr<IGraphBuilder> g;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, reinterpret_cast<void**>(g.GetAddressOf())), S_OK);
    ComPtr<IBaseFilter> src, grab;
    ASSERT_EQ(CoCreateInstance(CLSID_TimelineSource, nullptr, CLSCTX_INPROC, IID_IBaseFilter, reinterpret_cast<void**>(src.GetAddressOf())), S_OK);
    ComPtr<IFileSourceFilter> file;
    ASSERT_EQ(src.As(IID_IFileSourceFilter, file), S_OK);
    // Load reads the project file, and the pins used below come from what it holds, so it has to
    // run before the connections.
    ASSERT_EQ(file->Load(reinterpret_cast<LPCOLESTR>(project.utf16()), nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC, IID_IBaseFilter, reinterpret_cast<void**>(grab.GetAddressOf())), S_OK);
    ASSERT_EQ(g->AddFilter(src.Get(), u"TimeLineSource"), S_OK);
    ASSERT_EQ(g->AddFilter(grab.Get(), u"Grabber"), S_OK);
    ComPtr<CCountingCB> collector = ComPtr<CCountingCB>::Attach(new CCountingCB);
    // The buffer callback hands over bare bytes without a media type, so the collector has to be
    // told the picture size to be able to read the frame numbers.
    collector->width = 320;
    collector->height = 240;
    ComPtr<ISampleGrabber> sg;
    ASSERT_EQ(grab.As(IID_ISampleGrabber, sg), S_OK);
    // A 1 selects the callback that gets the buffer, a 0 would select the one that gets the sample
    // object.
    sg->SetCallback(collector.Get(), 1);
    DSUtils::CDSFilter s, gr;
    s.Attach(src.Get());
    gr.Attach(grab.Get());
    ComPtr<IPin> out, in;
    out = s.GetPin(0).Pin();
    in = gr.GetPin(0, IsInputPin).Pin();
    // ConnectDirect puts no other filter in between. The grabber therefore sees precisely what the
    // timeline source sends, and a format it does not take shows as a failed connection.
    ASSERT_EQ(g->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);
    // The audio through a grabber of its own.
    ComPtr<IBaseFilter> agrab;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC, IID_IBaseFilter, reinterpret_cast<void**>(agrab.GetAddressOf())), S_OK);
    ASSERT_EQ(g->AddFilter(agrab.Get(), u"Audio grabber"), S_OK);
    ComPtr<CCountingCB> sound = ComPtr<CCountingCB>::Attach(new CCountingCB);
    ComPtr<ISampleGrabber> asg;
    ASSERT_EQ(agrab.As(IID_ISampleGrabber, asg), S_OK);
    asg->SetCallback(sound.Get(), 1);
    DSUtils::CDSFilter ag;
    ag.Attach(agrab.Get());
    // The source's pin 0 carries the picture and pin 1 the sound. The sound pin is connected
    // before the graph runs, as a connection cannot be made while it is running.
    ASSERT_EQ(g->ConnectDirect(s.GetPin(1).Pin(), ag.GetPin(0, IsInputPin).Pin(), nullptr), S_OK);
    ComPtr<IMediaFilter> mf;
    ASSERT_EQ(g.As(IID_IMediaFilter, mf), S_OK);
    mf->SetSyncSource(nullptr);  // as fast as the frames come
    ComPtr<IMediaSeeking> seek;
    ASSERT_EQ(g.As(IID_IMediaSeeking, seek), S_OK);
    LONGLONG duration = 0;
    seek->GetDuration(&duration);
    // The clips last 1 s, 0.6 s and 0.4 s, together 2 s or 20000000. The length is that of the
    // cut, not of the source files.
    EXPECT_EQ(duration, 20000000);
    ComPtr<IMediaControl> mc;
    ComPtr<IMediaEventEx> ev;
    g.As(IID_IMediaControl, mc);
    g.As(IID_IMediaEventEx, ev);
    ASSERT_TRUE(SUCCEEDED(mc->Run()));
    LONG code = 0;
    // Waits at most 10 s. If the end is not reached, code does not become EC_COMPLETE and the next
    // check fails, so a source that stalls cannot hang the test.
    ev->WaitForCompletion(10000, &code);
    EXPECT_EQ(code, EC_COMPLETE);
    mc->Stop();
    // Frames at 25 a second: 1 s to 2 s of the MP4 gives 25 to 49, 0.4 s to 1 s of the MKV gives
    // 10 to 24, and 5 s to 5.4 s of the MP4 gives 125 to 134. A frame lost or shown twice at a
    // seam changes this list.
    std::vector<int> expected;
    for (int i = 25; i < 50; ++i)
        expected.push_back(i);
    for (int i = 10; i < 25; ++i)
        expected.push_back(i);
    for (int i = 125; i < 135; ++i)
        expected.push_back(i);
    std::vector<int> shown;
    {
        // The frames were collected on a streaming thread, so they are read under the collector's
        // lock.
        std::lock_guard lk(collector->mutex);
        for (const auto& [time, frame] : collector->frames)
            shown.push_back(frame);
    }
    EXPECT_EQ(shown, expected);
    // The sound covers the three clips exactly: a gap at a seam would leave samples out, an
    // overlap would add some.
    std::lock_guard alk(sound->mutex);
    EXPECT_EQ(sound->firstTime, 0.0);
    // 2 s of sound at 4 bytes for each sampling instant. The cast makes the product 64 bits wide
    // from the first factor on.
    EXPECT_EQ(sound->bytes.load(), int64_t(2) * CTimelineSource::kAudioRate * 4);
}

// Opens a project in the player as a user would. The first clip starts 2 s into the file, so the
// first picture is frame 50 and not the file's frame 0.
TEST(TimelineSource, ThePlayerPreviewsATimelinesFileFromItsFirstClip)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    QTemporaryDir dir;
    const QString mp4 = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString project = WriteTimelines(dir.filePath(QStringLiteral("cut.timelines")), {Clip(mp4, 20000000, 30000000), Clip(mp4, 0, 10000000)});
    CMpegPlayerAdv player;
    player.SetMediaFile(project, QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    EXPECT_EQ(player.GetFileType(), MFT_TIMELINES);
    EXPECT_TRUE(player.HasVideo());
    EXPECT_TRUE(player.HasAudio());
    EXPECT_EQ(FrameNumberOfImage(PausedFrame(player)), 50);
    // The first clip fills the timeline up to 1 s. A target of 1.2 s lies 0.2 s into the second
    // clip, which starts at the file's beginning: 2000000 / 400000 = frame 5.
    EXPECT_EQ(FrameNumberOfImage(FrameAt(player, 12000000)), 5) << "past the seam: the second clip's frames";
    player.Stop(FALSE);
}

// Fault: a seek into a transport stream's timeline decoded from the first key frame after the
// target, so the picture shown was up to a group of pictures (here 2 s) late; an MP4's index
// seeks to the key frame before it.
TEST(TimelineSource, ASeekShowsThePictureAtItsTargetInEveryContainer)
{
    struct File {
        const char* fixture;
        REFERENCE_TIME firstPicture;  // a frame before the second picture: the sound may start first
    };
    SetUpMediaGraph();
    // firstPicture is how far the first picture lies behind the timeline's start. It is 213330
    // (about 21 ms) for the two transport streams and 0 for the MP4, and it moves the targets
    // below by the same amount.
    for (const File& f : {File {"mp4_h264_2aac.mp4", 0}, File {"ts_h264_aac_gop2s.ts", 213330}, File {"ts_h264_aac_gop2s_600s.ts", 213330}}) {
        SCOPED_TRACE(f.fixture);
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(f.fixture));
        QTemporaryDir dir;
        const QString project = WriteTimelines(dir.filePath(QStringLiteral("whole.timelines")),
                                               {Clip(FixturePath(QString::fromLatin1(f.fixture)), 0, 90000000)});
        CMpegPlayerAdv player;
        player.SetMediaFile(project, QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        EXPECT_EQ(FrameNumberOfImage(PausedFrame(player)), 0);
        // A key frame, pictures inside its group, the last one before the next key frame; each
        // asked for in the middle of its time.
        for (int frame : {50, 57, 99, 101, 49, 3}) {
            // For frame 57 of a transport stream: 213330 + 57 * 400000 + 200000 = 23213330. Half a
            // frame past its start, the target is as far as it can be from both neighbours. The
            // last two frames, 49 and 3, lie before the one shown, so seeking backwards is covered
            // too.
            const REFERENCE_TIME t = f.firstPicture + frame * 400000 + 200000;
            EXPECT_EQ(FrameNumberOfImage(FrameAt(player, t)), frame) << "at " << t;
        }
        player.Stop(FALSE);
    }
}

// Fault: a timelines file analysed as a source named its streams by the pictures and samples
// the timeline source delivers ("Uncompressed", "PCM"), and looked for the second camera and
// side files beside the timelines file. Its streams are its media file's, and so are the
// camera partner and the side files.
TEST(TimelineSource, AnAnalysisOfATimelinesFileDescribesItsMediaFile)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("subs.srt"));
    SetUpMediaGraph();
    QTemporaryDir dir;
    // The names matter: _CAM1_ and _CAM2_ make the two files partners, and the subtitle file
    // shares the front camera's base name. The project is called "ride", so files looked up by the
    // project's own name would not be found.
    const QString front = dir.filePath(QStringLiteral("ride_CAM1_.mp4"));
    const QString rear = dir.filePath(QStringLiteral("ride_CAM2_.mp4"));
    const QString subtitles = dir.filePath(QStringLiteral("ride_CAM1_.srt"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), front));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), rear));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("subs.srt")), subtitles));
    const QString project = WriteTimelines(dir.filePath(QStringLiteral("ride.timelines")), {Clip(front, 0, 20000000)});

    CMediaTypeChecker analysis;
    analysis.SetProfile(QString::fromWCharArray(kDefaultFilterProfile));
    // Starts as a failure, so a detection that forgets to set the result is not taken for a
    // success.
    HRESULT hr = E_FAIL;
    analysis.DetectFileType(project, QString(), 0, &hr, 1);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(analysis.GetFileType(), MFT_TIMELINES);
    EXPECT_EQ(analysis.GetTimelineMediaFile(), front);
    EXPECT_EQ(analysis.GetTimelineSourceFileType(), MFT_MP4);
    EXPECT_EQ(analysis.GetSecondCameraFile(), rear);
    ASSERT_EQ(analysis.GetExtraStringCount(), 1);
    EXPECT_EQ(analysis.GetExtraString(0), subtitles);
    ASSERT_EQ(analysis.GetVideoStreamCount(), 1);
    // The media file has two sound streams, but the track plays one, so the analysis lists one.
    ASSERT_EQ(analysis.GetAudioStreamCount(), 1);
    QString name, description;
    // The second argument is the kind of stream: 0 asks for the picture, 1 for the sound.
    analysis.GetStreamCodecInfo(0, 0, name, description);
    EXPECT_EQ(name, QStringLiteral("MPEG4 AVC"));
    analysis.GetStreamCodecInfo(0, 1, name, description);
    EXPECT_EQ(name, QStringLiteral("AAC"));
    analysis.ReleaseGraph();
}

// A timelines file described from the analyses of its sources says what an analysis through
// the timeline source says (the same streams with their names and picture formats, the same
// camera partner, side files, picture size and rate, length) for each choice of streams, and
// describes the sound by the chosen source stream where that graph sees only decoded samples.
TEST(TimelineSource, KnownAnalysesDescribeATimelinesFileAsItsGraphDoes)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("subs.srt"));
    SetUpMediaGraph();
    QTemporaryDir dir;
    const QString front = dir.filePath(QStringLiteral("ride_CAM1_.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), front));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), dir.filePath(QStringLiteral("ride_CAM2_.mp4"))));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("subs.srt")), dir.filePath(QStringLiteral("ride_CAM1_.srt"))));
    const QString profile = QString::fromWCharArray(kDefaultFilterProfile);
    HRESULT hr = E_FAIL;
    // The analysis of the media file itself. It is made once and used for each project below, and
    // it has to outlive them, as CheckTimelineFile is given a pointer to it.
    const CMediaTypeChecker source(front, 0, &hr, profile, QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    // Pairs of picture and sound stream, counted from 1: the first of both, the second sound
    // stream, no choice made, and no picture with the second sound stream.
    const std::pair<int32_t, int32_t> choices[] = {{1, 1}, {1, 2}, {QVL_STREAM_UNSET, QVL_STREAM_UNSET}, {0, 2}};
    int n = 0;
    for (const auto& [video, audio] : choices) {
        SCOPED_TRACE("video " + std::to_string(video) + ", audio " + std::to_string(audio));
        const QString project = WriteTimelines(dir.filePath(QStringLiteral("ride%1.timelines").arg(n++)),
                                               {Clip(front, 0, 20000000), Clip(front, 40000000, 50000000)}, video, audio);
        CMediaTypeChecker graph;
        // "graph" is analysed by running the timeline source, "known" is put together from the
        // source's analysis alone. The checks that follow hold the second to the first.
        graph.SetProfile(profile);
        graph.DetectFileType(project, QString(), 0, &hr, 1);
        ASSERT_EQ(hr, S_OK);
        graph.ReleaseGraph();
        CMediaTypeChecker known;
        known.SetProfile(profile);
        ASSERT_TRUE(known.CheckTimelineFile(project, {&source}, 1));

        EXPECT_EQ(known.GetFileType(), graph.GetFileType());
        EXPECT_EQ(known.GetTimelineMediaFile(), graph.GetTimelineMediaFile());
        EXPECT_EQ(known.GetTimelineSourceFileType(), graph.GetTimelineSourceFileType());
        EXPECT_EQ(known.GetSecondCameraFile(), graph.GetSecondCameraFile());
        ASSERT_EQ(known.GetExtraStringCount(), graph.GetExtraStringCount());
        for (int i = 0; i < graph.GetExtraStringCount(); ++i)
            EXPECT_EQ(known.GetExtraString(i), graph.GetExtraString(i));
        // Kinds 0 and 1 are picture and sound. The counts are compared with a fatal check, so the
        // loop below does not ask one analysis for a stream that just the other one has.
        for (int kind = 0; kind < 3; ++kind) {
            ASSERT_EQ(known.GetStreamCount(kind), graph.GetStreamCount(kind)) << "kind " << kind;
            for (int i = 0; i < graph.GetStreamCount(kind); ++i) {
                QString knownName, knownText, graphName, graphText;
                known.GetStreamCodecInfo(i, kind, knownName, knownText);
                graph.GetStreamCodecInfo(i, kind, graphName, graphText);
                EXPECT_EQ(knownName, graphName) << "kind " << kind << " stream " << i;
                EXPECT_EQ(known.GetStreamName(i, kind), graph.GetStreamName(i, kind)) << "kind " << kind << " stream " << i;
            }
        }
        for (int i = 0; i < graph.GetVideoStreamCount(); ++i) {
            tagVIDEOSTREAMFORMAT a, b;
            ASSERT_EQ(known.GetVideoStreamFormat(i, &a), graph.GetVideoStreamFormat(i, &b));
            EXPECT_EQ(a.width, b.width);
            EXPECT_EQ(a.height, b.height);
            EXPECT_DOUBLE_EQ(a.framesPerSecond, b.framesPerSecond);
        }
        EXPECT_EQ(known.GetVideoWidth(), graph.GetVideoWidth());
        EXPECT_EQ(known.GetVideoHeight(), graph.GetVideoHeight());
        EXPECT_EQ(known.GetFrameRate(), graph.GetFrameRate());
        // The graph's sound is the timeline source's decoded output, the same for any stream:
        // the sound and picture records here are the chosen source streams' own.
        const int32_t sound = audio == QVL_STREAM_UNSET ? 0 : audio - 1;
        // Here the stream counts from 0: choice 2 is stream 1, and no choice means stream 0. A
        // choice of 0, no sound, would give -1 and skip the block.
        if (sound >= 0) {
            int32_t channels = 0, rate = 0, sourceChannels = 0, sourceRate = 0;
            ASSERT_TRUE(known.GetAudioStreamFormat(0, &channels, &rate));
            ASSERT_TRUE(source.GetAudioStreamFormat(sound, &sourceChannels, &sourceRate));
            EXPECT_EQ(channels, sourceChannels);
            EXPECT_EQ(rate, sourceRate);
            EXPECT_EQ(known.GetAudioSampleRate(), sourceRate);
            CMediaType type;
            ASSERT_EQ(source.GetStreamMediaType(1, sound, &type), S_OK);
            EXPECT_EQ(known.GetAudioSubtype(), type.subtype);
        }
        // With no picture chosen the subtype is GUID_NULL, though the source file does have a
        // picture stream.
        EXPECT_EQ(known.GetVideoSubtype(), video == 0 ? GUID_NULL : source.GetVideoSubtype());
        // The two lengths are reached in different ways, so they may differ by one frame, 400000
        // units at 25 frames a second.
        EXPECT_NEAR(double(known.GetDuration()), double(graph.GetDuration()), 400000.0);
    }
}

// "No picture" chosen for the track: the timeline plays as sound alone, its length unchanged;
// with no sound chosen either there is nothing to play.
TEST(TimelineSource, ATrackWithoutPicturePlaysItsSoundAlone)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    QTemporaryDir dir;
    const QString mp4 = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString sound =
        WriteTimelines(dir.filePath(QStringLiteral("sound.timelines")), {Clip(mp4, 20000000, 30000000), Clip(mp4, 0, 10000000)}, 0, 2);
    CMpegPlayerAdv player;
    player.SetMediaFile(sound, QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    EXPECT_FALSE(player.HasVideo());
    EXPECT_TRUE(player.HasAudio());
    LONGLONG duration = 0;
    ASSERT_NE(player.MediaSeeking(), nullptr);
    EXPECT_EQ(player.MediaSeeking()->GetDuration(&duration), S_OK);
    // Two clips of 1 s each. The length comes from the clips and must not shrink because the
    // picture is left out.
    EXPECT_EQ(duration, 20000000);
    player.Stop(FALSE);

    const QString nothing =
        WriteTimelines(dir.filePath(QStringLiteral("nothing.timelines")), {Clip(mp4, 0, 10000000)}, 0, 0);
    CMpegPlayerAdv none;
    none.SetMediaFile(nothing, QString(), nullptr);
    // Either outcome will do: the build may refuse the project, or succeed with neither picture
    // nor sound. What must not happen is that a stream turns up which the track did not choose.
    EXPECT_TRUE(FAILED(none.CreateGraph()) || (!none.HasVideo() && !none.HasAudio()));
}

TEST(TimelineSource, PhoneVideoClipsPlayUprightWhateverTheirTurn)
{
    // Stored turned, with the display matrix that turns them back: upright, a red square stands
    // in the top left corner above the frame number. The second clip is turned another way.
    const QString quarter = FixturePath(QStringLiteral("mp4_h264_rot90.mp4"));
    const QString half = FixturePath(QStringLiteral("mp4_h264_rot180.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_rot90.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_rot180.mp4"));
    SetUpMediaGraph();
    QTemporaryDir dir;
    const QString project =
        WriteTimelines(dir.filePath(QStringLiteral("phone.timelines")), {Clip(quarter, 4000000, 12000000), Clip(half, 0, 20000000)});
    CMpegPlayerAdv player;
    player.SetMediaFile(project, QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    // Checks size, frame number and corners of one picture. The size is tested a second time
    // because EXPECT does not return: a quarter turn left undone would give 240 by 320, where x =
    // 300 lies outside the image.
    const auto upright = [](const QImage& img, int frame) {
        EXPECT_EQ(img.size(), QSize(320, 240));
        if (img.size() != QSize(320, 240))
            return;
        EXPECT_EQ(FrameNumberOfImage(img), frame);
        const auto red = [&](int x, int y) { return qRed(img.pixel(x, y)) > 180 && qGreen(img.pixel(x, y)) < 90; };
        EXPECT_TRUE(red(20, 20));
        // Red in one of the other three corners means the picture was turned the wrong way or not
        // at all.
        EXPECT_FALSE(red(300, 20) || red(20, 220) || red(300, 220));
    };
    // The first clip starts at 0.4 s, which is frame 10. It lasts 0.8 s, so the target of 1 s lies
    // 0.2 s into the second clip, at its frame 5. The two clips need different turns, so the turn
    // has to be worked out per clip.
    upright(PausedFrame(player), 10);
    upright(FrameAt(player, 10000000), 5);
    player.Stop(FALSE);
}

// Byte offsets of the pictures of a file, as ffprobe reads them: frame number to position.
std::map<int, int64_t> PictureBytes(const QString& path)
{
    CToolProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                            QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,pos"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), path});
    std::map<int, int64_t> bytes;
    // If ffprobe does not finish in 30 s the map stays empty. The caller checks for the frames it
    // needs and reports their absence.
    if (!probe.waitForFinished(30000))
        return bytes;
    // A line reads "time,position", for example "2.000000" and a byte offset: 2.0 * 25 gives frame
    // 50. Rounding absorbs times that are not exact in decimal form, and the empty piece after the
    // last line break has fewer than two fields and is passed over.
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() >= 2)
            bytes[int(std::lround(f[0].toDouble() * 25))] = f[1].toLongLong();
    }
    return bytes;
}

// Clips the project gives in other units than 100-ns times play too: text times, the file's
// begin and end, byte offsets (here those of the key frames at 2 s and 6 s).
TEST(TimelineSource, ClipsGivenAsTextTimesPositionsOrBytesPlay)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    const QString mp4 = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const std::map<int, int64_t> bytes = PictureBytes(mp4);
    // Fatal, because the table below calls at(50) and at(150), which throw for a key that is not
    // there.
    ASSERT_TRUE(bytes.count(50) && bytes.count(150)) << "ffprobe gave no packet positions";
    struct Row {
        const char* name;
        QString times;  // the clip's time attributes
        int firstFrame;
        REFERENCE_TIME length;
    };
    // The text times run from 4 s (frame 100) for 2 s, the whole file lasts 10 s, and the bytes
    // run from the key frame at 2 s to the one at 6 s, which makes 4 s. The expected lengths are
    // in 100-ns units.
    const std::vector<Row> rows = {
        {"text times", QStringLiteral("start=\"00:00:04.00\" stop=\"00:00:06.00\""), 100, 20000000},
        {"begin to end", QStringLiteral("start=\"begin\" stop=\"end\" timeFormat=\"position\""), 0, 100000000},
        {"bytes", QStringLiteral("start=\"%1\" stop=\"%2\" timeFormat=\"bytes\"").arg(bytes.at(50)).arg(bytes.at(150)), 50, 40000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("clip.timelines")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written as the program writes its projects: UTF-16LE after a byte-order mark.
        const QString text = QStringLiteral("<timelines version=\"2\" ><timeline><group output=\"%1\" ><track><clip src=\"%2\" %3 />"
                                            "</track></group></timeline></timelines>")
                                 .arg(dir.filePath(QStringLiteral("out.mp4")), mp4, row.times);
        // The mark is given with its length of 2 and the text as raw UTF-16 units, two bytes for
        // each. The bytes are in the machine's own order, which matches the mark on a
        // little-endian machine.
        f.write(QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        // Closing writes out what is still buffered. The player opens the file by name afterwards
        // and must find it complete.
        f.close();
        CMpegPlayerAdv player;
        player.SetMediaFile(f.fileName(), QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        EXPECT_EQ(FrameNumberOfImage(PausedFrame(player)), row.firstFrame);
        LONGLONG duration = 0;
        ASSERT_NE(player.MediaSeeking(), nullptr);
        ASSERT_EQ(player.MediaSeeking()->GetDuration(&duration), S_OK);
        EXPECT_NEAR(double(duration), double(row.length), 400000.0) << "within a frame";
        player.Stop(FALSE);
    }
}

// A project's clip of a whole file whose header states no length (written to a pipe) or an
// infinite one plays to the file's last picture. It held nothing: the project read as 0 s.
TEST(TimelineSource, AWholeFileThatStatesNoLengthPlaysToItsLastPicture)
{
    SetUpMediaGraph();
    struct Row {
        const char* file;
        REFERENCE_TIME length;
        int lastFrame;
    };
    // At 25 frames a second, 12 s hold frames 0 to 299 and 10 s hold frames 0 to 249.
    for (const Row& row : {Row {"webm_piped.webm", 120000000, 299}, Row {"webm_infinite.webm", 100000000, 249}}) {
        SCOPED_TRACE(row.file);
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.file));
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("whole.timelines")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString text = QStringLiteral("<timelines version=\"2\" ><timeline><group output=\"%1\" ><track><clip src=\"%2\" "
                                            "start=\"begin\" stop=\"end\" timeFormat=\"position\" /></track></group></timeline></timelines>")
                                 .arg(dir.filePath(QStringLiteral("out.webm")), FixturePath(QString::fromLatin1(row.file)));
        f.write(QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        f.close();
        CMpegPlayerAdv player;
        player.SetMediaFile(f.fileName(), QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        LONGLONG duration = 0;
        ASSERT_NE(player.MediaSeeking(), nullptr);
        ASSERT_EQ(player.MediaSeeking()->GetDuration(&duration), S_OK);
        EXPECT_NEAR(double(duration), double(row.length), 400000.0) << "within a frame";
        EXPECT_EQ(FrameNumberOfImage(PausedFrame(player)), 0);
        // Half a frame before the end: 120000000 - 200000 = 119800000, and divided by 400000 that
        // is 299.5, the middle of frame 299. A target at the length itself would lie past the last
        // picture.
        EXPECT_EQ(FrameNumberOfImage(FrameAt(player, row.length - 200000)), row.lastFrame);
        player.Stop(FALSE);
    }
}

TEST(TimelineSource, AProjectWithoutClipsOrWithAMissingFileIsRefused)
{
    SetUpMediaGraph();
    QTemporaryDir dir;
    // One project is well formed but has no clips, the other names a file that is not there.
    // Refusing to build and building without a picture are both accepted.
    for (const QString& project : {WriteTimelines(dir.filePath(QStringLiteral("empty.timelines")), {}),
                                   WriteTimelines(dir.filePath(QStringLiteral("missing.timelines")),
                                                  {Clip(dir.filePath(QStringLiteral("gone.mp4")), 0, 10000000)})}) {
        CMpegPlayerAdv player;
        player.SetMediaFile(project, QString(), nullptr);
        EXPECT_TRUE(FAILED(player.CreateGraph()) || !player.HasVideo()) << qPrintable(project);
    }
}

// ---- Subtitles ----
TEST(SubtitleOverlay, EventTextLosesDialogueFieldsAndMarkup)
{
    // The true marks an ASS event: eight comma-separated fields stand before the text and are cut
    // off. The cut has to stop after the eighth comma, or the comma inside the text would cost its
    // first half.
    EXPECT_EQ(SubtitleEventText("0,0,Default,,0,0,0,,Second line, with a comma", true), QStringLiteral("Second line, with a comma"));
    // The override block in braces is dropped and \N becomes a line break. With false, as in the
    // next check, the text has no leading fields and just loses its tags.
    EXPECT_EQ(SubtitleEventText("1,1,Sign,,0,0,0,,{\\an8}Sign\\Ntext", true), QStringLiteral("Sign\ntext"));
    EXPECT_EQ(SubtitleEventText("<i>First</i> line", false), QStringLiteral("First line"));
}

// The cues a subtitle stream holds, as text and times, whatever the container wraps them in.
struct CueTextCase {
    const char* media;
    std::vector<std::tuple<double, double, const char*>> cues;  // start, stop (s), text
};

TEST(SubtitleOverlay, EachContainersCuesReadAsTheirPlainText)
{
    const std::vector<std::tuple<double, double, const char*>> plain {
        {1.0, 2.5, "First line"}, {4.0, 5.0, "Second line"}, {7.0, 8.5, "Third line"}};
    const CueTextCase cases[] = {
        {"mkv_h264_aac_srt.mkv", plain},
        {"mp4_h264_mov_text.mp4", plain},
        // Styled timed text: the style boxes after the text are not text.
        {"mp4_h264_mov_text_styled.mp4", {{1.0, 2.5, "Bold and slanted"}, {3.0, 3.8, "Grüße, Ünïcode"}}},
    };
    for (const CueTextCase& c : cases) {
        SCOPED_TRACE(c.media);
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(c.media));
        QString error;
        const SubtitleTrack track = ReadSubtitleTrack(FixturePath(QString::fromLatin1(c.media)), 0, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Fatal, since the loop reads track.cues by the index of the expected list.
        ASSERT_EQ(track.cues.size(), c.cues.size());
        for (size_t i = 0; i < c.cues.size(); ++i) {
            const auto& [start, stop, text] = c.cues[i];
            // The expected text holds letters outside ASCII, so it is read as UTF-8.
            EXPECT_EQ(track.cues[i].text, QString::fromUtf8(text));
            // Media time: counted from the file's first packet, a few ms before the cue's clock.
            EXPECT_NEAR(double(track.cues[i].start) / 1e7, start, 0.05);
            EXPECT_NEAR(double(track.cues[i].stop) / 1e7, stop, 0.05);
        }
    }
}

struct SubtitleCase {
    const char* name;
    const char* media;
    const char* sideFile;  // null: the file's own stream 0
    // Two positions in 100-ns units: one inside a cue, where text must show, and one between cues,
    // where none may.
    REFERENCE_TIME during, outside;
};

void PrintTo(const SubtitleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShowsSubtitles : public ::testing::TestWithParam<SubtitleCase> {};

TEST_P(ShowsSubtitles, TextAppearsOverTheVideoOnlyWhileItsCueLasts)
{
    const SubtitleCase c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(c.media));
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    // Stream 0 is the film's first subtitle stream. When a side file is named below, that file is
    // drawn, even over the MP4 that has no subtitle stream of its own.
    player.ViewState().activeSubtitleStream = 0;
    if (c.sideFile)
        player.ViewState().subtitleStreamName = FixturePath(QString::fromLatin1(c.sideFile));
    player.SetMediaFile(FixturePath(QString::fromLatin1(c.media)), QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    EXPECT_TRUE(player.HasSubtitles());
    ASSERT_FALSE(PausedFrame(player).isNull());
    // The first picture drawn after a seek may still be one from before it on a loaded
    // machine: the one the seek asked for follows.
    CVideoRenderer* r = RendererOf(player);
    ASSERT_TRUE(r);
    // The returned picture is not used, because it may be an earlier one. The check after it polls
    // the renderer until the text is there.
    FrameAt(player, c.during);
    EXPECT_TRUE(QTest::qWaitFor([&] { return SubtitlePixels(r->LastFrame()) > 50; }, 5000)) << "no text during the cue";
    FrameAt(player, c.outside);
    // Waiting for exactly 0 pixels shows that the text is taken away after its cue, not just drawn
    // less.
    EXPECT_TRUE(QTest::qWaitFor([&] { return SubtitlePixels(r->LastFrame()) == 0; }, 5000)) << "text outside the cue";
    player.Stop(FALSE);
}

// The SubRip cues last from 1.0 to 2.5 s and from 4.0 to 5.0 s. So 16000000 (1.6 s) and 44000000
// (4.4 s) fall inside a cue, while 32000000 (3.2 s) and 60000000 (6 s) fall between two.
INSTANTIATE_TEST_SUITE_P(Streams, ShowsSubtitles,
                         ::testing::Values(SubtitleCase {"EmbeddedSubRip", "mkv_h264_aac_srt.mkv", nullptr, 16000000, 32000000},
                                           SubtitleCase {"EmbeddedAss", "mkv_h264_ass.mkv", nullptr, 76000000, 64000000},
                                           SubtitleCase {"EmbeddedTimedText", "mp4_h264_mov_text.mp4", nullptr, 16000000, 32000000},
                                           SubtitleCase {"SideSubRip", "mp4_h264_2aac.mp4", "subs.srt", 44000000, 60000000},
                                           SubtitleCase {"SideAss", "mp4_h264_2aac.mp4", "subs.ass", 16000000, 30000000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Files beside the film ("film.srt", "film.txt") as the stream window numbers them, after the
// film's own subtitle streams: a chosen number past those is the side file in that place, drawn
// without the view naming it; the NMEA log there is GPS data and is never drawn.
TEST(ShowsSideSubtitles, ANumberPastTheFilesOwnStreamsIsTheSideFileInThatPlace)
{
    // The MP4 has no subtitle stream, so its first side file is number 0. The MKV has one, which
    // takes number 0 and moves the side file to 1.
    for (const auto& [film, srtNumber] : {std::pair {"mp4_h264_2aac.mp4", 0}, std::pair {"mkv_h264_aac_srt.mkv", 1}}) {
        SCOPED_TRACE(film);
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(film));
        SetUpMediaGraph();
        QTemporaryDir dir;
        // The copies share the base name "film", which is what ties the side files to it. The film
        // keeps its own extension.
        const QString media = dir.filePath(QStringLiteral("film.") + QFileInfo(QString::fromLatin1(film)).suffix());
        ASSERT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(film)), media));
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("subs.srt")), dir.filePath(QStringLiteral("film.srt"))));
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("gps_nmea.txt")), dir.filePath(QStringLiteral("film.txt"))));
        // The second number is the place of film.txt. It has a number like any side file, but
        // choosing it must give a player without subtitles.
        for (const int chosen : {srtNumber, srtNumber + 1}) {
            CMpegPlayerAdv player;
            player.ViewState().activeSubtitleStream = chosen;
            player.SetMediaFile(media, QString(), nullptr);
            ASSERT_EQ(player.CreateGraph(), S_OK);
            const bool gps = chosen == srtNumber + 1;
            EXPECT_EQ(bool(player.HasSubtitles()), !gps) << "stream " << chosen;
            ASSERT_FALSE(PausedFrame(player).isNull());
            // The side file's second cue (4.0 s to 5.0 s), and the pause after it.
            EXPECT_EQ(SubtitlePixels(FrameAt(player, 44000000)) > 50, !gps) << "stream " << chosen;
            EXPECT_EQ(SubtitlePixels(FrameAt(player, 60000000)), 0) << "stream " << chosen;
            player.Stop(FALSE);
        }
    }
}

// Where text was drawn over the plain grey picture of the styled fixture, and in what colour.
struct Ink {
    // The smallest rectangle around the pixels found. It starts empty, and uniting an empty QRect
    // with a pixel gives that pixel, so no first case is needed.
    QRect box;
    int pixels = 0, red = 0, white = 0;
};

Ink InkOf(const QImage& img)
{
    Ink ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // The picture behind the text is the grey 0x40. The three channel distances are added
            // and must reach 60 to count: a pixel of 80, 80, 80 is 48 away and passes for picture,
            // which keeps coding noise out of the box.
            if (std::abs(qRed(c) - 0x40) + std::abs(qGreen(c) - 0x40) + std::abs(qBlue(c) - 0x40) < 60)
                continue;
            ++ink.pixels;
            ink.box |= QRect(x, y, 1, 1);
            if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60)
                ++ink.red;
            if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200)
                ++ink.white;
        }
    return ink;
}

// The styled fixture's cues are drawn in the fixture's own font (solid boxes), attached to the
// file: one cue a second, each showing one thing the script asks for.
TEST(SubtitleOverlay, AssCuesKeepTheirStylesPositionsAndOverrides)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_ass_styled.mkv"));
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    player.ViewState().activeSubtitleStream = 0;
    player.SetMediaFile(FixturePath(QStringLiteral("mkv_h264_ass_styled.mkv")), QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    ASSERT_TRUE(player.HasSubtitles());
    ASSERT_FALSE(PausedFrame(player).isNull());
    struct Row {
        const char* name;
        REFERENCE_TIME at;
        std::function<void(const Ink&)> check;
    };
    // Each time is the middle of a cue that lasts one second, as far as possible from the cues
    // before and after it.
    const std::vector<Row> rows = {
        {"the style's own place: bottom centre, white", 25000000,
         [](const Ink& ink) {
             EXPECT_GT(ink.box.top(), 180);
             EXPECT_NEAR(ink.box.center().x(), 160, 4);
             EXPECT_GT(ink.white, ink.pixels * 3 / 4);
         }},
        {"\\an8 puts the cue at the top", 5000000,
         [](const Ink& ink) {
             EXPECT_LT(ink.box.bottom(), 60);
             EXPECT_NEAR(ink.box.center().x(), 160, 4);
         }},
        {"\\c&H0000FF& draws it red", 15000000,
         [](const Ink& ink) {
             // Colours in ASS are written blue, green, red, so 0000FF is red. Read the other way
             // round it would come out blue and fail here.
             EXPECT_GT(ink.red, ink.pixels * 3 / 4);
             EXPECT_EQ(ink.white, 0);
         }},
        {"\\pos with \\an5 centres it on the point", 45000000,
         [](const Ink& ink) {
             // The cue's point is x 80, y 120, and \an5 puts the middle of the text on it. The few
             // pixels of tolerance cover rounding and soft edges.
             EXPECT_NEAR(ink.box.center().x(), 80, 3);
             EXPECT_NEAR(ink.box.center().y(), 120, 3);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ink ink = InkOf(FrameAt(player, row.at));
        // Without enough text the box would be empty or a stray pixel, and the position checks
        // would say nothing about the cue.
        ASSERT_GT(ink.pixels, 100);
        row.check(ink);
    }
    // The same words, plain then bold: the bold face is wider.
    const Ink plain = InkOf(FrameAt(player, 25000000));
    const Ink bold = InkOf(FrameAt(player, 35000000));
    // Bold has to be more than a quarter wider than plain, which a few pixels at the edges cannot
    // explain. Its centre stays at 160, so it grows to both sides.
    EXPECT_GT(bold.box.width(), plain.box.width() * 5 / 4);
    EXPECT_NEAR(bold.box.center().x(), 160, 4);
    player.Stop(FALSE);
}

TEST(SubtitleOverlay, NoChosenStreamMeansNoOverlay)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    SetUpMediaGraph();
    CMpegPlayerAdv player;
    // -1 means that no subtitle stream is chosen. The file does have one, with a cue at the 1.6 s
    // looked at below, so it is the choice and not the file that keeps the picture free of text.
    player.ViewState().activeSubtitleStream = -1;
    player.SetMediaFile(FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")), QString(), nullptr);
    ASSERT_EQ(player.CreateGraph(), S_OK);
    EXPECT_FALSE(player.HasSubtitles());
    ASSERT_FALSE(PausedFrame(player).isNull());
    EXPECT_EQ(SubtitlePixels(FrameAt(player, 16000000)), 0);
    player.Stop(FALSE);
}

// An overlay whose pins take nothing: the splice cannot be made.
class CRefusingOverlay final : public CBaseFilter {
public:
    class CIn final : public CBaseInputPin {
    public:
        using CBaseInputPin::CBaseInputPin;
        // Refuses each type offered, so a connection to this pin fails whatever the video format
        // is. The output pin does the same.
        HRESULT CheckMediaType(const CMediaType*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    };
    class COut final : public CBaseOutputPin {
    public:
        using CBaseOutputPin::CBaseOutputPin;
        HRESULT CheckMediaType(const CMediaType*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    };
    CRefusingOverlay()
        : CBaseFilter(QStringLiteral("refusing"), &m_lock, CLSID_SubtitleOverlay), m_a(this, &m_lock, QStringLiteral("a")),
          m_b(this, &m_lock, QStringLiteral("b")), m_c(this, &m_lock, QStringLiteral("c"))
    {
    }
    int GetPinCount() override { return 3; }
    // Two inputs come first, then the output, and any other number gives null. The casts bring the
    // two pin classes to their common base, without which the conditional expression has no single
    // type.
    CBasePin* GetPin(int n) override { return n == 0 ? static_cast<CBasePin*>(&m_a) : n == 1 ? static_cast<CBasePin*>(&m_b) : n == 2 ? &m_c : nullptr; }

private:
    // Declared before the pins, because members are built in this order and destroyed in reverse:
    // the lock exists for as long as the pins that hold its address.
    CCritSec m_lock;
    CIn m_a, m_b;
    COut m_c;
};

TEST(SubtitleOverlay, AFailedSpliceKeepsTheVideoConnectedAndSaysSo)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    SetUpMediaGraph();
    // The player creates the overlay by its class id, so replacing the registered factory slips in
    // the refusing one. The real one has to be taken out first to make room.
    ASSERT_TRUE(UnregisterComponentFactory(CLSID_SubtitleOverlay));
    RegisterComponentFactory(CLSID_SubtitleOverlay, QString(), QStringLiteral("refusing"), QStringLiteral("1"),
                             []() -> IUnknown* { return static_cast<IBaseFilter*>(new CRefusingOverlay); });
    CMpegPlayerAdv player;
    player.ViewState().activeSubtitleStream = 0;
    player.SetMediaFile(FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")), QString(), nullptr);
    // The result is kept and checked later. The registry is shared by the tests of the process, so
    // the real factory is put back before an ASSERT can leave the function.
    const HRESULT hr = player.CreateGraph();
    UnregisterComponentFactory(CLSID_SubtitleOverlay);
    RegisterComponentFactory(CLSID_SubtitleOverlay, QString(), QStringLiteral("Subtitle overlay"), QStringLiteral("1.0.0.0"),
                             []() -> IUnknown* { return static_cast<IBaseFilter*>(new CSubtitleOverlay); });
    ASSERT_EQ(hr, S_OK);
    // Subtitles are the part that may be lost: the graph builds, the video stays, and one message
    // tells about it.
    EXPECT_FALSE(player.HasSubtitles());
    EXPECT_TRUE(player.HasVideo());
    const std::vector<CPlayerMessage> messages = player.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("subtitle"))) << qPrintable(messages[0].text);
    // The picture still reaches the renderer.
    EXPECT_EQ(FrameNumberOfImage(PausedFrame(player)), 0);
    player.Stop(FALSE);
}

} // namespace

// With logging on, the graph's filters are listed under "filters in preview", one line each as
// "name | class id | version | path", the FFmpeg library's version and shared object where no
// component names the class.
TEST(PlayerStreams, TheLogListsTheFiltersInPreview)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    QTemporaryDir dir;
    g_Logger.m_bEnabled = TRUE;
    ASSERT_TRUE(g_Logger.CreateLog(dir.path(), QStringLiteral("filters.log"), true));
    {
        // The player goes out of scope before the log is closed, so the file is read after its
        // last line was written.
        CMpegPlayerAdv player;
        player.SetMediaFile(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        player.Stop(FALSE);
    }
    g_Logger.CloseLog();
    g_Logger.m_bEnabled = FALSE;
    QFile log(dir.filePath(QStringLiteral("filters.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const qsizetype at = text.indexOf("filters in preview:\r\n");
    ASSERT_GE(at, 0);
    // The list runs from its heading to the closing brace on a line of its own, so later log lines
    // are not taken for filters.
    const QByteArray list = text.mid(at, text.indexOf("\r\n}", at) - at);
    EXPECT_TRUE(list.contains("libavformat")) << list.toStdString();
    EXPECT_TRUE(list.contains("libavcodec")) << list.toStdString();
    // Skips the heading and its two line-end bytes. Splitting at the line feed leaves a carriage
    // return on each piece, which trimmed() removes below.
    const QList<QByteArray> lines = list.mid(list.indexOf("\r\n") + 2).split('\n');
    int filters = 0;
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> fields = line.trimmed().split('|');
        // Four fields need exactly three bars. The check is fatal because fields[1] is read after
        // it.
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        EXPECT_TRUE(fields[1].trimmed().startsWith('{') && fields[1].trimmed().endsWith('}')) << line.toStdString();
        ++filters;
    }
    EXPECT_GE(filters, 4) << list.toStdString();
}
