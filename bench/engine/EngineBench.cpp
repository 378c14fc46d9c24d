// Runs the editing engine on one task, as the program does (task text, Start, callbacks), and
// reports wall time and peak memory.
// Usage: engine_bench SOURCE OUTPUT START_S STOP_S [OUT_TYPE]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>

#include "components/editengine/EditEngine.h"

namespace {

class CWaiter : public ITrimmerObjControlCB {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnStart() override { return S_OK; }
    HRESULT OnNotify() override { return S_OK; }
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
        std::fprintf(stderr, "usage: engine_bench SOURCE OUTPUT START_S STOP_S [OUT_TYPE]\n");
        return 2;
    }
    const QString outType = args.size() > 5 ? QStringLiteral("out_type=\"%1\" ").arg(args[5]) : QString();
    const QString task = QStringLiteral("<timelines version=\"2\" >\r\n\t<timeline>\r\n\t\t<group output=\"%1\" %2>\r\n"
                                        "\t\t\t<track accuracy=\"gop\" flags=\"\" >\r\n"
                                        "\t\t\t\t <clip src=\"%3\" start=\"%4\" stop=\"%5\" timeFormat=\"100ns_units\" />\r\n"
                                        "\t\t\t</track>\r\n\t\t</group>\r\n\t</timeline>\r\n</timelines>\r\n")
                             .arg(args[2], outType, args[1])
                             .arg(llround(args[3].toDouble() * 1e7))
                             .arg(llround(args[4].toDouble() * 1e7));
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
    QElapsedTimer timer;
    timer.start();
    if (SUCCEEDED(hr))
        hr = control->Start();
    if (SUCCEEDED(hr))
        hr = waiter.Wait();
    const double seconds = timer.nsecsElapsed() / 1e9;
    control->SetCallback(nullptr);
    config->Release();
    control->Release();
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("result=0x%08x seconds=%.3f peak_rss_kb=%ld\n", unsigned(hr), seconds, ru.ru_maxrss);
    return hr == S_OK ? 0 : 1;
}
