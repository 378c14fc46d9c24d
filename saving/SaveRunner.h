#pragma once
// One save of the kept fragments into their output files, run by the editing engine while a
// window of the workspace's side shows it (ISaveRunView; CSaveRun in dialogs/ is the runner
// with its progress window). The workspace view owns one, calls Start with what the user chose
// and learns the outcome, as a value, from refused() or finished(); the runner shows nothing
// itself, the window decides when to tell the user:
//
//     auto* run = new engine::CSaveRun(&connection, viewWindow, this);
//     run->SetQuestionHandler([&](const QString& text, const QString& caption) { return AskYesNo(text, caption); });
//     connect(run, &engine::CSaveRun::refused, this, &View::ShowRunMessage);
//     connect(run, &engine::CSaveRun::finished, this, &View::OnSaveFinished);
//     engine::SaveRunRequest r;
//     r.tasks = {task};                   // one timeline per output, built by CSaveCommands
//     r.overwriteConfirmed = dialogAskedAboutIt;
//     run->Start(r);                      // false: refused, the user was told why
//
// Start refuses (refused() with the reason) when the engine is missing, no task or a task
// without a clip is given, an output is one of the sources, the engine does not take the
// task, or an output exists and the question handler's answer is no. A list run (batch, task
// list, indexing) hands its tasks over in a private temporary file that the engine reads at
// once, so a list it refuses is refused before anything is let go of; the file is removed when
// the run ends. A single task is read by the engine on its own worker; a task it cannot read
// ends the run through finished() (Failed, with the message a refusal would give). Every engine event comes
// back on the UI thread through the connection's run; the end of the run removes the partial
// file of a cancelled or disk-full run and reports a stored engine error in place of any
// success.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "components/editengine/EditEngineIds.h"
#include "components/editengine/EditEngineInterfaces.h"
#include "media/runs/EngineOptions.h"
#include "platform/com/HResult.h"
#include "project/TimeLines.h"

namespace engine {

class CEngineConnection;

struct Fragment {
    int64_t start = 0;  // media time, 100-ns units
    int64_t stop = 0;
    bool operator==(const Fragment&) const = default;
};

// The kinds of run the progress window and the end of a run tell apart.
enum : int32_t {
    kOperationSave = 3,      // one task, the kept fragments into one output
    kOperationBatch = 4,     // the batch list's tasks
    kOperationTaskList = 14, // the tasks a save command built, one output each
    kOperationIndexing = 9,  // index files of MPEG files, one task each
};

struct SaveRunRequest {
    // One timeline per output: every group's output is checked against every clip's source
    // and, when it exists, asked about with its path shown.
    std::vector<QVL_TimeLine> tasks;
    bool overwriteConfirmed = false;  // the save dialog already asked about an existing output
    int32_t operation = kOperationSave;
};

struct SaveRunResult {
    enum class Outcome { Done, Cancelled, Failed };
    Outcome outcome = Outcome::Done;
    HRESULT hr = S_OK;
    QString output;        // every output of the run, one a line
    QString message;       // what the user is told of a failure or refusal; empty otherwise
    QString caption;       // the caption of that message's box
    QStringList warnings;  // the engine's notices of a run that went on, in order
    int32_t operation = kOperationSave;  // the request's
    quint32 elapsedMs = 0;               // the run's time as the progress window counted it
    int64_t sourceSize = -1;             // the source's new size when the engine rewrote it, else -1
    bool tasksRefused = false;           // the engine would not take the task list
    bool listUnwritten = false;          // a list run's task list could not be written to its file
    QString engineText;                  // the engine's own text of the error it reported; empty when none did
};

// A batch run's lines as the engine tells them; an absent value leaves the line as it is.
struct SaveBatchProgress {
    std::optional<QString> inputName, outputName;  // file names without their folders
    std::optional<int32_t> taskIndex, inputProgress, outputProgress, inputIndex, outputIndex;
    int32_t inputCount = -1, outputCount = -1;     // -1: unknown
    int32_t total = 0;
};

// The window that shows a run, on the workspace's side. Every call comes on the runner's thread.
class ISaveRunView {
public:
    virtual ~ISaveRunView() = default;
    // A run begins: its kind, its number of tasks and the engine the window's Cancel stops.
    virtual void ShowRun(int32_t operation, int taskCount, ITrimmerObjControl* control) = 0;
    virtual void ShowTotal(int percent) = 0;
    virtual void ShowBatchProgress(const SaveBatchProgress& values) = 0;
    virtual void ShowTaskIndex(int index) = 0;
    // The run ended or never began: the window closes and lets the engine go.
    virtual void CloseRun() = 0;
    // As the window's Cancel.
    virtual void CancelRun() = 0;
    virtual bool IsCancelled() const = 0;
    // The run's time as the window counted it, once closed.
    virtual quint32 ElapsedMs() const = 0;
};

class CSaveRunner : public QObject {
    Q_OBJECT
public:
    // view: the window that shows the runs, alive as long as this object.
    CSaveRunner(CEngineConnection* engine, ISaveRunView* view, QObject* parent = nullptr);

    // Asks whether existing outputs may be replaced; true is yes. Unset, nothing is replaced.
    using QuestionHandler = std::function<bool(const QString& text, const QString& caption)>;
    void SetQuestionHandler(QuestionHandler ask) { m_fnAsk = std::move(ask); }
    // The user's preferred frame-accurate decoders and encoders ("|"-joined names), asked for
    // right before each run and handed to the engine; unset, the engine keeps its own choice.
    struct SmartModeStrings {
        QString decoders, encoders;
    };
    void SetSmartModeSource(std::function<SmartModeStrings()> source) { m_fnSmartMode = std::move(source); }
    // The files open elsewhere in the program (every tab's sources), asked for before each run:
    // no output may be written over one of them. Unset, only the request's own sources count.
    void SetOpenSourcesSource(std::function<QStringList()> source) { m_fnOpenSources = std::move(source); }
    // The user's options (the Control page's switches, the GIF page's values), asked for at each
    // start and handed to the engine with the task. Unset, the program's defaults go.
    void SetEngineOptionsSource(std::function<EngineOptions()> source) { m_fnEngineOptions = std::move(source); }
    // Called right after aboutToStart with the run's go-ahead: whatever holds the sources open
    // lets go of them and calls proceed once they are closed (on this thread, at once or later);
    // the engine starts then. Unset, it starts at once. A Cancel meanwhile ends the run there,
    // with nothing written and nothing removed.
    using ReleaseGate = std::function<void(std::function<void()> proceed)>;
    void SetReleaseGate(ReleaseGate gate) { m_fnReleaseGate = std::move(gate); }
    ~CSaveRunner() override;

    // The engine's task text: the request's timelines.
    static QString BuildTaskTimelines(const SaveRunRequest& request);
    // Every output and every source the request names, paths cleaned.
    static QStringList Outputs(const SaveRunRequest& request);
    static QStringList Sources(const SaveRunRequest& request);
    // The message of a failed run: a refused output folder or source in a user's words (the
    // folder or file named), else the engine's own text; the code's text and HRESULT follow.
    static QString FailureText(HRESULT hr, const QString& engineText, const SaveRunRequest& request);

    // False when no run began: refused() told why, unless the run is already going. True once
    // the run is under way, its engine started or waiting for the release gate.
    bool Start(const SaveRunRequest& request);
    bool IsRunning() const { return m_bRunning; }
    // As the progress window's Cancel button.
    void Cancel();
    // Deletes what the last run left unfinished when it ended cancelled or on a full disk; the
    // outputs the engine finished before, a run that ended by itself and a run still going are
    // left alone.
    void RemovePartialOutput();

signals:
    // The task is handed over and the release gate is asked next: what should stop with a run
    // stops here. A start that fails after it, a task the engine cannot read, or a Cancel
    // before the engine began, still ends with finished().
    void aboutToStart();
    // Start did not begin a run (outcome Failed, message set); nothing was let go of before.
    void refused(const engine::SaveRunResult& result);
    void finished(const engine::SaveRunResult& result);
    void warning(const QString& text);
    // A batch run's task ended and the run goes on with task next (0-based in the request).
    void taskEnded(int next);
    // The engine is rewriting the run's source: its size as read now (not after a cancel).
    void sourceSizeRead(qint64 size);

private:
    bool ConfirmOutputs(const SaveRunRequest& request);
    bool Refuse(HRESULT hr, const QString& text, const QString& caption, bool tasksRefused = false,
                bool listUnwritten = false);
    // A list run hands its tasks over as a file of their own, which the engine reads (and may
    // refuse) before anything of the run is let go of. The file goes with the run.
    HRESULT HandOverTaskListFile(const SaveRunRequest& request, bool* unwritten);
    void RemoveTaskListFile();
    void OnProgressTimer();
    // The batch run's values, as the engine tells them, into the progress window's lines.
    // task: the request's task the run is known to be at, whose files stand in for names the
    // engine no longer tells (its run may be over before its stops are handled); -1 for none.
    void ReadBatchProgress(int task = -1);
    // An indexing run's file (task), its progress and the run's total into the window's lines.
    void ReadIndexingProgress(int task);
    // A task-list run's output (task), its progress and the run's total.
    void ReadTaskListProgress(int task);
    // Past the release gate: the engine reads the task now.
    void StartEngine();
    void OnStopped();
    void WaitForSourceUpdate(int triesLeft);
    void EndRun();

    CEngineConnection* m_pEngine;
    ISaveRunView* m_pView;
    SaveRunRequest m_request;
    QuestionHandler m_fnAsk;
    std::function<SmartModeStrings()> m_fnSmartMode;
    std::function<QStringList()> m_fnOpenSources;
    std::function<EngineOptions()> m_fnEngineOptions;
    QStringList m_Warnings;  // the notices of the current run
    bool m_bRunning = false;
    bool m_bLastRunUnfinished = false;  // the last run ended cancelled or on a full disk
    // A file the run replaces is written beside it first and put in its place only once the
    // run succeeded, so a failed or cancelled run leaves the old one.
    struct Replacement {
        QString output, beside;
    };
    std::vector<Replacement> m_Replacements;  // the current or last run's
    // The outputs the engine wrote to the end in the last run, as it named them (a replaced
    // output by its file beside), paths cleaned.
    QStringList m_Finished;
    // The request as the engine gets it: replaced outputs named by their files beside.
    SaveRunRequest WithOutputsBeside(const SaveRunRequest& request);
    // The replaced outputs put in place: all of a run that succeeded, else those the engine
    // finished; false with why when one could not be.
    bool PlaceReplacements(bool runSucceeded, QString* why);
    void DropReplacements();
    // A path the engine names, as the user chose it.
    QString AsChosen(QString text) const;
    int m_nStopsLeft = 0;
    bool m_bEngineStarted = false;  // the engine began this run's tasks: it read them
    bool m_bEngineAsked = false;    // the run went past the release gate and asked the engine to start
    ReleaseGate m_fnReleaseGate;
    quint64 m_nRun = 0;  // the run a release gate's go-ahead belongs to
    bool m_bReleased = false;  // the gate said go for this run
    bool m_bShown = false;     // the window shows this run
    int64_t m_llSourceSize = -1;  // read when the engine rewrote the source
    QString m_strTaskListFile;    // the current list run's, empty when none
};

} // namespace engine

Q_DECLARE_METATYPE(engine::SaveRunResult)
