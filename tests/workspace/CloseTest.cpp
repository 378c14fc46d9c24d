// The close query with unsaved documents and a running engine, the tray and its Exit, the
// view's timers.
#include "ViewFixture.h"

#include <QSystemTrayIcon>
#include <QTimer>


#include "controls/MessageBoxes.h"
#include "medialib/MediaLibIndexingQueue.h"
#include "workspace/WorkspaceTray.h"

#include <algorithm>
#include <atomic>

namespace {

// Answers the message boxes in turn and keeps their texts.
struct Answers {
    explicit Answers(std::vector<int> a) : answers(std::move(a)) {}
    std::vector<int> answers;
    std::vector<QString> questions;
    size_t next = 0;

    void Install()
    {
        SetModalDialogHook([this](CDialog* dialog) {
            if (auto* box = dynamic_cast<CDlgSmallWnd*>(dialog))
                questions.push_back(box->m_strMessageText.trimmed());
            return next < answers.size() ? answers[next++] : IDCANCEL;
        });
    }
};

const QString kProject = QStringLiteral("Do you want to save changes you made to current project?");
const QString kBatch = QStringLiteral("Do you want to save changes you made to current XTL Batch List?");
const QString kJoin = QStringLiteral("Do you want to save changes you made to current Join List?");

// The documents and the run of the close path, set by each test. Not yet the real road's:
// its changed project, lists and held run are still to be made for real here.
struct CloseParts final : CNoWorkspaceParts {
    std::vector<UINT_PTR> ticks;
    std::vector<std::string> calls;
    std::vector<int32_t> appliedIndexIds;  // the ids of the last ApplyFinishedIndexFiles
    bool projectModified = false, batchModified = false, joinModified = false;
    int projectChangesDropped = 0;
    int listChangesDropped = 0;
    bool hasBatch = false, hasJoin = false;
    bool engineRunning = false, engineStops = true;
    bool holdStop = false;
    std::function<void(bool)> heldStop;

    void OnTimerTick(UINT_PTR id) override { ticks.push_back(id); }
    bool IsProjectModified() override { return projectModified; }
    std::function<void()> ProjectChangesDrop() override
    {
        return [this] { ++projectChangesDropped; };
    }
    void DropBatchListChanges() override { ++listChangesDropped; }
    void DropJoinListChanges() override { ++listChangesDropped; }
    bool SaveProject() override
    {
        calls.push_back("SaveProject");
        return true;
    }
    bool HasBatchManager() override { return hasBatch; }
    bool IsBatchListModified() override { return batchModified; }
    void SaveBatchList() override { calls.push_back("SaveBatchList"); }
    bool HasJoinManager() override { return hasJoin; }
    bool IsJoinListModified() override { return joinModified; }
    void SaveJoinList() override { calls.push_back("SaveJoinList"); }
    bool IsEngineRunning() override { return engineRunning; }
    void StopEngine() override { calls.push_back("StopEngine"); }
    void ApplyFinishedIndexFiles(const std::vector<int32_t>& ids) override
    {
        calls.push_back("ApplyFinishedIndexFiles");
        appliedIndexIds = ids;
    }
    // The run's end answers at once unless a test holds it back to give it later.
    void WhenEngineStopped(int, std::function<void(bool)> then) override
    {
        calls.push_back("WhenEngineStopped");
        if (holdStop)
            heldStop = std::move(then);
        else
            then(engineStops);
    }
    void RemovePartialOutput() override { calls.push_back("RemovePartialOutput"); }
    void AddBatchLogLine(const QString& text, int kind) override
    {
        calls.push_back("Log " + text.toStdString() + " " + std::to_string(kind));
    }
    QString GetProgressSummary() override { return QStringLiteral("Saving 42%"); }
};

class ViewClose : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        view->SetParts(&parts);
        view->Closing().SetShellPrepareToClose([this] {
            parts.calls.push_back("ShellClose");
            return TRUE;
        });
    }
    void TearDown() override
    {
        if (view)
            view->SetParts(editing);
        ViewTest::TearDown();
    }
    CloseParts parts;
};

}  // namespace

TEST_F(ViewClose, CloseQueryAsksEachUnsavedDocumentAndCancelKeepsTheProgramOpen)
{
    struct Row {
        const char* what;
        std::vector<int> answers;
        bool closes;
        std::vector<QString> asked;
        std::vector<std::string> calls;
    };
    const std::vector<Row> rows = {
        {"all saved", {IDYES, IDYES, IDYES}, true, {kProject, kBatch, kJoin},
         {"SaveProject", "SaveBatchList", "SaveJoinList", "ShellClose"}},
        {"none saved", {IDNO, IDNO, IDNO}, true, {kProject, kBatch, kJoin}, {"ShellClose"}},
        {"cancel at the project", {IDCANCEL}, false, {kProject}, {}},
        {"cancel at the batch list", {IDYES, IDCANCEL}, false, {kProject, kBatch}, {"SaveProject"}},
        {"cancel at the join list", {IDNO, IDYES, IDCANCEL}, false, {kProject, kBatch, kJoin}, {"SaveBatchList"}},
    };
    for (const Row& r : rows) {
        parts = CloseParts();
        parts.projectModified = parts.batchModified = parts.joinModified = true;
        parts.hasBatch = parts.hasJoin = true;
        Answers answers(r.answers);
        answers.Install();
        EXPECT_EQ(view->PrepareToClose(), r.closes ? TRUE : FALSE) << r.what;
        EXPECT_EQ(answers.questions, r.asked) << r.what;
        EXPECT_EQ(parts.calls, r.calls) << r.what;
    }
}

// Faults: a Don't Save dropped the project's changes and backups at once, although a later
// Cancel kept the program open with the changes; and with backups off nothing was asked.
TEST_F(ViewClose, ADontSaveDropsTheChangesOnlyWhenTheCloseGoesThroughWithOrWithoutBackups)
{
    struct Row {
        const char* what;
        bool backups;
        std::vector<int> answers;
        bool closes;
        size_t asked;
        int projectDrops, listDrops;
    };
    const std::vector<Row> rows = {
        {"cancel at the join list", true, {IDNO, IDNO, IDCANCEL}, false, 3, 0, 0},
        {"cancel at the batch list", true, {IDNO, IDCANCEL}, false, 2, 0, 0},
        {"all don't save", true, {IDNO, IDNO, IDNO}, true, 3, 1, 2},
        {"backups off, cancel", false, {IDNO, IDCANCEL}, false, 2, 0, 0},
        {"backups off, all don't save", false, {IDNO, IDNO, IDNO}, true, 3, 1, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        view->Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = r.backups ? 1 : 0; });
        parts = CloseParts();
        parts.projectModified = parts.batchModified = parts.joinModified = true;
        parts.hasBatch = parts.hasJoin = true;
        Answers answers(r.answers);
        answers.Install();
        EXPECT_EQ(view->PrepareToClose(), r.closes ? TRUE : FALSE);
        EXPECT_EQ(answers.questions.size(), r.asked);
        EXPECT_EQ(parts.projectChangesDropped, r.projectDrops);
        EXPECT_EQ(parts.listChangesDropped, r.listDrops);
    }
    view->Options().UpdateSettings([](ViewSettings& o) { o.AutoBackupProjects1 = 1; });
}

TEST_F(ViewClose, CloseWithARunningEngineStopsItWaitsAndRemovesTheUnfinishedOutput)
{
    parts.projectModified = true;
    parts.engineRunning = true;
    Answers answers({IDNO});
    answers.Install();
    EXPECT_TRUE(view->PrepareToClose());
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"StopEngine", "WhenEngineStopped", "RemovePartialOutput",
                                                     "ShellClose"}));
    // A run that does not end within the bound leaves its output alone and the close goes on.
    parts.calls.clear();
    parts.engineStops = false;
    answers = Answers({IDNO});
    answers.Install();
    EXPECT_TRUE(view->PrepareToClose());
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"StopEngine", "WhenEngineStopped",
                                                     "ShellClose"}));
}

// The close waits for the stopped run on its notice, not on the UI thread: the window's
// close comes only with the run's end, a second request meanwhile asks nothing again, and an
// end that does not come in time leaves the output alone.
TEST_F(ViewClose, CloseDuringARunGoesOnWhenTheRunEnds)
{
    for (const bool stopped : {true, false}) {
        parts = CloseParts();
        parts.projectModified = true;
        parts.engineRunning = true;
        parts.holdStop = true;
        Answers answers({IDNO});
        answers.Install();
        int closes = 0;
        view->CloseWhenReady([&closes] { ++closes; });
        view->CloseWhenReady([&closes] { ++closes; });
        EXPECT_EQ(answers.questions.size(), 1u) << stopped;
        EXPECT_EQ(closes, 0) << stopped;
        EXPECT_EQ(parts.calls, (std::vector<std::string>{"StopEngine", "WhenEngineStopped"})) << stopped;
        ASSERT_TRUE(parts.heldStop);
        std::exchange(parts.heldStop, {})(stopped);
        EXPECT_EQ(closes, 1) << stopped;
        std::vector<std::string> expected = {"StopEngine", "WhenEngineStopped", "RemovePartialOutput",
                                             "ShellClose"};
        if (!stopped)
            expected.erase(expected.begin() + 2);
        EXPECT_EQ(parts.calls, expected) << stopped;
    }
}

TEST_F(ViewClose, TrayExitRunsTheCloseQuestionsStoresSettingsAndExitsWithZero)
{
    parts.projectModified = true;
    parts.hasBatch = true;
    parts.engineRunning = true;
    Answers answers({IDYES, IDYES});  // exit: Yes; project: Save
    answers.Install();
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EXIT_PROGRAM, 0), 0);
    ASSERT_EQ(answers.questions.size(), 2u);
    EXPECT_EQ(answers.questions[0], QStringLiteral("Exit confirmation.\nAre you sure?"));
    EXPECT_EQ(answers.questions[1], kProject);
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"Log Pressed exit button 4", "SaveProject", "StopEngine",
                                                     "WhenEngineStopped", "RemovePartialOutput",
                                                     "ShellClose"}));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(ViewClose, TrayExitAnsweredNoOrCancelledKeepsTheProgram)
{
    parts.projectModified = true;
    for (const std::vector<int>& a : {std::vector<int>{IDNO}, std::vector<int>{IDYES, IDCANCEL}}) {
        parts.calls.clear();
        Answers answers(a);
        answers.Install();
        view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EXIT_PROGRAM, 0), 0);
        EXPECT_TRUE(exitCodes.empty());
        EXPECT_TRUE(parts.calls.empty());
    }
}

namespace {

// Indexing runs that never end on their own; they count their aborts.
struct EndlessIndexing final : IIndexingRun {
    std::atomic<int>* aborted;
    explicit EndlessIndexing(std::atomic<int>* a) : aborted(a) {}
    HRESULT Start(const QString&, bool, QString& indexPath, ITrimmerObjControlCB* cb, const IndexNameAsker&) override
    {
        indexPath = QStringLiteral("/nonexistent/partial.mlmix");
        cb->OnStart();
        return S_OK;
    }
    bool GetProgress(int32_t* percent) override
    {
        *percent = 10;
        return true;
    }
    void Abort() override { ++*aborted; }
};

}  // namespace

// Closing while the library indexes cancels the jobs and goes on at once: the UI thread never
// waits for the library, no busy box, and the cancelled wait applies no index files. Nothing
// polls for the end of indexing: the wait ends on the grid's notice.
TEST_F(ViewClose, CloseDuringLibraryIndexingCancelsItAndGoesOnAtOnce)
{
    std::atomic<int> aborted{0};
    CMediaLibraryCtrlThumbnails* grid = view->Library().GetLibraryGrid();
    ASSERT_TRUE(grid);
    grid->SetIndexingRuns([&aborted] { return std::make_unique<EndlessIndexing>(&aborted); });
    for (int i = 0; i < 3; ++i) {
        auto* record = new MediaLibraryItem;
        record->m_strPath = QStringLiteral("/media/clip%1.mpg").arg(i);
        record->m_nId = i;
        record->m_llFileSize = 1000;
        view->Library().GetLibraryItems().push_back(record);
    }
    view->Library().RebuildLibraryGrid();
    ASSERT_EQ(grid->GetItemCount(), 3);
    ASSERT_TRUE(view->Library().IndexMediaLibraryItems({0, 1, 2}, 3));
    EXPECT_TRUE(view->Library().IsLibraryIndexingWaiterRunning());
    // A second request joins the running wait.
    EXPECT_FALSE(view->Library().IndexMediaLibraryItems({1}, 3));
    QTest::qWait(120);
    EXPECT_TRUE(view->Library().IsLibraryIndexingWaiterRunning()) << "the wait ended while jobs run";
    Answers answers({IDOK});
    answers.Install();
    int closes = 0;
    // The indexing never ends by itself, so a close that waited for it would not have come yet.
    view->CloseWhenReady([&closes] { ++closes; });
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(view->Library().IsLibraryIndexingWaiterRunning());
    EXPECT_TRUE(grid->IsIndexationFinished());
    EXPECT_EQ(aborted.load(), 2) << "the two running jobs";
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.questions.empty());
    EXPECT_EQ(std::count(parts.calls.begin(), parts.calls.end(), "ApplyFinishedIndexFiles"), 0);
}

// The wait of a kind-3 request ends on the grid's notice and hands the records' ids on; a
// request that queues nothing starts no wait.
TEST_F(ViewClose, LibraryWaitEndsOnTheGridsNoticeAndKindThreeNeedsQueuedFiles)
{
    CMediaLibraryCtrlThumbnails* grid = view->Library().GetLibraryGrid();
    ASSERT_TRUE(grid);
    std::atomic<int> aborted{0};
    grid->SetIndexingRuns([&aborted] { return std::make_unique<EndlessIndexing>(&aborted); });
    for (int i = 0; i < 2; ++i) {
        auto* record = new MediaLibraryItem;
        record->m_strPath = QStringLiteral("/media/clip%1.mpg").arg(i);
        record->m_nId = 10 + i;
        view->Library().GetLibraryItems().push_back(record);
    }
    view->Library().RebuildLibraryGrid();
    EXPECT_FALSE(view->Library().IndexMediaLibraryItems({}, 3));
    EXPECT_FALSE(view->Library().IndexMediaLibraryItems({7}, 3)) << "an index outside the grid queues nothing";
    EXPECT_FALSE(view->Library().IsLibraryIndexingWaiterRunning());
    ASSERT_TRUE(view->Library().IndexMediaLibraryItems({0, 1}, 3));
    QTest::qWait(120);
    EXPECT_TRUE(view->Library().IsLibraryIndexingWaiterRunning());
    EXPECT_TRUE(parts.appliedIndexIds.empty());
    // The panel's CANCEL ends every job; the grid's notice ends the wait.
    grid->CancelIndexing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Library().IsLibraryIndexingWaiterRunning(); }, 10000));
    EXPECT_EQ(parts.appliedIndexIds, (std::vector<int32_t>{10, 11}));
    EXPECT_FALSE(grid->ProgressPanel()->isVisible());
}

TEST_F(ViewClose, TrayHidesAndRestoresTheWindowAndItsMenuSendsCommands)
{
    std::vector<bool> shown;
    view->SetShowMainWindow([&shown](bool show) { shown.push_back(show); });
    // Without an icon the tray request does nothing.
    view->SendMessage(WM_VIEW_MINIMIZE_TO_TRAY);
    EXPECT_FALSE(view->Tray().IsInTray());
    view->Tray().CreateTrayIcon();
    view->SendMessage(WM_VIEW_MINIMIZE_TO_TRAY);
    EXPECT_TRUE(view->Tray().IsInTray());
    EXPECT_EQ(view->Tray().GetTrayIcon()->toolTip(), QStringLiteral("Lumett Ruruz Ovidezuv"));
    // Timer 2 keeps the tip on the progress text while in the tray.
    view->SendMessage(WM_TIMER, TIMER_ENGINE_PROGRESS);
    EXPECT_EQ(view->Tray().GetTrayIcon()->toolTip(), QStringLiteral("Saving 42%"));
    std::vector<QString> items;
    SetPopupMenuRunner([&items](QMenu* m, QPoint) {
        for (QAction* a : m->actions())
            items.push_back(a->text());
        return ID_SHOW_PROGRAM;
    });
    static const UINT notify = RegisterWindowMessage(QStringLiteral("WM_TRAYICON_NOTIFY"));
    view->SendMessage(notify, 0, WM_RBUTTONDOWN);
    QCoreApplication::processEvents();
    EXPECT_EQ(items, (std::vector<QString>{QStringLiteral("Show Program"), QStringLiteral("Show Progress"),
                                           QStringLiteral("Exit Program")}));
    EXPECT_FALSE(view->Tray().IsInTray());
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));
}

TEST_F(ViewClose, TimerTicksGoToTheirParts)
{
    for (UINT_PTR id : {TIMER_ENGINE_PROGRESS, TIMER_HIDE_CURSOR, TIMER_PLAYBACK, TIMER_BACKUP, TIMER_LIBRARY_PREVIEW})
        view->SendMessage(WM_TIMER, id);
    EXPECT_EQ(parts.ticks, (std::vector<UINT_PTR>{2, 3, 4, 5, 6}));
}
