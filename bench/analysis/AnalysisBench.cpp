// Times the full analysis (type, graph, streams) of each file given on the command line against
// ffprobe's stream and format report of the same file. Prints the median of several runs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"

namespace {

// Takes a copy, so the caller's samples keep their run order. An even count gives the upper of the
// two middle values, not their mean; an empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_analysis FILE...\n");
        return 2;
    }
    const QString profile = QString::fromWCharArray(kDefaultFilterProfile);
    // An odd count, so the median is a real sample: the third smallest of five.
    constexpr int kRuns = 5;
    std::printf("%-22s %5s %9s %5s %12s %12s %12s\n", "file", "type", "seconds", "v/a", "analysis ms", "type-only ms",
                "ffprobe ms");
    for (const QString& path : args) {
        std::vector<double> full, typeOnly, probe;
        int32_t type = 0, video = 0, audio = 0;
        double seconds = 0;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            HRESULT hr = E_FAIL;
            {
                // The inner braces end the checker's life before the clock is read, so
                // ReleaseGraph and the destructor count in the full time.
                CMediaTypeChecker checker(path, 0, &hr, profile, QString(), 0, 1);
                type = checker.GetFileType();
                video = checker.GetVideoStreamCount();
                audio = checker.GetAudioStreamCount();
                // Dividing by 1e7 turns units of 100 ns into seconds: 20000000 gives 2.00.
                seconds = checker.GetDuration() / 1e7;
                checker.ReleaseGraph();
            }
            full.push_back(t.nsecsElapsed() / 1e6);
            // A failure is only reported, after the clock was read; the runs go on and the file
            // still gets its row.
            if (FAILED(hr))
                std::fprintf(stderr, "%s: analysis failed 0x%08x\n", qPrintable(path), static_cast<unsigned>(hr));

            t.restart();
            // Differs from the full run only in the last argument, 0 instead of 1. This object
            // lives to the end of the pass, so its destruction falls in none of the three times.
            CMediaTypeChecker typed(path, 0, &hr, profile, QString(), 0, 0);
            typeOnly.push_back(t.nsecsElapsed() / 1e6);

            t.restart();
            QProcess ffprobe;
            ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                                      QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path});
            // Waits without a time limit; the figure includes starting the process and collecting
            // its output.
            ffprobe.waitForFinished(-1);
            ffprobe.readAllStandardOutput();
            probe.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%-22s %5d %9.2f %2d/%-2d %12.2f %12.2f %12.1f\n", qPrintable(path.section(QLatin1Char('/'), -1)), type,
                    seconds, video, audio, Median(full), Median(typeOnly), Median(probe));
    }
    return 0;
}
