// Adding files to the media library as the user does it in the main window: the library's add
// button with the open dialog answered, files dropped on the timeline's drop zone or on the
// view, and files that cannot be read.
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include <algorithm>

#include "Fixtures.h"
#include "controls/SkinTabs.h"
#include "MainWindowFixture.h"
#include "platform/win/RegisteredMessages.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "project/XTLParser.h"
#include "workspace/FloatingWindows.h"
#include "workspace/LibraryAdding.h"
#include "workspace/LibraryPreview.h"
#include "workspace/ProjectTabs.h"
#include "app/ViewControls.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceEditing.h"

namespace {

class LibraryAdd : public MainWindowTest {
protected:
    // The library and the timeline out of step for the scope's life.
    struct FreeLibrary {
        FreeLibrary() : was(View().Options().Get().SyncMedialibraryAndTimeline)
        {
            View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
        }
        ~FreeLibrary()
        {
            View().Options().UpdateSettings([this](ViewSettings& o) { o.SyncMedialibraryAndTimeline = was; });
        }
        const int32_t was;
    };
    // A click on the editing item's tab, as the user makes it; false without the tab.
    static bool ClickEditingTab(const CProjectTabs& tabs)
    {
        auto* strip = qobject_cast<CSkinProjectTab*>(View().ControlSet().Get(IDC_PROJECT_TABS));
        CSkinClosableTab* editing = strip ? strip->GetTab(strip->FindTab(tabs.GetEditingItem())) : nullptr;
        if (!editing)
            return false;
        QTest::mouseClick(editing, Qt::LeftButton, {}, QPoint(12, editing->height() / 2));
        return true;
    }
    static QStringList TilePaths()
    {
        QStringList paths;
        for (int i = 0; Grid() && i < Grid()->GetItemCount(); ++i)
            paths << Grid()->GetLibraryItemAt(i)->m_strPath;
        return paths;
    }
    // Files let go over the view at a point of it: the view hands them to the main window.
    static bool DropOnView(const QList<QUrl>& urls, QPoint point)
    {
        QMimeData files;
        files.setUrls(urls);
        QCursor::setPos(View().mapToGlobal(point));
        QDragEnterEvent enter(point, Qt::CopyAction, &files, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&View(), &enter);
        QDropEvent drop(QPointF(point), Qt::CopyAction, &files, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&View(), &drop);
        return drop.isAccepted();
    }
    // Bytes no analysis knows, and a recording cut off before its index was written.
    QString WriteNoise(const QString& name)
    {
        QFile f(out.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
        return f.fileName();
    }
    QString WriteCutOff(const QString& source, const QString& name)
    {
        QFile whole(source), part(out.filePath(name));
        EXPECT_TRUE(whole.open(QIODevice::ReadOnly) && part.open(QIODevice::WriteOnly));
        part.write(whole.read(whole.size() / 3));
        return part.fileName();
    }
    static std::vector<int64_t> MarkerTimes()
    {
        std::vector<int64_t> times;
        for (const QVL_TimeLineMarker& m : View().ControlSet().Slider()->GetMarkers())
            times.push_back(m.time);
        return times;
    }
    // Three takes of one camera clip: the library holds files of one kind.
    QStringList Takes(int count)
    {
        QStringList takes;
        for (int i = 1; i <= count; ++i) {
            takes << out.filePath(QStringLiteral("take%1.mp4").arg(i));
            EXPECT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), takes.back()));
        }
        return takes;
    }
};

// With the library and the timeline not in step, an add only adds: the file becomes a tile,
// selected and shown in the library's preview; nothing opens for editing.
TEST_F(LibraryAdd, TheAddButtonThreeTimesGivesThreeTiles)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const FreeLibrary free;
    ASSERT_TRUE(Grid());
    ASSERT_EQ(Grid()->GetItemCount(), 0);
    Shot("s9-libadd-drop-hint", &Frame());
    const QStringList takes = Takes(3);
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    for (const QString& take : takes) {
        openAnswer = take;
        const int before = Grid()->GetItemCount();
        QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
        ASSERT_TRUE(add && add->isVisible());
        QSignalSpy ended(&View().Library().LibraryAdding(), &CLibraryAdding::addEnded);
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
        // The tile shows before the add ends, which selects it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000)) << take.toStdString();
        ASSERT_EQ(Grid()->GetItemCount(), before + 1) << take.toStdString();
        std::vector<int> selected;
        Grid()->GetSelectedItems(selected);
        ASSERT_EQ(selected.size(), 1u);
        const MediaLibraryItem* tile = Grid()->GetLibraryItem(selected.front());
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->m_strPath, take) << "the new tile is the selection";
        CLibraryPreview* preview = Parts()->LibraryPreview();
        ASSERT_TRUE(preview);
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview->IsPreviewing() && preview->GetPreviewedItemId() == tile->m_nId; }, 20000))
            << "the preview shows the new tile";
    }
    EXPECT_EQ(TilePaths(), takes);
    QTest::qWait(100);
    EXPECT_TRUE(opened.isEmpty()) << "nothing opens for editing";
    EXPECT_TRUE(View().OpenedFile().GetInputFileName().isEmpty());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    Shot("s9-libadd-tiles", &Frame());
}

// Files let go over the timeline join the library and go onto the timeline, in their order;
// let go elsewhere they only join the library (the library and the timeline not in step).
TEST_F(LibraryAdd, FilesDroppedOnTheDropZoneGoOntoTheTimelineElsewhereOnlyIntoTheLibrary)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const FreeLibrary free;
    ASSERT_EQ(Grid()->GetItemCount(), 0);
    CSliderAddFilesWindow* zone = View().Layout().GetSliderInfoWindow();
    ASSERT_TRUE(zone && zone->isVisible());
    QStringList takes = Takes(3);
    // A text file beside them is left out of the drop.
    const QString notes = out.filePath(QStringLiteral("notes.txt"));
    QFile(notes).open(QIODevice::WriteOnly);
    const auto dropOnZone = [&](const QList<QUrl>& urls, QPoint pointer) {
        QMimeData files;
        files.setUrls(urls);
        QCursor::setPos(pointer);
        QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &files, Qt::LeftButton, {});
        QCoreApplication::sendEvent(zone, &enter);
        QDropEvent drop(QPointF(zone->rect().center()), Qt::CopyAction, &files, Qt::LeftButton, {});
        QCoreApplication::sendEvent(zone, &drop);
        return drop.isAccepted();
    };
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    EXPECT_TRUE(dropOnZone({QUrl::fromLocalFile(takes[0]), QUrl::fromLocalFile(notes), QUrl::fromLocalFile(takes[1])},
                           zone->mapToGlobal(zone->rect().center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() == 2; }, 20000));
    EXPECT_EQ(TilePaths(), takes.mid(0, 2));
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000));
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), takes[0]) << "the first dropped file leads the timeline";
    QStringList clips;
    const QVL_TimeLine live = Parts()->ProjectTabs()->GetSliderTimeline();
    ASSERT_FALSE(live.groups.empty() || live.groups[0].tracks.empty());
    for (const QVL_TimeLineClip& clip : live.groups[0].tracks[0].clips)
        clips << clip.src;
    EXPECT_EQ(clips, takes.mid(0, 2));
    const int editing = Parts()->ProjectTabs()->GetCurrentItem();
    const std::vector<int32_t> onTimeline = *Parts()->ProjectTabs()->GetFileList(editing);

    // Over the library pane: a tile only (previewed), the timeline keeps its two files.
    opened.clear();
    const QRect pane = View().Layout().GetLibraryPaneRect();
    EXPECT_TRUE(dropOnZone({QUrl::fromLocalFile(takes[2])}, View().mapToGlobal(pane.center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() == 3 && !View().Library().LibraryAdding().IsAddingToLibrary(); }, 20000));
    QTest::qWait(100);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(Parts()->ProjectTabs()->GetFileList(editing));
    EXPECT_EQ(*Parts()->ProjectTabs()->GetFileList(editing), onTimeline);
    // Every tile that could join the edited timeline is marked, the one just added too.
    for (int i = 0; i < Grid()->GetItemCount(); ++i)
        EXPECT_TRUE(Grid()->GetItem(i)->IsMarked()) << Grid()->GetLibraryItemAt(i)->m_strPath.toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// With the library and the timeline in step, every add builds the editing item from the library
// once the indexing is over, and a tile moved in the library moves its clip. The first add of an
// empty workspace is ready to edit at once; while a later new tile previews, the editing item
// only takes the files: they show when the user activates it.
TEST_F(LibraryAdd, InSynchronisedModeTheTimelineFollowsTheLibrary)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_EQ(View().Options().Get().SyncMedialibraryAndTimeline, 1) << "the two are in step by default";
    const QStringList takes = Takes(2);
    CProjectTabs* tabs = Parts()->ProjectTabs();
    CLibraryPreview* preview = Parts()->LibraryPreview();
    ASSERT_TRUE(tabs && preview);
    const auto clipsOf = [](const QVL_TimeLine& timeline) {
        QStringList clips;
        if (!timeline.groups.empty() && !timeline.groups[0].tracks.empty())
            for (const QVL_TimeLineClip& clip : timeline.groups[0].tracks[0].clips)
                clips << clip.src;
        return clips;
    };
    const auto editingClips = [&] {
        std::vector<QVL_TimeLine> stored;
        if (FAILED(ReadTimelineListText(tabs->GetStoredText(tabs->GetEditingItem()), stored)) || stored.empty())
            return QStringList();
        return clipsOf(stored.front());
    };
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
    for (int i = 0; i < 2; ++i) {
        openAnswer = takes[i];
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return editingClips() == takes.mid(0, i + 1); }, 20000))
            << editingClips().join(u'|').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return add->isEnabled(); }, 5000)) << "the wait's lock ends with it";
        const MediaLibraryItem* tile = Grid()->GetLibraryItemAt(i);
        ASSERT_TRUE(tile);
        if (i == 0) {
            // Nothing was being edited: the file is, at once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return Parts()->Opening().IsFileLoaded() && !Parts()->Opening().IsOpening(); }, 20000));
            EXPECT_EQ(tabs->GetCurrentItem(), tabs->GetEditingItem());
            EXPECT_FALSE(preview->IsPreviewing());
            opened.clear();
            continue;
        }
        // The tab that took the file comes up with it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Parts()->Opening().IsFileLoaded() && !Parts()->Opening().IsOpening(); }, 20000));
        EXPECT_EQ(tabs->GetCurrentItem(), tabs->GetEditingItem());
        EXPECT_EQ(clipsOf(tabs->GetSliderTimeline()), takes.mid(0, 2));
        // Its tile selected, the new file previews on the Player tab.
        Grid()->SelectItemsById({tile->m_nId});
        View().SendMessage(RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL")), CMediaLibraryCtrlThumbnails::NotifySelection, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview->IsPreviewing() && preview->GetPreviewedItemId() == tile->m_nId; }, 20000))
            << "the new tile previews";
        EXPECT_EQ(tabs->GetCurrentItem(), tabs->GetPlayerItem()) << "on the Player tab";
        opened.clear();
    }
    // Moved while the preview runs: the editing item follows, the preview stays.
    View().Library().MoveLibraryItem(Grid()->GetLibraryItemAt(1)->m_nId, Grid()->GetLibraryItemAt(0)->m_nId, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editingClips() == QStringList {takes[1], takes[0]}; }, 20000))
        << editingClips().join(u'|').toStdString();
    EXPECT_TRUE(preview->IsPreviewing());
    QTest::qWait(100);
    EXPECT_TRUE(opened.isEmpty()) << "nothing opened over the preview";

    // The editing item's tab, clicked: the timeline of both files in the library's order.
    ASSERT_TRUE(ClickEditingTab(*tabs));
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000));
    EXPECT_TRUE(opened.takeFirst().at(0).toBool());
    EXPECT_FALSE(preview->IsPreviewing());
    EXPECT_EQ(clipsOf(tabs->GetSliderTimeline()), (QStringList {takes[1], takes[0]}));
    // Not previewing, a move changes the live timeline itself.
    View().Library().MoveLibraryItem(Grid()->GetLibraryItemAt(1)->m_nId, Grid()->GetLibraryItemAt(0)->m_nId, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipsOf(tabs->GetSliderTimeline()) == takes; }, 20000))
        << clipsOf(tabs->GetSliderTimeline()).join(u'|').toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// Files that cannot be read, added while a file is open and marked: each is named with its
// reason, a good file beside it still arrives, and the file being edited keeps its timeline,
// its markers and its tab; a running library preview goes on. Whatever the add's way in (the
// add button, a drop, a second start handing files over), nothing is opened to tell the reason.
TEST_F(LibraryAdd, AnUnreadableFileIsToldAndTheOpenFileAndThePreviewStay)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const FreeLibrary free;
    const QStringList takes = Takes(3);
    const QString noise = WriteNoise(QStringLiteral("noise.mp4"));
    const QString cutOff = WriteCutOff(takes[0], QStringLiteral("cut-off.mp4"));
    const QString damaged = QStringLiteral("The file is not a media file the program knows, or it is damaged.");
    ASSERT_TRUE(OpenThroughMenu(takes[0]));
    MarkFragmentCut(5, 15);
    const std::vector<int64_t> marked = MarkerTimes();
    ASSERT_GE(marked.size(), 2u);
    CProjectTabs* tabs = Parts()->ProjectTabs();
    CLibraryPreview* preview = Parts()->LibraryPreview();
    ASSERT_TRUE(tabs && preview);
    const int editingTab = tabs->GetCurrentItem();
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    const auto told = [&] { return QTest::qWaitFor([&] { return !boxes.isEmpty() && !View().Library().LibraryAdding().IsAddingToLibrary(); }, 20000); };
    const auto clickAdd = [&] {
        openAnswer = noise;
        QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    };

    struct Way {
        const char* name;
        std::function<void()> add;
        QString bad;
    };
    for (const Way& way : {Way {"the add button", clickAdd, noise}, Way {"a second start", [&] { Frame().QueueFiles({cutOff}); }, cutOff}}) {
        boxes.clear();
        const int tiles = Grid()->GetItemCount();
        way.add();
        ASSERT_TRUE(told()) << way.name;
        ASSERT_EQ(boxes.size(), 1) << way.name << ": " << boxes.join(u'|').toStdString();
        EXPECT_EQ(boxes[0].toStdString(),
                  (QStringLiteral("Source File is not supported or damaged:\n") + way.bad + QStringLiteral("\n\n") + damaged).toStdString())
            << way.name;
        QTest::qWait(100);
        EXPECT_EQ(Grid()->GetItemCount(), tiles) << way.name;
        EXPECT_TRUE(opened.isEmpty()) << way.name << ": nothing opened or closed";
        EXPECT_TRUE(Parts()->Opening().IsFileLoaded()) << way.name;
        EXPECT_EQ(View().OpenedFile().GetInputFileName(), takes[0]) << way.name;
        EXPECT_EQ(MarkerTimes(), marked) << way.name;
        EXPECT_EQ(tabs->GetCurrentItem(), editingTab) << way.name;
        EXPECT_FALSE(preview->IsPreviewing()) << way.name << ": the selection stayed, so no preview began";
    }

    // Dropped over the library with a good file: the good one previews, the bad one is named.
    boxes.clear();
    ASSERT_TRUE(DropOnView({QUrl::fromLocalFile(takes[1]), QUrl::fromLocalFile(noise)}, View().Layout().GetLibraryPaneRect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return TilePaths().contains(takes[1]); }, 20000)) << TilePaths().join(u'|').toStdString();
    ASSERT_TRUE(told());
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    EXPECT_EQ(boxes[0].toStdString(),
              (QStringLiteral("Source File is not supported or damaged:\n") + noise + QStringLiteral("\n\n") + damaged).toStdString());
    const MediaLibraryItem* good = FindLibraryItemByName(View().Library().GetLibraryItems(), takes[1]);
    ASSERT_TRUE(good);
    const int32_t goodId = good->m_nId;
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->IsPreviewing() && preview->GetPreviewedItemId() == goodId; }, 20000));

    // While the preview plays, a bad file alone: the preview goes on with its file.
    boxes.clear();
    clickAdd();
    ASSERT_TRUE(told());
    EXPECT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    QTest::qWait(100);
    EXPECT_TRUE(preview->IsPreviewing());
    EXPECT_EQ(preview->GetPreviewedItemId(), goodId);
    EXPECT_EQ(tabs->GetCurrentItem(), tabs->GetPlayerItem());
    EXPECT_TRUE(opened.isEmpty());

    // The editing tab, clicked: the same file with the markers the user placed.
    ASSERT_TRUE(ClickEditingTab(*tabs));
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000));
    EXPECT_TRUE(opened.takeFirst().at(0).toBool());
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), takes[0]);
    const std::vector<int64_t> back = MarkerTimes();
    ASSERT_EQ(back.size(), marked.size());
    EXPECT_TRUE(std::equal(marked.begin(), marked.end() - 1, back.begin())) << "the end marker follows the reopened timeline";
}

// A drop made while an add analyses its file is kept and added after it, never lost.
TEST_F(LibraryAdd, ADropDuringAnAddFollowsIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QStringList takes = Takes(2);
    bool dropped = false;
    // The drop lands while the add waits for its worker: the dialog's answer comes first.
    SetFileDialogHook([&](const FileDialogRequest&, QStringList& chosen) {
        chosen = QStringList {takes[0]};
        QTimer::singleShot(0, [&] {
            dropped = View().Library().LibraryAdding().IsAddingToLibrary();
            Frame().QueueFiles({takes[1]});
        });
        return SHELL_IDOK;
    });
    QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    // The drop's add too has ended: its tile comes before its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() == 2 && !View().Library().LibraryAdding().IsAddingToLibrary(); }, 20000))
        << TilePaths().join(u'|').toStdString();
    EXPECT_TRUE(dropped) << "the drop came while the add ran";
    EXPECT_EQ(TilePaths(), takes);
}

// Drops made during an add wait in their order; one that starts no add of its own (nothing in
// it joins) does not leave the drops behind it waiting for an add that never comes.
TEST_F(LibraryAdd, ADropThatAddsNothingLetsTheQueuedDropsBehindItFollow)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QStringList takes = Takes(2);
    const QString notes = out.filePath(QStringLiteral("notes.txt"));
    QFile(notes).open(QIODevice::WriteOnly);
    int queuedWhileAdding = 0;
    SetFileDialogHook([&](const FileDialogRequest&, QStringList& chosen) {
        chosen = QStringList {takes[0]};
        // Each drop's notice is taken before the next drop comes, both while the add runs.
        QTimer::singleShot(0, [&] {
            queuedWhileAdding += View().Library().LibraryAdding().IsAddingToLibrary() ? 1 : 0;
            Frame().QueueFiles({notes});
            QTimer::singleShot(0, [&] {
                queuedWhileAdding += View().Library().LibraryAdding().IsAddingToLibrary() ? 1 : 0;
                Frame().QueueFiles({takes[1]});
            });
        });
        return SHELL_IDOK;
    });
    QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
    ASSERT_TRUE(QTest::qWaitFor([&] { return add->isEnabled(); }, 5000));
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() == 2 && !View().Library().LibraryAdding().IsAddingToLibrary(); }, 20000))
        << TilePaths().join(u'|').toStdString();
    EXPECT_EQ(queuedWhileAdding, 2) << "both drops came while the add ran";
    EXPECT_EQ(TilePaths(), takes);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

}  // namespace
