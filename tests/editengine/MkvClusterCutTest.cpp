// Matroska and WebM cut by cluster copy against the re-multiplexing path on every such fixture:
// the same decoded pictures and sound from the same first output times; the output decodes
// cleanly; the files and jobs the copy cannot take go back to the re-multiplexing path with the
// reason.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "ToolProcess.h"
#include "components/editengine/MkvClusterCutter.h"
#include "components/editengine/StreamCopyWriter.h"

using namespace editengine;

namespace {

struct Frame {
    int64_t pts;  // in the stream's time base as ffmpeg's frame hashes give it
    QString hash;
};
using Frames = std::map<int, std::vector<Frame>>;  // per output stream of pictures and sound

// On one thread, as DecodedFrameHashes, which also says how complaints is filled.
Frames DecodedFrames(const QString& path, QString* complaints = nullptr)
{
    CToolProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-threads"), QStringLiteral("1"),
                                       QStringLiteral("-i"), path,
                                       QStringLiteral("-map"), QStringLiteral("0:v?"), QStringLiteral("-map"), QStringLiteral("0:a?"),
                                       QStringLiteral("-f"), QStringLiteral("framehash"), QStringLiteral("-hash"), QStringLiteral("murmur3"), QStringLiteral("-")});
    Frames frames;
    if (!p.waitForFinished(120000)) {
        if (complaints)
            *complaints = QStringLiteral("ffmpeg did not finish");
        return frames;
    }
    if (complaints)
        *complaints = QString::fromUtf8(p.readAllStandardError()).trimmed();
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(',');
        if (line.startsWith('#') || f.size() < 6)
            continue;
        frames[f[0].trimmed().toInt()].push_back(Frame {f[2].trimmed().toLongLong(), QString::fromLatin1(f[5].trimmed())});
    }
    return frames;
}

struct MkvRow {
    const char* file;
    // Today's path moves Opus sound earlier by its codec delay (in the sound's time base); the
    // copy keeps it where the source has it.
    int soundShift = 0;
    bool longRuns = false;  // clusters of hundreds of kilobytes
};

class MkvClusterCutTest : public ::testing::TestWithParam<MkvRow> {};

TEST_P(MkvClusterCutTest, KeepsWhatTheRemultiplexingPathKeeps)
{
    const MkvRow row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(row.file);
    const QString source = FixturePath(row.file);
    // Files written live state no length: their last picture tells it. The length runs on the
    // media clock, from the file's first time.
    const ProbedFile probed = Probe(source, false);
    double length = probed.duration - probed.start;
    if (length <= 0)
        for (const QJsonValue& v : ProbeJson(source, {QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time")})
                                       .value(QStringLiteral("packets")).toArray())
            length = std::max(length, v[QStringLiteral("pts_time")].toString().toDouble());
    ASSERT_GT(length, 0);
    QTemporaryDir dir;
    const QString ext = QFileInfo(source).suffix();
    // From the start, the middle, and on to the end of the file.
    const std::pair<double, double> cuts[] = {{0, length * 0.4}, {length * 0.3, length * 0.7}, {length * 0.6, -1}};
    for (const auto& [from, to] : cuts) {
        SCOPED_TRACE(QStringLiteral("%1 .. %2 s").arg(from).arg(to).toStdString());
        OutputJob job;
        ClipJob clip;
        clip.source = source;
        clip.start = llround(from * 1e7);
        clip.stop = to < 0 ? kEndOfSource : llround(to * 1e7);
        job.clips = {clip};
        std::atomic<bool> cancel {false};
        job.path = dir.filePath(QStringLiteral("old.") + ext);
        const WriteResult old = CStreamCopyWriter(cancel).Write(job, {});
        ASSERT_EQ(old.hr, S_OK) << qPrintable(old.message);
        job.path = dir.filePath(QStringLiteral("new.") + ext);
        const WriteResult copied = CutMkvClusters(job, cancel, {});
        ASSERT_EQ(copied.hr, S_OK) << qPrintable(copied.message);

        QString complaints;
        const Frames before = DecodedFrames(dir.filePath(QStringLiteral("old.") + ext)), after = DecodedFrames(job.path, &complaints);
        EXPECT_EQ(complaints, QString());
        ASSERT_EQ(before.size(), after.size());
        ASSERT_FALSE(after.empty());
        for (const auto& [stream, frames] : before) {
            SCOPED_TRACE(stream);
            const std::vector<Frame>& now = after.at(stream);
            ASSERT_EQ(now.size(), frames.size());
            for (size_t i = 0; i < frames.size(); ++i)
                ASSERT_EQ(now[i].hash, frames[i].hash) << "frame " << i;
            const int64_t shift = stream == 0 ? 0 : row.soundShift;
            EXPECT_NEAR(double(now.front().pts), double(frames.front().pts + shift), stream == 0 ? 1 : 96) << "first output time";
        }
        // Long runs keep their place within a memory page, which the kernel copies fastest;
        // the clusters after the first keep it by the length of their heads.
        if (row.longRuns) {
            const int64_t size = QFileInfo(job.path).size();
            for (const double share : {0.5, 0.9}) {
                if (const auto phases = PagePhases(source, job.path, int64_t(double(size) * share)))
                    EXPECT_EQ(phases->first, phases->second) << "at " << share << " of the output";
                else
                    ADD_FAILURE() << "the output at " << share << " of it is not found in the source";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMatroskaFixture, MkvClusterCutTest,
                         ::testing::Values(MkvRow {"mkv_h264_aac.mkv"}, MkvRow {"mkv_h264_aac_small.mkv"}, MkvRow {"mkv_h264_aac_long.mkv", 0, true},
                                           MkvRow {"mkv_h264_aac_late.mkv"}, MkvRow {"mkv_h264_aac_sound_first.mkv"},
                                           MkvRow {"mkv_h264_aac_srt.mkv"}, MkvRow {"mkv_h264_2aac_srt.mkv"},
                                           MkvRow {"mkv_h264_aac_lang.mkv"}, MkvRow {"mkv_h264_aac_flac.mkv"},
                                           MkvRow {"mkv_h264_aac_chapters_font.mkv"}, MkvRow {"mkv_h264_aac_damaged.mkv"},
                                           MkvRow {"mkv_h264_ac3.mkv"}, MkvRow {"mkv_h264_dts.mkv"}, MkvRow {"mkv_h264_ass.mkv"},
                                           MkvRow {"mkv_h264_ass_styled.mkv"}, MkvRow {"mkv_h264_ntsc.mkv"},
                                           MkvRow {"mkv_h264_sweep.mkv"}, MkvRow {"mkv_hevc_open_gop.mkv"}, MkvRow {"mkv_hevc_aac.mkv"},
                                           MkvRow {"webm_vp8_vorbis.webm"}, MkvRow {"webm_vp9_opus.webm", 336},
                                           MkvRow {"webm_vp8_alpha.webm"}, MkvRow {"webm_vp9_alpha.webm"}, MkvRow {"webm_live.webm"},
                                           MkvRow {"webm_piped.webm"}, MkvRow {"webm_infinite.webm"}),
                         [](const auto& info) { return TestNameOf(info.param.file); });

// The time origin and frame lengths taken from the file's structure instead of the demuxer's
// probe: on every Matroska and WebM fixture the same output, byte for byte, as with the probe,
// or the same refusal. Besides the ranges above, edges half a millisecond either side of where
// the cut moves to another key picture at the start (a millisecond before one) and at the stop
// (on one), so that an origin off by a millisecond either way shows.
TEST(MkvClusterCutProbeTest, StructureGivesWhatTheProbeGives)
{
    QStringList files = QDir(FixtureDir()).entryList({QStringLiteral("*.mkv"), QStringLiteral("*.webm")}, QDir::Files, QDir::Name);
    for (const char* own : {"mkv_h264_aac_late.mkv", "mkv_h264_aac_sound_first.mkv"})
        EXPECT_TRUE(files.contains(QLatin1String(own))) << own << " is missing: run scripts/gen-fixtures.sh";
    ASSERT_GE(files.size(), 20);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString source = FixturePath(file);
        const ProbedFile probed = Probe(source, false);
        const double length = probed.duration > 0 ? probed.duration - probed.start : 10;
        // The second and third key pictures of the first picture stream, on the media clock.
        double key = length * 0.4, later = length * 0.8;
        const QJsonArray packets = ProbeJson(source, {QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                                      QStringLiteral("packet=pts_time,flags")})
                                       .value(QStringLiteral("packets")).toArray();
        int keys = 0;
        for (const QJsonValue& p : packets)
            if (p[QStringLiteral("flags")].toString().startsWith(u'K') && ++keys >= 2) {
                (keys == 2 ? key : later) = p[QStringLiteral("pts_time")].toString().toDouble() - probed.start;
                if (keys == 3)
                    break;
            }
        const std::pair<double, double> cuts[] = {{0, length * 0.4},           {length * 0.3, length * 0.7},
                                                  {length * 0.6, -1},          {key - 0.0015, later + 0.0005},
                                                  {key - 0.0005, later + 0.0015}, {key - 0.0005, -1}};
        QTemporaryDir dir;
        for (const auto& [from, to] : cuts) {
            SCOPED_TRACE(QStringLiteral("%1 .. %2 s").arg(from).arg(to).toStdString());
            OutputJob job;
            ClipJob clip;
            clip.source = source;
            clip.start = std::max<int64_t>(0, llround(from * 1e7));
            clip.stop = to < 0 ? kEndOfSource : llround(to * 1e7);
            job.clips = {clip};
            std::atomic<bool> cancel {false};
            job.path = dir.filePath(QStringLiteral("probed.") + QFileInfo(file).suffix());
            const WriteResult probedCut = CutMkvClusters(job, cancel, {}, MkvProbe::Always);
            const QString probedPath = job.path;
            job.path = dir.filePath(QStringLiteral("read.") + QFileInfo(file).suffix());
            const WriteResult readCut = CutMkvClusters(job, cancel, {});
            ASSERT_EQ(readCut.hr, probedCut.hr) << qPrintable(readCut.message);
            EXPECT_EQ(readCut.message, probedCut.message);
            if (probedCut.hr != S_OK)
                continue;
            QFile a(probedPath), b(job.path);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            const QByteArray before = a.readAll(), after = b.readAll();
            ASSERT_EQ(after.size(), before.size());
            EXPECT_TRUE(after == before) << "the outputs differ from byte "
                                         << std::mismatch(before.begin(), before.end(), after.begin()).first - before.begin();
        }
    }
}

// The chapters of the kept time, moved with it; the fonts of styled subtitles kept.
TEST(MkvClusterCutExtrasTest, ChaptersAndAttachmentsAsTheRemultiplexingPathKeepsThem)
{
    for (const char* file : {"mkv_h264_aac_chapters_font.mkv", "mkv_h264_ass_styled.mkv"}) {
        VANTOREL_REQUIRE_FIXTURE(file);
        SCOPED_TRACE(file);
        QTemporaryDir dir;
        OutputJob job;
        ClipJob clip;
        clip.source = FixturePath(file);
        clip.start = 10000000;
        clip.stop = 30000000;
        job.clips = {clip};
        std::atomic<bool> cancel {false};
        job.path = dir.filePath(QStringLiteral("old.mkv"));
        ASSERT_EQ(CStreamCopyWriter(cancel).Write(job, {}).hr, S_OK);
        job.path = dir.filePath(QStringLiteral("new.mkv"));
        ASSERT_EQ(CutMkvClusters(job, cancel, {}).hr, S_OK);
        const QStringList show {QStringLiteral("-show_chapters"), QStringLiteral("-show_streams")};
        const QJsonObject before = ProbeJson(dir.filePath(QStringLiteral("old.mkv")), show);
        const QJsonObject after = ProbeJson(job.path, show);
        const QJsonArray chaptersBefore = before.value(QStringLiteral("chapters")).toArray();
        const QJsonArray chaptersAfter = after.value(QStringLiteral("chapters")).toArray();
        ASSERT_EQ(chaptersAfter.size(), chaptersBefore.size());
        for (qsizetype i = 0; i < chaptersBefore.size(); ++i) {
            EXPECT_NEAR(chaptersAfter[i][QStringLiteral("start_time")].toString().toDouble(),
                        chaptersBefore[i][QStringLiteral("start_time")].toString().toDouble(), 0.002);
            EXPECT_EQ(chaptersAfter[i][QStringLiteral("tags")][QStringLiteral("title")], chaptersBefore[i][QStringLiteral("tags")][QStringLiteral("title")]);
        }
        auto attachments = [](const QJsonObject& probe) {
            QStringList names;
            for (const QJsonValue& s : probe.value(QStringLiteral("streams")).toArray())
                if (s[QStringLiteral("codec_type")].toString() == QLatin1String("attachment"))
                    names << s[QStringLiteral("tags")][QStringLiteral("filename")].toString();
            return names;
        };
        EXPECT_EQ(attachments(after), attachments(before));
    }
}

// What the copy leaves to the re-multiplexing path, and that it says why.
TEST(MkvClusterCutFallbackTest, LeavesWhatItCannotCopyAndSaysWhy)
{
    struct Case {
        const char* file;
        int clips;
        double start;        // seconds
        const char* reason;  // empty: no Matroska file, nothing to say
    };
    const Case cases[] = {
        {"mkv_two_video.mkv", 1, 0, "several picture streams"},
        {"mkv_h264_aac.mkv", 2, 0, "several intervals"},
        {"mkv_h264_aac.mkv", 1, 100, "nothing of it lies in the kept time"},
        {"mkv_h264_open_gop.mkv", 1, 2.1, "no IDR picture"},
        {"mkv_h264_aac_srt_cut.mkv", 1, 0, "cut off"},
        {"mkv_h264_subtitle_kinds.mkv", 1, 0, "length it states"},
        {"mp4_h264_sweep.mp4", 1, 0, ""},
    };
    for (const Case& c : cases) {
        VANTOREL_REQUIRE_FIXTURE(c.file);
        SCOPED_TRACE(c.file);
        QTemporaryDir dir;
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("out.") + QFileInfo(c.file).suffix());
        for (int k = 0; k < c.clips; ++k) {
            ClipJob clip;
            clip.source = FixturePath(c.file);
            clip.start = llround(c.start * 1e7) + k * 10000000LL;
            clip.stop = clip.start + 5000000;
            job.clips.push_back(clip);
        }
        std::atomic<bool> cancel {false};
        const WriteResult r = CutMkvClusters(job, cancel, {});
        EXPECT_EQ(r.hr, E_NOTIMPL);
        EXPECT_TRUE(r.message.contains(QLatin1String(c.reason))) << qPrintable(r.message);
        EXPECT_FALSE(QFile::exists(job.path));
    }
}

// A dropped stream goes with its track and its blocks; a stop leaves no output.
TEST(MkvClusterCutChoiceTest, DroppedSoundAndStopLeaveNothingBehind)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_2aac_srt.mkv");
    QTemporaryDir dir;
    OutputJob job;
    ClipJob clip;
    clip.source = FixturePath("mkv_h264_2aac_srt.mkv");
    clip.start = 10000000;
    clip.stop = 30000000;
    job.clips = {clip};
    job.streams.first[KindAudio] = 2;  // the second sound only
    std::atomic<bool> cancel {false};
    job.path = dir.filePath(QStringLiteral("old.mkv"));
    ASSERT_EQ(CStreamCopyWriter(cancel).Write(job, {}).hr, S_OK);
    job.path = dir.filePath(QStringLiteral("new.mkv"));
    ASSERT_EQ(CutMkvClusters(job, cancel, {}).hr, S_OK);
    const ProbedFile before = Probe(dir.filePath(QStringLiteral("old.mkv"))), after = Probe(job.path);
    ASSERT_EQ(after.streams.size(), before.streams.size());
    for (size_t s = 0; s < before.streams.size(); ++s) {
        EXPECT_EQ(after.streams[s].codec, before.streams[s].codec);
        EXPECT_TRUE(IsContiguousRun(after.streams[s].hashes, before.streams[s].hashes)) << s;
    }
    EXPECT_EQ(FfmpegComplaints(job.path), QString());

    cancel = true;
    job.path = dir.filePath(QStringLiteral("stopped.mkv"));
    const WriteResult stopped = CutMkvClusters(job, cancel, {});
    EXPECT_EQ(stopped.hr, E_ABORT);
    EXPECT_FALSE(QFile::exists(job.path));
}

} // namespace
