// Program streams cut into program streams pack by pack: every stream kept (private sound,
// navigation packs), the packs between the ends copied as they are, the times rising across
// seams, and the pictures from the key picture at or before each start to the stop.
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/JobRunner.h"

using namespace editengine;

namespace {

constexpr qsizetype kPack = 2048;
constexpr const char* kVob = "vob_mpeg2_ac3_lpcm_dts.vob";  // navigation packs, AC-3, LPCM and DTS
constexpr const char* kH264 = "ps_h264_ac3_cbr.mpg";
constexpr const char* kTwoSounds = "ps_mpeg2_ac3_mp2.vob";  // AC-3 and MPEG audio stored well after their pictures

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first time and the end of the last frame of a stream, as ffprobe reads its packets.
std::pair<double, double> SoundSpan(const QString& path, int stream)
{
    const QJsonObject root = ProbeJson(path, {QStringLiteral("-select_streams"), QString::number(stream), QStringLiteral("-show_entries"),
                                              QStringLiteral("packet=pts_time,duration_time")});
    double first = 1e9, last = -1e9;
    for (const QJsonValue& v : root.value(QStringLiteral("packets")).toArray()) {
        const double pts = v.toObject().value(QStringLiteral("pts_time")).toString().toDouble();
        first = std::min(first, pts);
        last = std::max(last, pts + v.toObject().value(QStringLiteral("duration_time")).toString().toDouble());
    }
    return {first, last};
}

struct PsRow {
    const char* name;
    const char* file;
    std::vector<std::pair<double, double>> clips;  // seconds, a negative stop runs to the end
};

class PsPackCutTest : public ::testing::TestWithParam<PsRow> {};

TEST_P(PsPackCutTest, CopiesThePacksOfEveryStream)
{
    const PsRow& row = GetParam();
    const QString name = QString::fromLatin1(row.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString source = FixturePath(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.") + QFileInfo(name).suffix());
    for (const auto& [a, b] : row.clips)
        job.clips.push_back(ClipJob {source, llround(a * 1e7), b < 0 ? kEndOfSource : llround(b * 1e7), 0});
    std::atomic<bool> cancel {false};
    double lastProgress = -1;
    const WriteResult r = CJobRunner(cancel).Run(job, [&](double out, double, const QString&, int) {
        EXPECT_GE(out, lastProgress - 1e-9);
        lastProgress = out;
    }, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    // The demultiplexing path would leave the navigation packs out, and say so.
    EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();

    // Every stream is there, the private ones too.
    const ProbedFile src = Probe(source, false), cut = Probe(job.path, true);
    ASSERT_TRUE(cut.ok);
    QStringList srcCodecs, cutCodecs;
    for (const ProbedStream& s : src.streams)
        srcCodecs << s.codec;
    for (const ProbedStream& s : cut.streams)
        cutCodecs << s.codec;
    srcCodecs.sort();
    cutCodecs.sort();
    EXPECT_EQ(cutCodecs, srcCodecs);
    const ProbedStream* video = cut.First(QStringLiteral("video"));
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->dtsRising) << "picture times rise across the seams";

    // The packs of the first clip's middle are the source's, byte for byte, where they stood.
    const QByteArray in = ReadAll(source), out = ReadAll(job.path);
    const qsizetype mid = out.size() / kPack / (2 * qsizetype(row.clips.size())) * kPack;
    const QByteArray packs = out.mid(mid, 8 * kPack);
    ASSERT_EQ(packs.size(), 8 * kPack);
    const qsizetype at = in.indexOf(packs);
    ASSERT_GE(at, 0);
    EXPECT_EQ(at % kPack, 0);
    EXPECT_TRUE(out.endsWith(QByteArray::fromHex("000001b9"))) << "the program end code closes the output";

    // Pictures from the key picture at or before each start to the last one before each stop.
    const DecodedVideo srcFrames = DecodeFrameNumbers(source), frames = DecodeFrameNumbers(job.path);
    ASSERT_TRUE(srcFrames.opened && frames.opened);
    EXPECT_EQ(frames.errors, 0);
    std::vector<int> want;
    for (const auto& [a, b] : row.clips) {
        size_t key = 0, last = 0;
        for (size_t i = 0; i < srcFrames.frames.size(); ++i) {
            if (srcFrames.key[i] && srcFrames.times[i] <= a + 1e-4)
                key = i;
            if (b < 0 || srcFrames.times[i] < b - 1e-4)
                last = i;
        }
        for (size_t i = key; i <= last; ++i)
            want.push_back(srcFrames.frames[i]);
    }
    ASSERT_FALSE(frames.frames.empty());
    if (row.clips.size() == 1) {
        std::vector<int> head(frames.frames.begin(), frames.frames.begin() + long(std::min(frames.frames.size(), want.size())));
        EXPECT_EQ(head, want);
    }
    EXPECT_LE(frames.frames.size(), want.size() + 3 * row.clips.size());
    for (int n : want)
        EXPECT_NE(std::find(frames.frames.begin(), frames.frames.end(), n), frames.frames.end()) << "picture " << n;
    for (size_t i = 1; i < frames.times.size(); ++i)
        EXPECT_GT(frames.times[i], frames.times[i - 1]) << "pictures are shown one after the other";

    // AC-3, DTS and MPEG audio are cut on whole frames, within a frame of the pictures shown,
    // and decode without a fault.
    if (row.clips.size() != 1)
        return;
    const double shownFrom = frames.firstShown;
    const double shownTo = shownFrom + double(frames.frames.size()) * 0.04;
    for (size_t i = 0; i < cut.streams.size(); ++i) {
        const ProbedStream& s = cut.streams[i];
        if (s.codec != QLatin1String("ac3") && s.codec != QLatin1String("mp2") && s.codec != QLatin1String("dts"))
            continue;
        SCOPED_TRACE(s.codec.toStdString());
        // Where ffmpeg reads the source's own sound with a fault, the same fault may be copied.
        size_t in = 0;
        while (in < src.streams.size() && src.streams[in].codec != s.codec)
            ++in;
        if (FfmpegComplaints(source, {QStringLiteral("0:%1").arg(in)}).isEmpty()) {
            EXPECT_EQ(FfmpegComplaints(job.path, {QStringLiteral("0:%1").arg(i)}).toStdString(), std::string());
        }
        const auto [first, last] = SoundSpan(job.path, int(i));
        EXPECT_NEAR(first, shownFrom, 0.02) << "the sound begins with the first picture";
        if (row.clips.front().second > 0) {
            EXPECT_NEAR(last, shownTo, 0.02) << "the sound ends with the last picture";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PsPackCutTest,
    ::testing::Values(PsRow {"MidGop", kVob, {{2.48, 5.2}}}, PsRow {"FromTheStart", kVob, {{0.0, 3.0}}},
                      PsRow {"ToTheEnd", kVob, {{6.3, -1}}}, PsRow {"OnKeyPictures", kVob, {{4.0, 8.0}}},
                      PsRow {"TwoClips", kVob, {{1.2, 3.1}, {6.0, 8.5}}},
                      PsRow {"ThreeClipsBackwards", kVob, {{6.5, 8.0}, {2.0, 3.5}, {4.1, 5.0}}},
                      PsRow {"H264MidGop", kH264, {{2.48, 5.2}}}, PsRow {"H264ToTheEnd", kH264, {{6.3, -1}}},
                      PsRow {"H264TwoClips", kH264, {{5.5, 7.9}, {1.3, 2.9}}},
                      PsRow {"SoundOnWholeFramesMidGop", kTwoSounds, {{2.48, 4.2}}},
                      PsRow {"SoundOnWholeFramesToTheEnd", kTwoSounds, {{3.3, -1}}},
                      PsRow {"SoundOnWholeFramesTwoClips", kTwoSounds, {{3.3, 5.0}, {0.5, 2.1}}}),
    [](const ::testing::TestParamInfo<PsRow>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Where packs cannot be copied the demultiplexer cuts; a stop during the copy leaves no output.
TEST(PsPackCutOtherTest, LeftOutSoundGoesThroughTheDemultiplexerAndStopLeavesNothing)
{
    const QString name = QStringLiteral("vob_mpeg2_ac3_lpcm_dts.vob");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic<bool> cancel {false};
    OutputJob job;
    job.clips.push_back(ClipJob {FixturePath(name), 25000000, 70000000, 0});

    job.path = dir.filePath(QStringLiteral("silent.vob"));
    job.streams.first[KindAudio] = 0;
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    const ProbedFile probed = Probe(job.path, false);
    ASSERT_TRUE(probed.ok);
    EXPECT_EQ(probed.First(QStringLiteral("audio")), nullptr);
    const DecodedVideo frames = DecodeFrameNumbers(job.path);
    ASSERT_TRUE(frames.opened);
    EXPECT_NE(std::find(frames.frames.begin(), frames.frames.end(), 100), frames.frames.end()) << "the picture at 4 s";

    job.path = dir.filePath(QStringLiteral("stopped.vob"));
    job.streams.first[KindAudio] = -2;
    const WriteResult stopped = CJobRunner(cancel).Run(job, [&](double, double, const QString&, int) { cancel = true; }, nullptr);
    EXPECT_EQ(stopped.hr, E_ABORT) << stopped.message.toStdString();
    EXPECT_FALSE(QFile::exists(job.path));
}

} // namespace
