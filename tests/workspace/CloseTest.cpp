// The close query with unsaved documents and a running engine, the tray and its Exit, the
// view's timers.
#include "ViewFixture.h"

#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <condition_variable>
#include <mutex>

#include "controls/MessageBoxes.h"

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

}  // namespace

TEST_F(ViewTest, CloseQueryAsksEachUnsavedDocumentAndCancelKeepsTheProgramOpen)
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
         {"SaveProject", "SaveBatchList", "SaveJoinList", "StoreSettings", "ShellClose"}},
        {"none saved", {IDNO, IDNO, IDNO}, true, {kProject, kBatch, kJoin}, {"StoreSettings", "ShellClose"}},
        {"cancel at the project", {IDCANCEL}, false, {kProject}, {}},
        {"cancel at the batch list", {IDYES, IDCANCEL}, false, {kProject, kBatch}, {"SaveProject"}},
        {"cancel at the join list", {IDNO, IDYES, IDCANCEL}, false, {kProject, kBatch, kJoin}, {"SaveBatchList"}},
    };
    for (const Row& r : rows) {
        parts = RecordingParts();
        parts.projectModified = parts.batchModified = parts.joinModified = true;
        parts.hasBatch = parts.hasJoin = true;
        Answers answers(r.answers);
        answers.Install();
        EXPECT_EQ(view->PrepareToClose(), r.closes ? TRUE : FALSE) << r.what;
        EXPECT_EQ(answers.questions, r.asked) << r.what;
        EXPECT_EQ(parts.calls, r.calls) << r.what;
    }
}

TEST_F(ViewTest, CloseWithARunningEngineStopsItWaitsAndRemovesTheUnfinishedOutput)
{
    parts.projectModified = true;
    parts.engineRunning = true;
    Answers answers({IDNO});
    answers.Install();
    EXPECT_TRUE(view->PrepareToClose());
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"StopEngine", "WhenEngineStopped", "RemovePartialOutput",
                                                     "StoreSettings", "ShellClose"}));
    // A run that does not end within the bound leaves its output alone and the close goes on.
    parts.calls.clear();
    parts.engineStops = false;
    answers = Answers({IDNO});
    answers.Install();
    EXPECT_TRUE(view->PrepareToClose());
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"StopEngine", "WhenEngineStopped", "StoreSettings",
                                                     "ShellClose"}));
}

// The close waits for the stopped run on its notice, not on the UI thread: the window's
// close comes only with the run's end, a second request meanwhile asks nothing again, and an
// end that does not come in time leaves the output alone.
TEST_F(ViewTest, CloseDuringARunGoesOnWhenTheRunEnds)
{
    for (const bool stopped : {true, false}) {
        parts = RecordingParts();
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
        std::vector<std::string> expected = {"StopEngine", "WhenEngineStopped", "RemovePartialOutput", "StoreSettings",
                                             "ShellClose"};
        if (!stopped)
            expected.erase(expected.begin() + 2);
        EXPECT_EQ(parts.calls, expected) << stopped;
    }
}

TEST_F(ViewTest, TrayExitRunsTheCloseQuestionsStoresSettingsAndExitsWithZero)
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
                                                     "WhenEngineStopped", "RemovePartialOutput", "StoreSettings",
                                                     "ShellClose"}));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(ViewTest, TrayExitAnsweredNoOrCancelledKeepsTheProgram)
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

// The close asks the library's waiter to stop and goes on at its end, never waiting for it on
// the UI thread: one that ignores the request keeps the program with the busy box once the
// bound has passed, while a 16 ms timer keeps firing; one that ends lets the close go on.
TEST_F(ViewTest, CloseWaitsForTheLibraryWaiterOnlyWithinItsBound)
{
    std::mutex lock;
    std::condition_variable cv;
    bool release = false;
    // A waiter that ignores its stop request until the test releases it.
    view->StartLibraryIndexingWaiter([&](const std::atomic<bool>&) {
        std::unique_lock guard(lock);
        cv.wait(guard, [&] { return release; });
    });
    view->m_nCloseWaitMs = 300;
    Answers answers({IDOK});
    answers.Install();
    int closes = 0;
    QElapsedTimer clock;
    qint64 last = 0, worstGap = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstGap = std::max(worstGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    tick.start();
    view->CloseWhenReady([&closes] { ++closes; });
    EXPECT_LT(clock.elapsed(), 50) << "the close returned before the bound";
    EXPECT_TRUE(answers.questions.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.questions.empty(); }, 5000));
    tick.stop();
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_LE(worstGap, 16 + 50) << "the UI thread waited for the library";
    EXPECT_EQ(answers.questions,
              std::vector<QString>{QStringLiteral("The media library is still busy. Please try again.")});
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(parts.calls.empty());  // nothing stored while the program stays
    EXPECT_FALSE(view->PrepareToClose()) << "the waiter still runs";
    {
        std::lock_guard guard(lock);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->IsLibraryIndexingWaiterRunning(); }, 5000));
    EXPECT_TRUE(view->PrepareToClose());
    // A waiter that honours the request: the close goes on once it has ended.
    view->StartLibraryIndexingWaiter([](const std::atomic<bool>& stop) {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    closes = 0;
    view->CloseWhenReady([&closes] { ++closes; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 5000));
    EXPECT_FALSE(view->IsLibraryIndexingWaiterRunning());
}

TEST_F(ViewTest, TrayHidesAndRestoresTheWindowAndItsMenuSendsCommands)
{
    std::vector<bool> shown;
    view->m_fnShowMainWindow = [&shown](bool show) { shown.push_back(show); };
    // Without an icon the tray request does nothing.
    view->SendMessage(WM_VIEW_MINIMIZE_TO_TRAY);
    EXPECT_FALSE(view->IsInTray());
    view->CreateTrayIcon();
    view->SendMessage(WM_VIEW_MINIMIZE_TO_TRAY);
    EXPECT_TRUE(view->IsInTray());
    EXPECT_EQ(view->GetTrayIcon()->toolTip(), QStringLiteral("Lumett Ruruz Ovidezuv"));
    // Timer 2 keeps the tip on the progress text while in the tray.
    view->SendMessage(WM_TIMER, TIMER_ENGINE_PROGRESS);
    EXPECT_EQ(view->GetTrayIcon()->toolTip(), QStringLiteral("Saving 42%"));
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
    EXPECT_FALSE(view->IsInTray());
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));
}

TEST_F(ViewTest, TimerTicksGoToTheirParts)
{
    for (UINT_PTR id : {TIMER_ENGINE_PROGRESS, TIMER_HIDE_CURSOR, TIMER_PLAYBACK, TIMER_BACKUP, TIMER_LIBRARY_PREVIEW})
        view->SendMessage(WM_TIMER, id);
    EXPECT_EQ(parts.ticks, (std::vector<UINT_PTR>{2, 3, 4, 5, 6}));
}
