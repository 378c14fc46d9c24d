// What one AddTask costs the UI thread as the batch list fills, through the real main window
// (its backup of the list included): the mean of a few adds around 1, 100 and 1000 tasks, in
// one run. A flat cost gives about the same figure at each size.
// Usage: batch_add_bench FILE [rounds]
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "MainWindowDriver.h"
#include "batch/TaskListDialog.h"
#include "controls/MessageBoxes.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/WorkspaceProjects.h"

using namespace mainroad;

namespace {

double ThreadMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

QVL_TimeLine MakeTask(const QString& source, const QDir& out, int i)
{
    QVL_TimeLine task;
    task.groups.emplace_back();
    task.groups[0].output = out.filePath(QStringLiteral("task%1.%2").arg(i).arg(QFileInfo(source).suffix()));
    task.groups[0].tracks.emplace_back();
    QVL_TimeLineClip clip;
    clip.src = source;
    clip.start = 0;
    clip.stop = 20000000;
    task.groups[0].tracks[0].clips.push_back(clip);
    return task;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: batch_add_bench FILE [rounds]\n");
        return 2;
    }
    const QString source = QFileInfo(args[1]).absoluteFilePath();
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 3;
    QTemporaryDir home, out;
    if (!StartProgram(home))
        return 1;
    SetModalDialogHook([](CDialog* d) { return qobject_cast<CDlgOK*>(d) ? int(IDOK) : IDYES; });
    CTaskListDialog* manager = View().BatchManagerWindow().GetBatchManager();
    const std::vector<int> sizes = {1, 100, 1000};
    constexpr int kProbe = 10;  // adds measured at each size
    std::vector<std::vector<double>> perAdd(sizes.size());
    for (int r = 0; r < rounds; ++r) {
        manager->ClearTaskList();
        int added = 0;
        for (size_t s = 0; s < sizes.size(); ++s) {
            // Filled up to the size unmeasured, one add per turn of the event loop as a user's.
            while (added + 1 < sizes[s]) {
                manager->AddTask(MakeTask(source, QDir(out.path()), added++));
                QCoreApplication::processEvents();
            }
            double spent = 0;
            for (int i = 0; i < kProbe; ++i) {
                const QVL_TimeLine task = MakeTask(source, QDir(out.path()), added++);
                const double begin = ThreadMs();
                manager->AddTask(task);
                QCoreApplication::processEvents();
                spent += ThreadMs() - begin;
            }
            perAdd[s].push_back(spent / kProbe);
        }
        std::printf("round %d:", r + 1);
        for (size_t s = 0; s < sizes.size(); ++s)
            std::printf(" at %d tasks %.3f ms", sizes[s], perAdd[s].back());
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("UI-thread CPU ms per add (median of %d rounds; an add and the events it posts):", rounds);
    for (size_t s = 0; s < sizes.size(); ++s) {
        std::vector<double> v = perAdd[s];
        std::sort(v.begin(), v.end());
        std::printf(" %d tasks %.3f;", sizes[s], v[v.size() / 2]);
    }
    std::printf("\n");
    manager->ClearTaskList();
    return 0;
}
