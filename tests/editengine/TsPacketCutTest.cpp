// Transport streams cut into transport streams packet by packet: every PID kept when the
// transport stream information is to be kept, else only the program tables and the chosen
// streams; the packets copied as they are, the counters and clocks right across seams, and the
// demultiplexing path taking over (and saying so) where packets cannot be copied.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <set>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "MediaOracle.h"
#include "components/editengine/EditEngineIds.h"
#include "components/editengine/JobRunner.h"
#include "components/editengine/MediaIndex.h"

using namespace editengine;

namespace {

constexpr int kTs = 188;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a small transport stream checker sees in a file.
struct TsFacts {
    bool aligned = true;              // whole packets, each with its sync byte
    std::map<int, int> packets;       // PID -> number of packets
    std::map<int, int> breaks;        // PID -> continuity counter steps that are not +1
    std::vector<qsizetype> pat;       // packet numbers of the program association tables
    std::vector<qsizetype> restarts;  // packet numbers of those flagged as restarting their clock
};

int PidAt(const QByteArray& b, qsizetype packet)
{
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData()) + packet * kTs;
    return ((p[1] & 0x1F) << 8) | p[2];
}

TsFacts Check(const QByteArray& b)
{
    TsFacts f;
    f.aligned = b.size() % kTs == 0;
    std::map<int, int> last;
    for (qsizetype k = 0; k * kTs + kTs <= b.size(); ++k) {
        const auto* p = reinterpret_cast<const uint8_t*>(b.constData()) + k * kTs;
        if (p[0] != 0x47) {
            f.aligned = false;
            break;
        }
        const int pid = PidAt(b, k);
        ++f.packets[pid];
        if (pid == 0)
            f.pat.push_back(k);
        const bool adaptation = (p[3] & 0x20) && p[4] > 0;
        if (adaptation && (p[5] & 0x80))
            f.restarts.push_back(k);
        if (!(p[3] & 0x10) || pid == 0x1FFF)
            continue;
        const int cc = p[3] & 0x0F;
        if (last.count(pid) && cc != ((last[pid] + 1) & 0x0F))
            ++f.breaks[pid];
        last[pid] = cc;
    }
    return f;
}

struct CutRow {
    const char* name;
    const char* file;
    std::vector<std::pair<double, double>> clips;  // seconds, a negative stop runs to the end
    int32_t audio = -2;                            // stream choice for audio, 0 leaves it out
    enum Keep { TrackFlag, EngineFlag, Default } keep = TrackFlag;  // where the keep-everything flag comes from
};

class TsPacketCutTest : public ::testing::TestWithParam<CutRow> {};

TEST_P(TsPacketCutTest, CopiesThePacketsOfTheKeptPids)
{
    const CutRow& row = GetParam();
    const QString name = QString::fromLatin1(row.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString source = FixturePath(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.ts"));
    if (row.keep == CutRow::TrackFlag)
        job.trackFlags = EEF_KeepMpegTSInfo;
    job.streams.first[KindAudio] = row.audio;
    for (const auto& [a, b] : row.clips)
        job.clips.push_back(ClipJob {source, llround(a * 1e7), b < 0 ? kEndOfSource : llround(b * 1e7), 0});
    std::atomic<bool> cancel {false};
    QStringList written;
    double lastProgress = -1;
    CJobRunner runner(cancel);
    if (row.keep == CutRow::EngineFlag)
        runner.SetEngineFlags(EEF_KeepMpegTSInfo);
    const WriteResult r = runner.Run(job, [&](double out, double, const QString&, int) {
        EXPECT_GE(out, lastProgress - 1e-9);
        lastProgress = out;
    }, &written);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
    EXPECT_EQ(written, QStringList {job.path});

    const QByteArray in = ReadAll(source), out = ReadAll(job.path);
    const TsFacts src = Check(in), cut = Check(out);
    ASSERT_TRUE(cut.aligned);
    EXPECT_TRUE(cut.breaks.empty()) << "continuity counters step by one on every PID, also across seams";
    ASSERT_FALSE(cut.pat.empty());
    EXPECT_EQ(cut.pat.front(), 0) << "the tables open the output";
    EXPECT_EQ(PidAt(out, 1), 0x1000);
    ASSERT_EQ(cut.restarts.size(), row.clips.size() - 1) << "the clock restarts once at each seam";
    for (qsizetype k : cut.restarts)
        EXPECT_TRUE(std::any_of(cut.pat.begin(), cut.pat.end(), [k](qsizetype t) { return t < k && t + 8 > k; }))
            << "the tables open the seam at packet " << k;

    // Every PID of the source is there but the left-out audio's, also those no demuxer knows;
    // without the flag only the tables and the chosen streams of the program (the SI tables stay
    // behind).
    const bool all = row.keep != CutRow::Default;
    const ProbedFile probedSrc = Probe(source, false), probedCut = Probe(job.path, true);
    ASSERT_TRUE(probedCut.ok);
    const std::set<int> program {0, 0x1000, 0x100, 0x101, 0x102, 0x103};
    std::set<int> expected;
    for (const auto& [pid, n] : src.packets)
        if (!(row.audio == 0 && pid == 0x101) && (all || program.count(pid)))
            expected.insert(pid);
    std::set<int> got;
    for (const auto& [pid, n] : cut.packets)
        got.insert(pid);
    if (row.clips.front().first > 0.5)
        expected.erase(0x102);  // the subtitle page is shown once, at the start
    EXPECT_EQ(got, expected);
    QStringList srcTypes, cutTypes;
    for (const ProbedStream& s : probedSrc.streams)
        if (!(row.audio == 0 && s.type == QLatin1String("audio")))
            srcTypes << s.type + u' ' + s.codec;
    for (const ProbedStream& s : probedCut.streams) {
        cutTypes << s.type + u' ' + s.codec;
        EXPECT_TRUE(s.dtsRising) << s.codec.toStdString() << " times rise across the seams";
    }
    EXPECT_EQ(cutTypes, srcTypes);
    // The sound starts with the key picture, within an audio frame (at most 1152 samples at
    // 48 kHz here), not with what was multiplexed beside it earlier nor a unit later.
    const ProbedStream* video = probedCut.First(QStringLiteral("video"));
    const ProbedStream* audio = probedCut.First(QStringLiteral("audio"));
    ASSERT_NE(video, nullptr);
    if (audio) {
        EXPECT_NEAR(audio->start, video->start, 0.024);
    }
    double kept = 0;
    for (const auto& [a, b] : row.clips)
        kept += (b < 0 ? 10.0 : b) - std::floor(a + 1e-4);
    if (row.clips.size() == 1) {
        EXPECT_NEAR(video->duration, kept, 0.15) << "from the key picture to the stop, give or take the reorder delay";
    }

    // The middle of the first clip is the source's packets, byte for byte (the tables aside,
    // which are numbered afresh).
    auto streamPackets = [&expected](const QByteArray& b, qsizetype end) {
        std::vector<QByteArray> v;
        for (qsizetype k = 0; k < end && (k + 1) * kTs <= b.size(); ++k)
            if (PidAt(b, k) != 0 && PidAt(b, k) != 0x1000 && expected.count(PidAt(b, k)))
                v.push_back(b.mid(k * kTs, kTs));
        return v;
    };
    const std::vector<QByteArray> srcPackets = streamPackets(in, in.size() / kTs);
    const std::vector<QByteArray> cutPackets = streamPackets(out, cut.restarts.empty() ? out.size() / kTs : cut.restarts.front());
    ASSERT_GT(cutPackets.size(), 60u);
    const size_t mid = cutPackets.size() / 2;
    const auto at = std::find(srcPackets.begin(), srcPackets.end(), cutPackets[mid]);
    ASSERT_NE(at, srcPackets.end());
    ASSERT_LE(size_t(at - srcPackets.begin()) + 40, srcPackets.size());
    for (size_t k = 0; k < 40; ++k)
        EXPECT_EQ(at[long(k)], cutPackets[mid + k]) << "packet " << k << " after the middle";

    // Pictures from the key picture at or before each start to the last one before each stop.
    const DecodedVideo srcFrames = DecodeFrameNumbers(source);
    const DecodedVideo frames = DecodeFrameNumbers(job.path);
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
    // A clip may end on a picture or two after its stop, as key-frame cuts do.
    std::vector<int> head(frames.frames.begin(), frames.frames.begin() + long(std::min(frames.frames.size(), want.size())));
    if (row.clips.size() == 1) {
        EXPECT_EQ(head, want);
    }
    EXPECT_LE(frames.frames.size(), want.size() + 3 * row.clips.size());
    for (int n : want)
        EXPECT_NE(std::find(frames.frames.begin(), frames.frames.end(), n), frames.frames.end()) << "picture " << n;
    for (size_t i = 1; i < frames.times.size(); ++i)
        EXPECT_GT(frames.times[i], frames.times[i - 1]) << "pictures are shown one after the other";
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, TsPacketCutTest,
    ::testing::Values(CutRow {"H264MidGop", "ts_h264_aac.ts", {{2.48, 5.2}}},
                      CutRow {"Mpeg2MidGop", "ts_mpeg2_mp2.ts", {{3.1, 6.5}}},
                      CutRow {"FromTheStart", "ts_h264_aac_sub_data.ts", {{0.0, 3.0}}},
                      CutRow {"ToTheEnd", "ts_h264_aac_sub_data.ts", {{6.3, -1}}},
                      CutRow {"AudioLeftOut", "ts_h264_aac_sub_data.ts", {{1.5, 8.0}}, 0},
                      CutRow {"ThreeClipsH264", "ts_h264_aac_sub_data.ts", {{1.2, 2.6}, {6.0, 7.5}, {3.0, 4.0}}},
                      CutRow {"TwoClipsMpeg2", "ts_mpeg2_mp2.ts", {{0.5, 2.0}, {5.0, 9.0}}},
                      // AC-3 frames straddle the sound's units: the rebuilt edges lead into them.
                      CutRow {"TwoClipsAc3", "ts_h264_sweep_ac3.ts", {{1.3, 2.6}, {3.2, 4.7}}},
                      CutRow {"TwoClipsDts", "ts_h264_sweep_dts.ts", {{1.3, 2.6}, {3.2, 4.7}}},
                      CutRow {"DtsMidGop", "ts_h264_sweep_dts.ts", {{2.48, 4.2}}},
                      CutRow {"FlagOfTheEngine", "ts_h264_aac.ts", {{4.1, 7.9}}, -2, CutRow::EngineFlag},
                      CutRow {"DefaultMidGop", "ts_h264_aac_sub_data.ts", {{2.48, 5.2}}, -2, CutRow::Default},
                      CutRow {"DefaultAudioLeftOut", "ts_h264_aac_sub_data.ts", {{1.5, 8.0}}, 0, CutRow::Default},
                      CutRow {"DefaultThreeClips", "ts_h264_aac_sub_data.ts", {{1.2, 2.6}, {6.0, 7.5}, {3.0, 4.0}}, -2, CutRow::Default},
                      CutRow {"DefaultToTheEndMpeg2", "ts_mpeg2_mp2.ts", {{6.3, -1}}, -2, CutRow::Default}),
    [](const ::testing::TestParamInfo<CutRow>& info) { return std::string(info.param.name); });

// A current index file beside the source names the key frames; the cut is the one made without it.
TEST(TsPacketIndexTest, IndexBesideTheSourceGivesTheSameCut)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_mpeg2_mp2.ts"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("film.ts"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("ts_mpeg2_mp2.ts")), source));
    std::atomic<bool> cancel {false};
    auto cut = [&](const QString& name) {
        OutputJob job;
        job.path = dir.filePath(name);
        job.trackFlags = EEF_KeepMpegTSInfo;
        job.clips = {ClipJob {source, 31000000, 65000000, 0}, ClipJob {source, 5000000, 20000000, 0}};
        const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
        EXPECT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
        return ReadAll(job.path);
    };
    const QByteArray plain = cut(QStringLiteral("plain.ts"));
    QString why;
    ASSERT_EQ(WriteMediaIndex(source, source + QStringLiteral(".mlmix"), IndexKind::Mpeg, cancel, nullptr, &why), S_OK)
        << why.toStdString();
    ASSERT_TRUE(IsIndexOfMedia(source + QStringLiteral(".mlmix"), source));
    const QByteArray indexed = cut(QStringLiteral("indexed.ts"));
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_TRUE(plain == indexed);
}

// Where packets cannot be copied the demultiplexer cuts, and the output says why.
struct FallbackRow {
    const char* name;
    const char* out;       // output file name
    int outType;
    bool damage;           // a packet in the middle loses its sync byte
    int32_t accuracy;
    const char* reason;    // in the warning
};

class TsPacketFallbackTest : public ::testing::TestWithParam<FallbackRow> {};

TEST_P(TsPacketFallbackTest, RemultiplexesAndSaysSo)
{
    const FallbackRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac.ts"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString source = FixturePath(QStringLiteral("ts_h264_aac.ts"));
    if (row.damage) {
        QByteArray bytes = ReadAll(source);
        bytes[(bytes.size() / kTs / 2) * kTs] = 0x00;
        source = dir.filePath(QStringLiteral("damaged.ts"));
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    OutputJob job;
    job.path = dir.filePath(QString::fromLatin1(row.out));
    job.trackFlags = EEF_KeepMpegTSInfo;
    job.accuracy = row.accuracy;
    job.outType = row.outType;
    job.clips.push_back(ClipJob {source, 10000000, 80000000, 0});
    std::atomic<bool> cancel {false};
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(r.warning.contains(QLatin1String("transport stream information is not kept"))) << r.warning.toStdString();
    EXPECT_TRUE(r.warning.contains(QLatin1String(row.reason))) << r.warning.toStdString();
    const DecodedVideo frames = DecodeFrameNumbers(job.path);
    ASSERT_TRUE(frames.opened);
    EXPECT_FALSE(frames.frames.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, TsPacketFallbackTest,
    ::testing::Values(FallbackRow {"DamagedPacket", "cut.ts", 0, true, 0, "is damaged"},
                      FallbackRow {"OtherContainer", "cut.mkv", 11, false, 0, "no transport stream"},
                      FallbackRow {"FrameAccurate", "cut.ts", 0, false, 1, "frame-accurate"}),
    [](const ::testing::TestParamInfo<FallbackRow>& info) { return std::string(info.param.name); });

// A constant-rate copy of the two-program fixture: null packets, SI tables and a second program
// beside the first.
QString MakeTwoProgramsCbr(const QTemporaryDir& dir)
{
    const QString out = dir.filePath(QStringLiteral("cbr.ts"));
    CToolProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", FixturePath(QStringLiteral("ts_two_programs.ts")), "-map", "0",
                                       "-c", "copy", "-muxrate", "4M", "-program", "program_num=1:st=0:st=1", "-program",
                                       "program_num=2:st=2:st=3", "-f", "mpegts", out});
    p.waitForFinished(60000);
    return p.exitCode() == 0 && QFile::exists(out) ? out : QString();
}

int ProgramCount(const QString& path)
{
    CToolProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "program=program_id", "-of", "csv=p=0", path});
    p.waitForFinished(60000);
    return int(QString::fromLatin1(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size());
}

// The flag decides what travels beside the chosen program: with it every PID, without it only
// the association table (listing that program alone), its map and its streams.
struct KeepRow {
    const char* name;
    bool flag;
    int32_t video, audio;
    std::set<int> pids;  // in the output
    int programs;
    int streams;
};

class TsKeepTest : public ::testing::TestWithParam<KeepRow> {};

TEST_P(TsKeepTest, KeepsWhatTheFlagAsks)
{
    const KeepRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_two_programs.ts"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = MakeTwoProgramsCbr(dir);
    ASSERT_FALSE(source.isEmpty());
    ASSERT_EQ(ProgramCount(source), 2);
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.ts"));
    job.trackFlags = row.flag ? uint32_t(EEF_KeepMpegTSInfo) : 0u;
    job.streams.first[KindVideo] = row.video;
    job.streams.first[KindAudio] = row.audio;
    job.clips.push_back(ClipJob {source, 21000000, 72000000, 0});
    std::atomic<bool> cancel {false};
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
    const TsFacts cut = Check(ReadAll(job.path));
    ASSERT_TRUE(cut.aligned);
    EXPECT_TRUE(cut.breaks.empty());
    std::set<int> got;
    for (const auto& [pid, n] : cut.packets)
        got.insert(pid);
    EXPECT_EQ(got, row.pids);
    EXPECT_EQ(ProgramCount(job.path), row.programs);
    const ProbedFile probed = Probe(job.path, false);
    ASSERT_TRUE(probed.ok);
    EXPECT_EQ(int(probed.streams.size()), row.streams);
    const DecodedVideo frames = DecodeFrameNumbers(job.path);
    ASSERT_TRUE(frames.opened);
    EXPECT_EQ(frames.errors, 0);
    ASSERT_FALSE(frames.frames.empty());
    EXPECT_EQ(frames.frames.front(), 50) << "the cut starts on the key picture at 2 s";
}

INSTANTIATE_TEST_SUITE_P(
    Flag, TsKeepTest,
    ::testing::Values(KeepRow {"WithTheFlagEveryPid", true, -2, -2, {0, 0x11, 0x1000, 0x1001, 0x100, 0x101, 0x102, 0x103, 0x1FFF}, 2, 4},
                      KeepRow {"WithoutTheFlagOneProgram", false, 1, 1, {0, 0x1000, 0x100, 0x101}, 1, 2},
                      KeepRow {"WithoutTheFlagBothPrograms", false, -2, -2, {0, 0x1000, 0x1001, 0x100, 0x101, 0x102, 0x103}, 2, 4}),
    [](const ::testing::TestParamInfo<KeepRow>& info) { return std::string(info.param.name); });

// A source on another file system than the output's (one the kernel cannot copy from) gives the
// same cut; a stop during the copy leaves no output.
TEST(TsPacketKernelCopyTest, OtherFileSystemGivesTheSameCutAndStopLeavesNothing)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac_sub_data.ts"));
    QTemporaryDir here;
    ASSERT_TRUE(here.isValid());
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no /dev/shm";
    QTemporaryDir shm(QStringLiteral("/dev/shm/vantorel-ts-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    const QString near = here.filePath(QStringLiteral("film.ts")), far = shm.filePath(QStringLiteral("film.ts"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("ts_h264_aac_sub_data.ts")), near));
    ASSERT_TRUE(QFile::copy(near, far));
    {
        // The premise: the kernel does not copy from there to here.
        const int in = ::open(QFile::encodeName(far).constData(), O_RDONLY);
        const int out = ::open(QFile::encodeName(here.filePath(QStringLiteral("probe"))).constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_TRUE(in >= 0 && out >= 0);
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 4096, 0);
        const int err = errno;
        ::close(in);
        ::close(out);
        if (n >= 0)
            GTEST_SKIP() << "this kernel copies between /dev/shm and " << here.path().toStdString();
        ASSERT_EQ(err, EXDEV);
    }
    std::atomic<bool> cancel {false};
    auto cut = [&](const QString& source, const QString& name, bool stop) {
        OutputJob job;
        job.path = here.filePath(name);
        job.clips.push_back(ClipJob {source, 15000000, 85000000, 0});
        cancel = false;
        CJobRunner runner(cancel);
        const WriteResult r = runner.Run(job, [&](double, double, const QString&, int) {
            if (stop)
                cancel = true;
        }, nullptr);
        EXPECT_EQ(r.hr, stop ? E_ABORT : S_OK) << r.message.toStdString();
        EXPECT_EQ(QFile::exists(job.path), !stop);
        return ReadAll(job.path);
    };
    const QByteArray copied = cut(near, QStringLiteral("near.ts"), false), passed = cut(far, QStringLiteral("far.ts"), false);
    ASSERT_GT(copied.size(), 100 * kTs);
    EXPECT_TRUE(copied == passed);
    cut(near, QStringLiteral("near-stopped.ts"), true);
    cut(far, QStringLiteral("far-stopped.ts"), true);
}

// Cuts the given seconds of one source into path, as the save would with those track flags.
WriteResult CutSeconds(const QString& source, const QString& path, uint32_t flags, const std::vector<std::pair<double, double>>& clips)
{
    OutputJob job;
    job.path = path;
    job.trackFlags = flags;
    for (const auto& [a, b] : clips)
        job.clips.push_back(ClipJob {source, llround(a * 1e7), llround(b * 1e7), 0});
    std::atomic<bool> cancel {false};
    return CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
}

// 192-byte packets keep their arrival time codes in front: copied as they are in the first clip,
// moved with the clocks after a seam so that they keep rising without a leap, and the tables that open the
// output and each seam get the time code of the packet they stand before.
struct StampedRow {
    const char* name;
    std::vector<std::pair<double, double>> clips;
};

class TsStampedCutTest : public ::testing::TestWithParam<StampedRow> {};

TEST_P(TsStampedCutTest, KeepsTheTimeCodesRising)
{
    const StampedRow& row = GetParam();
    const QString name = QStringLiteral("ts_h264_aac.m2ts");
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString source = FixturePath(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cutPath = dir.filePath(QStringLiteral("cut.m2ts"));
    // where packets could not be copied the output would say so
    const WriteResult r = CutSeconds(source, cutPath, EEF_KeepMpegTSInfo, row.clips);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();

    const QByteArray in = ReadAll(source), out = ReadAll(cutPath);
    ASSERT_EQ(out.size() % 192, 0);
    QByteArray packets;
    std::vector<uint32_t> stamps;
    for (qsizetype at = 0; at + 192 <= out.size(); at += 192) {
        const auto* r4 = reinterpret_cast<const uint8_t*>(out.constData()) + at;
        stamps.push_back(((uint32_t(r4[0]) << 24) | (r4[1] << 16) | (r4[2] << 8) | r4[3]) & 0x3FFFFFFFu);
        packets += out.mid(at + 4, kTs);
    }
    const TsFacts facts = Check(packets);
    ASSERT_TRUE(facts.aligned) << "a sync byte after each time code";
    EXPECT_TRUE(facts.breaks.empty());
    EXPECT_EQ(facts.restarts.size(), row.clips.size() - 1);
    // 27 MHz, modulo 2^30: going back shows as a step of years.
    for (size_t i = 1; i < stamps.size(); ++i)
        EXPECT_LT((stamps[i] - stamps[i - 1]) & 0x3FFFFFFFu, 27000000u) << "the time code of record " << i << " goes back or leaps";

    // The first clip's middle is the source's records, time codes and all.
    const qsizetype end = facts.restarts.empty() ? out.size() / 192 : facts.restarts.front();
    const qsizetype mid = end / 2;
    const QByteArray record = out.mid(mid * 192, 192 * 20);
    const qsizetype at = in.indexOf(record);
    ASSERT_GE(at, 0);
    EXPECT_EQ(at % 192, 0);

    const DecodedVideo frames = DecodeFrameNumbers(cutPath);
    ASSERT_TRUE(frames.opened);
    EXPECT_EQ(frames.errors, 0);
    ASSERT_FALSE(frames.frames.empty());
    EXPECT_EQ(frames.frames.front(), int(row.clips.front().first) * 25) << "the cut starts on the key picture before it";
    for (const auto& [a, b] : row.clips)
        EXPECT_NE(std::find(frames.frames.begin(), frames.frames.end(), int(b * 25) - 1), frames.frames.end()) << "picture before " << b << " s";
    for (size_t i = 1; i < frames.times.size(); ++i)
        EXPECT_GT(frames.times[i], frames.times[i - 1]);
}

INSTANTIATE_TEST_SUITE_P(
    Stamped, TsStampedCutTest,
    ::testing::Values(StampedRow {"OneClip", {{2.48, 7.2}}}, StampedRow {"TwoClips", {{1.2, 3.0}, {6.0, 8.5}}},
                      StampedRow {"ThreeClipsBackwards", {{6.5, 8.0}, {2.0, 3.5}, {4.1, 5.0}}}),
    [](const ::testing::TestParamInfo<StampedRow>& info) { return std::string(info.param.name); });

// Two programs whose key pictures lie at different times: each program's pictures start at its
// own key picture at or before the start and run to its stop, decodable from the first.
QString VideoOf(const QString& path, int n, const QString& out)
{
    CToolProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", path, "-map", QStringLiteral("0:v:%1").arg(n), "-c", "copy", "-f", "mpegts", out});
    p.waitForFinished(60000);
    return p.exitCode() == 0 && QFile::exists(out) ? out : QString();
}

struct ProgramsRow {
    const char* name;
    bool flag;
    std::vector<std::pair<double, double>> clips;
};

class TsProgramsTest : public ::testing::TestWithParam<ProgramsRow> {};

TEST_P(TsProgramsTest, EachProgramStartsOnItsOwnKeyPicture)
{
    const ProgramsRow& row = GetParam();
    const QString name = QStringLiteral("ts_two_programs_gops.ts");
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString source = FixturePath(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cutPath = dir.filePath(QStringLiteral("cut.ts"));
    const WriteResult r = CutSeconds(source, cutPath, row.flag ? uint32_t(EEF_KeepMpegTSInfo) : 0u, row.clips);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
    const TsFacts facts = Check(ReadAll(cutPath));
    ASSERT_TRUE(facts.aligned);
    EXPECT_TRUE(facts.breaks.empty());
    EXPECT_EQ(ProgramCount(cutPath), 2);

    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n == 0 ? "first program" : "second program");
        const QString srcVideo = VideoOf(source, n, dir.filePath(QStringLiteral("src%1.ts").arg(n)));
        const QString cutVideo = VideoOf(cutPath, n, dir.filePath(QStringLiteral("cut%1.ts").arg(n)));
        ASSERT_FALSE(srcVideo.isEmpty() || cutVideo.isEmpty());
        const DecodedVideo src = DecodeFrameNumbers(srcVideo), cut = DecodeFrameNumbers(cutVideo);
        ASSERT_TRUE(src.opened && cut.opened);
        EXPECT_EQ(cut.errors, 0);
        std::vector<int> want;
        for (const auto& [a, b] : row.clips) {
            size_t key = 0, last = 0;
            for (size_t i = 0; i < src.frames.size(); ++i) {
                if (src.key[i] && src.times[i] <= a + 1e-4)
                    key = i;
                if (src.times[i] < b - 1e-4)
                    last = i;
            }
            for (size_t i = key; i <= last; ++i)
                want.push_back(src.frames[i]);
        }
        ASSERT_FALSE(cut.frames.empty());
        EXPECT_EQ(cut.frames.front(), want.front()) << "the program starts on its own key picture";
        for (int f : want)
            EXPECT_NE(std::find(cut.frames.begin(), cut.frames.end(), f), cut.frames.end()) << "picture " << f;
        EXPECT_LE(cut.frames.size(), want.size() + 3 * row.clips.size());
        for (size_t i = 1; i < cut.times.size(); ++i)
            EXPECT_GT(cut.times[i], cut.times[i - 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, TsProgramsTest,
    ::testing::Values(ProgramsRow {"WithoutTheFlag", false, {{4.5, 7.0}}}, ProgramsRow {"WithTheFlag", true, {{4.5, 7.0}}},
                      ProgramsRow {"TwoClips", false, {{4.5, 6.0}, {1.9, 3.0}}}),
    [](const ::testing::TestParamInfo<ProgramsRow>& info) { return std::string(info.param.name); });

// Clips that reach the file's ends: from its first picture, to its last packet or past it, also
// when the file ends in a torn packet. The output ends with the source's last whole packet, as it
// is, and holds every picture from the first key picture on.
struct FileEdgeRow {
    const char* name;
    const char* file;
    const char* out;
    double start, stop;  // seconds, a negative stop runs to the end
    int tornBytes;       // appended to the source: part of a packet
};

class TsFileEdgeTest : public ::testing::TestWithParam<FileEdgeRow> {};

TEST_P(TsFileEdgeTest, EndsWithTheLastWholePacket)
{
    const FileEdgeRow& row = GetParam();
    const QString name = QString::fromLatin1(row.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("film.") + QFileInfo(name).suffix());
    QByteArray bytes = ReadAll(FixturePath(name));
    const int stride = name.endsWith(QLatin1String(".m2ts")) ? 192 : kTs;
    ASSERT_EQ(bytes.size() % stride, 0);
    const QByteArray lastRecord = bytes.right(stride);
    bytes.append(QByteArray(row.tornBytes, char(0x47)));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    OutputJob job;
    job.path = dir.filePath(QString::fromLatin1(row.out));
    job.trackFlags = EEF_KeepMpegTSInfo;
    job.clips.push_back(ClipJob {source, llround(row.start * 1e7), row.stop < 0 ? kEndOfSource : llround(row.stop * 1e7), 0});
    std::atomic<bool> cancel {false};
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(r.warning.isEmpty()) << "packets were copied: " << r.warning.toStdString();
    const QByteArray out = ReadAll(job.path);
    ASSERT_EQ(out.size() % stride, 0);
    ASSERT_GE(out.size(), 3 * stride);
    EXPECT_TRUE(out.right(stride) == lastRecord) << "the last whole packet, time code and counter as they were";

    const DecodedVideo src = DecodeFrameNumbers(FixturePath(name)), cut = DecodeFrameNumbers(job.path);
    ASSERT_TRUE(src.opened && cut.opened);
    ASSERT_FALSE(src.frames.empty() || cut.frames.empty());
    EXPECT_EQ(cut.errors, 0);
    size_t key = 0;
    for (size_t i = 0; i < src.frames.size(); ++i)
        if (src.key[i] && src.times[i] <= row.start + 1e-4)
            key = i;
    const std::vector<int> want(src.frames.begin() + long(key), src.frames.end());
    EXPECT_EQ(cut.frames, want);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, TsFileEdgeTest,
    ::testing::Values(FileEdgeRow {"WholeFileTornTail", "ts_h264_aac_sub_data.ts", "cut.ts", 0.0, -1, 100},
                      FileEdgeRow {"StopPastTheEnd", "ts_mpeg2_mp2.ts", "cut.ts", 3.1, 30.0, 0},
                      FileEdgeRow {"TimeCodedWholeFileTornTail", "ts_h264_aac.m2ts", "cut.m2ts", 0.0, -1, 150},
                      FileEdgeRow {"TimeCodedStopPastTheEnd", "ts_h264_aac.m2ts", "cut.m2ts", 4.2, 40.0, 0}),
    [](const ::testing::TestParamInfo<FileEdgeRow>& info) { return std::string(info.param.name); });

} // namespace
