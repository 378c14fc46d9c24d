// Joins, splits and remuxes: frames checked against the numbers painted into the fixtures,
// streams and durations with ffprobe, and seeking in the remuxed files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "MediaOracle.h"
#include "components/editengine/JobRunner.h"
#include "platform/ffmpeg/FfmpegPtr.h"
#include "project/TimeLines.h"

using namespace editengine;

namespace {

// Turns seconds into the 100-ns units a job counts in: 5.01 becomes 50100000. Rounding matters
// because products such as 5.01 * 1e7 need not be exact in a double. A negative end stands for the
// end of the source, so callers need not know the length; the start has no such special value.
ClipJob Clip(const QString& src, double a, double b)
{
    ClipJob c;
    c.source = src;
    c.start = llround(a * 1e7);
    c.stop = b < 0 ? kEndOfSource : llround(b * 1e7);
    return c;
}

// Runs a job with progress ignored and a cancel flag that is never raised. Pass a runner when
// state must last from one job to the next; it then uses the flag it was built with, and the local
// one stays idle. The list may be null when the caller does not need the written paths.
WriteResult RunJob(const OutputJob& job, QStringList* written, CJobRunner* runner = nullptr)
{
    std::atomic<bool> cancel {false};
    CJobRunner own(cancel);
    return (runner ? *runner : own).Run(job, [](double, double, const QString&, auto...) {}, written);
}

std::vector<int> Range(int from, int to)  // [from, to)
{
    // The clamp to 0 comes before the cast: a negative difference turned into size_t would ask for
    // an enormous vector. Range(0, 250) gives 0 to 249, and a reversed range gives an empty
    // vector.
    std::vector<int> v(size_t(std::max(0, to - from)));
    std::iota(v.begin(), v.end(), from);
    return v;
}

// A variant of a fixture made by ffmpeg, for inputs that must differ in one parameter.
QString MakeVariant(const QTemporaryDir& dir, const QString& name, const QStringList& args)
{
    const QString out = dir.filePath(name);
    CToolProcess p;
    // The variant's arguments go between the general options and the output name, so they must
    // hold the input with its -i first and the encoding options after it.
    p.start(QStringLiteral("ffmpeg"), QStringList {"-v", "error", "-y"} + args + QStringList {out});
    p.waitForFinished(60000);
    // Failure is reported as an empty string, which callers have to check before they use the path
    // as a source.
    return p.exitCode() == 0 && QFileInfo::exists(out) ? out : QString();
}

// ---- Join ----

struct JoinCase {
    const char* name;
    const char* fixture;
    const char* ext;
    std::vector<std::pair<double, double>> ranges;  // seconds, one source copy per range
};

class JoinTest : public ::testing::TestWithParam<JoinCase> {};

// The expected pictures are worked out from a decode of the untouched fixture, not from the job's
// own report, so a wrong cut point shows up as a difference in the list of frame numbers.
TEST_P(JoinTest, ConcatenatesTheClipsOfSeveralFiles)
{
    const JoinCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(c.fixture);
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("joined.") + c.ext);
    std::vector<int> expected;
    const DecodedVideo source = DecodeFrameNumbers(FixturePath(c.fixture));
    ASSERT_TRUE(source.opened);
    for (size_t i = 0; i < c.ranges.size(); ++i) {
        // Each clip from its own file: copies of the fixture under other names.
        const QString copy = dir.filePath(QStringLiteral("part%1.").arg(i) + c.ext);
        ASSERT_TRUE(QFile::copy(FixturePath(c.fixture), copy));
        job.clips.push_back(Clip(copy, c.ranges[i].first, c.ranges[i].second));
        // From the key picture at or before the start to the last picture shown before the stop.
        const auto [a, b] = c.ranges[i];
        // Stays 0 when no key picture lies at or before the start, so the clip is then expected
        // from the first picture. The 1e-4 s margin absorbs rounding in the times and is far below
        // one picture's 0.04 s.
        size_t from = 0;
        for (size_t f = 0; f < source.frames.size(); ++f)
            if (source.key[f] && source.times[f] <= a + 1e-4)
                from = f;
        // The stop is exclusive: a picture shown exactly at it is left out. With 25 pictures a
        // second and the first at 0, the range 0 to 3 expects pictures 0 to 74.
        for (size_t f = from; f < source.frames.size() && source.times[f] < b - 1e-4; ++f)
            expected.push_back(source.frames[f]);
    }
    QStringList written;
    const WriteResult r = RunJob(job, &written);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_EQ(written, QStringList {job.path});
    const DecodedVideo v = DecodeFrameNumbers(job.path);
    ASSERT_TRUE(v.opened);
    EXPECT_EQ(v.errors, 0);
    EXPECT_EQ(v.frames, expected);  // each clip whole, nothing lost or repeated at the joins
    const ProbedFile probe = Probe(job.path, false);
    ASSERT_TRUE(probe.ok);
    // The fixtures run at 25 pictures a second, so 125 expected pictures should last 5 s. The
    // tolerance is a little under four pictures.
    EXPECT_NEAR(probe.duration, expected.size() / 25.0, 0.15);
}

// Starts such as 5.01 lie just past a whole second, so the cut has to reach back to an earlier key
// picture. The mkv row goes back in source time, 1.01 to 2 and then 0 to 2, which shows that clips
// are joined in the order given.
INSTANTIATE_TEST_SUITE_P(Files, JoinTest,
                         ::testing::Values(JoinCase {"mp4_two", "mp4_h264_2aac.mp4", "mp4", {{0, 3}, {5.01, 7}}},
                                           JoinCase {"mkv_three", "mkv_h264_aac_srt.mkv", "mkv", {{1.01, 2}, {0, 2}, {8.01, 10}}},
                                           JoinCase {"ts_two", "ts_h264_aac.ts", "ts", {{2.01, 4}, {6.01, 9}}},
                                           JoinCase {"avi_three", "avi_mpeg4_mp3.avi", "avi", {{0, 1}, {4.01, 5}, {9.01, 10}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each pair must be turned down with the same error code and without an output file, whichever
// property differs.
TEST(JoinRefusal, MismatchedFilesAreNotJoinedAndLeaveNoOutput)
{
    VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
    QTemporaryDir dir;
    const QString ts = FixturePath("ts_h264_aac.ts");
    const QString wav = FixturePath("audio.wav");
    struct Row {
        const char* what;   // the difference the message names
        QString first, second;
    };
    // The generated variants change the named property and start from the same source as the first
    // file; small.ts copies its sound, for example, so that the sound cannot be the reason for the
    // refusal.
    const std::vector<Row> rows = {
        {"codec", ts, FixturePath("ts_mpeg2_mp2.ts")},
        {"picture size", ts,
         MakeVariant(dir, "small.ts", {"-i", ts, "-vf", "scale=160:120", "-c:v", "libx264", "-g", "25", "-c:a", "copy"})},
        {"sample rate", wav, MakeVariant(dir, "slow.wav", {"-i", wav, "-ar", "22050"})},
        {"channel layout", wav, MakeVariant(dir, "stereo.wav", {"-i", wav, "-ac", "2"})},
        {"streams", FixturePath("mp4_h264_2aac.mp4"), ts},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Empty here means that ffmpeg could not make the variant; without this stop the job would
        // be refused for a missing file instead of the mismatch.
        ASSERT_FALSE(row.second.isEmpty());
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("out.") + QFileInfo(row.first).suffix());
        job.clips = {Clip(row.first, 0, 2), Clip(row.second, 0, 2)};
        const WriteResult r = RunJob(job, nullptr);
        EXPECT_EQ(r.hr, VFW_E_INVALIDMEDIATYPE);
        // For the row labelled streams the wording is not compared; the error code and the absent
        // output decide it.
        EXPECT_TRUE(r.message.contains(QString::fromLatin1(row.what)) || QString::fromLatin1(row.what) == "streams")
            << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(job.path));
    }
}

// ---- Split ----

struct SplitCase {
    const char* name;
    const char* fixture;
    int32_t format;     // 0 duration, 3 bytes, 4 parts
    double value;       // seconds, a fraction of the file size, or a count
    int parts;          // expected number of parts, 0 when it depends on the sizes
    // Allows one repeated picture at each seam; without it no picture may appear twice.
    bool openGop = false;
    int copiedPid = 0;  // a transport stream's video PID whose packets each part copies as they are
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// Checks each part on its own for name, clean decoding and size or length, then strings the
// decoded numbers together in the order of the written list. That order therefore has to be the
// order of the film.
TEST_P(SplitTest, PartsFollowEachOtherOnKeyFrames)
{
    const SplitCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(c.fixture);
    const QString src = FixturePath(c.fixture);
    QTemporaryDir dir;
    OutputJob job;
    job.kind = JobKind::Split;
    job.path = dir.filePath(QStringLiteral("out.") + QFileInfo(src).suffix());
    job.outmask = QStringLiteral("piece_[n:3,n_start=1]");
    job.splitFormat = c.format;
    const int64_t fileSize = QFileInfo(src).size();
    // The row's value is scaled to the unit of its format: 3.0 s becomes 30000000, 0.3 becomes
    // that share of the source's bytes, and a count of parts stays as it is.
    job.splitValue = c.format == QVL_TIME_100NS ? llround(c.value * 1e7)
                   : c.format == QVL_TIME_BYTES ? llround(c.value * fileSize)
                                                : llround(c.value);
    job.clips = {Clip(src, 0, -1)};
    QStringList written;
    const WriteResult r = RunJob(job, &written);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    if (c.parts > 0)
        EXPECT_EQ(written.size(), c.parts);
    else
        EXPECT_GE(written.size(), 2);
    std::vector<int> frames;
    for (int i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i].toStdString());
        EXPECT_EQ(QFileInfo(written[i]).fileName(), QStringLiteral("piece_%1.").arg(i + 1, 3, 10, QChar(u'0')) + QFileInfo(src).suffix());
        const DecodedVideo v = DecodeFrameNumbers(written[i]);
        ASSERT_TRUE(v.opened);
        EXPECT_EQ(v.errors, 0);
        ASSERT_FALSE(v.frames.empty());
        frames.insert(frames.end(), v.frames.begin(), v.frames.end());
        const ProbedFile probe = Probe(written[i], false);
        ASSERT_TRUE(probe.ok);
        // The last part is exempt because it holds whatever remains. With key pictures at whole
        // seconds, a limit of 2.5 s over 10 s cuts at 0, 2, 4, 6 and 8: five parts of 2 s, each
        // within the 1.4 to 2.6 s accepted here.
        if (c.format == QVL_TIME_100NS && i + 1 < written.size()) {
            // Never longer than asked, and short of it by less than a group of pictures.
            EXPECT_LE(probe.duration, c.value + 0.1);
            EXPECT_GE(probe.duration, c.value - 1.1);
        }
        if (c.format == QVL_TIME_BYTES) {
            // Unlike the length check this includes the last part, and no excess is tolerated.
            EXPECT_LE(QFileInfo(written[i]).size(), job.splitValue);
        }
        if (c.copiedPid) {
            EXPECT_TRUE(IsPacketRun(src, written[i], c.copiedPid)) << "the part is the source's packets";
        }
    }
    // Together the parts are the whole film, each picture once; where a group of pictures is
    // open, the key picture after a seam is also shown by the part before it, never more.
    std::vector<int> unique = frames;
    // std::unique drops only neighbours that are equal, so a picture repeated across a seam (99,
    // 100, 100, 101) collapses, while one repeated out of order stays and fails the comparison
    // with 0 to 249.
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    EXPECT_EQ(unique, Range(0, 250));
    // The difference in size is the number of repeats. Four parts have three seams, so an open
    // group of pictures allows at most three.
    EXPECT_LE(frames.size() - unique.size(), c.openGop ? size_t(written.size() - 1) : 0u);
}

INSTANTIATE_TEST_SUITE_P(Rules, SplitTest,
                         ::testing::Values(SplitCase {"mp4_by_duration", "mp4_h264_2aac.mp4", QVL_TIME_100NS, 3.0, 4},
                                           SplitCase {"ts_by_duration_mid_gop", "ts_h264_aac.ts", QVL_TIME_100NS, 2.5, 5, false, 0x100},
                                           SplitCase {"ts_into_parts", "ts_h264_aac_sub_data.ts", QVL_TIME_PARTS, 3, 3, false, 0x100},
                                           SplitCase {"mkv_into_parts", "mkv_h264_aac_srt.mkv", QVL_TIME_PARTS, 3, 3},
                                           SplitCase {"avi_into_parts", "avi_mpeg4_mp3.avi", QVL_TIME_PARTS, 4, 4},
                                           SplitCase {"ts_mpeg2_by_size", "ts_mpeg2_mp2.ts", QVL_TIME_BYTES, 0.3, 0, true, 0x100},
                                           SplitCase {"mpg_into_parts", "mpeg2_program.mpg", QVL_TIME_PARTS, 2, 2, true},
                                           SplitCase {"mp4_by_size", "mp4_h264_2aac.mp4", QVL_TIME_BYTES, 0.45, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplitNames, CounterCarriesOverToTheNextFile)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    QTemporaryDir dir;
    std::atomic<bool> cancel {false};
    // One runner serves both jobs, because prev_increment needs the counter that the job before it
    // left behind. A new runner for each job would lose it.
    CJobRunner runner(cancel);
    QStringList written;
    for (const char* mask : {"cut[n:2,n_start=1]", "cut[n:2,n_start=prev_increment]"}) {
        OutputJob job;
        job.kind = JobKind::Split;
        job.path = dir.filePath(QStringLiteral("x.mp4"));
        job.outdir = dir.path();
        job.outmask = QString::fromLatin1(mask);
        job.splitFormat = QVL_TIME_PARTS;
        job.splitValue = 2;
        job.clips = {Clip(FixturePath("mp4_h264_2aac.mp4"), 0, -1)};
        // The same list goes into both runs and is expected to grow: the first adds 01 and 02, the
        // second goes on with 03 and 04.
        ASSERT_EQ(RunJob(job, &written, &runner).hr, S_OK);
    }
    QStringList names;
    for (const QString& w : written)
        names << QFileInfo(w).fileName();
    EXPECT_EQ(names, (QStringList {"cut01.mp4", "cut02.mp4", "cut03.mp4", "cut04.mp4"}));
}

TEST(SplitPlanning, KeyFramesBoundThePartsAsFarAsTheyAllow)
{
    KeyFrameMap keys;
    // Key frames at 0, 1, 2, 6, 7 s; one byte per 100-ns of media.
    for (int s : {0, 1, 2, 6, 7}) {
        // Bytes and times carry the same numbers, so a limit in bytes can be followed on the same
        // scale as one in time: 25000000 bytes reach as far as 2.5 s.
        keys.times.push_back(s * 10000000LL);
        keys.bytes.push_back(s * 10000000LL);
    }
    keys.duration = keys.totalBytes = 80000000;
    struct Row {
        int32_t format;
        int64_t value;
        std::vector<int64_t> cuts;  // seconds
    };
    // A part runs to the last key frame within its limit, or to the next one if none is within it.
    // For 20000000: from 0 the limit is 2 s, so cut at 2; from 2 nothing lies up to 4 s, so cut at
    // 6; from 6 the limit reaches the end at 8 s.
    const std::vector<Row> rows = {
        {QVL_TIME_100NS, 20000000, {0, 2, 6}},      // the long group from 2 to 6 s makes a longer part
        {QVL_TIME_100NS, 15000000, {0, 1, 2, 6, 7}},
        {QVL_TIME_100NS, 100000000, {0}},           // longer than the film: one part
        {QVL_TIME_BYTES, 25000000, {0, 2, 6}},
        {QVL_TIME_BYTES, 5000000, {0, 1, 2, 6, 7}}, // every group is larger than a part
        {QVL_TIME_PARTS, 3, {0, 2, 6}},             // the key frames nearest 2.67 and 5.33 s
        {QVL_TIME_PARTS, 9, {0, 1, 2, 6, 7}},       // more parts than key frames allow
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.format << " " << row.value);
        std::vector<int64_t> seconds;
        // The division loses nothing as long as cuts fall on key frames, which all lie at whole
        // seconds here.
        for (int64_t t : PlanSplit(keys, row.format, row.value, 1.0).cuts)
            seconds.push_back(t / 10000000);
        EXPECT_EQ(seconds, row.cuts);
    }
}

// ---- Remux ----

// Seeks to a time and reports where the first video key frame after the seek lies (seconds).
double SeekLandsAt(const QString& path, double seconds)
{
    ff::Error err;
    std::atomic<bool> never {false};
    ff::InputPtr ic = ff::OpenInput(path, &never, &err);
    // Every failure returns -1, which lies below the lowest bound the caller accepts (0.99 for a
    // seek to 2 s), so it fails the test there.
    if (!ic)
        return -1;
    const int v = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0)
        return -1;
    const AVStream* st = ic->streams[v];
    const int64_t ts = av_rescale_q(llround(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, st->time_base);
    // The backward flag asks for a key frame at or before the target; without it the seek could
    // land after the time asked for.
    if (av_seek_frame(ic.get(), v, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return -1;
    ff::PacketPtr pkt = ff::MakePacket();
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        // Packets of other streams, pictures that are not key frames and packets without a
        // presentation time are passed over, since none of them can tell where the seek landed.
        if (pkt->stream_index == v && (pkt->flags & AV_PKT_FLAG_KEY) && pkt->pts != AV_NOPTS_VALUE) {
            const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
            return (pkt->pts - start) * av_q2d(st->time_base);
        }
        // av_read_frame fills the same packet again, so its data has to be released before the
        // next read.
        av_packet_unref(pkt.get());
    }
    return -1;
}

class RemuxTest : public ::testing::TestWithParam<const char*> {};

// Compares the copy with its source by container format, video hashes and length, then seeks in
// the copy to show that its index works, which equal hashes alone would not prove.
TEST_P(RemuxTest, WholeFileIntoASeekableCopyOfTheSameContainer)
{
    VANTOREL_REQUIRE_FIXTURE(GetParam());
    const QString src = FixturePath(GetParam());
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QFileInfo(src).completeBaseName() + QStringLiteral(".Remuxed.") + QFileInfo(src).suffix());
    job.streams.first = {1, 1, -2};
    ClipJob whole;
    whole.source = src;
    whole.start = 0;
    whole.stop = kEndOfSource;
    job.clips = {whole};
    const WriteResult r = RunJob(job, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    const ProbedFile in = Probe(src), out = Probe(job.path);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.format, in.format);
    ASSERT_TRUE(out.First("video") && in.First("video"));
    EXPECT_EQ(out.First("video")->hashes, in.First("video")->hashes);
    EXPECT_NEAR(out.duration, in.duration, 0.1);
    for (double t : {2.0, 5.0, 8.0}) {
        SCOPED_TRACE(t);
        const double at = SeekLandsAt(job.path, t);
        // For t = 5 this accepts 3.99 to 5.01 s; the extra hundredth leaves room for timestamps
        // rounded to the container's time base.
        EXPECT_GE(at, t - 1.01);  // the key frame at or before t: at most one group earlier
        EXPECT_LE(at, t + 0.01);
    }
}

// The names go through TestNameOf because GoogleTest takes only letters, digits and underscores in
// a parameter's name, and file names contain dots.
INSTANTIATE_TEST_SUITE_P(Containers, RemuxTest,
                         ::testing::Values("mp4_h264_2aac.mp4", "mkv_h264_aac_srt.mkv", "ts_h264_aac.ts", "avi_mpeg4_mp3.avi",
                                           "flv_h264_aac.flv", "asf_wmv2_wmav2.wmv"),
                         [](const auto& info) { return TestNameOf(info.param); });

} // namespace
