// The input/output toolkit: sources with their origin, the seek to a key frame at or before a
// time, and output files that keep only what was finished.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <numeric>

#include "Fixtures.h"
#include "platform/ffmpeg/MediaIO.h"

namespace {

struct SeekRow {
    const char* file;
    double time;  // seconds
};

class KeySeekTest : public ::testing::TestWithParam<SeekRow> {};

// Reading on from the seek meets a key picture at or before the time (the latest one or, where
// the container seeks coarsely, one a little earlier) before any later picture.
TEST_P(KeySeekTest, ReadingOnMeetsAKeyFrameAtOrBeforeTheTime)
{
    const SeekRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.file));
    std::atomic<bool> cancel {false};
    ff::Source src;
    ff::Error err;
    ASSERT_TRUE(src.Open(FixturePath(QString::fromLatin1(row.file)), &cancel, &err)) << err.ToString().toStdString();
    const int video = av_find_best_stream(src.ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    int64_t key = 0;
    ASSERT_TRUE(ff::SeekToKeyAtOrBefore(src, video, int64_t(row.time * 1e7), &key, &err)) << err.ToString().toStdString();
    ff::PacketPtr pkt = ff::MakePacket();
    int64_t first = ff::kNoTime;
    while (first == ff::kNoTime && av_read_frame(src.ic.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY))
            first = src.TimeOf(pkt.get());
        av_packet_unref(pkt.get());
    }
    ASSERT_NE(first, ff::kNoTime);
    if (row.time > 0) {
        EXPECT_LE(first / 1e7, row.time + 0.001);
        EXPECT_GT(first / 1e7, row.time - 2.5) << "not far before it";
        EXPECT_EQ(key, first);
    } else {
        EXPECT_LT(first / 1e7, 0.1) << "the file's first picture";
        EXPECT_EQ(key, ff::kNoTime) << "read from the beginning";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KeySeekTest, ::testing::Values(
    SeekRow {"mp4_h264_2aac.mp4", 2.48}, SeekRow {"mkv_h264_aac_srt.mkv", 5.99}, SeekRow {"ts_h264_aac.ts", 7.2},
    SeekRow {"avi_mpeg4_mp3.avi", 3.0}, SeekRow {"flv_sorenson_mp3.flv", 0.0}, SeekRow {"mpeg2_program.mpg", 4.4}));

// A stop or a seek that comes while a reader waits on a slow disk cuts the read short through
// the cancel hook. The file is fine: once the cut read is forgotten, reading on from a seek
// reaches the file's end as its end, not as a failure (the preview said "the file cannot be
// read any more" of a good file after a seek on a loaded machine).
TEST(CancelHook, AReadCutShortIsForgottenAndTheFileReadsToItsEnd)
{
    const QString wav = QStringLiteral("audio.wav");
    VANTOREL_REQUIRE_FIXTURE(wav);
    std::atomic<bool> cancel {false};
    ff::Error err;
    ff::InputPtr in = ff::OpenInput(FixturePath(wav), &cancel, &err);
    ASSERT_TRUE(in) << err.ToString().toStdString();
    ff::PacketPtr pkt = ff::MakePacket();
    ASSERT_GE(av_read_frame(in.get(), pkt.get()), 0);
    av_packet_unref(pkt.get());
    cancel = true;  // what the reader's owner does to stop or seek
    int rc = 0;
    while ((rc = av_read_frame(in.get(), pkt.get())) >= 0)
        av_packet_unref(pkt.get());
    ASSERT_EQ(rc, AVERROR_EXIT) << "the read was not cut short";
    cancel = false;
    ff::ForgetCancelledRead(in->pb);
    const int64_t near = 95 * AV_TIME_BASE / 10;
    ASSERT_GE(avformat_seek_file(in.get(), -1, INT64_MIN, near, near, 0), 0);
    int read = 0;
    while ((rc = av_read_frame(in.get(), pkt.get())) >= 0) {
        av_packet_unref(pkt.get());
        ++read;
    }
    EXPECT_GT(read, 0);
    EXPECT_EQ(rc, AVERROR_EOF) << "the file's end read as a failure";
    EXPECT_EQ(in->pb->error, 0);
}

TEST(OutputFile, RemovesWhatIsNotFinishedAndKeepsWhatIs)
{
    const QString name = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    std::atomic<bool> cancel {false};
    ff::Source src;
    ASSERT_TRUE(src.Open(FixturePath(name), &cancel, nullptr));
    for (const bool finish : {false, true}) {
        const QString path = dir.filePath(finish ? QStringLiteral("kept.mkv") : QStringLiteral("dropped.mkv"));
        {
            ff::OutputFile out(path, &cancel);
            ff::Error err;
            ASSERT_TRUE(out.Create("matroska", &err)) << err.ToString().toStdString();
            AVStream* st = out.CopyStream(src.Stream(1), &err);
            ASSERT_TRUE(st);
            EXPECT_EQ(st->disposition, src.Stream(1)->disposition);
            EXPECT_STREQ(av_dict_get(st->metadata, "language", nullptr, 0)->value, "und");
            ASSERT_TRUE(out.Open(nullptr, &err)) << err.ToString().toStdString();
            EXPECT_TRUE(QFileInfo::exists(path));
            if (finish) {
                ASSERT_TRUE(out.Finish(&err)) << err.ToString().toStdString();
            }
        }
        EXPECT_EQ(QFileInfo::exists(path), finish);
    }
}

TEST(OutputFile, FailureNamesTheOperationAndTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/out.mkv"));
    std::atomic<bool> cancel {false};
    ff::OutputFile out(path, &cancel);
    ff::Error err;
    ASSERT_TRUE(out.Create("matroska", &err));
    AVStream* st = out.NewStream(&err);
    ASSERT_TRUE(st);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    st->codecpar->sample_rate = 8000;
    av_channel_layout_default(&st->codecpar->ch_layout, 1);
    EXPECT_FALSE(out.Open(nullptr, &err));
    EXPECT_EQ(err.ToString(), QStringLiteral("avio_open (%1): %2").arg(path, ff::ErrorText(AVERROR(ENOENT))));
    EXPECT_FALSE(out);  // abandoned
}

TEST(SourceLength, LastTimestampOfAFileThatStatesItsLength)
{
    const QString name = QStringLiteral("mkv_h264_aac_srt.mkv");
    VANTOREL_REQUIRE_FIXTURE(name);
    std::atomic<bool> cancel {false};
    EXPECT_NEAR(ff::LastTimestamp(FixturePath(name), &cancel) / 1e7, 10.0, 0.1);
    cancel = true;
    EXPECT_EQ(ff::LastTimestamp(FixturePath(name), &cancel), ff::kNoTime) << "stopped";
}

// Raw H.264 and HEVC carry no times: their pictures are counted, and each one's display number read from
// its picture order count (open groups show their key picture after the leading pictures).
TEST(SourceLength, UntimedPicturesAreCountedInTheOrderTheyShow)
{
    struct Row {
        const char* file;
        int keyEvery;
    };
    for (const Row& row : {Row {"video_h264.h264", 25}, Row {"video_h264_open_gop.h264", 24}, Row {"video_hevc_open_gop.hevc", 24}}) {
        const QString name = QString::fromLatin1(row.file);
        VANTOREL_REQUIRE_FIXTURE(name);
        std::atomic<bool> cancel {false};
        ff::UntimedPictures pictures;
        ASSERT_TRUE(ff::IndexUntimedPictures(FixturePath(name), &cancel, &pictures)) << row.file;
        EXPECT_EQ(pictures.count, 250) << row.file;
        EXPECT_EQ(pictures.frame, 400000) << row.file;
        std::vector<int32_t> sorted = pictures.shown;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t> all(250);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(sorted, all) << row.file << ": every picture shows once";
        ASSERT_GE(pictures.keys.size(), 3u) << row.file;
        for (size_t k = 0; k < pictures.keys.size(); ++k)
            EXPECT_EQ(pictures.keys[k].shown, int64_t(k) * row.keyEvery) << row.file << " key " << k;
    }
    std::atomic<bool> cancel {false};
    ff::UntimedPictures pictures;
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("video_mpeg2.m2v"));
    EXPECT_FALSE(ff::IndexUntimedPictures(FixturePath(QStringLiteral("video_mpeg2.m2v")), &cancel, &pictures)) << "timed by its parser";
}

} // namespace
