#pragma once
// The view's side of the split dialog: Edit > Slicing... opens it on the open file, and it
// runs on what the view lends it (the preview released for the run, the engine error store,
// the save dialog with the output page's names, the batch manager for "start later"). The
// batch manager's Edit of a slicing task comes here too and opens the dialog in task mode.
//
// UI thread only, except the engine-error calls, which the run makes from the engine's thread
// (the error store has its own lock).
#include <QObject>
#include <functional>
#include <QPointer>
#include <memory>
#include <mutex>

#include "dialogs/SplitDialog.h"

class CBatchManagerWindow;
class CDialogStreamSelection;
class CMediaTypeChecker;
class CWorkspaceTray;
class CViewOutputNames;
class CViewOptions;
class CPreviewSession;
class CProjectTabs;
class CWorkspaceOpening;
class CWorkspaceProjects;
class CWorkspaceSaving;
class CWorkspaceStreamChoice;

class CViewSlicing final : public QObject, public ISplitDialogHost {
    Q_OBJECT
public:
    // The editing road's concerns the dialog's side uses. The tabs and the projects are made
    // after the save commands that make this object: read only when used.
    struct Siblings {
        const CWorkspaceOpening& opening;  // the open file
        CPreviewSession& session;  // built again after a run
        CWorkspaceSaving& saving;  // the release gate the run lets the preview go through
        const CWorkspaceStreamChoice& streams;  // the open file's stream choice, which its tasks keep
        const std::unique_ptr<CProjectTabs>& tabs;  // the tab's timeline file and its clips
        const std::unique_ptr<CWorkspaceProjects>& projects;  // the project's backup before a run
        std::function<void()> pausePlayer;  // the player stands still while the dialog opens
    };
    // owner: the view's window, which owns the dialog and its boxes; batch: "start later"; tray:
    // the dialog goes there with the window and comes back with it.
    CViewSlicing(Siblings editing, CWnd& owner, CBatchManagerWindow& batch, const CViewOptions& settings,
                 CWorkspaceTray& tray, CViewOutputNames& naming);
    ~CViewSlicing() override;

    // Edit > Slicing...: opens the modeless dialog, given the open file.
    void OnSlicing();
    CDialogSplitByTimeSizeParts* Dialog() const { return m_pDialog.get(); }
    // The batch manager's Edit of a slicing task: the new values replace the task's on OK.
    bool EditSlicingTask(QVL_TimeLine& task);

    // ISplitDialogHost
    void AutoBackupProject() override;
    QString MakeTempFileName() override;
    QString EngineProfile() override;
    QString ComponentsKey() override;
    QString WorkFolder() override;
    void ReleasePreview(std::function<void()> released) override;
    void RebuildPreview() override;
    void ClearEngineError() override;
    void SetEngineError(HRESULT code, const QString& text) override;
    HRESULT GetLastEngineError() override;
    void ShowEngineError() override;
    void RestoreFromTray() override;
    void OnFinishOperation() override;
    void ApplyStreamSelectionToTrack(QVL_TimeLineTrack& track) override;
    int AddTaskToBatch(const QVL_TimeLine& task) override;
    bool AskSplitOutput(CWnd* owner, const SplitAskInput& input, SplitOutputParams& output) override;
    QString ConfigFile() override;
    QString ProgramVersion() override;
    bool MpaIndexingOn() override;
    void OnSplitDialogClosed() override;

private:
    CDialogSplitByTimeSizeParts& EnsureDialog();
    SplitAnalysisOptions AnalysisOptions();
    // The stream choice of a first listed file that is not the open one.
    void BuildFirstFileStreams(const QString& file, const CMediaTypeChecker& analysis);
    // The media files the workspace shows: the open file, or the files of the tab's clips.
    QStringList OpenMediaFiles() const;

    const Siblings m_siblings;
    CWnd& m_owner;
    CBatchManagerWindow& m_batch;
    const CViewOptions& m_settings;
    CWorkspaceTray& m_tray;
    CViewOutputNames& m_naming;
    std::unique_ptr<CDialogSplitByTimeSizeParts> m_pDialog;
    QPointer<CDialogStreamSelection> m_pFirstStreams;  // owned; a child of the view's window
    QString m_strFirstStreamsOf;
    std::mutex m_errorLock;  // guards the two fields below (engine thread and UI thread)
    HRESULT m_hrError = S_OK;
    QString m_strError;
};
