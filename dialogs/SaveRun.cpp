/*
 * Connects a save run to its progress window. The object hands itself to CSaveRunner and forwards
 * the run's state to the CDialogProgress it owns. ShowRun prepares the window, the other Show
 * methods update it, and CloseRun ends it. Cancellation and elapsed time are kept by the window
 * and only read from here.
 */
#include "SaveRun.h"

#include "DialogProgress.h"

namespace engine {

CSaveRun::CSaveRun(CEngineConnection* engine, CWnd* owner, QObject* parent)
    : CSaveRunner(engine, this, parent), m_pProgress(std::make_unique<CDialogProgress>(owner))
{
}

// Defaulted here, where CDialogProgress is a complete type, as unique_ptr needs to delete it.
CSaveRun::~CSaveRun() = default;

void CSaveRun::ShowRun(int32_t operation, int taskCount, ITrimmerObjControl* control)
{
    CDialogProgress& p = *m_pProgress;
    p.ShowModeless();
    const bool indexing = operation == kOperationIndexing;
    const bool batch = operation == kOperationBatch;
    const bool taskList = operation == kOperationTaskList;
    // An operation other than these three is shown as a plain save.
    p.StartOperation(indexing || batch || taskList ? operation : kOperationSave);
    if (indexing)
        p.SetInputCount(taskCount);
    if (taskList) {
        // One output a task: the window counts them as the engine stops after each.
        p.SetInputCount(-1);
        p.SetOutputCount(taskCount);
    }
    if (batch) {
        // The real input and output counts of a batch come later, with each ShowBatchProgress.
        p.SetTaskIndex(0);
        p.SetTaskCount(taskCount);
        p.SetInputCount(-1);
        p.SetOutputCount(-1);
    }
    p.SetTrimmerObjControl(control);
    p.show();
}

void CSaveRun::ShowTotal(int percent)
{
    m_pProgress->SetTotalProgress(percent);
}

// An absent optional leaves the window's value as it was, while the counts and the total are set
// on each call. Names are compared first, so an unchanged one is not set again.
void CSaveRun::ShowBatchProgress(const SaveBatchProgress& v)
{
    CDialogProgress& p = *m_pProgress;
    if (v.inputName && *v.inputName != p.GetInputFileText())
        p.SetInputFileText(*v.inputName);
    if (v.outputName && *v.outputName != p.GetOutputFileText())
        p.SetOutputFileText(*v.outputName);
    if (v.taskIndex)
        p.SetTaskIndex(*v.taskIndex);
    if (v.inputProgress)
        p.SetInputProgress(*v.inputProgress);
    if (v.outputProgress)
        p.SetOutputProgress(*v.outputProgress);
    if (v.inputIndex)
        p.SetInputIndex(*v.inputIndex);
    p.SetInputCount(v.inputCount);
    if (v.outputIndex)
        p.SetOutputIndex(*v.outputIndex);
    p.SetOutputCount(v.outputCount);
    p.SetTotalProgress(v.total);
}

void CSaveRun::ShowTaskIndex(int index)
{
    m_pProgress->SetTaskIndex(index);
}

void CSaveRun::CloseRun()
{
    m_pProgress->StopTimer(true);
    m_pProgress->FinishRun(0);
    // Lets go of the control that ShowRun handed over, after the run has been finished.
    m_pProgress->ReleaseTrimmerObjControl();
}

void CSaveRun::CancelRun()
{
    m_pProgress->CancelRun();
}

bool CSaveRun::IsCancelled() const
{
    return m_pProgress->IsCancelled();
}

quint32 CSaveRun::ElapsedMs() const
{
    return m_pProgress->GetElapsed();
}

} // namespace engine
