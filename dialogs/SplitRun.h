#pragma once
// The split dialog's run: the slicing tasks built from the listed files, and one run of the
// editing engine over all of them with its own progress window.
//
// Threads: everything here is the UI thread's. The run (CEngineRun) reads the engine's output
// list on the engine's thread as each task stops and brings the stop to the UI thread, which
// advances the input index or ends the run at once (closing the progress window, releasing the
// engine, telling the view, the finish question), never inside the callback.
//
//     CSplitRun run(&host, dialog);
//     connect(&run, &CSplitRun::runEnded, dialog, &Dialog::OnRunEnded);
//     if (!run.Start(tasks, fileCount, outputFolder)) ShowError(run.LastStartError());
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "SplitDialogModel.h"
#include "components/editengine/EditEngineInterfaces.h"
#include "media/runs/EngineRun.h"
#include "project/TimeLines.h"

class CWnd;
class CDialogProgress;

// What the save dialog gave for a run.
struct SplitOutputParams {
    QString path;             // as chosen
    int32_t writer = 0;       // 0: none
    int32_t kind = 0;         // the stream mode of the chosen type (engine::kStreamMode...)
    // The streams the chosen type stands for, by kind (0 video, 1 audio, 2 text), counted from 0
    // in the first file, as its save filter entry gives them: a sound written alone is the
    // sound of the type the user picked.
    std::map<int32_t, std::vector<int32_t>> streams;
    bool dontStartNow = false;
    QString mask;
    bool maskFromPrefs = false;
};

struct SplitTaskInput {
    std::vector<SplitFileEntry> files;
    SplitOutputParams output;
    tagSPLITSETTINGS settings;
    // The view's stream choice for a track, called once its clip is set; unset leaves the
    // track's defaults.
    std::function<void(QVL_TimeLineTrack&)> applyStreams;
};

// Two listed files have the same file name with extension.
bool HasDuplicateSplitNames(const QStringList& paths);
// The longest common beginning of the paths, cut before its last separator.
QString CommonSplitFolder(const QStringList& paths);
// One timeline per listed file, in list order. outputFolder receives the run's output folder.
QVL_TimeLines BuildSplitTasks(const SplitTaskInput& input, QString* outputFolder = nullptr);

// The view's side of a split run, installed by the view so that dialogs/ stays free of it.
class ISplitRunHost {
public:
    virtual ~ISplitRunHost() = default;
    virtual void AutoBackupProject() = 0;
    virtual QString MakeTempFileName() = 0;
    virtual QString EngineProfile() = 0;
    virtual QString ComponentsKey() = 0;
    virtual QString WorkFolder() = 0;
    // Lets go of the preview before the engine reads the sources: released() once the preview
    // has closed them (at once when nothing held them). RebuildPreview brings it back.
    virtual void ReleasePreview(std::function<void()> released) = 0;
    virtual void RebuildPreview() = 0;
    // The stored engine error of the run.
    virtual void ClearEngineError() = 0;
    virtual void SetEngineError(HRESULT code, const QString& text) = 0;
    virtual HRESULT GetLastEngineError() = 0;
    virtual void ShowEngineError() = 0;
    // The main window back from the notification area.
    virtual void RestoreFromTray() = 0;
    // Closes the program when the user asked for that at the end of a run.
    virtual void OnFinishOperation() = 0;
    // The view's stream choice for a track (its clip already set); unchanged when the view has
    // no choice for the track's file.
    virtual void ApplyStreamSelectionToTrack(QVL_TimeLineTrack& track) = 0;
    // 1 added, 0 or -1 refused; -2 without a batch manager.
    virtual int AddTaskToBatch(const QVL_TimeLine& task) = 0;
};

struct SplitRunResult {
    bool cancelled = false;
    bool showFinish = false;  // not cancelled and no engine error
    QStringList outputs;
    quint32 elapsedMs = 0;
};

class CSplitRun : public QObject {
    Q_OBJECT
public:
    // Makes the engine object; tests give a scripted one.
    using EngineFactory = std::function<HRESULT(ComPtr<ITrimmerObjControl>&)>;

    CSplitRun(ISplitRunHost* host, CWnd* owner, QObject* parent = nullptr);
    ~CSplitRun() override;
    void SetEngineFactory(EngineFactory factory) { m_fnFactory = std::move(factory); }

    // Writes the tasks to a temporary file, lets the preview go of the sources and starts the
    // engine once it has. False when the run did not start: LastStartError() says why and the
    // preview is back. An engine that fails to start after a later release says so through
    // startFailed().
    bool Start(const QVL_TimeLines& tasks, int inputCount, const QString& outputFolder);
    // Also while the run waits for the preview to let go.
    bool IsRunning() const { return m_pControl != nullptr && (m_bStarted || m_bReleasing); }
    QString LastStartError() const { return m_strStartError; }
    HRESULT LastStartResult() const { return m_hrStart; }
    QString OutputFolder() const { return m_strOutputFolder; }
    QString TaskListFile() const { return m_strTaskFile; }
    // The progress window of the current run; null between runs.
    CDialogProgress* Progress() const { return m_pProgress.get(); }
    // The progress timer's work, callable by tests between ticks.
    void OnProgressTimer();
    // Progress polls since the run started (tests tell a tick from the end of the run).
    int ProgressPolls() const { return m_nPolls; }

    // "Error ( <text> HRESULT: 0x... )." of a failed start.
    static QString StartErrorText(HRESULT hr);

signals:
    void runEnded(const SplitRunResult& result);
    // The engine did not start once the preview had let go: text says why; the preview is back.
    void startFailed(const QString& text);

private:
    HRESULT CreateTrimmerObject();
    // The preview has let go of the sources: the engine starts. False when it did not.
    bool StartEngine();
    void OnStopped(const EngineRunState& state);
    void EndRun();
    void ReleaseEngine();

    ISplitRunHost* m_pHost;
    CWnd* m_pOwner;
    EngineFactory m_fnFactory;
    ComPtr<ITrimmerObjControl> m_pControl;  // UI thread
    ComPtr<IModuleConfig> m_pConfig;        // UI thread; the run's stop reader reads it on the engine's
    CEngineRun m_run;
    std::unique_ptr<CDialogProgress> m_pProgress;
    bool m_bStarted = false;          // UI thread
    bool m_bReleasing = false;        // UI thread: the engine waits for the preview's release
    bool m_bInStart = false;          // UI thread: Start itself tells a failed start
    int m_nRun = 0;                   // UI thread: a release of an earlier run is ignored
    int m_nPolls = 0;                 // UI thread
    int m_nInputCount = 0;            // UI thread
    QString m_strTaskFile;
    QString m_strOutputFolder;
    QString m_strStartError;
    HRESULT m_hrStart = S_OK;
};

Q_DECLARE_METATYPE(SplitRunResult)
