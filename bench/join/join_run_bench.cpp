// Times one join of the same files three ways, in one run: through the join manager (rows added,
// Start Joining, the end of the run handled), the editing engine alone with the same task text,
// and ffmpeg's concat demuxer with stream copy. Goal: the window adds under 5 % to the engine.
// Usage: join_run_bench SOURCE [copies]   (SOURCE: e.g. from bench/make-joined-media.sh)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "batch/JointDialog.h"
#include "components/editengine/EditEngineRegistration.h"
#include "controls/MessageBoxes.h"
#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"
#include "platform/win/Dialog.h"

namespace {

// Waits for the engine's stop on the calling thread (the bench has no window to keep alive).
class StopWaiter final : public ITrimmerObjControlCB {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<ITrimmerObjControlCB>(this, riid, IID_ITrimmerObjControlCB, ppv);
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnStart() override { return S_OK; }
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT, const WCHAR*) override
    {
        failed = true;
        return S_OK;
    }
    HRESULT OnStop() override
    {
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
        return S_OK;
    }
    void Wait()
    {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return done; });
    }
    bool failed = false;

private:
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
};

double EngineAlone(const std::vector<JoinSource>& rows, const QString& output)
{
    CJoinRun run;
    CJoinRun::Parameters p;
    QElapsedTimer t;
    t.start();
    if (FAILED(run.Configure(FillTimeLine(rows, {}, output, {}), p)))
        return -1;
    StopWaiter waiter;
    run.Control()->SetCallback(&waiter);
    if (FAILED(run.Start()))
        return -1;
    waiter.Wait();
    const double ms = t.elapsed();
    run.Control()->SetCallback(nullptr);
    return waiter.failed ? -1 : ms;
}

double Concat(const QStringList& files, const QString& output, const QString& listPath)
{
    QFile list(listPath);
    list.open(QIODevice::WriteOnly);
    for (const QString& f : files)
        list.write(QStringLiteral("file '%1'\n").arg(f).toUtf8());
    list.close();
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute(QStringLiteral("ffmpeg"),
                                     {"-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i",
                                      listPath, "-map", "0", "-c", "copy", output});
    return rc == 0 ? t.elapsed() : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: join_run_bench SOURCE [copies]\n");
        return 2;
    }
    const QString source = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int copies = argc > 2 ? std::max(2, std::atoi(argv[2])) : 20;
    RegisterEditEngineComponent();
    QTemporaryDir dir;
    const QString ext = QFileInfo(source).suffix();
    QStringList files;
    for (int i = 0; i < copies; ++i) {
        const QString path = dir.filePath(QStringLiteral("part_%1.%2").arg(i, 2, 10, QChar(u'0')).arg(ext));
        if (!QFile::link(source, path))
            QFile::copy(source, path);
        files << path;
    }
    // Every box answered No: no question stops the run, no finished box waits.
    SetModalDialogHook([](CDialog*) { return int(IDNO); });

    // ffmpeg first: its reads also bring the files into the page cache for the other two.
    const double concatMs = Concat(files, dir.filePath("concat." + ext), dir.filePath("list.txt"));
    QFile::remove(dir.filePath("concat." + ext));

    std::vector<JoinSource> rows;
    for (const QString& f : files) {
        HRESULT hr = E_FAIL;
        CMediaTypeChecker a(f, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
        rows.push_back(JoinSourceOf(a));
    }
    // The engine before and after the window: the writes of one run are flushed during the next.
    const double engineFirstMs = EngineAlone(rows, dir.filePath("engine1." + ext));
    QFile::remove(dir.filePath("engine1." + ext));

    // Through the window: the rows as the manager adds them, then Start Joining to the end.
    CJointDialog dialog;
    dialog.CreateModeless();
    QElapsedTimer added;
    added.start();
    QSignalSpy addDone(&dialog, &CJointDialog::filesAdded);
    dialog.RunAddFilesThread(files);
    addDone.wait(600000);
    const double addMs = added.elapsed();
    dialog.SetOutputFile(dir.filePath("window." + ext));
    QSignalSpy finished(&dialog, &CJointDialog::joinFinished);
    QElapsedTimer t;
    t.start();
    dialog.OnStartJoining();
    finished.wait(3600000);
    const double windowMs = t.elapsed();

    QFile::remove(dir.filePath("window." + ext));
    const double engineMs = EngineAlone(rows, dir.filePath("engine." + ext));

    const double mb = QFileInfo(source).size() / 1048576.0 * copies;
    std::printf("join of %d x %.1f MB (%s), one run\n", copies, mb / copies, qPrintable(QFileInfo(source).fileName()));
    std::printf("  rows added (analysis)       %8.0f ms\n", addMs);
    std::printf("  through the join manager    %8.0f ms  %6.1f MB/s\n", windowMs, mb / (windowMs / 1000));
    std::printf("  engine alone, before        %8.0f ms  %6.1f MB/s\n", engineFirstMs, mb / (engineFirstMs / 1000));
    std::printf("  engine alone, after         %8.0f ms  %6.1f MB/s\n", engineMs, mb / (engineMs / 1000));
    std::printf("  ffmpeg -f concat -c copy    %8.0f ms  %6.1f MB/s\n", concatMs, mb / (concatMs / 1000));
    if (engineMs > 0 && engineFirstMs > 0)
        std::printf("  window over engine (mean)   %+7.1f %%\n", (windowMs / ((engineMs + engineFirstMs) / 2) - 1) * 100);
    return 0;
}
