/*
 * Runs index checks and repairs one at a time on a single worker and keeps their outcome for other
 * threads to read. Open comes first: it sets the source and clears earlier results. Check and
 * Repair then pass their work to StartWorker, and either return at once or wait for the worker.
 * Results are written under m_lock and m_bDone is set after them, so a caller that sees IsDone
 * finds them complete. A repair writes through the editing engine to a hidden file, which is
 * renamed to the target at the end.
 */
#include "ASFFileRepairier.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "EngineRun.h"
#include "IndexRuns.h"
#include "components/editengine/EditEngineInterfaces.h"

CASFFileRepairier::~CASFFileRepairier()
{
    // Lets a running check or repair end early, since destroying m_worker waits for it.
    m_bCancel = true;
}

bool CASFFileRepairier::Open(const QString& path, AsfProgressFn progress)
{
    // The worker reads the path and the progress function without the lock, so they may change
    // only while it is idle.
    m_worker.WaitIdle();
    m_bDone = false;
    // Cleared only here: a cancel request also stops later checks and repairs until the next Open.
    m_bCancel = false;
    m_progress = std::move(progress);
    m_strSourcePath = path;
    {
        std::lock_guard lock(m_lock);
        m_verdict = Verdict::Unknown;
        m_nCheckCode = ASF_CHECK_OK;
        m_nRepairResult = 0;
        m_failure = Failure::None;
        m_strError.clear();
    }
    return ReadAsfPlayDuration(path, m_nDuration);
}

bool CASFFileRepairier::Report(int percent)
{
    m_nProgress = percent;
    // The progress function is called even after a cancel; true from either source tells the
    // caller to stop.
    return (m_progress && m_progress(percent)) || m_bCancel.load();
}

void CASFFileRepairier::StartWorker(std::function<void()> work)
{
    // One at a time: a check and a repair share the results.
    m_worker.WaitIdle();
    // Lowered before the work is posted, so a caller polling IsDone cannot take the previous job's
    // end for this one's.
    m_bDone.store(false, std::memory_order_release);
    m_worker.Post([this, work = std::move(work)](const std::atomic<bool>&) {
        work();
        // Runs after work has stored its results and set m_bDone, so the handler can read them at
        // once.
        if (m_fnDone)
            m_fnDone();
    });
}

bool CASFFileRepairier::Check(bool asynchronous)
{
    StartWorker([this] { CheckWorker(); });
    // True here says only that the check was started; the verdict is read once it is done.
    if (asynchronous)
        return true;
    m_worker.WaitIdle();
    return NeedsRepair();
}

void CASFFileRepairier::CheckWorker()
{
    // Holds if the check throws, so an exception ends with this code and the NeedsRepair verdict.
    uint32_t code = ASF_CHECK_CANNOT_READ;
    QString error;
    try {
        code = CheckAsfIndex(m_strSourcePath, [this](int percent) { return Report(percent); }, &m_bCancel);
    }
    catch (const std::exception& e) {
        // Out of memory on a damaged file: the file is unreadable, the program goes on.
        error = QStringLiteral("The check of %1 failed: %2").arg(m_strSourcePath, QString::fromLocal8Bit(e.what()));
    }
    {
        std::lock_guard lock(m_lock);
        m_nCheckCode = code;
        if (!error.isEmpty())
            m_strError = error;
        // A cancelled check proves nothing, so the verdict stays Unknown; every code other than OK
        // and cancelled asks for a repair.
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
    // 0 is also the value before and during a repair, so the answer counts only once a repair is
    // done.
    return m_nRepairResult == 0;
}

QString CASFFileRepairier::GetError() const
{
    std::lock_guard lock(m_lock);
    return m_strError;
}

CASFFileRepairier::Failure CASFFileRepairier::GetFailure() const
{
    std::lock_guard lock(m_lock);
    return m_failure;
}

bool CASFFileRepairier::Repair(const QString& outputPath, bool asynchronous)
{
    // Refused before any worker starts: the results are set here on the caller's thread and the
    // done handler is not called.
    if (outputPath.isEmpty() || QFileInfo(outputPath).absoluteFilePath() == QFileInfo(m_strSourcePath).absoluteFilePath()) {
        std::lock_guard lock(m_lock);
        m_nRepairResult = E_INVALIDARG;
        m_failure = Failure::Other;
        m_strError = QStringLiteral("The repaired copy of %1 needs a file name of its own").arg(m_strSourcePath);
        m_bDone.store(true, std::memory_order_release);
        return false;
    }
    m_strOutputPath = outputPath;
    {
        std::lock_guard lock(m_lock);
        m_nRepairResult = 0;
        m_failure = Failure::None;
        m_strError.clear();
    }
    StartWorker([this] { RepairWorker(); });
    if (asynchronous)
        return true;
    m_worker.WaitIdle();
    return RepairSucceeded();
}

namespace {

QString XmlValue(QString text)
{
    // The ampersand is replaced first; otherwise the ampersands brought in by the later
    // replacements would be escaped again.
    return text.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
}

} // namespace

void CASFFileRepairier::RepairWorker()
{
    // Every way out of the repair goes through here, so the results are always stored before
    // m_bDone is raised. A result of 0 overrides the failure kind with None.
    auto finish = [this](int32_t result, const QString& error, Failure failure = Failure::Other) {
        {
            std::lock_guard lock(m_lock);
            m_nRepairResult = result;
            m_failure = result == 0 ? Failure::None : failure;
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
    // For a target /v/a.b.wmv this gives /v/.a.b.repairing.wmv. Staying in the target's directory
    // lets the final rename replace the target without copying, and the suffix is kept.
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.completeBaseName() +
                            QStringLiteral(".repairing.") + target.suffix();
    // Both paths go in through one arg call, so a "%2" inside the first path is not taken for a
    // placeholder.
    const QString task = QStringLiteral("<timelines version=\"2\" >\r\n\t<timeline>\r\n\t\t<group output=\"%1\" >\r\n\t\t\t<track >\r\n"
                                        "\t\t\t\t <clip src=\"%2\" start=\"begin\" stop=\"end\" timeFormat=\"position\" />\r\n"
                                        "\t\t\t</track>\r\n\t\t</group>\r\n\t</timeline>\r\n</timelines>\r\n")
                             .arg(XmlValue(partial), XmlValue(m_strSourcePath));
    const CVariant taskValue(task);
    // Driven from this worker, which waits for the engine: nothing is handed to another thread.
    CEngineRun engineRun(nullptr, CEngineRun::Delivery::None);
    // The task and the callback must be in place before the start, since the engine may report
    // from its own thread at once.
    HRESULT run = config->SetValue(&EEP_TaskTimelines, &taskValue);
    if (SUCCEEDED(run))
        run = engine->SetCallback(engineRun.Callback());
    if (SUCCEEDED(run))
        run = engineRun.Start(engine.Get());
    if (FAILED(run)) {
        // The engine must let go of the callback before engineRun leaves scope.
        engine->SetCallback(nullptr);
        QFile::remove(partial);
        return finish(run, QStringLiteral("The repair of %1 could not start").arg(m_strSourcePath), Failure::Refused);
    }
    bool stopAsked = false;
    // Wakes every 50 ms to pass on progress and look for a cancel. After asking for the stop it
    // keeps waiting until the engine reports it, because the partial file is removed below.
    while (!engineRun.WaitForStop(50)) {
        int32_t percent = -1;
        engine->GetProgress(&percent);
        // A percent still at -1 means no progress was given, so nothing is reported, but m_bCancel
        // is looked at all the same.
        if (!stopAsked && ((percent >= 0 && Report(percent)) || m_bCancel)) {
            engineRun.Stop();
            stopAsked = true;
        }
    }
    engine->SetCallback(nullptr);
    const EngineRunState reported = engineRun.Reported();
    // Ends the run, so the destructor of engineRun does not ask the engine to stop again.
    engineRun.Finish();
    const HRESULT error = reported.hr;
    const QString text = reported.errorText;
    // A success code alone is not enough: the file must exist, and a repair that was asked to stop
    // never replaces the target, even if the engine got to the end.
    const bool written = !stopAsked && SUCCEEDED(error) && QFileInfo(partial).isFile();
    if (!written)
        QFile::remove(partial);
    if (stopAsked)
        return finish(E_ABORT, QStringLiteral("Stopped"));
    if (!written)
        return finish(FAILED(error) ? error : E_FAIL, text.isEmpty() ? QStringLiteral("The repaired copy was not written") : text,
                      Failure::Reported);
    // On POSIX systems rename replaces an existing target in one step, so it holds either the old
    // file or the whole new one.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(m_strOutputPath).constData()) != 0) {
        QFile::remove(partial);
        return finish(E_FAIL, QStringLiteral("The repaired copy could not be renamed to %1").arg(m_strOutputPath));
    }
    // The return value is ignored, as the copy is already in place and a cancel comes too late.
    Report(100);
    finish(0, QString());
}
