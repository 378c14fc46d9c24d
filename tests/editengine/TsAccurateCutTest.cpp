// Frame-accurate transport-stream cuts as the cutter lays them out: the first clip's head is
// coded while its stop is still being read, and taken only where the plan lays out the same
// piece; a stop at any point of the copy ends stopped, its threads joined and no file left.
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/FrameAccurateWriter.h"
#include "components/editengine/TsAccurateCutter.h"

using namespace editengine;

namespace {

// The fixture's key pictures show 0.0213 s after its first sound, and each second after.
const char* const kFixture = "ts_h264_aac.ts";

OutputJob CutJob(const QString& path, const std::vector<std::pair<double, double>>& clips)
{
    OutputJob job;
    job.path = path;
    job.accuracy = 1;
    for (const auto& [a, b] : clips)
        job.clips.push_back(ClipJob {FixturePath(QString::fromLatin1(kFixture)), llround(a * 1e7), llround(b * 1e7), 0});
    return job;
}

struct LayoutRow {
    const char* name;
    std::vector<std::pair<double, double>> clips;  // seconds
};

TEST(TsAccurateCut, ShowsTheMarkedPicturesWhereverTheFirstHeadIsCoded)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    if (ReencoderFor(AV_CODEC_ID_H264).isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    const std::vector<LayoutRow> rows {
        // Coded before the stop is read, and the stop ends the group after it.
        {"head_then_a_group_ending_at_the_stop", {{1.2, 3.0213}}},
        {"head_middle_and_tail_then_more_clips", {{0.3, 3.9}, {5.1, 6.7}, {8.9, 9.6}}},
        // Not coded early: no group after the first clip's start ends inside it, or the clip
        // begins on its key picture; the clips after still get their heads.
        {"first_clip_inside_two_groups", {{4.2, 5.9}, {6.0, 7.52}}},
        {"first_clip_inside_one_group", {{4.2, 4.6}, {6.1, 8.3}}},
        {"first_clip_on_a_key_picture", {{2.0213, 5.2}, {6.1, 8.3}}},
    };
    const DecodedVideo source = DecodeFrameNumbers(FixturePath(QString::fromLatin1(kFixture)));
    ASSERT_TRUE(source.opened);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.name);
        const OutputJob job = CutJob(dir.filePath(QStringLiteral("%1.ts").arg(QLatin1String(row.name))), row.clips);
        std::atomic<bool> cancel {false};
        AccurateStats stats;
        const WriteResult r = CutTsAccurate(job, cancel, nullptr, &stats);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        std::vector<int> expected;
        for (const auto& [a, b] : row.clips)
            for (size_t f = 0; f < source.frames.size(); ++f)
                if (source.times[f] >= a - 1e-4 && source.times[f] < b - 1e-4)
                    expected.push_back(source.frames[f]);
        const DecodedVideo out = DecodeFrameNumbers(job.path);
        ASSERT_TRUE(out.opened);
        EXPECT_EQ(out.errors, 0);
        EXPECT_EQ(out.frames, expected) << "exactly the pictures from each start to each stop";
        EXPECT_EQ(stats.copiedPictures + stats.encodedPictures, int64_t(expected.size())) << "a piece coded and not used is not counted";
        EXPECT_GT(stats.copiedPictures, 0);
    }
}

// Stopped as the copy begins (the tail is being coded beside it), halfway and near its end.
TEST(TsAccurateCut, StoppedDuringTheCopyEndsStoppedAndLeavesNothing)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    if (ReencoderFor(AV_CODEC_ID_H264).isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const double at : {0.0, 0.5, 0.9}) {
        SCOPED_TRACE("stopped at " + std::to_string(at));
        const OutputJob job = CutJob(dir.filePath(QStringLiteral("stopped.ts")), {{0.3, 3.9}, {5.1, 9.6}});
        std::atomic<bool> stopped {false};
        const ProgressFn progress = [&](double output, double, const QString&, int) { stopped = stopped || output >= at; };
        const WriteResult r = CutTsAccurate(job, stopped, progress, nullptr);
        EXPECT_TRUE(stopped.load());
        EXPECT_EQ(r.hr, E_ABORT) << std::hex << r.hr << ": " << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(job.path));
    }
}

// Fault: a save with the stream window untouched names each stream (the first video, the
// first sound, no text) and was taken for a choice, so the cut went the slower way through the
// demultiplexer. Only a choice that leaves a stream out goes there.
TEST(TsAccurateCut, AChoiceNamingEveryStreamIsCutByThePacketCopy)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    if (ReencoderFor(AV_CODEC_ID_H264).isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    const struct {
        const char* name;
        std::array<int32_t, KindCount> first;
        bool packetCopy;
    } rows[] = {
        {"unset", {-2, -2, -2}, true},
        {"each_named_as_a_save_does", {1, 1, 0}, true},
        {"all_of_each_kind", {-1, -1, -1}, true},
        {"no_sound", {1, 0, 0}, false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OutputJob job = CutJob(dir.filePath(QStringLiteral("%1.ts").arg(QLatin1String(row.name))), {{1.2, 3.9}});
        job.streams.first = row.first;
        std::atomic<bool> cancel {false};
        const WriteResult r = CutTsAccurate(job, cancel, nullptr, nullptr);
        if (row.packetCopy) {
            ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
            const ProbedFile out = Probe(job.path);
            EXPECT_EQ(out.streams.size(), 2u);
        } else {
            EXPECT_EQ(r.hr, E_NOTIMPL);
            EXPECT_TRUE(r.message.contains(QLatin1String("a choice of streams"))) << r.message.toStdString();
        }
    }
}

} // namespace
