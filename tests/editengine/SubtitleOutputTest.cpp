// SRT side outputs: the kept clips' cues, timed on the output's clock.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Fixtures.h"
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
    if (!f.open(QIODevice::ReadOnly))
        return cues;
    const QString all = QString::fromUtf8(f.readAll()).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    static const QRegularExpression time(QStringLiteral(R"((\d+):(\d\d):(\d\d),(\d\d\d) --> (\d+):(\d\d):(\d\d),(\d\d\d)\n([^\n]*))"));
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
    std::vector<std::pair<double, double>> clips;  // seconds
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
        if (!FixtureExists(row.source))
            GTEST_SKIP() << "fixture " << row.source << " missing";
        QTemporaryDir dir;
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("part.srt"));
        job.outType = kOutTypeSrt;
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
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_EQ(written, QStringList {job.path});
        const std::vector<Cue> cues = ReadSrt(job.path);
        ASSERT_EQ(cues.size(), row.expected.size());
        for (size_t i = 0; i < cues.size(); ++i) {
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
    clip.stop = 30000000;
    job.clips = {clip};
    std::atomic<bool> cancel {false};
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    EXPECT_EQ(r.hr, VFW_E_UNSUPPORTED_STREAM);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(job.path));
}

} // namespace
