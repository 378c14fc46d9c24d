// H.264 coded with intra refresh: no IDR picture and no I-picture, each recovery point a
// P-picture from which a column of intra blocks sweeps the picture clean. A cut of such a
// source, in the container it came in or another, is either made from its recovery points
// (every picture written decodes) or refused with a message that names the file; never an
// empty file reported as written.
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "ToolProcess.h"
#include "components/editengine/JobRunner.h"

using namespace editengine;

namespace {

const QString kSource = QStringLiteral("video_h264_intra_refresh.h264");

struct IntraRefreshCase {
    const char* name;
    const char* in;   // the container the source comes in ("h264" the fixture itself)
    const char* out;  // the output's extension
    int accuracy;
};

// The fixture's stream copied into another container, as a camera or a capture would write it.
QString SourceIn(const QTemporaryDir& dir, const QString& ext)
{
    if (ext == QLatin1String("h264"))
        return FixturePath(kSource);
    const QString out = dir.filePath(QStringLiteral("source.") + ext);
    CToolProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-r"),
                                        QStringLiteral("25"), QStringLiteral("-i"), FixturePath(kSource), QStringLiteral("-c"),
                                        QStringLiteral("copy"), out});
    p.waitForFinished(60000);
    return p.exitCode() == 0 && QFileInfo::exists(out) ? out : QString();
}

class IntraRefreshCut : public ::testing::TestWithParam<IntraRefreshCase> {};

TEST_P(IntraRefreshCut, WritesDecodablePicturesOrFailsNamingTheFile)
{
    const IntraRefreshCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(kSource);
    QTemporaryDir dir;
    const QString source = SourceIn(dir, QString::fromLatin1(c.in));
    ASSERT_FALSE(source.isEmpty());
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.") + QString::fromLatin1(c.out));
    job.streams.first = {-2, -2, -2};
    job.accuracy = c.accuracy;
    job.clips = {ClipJob {source, 30000000, 60000000, 0}};
    std::atomic<bool> cancel {false};
    CJobRunner runner(cancel);
    QStringList written;
    const WriteResult r = runner.Run(job, [](double, double, const QString&, auto...) {}, &written);
    if (FAILED(r.hr)) {
        EXPECT_TRUE(r.message.contains(QFileInfo(source).fileName())) << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(job.path)) << "a failed cut leaves nothing behind";
        return;
    }
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    ASSERT_GT(QFileInfo(job.path).size(), 0) << "reported as written";
    if (c.accuracy == 1) {
        EXPECT_TRUE(r.warning.contains(QStringLiteral("key frames"))) << "the run tells where it cut: " << r.warning.toStdString();
    }
    const DecodedVideo v = DecodeFrameNumbers(job.path);
    ASSERT_TRUE(v.opened);
    ASSERT_FALSE(v.frames.empty()) << "no picture decodes";
    EXPECT_EQ(v.errors, 0);
    EXPECT_GE(v.frames.front(), 50) << "a recovery point at or before 3 s";
    EXPECT_LE(v.frames.front(), 75 + 25);
    EXPECT_LT(v.frames.back(), 150 + 2);
    EXPECT_GT(v.frames.back(), 140);
    for (size_t i = 1; i < v.frames.size(); ++i)
        ASSERT_EQ(v.frames[i], v.frames[i - 1] + 1) << "at output picture " << i;
}

std::string CaseName(const ::testing::TestParamInfo<IntraRefreshCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Containers, IntraRefreshCut,
                         ::testing::Values(IntraRefreshCase {"RawIntoRaw", "h264", "h264", 0},
                                           IntraRefreshCase {"RawIntoMp4", "h264", "mp4", 0},
                                           IntraRefreshCase {"RawIntoTs", "h264", "ts", 0},
                                           IntraRefreshCase {"Mp4IntoMp4", "mp4", "mp4", 0},
                                           IntraRefreshCase {"MkvIntoMkv", "mkv", "mkv", 0},
                                           IntraRefreshCase {"TsIntoTs", "ts", "ts", 0},
                                           IntraRefreshCase {"RawIntoRawOnFrames", "h264", "h264", 1},
                                           IntraRefreshCase {"Mp4IntoMp4OnFrames", "mp4", "mp4", 1},
                                           IntraRefreshCase {"TsIntoTsOnFrames", "ts", "ts", 1}),
                         CaseName);

} // namespace
