// Animated GIF outputs with the common settings: rate, count and delay.
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/JobRunner.h"

using namespace editengine;

namespace {

TEST(GifOutput, TakesTheChosenRateAndCountFromTheClips)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    struct Row {
        GifSettings settings;
        double start, stop;
        int frames;  // pictures in the animation
    };
    const std::vector<Row> rows = {
        {{0, 5, 0, 200}, 2.0, 4.0, 10},   // five a second for two seconds
        {{0, 0, 7, 0}, 1.0, 9.0, 7},      // all pictures, at most seven
        {{0, 25, 0, 40}, 9.5, 20.0, 13},  // past the end: what there is, from 9.5 s (with the B-frame shift)
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frames);
        QTemporaryDir dir;
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("anim.gif"));
        job.outType = kOutTypeGif;
        ClipJob clip;
        clip.source = FixturePath("mp4_h264_2aac.mp4");
        clip.start = llround(row.start * 1e7);
        clip.stop = llround(row.stop * 1e7);
        job.clips = {clip};
        std::atomic<bool> cancel {false};
        CJobRunner runner(cancel);
        runner.SetGifSettings(row.settings);
        QStringList written;
        const WriteResult r = runner.Run(job, [](double, double, const QString&, int) {}, &written);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_EQ(written, QStringList {job.path});
        const ProbedFile probe = Probe(job.path);
        ASSERT_TRUE(probe.ok);
        EXPECT_EQ(probe.format, QStringLiteral("gif"));
        ASSERT_TRUE(probe.First(QStringLiteral("video")));
        EXPECT_NEAR(probe.First(QStringLiteral("video"))->packets, row.frames, 1);
    }
}

TEST(GifOutput, ASourceWithoutPicturesWritesNothing)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("anim.gif"));
    job.outType = kOutTypeGif;
    ClipJob clip;
    clip.source = FixturePath("audio.wav");
    clip.stop = 20000000;
    job.clips = {clip};
    std::atomic<bool> cancel {false};
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    EXPECT_EQ(r.hr, VFW_E_UNSUPPORTED_STREAM);
    EXPECT_FALSE(QFileInfo::exists(job.path));
}

} // namespace
