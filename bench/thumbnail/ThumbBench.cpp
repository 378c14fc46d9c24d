// Screenshots through the thumbnail library as the workspace takes them (JPEG of the exact
// frame), at evenly spread positions; prints the time per shot and peak memory.
// Usage: thumbnail_bench FILE [SHOTS] [MODE]   MODE 2 JPEG (default), 1 key frames, 0 pixels
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "components/thumbnail/ThumbNail.h"
#include "platform/ffmpeg/FfmpegPtr.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: thumbnail_bench FILE [SHOTS] [MODE]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int shots = argc > 2 ? std::atoi(argv[2]) : 20;
    const int mode = argc > 3 ? std::atoi(argv[3]) : TN_MODE_JPEG;
    RegisterThumbNailComponent();
    ff::Error err;
    ff::InputPtr probe = ff::OpenInput(path, nullptr, &err);
    if (!probe) {
        std::fprintf(stderr, "%s\n", qPrintable(err.ToString()));
        return 1;
    }
    const int64_t duration = ff::ToRefTime(probe->duration, AV_TIME_BASE_Q);
    probe.reset();
    TNInstance tn = TNCreateNewInstance();
    TNSetFileName(tn, path, 0);
    TNSetMode(tn, mode);
    QElapsedTimer timer;
    timer.start();
    if (FAILED(TNRestoreScreenShootGraph(tn))) {
        std::fprintf(stderr, "%s\n", qPrintable(tn->LastError()));
        return 1;
    }
    const double open = timer.nsecsElapsed() / 1e9;
    int made = 0;
    uint64_t bytes = 0;
    timer.restart();
    for (int i = 0; i < shots; ++i) {
        const int64_t t = duration / (shots + 1) * (i + 1);
        BITMAPINFOHEADER header;
        uint32_t count = 0;
        if (uint8_t* buffer = TNScreenShot(tn, t, &header, &count)) {
            ++made;
            bytes += count;
            TNFreeImageBuffer(tn, buffer);
        }
        std::printf("t=%.6f\n", t / 1e7);  // the times, for the same work by ffmpeg
    }
    const double total = timer.nsecsElapsed() / 1e9;
    TNReleaseInstance(tn);
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    std::printf("open_seconds=%.3f shots=%d made=%d ms_per_shot=%.1f bytes=%llu peak_rss_kb=%ld\n", open, shots, made,
                total * 1000 / std::max(1, shots), static_cast<unsigned long long>(bytes), u.ru_maxrss);
    return made == shots ? 0 : 1;
}
