// Frame-accurate MP4 and MOV cuts that copy the middle's media data while the ends are coded:
// each cut of each fixture is written both that way and by the frame-accurate writer alone, and
// the two must decode to the same pictures and sound at the same times and describe the same
// streams and chapters. Cuts the copy cannot take are declined with a reason.
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/EditEngineIds.h"
#include "components/editengine/FrameAccurateWriter.h"
#include "components/editengine/JobRunner.h"
#include "components/editengine/Mp4BoxCutter.h"

using namespace editengine;

namespace {

struct FileRow {
    const char* file;
};

// Times in seconds; a stop of zero or less counts back from the end of the source, and
// kToEnd runs to it. The fixtures' groups of pictures are 1 or 2 s long, starting at 0.
constexpr double kToEnd = 1e9;
struct RangeRow {
    const char* name;
    double start, stop;
};

void PrintTo(const FileRow& row, std::ostream* os) { *os << row.file; }

// The first line where two decodings differ, or empty where they agree.
std::string FirstDifference(const QStringList& a, const QStringList& b)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QStringLiteral("(none)");
        const QString y = i < b.size() ? b[i] : QStringLiteral("(none)");
        if (x != y)
            return QStringLiteral("frame %1 of %2/%3: %4 against %5").arg(i).arg(a.size()).arg(b.size()).arg(x, y).toStdString();
    }
    return {};
}
void PrintTo(const RangeRow& row, std::ostream* os) { *os << row.name; }

QJsonObject Described(const QString& path)
{
    return ProbeJson(path, {QStringLiteral("-show_streams"), QStringLiteral("-show_chapters"), QStringLiteral("-show_entries"),
                            QStringLiteral("format=duration:format_tags")});
}

class Mp4AccurateCutTest : public ::testing::TestWithParam<std::tuple<FileRow, RangeRow>> {};

TEST_P(Mp4AccurateCutTest, DecodesAsTheFrameAccurateWriter)
{
    const auto& [row, range] = GetParam();
    const QString name = QString::fromLatin1(row.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString source = FixturePath(name);
    const double length = Probe(source, false).duration;
    ASSERT_GT(length, 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ext = QFileInfo(name).suffix();
    OutputJob job;
    job.accuracy = 1;
    const double stop = range.stop == kToEnd ? -1 : range.stop <= 0 ? length + range.stop : range.stop;
    if (stop >= 0 && stop < range.start + 0.2)
        GTEST_SKIP() << "the fixture is too short for the range";
    job.clips.push_back(ClipJob {source, llround(range.start * 1e7), stop < 0 ? kEndOfSource : llround(stop * 1e7), 0});

    std::atomic<bool> cancel {false};
    OutputJob written = job;
    written.path = dir.filePath(QStringLiteral("writer.") + ext);
    AccurateStats writerStats;
    const WriteResult old = CFrameAccurateWriter(cancel).Write(written, {}, &writerStats);

    OutputJob copied = job;
    copied.path = dir.filePath(QStringLiteral("copy.") + ext);
    double last = -1;
    AccurateStats copyStats;
    const WriteResult r = CutMp4Accurate(copied, cancel, [&](double out, double, const QString&, int) {
        EXPECT_GE(out, last - 1e-9);
        last = out;
    }, &copyStats);
    if (old.hr == E_NOTIMPL) {
        EXPECT_EQ(r.hr, E_NOTIMPL) << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(copied.path));
        return;
    }
    ASSERT_EQ(old.hr, S_OK) << old.message.toStdString();
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_EQ(r.warning, old.warning);
    EXPECT_EQ(copyStats.encodedPictures, writerStats.encodedPictures);
    EXPECT_EQ(copyStats.copiedPictures, writerStats.copiedPictures);
    QString complaints;
    EXPECT_EQ(FirstDifference(DecodedFrameHashes(copied.path, &complaints), DecodedFrameHashes(written.path)), std::string());
    EXPECT_TRUE(Described(copied.path) == Described(written.path));
    EXPECT_EQ(complaints, QString());
}

const FileRow kFiles[] = {
    {"mp4_h264_2aac.mp4"},            // ten groups: most of the middle is not read at all
    {"mp4_h264_aac_chapters.mp4"},
    {"mp4_h264_aac_late_video.mp4"},  // the sound begins before the pictures
    {"mp4_h264_negative_cts.mp4"},    // B-pictures timed without an edit list
    {"mp4_h264_pyramid.mp4"},         // B-pictures referring to B-pictures
    {"mp4_h264_rot90.mp4"},
    {"mov_h264_aac_rot270.mov"},
    {"mp4_hevc_aac.mp4"},             // closed groups with B-pictures
    {"mp4_hevc_aac_open_gop.mp4"},    // clean random access pictures after leading ones
};

const RangeRow kRanges[] = {
    {"HeadOnly", 1.12, kToEnd},
    {"TailOnly", 0.0, -0.56},
    {"Both", 1.12, -0.56},
    {"BothOnKeyFrames", 1.0, -1.0},
    {"InsideOneGroup", 1.12, 1.44},
    {"NeighbouringGroups", 1.12, 2.44},  // no group between the ends: the job codes the tail
};

std::string RowName(const ::testing::TestParamInfo<std::tuple<FileRow, RangeRow>>& info)
{
    std::string file = std::get<0>(info.param).file;
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return file + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mp4AccurateCutTest, ::testing::Combine(::testing::ValuesIn(kFiles), ::testing::ValuesIn(kRanges)),
                         RowName);

// Jobs the copy cannot take go to the writer with the reason; nothing is left behind.
TEST(Mp4AccurateCut, DeclinesWithTheReason)
{
    struct Row {
        const char* file;
        std::vector<std::pair<int64_t, int64_t>> parts;
        uint32_t flags;
        const char* reason;
    };
    const Row rows[] = {
        {"mp4_h264_fragmented.mp4", {{11200000, 41200000}}, 0, "fragmented"},
        {"mp4_h264_2aac.mp4", {{11200000, 31200000}, {51200000, 71200000}}, 0, "several parts"},
        {"mp4_h264_2aac.mp4", {{11200000, 31200000}}, kClipFlagAudioSilence, "silenced"},
        {"mp4_two_video.mp4", {{11200000, 31200000}}, 0, "several video"},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.file);
        VANTOREL_REQUIRE_FIXTURE(name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        OutputJob job;
        job.accuracy = 1;
        job.path = dir.filePath(QStringLiteral("cut.mp4"));
        for (const auto& [start, stop] : row.parts)
            job.clips.push_back(ClipJob {FixturePath(name), start, stop, row.flags});
        std::atomic<bool> cancel {false};
        const WriteResult r = CutMp4Accurate(job, cancel, {});
        EXPECT_EQ(r.hr, E_NOTIMPL) << row.reason;
        EXPECT_TRUE(r.message.contains(QLatin1String(row.reason))) << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(job.path)) << row.reason;
    }
}

// Through the runner the copy is taken; a stopped cut and one that cannot write leave no file
// behind and say why.
TEST(Mp4AccurateCut, RunnerStopAndWriteFailure)
{
    const QString name = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OutputJob job;
    job.accuracy = 1;
    job.clips.push_back(ClipJob {FixturePath(name), 11200000, 81200000, 0});

    std::atomic<bool> running {false};
    job.path = dir.filePath(QStringLiteral("runner.mp4"));
    CJobRunner runner(running);
    QStringList written;
    WriteResult r = runner.Run(job, {}, &written);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_EQ(written, QStringList {job.path});
    EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
    EXPECT_GT(runner.Accurate().encodedPictures, 0);
    EXPECT_NEAR(Probe(job.path, false).duration, 7.0, 0.05);
    EXPECT_EQ(FfmpegComplaints(job.path), QString());

    std::atomic<bool> stopped {false};
    job.path = dir.filePath(QStringLiteral("stopped.mp4"));
    r = CutMp4Accurate(job, stopped, [&](double, double, const QString&, int) { stopped = true; });
    EXPECT_EQ(r.hr, E_ABORT) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(job.path));

    job.path = dir.filePath(QStringLiteral("missing/folder/cut.mp4"));
    r = CutMp4Accurate(job, running, {});
    EXPECT_TRUE(FAILED(r.hr)) << std::hex << r.hr;
    EXPECT_TRUE(r.message.contains(job.path)) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(job.path));

    job.path = dir.filePath(QStringLiteral("full.mp4"));
    if (QFile::link(QStringLiteral("/dev/full"), job.path)) {
        r = CutMp4Accurate(job, running, {});
        EXPECT_EQ(r.hr, E_DISK_FULL) << std::hex << r.hr << ": " << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(job.path)) << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(job.path));
    }
}

} // namespace

namespace {

// Stopped once the head is coded, while the tail's thread codes or waits for the encoder: the
// cut ends stopped, its threads joined, and leaves no file, by the copy and by the writer alone.
TEST(Mp4AccurateCut, StoppedAfterTheHeadEndsStoppedAndLeavesNothing)
{
    const QString name = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const bool copy : {true, false}) {
        for (const double at : {0.2, 0.5, 0.8}) {
            SCOPED_TRACE(std::string(copy ? "copy" : "writer") + " stopped at " + std::to_string(at));
            OutputJob job;
            job.accuracy = 1;
            job.path = dir.filePath(QStringLiteral("stopped.mp4"));
            job.clips.push_back(ClipJob {FixturePath(name), 11200000, 81200000, 0});
            std::atomic<bool> stopped {false};
            const ProgressFn progress = [&](double output, double, const QString&, int) { stopped = stopped || output >= at; };
            const WriteResult r = copy ? CutMp4Accurate(job, stopped, progress) : CFrameAccurateWriter(stopped).Write(job, progress);
            EXPECT_TRUE(stopped.load());
            EXPECT_EQ(r.hr, E_ABORT) << std::hex << r.hr << ": " << r.message.toStdString();
            EXPECT_FALSE(QFileInfo::exists(job.path));
        }
    }
}

} // namespace
