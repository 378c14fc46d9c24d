// Audio-only and video-only elementary-stream outputs, checked with ffprobe: one stream of the
// source's codec, lasting about as long as the clip.
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/JobRunner.h"

using namespace editengine;

namespace {

// One case of the parameterised test: which fixture to cut, how to write it and what ffprobe must
// then report. The pointers refer to string literals, so a row owns nothing.
struct ElementaryRow {
    const char* name;
    const char* source;
    // Does not settle the codec by itself: 13 stands in aac, ac3, eac3, dts and h264 rows, and 3
    // in both mp3 and mp2 rows, so ext and codec are given per row.
    int32_t outType;
    bool keepVideo;    // the other kind is dropped by the stream choice
    const char* ext;
    const char* type;  // "audio" or "video"
    const char* codec; // as ffprobe names it
};

const ElementaryRow kElementary[] = {
    {"AacFromTs", "ts_h264_aac.ts", 13, false, "aac", "audio", "aac"},
    {"AacFromMp4", "mp4_h264_2aac.mp4", 13, false, "aac", "audio", "aac"},
    {"Mp3FromAvi", "avi_mpeg4_mp3.avi", 3, false, "mp3", "audio", "mp3"},
    {"Mp2FromTs", "ts_mpeg2_mp2.ts", 3, false, "mp2", "audio", "mp2"},
    {"Ac3FromMkv", "mkv_h264_ac3.mkv", 13, false, "ac3", "audio", "ac3"},
    {"Eac3FromTs", "ts_h264_eac3.ts", 13, false, "eac3", "audio", "eac3"},
    {"DtsFromMkv", "mkv_h264_dts.mkv", 13, false, "dts", "audio", "dts"},
    {"H264FromTs", "ts_h264_aac.ts", 10, true, "h264", "video", "h264"},
    {"H264FromMp4", "mp4_h264_2aac.mp4", 10, true, "h264", "video", "h264"},
    {"H264FromMkv", "mkv_h264_aac_srt.mkv", 13, true, "h264", "video", "h264"},
    {"Mpeg2FromProgram", "mpeg2_program.mpg", 6, true, "m2v", "video", "mpeg2video"},
    {"Mpeg1FromSystem", "mpeg1_system.mpg", 8, true, "m1v", "video", "mpeg1video"},
};

class ElementaryOutput : public ::testing::TestWithParam<ElementaryRow> {};

TEST_P(ElementaryOutput, HoldsOneStreamOfTheSourceCodec)
{
    const ElementaryRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(row.source);
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("out.") + QLatin1String(row.ext));
    job.outType = row.outType;
    // One kind stays selected: keepVideo gives video 1 and audio 0, otherwise the reverse. Text is
    // off either way, or the single-stream check below could not hold.
    job.streams.first[KindVideo] = row.keepVideo ? 1 : 0;
    job.streams.first[KindAudio] = row.keepVideo ? 0 : 1;
    job.streams.first[KindText] = 0;
    ClipJob clip;
    clip.source = FixturePath(row.source);
    clip.start = 21000000;  // just past the key frame of picture 50 in every fixture
    // Times count 100 ns units: 60000000 is 6.0 s, or picture 150 at 25 a second. The start, 2.1
    // s, falls back to picture 50 at 2.0 s, hence about 4.0 s of video rather than 3.9 s.
    clip.stop = 60000000;
    job.clips = {clip};
    std::atomic<bool> cancel {false};
    QStringList written;
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, &written);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_EQ(written, QStringList {job.path});

    const ProbedFile probe = Probe(job.path);
    ASSERT_TRUE(probe.ok);
    // Must be an ASSERT, because front() below needs an element.
    ASSERT_EQ(probe.streams.size(), 1u);
    const ProbedStream& s = probe.streams.front();
    EXPECT_EQ(s.type, QLatin1String(row.type));
    EXPECT_EQ(s.codec, QLatin1String(row.codec));
    EXPECT_TRUE(s.dtsRising);
    if (s.type == QLatin1String("video")) {
        // Raw video carries no clock: count the pictures instead (25 a second).
        const DecodedVideo v = DecodeFrameNumbers(job.path);
        ASSERT_TRUE(v.opened);
        EXPECT_EQ(v.errors, 0);
        ASSERT_FALSE(v.frames.empty());
        // From the key frame before the cut (open GOPs lose their leading pictures) to the stop.
        EXPECT_GE(v.frames.front(), 48);
        EXPECT_LE(v.frames.front(), 52);
        // The stop at picture 150 makes 149 the last one kept; 147 to 151 passes.
        EXPECT_NEAR(v.frames.back(), 149, 2);
        // Both ends can be right while a picture inside is lost, repeated or out of order, so each
        // number must be one above its predecessor.
        for (size_t i = 1; i < v.frames.size(); ++i)
            ASSERT_EQ(v.frames[i], v.frames[i - 1] + 1) << "at " << i;
    } else {
        // A stream may report no duration of its own; the file's value then takes its place.
        const double duration = s.duration > 0 ? s.duration : probe.duration;
        EXPECT_NEAR(duration, 4.0, 0.3);
    }
}

// The row name ends the test name, as in
// Cut/ElementaryOutput.HoldsOneStreamOfTheSourceCodec/AacFromTs, so it must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cut, ElementaryOutput, ::testing::ValuesIn(kElementary),
                         [](const ::testing::TestParamInfo<ElementaryRow>& info) { return std::string(info.param.name); });

TEST(ElementaryOutputErrors, AnAudioWriterRefusesAPictureOnlySource)
{
    VANTOREL_REQUIRE_FIXTURE("video_mpeg2.m2v");
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("out.mp3"));
    job.outType = 3;
    ClipJob clip;
    clip.source = FixturePath("video_mpeg2.m2v");
    clip.stop = 20000000;
    job.clips = {clip};
    std::atomic<bool> cancel {false};
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    EXPECT_TRUE(FAILED(r.hr));
    EXPECT_FALSE(r.message.isEmpty());
    // A refused job must also leave nothing at the output path.
    EXPECT_FALSE(QFileInfo::exists(job.path));
}

} // namespace
