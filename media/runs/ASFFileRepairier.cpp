#include "ASFFileRepairier.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <condition_variable>

#include "IndexRuns.h"
#include "components/editengine/EditEngineInterfaces.h"

CASFFileRepairier::~CASFFileRepairier()
{
    m_bCancel = true;
}

bool CASFFileRepairier::Open(const QString& path, AsfProgressFn progress)
{
    m_worker.WaitIdle();
    m_bDone = false;
    m_bCancel = false;
    m_progress = std::move(progress);
    m_strSourcePath = path;
    {
        std::lock_guard lock(m_lock);
        m_verdict = Verdict::Unknown;
        m_nCheckCode = ASF_CHECK_OK;
        m_nRepairResult = 0;
        m_strError.clear();
    }
    return ReadAsfPlayDuration(path, m_nDuration);
}

bool CASFFileRepairier::Report(int percent)
{
    m_nProgress = percent;
    return (m_progress && m_progress(percent)) || m_bCancel.load();
}

void CASFFileRepairier::StartWorker(std::function<void()> work)
{
    // One at a time: a check and a repair share the results.
    m_worker.WaitIdle();
    m_bDone.store(false, std::memory_order_release);
    m_worker.Post([this, work = std::move(work)](const std::atomic<bool>&) {
        work();
        if (m_fnDone)
            m_fnDone();
    });
}

bool CASFFileRepairier::Check(bool asynchronous)
{
    StartWorker([this] { CheckWorker(); });
    if (asynchronous)
        return true;
    m_worker.WaitIdle();
    return NeedsRepair();
}

void CASFFileRepairier::CheckWorker()
{
    const uint32_t code = CheckAsfIndex(m_strSourcePath, [this](int percent) { return Report(percent); }, &m_bCancel);
    {
        std::lock_guard lock(m_lock);
        m_nCheckCode = code;
        m_verdict = code == ASF_CHECK_OK ? Verdict::Good : code == ASF_CHECK_CANCELLED ? Verdict::Unknown : Verdict::NeedsRepair;
    }
    m_bDone.store(true, std::memory_order_release);
}

CASFFileRepairier::Verdict CASFFileRepairier::GetVerdict() const
{
    std::lock_guard lock(m_lock);
    return m_verdict;
}

uint32_t CASFFileRepairier::GetCheckCode() const
{
    std::lock_guard lock(m_lock);
    return m_nCheckCode;
}

bool CASFFileRepairier::RepairSucceeded() const
{
    std::lock_guard lock(m_lock);
    return m_nRepairResult == 0;
}

QString CASFFileRepairier::GetError() const
{
    std::lock_guard lock(m_lock);
    return m_strError;
}

bool CASFFileRepairier::Repair(const QString& outputPath, bool asynchronous)
{
    if (outputPath.isEmpty() || QFileInfo(outputPath).absoluteFilePath() == QFileInfo(m_strSourcePath).absoluteFilePath()) {
        std::lock_guard lock(m_lock);
        m_nRepairResult = E_INVALIDARG;
        m_strError = QStringLiteral("The repaired copy of %1 needs a file name of its own").arg(m_strSourcePath);
        m_bDone.store(true, std::memory_order_release);
        return false;
    }
    m_strOutputPath = outputPath;
    {
        std::lock_guard lock(m_lock);
        m_nRepairResult = 0;
        m_strError.clear();
    }
    StartWorker([this] { RepairWorker(); });
    if (asynchronous)
        return true;
    m_worker.WaitIdle();
    return RepairSucceeded();
}

namespace {

// Waits for the engine's end and keeps its first error.
class CRepairCallback : public ITrimmerObjControlCB, private CRefCounted {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ITrimmerObjControlCB) {
            *ppv = static_cast<ITrimmerObjControlCB*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT OnStart() override { return S_OK; }
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT code, const WCHAR* text) override
    {
        std::lock_guard lock(m_mutex);
        if (SUCCEEDED(m_error)) {
            m_error = code;
            m_text = text ? QString::fromUtf16(text) : QString();
        }
        return S_OK;
    }
    HRESULT OnStop() override
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_cv.notify_all();
        return S_OK;
    }
    bool WaitStopped(int ms)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stopped; });
    }
    HRESULT Error(QString& text)
    {
        std::lock_guard lock(m_mutex);
        text = m_text;
        return m_error;
    }

private:
    friend class CRefCounted;
    ~CRepairCallback() override = default;
    std::mutex m_mutex;  // guards the fields below
    std::condition_variable m_cv;
    bool m_stopped = false;
    HRESULT m_error = S_OK;
    QString m_text;
};

QString XmlValue(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
}

} // namespace

void CASFFileRepairier::RepairWorker()
{
    auto finish = [this](int32_t result, const QString& error) {
        {
            std::lock_guard lock(m_lock);
            m_nRepairResult = result;
            m_strError = error;
        }
        m_bDone.store(true, std::memory_order_release);
    };
    ComPtr<ITrimmerObjControl> engine;
    ComPtr<IModuleConfig> config;
    if (const HRESULT hr = CreateEditEngine(engine, config); FAILED(hr))
        return finish(hr, QStringLiteral("The editing engine cannot be created"));
    // The whole file copied stream by stream; the muxer writes a new index. The copy grows
    // under a hidden name beside the target, which only a finished copy replaces: a file the
    // user agreed to replace is lost only to a whole repaired copy.
    const QFileInfo target(m_strOutputPath);
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.completeBaseName() +
                            QStringLiteral(".repairing.") + target.suffix();
    const QString task = QStringLiteral("<timelines version=\"2\" >\r\n\t<timeline>\r\n\t\t<group output=\"%1\" >\r\n\t\t\t<track >\r\n"
                                        "\t\t\t\t <clip src=\"%2\" start=\"begin\" stop=\"end\" timeFormat=\"position\" />\r\n"
                                        "\t\t\t</track>\r\n\t\t</group>\r\n\t</timeline>\r\n</timelines>\r\n")
                             .arg(XmlValue(partial), XmlValue(m_strSourcePath));
    const CVariant taskValue(task);
    auto callback = ComPtr<CRepairCallback>::Attach(new CRepairCallback());
    HRESULT run = config->SetValue(&EEP_TaskTimelines, &taskValue);
    if (SUCCEEDED(run))
        run = engine->SetCallback(callback.Get());
    if (SUCCEEDED(run))
        run = engine->Start();
    if (FAILED(run)) {
        engine->SetCallback(nullptr);
        QFile::remove(partial);
        return finish(run, QStringLiteral("The repair of %1 could not start").arg(m_strSourcePath));
    }
    bool stopAsked = false;
    while (!callback->WaitStopped(50)) {
        int32_t percent = -1;
        engine->GetProgress(&percent);
        if (!stopAsked && percent >= 0 && Report(percent)) {
            engine->Stop();
            stopAsked = true;
        }
        else if (!stopAsked && m_bCancel) {
            engine->Stop();
            stopAsked = true;
        }
    }
    engine->SetCallback(nullptr);
    QString text;
    const HRESULT error = callback->Error(text);
    const bool written = !stopAsked && SUCCEEDED(error) && QFileInfo(partial).isFile();
    if (!written)
        QFile::remove(partial);
    if (stopAsked)
        return finish(E_ABORT, QStringLiteral("Stopped"));
    if (!written)
        return finish(FAILED(error) ? error : E_FAIL, text.isEmpty() ? QStringLiteral("The repaired copy was not written") : text);
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(m_strOutputPath).constData()) != 0) {
        QFile::remove(partial);
        return finish(E_FAIL, QStringLiteral("The repaired copy could not be renamed to %1").arg(m_strOutputPath));
    }
    Report(100);
    finish(0, QString());
}
