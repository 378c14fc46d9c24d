// Times the batch manager's table filled with many tasks of two fragments (the time per task
// must stay flat as the list grows) and painted page by page while scrolling, and its log
// taking many lines (the time per line must stay flat: the widest line is kept as lines
// arrive, not measured again over the whole log).
// Usage: batch_bench [tasks] [log lines]
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "batch/TaskListDialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

QVL_TimeLine Task(int i)
{
    QVL_TimeLine task;
    task.groups.emplace_back();
    task.groups[0].output = QString("/out/task_%1.mp4").arg(i);
    task.groups[0].tracks.emplace_back();
    for (int k = 0; k < 2; ++k) {
        QVL_TimeLineClip c;
        c.src = QString("/media/source_%1.mp4").arg(i);
        c.start = k * 200000000LL;
        c.stop = c.start + 100000000LL;
        task.groups[0].tracks[0].clips.push_back(c);
    }
    return task;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int tasks = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 100000;

    CTaskListDialog dialog;
    dialog.CreateModeless();
    dialog.resize(1200, 700);
    dialog.show();
    // In tenths: the time a task takes to add must not grow with the list.
    const int tenth = std::max(tasks / 10, 1);
    double fill = 0;
    for (int s = 0; s * tenth < tasks; ++s) {
        const auto start = Clock::now();
        for (int i = s * tenth; i < std::min(tasks, (s + 1) * tenth); ++i)
            dialog.AddTask(Task(i));
        const double ms = Ms(Clock::now() - start);
        fill += ms;
        std::printf("table: tasks %6d..%6d: %.3f ms a task\n", s * tenth, std::min(tasks, (s + 1) * tenth), ms / tenth);
    }
    std::printf("table: %d tasks added in %.1f ms (%.3f ms a task)\n", tasks, fill, fill / std::max(tasks, 1));

    CMultilineList& table = dialog.TaskList();  // scrolled through the base list's public handler
    QImage target(table.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paints;
    table.OnVScroll(SB_TOP, 0, nullptr);
    for (int page = 0; page < 200; ++page) {
        table.OnVScroll(SB_PAGEDOWN, 0, nullptr);
        const auto start = Clock::now();
        target.fill(Qt::black);
        QPainter p(&target);
        table.render(&p);
        paints.push_back(Ms(Clock::now() - start));
    }
    std::sort(paints.begin(), paints.end());
    std::printf("table: paint after a page step: median %.3f ms, max %.3f ms (goal under 8 ms)\n",
                paints[paints.size() / 2], paints.back());

    CSkinLogView& log = dialog.LogView();
    log.m_fnNow = [] { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 1)); };
    const int slice = std::max(lines / 10, 1);
    for (int s = 0; s < 10; ++s) {
        const auto start = Clock::now();
        for (int i = 0; i < slice; ++i)
            log.AddLine(QString("/out/task_%1.mp4 finished").arg(s * slice + i), 3);
        std::printf("log: lines %7d..%7d: %.4f ms a line\n", s * slice, (s + 1) * slice, Ms(Clock::now() - start) / slice);
    }
    return 0;
}
