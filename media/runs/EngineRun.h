#pragma once
// One run of the editing engine as its owner sees it: start, progress ticks, notices, errors,
// stop and cancel, every event on the owner's thread.
//
// Threads: the owner creates the run and calls every method on its own thread. The engine calls
// the callback object (Callback()) on a thread of its own; the callback runs the engine-thread
// readers the owner set (they must touch only the engine's own objects), then hands the event
// to the owner's thread by one queued call, in the engine's order. A queued event is dropped
// when the owner is gone, or when Start, Finish or Detach came after it: no late event of an
// ended run reaches the owner. After Detach (and the destructor) no callback reaches this
// object at all, even one the engine is making at that moment. The engine's thread is the
// engine's; this object starts none.
//
// A run driven from a worker thread that waits for the engine (index and repair runs) makes
// its run with Delivery::None on that thread: nothing is queued, and the worker reads what the
// engine reported (Reported) and waits for its stop (WaitForStop).
//
//     m_run.SetStopReader([config] { return ReadEngineOutputFiles(config); });
//     control->SetCallback(m_run.Callback());
//     connect(&m_run, &CEngineRun::stopped, this, &Owner::OnStopped);   // an EngineRunState
//     if (FAILED(m_run.Start(control))) ...;   // no event follows a failed start
//     m_run.Stop();                             // cancel: stopped() still follows
//     m_run.Finish();                           // the owner saw the end it waited for
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "components/editengine/EditEngineInterfaces.h"

class QTimer;
struct IModuleConfig;

// The engine's list of the files its run wrote to the end, as an owned list; every name the
// engine handed over is freed. A stop reader: safe on the engine's thread.
QStringList ReadEngineOutputFiles(IModuleConfig* config);

// What the engine reported of the current run so far, as the owner's thread saw it.
struct EngineRunState {
    bool started = false;    // the engine reported its start
    bool stopAsked = false;  // Stop() was asked of the run
    int stops = 0;           // stops reported; the engine stops once per task
    HRESULT hr = S_OK;       // the first error reported (what failed the run), S_OK when none
    QString errorText;       // its text
    QStringList warnings;    // the notices, in order
    QStringList outputs;     // what the stop reader found, each name once, in order
};

class CEngineRun : public QObject {
    Q_OBJECT
public:
    enum class Delivery { OwnerThread, None };
    explicit CEngineRun(QObject* parent = nullptr, Delivery delivery = Delivery::OwnerThread);
    // A run still going is asked to stop; its events come back to nobody.
    ~CEngineRun() override;
    CEngineRun(const CEngineRun&) = delete;
    CEngineRun& operator=(const CEngineRun&) = delete;

    // Engine-thread readers, called as the engine reports a notice or a stop; set before the
    // callback is handed over. The notice reader gives the notice's text (empty: none).
    void SetNoticeReader(std::function<QString()> read);
    void SetStopReader(std::function<QStringList()> read);
    // The object the engine calls back; made anew after Detach.
    ITrimmerObjControlCB* Callback();

    // While a run goes, progressDue() comes every ms milliseconds (0: never, the default).
    void SetProgressInterval(int ms);

    // Starts the engine: start() when given (indexing starts by a parameter), else
    // control->Start(). The callback is already attached. A failed start leaves no run.
    HRESULT Start(ITrimmerObjControl* control, const std::function<HRESULT()>& start = {});
    // Cancel: asks the engine to stop; stopped() follows with stopAsked set.
    void Stop();
    // The owner saw the end it waited for: the ticks stop and late events are dropped.
    void Finish();
    // No callback reaches this object any more; a call in progress ends first.
    void Detach();
    // Detaches, asks the engine to stop and waits up to ms for its stop. False when it did not
    // stop in time. Blocks the caller: only for an owner that must see the engine idle.
    bool StopAndWait(int ms);

    bool IsRunning() const { return m_control != nullptr; }
    // The run as the owner's thread saw it (Delivery::OwnerThread).
    const EngineRunState& State() const { return m_state; }
    // The run as the engine reported it so far, from any thread; stopAsked stays the owner's.
    EngineRunState Reported() const;
    // Waits up to ms for the engine's stop of the run Start began; true once it stopped.
    bool WaitForStop(int ms);

signals:
    void started();
    void progressDue();
    void warning(const QString& text);
    void error(HRESULT code, const QString& text);
    void stopped(const EngineRunState& state);

private:
    class XCallback;
    enum class Event { Start, Notice, Error, Stop };
    // One report into a run's state, on whichever thread keeps that state.
    static void Record(EngineRunState& state, Event event, HRESULT code, const QString& text, const QStringList& outputs);
    void OnEvent(Event event, HRESULT code, const QString& text, const QStringList& outputs);
    void DropQueuedEvents();

    ComPtr<XCallback> m_pCallback;
    ComPtr<ITrimmerObjControl> m_control;  // the running engine; null between runs
    std::function<QString()> m_fnReadNotice;
    std::function<QStringList()> m_fnReadStop;
    EngineRunState m_state;
    uint64_t m_nGeneration = 1;  // an event queued under another generation is dropped
    const Delivery m_delivery;
    QTimer* m_pTimer;
};

Q_DECLARE_METATYPE(EngineRunState)
