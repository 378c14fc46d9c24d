// Long seeded sequences of what users do in the media library pane of the real workspace: files
// added through the pane's menu and button, tiles clicked, Ctrl-clicked and dragged, the search
// field typed into, the view buttons, the context menu's Delete, Select All and Index, and the
// Tools menu's index of the whole library. After every step the pane is checked against a plain
// record of what the user did: the files and their order, the selection, what the grid shows in
// which mode, which tile the preview plays and which files were indexed.
// VANTOREL_SEQUENCE_SEED and VANTOREL_SEQUENCE_STEPS run one seed at length.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "ViewFixture.h"
#include "app/ViewControls.h"
#include "components/editengine/EditEngineRegistration.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinButton.h"
#include "controls/SkinSearchCtrl.h"
#include "medialib/MLCThumbnailsItem.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "workspace/LibraryPreview.h"
#include "workspace/WorkspaceEditing.h"

namespace {

// What the user did, in the user's terms: files by path.
struct LibraryRecord {
    QStringList files;        // the library's order
    std::set<QString> selected;
    QString filter;           // the search field's text
    bool extended = false;    // the thumbnail view; else the list
    QString previewed;        // the file the preview plays; empty while none does
    std::set<QString> indexed;

    bool Shows(const QString& path) const { return QFileInfo(path).completeBaseName().contains(filter, Qt::CaseInsensitive); }
    QStringList Shown() const
    {
        QStringList shown;
        for (const QString& f : files)
            if (Shows(f))
                shown << f;
        return shown;
    }
    // A changed selection reaches the preview: it plays the first selected tile as shown.
    void SelectionNoticed()
    {
        for (const QString& f : Shown())
            if (selected.count(f)) {
                previewed = f;
                return;
            }
    }
    // A right click on a tile outside the selection makes it the selection.
    void RightClicked(const QString& tile)
    {
        if (selected.count(tile))
            return;
        selected = {tile};
        SelectionNoticed();
    }
};

class LibrarySequence : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mpeg2_program.mpg"));
        SetUpMediaGraph();
        RegisterSliderComponent();
        RegisterEditEngineComponent();  // the library's indexing runs on the engine
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return int(IDOK);
        });
        SetFileDialogHook([this](const FileDialogRequest&, QStringList& out) {
            if (answers.isEmpty())
                return SHELL_IDCANCEL;
            out = std::exchange(answers, {});
            return SHELL_IDOK;
        });
        SetPopupMenuRunner([this](QMenu* menu, QPoint) -> UINT {
            QAction* item = FindMenuCommand(menu, std::exchange(menuPick, 0));
            offered = item && item->isEnabled();
            return offered ? GetActionCommandId(item) : 0;
        });
        ShowWorkspaceView(menu, view, [](CVantorelAppView& v) {
            v.Options().SetSettingsStore(nullptr);
            // The library apart from the timeline, so that only the user's steps change it; MPEG
            // files indexable from the pane's menu.
            v.Options().UpdateSettings([](ViewSettings& o) {
                o.SyncMedialibraryAndTimeline = 0;
                o.IndexMPEG = 1;
                o.ShowMediaLibrary = 1;
                o.DisplayExtendedPlaylist1 = 0;
            });
        });
        ASSERT_FALSE(HasFatalFailure());
        editing = view->findChild<CWorkspaceEditing*>();
        ASSERT_TRUE(editing && Grid());
        // Takes of one kind, as the library holds; their names are what the search finds.
        for (const char* name : {"Harbour_1", "harbour_2", "Market_3", "river_4", "market_5"}) {
            pool << dir.filePath(QString::fromLatin1(name) + QStringLiteral(".mpg"));
            ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mpeg2_program.mpg")), pool.back()));
        }
    }
    void TearDown() override
    {
        if (editing)
            editing->Opening().CloseMediaFile();
        view.reset();
        SetPopupMenuRunner({});
        SetFileDialogHook(nullptr);
        SetModalDialogHook(nullptr);
    }

    CMediaLibraryCtrlThumbnails* Grid() const { return view->Library().GetLibraryGrid(); }
    bool Settled() const
    {
        CLibraryPreview* preview = editing->LibraryPreview();
        return !view->Library().LibraryAdding().IsAddingToLibrary() && !view->Library().IndexingWaiter().IsRunning() &&
               Grid()->IsIndexationFinished() && !editing->Opening().IsOpening() && (!preview || !preview->IsPreviewing() || preview->IsBuilt());
    }
    // The grid and the buttons post what they ask for: it is served before the wait.
    bool WaitSettled() const
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return QTest::qWaitFor([this] { return Settled(); }, 30000);
    }

    // ---- The user's gestures ----
    // The point of a shown tile in the viewport, scrolled into sight first.
    QPoint TilePoint(int position) const
    {
        const QRect r = Grid()->GetItem(position)->GetRects().front();
        QScrollBar* bar = Grid()->verticalScrollBar();
        if (r.top() < bar->value() || r.top() + 20 > bar->value() + Grid()->viewport()->height())
            bar->setValue(r.top());
        return QPoint(r.center().x(), r.top() + 10 - bar->value());
    }
    void ClickTile(int position, Qt::KeyboardModifiers modifiers)
    {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, TilePoint(position));
    }
    // The pane's menu with item chosen, after a right click on the tile at position, or from the
    // menu key (-1); false when the item was not offered enabled.
    bool ChooseFromPaneMenu(int position, UINT item)
    {
        const QPoint p = position >= 0 ? TilePoint(position) : QPoint(5, 5);
        if (position >= 0)
            QTest::mouseClick(Grid()->viewport(), Qt::RightButton, {}, p);
        offered = false;
        menuPick = item;
        QContextMenuEvent click(position >= 0 ? QContextMenuEvent::Mouse : QContextMenuEvent::Keyboard, p,
                                Grid()->viewport()->mapToGlobal(p));
        QApplication::sendEvent(Grid()->viewport(), &click);
        return WaitSettled() && offered;
    }
    void TypeSearch(const QString& text)
    {
        auto* search = qobject_cast<CSkinSearchCtrl*>(view->ControlSet().Get(IDC_SEARCH_FIELD));
        ASSERT_TRUE(search && search->isEnabled());
        QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
        QWidget* field = QApplication::focusWidget();
        ASSERT_TRUE(field && search->isAncestorOf(field));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    bool ClickButton(int id)
    {
        QWidget* button = view->ControlSet().Get(id);
        if (!button || !button->isVisible())
            return false;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return true;
    }

    void Note(const std::string& step) { trail << step << "; "; }
    void Check(int step, const LibraryRecord& r);
    void Run(uint32_t seed, int steps);

    QTemporaryDir dir;
    QStringList pool;
    QStringList answers;  // what the next open dialog chooses
    UINT menuPick = 0;    // what the next pop-up menu chooses
    bool offered = false; // the last pick was an enabled item
    QStringList boxes;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<CVantorelAppView> view;
    CWorkspaceEditing* editing = nullptr;
    std::ostringstream trail;
};

QStringList Paths(const CMediaLibraryCtrlThumbnails& grid, bool shown)
{
    QStringList paths;
    const int count = shown ? grid.GetWorkingCount() : grid.GetItemCount();
    for (int i = 0; i < count; ++i)
        if (const MediaLibraryItem* record = shown ? grid.GetLibraryItem(i) : grid.GetLibraryItemAt(i))
            paths << record->m_strPath;
    return paths;
}

void LibrarySequence::Check(int step, const LibraryRecord& r)
{
    SCOPED_TRACE("step " + std::to_string(step) + ": " + trail.str());
    QStringList files;
    for (const MediaLibraryItem* record : view->Library().GetLibraryItems())
        files << record->m_strPath;
    const auto names = [](const QStringList& paths) {
        QStringList names;
        for (const QString& path : paths)
            names << QFileInfo(path).fileName();
        return names.join(QLatin1Char(' ')).toStdString();
    };
    ASSERT_EQ(names(files), names(r.files)) << "the library's files or their order";
    ASSERT_EQ(names(Paths(*Grid(), false)), names(r.files)) << "the grid's rows";
    ASSERT_EQ(names(Paths(*Grid(), true)), names(r.Shown())) << "the rows the search leaves";
    std::vector<int> positions;
    Grid()->GetSelectedItems(positions);
    QStringList selected, expected;
    for (int position : positions)
        selected << Grid()->GetLibraryItem(position)->m_strPath;
    for (const QString& f : r.Shown())
        if (r.selected.count(f))
            expected << f;
    ASSERT_EQ(names(selected), names(expected)) << "the selection";
    // A file the search hides is never among what the commands take as selected.
    for (const MediaLibraryItem* record : view->Library().GetLibraryItems())
        ASSERT_EQ(record->m_bSelected != 0, r.selected.count(record->m_strPath) != 0) << record->m_strPath.toStdString();
    ASSERT_EQ(Grid()->GetMode(), r.extended ? 0 : 1);
    auto* extended = qobject_cast<CSkinCheckButton*>(view->ControlSet().Get(IDC_LIBRARY_EXTENDED_VIEW));
    auto* simple = qobject_cast<CSkinCheckButton*>(view->ControlSet().Get(IDC_LIBRARY_SIMPLE_VIEW));
    ASSERT_TRUE(extended && simple);
    EXPECT_EQ(extended->GetCheck() == BST_CHECKED, r.extended);
    EXPECT_EQ(simple->GetCheck() == BST_CHECKED, !r.extended);
    EXPECT_EQ(view->ControlSet().Get(IDC_SEARCH_FIELD)->isEnabled(), !r.files.isEmpty()) << "nothing to search in an empty library";
    CLibraryPreview* preview = editing->LibraryPreview();
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->IsPreviewing(), !r.previewed.isEmpty());
    if (!r.previewed.isEmpty()) {
        const MediaLibraryItem* played = FindLibraryItemById(view->Library().GetLibraryItems(), preview->GetPreviewedItemId());
        ASSERT_TRUE(played) << "the preview plays a file the library lost";
        ASSERT_EQ(played->m_strPath.toStdString(), r.previewed.toStdString());
    }
    for (const MediaLibraryItem* record : view->Library().GetLibraryItems()) {
        const bool indexed = !record->GetIndexFile().isEmpty() && QFileInfo::exists(record->GetIndexFile());
        ASSERT_EQ(indexed, r.indexed.count(record->m_strPath) != 0) << record->m_strPath.toStdString();
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

void LibrarySequence::Run(uint32_t seed, int steps)
{
    std::mt19937 rng(seed);
    const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    const QStringList searches = {QString(), QStringLiteral("harb"), QStringLiteral("MARKET"), QStringLiteral("_2"),
                                  QStringLiteral("r"), QStringLiteral("zz")};
    LibraryRecord r;
    trail << "seed " << seed << ": ";
    for (int step = 0; step < steps; ++step) {
        const int what = pick(100);
        const QStringList shown = r.Shown();
        const auto name = [](const QString& path) { return QFileInfo(path).fileName().toStdString(); };
        if (what < 16) {
            QStringList fresh;
            for (const QString& f : pool)
                if (!r.files.contains(f))
                    fresh << f;
            if (fresh.isEmpty())
                continue;
            std::shuffle(fresh.begin(), fresh.end(), rng);
            const QStringList chosen = fresh.mid(0, 1 + pick(2));
            answers = chosen;
            QSignalSpy ended(&view->Library().LibraryAdding(), &CLibraryAdding::addEnded);
            // The add button over the pane, or the pane's menu on a tile or from the menu key.
            const int way = pick(3);
            const int on = way == 2 && !shown.isEmpty() ? pick(int(shown.size())) : -1;
            Note("add " + std::to_string(chosen.size()) + (way == 0 ? " by button" : on >= 0 ? " by menu on " + name(shown[on]) : " by menu"));
            if (way == 0 && ClickButton(IDC_ADD_LIBRARY_FILES_BUTTON)) {
                ASSERT_TRUE(WaitSettled());
            } else {
                ASSERT_TRUE(ChooseFromPaneMenu(on, ID_LIBRARY_OPEN_MEDIA_FILE)) << trail.str();
                if (on >= 0)
                    r.RightClicked(shown[on]);
            }
            ASSERT_EQ(ended.count(), 1) << trail.str();
            // The chosen files join in the dialog's order; the first is the selection, if the
            // search shows it.
            r.files << chosen;
            r.selected.clear();
            if (r.Shows(chosen.front()))
                r.selected.insert(chosen.front());
            r.SelectionNoticed();
        } else if (what < 26 && !r.selected.empty()) {
            // The pane's Delete on a selected tile, or the Delete key over the grid.
            const QStringList chosen = [&] {
                QStringList c;
                for (const QString& f : shown)
                    if (r.selected.count(f))
                        c << f;
                return c;
            }();
            const QString on = chosen[pick(int(chosen.size()))];
            Note("delete " + std::to_string(r.selected.size()) + " on " + name(on));
            if (pick(2)) {
                ASSERT_TRUE(ChooseFromPaneMenu(int(shown.indexOf(on)), ID_LIBRARY_DELETE)) << trail.str();
            } else {
                Grid()->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(Grid(), Qt::Key_Delete);
                ASSERT_TRUE(WaitSettled());
            }
            // The preview ends when its own file goes; another file's deletion leaves it playing,
            // its tile the selection.
            const bool previewGone = r.selected.count(r.previewed) != 0;
            for (const QString& f : r.selected) {
                r.files.removeAll(f);
                r.indexed.erase(f);
            }
            r.selected.clear();
            if (previewGone)
                r.previewed.clear();
            else if (!r.previewed.isEmpty())
                r.selected = {r.previewed};
        } else if (what < 40 && !shown.isEmpty()) {
            // A click previews the tile; Ctrl adds it to the selection or takes it out.
            const int position = pick(int(shown.size()));
            const bool ctrl = pick(2);
            Note(std::string(ctrl ? "ctrl-click " : "click ") + name(shown[position]));
            ClickTile(position, ctrl ? Qt::ControlModifier : Qt::NoModifier);
            ASSERT_TRUE(WaitSettled());
            const QString& f = shown[position];
            if (!ctrl)
                r.selected = {f};
            else if (!r.selected.erase(f))
                r.selected.insert(f);
            r.SelectionNoticed();
        } else if (what < 50 && shown.size() > 1) {
            // A tile dragged onto another goes beside it and is the one selected.
            const int from = pick(int(shown.size())), to = pick(int(shown.size()));
            const QString dragged = shown[from], target = shown[to];
            Note("drag " + name(dragged) + " onto " + name(target));
            const int32_t id = Grid()->GetLibraryItem(from)->m_nId;
            ASSERT_TRUE(Grid()->DropPayload(MakeMediaLibElement({id}), TilePoint(to)));
            ASSERT_TRUE(WaitSettled());
            if (from != to) {
                r.files.removeAll(dragged);
                r.files.insert(r.files.indexOf(target) + (from < to ? 1 : 0), dragged);
            }
            r.selected = {dragged};
        } else if (what < 62 && !r.files.isEmpty()) {
            const QString text = searches[pick(int(searches.size()))];
            Note("search '" + text.toStdString() + "'");
            TypeSearch(text);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(WaitSettled());
            r.filter = text;
            for (auto it = r.selected.begin(); it != r.selected.end();)
                it = r.Shows(*it) ? std::next(it) : r.selected.erase(it);
        } else if (what < 72) {
            const bool extended = pick(2);
            Note(extended ? "thumbnails" : "list");
            if (!ClickButton(extended ? IDC_LIBRARY_EXTENDED_VIEW : IDC_LIBRARY_SIMPLE_VIEW))
                continue;
            ASSERT_TRUE(WaitSettled());
            r.extended = extended;
        } else if (what < 80 && !shown.isEmpty()) {
            const int position = pick(int(shown.size()));
            Note("select all on " + name(shown[position]));
            ASSERT_TRUE(ChooseFromPaneMenu(position, ID_LIBRARY_SELECT_ALL)) << trail.str();
            r.RightClicked(shown[position]);
            r.selected = std::set<QString>(shown.begin(), shown.end());
        } else if (what < 90 && !r.selected.empty()) {
            QString on;
            for (const QString& f : shown)
                if (r.selected.count(f))
                    on = f;
            Note("index selected on " + name(on));
            ASSERT_TRUE(ChooseFromPaneMenu(int(shown.indexOf(on)), ID_LIBRARY_INDEX_MPEG)) << trail.str();
            r.indexed.insert(r.selected.begin(), r.selected.end());
        } else if (what < 95 && !r.files.isEmpty()) {
            Note("index all");
            view->SendMessage(WM_COMMAND, ID_INDEX_LIBRARY_MPEG2, 0);
            ASSERT_TRUE(WaitSettled());
            r.indexed.insert(r.files.begin(), r.files.end());
        } else {
            continue;
        }
        Check(step, r);
        if (HasFatalFailure())
            return;
    }
}

// 150 steps a seed. 1 to 3 each found the menu's Select All selecting the rows the search hid
// (Index took them, and they showed selected once the search was cleared); 11 found a click on
// the selected tile that left the preview on another file after a drop had selected it.
TEST_P(LibrarySequence, SeededSequencesKeepThePaneAsTheUserLeftIt)
{
    const uint32_t seed = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_SEED") ? qEnvironmentVariable("VANTOREL_SEQUENCE_SEED").toUInt() : GetParam();
    const int steps = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_STEPS") ? qEnvironmentVariable("VANTOREL_SEQUENCE_STEPS").toInt() : 150;
    Run(seed, steps);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LibrarySequence, ::testing::Values(1u, 2u, 3u, 11u));

}  // namespace
