// Times files added to the join list as the join manager adds them: a worker analyses each file
// and hands the row to the UI thread, which appends it. Reports the whole time, the worker's
// share, the longest append and the longest stall of the UI thread (the largest gap between
// beats of a 1 ms timer, less the timer's own period), then a paint of the full list and the
// removal of every row. Goal: no stall over 50 ms. On a loaded machine the wall-clock gap also
// holds the time the scheduler gave to others; the CPU time the UI thread spent between two
// beats is what the list itself costs.
// Usage: join_list_add_bench [files] [fixture]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <ctime>
#include <vector>

#include "batch/JoinListCtrl.h"
#include "media/ProfileParser.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The calling thread's CPU time: what it spent, whatever the machine's load.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const QString fixture = QStringLiteral(VANTOREL_FIXTURE_DIR "/")
        + (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("mkv_h264_aac_small.mkv"));
    if (!QFile::exists(fixture)) {
        std::fprintf(stderr, "fixture missing: %s\n", qPrintable(fixture));
        return 1;
    }
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString path = dir.filePath(QString("clip_%1.mkv").arg(i, 4, 10, QChar(u'0')));
        if (!QFile::link(fixture, path)) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }

    QWidget owner;
    owner.resize(1200, 600);
    auto* list = new CJoinListCtrl(&owner);
    list->SetUp();
    list->setGeometry(owner.rect());
    owner.show();
    QCoreApplication::processEvents();

    // The UI thread's beats: a long gap is a stall.
    constexpr int kBeatMs = 1;
    int added = 0;
    QElapsedTimer beat;
    double longestGap = 0;
    double longestBusy = 0;  // the UI thread's own CPU time between two beats
    double cpuAtBeat = ThreadCpuMs();
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        const double gap = beat.nsecsElapsed() / 1e6;
        const double cpuNow = ThreadCpuMs();
        longestGap = std::max(longestGap, gap);
        longestBusy = std::max(longestBusy, cpuNow - cpuAtBeat);
        cpuAtBeat = cpuNow;
        beat.restart();
    });

    double longestAppend = 0;
    std::atomic<double> analysing{0};
    const auto start = Clock::now();
    beat.start();
    heart.start(kBeatMs);
    std::thread worker([&] {
        const QString profile = QString::fromWCharArray(kDefaultFilterProfile);
        double spent = 0;
        for (const QString& path : paths) {
            const auto t0 = Clock::now();
            HRESULT hr = S_OK;
            CMediaTypeChecker checker(path, 0, &hr, profile, QString(), 0, 1);
            checker.ReleaseGraph();
            JoinRowAnalysis row = MakeJoinRowAnalysis(checker);
            spent += Ms(Clock::now() - t0);
            QMetaObject::invokeMethod(list, [&, row = std::move(row)] {
                const auto t1 = Clock::now();
                list->AddRow(row, false);
                longestAppend = std::max(longestAppend, Ms(Clock::now() - t1));
                if (++added == files)
                    QCoreApplication::quit();
            }, Qt::QueuedConnection);
        }
        analysing = spent;
    });
    app.exec();
    worker.join();
    heart.stop();
    const double total = Ms(Clock::now() - start);

    std::printf("join list: %d files added in %.1f ms (%.2f ms a file); analysis on the worker %.1f ms\n", files, total,
                total / files, analysing.load());
    std::printf("join list: longest append %.2f ms, longest UI stall %.2f ms wall, %.2f ms of the UI thread's own CPU "
                "(goal under 50 ms)\n", longestAppend, std::max(0.0, longestGap - kBeatMs), longestBusy);

    QImage target(list->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paints, cpu;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = Clock::now();
        const double c0 = ThreadCpuMs();
        QPainter p(&target);
        list->render(&p);
        p.end();
        paints.push_back(Ms(Clock::now() - t0));
        cpu.push_back(ThreadCpuMs() - c0);
    }
    std::sort(paints.begin(), paints.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("join list: paint of %d rows: median %.2f ms (%.2f ms of the thread's CPU), max %.2f ms\n", list->GetItemCount(),
                paints[paints.size() / 2], cpu[cpu.size() / 2], paints.back());
    auto t = Clock::now();

    t = Clock::now();
    list->MoveRow(0, files - 1);
    std::printf("join list: first row moved to the end in %.2f ms\n", Ms(Clock::now() - t));

    list->SelectAll();
    t = Clock::now();
    list->DeleteSelected();
    std::printf("join list: %d selected rows deleted in %.2f ms\n", files, Ms(Clock::now() - t));
    return added == files ? 0 : 1;
}
