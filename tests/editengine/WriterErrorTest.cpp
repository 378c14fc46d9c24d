// What every writer tells when FFmpeg fails, and the stream facts every output keeps.
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/FrameAccurateWriter.h"
#include "components/editengine/GifWriter.h"
#include "components/editengine/StreamCopyWriter.h"
#include "platform/ffmpeg/FfmpegPtr.h"

using namespace editengine;

namespace {

using WriteFn = std::function<WriteResult(const OutputJob&, const std::atomic<bool>&)>;

// One writer under test. LangJob copies outType and accuracy into the job and write runs it, so
// both tests treat every writer alike; a nonzero outType also selects the gif extension.
struct WriterRow {
    const char* name;
    int outType;
    int accuracy;
    WriteFn write;
};

// Each lambda builds its writer around the caller's cancel flag. The tests leave that flag false,
// so no failure seen here is a cancelled run.
const WriterRow kWriters[] = {
    {"StreamCopy", 0, 0, [](const OutputJob& job, const std::atomic<bool>& c) { return CStreamCopyWriter(c).Write(job, nullptr); }},
    {"FrameAccurate", 0, 1,
     [](const OutputJob& job, const std::atomic<bool>& c) { return CFrameAccurateWriter(c).Write(job, nullptr); }},
    {"Gif", kOutTypeGif, 0, [](const OutputJob& job, const std::atomic<bool>& c) { return WriteGif(job, GifSettings {}, c); }},
};

// The result becomes part of the test's name, so GoogleTest needs it unique per row and free of
// spaces and punctuation.
std::string WriterName(const ::testing::TestParamInfo<WriterRow>& info) { return info.param.name; }

OutputJob LangJob(const WriterRow& row, const QString& out)
{
    OutputJob job;
    job.path = out;
    job.outType = row.outType;
    job.accuracy = row.accuracy;
    // Times are in 100 ns units: 24800000 to 52000000 is 2.48 s to 5.2 s, a cut of 2.72 s.
    job.clips.push_back(ClipJob {FixturePath(QStringLiteral("mkv_h264_aac_lang.mkv")), 24800000, 52000000, 0});
    return job;
}

class WriterErrorTest : public ::testing::TestWithParam<WriterRow> {};

// A failure names what was done, on which file, and FFmpeg's own word for it.
TEST_P(WriterErrorTest, FailureNamesTheOperationTheFileAndFfmpegsMessage)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_lang.mkv"));
    QTemporaryDir dir;
    // Nothing creates the folder "missing", so opening the output there fails with ENOENT
    // whichever writer runs.
    const QString out = dir.filePath(QStringLiteral("missing/out.") + (GetParam().outType ? QStringLiteral("gif") : QStringLiteral("mkv")));
    std::atomic<bool> cancel {false};
    const WriteResult r = GetParam().write(LangJob(GetParam(), out), cancel);
    EXPECT_EQ(r.hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("avio_open"))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(out)) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(ff::ErrorText(AVERROR(ENOENT)))) << r.message.toStdString();
}

// Cuts keep each stream's language and disposition, re-encoded or copied.
TEST_P(WriterErrorTest, OutputsKeepLanguageAndDisposition)
{
    if (GetParam().outType == kOutTypeGif)
        GTEST_SKIP() << "an animation has one picture stream of its own";
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_lang.mkv"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.mkv"));
    std::atomic<bool> cancel {false};
    const WriteResult r = GetParam().write(LangJob(GetParam(), out), cancel);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    const QJsonObject root = ProbeJson(out, {QStringLiteral("-show_streams")});
    QStringList seen;
    for (const auto& v : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        const QJsonObject d = s.value(QStringLiteral("disposition")).toObject();
        // A stream becomes its language, then its default and comment flags as digits: jpn with
        // both set gives "jpn 11". A missing tag reads as an empty string, a missing flag as 0.
        seen << QStringLiteral("%1 %2%3").arg(s.value(QStringLiteral("tags")).toObject().value(QStringLiteral("language")).toString())
                    .arg(d.value(QStringLiteral("default")).toInt())
                    .arg(d.value(QStringLiteral("comment")).toInt());
    }
    // One joined string checks the number of streams, their order and their values together.
    EXPECT_EQ(seen.join(QStringLiteral(", ")), QStringLiteral("ger 00, fre 00, jpn 11"));
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterErrorTest, ::testing::ValuesIn(kWriters), WriterName);

} // namespace
