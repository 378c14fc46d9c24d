#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "Fixtures.h"
#include "IndexTestSupport.h"
#include "components/editengine/EditEngineIds.h"
#include "core/ComponentFactory.h"
#include "media/runs/MPAIndexer.h"

namespace {

class MPAIndexerTest : public IndexTestBase {
protected:
    // Runs one indexing to its end, as the open sequence does; cancelled at once when asked.
    CMPAIndexer::Outcome Run(const QString& media, bool cancel, QString* error = nullptr)
    {
        auto indexer = ComPtr<CMPAIndexer>::Attach(new CMPAIndexer());
        indexer->SetStallLimitMs(5000);
        EXPECT_TRUE(indexer->StartIndexing(media));
        if (cancel)
            indexer->Cancel();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!indexer->IsFinished() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(indexer->IsFinished());
        indexer->Wait();
        if (error)
            *error = indexer->GetError();
        return indexer->GetOutcome();
    }
    QStringList IndexFolderFiles() const
    {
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
    EXPECT_TRUE(name.endsWith(QStringLiteral("/Index/song_%1.mpaidx").arg(QFileInfo(media).size()))) << qPrintable(name);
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
    EXPECT_EQ(IndexFolderFiles(), QStringList {QFileInfo(CMPAIndexer::GetIndexFileName(media)).fileName()});

    // Same title and size, rewritten content: the index is not trusted.
    QFile f(media);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_FALSE(CMPAIndexer::IndexFileExists(media));
}

TEST_F(MPAIndexerTest, CancelledRunLeavesNothingInPlace)
{
    VANTOREL_REQUIRE_FIXTURE("audio_plain.mp3");
    const QString media = CopyFixture(QStringLiteral("audio_plain.mp3"), QStringLiteral("song.mp3"));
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
    const auto outcome = Run(media, false, &error);
    // Put the engine back for the other tests of this program.
    UnregisterComponentFactory(CLSID_QVLKFrManager);
    UnregisterComponentFactory(CLSID_QVLFormatEncoder);
    UnregisterComponentFactory(CLSID_QVLSilenceGen);
    RegisterEditEngineComponent();
    EXPECT_EQ(outcome, CMPAIndexer::Outcome::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CMPAIndexer::IndexFileExists(media));
}

TEST_F(MPAIndexerTest, UnreadableSourceFailsWithoutAnIndex)
{
    const QString media = MediaDir() + QStringLiteral("/broken.mp3");
    QFile f(media);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x55'));
    f.close();
    EXPECT_EQ(Run(media, false), CMPAIndexer::Outcome::Failed);
    EXPECT_TRUE(IndexFolderFiles().isEmpty());
}

} // namespace
