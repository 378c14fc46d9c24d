// Cuts of sources that behave unlike the tidy fixtures: streams the output cannot hold, several
// picture tracks, key flags the container cannot vouch for, open groups in raw H.264, FLAC
// headers that count samples and media that state no length.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "MediaOracle.h"
#include "components/editengine/EditEngine.h"
#include "components/editengine/EditEngineIds.h"
#include "components/editengine/FrameAccurateWriter.h"
#include "components/editengine/StreamCopyWriter.h"
#include "platform/dshow/FfmpegDemux.h"
#include "platform/ffmpeg/MediaIO.h"

using namespace editengine;

namespace {

// The key flags of the packets of one stream ("v:1"), in file order.
std::vector<bool> KeyFlags(const QString& path, const QString& stream)
{
    std::vector<bool> keys;
    // Only the flags entry is asked for, so each packet object in the answer carries just that one
    // string.
    const QJsonObject root = ProbeJson(path, {QStringLiteral("-select_streams"), stream, QStringLiteral("-show_entries"),
                                              QStringLiteral("packet=flags")});
    // ffprobe writes a key packet's flags with a leading K, so the first letter is enough. If the
    // probe gives no packets array, the loop does nothing and the result is empty, which is why
    // callers check for that before they call front().
    for (const auto& v : root.value(QStringLiteral("packets")).toArray())
        keys.push_back(v.toObject().value(QStringLiteral("flags")).toString().startsWith(u'K'));
    return keys;
}

// Decoder errors ffmpeg reports while decoding every stream of a file.
QString DecodeErrors(const QString& path)
{
    CToolProcess p;
    // With "-v error" stderr holds nothing but complaints, and the null muxer throws the decoded
    // pictures away. The explicit "0:v" takes in all video tracks; without a map ffmpeg would pick
    // a single one, and a second track that starts mid-group would go unnoticed.
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                        QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"), QStringLiteral("null"),
                                        QStringLiteral("-")});
    // A timeout returns text instead of an empty string, so a caller that compares the result with
    // "no errors" fails rather than passes.
    if (!p.waitForFinished(60000))
        return QStringLiteral("ffmpeg did not finish");
    return QString::fromUtf8(p.readAllStandardError()).trimmed();
}

// One source and one cut, with what is expected of it. Rows with the same file and times differ in
// one field on purpose, so that the pair shows what that field changes.
struct QuirkRow {
    const char* name;
    const char* file;
    const char* out;
    int outType;
    // The two rows on ts_mpeg2_data.ts show its effect: with -2 in the third place the stream that
    // does not fit is dropped with a warning, with 1 there the stream is asked for by number and
    // the write has to fail.
    std::array<int32_t, 3> first;
    double start, stop;  // seconds
    // 1 runs CFrameAccurateWriter; any other value runs CStreamCopyWriter, which can begin only
    // where the source's packets allow it.
    int accuracy;
    bool succeeds;
    // May be null, as in the rows that expect a failure. It is called while the temporary
    // directory still exists, so it can open the output.
    std::function<void(const QString& out, const WriteResult& r)> check;
};

OutputJob JobOf(const QuirkRow& row, const QString& out)
{
    OutputJob job;
    job.path = out;
    job.outType = row.outType;
    job.streams.first = row.first;
    job.accuracy = row.accuracy;
    // Seconds become units of 100 ns: 2.48 s is 24800000. The cast cuts off fractions instead of
    // rounding, so a time finer than that unit would move earlier.
    job.clips = {ClipJob {FixturePath(QString::fromLatin1(row.file)), int64_t(row.start * 1e7), int64_t(row.stop * 1e7), 0}};
    return job;
}

class SourceQuirkTest : public ::testing::TestWithParam<QuirkRow> {};

TEST_P(SourceQuirkTest, CutsAsAUserExpects)
{
    const QuirkRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.file));
    QTemporaryDir dir;
    const OutputJob job = JobOf(row, dir.filePath(QString::fromLatin1(row.out)));
    // Stays false throughout, so a failing result comes from the source or the job and not from
    // cancellation.
    std::atomic<bool> cancel {false};
    // The writers are called directly, without the job runner or the engine, so the result and its
    // warning are exactly what the writer returned.
    const WriteResult r = row.accuracy == 1 ? CFrameAccurateWriter(cancel).Write(job, nullptr)
                                            : CStreamCopyWriter(cancel).Write(job, nullptr);
    if (!row.succeeds) {
        // A refused cut has to report three things together: a failing result, a message for the
        // user and no file at the output path, not even a partial one.
        EXPECT_LT(r.hr, 0);
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(job.path));
    } else {
        // ASSERT leaves the test here, so a check never tries to probe an output whose write
        // failed.
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    }
    if (row.check)
        row.check(job.path, r);
}

// gtest builds the test's full name from this, so row names must be unique and hold letters and
// digits only.
std::string QuirkName(const ::testing::TestParamInfo<QuirkRow>& info) { return info.param.name; }

void OnlyPicturesAndSound(const QString& out, const WriteResult& r)
{
    // Leaving a stream out still counts as success, so the warning is the user's only notice and
    // must name the kind of stream that was lost.
    EXPECT_TRUE(r.warning.contains(QStringLiteral("bin_data"))) << r.warning.toStdString();
    const ProbedFile p = Probe(out, false);
    ASSERT_TRUE(p.ok);
    // The exact count proves that the data stream is gone, and it must hold before the two streams
    // are read by index below.
    ASSERT_EQ(p.streams.size(), 2u);
    EXPECT_EQ(p.streams[0].codec, QStringLiteral("mpeg2video"));
    EXPECT_EQ(p.streams[1].codec, QStringLiteral("mp2"));
}

void EveryVideoStartsOnItsKeyFrame(const QString& out, const WriteResult&)
{
    // Each track is looked at by itself, because a cut placed on a key frame of the first track
    // can fall between key frames of the second.
    for (const QString& stream : {QStringLiteral("v:0"), QStringLiteral("v:1")}) {
        const std::vector<bool> keys = KeyFlags(out, stream);
        ASSERT_FALSE(keys.empty()) << stream.toStdString();
        EXPECT_TRUE(keys.front()) << stream.toStdString() << " starts mid-group";
    }
    // The key flag is only the container's word. Decoding both tracks without an error shows that
    // the pictures really stand on their own.
    EXPECT_EQ(DecodeErrors(out).toStdString(), std::string());
}

void FirstPictureIsAKeyPicture(const QString& out, const WriteResult&)
{
    const DecodedVideo v = DecodeFrameNumbers(out);
    ASSERT_TRUE(v.opened);
    ASSERT_FALSE(v.frames.empty());
    EXPECT_TRUE(v.key.front());
    // The key flag checked above could be set on the wrong picture, so the number read from the
    // picture itself also has to match.
    EXPECT_EQ(v.frames.front(), 50) << "the key picture at or before 2.48 s";
    EXPECT_EQ(v.errors, 0);
}

// The output begins on the I-picture numbered first, and every picture after it decodes.
std::function<void(const QString&, const WriteResult&)> StartsCleanlyOn(int first)
{
    // The number is captured by value: the rows are built long before the tests run, when the
    // parameter of this function no longer exists.
    return [first](const QString& out, const WriteResult&) {
        EXPECT_EQ(DecodeErrors(out).toStdString(), std::string());
        const DecodedVideo v = DecodeFrameNumbers(out);
        ASSERT_FALSE(v.frames.empty());
        EXPECT_EQ(v.frames.front(), first);
        // Neighbours must differ by exactly one, as in 48, 49, 50. A leading picture left in, a
        // lost one, a repeat or a swap all show as a break. The last number is not checked, so the
        // end of the cut is outside this check.
        for (size_t i = 1; i < v.frames.size(); ++i)
            ASSERT_EQ(v.frames[i], v.frames[i - 1] + 1) << "at output picture " << i;
    };
}

void HeaderCountsWhatWasWritten(const QString& out, const WriteResult&)
{
    const QJsonObject root = ProbeJson(out, {QStringLiteral("-show_streams")});
    // On an empty list at(0) yields an undefined value, the duration then reads as 0, and the
    // comparison below fails instead of crashing.
    const QJsonObject st = root.value(QStringLiteral("streams")).toArray().at(0).toObject();
    // The header's count is the stream's duration as ffprobe reads it, without scanning.
    EXPECT_NEAR(st.value(QStringLiteral("duration")).toString().toDouble(), 6.0, 0.2) << "not the source's 10 s";
}

void LastPicturesAreTheSourcesLast(const QString& out, const WriteResult&)
{
    const DecodedVideo v = DecodeFrameNumbers(out);
    // The indexes below go back to n - 3, and with an unsigned size a shorter list would wrap
    // round to a huge index.
    ASSERT_GE(v.frames.size(), 3u);
    const size_t n = v.frames.size();
    // The final three must be consecutive, so a picture dropped or repeated when the encoder is
    // emptied at the end is caught.
    EXPECT_EQ(v.frames[n - 3], v.frames[n - 1] - 2);
    EXPECT_EQ(v.frames[n - 2], v.frames[n - 1] - 1);
    // At 25 pictures a second 5.2 s is picture 130. The stop is exclusive, which leaves 129.
    EXPECT_EQ(v.frames.back(), 129) << "the last picture before 5.2 s";
    // 2.48 s × 25 is picture 62. A frame-accurate cut begins there, not on an earlier key picture
    // as a stream copy would.
    EXPECT_EQ(v.frames.front(), 62);
}

void KeepsEveryPictureFromTheStart(const QString& out, const WriteResult&)
{
    const DecodedVideo v = DecodeFrameNumbers(out);
    // 3 s at 25 a second is 75 pictures, numbered 0 to 74. The count together with both ends shows
    // a picture lost or doubled at the start.
    ASSERT_EQ(v.frames.size(), 75u) << "0 s to 3 s";
    EXPECT_EQ(v.frames.front(), 0);
    EXPECT_EQ(v.frames.back(), 74);
}

// Most cuts start at 2.48 s so that a stream copy has to move back to an earlier key picture.
// Numbers come from the pictures, not from their place in the file: the recovery-start rows expect
// 24 even for a cut from 0.0 s.
INSTANTIATE_TEST_SUITE_P(Faults, SourceQuirkTest, ::testing::Values(
    QuirkRow {"StreamTheContainerCannotHoldIsLeftOut", "ts_mpeg2_data.ts", "a.mpg", 7, {-2, -2, -2}, 2.48, 5.2, 0, true,
              OnlyPicturesAndSound},
    QuirkRow {"ChosenStreamTheContainerCannotHoldFails", "ts_mpeg2_data.ts", "a.mpg", 7, {-2, -2, 1}, 2.48, 5.2, 0, false,
              nullptr},
    QuirkRow {"SeveralVideoTracksEachStartOnAKeyFrame", "mkv_two_video.mkv", "a.mkv", 0, {-2, -2, -2}, 2.48, 5.2, 0, true,
              EveryVideoStartsOnItsKeyFrame},
    QuirkRow {"SeveralVideoTracksAreNotCutOnFrames", "mkv_two_video.mkv", "a.mkv", 0, {-2, -2, -2}, 2.48, 5.2, 1, false,
              nullptr},
    QuirkRow {"AviWithoutIndexStartsOnAKeyPicture", "avi_msmpeg4v3_noindex.avi", "a.avi", 0, {-2, -2, -2}, 2.48, 5.2, 0, true,
              FirstPictureIsAKeyPicture},
    QuirkRow {"RawH264OpenGroupsDropLeadingPictures", "video_h264_open_gop.h264", "a.h264", 0, {-2, -2, -2}, 2.48, 5.2, 0, true,
              StartsCleanlyOn(48)},  // the I-picture at or before 2.48 s
    QuirkRow {"RawH264StartingOnARecoveryPointDropsItsLeadingPictures", "video_h264_recovery_start.h264", "a.h264", 0,
              {-2, -2, -2}, 0.0, 2.0, 0, true, StartsCleanlyOn(24)},
    QuirkRow {"RawH264StartingOnARecoveryPointIntoMp4", "video_h264_recovery_start.h264", "a.mp4", 0,
              {-2, -2, -2}, 0.5, 2.0, 0, true, StartsCleanlyOn(24)},
    QuirkRow {"RawH264StartingOnARecoveryPointIntoTs", "video_h264_recovery_start.h264", "a.ts", 0,
              {-2, -2, -2}, 0.0, 2.0, 0, true, StartsCleanlyOn(24)},
    // The pictures after the I-picture a cut begins on name earlier ones in their reference
    // marking: the output holds no such names, and decodes without a complaint.
    QuirkRow {"RawH264MarkingOfPicturesBeforeTheCutIsLeftOut", "video_h264_recovery_marking.264", "a.264", 0,
              {-2, -2, -2}, 2.48, 5.2, 0, true, StartsCleanlyOn(72)},
    QuirkRow {"RawH264MarkingOfPicturesBeforeTheCutIsLeftOutIntoMp4", "video_h264_recovery_marking.264", "a.mp4", 0,
              {-2, -2, -2}, 2.6, 4.0, 0, true, StartsCleanlyOn(72)},
    QuirkRow {"FlacHeaderCountsTheWrittenSamples", "audio.flac", "a.flac", 0, {-2, -2, -2}, 2.0, 8.0, 0, true,
              HeaderCountsWhatWasWritten},
    QuirkRow {"SorensonFrameAccurateEndsOnTheLastSourcePictures", "flv_sorenson_mp3.flv", "a.flv", 0, {-2, -2, -2}, 2.48, 5.2, 1,
              true, LastPicturesAreTheSourcesLast},
    QuirkRow {"FlvFrameAccurateFromTheStartKeepsItsPictures", "flv_sorenson_mp3.flv", "a.flv", 0, {-2, -2, -2}, 0.0, 3.0, 1,
              true, KeepsEveryPictureFromTheStart}),
    QuirkName);

// Media that state no length in their headers take it from the last timestamp at their end:
// a live WebM (no length at all) and one whose header states an infinite length. The player's
// demultiplexer and the engine's source length agree.
TEST(SourceLength, MediaWithoutADeclaredLengthMeasureTheirEnd)
{
    for (const char* fixture : {"webm_live.webm", "webm_infinite.webm"}) {
        SCOPED_TRACE(fixture);
        const QString name = QString::fromLatin1(fixture);
        VANTOREL_REQUIRE_FIXTURE(name);
        std::atomic<bool> cancel {false};
        ff::Source src;
        ASSERT_TRUE(src.Open(FixturePath(name), &cancel, nullptr));
        // A precondition of the test: if the demuxer gave a length of its own, the checks below
        // would pass without measuring the end at all.
        ASSERT_LE(src.duration, 0) << "the fixture states no length";
        EXPECT_NEAR(ff::LastTimestamp(FixturePath(name), &cancel) / 1e7, 10.0, 0.1);

        auto* demux = new CFfmpegDemux(CLSID_FfmpegDemux, QStringLiteral("Demultiplexer"), {}, false);
        // The object counts its references, so the test takes one here and gives it back with
        // Release() instead of deleting the object.
        demux->AddRef();
        ASSERT_EQ(demux->Open(FixturePath(name)), S_OK);
        LONGLONG duration = 0;
        EXPECT_EQ(demux->GetDuration(&duration), S_OK);
        EXPECT_NEAR(duration / 1e7, 10.0, 0.1);
        demux->Release();

        ITrimmerObjControl* raw = nullptr;
        ASSERT_EQ(CreateEditEngine(IID_ITrimmerObjControl, reinterpret_cast<void**>(&raw)), S_OK);
        // CreateEditEngine hands over a reference with the pointer. Attach takes that one over
        // without adding another, so the engine is freed when control goes out of scope.
        ComPtr<ITrimmerObjControl> control = ComPtr<ITrimmerObjControl>::Attach(raw);
        ComPtr<IModuleConfig> config;
        ASSERT_EQ(control.As(IID_IModuleConfig, config), S_OK);
        CVariant media(FixturePath(name)), length;
        // The source has to be set first, since the length read next is that of the current
        // source.
        ASSERT_EQ(config->SetValue(&EEP_SourceFile, &media), S_OK);
        ASSERT_EQ(config->GetValue(&EEP_SourceLength, &length), S_OK);
        // This property is a double in seconds, while the two lengths above are in units of 100 ns
        // and are divided by 1e7.
        EXPECT_NEAR(length.dblVal, 10.0, 0.1) << "the engine's length of the source";
    }
}

} // namespace

namespace {

// Two clips of raw H.264 joined at key frames, the second beginning on an I-picture that is no
// IDR picture: after the first clip's pictures it begins anew, and every picture of both clips
// decodes without a complaint.
TEST(RawH264Join, ASecondClipOnARecoveryPointDecodesCleanly)
{
    const QString name = QStringLiteral("video_h264_recovery_marking.264");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("joined.264"));
    // The clips are 1.0 to 2.0 s and 4.48 to 6.0 s. The gap between them makes the picture numbers
    // jump at the join, which is how the loop below finds it.
    job.clips = {ClipJob {FixturePath(name), 10000000, 20000000, 0}, ClipJob {FixturePath(name), 44800000, 60000000, 0}};
    std::atomic<bool> cancel {false};
    const WriteResult r = CStreamCopyWriter(cancel).Write(job, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_EQ(DecodeErrors(job.path).toStdString(), std::string());
    const DecodedVideo v = DecodeFrameNumbers(job.path);
    ASSERT_FALSE(v.frames.empty());
    // The list is not empty, so one run exists already; each break in the numbering opens another.
    size_t runs = 1;
    for (size_t i = 1; i < v.frames.size(); ++i)
        if (v.frames[i] != v.frames[i - 1] + 1) {
            ++runs;
            // Checked at each break, so a picture missing inside a clip fails here as well as in
            // the count of runs.
            EXPECT_EQ(v.frames[i], 120) << "the second clip begins on its I-picture";
        }
    // One run would mean that the second clip is missing, three or more that pictures were lost or
    // reordered inside a clip.
    EXPECT_EQ(runs, 2u) << ::testing::PrintToString(v.frames);
}

} // namespace
