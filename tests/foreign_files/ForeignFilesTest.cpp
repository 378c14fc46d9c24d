// Files shaped as other programs and devices write them (edit lists and negative composition
// offsets, fragments, open groups, fields, turned pictures, several tracks of a kind, chapters,
// attachments, damaged copies), each through what a user does with it: the open's analysis,
// the first picture shown, a key-frame cut and a frame-accurate cut of the same range.
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <QJsonArray>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "PlayerTestSupport.h"
#include "components/editengine/JobRunner.h"
#include "media/FileTypeDetection.h"
#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"

using namespace editengine;

namespace {

// The range cut from every file, on the file's clock: the pictures it holds are read from the
// source itself (a fragmented MP4 shows its first picture 2 frames after its audio starts).
constexpr double kFrom = 1.08, kTo = 1.8;

struct ForeignFile {
    const char* file;
    const char* ext;  // of the cuts
    int32_t type;
    int videos, audios;
    double seconds;  // the length the analysis reads
    bool damaged;    // pictures may be missing; nothing may crash, hang or come out of order
    bool turned = false;  // stored turned with a display matrix: cuts keep the turn
};

void PrintTo(const ForeignFile& f, std::ostream* os)
{
    *os << f.file;
}

const ForeignFile kFiles[] = {
    {"mp4_h264_2aac.mp4", "mp4", MFT_MP4, 1, 2, 10, false},             // B-frames behind an edit list, two audio tracks
    {"mp4_h264_negative_cts.mp4", "mp4", MFT_MP4, 1, 1, 6, false},      // negative composition offsets, no edit list
    {"mp4_h264_fragmented.mp4", "mp4", MFT_MP4, 1, 1, 6, false},        // fragments, empty sample table in front
    {"mkv_hevc_open_gop.mkv", "mkv", MFT_MATROSKA, 1, 1, 6, false},     // leading pictures before each key picture
    {"ts_h264_interlaced.ts", "ts", MFT_MPEG2_TRANSPORT, 1, 1, 6, false},
    {"mp4_h264_rot90.mp4", "mp4", MFT_MP4, 1, 0, 2, false, true},       // a phone's display matrix
    {"mp4_two_video.mp4", "mp4", MFT_MP4, 2, 0, 10, false},
    {"mkv_two_video.mkv", "mkv", MFT_MATROSKA, 2, 0, 10, false},
    {"mp4_h264_aac_chapters.mp4", "mp4", MFT_MP4, 1, 1, 4, false},
    {"mkv_h264_aac_chapters_font.mkv", "mkv", MFT_MATROSKA, 1, 1, 4, false},  // chapters and a font attachment
    {"mkv_h264_aac_damaged.mkv", "mkv", MFT_MATROSKA, 1, 1, 6, true},   // 512 bytes overwritten mid-file
    {"mp4_h264_2aac_cut.mp4", "mp4", MFT_MP4, 1, 2, 3.78, true},        // data ends at 40 %: the length it holds
    {"ts_h264_aac_cut.ts", "ts", MFT_MPEG2_TRANSPORT, 1, 1, 4, true},
};

std::string Frames(const std::vector<int>& v)
{
    std::string s;
    for (int n : v)
        s += std::to_string(n) + " ";
    return s;
}

// Whether the pictures follow each other one by one from first to last.
bool Unbroken(const std::vector<int>& frames, int first, int last)
{
    if (frames.empty() || frames.front() != first || frames.back() != last)
        return false;
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i] != frames[i - 1] + 1)
            return false;
    return true;
}

// The turn of the first video stream's display matrix, in degrees; 0 without one.
int RotationOf(const QString& path)
{
    const QJsonObject probe = ProbeJson(path, {QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_streams")});
    for (const QJsonValue& stream : probe.value(QStringLiteral("streams")).toArray())
        for (const QJsonValue& side : stream.toObject().value(QStringLiteral("side_data_list")).toArray())
            if (side.toObject().contains(QStringLiteral("rotation")))
                return side.toObject().value(QStringLiteral("rotation")).toInt();
    return 0;
}

class ForeignFiles : public ::testing::TestWithParam<ForeignFile> {};

TEST_P(ForeignFiles, OpenShowCutOnKeyFramesAndOnFrames)
{
    const ForeignFile& f = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(f.file));
    const QString source = FixturePath(QString::fromLatin1(f.file));

    // The open's analysis.
    HRESULT hr = E_FAIL;
    const CMediaTypeChecker analysis(source, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK) << std::hex << hr;
    EXPECT_EQ(analysis.GetFileType(), f.type);
    EXPECT_EQ(analysis.GetVideoStreamCount(), f.videos);
    EXPECT_EQ(analysis.GetAudioStreamCount(), f.audios);
    EXPECT_NEAR(analysis.GetDuration() / 1e7, f.seconds, 0.1);

    // The first picture shown, upright.
    SetUpMediaGraph();
    {
        CMpegPlayerAdv player;
        player.SetMediaFile(source, QString(), nullptr);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        ASSERT_EQ(player.Pause(FALSE), S_OK);
        CVideoRenderer* r = RendererOf(player);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !r->LastFrame().isNull(); }, 5000));
        const QImage first = r->LastFrame();
        EXPECT_EQ(first.size(), QSize(320, 240));
        EXPECT_EQ(FrameNumberOfImage(first), 0);
        player.Stop(FALSE);
    }

    // The pictures of the range in the source: the key picture at or before its start, the
    // first at or after it, the last before its stop.
    int kKey = -1, kFirst = -1, kLast = -1;
    if (!f.turned) {
        const DecodedVideo whole = DecodeFrameNumbers(source);
        ASSERT_TRUE(whole.opened);
        for (size_t i = 0; i < whole.frames.size(); ++i) {
            if (whole.key[i] && whole.times[i] <= kFrom + 1e-4)
                kKey = whole.frames[i];
            if (kFirst < 0 && whole.times[i] >= kFrom - 1e-4)
                kFirst = whole.frames[i];
            if (whole.times[i] < kTo - 1e-4)
                kLast = whole.frames[i];
        }
        ASSERT_GE(kKey, 0);
        ASSERT_GT(kLast, kFirst);
    }
    // A key-frame cut, then a frame-accurate one of the same range; where the pictures cannot be
    // cut on frames the run says why and cuts on key frames.
    for (const int accuracy : {0, 1}) {
        SCOPED_TRACE(accuracy ? "frame-accurate" : "key frames");
        QTemporaryDir dir;
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("cut.") + QString::fromLatin1(f.ext));
        job.accuracy = accuracy;
        job.clips = {ClipJob {source, llround(kFrom * 1e7), llround(kTo * 1e7), 0}};
        std::atomic<bool> cancel {false};
        CJobRunner runner(cancel);
        QStringList written;
        const WriteResult r = runner.Run(job, [](double, double, const QString&, int) {}, &written);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        if (f.turned) {
            // The stored pictures carry no legible number; the turn is what must survive.
            EXPECT_NE(RotationOf(source), 0);
            EXPECT_EQ(RotationOf(job.path), RotationOf(source)) << "the cut plays turned otherwise";
            continue;
        }
        const DecodedVideo out = DecodeFrameNumbers(job.path);
        ASSERT_TRUE(out.opened);
        ASSERT_FALSE(out.frames.empty());
        for (size_t i = 1; i < out.frames.size(); ++i)
            ASSERT_GT(out.frames[i], out.frames[i - 1]) << "in order, none twice: " << Frames(out.frames);
        const bool onFrames = accuracy == 1 && !r.warning.contains(QStringLiteral("key frames"));
        if (accuracy == 1 && !onFrames)
            std::printf("  %s: cut on key frames: %s\n", f.file, qPrintable(r.warning));
        if (f.damaged) {
            EXPECT_GE(out.frames.front(), onFrames ? kFirst : kKey);
            EXPECT_LE(out.frames.back(), kLast + 3);
            continue;
        }
        EXPECT_EQ(out.errors, 0);
        if (onFrames) {
            EXPECT_TRUE(Unbroken(out.frames, kFirst, kLast)) << Frames(out.frames);
        } else {
            // From the key picture at or before the start (or the first clean picture after its
            // leading ones), past the last picture before the stop by less than a group.
            EXPECT_GE(out.frames.front(), kKey - 3) << Frames(out.frames);
            EXPECT_LE(out.frames.front(), kKey) << Frames(out.frames);
            EXPECT_TRUE(Unbroken(out.frames, out.frames.front(), out.frames.back())) << Frames(out.frames);
            // A copy ends before an anchor picture at the stop, and so without the B pictures
            // that refer to it: as many of the last pictures before the stop may be missing as
            // the source puts B pictures in a row (up to four in these files).
            EXPECT_GE(out.frames.back(), kLast - 4) << Frames(out.frames);
        }
        // Every stream of the kept kinds is still there.
        const ProbedFile probed = Probe(job.path, false);
        int videos = 0, audios = 0;
        for (const ProbedStream& s : probed.streams) {
            videos += s.type == QStringLiteral("video");
            audios += s.type == QStringLiteral("audio");
        }
        EXPECT_EQ(videos, f.videos);
        EXPECT_EQ(audios, f.audios);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignFiles, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return TestNameOf(info.param.file); });

// DV as cameras and tape transfers give it: every picture intra, PAL-sized, the sound beside
// it. In AVI it is opened, shown and cut on its pictures either way; a raw DV stream is not a
// file type the open knows, and says so, but the engine still cuts it.
TEST(Dv, OpenShowAndCutOnItsPictures)
{
    struct Row {
        const char* file;
        double seconds;  // 0: the open refuses the file
    } rows[] = {{"avi_dv_pcm.avi", 1.0}, {"video_dv_pcm.dv", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        VANTOREL_REQUIRE_FIXTURE(row.file);
        const QString source = FixturePath(row.file);
        HRESULT hr = E_FAIL;
        const CMediaTypeChecker analysis(source, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
        if (row.seconds == 0) {
            EXPECT_EQ(hr, VFW_E_INVALID_FILE_FORMAT);
        } else {
            ASSERT_EQ(hr, S_OK) << std::hex << hr;
            EXPECT_EQ(analysis.GetFileType(), MFT_AVI);
            EXPECT_EQ(analysis.GetVideoStreamCount(), 1);
            EXPECT_EQ(analysis.GetAudioStreamCount(), 1);
            EXPECT_EQ(analysis.GetVideoWidth(), 720);
            EXPECT_EQ(std::abs(analysis.GetVideoHeight()), 576);
            EXPECT_NEAR(analysis.GetDuration() / 1e7, row.seconds, 0.041);

            SetUpMediaGraph();
            CMpegPlayerAdv player;
            player.SetMediaFile(source, QString(), nullptr);
            ASSERT_EQ(player.CreateGraph(), S_OK);
            ASSERT_EQ(player.Pause(FALSE), S_OK);
            CVideoRenderer* r = RendererOf(player);
            ASSERT_NE(r, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !r->LastFrame().isNull(); }, 5000));
            EXPECT_EQ(r->LastFrame().size(), QSize(720, 576));
            EXPECT_EQ(FrameNumberOfImage(r->LastFrame()), 0);
            player.Stop(FALSE);
        }

        // Pictures 3 to 8 (0.12 s to 0.36 s): every picture is a key picture, so both cuts are exact.
        for (const int accuracy : {0, 1}) {
            SCOPED_TRACE(accuracy);
            QTemporaryDir dir;
            OutputJob job;
            job.path = dir.filePath(QStringLiteral("cut.") + QFileInfo(source).suffix());
            job.accuracy = accuracy;
            job.clips = {ClipJob {source, 1200000, 3600000, 0}};
            std::atomic<bool> cancel {false};
            const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
            ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
            const DecodedVideo out = DecodeFrameNumbers(job.path);
            ASSERT_TRUE(out.opened);
            EXPECT_EQ(out.errors, 0);
            EXPECT_TRUE(Unbroken(out.frames, 3, 8)) << Frames(out.frames);
            // AVI states no length for its sound: the packets' own lengths are added up.
            double sound = 0;
            const QJsonObject packets = ProbeJson(job.path, {QStringLiteral("-select_streams"), QStringLiteral("a"), QStringLiteral("-show_packets")});
            for (const QJsonValue& p : packets.value(QStringLiteral("packets")).toArray())
                sound += p.toObject().value(QStringLiteral("duration_time")).toString().toDouble();
            EXPECT_NEAR(sound, 0.24, 0.041) << "the sound of the pictures kept";
        }
    }
}

} // namespace
