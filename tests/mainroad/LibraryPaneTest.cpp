// The media library pane as the user meets it: the opened files as rows whose film strips fill
// in, the search field, the two view buttons, clicks, and Tools > Index MPEG Files from a
// Playlist indexing the files in the background with the panel along the bottom.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "dialogs/DialogProgress.h"
#include "dialogs/SaveRun.h"
#include "controls/SkinSearchCtrl.h"
#include "core/ComponentFactory.h"
#include "media/MediaTypeChecker.h"
#include "app/FrameCommands.h"
#include "media/IndexFiles.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Menu.h"
#include "app/ViewControls.h"
#include "workspace/WorkspaceCommands.h"
#include "workspace/ProjectTabs.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"

namespace {

class LibraryPane : public MainWindowTest {
protected:
    static void Click(int control)
    {
        QWidget* w = View().ControlSet().Get(control);
        ASSERT_TRUE(w && w->isVisible()) << control;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        // The button posts its command.
        QCoreApplication::processEvents();
    }
    static QPoint RowPoint(int position)
    {
        const QRect r = Grid()->GetItem(position)->GetRects().front();
        return QPoint(r.center().x(), r.top() + 10) - QPoint(0, Grid()->verticalScrollBar()->value());
    }
    // A strip frame is drawn: the middle of the first frame is no longer the strip's colour.
    static bool StripFilled(int position)
    {
        const QRect r = Grid()->GetItem(position)->GetRects().front();
        const QImage image = Grid()->viewport()->grab().toImage();
        const QPoint p(r.left() + 55, r.bottom() - 40 - Grid()->verticalScrollBar()->value());
        return (image.pixel(p) & 0xFFFFFF) != 0x151A1Bu;
    }
    // Two copies of a program stream to open (program, take) and the view's search field.
    CSkinSearchCtrl* TwoTakesAndTheSearchField()
    {
        program = takes.filePath("mpeg2_program.mpg");
        take = takes.filePath("second_take.mpg");
        EXPECT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), program));
        EXPECT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), take));
        return qobject_cast<CSkinSearchCtrl*>(View().ControlSet().Get(IDC_SEARCH_FIELD));
    }
    QTemporaryDir takes;
    QString program, take;
};

// The main window's least width is the library pane as wide as it stands, 700 pixels beside it,
// the map when it shows and the frame's borders: narrowing the pane by its edge lets the window
// become narrower by as much (the tool rows keep a least width of their own below that).
TEST_F(LibraryPane, TheLeastWidthFollowsTheLibraryPanesEdge)
{
    const auto least = [] {
        const QMargins m = Frame().contentsMargins();
        const int map = View().Layout().IsMapVisible() ? View().Layout().GetMapPanelWidth() : 0;
        return m.left() + m.right() + View().Layout().GetLibraryPaneRect().width() + 700 + map;
    };
    const auto dragEdge = [](int by) {
        const QRect pane = View().Layout().GetLibraryPaneRect();
        const QPoint edge(pane.right() + 1, pane.center().y());
        QTest::mousePress(&View(), Qt::LeftButton, {}, edge);
        QTest::mouseMove(&View(), edge + QPoint(by / 2, 0));
        QTest::mouseMove(&View(), edge + QPoint(by, 0));
        QTest::mouseRelease(&View(), Qt::LeftButton, {}, edge + QPoint(by, 0));
    };
    Frame().resize(1700, Frame().height());
    ASSERT_TRUE(QTest::qWaitFor([] { return View().width() > 1600; }, 2000));
    // A wide pane: the window may not become narrower than it and the video's 700 pixels.
    const int wide = View().Layout().GetLibraryPaneRect().width() + 300;
    dragEdge(300);
    ASSERT_EQ(View().Layout().GetLibraryPaneRect().width(), wide);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame().minimumWidth() == least(); }, 2000))
        << Frame().minimumWidth() << " for " << least();
    const int before = Frame().minimumWidth();
    dragEdge(-100);
    ASSERT_EQ(View().Layout().GetLibraryPaneRect().width(), wide - 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame().minimumWidth() == before - 100; }, 2000))
        << Frame().minimumWidth() << " for " << least();
    EXPECT_EQ(Frame().minimumWidth(), least());
}

TEST_F(LibraryPane, OpenedFilesFilterSelectReorderAndIndex)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    QTemporaryDir dir;
    // Copies, so the index files written beside them are this test's own; two takes of one
    // kind, as the library holds files of one kind.
    const QString program = dir.filePath("mpeg2_program.mpg");
    const QString stream = dir.filePath("second_take.mpg");
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), program));
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), stream));
    ASSERT_TRUE(Grid());
    EXPECT_EQ(Grid()->GetItemCount(), 0);
    Shot("library-empty-hint", &Frame());
    ASSERT_TRUE(OpenThroughMenu(program));
    ASSERT_TRUE(OpenThroughMenu(stream));
    ASSERT_TRUE(Grid());
    ASSERT_EQ(Grid()->GetItemCount(), 2);

    // Thumbnail view: rows of 108 pixels whose strips fill in.
    Click(IDC_LIBRARY_EXTENDED_VIEW);
    EXPECT_EQ(Grid()->GetMode(), 0);
    EXPECT_EQ(Grid()->GetItem(1)->GetRects().front().top(), 108);
    EXPECT_TRUE(QTest::qWaitFor([] { return StripFilled(0) && StripFilled(1); }, 60000));
    Shot("library-thumbnails", &Frame());
    Grid()->SetLargeUI(true);
    Shot("library-thumbnails-large", Grid());
    Grid()->SetLargeUI(false);
    Click(IDC_LIBRARY_SIMPLE_VIEW);
    EXPECT_EQ(Grid()->GetItem(1)->GetRects().front().top(), 28);
    Shot("library-list", Grid());
    Grid()->SetLargeUI(true);
    Shot("library-list-large", Grid());
    Grid()->SetLargeUI(false);

    // "prog" in the search field leaves one row.
    auto* search = qobject_cast<CSkinSearchCtrl*>(View().ControlSet().Get(IDC_SEARCH_FIELD));
    ASSERT_TRUE(search);
    QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("prog"));
    EXPECT_EQ(Grid()->GetWorkingCount(), 1);
    EXPECT_EQ(Grid()->GetLibraryItem(0)->m_strPath, program);
    Shot("library-filter", &Frame());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(Grid()->GetWorkingCount(), 2);

    // Click and Ctrl-click select; a dropped row changes the library's order.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, RowPoint(0));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(1));
    std::vector<int> selected;
    Grid()->GetSelectedItems(selected);
    EXPECT_EQ(selected, (std::vector<int>{0, 1}));
    const int32_t firstId = Grid()->GetLibraryItem(0)->m_nId;
    ASSERT_TRUE(Grid()->DropPayload(MakeMediaLibElement({firstId}), RowPoint(1)));
    EXPECT_EQ(View().Library().GetLibraryItems().back()->m_nId, firstId);
    EXPECT_EQ(Grid()->GetLibraryItem(1)->m_nId, firstId);
    ASSERT_TRUE(Grid()->DropPayload(MakeMediaLibElement({firstId}), RowPoint(0)));
    EXPECT_EQ(View().Library().GetLibraryItems().front()->m_nId, firstId);

    // Tools > Index MPEG Files from a Playlist: both files get index files in the background.
    Click(IDC_LIBRARY_EXTENDED_VIEW);
    // The item is offered once the first file's analysis, made in the background, says MPEG.
    ASSERT_TRUE(QTest::qWaitFor([] { return ChooseFromMenu(5, ID_INDEX_LIBRARY_MPEG2); }, 60000));
    // The menu's command is posted; the panel shows once it lands.
    EXPECT_TRUE(QTest::qWaitFor([] { return Grid()->ProgressPanel()->isVisible(); }, 5000));
    Shot("library-indexing", Grid());
    EXPECT_TRUE(QTest::qWaitFor([] { return Grid()->IsIndexationFinished(); }, 60000));
    // The finished message ends the wait and takes the panel away.
    EXPECT_TRUE(QTest::qWaitFor([] { return !View().Library().IndexingWaiter().IsRunning(); }, 5000));
    EXPECT_FALSE(Grid()->ProgressPanel()->isVisible());
    for (MediaLibraryItem* record : View().Library().GetLibraryItems()) {
        const QString index = record->GetIndexFile();
        EXPECT_FALSE(index.isEmpty()) << qPrintable(record->m_strPath);
        EXPECT_TRUE(QFile::exists(index)) << qPrintable(index);
        EXPECT_TRUE(IsIndexFileOfMedia(record->m_strPath, index, 0)) << qPrintable(index);
    }
    // The editing tab behind the Player tab the row clicks showed: back on it, its clip, the
    // file opened last, plays with its new index.
    ASSERT_NE(Tabs().GetCurrentItem(), Tabs().GetEditingItem());
    ASSERT_TRUE(ClickTab(Tabs().GetEditingItem()));
    const auto liveClip = [] {
        const QVL_TimeLine live = Parts()->ProjectTabs()->GetSliderTimeline();
        return live.groups.empty() || live.groups[0].tracks.empty() || live.groups[0].tracks[0].clips.empty()
                   ? QVL_TimeLineClip()
                   : live.groups[0].tracks[0].clips[0];
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !liveClip().index.isEmpty(); }, 10000));
    EXPECT_EQ(liveClip().src, View().Library().GetLibraryItems().back()->m_strPath);
    EXPECT_EQ(liveClip().index, View().Library().GetLibraryItems().back()->GetIndexFile());
    Grid()->SetFilter(QString());
}

// A file opened while the previous one's analysis still runs: the editing drops the first
// analysis, yet the first row gets its streams all the same, so both strips fill in and the
// MPEG indexing is offered for the library.
TEST_F(LibraryPane, AFileOpenedWhileThePreviousIsStillAnalysedLeavesBothRowsWhole)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    QTemporaryDir dir;
    const QString first = dir.filePath("first.mpg");
    const QString second = dir.filePath("second.mpg");
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), first));
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), second));
    const auto analyse = [](const QString& path, const std::atomic<bool>& cancel) -> std::shared_ptr<CMediaTypeChecker> {
        if (cancel)
            return nullptr;
        HRESULT hr = E_FAIL;
        auto analysis = std::make_shared<CMediaTypeChecker>(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile),
                                                            QString(), 0, 1);
        analysis->ReleaseGraph();
        return FAILED(hr) ? nullptr : analysis;
    };
    // The editing's analysis is held back until both files are open, as on a loaded machine.
    auto hold = std::make_shared<std::atomic<bool>>(true);
    Parts()->StreamChoice()->SetAnalyser([hold, analyse](const QString& path, const std::atomic<bool>& cancel) {
        while (*hold && !cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return analyse(path, cancel);
    });
    const bool opened = OpenThroughMenu(first) && OpenThroughMenu(second);
    *hold = false;
    ASSERT_TRUE(opened) << qPrintable(boxes.join(u'|'));
    ASSERT_EQ(Grid()->GetItemCount(), 2);
    Click(IDC_LIBRARY_EXTENDED_VIEW);
    EXPECT_TRUE(QTest::qWaitFor([] { return StripFilled(0) && StripFilled(1); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([] { return ChooseFromMenu(5, ID_INDEX_LIBRARY_MPEG2); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([] { return Grid()->ProgressPanel()->isVisible(); }, 5000));
    const auto indexed = [] {
        for (MediaLibraryItem* record : View().Library().GetLibraryItems())
            if (!IsIndexFileOfMedia(record->m_strPath, record->GetIndexFile(), 0))
                return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(indexed, 30000)) << qPrintable(boxes.join(u'|'));
    EXPECT_TRUE(QTest::qWaitFor([] { return !View().Library().IndexingWaiter().IsRunning(); }, 5000));
    Parts()->StreamChoice()->SetAnalyser(analyse);
}

// The grid's context menu as the user opens it on a row: its items and their states follow the
// selection, and Copy to Clipboard puts the row's path on the clipboard. The search field is
// only enabled while the library has files.
TEST_F(LibraryPane, ContextMenuOnARowAndTheSearchFieldFollowTheLibrary)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    QTemporaryDir dir;
    const QString program = dir.filePath("mpeg2_program.mpg");
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), program));
    ASSERT_TRUE(Grid());
    QWidget* search = View().ControlSet().Get(IDC_SEARCH_FIELD);
    ASSERT_TRUE(search);
    // File > Close empties the library, and the search field and the File menu's project items
    // go gray with it.
    const auto fileItemsEnabled = [] {
        for (const UINT id : {ID_SAVE_PROJECT, ID_SAVE_PROJECT_AS, ID_FILE_CLOSE_MEDIA})
            if (QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kFileMenu), id); !item || !item->isEnabled())
                return false;
        return true;
    };
    const auto fileItemsDisabled = [] {
        for (const UINT id : {ID_SAVE_PROJECT, ID_SAVE_PROJECT_AS, ID_FILE_CLOSE_MEDIA})
            if (QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kFileMenu), id); !item || item->isEnabled())
                return false;
        return true;
    };
    ASSERT_TRUE(OpenThroughMenu(program));
    ASSERT_TRUE(QTest::qWaitFor([search] { return search->isEnabled(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(fileItemsEnabled, 10000));
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->GetItemCount() == 0; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([search] { return !search->isEnabled(); }, 10000)) << "a search in an empty library";
    EXPECT_TRUE(QTest::qWaitFor(fileItemsDisabled, 10000)) << "Save Project, Save Project As and Close of nothing";
    ASSERT_TRUE(OpenThroughMenu(program));
    ASSERT_EQ(Grid()->GetItemCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([search] { return search->isEnabled(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(fileItemsEnabled, 10000));

    struct Offered {
        QString text;
        UINT id;
        bool enabled;
    };
    std::vector<Offered> offered;
    QPoint shownAt;
    UINT pick = 0;
    SetPopupMenuRunner([&](QMenu* menu, QPoint at) -> UINT {
        offered.clear();
        shownAt = at;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                offered.push_back({a->text(), GetActionCommandId(a), a->isEnabled()});
        if (pick && !qEnvironmentVariableIsEmpty("VANTOREL_SCREENSHOT_DIR")) {
            menu->popup(at);
            Shot("library-context-menu", menu);
            menu->hide();
        }
        return pick;
    });
    // A right click on a point, or the menu key (no point) with the selection as it is.
    const auto openMenuAt = [&](std::optional<QPoint> at) {
        offered.clear();
        const QPoint p = at.value_or(QPoint(5, 5));
        if (at)
            QTest::mouseClick(Grid()->viewport(), Qt::RightButton, {}, p);
        QContextMenuEvent click(at ? QContextMenuEvent::Mouse : QContextMenuEvent::Keyboard, p, Grid()->viewport()->mapToGlobal(p));
        QApplication::sendEvent(Grid()->viewport(), &click);
        // The grid posts its request; the menu opens when the view takes it.
        return QTest::qWaitFor([&] { return !offered.empty(); }, 10000);
    };
    const auto state = [&](UINT id) {
        for (const Offered& o : offered)
            if (o.id == id)
                return o.enabled ? 1 : 0;
        return -1;
    };

    // Nothing selected: the file commands are grayed.
    Grid()->ClearSelection(true);
    ASSERT_TRUE(openMenuAt(std::nullopt));
    EXPECT_EQ(state(ID_LIBRARY_OPEN_MEDIA_FILE), 1);
    EXPECT_EQ(state(ID_LIBRARY_BROWSE_FILE), 0);
    EXPECT_EQ(state(ID_LIBRARY_COPY_TO_CLIPBOARD), 0);
    EXPECT_EQ(state(ID_LIBRARY_INDEX_MPEG), 0);
    EXPECT_EQ(state(ID_LIBRARY_SELECT_ALL), 1);
    EXPECT_EQ(state(ID_LIBRARY_CLOSE), 1);
    Shot("library-context-menu-none", &Frame());

    // On the row: it is selected, and Copy to Clipboard copies its path.
    QApplication::clipboard()->clear();
    pick = ID_LIBRARY_COPY_TO_CLIPBOARD;
    ASSERT_TRUE(openMenuAt(RowPoint(0)));
    EXPECT_EQ(state(ID_LIBRARY_BROWSE_FILE), 1);
    EXPECT_EQ(state(ID_LIBRARY_COPY_TO_CLIPBOARD), 1);
    EXPECT_EQ(state(ID_LIBRARY_INDEX_MPEG), 1) << "an MPEG-2 file with MPEG indexing on";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == program; }, 10000))
        << qPrintable(QApplication::clipboard()->text());
    SetPopupMenuRunner({});
}

// Tools > Index MPEG Files in a Folder with the picker answered: the engine writes an index for
// each MPEG file of the folder and its sub-folders, with the progress window; asked again, the
// folder has nothing left and the user is told so.
TEST_F(LibraryPane, IndexingAFolderWritesIndexFilesAndASecondRunFindsNothingNew)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    VANTOREL_REQUIRE_FIXTURE("ts_mpeg2_mp2.ts");
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    const QString program = dir.filePath("mpeg2_program.mpg");
    const QString stream = dir.filePath("sub/ts_mpeg2_mp2.ts");
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), program));
    ASSERT_TRUE(QFile::copy(FixturePath("ts_mpeg2_mp2.ts"), stream));
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    QStringList pickerTitles, pickerStarts;
    SetFolderPickerHook([&](const CBrowseFolderParams& params) {
        pickerTitles << params.m_strTitle;
        pickerStarts << params.m_strInitialFolder;
        return dir.path();
    });
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_TRUE(ChooseFromMenu(5, ID_INDEX_MPEG_FOLDER));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000));
    EXPECT_EQ(finished.first().at(0).toInt(), 0) << "the run ended done";
    EXPECT_EQ(pickerTitles, QStringList{QStringLiteral("Choose folder containing media")});
    for (const QString& media : {program, stream}) {
        const QString index = media + QStringLiteral(".mlmix");
        EXPECT_TRUE(QFile::exists(index)) << qPrintable(index);
        EXPECT_TRUE(IsIndexFileOfMedia(media, index, 0)) << qPrintable(index);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("notes.txt.mlmix")));
    // The progress window went through the files as indexing, one after the other.
    const CDialogProgress& progress = Parts()->Saving().PrepareSaveRun().Progress();
    EXPECT_EQ(progress.GetOperation(), 9);
    EXPECT_EQ(progress.GetInputIndex(), 1) << "the window stayed at the first file";
    // The end is told.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 10000)) << "no word at the end of the run";
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("Indexing process has been finished\nTotal processing time: ")))
        << qPrintable(boxes.join(u'|'));
    boxes.clear();

    // Again: nothing new, the information box and no run.
    finished.clear();
    ASSERT_TRUE(ChooseFromMenu(5, ID_INDEX_MPEG_FOLDER));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 5000));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("No new files for indexing found!")});
    QTest::qWait(100);
    EXPECT_TRUE(finished.isEmpty());
    // The chosen folder is remembered: the picker starts in its parent next time.
    ASSERT_EQ(pickerStarts.size(), 2);
    EXPECT_EQ(QDir::cleanPath(pickerStarts[1]), QDir::cleanPath(QFileInfo(dir.path()).path()));
    SetFolderPickerHook({});
}

// CANCEL in the indexing panel while two long files are indexed: the run ends at once, the
// short file indexed before stays indexed, and a stopped file leaves neither an index nor a
// part of one beside it.
TEST_F(LibraryPane, CancelMidwayKeepsWhatWasIndexedAndLeavesNothingHalfWritten)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    QTemporaryDir dir;
    // MPEG-2 program streams: ten seconds, and that stream two hundred times over twice (long
    // enough to be stopped midway).
    const QString shortOne = dir.filePath("a_short.mpg");
    const QString longOne = dir.filePath("b_long.mpg");
    const QString longTwo = dir.filePath("c_long.mpg");
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), shortOne));
    {
        QFile source(FixturePath("mpeg2_program.mpg"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QFile joined(longOne);
        ASSERT_TRUE(joined.open(QIODevice::WriteOnly));
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(joined.write(bytes), bytes.size());
    }
    ASSERT_TRUE(QFile::copy(longOne, longTwo));
    for (const QString& path : {shortOne, longOne, longTwo})
        ASSERT_TRUE(OpenThroughMenu(path)) << qPrintable(path) << qPrintable(boxes.join(u'|'));
    ASSERT_EQ(Grid()->GetItemCount(), 3);
    const auto rowOf = [](const QString& path) {
        for (int i = 0; i < Grid()->GetItemCount(); ++i)
            if (Grid()->GetLibraryItem(i)->m_strPath == path)
                return i;
        return -1;
    };
    const auto recordOf = [](const QString& path) -> MediaLibraryItem* {
        for (MediaLibraryItem* record : View().Library().GetLibraryItems())
            if (record->m_strPath == path)
                return record;
        return nullptr;
    };
    ASSERT_TRUE(recordOf(shortOne) && recordOf(longOne) && recordOf(longTwo));

    // Two at a time: the short file and the first long one, then the second long one.
    // The item is enabled once the last add has settled.
    ASSERT_TRUE(QTest::qWaitFor([] { return ChooseFromMenu(5, ID_INDEX_LIBRARY_MPEG2); }, 20000))
        << qPrintable(boxes.join(u'|'));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !recordOf(shortOne)->GetIndexFile().isEmpty() && Grid()->GetItem(rowOf(longOne))->IsIndexing() &&
                   Grid()->GetItem(rowOf(longTwo))->IsIndexing();
        },
        30000));
    Shot("s10-library-indexing-cancel", Grid());
    CMediaLibraryIndexationProgressPanel* panel = Grid()->ProgressPanel();
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->CancelRect().center());
    // Told once the short file's analysis with its index is in (it may still run at the click).
    EXPECT_TRUE(QTest::qWaitFor([] { return Grid()->IsIndexationFinished(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !View().Library().IndexingWaiter().IsRunning(); }, 5000));
    EXPECT_FALSE(panel->isVisible());
    // A file whose run ended just before the click keeps a whole index; a stopped one has none.
    QStringList expected = {"a_short.mpg", "b_long.mpg", "c_long.mpg"};
    for (const QString& path : {shortOne, longOne, longTwo}) {
        EXPECT_FALSE(Grid()->GetItem(rowOf(path))->IsIndexing()) << qPrintable(path);
        const QString index = recordOf(path)->GetIndexFile();
        if (index.isEmpty())
            continue;
        EXPECT_TRUE(IsIndexFileOfMedia(path, index, 0)) << qPrintable(index);
        if (QFileInfo(index).path() == QFileInfo(path).path())
            expected << QFileInfo(index).fileName();
    }
    EXPECT_FALSE(recordOf(shortOne)->GetIndexFile().isEmpty()) << "the index written before the click was lost";
    // The stopped run's engine ends on its own thread: whatever it had open goes with it.
    expected.sort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name) == expected; }, 20000));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

}  // namespace

namespace {

// A file whose indexing ended has its record's analysis made again with the new index, for
// every record, not only the one in the editor: durations and positions come from the index.
TEST_F(LibraryPane, AFinishedIndexingMakesTheRecordsAnalysisAgainWithTheIndex)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    QTemporaryDir dir;
    // Names of their own: an index another test left in the shared index folder is not found.
    const QString first = dir.filePath("reanalysed_first.mpg");
    const QString second = dir.filePath("reanalysed_second.mpg");
    for (const QString& copy : {first, second})
        ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), copy));
    // Each file's open is let finish its analysis: the first file's makes Tools offer the indexing.
    for (const QString& path : {first, second}) {
        QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
        ASSERT_TRUE(OpenThroughMenu(path));
        ASSERT_TRUE(!analysed.isEmpty() || analysed.wait(20000));
    }
    ASSERT_EQ(Grid()->GetItemCount(), 2);
    for (const MediaLibraryItem* record : View().Library().GetLibraryItems())
        ASSERT_TRUE(record->m_MediaInfo.Result().m_strIndexFile.isEmpty()) << qPrintable(record->m_strPath);
    ASSERT_TRUE(QTest::qWaitFor([] { return ChooseFromMenu(5, ID_INDEX_LIBRARY_MPEG2); }, 20000))
        << qPrintable(boxes.join(u'|'));
    // The end is told only once every record carries its index's analysis: a project open or a
    // library sync waiting for it reads the durations at once.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const auto records = View().Library().GetLibraryItems();
            return Grid()->IsIndexationFinished() &&
                   std::all_of(records.begin(), records.end(), [](const MediaLibraryItem* r) { return !r->GetIndexFile().isEmpty(); });
        },
        60000));
    for (const MediaLibraryItem* record : View().Library().GetLibraryItems()) {
        EXPECT_EQ(record->m_MediaInfo.Result().m_strIndexFile, record->GetIndexFile()) << qPrintable(record->m_strPath);
        EXPECT_GT(record->m_MediaInfo.GetDuration(), 0) << qPrintable(record->m_strPath);
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return !View().Library().IndexingWaiter().IsRunning(); }, 10000));
}

}  // namespace

// A search typed while the library had files is gone once File > Close empties it: a file added
// after shows its row, whatever its name, and the field shows its hint again.
TEST_F(LibraryPane, ASearchEndsWithTheLibraryAndHidesNoFileAddedAfter)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    CSkinSearchCtrl* search = TwoTakesAndTheSearchField();
    ASSERT_TRUE(search);
    ASSERT_TRUE(OpenThroughMenu(program));
    ASSERT_TRUE(QTest::qWaitFor([search] { return search->isEnabled(); }, 10000));
    QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("prog"));
    ASSERT_EQ(Grid()->GetWorkingCount(), 1);

    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->GetItemCount() == 0; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([search] { return !search->isEnabled(); }, 10000));
    EXPECT_TRUE(search->GetHint().isVisible()) << "the field still shows a search";
    EXPECT_TRUE(search->GetEdit().GetWindowText().isEmpty());

    ASSERT_TRUE(OpenThroughMenu(take));
    ASSERT_EQ(Grid()->GetItemCount(), 1);
    EXPECT_EQ(Grid()->GetWorkingCount(), 1) << "the added file's row is hidden by the old search";
    EXPECT_TRUE(search->GetHint().isVisible());
}

// The search field as the main window shows it: its Clear button stands where the user sees it
// at the field's right end once a title is typed; clicking there empties the field, which keeps
// the focus, and the library shows every row again.
TEST_F(LibraryPane, TheSearchFieldsClearButtonEmptiesItAndBringsBackEveryRow)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    CSkinSearchCtrl* search = TwoTakesAndTheSearchField();
    ASSERT_TRUE(search);
    ASSERT_TRUE(OpenThroughMenu(program));
    ASSERT_TRUE(OpenThroughMenu(take));
    ASSERT_EQ(Grid()->GetItemCount(), 2);
    ASSERT_TRUE(QTest::qWaitFor([search] { return search->isEnabled() && search->isVisible(); }, 10000));
    QTest::mouseClick(search, Qt::LeftButton, {}, QPoint(search->width() / 3, search->height() / 2));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("prog"));
    ASSERT_EQ(Grid()->GetWorkingCount(), 1);

    // Whatever stands under the field's right end takes the click, as on the screen.
    const QPoint end(search->width() - 8, search->height() / 2);
    QWidget* under = search->childAt(end);
    ASSERT_TRUE(under) << "nothing to click at the field's right end";
    EXPECT_EQ(under, &search->GetClearButton());
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(search, end));
    EXPECT_TRUE(search->GetEdit().GetWindowText().isEmpty());
    EXPECT_EQ(Grid()->GetWorkingCount(), 2) << "the cleared search still hides a row";
    EXPECT_EQ(QApplication::focusWidget(), &search->GetEdit());
    EXPECT_TRUE(search->GetSearchButton().isVisible());
}

namespace {

// Tools > Index MPEG Files from a Playlist where a file's index can be written neither beside it
// nor in the Index folder: the user is told so, then asked for the index's name in a Save As
// dialog on the UI thread, whichever thread started the file's run.
class LibraryIndexName : public LibraryPane {
protected:
    void SetUp() override
    {
        LibraryPane::SetUp();
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& answer) {
            if (request.open)
                return SHELL_IDCANCEL;
            asked.push_back(request);
            askedOnUiThread.push_back(QThread::currentThread() == qApp->thread());
            if (names.isEmpty())
                return SHELL_IDCANCEL;
            answer = QStringList {names.takeFirst()};
            return SHELL_IDOK;
        });
    }
    // A copy of the fixture in dir whose index's usual places are taken by folders; the index
    // folder's path is what the user is told.
    QString Blocked(const QString& name, QString* indexFolderPath)
    {
        const QString media = Media(name);
        EXPECT_TRUE(QDir().mkpath(media + QStringLiteral(".mlmix")));
        *indexFolderPath = MakeIndexFilePath(media, true, false, INDEX_KIND_MPEG2);
        EXPECT_FALSE(indexFolderPath->isEmpty());
        EXPECT_TRUE(QDir().mkpath(*indexFolderPath));
        return media;
    }
    QString Media(const QString& name)
    {
        const QString media = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), media));
        return media;
    }
    static MediaLibraryItem* RecordOf(const QString& path)
    {
        for (MediaLibraryItem* record : View().Library().GetLibraryItems())
            if (record->m_strPath == path)
                return record;
        return nullptr;
    }
    // The command is posted: the batch has begun once the blocked file's name was asked.
    bool IndexThroughMenu()
    {
        return QTest::qWaitFor([] { return ChooseFromMenu(5, ID_INDEX_LIBRARY_MPEG2); }, 60000) &&
               QTest::qWaitFor([this] { return !asked.empty(); }, 60000) &&
               QTest::qWaitFor([] { return Grid()->IsIndexationFinished(); }, 60000) &&
               QTest::qWaitFor([] { return !View().Library().IndexingWaiter().IsRunning(); }, 10000);
    }

    QTemporaryDir dir, elsewhere;
    std::vector<FileDialogRequest> asked;
    std::vector<bool> askedOnUiThread;
    QStringList names;
};

TEST_F(LibraryIndexName, TheNameChosenInTheSaveDialogGetsTheIndex)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    // Two files take the two slots from the menu's command; the third, blocked, starts when one
    // of them ends, on the queue's worker.
    QString failed;
    const QStringList files = {Media(QStringLiteral("a.mpg")), Media(QStringLiteral("b.mpg")),
                               Blocked(QStringLiteral("c.mpg"), &failed)};
    for (const QString& file : files)
        ASSERT_TRUE(OpenThroughMenu(file));
    const QString chosen = elsewhere.filePath(QStringLiteral("c-index.mlmix"));
    names = {chosen};
    boxes.clear();
    ASSERT_TRUE(IndexThroughMenu());
    EXPECT_EQ(boxes.count(CannotCreateFileMessage(failed)), 1) << qPrintable(boxes.join(u'|'));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(askedOnUiThread.front());
    EXPECT_EQ(asked.front().filter, QStringLiteral("MPEG2 Index files (*.mlmix)|*.mlmix||"));
    EXPECT_EQ(asked.front().initialPath, files[2] + QStringLiteral(".mlmix"));
    ASSERT_TRUE(RecordOf(files[2]));
    EXPECT_EQ(RecordOf(files[2])->GetIndexFile(), chosen);
    EXPECT_TRUE(IsIndexFileOfMedia(files[2], chosen, 0));
    for (const QString& file : {files[0], files[1]})
        EXPECT_EQ(RecordOf(file)->GetIndexFile(), file + QStringLiteral(".mlmix"));
}

TEST_F(LibraryIndexName, CancellingTheDialogLeavesTheFileWithoutAnIndexAndEndsTheBatch)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    QString failed;
    const QString media = Blocked(QStringLiteral("c.mpg"), &failed);
    ASSERT_TRUE(OpenThroughMenu(media));
    boxes.clear();
    ASSERT_TRUE(IndexThroughMenu());
    EXPECT_EQ(boxes.count(CannotCreateFileMessage(failed)), 1) << qPrintable(boxes.join(u'|'));
    EXPECT_EQ(asked.size(), 1u);
    ASSERT_TRUE(RecordOf(media));
    EXPECT_TRUE(RecordOf(media)->GetIndexFile().isEmpty());
    EXPECT_FALSE(Grid()->ProgressPanel()->isVisible());
}

} // namespace
