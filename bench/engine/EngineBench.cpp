// Runs the editing engine on one task and reports wall time and peak memory.
// Usage: engine_bench SOURCE OUTPUT START_S STOP_S [OUT_TYPE]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>

#include "components/editengine/StreamCopyWriter.h"

using namespace editengine;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: engine_bench SOURCE OUTPUT START_S STOP_S [OUT_TYPE]\n");
        return 2;
    }
    OutputJob job;
    job.path = args[2];
    job.outType = args.size() > 5 ? args[5].toInt() : 0;
    job.clips.push_back(ClipJob {args[1], llround(args[3].toDouble() * 1e7), llround(args[4].toDouble() * 1e7), 0});
    std::atomic<bool> cancel {false};
    QElapsedTimer timer;
    timer.start();
    const WriteResult r = CStreamCopyWriter(cancel).Write(job, nullptr);
    const double seconds = timer.nsecsElapsed() / 1e9;
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("result=0x%08x seconds=%.3f peak_rss_kb=%ld\n", unsigned(r.hr), seconds, ru.ru_maxrss);
    if (r.hr != 0)
        std::fprintf(stderr, "%s\n", qPrintable(r.message));
    return r.hr == 0 ? 0 : 1;
}
