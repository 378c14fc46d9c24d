// The close query with unsaved documents and a running engine, the tray and its Exit, the
// view's timers.
#include "ViewFixture.h"

#include <QSystemTrayIcon>
#include <QTimer>


#include "RunHarness.h"
#include "batch/JointDialog.h"
#include "dialogs/SeparateInitialPath.h"
#include "batch/TaskListDialog.h"
#include "controls/MessageBoxes.h"
#include "project/XTLParser.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/JoinManagerWindows.h"
#include "workspace/WorkspaceProjects.h"
#include <QDir>
#include <QFileInfo>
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

// The documents and the run of the close path made as the user makes them, on the view's own
// road: a marker on an opened fixture changes the project, the batch manager gets a task, the
// join manager a list it has not saved, and Save Media File As starts a run the fake engine
// holds until the test lets it end. The save dialogs are answered with a file in out named
// by its kind, so what was saved is what is on disk.
class ViewClose : public StoredViewTest {
protected:
    void SetUp() override
    {
        StoredViewTest::SetUp();
        ASSERT_TRUE(out.isValid());
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& chosen) {
            if (request.open)
                return SHELL_IDCANCEL;
            if (request.options && request.options->IsChecked(IDC_SAVEFILE_DONT_START_NOW))
                request.options->Click(IDC_SAVEFILE_DONT_START_NOW);
            const QString name = request.defaultSuffix.isEmpty() ? QStringLiteral("output.mp4")
                                                                 : QStringLiteral("saved.") + request.defaultSuffix;
            saved << name;
            chosen = QStringList {out.filePath(name)};
            return SHELL_IDOK;
        });
    }
    void TearDown() override
    {
        fake.engine->LetRunEnd();
        if (view && editing->Saving().IsEngineRunning())
            (void)QTest::qWaitFor([this] { return !editing->Saving().IsEngineRunning(); }, 20000);
        if (view) {
            if (CJointDialog* join = view->JoinManagerWindows().GetJoinManager()) {
                join->List().DeleteAll();
                join->SetModified(false);
                join->SetJoinListFileName(QString());
                join->DeleteBackupFile();
            }
            if (CTaskListDialog* batch = view->BatchManagerWindow().GetBatchManager()) {
                batch->ClearTaskList();
                batch->SetSaved(true);
            }
        }
        StoredViewTest::TearDown();
    }

    // A begin marker on the opened fixture.
    void ChangedProject()
    {
        if (!editing->Opening().IsFileLoaded()) {
            ASSERT_NO_FATAL_FAILURE(OpenFixture(kSource));
        }
        view->setFocus();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(view.get(), Qt::Key_Right);
        QTest::keyClick(view.get(), Qt::Key_N);
        ASSERT_TRUE(editing->Projects()->IsModified());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !editing->Projects()->IsBackupBusy(); }, 10000));
    }
    // The batch manager opened and a task added to its list.
    void ChangedBatchList()
    {
        view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SHOW_BATCH_MANAGER, 0), 0);
        CTaskListDialog* batch = view->BatchManagerWindow().GetBatchManager();
        ASSERT_TRUE(batch);
        ASSERT_TRUE(QTest::qWaitFor([batch] { return batch->isVisible(); }, 5000));
        QVL_TimeLine task;
        QVL_TimeLineTrack& track = task.groups.emplace_back().tracks.emplace_back();
        task.groups.front().output = out.filePath(QStringLiteral("task.mp4"));
        track.clips.push_back({});
        track.clips.back().src = FixturePath(kSource);
        track.clips.back().stop = kSecond;
        ASSERT_EQ(batch->AddTask(task), 1);
        ASSERT_TRUE(batch->NeedsSaveQuestion());
        batch->hide();
        // The list's backup is written on a delay: the change has settled before the test goes on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !editing->Projects()->IsBackupBusy(); }, 10000));
    }
    // The join manager holds a list of one task that was never saved.
    void ChangedJoinList()
    {
        QVL_TimeLines doc;
        QVL_TimeLineGroup& group = doc.timelines.emplace_back().groups.emplace_back();
        group.output = out.filePath(QStringLiteral("joined.mp4"));
        QVL_TimeLineTrack& track = group.tracks.emplace_back();
        track.video = track.audio = 1;
        track.clips.push_back({});
        track.clips.back().src = FixturePath(kSource);
        track.clips.back().stop = kSecond;
        const QString list = out.filePath(QStringLiteral("list.jxtl"));
        CXTLParser writer;
        ASSERT_TRUE(SUCCEEDED(writer.WriteXTL(list, doc, nullptr, true)));
        CJointDialog* join = view->JoinManagerWindows().GetJoinManager();
        ASSERT_TRUE(join && SUCCEEDED(join->LoadJoinList(list)));
        ASSERT_TRUE(QTest::qWaitFor([join] { return join->IsIdle() && join->GetRowCount() > 0; }, 20000));
        QFile::remove(list);
        join->SetJoinListFileName(QString());
        join->SetModified(true);
        ASSERT_TRUE(join->NeedsSaveQuestion());
    }
    // A close that went through leaves the view as the program leaves it at its end: the next
    // row starts on a view of its own.
    void FreshViewIfClosed()
    {
        if (!closed)
            return;
        closed = false;
        ASSERT_NO_FATAL_FAILURE(Build(false));
    }
    void AllChanged()
    {
        ASSERT_NO_FATAL_FAILURE(FreshViewIfClosed());
        // The questions showed the managers' windows: the user is back in the main window.
        view->BatchManagerWindow().GetBatchManager()->hide();
        view->JoinManagerWindows().GetJoinManager()->hide();
        view->activateWindow();
        ASSERT_NO_FATAL_FAILURE(ChangedProject());
        ASSERT_NO_FATAL_FAILURE(ChangedBatchList());
        ASSERT_NO_FATAL_FAILURE(ChangedJoinList());
        saved.clear();
    }
    bool BatchChanged() const { return view->BatchManagerWindow().GetBatchManager()->NeedsSaveQuestion(); }
    // Save Media File As on the opened fixture, the engine holding the run; the output as the
    // engine leaves it part written.
    void HeldRun(bool stopEnds = true)
    {
        if (!editing->Opening().IsFileLoaded()) {
            ASSERT_NO_FATAL_FAILURE(OpenFixture(kSource));
        }
        fake.engine->hold = true;
        fake.engine->stopEndsRun = stopEnds;
        QStringList shown;
        SetModalDialogHook([&shown](CDialog* d) {
            shown << QString::fromLatin1(d->metaObject()->className());
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                shown << box->m_strMessageText;
            return int(IDYES);
        });
        const int starts = fake.engine->starts.load();
        view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SAVE_MEDIA_FILE_AS, 0), 0);
        // The engine is asked once the preview has let the source go.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.engine->starts.load() > starts && editing->Saving().IsEngineRunning(); }, 20000))
            << shown.join(u'|').toStdString() << " saved " << saved.join(u' ').toStdString();
        ASSERT_FALSE(saved.isEmpty());
        output = out.filePath(saved.takeLast());
        QFile part(output);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("part");
    }
    bool OnDisk(const QString& name) const { return QFileInfo::exists(out.filePath(name)); }

    static constexpr int64_t kSecond = 10000000;
    inline static const QString kSource = QStringLiteral("mp4_h264_2aac.mp4");
    FakeEngineInFactory fake;  // made before the view, whose road makes its engine from it
    QTemporaryDir out;
    QStringList saved;  // the save dialogs answered, by the name given
    QString output;     // the held run's output
    bool closed = false;  // the last close went through
};

}  // namespace

TEST_F(ViewClose, CloseQueryAsksEachUnsavedDocumentAndCancelKeepsTheProgramOpen)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    struct Row {
        const char* what;
        std::vector<int> answers;
        bool closes;
        std::vector<QString> asked;
        QStringList saved;  // the files the saves wrote, in turn
    };
    const std::vector<Row> rows = {
        {"cancel at the project", {IDCANCEL}, false, {kProject}, {}},
        {"cancel at the batch list", {IDYES, IDCANCEL}, false, {kProject, kBatch}, {QStringLiteral("saved.ssp")}},
        {"cancel at the join list", {IDNO, IDYES, IDCANCEL}, false, {kProject, kBatch, kJoin}, {QStringLiteral("saved.xtl")}},
        {"none saved", {IDNO, IDNO, IDNO}, true, {kProject, kBatch, kJoin}, {}},
        {"all saved", {IDYES, IDYES, IDYES}, true, {kProject, kBatch, kJoin},
         {QStringLiteral("saved.ssp"), QStringLiteral("saved.xtl"), QStringLiteral("saved.jxtl")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NO_FATAL_FAILURE(AllChanged());
        for (const QString& name : QDir(out.path()).entryList(QDir::Files))
            if (name.startsWith(QLatin1String("saved.")))
                QFile::remove(out.filePath(name));
        shellCloses = 0;
        Answers answers(r.answers);
        answers.Install();
        EXPECT_EQ(view->Closing().PrepareToClose(), r.closes ? TRUE : FALSE);
        closed = r.closes;
        EXPECT_EQ(answers.questions, r.asked);
        EXPECT_EQ(saved, r.saved);
        for (const QString& name : r.saved)
            EXPECT_TRUE(OnDisk(name)) << name.toStdString() << " in " << QDir(out.path()).entryList(QDir::Files).join(u' ').toStdString();
        EXPECT_EQ(shellCloses, r.closes ? 1 : 0);
    }
}

// Faults: a Don't Save dropped the project's changes and backups at once, although a later
// Cancel kept the program open with the changes; and with backups off nothing was asked.
TEST_F(ViewClose, ADontSaveDropsTheChangesOnlyWhenTheCloseGoesThroughWithOrWithoutBackups)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    struct Row {
        const char* what;
        bool backups;
        std::vector<int> answers;
        bool closes;
        size_t asked;
    };
    const std::vector<Row> rows = {
        {"cancel at the join list", true, {IDNO, IDNO, IDCANCEL}, false, 3},
        {"cancel at the batch list", true, {IDNO, IDCANCEL}, false, 2},
        {"backups off, cancel", false, {IDNO, IDCANCEL}, false, 2},
        {"backups off, all don't save", false, {IDNO, IDNO, IDNO}, true, 3},
        {"all don't save", true, {IDNO, IDNO, IDNO}, true, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        view->Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = r.backups ? 1 : 0; });
        ASSERT_NO_FATAL_FAILURE(AllChanged());
        const QString backup = editing->Projects()->GetBackupPath();
        const QString joinBackup = QFileInfo::exists(view->JoinManagerWindows().GetJoinManager()->GetBackupFile())
                                       ? view->JoinManagerWindows().GetJoinManager()->GetBackupFile()
                                       : QString();
        Answers answers(r.answers);
        answers.Install();
        EXPECT_EQ(view->Closing().PrepareToClose(), r.closes ? TRUE : FALSE);
        closed = r.closes;
        EXPECT_EQ(answers.questions.size(), r.asked);
        // What the user kept is still there; what was dropped is gone with its backup.
        EXPECT_EQ(editing->Projects()->IsModified(), !r.closes);
        (void)QTest::qWaitFor([this] { return !editing->Projects()->IsBackupBusy(); }, 10000);
        if (r.backups && !backup.isEmpty()) {
            EXPECT_EQ(QFileInfo::exists(backup), !r.closes) << backup.toStdString();
        }
        EXPECT_EQ(BatchChanged(), !r.closes);
        // The join list's Don't Save drops its backup; its window keeps the list it shows.
        if (!joinBackup.isEmpty()) {
            EXPECT_EQ(QFileInfo::exists(joinBackup), !r.closes || !r.backups) << joinBackup.toStdString();
        }
        EXPECT_TRUE(saved.isEmpty());
    }
    view->Options().UpdateSettings([](ViewSettings& o) { o.AutoBackupProjects1 = 1; });
}

// The close waits for the stopped run on its notice, not on the UI thread: the window's
// close comes only with the run's end, a second request meanwhile asks nothing again, the
// unfinished output goes; a run that does not end within the bound leaves its output alone
// and the close goes on.
TEST_F(ViewClose, CloseDuringARunStopsItAndGoesOnWhenTheRunEnds)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    for (const bool stops : {true, false}) {
        SCOPED_TRACE(stops ? "the run stops" : "the run does not stop in time");
        ASSERT_NO_FATAL_FAILURE(FreshViewIfClosed());
        view->Closing().SetCloseWaitMs(300);
        ASSERT_NO_FATAL_FAILURE(ChangedProject());
        ASSERT_NO_FATAL_FAILURE(HeldRun(stops));
        const int stopsBefore = fake.engine->stops.load();
        shellCloses = 0;
        Answers answers({IDNO});
        answers.Install();
        int closes = 0;
        view->Closing().CloseWhenReady([&closes] { ++closes; });
        view->Closing().CloseWhenReady([&closes] { ++closes; });
        EXPECT_EQ(answers.questions, std::vector<QString> {kProject});
        EXPECT_EQ(closes, 0);
        EXPECT_EQ(shellCloses, 0);
        EXPECT_EQ(fake.engine->stops.load(), stopsBefore + 1) << "the run was not stopped";
        ASSERT_TRUE(QTest::qWaitFor([&closes] { return closes > 0; }, 20000));
        closed = true;
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(shellCloses, 1);
        EXPECT_EQ(QFileInfo::exists(output), !stops) << "the unfinished output";
        EXPECT_FALSE(editing->Projects()->IsModified()) << "the Don't Save went through";
        fake.engine->LetRunEnd();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !editing->Saving().IsEngineRunning(); }, 20000));
    }
}

// Fault: the session end's query while a save ran stopped the run and, once it had ended, left
// the program running half closed: the timeline no longer took the mouse and the play timer was
// killed. The query answered yes did the same, though another program may still cancel the end.
TEST_F(ViewClose, TheSessionEndsQueryLeavesTheProgramWholeWhateverItAnswers)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    ASSERT_NO_FATAL_FAILURE(ChangedProject());
    ASSERT_NO_FATAL_FAILURE(HeldRun());
    const int stopsBefore = fake.engine->stops.load();
    Answers answers({IDNO, IDNO});
    answers.Install();
    EXPECT_FALSE(view->Closing().PrepareToClose()) << "a run going refuses the end";
    EXPECT_TRUE(answers.questions.empty()) << "nothing to ask while the end is refused";
    EXPECT_EQ(fake.engine->stops.load(), stopsBefore) << "the run was stopped";
    fake.engine->LetRunEnd();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !editing->Saving().IsEngineRunning(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !editing->Session().IsRunEnding(); }, 20000));
    EXPECT_TRUE(editing->Projects()->IsModified()) << "no Don't Save was given";

    // The timeline still takes a click.
    IQVLSliderCtrl* slider = view->ControlSet().Slider();
    QWidget* timeline = view->ControlSet().SliderWindow();
    const int64_t before = slider->GetCursorTime();
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(timeline->width() * 3 / 4, timeline->height() / 2));
    EXPECT_GT(slider->GetCursorTime(), before) << "the click did not move the cursor";

    // Asked again with nothing running, the answer is yes, and the playing goes on.
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(timeline->width() / 4, timeline->height() / 2));
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Space);
    int64_t at = slider->GetCursorTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() > at; }, 5000)) << "playing";
    EXPECT_TRUE(view->Closing().PrepareToClose());
    EXPECT_EQ(answers.questions, std::vector<QString> {kProject});
    at = slider->GetCursorTime();
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() > at; }, 5000)) << "the cursor stopped following";
    QTest::keyClick(view.get(), Qt::Key_Space);
}

TEST_F(ViewClose, TrayExitRunsTheCloseQuestionsStoresSettingsAndExitsWithZero)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    ASSERT_NO_FATAL_FAILURE(ChangedProject());
    ASSERT_NO_FATAL_FAILURE(HeldRun());
    Answers answers({IDYES, IDYES});  // exit: Yes; project: Save
    answers.Install();
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EXIT_PROGRAM, 0), 0);
    ASSERT_EQ(answers.questions.size(), 2u);
    EXPECT_EQ(answers.questions[0], QStringLiteral("Exit confirmation.\nAre you sure?"));
    EXPECT_EQ(answers.questions[1], kProject);
    EXPECT_EQ(saved, QStringList {QStringLiteral("saved.ssp")});
    EXPECT_TRUE(OnDisk(QStringLiteral("saved.ssp")));
    // The process ends once the stopped run has ended.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !exitCodes.empty(); }, 20000));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(shellCloses, 1);
}

TEST_F(ViewClose, TrayExitAnsweredNoOrCancelledKeepsTheProgram)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    ASSERT_NO_FATAL_FAILURE(ChangedProject());
    for (const std::vector<int>& a : {std::vector<int>{IDNO}, std::vector<int>{IDYES, IDCANCEL}}) {
        saved.clear();
        Answers answers(a);
        answers.Install();
        view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EXIT_PROGRAM, 0), 0);
        EXPECT_TRUE(exitCodes.empty());
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_EQ(shellCloses, 0);
        EXPECT_TRUE(editing->Projects()->IsModified());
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
    EXPECT_TRUE(view->Library().IndexingWaiter().IsRunning());
    // A second request joins the running wait.
    EXPECT_FALSE(view->Library().IndexMediaLibraryItems({1}, 3));
    QTest::qWait(120);
    EXPECT_TRUE(view->Library().IndexingWaiter().IsRunning()) << "the wait ended while jobs run";
    Answers answers({IDOK});
    answers.Install();
    int closes = 0;
    // The indexing never ends by itself, so a close that waited for it would not have come yet.
    view->Closing().CloseWhenReady([&closes] { ++closes; });
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(view->Library().IndexingWaiter().IsRunning());
    EXPECT_TRUE(grid->IsIndexationFinished());
    EXPECT_EQ(aborted.load(), 2) << "the two running jobs";
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.questions.empty());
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
    EXPECT_FALSE(view->Library().IndexingWaiter().IsRunning());
    ASSERT_TRUE(view->Library().IndexMediaLibraryItems({0, 1}, 3));
    QTest::qWait(120);
    EXPECT_TRUE(view->Library().IndexingWaiter().IsRunning());
    // The panel's CANCEL ends every job; the grid's notice ends the wait.
    grid->CancelIndexing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Library().IndexingWaiter().IsRunning(); }, 10000));
    EXPECT_FALSE(grid->ProgressPanel()->isVisible());
}

TEST_F(ViewClose, TrayHidesAndRestoresTheWindowAndItsMenuSendsCommands)
{
    VANTOREL_REQUIRE_FIXTURE(kSource);
    ASSERT_NO_FATAL_FAILURE(HeldRun());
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
    EXPECT_FALSE(editing->Saving().GetProgressSummary().isEmpty());
    EXPECT_EQ(view->Tray().GetTrayIcon()->toolTip(), editing->Saving().GetProgressSummary());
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
