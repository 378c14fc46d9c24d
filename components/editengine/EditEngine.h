#pragma once
// The editing engine object: parameters, task commit and the run on its own worker thread.
//
// A task set and committed is read by CommitChanges, which refuses one it cannot read. A task
// set without a commit is read by the worker as the run's first step, so Start does not wait
// for a long list: one the worker cannot read ends the run with OnError (its reason) and a
// single OnStop, without OnStart.
//
// The engine owns its worker: no run keeps the engine alive, and the last Release cancels the
// run and joins the worker. Callbacks come from the worker; once the last OnStop has returned
// it no longer touches the callback, and SetCallback waits for a call in progress: a caller
// may release the engine (or set no callback) and destroy the callback the moment OnStop
// returns. A last Release from inside a callback, where the worker cannot join itself, ends
// the run without further callbacks; the worker then frees the engine (and so releases the
// callback) itself.
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "EditEngineInterfaces.h"
#include "EditEngineRegistration.h"
#include "EditJob.h"

class CQVLEditEngine final : public ITrimmerObjControl, public IModuleConfig {
public:
    CQVLEditEngine();

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;

    // ITrimmerObjControl
    HRESULT Start() override;
    HRESULT Stop() override;
    HRESULT GetProgress(int32_t* percent) override;
    HRESULT SetCallback(ITrimmerObjControlCB* callback) override;

    // IModuleConfig
    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override;
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override;
    HRESULT CommitChanges(VARIANT* reserved) override;

    // What the last refused commit found wrong.
    QString LastCommitError() const;
    // A run has begun and its worker has not finished it yet.
    bool IsRunning() const { return m_running.load(); }

private:
    ~CQVLEditEngine() override;

    // What the worker reads before a run when the task was set without a commit.
    struct TaskToRead {
        bool read = false;
        QString text, listFile;
        QString decoders, encoders;  // the frame-accurate codec choices, applied either way
    };
    enum class TaskState { Unread, Accepted, Refused };

    HRESULT CommitLocked();
    void StoreTaskLocked(HRESULT hr, const QString& why, const std::vector<editengine::TaskJob>& jobs);
    // On the worker: false when the task could not be read, the run then told and over.
    bool ReadTask(const TaskToRead& task, std::vector<editengine::TaskJob>& jobs);
    void Run(std::vector<editengine::TaskJob> jobs);
    // Calls the callback, if one is set, with the call counted so SetCallback can wait for it.
    template <class Call>
    void Notify(Call&& call);
    void ReportError(HRESULT code, const QString& text);
    void ReportNotice(const QString& text);
    bool OnWorker() const { return m_workerId.load() == std::this_thread::get_id(); }

    std::atomic<ULONG> m_refs {1};
    std::atomic<bool> m_released {false};  // the last reference went inside a callback

    mutable std::mutex m_mutex;  // guards everything below up to the run state
    QString m_taskText, m_taskListFile, m_sourceFile, m_outputFile, m_indexFile, m_languageFile, m_workFolder;
    QString m_componentsKey, m_profile, m_smartMode1, m_smartMode2, m_fileToIndex;
    std::vector<editengine::TaskJob> m_jobs;
    TaskState m_taskState = TaskState::Unread;  // of the task set now
    QString m_commitError;
    ComPtr<ITrimmerObjControlCB> m_callback;
    int m_callbackCalls = 0;                  // calls into m_callback in progress
    std::condition_variable m_callbackIdle;   // m_callbackCalls went to 0
    tagEECommonSettings m_common {};
    QString m_currentSource, m_currentOutput;  // during a run
    QString m_notice;  // the notice being told (EEP_Notice)
    QStringList m_outputFiles;                 // written by the last run

    std::atomic<uint32_t> m_flags {0};
    // Run state, written by the worker, read by anyone.
    std::atomic<int32_t> m_total {-1}, m_inputProgress {-1}, m_outputProgress {-1}, m_taskIndex {-1};
    std::atomic<int32_t> m_inputIndex {-1}, m_inputCount {-1}, m_outputIndex {-1}, m_outputCount {-1};
    std::atomic<bool> m_cancel {false};
    std::atomic<bool> m_running {false};  // a run is on: no new task, no new Start
    std::atomic<bool> m_inRun {false};    // the worker is still inside its run (callbacks included)
    std::thread m_worker;  // joined before the next run and in the destructor
    std::atomic<std::thread::id> m_workerId {};
};

// Plain creation, for tests and tools: a new engine asked for riid.
HRESULT CreateEditEngine(REFIID riid, void** ppv);
