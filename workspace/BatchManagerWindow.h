#pragma once
// The one batch manager's window, made with the view's window and hidden until shown: what it
// asks of the view, the state of its Add and selection as a file opens and closes, and its
// list's save question at close.
//
// Threads: UI thread only.
#include <functional>
#include <memory>

#include <QObject>

#include "ChangedListQuestion.h"
#include "batch/TaskListDialog.h"

class CSaveAnswers;
class CWnd;
class CViewOptions;

class CBatchManagerWindow final : public QObject, private ITaskListOwner {
    Q_OBJECT
public:
    // owner is the view's window: the manager's parent and owner, its boxes' owner;
    // isEditSameAsSelectedTask: the editing road's answer whether the edit, made into a task,
    // equals the selected task.
    CBatchManagerWindow(CWnd& owner, CViewOptions& settings, std::function<bool()> isEditSameAsSelectedTask);
    ~CBatchManagerWindow() override;

    void Create();
    // The batch manager's Edit of a slicing task; kept for the manager made later, as the editing
    // road that gives it is made before the view's window.
    void SetSlicingTaskEditor(CTaskListDialog::SlicingTaskEditor editor);
    // Null before Create.
    CTaskListDialog* GetBatchManager() const { return m_pManager.get(); }
    void Show();
    // The manager's menu items follow its list and the open edit.
    void UpdateMenuState();
    // A file is open: its edit can become a task.
    void OnEditingEnabled();
    // No file: Add greys and the selection goes.
    void OnNoFile();
    // The manager in the language just chosen.
    void ApplyLanguage();
    // Before the list is closed or replaced: its save question; false when the user cancelled.
    bool AskSaveBatchList(CSaveAnswers& answers);

signals:
    // The list is to be saved (its save question answered Save).
    void saveRequested();
    // The list's changes were dropped (Don't Save): its backup goes.
    void backupDropRequested();
    // The list changed, was saved or loaded: its backup follows.
    void listChanged();

private:
    // ITaskListOwner
    void OnBatchListChanged() override;
    bool ValidateTimelinePaths(QVL_TimeLine& task) override;
    bool IsSelectedTaskCurrent() override;
    bool AskSaveOnClose() override;

    CWnd& m_owner;
    CViewOptions& m_settings;
    std::function<bool()> m_fnIsEditSameAsSelectedTask;
    CTaskListDialog::SlicingTaskEditor m_fnEditSlicingTask;
    std::unique_ptr<CTaskListDialog> m_pManager;  // holds this as its owner
};
