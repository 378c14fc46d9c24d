// The batch run's cost over the engine's: the same list of short tasks (the same cuts of one
// source) run by the engine alone and from the batch manager's Start through the real main
// window, in one process, in alternating rounds. Prints each round and the medians.
// Usage: batch_run_bench FILE [tasks] [rounds]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>
#include <cstdio>

#include "MainWindowDriver.h"
#include "batch/TaskListDialog.h"
#include "controls/MessageBoxes.h"
#include "platform/win/Menu.h"
#include "saving/SaveCommands.h"
#include "saving/SaveRun.h"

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

void RemoveOutputs(const QVL_TimeLines& doc)
{
    for (const QVL_TimeLine& task : doc.timelines)
        QFile::remove(task.groups[0].output);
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
    CTaskListDialog* manager = View().GetBatchManager();

    // The engine alone: the run the view starts, handed the list directly.
    const auto engineAlone = [&]() -> double {
        engine::CSaveRun& run = Parts()->PrepareSaveRun();
        QSignalSpy ended(&run, &engine::CSaveRun::finished);
        QElapsedTimer timer;
        timer.start();
        engine::CSaveCommands commands(&run);
        if (!commands.RunTasks(tasks, engine::kOperationBatch) || !ended.wait(600000))
            return -1;
        const double ms = timer.nsecsElapsed() / 1e6;
        QTest::qWait(500);  // the preview's return after the run, as before a user's next click
        RemoveOutputs(tasks);
        return ms;
    };
    // The same list from the batch manager's Edit > Start Batch Processing.
    const auto fromManager = [&]() -> double {
        manager->ClearTaskList();
        for (const QVL_TimeLine& task : tasks.timelines)
            manager->AddTask(task);
        if (manager->GetTaskCount() != count)
            return -1;
        QSignalSpy finished(Parts(), &CWorkspaceEditing::saveFinished);
        SetPopupMenuRunner([](QMenu*, QPoint) -> UINT { return ID_BM_START; });
        QElapsedTimer timer;
        timer.start();
        manager->GetMenuBar()->OpenItem(1);
        SetPopupMenuRunner({});
        if (!finished.wait(600000))
            return -1;
        const double ms = timer.nsecsElapsed() / 1e6;
        QTest::qWait(500);
        RemoveOutputs(tasks);
        return ms;
    };
    // Rounds alternate so that warm-up and the machine's load fall on both alike.
    std::vector<double> alone, managed;
    for (int r = 0; r < rounds; ++r) {
        const double a = engineAlone(), m = fromManager();
        if (a < 0 || m < 0) {
            std::fprintf(stderr, "a run did not end (round %d)\n", r + 1);
            return 1;
        }
        alone.push_back(a);
        managed.push_back(m);
        std::printf("round %d: engine alone %.0f ms, from the batch manager %.0f ms\n", r + 1, a, m);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double a = median(alone), m = median(managed);
    std::printf("%d tasks of 2 s from %s, %d rounds\n", count, qPrintable(QFileInfo(source).fileName()), rounds);
    std::printf("median: engine alone %.0f ms; from the batch manager %.0f ms; added %.1f %% (goal under 5 %%)\n", a, m,
                (m - a) * 100 / a);
    manager->ClearTaskList();
    manager->SetSaved(true);
    theApp.ExitInstance();
    return 0;
}
