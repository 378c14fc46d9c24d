// Runs the editing engine on one task, as the program does (task text, Start, callbacks), and
// reports wall time and peak memory. With the mode "remux" the same cut goes straight to the
// stream-copy writer, the path transport streams take where packets cannot be copied; with
// "copy" to the MP4 media-data copy.
// Usage: engine_bench SOURCE OUTPUT START_S STOP_S [OUT_TYPE [TRACK_FLAGS [remux|copy]]]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>

#include "components/editengine/EditEngine.h"
#include "components/editengine/Mp4BoxCutter.h"
#include "components/editengine/StreamCopyWriter.h"
#include "project/TimeLinesNames.h"
#include "project/XTLParser.h"

namespace {

// Times one cut, made either by the engine behind its control interface or by a direct call to one
// of two writers. On the engine path main turns the arguments into a timeline document, serialises
// it, commits the text as configuration and starts the run, then blocks until the stop callback
// arrives. The direct modes fill an OutputJob instead and return before an engine is created. The
// callback object carries the stop flag and the latest error to main, both guarded by one mutex.
class CWaiter : public ITrimmerObjControlCB {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are fixed because the object lives on main's stack and must not delete itself;
    // main detaches it before it goes out of scope.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnStart() override { return S_OK; }
    HRESULT OnNotify() override { return S_OK; }
    // Only records the code, a later error replacing an earlier one; the waiting thread is not
    // woken until OnStop.
    HRESULT OnError(HRESULT code, const WCHAR* text) override
    {
        std::lock_guard lock(m_mutex);
        m_error = code;
        std::fprintf(stderr, "error 0x%08x: %s\n", unsigned(code), qPrintable(QString::fromUtf16(text)));
        return S_OK;
    }
    HRESULT OnStop() override
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_cv.notify_all();
        return S_OK;
    }
    HRESULT Wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a stop that came before the wait began as well as spurious
        // wake-ups. There is no time limit.
        m_cv.wait(lock, [&] { return m_stopped; });
        return m_error;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopped = false;
    HRESULT m_error = S_OK;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: engine_bench SOURCE OUTPUT START_S STOP_S [OUT_TYPE [TRACK_FLAGS [remux|copy]]]\n");
        return 2;
    }
    // Any other seventh argument falls through to the engine path. The size test also guarantees
    // that args[6] exists below.
    if (args.size() > 7 && (args[7] == QLatin1String("remux") || args[7] == QLatin1String("copy"))) {
        editengine::OutputJob job;
        job.path = args[2];
        // Base 0 follows the prefix: "0x10" gives 16, "10" gives 10.
        job.trackFlags = args[6].toUInt(nullptr, 0);
        job.clips.push_back(editengine::ClipJob {args[1], llround(args[3].toDouble() * 1e7), llround(args[4].toDouble() * 1e7), 0});
        std::atomic<bool> cancel {false};
        QElapsedTimer timer;
        timer.start();
        const editengine::WriteResult r = args[7] == QLatin1String("copy") ? editengine::CutMp4Boxes(job, cancel, {})
                                                                           : editengine::CStreamCopyWriter(cancel).Write(job, {});
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (FAILED(r.hr))
            std::fprintf(stderr, "error 0x%08x: %s\n", unsigned(r.hr), qPrintable(r.message));
        rusage ru {};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("result=0x%08x seconds=%.3f peak_rss_kb=%ld\n", unsigned(r.hr), seconds, ru.ru_maxrss);
        // Stricter than the FAILED test above: a success code other than S_OK prints no error text
        // but still exits with 1.
        return r.hr == S_OK ? 0 : 1;
    }
    // Written by the project's own writer, so any source or output path reads back as given.
    QVL_TimeLineClip clip;
    clip.src = args[1];
    clip.start = llround(args[3].toDouble() * 1e7);
    clip.stop = llround(args[4].toDouble() * 1e7);
    QVL_TimeLineTrack track;
    track.accuracy = 0;
    track.flags = args.size() > 6 ? args[6].toUInt(nullptr, 0) : 0;
    track.clips.push_back(clip);
    QVL_TimeLineGroup group;
    group.output = args[2];
    group.out_type = args.size() > 5 ? OutTypeFromName(args[5]) : 0;
    group.tracks.push_back(track);
    QVL_TimeLines doc;
    doc.timelines.emplace_back().groups.push_back(group);
    const QString task = WriteTimelinesText(doc);
    ITrimmerObjControl* control = nullptr;
    if (FAILED(CreateEditEngine(IID_ITrimmerObjControl, reinterpret_cast<void**>(&control))))
        return 1;
    IModuleConfig* config = nullptr;
    control->QueryInterface(IID_IModuleConfig, reinterpret_cast<void**>(&config));
    CWaiter waiter;
    control->SetCallback(&waiter);
    CVariant text(task);
    config->SetValue(&EEP_TaskTimelines, &text);
    HRESULT hr = config->CommitChanges(nullptr);
    if (FAILED(hr))
        std::fprintf(stderr, "task refused: %s\n", qPrintable(static_cast<CQVLEditEngine*>(control)->LastCommitError()));
    // Started after the commit, so the time to write and accept the task text is not counted.
    QElapsedTimer timer;
    timer.start();
    // A refused task skips both Start and Wait; waiting for a stop from a run that never began
    // could block forever.
    if (SUCCEEDED(hr))
        hr = control->Start();
    if (SUCCEEDED(hr))
        hr = waiter.Wait();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Detached while waiter still exists, and before the last use of control.
    control->SetCallback(nullptr);
    config->Release();
    control->Release();
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("result=0x%08x seconds=%.3f peak_rss_kb=%ld\n", unsigned(hr), seconds, ru.ru_maxrss);
    return hr == S_OK ? 0 : 1;
}
