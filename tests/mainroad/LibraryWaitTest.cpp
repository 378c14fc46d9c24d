// The library's indexing wait with the library and the timeline in step: whatever the running
// wait was started for (Tools > Index MPEG Files from a Playlist, a project being loaded), a file
// added meanwhile still comes onto the timeline once the wait has ended, and what the wait was
// for is done as well. The indexing is the engine's, its end held back (a slow disk) until the
// user's steps are taken.
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "Fixtures.h"
#include "HeldIndexing.h"
#include "MainWindowFixture.h"
#include "media/IndexFiles.h"
#include "project/XTLParser.h"
#include "workspace/WorkspaceProjects.h"
#include "workspace/LibraryAdding.h"
#include "workspace/ViewSettings.h"

namespace {

class LibraryWait : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_sync = View().Options().Get().SyncMedialibraryAndTimeline;
        View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 1; });
        m_pHeld = std::make_unique<HeldIndexingRuns>(View().Options().GetFilterProfile());
        Grid()->SetIndexingRuns(m_pHeld->Factory());
    }
    void TearDown() override
    {
        m_pHeld->Release();
        EXPECT_TRUE(QTest::qWaitFor([] { return !View().Library().IndexingWaiter().IsRunning() && Settled(); }, 60000));
        Grid()->SetIndexingRuns(EngineIndexingRuns(View().Options().GetFilterProfile()));
        const int32_t sync = m_sync;
        View().Options().UpdateSettings([sync](ViewSettings& o) { o.SyncMedialibraryAndTimeline = sync; });
        MainWindowTest::TearDown();
    }
    QString Take(const QString& name)
    {
        const QString path = out.filePath(name);
        EXPECT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), path));
        return path;
    }
    // The file chosen in the Open dialog that Ctrl+O opens; true once the add has ended.
    bool AddByCtrlO(const QString& path)
    {
        openAnswers = {path};
        Key(Qt::Key_O, Qt::ControlModifier);
        return QTest::qWaitFor([] { return !View().Library().LibraryAdding().IsAddingToLibrary(); }, 30000) &&
               FindLibraryItemByName(View().Library().GetLibraryItems(), path);
    }
    // The clips of the timeline the user sees.
    static std::vector<QVL_TimeLineClip> LiveClips()
    {
        const QVL_TimeLine live = Tabs().GetSliderTimeline();
        return live.groups.empty() || live.groups[0].tracks.empty() ? std::vector<QVL_TimeLineClip>() : live.groups[0].tracks[0].clips;
    }
    static QStringList LiveSources()
    {
        QStringList sources;
        for (const QVL_TimeLineClip& clip : LiveClips())
            sources << clip.src;
        return sources;
    }
    // The engine has written every index it was asked for; the library has not heard yet.
    ::testing::AssertionResult IndexesWritten(int count) const
    {
        if (QTest::qWaitFor([&] { return m_pHeld->Held() == count; }, 60000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << m_pHeld->Held() << " of " << count << " indexing runs ended";
    }

    std::unique_ptr<HeldIndexingRuns> m_pHeld;
    int32_t m_sync = 1;
};

// Before the mend the wait of Tools > Index MPEG Files took on no timeline rebuild: a file added
// with Ctrl+O while it ran stayed a tile, on no timeline, although the library and the timeline
// are in step.
TEST_F(LibraryWait, AFileAddedWhileTheLibraryIsIndexedJoinsTheTimelineAtTheEnd)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    const QString first = Take(QStringLiteral("first.mpg"));
    const QString joining = Take(QStringLiteral("joining.mpg"));
    ASSERT_TRUE(OpenThroughMenu(first));
    const int tab = Tabs().GetCurrentItem();
    ASSERT_TRUE(QTest::qWaitFor([] { return ChooseFromMenu(kToolsMenu, ID_INDEX_LIBRARY_MPEG2); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([] { return View().Library().IndexingWaiter().IsRunning(); }, 5000));

    // An MPEG video file added by Ctrl+O is not indexed itself.
    ASSERT_TRUE(AddByCtrlO(joining)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(IndexesWritten(1));
    m_pHeld->Release();
    ASSERT_TRUE(QTest::qWaitFor([] { return !View().Library().IndexingWaiter().IsRunning(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return LiveSources().size() == 2 && Settled(); }, 30000))
        << LiveSources().join(u'|').toStdString();
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(Tabs().GetCurrentItem(), tab);
    EXPECT_EQ(LiveSources(), (QStringList {first, joining}));
    EXPECT_EQ(Tabs().GetFileList(tab)->size(), 2u);
    // What the wait was for is done too: the indexed file plays with the index just written.
    ASSERT_EQ(LiveClips().size(), 2u);
    EXPECT_TRUE(IsIndexFileOfMedia(first, LiveClips()[0].index, 0)) << LiveClips()[0].index.toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// Before the mend a file added with Ctrl+O while a project being loaded had its files indexed
// was left out of its timeline: the load's wait took on no rebuild, and a rebuild asked while
// the project's timeline opened was refused and not made once the open had ended.
TEST_F(LibraryWait, AFileAddedWhileALoadedProjectIsIndexedJoinsItsTimeline)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    const QStringList media {Take(QStringLiteral("front.mpg")), Take(QStringLiteral("back.mpg"))};
    const QString joining = Take(QStringLiteral("joining.mpg"));
    QVL_TimeLine t;
    t.groups.resize(1);
    t.groups[0].tracks.resize(1);
    QVL_TimeLineClip clip;
    clip.src = media[0];
    clip.stop = 40000000;
    t.groups[0].tracks[0].clips = {clip};
    t.view.emplace();
    QVL_MediaList list;
    for (const QString& file : media)
        list.items.push_back({file, file + QStringLiteral(".mlmix")});
    t.view->media_library = list;
    t.view->timeline_files = list;
    QVL_TimeLines doc;
    doc.timelines.push_back(t);
    const QString project = out.filePath(QStringLiteral("two files.ssp"));
    ASSERT_EQ(CXTLParser().WriteXTL(project, doc, nullptr, true), S_OK);
    openAnswer = project;
    yesNoAnswer = IDNO;  // nothing of the workspace before is saved
    QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
    // The project's files are in the library and indexed.
    ASSERT_TRUE(QTest::qWaitFor([] { return View().Library().IndexingWaiter().IsRunning(); }, 60000))
        << boxes.join(u'|').toStdString();

    ASSERT_TRUE(AddByCtrlO(joining)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(IndexesWritten(2));
    m_pHeld->Release();
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(60000));
    ASSERT_TRUE(applied.takeFirst().at(0).toBool()) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return LiveSources().size() == 3 && Settled(); }, 30000))
        << LiveSources().join(u'|').toStdString();
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(LiveSources(), (QStringList {media[0], media[1], joining}));
    EXPECT_EQ(Tabs().GetEditingItems().size(), 1u);
    ASSERT_EQ(LiveClips().size(), 3u);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(IsIndexFileOfMedia(media[i], LiveClips()[i].index, 0)) << LiveClips()[i].index.toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

}  // namespace
