#pragma once
// One join run through the editing engine: a new engine object per run, configured in the
// engine's order (language, the five flag words, work folder, callback, profile, components
// key, task text), started, polled every 100 ms into the progress window, and released.
//
// Threads: the engine's events come through the run (CEngineRun), so started(), errorReported()
// and stopped() arrive on the thread that owns this object, in the order the engine called.
// Everything else is that thread's. StopAndWait and Reset detach the run: no callback reaches
// this object afterwards, even one the engine is making at that moment.
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

#include "JoinTask.h"
#include "components/editengine/EditEngineInterfaces.h"
#include "media/runs/EngineRun.h"

class CDialogProgress;

class CJoinRun : public QObject {
    Q_OBJECT
public:
    // Makes a new engine object; the default goes through the component factory.
    using EngineFactory = std::function<HRESULT(ComPtr<ITrimmerObjControl>& control)>;

    struct Parameters {
        QString languageFile;
        JoinSettings settings;
        QString workFolder;   // the log folder when logging is on, else empty
        QString profile;
        QString componentsKey;
    };

    explicit CJoinRun(QObject* parent = nullptr);
    ~CJoinRun() override;  // as Reset()

    void SetEngineFactory(EngineFactory factory) { m_fnFactory = std::move(factory); }

    // Creates the engine objects when absent and passes every parameter and the task text.
    // The result is the task text's SetValue result; E_FAIL when no engine could be made.
    HRESULT Configure(const QVL_TimeLines& task, const Parameters& parameters);
    // A negative result: no run began (the objects stay for the next attempt).
    HRESULT Start();
    // The engine's progress values into the progress window.
    void Poll(CDialogProgress& progress);
    // Ends an active run first (bounded), then detaches the callback and releases the engine.
    void Reset();
    // Stops an active run and waits up to timeoutMs for the engine's stop. The callback is
    // detached first; false when the engine did not stop in time.
    bool StopAndWait(int timeoutMs);

    bool IsStopped() const { return m_bJointStopped.load() != 0; }
    bool HasEngine() const { return m_pITrimmerObjControl && m_pIModuleConfig; }
    ITrimmerObjControl* Control() const { return m_pITrimmerObjControl.Get(); }
    // The engine's last error of this run (0 when none).
    HRESULT GetLastError() const { return m_hrError; }
    QString GetLastErrorText() const { return m_strError; }

    // The task document as the engine reads it: "timelines" text without a byte-order mark.
    static QString TaskText(const QVL_TimeLines& doc);

signals:
    void started();
    void errorReported(HRESULT code, const QString& text);
    // The run ended (after Stop too); IsStopped() is true from here on.
    void stopped();

private:
    void OnStopped();

    EngineFactory m_fnFactory;
    ComPtr<ITrimmerObjControl> m_pITrimmerObjControl;
    ComPtr<IModuleConfig> m_pIModuleConfig;
    CEngineRun m_run;
    // 1 while no run is active. Written on the owner's thread (Start and the posted stop) and
    // read from any; atomic so a reader on another thread never sees a torn or stale value.
    std::atomic<int> m_bJointStopped {1};
    HRESULT m_hrError = S_OK;  // owner's thread
    QString m_strError;
};
