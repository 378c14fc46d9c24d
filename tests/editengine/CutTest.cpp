// Stream-copy cuts of every container family over a table of ranges, checked against the
// source with decoded frame numbers, packet hashes and ffprobe.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <QFileInfo>
#include <array>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "MediaOracle.h"
#include "components/editengine/JobRunner.h"
#include "components/editengine/StreamCopyWriter.h"

using namespace editengine;

namespace {

struct Family {
    const char* file;
    const char* ext;    // of the output
    bool video;         // carries the numbered pictures
    bool audio;
    bool hashAudio = true;  // packets keep their payload (PCM is re-chunked on reading)
    // Pictures before a stop that the cut may leave out. With B-pictures up to two: stream
    // copy cannot keep a B-picture without the anchor after it that it refers to, and an
    // anchor shown at or after the stop is not kept.
    int shortEnd = 0;
};

constexpr int kBPictures = 2;

struct Range {
    const char* name;
    std::vector<std::pair<double, double>> clips;  // seconds
};

const Family kFamilies[] = {
    {"mp4_h264_2aac.mp4", "mp4", true, true, true, kBPictures},
    {"mkv_h264_aac_srt.mkv", "mkv", true, true, true, kBPictures},
    {"webm_vp8_vorbis.webm", "webm", true, true},
    {"ts_h264_aac.ts", "ts", true, true, true, kBPictures},
    {"ts_mpeg2_mp2.ts", "ts", true, true, true, kBPictures},
    {"ts_two_programs.ts", "ts", true, true, true, kBPictures},
    {"mpeg2_program.mpg", "mpg", true, true, true, kBPictures},
    {"mpeg1_system.mpg", "mpg", true, true, true, kBPictures},
    {"avi_mpeg4_mp3.avi", "avi", true, true},
    {"avi_mpeg4_bframes_mp3.avi", "avi", true, true, true, kBPictures},
    {"asf_wmv2_wmav2.wmv", "wmv", true, true},
    {"flv_h264_aac.flv", "flv", true, true, true, kBPictures},
    {"flv_sorenson_mp3.flv", "flv", true, true},
    {"video_mpeg2.m2v", "m2v", true, false, true, kBPictures},
    {"video_h264.h264", "h264", true, false, true, kBPictures},
    {"audio_id3.mp3", "mp3", false, true},
    {"audio_plain.mp3", "mp3", false, true},
    {"audio.wav", "wav", false, true, false},
};

const Range kRanges[] = {
    {"StartAtZero", {{0.0, 3.0}}},
    {"MidGop", {{2.48, 5.2}}},
    {"LastGop", {{9.3, 10.0}}},
    {"ShorterThanGop", {{4.4, 4.8}}},
    {"PastTheEnd", {{8.5, 14.0}}},
    {"SeveralClips", {{1.2, 2.6}, {6.0, 7.5}}},
};

constexpr double kFps = 25.0;

struct Case {
    Family family;
    Range range;
};

std::string FamilyName(const Family& family)
{
    return TestNameOf(family.file);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return FamilyName(info.param.family) + "_" + info.param.range.name;
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const Family& f : kFamilies)
        for (const Range& r : kRanges)
            cases.push_back(Case {f, r});
    return cases;
}

std::string Join(const std::vector<int>& v)
{
    std::string s;
    for (int n : v)
        s += std::to_string(n) + " ";
    return s;
}

// Greedy split of needle into contiguous runs of hay.
int CountRuns(const QStringList& hay, QStringList needle)
{
    int runs = 0;
    while (!needle.isEmpty()) {
        qsizetype take = needle.size();
        while (take > 0 && !IsContiguousRun(hay, needle.mid(0, take)))
            --take;
        if (take == 0)
            return -1;
        needle = needle.mid(take);
        ++runs;
    }
    return runs;
}

class CutTest : public ::testing::TestWithParam<Case> {};

TEST_P(CutTest, KeepsAnUnbrokenRunFromTheKeyFrame)
{
    const Family& fam = GetParam().family;
    const Range& range = GetParam().range;
    const QString name = QString::fromLatin1(fam.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString source = FixturePath(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.") + QString::fromLatin1(fam.ext));
    for (const auto& [a, b] : range.clips)
        job.clips.push_back(ClipJob {source, llround(a * 1e7), llround(b * 1e7), 0});
    std::atomic<bool> cancel {false};
    double lastProgress = -1;
    const WriteResult r = CStreamCopyWriter(cancel).Write(job, [&](double out, double, const QString&, int) {
        EXPECT_GE(out, lastProgress - 1e-9);
        lastProgress = out;
    });
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();

    const ProbedFile src = Probe(source);
    const ProbedFile cut = Probe(job.path);
    ASSERT_TRUE(cut.ok);
    EXPECT_LE(cut.start, 1.5) << "timestamps start near zero";
    for (const ProbedStream& s : cut.streams)
        EXPECT_TRUE(s.dtsRising) << s.codec.toStdString();

    if (fam.video) {
        const DecodedVideo srcFrames = DecodeFrameNumbers(source);
        const DecodedVideo out = DecodeFrameNumbers(job.path);
        ASSERT_TRUE(srcFrames.opened && out.opened);
        EXPECT_EQ(out.errors, 0) << "the first pictures decode without errors";
        // Runs of pictures that follow each other in the source.
        std::map<int, int> next;
        for (size_t i = 0; i + 1 < srcFrames.frames.size(); ++i)
            next[srcFrames.frames[i]] = srcFrames.frames[i + 1];
        std::vector<std::vector<int>> runs;
        for (int n : out.frames) {
            if (runs.empty() || next[runs.back().back()] != n)
                runs.emplace_back();
            runs.back().push_back(n);
        }
        ASSERT_EQ(runs.size(), range.clips.size()) << "nothing dropped inside a clip: " << Join(out.frames);
        for (size_t c = 0; c < runs.size(); ++c) {
            // The key picture at or before the start, and the last picture shown before the stop.
            int key = srcFrames.frames.front(), last = srcFrames.frames.front();
            size_t lastIndex = 0;
            for (size_t i = 0; i < srcFrames.frames.size(); ++i) {
                if (srcFrames.key[i] && srcFrames.times[i] <= range.clips[c].first + 1e-4)
                    key = srcFrames.frames[i];
                if (srcFrames.times[i] < range.clips[c].second - 1e-4) {
                    last = srcFrames.frames[i];
                    lastIndex = i;
                }
            }
            EXPECT_EQ(runs[c].front(), key) << "clip " << c << " starts on the key picture at or before its start";
            const auto pos = std::find(srcFrames.frames.begin(), srcFrames.frames.end(), runs[c].back());
            ASSERT_NE(pos, srcFrames.frames.end());
            const size_t endIndex = size_t(pos - srcFrames.frames.begin());
            EXPECT_GE(endIndex + size_t(fam.shortEnd), lastIndex) << "clip " << c << " keeps every picture before its stop (" << last << ")";
            EXPECT_LE(endIndex, lastIndex) << "clip " << c << " shows no picture from its stop on";
        }
    }
    if (fam.video && range.clips.size() > 1) {
        // Slicing: each kept clip into an output of its own, each starting on its key picture.
        const DecodedVideo joined = DecodeFrameNumbers(job.path);
        size_t at = 0;
        for (size_t c = 0; c < range.clips.size(); ++c) {
            OutputJob slice;
            slice.path = dir.filePath(QStringLiteral("slice%1.").arg(c) + QString::fromLatin1(fam.ext));
            slice.clips = {job.clips[c]};
            const WriteResult rs = CStreamCopyWriter(cancel).Write(slice, nullptr);
            ASSERT_EQ(rs.hr, S_OK) << rs.message.toStdString();
            const DecodedVideo part = DecodeFrameNumbers(slice.path);
            EXPECT_EQ(part.errors, 0);
            ASSERT_LE(at + part.frames.size(), joined.frames.size());
            EXPECT_EQ(part.frames, std::vector<int>(joined.frames.begin() + long(at), joined.frames.begin() + long(at + part.frames.size())))
                << "slice " << c << " holds the same pictures as the clip in the joined output";
            at += part.frames.size();
        }
    }
    if (fam.audio) {
        const ProbedStream* sa = src.First(QStringLiteral("audio"));
        const ProbedStream* ca = cut.First(QStringLiteral("audio"));
        ASSERT_TRUE(sa && ca);
        if (fam.hashAudio) {
            EXPECT_EQ(CountRuns(sa->hashes, ca->hashes), int(range.clips.size())) << "audio packets copied untouched";
        } else {
            double want = 0;
            for (const auto& [a, b] : range.clips)
                want += std::min(b, 10.0) - a;
            EXPECT_NEAR(ca->duration, want, 0.1);
        }
        if (fam.video) {
            // Within one picture of each other, or of the source's own lead where a container
            // shows its first picture late by convention (chunk-timed AVI).
            const double srcLead = sa->start - DecodeFrameNumbers(source).firstShown;
            const double cutLead = ca->start - DecodeFrameNumbers(job.path).firstShown;
            EXPECT_LE(std::min(std::abs(cutLead), std::abs(cutLead - srcLead)), 1.0 / kFps + 0.005)
                << "audio and video start together: " << cutLead << " (source " << srcLead << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, CutTest, ::testing::ValuesIn(AllCases()), CaseName);

} // namespace

namespace {

// A source cut short keeps what is there; damaged bytes are skipped, never fatal.
TEST(CutDamagedSource, TruncatedTransportStreamKeepsWhatIsThere)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac.ts"));
    QTemporaryDir dir;
    QFile in(FixturePath(QStringLiteral("ts_h264_aac.ts")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    bytes.truncate(bytes.size() / 2 + 1000);  // mid-packet
    for (qsizetype i = bytes.size() / 4; i < bytes.size() / 4 + 4000; ++i)
        bytes[i] = char(0xA5);  // a damaged stretch inside the kept range
    const QString src = dir.filePath(QStringLiteral("short.ts"));
    QFile out(src);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.ts"));
    job.clips.push_back(ClipJob {src, 12000000, 90000000, 0});
    std::atomic<bool> cancel {false};
    const WriteResult r = CStreamCopyWriter(cancel).Write(job, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    const DecodedVideo v = DecodeFrameNumbers(job.path);
    ASSERT_TRUE(v.opened);
    ASSERT_FALSE(v.frames.empty());
    EXPECT_EQ(v.frames.front(), 25);
    EXPECT_LT(v.frames.back(), 140) << "ends where the source ends";
}

// Two kept clips joined: the first one ends exactly with the last picture shown before its stop.
// The stop at 1 s falls on a picture that begins right there (AVI, one picture a 1/25 s slot) or
// 3 ms later (ASF, first picture late): that picture belongs to the cut fragment, as the
// preview shows it from the marker on.
class JoinedClipsTest : public ::testing::TestWithParam<Family> {};

TEST_P(JoinedClipsTest, FirstClipEndsWithTheLastPictureShownBeforeItsStop)
{
    const Family& fam = GetParam();
    const QString name = QString::fromLatin1(fam.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString source = FixturePath(name);
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("joined.") + QString::fromLatin1(fam.ext));
    job.clips = {ClipJob {source, 0, 10000000, 0}, ClipJob {source, 24000000, 40000000, 0}};
    std::atomic<bool> cancel {false};
    const WriteResult r = CStreamCopyWriter(cancel).Write(job, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();

    const DecodedVideo src = DecodeFrameNumbers(source);
    const DecodedVideo out = DecodeFrameNumbers(job.path);
    ASSERT_TRUE(src.opened && out.opened);
    // The pictures shown before 1 s, then from the key picture at or before 2.4 s on.
    std::vector<int> first;
    int key = 0;
    for (size_t i = 0; i < src.frames.size(); ++i) {
        if (src.times[i] < 1.0 - 1e-4)
            first.push_back(src.frames[i]);
        if (src.key[i] && src.times[i] <= 2.4 + 1e-4)
            key = src.frames[i];
    }
    ASSERT_FALSE(first.empty());
    const auto second = std::find(out.frames.begin(), out.frames.end(), key);
    ASSERT_NE(second, out.frames.end()) << Join(out.frames);
    EXPECT_EQ(std::vector<int>(out.frames.begin(), second), first) << Join(out.frames);
}

INSTANTIATE_TEST_SUITE_P(Families, JoinedClipsTest,
                         ::testing::Values(Family {"avi_mpeg4_mp3.avi", "avi", true, true},
                                           Family {"asf_wmv2_wmav2.wmv", "wmv", true, true},
                                           Family {"mp4_h264_2aac.mp4", "mp4", true, true}),
                         [](const auto& info) { return FamilyName(info.param); });

// Where a stream-copy clip ends around an anchor picture (I or P) that the B-pictures after it
// in decode order refer to. A stop on the anchor's time, or just before it, leaves the anchor
// out and with it those B-pictures, even where they show before the stop: stream copy cannot
// keep them without it. A stop one picture later keeps it and them. Sources without B-pictures
// end exactly on the last picture before the stop.
struct EndRow {
    const char* name;
    const char* file;
    const char* ext;
    int key;        // the key picture the clip starts on
    int anchor;     // the picture the stop lies around
    int lastShort;  // the last picture kept when the stop is on the anchor or just before it
};

class StreamCopyEndTest : public ::testing::TestWithParam<EndRow> {};

TEST_P(StreamCopyEndTest, AnAnchorAtTheStopIsNotShown)
{
    const EndRow& row = GetParam();
    const QString name = QString::fromLatin1(row.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    const QString source = FixturePath(name);
    const DecodedVideo src = DecodeFrameNumbers(source);
    ASSERT_TRUE(src.opened);
    const auto at = [&](int frame) {
        const auto pos = std::find(src.frames.begin(), src.frames.end(), frame);
        return pos == src.frames.end() ? -1.0 : src.times[size_t(pos - src.frames.begin())];
    };
    const double keyTime = at(row.key), anchorTime = at(row.anchor);
    ASSERT_GE(keyTime, 0);
    ASSERT_GT(anchorTime, keyTime);
    const int64_t anchorStop = llround(anchorTime * 1e7);
    const struct {
        const char* what;
        int64_t stop;
        int last;
    } stops[] = {
        {"one tick before the anchor", anchorStop - 1, row.lastShort},
        {"on the anchor", anchorStop, row.lastShort},
        {"one picture after the anchor", anchorStop + llround(1e7 / kFps), row.anchor},
    };
    QTemporaryDir dir;
    std::atomic<bool> cancel {false};
    for (const auto& s : stops) {
        SCOPED_TRACE(s.what);
        OutputJob job;
        job.path = dir.filePath(QStringLiteral("cut.") + QString::fromLatin1(row.ext));
        job.clips.push_back(ClipJob {source, llround(keyTime * 1e7), s.stop, 0});
        const WriteResult r = CStreamCopyWriter(cancel).Write(job, nullptr);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        const DecodedVideo out = DecodeFrameNumbers(job.path);
        ASSERT_TRUE(out.opened);
        EXPECT_EQ(out.errors, 0);
        std::vector<int> want;
        for (int n = row.key; n <= s.last; ++n)
            want.push_back(n);
        EXPECT_EQ(out.frames, want) << Join(out.frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, StreamCopyEndTest, ::testing::Values(
    // I25 P28 B26 b27 P31 B29 b30 P34 ...: b27 refers to B26 as well.
    EndRow {"BPyramid", "mp4_h264_pyramid.mp4", "mp4", 25, 34, 31},
    // I27 P30 B28 B29 P33 B31 B32 P36 ... with no display times on the anchors: theirs follow
    // from the B-pictures counted behind them.
    EndRow {"AviBFrames", "avi_mpeg4_bframes_mp3.avi", "avi", 27, 36, 33},
    // Open groups, I27 B25 B26 P30 ...; the anchors are stamped.
    EndRow {"ProgramStreamBFrames", "mpeg2_program.mpg", "mpg", 27, 36, 33},
    EndRow {"NoBFrames", "avi_mpeg4_mp3.avi", "avi", 25, 34, 33}),
    [](const auto& info) { return std::string(info.param.name); });

// Output types and stream choices: which container is written and which streams it carries.
struct ChoiceRow {
    const char* name;
    const char* file;
    const char* out;      // output file name
    int outType;
    std::array<int32_t, 3> first;
    const char* format;   // a name ffprobe lists for the output; null when the write must fail
    const char* codecs;   // the output's codec names in stream order
    int audioSource = 0;  // the source's audio stream (0-based) the output's audio copies
    int sampleRate = 0;
};

class ChoiceTest : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(ChoiceTest, WritesTheChosenStreamsIntoTheChosenContainer)
{
    const ChoiceRow& row = GetParam();
    const QString name = QString::fromLatin1(row.file);
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QString::fromLatin1(row.out));
    job.outType = row.outType;
    job.streams.first = row.first;
    job.clips.push_back(ClipJob {FixturePath(name), 0, 60000000, 0});
    std::atomic<bool> cancel {false};
    const WriteResult r = CStreamCopyWriter(cancel).Write(job, nullptr);
    if (!row.format) {
        EXPECT_LT(r.hr, 0);
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(job.path));
        return;
    }
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    const ProbedFile out = Probe(job.path);
    ASSERT_TRUE(out.ok);
    EXPECT_TRUE(out.format.split(QLatin1Char(',')).contains(QString::fromLatin1(row.format))) << out.format.toStdString();
    QStringList codecs;
    for (const ProbedStream& s : out.streams)
        codecs << s.codec;
    EXPECT_EQ(codecs.join(QLatin1Char(' ')), QString::fromLatin1(row.codecs));
    for (const ProbedStream& s : out.streams)
        EXPECT_GT(s.packets, 0) << s.codec.toStdString() << " is cut along";
    if (const ProbedStream* a = out.First(QStringLiteral("audio"))) {
        const ProbedFile src = Probe(FixturePath(name));
        std::vector<const ProbedStream*> srcAudio;
        for (const ProbedStream& s : src.streams)
            if (s.type == QLatin1String("audio"))
                srcAudio.push_back(&s);
        ASSERT_LT(size_t(row.audioSource), srcAudio.size());
        // Another container may reframe the payload (ADTS headers), so hashes only within one.
        if (row.outType == 0) {
            EXPECT_EQ(CountRuns(srcAudio[size_t(row.audioSource)]->hashes, a->hashes), 1) << "the chosen audio stream";
        }
        if (row.sampleRate) {
            EXPECT_EQ(a->sampleRate, row.sampleRate);
        }
    }
}

std::string ChoiceName(const ::testing::TestParamInfo<ChoiceRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Outputs, ChoiceTest, ::testing::Values(
    ChoiceRow {"SubtitlesCutAlong", "mkv_h264_aac_srt.mkv", "a.mkv", 0, {-2, -2, -2}, "matroska", "h264 aac subrip"},
    ChoiceRow {"SecondAudioOnly", "mp4_h264_2aac.mp4", "a.mp4", 0, {1, 2, 0}, "mp4", "h264 aac", 1, 44100},
    ChoiceRow {"NoVideo", "mp4_h264_2aac.mp4", "a.mp4", 0, {0, 1, 0}, "mp4", "aac", 0, 48000},
    ChoiceRow {"SecondProgram", "ts_two_programs.ts", "a.ts", 0, {2, 2, 0}, "mpegts", "h264 aac", 1, 44100},
    ChoiceRow {"Mp4IntoTransportStream", "mp4_h264_2aac.mp4", "a.ts", 5, {-2, -2, -2}, "mpegts", "h264 aac aac"},
    ChoiceRow {"MatroskaIntoMp4DropsSubrip", "mkv_h264_aac_srt.mkv", "a.mp4", 12, {-2, -2, -2}, "mp4", "h264 aac"},
    ChoiceRow {"TransportStreamIntoMatroska", "ts_h264_aac.ts", "a.mkv", 11, {-2, -2, -2}, "matroska", "h264 aac"},
    ChoiceRow {"SubtitlesIntoSrt", "mkv_h264_aac_srt.mkv", "a.srt", 15, {0, 0, 1}, "srt", "subrip"},
    ChoiceRow {"AudioIntoWav", "mpeg2_program.mpg", "a.wav", 9, {-2, -2, -2}, "wav", "mp2"},
    ChoiceRow {"NothingFits", "mp4_h264_2aac.mp4", "a.srt", 15, {-2, -2, -2}, nullptr, ""},
    ChoiceRow {"UnknownType", "mp4_h264_2aac.mp4", "a.gif", 18, {-2, -2, -2}, nullptr, ""}),
    ChoiceName);

} // namespace

namespace {

// The title and artist of a file as ffprobe reads them, one line each.
QString FormatTags(const QString& path)
{
    CToolProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format_tags=title,artist", "-of", "default=nw=1:nk=1", path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The source's title and artist survive a cut, by stream copy and frame-accurate alike.
struct TagRow {
    const char* name;
    const char* file;
    const char* ext;
    bool tag;          // the fixture gets its tags written into a copy first
    int32_t accuracy;
};

class TagTest : public ::testing::TestWithParam<TagRow> {};

TEST_P(TagTest, KeepsTheSourcesTags)
{
    const TagRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.file));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString source = FixturePath(QString::fromLatin1(row.file));
    if (row.tag) {
        const QString tagged = dir.filePath(QStringLiteral("tagged.") + QString::fromLatin1(row.ext));
        CToolProcess p;
        p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", source, "-map", "0", "-c", "copy", "-metadata", "title=Tone",
                                           "-metadata", "artist=Fixture", tagged});
        p.waitForFinished(60000);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        source = tagged;
    }
    ASSERT_EQ(FormatTags(source), QStringLiteral("Tone\nFixture"));
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.") + QString::fromLatin1(row.ext));
    job.accuracy = row.accuracy;
    job.clips.push_back(ClipJob {source, 24800000, 61000000, 0});
    std::atomic<bool> cancel {false};
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_EQ(FormatTags(job.path), QStringLiteral("Tone\nFixture"));
}

INSTANTIATE_TEST_SUITE_P(Containers, TagTest,
                         ::testing::Values(TagRow {"Mp3", "audio_id3.mp3", "mp3", false, 0},
                                           TagRow {"Mp4", "mp4_h264_2aac.mp4", "mp4", true, 0},
                                           TagRow {"Mp4FrameAccurate", "mp4_h264_2aac.mp4", "mp4", true, 1},
                                           TagRow {"Matroska", "mkv_h264_aac_srt.mkv", "mkv", true, 0},
                                           TagRow {"MatroskaFrameAccurate", "mkv_h264_aac_srt.mkv", "mkv", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A Matroska cut starts where its kept range starts: every stream's first packet within one
// picture of zero, by stream copy and frame-accurate alike, also from a source whose own
// timestamps begin late (0.48 s).
struct MatroskaStartRow {
    const char* name;
    double sourceStart;  // seconds the source's timestamps are moved by
    double start, stop;
    int32_t accuracy;
};

class MatroskaStartTest : public ::testing::TestWithParam<MatroskaStartRow> {};

TEST_P(MatroskaStartTest, StreamsStartWhereTheKeptRangeStarts)
{
    const MatroskaStartRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString source = FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv"));
    if (row.sourceStart > 0) {
        const QString moved = dir.filePath(QStringLiteral("late.mkv"));
        CToolProcess p;
        p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", source, "-map", "0", "-c", "copy", "-output_ts_offset",
                                           QString::number(row.sourceStart), moved});
        p.waitForFinished(60000);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        source = moved;
        ASSERT_NEAR(Probe(source, false).start, row.sourceStart, 0.03);
    }
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.mkv"));
    job.accuracy = row.accuracy;
    job.clips.push_back(ClipJob {source, llround(row.start * 1e7), llround(row.stop * 1e7), 0});
    std::atomic<bool> cancel {false};
    const WriteResult r = CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    const ProbedFile cut = Probe(job.path, false);
    ASSERT_TRUE(cut.ok);
    ASSERT_EQ(cut.streams.size(), 3u);
    for (const ProbedStream& st : cut.streams)
        EXPECT_NEAR(st.start, 0.0, 1.0 / kFps) << st.type.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cuts, MatroskaStartTest,
                         ::testing::Values(MatroskaStartRow {"FromTheStart", 0, 0, 3, 0},
                                           MatroskaStartRow {"MidGop", 0, 2.48, 5.2, 0},
                                           MatroskaStartRow {"MidGopFrameAccurate", 0, 2.48, 5.2, 1},
                                           MatroskaStartRow {"LateSource", 0.48, 2.48, 5.2, 0},
                                           MatroskaStartRow {"LateSourceFromTheStart", 0.48, 0, 3, 0},
                                           MatroskaStartRow {"LateSourceFrameAccurate", 0.48, 2.48, 5.2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A key-frame cut asked to start on a key picture's own time starts on that picture, also where
// Matroska's millisecond times store it a hair later (NTSC rate, key frames every 26 pictures:
// picture 78 shows at 2.6026 s and is stored at 2.603 s); a start further before it than the
// container's rounding lies on the picture before, and so cuts from the key frame before.
struct HairRow {
    const char* name;
    double start;    // seconds
    int firstFrame;  // the output's first picture
};

class MatroskaKeyTimeTest : public ::testing::TestWithParam<HairRow> {};

TEST_P(MatroskaKeyTimeTest, KeyFrameStoredAHairLateIsTakenAtItsOwnTime)
{
    const HairRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_ntsc.mkv"));
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("cut.mkv"));
    job.clips.push_back(ClipJob {FixturePath(QStringLiteral("mkv_h264_ntsc.mkv")), llround(row.start * 1e7), 35000000, 0});
    std::atomic<bool> cancel {false};
    const WriteResult r = CStreamCopyWriter(cancel).Write(job, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    const DecodedVideo out = DecodeFrameNumbers(job.path);
    ASSERT_FALSE(out.frames.empty());
    EXPECT_EQ(out.frames.front(), row.firstFrame);
    EXPECT_EQ(out.errors, 0);
}

constexpr double kNtscFrame = 1001.0 / 30000.0;

INSTANTIATE_TEST_SUITE_P(Starts, MatroskaKeyTimeTest,
                         ::testing::Values(HairRow {"OnThePicturesOwnTime", 78 * kNtscFrame, 78},
                                           HairRow {"OnItsStoredTime", 2.603, 78},
                                           HairRow {"WithinTheContainersRounding", 2.6022, 78},
                                           HairRow {"HalfAPictureBefore", 77.5 * kNtscFrame, 52},
                                           HairRow {"OnThePictureBefore", 77 * kNtscFrame, 52}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
