// Frame-accurate cut against a key-frame cut of the same interval: time, peak memory and the
// share of the video that was copied rather than encoded again.
// Usage: accurate_bench SOURCE OUTPUT START_S STOP_S ACCURACY(0|1)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>

#include "components/editengine/JobRunner.h"

using namespace editengine;

// Builds a one-clip job from the command line, hands it to the job runner and prints one line of
// results. One process measures one ACCURACY value, so comparing the two kinds of cut takes two
// runs. The timer encloses only Run, whereas the peak memory is that of the whole process so far.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: accurate_bench SOURCE OUTPUT START_S STOP_S ACCURACY\n");
        return 2;
    }
    OutputJob job;
    job.path = args[2];
    job.accuracy = args[5].toInt();
    ClipJob clip;
    clip.source = args[1];
    // Times are in units of 100 ns, so 12.5 s becomes 125000000; rounding keeps a product just
    // under a whole number from losing a unit.
    clip.start = llround(args[3].toDouble() * 1e7);
    clip.stop = llround(args[4].toDouble() * 1e7);
    job.clips.push_back(clip);
    std::atomic<bool> cancel {false};
    CJobRunner runner(cancel);
    QStringList written;
    QElapsedTimer timer;
    timer.start();
    const WriteResult r = runner.Run(job, [](double, double, const QString&, int) {}, &written);
    const double seconds = timer.nsecsElapsed() / 1e9;
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    const AccurateStats& s = runner.Accurate();
    const double bytes = double(s.copiedBytes + s.encodedBytes);
    // The share counts bytes, not pictures: 900 copied and 100 encoded bytes give 0.9000. With no
    // bytes at all it prints 0.0000 instead of dividing by zero.
    std::printf("result=0x%08x seconds=%.3f peak_rss_kb=%ld copied_pictures=%lld encoded_pictures=%lld copied_share=%.4f\n",
                unsigned(r.hr), seconds, ru.ru_maxrss, static_cast<long long>(s.copiedPictures),
                static_cast<long long>(s.encodedPictures), bytes > 0 ? double(s.copiedBytes) / bytes : 0.0);
    if (r.hr != 0)
        std::fprintf(stderr, "%s\n", qPrintable(r.message));
    if (!r.warning.isEmpty())
        std::fprintf(stderr, "warning: %s\n", qPrintable(r.warning));
    return r.hr == 0 ? 0 : 1;
}
