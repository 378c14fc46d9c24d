#pragma once
// The split dialog: a list of files, each cut into consecutive fragments by duration, by size
// or into equal parts in one run of the editing engine (SplitRun.h). Modeless over the view in
// normal mode; modal for the batch manager in task mode, where OK only returns the values.
//
// UI thread only. The view installs the host (its side of a run and the save dialog) before
// creating the window; the batch manager needs none in task mode.
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "SplitDialogAddFiles.h"
#include "SplitDialogModel.h"
#include "SplitRun.h"
#include "controls/DialogBases.h"
#include "controls/SkinButton.h"
#include "controls/SkinListCtrl.h"
#include "controls/SkinSplitEditors.h"
#include "controls/SkinStatic.h"
#include "core/JobThread.h"

class CMediaTypeChecker;
class QRadioButton;
class QMenu;

// What the save dialog starts from and gives back.
struct SplitAskInput {
    QString firstFile, lastFile;
    int32_t firstFileType = 0;
    QString rememberedOutput;                 // the output chosen last for the same first file
    std::optional<SplitOutputParams> lastDialog;  // what the last save dialog of this object gave
    // The first file's analysis, made off the UI thread when Start was pressed; null when the
    // file could not be analysed (the dialog then offers its container alone).
    std::shared_ptr<const CMediaTypeChecker> firstAnalysis;
};

// The view's side of the split dialog beyond the run itself.
class ISplitDialogHost : public ISplitRunHost {
public:
    // Runs the save dialog (owned by owner); false when cancelled.
    virtual bool AskSplitOutput(CWnd* owner, const SplitAskInput& input, SplitOutputParams& output) = 0;
    // Where "config.xml" is, and the version written with the settings.
    virtual QString ConfigFile() = 0;
    virtual QString ProgramVersion() = 0;
    virtual bool MpaIndexingOn() = 0;
    // The split dialog was closed (normal mode): the view shows its window again.
    virtual void OnSplitDialogClosed() {}
};

enum : int {
    IDD_SPLIT_DIALOG = 466,
    IDC_SPLIT_START = 1257,
    IDC_SPLIT_FILE_NAME = 1258,
    IDC_SPLIT_BY_DURATION = 1261,
    IDC_SPLIT_BY_SIZE = 1262,
    IDC_SPLIT_INTO_PARTS = 1263,
    IDC_SPLIT_WHOLE_FILE = 1264,
    IDC_SPLIT_PROJECT = 1265,
    IDC_SPLIT_ADD = 1125,
    IDC_SPLIT_ADD_LARGE = 1301,
    IDC_SPLIT_ADD_FOLDER = 1279,
    IDC_SPLIT_ADD_FOLDER_LARGE = 1302,
    IDC_SPLIT_REMOVE = 1273,
    IDC_SPLIT_MOVE_UP = 1021,
    IDC_SPLIT_MOVE_DOWN = 1230,
    IDC_SPLIT_HIDE_LIST = 1280,
    IDC_SPLIT_SHOW_LIST = 1281,
    IDC_SPLIT_LIST = 1259,
    IDC_SPLIT_DURATION_LABEL = 1260,
    IDC_SPLIT_SIZE_LABEL = 1266,
    IDC_SPLIT_DROP_HINT = 1267,
    IDC_SPLIT_FILES_LABEL = 1271,
    IDC_SPLIT_OPTIONS_LABEL = 1272,
    ID_SPLIT_START_PROCESSING = 33206,
    ID_SPLIT_ADD_FILE = 33196,
    ID_SPLIT_ADD_MEDIA = 33070,
    ID_SPLIT_ADD_FOLDER = 33072,
    ID_SPLIT_DELETE_SELECTED = 33197,
    ID_SPLIT_CLEAR_LIST = 33198,
    ID_SPLIT_SELECT_ALL = 33201,
    ID_SPLIT_OPEN_IN_NEW = 33202,
    ID_SPLIT_EXPLORE = 33203,
    ID_SPLIT_MOVE_UP = 33204,
    ID_SPLIT_MOVE_DOWN = 33205,
};

class CDialogSplitByTimeSizeParts : public CDialogMovingParent {
    Q_OBJECT
public:
    explicit CDialogSplitByTimeSizeParts(CWnd* parent = nullptr);
    ~CDialogSplitByTimeSizeParts() override;

    void SetHost(ISplitDialogHost* host) { m_pHost = host; }
    // Task mode reads and writes no settings file unless given one.
    void SetConfigFile(const QString& file) { m_strConfigFile = file; }
    void SetAnalysisOptions(const SplitAnalysisOptions& options) { m_analysis = options; }
    // Tests analyse without media; unset, AnalyseSplitPath is used.
    void SetAnalyser(CSplitAddFilesWorker::Analyser analyser) { m_fnAnalyser = std::move(analyser); }

    void SetCurrentFile(const QString& path, int64_t keptDuration, int64_t keptSize, int64_t fileDuration, int64_t fileSize);
    void ClearCurrentFile();
    // A deep copy of the task; switches to task mode. Null is ignored.
    void SetTask(const QVL_TimeLine* task);
    bool IsTaskMode() const { return m_task.has_value(); }
    // Task mode only: the kept task with the split values written into its first group.
    void ApplySplitParamsToTask(QVL_TimeLine& timeline) const;

    int32_t GetSplitType() const { return m_settings.nType; }
    int64_t GetSplitTime() const { return m_settings.llTime; }
    int64_t GetSplitSize() const { return m_settings.llSize; }
    int64_t GetSplitParts() const { return int64_t(m_settings.nParts); }
    const tagSPLITSETTINGS& Settings() const { return m_settings; }

    // The list's entries in row order.
    std::vector<SplitFileEntry> Entries() const;
    int EntryCount() const { return m_List.GetItemCount(); }
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    // Paths analysed on the worker and appended in order; the last row is selected when they
    // are in. Paths given while a worker runs wait for it. withProgress: the progress window
    // and its Cancel show while they are analysed.
    void AddPaths(const QStringList& paths, bool withProgress);
    // Many paths through the worker, with the progress window and its Cancel.
    void RunAddFilesThread(const QStringList& paths) { StartAddWorker(paths, true); }
    bool IsAddingFiles() const { return (m_pAddWorker && m_pAddWorker->IsRunning()) || !m_pendingPaths.isEmpty(); }
    CDialogProgress* AddFilesProgress() const { return m_pAddProgress.get(); }
    // Dropped names: folders give their files; one path is added at once, more by the worker.
    void DropPaths(const QStringList& names);
    CSplitRun& Run() { return *m_pRun; }
    SplitButtonStates ButtonStates() const;
    SplitMenuStates MenuStates() const;
    // The menu of the list as it would drop now (tests read its states).
    std::unique_ptr<QMenu> BuildListMenu();

    // Commands as the buttons and menus give them.
    void RunCommand(int id);

signals:
    // The finish question's answer is handled; tests wait on it.
    void runFinished(const SplitRunResult& result);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override;
    void paintEvent(QPaintEvent* e) override;
    void OnDropFiles(HDROP drop) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* e) override;

public:
    // Shown over the view, the view takes no input until the window closes, and follows the
    // window's moves once it is up.
    void setVisible(bool visible) override;

private:
    void CreateFileList();
    void CreateLabels();
    void AttachNameMenu();
    void CreateButtons();
    void CreateModeChoice();
    void LayOut();
    void LoadSettings();
    void SaveSettings();
    void LoadTask();
    void EditorsToSettings();
    void SettingsToEditors();
    void SelectKind(int kind);
    void LayoutFileList();
    void UpdateButtons();
    void UpdateFileInfo();
    void AppendEntries(const std::vector<SplitFileEntry>& entries);
    // The entry a row holds in its item data: it moves with the row, whoever moves it.
    SplitFileEntry& EntryAt(int row) const;
    void OnAddFiles();
    void OnAddFolder();
    void OnRemove();
    void OnClear();
    void OnMove(bool up);
    void OnStart();
    void OnClose();
    void OnOpenInNewInstance();
    void OnExplore();
    void StartSplitFiles();
    // The save dialog and the run, once the first file's analysis is in.
    void ContinueSplitFiles(const std::vector<SplitFileEntry>& files, std::shared_ptr<const CMediaTypeChecker> analysis);
    void OnRunEnded(const SplitRunResult& result);
    void StartAddWorker(const QStringList& paths, bool withProgress);
    void OnAddFilesFinished(bool withProgress);
    int ShowPlainMessage(const QString& text, const QString& caption);

    ISplitDialogHost* m_pHost = nullptr;
    QString m_strConfigFile;
    SplitAnalysisOptions m_analysis;
    CSplitAddFilesWorker::Analyser m_fnAnalyser;
    tagSPLITSETTINGS m_settings;
    // Owned here in no order of their own: the list's rows point at them (EntryAt).
    std::vector<std::unique_ptr<SplitFileEntry>> m_entries;
    std::optional<QVL_TimeLine> m_task;

    // Current file of the view.
    QString m_strCurrentFile;
    int64_t m_llKeptDuration = 0, m_llKeptSize = 0, m_llFileDuration = 0, m_llFileSize = 0;

    // Remembered between runs of this object.
    QString m_strLastOutput, m_strLastOutputFirstFile;
    std::optional<SplitOutputParams> m_lastDialog;

    std::unique_ptr<CSplitRun> m_pRun;
    std::unique_ptr<CSplitAddFilesWorker> m_pAddWorker;
    std::unique_ptr<CDialogProgress> m_pAddProgress;
    QPointer<CDialogProgress> m_pAddProgressWatch;
    QStringList m_pendingPaths;  // given while the worker was busy
    bool m_bPendingProgress = false;  // one of them asked for the progress window

    CSkinListCtrl m_List;
    CSkinButton m_btnStart, m_btnCancel, m_btnAdd, m_btnAddLarge, m_btnAddFolder, m_btnAddFolderLarge, m_btnRemove,
        m_btnUp, m_btnDown, m_btnHideList, m_btnShowList;
    CSkinStatic m_stFiles, m_stOptions, m_stName, m_stDuration, m_stSize, m_stDropHint;
    CSkinASButtonDuration m_editDuration;
    CSkinASButtonSize m_editSize;
    CSkinASButtonParts m_editParts;
    QRadioButton* m_pRadioWhole = nullptr;
    QRadioButton* m_pRadioProject = nullptr;
    bool m_bInitialized = false;
    bool m_bAnalysingFirst = false;  // Start's analysis of the first file runs
    CJobThread m_FirstFileWorker;     // last: joined before the rest goes
};
