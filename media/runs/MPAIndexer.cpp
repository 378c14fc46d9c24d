#include "MPAIndexer.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>

#include "EngineRun.h"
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
    m_worker.WaitIdle();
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

bool CMPAIndexer::StartIndexing(const QString& mediaPath, ProgressFn progress, const QString& languageFile)
{
    if (m_bStarted)
        return false;
    m_bStarted = true;
    m_strMediaPath = mediaPath;
    m_progress = std::move(progress);
    m_strLanguageFile = languageFile;
    // The run ends by itself or by Cancel: the job's own cancel flag only turns with this object.
    m_worker.Post([this](const std::atomic<bool>&) { IndexFile(); });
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
    const CVariant language(m_strLanguageFile);
    config->SetValue(&EEP_LanguageFile, &language);
    const CVariant source(m_strMediaPath);
    config->SetValue(&EEP_SourceFile, &source);
    const CVariant target(tmpName);
    config->SetValue(&EEP_FileToIndex, &target);
    // Driven from this worker, which waits for the engine: nothing is handed to another thread.
    CEngineRun run(nullptr, CEngineRun::Delivery::None);
    engine->SetCallback(run.Callback());
    g_Logger.Write(QStringLiteral("CMPAIndexer::IndexFile setting params end\r\n"));
    hr = run.Start(engine.Get(), [&config] {
        const CVariant start(LONG(1));
        return config->SetValue(&EEP_StartIndexing, &start);
    });
    g_Logger.Write(QStringLiteral("CMPAIndexer::IndexFile QVTE_StartIndexation\r\n"));

    bool stalled = false;
    if (SUCCEEDED(hr)) {
        using Clock = std::chrono::steady_clock;
        int lastPercent = -2;
        auto lastChange = Clock::now();
        bool stopAsked = false;
        while (!run.WaitForStop(10)) {
            CVariant progress;
            if (SUCCEEDED(config->GetValue(&EEP_IndexingProgress, &progress)) && progress.vt == VT_R8) {
                const int percent = int(progress.dblVal);
                if (percent != lastPercent) {
                    lastPercent = percent;
                    lastChange = Clock::now();
                    m_nPercent = percent;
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
        }
    }
    const CVariant stop(LONG(0));
    config->SetValue(&EEP_StartIndexing, &stop);
    engine->SetCallback(nullptr);
    const EngineRunState reported = run.Reported();
    run.Finish();
    config.Reset();
    engine.Reset();
    // Any error call counts, a notice-coded one too.
    const bool engineError = reported.hr != S_OK;
    if (engineError) {
        std::lock_guard lock(m_lock);
        if (m_strError.isEmpty())
            m_strError = QStringLiteral("%1 (0x%2)").arg(reported.errorText).arg(uint32_t(reported.hr), 8, 16, QLatin1Char('0'));
    }

    const bool complete = SUCCEEDED(hr) && reported.stops > 0 && !m_bCancel && !stalled && !engineError && QFileInfo::exists(tmpName);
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
