// Frame-accurate cuts: the output shows exactly the marked pictures, the whole groups of
// pictures between the seams are the source's packets untouched, decode times keep rising.
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/FrameAccurateWriter.h"
#include "components/editengine/JobRunner.h"

using namespace editengine;

namespace {

struct AccurateCase {
    const char* name;
    const char* fixture;
    std::vector<std::pair<double, double>> clips;  // seconds
};

class FrameAccurateTest : public ::testing::TestWithParam<AccurateCase> {};

TEST_P(FrameAccurateTest, ShowsExactlyTheMarkedPicturesAndCopiesTheRest)
{
    const AccurateCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(c.fixture);
    const QString src = FixturePath(c.fixture);
    if (ReencoderFor(AV_CODEC_ID_H264).isEmpty() || ReencoderFor(AV_CODEC_ID_MPEG4).isEmpty())
        GTEST_SKIP() << "no matching encoder";
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.") + QFileInfo(src).suffix());
    job.accuracy = 1;
    for (const auto& [a, b] : c.clips) {
        ClipJob clip;
        clip.source = src;
        clip.start = llround(a * 1e7);
        clip.stop = llround(b * 1e7);
        job.clips.push_back(clip);
    }
    std::atomic<bool> cancel {false};
    AccurateStats stats;
    const WriteResult r = CFrameAccurateWriter(cancel).Write(job, nullptr, &stats);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();

    // The source's own view: every picture and the groups of pictures it belongs to.
    const DecodedVideo source = DecodeFrameNumbers(src);
    ASSERT_TRUE(source.opened);
    std::vector<int> expected;
    int64_t wholeGroups = 0;  // pictures of groups lying wholly inside a clip
    for (const auto& [a, b] : c.clips) {
        for (size_t f = 0; f < source.frames.size(); ++f)
            if (source.times[f] >= a - 1e-4 && source.times[f] < b - 1e-4)
                expected.push_back(source.frames[f]);
        for (size_t f = 0; f < source.frames.size(); ++f) {
            if (!source.key[f])
                continue;
            size_t g = f + 1;
            while (g < source.frames.size() && !source.key[g])
                ++g;
            const double end = g < source.frames.size() ? source.times[g] : source.times.back() + 0.04;
            if (source.times[f] >= a - 1e-4 && end <= b + 1e-4)
                wholeGroups += int64_t(g - f);
        }
    }
    const DecodedVideo out = DecodeFrameNumbers(job.path);
    ASSERT_TRUE(out.opened);
    EXPECT_EQ(out.errors, 0);
    EXPECT_EQ(out.frames, expected) << "exactly the pictures from each start to each stop";
    EXPECT_EQ(stats.copiedPictures, wholeGroups) << "only the pictures next to a cut are encoded again";
    EXPECT_EQ(stats.copiedPictures + stats.encodedPictures, int64_t(expected.size()));

    // The copied pictures are the source's packets, in one unbroken run per whole group stretch.
    const ProbedFile in = Probe(src), cut = Probe(job.path);
    ASSERT_TRUE(cut.ok);
    // Matroska stores no decode times: what a reader shows there is its own guess.
    if (!cut.format.contains(QStringLiteral("matroska"))) {
        for (const ProbedStream& s : cut.streams)
            EXPECT_TRUE(s.dtsRising) << s.codec.toStdString();
    }
    QStringList copied;
    for (const QString& h : cut.First(QStringLiteral("video"))->hashes)
        if (in.First(QStringLiteral("video"))->hashes.contains(h))
            copied << h;
    EXPECT_EQ(copied.size(), wholeGroups);
    if (c.clips.size() == 1 && !copied.isEmpty()) {
        EXPECT_TRUE(IsContiguousRun(in.First(QStringLiteral("video"))->hashes, copied));
    }
    const ProbedStream* audio = cut.First(QStringLiteral("audio"));
    if (audio && audio->duration > 0) {
        double want = 0;
        for (const auto& [a, b] : c.clips)
            want += b - a;
        EXPECT_NEAR(audio->duration, want, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, FrameAccurateTest,
                         ::testing::Values(AccurateCase {"mp4_mid_gop", "mp4_h264_2aac.mp4", {{2.48, 5.2}}},
                                           AccurateCase {"mkv_two_clips", "mkv_h264_aac_srt.mkv", {{1.2, 2.6}, {6.0, 7.52}}},
                                           AccurateCase {"ts_mid_gop", "ts_h264_aac.ts", {{3.3, 7.7}}},
                                           AccurateCase {"ts_within_one_gop", "ts_h264_aac.ts", {{4.2, 4.6}}},
                                           AccurateCase {"flv_to_the_end", "flv_h264_aac.flv", {{6.36, 10.0}}},
                                           AccurateCase {"avi_mpeg4", "avi_mpeg4_mp3.avi", {{2.48, 5.2}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameAccurateFallback, SourcesItCannotCutOnFramesAreCutOnKeyFramesAndSaySo)
{
    // No encoder for the codec; open groups of pictures; pictures without display times.
    for (const char* fixture : {"webm_vp8_vorbis.webm", "ts_mpeg2_mp2.ts", "mpeg2_program.mpg"}) {
        SCOPED_TRACE(fixture);
        VANTOREL_REQUIRE_FIXTURE(fixture);
        const QString src = FixturePath(fixture);
        QTemporaryDir dir;
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("cut.") + QFileInfo(src).suffix());
        job.accuracy = 1;
        ClipJob clip;
        clip.source = src;
        clip.start = 24800000;
        clip.stop = 52000000;
        job.clips = {clip};
        std::atomic<bool> cancel {false};
        EXPECT_EQ(CFrameAccurateWriter(cancel).Write(job, nullptr).hr, E_NOTIMPL);
        EXPECT_FALSE(QFileInfo::exists(job.path));
        CJobRunner runner(cancel);
        QStringList written;
        const WriteResult r = runner.Run(job, [](double, double, const QString&, int) {}, &written);
        EXPECT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_TRUE(r.warning.contains(QStringLiteral("key frames"))) << r.warning.toStdString();
        EXPECT_EQ(written, QStringList {job.path});
        const DecodedVideo source = DecodeFrameNumbers(src), out = DecodeFrameNumbers(job.path);
        ASSERT_FALSE(out.frames.empty());
        EXPECT_EQ(out.errors, 0);
        const auto at = std::find(source.frames.begin(), source.frames.end(), out.frames.front());
        ASSERT_NE(at, source.frames.end());
        EXPECT_LE(source.times[size_t(at - source.frames.begin())], 2.48 + 1e-4);
    }
}

} // namespace
