#include "MPAIndexer.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>

#include "IndexRuns.h"
#include "core/FileHelpers.h"
#include "core/Logger.h"
#include "core/PathUtils.h"

CMPAIndexer::CMPAIndexer() = default;

CMPAIndexer::~CMPAIndexer()
{
    Wait();
}

void CMPAIndexer::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

HRESULT CMPAIndexer::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_ITrimmerObjControlCB || riid == IID_IUnknown) {
        *ppv = static_cast<ITrimmerObjControlCB*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CMPAIndexer::OnStop()
{
    m_bStopped = true;
    return S_OK;
}

HRESULT CMPAIndexer::OnError(HRESULT code, const WCHAR* text)
{
    m_bEngineError = true;
    std::lock_guard lock(m_lock);
    if (m_strError.isEmpty())
        m_strError = QStringLiteral("%1 (0x%2)").arg(text ? QString::fromUtf16(text) : QString()).arg(uint32_t(code), 8, 16, QLatin1Char('0'));
    return S_OK;
}

QString CMPAIndexer::GetIndexFileName(const QString& mediaPath)
{
    const QString folder = GetIndexFolder();
    const QString name = QStringLiteral("%1_%2.mpaidx").arg(GetFileNamePart(mediaPath, true)).arg(GetFileSize64(mediaPath));
    return folder.isEmpty() ? name : folder + u'/' + name;
}

bool CMPAIndexer::IndexFileExists(const QString& mediaPath)
{
    CIndex index;
    return SUCCEEDED(index.Open(GetIndexFileName(mediaPath))) && IsIndexFresh(index, mediaPath);
}

bool CMPAIndexer::StartIndexing(const QString& mediaPath, ProgressFn progress)
{
    if (m_worker.joinable())
        return false;
    m_strMediaPath = mediaPath;
    m_progress = std::move(progress);
    m_worker = std::thread([this] { IndexFile(); });
    return true;
}

CMPAIndexer::Outcome CMPAIndexer::GetOutcome() const
{
    std::lock_guard lock(m_lock);
    return m_outcome;
}

QString CMPAIndexer::GetError() const
{
    std::lock_guard lock(m_lock);
    return m_strError;
}

void CMPAIndexer::Finish(Outcome outcome, const QString& error)
{
    {
        std::lock_guard lock(m_lock);
        m_outcome = outcome;
        if (m_strError.isEmpty())
            m_strError = error;
    }
    m_bFinished.store(true, std::memory_order_release);
}

void CMPAIndexer::IndexFile()
{
    const QString indexName = GetIndexFileName(m_strMediaPath);
    const QString tmpName = indexName + QStringLiteral(".tmp");
    ComPtr<ITrimmerObjControl> engine;
    ComPtr<IModuleConfig> config;
    HRESULT hr = CreateEditEngine(engine, config);
    if (hr == E_NOINTERFACE) {
        g_Logger.Write(QStringLiteral("pITrimmerObjControl->QueryInterface failed\r\n"));
        return Finish(Outcome::Failed, QStringLiteral("The editing engine has no parameters"));
    }
    if (FAILED(hr)) {
        g_Logger.Write(QStringLiteral("CreateCOMInstance CLSID_TrimmerObjControl failed\r\n"));
        return Finish(Outcome::Failed, QStringLiteral("The editing engine cannot be created (0x%1)").arg(uint32_t(hr), 8, 16, QLatin1Char('0')));
    }
    g_Logger.Write(QStringLiteral("CMPAIndexer::IndexFile setting params begin\r\n"));
    const CVariant source(m_strMediaPath);
    config->SetValue(&EEP_SourceFile, &source);
    const CVariant target(tmpName);
    config->SetValue(&EEP_FileToIndex, &target);
    engine->SetCallback(this);
    g_Logger.Write(QStringLiteral("CMPAIndexer::IndexFile setting params end\r\n"));
    const CVariant start(LONG(1));
    hr = config->SetValue(&EEP_StartIndexing, &start);
    g_Logger.Write(QStringLiteral("CMPAIndexer::IndexFile QVTE_StartIndexation\r\n"));

    bool stalled = false;
    if (SUCCEEDED(hr)) {
        using Clock = std::chrono::steady_clock;
        int lastPercent = -2;
        auto lastChange = Clock::now();
        bool stopAsked = false;
        while (!m_bStopped) {
            CVariant progress;
            if (SUCCEEDED(config->GetValue(&EEP_IndexingProgress, &progress)) && progress.vt == VT_R8) {
                const int percent = int(progress.dblVal);
                if (percent != lastPercent) {
                    lastPercent = percent;
                    lastChange = Clock::now();
                    if (m_progress)
                        m_progress(percent);
                }
            }
            if (!stopAsked && Clock::now() - lastChange > std::chrono::milliseconds(m_stallLimitMs))
                stalled = true;
            if (!stopAsked && (m_bCancel || stalled)) {
                // The engine's stop report follows; the partial file is thrown away below.
                const CVariant stop(LONG(0));
                config->SetValue(&EEP_StartIndexing, &stop);
                stopAsked = true;
                lastChange = Clock::now();
            }
            else if (stopAsked && Clock::now() - lastChange > std::chrono::milliseconds(m_stallLimitMs))
                break;  // an engine that does not even report its stop is left behind
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const CVariant stop(LONG(0));
    config->SetValue(&EEP_StartIndexing, &stop);
    engine->SetCallback(nullptr);
    config.Reset();
    engine.Reset();

    const bool complete = SUCCEEDED(hr) && m_bStopped && !m_bCancel && !stalled && !m_bEngineError && QFileInfo::exists(tmpName);
    if (!complete) {
        QFile::remove(tmpName);
        if (m_bCancel)
            return Finish(Outcome::Cancelled, QString());
        return Finish(Outcome::Failed, stalled ? QStringLiteral("The indexing of %1 stopped making progress").arg(m_strMediaPath)
                                               : QStringLiteral("The indexing of %1 failed").arg(m_strMediaPath));
    }
    // An index already in place (another run finished first) is kept.
    if (QFileInfo::exists(indexName)) {
        QFile::remove(tmpName);
        return Finish(Outcome::Indexed, QString());
    }
    if (!QFile::rename(tmpName, indexName)) {
        QFile::remove(tmpName);
        return Finish(Outcome::Failed, QStringLiteral("%1 cannot be moved into place").arg(indexName));
    }
    Finish(Outcome::Indexed, QString());
}
