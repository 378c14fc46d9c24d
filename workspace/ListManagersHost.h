#pragma once
// What the batch and join managers' windows use of the view: its window (their parent and
// owner, their boxes' owner), the join tool bar's check mark in the main menu, the editing
// road's side of their lists (changes, saves, the edit as a task, the open of a chosen list),
// and the save question for a list with changes. The options and the output folder come
// through ISettingsHost and IOutputNamingHost. CViewListManagersHost implements it.
//
// Threads: UI thread only.
#include <QString>
#include <functional>

#include "platform/win/WinDefs.h"

class CSaveAnswers;
class CWnd;

// The two lists the managers keep.
enum class ManagedList { Batch, Join };

class IListManagersHost {
public:
    virtual CWnd* DialogOwner() = 0;
    // The main menu's item of that command shows a check mark or none.
    virtual void CheckMenuItem(UINT id, bool checked) = 0;
    // The list's document in the editing road: whether its manager is made, whether it has
    // changes; its save, and the changes' backup dropped after a Don't Save.
    virtual bool HasList(ManagedList list) = 0;
    virtual bool IsListModified(ManagedList list) = 0;
    virtual void SaveList(ManagedList list) = 0;
    virtual void DropListChanges(ManagedList list) = 0;
    // The batch list changed, was saved or loaded.
    virtual void OnBatchListChanged() = 0;
    // Whether the edit, made into a task, equals the batch manager's selected task.
    virtual bool IsEditSameAsSelectedTask() = 0;
    // A chosen list opens through the open sequence.
    virtual void LoadFile(const QString& path) = 0;
    // Save, Don't Save and Cancel over owner (the list's manager window); IDYES, IDNO or
    // IDCANCEL.
    virtual int AskSaveQuestion(CWnd* owner, const QString& key, const QString& english, int defaultAnswer) = 0;

protected:
    ~IListManagersHost() = default;
};

// The question for a list with changes before it is closed or replaced, over its manager's
// window, shown first: Yes saves it, No drops the changes once the action goes through
// (answers); any other answer abandons the action (false). Nothing is asked without the list's
// manager; a list without changes is not asked about, and its flag and backup go at once.
bool AskSaveChangedList(IListManagersHost& host, ManagedList list, CWnd* manager, const QString& key,
                        const QString& english, CSaveAnswers& answers);

// Save, Don't Save and Cancel with that question over owner; IDYES, IDNO or IDCANCEL.
int AskSaveChangesBox(CWnd* owner, const QString& question, int defaultAnswer);
