// What a cut carries beside the pictures and sound: how the pictures are to be shown (a phone's
// display matrix), chapters, attachments and covers, checked with ffprobe against the source.
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/FrameAccurateWriter.h"
#include "components/editengine/JobRunner.h"

using namespace editengine;

namespace {

// The first video stream's side data as ffprobe lists it, by type.
QJsonObject VideoSideData(const QString& path)
{
    // Missing keys read as empty arrays, so a file without a video stream or side data gives an
    // empty object. Of two entries of the same type the later one replaces the earlier.
    const QJsonObject probe = ProbeJson(path, {QStringLiteral("-show_streams"), QStringLiteral("-select_streams"), QStringLiteral("v:0")});
    QJsonObject byType;
    for (const auto& s : probe.value(QStringLiteral("streams")).toArray())
        for (const auto& sd : s.toObject().value(QStringLiteral("side_data_list")).toArray())
            byType.insert(sd.toObject().value(QStringLiteral("side_data_type")).toString(), sd.toObject());
    return byType;
}

// Runs one job from start to end and hands back the runner's result. Clip times come in seconds
// and go out in units of 100 ns, so 0.48 becomes 4800000. The clips are joined in the order given,
// and success is left for the caller to check.
WriteResult Cut(const QString& src, const QString& out, int accuracy, std::vector<std::pair<double, double>> clips, int outType = 0)
{
    OutputJob job;
    job.path = out;
    job.accuracy = accuracy;
    job.outType = outType;
    for (const auto& [from, to] : clips)
        job.clips.push_back(ClipJob {src, llround(from * 1e7), llround(to * 1e7), 0});
    // Stays false, so the job is not cancelled. It is declared before the runner that is built on
    // it and so outlives it.
    std::atomic<bool> cancel {false};
    CJobRunner runner(cancel);
    QStringList written;
    return runner.Run(job, [](double, double, const QString&, int) {}, &written);
}

// Accuracy 0 cuts at key frames by copying, 1 cuts at the exact pictures and needs an encoder for
// the seams.
struct RotationCase {
    const char* fixture;
    int accuracy;
};

class RotationKept : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationKept, CutKeepsTheSourcesDisplayMatrix)
{
    const RotationCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(c.fixture);
    const QString src = FixturePath(c.fixture);
    // Only the frame-accurate rows need an encoder; the key-frame rows run without one.
    if (c.accuracy == 1 && ReencoderFor(AV_CODEC_ID_H264).isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    const QJsonObject want = VideoSideData(src).value(QStringLiteral("Display Matrix")).toObject();
    // Without this, a source and an output that both lack the matrix would compare equal below and
    // the test would pass on nothing.
    ASSERT_FALSE(want.isEmpty()) << "the fixture is stored turned";
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("cut.") + QFileInfo(src).suffix());
    // Mid-group on both sides, so the frame-accurate cut encodes pictures at each seam.
    const WriteResult r = Cut(src, out, c.accuracy, {{0.48, 1.52}});
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    // The matrix comparison below cannot tell the two kinds of cut apart, so a warning about key
    // frames is what would show that the cut was not made at the asked pictures.
    if (c.accuracy == 1) {
        EXPECT_FALSE(r.warning.contains(QStringLiteral("key frames"))) << r.warning.toStdString();
    }
    const QJsonObject got = VideoSideData(out).value(QStringLiteral("Display Matrix")).toObject();
    // The matrix text is compared as well as the angle, because the angle alone does not show a
    // mirrored or shifted picture.
    EXPECT_EQ(got.value(QStringLiteral("displaymatrix")), want.value(QStringLiteral("displaymatrix")));
    EXPECT_EQ(got.value(QStringLiteral("rotation")), want.value(QStringLiteral("rotation")));
}

INSTANTIATE_TEST_SUITE_P(Phones, RotationKept,
                         ::testing::Values(RotationCase {"mp4_h264_rot90.mp4", 0}, RotationCase {"mp4_h264_rot90.mp4", 1},
                                           RotationCase {"mp4_h264_rot180.mp4", 0}, RotationCase {"mp4_h264_rot180.mp4", 1},
                                           RotationCase {"mov_h264_aac_rot270.mov", 0}, RotationCase {"mov_h264_aac_rot270.mov", 1}),
                         [](const auto& info) {
                             // The same fixture appears once for each accuracy, and test names
                             // within a suite must be unique, hence the suffix.
                             return TestNameOf(std::string(info.param.fixture) + (info.param.accuracy ? "_frames" : "_keys"));
                         });

struct Chapter {
    double start, end;
    QString title;
};

// Chapters in the order ffprobe lists them, with times in seconds. A chapter without a title gets
// an empty one.
std::vector<Chapter> Chapters(const QString& path)
{
    std::vector<Chapter> out;
    const QJsonObject probe = ProbeJson(path, {QStringLiteral("-show_chapters")});
    for (const auto& c : probe.value(QStringLiteral("chapters")).toArray()) {
        const QJsonObject o = c.toObject();
        out.push_back({o.value(QStringLiteral("start_time")).toString().toDouble(), o.value(QStringLiteral("end_time")).toString().toDouble(),
                       o.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString()});
    }
    return out;
}

// The clips are what the cut is asked for, and the kept ranges are what the expected chapters are
// worked out from. They must describe the same clips in the same order, since nothing in the test
// ties one list to the other.
struct ChapterCase {
    const char* name;
    const char* fixture;
    int accuracy;
    std::vector<std::pair<double, double>> clips;  // seconds
    // The source's time each clip's output shows: for a frame-accurate cut from the first
    // picture at or after its start, for a key-frame cut from the key frame before its start,
    // to the end of the picture shown at its stop (the Matroska fixture's pictures show 21 ms
    // after whole frame times).
    std::vector<std::pair<double, double>> kept;
};

class ChaptersKept : public ::testing::TestWithParam<ChapterCase> {};

TEST_P(ChaptersKept, TrimmedToTheKeptTimeAndShiftedToWhereItShows)
{
    const ChapterCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(c.fixture);
    const QString src = FixturePath(c.fixture);
    if (c.accuracy == 1 && ReencoderFor(AV_CODEC_ID_H264).isEmpty())
        GTEST_SKIP() << "no H.264 encoder";
    const std::vector<Chapter> source = Chapters(src);
    ASSERT_EQ(source.size(), 3u) << "the fixture's chapters";
    // Each clip keeps the pieces of the source's chapters inside it, one after the other; a
    // chapter that goes on across a seam stays one.
    std::vector<Chapter> want;
    // The output time at which the current clip begins: the summed length of the kept ranges
    // before it.
    double at = 0;
    for (const auto& [from, to] : c.kept) {
        for (const Chapter& ch : source) {
            // The part of the chapter inside the kept range, still in the source's time.
            // Subtracting the range's start and adding the clip's output time moves it to where it
            // shows.
            const double s = std::max(ch.start, from), e = std::min(ch.end, to);
            // Drops chapters outside the range and also those that only touch its edge, which
            // would have no length.
            if (e <= s)
                continue;
            // A piece extends the one before when the title is the same and they meet within 1 ms.
            // For the ranges 1.6-2.0 and 2.4-2.8, a chapter covering both gives 0-0.4 and then
            // 0.4-0.8, which become one chapter 0-0.8. The tolerance absorbs floating point error
            // in these sums.
            if (!want.empty() && want.back().title == ch.title && std::abs(want.back().end - (s - from + at)) < 1e-3)
                want.back().end = e - from + at;
            else
                want.push_back({s - from + at, e - from + at, ch.title});
        }
        at += to - from;
    }
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("cut.") + QFileInfo(src).suffix());
    const WriteResult r = Cut(src, out, c.accuracy, c.clips);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_FALSE(r.warning.contains(QStringLiteral("chapters"))) << r.warning.toStdString();
    const std::vector<Chapter> got = Chapters(out);
    // Must stop the test on a mismatch, as the loop indexes both lists by the expected count.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].title.toStdString());
        EXPECT_EQ(got[i].title, want[i].title);
        EXPECT_NEAR(got[i].start, want[i].start, 0.002);
        EXPECT_NEAR(got[i].end, want[i].end, i + 1 < want.size() ? 0.002 : 0.1);  // the last ends where the file ends
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ChaptersKept,
    ::testing::Values(ChapterCase {"mkv_keys", "mkv_h264_aac_chapters_font.mkv", 0, {{1.3, 3.2}}, {{1.021, 3.221}}},
                      ChapterCase {"mkv_frames", "mkv_h264_aac_chapters_font.mkv", 1, {{1.3, 3.2}}, {{1.3, 3.2}}},
                      ChapterCase {"mkv_keys_two_clips", "mkv_h264_aac_chapters_font.mkv", 0, {{0.0, 1.0}, {3.03, 4.0}},
                                   {{0.021, 1.021}, {3.021, 4.021}}},
                      ChapterCase {"mkv_frames_one_chapter_across_a_seam", "mkv_h264_aac_chapters_font.mkv", 1, {{1.6, 2.0}, {2.4, 2.8}},
                                   {{1.6, 2.0}, {2.4, 2.8}}},
                      ChapterCase {"mp4_keys", "mp4_h264_aac_chapters.mp4", 0, {{1.3, 3.2}}, {{1.0, 3.2}}},
                      ChapterCase {"mp4_frames", "mp4_h264_aac_chapters.mp4", 1, {{1.3, 3.2}}, {{1.32, 3.2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first stream of a type with its tags and its packets' hashes.
struct Extra {
    bool found = false;
    QString codec, filename, mimetype;
    int extradataSize = 0;
};

// Takes the first stream whose type matches and ignores later ones. With no match, found stays
// false and the other fields keep their defaults.
Extra FindExtra(const QString& path, const QString& type)
{
    Extra e;
    const QJsonObject probe = ProbeJson(path, {QStringLiteral("-show_streams")});
    for (const auto& s : probe.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject o = s.toObject();
        if (o.value(QStringLiteral("codec_type")).toString() != type)
            continue;
        e.found = true;
        e.codec = o.value(QStringLiteral("codec_name")).toString();
        e.filename = o.value(QStringLiteral("tags")).toObject().value(QStringLiteral("filename")).toString();
        e.mimetype = o.value(QStringLiteral("tags")).toObject().value(QStringLiteral("mimetype")).toString();
        // FFmpeg holds a Matroska attachment's content as the stream's extradata, so this is the
        // size of the attached file.
        e.extradataSize = o.value(QStringLiteral("extradata_size")).toInt();
        break;
    }
    return e;
}

// A row names what must survive, what the warning must mention, or both. The extension has to suit
// the output type, because the test builds the output name from it.
struct ExtraCase {
    const char* name;
    const char* fixture;
    int outType;        // 0: the source's container
    const char* ext;
    const char* kept;   // "attachment", "cover" or null
    const char* lost;   // what the warning names, or null
};

class ExtrasKept : public ::testing::TestWithParam<ExtraCase> {};

TEST_P(ExtrasKept, KeptWhereTheOutputHoldsThemElseNamedInTheWarning)
{
    const ExtraCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(c.fixture);
    const QString src = FixturePath(c.fixture);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("cut.") + QLatin1String(c.ext));
    // Keeps 1.5 s, the length the cover branch expects of the sound below.
    const WriteResult r = Cut(src, out, 0, {{1.0, 2.5}}, c.outType);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    // When nothing is expected to be lost the warning must be empty altogether, so an unexpected
    // loss of any kind that it reports fails the row.
    if (c.lost) {
        EXPECT_TRUE(r.warning.contains(QLatin1String(c.lost))) << r.warning.toStdString();
    } else {
        EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
    }
    // A null becomes an empty string, which leads to the last branch below.
    const QString kept = c.kept ? QLatin1String(c.kept) : QString();
    if (kept == QLatin1String("attachment")) {
        const Extra want = FindExtra(src, QStringLiteral("attachment")), got = FindExtra(out, QStringLiteral("attachment"));
        ASSERT_TRUE(got.found);
        EXPECT_EQ(got.filename, want.filename);
        EXPECT_EQ(got.mimetype, want.mimetype);
        // Compares the size of the attachment, not its bytes.
        EXPECT_EQ(got.extradataSize, want.extradataSize);
    } else if (kept == QLatin1String("cover")) {
        // The cover is read as one picture packet: the same bytes as the source's.
        const ProbedFile want = Probe(src), got = Probe(out);
        // FFmpeg presents a cover as a video stream, so it is looked up as video even in these
        // sound files. Both pointers are checked before the hashes are read through them.
        ASSERT_NE(want.First(QStringLiteral("video")), nullptr);
        ASSERT_NE(got.First(QStringLiteral("video")), nullptr) << "the cover is kept";
        EXPECT_EQ(got.First(QStringLiteral("video"))->hashes, want.First(QStringLiteral("video"))->hashes);
        const double audio = got.First(QStringLiteral("audio"))->duration;  // Matroska states only the file's
        EXPECT_NEAR(audio > 0 ? audio : got.duration, 1.5, 0.15);               // whole packets
    } else {
        // Rows that keep nothing must not carry an attachment stream into the output.
        EXPECT_FALSE(FindExtra(out, QStringLiteral("attachment")).found);
    }
}

// The rows with output type 0 stay in the source's container and expect no warning; the others
// change to a container that cannot hold everything and expect the loss to be named.
INSTANTIATE_TEST_SUITE_P(
    Files, ExtrasKept,
    ::testing::Values(ExtraCase {"mkv_font", "mkv_h264_aac_chapters_font.mkv", 0, "mkv", "attachment", nullptr},
                      ExtraCase {"mkv_font_to_mp4", "mkv_h264_aac_chapters_font.mkv", 12, "mp4", nullptr, "attachments"},
                      ExtraCase {"mkv_font_and_chapters_to_ts", "mkv_h264_aac_chapters_font.mkv", 5, "ts", nullptr, "chapters"},
                      ExtraCase {"mp3_cover", "audio_cover.mp3", 0, "mp3", "cover", nullptr},
                      ExtraCase {"m4a_cover", "audio_cover.m4a", 0, "m4a", "cover", nullptr},
                      ExtraCase {"flac_cover", "audio_cover.flac", 0, "flac", "cover", nullptr},
                      // Also not taken for a cut-off file: the cover sits at the file's end.
                      ExtraCase {"mka_cover", "audio_cover.mka", 0, "mka", "cover", nullptr},
                      ExtraCase {"mp3_cover_to_wav", "audio_cover.mp3", 9, "wav", nullptr, "cover picture"}),
    [](const auto& info) { return std::string(info.param.name); });

// VP8 in WebM stores its alpha apart from the main picture, and the track's flag tells a player
// that it is there. A cut that lost the flag would play as opaque.
TEST(AlphaKept, WebmTrackKeepsItsAlphaModeFlag)
{
    VANTOREL_REQUIRE_FIXTURE("webm_vp8_alpha.webm");
    const QString src = FixturePath("webm_vp8_alpha.webm");
    auto alphaMode = [](const QString& path) {
        const QJsonObject probe = ProbeJson(path, {QStringLiteral("-show_streams"), QStringLiteral("-select_streams"), QStringLiteral("v:0")});
        const QJsonArray streams = probe.value(QStringLiteral("streams")).toArray();
        // Read from the track's flag, or from a tag of that name where one was written too.
        const QJsonObject tags = streams.isEmpty() ? QJsonObject() : streams[0].toObject().value(QStringLiteral("tags")).toObject();
        // Keys are compared without regard to case, so either spelling of the tag counts. No such
        // tag gives an empty string, which fails the comparisons with 1.
        for (auto it = tags.begin(); it != tags.end(); ++it)
            if (it.key().compare(QLatin1String("alpha_mode"), Qt::CaseInsensitive) == 0)
                return it.value().toString();
        return QString();
    };
    // Makes sure that the source carries the flag, so that a failure further down points at the
    // cut.
    ASSERT_EQ(alphaMode(src), QStringLiteral("1"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("cut.webm"));
    const WriteResult r = Cut(src, out, 0, {{0.0, 0.6}});
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_EQ(alphaMode(out), QStringLiteral("1"));
}

} // namespace
