// The library's commands as the user gives them on the tiles: Delete with the question
// answered by its buttons, Copy to Clipboard and Browse File from the tiles' menu.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "core/XMLLangTable.h"
#include "MainWindowFixture.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/shell/ShellOpen.h"
#include "workspace/DialogMediaLibraryDeleteFiles.h"
#include "workspace/MarkerCommands.h"
#include "workspace/ProjectTabs.h"
#include "workspace/WorkspaceCommands.h"

namespace {

constexpr int64_t kS = 10000000;

class LibraryCommands : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetShellOpenHook([this](const QUrl& url) {
            shown << url.toLocalFile();
            return true;
        });
        View().Options().UpdateSettings([&](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
        View().Options().UpdateSettings([&](ViewSettings& o) { o.ConfirmDeleteFileFromTimeline = 1; });
        // File > Close empties the library that earlier tests filled.
        if (Grid() && Grid()->GetItemCount() > 0) {
            ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
            ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->GetItemCount() == 0; }, 5000));
        }
    }
    void TearDown() override
    {
        SetShellOpenHook({});
        SetPopupMenuRunner({});
        MainWindowTest::TearDown();
        View().Options().UpdateSettings([&](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 1; });
    }
    static int Position(const QString& path)
    {
        for (int i = 0; i < Grid()->GetWorkingCount(); ++i)
            if (Grid()->GetLibraryItem(i)->m_strPath == path)
                return i;
        return -1;
    }
    static QPoint RowPoint(int position)
    {
        const QRect r = Grid()->GetItem(position)->GetRects().front();
        return QPoint(r.center().x(), r.top() + 10) - QPoint(0, Grid()->verticalScrollBar()->value());
    }
    static void ClickRow(int position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, RowPoint(position));
    }
    // The tiles' menu opened on a selected row, the item of command picked.
    static bool PickFromTileMenu(int position, UINT command)
    {
        bool offered = false;
        SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
            for (QAction* a : menu->actions())
                offered = offered || (GetActionCommandId(a) == command && a->isEnabled());
            return offered ? command : 0;
        });
        const QPoint at = RowPoint(position);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, Grid()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(Grid()->viewport(), &click);
        // The grid posts its request; the menu opens when the view takes it.
        const bool opened = QTest::qWaitFor([&] { return offered; }, 10000);
        QCoreApplication::processEvents();
        SetPopupMenuRunner({});
        return opened;
    }

    QStringList shown;
};

TEST_F(LibraryCommands, DeleteWithYesToAllTakesTheTileItsClipsAndTheirHistory)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_srt.mkv");
    QTemporaryDir dir;
    const QString mp4 = dir.filePath("mp4_h264_2aac.mp4");
    const QString mkv = dir.filePath("mkv_h264_aac_srt.mkv");
    ASSERT_TRUE(QFile::copy(FixturePath("mp4_h264_2aac.mp4"), mp4));
    ASSERT_TRUE(QFile::copy(FixturePath("mkv_h264_aac_srt.mkv"), mkv));
    ASSERT_TRUE(OpenThroughMenu(mp4));
    ASSERT_TRUE(OpenThroughMenu(mkv));
    ASSERT_EQ(Grid()->GetItemCount(), 2);

    // A third timeline of both files, mkv between two pieces of mp4; the mkv piece under the
    // cursor leaves it, which its history records.
    CProjectTabs* tabs = Parts()->ProjectTabs();
    QVL_TimeLine t;
    t.groups.resize(1);
    t.groups[0].tracks.resize(1);
    QVL_TimeLineClip a;
    a.src = mp4;
    a.stop = kS;
    QVL_TimeLineClip b = a;
    b.src = mkv;
    QVL_TimeLineClip c = a;
    c.start = kS;
    c.stop = 2 * kS;
    t.groups[0].tracks[0].clips = {a, b, c};
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    const int three = tabs->AddTimelineItem(t, QStringLiteral("three"));
    ASSERT_GT(three, 0);
    ASSERT_TRUE(opened.wait(20000));
    View().ControlSet().Slider()->SetCursorTime(3 * kS / 2);
    opened.clear();
    View().SendMessage(WM_COMMAND, ID_REMOVE_FILE_FROM_TIMELINE, 0);
    ASSERT_TRUE(opened.wait(20000));
    ASSERT_EQ(Parts()->Markers()->GetUndoStack(three).GetCount(), 1);

    // The mp4 tile, the Delete key, the question answered with its Yes to All button.
    ClickRow(Position(mp4));
    QStringList asked;
    SetModalDialogHook([&](CDialog* d) {
        auto* q = qobject_cast<CDialogMediaLibraryDeleteFiles*>(d);
        if (!q) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return int(IDOK);
        }
        asked << q->m_stFile.GetText();
        Shot("s9-libcmd-delete-question", q);
        QWidget* all = q->GetDlgItem(IDC_DELETE_FILES_YES_TO_ALL);
        QTest::mouseClick(all, Qt::LeftButton, {}, all->rect().center());
        return 0;
    });
    Grid()->setFocus();
    QTest::keyClick(Grid()->viewport(), Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Position(mp4) < 0; }, 5000)) << "the tile is still there";
    EXPECT_EQ(asked, QStringList {QStringLiteral("mp4_h264_2aac.mp4")}) << "one question for the one file";
    EXPECT_EQ(Grid()->GetItemCount(), 1);
    EXPECT_FALSE(FindLibraryItemByName(View().Library().GetLibraryItems(), mp4));
    EXPECT_EQ(Parts()->Markers()->GetUndoStack(three).GetCount(), 0) << "the history that put the file on the timeline";
    // No timeline names the file any more, and no item counts it among its files.
    for (const auto& [item, ids] : tabs->GetFileLists()) {
        EXPECT_FALSE(tabs->GetStoredText(item).contains(QStringLiteral("mp4_h264_2aac.mp4"))) << item;
        for (int32_t id : ids)
            EXPECT_TRUE(FindLibraryItemById(View().Library().GetLibraryItems(), id)) << item << " " << id;
    }
    // The live timeline and the first tab held only the deleted file: they stay, empty, the
    // live one shown without a file; the mkv's tab plays it still.
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(tabs->GetEditingItems().size(), 3u);
    EXPECT_EQ(tabs->GetCurrentItem(), three);
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
    const int own = tabs->FindFileItem(mkv);
    ASSERT_GT(own, 0);
    ASSERT_TRUE(ClickTab(own));
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded() && Settled(); }, 20000));
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), mkv);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// Delete Current Video and Delete All Videos on a timeline of one file empty it; Edit > Undo,
// which names the step, brings the file back into the workspace, and Redo empties it again.
TEST_F(LibraryCommands, UndoAfterTheTimelineWasEmptiedBringsItsFileBack)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    QTemporaryDir dir;
    const QString mp4 = dir.filePath("mp4_h264_2aac.mp4");
    ASSERT_TRUE(QFile::copy(FixturePath("mp4_h264_2aac.mp4"), mp4));
    for (UINT command : {ID_REMOVE_FILE_FROM_TIMELINE, ID_REMOVE_ALL_FILES_FROM_TIMELINE}) {
        SCOPED_TRACE(command == ID_REMOVE_FILE_FROM_TIMELINE ? "Delete Current Video" : "Delete All Videos");
        ASSERT_TRUE(OpenThroughMenu(mp4));
        const int64_t length = Parts()->Opening().Duration();
        View().ControlSet().Slider()->SetCursorTime(2 * kS);
        View().SendMessage(WM_COMMAND, command, 0);
        ASSERT_FALSE(Parts()->Opening().IsFileLoaded()) << "the timeline held only that file";
        QAction* undo = FindMenuCommand(Frame().GetMenu(), ID_EDIT_UNDO);
        ASSERT_TRUE(undo);
        EXPECT_TRUE(undo->text().contains(QStringLiteral("Delete Current Video"))) << undo->text().toStdString();

        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_EDIT_UNDO));
        ASSERT_TRUE(opened.count() > 0 || opened.wait(20000)) << "Undo did not bring the file back";
        EXPECT_TRUE(opened.takeFirst().at(0).toBool());
        EXPECT_TRUE(Parts()->Opening().IsFileLoaded());
        EXPECT_EQ(Parts()->Opening().InputFile().isEmpty(), false);
        EXPECT_EQ(Parts()->Opening().Duration(), length);

        ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_EDIT_REDO));
        EXPECT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 20000)) << "Redo left the file";
        ASSERT_TRUE(WaitSettled());
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

TEST_F(LibraryCommands, CopyAndBrowseTakeTheSelectedTilesInGridOrder)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_srt.mkv");
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("a b"));
    // A name with a double quote and a colon is a plain file name here, kept as it is.
    const QString first = dir.filePath("a b/odd \"name\": one.mp4");
    const QString second = dir.filePath("mkv_h264_aac_srt.mkv");
    ASSERT_TRUE(QFile::copy(FixturePath("mp4_h264_2aac.mp4"), first));
    ASSERT_TRUE(QFile::copy(FixturePath("mkv_h264_aac_srt.mkv"), second));
    ASSERT_TRUE(OpenThroughMenu(first));
    ASSERT_TRUE(OpenThroughMenu(second));
    ASSERT_EQ(Grid()->GetItemCount(), 2);
    ClickRow(1);
    ClickRow(0, Qt::ControlModifier);
    const QStringList inGridOrder = {Grid()->GetLibraryItem(0)->m_strPath, Grid()->GetLibraryItem(1)->m_strPath};

    QApplication::clipboard()->clear();
    ASSERT_TRUE(PickFromTileMenu(0, ID_LIBRARY_COPY_TO_CLIPBOARD));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QApplication::clipboard()->text().isEmpty(); }, 10000));
    EXPECT_EQ(QApplication::clipboard()->text(), inGridOrder.join(QStringLiteral("\r\n")));

    ASSERT_TRUE(PickFromTileMenu(0, ID_LIBRARY_BROWSE_FILE));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 10000));
    // Without the desktop's file-manager service the file's folder opens.
    EXPECT_EQ(shown, (QStringList {QFileInfo(inGridOrder[0]).absolutePath(), QFileInfo(inGridOrder[1]).absolutePath()}));

    // Nothing selected: Delete and Browse are grayed in the menu.
    Grid()->ClearSelection(true);
    std::vector<std::pair<UINT, bool>> states;
    SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                states.emplace_back(GetActionCommandId(a), a->isEnabled());
        return 0;
    });
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), Grid()->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Grid()->viewport(), &key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !states.empty(); }, 10000));
    for (const auto& [id, enabled] : states) {
        if (id == ID_LIBRARY_DELETE || id == ID_LIBRARY_BROWSE_FILE) {
            EXPECT_FALSE(enabled) << id;
        }
    }
    EXPECT_NE(std::find(states.begin(), states.end(), std::make_pair(UINT(ID_LIBRARY_DELETE), false)), states.end());
}

// Fault: the tile menu's copy item read "Copy To Clipboard\tCtrl + C": the language file writes
// the shortcut after the two characters "\t", which no menu shows as text.
TEST_F(LibraryCommands, TheTileMenuShowsNoShortcutTheLanguageFileWritesAsText)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("lang.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<XMLLang id="0" language="Test" version="1.0">
<Text id="spl_copy_to_clipboard" text="Copy To Clipboard\tCtrl + C"/>
</XMLLang>
)");
    file.close();
    auto table = std::make_shared<CXMLLangTable>();
    ASSERT_TRUE(table->Load(file.fileName()));
    const std::shared_ptr<const CXMLLangTable> before = CurrentLanguage().Get();
    CurrentLanguage().Set(table);
    QStringList captions;
    SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                captions << a->text();
        return 0;
    });
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), Grid()->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Grid()->viewport(), &key);
    const bool shown = QTest::qWaitFor([&] { return !captions.isEmpty(); }, 10000);
    CurrentLanguage().Set(before);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(captions.contains(QStringLiteral("Copy To Clipboard"))) << captions.join(u'|').toStdString();
    for (const QString& caption : captions)
        EXPECT_FALSE(caption.contains(QLatin1Char('\\'))) << caption.toStdString();
}

}  // namespace
