// The writer the engine chooses for each output type of the format table, with the codecs and
// names that change it.
#include <gtest/gtest.h>

#include "components/editengine/ContainerTable.h"
#include "core/FormatTable.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace editengine;

namespace {

// One row of the choice table. The order of codecs and the extension in path both belong to the
// input: type 11 with VP9 must give webm for a.webm but matroska for a.mkv.
struct WriterCase {
    int32_t outType;
    std::vector<AVCodecID> codecs;
    const char* path;
    const char* muxer;  // null: refused
};

} // namespace

TEST(FormatWriters, EveryTypeWithAWriterFindsItAndTheRestAreRefused)
{
    for (const FormatRow& row : FormatRows()) {
        if (row.type == 0)
            continue;  // the source's own container: chosen from its demuxer
        QString why;
        const QString path = QStringLiteral("/out/a.") + QString::fromLatin1(row.extension);
        // AAC is the one codec offered to each row, so a row that picks its writer by codec has a
        // single right answer here, adts. Rows with a fixed writer must return it for this codec
        // too.
        const AVOutputFormat* muxer = ChooseMuxer(row.type, nullptr, {AV_CODEC_ID_AAC}, path, &why);
        if (row.muxer) {
            // This has to be an ASSERT, because the next check reads muxer->name and would
            // dereference null.
            ASSERT_NE(muxer, nullptr) << row.type << ' ' << qPrintable(why);
            EXPECT_STREQ(muxer->name, row.muxer);
        } else if (row.muxerByCodec) {
            ASSERT_NE(muxer, nullptr) << row.type << ' ' << qPrintable(why);
            EXPECT_STREQ(muxer->name, "adts");
        } else {
            EXPECT_EQ(muxer, nullptr) << row.type;
            EXPECT_EQ(why, QStringLiteral("Output type %1 is not supported").arg(row.type));
        }
    }
}

TEST(FormatWriters, CodecAndNameChooseWithinAType)
{
    // In the type 13 row with VP9 and H.264, the first codec has no writer under that name, yet
    // h264 is still found through the second. VP9 alone, as a.raw, is refused.
    const WriterCase cases[] = {
        {3, {AV_CODEC_ID_MP3}, "/o/a.mp3", "mp3"},
        {3, {AV_CODEC_ID_MP2}, "/o/a.mpa", "mp2"},  // the mp3 writer takes layer III only
        {3, {AV_CODEC_ID_MP3, AV_CODEC_ID_MP2}, "/o/a.mp3", "mp3"},
        {11, {AV_CODEC_ID_VP9}, "/o/a.webm", "webm"},
        {11, {AV_CODEC_ID_VP9}, "/o/a.mkv", "matroska"},
        {13, {AV_CODEC_ID_AC3}, "/o/a.ac3", "ac3"},
        {13, {AV_CODEC_ID_VP9, AV_CODEC_ID_H264}, "/o/a.h264", "h264"},
        {13, {AV_CODEC_ID_VP9}, "/o/a.raw", nullptr},
        {20, {AV_CODEC_ID_H264}, "/o/a.mp4", nullptr},
    };
    for (const WriterCase& c : cases) {
        QString why;
        const AVOutputFormat* muxer = ChooseMuxer(c.outType, nullptr, c.codecs, QString::fromLatin1(c.path), &why);
        if (c.muxer) {
            ASSERT_NE(muxer, nullptr) << c.outType << ' ' << c.path << ' ' << qPrintable(why);
            EXPECT_STREQ(muxer->name, c.muxer) << c.outType << ' ' << c.path;
        } else {
            EXPECT_EQ(muxer, nullptr) << c.outType << ' ' << c.path;
            // Only the presence of a reason is checked; the exact wording for an unsupported type
            // is pinned in the test above.
            EXPECT_FALSE(why.isEmpty());
        }
    }
}
