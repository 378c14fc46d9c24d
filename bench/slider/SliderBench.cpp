// The timeline's background work and its painting, timed.
// Usage: slider_bench index FILE
//        slider_bench thumbnails FILE [WIDTH]   key-frame thumbnails across a whole-file view
//        slider_bench waveform FILE
//        slider_bench paint [MARKERS] [WIDTH]
// Prints one line of key=value figures; peak_rss_kb is the process's peak resident memory.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>
#include <sys/resource.h>

#include "components/slider/SliderControl.h"
#include "components/slider/SliderWidget.h"
#include "components/slider/SliderWorkers.h"
#include "components/slider/SourceIndex.h"

using namespace slider;

namespace {
// Linux gives ru_maxrss in kilobytes. It is a high-water mark for the whole process and never
// falls, so it also covers Qt's start-up and whatever ran before the call.
long PeakRssKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int Index(const QString& path)
{
    // The builders want a cancel flag; nothing here sets it, so each run goes to its end.
    std::atomic<bool> cancel {false};
    QString why;
    QElapsedTimer timer;
    timer.start();
    auto index = BuildSourceIndex(path, 0, cancel, &why);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!index) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::printf("seconds=%.3f frames=%zu keys=%zu peak_rss_kb=%ld\n", seconds, index->frames.size(),
                index->keys.size(), PeakRssKb());
    return 0;
}

int Thumbnails(const QString& path, int width)
{
    std::atomic<bool> cancel {false};
    QString why;
    QElapsedTimer timer;
    timer.start();
    auto index = BuildSourceIndex(path, 0, cancel, &why);
    // An index without frames ends the run too, because frames.back() below needs at least one
    // entry.
    if (!index || index->frames.empty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const double indexSeconds = timer.nsecsElapsed() / 1e9;
    // The places the control asks for: one picture per thumbnail width, from key frames.
    const int h = CSliderWidget::kThumbRowHeight - 4;
    // Adding 0.5 before the cast rounds to the nearest pixel: a height of 50 at an aspect of
    // 1.7778 gives 88.89, so 89.
    const int w = int(h * index->aspect + 0.5);
    const int step = w + 2;
    const int64_t length = index->frames.back();
    ThumbRequest request;
    request.width = w;
    request.height = h;
    request.keyOnly = true;
    for (int x = 0; x < width; x += step) {
        // The time under the middle of each slot, scaled from pixels to the file's length. With a
        // step of 91 and a width of 1920, the first slot asks for 45.5/1920 of the length.
        // Dividing by 2.0 keeps the half pixel of an odd step.
        const int64_t t = int64_t(double(x + step / 2.0) * length / width);
        request.items.push_back({path, SourceIndex::AtOrBefore(index->keys, t)});
    }
    // -1 means that no picture has come yet, which an elapsed time can't be; it is printed as it
    // stands if none arrives.
    double first = -1, last = 0;
    int count = 0;
    timer.restart();
    // The pictures are dropped, only their arrival is timed. The lambda writes to locals by
    // reference, and these are read as soon as the call returns.
    BuildThumbnails(request, cancel, [&](const ThumbItem&, QImage) {
        last = timer.nsecsElapsed() / 1e9;
        if (first < 0)
            first = last;
        ++count;
    });
    std::printf("index_seconds=%.3f thumbnails=%d first_seconds=%.3f last_seconds=%.3f peak_rss_kb=%ld\n", indexSeconds,
                count, first, last, PeakRssKb());
    for (const ThumbItem& item : request.items)
        std::printf("t=%.6f\n", item.time / 1e7);  // the times, for the same work by ffmpeg
    // Fewer pictures than places asked for makes the run fail, though its figures have been
    // printed.
    return count == int(request.items.size()) ? 0 : 1;
}

int Waveform(const QString& path)
{
    std::atomic<bool> cancel {false};
    QString why;
    QElapsedTimer timer;
    timer.start();
    double first = -1;
    size_t bins = 0;
    // Peaks arrive in pieces: the first piece sets the time until something could be drawn, and
    // the sizes of all pieces add up to the bin count.
    const bool ok = BuildPeaks(path, 0, cancel, [&](int64_t, std::vector<uint8_t> peaks) {
        if (first < 0)
            first = timer.nsecsElapsed() / 1e9;
        bins += peaks.size();
    }, &why);
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::printf("seconds=%.3f first_seconds=%.3f bins=%zu peak_rss_kb=%ld\n", timer.nsecsElapsed() / 1e9, first, bins,
                PeakRssKb());
    return 0;
}

int Paint(int markers, int width)
{
    auto* ctrl = new CQVLSliderCtrl();
    QWidget parent;
    QWidget* w = ctrl->CreateControlWindow(&parent);
    // ctrl is used to the end of the function after this reference is given up, so the code counts
    // on another one that lasts as long as the window.
    ctrl->Release();
    // Both rows are switched off before the required height is asked for, and the paint figures
    // then leave out thumbnails and waveform.
    ctrl->SetThumbnailsShown(FALSE);
    ctrl->SetWaveformShown(FALSE);
    w->resize(width, ctrl->GetRequiredHeight());
    // One hour in 100 ns units, 36 000 000 000, which is too large for 32 bits; hence the LL.
    const int64_t length = 3600LL * 10000000;
    ctrl->SetDuration(length);
    // Dividing before multiplying keeps the last marker short of the end: 1000 markers stand 35
    // 964 035 units (about 3.6 s) apart, the last at 35 964 035 000.
    for (int i = 1; i <= markers; ++i)
        ctrl->AddMarker(length / (markers + 1) * i);
    // Every second interval is cut, so that kept and cut fragments alternate along the whole line.
    for (int f = 0; f < ctrl->GetIntervalCount(); f += 2)
        ctrl->CutInterval(f);
    QPixmap target(w->size());
    const int rounds = 300;
    // A marker drag: the static layer stays, fragments, markers and cursor are drawn anew.
    QElapsedTimer timer;
    timer.start();
    // Kept outside the loop and passed by address, so that an index written back by MoveMarker is
    // the one used in the next round. The marker moves on by a second each round, from 1800 s to
    // 2099 s.
    int32_t index = markers / 2;
    for (int i = 0; i < rounds; ++i) {
        ctrl->MoveMarker(&index, length / 2 + i * 10000000LL);
        // render() paints at once into the pixmap, so no event loop or visible window is needed
        // and the paint falls inside the timed span.
        w->render(&target);
    }
    const double drag = timer.nsecsElapsed() / 1e6 / rounds;
    // Scrolling: everything is drawn anew each time.
    ctrl->SetZoom(4.0);
    timer.restart();
    for (int i = 0; i < rounds; ++i) {
        ctrl->ScrollZoomed(i % 2 == 0);
        w->render(&target);
    }
    const double scroll = timer.nsecsElapsed() / 1e6 / rounds;
    std::printf("markers=%d width=%d drag_ms_per_paint=%.3f scroll_ms_per_paint=%.3f\n", markers, width, drag, scroll);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name when the application object is constructed, so this has to come
    // first. A value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString arg = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (mode == QLatin1String("index") && argc > 2)
        return Index(arg);
    if (mode == QLatin1String("thumbnails") && argc > 2)
        return Thumbnails(arg, argc > 3 ? atoi(argv[3]) : 1920);
    if (mode == QLatin1String("waveform") && argc > 2)
        return Waveform(arg);
    if (mode == QLatin1String("paint"))
        return Paint(argc > 2 ? atoi(argv[2]) : 1000, argc > 3 ? atoi(argv[3]) : 1920);
    std::fprintf(stderr, "usage: slider_bench index|thumbnails|waveform FILE, or paint [MARKERS] [WIDTH]\n");
    return 2;
}
