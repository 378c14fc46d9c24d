// The media library's grid and thumbnail worker, timed.
// Usage: medialib_bench paint [ENTRIES]       the grid painted and scrolled in both modes
//        medialib_bench thumbnails FILE...    every file's nine strip frames on the worker,
//                                              against the ffmpeg tool taking the same key frames
//        medialib_bench indexing FILE FILE    the files indexed by the library's queue with two
//                                              slots (at once) against one slot (one after the
//                                              other), same files, same run
// Prints one line of key=value figures per case; peak_rss_kb is the process's peak resident memory.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <sys/resource.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "components/editengine/EditEngineRegistration.h"
#include "components/thumbnail/ThumbNail.h"
#include "medialib/MediaLibIndexingQueue.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"

namespace {

long PeakRssKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class CSolidFrames final : public IThumbnailFrameSource {
public:
    bool Open(const ThumbJob&) override { return true; }
    QImage Take(int64_t t) override
    {
        QImage image(kLibraryThumbWidth, kLibraryThumbHeight, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(int(t % 360), 200, 200));
        return image;
    }
    void Close() override {}
};

int Paint(int entries)
{
    std::vector<std::unique_ptr<MediaLibraryItem>> records;
    CMediaLibraryCtrlThumbnails grid(nullptr, std::make_unique<CSolidFrames>());
    grid.resize(420, 900);
    grid.show();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < entries; ++i) {
        records.push_back(std::make_unique<MediaLibraryItem>());
        records.back()->m_strPath = QStringLiteral("/media/holiday/clip_%1_with_a_long_name.mp4").arg(i);
        records.back()->m_nId = i;
        grid.AttachLibraryItem(grid.AddItem(records.back()->m_strPath, false), records.back().get());
    }
    const double addSeconds = timer.nsecsElapsed() / 1e9;
    // The same adds with every row laid out again after each one, as each add did before.
    {
        CMediaLibraryCtrlThumbnails relaid(nullptr, std::make_unique<CSolidFrames>());
        relaid.resize(420, 900);
        relaid.show();
        QElapsedTimer whole;
        whole.start();
        for (int i = 0; i < entries; ++i) {
            relaid.AttachLibraryItem(relaid.AddItem(records[size_t(i)]->m_strPath, false), records[size_t(i)].get());
            relaid.SetFilter(relaid.GetFilter());
        }
        std::printf("case=add entries=%d add_s=%.3f add_each_relaid_s=%.3f\n", entries, addSeconds,
                    whole.nsecsElapsed() / 1e9);
    }
    for (bool list : {false, true}) {
        grid.SetListMode(list);
        QScrollBar* bar = grid.verticalScrollBar();
        const int steps = 200;
        double worst = 0;
        timer.start();
        for (int i = 0; i < steps; ++i) {
            bar->setValue(int(int64_t(bar->maximum()) * i / steps));
            QElapsedTimer one;
            one.start();
            grid.viewport()->grab();
            worst = std::max(worst, one.nsecsElapsed() / 1e6);
        }
        const double mean = timer.nsecsElapsed() / 1e6 / steps;
        std::printf("case=paint mode=%s entries=%d add_s=%.3f paint_mean_ms=%.3f paint_worst_ms=%.3f peak_rss_kb=%ld\n",
            list ? "list" : "thumbnails", entries, addSeconds, mean, worst, PeakRssKb());
    }
    return 0;
}

int Thumbnails(const QStringList& files)
{
    RegisterThumbNailComponent();
    std::mutex mutex;
    std::condition_variable cv;
    std::map<uint64_t, int> frames;
    QElapsedTimer timer;
    double firstStrip = -1, lastStrip = -1;
    std::vector<size_t> wanted;  // per file, set before the worker starts
    MediaLibThumbnailWorker worker(CreateThumbNailFrameSource(), [&](uint64_t token, int32_t, int64_t, const QImage&) {
        std::lock_guard lock(mutex);
        // A strip is full with every time its file was asked for (nine, fewer for short files).
        if (++frames[token] == int(wanted[size_t(token - 1)])) {
            const double now = timer.nsecsElapsed() / 1e9;
            if (firstStrip < 0)
                firstStrip = now;
            lastStrip = now;
        }
        cv.notify_all();
    });
    std::vector<std::vector<int64_t>> times;
    for (const QString& file : files) {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
        probe.waitForFinished(30000);
        const double duration = probe.readAllStandardOutput().trimmed().toDouble();
        times.push_back(GetLibraryThumbnailTimes(int64_t(duration * 1e7), {}));
        wanted.push_back(times.back().size());
    }
    timer.start();
    worker.Start();
    for (qsizetype i = 0; i < files.size(); ++i) {
        ThumbJob job;
        job.token = uint64_t(i) + 1;
        job.path = files[i];
        job.times = times[size_t(i)];
        worker.Push(job);
    }
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::minutes(30), [&] {
            int done = 0;
            for (auto& [t, n] : frames)
                done += n >= int(wanted[size_t(t - 1)]);
            return done == int(files.size());
        });
    }
    const double workerSeconds = timer.nsecsElapsed() / 1e9;
    worker.Stop();
    // The same frames by the ffmpeg tool, key frames only, one run per frame.
    timer.start();
    for (qsizetype i = 0; i < files.size(); ++i)
        for (int64_t t : times[size_t(i)]) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-skip_frame", "nokey", "-ss",
                QString::number(t / 1e7, 'f', 3), "-i", files[i], "-frames:v", "1", "-vf", "scale=110:80", "-f", "null", "-"});
            ffmpeg.waitForFinished(60000);
        }
    const double ffmpegSeconds = timer.nsecsElapsed() / 1e9;
    std::printf("case=thumbnails files=%lld first_strip_s=%.3f last_strip_s=%.3f worker_s=%.3f ffmpeg_nokey_s=%.3f peak_rss_kb=%ld\n",
        static_cast<long long>(files.size()), firstStrip, lastStrip, workerSeconds, ffmpegSeconds, PeakRssKb());
    return 0;
}

// Every file indexed by the queue with slotCount slots; the seconds until the last ended, or
// -1 when one failed.
double IndexAll(const QStringList& files, int slotCount)
{
    MediaLibIndexingQueue queue(EngineIndexingRuns(QString()), nullptr, nullptr);
    queue.SetMaxSlots(slotCount);
    queue.SetPaused(true);
    std::vector<ComPtr<CIndexingTask>> tasks;
    for (const QString& file : files) {
        QFile::remove(file + QStringLiteral(".mlmix"));
        tasks.push_back(queue.AddTask(file, QFileInfo(file).size(), QString(), false));
    }
    QElapsedTimer timer;
    timer.start();
    queue.SetPaused(false);
    for (;;) {
        bool done = true;
        for (const auto& task : tasks)
            done = done && task->GetState() >= INDEXING_FINISHED;
        if (done)
            break;
        QThread::msleep(20);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (const auto& task : tasks)
        if (task->GetState() != INDEXING_FINISHED)
            return -1;
    return seconds;
}

int Indexing(const QStringList& files)
{
    RegisterEditEngineComponent();  // false once registered: either way it is there
    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();
    // Alone first, so the at-once run does not profit from a cache the other filled less.
    IndexAll(files, 1);
    const double alone = IndexAll(files, 1);
    const double together = IndexAll(files, 2);
    std::printf("case=indexing files=%lld total_mb=%.1f one_after_other_s=%.3f at_once_s=%.3f ratio=%.3f peak_rss_kb=%ld\n",
        static_cast<long long>(files.size()), bytes / 1048576.0, alone, together, alone > 0 ? together / alone : -1.0, PeakRssKb());
    return alone < 0 || together < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == QLatin1String("paint"))
        return Paint(args.size() > 1 ? args[1].toInt() : 10000);
    if (args.size() > 1 && args[0] == QLatin1String("thumbnails"))
        return Thumbnails(args.mid(1));
    if (args.size() > 1 && args[0] == QLatin1String("indexing"))
        return Indexing(args.mid(1));
    std::fprintf(stderr, "usage: medialib_bench paint [ENTRIES] | thumbnails FILE... | indexing FILE...\n");
    return 2;
}
