// At every seam of a cut the sound goes on as the source's own: the fixtures' sound is a sweep,
// so every stretch of it says where in the source it comes from. Each stretch of the output's
// sound is found in the source's, next to where the pictures shown with it say it belongs:
// nothing repeated, missing or stretched, and sound and pictures as far apart as in the source,
// but for one audio frame at each seam. Subtitle cues still start on their pictures.
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/JobRunner.h"
#include "project/TimeLines.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace editengine;

namespace {

// A file's first audio stream decoded, its first channel, placed by the decoded frames' times
// (seconds from the file's start time, as DecodeFrameNumbers counts).
struct Sound {
    bool ok = false;
    int rate = 0;
    int frameSize = 0;  // samples in a coded audio frame
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::vector<float> samples;
    std::vector<std::pair<double, size_t>> frames;  // time of each decoded frame, its first sample
    // Time of sample i.
    double TimeOf(size_t i) const
    {
        auto it = std::upper_bound(frames.begin(), frames.end(), i, [](size_t v, const auto& f) { return v < f.second; });
        if (it == frames.begin())
            return 0;
        --it;
        return it->first + double(i - it->second) / rate;
    }
};

float SampleAt(const AVFrame* f, int i)
{
    switch (f->format) {
    case AV_SAMPLE_FMT_FLTP: return reinterpret_cast<const float*>(f->extended_data[0])[i];
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(f->extended_data[0])[i * f->ch_layout.nb_channels];
    case AV_SAMPLE_FMT_S16P: return reinterpret_cast<const int16_t*>(f->extended_data[0])[i] / 32768.0f;
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(f->extended_data[0])[i * f->ch_layout.nb_channels] / 32768.0f;
    default: return NAN;
    }
}

Sound DecodeSound(const QString& path)
{
    Sound out;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return out;
    const int as = avformat_find_stream_info(ic, nullptr) >= 0 ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    const AVCodec* codec = as >= 0 ? avcodec_find_decoder(ic->streams[as]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec || avcodec_parameters_to_context(dec, ic->streams[as]->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0) {
        avcodec_free_context(&dec);
        avformat_close_input(&ic);
        return out;
    }
    const AVRational tb = ic->streams[as]->time_base;
    const double origin = ic->start_time == AV_NOPTS_VALUE ? 0.0 : ic->start_time / double(AV_TIME_BASE);
    out.rate = dec->sample_rate;
    out.codec = codec->id;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            out.frameSize = std::max(out.frameSize, frame->nb_samples);
            const double t = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                 ? out.TimeOf(out.samples.size())
                                 : frame->best_effort_timestamp * av_q2d(tb) - origin;
            out.frames.emplace_back(t, out.samples.size());
            for (int i = 0; i < frame->nb_samples; ++i)
                out.samples.push_back(SampleAt(frame, i));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == as && avcodec_send_packet(dec, pkt) >= 0)
            drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    out.ok = !out.samples.empty();
    return out;
}

// The subtitle cues of a file: start time (seconds from the file's start) and the packet's bytes.
std::vector<std::pair<double, QByteArray>> ReadCuePackets(const QString& path)
{
    std::vector<std::pair<double, QByteArray>> cues;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return cues;
    avformat_find_stream_info(ic, nullptr);
    const double origin = ic->start_time == AV_NOPTS_VALUE ? 0.0 : ic->start_time / double(AV_TIME_BASE);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0) {
        const AVStream* st = ic->streams[pkt->stream_index];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && pkt->pts != AV_NOPTS_VALUE && pkt->size > 2)
            cues.emplace_back(pkt->pts * av_q2d(st->time_base) - origin, QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size));
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return cues;
}

// The picture shown at time t: the last one whose time is not after it (the first before all).
size_t PictureAt(const DecodedVideo& v, double t)
{
    const auto it = std::upper_bound(v.times.begin(), v.times.end(), t + 1e-6);
    return it == v.times.begin() ? 0 : size_t(it - v.times.begin()) - 1;
}

struct SeamRow {
    std::string name;
    const char* fixture;
    int accuracy;
    std::vector<std::pair<double, double>> clips;  // seconds
};

// Transport streams carry their sound in units of several frames (AAC, MPEG audio, AC-3, whose
// frames also straddle units), which a key-frame cut copies packet by packet but for the
// frames at its ends.
const char* const kFixtures[] = {"mp4_h264_sweep.mp4", "mkv_h264_sweep.mkv", "ts_h264_sweep.ts",    "ts_h264_sweep_mp2.ts",
                                 "ts_h264_sweep_ac3.ts", "avi_mpeg4_sweep.avi"};

// The container, and the sound where a container is tried with more than one.
std::string TagOf(const char* fixture)
{
    const QFileInfo info(QString::fromLatin1(fixture));
    return (info.suffix() + info.completeBaseName().section(QStringLiteral("sweep"), 1)).toStdString();
}

std::vector<SeamRow> Rows()
{
    std::vector<SeamRow> rows;
    for (const char* f : kFixtures) {
        const std::string tag = TagOf(f);
        for (int accuracy : {0, 1}) {
            const char* kind = accuracy ? "frames" : "keys";
            rows.push_back({tag + "_" + kind + "_one_clip", f, accuracy, {{1.3, 4.7}}});
            rows.push_back({tag + "_" + kind + "_two_clips", f, accuracy, {{0.5, 2.3}, {3.2, 5.3}}});
            rows.push_back({tag + "_" + kind + "_three_clips", f, accuracy, {{0.5, 1.7}, {2.3, 3.6}, {4.2, 5.5}}});
        }
    }
    return rows;
}

// Compares what a cut of src at path (runs pictures in a row, one per clip) sounds and shows
// with the source.
void ExpectTheSourcesSoundAndCues(const QString& src, const QString& path, size_t runs);

class SeamTest : public ::testing::TestWithParam<SeamRow> {};

TEST_P(SeamTest, SoundAndCuesGoOnAsInTheSource)
{
    const SeamRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(row.fixture);
    const QString src = FixturePath(row.fixture);
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.") + QFileInfo(src).suffix());
    job.accuracy = row.accuracy;
    for (const auto& [a, b] : row.clips)
        job.clips.push_back(ClipJob {src, llround(a * 1e7), llround(b * 1e7), 0});
    std::atomic<bool> cancel {false};
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    if (row.accuracy == 1) {
        EXPECT_FALSE(r.warning.contains(QStringLiteral("key frames"))) << r.warning.toStdString();
    }
    ExpectTheSourcesSoundAndCues(src, job.path, row.clips.size());
}

INSTANTIATE_TEST_SUITE_P(Cuts, SeamTest, ::testing::ValuesIn(Rows()), [](const auto& info) { return info.param.name; });

// Each part of a split begins and ends as a cut does.
class SplitSeamTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SplitSeamTest, EveryPartKeepsTheSourcesSoundAndCues)
{
    VANTOREL_REQUIRE_FIXTURE(GetParam());
    const QString src = FixturePath(GetParam());
    QTemporaryDir dir;
    OutputJob job;
    job.kind = JobKind::Split;
    job.path = dir.filePath(QStringLiteral("part.") + QFileInfo(src).suffix());
    job.splitFormat = QVL_TIME_100NS;
    job.splitValue = 25000000;
    job.clips = {ClipJob {src, 0, kEndOfSource, 0}};
    std::atomic<bool> cancel {false};
    QStringList written;
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, &written);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    ASSERT_GE(written.size(), 2);
    for (const QString& part : written) {
        SCOPED_TRACE(part.toStdString());
        ExpectTheSourcesSoundAndCues(src, part, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, SplitSeamTest, ::testing::ValuesIn(kFixtures), [](const auto& info) { return TagOf(info.param); });

void ExpectTheSourcesSoundAndCues(const QString& src, const QString& path, size_t runs)
{
    const DecodedVideo inV = DecodeFrameNumbers(src), outV = DecodeFrameNumbers(path);
    const Sound inA = DecodeSound(src), outA = DecodeSound(path);
    ASSERT_TRUE(inV.opened && outV.opened && inA.ok && outA.ok);
    ASSERT_FALSE(outV.frames.empty());
    ASSERT_EQ(inA.rate, outA.rate);
    std::vector<double> shownAt(size_t(*std::max_element(inV.frames.begin(), inV.frames.end()) + 1), NAN);
    for (size_t i = 0; i < inV.frames.size(); ++i)
        shownAt[size_t(inV.frames[i])] = inV.times[i];

    // Seams: where the output's pictures stop following each other.
    std::vector<double> seams {outV.times.front()};
    for (size_t i = 1; i < outV.frames.size(); ++i)
        if (outV.frames[i] != outV.frames[i - 1] + 1)
            seams.push_back(outV.times[i]);
    ASSERT_EQ(seams.size(), runs) << "one run of pictures per clip";
    const double audioFrame = double(std::max(inA.frameSize, outA.frameSize)) / inA.rate;
    const double videoEnd = outV.times.back() + 0.04;
    // Where the sound starts: the first frame's own time may not count the samples a decoder
    // drops from it, so it is taken back from the second.
    ASSERT_GE(outA.frames.size(), 2u);
    const double soundStart = outA.frames[1].first - double(outA.frames[1].second) / outA.rate;
    const double soundEnd = outA.TimeOf(outA.samples.size() - 1) + 1.0 / outA.rate;
    // A decoder starting on a cut needs its first frame (AAC: the overlap with the frame before)
    // or its first two (MP3: the bit reservoir as well) to sound as the source; those and one
    // frame either side of the seam, for packet edges, are not compared.
    const double warmUp = (outA.codec == AV_CODEC_ID_MP3 ? 2 : 1) * audioFrame;

    // Stretches of 480 samples (10 ms), each looked for in the source within two audio frames
    // of where the pictures place it.
    constexpr int kBlock = 480;
    const int reach = 2 * std::max(inA.frameSize, outA.frameSize);
    int checked = 0;
    for (size_t m = 0; m + kBlock <= outA.samples.size(); m += kBlock) {
        const double t = outA.TimeOf(m);
        const double tEnd = outA.TimeOf(m + kBlock - 1);
        // One audio frame either side of a seam and past the last picture may differ.
        bool nearSeam = tEnd > videoEnd - audioFrame || t < std::max(seams.front(), soundStart) + warmUp + audioFrame;
        for (double s : seams)
            nearSeam = nearSeam || (tEnd > s - audioFrame && t < s + warmUp + audioFrame);
        if (nearSeam)
            continue;
        const size_t p = PictureAt(outV, t);
        const double sourceTime = shownAt[size_t(outV.frames[p])] + (t - outV.times[p]);
        const auto it = std::lower_bound(inA.frames.begin(), inA.frames.end(), sourceTime,
                                         [](const auto& f, double v) { return f.first < v; });
        ASSERT_NE(it, inA.frames.begin()) << "output sound at " << t << " s has no source sound at " << sourceTime;
        const auto& [frameTime, frameFirst] = *std::prev(it);
        const long expected = long(frameFirst) + lround((sourceTime - frameTime) * inA.rate);
        long best = 0;
        double bestError = INFINITY;
        for (long d = -reach; d <= reach; ++d) {
            const long n = expected + d;
            if (n < 0 || n + kBlock > long(inA.samples.size()))
                continue;
            double e = 0;
            for (int k = 0; k < kBlock && e < bestError; ++k)
                e = std::max(e, double(std::abs(outA.samples[m + size_t(k)] - inA.samples[size_t(n + k)])));
            if (e < bestError) {
                bestError = e;
                best = d;
            }
        }
        SCOPED_TRACE(testing::Message() << "output " << t << " s, picture " << outV.frames[p] << ", source " << sourceTime << " s");
        EXPECT_LT(bestError, 1e-3) << "the source's own samples";
        EXPECT_LE(std::abs(best), lround(audioFrame * inA.rate)) << "samples away from where the pictures place them";
        if (bestError >= 1e-3 || std::abs(best) > lround(audioFrame * inA.rate))
            break;  // one report per cut is enough
        ++checked;
    }
    EXPECT_GT(checked, 0);

    // Each clip follows on from the one before: no hole in the pictures or the sound between
    // them longer than the audio frame a seam may take.
    double pictureTime = INFINITY;
    for (size_t i = 1; i < inV.times.size(); ++i)
        if (inV.times[i] > inV.times[i - 1] + 1e-6)
            pictureTime = std::min(pictureTime, inV.times[i] - inV.times[i - 1]);
    for (size_t i = 1; i < outV.frames.size(); ++i)
        if (outV.frames[i] != outV.frames[i - 1] + 1) {
            const double step = outV.times[i] - outV.times[i - 1];
            EXPECT_GE(step, pictureTime - 1e-3) << "pictures at the seam at " << outV.times[i] << " s";
            EXPECT_LE(step, pictureTime + audioFrame + 1e-3) << "pictures at the seam at " << outV.times[i] << " s";
        }
    for (size_t k = 1; k < outA.frames.size(); ++k) {
        const double end = outA.frames[k - 1].first + double(outA.frames[k].second - outA.frames[k - 1].second) / outA.rate;
        EXPECT_LE(outA.frames[k].first - end, audioFrame + 1e-3) << "sound breaks off at " << end << " s";
    }

    // The sound lasts as the pictures do, within an audio frame at each end.
    EXPECT_NEAR(soundStart, outV.times.front(), audioFrame + 1e-3) << "sound at the start";
    EXPECT_NEAR(soundEnd, videoEnd, audioFrame + 1e-3) << "sound at the end";

    // Each cue whose picture is kept starts on it as in the source.
    const auto inCues = ReadCuePackets(src), outCues = ReadCuePackets(path);
    for (const auto& [start, text] : inCues) {
        const size_t p = PictureAt(inV, start);
        if (std::find(outV.frames.begin(), outV.frames.end(), inV.frames[p]) == outV.frames.end())
            continue;
        const auto out = std::find_if(outCues.begin(), outCues.end(), [&](const auto& c) { return c.second == text; });
        ASSERT_NE(out, outCues.end()) << text.toStdString();
        EXPECT_EQ(outV.frames[PictureAt(outV, out->first)], inV.frames[p]) << text.toStdString() << " at " << out->first << " s";
    }
}

} // namespace
