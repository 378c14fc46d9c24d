// Key-frame cuts that copy the media data as it lies, checked against the stream-copy writer's cut
// of the same ranges: every decoded picture and sound frame (ffmpeg's frame hashes with their
// times), the subtitles' packets, the streams' parameters and side data and the chapters (ffprobe)
// are the same, and the copy decodes without a complaint.
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "ToolProcess.h"
#include "components/editengine/Mp4BoxCutter.h"
#include "components/editengine/StreamCopyWriter.h"

using namespace editengine;

namespace {

struct Source {
    const char* file;
    const char* ext;   // of the output
    bool copies;       // the media data is copied (else the stream-copy writer cuts it)
};

const Source kMp4Sources[] = {
    {"mp4_h264_2aac.mp4", "mp4", true},
    {"mp4_two_video.mp4", "mp4", true},
    {"mp4_two_cameras.mp4", "mp4", true},
    {"mp4_h264_pyramid.mp4", "mp4", true},
    {"mp4_h264_anamorphic.mp4", "mp4", true},
    {"mp4_h264_aac_late_video.mp4", "mp4", true},
    {"mp4_h264_aac_chapters.mp4", "mp4", true},
    {"mp4_h264_negative_cts.mp4", "mp4", true},
    {"mp4_h264_rot90.mp4", "mp4", true},
    {"mov_h264_aac_rot270.mov", "mov", true},
    {"mp4_h264_sweep.mp4", "mp4", true},
    {"mp4_h264_one_frame.mp4", "mp4", true},
    {"audio_cover.m4a", "m4a", true},
    {"mp4_h264_mov_text.mp4", "mp4", true},
    {"mp4_h264_mov_text_styled.mp4", "mp4", true},
    {"mp4_h264_fragmented.mp4", "mp4", false},
    {"mp4_h264_2aac_cut.mp4", "mp4", false},  // cut off: its media data ends before its index says
    {"3gp_h263_aac.3gp", "3gp", false},
};

// Clips as shares of the source's length, so that every source is cut alike.
struct Range {
    const char* name;
    std::vector<std::pair<double, double>> clips;
};

const Range kRanges[] = {
    {"FromTheStart", {{0.0, 0.3}}},
    {"MidGroup", {{0.248, 0.52}}},
    {"ToTheEnd", {{0.7, 1.0}}},
    {"ShorterThanGroup", {{0.44, 0.48}}},
    {"PastTheEnd", {{0.85, 1.4}}},
    {"SeveralClips", {{0.12, 0.26}, {0.6, 0.75}}},
};

struct Case {
    Source source;
    Range range;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.source.file << " " << c.range.name;
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const Source& s : kMp4Sources)
        for (const Range& r : kRanges)
            cases.push_back(Case {s, r});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return TestNameOf(info.param.source.file) + "_" + info.param.range.name;
}

struct Tool {
    int exitCode = -1;
    QByteArray out, err;
};

Tool Run(const QString& program, const QStringList& args)
{
    CToolProcess p;
    p.start(program, args);
    Tool t;
    if (!p.waitForFinished(120000))
        return t;
    t.exitCode = p.exitCode();
    t.out = p.readAllStandardOutput();
    t.err = p.readAllStandardError();
    return t;
}

// Every decoded picture and sound frame and every subtitle packet: times, sizes and hashes.
Tool FrameHashes(const QString& path)
{
    return Run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                          QStringLiteral("-map"), QStringLiteral("0:v?"), QStringLiteral("-map"),
                                          QStringLiteral("0:a?"), QStringLiteral("-map"), QStringLiteral("0:s?"),
                                          QStringLiteral("-c:s"), QStringLiteral("copy"), QStringLiteral("-f"),
                                          QStringLiteral("framemd5"), QStringLiteral("-")});
}

// A decoder's complaints without the addresses of its contexts.
std::string Complaints(const QByteArray& err)
{
    static const QRegularExpression address(QStringLiteral(" @ 0x[0-9a-f]+"));
    return QString::fromUtf8(err).remove(address).toStdString();
}

// ffprobe's view of the streams, chapters and the file's length, without what the bytes'
// placement decides (file size and overall rate, the file name).
QJsonObject Described(const QString& path)
{
    QJsonObject o = ProbeJson(path, {QStringLiteral("-show_streams"), QStringLiteral("-show_chapters"),
                                     QStringLiteral("-show_format")});
    QJsonObject format = o.value(QStringLiteral("format")).toObject();
    for (const char* key : {"filename", "size", "bit_rate"})
        format.remove(QLatin1String(key));
    o.insert(QStringLiteral("format"), format);
    return o;
}

double LengthOf(const QString& path)
{
    return ProbeJson(path, {QStringLiteral("-show_format")})
        .value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
}

class MediaDataCopyTest : public ::testing::TestWithParam<Case> {};

TEST_P(MediaDataCopyTest, HoldsWhatTheStreamCopyWriterWrites)
{
    const Source& s = GetParam().source;
    const QString name = QString::fromLatin1(s.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString source = FixturePath(name);
    const double length = LengthOf(source);
    ASSERT_GT(length, 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    OutputJob job;
    for (const auto& [a, b] : GetParam().range.clips)
        job.clips.push_back(ClipJob {source, llround(a * length * 1e7), llround(b * length * 1e7), 0});
    OutputJob today = job;
    job.path = dir.filePath(QStringLiteral("copied.") + QString::fromLatin1(s.ext));
    today.path = dir.filePath(QStringLiteral("muxed.") + QString::fromLatin1(s.ext));
    std::atomic<bool> cancel {false};

    const WriteResult muxed = CStreamCopyWriter(cancel).Write(today, nullptr);
    double last = -1;
    const WriteResult copied = CutMp4Boxes(job, cancel, [&](double out, double, const QString& from, int) {
        EXPECT_GE(out, last - 1e-9) << "progress only grows";
        EXPECT_EQ(from, source) << "progress names the source, never a stand-in";
        last = out;
    });
    if (!s.copies) {
        EXPECT_EQ(copied.hr, E_NOTIMPL);
        EXPECT_FALSE(copied.message.isEmpty()) << "the log says why the media data is not copied";
        EXPECT_FALSE(QFile::exists(job.path));
        return;
    }
    if (FAILED(muxed.hr)) {
        // What the stream-copy writer refuses is left to it, to say why.
        EXPECT_EQ(copied.hr, E_NOTIMPL) << copied.message.toStdString();
        EXPECT_FALSE(QFile::exists(job.path));
        return;
    }
    ASSERT_EQ(copied.hr, S_OK) << copied.message.toStdString();
    EXPECT_EQ(copied.warning, muxed.warning);
    EXPECT_DOUBLE_EQ(last, 1.0);

    const Tool want = FrameHashes(today.path);
    const Tool got = FrameHashes(job.path);
    ASSERT_EQ(want.exitCode, 0) << want.err.toStdString();
    ASSERT_EQ(got.exitCode, 0) << got.err.toStdString();
    EXPECT_EQ(Complaints(got.err), Complaints(want.err)) << "the copy decodes as the stream copy does";
    EXPECT_EQ(got.out.toStdString(), want.out.toStdString()) << "every picture and sound frame as the stream copy writes it";
    EXPECT_EQ(Described(job.path), Described(today.path)) << "streams, side data and chapters as the stream copy writes them";
}

INSTANTIATE_TEST_SUITE_P(Mp4, MediaDataCopyTest, ::testing::ValuesIn(AllCases()), CaseName);

// A cut stopped while it plans or while it copies leaves no output behind.
TEST(MediaDataCopyCancel, StoppedCutLeavesNoFile)
{
    const QString name = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    for (double at : {0.1, 0.5}) {
        std::atomic<bool> cancel {false};
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("stopped.mp4"));
        job.clips = {ClipJob {FixturePath(name), 0, 80000000, 0}};
        const WriteResult r = CutMp4Boxes(job, cancel, [&](double out, double, const QString&, int) {
            if (out >= at)
                cancel = true;
        });
        EXPECT_EQ(r.hr, E_ABORT) << at << ": " << r.message.toStdString();
        EXPECT_FALSE(QFile::exists(job.path)) << at;
    }
}

} // namespace
