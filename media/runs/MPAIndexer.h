#pragma once
// Index files of MPEG audio media, written by the editing engine; one job on the indexer's
// CJobThread drives the run and waits for its end.
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

#include "components/editengine/EditEngineInterfaces.h"
#include "core/JobThread.h"
#include "platform/com/Unknown.h"

class CMPAIndexer : private CRefCounted {
public:
    enum class Outcome { Running, Indexed, Cancelled, Failed };
    // Called on the worker with the run's percentage; the receiver posts it on.
    using ProgressFn = std::function<void(int percent)>;

    CMPAIndexer();

    // Index folder + media title + "_" + media size + ".mpaidx" (folders created on the way).
    static QString GetIndexFileName(const QString& mediaPath);
    // An index of the media file as it is now lies in place (a stale one does not count).
    static bool IndexFileExists(const QString& mediaPath);

    // Starts the worker; false when a run was already started on this object. languageFile:
    // the engine's texts, empty for its own.
    bool StartIndexing(const QString& mediaPath, ProgressFn progress = {}, const QString& languageFile = QString());
    // Asks the running engine to stop; the partial index is thrown away.
    void Cancel() { m_bCancel = true; }
    bool IsFinished() const { return m_bFinished.load(std::memory_order_acquire); }
    // The engine's last percentage of the run; any thread.
    int GetProgress() const { return m_nPercent; }
    // Valid once IsFinished; the text names the failure.
    Outcome GetOutcome() const;
    QString GetError() const;
    // Waits for the worker; the object must not be released while it runs.
    void Wait();

    // An engine that neither stops nor moves its progress for this long is stopped.
    void SetStallLimitMs(int ms) { m_stallLimitMs = ms; }

    ULONG AddRef() { return AddRefImpl(); }
    ULONG Release() { return ReleaseImpl(this); }

private:
    friend class CRefCounted;
    ~CMPAIndexer();
    void IndexFile();
    void Finish(Outcome outcome, const QString& error);

    QString m_strMediaPath;             // set before the worker starts
    ProgressFn m_progress;              // set before the worker starts
    QString m_strLanguageFile;          // set before the worker starts
    std::atomic<bool> m_bCancel {false};
    std::atomic<bool> m_bFinished {false};  // written last by the worker, on every exit path
    std::atomic<int> m_nPercent {0};
    int m_stallLimitMs = 60000;
    mutable std::mutex m_lock;          // guards m_outcome and m_strError
    Outcome m_outcome = Outcome::Running;
    QString m_strError;
    bool m_bStarted = false;            // the owner's: StartIndexing ran
    CJobThread m_worker;                // last: joined before the rest goes
};
