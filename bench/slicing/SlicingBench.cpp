// One file split into N parts three ways, each timed from start to the last byte written:
// through the split run (progress window, timer, output list), by the engine alone on the
// same task list, and by ffmpeg's segment muxer at the cut points the engine chose. Then
// many files added to the split dialog: the time until the list is full and the longest gap
// between two ticks of a 1 ms timer on the UI thread meanwhile.
// Usage: slicing_bench <media> [parts] [files to add] [small media to add]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "components/editengine/EditEngineIds.h"
#include "components/editengine/EditEngineRegistration.h"
#include "core/ComponentFactory.h"
#include "dialogs/SplitDialog.h"
#include "media/ProfileParser.h"
#include "platform/com/Variant.h"
#include "platform/win/Wnd.h"
#include "project/XTLParser.h"

namespace {

class CBareHost : public ISplitRunHost {
public:
    explicit CBareHost(QString folder) : m_folder(std::move(folder)) {}
    void AutoBackupProject() override {}
    QString MakeTempFileName() override { return m_folder + QStringLiteral("/tasks.xtl"); }
    QString EngineProfile() override { return {}; }
    QString ComponentsKey() override { return {}; }
    QString WorkFolder() override { return {}; }
    void ReleasePreview(std::function<void()> released) override { released(); }
    void RebuildPreview() override {}
    void ClearEngineError() override {}
    void SetEngineError(HRESULT, const QString&) override {}
    HRESULT GetLastEngineError() override { return S_OK; }
    void ShowEngineError() override {}
    void RestoreFromTray() override {}
    void OnFinishOperation() override {}
    void ApplyStreamSelectionToTrack(QVL_TimeLineTrack&) override {}
    int AddTaskToBatch(const QVL_TimeLine&) override { return -2; }

private:
    QString m_folder;
};

// Times each event the UI thread delivers while armed, so the longest gap can be told apart:
// one slow event, or many quick ones queued behind each other.
class CTimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!armed || depth > 0)
            return QApplication::notify(receiver, event);
        ++depth;
        QElapsedTimer t;
        t.start();
        const bool done = QApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        --depth;
        const QString what = QStringLiteral("type %1 to %2").arg(int(event->type())).arg(QString::fromLatin1(receiver->metaObject()->className()));
        if (ns > slowest) {
            slowest = ns;
            slowestWhat = what;
        }
        if (ns > 5000000)
            slow << QStringLiteral("%1 ms at %2 ms: %3").arg(double(ns) / 1e6, 0, 'f', 1).arg(clock.elapsed()).arg(what);
        return done;
    }
    bool armed = false;
    int depth = 0;
    qint64 slowest = 0;
    QString slowestWhat;
    QStringList slow;  // events over 5 ms
    QElapsedTimer clock;
};

class CStopWaiter final : public ITrimmerObjControlCB {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<ITrimmerObjControlCB>(this, riid, IID_ITrimmerObjControlCB, ppv);
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnStart() override { return S_OK; }
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT, const WCHAR*) override { return S_OK; }
    HRESULT OnStop() override
    {
        std::lock_guard lock(m);
        stopped = true;
        cv.notify_all();
        return S_OK;
    }
    std::mutex m;
    std::condition_variable cv;
    bool stopped = false;
};

// The calling thread's processor time: a wall-clock gap the thread spent waiting for a core
// on a loaded machine is not work the UI thread did.
qint64 ThreadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

QVL_TimeLines Tasks(const QString& media, const QString& out, int parts)
{
    SplitTaskInput in;
    SplitFileEntry e;
    e.path = media;
    e.fileType = 7;
    in.files = {e};
    in.output.path = QDir(out).filePath(QStringLiteral("part.mp4"));
    in.settings.nType = SPLIT_BY_PARTS;
    in.settings.nParts = parts;
    return BuildSplitTasks(in);
}

double Probe(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    CTimedApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: slicing_bench <media> [parts] [files] [small media]\n");
        return 2;
    }
    const QString media = QString::fromLocal8Bit(argv[1]);
    const int parts = argc > 2 ? std::atoi(argv[2]) : 10;
    const int files = argc > 3 ? std::atoi(argv[3]) : 1000;
    // Absolute: the links made to it below live in another folder.
    const QString small = QFileInfo(argc > 4 ? QString::fromLocal8Bit(argv[4]) : media).absoluteFilePath();
    RegisterEditEngineComponent();
    std::printf("source %s, %.0f MB, %d parts\n", qPrintable(QFileInfo(media).fileName()),
                double(QFileInfo(media).size()) / (1 << 20), parts);

    // The source read once, so that no way below pays for the first read from disk.
    {
        QFile f(media);
        if (f.open(QIODevice::ReadOnly))
            while (!f.read(1 << 22).isEmpty()) {
            }
    }
    // Rounds alternate the two ways so that neither gains from the other's cache; the
    // fastest round of each counts.
    CWnd owner;
    QStringList runOutputs;
    double runMs = 1e12, engineMs = 1e12;
    for (int round = 0; round < 3; ++round) {
    QTemporaryDir runDir;
    CBareHost host(runDir.path());
    {
        CSplitRun run(&host, &owner);
        bool ended = false;
        QObject::connect(&run, &CSplitRun::runEnded, [&](const SplitRunResult& r) {
            runOutputs = r.outputs;
            ended = true;
        });
        QElapsedTimer t;
        t.start();
        if (!run.Start(Tasks(media, runDir.path(), parts), 1, runDir.path())) {
            std::fprintf(stderr, "split run did not start: %s\n", qPrintable(run.LastStartError()));
            return 1;
        }
        while (!ended)
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        runMs = std::min(runMs, double(t.elapsed()));
    }

    // The engine alone, the same task list, timed from the engine's creation as the split run is.
    QTemporaryDir engineDir;
    {
        QElapsedTimer t;
        t.start();
        ITrimmerObjControl* raw = nullptr;
        CComponentRequest request;
        request.Init(GUID_QVLComponents, CLSID_QVLEditEngine, IID_ITrimmerObjControl);
        CComponentResult result(&raw);
        if (FAILED(CreateComponentObject(request, result)) || !raw)
            return 1;
        ComPtr<ITrimmerObjControl> control = ComPtr<ITrimmerObjControl>::Attach(raw);
        ComPtr<IModuleConfig> config;
        control.As(IID_IModuleConfig, config);
        const QString list = engineDir.filePath(QStringLiteral("tasks.xtl"));
        CXTLParser writer;
        writer.WriteXTL(list, Tasks(media, engineDir.path(), parts), nullptr, true);
        CStopWaiter waiter;
        control->SetCallback(&waiter);
        CVariant file(list);
        config->SetValue(&EEP_TaskListFile, &file);
        config->CommitChanges(nullptr);
        if (FAILED(control->Start())) {
            std::fprintf(stderr, "the engine did not start\n");
            return 1;
        }
        std::unique_lock lock(waiter.m);
        waiter.cv.wait(lock, [&] { return waiter.stopped; });
        engineMs = std::min(engineMs, double(t.elapsed()));
        lock.unlock();
        control->SetCallback(nullptr);
    }
    }
    std::printf("split run:       %8.0f ms  %lld files\n", runMs, static_cast<long long>(runOutputs.size()));
    std::printf("engine alone:    %8.0f ms  (split run adds %.1f %%)\n", engineMs, (runMs / engineMs - 1.0) * 100.0);

    // ffmpeg's segment muxer at the engine's cut points.
    QStringList cuts;
    double at = 0;
    for (int i = 0; i + 1 < runOutputs.size(); ++i) {
        at += Probe(runOutputs[i]);
        cuts << QString::number(at, 'f', 3);
    }
    qint64 ffMs = -1;
    qsizetype ffFiles = 0;
    for (int round = 0; round < 3; ++round) {
    QTemporaryDir ffDir;
    QProcess ff;
    QElapsedTimer t;
    t.start();
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), media,
                                        QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"),
                                        QStringLiteral("-f"), QStringLiteral("segment"), QStringLiteral("-segment_times"),
                                        cuts.join(u','), QStringLiteral("-reset_timestamps"), QStringLiteral("1"),
                                        ffDir.filePath(QStringLiteral("part_%03d.mp4"))});
    ff.waitForFinished(-1);
    ffMs = ffMs < 0 ? t.elapsed() : std::min(ffMs, t.elapsed());
    ffFiles = QDir(ffDir.path()).entryList(QDir::Files).size();
    }
    std::printf("ffmpeg segment:  %8lld ms  %lld files\n", static_cast<long long>(ffMs), static_cast<long long>(ffFiles));

    // Many files added to the dialog.
    QTemporaryDir addDir;
    for (int i = 0; i < files; ++i)
        QFile::link(small, addDir.filePath(QStringLiteral("clip_%1.mp4").arg(i, 5, 10, QChar(u'0'))));
    QStringList paths;
    for (const QString& name : QDir(addDir.path()).entryList(QDir::Files, QDir::Name))
        paths << addDir.filePath(name);
    CDialogSplitByTimeSizeParts dialog(&owner);
    // The view's profile: without one every file is refused and the list stays empty.
    SplitAnalysisOptions options;
    options.profile = QString::fromWCharArray(kDefaultFilterProfile);
    dialog.SetAnalysisOptions(options);
    dialog.CreateModeless();
    dialog.show();
    // Its first paint is the dialog's opening, not the adding's.
    for (int i = 0; i < 10; ++i)
        app.processEvents(QEventLoop::AllEvents, 10);
    qint64 longest = 0, last = -1, longestCpu = 0, lastCpu = -1;
    QElapsedTimer clock;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = ThreadCpuNs();
        if (last >= 0) {
            longest = std::max(longest, now - last);
            longestCpu = std::max(longestCpu, cpu - lastCpu);
        }
        last = now;
        lastCpu = cpu;
    });
    clock.start();
    tick.start();
    app.clock.start();
    app.armed = true;
    dialog.RunAddFilesThread(paths);
    // Until the worker's end has been served: a file the analysis refuses is no row, and
    // waiting for a full list would then never end.
    while (dialog.IsAddingFiles())
        app.processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    app.armed = false;
    std::printf("%d files added:  %8lld ms, longest UI gap %.1f ms (UI thread busy %.1f ms at most), %lld rows\n", files,
                static_cast<long long>(clock.elapsed()), double(longest) / 1e6, double(longestCpu) / 1e6,
                static_cast<long long>(dialog.Entries().size()));
    std::printf("slowest event:   %8.1f ms  (%s)\n", double(app.slowest) / 1e6, qPrintable(app.slowestWhat));
    for (const QString& line : app.slow.mid(0, 12))
        std::printf("  over 5 ms: %s\n", qPrintable(line));
    return 0;
}
