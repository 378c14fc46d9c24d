#pragma once
// The one batch manager's window, made with the view's window and hidden until shown: what it
// asks of the view, the state of its Add and selection as a file opens and closes, and its
// list's save question at close.
//
// Threads: UI thread only.
#include <functional>
#include <memory>

#include "ChangedListQuestion.h"
#include "batch/TaskListDialog.h"

class CSaveAnswers;
class CWnd;
class CViewOptions;

class CBatchManagerWindow final : private ITaskListOwner {
public:
    // The editing road's side of the list: its save and its backup's drop, its changes told
    // (changed, saved or loaded), and whether the edit, made into a task, equals the selected task.
    struct Links {
        std::function<void()> save;
        std::function<void()> dropBackup;
        std::function<void()> listChanged;
        std::function<bool()> isEditSameAsSelectedTask;
    };
    // owner is the view's window: the manager's parent and owner, its boxes' owner.
    CBatchManagerWindow(CWnd& owner, CViewOptions& settings, Links links);
    ~CBatchManagerWindow() override;

    void Create();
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

private:
    // ITaskListOwner
    void OnBatchListChanged() override;
    bool ValidateTimelinePaths(QVL_TimeLine& task) override;
    bool IsSelectedTaskCurrent() override;
    bool AskSaveOnClose() override;

    CWnd& m_owner;
    CViewOptions& m_settings;
    Links m_links;
    std::unique_ptr<CTaskListDialog> m_pManager;  // holds this as its owner
};
