// Every generated fixture analysed in full and compared with what ffprobe says of it.
#include <gtest/gtest.h>

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cmath>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"

namespace {

struct ProbeFacts {
    bool ok = false;
    int video = 0, audio = 0, subtitle = 0;
    double duration = 0;  // seconds
    double frameRate = 0;
    int width = 0, height = 0;
    QString videoCodec;
};

double Rate(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[1].toDouble() == 0)
        return 0;
    return parts[0].toDouble() / parts[1].toDouble();
}

ProbeFacts Probe(const QString& path)
{
    ProbeFacts facts;
    CToolProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                              QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return facts;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    facts.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue& v : root.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        const QString type = s.value("codec_type").toString();
        if (type == "video" && !s.value("disposition").toObject().value("attached_pic").toInt()) {
            if (facts.video++ == 0) {
                facts.width = s.value("width").toInt();
                facts.height = s.value("height").toInt();
                facts.frameRate = Rate(s.value("avg_frame_rate").toString());
                if (facts.frameRate == 0)
                    facts.frameRate = Rate(s.value("r_frame_rate").toString());
                facts.videoCodec = s.value("codec_name").toString();
            }
        } else if (type == "audio") {
            ++facts.audio;
        } else if (type == "subtitle") {
            ++facts.subtitle;
        }
    }
    facts.ok = true;
    return facts;
}

struct FixtureRow {
    const char* file;
    int32_t type;
    const char* videoCodecName;  // the codec table's short name for the first video stream
};

class FixtureAnalysis : public ::testing::TestWithParam<FixtureRow> {};

TEST_P(FixtureAnalysis, MatchesFfprobe)
{
    const FixtureRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(row.file);
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffprobe missing";
    const QString path = FixturePath(row.file);
    const ProbeFacts facts = Probe(path);
    ASSERT_TRUE(facts.ok);

    HRESULT hr = E_FAIL;
    CMediaTypeChecker checker(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 3);
    ASSERT_EQ(hr, S_OK) << std::hex << hr;
    EXPECT_EQ(checker.GetFileType(), row.type);
    EXPECT_EQ(checker.GetVideoStreamCount(), facts.video);
    EXPECT_EQ(checker.GetAudioStreamCount(), facts.audio);
    EXPECT_EQ(checker.GetSubtitleStreamCount(), facts.subtitle);
    EXPECT_EQ(checker.GetTotalStreamCount(), facts.video + facts.audio + facts.subtitle);

    const double frame = facts.frameRate > 0 ? 1.0 / facts.frameRate : 0.05;
    // Media whose headers state no length (ffprobe's 0) are measured at their end, or by
    // counting pictures where they carry no times (raw H.264); every fixture lasts 10 s.
    const bool measured = facts.duration <= 0;
    EXPECT_NEAR(checker.GetDuration() / 1e7, measured ? 10.0 : facts.duration, frame + 1e-3);
    // A whole file is never taken for a cut-off one.
    EXPECT_FALSE(checker.IsCutOff());
    EXPECT_EQ(checker.GetStatedDuration(), 0);

    // MP4 files list the times of their video samples (ten seconds of 25 pictures); others none.
    const std::vector<int64_t>& times = checker.GetSampleTimeList();
    if (row.type == MFT_MP4) {
        ASSERT_EQ(times.size(), 250u);
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        EXPECT_NEAR(times.back() / 1e7, 9.96, 0.1);
    } else {
        EXPECT_TRUE(times.empty());
    }

    // One media type per stream, of the stream's kind.
    for (int32_t kind = 0; kind < 3; ++kind) {
        for (int32_t i = 0; i < checker.GetStreamCount(kind); ++i) {
            CMediaType mt;
            ASSERT_EQ(checker.GetStreamMediaType(kind, i, &mt), S_OK) << kind << " " << i;
            const GUID major = kind == 0 ? MEDIATYPE_Video : kind == 1 ? MEDIATYPE_Audio : MEDIATYPE_Subtitle;
            EXPECT_TRUE(mt.majortype == major || (kind == 2 && mt.majortype == MEDIATYPE_Text));
        }
        CMediaType none;
        EXPECT_EQ(checker.GetStreamMediaType(kind, checker.GetStreamCount(kind), &none), E_FAIL);
    }

    if (facts.video > 0) {
        EXPECT_EQ(checker.GetVideoWidth(), facts.width);
        EXPECT_EQ(std::abs(checker.GetVideoHeight()), facts.height);
        EXPECT_NEAR(checker.GetExactFrameRate(), facts.frameRate, 0.01);
        // MPEG-1 video carries no frame time in the first stream's fields; the rate then
        // comes from the stream's format entry.
        if (checker.GetAvgTimePerFrame() > 0)
            EXPECT_EQ(checker.GetFrameRate(), std::floor(facts.frameRate + 1e-6));
        else
            EXPECT_EQ(row.type, MFT_MPEG1_SYSTEM);
        tagVIDEOSTREAMFORMAT format;
        ASSERT_TRUE(checker.GetVideoStreamFormat(0, &format));
        EXPECT_EQ(format.width, facts.width);
        EXPECT_NEAR(format.framesPerSecond, facts.frameRate, 0.01);
        QString name, description;
        checker.GetStreamCodecInfo(0, 0, name, description);
        EXPECT_EQ(name, QString::fromLatin1(row.videoCodecName)) << "ffprobe: " << qPrintable(facts.videoCodec);
        EXPECT_NE(checker.GetVideoFourCC(), CMediaTypeChecker::kNoFourCC);
    } else {
        EXPECT_EQ(checker.GetVideoWidth(), 0);
        EXPECT_EQ(checker.GetVideoFourCC(), CMediaTypeChecker::kNoFourCC);
    }
    if (facts.audio > 0) {
        int32_t channels = 0, rate = 0;
        ASSERT_TRUE(checker.GetAudioStreamFormat(0, &channels, &rate));
        EXPECT_GT(channels, 0);
        EXPECT_GT(rate, 0);
    } else {
        EXPECT_EQ(checker.GetAudioFormatTag(), -1);
        EXPECT_EQ(checker.GetAudioSampleRate(), 0);
    }
    checker.ReleaseGraph();
    EXPECT_EQ(checker.GetGraph(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Analysis, FixtureAnalysis, ::testing::Values(
    FixtureRow {"avi_mpeg4_mp3.avi", MFT_AVI, "FMP4"},
    FixtureRow {"avi_mpeg4_bframes_mp3.avi", MFT_AVI, "FMP4"},
    FixtureRow {"avi_dv_pcm.avi", MFT_AVI, "dvsd"},  // named as the file spells its code
    FixtureRow {"asf_wmv2_wmav2.wmv", MFT_WINDOWS_MEDIA, "WMV8"},
    FixtureRow {"mpeg1_system.mpg", MFT_MPEG1_SYSTEM, "MPEG-1"},
    FixtureRow {"mpeg2_program.mpg", MFT_MPEG2_PROGRAM, "MPEG2"},
    FixtureRow {"ts_h264_aac.ts", MFT_MPEG2_TRANSPORT, "MPEG4 AVC"},
    FixtureRow {"ts_mpeg2_mp2.ts", MFT_MPEG2_TRANSPORT, "MPEG2"},
    FixtureRow {"ts_two_programs.ts", MFT_MPEG2_TRANSPORT, "MPEG4 AVC"},
    FixtureRow {"video_mpeg2.m2v", MFT_MPEG2_VIDEO, "MPEG2"},
    FixtureRow {"video_h264.h264", MFT_H264_VIDEO, "MPEG4 AVC"},
    FixtureRow {"audio_id3.mp3", MFT_MPEG_AUDIO, ""},
    FixtureRow {"audio_plain.mp3", MFT_MPEG_AUDIO, ""},
    FixtureRow {"audio.wav", MFT_WAV, ""},
    FixtureRow {"mkv_h264_aac_srt.mkv", MFT_MATROSKA, "MPEG4 AVC"},
    // Picture and WebVTT subtitles are counted too, so streams are numbered as the engine numbers them.
    FixtureRow {"mkv_h264_subtitle_kinds.mkv", MFT_MATROSKA, "MPEG4 AVC"},
    FixtureRow {"mp4_h264_mov_text.mp4", MFT_MP4, "MPEG4 AVC"},
    FixtureRow {"webm_vp8_vorbis.webm", MFT_MATROSKA, "VP80"},
    FixtureRow {"mp4_h264_2aac.mp4", MFT_MP4, "MPEG4 AVC"},
    FixtureRow {"flv_sorenson_mp3.flv", MFT_FLV, "Sorenson Spark"},
    FixtureRow {"flv_h264_aac.flv", MFT_FLV, "MPEG4 AVC"}),
    [](const auto& info) { return TestNameOf(info.param.file); });

// Media that state no length are measured, not estimated: a raw MPEG-2 stream's times restart
// wherever reading starts (so its tail alone tells nothing), and a live WebM states none (with
// one cluster of unknown size, the last tails read hold no element to begin at).
struct UnstatedRow {
    const char* file;
    double seconds;
};

class UnstatedLength : public ::testing::TestWithParam<UnstatedRow> {};

TEST_P(UnstatedLength, MeasuredToTheLastPicture)
{
    const UnstatedRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(row.file);
    HRESULT hr = E_FAIL;
    CMediaTypeChecker checker(FixturePath(row.file), 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 3);
    ASSERT_EQ(hr, S_OK) << std::hex << hr;
    EXPECT_NEAR(checker.GetDuration() / 1e7, row.seconds, 0.041);
    EXPECT_FALSE(checker.IsCutOff());
}

INSTANTIATE_TEST_SUITE_P(Analysis, UnstatedLength, ::testing::Values(
    UnstatedRow {"video_mpeg2.m2v", 10.0},
    UnstatedRow {"video_mpeg2_12s.m2v", 12.0},
    UnstatedRow {"webm_live.webm", 10.0},
    UnstatedRow {"webm_piped.webm", 12.0},
    UnstatedRow {"webm_live_one_cluster.webm", 1.56},
    UnstatedRow {"webm_infinite.webm", 10.0}),
    [](const auto& info) { return TestNameOf(info.param.file); });

} // namespace
