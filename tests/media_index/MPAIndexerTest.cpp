/*
 * Runs the indexer for MPEG audio on files in the temporary media folder and checks the outcome,
 * the error text and what lies in the data folder afterwards. The helper Run starts an indexer,
 * polls until it reports its end, then waits and reads the result. Two tests take the engine out
 * of the component factory, one of them registering a silent engine instead, and have to put the
 * real one back themselves. Another hands the finished index to an analysis to show that it
 * changes the measured length.
 */
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "Fixtures.h"
#include "IndexTestSupport.h"
#include "components/editengine/EditEngineIds.h"
#include "core/ComponentFactory.h"
#include "media/MediaTypeChecker.h"
#include "media/runs/MPAIndexer.h"

namespace {

class MPAIndexerTest : public IndexTestBase {
protected:
    // Runs one indexing to its end, as the open sequence does; cancelled at once when asked.
    CMPAIndexer::Outcome Run(const QString& media, bool cancel, QString* error = nullptr)
    {
        // Attach takes over the reference that the new object starts with, so no extra one is left
        // when the pointer goes.
        auto indexer = ComPtr<CMPAIndexer>::Attach(new CMPAIndexer());
        // Set before the start, so that the run has its limit from the first moment.
        indexer->SetStallLimitMs(5000);
        EXPECT_TRUE(indexer->StartIndexing(media));
        if (cancel)
            indexer->Cancel();
        // The steady clock is not moved by changes of the system time. After 60 seconds the loop
        // gives up and the expectation after it reports the run as unfinished.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!indexer->IsFinished() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(indexer->IsFinished());
        // The error and the outcome are read after this, when the run is over and can no longer
        // change them.
        indexer->Wait();
        if (error)
            *error = indexer->GetError();
        return indexer->GetOutcome();
    }
    // Puts the real engine back for the other tests of this program.
    static void RestoreEngine()
    {
        // SetUp registers the engine through a static, so once per program, and would not bring it
        // back for the next test. The callers have already removed the edit engine class; dropping
        // these three as well lets the registration start with none of the four in the factory.
        UnregisterComponentFactory(CLSID_QVLKFrManager);
        UnregisterComponentFactory(CLSID_QVLFormatEncoder);
        UnregisterComponentFactory(CLSID_QVLSilenceGen);
        RegisterEditEngineComponent();
    }
    QStringList IndexFolderFiles() const
    {
        // Looks through the data folder with all its subfolders, so a partial or temporary file
        // left by a run shows up too. The names come without their folders and in no fixed order,
        // which is enough to compare with none or one.
        QStringList files;
        QDirIterator it(m_dir.filePath(QStringLiteral("data")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QFileInfo(it.next()).fileName();
        return files;
    }
};

TEST_F(MPAIndexerTest, IndexNameCarriesTitleAndSize)
{
    VANTOREL_REQUIRE_FIXTURE("audio_plain.mp3");
    const QString media = CopyFixture(QStringLiteral("audio_plain.mp3"), QStringLiteral("song.mp3"));
    const QString name = CMPAIndexer::GetIndexFileName(media);
    // The name is the title without extension, an underscore and the size in bytes: a song.mp3 of
    // 1000 bytes would get song_1000.mpaidx. Files of equal title and size share a name, so the
    // name alone does not tell whether an index fits.
    EXPECT_TRUE(name.endsWith(QStringLiteral("/Index/song_%1.mpaidx").arg(QFileInfo(media).size()))) << qPrintable(name);
    // A missing file counts as size 0 and still gets a name, so a name is no sign that the media
    // exists.
    EXPECT_TRUE(CMPAIndexer::GetIndexFileName(MediaDir() + QStringLiteral("/missing.mp3")).endsWith(QStringLiteral("/missing_0.mpaidx")));
}

TEST_F(MPAIndexerTest, IndexWrittenFoundFreshThenStale)
{
    VANTOREL_REQUIRE_FIXTURE("audio_plain.mp3");
    const QString media = CopyFixture(QStringLiteral("audio_plain.mp3"), QStringLiteral("song.mp3"));
    EXPECT_FALSE(CMPAIndexer::IndexFileExists(media));
    QString error;
    EXPECT_EQ(Run(media, false, &error), CMPAIndexer::Outcome::Indexed) << qPrintable(error);
    EXPECT_TRUE(CMPAIndexer::IndexFileExists(media));
    // Exactly one file in the whole data folder: the index under its final name, with nothing
    // temporary beside it.
    EXPECT_EQ(IndexFolderFiles(), QStringList {QFileInfo(CMPAIndexer::GetIndexFileName(media)).fileName()});

    // Same title and size, rewritten content: the index is not trusted.
    QFile f(media);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The size stays the same, so the name still leads to the old index; the media's later time
    // alone makes IndexFileExists say no. Its answer thus means a fitting index and not just a
    // file of that name.
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_FALSE(CMPAIndexer::IndexFileExists(media));
}

// Fault: the analysis that the library makes of an MPEG audio file never handed the file's index
// to its demultiplexer, so a VBR file without a header of its length kept the 10.5 s FFmpeg
// guesses from its first frames' rate, where its frames (and the preview, which takes the index)
// last 8.05 s. With the index written by the indexer the analysis measures the frames.
TEST_F(MPAIndexerTest, TheAnalysisGivenTheIndexHasTheLengthOfTheFrames)
{
    VANTOREL_REQUIRE_FIXTURE("audio_vbr.mp3");
    const QString media = CopyFixture(QStringLiteral("audio_vbr.mp3"), QStringLiteral("song.mp3"));
    QString error;
    ASSERT_EQ(Run(media, false, &error), CMPAIndexer::Outcome::Indexed) << qPrintable(error);
    // 308 * 1152 = 354816 samples, which at 44100 a second last about 8.046 seconds.
    const double frames = 308 * 1152 / 44100.0;  // ffprobe -count_packets: 308 frames of 1152 samples
    // The second round passes an empty path and keeps the estimate, which shows that the index
    // makes the difference and not the file.
    for (const bool withIndex : {true, false}) {
        CMediaTypeChecker analysis;
        analysis.SetProfile(QString::fromWCharArray(kDefaultFilterProfile));
        HRESULT hr = E_FAIL;
        analysis.DetectFileType(media, withIndex ? CMPAIndexer::GetIndexFileName(media) : QString(), 0, &hr, 1);
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(analysis.GetFileType(), MFT_MPEG_AUDIO);
        // The duration comes in units of 100 ns, so dividing by 1e7 gives seconds. The tolerance
        // of 0.02 is far below the gap of about 2.5 seconds between the two lengths, so one cannot
        // pass for the other.
        EXPECT_NEAR(analysis.GetDuration() / 1e7, withIndex ? frames : 10.54, 0.02) << "with the index: " << withIndex;
        analysis.ReleaseGraph();
    }
}

TEST_F(MPAIndexerTest, CancelledRunLeavesNothingInPlace)
{
    VANTOREL_REQUIRE_FIXTURE("audio_plain.mp3");
    const QString media = CopyFixture(QStringLiteral("audio_plain.mp3"), QStringLiteral("song.mp3"));
    // The cancel follows right after the start, so how far the run gets may vary; whatever it has
    // written by then must be gone at its end.
    EXPECT_EQ(Run(media, true), CMPAIndexer::Outcome::Cancelled);
    EXPECT_FALSE(CMPAIndexer::IndexFileExists(media));
    EXPECT_TRUE(IndexFolderFiles().isEmpty()) << qPrintable(IndexFolderFiles().join(u' '));
}

TEST_F(MPAIndexerTest, MissingEngineStillFinishesTheRun)
{
    VANTOREL_REQUIRE_FIXTURE("audio_plain.mp3");
    const QString media = CopyFixture(QStringLiteral("audio_plain.mp3"), QStringLiteral("song.mp3"));
    ASSERT_TRUE(UnregisterComponentFactory(CLSID_QVLEditEngine));
    QString error;
    // The start succeeds even without an engine, as Run expects. The failure comes through the
    // outcome and the error text, so a caller that waits for the end still gets one.
    const auto outcome = Run(media, false, &error);
    RestoreEngine();
    EXPECT_EQ(outcome, CMPAIndexer::Outcome::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CMPAIndexer::IndexFileExists(media));
}

// An engine that accepts everything and never reports its stop; it keeps the language file it
// was given.
class CSilentEngine : public ITrimmerObjControl, public IModuleConfig, private CRefCounted {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Both interfaces bring their own IUnknown base, so one of them has to answer for it. COM
        // asks for the same IUnknown pointer at each such query of an object.
        if (riid == IID_IUnknown || riid == IID_ITrimmerObjControl)
            *ppv = static_cast<ITrimmerObjControl*>(this);
        else if (riid == IID_IModuleConfig)
            *ppv = static_cast<IModuleConfig*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    // The same -1 at each call, together with a callback that SetCallback does not keep, shows the
    // indexer neither progress nor a stop; its stall limit is what has to end the run.
    HRESULT GetProgress(int32_t* percent) override { *percent = -1; return S_OK; }
    HRESULT SetCallback(ITrimmerObjControlCB*) override { return S_OK; }
    HRESULT SetValue(const GUID* id, const VARIANT* v) override
    {
        // Copies the text into the test's string. Other settings and values that are not a filled
        // BSTR are ignored and still answered with S_OK, so the indexer goes on.
        if (*id == EEP_LanguageFile && v && v->vt == VT_BSTR && v->bstrVal)
            *languageFile = QString::fromUtf16(reinterpret_cast<const char16_t*>(v->bstrVal));
        return S_OK;
    }
    HRESULT GetValue(const GUID*, VARIANT*) override { return E_NOTIMPL; }
    explicit CSilentEngine(QString* language) : languageFile(language) {}
    // Points to a string of whoever creates the engine, which must outlive it.
    QString* languageFile;
    HRESULT CommitChanges(VARIANT*) override { return S_OK; }
};

TEST_F(MPAIndexerTest, EngineThatNeverStopsEndsTheRunWithinItsBound)
{
    VANTOREL_REQUIRE_FIXTURE("audio_plain.mp3");
    const QString media = CopyFixture(QStringLiteral("audio_plain.mp3"), QStringLiteral("song.mp3"));
    ASSERT_TRUE(UnregisterComponentFactory(CLSID_QVLEditEngine));
    // Differs from the expected path and from an empty string, so the comparison below also tells
    // when no language file was set.
    QString language = QStringLiteral("<not set>");
    // The factory function refers to the local string, so it has to be unregistered before the
    // test returns. Each call gives a new engine with its first reference.
    ASSERT_TRUE(RegisterComponentFactory(CLSID_QVLEditEngine, QString(), QStringLiteral("silent"), QStringLiteral("1"),
                                         [&language]() -> IUnknown* { return static_cast<ITrimmerObjControl*>(new CSilentEngine(&language)); }));
    auto indexer = ComPtr<CMPAIndexer>::Attach(new CMPAIndexer());
    // These 100 ms are the bound under test; the ten seconds below are just the patience of the
    // test.
    indexer->SetStallLimitMs(100);
    const QString languageFile = QStringLiteral("/opt/vantorel/Lang_Splitter/Deutsch.xml");
    ASSERT_TRUE(indexer->StartIndexing(media, {}, languageFile));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!indexer->IsFinished() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Taken before Wait, so that it tells whether the run ended by its own limit within the ten
    // seconds.
    const bool finished = indexer->IsFinished();
    indexer->Wait();
    // The silent engine has to leave the class id before the real one is registered under it
    // again. The expectations come after that, with the factory restored.
    UnregisterComponentFactory(CLSID_QVLEditEngine);
    RestoreEngine();
    EXPECT_TRUE(finished);
    EXPECT_EQ(language, languageFile) << "the engine speaks the program's language";
    EXPECT_EQ(indexer->GetOutcome(), CMPAIndexer::Outcome::Failed);
    EXPECT_FALSE(indexer->GetError().isEmpty());
    EXPECT_FALSE(CMPAIndexer::IndexFileExists(media));
}

TEST_F(MPAIndexerTest, UnreadableSourceFailsWithoutAnIndex)
{
    const QString media = MediaDir() + QStringLiteral("/broken.mp3");
    QFile f(media);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An MPEG audio frame header starts with eleven set bits, which bytes of 0x55 do not contain,
    // so there is no frame to index. The run starts all the same and fails through its outcome.
    f.write(QByteArray(4096, '\x55'));
    f.close();
    EXPECT_EQ(Run(media, false), CMPAIndexer::Outcome::Failed);
    EXPECT_TRUE(IndexFolderFiles().isEmpty());
}

} // namespace
