/*
 * Checks where the index files of MPEG media go, how an index is matched with its media and when
 * it is read again from disk. Several tests copy a fixture clip into the temporary media folder
 * and run the real engine on it through IndexWithEngine, which returns the path that was written.
 * They then change times, bytes or folders around that index and ask the lookup, the freshness
 * check and the reader again. An index goes beside its media or, failing that, into the shared
 * index folder. The last tests cover what the engine and the demultiplexer are handed, and the
 * indexing task list.
 */
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "../editengine/EngineCallback.h"
#include "Fixtures.h"
#include "IndexTestSupport.h"
#include "components/editengine/EditEngineIds.h"
#include "core/ComponentFactory.h"
#include "components/editengine/MediaIndex.h"
#include "media/MediaTypeChecker.h"
#include "media/runs/IndexRuns.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/com/Variant.h"
#include "platform/dshow/MediaIndexFile.h"
#include "project/XTLParser.h"

namespace {

// Follows XDG_DATA_HOME, which SetUp points into the temporary folder of the running test. It has
// to be worked out at each call; a value kept from one test would name the folder of another.
QString IndexFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tesmark/Lumett Ruruz Ovidezuv/Index");
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// non-empty bytes also proves that the file is there.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using IndexFileTest = IndexTestBase;

TEST_F(IndexFileTest, CandidatesBesideTheMediaAndInTheIndexFolder)
{
    const QString media = QStringLiteral("/video/clip.mpg");
    // The second argument picks the index folder instead of the media's own, and the third drops
    // the media's extension first: clip.mpg becomes clip.mpg.mlmix with false and clip.mlmix with
    // true. The kind decides the new extension, .mlmix for INDEX_KIND_MPEG2 and .mpaidx for
    // INDEX_KIND_MPA.
    EXPECT_EQ(MakeIndexFilePath(media, false, false, INDEX_KIND_MPEG2), QStringLiteral("/video/clip.mpg.mlmix"));
    EXPECT_EQ(MakeIndexFilePath(media, false, true, INDEX_KIND_MPEG2), QStringLiteral("/video/clip.mlmix"));
    EXPECT_EQ(MakeIndexFilePath(media, true, false, INDEX_KIND_MPEG2), IndexFolder() + QStringLiteral("/clip.mpg.mlmix"));
    EXPECT_EQ(MakeIndexFilePath(media, true, true, INDEX_KIND_MPA), IndexFolder() + QStringLiteral("/clip.mpaidx"));
    // SetUp itself makes just the media folder, so this states that a caller may write to a
    // candidate in the index folder without creating that folder first.
    EXPECT_TRUE(QFileInfo(IndexFolder()).isDir());
}

TEST_F(IndexFileTest, RecordedMediaNameResolvedAgainstTheIndexFolder)
{
    struct Row { const char* recorded; const char* expected; };
    // A bare name is looked for beside the index, here in /idx. Names that start with a drive
    // letter, a slash or a double backslash count as absolute and come back untouched. A relative
    // path with folders keeps just its last part, so old\folder\clip.mpg gives /idx/clip.mpg and
    // media that moved together with its index is still found.
    const Row rows[] = {{"clip.mpg", "/idx/clip.mpg"},
                        {"D:\\video\\clip.mpg", "D:\\video\\clip.mpg"},
                        {"\\\\server\\share\\clip.mpg", "\\\\server\\share\\clip.mpg"},
                        {"//server/clip.mpg", "//server/clip.mpg"},
                        {"/media/clip.mpg", "/media/clip.mpg"},
                        {"old\\folder\\clip.mpg", "/idx/clip.mpg"}};
    for (const Row& row : rows)
        EXPECT_EQ(ResolveIndexedMediaPath(QStringLiteral("/idx/clip.mlmix"), QString::fromUtf8(row.recorded)), QString::fromUtf8(row.expected)) << row.recorded;
}

TEST_F(IndexFileTest, WritabilityProbeNeverCreatesTruncatesOrDeletes)
{
    const QString existing = MediaDir() + QStringLiteral("/valid.mlmix");
    {
        // The inner scope closes the file and so flushes the buffered bytes to disk before the
        // probe and ReadAll look at them. Opening the file with truncation in the probe would lose
        // these bytes and fail the comparison.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("index bytes");
    }
    EXPECT_TRUE(IsFileWritable(existing));
    EXPECT_EQ(ReadAll(existing), QByteArray("index bytes"));

    // For a path with no file yet the answer must be yes when its folder can be written, and no
    // file may be left there afterwards.
    const QString fresh = MediaDir() + QStringLiteral("/new.mlmix");
    EXPECT_TRUE(IsFileWritable(fresh));
    EXPECT_FALSE(QFileInfo::exists(fresh));

    const QString locked = m_dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    // Without the write bit no new file can be created in the folder, while entering and listing
    // it still work.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // Rights that ignore permissions (root) write anywhere.
    if (::access(QFile::encodeName(locked).constData(), W_OK) != 0) {
        EXPECT_FALSE(IsFileWritable(locked + QStringLiteral("/x.mlmix")));
    }
    // Gives the write bit back, since deleting anything inside the folder during the cleanup of
    // m_dir needs it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs the engine through the factory as the open sequence does and waits for its stop.
QString IndexWithEngine(const QString& media, QString given = QString())
{
    // The run goes on after RunMpeg2Indexing returns: the call hands back the engine and puts the
    // chosen path into given, but the index is complete only once the waiter has seen the stop.
    // given is this function's own copy, so the path reaches the caller as the return value.
    ComPtr<ITrimmerObjControl> engine;
    auto waiter = MakeCallback<CRunWaiter>();
    const HRESULT hr = RunMpeg2Indexing(media, waiter.Get(), QString(), given, engine, INDEX_KIND_MPEG2, {});
    EXPECT_EQ(hr, S_OK);
    // A run that did not start has no stop to report, so the wait is skipped and the caller gets
    // an empty path.
    if (hr != S_OK)
        return QString();
    EXPECT_TRUE(waiter->Wait());
    EXPECT_TRUE(waiter->errors.isEmpty()) << qPrintable(waiter->errors.join(u'\n'));
    // Takes the waiter off the engine before the local references go, so a late report cannot
    // reach a waiter that is gone.
    engine->SetCallback(nullptr);
    return given;
}

TEST_F(IndexFileTest, IndexWrittenFoundFreshThenStaleWhenTheSourceChanges)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    const QString media = CopyFixture(QStringLiteral("mpeg2_program.mpg"), QStringLiteral("clip.mpg"));
    const QString index = IndexWithEngine(media);
    // No path was given, so the first candidate is taken: the media's full name plus .mlmix.
    EXPECT_EQ(index, media + QStringLiteral(".mlmix"));
    ASSERT_TRUE(QFileInfo::exists(index));

    MPEG2Helper helper(GetComponentsKeyPath(GUID_ProductComponents), QString());
    QString found;
    // The lookup gets the media path alone and must come to the index by itself. S_OK does not say
    // that one was found, so the path is compared as well.
    EXPECT_EQ(helper.FindIndexFile(media, found, INDEX_KIND_MPEG2), S_OK);
    EXPECT_EQ(found, index);
    EXPECT_TRUE(IsIndexFileOfMedia(media, index, 0));
    // OpenIndexFile works on the path held in the helper, so it must be set before the call; the
    // media name is filled in by the reading.
    helper.m_strIndexPath = index;
    EXPECT_EQ(helper.OpenIndexFile(), S_OK);
    EXPECT_EQ(helper.m_strMediaName, media);

    // The index file's own time must be its media file's to the millisecond: touched a second
    // later, it is not taken; given the media's time back, it is again.
    const QDateTime mediaTime = QFileInfo(media).lastModified();
    EXPECT_EQ(QFileInfo(index).lastModified().toMSecsSinceEpoch(), mediaTime.toMSecsSinceEpoch());
    // The offset goes from 1000 to 0 so that the loop leaves the index with its media's time
    // again. The last check of the test depends on that order: it can then fail the index only
    // because of the media's new time. A last argument of 0 asks for equal times, while 1 accepts
    // the index in spite of a different time.
    for (const int late : {1000, 0}) {
        QFile touched(index);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        touched.setFileTime(mediaTime.addMSecs(late), QFileDevice::FileModificationTime);
        touched.close();
        EXPECT_EQ(IsIndexFileOfMedia(media, index, 0), late == 0) << late;
        EXPECT_TRUE(IsIndexFileOfMedia(media, index, 1));
    }

    // The source is rewritten: the index no longer describes it.
    QFile f(media);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The media's bytes stay as they are and its time moves five seconds past now, while the index
    // keeps the former time. That difference alone makes the index stale.
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_FALSE(IsIndexFileOfMedia(media, index, 0));
    EXPECT_TRUE(IsIndexFileOfMedia(media, index, 1));
}

// The finding, the check, the reader and the engine's own check share one reading of an index
// until the file on disk changes: rewritten in place with a new time, or replaced by a new run.
TEST_F(IndexFileTest, AnIndexIsReadFromDiskOnceUntilTheFileChanges)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    const QString media = CopyFixture(QStringLiteral("mpeg2_program.mpg"), QStringLiteral("clip.mpg"));
    const QString index = IndexWithEngine(media);
    ASSERT_FALSE(index.isEmpty());
    // Read after the index was made, so that reads() starts from zero and leaves out whatever the
    // engine run added to the counter.
    const uint64_t start = mediaindex::MediaIndexDiskReads();
    auto reads = [start] { return mediaindex::MediaIndexDiskReads() - start; };
    MPEG2Helper helper(GetComponentsKeyPath(GUID_ProductComponents), QString());
    // One round takes the index through the lookup, the check, the reader and the engine's own
    // check. The two checks must agree, and their common answer is returned, so a round can be
    // expected to refuse the index as well as to accept it.
    auto useEverywhere = [&] {
        QString found;
        helper.FindIndexFile(media, found, INDEX_KIND_MPEG2);
        const bool ofMedia = IsIndexFileOfMedia(media, index, 0);
        helper.m_strIndexPath = index;
        EXPECT_EQ(helper.OpenIndexFile(), S_OK);
        EXPECT_EQ(ofMedia, editengine::IsIndexOfMedia(index, media));
        return ofMedia;
    };
    EXPECT_TRUE(useEverywhere());
    EXPECT_TRUE(useEverywhere());
    // Two rounds are eight uses of the index, yet the counter goes up by one.
    EXPECT_EQ(reads(), 1u);

    // The same size in place, another recorded name, a later time: read again, and seen.
    QByteArray bytes = ReadAll(index);
    // The index records the name in UTF-16, so the pattern is the eight code units of clip.mpg
    // taken as 16 raw bytes. fromRawData does not copy them, which is fine for a string literal
    // because it lives as long as the program.
    const QByteArray name = QByteArray::fromRawData(reinterpret_cast<const char*>(u"clip.mpg"), 16);
    const qsizetype at = bytes.indexOf(name);
    // Also rules out the -1 that indexOf gives for a missing name, which would send the change
    // below to the wrong byte.
    ASSERT_GT(at, 0);
    // Each character takes two bytes, so offset 4 is the low byte of the third one on a
    // little-endian machine: the i becomes an o and the name reads clop.mpg. The length does not
    // change, so the file size gives no hint.
    bytes[at + 4] = 'o';
    {
        QFile f(index);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(10), QFileDevice::FileModificationTime);
    }
    EXPECT_FALSE(useEverywhere());
    // The reader was opened again in the round above; the changed name shows that it got the new
    // bytes and not the earlier shared reading.
    EXPECT_TRUE(helper.m_strMediaName.endsWith(QLatin1String("clop.mpg"))) << helper.m_strMediaName.toStdString();
    EXPECT_EQ(reads(), 2u);

    // A new run replaces the file.
    IndexWithEngine(media);
    EXPECT_TRUE(useEverywhere());
    EXPECT_TRUE(useEverywhere());
    // Both rounds after the new run share the third reading, and the run itself adds none to the
    // count.
    EXPECT_EQ(reads(), 3u);
}

TEST_F(IndexFileTest, DamagedOrForeignIndexIsPassedOver)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    const QString media = CopyFixture(QStringLiteral("mpeg2_program.mpg"), QStringLiteral("clip.mpg"));
    const QString index = IndexWithEngine(media);
    const QByteArray good = ReadAll(index);
    MPEG2Helper helper {QString(), QString()};
    // Three kinds of damage: no bytes at all, text that is no index, and a real index cut to its
    // first half, which begins correctly and ends too early.
    const QByteArray variants[] = {QByteArray(), QByteArray("not an index at all"), good.left(good.size() / 2)};
    for (const QByteArray& bytes : variants) {
        QFile f(index);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closed before the lookup, so that it sees the bytes on disk and none are left in the
        // buffer.
        f.close();
        // Starts with a value, so that an empty string afterwards proves that FindIndexFile
        // cleared it. Finding nothing is still S_OK: a caller has to look at the string and not at
        // the result code.
        QString found = QStringLiteral("x");
        EXPECT_EQ(helper.FindIndexFile(media, found, INDEX_KIND_MPEG2), S_OK);
        EXPECT_TRUE(found.isEmpty()) << bytes.size();
        EXPECT_FALSE(IsIndexFileOfMedia(media, index, 0));
    }
}

TEST_F(IndexFileTest, AnIndexThatCannotGoBesideTheMediaGoesToTheIndexFolder)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    const QString media = CopyFixture(QStringLiteral("mpeg2_program.mpg"), QStringLiteral("clip.mpg"));
    // A folder in the way of the index name beside the media.
    ASSERT_TRUE(QDir().mkpath(media + QStringLiteral(".mlmix")));
    // A folder cannot be opened as a file for writing, so the place beside the media drops out and
    // the index goes to the index folder under the same name, clip.mpg.mlmix.
    const QString index = IndexWithEngine(media);
    EXPECT_EQ(index, IndexFolder() + QStringLiteral("/clip.mpg.mlmix"));
    MPEG2Helper helper {QString(), QString()};
    QString found;
    // The lookup has to get past the folder of that name too and find the index in the second
    // place.
    helper.FindIndexFile(media, found, INDEX_KIND_MPEG2);
    EXPECT_EQ(found, index);
}

TEST_F(IndexFileTest, NoWritablePlaceStartsNothingAndNamesTheLastPathTried)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    const QString media = CopyFixture(QStringLiteral("mpeg2_program.mpg"), QStringLiteral("clip.mpg"));
    ASSERT_TRUE(QDir().mkpath(media + QStringLiteral(".mlmix")));
    // Blocks the second place in the same way; mkpath makes the index folder itself on the way.
    ASSERT_TRUE(QDir().mkpath(IndexFolder() + QStringLiteral("/clip.mpg.mlmix")));
    QString failed;
    // An empty result means that no candidate could be written, and failed then holds the last one
    // tried, the one in the index folder.
    EXPECT_TRUE(ChooseIndexTarget(media, QString(), INDEX_KIND_MPEG2, &failed).isEmpty());
    // The media file itself is never the index, even when a document names it so.
    EXPECT_TRUE(ChooseIndexTarget(media, media, INDEX_KIND_MPEG2, nullptr).isEmpty());
    EXPECT_EQ(failed, IndexFolder() + QStringLiteral("/clip.mpg.mlmix"));
    EXPECT_EQ(CannotCreateFileMessage(failed), QStringLiteral("Quorvelan Fraxilon cannot create file:\n") + failed +
                                                   QStringLiteral("\nMay be the disk is full, write-protected, or damaged.\nPlease, choose other file path."));
    ComPtr<ITrimmerObjControl> engine;
    QString index;
    // S_FALSE is a success code in COM, so a caller that tests with SUCCEEDED would take this for
    // a started run; it has to compare with S_OK, as IndexWithEngine does. No engine starts, so
    // the call does without a callback.
    EXPECT_EQ(RunMpeg2Indexing(media, nullptr, QString(), index, engine, INDEX_KIND_MPEG2, {}), S_FALSE);
    EXPECT_TRUE(index.isEmpty());
}

// Fault: the indexing run never handed the engine the program's language file, so what the
// engine reports of that run came in English whatever the user's language.
TEST_F(IndexFileTest, TheIndexingEngineHoldsTheProgramsLanguageFile)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    const QString media = CopyFixture(QStringLiteral("mpeg2_program.mpg"), QStringLiteral("clip.mpg"));
    const QString language = MediaDir() + QStringLiteral("/deu.xml");
    ComPtr<ITrimmerObjControl> engine;
    auto waiter = MakeCallback<CRunWaiter>();
    QString index;
    ASSERT_EQ(RunMpeg2Indexing(media, waiter.Get(), QString(), index, engine, INDEX_KIND_MPEG2, {}, language), S_OK);
    ComPtr<IModuleConfig> config;
    ASSERT_TRUE(SUCCEEDED(engine.As(IID_IModuleConfig, config)) && config);
    CVariant held;
    // Read back from the engine itself while the run may still be going on. No deu.xml is created
    // here; what counts is that the path arrives unchanged.
    ASSERT_EQ(config->GetValue(&EEP_LanguageFile, &held), S_OK);
    EXPECT_EQ(held.AsString(), language);
    // Lets the run end before its callback is taken away and the temporary folder is removed with
    // the test.
    EXPECT_TRUE(waiter->Wait());
    engine->SetCallback(nullptr);
}

// Fault: the analysis of an MPEG file never gave its demultiplexer the index it was given, so
// its seeks went by the stream instead of the key frames the index lists. An index made from
// another file is refused by the demultiplexer and the analysis goes on without it.
TEST_F(IndexFileTest, AnAnalysisHandsItsDemultiplexerTheIndexOfItsFile)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    const QString media = CopyFixture(QStringLiteral("mpeg2_program.mpg"), QStringLiteral("clip.mpg"));
    const QString other = CopyFixture(QStringLiteral("mpeg2_program.mpg"), QStringLiteral("other.mpg"));
    {
        // A copy made in the same second as the first would pass for it by size and time.
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QFileInfo(media).lastModified().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    // Both rows analyse the same clip.mpg. What differs is the file that the index was made from,
    // and so whether the demultiplexer may keep it.
    const struct {
        const char* name;
        QString indexedFile;
        bool held;
    } rows[] = {{"own", media, true}, {"another file's", other, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The first three letters of the row name give own.mlmix and ano.mlmix, so the second row
        // does not write over the index of the first.
        const QString index = MediaDir() + u'/' + QString::fromLatin1(row.name).left(3) + QStringLiteral(".mlmix");
        std::atomic<bool> cancel {false};
        QString why;
        ASSERT_EQ(editengine::WriteMediaIndex(row.indexedFile, index, editengine::IndexKind::Mpeg, cancel, {}, &why), S_OK)
            << qPrintable(why);
        CMediaTypeChecker analysis;
        analysis.SetProfile(QString::fromWCharArray(kDefaultFilterProfile));
        // Starts as a failure, so that a call which leaves hr unset is caught by the assertion
        // after it.
        HRESULT hr = E_FAIL;
        analysis.DetectFileType(media, index, 0, &hr, 1);
        ASSERT_EQ(hr, S_OK);
        EXPECT_GT(analysis.GetVideoStreamCount(), 0);
        ComPtr<IModuleConfig> config;
        ASSERT_TRUE(analysis.GetStreamFilter());
        ASSERT_TRUE(SUCCEEDED(ComPtr<IBaseFilter>(analysis.GetStreamFilter()).As(IID_IModuleConfig, config)) && config);
        CVariant held;
        ASSERT_EQ(config->GetValue(&MDP_Mpeg2Index, &held), S_OK);
        // A refused index leaves the setting empty, although the analysis succeeded and found its
        // video streams.
        EXPECT_EQ(held.AsString(), row.held ? index : QString());
    }
}

TEST_F(IndexFileTest, IndexingTaskListNamesEachIndexAndProbesNothingAway)
{
    const QString a = MediaDir() + QStringLiteral("/a.mpg");
    const QString b = MediaDir() + QStringLiteral("/b.mpg");
    // An index already beside a: the probe must leave it as it is.
    QFile idx(a + QStringLiteral(".mlmix"));
    ASSERT_TRUE(idx.open(QIODevice::WriteOnly));
    idx.write("keep me");
    idx.close();
    const QString list = MediaDir() + QStringLiteral("/index.xtl");
    // The list just names the indexes to be made. After it, the file beside a still has its seven
    // bytes and b still has no index.
    ASSERT_TRUE(WriteIndexingTaskList(list, {a, b}, nullptr));
    EXPECT_EQ(ReadAll(a + QStringLiteral(".mlmix")), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo::exists(b + QStringLiteral(".mlmix")));

    std::vector<QVL_TimeLine> doc;
    ASSERT_TRUE(SUCCEEDED(ReadTimelineList(list, doc)));
    ASSERT_EQ(doc.size(), 2u);
    // The entries keep the order of the media list, so doc[1] belongs to b, with the media as
    // source clip and the index as output.
    const QVL_TimeLineGroup& g = doc[1].groups.at(0);
    EXPECT_EQ(g.output, b + QStringLiteral(".mlmix"));
    EXPECT_EQ(g.tasks.at(0).type, QVL_TASK_INDEXATION);
    EXPECT_EQ(g.tracks.at(0).clips.at(0).src, b);
    // An empty media list is answered with false.
    EXPECT_FALSE(WriteIndexingTaskList(list, {}, nullptr));
}

} // namespace
