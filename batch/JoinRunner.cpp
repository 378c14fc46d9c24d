/*
 * Carries one join from start to end on a timer. Start arms the timer, and each tick passes
 * progress on until the run reads as stopped; that tick emits ended, after which the owner calls
 * Finish and TakeFinishedOutput. StopAndWait only marks the stop as requested, so its end is also
 * told by the next tick.
 */
#include "JoinRunner.h"

#include <utility>

#include "dialogs/DialogProgress.h"

CJoinRunner::CJoinRunner(QObject* parent) : QObject(parent)
{
    m_Poll.setInterval(kPollMs);
    connect(&m_Poll, &QTimer::timeout, this, &CJoinRunner::Poll);
}

CJoinRunner::~CJoinRunner()
{
    m_Poll.stop();
    m_Run.Reset();
}

HRESULT CJoinRunner::Configure(const QVL_TimeLines& task, const CJoinRun::Parameters& parameters, const QString& output)
{
    const HRESULT hr = m_Run.Configure(task, parameters);
    if (SUCCEEDED(hr))
        m_strOutput = output;
    return hr;
}

HRESULT CJoinRunner::Start(CDialogProgress* progress)
{
    const HRESULT hr = m_Run.Start();
    if (FAILED(hr))
        return hr;
    m_pProgress = progress;
    m_bJoining = true;
    m_bStopRequested = false;
    m_Poll.start();
    return hr;
}

void CJoinRunner::StopAndWait()
{
    if (m_Run.HasEngine() && !m_Run.IsStopped()) {
        m_bStopRequested = m_bJoining;
        m_Run.StopAndWait(kStopWaitMs);
    }
}

void CJoinRunner::Poll()
{
    if (m_pProgress)
        m_Run.Poll(*m_pProgress);
    if (!m_Run.IsStopped())
        return;
    // The timer stops before the signal, so a slot that opens a dialog cannot cause a second
    // ended.
    m_Poll.stop();
    const bool stopped = std::exchange(m_bStopRequested, false);
    if (stopped)
        m_strOutput.clear();
    emit ended(stopped);
}

HRESULT CJoinRunner::Finish()
{
    const HRESULT error = m_Run.GetLastError();
    m_Run.Reset();
    m_pProgress = nullptr;
    m_bJoining = false;
    return error;
}

QString CJoinRunner::TakeFinishedOutput()
{
    return std::exchange(m_strOutput, QString());
}
