#pragma once
// One save of the kept fragments of the opened source into one output file, run by the
// editing engine while the progress window shows it. The workspace view owns one CSaveRun,
// calls Start with what the user chose and learns the outcome from finished():
//
//     auto* run = new engine::CSaveRun(&connection, viewWindow, this);
//     connect(run, &engine::CSaveRun::finished, this, &View::OnSaveFinished);
//     engine::SaveRunRequest r;
//     r.source = inputFile;
//     r.output = acceptedName;            // used as is
//     r.fragments = engine::CSaveRun::KeptFragments(*slider);
//     r.overwriteConfirmed = dialogAskedAboutIt;
//     run->Start(r);                      // false: refused, the user was told why
//
// Start refuses (with a message box) when the engine is missing, no fragment is kept, the
// output is one of the sources, or the output exists and the user does not want it replaced;
// it checks the engine's acceptance of the task, CommitChanges and Start. Every engine event
// comes back on the UI thread; the end of the run removes the partial file of a cancelled or
// disk-full run and shows a stored engine error in place of any success.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "components/editengine/EditEngineIds.h"
#include "platform/com/HResult.h"
#include "project/TimeLines.h"

class CWnd;
class CDialogProgress;
class QTimer;
struct IQVLSliderCtrl;

namespace engine {

class CEngineConnection;

struct Fragment {
    int64_t start = 0;  // media time, 100-ns units
    int64_t stop = 0;
    bool operator==(const Fragment&) const = default;
};

struct SaveRunRequest {
    QString source;
    QString output;
    std::vector<Fragment> fragments;
    bool frameAccurate = false;
    int32_t outputType = 0;           // forced container, 0 the source's own
    bool overwriteConfirmed = false;  // the save dialog already asked about an existing output
    tagEECommonSettings settings {};
    // A list of whole tasks in place of source, output and fragments: every group's output is
    // checked against every clip's source and, when it exists, asked about with its path shown.
    std::vector<QVL_TimeLine> tasks;
};

struct SaveRunResult {
    enum class Outcome { Done, Cancelled, Failed };
    Outcome outcome = Outcome::Done;
    HRESULT hr = S_OK;
    QString output;
};

class CSaveRun : public QObject {
    Q_OBJECT
public:
    // owner: the window the progress window and message boxes belong to.
    CSaveRun(CEngineConnection* engine, CWnd* owner, QObject* parent = nullptr);
    ~CSaveRun() override;

    // The kept fragments of the slider, in media time.
    static std::vector<Fragment> KeptFragments(IQVLSliderCtrl& slider);
    // The engine's task text: one timeline, one group writing output, one track of clips.
    static QString BuildTaskTimelines(const SaveRunRequest& request);
    // Every output and every source the request names, paths cleaned.
    static QStringList Outputs(const SaveRunRequest& request);
    static QStringList Sources(const SaveRunRequest& request);
    // The box after a failed run: a refused output folder or source in a user's words (the
    // folder or file named), else the engine's own text; the code's text and HRESULT follow.
    static QString FailureText(HRESULT hr, const QString& engineText, const SaveRunRequest& request);

    bool Start(const SaveRunRequest& request);
    bool IsRunning() const { return m_bRunning; }
    // As the progress window's Cancel button.
    void Cancel();
    CDialogProgress& Progress() { return *m_pProgress; }

signals:
    // Right before the engine starts, the task committed: whatever holds the sources open
    // lets go of them here. A start that fails after it still ends with finished().
    void aboutToStart();
    void finished(const engine::SaveRunResult& result);
    void warning(const QString& text);

private:
    bool ConfirmOutputs(const SaveRunRequest& request);
    void ShowMessage(const QString& text, const QString& caption);
    void OnProgressTimer();
    void OnStopped();
    void WaitForSourceUpdate(int triesLeft);
    void EndRun();

    CEngineConnection* m_pEngine;
    CWnd* m_pOwner;
    std::unique_ptr<CDialogProgress> m_pProgress;
    QTimer* m_pTimer;
    SaveRunRequest m_request;
    bool m_bRunning = false;
    int m_nStopsLeft = 0;
};

} // namespace engine

Q_DECLARE_METATYPE(engine::SaveRunResult)
