#pragma once
// Index files of MPEG audio media, written by the editing engine on a worker thread.
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "components/editengine/EditEngineInterfaces.h"
#include "platform/com/Unknown.h"

class CMPAIndexer : public ITrimmerObjControlCB, private CRefCounted {
public:
    enum class Outcome { Running, Indexed, Cancelled, Failed };
    // Called on the worker with the run's percentage; the receiver posts it on.
    using ProgressFn = std::function<void(int percent)>;

    CMPAIndexer();

    // Index folder + media title + "_" + media size + ".mpaidx" (folders created on the way).
    static QString GetIndexFileName(const QString& mediaPath);
    // An index of the media file as it is now lies in place (a stale one does not count).
    static bool IndexFileExists(const QString& mediaPath);

    // Starts the worker; false when a run was already started on this object.
    bool StartIndexing(const QString& mediaPath, ProgressFn progress = {});
    // Asks the running engine to stop; the partial index is thrown away.
    void Cancel() { m_bCancel = true; }
    bool IsFinished() const { return m_bFinished.load(std::memory_order_acquire); }
    // Valid once IsFinished; the text names the failure.
    Outcome GetOutcome() const;
    QString GetError() const;
    // Waits for the worker; the object must not be released while it runs.
    void Wait();

    // An engine that neither stops nor moves its progress for this long is stopped.
    void SetStallLimitMs(int ms) { m_stallLimitMs = ms; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT OnStart() override { return S_OK; }
    HRESULT OnStop() override;
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT code, const WCHAR* text) override;

private:
    friend class CRefCounted;
    ~CMPAIndexer() override;
    void IndexFile();
    void Finish(Outcome outcome, const QString& error);

    QString m_strMediaPath;             // set before the worker starts
    ProgressFn m_progress;              // set before the worker starts
    std::thread m_worker;               // owned; joined by Wait and the destructor
    std::atomic<bool> m_bCancel {false};
    std::atomic<bool> m_bStopped {false};   // the engine reported its stop (engine thread)
    std::atomic<bool> m_bFinished {false};  // written last by the worker, on every exit path
    std::atomic<bool> m_bEngineError {false};
    int m_stallLimitMs = 60000;
    mutable std::mutex m_lock;          // guards m_outcome and m_strError
    Outcome m_outcome = Outcome::Running;
    QString m_strError;
};
