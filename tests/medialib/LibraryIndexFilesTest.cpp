// Which files of a folder still need an index, and the index files a finished indexing gives
// the live timeline's clips.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Fixtures.h"
#include "components/editengine/EditEngineRegistration.h"
#include "media/IndexFiles.h"
#include "medialib/LibraryIndexFiles.h"
#include "medialib/MediaLibIndexingQueue.h"

namespace {

// Creates the parent folders first, since QFile does not make them, so names such as
// sub/deeper/d.M2TS work. WriteOnly truncates, so a second call on the same path replaces the
// content. The ASSERT leaves only this helper; the calling test goes on.
void Touch(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(content);
}

// An index written by the engine's indexing run, as the library's queue runs it.
QString IndexWithEngine(const QString& media)
{
    RegisterEditEngineComponent();  // false once registered: either way it is there
    MediaLibIndexingQueue queue(EngineIndexingRuns(QString()), nullptr, nullptr);
    queue.SetMaxSlots(1);
    ComPtr<CIndexingTask> task = queue.AddTask(media, QFileInfo(media).size(), QString(), false);
    queue.StartNext();
    // The wait keeps the event loop running for up to 30 seconds. It ends on INDEXING_FINISHED or
    // any state above it, so the return below compares once more. A timeout and every other end
    // state both come back as an empty string, which callers take as failure.
    if (!QTest::qWaitFor([&] { return task->GetState() >= INDEXING_FINISHED; }, 30000))
        return QString();
    return task->GetState() == INDEXING_FINISHED ? task->GetIndexFileName() : QString();
}

}  // namespace

TEST(LibraryIndexFiles, FolderSearchMatchesTheMasksIgnoringCaseInSubFolders)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Mixes upper and lower case and two levels of sub-folders. The mp4, the mlmix index and the
    // txt file are there to be left out.
    for (const char* name : {"a.mpg", "B.MPG", "sub/c.ts", "sub/deeper/d.M2TS", "e.mp4", "f.vob", "g.mpg.mlmix", "h.txt"})
        Touch(root + QLatin1Char('/') + QLatin1String(name));
    const QStringList found = FindFilesInFolder(root, QString::fromLatin1(kIndexFolderMasks));
    QStringList names;
    for (const QString& path : found)
        names << QDir(root).relativeFilePath(path);
    // Compares the whole list, so the order counts too: B.MPG comes before a.mpg because capitals
    // sort first, and the sub-folder entries follow f.vob. Paths are made relative since the
    // temporary folder's name differs on every run.
    EXPECT_EQ(names, (QStringList{"B.MPG", "a.mpg", "f.vob", "sub/c.ts", "sub/deeper/d.M2TS"}));
    EXPECT_TRUE(FindFilesInFolder(root + QStringLiteral("/missing"), QString::fromLatin1(kIndexFolderMasks)).isEmpty());
}

TEST(LibraryIndexFiles, CollectKeepsMediaWithoutAFreshIndex)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    struct Row {
        const char* name;
        bool kept;
    };
    // Extensions that are never media, whatever the masks let through; a damaged index
    // beside the file does not count as one.
    const std::vector<Row> rows = {
        {"plain.mpg", true}, {"VTS_01_0.IFO", false}, {"VTS_01_0.bup", false}, {"x.MLMIX", false},
        {"notes.txt", false}, {"doc.pdf", false}, {"p.ssp", false},       {"i.inx", false},
        {"t.xtl", false},     {"j.JXTL", false},       {"g.grf", false},      {"pic.jpg", false},
        {"z.zip", false},     {"a.mpaidx", false},     {"damaged.mpg", true},
    };
    QStringList files;
    for (const Row& r : rows) {
        files << root + QLatin1String(r.name);
        Touch(files.back());
    }
    // Written after the media file, so its time does not mark it as outdated. Only its content can
    // keep it from counting as an index, and damaged.mpg must stay in the list.
    Touch(root + QStringLiteral("damaged.mpg.mlmix"), "not an index");
    const QStringList kept = CollectFilesToIndex(files);
    for (const Row& r : rows)
        EXPECT_EQ(kept.contains(root + QLatin1String(r.name)), r.kept) << r.name;
}

TEST(LibraryIndexFiles, AFreshIndexMakesAFileDoneUntilTheFileChanges)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("clip.mpg"));
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), media));
    // Shows that the copy is listed before indexing, so the empty result further down can only
    // come from the new index.
    EXPECT_EQ(CollectFilesToIndex({media}), QStringList{media});
    const QString index = IndexWithEngine(media);
    ASSERT_FALSE(index.isEmpty());
    EXPECT_TRUE(HasValidIndexFile(media));
    EXPECT_TRUE(CollectFilesToIndex({media}).isEmpty()) << qPrintable(index);
    // Rewritten since: the index no longer describes it.
    QFile f(media);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // ReadWrite does not truncate, so the content and size stay as they were and only the
    // modification time moves. Five seconds ahead is a clear step even where file times are
    // coarse.
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_EQ(CollectFilesToIndex({media}), QStringList{media});
}

TEST(LibraryIndexFiles, ClipsOfTheIndexedFilesTakeTheirIndexIgnoringCase)
{
    MediaLibraryItem a, b, other;
    a.m_strPath = QStringLiteral("/v/A.mpg");
    a.m_nId = 1;
    a.SetIndexFile(QStringLiteral("/v/A.mpg.mlmix"));
    b.m_strPath = QStringLiteral("/v/b.ts");
    b.m_nId = 2;
    // This index lies in another folder than its media, so the expected value can only come from
    // the library item, not from adding a suffix to the clip's path.
    b.SetIndexFile(QStringLiteral("/idx/b.ts.mlmix"));
    other.m_strPath = QStringLiteral("/v/c.mpg");
    other.m_nId = 3;
    other.SetIndexFile(QStringLiteral("/v/c.mpg.mlmix"));
    const MediaLibraryList library = {&a, &b, &other};
    // Builds one group with one track, where clip i has sources[i] and an empty index. Each row
    // gets a fresh timeline, so no index carries over from an earlier row.
    const auto timeline = [](std::vector<QString> sources) {
        QVL_TimeLine t;
        t.groups.resize(1);
        t.groups[0].tracks.resize(1);
        for (const QString& src : sources) {
            QVL_TimeLineClip clip;
            clip.src = src;
            t.groups[0].tracks[0].clips.push_back(clip);
        }
        return t;
    };
    struct Row {
        const char* what;
        std::vector<int32_t> ids;
        std::vector<QString> sources;
        bool changed;
        std::vector<QString> indexes;
    };
    // In the first row, clips 0 and 2 differ from /v/A.mpg only in case, and both take that item's
    // index. Clip 3 matches the item with id 3, which has an index too, but 3 is not among the
    // ids, so its index stays empty.
    const std::vector<Row> rows = {
        {"both files, one twice", {1, 2}, {"/v/a.MPG", "/v/b.ts", "/v/a.mpg", "/v/c.mpg"}, true,
         {"/v/A.mpg.mlmix", "/idx/b.ts.mlmix", "/v/A.mpg.mlmix", ""}},
        {"an id not in the library", {9}, {"/v/a.mpg"}, false, {""}},
        {"no ids", {}, {"/v/a.mpg"}, false, {""}},
        {"a file not on the timeline", {2}, {"/v/c.mpg"}, false, {""}},
    };
    for (const Row& r : rows) {
        QVL_TimeLine t = timeline(r.sources);
        EXPECT_EQ(ApplyIndexFilesToClips(library, r.ids, t), r.changed) << r.what;
        for (size_t i = 0; i < r.indexes.size(); ++i)
            EXPECT_EQ(t.groups[0].tracks[0].clips[i].index, r.indexes[i]) << r.what << " clip " << i;
        // A second pass has nothing left to change.
        EXPECT_FALSE(ApplyIndexFilesToClips(library, r.ids, t)) << r.what;
    }
    // A timeline without groups: id 1 is in the library, yet there is no clip to change, so the
    // answer is false.
    QVL_TimeLine empty;
    EXPECT_FALSE(ApplyIndexFilesToClips(library, {1}, empty));
}
