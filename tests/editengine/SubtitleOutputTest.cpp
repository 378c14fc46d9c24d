// Subtitle outputs: the kept clips' cues, timed on the output's clock, as SRT or alone in
// the stream's own format.
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/JobRunner.h"
#include "components/editengine/SubtitleWriter.h"

using namespace editengine;

namespace {

struct Cue {
    double start, stop;  // seconds
    QString text;
};

std::vector<Cue> ReadSrt(const QString& path)
{
    std::vector<Cue> cues;
    QFile f(path);
    // An unreadable file gives the same empty list as a file without cues, so the tests check the
    // write's result before they read the cues.
    if (!f.open(QIODevice::ReadOnly))
        return cues;
    // The pattern below expects a bare line feed between the times and the text, so Windows line
    // ends are folded first.
    const QString all = QString::fromUtf8(f.readAll()).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Groups 1 to 4 are the start, 5 to 8 the stop and 9 the first line of text. Further lines of
    // a cue and the cue numbers are not captured, so the tests say nothing about them.
    static const QRegularExpression time(QStringLiteral(R"((\d+):(\d\d):(\d\d),(\d\d\d) --> (\d+):(\d\d):(\d\d),(\d\d\d)\n([^\n]*))"));
    // The second argument is the first of four neighbouring groups: 00:00:03,979 gives 0 + 0 + 3 +
    // 0.979 = 3.979.
    auto seconds = [](const QRegularExpressionMatch& m, int at) {
        return m.captured(at).toInt() * 3600.0 + m.captured(at + 1).toInt() * 60.0 + m.captured(at + 2).toInt()
               + m.captured(at + 3).toInt() / 1000.0;
    };
    for (auto it = time.globalMatch(all); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        cues.push_back({seconds(m, 1), seconds(m, 5), m.captured(9)});
    }
    return cues;
}

struct SrtRow {
    const char* name;
    const char* source;
    // Times in the source as the user asks for them. With pictures present the real beginning is
    // the key picture before the start, and this moves all the expected times.
    std::vector<std::pair<double, double>> clips;  // seconds
    // Times in the output. In MkvTwoClips the first clip really runs from 1.021 to 3.0 s and lasts
    // 1.979 s; the second begins at 5.021 s. A cue at 7.021 s lies 2.0 s into it, so it appears at
    // 1.979 + 2.0 = 3.979, and the clip's end at 8.0 s cuts it off at 1.979 + 2.979 = 4.958.
    std::vector<Cue> expected;
};

// The mkv's pictures and cues sit 21 ms late; its cuts begin on the key picture before the start.
const std::vector<SrtRow> kSrtRows = {
    {"MkvOneClip", "mkv_h264_aac_srt.mkv", {{4.5, 9.0}}, {{0.0, 1.0, "Second line"}, {3.0, 4.5, "Third line"}}},
    {"MkvCueCutAtTheEnd", "mkv_h264_aac_srt.mkv", {{0.0, 1.521}}, {{1.0, 1.5, "First line"}}},
    {"MkvTwoClips",
     "mkv_h264_aac_srt.mkv",
     {{1.5, 3.0}, {6.0, 8.0}},
     {{0.0, 1.5, "First line"}, {3.979, 4.958, "Third line"}}},
    // Without pictures a clip begins at its start; a cue shown across the start begins with it.
    {"TextOnlySource", "subs.srt", {{4.5, 7.5}}, {{0.0, 0.5, "Second line"}, {2.5, 3.0, "Third line"}}},
    {"NoCueInTheClip", "subs.srt", {{2.6, 3.9}}, {}},
};

TEST(SrtOutput, KeepsTheClipsCuesOnTheOutputClock)
{
    for (const SrtRow& row : kSrtRows) {
        SCOPED_TRACE(row.name);
        // Skipping returns from the whole test, so one missing fixture also leaves out the rows
        // after it.
        if (!FixtureExists(row.source))
            GTEST_SKIP() << "fixture " << row.source << " missing";
        QTemporaryDir dir;
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("part.srt"));
        job.outType = kOutTypeSrt;
        for (const auto& [start, stop] : row.clips) {
            ClipJob clip;
            clip.source = FixturePath(row.source);
            // Rounded, not cast: a product such as 1.521 * 1e7 can land a hair below the whole
            // number, and a cast would then lose a unit.
            clip.start = llround(start * 1e7);
            clip.stop = llround(stop * 1e7);
            job.clips.push_back(clip);
        }
        std::atomic<bool> cancel {false};
        QStringList written;
        const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, &written);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        // The list must hold the subtitle file and nothing else, so a second output written along
        // the way would fail here.
        EXPECT_EQ(written, QStringList {job.path});
        const std::vector<Cue> cues = ReadSrt(job.path);
        // The row without cues expects an empty file and still a successful save. Equal sizes also
        // keep the indexes below within both lists.
        ASSERT_EQ(cues.size(), row.expected.size());
        for (size_t i = 0; i < cues.size(); ++i) {
            // SRT stores whole milliseconds, so 2 ms allows for rounding at the clip's start and
            // at the cue.
            EXPECT_NEAR(cues[i].start, row.expected[i].start, 0.002) << i;
            EXPECT_NEAR(cues[i].stop, row.expected[i].stop, 0.002) << i;
            EXPECT_EQ(cues[i].text, row.expected[i].text) << i;
        }
    }
}

TEST(SrtOutput, ASourceWithoutSubtitlesWritesNothing)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("part.srt"));
    job.outType = kOutTypeSrt;
    ClipJob clip;
    clip.source = FixturePath("mp4_h264_2aac.mp4");
    // 3 s in units of 100 ns; the start keeps the value ClipJob gives it.
    clip.stop = 30000000;
    job.clips = {clip};
    std::atomic<bool> cancel {false};
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    // Unlike a clip that merely has no cue in it, a source with no subtitle stream at all is an
    // error, with a message and without an empty file left behind.
    EXPECT_EQ(r.hr, VFW_E_UNSUPPORTED_STREAM);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(job.path));
}

} // namespace

namespace {

// The distinct start times (seconds) of a file's subtitle packets: a PGS display set is read
// back as one packet per segment, all at the set's time.
std::vector<double> CueTimes(const QString& path)
{
    std::vector<double> times;
    const QJsonObject probe = ProbeJson(path, {QStringLiteral("-show_packets"), QStringLiteral("-select_streams"), QStringLiteral("s")});
    for (const QJsonValue& p : probe.value(QStringLiteral("packets")).toArray()) {
        const double t = p.toObject().value(QStringLiteral("pts_time")).toString().toDouble();
        // Only the time before is compared, which is enough because the packets of one display set
        // follow each other. The 1 ms margin absorbs the rounding of the printed time.
        if (times.empty() || std::abs(times.back() - t) > 1e-3)
            times.push_back(t);
    }
    return times;
}

struct AloneRow {
    const char* name;
    const char* source;
    int32_t textStream;  // the n-th subtitle stream of the source
    // The row with 0 and the ending "vtt" still expects WebVTT, so there the output's name settles
    // the format.
    int32_t outType;
    const char* ext;
    std::vector<std::pair<double, double>> clips;  // seconds
    const char* codec;  // as ffprobe names the output's stream; null: the save fails
    // PgsTwoClips as an example: the first clip begins at 4.0 s and ends at 6.0 s, the second
    // begins at 7.0 s and so lands at 2.0 s in the output. A cue shown from 4.0 to 5.0 s gives 0.0
    // and 1.0, one from 7.0 to 8.5 s gives 2.0 and 3.5. The text formats list only the starts,
    // since their packets carry no separate clearing.
    std::vector<double> cues;  // output times of the cues (PGS: shown, then cleared)
    // Read only in rows whose codec is null.
    const char* named = "";    // the failure names the kind
};

// Pictures have a key frame every second, so each clip begins on the whole second before it.
const AloneRow kAloneRows[] = {
    {"PgsRaw", "mkv_h264_subtitle_kinds.mkv", 1, kOutTypeRaw, "sup", {{4.5, 9.0}}, "hdmv_pgs_subtitle", {0.0, 1.0, 3.0, 4.5}},
    {"PgsTwoClips", "mkv_h264_subtitle_kinds.mkv", 1, kOutTypeRaw, "sup", {{4.5, 6.0}, {7.2, 9.0}}, "hdmv_pgs_subtitle",
     {0.0, 1.0, 2.0, 3.5}},
    {"WebVttRaw", "mkv_h264_subtitle_kinds.mkv", 3, kOutTypeRaw, "vtt", {{4.5, 9.0}}, "webvtt", {0.0, 3.0}},
    {"WebVttByExtension", "mkv_h264_subtitle_kinds.mkv", 3, 0, "vtt", {{0.5, 6.0}}, "webvtt", {1.0, 4.0}},
    {"SubRipRaw", "mkv_h264_aac_srt.mkv", 1, kOutTypeRaw, "srt", {{4.5, 9.0}}, "subrip", {0.0, 3.0}},
    {"VobSubCannot", "mkv_h264_subtitle_kinds.mkv", 2, kOutTypeRaw, "sub", {{4.5, 9.0}}, nullptr, {}, "DVD subtitles"},
    {"DvbCannot", "ts_h264_aac_sub_data.ts", 1, kOutTypeRaw, "sub", {{2.5, 6.0}}, nullptr, {}, "DVB subtitles"},
    {"MovTextCannot", "mp4_h264_mov_text.mp4", 1, kOutTypeRaw, "txt", {{2.5, 6.0}}, nullptr, {}, "3GPP timed text"},
    // Pictures cannot become text: the SRT type names what the stream holds.
    {"PgsAsSrt", "mkv_h264_subtitle_kinds.mkv", 1, kOutTypeSrt, "srt", {{4.5, 9.0}}, nullptr, {}, "Presentation Graphic"},
};

TEST(SubtitlesAlone, EachKindIsWrittenAsItselfOrTheSaveSaysItCannotStandAlone)
{
    for (const AloneRow& row : kAloneRows) {
        SCOPED_TRACE(row.name);
        if (!FixtureExists(row.source))
            GTEST_SKIP() << "fixture " << row.source << " missing";
        QTemporaryDir dir;
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("alone.") + QLatin1String(row.ext));
        job.outType = row.outType;
        // The third place selects the subtitle stream. The output must then hold that stream
        // alone, which the stream count below confirms.
        job.streams.first = {0, 0, row.textStream};
        for (const auto& [start, stop] : row.clips) {
            ClipJob clip;
            clip.source = FixturePath(row.source);
            clip.start = llround(start * 1e7);
            clip.stop = llround(stop * 1e7);
            job.clips.push_back(clip);
        }
        std::atomic<bool> cancel {false};
        QStringList written;
        const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, &written);
        // These kinds cannot stand in a file of their own. The save has to say which kind it was
        // and leave neither a file nor an entry in the list of written outputs; the loop then goes
        // on to the next row.
        if (!row.codec) {
            EXPECT_EQ(r.hr, VFW_E_UNSUPPORTED_STREAM);
            EXPECT_TRUE(r.message.contains(QLatin1String(row.named))) << r.message.toStdString();
            EXPECT_FALSE(QFileInfo::exists(job.path));
            EXPECT_TRUE(written.isEmpty());
            continue;
        }
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_EQ(written, QStringList {job.path});
        const ProbedFile probe = Probe(job.path, false);
        // Must hold before front() is used, and shows that no picture or sound stream came along.
        ASSERT_EQ(probe.streams.size(), 1u);
        EXPECT_EQ(probe.streams.front().codec, QLatin1String(row.codec));
        const std::vector<double> cues = CueTimes(job.path);
        // For PGS the count includes the sets that clear the screen, so a cue that is never
        // cleared in the output is noticed here.
        ASSERT_EQ(cues.size(), row.cues.size());
        for (size_t i = 0; i < cues.size(); ++i)
            EXPECT_NEAR(cues[i], row.cues[i], 0.002) << i;
    }
}

} // namespace
