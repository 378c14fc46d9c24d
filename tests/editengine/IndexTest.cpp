// Index files: what they record of their media, recognition of the media they were made from,
// nothing left behind by a failed or stopped run, and the indexing run started by parameter.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "EngineCallback.h"
#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/EditEngine.h"
#include "components/editengine/MediaIndex.h"

using namespace editengine;

namespace {

// One row drives the whole test below: the fixture is copied, indexed under indexName, and the
// result is compared with the remaining fields. Since the kind passed to the writer is worked out
// from indexName, kind is the expected answer and not an input.
struct IndexCase {
    const char* fixture;
    const char* indexName;
    IndexKind kind;
    int type;          // the kind of the first stream recorded
    size_t minEntries; // of that stream
    double seconds = 10.0;  // the length measured by reading every packet
};

class IndexFileTest : public ::testing::TestWithParam<IndexCase> {};

// Indexes a private copy of the fixture, reads the index back, checks it against an independent
// decode, and finally changes the copy to see the index disowned.
TEST_P(IndexFileTest, RecordsTheMediaAndItsKeyFrames)
{
    const IndexCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(c.fixture);
    QTemporaryDir dir;
    // The media is copied because the end of the test appends to it, which must not touch the
    // shared fixture.
    const QString media = dir.filePath(QString::fromLatin1(c.fixture));
    ASSERT_TRUE(QFile::copy(FixturePath(c.fixture), media));
    const QString index = dir.filePath(QString::fromLatin1(c.indexName));
    std::atomic<bool> cancel {false};
    // Starting below zero lets a first report of 0.0 count as rising; equal reports in a row are
    // accepted too.
    double last = -1;
    bool rising = true;
    QString why;
    ASSERT_EQ(WriteMediaIndex(media, index, IndexKindOfPath(index), cancel,
                              [&](double f) {
                                  rising = rising && f >= last;
                                  last = f;
                              },
                              &why),
              S_OK)
        << why.toStdString();
    EXPECT_TRUE(rising);
    EXPECT_DOUBLE_EQ(last, 1.0);
    // Only the finished index is in the folder: no temporary file remains beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    MediaIndex read;
    ASSERT_TRUE(ReadMediaIndex(index, read, &why)) << why.toStdString();
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.media, QFileInfo(media).absoluteFilePath());
    EXPECT_EQ(read.mediaSize, QFileInfo(media).size());
    // Times in the index are in units of 100 ns, so 100000000 is 10.0 s.
    EXPECT_NEAR(read.duration / 1e7, c.seconds, 0.2);
    ASSERT_FALSE(read.streams.empty());
    EXPECT_EQ(read.streams.front().type, c.type);
    EXPECT_GE(read.streams.front().entries.size(), c.minEntries);
    // Only rows whose first stream has type 0 are compared with decoded pictures; the audio rows
    // stop at the minimum entry count.
    if (c.type == 0) {
        // One entry per key picture, at the time the decoder shows it.
        const DecodedVideo decoded = DecodeFrameNumbers(media);
        ASSERT_TRUE(decoded.opened);
        std::vector<double> keys;
        for (size_t i = 0; i < decoded.frames.size(); ++i)
            if (decoded.key[i])
                keys.push_back(decoded.times[i]);
        const auto& e = read.streams.front().entries;
        // This has to be an ASSERT: the loop indexes keys by the position in e, so a shorter keys
        // would be read past its end.
        ASSERT_EQ(e.size(), keys.size());
        for (size_t i = 0; i < e.size(); ++i) {
            // Bit 0 must be set on every entry of this stream, while bit 1 tells which kind of
            // time the entry holds and so which tolerance applies.
            EXPECT_TRUE(e[i].flags & 1u);
            // A decode time lies before the display time by the reorder delay, a few pictures.
            if (e[i].flags & 2u) {
                // For a key picture shown at 2.0 s, a decode time from 1.8 s to 2.001 s passes.
                EXPECT_LE(e[i].time / 1e7, keys[i] + 0.001);
                EXPECT_GE(e[i].time / 1e7, keys[i] - 0.2);
            } else {
                EXPECT_NEAR(e[i].time / 1e7, keys[i], 0.001);
            }
        }
    }
    // Checked before the change below, so that the later refusal can only come from the appended
    // bytes.
    EXPECT_TRUE(IsIndexOfMedia(index, media));

    // The index no longer belongs to a media file that changed since.
    QFile f(media);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(188, '\0'));
    // Closing flushes the buffered bytes, so the check sees the longer file.
    f.close();
    EXPECT_FALSE(IsIndexOfMedia(index, media));
    EXPECT_FALSE(IsIndexOfMedia(index, FixturePath("audio.wav")));
}

// The first four rows keep the default length of 10.0 s; only the last one gives its own. Two file
// names cover both index kinds.
INSTANTIATE_TEST_SUITE_P(Kinds, IndexFileTest,
                         ::testing::Values(IndexCase {"mpeg2_program.mpg", "film.mlmix", IndexKind::Mpeg, 0, 10},
                                           IndexCase {"ts_mpeg2_mp2.ts", "film.mlmix", IndexKind::Mpeg, 0, 10},
                                           IndexCase {"video_mpeg2.m2v", "film.mlmix", IndexKind::Mpeg, 0, 10},
                                           IndexCase {"audio_plain.mp3", "song_1234.mpaidx.tmp", IndexKind::MpegAudio, 1, 19},
                                           // No header of its length: FFmpeg's guess from the first frames' rate says 10.5 s.
                                           IndexCase {"audio_vbr.mp3", "song_1234.mpaidx.tmp", IndexKind::MpegAudio, 1, 15, 8.05}));

// Uses one index path throughout: a failed run must not create it, a good run fills it, and a
// stopped run must leave those bytes alone.
TEST(IndexFileErrors, DamagedMissingAndStoppedRunsLeaveNoIndex)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    QTemporaryDir dir;
    const QString index = dir.filePath(QStringLiteral("film.mlmix"));
    std::atomic<bool> cancel {false};
    QString why;
    EXPECT_EQ(WriteMediaIndex(dir.filePath("missing.mpg"), index, IndexKind::Mpeg, cancel, nullptr, &why),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(QFileInfo::exists(index));

    // A stopped run keeps the index that was there before.
    ASSERT_EQ(WriteMediaIndex(FixturePath("mpeg2_program.mpg"), index, IndexKind::Mpeg, cancel, nullptr, &why), S_OK);
    // The file object ends with the lambda, so the index is not held open when the next run works
    // on the same path.
    const QByteArray before = [&] {
        QFile f(index);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    std::atomic<bool> stop {false};
    // The source differs from the one indexed before, so a replaced index would show up as
    // different bytes. The flag is raised from inside the progress callback, at the first report
    // above 0.2.
    EXPECT_EQ(WriteMediaIndex(FixturePath("ts_mpeg2_mp2.ts"), index, IndexKind::Mpeg, stop, [&](double f) {
                  if (f > 0.2)
                      stop = true;
              }, &why),
              E_ABORT);
    QFile f(index);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Damaged index files are refused with a reason, never read past their end.
    for (int cut : {0, 5, 40, int(before.size()) - 1}) {
        const QString damaged = dir.filePath(QStringLiteral("cut%1.mlmix").arg(cut));
        QFile d(damaged);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(before.left(cut));
        d.close();
        MediaIndex read;
        // Declared anew for each cut, so a text left by an earlier round cannot satisfy the check.
        QString reason;
        EXPECT_FALSE(ReadMediaIndex(damaged, read, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
    // A layout this program does not know.
    QByteArray other = before;
    // Overwrites four bytes at offset 8 and keeps the length. The explicit 4 matters: without it
    // the QByteArray would end at the first zero byte, and the file would shrink by three bytes.
    other.replace(8, 4, QByteArray("\x07\x00\x00\x00", 4));
    QFile h(dir.filePath("version.mlmix"));
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    h.write(other);
    h.close();
    MediaIndex read;
    EXPECT_FALSE(ReadMediaIndex(h.fileName(), read, &why));
}

// Keeps the order of the engine's callbacks and lets the test thread sleep until the stop arrives.
// Add and WaitStop share the mutex, as callbacks may come from another thread.
class CIndexRecorder : public CTestCallback {
public:
    HRESULT OnStart() override { return Add(QStringLiteral("start")); }
    // Notifications are left out of events, so the list can be compared exactly.
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT, const WCHAR*) override { return Add(QStringLiteral("error")); }
    HRESULT OnStop() override
    {
        VARIANT v;
        // The progress is read before Add, because Add wakes the waiting test, which then reads
        // progressAtStop. If the value cannot be had, it stays at -1.
        if (config && SUCCEEDED(config->GetValue(&EEP_IndexingProgress, &v)))
            progressAtStop = v.dblVal;
        return Add(QStringLiteral("stop"));
    }
    bool WaitStop()
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested before sleeping, so a stop that came earlier is not missed.
        // After 60 seconds without one the result is false.
        return m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return events.contains(QStringLiteral("stop")); });
    }
    // Not owned: the test's ComPtr must outlive the callbacks.
    IModuleConfig* config = nullptr;
    QStringList events;
    double progressAtStop = -1;

private:
    HRESULT Add(const QString& e)
    {
        std::lock_guard lock(m_mutex);
        events << e;
        m_cv.notify_all();
        return S_OK;
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// Runs the engine once on a good source and once on a missing one; both must end with a stop.
TEST(IndexingRun, StartedByParameterEndsWithOnStopAndTheIndexInPlace)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    QTemporaryDir dir;
    struct Row {
        QString media;
        bool ok;
    };
    for (const Row& row : {Row {FixturePath("mpeg2_program.mpg"), true}, Row {dir.filePath("missing.mpg"), false}}) {
        SCOPED_TRACE(row.media.toStdString());
        ITrimmerObjControl* raw = nullptr;
        ASSERT_EQ(CreateEditEngine(IID_ITrimmerObjControl, reinterpret_cast<void**>(&raw)), S_OK);
        ComPtr<ITrimmerObjControl> control = ComPtr<ITrimmerObjControl>::Attach(raw);
        ComPtr<IModuleConfig> config;
        control.As(IID_IModuleConfig, config);
        ComPtr<CIndexRecorder> held = MakeCallback<CIndexRecorder>();
        CIndexRecorder& cb = *held;
        // Set before the callback is registered, so OnStop finds it.
        cb.config = config.Get();
        control->SetCallback(&cb);
        // Each row gets its own index name in the shared folder, so the index of the good run
        // cannot be mistaken for one from the failing run.
        const QString index = dir.filePath(QFileInfo(row.media).completeBaseName() + QStringLiteral(".mlmix"));
        CVariant media(row.media), path(index);
        ASSERT_EQ(config->SetValue(&EEP_SourceFile, &media), S_OK);
        ASSERT_EQ(config->SetValue(&EEP_FileToIndex, &path), S_OK);
        VARIANT start {};
        start.vt = 11;  // VT_BOOL
        start.lVal = 1;
        // Starting succeeds even for the missing source; that failure is told through OnError.
        ASSERT_EQ(config->SetValue(&QVTE_StartIndexation, &start), S_OK);
        ASSERT_TRUE(cb.WaitStop());
        start.lVal = 0;
        EXPECT_EQ(config->SetValue(&QVTE_StartIndexation, &start), S_OK);
        control->SetCallback(nullptr);
        const QStringList expected = row.ok ? QStringList {"start", "stop"} : QStringList {"start", "error", "stop"};
        EXPECT_EQ(cb.events, expected);
        EXPECT_EQ(QFileInfo::exists(index), row.ok);
        if (row.ok) {
            // This parameter counts in percent, unlike the progress callback of WriteMediaIndex,
            // which ends at 1.0.
            EXPECT_DOUBLE_EQ(cb.progressAtStop, 100.0);
            EXPECT_TRUE(IsIndexOfMedia(index, row.media));
        }
    }
}

} // namespace
