// MP4 and MOV key-frame cuts by copying the media data: each cut of each fixture is written both
// by the copy path and by the re-multiplexing writer, and the two must decode to the same
// pictures and sound at the same times and carry the same streams, side data and chapters.
// Files the copy path cannot take are declined with a reason, so the writer takes them.
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <tuple>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "ToolProcess.h"
#include "components/editengine/JobRunner.h"
#include "components/editengine/Mp4BoxCutter.h"
#include "components/editengine/Mp4Boxes.h"
#include "components/editengine/StreamCopyWriter.h"

using namespace editengine;

namespace {

// What a player learns from the container: streams (codec, size, rotation and other side data,
// language, handler, length) and chapters, and the file's length and tags.
QJsonObject Described(const QString& path)
{
    return ProbeJson(path, {QStringLiteral("-show_streams"), QStringLiteral("-show_chapters"), QStringLiteral("-show_entries"),
                            QStringLiteral("format=duration:format_tags")});
}

struct Mp4Row {
    const char* file;
    const char* declined;  // a word of the reason the copy path gives, or null when it takes the file
};

struct CutRow {
    const char* name;
    std::vector<std::pair<double, double>> parts;  // shares of the length; a negative stop runs to the end
};

void PrintTo(const Mp4Row& row, std::ostream* os) { *os << row.file; }
void PrintTo(const CutRow& row, std::ostream* os) { *os << row.name; }

// Where the output's media data begins; -1 where no media data box is found.
int64_t MediaDataBegin(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    auto be = [&](int64_t at, int width) {
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v = v << 8 | uint8_t(bytes[qsizetype(at + i)]);
        return v;
    };
    for (int64_t at = 0; at + 16 <= bytes.size();) {
        int64_t size = int64_t(be(at, 4)), header = 8;
        if (size == 1) {
            size = int64_t(be(at + 8, 8));
            header = 16;
        }
        if (size < header)
            return -1;
        if (bytes.mid(qsizetype(at + 4), 4) == "mdat")
            return at + header;
        at += size;
    }
    return -1;
}

class Mp4BoxCutTest : public ::testing::TestWithParam<std::tuple<Mp4Row, CutRow>> {};

TEST_P(Mp4BoxCutTest, CopyDecodesAsTheRemux)
{
    const auto& [row, cut] = GetParam();
    const QString name = QString::fromLatin1(row.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString source = FixturePath(name);
    const double length = Probe(source, false).duration;
    ASSERT_GT(length, 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ext = QFileInfo(name).suffix();
    OutputJob job;
    for (const auto& [a, b] : cut.parts)
        job.clips.push_back(ClipJob {source, llround(a * length * 1e7), b < 0 ? kEndOfSource : llround(b * length * 1e7), 0});

    std::atomic<bool> cancel {false};
    OutputJob copied = job;
    copied.path = dir.filePath(QStringLiteral("copy.") + ext);
    double last = -1;
    const WriteResult r = CutMp4Boxes(copied, cancel, [&](double out, double, const QString&, int) {
        EXPECT_GE(out, last - 1e-9);
        last = out;
    });
    if (row.declined) {
        EXPECT_EQ(r.hr, E_NOTIMPL);
        EXPECT_TRUE(r.message.contains(QLatin1String(row.declined))) << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(copied.path));
        return;
    }
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    OutputJob remuxed = job;
    remuxed.path = dir.filePath(QStringLiteral("remux.") + ext);
    const WriteResult old = CStreamCopyWriter(cancel).Write(remuxed, {});
    ASSERT_EQ(old.hr, S_OK) << old.message.toStdString();
    EXPECT_EQ(r.warning, old.warning);
    QString complaints;
    EXPECT_EQ(DecodedFrameHashes(copied.path, &complaints), DecodedFrameHashes(remuxed.path));
    EXPECT_EQ(Described(copied.path), Described(remuxed.path));
    EXPECT_EQ(complaints, QString());
    // The first stretch keeps its place within a page, which the kernel copies fastest.
    if (const auto phases = PagePhases(source, copied.path, MediaDataBegin(copied.path)))
        EXPECT_EQ(phases->first, phases->second);
    else
        ADD_FAILURE() << "the copied media data is not found in the source";
}

const Mp4Row kFiles[] = {
    {"mp4_h264_2aac.mp4", nullptr},
    {"mp4_h264_2aac_cut.mp4", "cut off"},
    {"mp4_h264_aac_chapters.mp4", nullptr},
    {"mp4_h264_aac_late_video.mp4", nullptr},      // the sound begins before the pictures
    {"mp4_h264_anamorphic.mp4", nullptr},
    {"mp4_h264_negative_cts.mp4", nullptr},        // B-pictures timed without an edit list
    {"mp4_h264_one_frame.mp4", nullptr},
    {"mp4_h264_pyramid.mp4", nullptr},             // B-pictures referring to B-pictures
    {"mp4_h264_rot90.mp4", nullptr},
    {"mp4_h264_rot180.mp4", nullptr},
    {"mov_h264_aac_rot270.mov", nullptr},
    {"mp4_hevc_aac.mp4", nullptr},                 // closed groups with B-pictures
    {"mp4_hevc_aac_open_gop.mp4", nullptr},        // clean random access pictures after leading ones
    {"audio_cover.m4a", "writer"},                 // the cover picture is written by the muxer
    {"mp4_h264_fragmented.mp4", "fragmented"},
    {"mp4_h264_mov_text.mp4", "mov_text"},
    {"mp4_h264_sweep.mp4", "mov_text"},
    {"mp4_two_video.mp4", "several video"},
    {"3gp_h263_aac.3gp", "h263"},
};

const CutRow kCuts[] = {
    {"Head", {{0.0, 0.45}}},
    {"Middle", {{0.3, 0.7}}},
    {"Tail", {{0.55, -1}}},
    {"TwoParts", {{0.1, 0.35}, {0.6, 0.9}}},
    {"PartsOutOfOrder", {{0.6, 0.9}, {0.05, 0.3}}},
};

std::string RowName(const ::testing::TestParamInfo<std::tuple<Mp4Row, CutRow>>& info)
{
    std::string file = std::get<0>(info.param).file;
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return file + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mp4BoxCutTest, ::testing::Combine(::testing::ValuesIn(kFiles), ::testing::ValuesIn(kCuts)),
                         RowName);

// A sample table with the given sizes, descriptions and chunk offsets (one sample per chunk).
Box SampleTableBox(const std::vector<uint32_t>& sizes, const std::vector<uint32_t>& descriptions, const std::vector<uint64_t>& at)
{
    Box stbl;
    stbl.type = BoxType("stbl");
    stbl.container = true;
    Box stsz, stsc, stco;
    stsz.type = BoxType("stsz");
    PutBe32(&stsz.payload, 0);
    PutBe32(&stsz.payload, 0);
    PutBe32(&stsz.payload, uint32_t(sizes.size()));
    for (uint32_t z : sizes)
        PutBe32(&stsz.payload, z);
    stsc.type = BoxType("stsc");
    PutBe32(&stsc.payload, 0);
    PutBe32(&stsc.payload, uint32_t(sizes.size()));
    for (size_t i = 0; i < sizes.size(); ++i) {
        PutBe32(&stsc.payload, uint32_t(i + 1));
        PutBe32(&stsc.payload, 1);
        PutBe32(&stsc.payload, descriptions[i]);
    }
    stco.type = BoxType("co64");
    PutBe32(&stco.payload, 0);
    PutBe32(&stco.payload, uint32_t(at.size()));
    for (uint64_t a : at)
        PutBe64(&stco.payload, a);
    stbl.children = {stsz, stsc, stco};
    return stbl;
}

// Samples that lie back to back share a chunk unless their description changes; offsets past
// 4 GiB take 64-bit chunk offsets, others keep 32-bit ones; the table reads back as written.
TEST(Mp4Boxes, ChunksFollowTheSamplesPlaces)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> sizes, descriptions;
        std::vector<uint64_t> at;
        size_t chunks;
        bool wide;
    };
    const uint64_t far = uint64_t(5) << 30;
    const std::vector<Row> rows {
        {"back to back", {10, 20, 30}, {1, 1, 1}, {100, 110, 130}, 1, false},
        {"a gap", {10, 20, 30}, {1, 1, 1}, {100, 110, 200}, 2, false},
        {"another description", {10, 20, 30}, {1, 2, 2}, {100, 110, 130}, 2, false},
        {"past 4 GiB", {10, 20, 30}, {1, 1, 1}, {100, far, far + 20}, 2, true},
    };
    for (const Row& row : rows) {
        Box stbl = SampleTableBox(row.sizes, row.descriptions, std::vector<uint64_t>(row.sizes.size(), 0));
        SampleTable table {row.sizes, row.at, row.descriptions};
        WriteChunks(stbl, table);
        std::vector<uint8_t> bytes;
        WriteBox(stbl, &bytes);
        std::vector<Box> parsed;
        ASSERT_TRUE(ParseBoxes(bytes.data(), bytes.size(), {BoxType("stbl")}, &parsed)) << row.name;
        ASSERT_EQ(parsed.size(), 1u);
        const Box* co = parsed[0].Child(BoxType(row.wide ? "co64" : "stco"));
        ASSERT_NE(co, nullptr) << row.name;
        EXPECT_EQ(Be32(co->payload.data() + 4), row.chunks) << row.name;
        SampleTable back;
        ASSERT_TRUE(ReadSampleTable(parsed[0], &back)) << row.name;
        EXPECT_EQ(back.offsets, row.at) << row.name;
        EXPECT_EQ(back.sizes, row.sizes) << row.name;
        EXPECT_EQ(back.descriptions, row.descriptions) << row.name;
    }
}

// The runner takes the copy path for an MP4 file and falls back for the others, the output the
// same either way.
TEST(Mp4BoxCutRunner, CutsThroughTheRunner)
{
    for (const char* file : {"mp4_h264_2aac.mp4", "mp4_h264_fragmented.mp4"}) {
        const QString name = QString::fromLatin1(file);
        VANTOREL_REQUIRE_FIXTURE(name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("cut.mp4"));
        job.clips.push_back(ClipJob {FixturePath(name), 10000000, 30000000, 0});
        std::atomic<bool> cancel {false};
        QStringList written;
        const WriteResult r = CJobRunner(cancel).Run(job, {}, &written);
        ASSERT_EQ(r.hr, S_OK) << file << ": " << r.message.toStdString();
        EXPECT_EQ(written, QStringList {job.path});
        EXPECT_EQ(FfmpegComplaints(job.path), QString()) << file;
        EXPECT_NEAR(Probe(job.path, false).duration, 2.0, 1.05) << file;
    }
}

// A cut-off file whose media data box is patched to end where the file ends looks whole by its
// boxes, but its index still runs past its data: the runner cuts what is there and refuses a
// part that runs past it, as for any cut-off file, instead of copying a shorter part than asked.
TEST(Mp4BoxCutRunner, CutOffFileWithAWholeLookingMediaBoxIsStillCutOff)
{
    const QString name = QStringLiteral("mp4_h264_2aac_cut.mp4");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile in(FixturePath(name));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    bool patched = false;
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        auto* p = reinterpret_cast<uint8_t*>(bytes.data() + at);
        const uint32_t size = Be32(p);
        if (Be32(p + 4) == BoxType("mdat")) {
            ASSERT_NE(size, 1u) << "a 32-bit media data box is expected in the fixture";
            const uint32_t whole = uint32_t(bytes.size() - at);
            for (int i = 0; i < 4; ++i)
                p[i] = uint8_t(whole >> (24 - 8 * i));
            patched = true;
            break;
        }
        ASSERT_GE(size, 8u);
        at += size;
    }
    ASSERT_TRUE(patched);
    const QString source = dir.filePath(QStringLiteral("whole-looking.mp4"));
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();

    struct Row {
        const char* name;
        int64_t start, stop;
        bool cut;
    };
    for (const Row& row : {Row {"within the data", 10000000, 30000000, true}, Row {"across the data's end", 20000000, 70000000, false}}) {
        OutputJob job;
        job.path = dir.filePath(QString::fromLatin1(row.name) + QStringLiteral(".mp4"));
        job.clips.push_back(ClipJob {source, row.start, row.stop, 0});
        std::atomic<bool> cancel {false};
        const WriteResult r = CJobRunner(cancel).Run(job, {}, nullptr);
        if (row.cut) {
            ASSERT_EQ(r.hr, S_OK) << row.name << ": " << r.message.toStdString();
            EXPECT_NEAR(Probe(job.path, false).duration, 2.0, 1.05) << row.name;
            EXPECT_EQ(FfmpegComplaints(job.path), QString()) << row.name;
        } else {
            EXPECT_TRUE(FAILED(r.hr)) << row.name;
            EXPECT_TRUE(r.message.contains(QLatin1String("data ends"))) << r.message.toStdString();
            EXPECT_FALSE(QFileInfo::exists(job.path)) << row.name;
        }
    }
}

// A stopped cut and one that cannot write leave no file behind and say why.
TEST(Mp4BoxCutRunner, StopAndWriteFailureLeaveNothing)
{
    const QString name = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OutputJob job;
    job.clips.push_back(ClipJob {FixturePath(name), 10000000, 30000000, 0});

    std::atomic<bool> stopped {false};
    job.path = dir.filePath(QStringLiteral("stopped.mp4"));
    WriteResult r = CutMp4Boxes(job, stopped, [&](double, double, const QString&, int) { stopped = true; });
    EXPECT_EQ(r.hr, E_ABORT) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(job.path));

    std::atomic<bool> running {false};
    job.path = dir.filePath(QStringLiteral("missing/folder/cut.mp4"));
    r = CJobRunner(running).Run(job, {}, nullptr);
    EXPECT_TRUE(FAILED(r.hr)) << std::hex << r.hr;
    EXPECT_TRUE(r.message.contains(job.path)) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(job.path));
}

} // namespace
