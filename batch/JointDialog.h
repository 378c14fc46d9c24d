#pragma once
// The join manager: the floating window that gathers media files to be joined into one output
// without re-encoding. It owns the join list's model (CJoinListModel) and the table that draws
// it (CJoinListCtrl), its menu bar, a 9-slot tool bar and a one-pane status line that flashes
// its warnings; it adds files through CJoinFileAdder, checks whether the rows can be joined,
// names the output, keeps the list in ".jxtl" files with automatic backups (JointDialogLists.cpp),
// asks the questions around a join, and leaves the join itself to CJoinRunner.
//
// It reaches the view through "WM_JOINER_CMD" and the small interface the view installs
// (IJoinManagerOwner). UI thread only, except where a member says otherwise.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "JoinFileAdder.h"
#include "JoinListCtrl.h"
#include "JoinManagerCommands.h"
#include "JoinRun.h"
#include "JoinRunner.h"
#include "JoinTask.h"
#include "controls/NewFrameEx.h"
#include "platform/com/HResult.h"
#include "project/ProjectBackups.h"

class CDialogProgress;
class CMediaTypeChecker;
class CJoinStatusLine;
class CColorToolBar;
class QAction;
class QToolButton;

inline constexpr char kJoinerCmdName[] = "WM_JOINER_CMD";
inline constexpr char kJoinerBarCmdName[] = "WM_JOINERBAR_CMD";

// What the join manager asks of the view directly (the view installs it).
class IJoinManagerOwner {
public:
    virtual ~IJoinManagerOwner() = default;
    // The view's backups before a run (the join list's own included).
    virtual void AutoBackupProject() = 0;
    // Locates missing sources and creates missing output folders; false: do not run.
    virtual bool ValidateTimelinePaths(QVL_TimeLine& task) = 0;
    // The view's output folder for a source, ending with a separator.
    virtual QString GetOutputFolder(const QString& source) = 0;
    virtual bool IsAutoBackupEnabled() = 0;
    virtual JoinSettings GetJoinSettings() = 0;
    // Language file, work folder, profile and components key of an engine run.
    virtual CJoinRun::Parameters GetEngineParameters() = 0;
    virtual void ClearEngineError() = 0;
    virtual void SetEngineError(HRESULT code, const QString& text) = 0;
    virtual HRESULT GetLastEngineError() = 0;
    // Shows a stored engine error, if any (the view's engine-error message).
    virtual void ReportEngineError() = 0;
    // After a run that was not cancelled: closes the program when the user asked for that.
    virtual void OnFinishOperation() = 0;
    virtual void AddToRecentFileList(const QString& path) = 0;
    // Opens the file in the main window (the frame's pending-file list).
    virtual void OpenInMainWindow(const QString& path) = 0;
    // Shows the file in the file manager.
    virtual void ShowInFileManager(const QString& path) = 0;
    // The progress window hid a join or an add: the join tool bar shows or refreshes.
    virtual void OnProgressHidden() = 0;
    // A list chosen by the manager's or the bar's Load: true when the view loads it as it loads
    // every list (its save question first, then the recent list); false leaves it to the manager.
    virtual bool LoadChosenJoinList(const QString& path) = 0;
};

class CJointDialog : public CNewDialogEx {
    Q_OBJECT
public:
    static constexpr UINT IDD = 307;

    explicit CJointDialog(CWnd* parent = nullptr);
    ~CJointDialog() override;

    void SetOwnerView(HWND view) { m_hOwnerView = view; }
    HWND GetOwnerView() const { return m_hOwnerView; }
    void SetJoinOwner(IJoinManagerOwner* owner) { m_pOwner = owner; }
    void SetEngineFactory(CJoinRun::EngineFactory factory);

    // ---- The list ----
    CJoinListCtrl& List() { return m_List; }
    const CJoinListModel& Model() const { return m_Model; }
    int GetRowCount() const;
    // 1 while no join runs and no files are being added.
    int IsIdle() const { return m_bJointStopped; }
    bool IsJoining() const { return m_Runner.IsJoining(); }
    int GetCompatibility() const { return m_nCompatibility; }
    const QString& GetOutputFile() const { return m_Model.OutputFile(); }
    void SetOutputFile(const QString& path);
    // Emptied by the frame when the program closes: no end-of-run question then.
    void ClearOutputPath() { m_Runner.ForgetOutput(); }
    QString GetStatusText() const;

    // ---- Adding ----
    // The add dialog, shown again after every OK until it is cancelled.
    void OnAddFiles(QWidget* parent = nullptr);
    void AddFolder(QWidget* parent = nullptr);
    // Sorts, analyses on the worker and adds the files; then() runs when all are in.
    void RunAddFilesThread(const QStringList& paths, std::function<void()> then = {});
    bool IsAdding() const { return m_bAdding; }
    void CheckTrackParameters();

    // ---- Output and lists ----
    // The save dialog's result (SHELL_IDOK, SHELL_IDCANCEL), or 2 when the rows refuse.
    int AskOutputFileName();
    // The question before joining files of different parameters; true when the user goes on.
    bool AskDifferentParameters();
    HRESULT LoadJoinList(const QString& path);
    bool SaveJoinList();
    bool SaveJoinListAs();
    // Writes the list to path, or into image when one is given. False when the write failed.
    bool WriteJoinList(const QString& path, CXTLBuffer* image = nullptr) const;
    QVL_TimeLines BuildTask() const;
    QString AskJoinListToOpen(QWidget* parent);
    // Load's dialog over parent, then the chosen list goes to the view, or is loaded here.
    void BrowseAndLoadJoinList(QWidget* parent);
    // True when the view took the chosen list to load it.
    bool HandJoinListToView(const QString& path) { return m_pOwner && m_pOwner->LoadChosenJoinList(path); }
    // Writes the automatic backup when due: rows that are not as their list's file holds them.
    // A list as saved or loaded needs none, and has none. False when a due write failed (it is
    // reported).
    bool AutoSaveJoinList();
    // After a save or an answered save question: this run's backup, and the ended run's backup
    // the list was recovered from.
    void DeleteBackupFile();
    QString GetBackupFile() const { return m_Backup.GetPath(); }
    bool IsModified() const { return m_Model.IsModified(); }
    void SetModified(bool modified) { m_Model.SetModified(modified); }
    // Whether replacing or closing the list asks to save it first.
    bool NeedsSaveQuestion() const { return m_Model.NeedsSaveQuestion(); }
    const QString& GetJoinListFileName() const { return m_Model.FileName(); }
    void SetJoinListFileName(const QString& path);

    // ---- The run ----
    void OnStartJoining();
    bool StartJoining();
    // Cancel of the progress window.
    void CancelJoin();
    // Stops a running join and waits, bounded, for the engine's stop.
    void StopJoinAndWait();
    CDialogProgress* GetProgress() const { return m_pProgress.get(); }
    CJoinRun& Run() { return m_Runner.Run(); }

    void UpdateMenuState();
    void ApplyLanguage();
    QAction* MenuCommand(UINT id) const;
    QAction* ToolCommand(UINT id) const;
    bool IsCommandEnabled(UINT id) const;
    bool RunCommand(UINT id);

signals:
    // The add worker finished (tests and benchmarks wait for it).
    void filesAdded();
    // A join run ended and its end was handled.
    void joinFinished();
    // The list's backup could not be written; it stays due.
    void backupFailed();

protected:
    void showEvent(QShowEvent* e) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDropFiles(HDROP hDrop) override;
    void OnDestroy() override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    static QString Caption();
    static QString WarningCaption();
    void BuildMenu();
    void BuildToolBar();
    void Layout();
    void EnableCommand(UINT id, bool enabled);
    void OnListCmd(WPARAM wParam, int code);
    void OnAddDialogClosed();
    void AddPaths(const QStringList& paths, std::function<void()> then);
    void FinishAdding(int expected, int before, bool several, std::function<void()> then);
    void SendToOwner(WPARAM wParam, LPARAM lParam);
    void PostToOwner(WPARAM wParam, LPARAM lParam);
    void ChangedByMenu();
    void OnRunStopped();
    void EndRun(bool stopped);
    void OnProcessingFinished(const QString& output);
    void EnsureProgress();
    bool AskSavePath(QString& path);
    void ShowOutputFolder(bool input);
    void OpenRowInMain(bool destination);
    JoinSettings Settings() const;
    QString ListFilter() const;
    // The list as its file would hold it.
    CXTLBuffer ListImage() const;
    // The list is as its file holds it now (just saved or loaded).
    void NoteListSaved();

    CJoinListModel m_Model;
    CJoinListCtrl m_List;  // draws m_Model
    CColorToolBar* m_pToolBar = nullptr;
    CJoinStatusLine* m_pStatus = nullptr;
    HWND m_hOwnerView = nullptr;
    IJoinManagerOwner* m_pOwner = nullptr;
    std::unique_ptr<CDialogProgress> m_pProgress;
    CJoinRunner m_Runner;
    CJoinFileAdder m_Adder;
    int m_bJointStopped = 1;
    bool m_bPlaced = false;         // centred over the main window at its first showing
    bool m_bAdding = false;
    int m_nCompatibility = JOIN_COMPATIBLE;
    // The rows, in order, for which the user agreed to join files of different parameters.
    QStringList m_AcceptedDifferentRows;
    QString m_strMediaFolder;
    CBackupWriter m_Backup;
    QString m_strRecoveredBackup;  // the ended run's backup the list was loaded from
    std::optional<CXTLBuffer> m_SavedImage;  // the list as its file holds it; none without a file
};
