// Frame-accurate cuts: the output shows exactly the marked pictures, the whole groups of
// pictures between the seams are the source's packets untouched, decode times keep rising.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <thread>
#include <functional>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/FrameAccurateWriter.h"
#include "components/editengine/JobRunner.h"
#include "components/editengine/TsAccurateCutter.h"

using namespace editengine;

namespace {

// Every decoded picture of the file's video with the number painted into it; decoderName picks
// a decoder other than FFmpeg's default for the stream.
void ForEachNumberedPicture(const QString& path, const char* decoderName, const std::function<void(int, const AVFrame*)>& picture,
                            int stream = -1)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return;
    const int vs = avformat_find_stream_info(ic, nullptr) < 0 ? -1
                   : stream >= 0                             ? (stream < int(ic->nb_streams) ? stream : -1)
                                                             : av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = vs < 0                 ? nullptr
                           : decoderName != nullptr ? avcodec_find_decoder_by_name(decoderName)
                                                    : avcodec_find_decoder(ic->streams[vs]->codecpar->codec_id);
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (dec && avcodec_parameters_to_context(dec, ic->streams[vs]->codecpar) >= 0 && avcodec_open2(dec, codec, nullptr) >= 0) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        auto drain = [&]() {
            while (avcodec_receive_frame(dec, f) == 0) {
                int n = 0;
                for (int k = 0; k < 16; ++k)
                    if (f->data[0][60 * f->linesize[0] + k * 20 + 10] >= 128)
                        n |= 1 << k;
                picture(n, f);
                av_frame_unref(f);
            }
        };
        while (av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == vs && avcodec_send_packet(dec, pkt) >= 0)
                drain();
            av_packet_unref(pkt);
        }
        avcodec_send_packet(dec, nullptr);
        drain();
        av_frame_free(&f);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
}

// The bottom half (the moving part) of every picture's luma, by the number painted into it;
// yuv420p as the fixtures are coded. Pictures a decoder reads other than their encoder meant
// can keep legible numbers and still be wrong.
std::map<int, std::vector<uint8_t>> LumaByNumber(const QString& path)
{
    std::map<int, std::vector<uint8_t>> out;
    ForEachNumberedPicture(path, nullptr, [&out](int n, const AVFrame* f) {
        if (f->format != AV_PIX_FMT_YUV420P)
            return;
        std::vector<uint8_t>& luma = out[n];
        for (int y = f->height / 2; y < f->height; ++y)
            luma.insert(luma.end(), f->data[0] + y * f->linesize[0], f->data[0] + y * f->linesize[0] + f->width);
    });
    return out;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

struct AccurateCase {
    const char* name;
    const char* fixture;
    std::vector<std::pair<double, double>> clips;  // seconds
    // Pictures shown before their group's key picture lean on the group before: after a seam
    // they are encoded again and the rest of that group is copied.
    bool openGops = false;
    // Encoders this machine may lack; the row is skipped without them.
    AVCodecID codec = AV_CODEC_ID_H264;
    // HEVC: copied key pictures after re-encoded ones that a reader sees with units in front of
    // the source's packet: the source's parameter sets where it keeps them out of band, else the
    // end of the re-encoded sequence, which FFmpeg's parser in a transport stream takes for the
    // beginning of the next picture.
    int setupsInFront = 0;
};

class FrameAccurateTest : public ::testing::TestWithParam<AccurateCase> {};

TEST_P(FrameAccurateTest, ShowsExactlyTheMarkedPicturesAndCopiesTheRest)
{
    const AccurateCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(c.fixture);
    const QString src = FixturePath(c.fixture);
    if (ReencoderFor(AV_CODEC_ID_H264).isEmpty() || ReencoderFor(AV_CODEC_ID_MPEG4).isEmpty() || ReencoderFor(c.codec).isEmpty())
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
    // Through the runner, as a save goes: transport streams take their own path there.
    std::atomic<bool> cancel {false};
    CJobRunner runner(cancel);
    const WriteResult r = runner.Run(job, nullptr, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
    const AccurateStats& stats = runner.Accurate();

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
    if (c.openGops) {
        EXPECT_GT(stats.copiedPictures, 0);
        EXPECT_LE(stats.copiedPictures, wholeGroups);
    } else {
        EXPECT_EQ(stats.copiedPictures, wholeGroups) << "only the pictures next to a cut are encoded again";
    }
    EXPECT_EQ(stats.copiedPictures + stats.encodedPictures, int64_t(expected.size()));

    // Every picture, re-encoded or copied, looks like the source's picture of its number.
    const std::map<int, std::vector<uint8_t>> sourceLuma = LumaByNumber(src), outLuma = LumaByNumber(job.path);
    ASSERT_EQ(outLuma.size(), std::set<int>(expected.begin(), expected.end()).size());
    for (const auto& [number, luma] : outLuma) {
        const auto it = sourceLuma.find(number);
        ASSERT_NE(it, sourceLuma.end()) << number;
        EXPECT_GE(Psnr(luma, it->second), 34.0) << "picture " << number;
    }

    // The copied pictures are the source's packets, in one unbroken run per whole group stretch.
    const ProbedFile in = Probe(src), cut = Probe(job.path);
    ASSERT_TRUE(cut.ok);
    // Matroska stores no decode times, and a program stream only one pair per packet of its
    // own: what a reader shows for the others is its own guess.
    if (!cut.format.contains(QStringLiteral("matroska")) && cut.format != QLatin1String("mpeg")) {
        for (const ProbedStream& s : cut.streams)
            EXPECT_TRUE(s.dtsRising) << s.codec.toStdString();
    }
    if (cut.format != QLatin1String("mpeg")) {
        EXPECT_EQ(FfmpegComplaints(job.path).toStdString(), std::string()) << "pictures and sound read and decode cleanly";
    }
    EXPECT_EQ(cut.First(QStringLiteral("video"))->tag, in.First(QStringLiteral("video"))->tag) << "the source's codec tag";
    QStringList copied;
    for (const QString& h : cut.First(QStringLiteral("video"))->hashes)
        if (in.First(QStringLiteral("video"))->hashes.contains(h))
            copied << h;
    EXPECT_EQ(copied.size(), stats.copiedPictures - c.setupsInFront);
    if (c.clips.size() == 1 && !copied.isEmpty() && !c.openGops) {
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
                                           AccurateCase {"ts_two_clips", "ts_h264_aac.ts", {{1.2, 2.6}, {6.0, 7.52}}},
                                           AccurateCase {"ts_to_the_end", "ts_h264_aac.ts", {{6.36, 10.0}}},
                                           AccurateCase {"flv_to_the_end", "flv_h264_aac.flv", {{6.36, 10.0}}},
                                           AccurateCase {"flv_mid_gop", "flv_h264_aac.flv", {{2.48, 5.2}}},
                                           AccurateCase {"flv_ntsc", "flv_h264_ntsc.flv", {{0.5, 2.9}}},
                                           AccurateCase {"mkv_ntsc", "mkv_h264_ntsc.mkv", {{0.5, 2.9}}},
                                           AccurateCase {"flv_two_clips", "flv_h264_aac.flv", {{1.2, 2.6}, {6.0, 7.52}}},
                                           AccurateCase {"avi_mpeg4", "avi_mpeg4_mp3.avi", {{2.48, 5.2}}},
                                           // Anchors carry no display time: each is shown when the next is decoded.
                                           AccurateCase {"avi_mpeg4_bframes", "avi_mpeg4_bframes_mp3.avi", {{2.48, 5.2}}, true},
                                           AccurateCase {"avi_mpeg4_bframes_in_the_last_groups", "avi_mpeg4_bframes_mp3.avi", {{8.3, 9.9}}, true},
                                           AccurateCase {"avi_mpeg4_ac3", "avi_mpeg4_ac3.avi", {{1.2, 4.52}}},
                                           AccurateCase {"avi_msmpeg4v2", "avi_msmpeg4v2_mp3.avi", {{2.48, 5.2}}},
                                           AccurateCase {"avi_msmpeg4v3_two_clips", "avi_msmpeg4v3_mp3.avi", {{1.2, 2.6}, {6.0, 7.52}}},
                                           AccurateCase {"asf_wmv1", "asf_wmv1_wmav2.wmv", {{3.3, 7.7}}},
                                           AccurateCase {"asf_wmv2", "asf_wmv2_wmav2.wmv", {{2.48, 5.2}}},
                                           AccurateCase {"asf_wmv2_loop_filter_to_the_end", "asf_wmv2_loop.wmv", {{6.36, 10.0}}},
                                           AccurateCase {"flv_sorenson", "flv_sorenson_mp3.flv", {{3.3, 7.7}}},
                                           AccurateCase {"ts_mpeg2_open_gops", "ts_mpeg2_mp2.ts", {{2.48, 5.2}}, true},
                                           // Some pictures carry no display time there.
                                           AccurateCase {"ps_mpeg2_open_gops", "mpeg2_program.mpg", {{2.48, 5.2}}, true},
                                           AccurateCase {"ps_h264_pictures_without_times", "ps_h264_mp2.mpg", {{2.48, 5.2}}},
                                           AccurateCase {"ps_h264_pictures_without_times_two_clips", "ps_h264_mp2.mpg", {{1.3, 2.9}, {6.1, 8.5}}},
                                           AccurateCase {"ts_mpeg2_two_clips", "ts_mpeg2_mp2.ts", {{1.3, 2.9}, {6.1, 8.5}}, true},
                                           AccurateCase {"webm_vp8_mid_gop", "webm_vp8_vorbis.webm", {{2.48, 5.2}}, false, AV_CODEC_ID_VP8},
                                           AccurateCase {"webm_vp9_two_clips", "webm_vp9_opus.webm", {{1.2, 2.6}, {3.3, 5.52}}, false, AV_CODEC_ID_VP9},
                                           AccurateCase {"3gp_h263_mid_gop", "3gp_h263_aac.3gp", {{2.48, 5.2}}, false, AV_CODEC_ID_H263},
                                           // The encoder's parameter sets share the source's numbers.
                                           AccurateCase {"mp4_hevc_mid_gop", "mp4_hevc_aac.mp4", {{1.3, 6.5}}, false, AV_CODEC_ID_HEVC, 1},
                                           AccurateCase {"mkv_hevc_two_clips", "mkv_hevc_aac.mkv", {{0.5, 2.9}, {3.3, 7.52}}, false, AV_CODEC_ID_HEVC, 1},
                                           AccurateCase {"ts_hevc_mid_gop", "ts_hevc_aac.ts", {{1.3, 6.5}}, false, AV_CODEC_ID_HEVC, 1},
                                           AccurateCase {"ts_hevc_two_clips", "ts_hevc_aac.ts", {{0.5, 2.9}, {3.3, 7.52}}, false, AV_CODEC_ID_HEVC, 1},
                                           AccurateCase {"mkv_hevc_open_gops", "mkv_hevc_open_gop.mkv", {{1.3, 4.7}}, true, AV_CODEC_ID_HEVC, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two picture tracks in MP4, key frames every 25 and every 40 pictures: each is cut on its
// frames in a pass of its own, and both show exactly the marked pictures, neither starting
// before the other.
// One frame-accurate cut run through the job runner, as a save runs it.
struct AccurateRun {
    AccurateRun(const QString& path, std::vector<ClipJob> clips)
    {
        job.path = path;
        job.accuracy = 1;
        job.clips = std::move(clips);
    }
    WriteResult Run() { return runner.Run(job, [](double, double, const QString&, int) {}, &written); }

    OutputJob job;
    std::atomic<bool> cancel {false};
    CJobRunner runner {cancel};
    QStringList written;
};

TEST(FrameAccurateTracksMp4, EveryPictureTrackShowsExactlyTheMarkedPictures)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_two_video.mp4");
    if (ReencoderFor(AV_CODEC_ID_H264).isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    const QString src = FixturePath("mp4_two_video.mp4");
    QTemporaryDir dir;
    AccurateRun cut(dir.filePath(QStringLiteral("cut.mp4")), {ClipJob {src, 24800000, 52000000, 0}});
    const WriteResult r = cut.Run();
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
    EXPECT_GT(cut.runner.Accurate().encodedPictures, 0);
    EXPECT_GT(cut.runner.Accurate().copiedPictures, 0);
    EXPECT_EQ(cut.written, QStringList {cut.job.path});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("cut.mp4")})
        << "the passes leave nothing behind";
    EXPECT_EQ(FfmpegComplaints(cut.job.path).toStdString(), std::string());
    const ProbedFile out = Probe(cut.job.path);
    ASSERT_TRUE(out.ok);
    std::vector<int> videoStreams;
    for (size_t i = 0; i < out.streams.size(); ++i)
        if (out.streams[i].type == QLatin1String("video"))
            videoStreams.push_back(int(i));
    ASSERT_EQ(videoStreams.size(), 2u) << "both picture tracks are kept";
    std::vector<int> expected;
    for (int n = 62; n < 130; ++n)  // 2.48 s to 5.2 s
        expected.push_back(n);
    for (int stream : videoStreams) {
        std::vector<int> shown;
        ForEachNumberedPicture(cut.job.path, nullptr, [&shown](int n, const AVFrame*) { shown.push_back(n); }, stream);
        EXPECT_EQ(shown, expected) << "stream " << stream;
    }
    for (const ProbedStream& s : out.streams)
        EXPECT_NEAR(s.duration, 2.72, 0.05) << s.codec.toStdString();
}

// A transport stream of two programs, with key pictures at the same times in both or every 1 s
// in one and every 1.6 s in the other: each program's pictures start and end at the marks and
// the output keeps both programs. It was cut on key frames, up to a group before the start.
TEST(FrameAccurateTracksTs, EachProgramShowsExactlyTheMarkedPictures)
{
    if (ReencoderFor(AV_CODEC_ID_H264).isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    for (const char* fixture : {"ts_two_programs.ts", "ts_two_programs_gops.ts"}) {
        SCOPED_TRACE(fixture);
        VANTOREL_REQUIRE_FIXTURE(fixture);
        const QString src = FixturePath(fixture);
        QTemporaryDir dir;
        AccurateRun cut(dir.filePath(QStringLiteral("cut.ts")), {ClipJob {src, 24800000, 52000000, 0}});
        const WriteResult r = cut.Run();
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
        EXPECT_GT(cut.runner.Accurate().encodedPictures, 0);
        EXPECT_GT(cut.runner.Accurate().copiedPictures, 0);
        EXPECT_EQ(cut.written, QStringList {cut.job.path});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("cut.ts")});
        EXPECT_EQ(FfmpegComplaints(cut.job.path, {QStringLiteral("0")}).toStdString(), std::string());

        std::vector<int> expected;
        for (int n = 62; n < 130; ++n)  // 2.48 s to 5.2 s
            expected.push_back(n);
        const QJsonArray programs = ProbeJson(cut.job.path, {QStringLiteral("-show_programs")}).value(QStringLiteral("programs")).toArray();
        ASSERT_EQ(programs.size(), 2) << "both programs are kept";
        for (const QJsonValue& program : programs) {
            SCOPED_TRACE("program " + std::to_string(program.toObject().value(QStringLiteral("program_num")).toInt()));
            QStringList kinds;
            for (const QJsonValue& stream : program.toObject().value(QStringLiteral("streams")).toArray()) {
                const QJsonObject s = stream.toObject();
                kinds << s.value(QStringLiteral("codec_type")).toString();
                if (s.value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
                    std::vector<int> shown;
                    ForEachNumberedPicture(cut.job.path, nullptr, [&shown](int n, const AVFrame*) { shown.push_back(n); },
                                           s.value(QStringLiteral("index")).toInt());
                    EXPECT_EQ(shown, expected);
                }
            }
            EXPECT_EQ(kinds, QStringList({QStringLiteral("video"), QStringLiteral("audio")}));
        }
        const ProbedFile out = Probe(cut.job.path, false);
        for (const ProbedStream& s : out.streams)
            EXPECT_NEAR(s.duration, 2.72, 0.05) << s.codec.toStdString();
    }
}

class FrameAccurateTracks : public ::testing::TestWithParam<const char*> {};

TEST_P(FrameAccurateTracks, SeveralPictureTracksAreCutOnKeyFramesAndTheSaveSaysSo)
{
    // Two picture tracks, key frames every 25 and every 40 pictures: re-encoding the first
    // alone would start the second at its own key frame (3.2 s), 0.7 s after the first.
    // Matroska keeps no decode times to put separately cut tracks together by.
    const char* fixture = GetParam();
    VANTOREL_REQUIRE_FIXTURE(fixture);
    const QString src = FixturePath(fixture);
    QTemporaryDir dir;
    AccurateRun cut(dir.filePath(QStringLiteral("cut.") + QFileInfo(src).suffix()),
                    {ClipJob {src, 24800000, 52000000, 0}});
    const WriteResult r = cut.Run();
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(r.warning.contains(QStringLiteral("more than one video stream"))) << r.warning.toStdString();
    EXPECT_TRUE(r.warning.contains(QStringLiteral("key frames"))) << r.warning.toStdString();
    EXPECT_EQ(cut.runner.Accurate().encodedPictures, 0);
    EXPECT_EQ(cut.written, QStringList {cut.job.path});
    const ProbedFile out = Probe(cut.job.path);
    int videos = 0;
    for (const ProbedStream& s : out.streams)
        videos += s.type == QLatin1String("video") ? 1 : 0;
    EXPECT_EQ(videos, 2) << "both picture tracks are kept";
    const DecodedVideo lead = DecodeFrameNumbers(cut.job.path);
    ASSERT_FALSE(lead.frames.empty());
    EXPECT_EQ(lead.errors, 0);
    EXPECT_EQ(lead.frames.front(), 50) << "the key picture at or before 2.48 s";
}

INSTANTIATE_TEST_SUITE_P(Containers, FrameAccurateTracks, ::testing::Values("mkv_two_video.mkv"),
                         [](const auto& info) { return QFileInfo(QString::fromLatin1(info.param)).suffix().toStdString(); });

// Transport streams whose clips need no picture re-encoded before a key picture are still cut
// by the packet path: a start 21 ms before a key picture, where no picture shows in between,
// and a source taken up in the middle of a group, whose first pictures cannot be decoded (the
// cut from its start begins with its first key picture).
TEST(FrameAccurateTs, ClipsWithNothingToEncodeBeforeAKeyPictureAreCopiedFromIt)
{
    VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
    if (ReencoderFor(AV_CODEC_ID_H264).isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    QTemporaryDir dir;
    QFile whole(FixturePath(QStringLiteral("ts_h264_aac.ts")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString takenUp = dir.filePath(QStringLiteral("taken_up.ts"));
    QFile part(takenUp);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    const qsizetype from = bytes.size() * 3 / 10 / 188 * 188;
    ASSERT_EQ(part.write(bytes.mid(from)), bytes.size() - from);
    part.close();
    struct Row {
        const char* name;
        QString source;
        std::vector<std::pair<double, double>> clips;
    };
    const std::vector<Row> rows {{"just_before_a_key_picture", FixturePath(QStringLiteral("ts_h264_aac.ts")), {{1.2, 2.6}, {6.0, 7.52}}},
                                 {"taken_up_inside_a_group", takenUp, {{0.0, 3.0}}}};
    const DecodedVideo source = DecodeFrameNumbers(FixturePath(QStringLiteral("ts_h264_aac.ts")));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("%1.ts").arg(QLatin1String(row.name)));
        job.accuracy = 1;
        for (const auto& [a, b] : row.clips)
            job.clips.push_back(ClipJob {row.source, llround(a * 1e7), llround(b * 1e7), 0});
        std::atomic<bool> cancel {false};
        AccurateStats stats;
        const WriteResult r = CutTsAccurate(job, cancel, nullptr, &stats);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_GT(stats.copiedPictures, 0);
        const DecodedVideo out = DecodeFrameNumbers(job.path);
        ASSERT_FALSE(out.frames.empty());
        EXPECT_EQ(out.errors, 0);
        const auto at = std::find(source.frames.begin(), source.frames.end(), out.frames.front());
        ASSERT_NE(at, source.frames.end());
        if (row.source == takenUp) {
            EXPECT_TRUE(source.key[size_t(at - source.frames.begin())]) << "picture " << out.frames.front();
        } else {
            EXPECT_NEAR(source.times[size_t(at - source.frames.begin())], row.clips.front().first, 0.04);
        }
        EXPECT_EQ(out.frames.size(), size_t(stats.copiedPictures + stats.encodedPictures));
    }
}

TEST(FrameAccurateFallback, SourcesItCannotCutOnFramesAreCutOnKeyFramesAndSaySo)
{
    // No encoder for the codec.
    for (const char* fixture : {"mpeg1_system.mpg"}) {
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

// A pipe can be read only once, where frame-accurate cuts read a source again (from its
// beginning, and its tail beside the copy): the cut is made on key frames and says why.
// (Read from its beginning: a key-frame cut of a pipe from a later start seeks by opening it
// again as well.)
TEST(FrameAccurateFallback, ASourceFedThroughAPipeIsCutOnKeyFramesAndSaysSo)
{
    const QString fixture = QStringLiteral("mkv_h264_aac_srt.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    QFile file(FixturePath(fixture));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("feed.mkv"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    signal(SIGPIPE, SIG_IGN);  // the engine may close its end before all is fed
    std::thread feeder([&] {
        QFile feed(pipe);
        if (feed.open(QIODevice::WriteOnly | QIODevice::Unbuffered))  // waits for a reader
            feed.write(bytes);
    });
    AccurateRun cut(dir.filePath(QStringLiteral("cut.mkv")), {ClipJob {pipe, 0, 72000000, 0}});
    const WriteResult r = cut.Run();
    // A feeder still waiting for a reader meets one and ends.
    const int unblock = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    feeder.join();
    if (unblock >= 0)
        ::close(unblock);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(r.warning.contains(QStringLiteral("key frames"))) << r.warning.toStdString();
    EXPECT_EQ(cut.written, QStringList {cut.job.path});
    const DecodedVideo source = DecodeFrameNumbers(FixturePath(fixture)), out = DecodeFrameNumbers(cut.job.path);
    ASSERT_FALSE(out.frames.empty());
    EXPECT_EQ(out.errors, 0);
    ASSERT_GE(source.frames.size(), out.frames.size());
    EXPECT_TRUE(std::equal(out.frames.begin(), out.frames.end(), source.frames.begin()));
    EXPECT_NEAR(source.times[out.frames.size() - 1], 7.2, 1.0) << "a key-frame cut ends within a group of the stop";
}

// The transparency of each picture by the number painted into it, as libvpx decodes it (the
// other decoders leave it out): the alpha at the picture's left and right edges in the bottom
// half, -1 for a picture decoded without it.
std::map<int, std::pair<int, int>> AlphaByNumber(const QString& path, const char* decoderName)
{
    std::map<int, std::pair<int, int>> out;
    ForEachNumberedPicture(path, decoderName, [&out](int n, const AVFrame* f) {
        const int y = f->height * 3 / 4;
        out[n] = f->format == AV_PIX_FMT_YUVA420P
                     ? std::pair<int, int> {f->data[3][y * f->linesize[3] + 10], f->data[3][y * f->linesize[3] + f->width - 10]}
                     : std::pair<int, int> {-1, -1};
    });
    return out;
}

// Pictures with transparency are cut on their frames where libvpx codes them again, and keep
// their transparency, the copied ones and the re-encoded ones alike.
TEST(FrameAccurateAlpha, TransparentPicturesAreCutOnTheirFramesAndKeepTheirTransparency)
{
    struct Row {
        const char* fixture;
        const char* libvpx;
        double start, stop;
        int alphaLeft, alphaRight;  // the fixture's transparency
    };
    for (const Row& row : {Row {"webm_vp8_alpha.webm", "libvpx", 0.22, 0.72, 255, 255},
                           Row {"webm_vp9_alpha.webm", "libvpx-vp9", 0.48, 2.52, 255, 64}}) {
        SCOPED_TRACE(row.fixture);
        VANTOREL_REQUIRE_FIXTURE(row.fixture);
        if (!avcodec_find_decoder_by_name(row.libvpx) || !avcodec_find_encoder_by_name(row.libvpx))
            GTEST_SKIP() << "no " << row.libvpx;
        const QString src = FixturePath(row.fixture);
        QTemporaryDir dir;
        AccurateRun cut(dir.filePath(QStringLiteral("cut.webm")),
                        {ClipJob {src, llround(row.start * 1e7), llround(row.stop * 1e7), 0}});
        const WriteResult r = cut.Run();
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
        EXPECT_GT(cut.runner.Accurate().encodedPictures, 0);

        const DecodedVideo source = DecodeFrameNumbers(src), out = DecodeFrameNumbers(cut.job.path);
        std::vector<int> expected;
        for (size_t f = 0; f < source.frames.size(); ++f)
            if (source.times[f] >= row.start - 1e-4 && source.times[f] < row.stop - 1e-4)
                expected.push_back(source.frames[f]);
        EXPECT_EQ(out.errors, 0);
        EXPECT_EQ(out.frames, expected) << "exactly the pictures from the start to the stop";
        const std::map<int, std::pair<int, int>> alpha = AlphaByNumber(cut.job.path, row.libvpx);
        EXPECT_EQ(alpha.size(), expected.size());
        for (const auto& [number, a] : alpha) {
            EXPECT_NEAR(a.first, row.alphaLeft, 12) << "picture " << number;
            EXPECT_NEAR(a.second, row.alphaRight, 12) << "picture " << number;
        }
    }
}

TEST(FrameAccurateFallback, WmvSetupTheEncoderCannotMakeIsRefusedBeforeAnythingIsWritten)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    // The same file with one flag of the stream's setup turned (the top-left motion vector
    // flag, which the encoder always leaves off): re-encoded pictures would be read under it.
    QFile in(FixturePath("asf_wmv2_wmav2.wmv"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    AVFormatContext* ic = nullptr;
    ASSERT_GE(avformat_open_input(&ic, QFile::encodeName(in.fileName()).constData(), nullptr, nullptr), 0);
    QByteArray setup;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (ic->streams[i]->codecpar->codec_id == AV_CODEC_ID_WMV2)
            setup = QByteArray(reinterpret_cast<const char*>(ic->streams[i]->codecpar->extradata), ic->streams[i]->codecpar->extradata_size);
    avformat_close_input(&ic);
    ASSERT_EQ(setup.size(), 4);
    const qsizetype at = bytes.indexOf(setup);
    ASSERT_GE(at, 0);
    ASSERT_EQ(bytes.indexOf(setup, at + 1), -1);
    ASSERT_EQ(bytes[at + 2] & 0x08, 0);
    bytes[at + 2] = char(bytes[at + 2] | 0x08);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("other_setup.wmv"));
    QFile out(src);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();

    AccurateRun cut(dir.filePath(QStringLiteral("cut.wmv")), {ClipJob {src, 24800000, 52000000, 0}});
    const WriteResult r = CFrameAccurateWriter(cut.cancel).Write(cut.job, nullptr);
    EXPECT_EQ(r.hr, E_NOTIMPL) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(cut.job.path));
    const WriteResult fallback = cut.Run();
    EXPECT_EQ(fallback.hr, S_OK) << fallback.message.toStdString();
    EXPECT_TRUE(fallback.warning.contains(QStringLiteral("key frames"))) << fallback.warning.toStdString();
    EXPECT_EQ(cut.written, QStringList {cut.job.path});
}

// Raw H.264 carries no times: its pictures are counted at the stream's rate, in the order the
// whole stream shows them (as the player counts them), and cut on their frames like any other.
// The streams below are taken up at a recovery point (no IDR picture at all) and have open
// groups: the pictures copied after the re-encoded ones begin on an IDR picture of their own
// and name no picture that is not in the output.
TEST(FrameAccurateRawH264, UntimedStreamsAreCutOnTheirFramesAndDecodeCleanly)
{
    if (ReencoderFor(AV_CODEC_ID_H264).isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    struct Row {
        const char* fixture;
        double start, stop;
        // The number painted into the stream's first picture in display order: a stream taken up
        // at a recovery point begins with the pictures its first I-picture leads (2 or 3 here).
        int firstShown;
    };
    for (const Row& row : {Row {"video_h264_recovery_start.h264", 0.5, 2.9, 21},
                           Row {"video_h264_recovery_marking.264", 2.48, 5.2, 22},
                           Row {"video_h264_open_gop.h264", 0.5, 2.9, 0},
                           Row {"video_h264.h264", 2.48, 5.2, 0}}) {
        SCOPED_TRACE(row.fixture);
        VANTOREL_REQUIRE_FIXTURE(row.fixture);
        const QString src = FixturePath(row.fixture);
        QTemporaryDir dir;
        AccurateRun cut(dir.filePath(QStringLiteral("cut.") + QFileInfo(src).suffix()),
                        {ClipJob {src, llround(row.start * 1e7), llround(row.stop * 1e7), 0}});
        const WriteResult r = cut.Run();
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
        EXPECT_GT(cut.runner.Accurate().encodedPictures, 0);
        EXPECT_GT(cut.runner.Accurate().copiedPictures, 0);

        EXPECT_EQ(FfmpegComplaints(cut.job.path).toStdString(), std::string()) << "the output decodes cleanly";
        const DecodedVideo out = DecodeFrameNumbers(cut.job.path);
        ASSERT_TRUE(out.opened);
        EXPECT_EQ(out.errors, 0);
        // 25 pictures a second: the first shown at or after the start, the last before the stop.
        std::vector<int> expected;
        for (int k = int(std::ceil(row.start * 25 - 1e-6)); k < int(std::ceil(row.stop * 25 - 1e-6)); ++k)
            expected.push_back(row.firstShown + k);
        EXPECT_EQ(out.frames, expected) << "exactly the pictures from the start to the stop";
        EXPECT_EQ(cut.runner.Accurate().copiedPictures + cut.runner.Accurate().encodedPictures, int64_t(expected.size()));
        ASSERT_FALSE(out.key.empty());
        EXPECT_TRUE(out.key.front()) << "the output begins with a picture decoded on its own";
    }
}

// A raw stream's pictures are timed by their place in decode order until their group is read:
// a cut that begins inside the last group is coded to the last picture shown, not to where
// the last one decoded was first placed (the reorder delay, two pictures here, before it).
TEST(FrameAccurateRawH264, ACutInsideTheLastGroupEndsWithTheLastPicture)
{
    if (ReencoderFor(AV_CODEC_ID_H264).isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    struct Row {
        const char* fixture;
        double start;
        int64_t stop;
    };
    // Picture 245 shown at the start; every fixture's last picture is 249.
    for (const Row& row : {Row {"video_h264_recovery_start.h264", 8.96, kEndOfSource}, Row {"video_h264_recovery_start.h264", 8.96, 120000000},
                           Row {"video_h264_open_gop.h264", 9.8, kEndOfSource}, Row {"video_h264.h264", 9.8, 100000000}}) {
        SCOPED_TRACE(::testing::Message() << row.fixture << " to " << row.stop);
        VANTOREL_REQUIRE_FIXTURE(row.fixture);
        QTemporaryDir dir;
        AccurateRun cut(dir.filePath(QStringLiteral("cut.h264")), {ClipJob {FixturePath(row.fixture), llround(row.start * 1e7), row.stop, 0}});
        const WriteResult r = cut.Run();
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
        const DecodedVideo out = DecodeFrameNumbers(cut.job.path);
        ASSERT_TRUE(out.opened);
        EXPECT_EQ(out.errors, 0);
        EXPECT_EQ(out.frames, (std::vector<int> {245, 246, 247, 248, 249}));
    }
}

// A cut that runs to the end of its source codes only the group its start falls in and copies
// the groups after it, in any container.
TEST(FrameAccurateToTheEnd, CopiesTheGroupsAfterTheHead)
{
    for (const char* file : {"mp4_h264_2aac.mp4", "mkv_h264_aac_srt.mkv"}) {
        const QString name = QString::fromLatin1(file);
        VANTOREL_REQUIRE_FIXTURE(name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        OutputJob job;
        job.accuracy = 1;
        job.path = dir.filePath(QStringLiteral("cut.") + QFileInfo(name).suffix());
        job.clips.push_back(ClipJob {FixturePath(name), 11200000, kEndOfSource, 0});
        std::atomic<bool> cancel {false};
        AccurateStats stats;
        const WriteResult r = CFrameAccurateWriter(cancel).Write(job, {}, &stats);
        ASSERT_EQ(r.hr, S_OK) << file << ": " << r.message.toStdString();
        EXPECT_GT(stats.encodedPictures, 0) << file;
        EXPECT_LE(stats.encodedPictures, 25) << file << ": one group of pictures at the most";
        EXPECT_GE(stats.copiedPictures, 7 * 25) << file;
        EXPECT_EQ(FfmpegComplaints(job.path), QString()) << file;
    }
}

} // namespace
