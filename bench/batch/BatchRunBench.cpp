// The batch run's cost over the engine's: the same list of short tasks (the same cuts of one
// source) run by the engine alone and from the batch manager's Start through the real main
// window, in one process, in alternating rounds. Prints each round and the medians.
// Usage: batch_run_bench FILE [tasks] [rounds]
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>
#include <cstdio>
#include <ctime>

#include "MainWindowDriver.h"
#include "batch/TaskListDialog.h"
#include "controls/MessageBoxes.h"
#include "platform/win/Menu.h"
#include "saving/EngineConnection.h"
#include "saving/SaveCommands.h"
#include "dialogs/SaveRun.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/WorkspaceProjects.h"

using namespace mainroad;

namespace {

QVL_TimeLines MakeTasks(const QString& source, const QDir& out, int count)
{
    QVL_TimeLines doc;
    for (int i = 0; i < count; ++i) {
        QVL_TimeLine task;
        task.groups.emplace_back();
        task.groups[0].output = out.filePath(QStringLiteral("task%1.%2").arg(i).arg(QFileInfo(source).suffix()));
        task.groups[0].tracks.emplace_back();
        QVL_TimeLineClip clip;
        clip.src = source;
        clip.compatibility = QVL_COMPAT_ORIGINAL;
        clip.start = 0;
        clip.stop = 20000000;  // two seconds: short tasks, where the run's own cost shows
        task.groups[0].tracks[0].clips.push_back(clip);
        task.groups[0].tracks[0].video = task.groups[0].tracks[0].audio = 1;
        doc.timelines.push_back(task);
    }
    return doc;
}

// The outputs' bytes, in the list's order (a missing file counts as empty), then gone: both
// ways of running must leave the same files.
QByteArray TakeOutputs(const QVL_TimeLines& doc)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QVL_TimeLine& task : doc.timelines) {
        QFile file(task.groups[0].output);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        hash.addData(QByteArrayView("\0", 1));
        file.close();
        QFile::remove(task.groups[0].output);
    }
    return hash.result();
}

// A moment on three clocks: the wall's, the process's CPU and the calling thread's CPU.
struct Moment {
    double wall = 0, process = 0, thread = 0;
};

double Ms(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Moment Now()
{
    return {Ms(CLOCK_MONOTONIC), Ms(CLOCK_PROCESS_CPUTIME_ID), Ms(CLOCK_THREAD_CPUTIME_ID)};
}

// One run: from the click (or the call) to the end shown, with the engine's start and end.
struct Sample {
    Moment begin, engineStart, engineEnd, end;
    QByteArray outputs;
    double Wall() const { return end.wall - begin.wall; }
    double ProcessCpu() const { return end.process - begin.process; }
    double UiCpu() const { return end.thread - begin.thread; }
    double Before() const { return engineStart.wall - begin.wall; }
    double Engine() const { return engineEnd.wall - engineStart.wall; }
    double After() const { return end.wall - engineEnd.wall; }
    QString Text() const
    {
        return QString::asprintf("%.0f ms (%.1f + %.0f + %.1f), CPU %.0f / %.1f ms (%.1f + %.1f + %.1f)", Wall(), Before(),
                                 Engine(), After(), ProcessCpu(), UiCpu(), engineStart.thread - begin.thread,
                                 engineEnd.thread - engineStart.thread, end.thread - engineEnd.thread);
    }
};

double Median(const std::vector<Sample>& samples, double (*of)(const Sample&))
{
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(of(s));
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// What earlier work left going (posted events, the list's backup) ends before a run is timed.
void Settle()
{
    QElapsedTimer waited;
    waited.start();
    while (Parts()->Projects()->IsBackupBusy() && waited.elapsed() < 5000)
        QTest::qWait(10);
    QTest::qWait(200);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: batch_run_bench FILE [tasks] [rounds]\n");
        return 2;
    }
    const QString source = QFileInfo(args[1]).absoluteFilePath();
    const int count = args.size() > 2 ? std::max(1, args[2].toInt()) : 200;
    QTemporaryDir home, out;
    if (!StartProgram(home))
        return 1;
    SetModalDialogHook([](CDialog* d) { return qobject_cast<CDlgOK*>(d) ? int(IDOK) : IDYES; });
    const QVL_TimeLines tasks = MakeTasks(source, QDir(out.path()), count);

    const int rounds = args.size() > 3 ? std::max(1, args[3].toInt()) : 5;
    CTaskListDialog* manager = View().BatchManagerWindow().GetBatchManager();
    // Open, as when the user clicks its Start: its table and log paint what the run changes.
    manager->show();
    // The engine's stops are heard before the run is made, so before the run's own handlers:
    // the last one marks the engine's end.
    Sample* current = nullptr;
    QObject::connect(Parts()->Saving().Engine(), &engine::CEngineConnection::stopped, [&] {
        if (current)
            current->engineEnd = Now();
    });
    engine::CSaveRun& run = Parts()->Saving().PrepareSaveRun();
    QObject::connect(&run, &engine::CSaveRun::aboutToStart, [&] {
        if (current)
            current->engineStart = Now();
    });

    // The engine alone: the run the view starts, handed the list directly.
    const auto engineAlone = [&](Sample& sample) -> bool {
        Settle();
        QSignalSpy ended(&run, &engine::CSaveRun::finished);
        current = &sample;
        sample.begin = Now();
        engine::CSaveCommands commands(&run);
        if (!commands.RunTasks(tasks, engine::kOperationBatch) || !ended.wait(600000))
            return false;
        sample.end = Now();
        current = nullptr;
        QTest::qWait(500);  // the preview's return after the run, as before a user's next click
        sample.outputs = TakeOutputs(tasks);
        return true;
    };
    // The same list from the batch manager's Edit > Start Batch Processing. The list is filled
    // first and what filling it set going (its backup) is over before the clock starts, as when
    // a user collected the tasks earlier.
    const auto fromManager = [&](Sample& sample) -> bool {
        manager->ClearTaskList();
        for (const QVL_TimeLine& task : tasks.timelines)
            manager->AddTask(task);
        if (manager->GetTaskCount() != count)
            return false;
        Settle();
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        SetPopupMenuRunner([](QMenu*, QPoint) -> UINT { return ID_BM_START; });
        current = &sample;
        sample.begin = Now();
        manager->GetMenuBar()->OpenItem(1);
        SetPopupMenuRunner({});
        if (!finished.wait(600000))
            return false;
        sample.end = Now();
        current = nullptr;
        QTest::qWait(500);
        sample.outputs = TakeOutputs(tasks);
        return true;
    };
    // Rounds alternate so that warm-up and the machine's load fall on both alike.
    std::vector<Sample> alone, managed;
    for (int r = 0; r < rounds; ++r) {
        Sample a, m;
        if (!engineAlone(a) || !fromManager(m)) {
            std::fprintf(stderr, "a run did not end (round %d)\n", r + 1);
            return 1;
        }
        if (a.outputs != m.outputs) {
            std::fprintf(stderr, "the two runs wrote different files (round %d)\n", r + 1);
            return 1;
        }
        alone.push_back(a);
        managed.push_back(m);
        std::printf("round %d: engine alone %s; from the batch manager %s\n", r + 1, qPrintable(a.Text()),
                    qPrintable(m.Text()));
        std::fflush(stdout);
    }
    std::printf("%d tasks of 2 s from %s, %d rounds; each: wall ms (before the engine + the engine + after it), "
                "CPU ms of the process / of the UI thread\n",
                count, qPrintable(QFileInfo(source).fileName()), rounds);
    const auto report = [&](const char* what, double (*of)(const Sample&)) {
        const double a = Median(alone, of), m = Median(managed, of);
        std::printf("median %s: engine alone %.1f, from the batch manager %.1f; added %.1f %%\n", what, a, m,
                    a > 0 ? (m - a) * 100 / a : 0.0);
    };
    report("wall ms (goal under 5 % added)", [](const Sample& s) { return s.Wall(); });
    report("process CPU ms", [](const Sample& s) { return s.ProcessCpu(); });
    report("UI thread CPU ms", [](const Sample& s) { return s.UiCpu(); });
    report("ms before the engine", [](const Sample& s) { return s.Before(); });
    report("ms of the engine", [](const Sample& s) { return s.Engine(); });
    report("ms after the engine", [](const Sample& s) { return s.After(); });
    // Under load the engine's own time swings by tens of percent from run to run; what the
    // manager adds around it is read per round, against the same round's run alone.
    std::vector<double> paired, around;
    for (size_t r = 0; r < alone.size(); ++r) {
        paired.push_back((managed[r].Wall() / alone[r].Wall() - 1) * 100);
        around.push_back((managed[r].Before() + managed[r].After() - alone[r].Before() - alone[r].After()) * 100 /
                         alone[r].Wall());
    }
    const auto middle = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("median per round: added %.1f %% in all, %.1f %% before and after the engine\n", middle(paired),
                middle(around));
    manager->ClearTaskList();
    manager->SetSaved(true);
    theApp.ExitInstance();
    return 0;
}
