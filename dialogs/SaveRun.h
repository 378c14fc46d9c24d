#pragma once
// A save run on screen: the engine's save (CSaveRunner, saving/) shown in the progress window,
// whose Cancel stops it. The workspace holds one per window; everything here is the UI
// thread's. See saving/SaveRunner.h for the run itself.
#include <memory>

#include "saving/SaveRunner.h"

class CWnd;
class CDialogProgress;

namespace engine {

class CSaveRun final : public CSaveRunner, private ISaveRunView {
    Q_OBJECT
public:
    // owner: the window the progress window belongs to.
    CSaveRun(CEngineConnection* engine, CWnd* owner, QObject* parent = nullptr);
    ~CSaveRun() override;

    CDialogProgress& Progress() { return *m_pProgress; }

private:
    void ShowRun(int32_t operation, int taskCount, ITrimmerObjControl* control) override;
    void ShowTotal(int percent) override;
    void ShowBatchProgress(const SaveBatchProgress& values) override;
    void ShowTaskIndex(int index) override;
    void CloseRun() override;
    void CancelRun() override;
    bool IsCancelled() const override;
    quint32 ElapsedMs() const override;

    std::unique_ptr<CDialogProgress> m_pProgress;
};

} // namespace engine
