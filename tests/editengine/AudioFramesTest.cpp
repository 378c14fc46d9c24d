// Sound frames told apart by their headers alone agree with the demultiplexer's packets of the
// same stream, also where the bytes begin mid-frame, carry a damaged stretch or end mid-frame.
#include <QByteArray>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "components/editengine/AudioFrames.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace editengine;

namespace {

struct Demuxed {
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::vector<QByteArray> frames;
    std::vector<int64_t> durations;  // 90 kHz
};

// The first frames of a transport stream's sound, as the demultiplexer splits them.
Demuxed FirstFrames(const QString& path, size_t count)
{
    Demuxed d;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return d;
    const int as = avformat_find_stream_info(ic, nullptr) >= 0 ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    AVPacket* pkt = av_packet_alloc();
    while (as >= 0 && d.frames.size() < count && av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == as) {
            d.codec = ic->streams[as]->codecpar->codec_id;
            d.frames.emplace_back(reinterpret_cast<const char*>(pkt->data), pkt->size);
            d.durations.push_back(av_rescale_q(pkt->duration, ic->streams[as]->time_base, AVRational {1, 90000}));
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return d;
}

class AudioFramesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AudioFramesTest, HeadersSplitTheStreamAsTheDemultiplexerDoes)
{
    VANTOREL_REQUIRE_FIXTURE(GetParam());
    const Demuxed d = FirstFrames(FixturePath(GetParam()), 12);
    ASSERT_EQ(d.frames.size(), 12u);
    ASSERT_TRUE(HasSelfDelimitingFrames(d.codec));

    // The rest of a frame, frames 1-5, a damaged stretch (frame 6 with its header broken),
    // frames 7-10 and the first half of frame 11.
    QByteArray bytes = d.frames[0].mid(d.frames[0].size() / 3);
    std::vector<std::pair<int, size_t>> want;  // frame, offset
    for (int i = 1; i <= 10; ++i) {
        QByteArray f = d.frames[size_t(i)];
        if (i == 6)
            f[0] = 0;
        else
            want.emplace_back(i, size_t(bytes.size()));
        bytes += f;
    }
    bytes += d.frames[11].left(d.frames[11].size() / 2);

    const std::vector<AudioFrame> got = SplitAudioFrames(d.codec, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << want[k].first);
        EXPECT_EQ(got[k].offset, want[k].second);
        EXPECT_EQ(got[k].size, size_t(d.frames[size_t(want[k].first)].size()));
        EXPECT_EQ(got[k].duration, d.durations[size_t(want[k].first)]);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, AudioFramesTest, ::testing::Values("ts_h264_sweep.ts", "ts_h264_sweep_mp2.ts", "ts_h264_sweep_ac3.ts", "ts_h264_eac3.ts"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return name.substr(3, name.size() - 6);
                         });

} // namespace
