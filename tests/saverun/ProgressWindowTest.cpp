// The progress window as the user sees it: lines per kind of run, the time texts, Cancel.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <vector>
#include <gtest/gtest.h>

#include "RunHarness.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/DialogProgress.h"

namespace {

// Keeps what the window told it, in order.
struct CToldEvents final : HelperClasses::CObserver {
    void Notify(int event, const QString&) override { events.push_back(event); }
    int Count(int event) const { return int(std::count(events.begin(), events.end(), event)); }
    std::vector<int> events;
};

} // namespace

TEST(ProgressWindow, RemainingTimeNeverDividesByZero)
{
    const struct {
        int percent;
        qint64 elapsed, expected;
    } rows[] = {
        {0, 5000, -1}, {50, 0, -1}, {1, 1, 99}, {50, 3000, 3000}, {25, 999, 2997}, {100, 8000, 0}, {150, 10, -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CDialogProgress::EstimateRemaining(row.percent, row.elapsed), row.expected) << row.percent << " " << row.elapsed;
    EXPECT_EQ(CDialogProgress::FormatSeconds(3'725'000), QStringLiteral("62:05"));
    EXPECT_EQ(CDialogProgress::FormatSeconds(999), QStringLiteral("00:00"));
    EXPECT_EQ(CDialogProgress::FormatSeconds(6'000'000), QStringLiteral("100:00"));
}

// Cancel stops the engine once, tells the run and hides the window; a stop the engine refuses
// leaves the run, and the window over it, as they were.
TEST(ProgressWindow, CancelStopsTheEngineAndHidesTheWindowUnlessTheStopFails)
{
    for (const HRESULT stop : {S_OK, E_FAIL}) {
        SCOPED_TRACE(stop == S_OK ? "stopped" : "stop failed");
        CWnd owner;
        auto* engine = new CFakeEngine();
        engine->stopResult = stop;
        CDialogProgress progress(&owner);
        progress.SetTrimmerObjControl(engine);
        progress.ShowModeless();
        progress.StartOperation(3);
        progress.show();
        EXPECT_FALSE(owner.isEnabled());
        QSignalSpy cancelled(&progress, &CDialogProgress::cancelled);
        CToldEvents told;
        progress.AddObserver(&told);
        QWidget* cancel = progress.GetDlgItem(IDC_PROGRESS_CANCEL);
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_EQ(engine->stops.load(), 1);
        EXPECT_TRUE(progress.IsCancelled());
        EXPECT_TRUE(progress.IsRunComplete());
        if (SUCCEEDED(stop)) {
            EXPECT_EQ(cancelled.size(), 1);
            EXPECT_EQ(told.Count(kProgressCancelled), 1) << "the observers hear of the cancel";
            EXPECT_TRUE(progress.IsStopped());
            EXPECT_FALSE(progress.isVisible());
            EXPECT_TRUE(owner.isEnabled());
            EXPECT_EQ(progress.CancelRun(), S_OK);
            EXPECT_EQ(engine->stops.load(), 1) << "a run stopped once is not stopped again";
        } else {
            EXPECT_TRUE(cancelled.isEmpty());
            EXPECT_EQ(told.Count(kProgressCancelled), 0) << "a run that goes on was not cancelled";
            EXPECT_FALSE(progress.IsStopped());
            EXPECT_TRUE(progress.isVisible());
            EXPECT_FALSE(owner.isEnabled());
            EXPECT_EQ(progress.CancelRun(), E_FAIL);
            EXPECT_EQ(engine->stops.load(), 2) << "Cancel again tries the stop again";
        }
        // The run's own end after the cancel.
        progress.FinishRun(SUCCEEDED(stop) ? 2 : 0);
        EXPECT_FALSE(progress.isVisible());
        EXPECT_TRUE(owner.isEnabled());
        engine->Release();
    }
}

// The adds of files run no engine: their Cancel only tells the adding worker and hides the window.
TEST(ProgressWindow, CancelOfAnAddLeavesTheEngineAlone)
{
    CWnd owner;
    auto* engine = new CFakeEngine();
    CDialogProgress progress(&owner);
    progress.SetTrimmerObjControl(engine);
    progress.ShowModeless();
    progress.StartOperation(17);
    progress.show();
    QSignalSpy cancelled(&progress, &CDialogProgress::cancelled);
    QTest::mouseClick(progress.GetDlgItem(IDC_PROGRESS_CANCEL), Qt::LeftButton);
    EXPECT_EQ(engine->stops.load(), 0);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(progress.isVisible());
    engine->Release();
}

// The window's timer tells its observers at every tick while it shows, and no more once hidden.
TEST(ProgressWindow, ObserversAreToldAtEachTick)
{
    CDialogProgress progress;
    CToldEvents told;
    progress.AddObserver(&told);
    progress.ShowModeless();
    progress.StartOperation(3);
    progress.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.Count(kProgressTick) >= 2; }, 30000));
    progress.FinishRun(0);
    const size_t count = told.events.size();
    QTest::qWait(300);
    EXPECT_EQ(told.events.size(), count);
    EXPECT_EQ(told.Count(kProgressCancelled), 0);
}

TEST(ProgressWindow, LinesAndSizeFollowTheKindOfRun)
{
    const struct {
        int kind;
        bool details;
        int height;
        bool task, input, inputBar, output;
    } rows[] = {
        {3, false, 174, false, false, false, false}, {3, true, 174, false, false, false, false},
        {4, false, 174, false, false, false, false}, {4, true, 199 + 130, true, true, true, true},
        {14, true, 174 + 65, false, false, false, true}, {17, true, 174 + 65, false, true, false, false},
    };
    for (const auto& row : rows) {
        CDialogProgress progress;
        progress.ShowModeless();
        progress.StartOperation(row.kind);
        progress.SetDetailsCollapsed(!row.details);
        progress.show();
        EXPECT_EQ(progress.height(), row.height) << row.kind;
        auto shown = [&](int id) { return progress.GetDlgItem(id)->isVisible(); };
        EXPECT_EQ(shown(IDC_PROGRESS_TASK), row.task) << row.kind;
        EXPECT_EQ(shown(IDC_PROGRESS_INPUT_FILE), row.input) << row.kind;
        EXPECT_EQ(shown(IDC_PROGRESS_INPUT), row.inputBar) << row.kind;
        EXPECT_EQ(shown(IDC_PROGRESS_OUTPUT), row.output) << row.kind;
        EXPECT_EQ(progress.GetDlgItem(IDC_PROGRESS_TOTAL)->geometry().topLeft(), QPoint(52, 94)) << row.kind;
        EXPECT_EQ(progress.GetDlgItem(IDC_PROGRESS_TOTAL)->width(), progress.width() - 147) << row.kind;
        EXPECT_EQ(progress.GetDlgItem(IDC_PROGRESS_STATUS)->geometry(), QRect(2, 2, progress.width() - 4, 69)) << row.kind;
        const QWidget* button = progress.GetDlgItem(IDC_PROGRESS_CANCEL);
        EXPECT_EQ(button->geometry().bottom() + 1, progress.height() - 8) << row.kind;
        if (row.task)
            EXPECT_EQ(progress.GetDlgItem(IDC_PROGRESS_TASK)->y(), 133);
        if (row.input)
            EXPECT_EQ(progress.GetDlgItem(IDC_PROGRESS_INPUT_CAPTION)->y(), row.task ? 158 : 133) << row.kind;
        // The frame, the line over the buttons' band, and the line over the details of a run
        // that has them.
        const QImage shot = progress.grab().toImage();
        const bool detailsButton = row.input || row.output || row.kind == 4 || row.kind == 14 || row.kind == 17;
        EXPECT_EQ(shot.pixelColor(1, progress.height() / 2), QColor(0x80, 0x80, 0x80)) << row.kind;
        EXPECT_EQ(shot.pixelColor(0, progress.height() / 2), QColor(0x46, 0x46, 0x46)) << row.kind;
        EXPECT_EQ(shot.pixelColor(progress.width() / 2, progress.height() - 53), QColor(0x31, 0x31, 0x31)) << row.kind;
        if (progress.height() - 53 != 121)  // the lowest window's band line stands there itself
            EXPECT_EQ(shot.pixelColor(progress.width() / 2, 121) == QColor(0x31, 0x31, 0x31), detailsButton) << row.kind;
    }
}

TEST(ProgressWindow, ValuesFromAWorkerShowOnTheNextRefresh)
{
    CDialogProgress progress;
    progress.ShowModeless();
    progress.StartOperation(14);
    progress.SetDetailsCollapsed(false);
    progress.show();
    QThread* worker = QThread::create([&] {
        for (int p = 0; p <= 40; ++p) {
            progress.SetTotalProgress(p);
            progress.SetOutputProgress(p);
            progress.SetOutputFileText(QStringLiteral("part_%1.mkv").arg(p));
        }
        progress.SetOutputCount(3);
        progress.SetTotalProgress(10);  // never goes back
    });
    worker->start();
    while (!worker->isFinished())
        QTest::qWait(5);
    worker->wait();
    delete worker;
    auto text = [&](int id) { return static_cast<CSkinStatic*>(progress.GetDlgItem(id))->GetText(); };
    // The refresh timer may be late on a loaded machine: the last values come with its tick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return text(IDC_PROGRESS_OUTPUT_FILE) == QLatin1String("part_40.mkv"); }, 30000));
    EXPECT_EQ(text(IDC_PROGRESS_PERCENT), QStringLiteral("40%"));
    EXPECT_EQ(text(IDC_PROGRESS_OUTPUT_FILE), QStringLiteral("part_40.mkv"));
    EXPECT_EQ(text(IDC_PROGRESS_OUTPUT_CAPTION), QStringLiteral("Processing output file 1/3:"));
    EXPECT_TRUE(progress.GetProgressSummary().contains(QLatin1String("Total progress: 40%")));
}

// The details button's state is the user's: the next run's window, and the next start of the
// program, open the way the user left it.
TEST(ProgressWindow, KeepsTheDetailsAsTheUserLeftThem)
{
    ASSERT_TRUE(g_SettingsStore.Open(QString()));
    const QString minimized = QStringLiteral("HKCU\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\Progress\\Minimized");
    ASSERT_TRUE(g_SettingsStore.SetDWORD(minimized, 0));  // expanded when the program last ran
    const auto run = [](CDialogProgress& progress) {
        progress.ShowModeless();
        progress.StartOperation(14);
        progress.show();
    };
    {
        CDialogProgress progress;
        run(progress);
        EXPECT_EQ(progress.height(), 174 + 65) << "the output line shows";
        EXPECT_TRUE(progress.GetDlgItem(IDC_PROGRESS_OUTPUT_FILE)->isVisible());
        QTest::mouseClick(progress.GetDlgItem(IDC_PROGRESS_DETAILS), Qt::LeftButton);
        EXPECT_EQ(progress.height(), 174);
        progress.FinishRun(0);
    }
    DWORD stored = 0;
    EXPECT_TRUE(g_SettingsStore.GetDWORD(minimized, &stored));
    EXPECT_EQ(stored, 1u);
    // The store's value wins over a window that was left expanded.
    CDialogProgress next;
    next.SetDetailsCollapsed(false);
    ASSERT_TRUE(g_SettingsStore.SetDWORD(minimized, 1));
    run(next);
    EXPECT_EQ(next.height(), 174);
    EXPECT_FALSE(next.GetDlgItem(IDC_PROGRESS_OUTPUT_FILE)->isVisible());
}

// Only the user's drag by the window's body takes the program's window along: the window
// centring itself at each layout and a move by the window manager (its placement, its frame
// arriving) leave the program's window where it is.
TEST(ProgressWindow, OnlyADragByItsBodyMovesTheProgramsWindow)
{
    CWnd owner;
    owner.setGeometry(100, 100, 900, 600);
    owner.show();
    CDialogProgress progress(&owner);
    progress.ShowModeless();
    progress.StartOperation(3);
    progress.show();
    QCoreApplication::processEvents();
    const QPoint before = owner.pos();
    progress.SetDetailsCollapsed(false);  // lays out, centred again
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.pos(), before);
    progress.move(progress.pos() + QPoint(40, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.pos(), before) << "a move not made by the user took the program's window along";

    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(progress.mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&progress, &e);
    };
    const QPoint grip(3, 3);
    mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(progress.IsDragging());
    mouse(QEvent::MouseMove, grip + QPoint(-20, 10), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, grip + QPoint(-20, 10), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.pos(), before + QPoint(20, 40)) << "the program's window is centred behind the dragged window";
    progress.FinishRun(0);
}

// The window's refresh timer runs only while it shows: hidden (to the notification area or at
// the end of the run) nothing is polled.
TEST(ProgressWindow, TheRefreshTimerRunsOnlyWhileTheWindowShows)
{
    CWnd owner;
    CDialogProgress progress(&owner);
    const auto refreshTimers = [&] {
        int n = 0;
        for (const QAbstractEventDispatcher::TimerInfo& t : QAbstractEventDispatcher::instance()->registeredTimers(&progress))
            n += t.interval == 100 ? 1 : 0;
        return n;
    };
    progress.ShowModeless();
    progress.StartOperation(3);
    EXPECT_EQ(refreshTimers(), 0) << "not shown yet";
    progress.show();
    EXPECT_EQ(refreshTimers(), 1);
    progress.hide();
    EXPECT_EQ(refreshTimers(), 0);
    progress.show();
    EXPECT_EQ(refreshTimers(), 1);
    progress.FinishRun(0);
    EXPECT_EQ(refreshTimers(), 0);
}
