// Files cut off before their end: the analysis tells the length their headers state from the
// length their data holds, measured against ffprobe reading every packet.
#include <gtest/gtest.h>

#include <QMap>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"

namespace {

// Where ffprobe finds the data of each audio and video stream ending (the end of its last
// packet, seconds from the file's start): the earliest and the latest of those ends. Streams
// need not stop together at a cut. {-1, -1} when ffprobe fails.
std::pair<double, double> ReadableSeconds(const QString& path)
{
    CToolProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-show_entries"),
                                              QStringLiteral("packet=codec_type,stream_index,pts_time,duration_time:format=start_time"),
                                              QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!ffprobe.waitForFinished(30000))
        return {-1, -1};
    QMap<int, double> ends;
    double start = 0;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() == 1 && !f[0].isEmpty())
            start = f[0].toDouble();
        if (f.size() < 4 || (f[0] != "video" && f[0] != "audio") || f[2] == "N/A")
            continue;
        const double end = f[2].toDouble() + (f[3] == "N/A" ? 0 : f[3].toDouble());
        ends[f[1].toInt()] = std::max(ends.value(f[1].toInt(), 0), end);
    }
    if (ends.isEmpty())
        return {-1, -1};
    return {*std::min_element(ends.cbegin(), ends.cend()) - start, *std::max_element(ends.cbegin(), ends.cend()) - start};
}

struct CutRow {
    const char* file;
    bool statesMore;  // its headers state the whole 10 s
};

class CutOffAnalysis : public ::testing::TestWithParam<CutRow> {};

TEST_P(CutOffAnalysis, DurationIsWhatTheDataHolds)
{
    const CutRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(row.file);
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffprobe missing";
    const QString path = FixturePath(row.file);
    const auto [earliest, latest] = ReadableSeconds(path);
    ASSERT_GT(earliest, 2.0);
    ASSERT_LT(latest, 6.0);  // the fixture holds 40 % of ten seconds

    HRESULT hr = E_FAIL;
    CMediaTypeChecker checker(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK) << std::hex << hr;
    // No further than the latest stream's data (where the demultiplexer counts a last sound
    // frame that the cut went through, that one too), and at most a frame short of the
    // earliest's.
    EXPECT_GE(checker.GetDuration() / 1e7, earliest - 0.05);
    EXPECT_LE(checker.GetDuration() / 1e7, latest + 0.03);
    EXPECT_EQ(checker.IsCutOff(), row.statesMore);
    EXPECT_NEAR(checker.GetStatedDuration() / 1e7, row.statesMore ? 10.0 : 0.0, 0.1);
    // A copy carries the finding with it.
    const CMediaTypeChecker copy = checker;
    EXPECT_EQ(copy.GetStatedDuration(), checker.GetStatedDuration());
}

INSTANTIATE_TEST_SUITE_P(Analysis, CutOffAnalysis, ::testing::Values(
    CutRow {"mp4_h264_2aac_cut.mp4", true},
    CutRow {"mkv_h264_aac_srt_cut.mkv", true},
    CutRow {"avi_mpeg4_mp3_cut.avi", true},
    CutRow {"asf_wmv2_wmav2_cut.wmv", true},
    CutRow {"ts_h264_aac_cut.ts", false}),
    [](const auto& info) { return TestNameOf(info.param.file); });

} // namespace
