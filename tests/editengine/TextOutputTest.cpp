// Text side outputs: ASS cuts of embedded streams and side scripts, side SRT files, and NMEA GPS
// logs cut by the kept clips. Cue times are read back through libavformat.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "components/editengine/GpsTextWriter.h"
#include "components/editengine/JobRunner.h"
#include "components/editengine/SubtitleWriter.h"
#include "components/editengine/TaskTranslation.h"
#include "platform/ffmpeg/FfmpegPtr.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace editengine;

namespace {

// Runs cut jobs through the job runner in a temporary folder and compares what lands on disk with
// expected values written out in tables. MakeJob turns clips given in seconds into a job, RunJob
// carries it out, and ReadCues or ReadAll takes the output back in. Subtitles are compared cue by
// cue within 2 ms, GPS logs byte for byte. One test starts from task text instead and lines up the
// text outputs with the media before it runs them, an order its expected times depend on.
struct Cue {
    double start, stop;  // seconds
    QString text;
};

using Clips = std::vector<std::pair<double, double>>;  // seconds; a negative stop runs to the end

// The cues of a subtitle file as FFmpeg reads them; empty text of ASS events is their Text field.
std::vector<Cue> ReadCues(const QString& path, QString* codec = nullptr)
{
    // Stays empty when the file cannot be opened, so callers assert the number of cues before they
    // index into the list.
    std::vector<Cue> cues;
    ff::Error err;
    ff::InputPtr ic = ff::OpenInput(path, nullptr, &err);
    // A file with more than one stream is turned down like one that does not open, and codec then
    // keeps the caller's value.
    if (!ic || ic->nb_streams != 1)
        return cues;
    const AVStream* st = ic->streams[0];
    const bool ass = st->codecpar->codec_id == AV_CODEC_ID_ASS;
    if (codec)
        *codec = QString::fromLatin1(avcodec_get_name(st->codecpar->codec_id));
    ff::PacketPtr pkt = ff::MakePacket();
    // A negative result means the end of the file or a read error alike; an error shows up only as
    // too few cues.
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        // This constructor copies the bytes, so the text outlives the unref at the end of the
        // loop.
        QByteArray data(reinterpret_cast<const char*>(pkt->data), pkt->size);
        // Eight fields stand before Text, and Text may hold commas itself. For
        // "0,0,Default,,0,0,0,,Second line, with a comma" the split drops entries 0 to 7 and the
        // join puts the comma between the last two back.
        if (ass)  // ReadOrder, Layer, Style, Name, MarginL, MarginR, MarginV, Effect, Text
            data = data.split(',').mid(8).join(',');
        // Packet times count in units of the stream's time base: with 1/100, a pts of 450 is 4.5
        // s.
        const double start = double(pkt->pts) * av_q2d(st->time_base);
        cues.push_back({start, start + double(pkt->duration) * av_q2d(st->time_base), QString::fromUtf8(data).trimmed()});
        // Gives the packet's buffer back before the next read fills the same packet; without it
        // each cue would leak one.
        av_packet_unref(pkt.get());
    }
    return cues;
}

// A file that cannot be opened reads as an empty array, so a comparison with expected content
// fails instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

OutputJob MakeJob(const QString& path, int32_t outType, const QString& source, const Clips& clips)
{
    OutputJob job;
    job.path = path;
    job.outType = outType;
    // Clips go in as listed, unsorted and unmerged, because several rows put a later part of the
    // source first.
    for (const auto& [start, stop] : clips) {
        ClipJob clip;
        clip.source = source;
        // Seconds become units of 100 ns, 4.5 s being 45000000. Rounding matters because a product
        // such as 1.73 * 1e7 may fall just below the whole number, and truncation would then lose
        // a unit.
        clip.start = llround(start * 1e7);
        // Only a negative stop means the end of the source; 0 would be a real stop at the very
        // start.
        clip.stop = stop < 0 ? kEndOfSource : llround(stop * 1e7);
        job.clips.push_back(clip);
    }
    return job;
}

// Runs one job to its end with a cancel flag that stays false and a progress callback that does
// nothing. Paths are added to written, so one list can collect the outputs of several jobs.
WriteResult RunJob(const OutputJob& job, QStringList* written = nullptr)
{
    std::atomic<bool> cancel {false};
    return CJobRunner(cancel).Run(job, [](double, double, const QString&, int) {}, written);
}

struct SubtitleRow {
    const char* name;
    const char* source;
    int32_t outType;
    const char* output;  // file name; its extension picks the writer for type 0
    Clips clips;
    // Times count from the start of the output. In AssMkvTwoClips the first clip begins on the key
    // picture at 1.0 and runs to 3.0, so the second starts at 2.0 in the output; "Third line", at
    // 7.0 in the source, lands at 7.0 - 6.0 + 2.0 = 3.0.
    std::vector<Cue> expected;
};

// The ASS mkv's key pictures sit on every full second; side files have no pictures, so a clip
// begins at its start.
const std::vector<SubtitleRow> kSubtitleRows = {
    {"AssMkvOneClip", "mkv_h264_ass.mkv", kOutTypeAss, "part.ass", {{4.5, 9.0}},
     {{0.0, 1.0, "Second line, with a comma"}, {0.5, 2.0, "{\\an8}Sign text"}, {3.0, 4.5, "Third line"}}},
    {"AssMkvCueCutAtTheEnd", "mkv_h264_ass.mkv", kOutTypeAss, "part.ass", {{0.0, 1.73}}, {{1.0, 1.73, "First line"}}},
    {"AssMkvTwoClips", "mkv_h264_ass.mkv", kOutTypeAss, "part.ass", {{1.5, 3.0}, {6.0, 8.0}},
     {{0.0, 1.5, "First line"}, {3.0, 4.0, "Third line"}}},
    // The second clip lies earlier in the source: its events must still follow the first clip's.
    {"AssMkvClipsOutOfOrder", "mkv_h264_ass.mkv", kOutTypeAss, "part.ass", {{6.0, 8.0}, {1.0, 2.0}},
     {{1.0, 2.0, "Third line"}, {2.0, 3.0, "First line"}}},
    {"AssSideFile", "subs.ass", 0, "subs.ass", {{4.5, 7.5}},
     {{0.0, 0.5, "Second line, with a comma"}, {0.0, 1.5, "{\\an8}Sign text"}, {2.5, 3.0, "Third line"}}},
    {"AssSideFileByType", "subs.ass", kOutTypeAss, "part.ass", {{0.5, 1.5}, {7.5, -1}}, {{0.5, 1.0, "First line"}, {1.0, 2.0, "Third line"}}},
    {"SrtSideFileTwoClips", "subs.srt", 0, "subs.srt", {{1.5, 4.5}, {7.0, 8.0}},
     {{0.0, 1.0, "First line"}, {2.5, 3.0, "Second line"}, {3.0, 4.0, "Third line"}}},
};

TEST(TextOutput, SubtitleCutsKeepTheClipsCuesOnTheOutputClock)
{
    for (const SubtitleRow& row : kSubtitleRows) {
        SCOPED_TRACE(row.name);
        // The skip returns from the whole test, so the rows after this one do not run either.
        if (!FixtureExists(row.source))
            GTEST_SKIP() << "fixture " << row.source << " missing";
        // A new folder for each row keeps an output of an earlier row from passing for this one's.
        QTemporaryDir dir;
        const OutputJob job = MakeJob(dir.filePath(QLatin1String(row.output)), row.outType, FixturePath(row.source), row.clips);
        QStringList written;
        const WriteResult r = RunJob(job, &written);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_EQ(written, QStringList {job.path});
        QString codec;
        const std::vector<Cue> cues = ReadCues(job.path, &codec);
        // Taken from the file name and not from outType, since rows with type 0 leave the format
        // to the extension.
        const bool ass = job.path.endsWith(QLatin1String(".ass"));
        EXPECT_EQ(codec, ass ? QLatin1String("ass") : QLatin1String("subrip"));
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(cues.size(), row.expected.size());
        for (size_t i = 0; i < cues.size(); ++i) {
            // The tolerance is smaller than the hundredth of a second in which ASS writes its
            // times, so a cue that is one step off fails.
            EXPECT_NEAR(cues[i].start, row.expected[i].start, 0.002) << i;
            EXPECT_NEAR(cues[i].stop, row.expected[i].stop, 0.002) << i;
            EXPECT_EQ(cues[i].text, row.expected[i].text) << i;
        }
        if (ass) {
            // The script's own header comes along, and the events stand in time order.
            const QByteArray text = ReadAll(job.path);
            // Nothing may stand before the section name, not even a byte order mark.
            EXPECT_TRUE(text.startsWith("[Script Info]"));
            EXPECT_TRUE(text.contains("Title: Fixture subtitles"));
            // The leading line feed makes sure the style opens a line of its own.
            EXPECT_TRUE(text.contains("\nStyle: Sign,Arial,12,"));
            // The raw text is searched because libavformat hands out the events sorted by time,
            // which would hide a wrong order in the file.
            int at = 0;
            for (const Cue& cue : row.expected) {
                // An event that is not found gives -1 and fails the check below. The search starts
                // at the previous hit itself, so two neighbouring cues of a row must not have the
                // same text.
                const int next = int(text.indexOf(cue.text.toUtf8(), at));
                EXPECT_GT(next, at) << "event out of order: " << cue.text.toStdString();
                at = std::max(at, next);
            }
        }
    }
}

TEST(TextOutput, SsaScriptKeepsItsOwnDialect)
{
    // SubStation Alpha v4: "[V4 Styles]" and "Marked=" events, which must come out as such.
    const QByteArray script =
        "[Script Info]\r\nTitle: Old style\r\nScriptType: v4.00\r\n\r\n"
        "[V4 Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, Italic, "
        "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding\r\n"
        "Style: Default,Arial,18,16777215,65535,65535,0,0,0,1,2,0,2,10,10,10,0,0\r\n\r\n"
        "[Events]\r\n"
        "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
        "Dialogue: Marked=0,0:00:01.00,0:00:03.00,Default,,0000,0000,0000,,Early\r\n"
        "Dialogue: Marked=0,0:00:05.00,0:00:06.00,Default,,0000,0000,0000,,Late\r\n";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("old.ssa"));
    {
        // The inner scope closes the file, and so flushes it, before the job opens it as its
        // source.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
    }
    // Cutting 2.0 to 5.5 trims both events: Early, 1 to 3 s, becomes 0 to 1 s, and Late, 5 to 6 s,
    // becomes 3 to 3.5 s.
    const OutputJob job = MakeJob(dir.filePath(QStringLiteral("cut.ssa")), 0, source, {{2.0, 5.5}});
    const WriteResult r = RunJob(job);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    const QByteArray text = ReadAll(job.path);
    EXPECT_TRUE(text.contains("[V4 Styles]"));
    EXPECT_FALSE(text.contains("[V4+ Styles]"));
    // In ASS the first field is a layer number; "Marked=0" shows that the event line kept the v4
    // form while its times were moved.
    EXPECT_TRUE(text.contains("Dialogue: Marked=0,0:00:00.00,0:00:01.00,Default,"));
    const std::vector<Cue> cues = ReadCues(job.path);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_NEAR(cues[0].start, 0.0, 0.002);
    EXPECT_NEAR(cues[0].stop, 1.0, 0.002);
    EXPECT_EQ(cues[0].text, QLatin1String("Early"));
    EXPECT_NEAR(cues[1].start, 3.0, 0.002);
    EXPECT_NEAR(cues[1].stop, 3.5, 0.002);
    EXPECT_EQ(cues[1].text, QLatin1String("Late"));
}

struct RefusalRow {
    const char* name;
    const char* source;
    int32_t outType;
    const char* output;
    // Here -2 leaves the choice unset, 0 chooses no text stream and 2 asks for the second one.
    int32_t textStream;  // kind-2 first stream of the choice
    HRESULT expected;
};

// The folder rows name a subfolder that nobody creates, so they also hold the writers to reporting
// it and not making it themselves.
const RefusalRow kRefusals[] = {
    {"AssFromSrtOnlySource", "mkv_h264_aac_srt.mkv", kOutTypeAss, "out.ass", -2, VFW_E_UNSUPPORTED_STREAM},
    {"SrtFromAssOnlySource", "mkv_h264_ass.mkv", kOutTypeSrt, "out.srt", -2, VFW_E_UNSUPPORTED_STREAM},
    {"AssWithoutSubtitles", "mp4_h264_2aac.mp4", kOutTypeAss, "out.ass", -2, VFW_E_UNSUPPORTED_STREAM},
    {"GpsFromMediaFile", "mp4_h264_2aac.mp4", kOutTypeGps, "out.gps", -2, VFW_E_UNSUPPORTED_STREAM},
    {"GpsFromSubtitleFile", "subs.srt", kOutTypeGps, "out.gps", -2, VFW_E_UNSUPPORTED_STREAM},
    {"GpsAsksForASecondStream", "gps_nmea.txt", kOutTypeGps, "out.gps", 2, VFW_E_UNSUPPORTED_STREAM},
    {"AssIntoAMissingFolder", "mkv_h264_ass.mkv", kOutTypeAss, "missing/out.ass", -2, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
    {"GpsIntoAMissingFolder", "gps_nmea.txt", kOutTypeGps, "missing/out.gps", -2, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
    // No text stream chosen: nothing to write, and no error either.
    {"AssNoTextStreamChosen", "mkv_h264_ass.mkv", kOutTypeAss, "out.ass", 0, S_FALSE},
    {"GpsNoTextStreamChosen", "gps_nmea.txt", 0, "out.txt", 0, S_FALSE},
};

TEST(TextOutput, ASourceWithoutTheRightStreamWritesNothing)
{
    for (const RefusalRow& row : kRefusals) {
        SCOPED_TRACE(row.name);
        if (!FixtureExists(row.source))
            GTEST_SKIP() << "fixture " << row.source << " missing";
        QTemporaryDir dir;
        OutputJob job = MakeJob(dir.filePath(QLatin1String(row.output)), row.outType, FixturePath(row.source), {{1.0, 5.0}});
        // Set after MakeJob, which leaves the stream choice at its defaults.
        job.streams.first[KindText] = row.textStream;
        QStringList written;
        const WriteResult r = RunJob(job, &written);
        EXPECT_EQ(r.hr, row.expected) << r.message.toStdString();
        // S_FALSE counts as success, so rows that have nothing to write must come back without a
        // message as well.
        EXPECT_EQ(r.message.isEmpty(), SUCCEEDED(row.expected));
        EXPECT_TRUE(written.isEmpty());
        // Checked on disk besides the written list, so that a partly written file left behind is
        // caught too.
        EXPECT_FALSE(QFileInfo::exists(job.path));
    }
}

// The fixture log's epochs (an RMC, a GGA and every fifth a GSA) start every 0.2 s at 23:59:56.
std::vector<QByteArray> Epochs(const QByteArray& log)
{
    std::vector<QByteArray> epochs;
    // Splitting at the line feed leaves the carriage return on the line, so adding the line feed
    // again restores the source's bytes.
    for (const QByteArray& line : log.split('\n')) {
        // Drops the empty piece after the final line feed, which would otherwise add a stray line
        // to the last epoch.
        if (line.isEmpty())
            continue;
        // The second condition opens a first group for a log that does not begin with an RMC, as
        // back() needs an element.
        if (line.startsWith("$GPRMC") || epochs.empty())
            epochs.emplace_back();
        epochs.back() += line + '\n';
    }
    return epochs;
}

struct GpsRow {
    const char* name;
    int32_t outType;
    const char* output;
    Clips clips;
    std::vector<std::pair<int, int>> epochs;  // the epochs [first, last] kept, clip after clip
};

const std::vector<GpsRow> kGpsRows = {
    {"OneSecond", kOutTypeGps, "out.gps", {{1.0, 2.0}}, {{5, 9}}},
    {"AcrossMidnight", kOutTypeGps, "out.gps", {{3.5, 5.0}}, {{18, 24}}},
    {"TwoClipsFollowEachOther", kOutTypeGps, "out.gps", {{0.0, 0.4}, {9.0, -1}}, {{0, 1}, {45, 49}}},
    {"SideFileKeepsItsFormat", 0, "clip.txt", {{8.1, 8.5}}, {{41, 42}}},
};

TEST(TextOutput, GpsLogsKeepTheSentencesOfTheClips)
{
    VANTOREL_REQUIRE_FIXTURE("gps_nmea.txt");
    const QByteArray source = ReadAll(FixturePath("gps_nmea.txt"));
    const std::vector<QByteArray> epochs = Epochs(source);
    // The rows index up to epoch 49 without a bounds check, so any other count has to end the test
    // here.
    ASSERT_EQ(epochs.size(), 50u);
    for (const GpsRow& row : kGpsRows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const OutputJob job = MakeJob(dir.filePath(QLatin1String(row.output)), row.outType, FixturePath("gps_nmea.txt"), row.clips);
        QStringList written;
        const WriteResult r = RunJob(job, &written);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_EQ(written, QStringList {job.path});
        QByteArray expected;
        for (const auto& [first, last] : row.epochs)
            for (int k = first; k <= last; ++k)
                expected += epochs[size_t(k)];
        EXPECT_EQ(ReadAll(job.path), expected);
    }
}

TEST(TextOutput, SideFileGroupsOfASaveRunGoToTheTextWritersAndLineUpWithTheMedia)
{
    // As a save run describes a source with side files: the media, then one group per side file
    // with the main clips, the side file as source and the main output's name; a side file whose
    // stream is not chosen has text stream 0. The clip starts at 4.5 s, the media's key frames
    // lie 21 ms after each whole second: a key-frame cut begins at 4.021 s, a frame-accurate one
    // at 4.5 s, and the side outputs begin where the media does.
    for (const char* f : {"mkv_h264_aac_srt.mkv", "subs.srt", "subs.ass", "gps_nmea.txt"})
        VANTOREL_REQUIRE_FIXTURE(f);
    // The first epoch is the first one at or after the cut's beginning: 4.021 s falls between
    // epochs 20 (4.0 s) and 21 (4.2 s), and 4.5 s between 22 (4.4 s) and 23 (4.6 s).
    const struct {
        const char* accuracy;
        double begin;      // where the media cut begins, seconds
        size_t firstEpoch;  // of the GPS log, one each 0.2 s
    } rows[] = {{"gop", 4.021, 21}, {"frame", 4.5, 23}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.accuracy);
        QTemporaryDir dir;
        const QString clip = QStringLiteral("<track %1><clip src=\"%2\" start=\"45000000\" stop=\"90000000\" timeFormat=\"100ns_units\" /></track>");
        // The two-argument arg fills both places in one pass, so a percent sign in a path is not
        // taken for a place marker.
        auto group = [&](const QString& output, const char* source, const QString& track) {
            return QStringLiteral("<group output=\"%1\" >%2</group>").arg(dir.filePath(output), clip.arg(track, FixturePath(source)));
        };
        // Only the media's track carries an accuracy; the side groups say nothing of where the
        // media cut will begin.
        const QString text = QStringLiteral("<timelines version=\"2\" ><timeline>%1%2%3%4</timeline></timelines>")
                                 .arg(group(QStringLiteral("cut.mkv"), "mkv_h264_aac_srt.mkv",
                                            QStringLiteral("accuracy=\"%1\"").arg(QLatin1String(row.accuracy))),
                                      group(QStringLiteral("cut.srt"), "subs.srt", QStringLiteral("video=\"0\" audio=\"0\" text=\"1\"")),
                                      group(QStringLiteral("cut.ass"), "subs.ass", QStringLiteral("video=\"0\" audio=\"0\" text=\"0\"")),
                                      group(QStringLiteral("cut.txt"), "gps_nmea.txt", QStringLiteral("video=\"0\" audio=\"0\" text=\"1\"")));
        std::vector<TaskJob> jobs;
        QString why;
        ASSERT_EQ(JobsFromTaskText(text, jobs, &why), S_OK) << why.toStdString();
        ASSERT_EQ(jobs.size(), 1u);
        std::atomic<bool> cancel {false};
        // Must come before the outputs are run: in the "gop" row the side files would otherwise
        // begin at the marked 4.5 s and not at 4.021 s with the media.
        LineUpTextOutputs(jobs.front(), cancel);
        QStringList written;
        for (const OutputJob& out : jobs.front().outputs) {
            SCOPED_TRACE(out.path.toStdString());
            const WriteResult r = RunJob(out, &written);
            // Not compared with S_OK, because the ASS group has no text stream chosen and may end
            // in S_FALSE.
            EXPECT_TRUE(SUCCEEDED(r.hr)) << r.message.toStdString();
        }
        // The list holds the outputs in the order they ran, without the ASS file; joined into one
        // string, a mismatch prints readable paths.
        EXPECT_EQ(written.join(u'\n').toStdString(),
                  QStringList({dir.filePath("cut.mkv"), dir.filePath("cut.srt"), dir.filePath("cut.txt")}).join(u'\n').toStdString());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("cut.ass")));

        // "Second line" runs from 4 s to 5 s of the source.
        const std::vector<Cue> cues = ReadCues(dir.filePath("cut.srt"));
        ASSERT_EQ(cues.size(), 2u);
        EXPECT_EQ(cues[0].text, QLatin1String("Second line"));
        EXPECT_NEAR(cues[0].start, 0.0, 0.002);  // trimmed at the clip's start
        // With the cut beginning at 4.021 s the cue ends at 0.979 s, and at 0.5 s when it begins
        // at 4.5 s.
        EXPECT_NEAR(cues[0].stop, 5.0 - row.begin, 0.002);
        EXPECT_EQ(cues[1].text, QLatin1String("Third line"));
        EXPECT_NEAR(cues[1].start, 7.0 - row.begin, 0.002);
        const std::vector<QByteArray> epochs = Epochs(ReadAll(FixturePath("gps_nmea.txt")));
        ASSERT_EQ(epochs.size(), 50u);
        QByteArray expected;
        // Epoch 45 would lie at 9.0 s, exactly on the stop, and is therefore left out.
        for (size_t k = row.firstEpoch; k <= 44; ++k)  // up to 8.8 s
            expected += epochs[k];
        EXPECT_EQ(ReadAll(dir.filePath("cut.txt")), expected);
    }
}

// Builds a valid NMEA sentence: the checksum is the XOR of the characters between '$' and '*',
// written as two upper-case hex digits. The padding matters for small sums, where 5 has to become
// "05".
QByteArray Sentence(const QByteArray& body)
{
    unsigned char x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    return '$' + body + '*' + QByteArray::number(x, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

TEST(TextOutput, BrokenGpsLinesStayWithTheirGroupAndTheCutGoesOn)
{
    const QByteArray rmc0 = Sentence("GPRMC,120000.00,A,4807.038,N,01131.000,E,0.0,0.0,010126,,,A");
    const QByteArray gga0 = Sentence("GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    // The length is given because the bytes include a zero, at which the constructor would
    // otherwise stop.
    const QByteArray junk = QByteArray("\x01\xff$$,,*\x00zz\r\n", 12);
    // The checksum does not match, so its time of 12:00:09 must not open a group nine seconds into
    // the log.
    const QByteArray badSum = "$GPRMC,120009.00,A,4807.038,N,01131.000,E,0.0,0.0,010126,,,A*00\r\n";
    const QByteArray badTime = "$GPRMC,12xx09.00,A,4807.038,N,01131.000,E,0.0,0.0,010126,,,A\r\n";
    const QByteArray truncated = "$GPRMC,12\r\n";
    const QByteArray rmc2 = Sentence("GPRMC,120002.00,A,4807.039,N,01131.000,E,0.0,0.0,010126,,,A");
    const QByteArray blank = "\r\n";
    // Has the same time as the RMC before it, and so belongs to the group at 2 s in spite of the
    // blank line between them.
    const QByteArray gll2 = Sentence("GPGLL,4807.039,N,01131.000,E,120002.00,A,A");
    const QByteArray rmc3 = Sentence("GPRMC,120003.00,A,4807.040,N,01131.000,E,0.0,0.0,010126,,,A");
    // Far longer than any NMEA sentence; it must still come through whole, with the group at 3 s.
    const QByteArray longLine = QByteArray(10000, 'x') + "\r\n";
    QByteArray rmc4 = Sentence("GPRMC,120004.00,A,4807.041,N,01131.000,E,0.0,0.0,010126,,,A");
    rmc4.chop(2);  // the log ends without a line break
    // The usable times give groups at 0, 2, 3 and 4 s, and lines without one stay with the group
    // before them. A clip from 1.5 to 3.5 thus takes the groups at 2 and 3 s and none of the
    // broken lines after the first.
    const QByteArray log = rmc0 + gga0 + junk + badSum + badTime + truncated + rmc2 + blank + gll2 + rmc3 + longLine + rmc4;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(log);
    }
    const struct {
        const char* name;
        Clips clips;
        QByteArray expected;
    } rows[] = {
        {"BrokenLinesGoWithTheFirstGroup", {{0.0, 1.0}}, rmc0 + gga0 + junk + badSum + badTime + truncated},
        {"GroupsAfterTheBrokenLines", {{1.5, 3.5}}, rmc2 + blank + gll2 + rmc3 + longLine},
        {"LastLineEndsBeforeTheNextClip", {{4.0, 5.0}, {2.0, 2.5}}, rmc4 + "\r\n" + rmc2 + blank + gll2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one output path, so each run must replace the file of the row before;
        // added to it, the bytes would not match.
        const OutputJob job = MakeJob(dir.filePath(QStringLiteral("out.gps")), kOutTypeGps, path, row.clips);
        const WriteResult r = RunJob(job);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_EQ(ReadAll(job.path), row.expected);
    }
}

} // namespace
