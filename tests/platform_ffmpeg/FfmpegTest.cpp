#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

// Paths come from task and project files: text that looks like another protocol still names a
// local file, so a path cannot join other files, read parts of them, reach the network or
// write to a standard stream.
TEST(FfmpegLocalFiles, PathsNeverNameAnotherProtocol)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac.ts"));
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("ts_h264_aac.ts")), dir.filePath(QStringLiteral("a.ts"))));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const struct {
        const char* path;
        bool opens;
    } inputs[] = {
        {"a.ts", true},
        {"file:a.ts", true},
        {"concat:a.ts|a.ts", false},
        {"subfile,,start,0,end,4096,,:a.ts", false},
        {"http://127.0.0.1:9/a.ts", false},
    };
    for (const auto& row : inputs) {
        ff::Error err;
        const bool opened = bool(ff::OpenInput(QString::fromLatin1(row.path), nullptr, &err));
        EXPECT_EQ(opened, row.opens) << row.path;
        if (!row.opens) {
            EXPECT_TRUE(err.IsError()) << row.path;
        }
    }
    // Written as a file of that name in the current folder, not to standard output.
    AVIOContext* pb = nullptr;
    ASSERT_GE(ff::OpenOutputFile(&pb, QStringLiteral("pipe:1"), nullptr), 0);
    avio_write(pb, reinterpret_cast<const unsigned char*>("x"), 1);
    avio_closep(&pb);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("pipe:1"))).isFile());
    QDir::setCurrent(before);
}
