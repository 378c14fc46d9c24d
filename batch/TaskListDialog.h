#pragma once
// The batch manager: the floating window that holds the batch list (tasks the editing engine
// runs), its table, its run log, its menus and hot keys. It never runs anything: every request
// that needs the editing state, a file dialog of the workspace or the engine goes to its owner
// view as "WM_TASKLIST_CMD" (lParam the code, wParam its argument; posted, code 6 sent, nothing
// while running), and the view answers through the operations below.
//
// UI thread only. The tasks, their selection and the changed flag are the model's
// (CTaskListModel); the window asks the questions and draws.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "SkinLogView.h"
#include "TaskListCtrl.h"
#include "TaskListModel.h"
#include "app/BatchManagerCommands.h"
#include "controls/NewFrameEx.h"
#include "platform/com/HResult.h"
#include "project/TimeLines.h"

class CPreferencesBatchManagerDialog;
class CXTLBuffer;
class QStatusBar;

inline constexpr char kTaskListCmdName[] = "WM_TASKLIST_CMD";

// Codes of "WM_TASKLIST_CMD" to the view.
enum : int {
    TLV_START = 0,
    TLV_ADD = 1,
    TLV_LOAD = 2,
    TLV_SAVE = 3,
    TLV_SAVE_AS = 4,
    TLV_EDIT = 5,
    TLV_MENU_STATE = 6,
    TLV_OPEN_SELECTED = 7,
    TLV_UPDATE = 8,
    TLV_DROP = 9,
};

// Bits of code 6.
enum : UINT {
    TLS_CAN_ADD = 0x1,
    TLS_CAN_UPDATE = 0x2,
    TLS_CAN_LOAD = 0x4,
    TLS_CAN_SAVE = 0x8,
    TLS_CAN_START = 0x10,
};

// What the manager asks of the view directly (the view installs it).
class ITaskListOwner {
public:
    virtual ~ITaskListOwner() = default;
    // The list changed, was saved or was loaded: its backup follows.
    virtual void OnBatchListChanged() = 0;
    // Locates missing sources and creates missing output folders; false when a source is still
    // missing (the task is kept, marked and not run).
    virtual bool ValidateTimelinePaths(QVL_TimeLine& task) = 0;
    // Whether the selected task is the one open in the workspace.
    virtual bool IsSelectedTaskCurrent() = 0;
    // The user closes the window by its close box: the list's save question; false keeps the
    // window open.
    virtual bool AskSaveOnClose() = 0;
};

class CTaskListDialog : public CNewDialogEx {
    Q_OBJECT
public:
    static constexpr UINT IDD = 227;
    static constexpr int kLogHeight = 150;
    static constexpr int kStatusHeight = 17;
    static constexpr int kMaxPathLength = 1024;

    explicit CTaskListDialog(CWnd* parent = nullptr);
    ~CTaskListDialog() override;

    void SetOwner(HWND owner) { m_hOwner = owner; }
    HWND GetOwnerHandle() const { return m_hOwner; }
    void SetTaskListOwner(ITaskListOwner* owner) { m_pTaskOwner = owner; }
    // Edits a slicing task in the split dialog's task mode; true when the task was changed.
    using SlicingTaskEditor = std::function<bool(QVL_TimeLine& task)>;
    void SetSlicingTaskEditor(SlicingTaskEditor editor) { m_fnEditSlicingTask = std::move(editor); }
    void SetLanguage();
    void EnableAddTask(bool enable);
    bool CanAddTask() const { return m_bCanAddTask; }

    // 1 added (ownership taken), 0 the user chose to rename the output first, -1 running or
    // cancelled.
    int AddTask(std::unique_ptr<QVL_TimeLine> task);
    int AddTask(const QVL_TimeLine& task) { return AddTask(std::make_unique<QVL_TimeLine>(task)); }
    // 1 replaced, 0 rename first, -1 running, index outside or cancelled.
    int ReplaceTask(int index, std::unique_ptr<QVL_TimeLine> task, bool checkClash);
    bool GetTask(int index, const QVL_TimeLine** task) const;
    int GetTaskCount() const { return m_Model.Count(); }
    int GetSelectedTaskIndex() const;
    int GetFocusedRow() const { return GetSelectedTaskIndex(); }
    void SelectTask(int index);
    int GetSavedTaskCount() const { return static_cast<int>(m_pSavedTaskIndex.size()); }
    int GetSavedTaskAt(int i, const QVL_TimeLine** task = nullptr) const;
    // The list index of the i-th selected task, -1 past the last.
    int GetSelectedTaskAt(int i, const QVL_TimeLine** task = nullptr) const;
    // Whether the task's sources were missing when it was last checked.
    bool IsTaskUnresolved(int index) const;
    // Checks every task's sources again and marks the rows.
    void CheckTaskPaths();
    const QString& GetTaskListFileName() const { return m_Model.FileName(); }
    void SetTaskListFileName(const QString& path);
    // S_OK loaded; E_FAIL running; the reader's failure when the file is no task list, and the
    // current list is then left as it was.
    HRESULT LoadTaskList(const QString& path);
    // 1 written, 0 running, nothing selected for a selected-only save, or the write failed (the
    // list then stays unsaved). forRun leaves out the tasks whose sources are missing.
    int SaveTaskList(const QString& path, bool keepName, bool selectedOnly, CXTLBuffer* buffer = nullptr,
                     bool forRun = false);
    // The tasks a run takes (all or the selected, without those whose sources are missing)
    // become the saved tasks of GetSavedTaskAt, as SaveTaskList's forRun sets them, with no list
    // written: their count, -1 while running or when nothing is selected for a selected-only run.
    int ChooseRunTasks(bool selectedOnly);
    bool IsSaved() const { return !m_Model.IsModified(); }
    void SetSaved(bool saved) { m_Model.SetModified(!saved); }
    // Whether replacing or closing the list asks to save it first.
    bool NeedsSaveQuestion() const { return m_Model.NeedsSaveQuestion(); }
    const CTaskListModel& Model() const { return m_Model; }
    void ClearTaskList();
    HRESULT AddLogLine(const QString& text, int kind);
    HRESULT AddLogLines(const QStringList& texts, int kind);
    void SetProcessingState(int state);
    bool IsRunning() const { return m_bRunning; }
    void UpdateMenuState();
    int GetDroppedFileCount() const { return static_cast<int>(m_DroppedFiles.size()); }
    QString GetDroppedFile(int index) const { return m_DroppedFiles.value(index); }
    // The output-name clash question: 0 cancel or running, 1 go on, 2 rename.
    int CheckOutputNameClash(const QVL_TimeLine& task, int exemptIndex);
    void ShowLog(bool show);
    bool IsLogShown() const { return m_bLogShown; }

    CTaskListCtrl& TaskList() { return m_TaskList; }
    CSkinLogView& LogView() { return m_LogView; }
    CPreferencesBatchManagerDialog* Preferences() const { return m_Preferences.get(); }
    QAction* MenuCommand(UINT id) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void closeEvent(QCloseEvent* e) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnDropFiles(HDROP hDrop) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void BuildMenu();
    void Layout();
    void PostToOwner(int code, WPARAM wParam);
    void TellChanged();
    void OnTaskListCtrlCmd(WPARAM wParam, int code);
    void OnEditTask();
    // A slicing task in the split dialog's task mode; the edit replaces it after the clash check.
    void EditSlicingTask(int index);
    void OnDeleteSelectedTasks();
    void OnChangeOutFolder();
    void DisableStreamsOfSelected(bool audio);
    void OnCellChanged(int code, int row, int item);
    // The selected task's source (or output) file, by a file dialog per group.
    void ChangeFileName(bool source);
    void OpenInEditor();
    void RefreshRow(int index);
    bool RunCommand(UINT id);
    bool IsCommandEnabled(UINT id) const;
    void EnableCommand(UINT id, bool enabled);
    bool Resolved(QVL_TimeLine& task, bool validate);

    CTaskListModel m_Model;
    CTaskListCtrl m_TaskList;  // draws m_Model
    CSkinLogView m_LogView;
    QStatusBar* m_pStatusBar = nullptr;
    HWND m_hOwner = nullptr;
    ITaskListOwner* m_pTaskOwner = nullptr;
    bool m_bCanAddTask = false;
    SlicingTaskEditor m_fnEditSlicingTask;  // installed by the view
    bool m_bRunning = false;
    bool m_bLogShown = false;
    std::vector<int> m_pSavedTaskIndex;    // list index of each task of the last save
    QStringList m_DroppedFiles;
    std::unique_ptr<CPreferencesBatchManagerDialog> m_Preferences;
};
