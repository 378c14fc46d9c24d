#include <gtest/gtest.h>

#include "Fixtures.h"
#include "platform/ffmpeg/FfmpegPtr.h"

TEST(FfmpegInput, MissingFileIsAnErrorValue)
{
    ff::Error err;
    auto in = ff::OpenInput(QStringLiteral("/nonexistent/clip.mp4"), nullptr, &err);
    EXPECT_FALSE(in);
    EXPECT_TRUE(err.IsError());
    EXPECT_TRUE(err.ToString().contains(QStringLiteral("avformat_open_input")));
    EXPECT_TRUE(err.ToString().contains(QStringLiteral("/nonexistent/clip.mp4")));
}

TEST(FfmpegInput, CancelledBeforeOpenStops)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac.ts"));
    std::atomic<bool> cancel {true};
    ff::Error err;
    auto in = ff::OpenInput(FixturePath(QStringLiteral("ts_h264_aac.ts")), &cancel, &err);
    EXPECT_FALSE(in);
    EXPECT_EQ(err.code, AVERROR_EXIT);
}

TEST(FfmpegInput, OpensFixtureAndConvertsTime)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ff::Error err;
    auto in = ff::OpenInput(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), nullptr, &err);
    ASSERT_TRUE(in) << err.ToString().toStdString();
    EXPECT_EQ(in->nb_streams, 3u);
    EXPECT_EQ(ff::ToRefTime(90000, AVRational {1, 90000}), 10000000);
    EXPECT_EQ(ff::FromRefTime(10000000, AVRational {1, 1000}), 1000);
}
