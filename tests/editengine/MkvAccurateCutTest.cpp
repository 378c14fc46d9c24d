// Frame-accurate Matroska and WebM cuts that copy the clusters between the coded ends: each
// cut of each fixture is written both that way and by the frame-accurate writer alone, and the
// two must decode to the same pictures and sound at the same times and last as long; the copy
// decodes cleanly. Cuts the copy cannot take are declined with a reason and leave no file.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "ToolProcess.h"
#include "components/editengine/FrameAccurateWriter.h"
#include "components/editengine/JobRunner.h"
#include "components/editengine/MkvClusterCutter.h"

using namespace editengine;

namespace {

struct FileRow {
    const char* file;
    // The writer moves Opus sound earlier by its codec delay, and with it the file's start that
    // every time is read from; the copy keeps the sound where the source has it, as the
    // key-frame cluster copy does. The same pictures and sound, at times that far apart.
    bool soundMoved = false;
    // Whether the copy takes cuts whose ends lie off the last and first groups of pictures: not
    // a cut-off file, several picture streams, groups whose copied pictures' reference marking
    // the writer rewrites, nor coded pictures with transparency beside them.
    bool copies = true;
};
void PrintTo(const FileRow& row, std::ostream* os) { *os << row.file; }

// Times in seconds; a stop of zero or less counts back from the end of the source, and
// kToEnd runs to it. Most fixtures' groups of pictures are 1 s long, starting at 0.
constexpr double kToEnd = 1e9;
struct RangeRow {
    const char* name;
    double start, stop;
    // Ends where every fixture the copy takes has blocks to copy and sound frames of known length.
    bool copied;
};
void PrintTo(const RangeRow& row, std::ostream* os) { *os << row.name; }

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

// Framemd5 lines per stream with their fields trimmed: streams interleave by time, so where
// one stream moves its lines move among the others'. Untimed, without decode and display times.
QStringList PerStream(const QStringList& lines, bool timed)
{
    std::map<QString, QStringList> streams;
    for (const QString& line : lines) {
        QStringList f = line.split(u',');
        for (QString& field : f)
            field = field.trimmed();
        if (!timed && f.size() >= 6)
            f.remove(1, 2);
        streams[f[0]] << f.join(u',');
    }
    QStringList out;
    for (const auto& [stream, own] : streams)
        out << own;
    return out;
}

// The range of the source cut both ways, which must agree.
void ExpectAsTheWriter(const QString& source, const FileRow& row, const RangeRow& range)
{
    const ProbedFile probed = Probe(source, false);
    const double length = probed.duration > 0 ? probed.duration - probed.start : 0;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ext = QFileInfo(source).suffix();
    OutputJob job;
    job.accuracy = 1;
    const double stop = range.stop == kToEnd ? -1 : range.stop <= 0 ? length + range.stop : range.stop;
    if ((stop >= 0 && stop < range.start + 0.2) || (range.stop <= 0 && length <= 0))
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
    const WriteResult r = CutMkvAccurate(copied, cancel, [&](double out, double, const QString&, int) {
        EXPECT_GE(out, last - 1e-9);
        last = out;
    }, &copyStats);
    if (row.copies && range.copied) {
        EXPECT_NE(r.hr, E_NOTIMPL) << r.message.toStdString();
    }
    if (old.hr == E_NOTIMPL || r.hr == E_NOTIMPL) {
        EXPECT_EQ(r.hr, E_NOTIMPL) << r.message.toStdString();
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(copied.path));
        return;
    }
    ASSERT_EQ(old.hr, S_OK) << old.message.toStdString();
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_EQ(r.warning, old.warning);
    EXPECT_EQ(copyStats.encodedPictures, writerStats.encodedPictures);
    EXPECT_EQ(copyStats.copiedPictures, writerStats.copiedPictures);
    QString complaints;
    EXPECT_EQ(FirstDifference(PerStream(DecodedFrameHashes(copied.path, &complaints), !row.soundMoved),
                              PerStream(DecodedFrameHashes(written.path), !row.soundMoved)),
              std::string());
    const ProbedFile a = Probe(copied.path, false), b = Probe(written.path, false);
    EXPECT_NEAR(a.duration, b.duration, row.soundMoved ? 0.0075 : 0.0015);
    ASSERT_EQ(a.streams.size(), b.streams.size());
    for (size_t s = 0; s < a.streams.size(); ++s)
        EXPECT_EQ(a.streams[s].codec, b.streams[s].codec) << "stream " << s;
    EXPECT_EQ(complaints, QString());
}

class MkvAccurateCutTest : public ::testing::TestWithParam<std::tuple<FileRow, RangeRow>> {};

TEST_P(MkvAccurateCutTest, DecodesAsTheFrameAccurateWriter)
{
    const auto& [row, range] = GetParam();
    const QString name = QString::fromLatin1(row.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    ExpectAsTheWriter(FixturePath(name), row, range);
}

// Every Matroska and WebM fixture but the VP8 ones (webm_vp8_vorbis, webm_vp8_alpha, webm_live,
// webm_piped, webm_infinite): libvpx codes VP8 pictures differently from one run to the next,
// so no two cuts of them decode alike.
const FileRow kFiles[] = {
    {"mkv_h264_aac.mkv"},
    {"mkv_h264_aac_small.mkv"},
    {"mkv_h264_aac_long.mkv"},          // two minutes: most clusters are not read at all
    {"mkv_h264_aac_late.mkv"},
    {"mkv_h264_aac_sound_first.mkv"},   // the sound begins before the pictures
    {"mkv_h264_aac_srt.mkv"},
    {"mkv_h264_aac_srt_cut.mkv", false, false},
    {"mkv_h264_2aac_srt.mkv"},
    {"mkv_h264_aac_lang.mkv"},
    {"mkv_h264_aac_flac.mkv"},
    {"mkv_h264_aac_chapters_font.mkv"},  // chapters and an attached font
    {"mkv_h264_aac_damaged.mkv"},
    {"mkv_h264_ac3.mkv"},
    {"mkv_h264_dts.mkv"},
    {"mkv_h264_ass.mkv"},
    {"mkv_h264_ass_styled.mkv"},
    {"mkv_h264_ntsc.mkv"},
    {"mkv_h264_sweep.mkv"},
    {"mkv_h264_open_gop.mkv", false, false},
    {"mkv_h264_subtitle_kinds.mkv"},
    {"mkv_hevc_aac.mkv"},
    {"mkv_hevc_open_gop.mkv"},
    {"mkv_two_video.mkv", false, false},
    {"webm_vp9_opus.webm", true},
    {"webm_vp9_alpha.webm", false, false},  // coded pictures with transparency go to the writer
};

const RangeRow kRanges[] = {
    {"InsideGroups", 1.12, -0.56, true},
    {"OnKeyFrames", 1.0, -1.0, true},
    {"FromFileStart", 0.0, -0.56, true},
    {"ToFileEnd", 1.12, kToEnd, false},     // the last sound frame's length may need its parser
    {"InsideOneGroup", 1.12, 1.44, false},  // nothing to copy where there is no sound
};

std::string RowName(const ::testing::TestParamInfo<std::tuple<FileRow, RangeRow>>& info)
{
    return TestNameOf(std::get<0>(info.param).file) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MkvAccurateCutTest, ::testing::Combine(::testing::ValuesIn(kFiles), ::testing::ValuesIn(kRanges)),
                         RowName);

// A ten-second fixture laid out otherwise than the muxer lays the fixtures out: the writer's
// reading passes over the clusters between the cut's coded ends and must come back on the key
// picture after them, wherever clusters begin and whether or not cues lead it there.
struct LayoutRow {
    const char* name;
    const char* options;  // the Matroska muxer's
    bool piped;           // written to a pipe, the muxer writes no cues
};
void PrintTo(const LayoutRow& row, std::ostream* os) { *os << row.name; }

const LayoutRow kLayouts[] = {
    {"SmallClusters", "-cluster_time_limit 300 -cluster_size_limit 6000", false},  // several a group, some not on a key
    {"NoCues", "", true},
};

const RangeRow kLayoutRanges[] = {
    {"InsideGroups", 1.12, -0.56, true},
    {"OnKeyFrames", 1.0, -1.0, true},
    {"OneGroupBetween", 1.12, 6.56, true},  // the fewest clusters the reading passes over
};

class MkvAccurateLayoutTest : public ::testing::TestWithParam<std::tuple<LayoutRow, RangeRow>> {};

TEST_P(MkvAccurateLayoutTest, DecodesAsTheFrameAccurateWriter)
{
    const auto& [layout, range] = GetParam();
    const QString name = QStringLiteral("mkv_h264_ac3.mkv");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("laid.mkv"));
    QStringList args {"-v", "error", "-y", "-i", FixturePath(name), "-map", "0", "-c", "copy", "-f", "matroska"};
    args << QString::fromLatin1(layout.options).split(u' ', Qt::SkipEmptyParts) << (layout.piped ? QStringLiteral("-") : source);
    CToolProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    if (layout.piped) {
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const QByteArray bytes = p.readAllStandardOutput();
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    ExpectAsTheWriter(source, FileRow {"mkv_h264_ac3.mkv"}, range);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MkvAccurateLayoutTest, ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::ValuesIn(kLayoutRanges)),
                         [](const ::testing::TestParamInfo<std::tuple<LayoutRow, RangeRow>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
