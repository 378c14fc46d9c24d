// The packet-level reader of transport streams against ffprobe: every picture of a video stream
// found where the demultiplexer finds it, at the same time, with the same key flag; and the
// halving search landing before the time it looks for.
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/PictureType.h"
#include "components/editengine/TsUnitReader.h"

extern "C" {
#include <libavcodec/defs.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

using namespace editengine;

namespace {

struct ProbedPicture {
    int64_t pos = -1;
    int64_t pts = 0;
    bool key = false;
};

struct ReaderRow {
    const char* name;
    const char* file;
    int pid;
    AVCodecID codec;
};

class TsUnitReaderTest : public ::testing::TestWithParam<ReaderRow> {};

TEST_P(TsUnitReaderTest, FindsThePicturesTheDemultiplexerFinds)
{
    const ReaderRow& row = GetParam();
    const QString name = QString::fromLatin1(row.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString path = FixturePath(name);
    const QJsonObject json = ProbeJson(path, {"-show_packets", "-show_streams", "-show_entries",
                                              "packet=stream_index,pos,pts,flags:stream=index,id"});
    ASSERT_FALSE(json.isEmpty());
    int index = -1;
    for (const QJsonValue& s : json.value(QStringLiteral("streams")).toArray())
        if (s.toObject().value(QStringLiteral("id")).toString().toInt(nullptr, 16) == row.pid)
            index = s.toObject().value(QStringLiteral("index")).toInt();
    ASSERT_GE(index, 0);
    std::vector<ProbedPicture> want;
    for (const QJsonValue& v : json.value(QStringLiteral("packets")).toArray()) {
        const QJsonObject p = v.toObject();
        if (p.value(QStringLiteral("stream_index")).toInt() != index)
            continue;
        want.push_back({p.value(QStringLiteral("pos")).toString().toLongLong(), p.value(QStringLiteral("pts")).toVariant().toLongLong(),
                        p.value(QStringLiteral("flags")).toString().startsWith(u'K')});
    }
    ASSERT_GT(want.size(), 20u);

    std::atomic<bool> cancel {false};
    QFile head(path);
    ASSERT_TRUE(head.open(QIODevice::ReadOnly));
    const QByteArray first = head.read(4096);
    TsGeometry geometry;
    ASSERT_TRUE(TsGeometryOf(reinterpret_cast<const uint8_t*>(first.constData()), size_t(first.size()), geometry));
    CTsUnitReader reader(path, geometry, cancel);
    QString why;
    ASSERT_TRUE(reader.Open(&why)) << why.toStdString();
    reader.Follow(row.pid, row.codec);
    reader.Seek(0);
    std::vector<ProbedPicture> got;
    TsUnit u;
    while (reader.Next(u, true))
        got.push_back({u.pos, u.pts, u.key});
    EXPECT_TRUE(reader.Error().isEmpty()) << reader.Error().toStdString();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pos, want[i].pos) << "picture " << i;
        EXPECT_EQ(got[i].pts, want[i].pts) << "picture " << i;
        EXPECT_EQ(got[i].key, want[i].key) << "picture " << i;
    }

    // Halving: from the place found, the first picture decodes at or before the time asked,
    // and no more than the rest the search reads through lies between.
    const int64_t origin = want.front().pts;
    for (double share : {0.25, 0.5, 0.9}) {
        const int64_t target = int64_t(double(want.back().pts - origin) * share);
        const int64_t at = reader.Before(target, origin, 0);
        reader.Seek(at);
        ASSERT_TRUE(reader.Next(u, false));
        EXPECT_LE(TsDiff(u.dts, origin), target);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TsUnitReaderTest,
    ::testing::Values(ReaderRow {"H264", "ts_h264_aac.ts", 0x100, AV_CODEC_ID_H264},
                      ReaderRow {"Mpeg2OpenGops", "ts_mpeg2_mp2.ts", 0x100, AV_CODEC_ID_MPEG2VIDEO},
                      ReaderRow {"SecondProgram", "ts_two_programs.ts", 0x102, AV_CODEC_ID_H264},
                      ReaderRow {"ThirdVideo", "ts_three_video.ts", 0x102, AV_CODEC_ID_MPEG2VIDEO},
                      ReaderRow {"OwnPids", "ts_pids.ts", 0x31, AV_CODEC_ID_H264},
                      ReaderRow {"TimeCodedPackets", "ts_h264_aac.m2ts", 0x1011, AV_CODEC_ID_H264}),
    [](const ::testing::TestParamInfo<ReaderRow>& info) { return std::string(info.param.name); });

// Key pictures told from a unit's first bytes, where the packet's flag is set or not.
struct KeyRow {
    const char* name;
    AVCodecID codec;
    std::vector<uint8_t> bytes;
    bool randomAccess;
    bool key;
};

class TsKeyUnitTest : public ::testing::TestWithParam<KeyRow> {};

TEST_P(TsKeyUnitTest, TellsKeyPictures)
{
    const KeyRow& row = GetParam();
    EXPECT_EQ(IsKeyUnit(row.codec, row.bytes.data(), row.bytes.size(), row.randomAccess), row.key);
}

// Slice headers: first_mb_in_slice 0 ("1"), then slice_type 7 (I, "0001000") or 5 (P, "00110").
const std::vector<uint8_t> kAud {0, 0, 0, 1, 0x09, 0xF0};
std::vector<uint8_t> H264(std::vector<uint8_t> tail)
{
    std::vector<uint8_t> v = kAud;
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Units, TsKeyUnitTest,
    ::testing::Values(KeyRow {"H264Idr", AV_CODEC_ID_H264, H264({0, 0, 1, 0x65, 0x88, 0x80}), false, true},
                      KeyRow {"H264IntraAlone", AV_CODEC_ID_H264, H264({0, 0, 1, 0x41, 0x88, 0x80}), false, false},
                      KeyRow {"H264IntraAtRecoveryPoint", AV_CODEC_ID_H264,
                              H264({0, 0, 1, 0x06, 0x06, 0x01, 0xC4, 0x80, 0, 0, 1, 0x41, 0x88, 0x80}), false, true},
                      KeyRow {"H264IntraFlagged", AV_CODEC_ID_H264, H264({0, 0, 1, 0x41, 0x88, 0x80}), true, true},
                      KeyRow {"H264PredictedFlagged", AV_CODEC_ID_H264, H264({0, 0, 1, 0x41, 0x98, 0x80}), true, false},
                      KeyRow {"HevcCra", AV_CODEC_ID_HEVC, {0, 0, 1, 0x40, 0x01, 0x0C, 0, 0, 1, 0x2A, 0x01, 0xAF}, false, true},
                      KeyRow {"HevcTrailing", AV_CODEC_ID_HEVC, {0, 0, 1, 0x46, 0x01, 0x50, 0, 0, 1, 0x02, 0x01, 0xD0}, true, false},
                      KeyRow {"Mpeg2Intra", AV_CODEC_ID_MPEG2VIDEO, {0, 0, 1, 0xB3, 0x14, 0, 0, 1, 0x00, 0x00, 0x0F, 0xFF}, false, true},
                      KeyRow {"Mpeg2Predicted", AV_CODEC_ID_MPEG2VIDEO, {0, 0, 1, 0x00, 0x00, 0x17, 0xFF}, true, false},
                      KeyRow {"OtherCodecFollowsTheFlag", AV_CODEC_ID_VC1, {0, 0, 1, 0x0D, 0x00}, true, true},
                      KeyRow {"OtherCodecUnflagged", AV_CODEC_ID_VC1, {0, 0, 1, 0x0D, 0x00}, false, false}),
    [](const ::testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

// Key pictures of H.264 whose units carry their length in front (MP4, Matroska): the lengths lead
// to the slice, also where a length's bytes read like a start code.
struct PrefixedRow {
    const char* name;
    std::vector<uint8_t> bytes;
    bool key;
};

class KeyPictureTest : public ::testing::TestWithParam<PrefixedRow> {};

TEST_P(KeyPictureTest, TellsLengthPrefixedPictures)
{
    const PrefixedRow& row = GetParam();
    EXPECT_EQ(IsKeyPicture(AV_CODEC_ID_H264, row.bytes.data(), row.bytes.size(), 4), row.key);
}

// A unit of 321 bytes (length 00 00 01 41) before an IDR slice: read as start codes, its length
// looks like a predicted slice.
std::vector<uint8_t> LongSeiThenIdr()
{
    std::vector<uint8_t> v {0, 0, 1, 0x41, 0x06, 0x00, 0x01};
    v.resize(4 + 321, 0xFF);
    v.back() = 0x80;
    v.insert(v.end(), {0, 0, 0, 3, 0x65, 0x88, 0x80});
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Units, KeyPictureTest,
    ::testing::Values(PrefixedRow {"Idr", {0, 0, 0, 3, 0x65, 0x88, 0x80}, true},
                      PrefixedRow {"Predicted", {0, 0, 0, 2, 0x09, 0xF0, 0, 0, 0, 3, 0x41, 0x98, 0x80}, false},
                      PrefixedRow {"LengthLikeAStartCode", LongSeiThenIdr(), true},
                      PrefixedRow {"LengthPastTheEnd", {0, 0, 0, 9, 0x41, 0x98, 0x80}, true}),
    [](const ::testing::TestParamInfo<PrefixedRow>& info) { return std::string(info.param.name); });

// Writers and the index read the unit length from the stream's setup, so a packet of an MP4 or
// Matroska stream whose first length looks like a start code keeps its key frame.
TEST(KeyPacketTest, ReadsUnitsAsTheStreamStoresThem)
{
    const uint8_t avcc[] = {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0};
    struct Row {
        const char* name;
        bool outOfBandSetup;
        std::vector<uint8_t> bytes;
        int flags;
        bool key;
    } rows[] = {
        {"PrefixedLengthLikeAStartCode", true, LongSeiThenIdr(), AV_PKT_FLAG_KEY, true},
        {"PrefixedPredicted", true, {0, 0, 0, 3, 0x41, 0x98, 0x80}, AV_PKT_FLAG_KEY, false},
        {"StartCodeIdr", false, {0, 0, 1, 0x65, 0x88, 0x80}, AV_PKT_FLAG_KEY, true},
        {"StartCodePredicted", false, {0, 0, 1, 0x41, 0x98, 0x80}, AV_PKT_FLAG_KEY, false},
        {"NotFlagged", true, {0, 0, 0, 3, 0x65, 0x88, 0x80}, 0, false},
    };
    for (const Row& row : rows) {
        AVCodecParameters* par = avcodec_parameters_alloc();
        ASSERT_NE(par, nullptr);
        par->codec_id = AV_CODEC_ID_H264;
        if (row.outOfBandSetup) {
            par->extradata = static_cast<uint8_t*>(av_mallocz(sizeof avcc + AV_INPUT_BUFFER_PADDING_SIZE));
            std::copy(std::begin(avcc), std::end(avcc), par->extradata);
            par->extradata_size = int(sizeof avcc);
        }
        std::vector<uint8_t> bytes = row.bytes;
        AVPacket* pkt = av_packet_alloc();
        ASSERT_NE(pkt, nullptr);
        pkt->data = bytes.data();
        pkt->size = int(bytes.size());
        pkt->flags = row.flags;
        EXPECT_EQ(IsKeyPacket(pkt, par), row.key) << row.name;
        av_packet_free(&pkt);
        EXPECT_EQ(UnitLengthSize(par), row.outOfBandSetup ? 4 : 0) << row.name;
        avcodec_parameters_free(&par);
    }
}

// Containers without an index (AVI) flag every H.263 picture as key: the picture header tells
// the intra pictures, as the 3GP's own index does.
TEST(KeyPacketTest, H263PicturesTellTheirCodingType)
{
    VANTOREL_REQUIRE_FIXTURE("3gp_h263_aac.3gp");
    AVFormatContext* ic = nullptr;
    ASSERT_GE(avformat_open_input(&ic, QFile::encodeName(FixturePath("3gp_h263_aac.3gp")).constData(), nullptr, nullptr), 0);
    const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    AVPacket* pkt = av_packet_alloc();
    int keys = 0, others = 0;
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == video) {
            const bool flagged = pkt->flags & AV_PKT_FLAG_KEY;
            EXPECT_EQ(IsKeyPicture(AV_CODEC_ID_H263, pkt->data, size_t(pkt->size)), flagged) << keys + others;
            ++(flagged ? keys : others);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    EXPECT_GT(keys, 1);
    EXPECT_GT(others, keys);
}

} // namespace
