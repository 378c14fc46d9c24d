// A seam's decoder passes over the pictures shown before the cut that nothing refers to: every
// picture shown from the cut on must decode as it does with every picture decoded. Each fixture
// has B-pictures, some of them referred to (H.264's pyramid, HEVC's hierarchy), and the cuts fall
// inside groups, on pictures decoded before the ones shown ahead of them.
#include <QCryptographicHash>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Fixtures.h"
#include "components/editengine/FrameAccurateCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace editengine;

namespace {

struct Decoded {
    QStringList shownFrom;  // hashes of the pictures shown from the cut on, in display order
    int shownBefore = 0;    // pictures that came out before the cut
    QString failure;
};

QByteArray PictureHash(const AVFrame* f)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const int chromaShift = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUV420P10LE ? 1 : 0;
    const int bytes = f->format == AV_PIX_FMT_YUV420P10LE ? 2 : 1;
    for (int p = 0; p < 3 && f->data[p]; ++p) {
        const int h = p == 0 ? f->height : (f->height + chromaShift) >> chromaShift;
        const int w = (p == 0 ? f->width : (f->width + chromaShift) >> chromaShift) * bytes;
        for (int y = 0; y < h; ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(f->data[p] + y * f->linesize[p]), w));
    }
    return hash.result().toHex();
}

// The fixture's video decoded from its start on one thread, as a seam decodes it; with skip,
// each picture is handed to the decoder with the seam's rule for where it is shown.
Decoded Decode(const QString& path, double cut, bool skip)
{
    Decoded out;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.toUtf8().constData(), nullptr, nullptr) < 0 || avformat_find_stream_info(ic, nullptr) < 0) {
        avformat_close_input(&ic);
        out.failure = QStringLiteral("cannot open");
        return out;
    }
    const int v = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* vs = v >= 0 ? ic->streams[v] : nullptr;
    const AVCodec* codec = vs ? avcodec_find_decoder(vs->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec || avcodec_parameters_to_context(dec, vs->codecpar) < 0 || (dec->thread_count = 1, avcodec_open2(dec, codec, nullptr)) < 0) {
        avcodec_free_context(&dec);
        avformat_close_input(&ic);
        out.failure = QStringLiteral("no decoder");
        return out;
    }
    const int64_t origin = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
    auto seconds = [&](int64_t pts) { return double(pts - origin) * av_q2d(vs->time_base); };
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(dec, f) == 0) {
            const int64_t pts = f->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE && seconds(pts) >= cut - 0.001)
                out.shownFrom << QString::fromLatin1(PictureHash(f));
            else
                ++out.shownBefore;
            av_frame_unref(f);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == v) {
            const bool before = pkt->pts != AV_NOPTS_VALUE && seconds(pkt->pts) < cut - 0.001;
            dec->skip_frame = skip ? SeamDiscard(vs->codecpar->codec_id, before) : AVDISCARD_DEFAULT;
            const int rc = avcodec_send_packet(dec, pkt);
            if (rc < 0 && rc != AVERROR_INVALIDDATA)
                out.failure = QStringLiteral("avcodec_send_packet failed");
            drain();
        }
        av_packet_unref(pkt);
    }
    dec->skip_frame = AVDISCARD_DEFAULT;
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return out;
}

class SeamDiscardTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SeamDiscardTest, PicturesShownFromTheCutDecodeAsWithEveryPictureDecoded)
{
    const QString name = QString::fromLatin1(GetParam());
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString path = FixturePath(name);
    int passedOver = 0;
    // Off the key pictures: a B-picture's time, an anchor's, and one in the second group.
    for (const double cut : {0.52, 0.60, 1.12, 1.48}) {
        SCOPED_TRACE(cut);
        const Decoded every = Decode(path, cut, false);
        const Decoded seam = Decode(path, cut, true);
        ASSERT_EQ(every.failure, QString());
        ASSERT_EQ(seam.failure, QString());
        ASSERT_FALSE(every.shownFrom.isEmpty());
        EXPECT_EQ(seam.shownFrom, every.shownFrom);
        passedOver += every.shownBefore - seam.shownBefore;
    }
    // Else the rule was never put to the test on this fixture.
    EXPECT_GT(passedOver, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SeamDiscardTest,
                         ::testing::Values("mkv_h264_aac.mkv", "mkv_h264_open_gop.mkv", "mp4_h264_pyramid.mp4", "mp4_hevc_aac.mp4", "mp4_hevc_aac_open_gop.mp4",
                                           "ts_mpeg2_mp2.ts", "mpeg2_program.mpg"),
                         [](const auto& info) { return TestNameOf(info.param); });

} // namespace
