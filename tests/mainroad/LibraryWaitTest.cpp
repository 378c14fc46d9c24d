// The library's indexing wait with the library and the timeline in step: whatever the running
// wait was started for (Tools > Index MPEG Files from a Playlist), a file
// added meanwhile still comes onto the timeline once the wait has ended, and what the wait was
// for is done as well. The indexing is the engine's, its end held back (a slow disk) until the
// user's steps are taken.
#include <QFile>
#include <QTest>

#include <algorithm>

#include "Fixtures.h"
#include "HeldIndexing.h"
#include "MainWindowFixture.h"
#include "media/IndexFiles.h"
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

}  // namespace
