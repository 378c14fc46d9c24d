#pragma once
// The one join manager's window, made with the view's window and hidden until shown, and its
// tool bar, made on first use in the place it was left: what the manager asks of the view, the
// bar shown and hidden, the manager's state for the frame's close question, the join list's
// save question and the join's end at close.
//
// Threads: UI thread only.
#include <QString>
#include <functional>
#include <memory>

#include <QObject>

#include "ChangedListQuestion.h"
#include "app/ShellView.h"
#include "batch/JointDialog.h"

class CJoinerBarDlg;
class CFrameMenuItems;
class CSaveAnswers;
class CWnd;
class CViewOutputNames;
class CViewOptions;

class CJoinManagerWindows final : public QObject, public IShellJoinManager, private IJoinManagerOwner {
    Q_OBJECT
public:
    // owner is the view's window: the manager's and the bar's parent, its boxes' owner; menu
    // shows the bar's check mark; a chosen list opens through loadFile, the open sequence.
    CJoinManagerWindows(CWnd& owner, CViewOptions& settings, CViewOutputNames& naming, const CFrameMenuItems& menu,
                        std::function<void(const QString&)> loadFile);
    ~CJoinManagerWindows() override;

    void Create();
    // Null before Create.
    CJointDialog* GetJoinManager() const { return m_pManager.get(); }
    // Null before the bar's first use.
    CJoinerBarDlg* GetJoinerBar() const { return m_pBar.get(); }
    void Show();
    // Shows or hides the tool bar; the options keep its place and whether it is shown.
    void ToggleBar();
    bool IsBarVisible() const;
    void UpdateBarButtons();
    // IShellJoinManager: the frame's close asks about a join still going.
    BOOL IsBusy() const override;
    BOOL IsVisible() const override;
    void ClearOutputPath() override;
    // The manager and its bar in the language just chosen.
    void ApplyLanguage();
    // Before the list is closed or replaced: its save question; false when the user cancelled.
    bool AskSaveJoinList(CSaveAnswers& answers);
    // The close's end: a join still going stops (bounded) and the window goes.
    void StopForClose();
    // The view's backups a join start writes first (the project, the batch list and the join
    // list); installed by the projects, which own them.
    void SetBackupStep(std::function<void()> step) { m_fnBackup = std::move(step); }

signals:
    // The list is to be saved (its save question answered Save).
    void saveListRequested();
    // The join list's backup failed and is to be tried again.
    void joinBackupFailed();

private:
    // The bar's first place: at the view's top right corner.
    void PlaceBar();

    // IJoinManagerOwner
    void AutoBackupProject() override
    {
        if (m_fnBackup)
            m_fnBackup();
    }
    bool ValidateTimelinePaths(QVL_TimeLine& task) override;
    QString GetOutputFolder(const QString& source) override;
    bool IsAutoBackupEnabled() override;
    JoinSettings GetJoinSettings() override;
    CJoinRun::Parameters GetEngineParameters() override;
    void ClearEngineError() override;
    void SetEngineError(HRESULT code, const QString& text) override;
    HRESULT GetLastEngineError() override { return m_hrError; }
    void ReportEngineError() override;
    void OnFinishOperation() override;
    void AddToRecentFileList(const QString& path) override;
    void OpenInMainWindow(const QString& path) override;
    void ShowInFileManager(const QString& path) override;
    void OnProgressHidden() override;
    bool LoadChosenJoinList(const QString& path) override;

    CWnd& m_owner;
    CViewOptions& m_settings;
    CViewOutputNames& m_naming;
    const CFrameMenuItems& m_menu;
    std::function<void(const QString&)> m_fnLoadFile;
    std::function<void()> m_fnBackup;
    HRESULT m_hrError = S_OK;  // the join run's last engine error
    QString m_strError;
    // After the fields the manager calls back into, so that it goes before them.
    std::unique_ptr<CJointDialog> m_pManager;  // holds this as its owner
    std::unique_ptr<CJoinerBarDlg> m_pBar;     // works on the manager: goes first
};
