#pragma once
// The join manager's run, apart from its window: the engine run (CJoinRun) with the output it
// writes, polled every 100 ms into the progress window while it runs, stopped from outside when
// the program closes, and its end told once by ended(). The window asks its questions before
// Configure and after ended(); the runner asks nothing.
//
// UI thread only (CJoinRun brings the engine's events to this thread).
#include <QObject>
#include <QString>
#include <QTimer>

#include "JoinRun.h"

class CDialogProgress;

class CJoinRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 100;
    static constexpr int kStopWaitMs = 5000;

    explicit CJoinRunner(QObject* parent = nullptr);
    ~CJoinRunner() override;

    CJoinRun& Run() { return m_Run; }
    // From a successful Start to Finish.
    bool IsJoining() const { return m_bJoining; }

    // Passes the task of the join into output; the engine's result (negative: no run can start).
    HRESULT Configure(const QVL_TimeLines& task, const CJoinRun::Parameters& parameters, const QString& output);
    // Starts the configured run and polls it into progress; negative: no run began.
    HRESULT Start(CDialogProgress* progress);
    // Stops an active run and waits, bounded, for the engine's stop; the run then ends as
    // stopped, not finished.
    void StopAndWait();
    // After ended(): the run's last error, and the engine is released.
    HRESULT Finish();
    // The output of the run that ended unstopped, once; empty when there is none.
    QString TakeFinishedOutput();
    // The program closes: no question about the output at the end.
    void ForgetOutput() { m_strOutput.clear(); }

signals:
    // The run ended; stopped when StopAndWait ended it.
    void ended(bool stopped);

private:
    void Poll();

    CJoinRun m_Run;
    QTimer m_Poll;
    CDialogProgress* m_pProgress = nullptr;  // the window's, while a run is polled
    bool m_bJoining = false;
    bool m_bStopRequested = false;
    QString m_strOutput;
};
