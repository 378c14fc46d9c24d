// Animated GIF outputs with the common settings: rate, count and delay.
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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
        {{GifSettings::OverrideFps, 5, 0, 0}, 2.0, 4.0, 10},    // five a second for two seconds
        {{GifSettings::Equidistant, 0, 7, 100}, 1.0, 9.0, 7},  // seven spread over eight seconds
        {{GifSettings::OverrideFps, 25, 0, 0}, 9.5, 20.0, 13},  // past the end: what there is, from 9.5 s (with the B-frame shift)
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

// Fault: the page's mode was not read (every picture was taken whatever the rate), and each
// picture showed 4 hundredths whatever the source's rate: 3 s of a 30 fps source lasted 3.6 s.
// Each mode shows the kept time at its own pace, and the progress follows the kept time.
TEST(GifOutput, EachModeTakesItsPicturesAndShowsThemAtItsPace)
{
    const QString source = QStringLiteral("mkv_h264_ntsc.mkv");  // 29.97 pictures a second
    VANTOREL_REQUIRE_FIXTURE(source);
    const struct {
        const char* name;
        GifSettings settings;
        int frames;
        double seconds;  // how long the animation plays
    } rows[] = {
        {"keep_the_source_rate", {GifSettings::KeepFps, 15, 200, 100}, 90, 3.0},
        {"override_the_rate", {GifSettings::OverrideFps, 10, 200, 100}, 30, 3.0},
        {"equidistant_count_and_delay", {GifSettings::Equidistant, 10, 12, 50}, 12, 6.0},
        // Fault: the frame count bounded only the equidistant mode; a long fragment at the
        // source's rate or a rate of its own gave an animation of every picture.
        {"keep_the_source_rate_up_to_the_count", {GifSettings::KeepFps, 15, 20, 100}, 20, 3.0},
        {"override_the_rate_up_to_the_count", {GifSettings::OverrideFps, 25, 15, 100}, 15, 3.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("anim.gif"));
        job.outType = kOutTypeGif;
        job.clips = {ClipJob {FixturePath(source), 0, 30000000, 0}};
        std::atomic<bool> cancel {false};
        CJobRunner runner(cancel);
        runner.SetGifSettings(row.settings);
        std::vector<double> told;
        const WriteResult r = runner.Run(job, [&](double output, double, const QString&, int) { told.push_back(output); }, nullptr);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        const QJsonArray packets = ProbeJson(job.path, {QStringLiteral("-show_packets")}).value(QStringLiteral("packets")).toArray();
        double seconds = 0;
        for (const auto& p : packets)
            seconds += p.toObject().value(QStringLiteral("duration_time")).toString().toDouble();
        EXPECT_NEAR(packets.size(), row.frames, 1);
        EXPECT_NEAR(seconds, row.seconds, 0.1);
        ASSERT_FALSE(told.empty()) << "no progress was told";
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_GT(told.back(), 0.9);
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
