#pragma once
// The save question of the batch or join list before it is closed or replaced, and the Save,
// Don't Save and Cancel box that the close questions share.
//
// Threads: UI thread only.
#include <QString>
#include <functional>

class CSaveAnswers;
class CWnd;

// The list's document in the editing road, as its manager's window asks about it: whether its
// manager is made, whether it has changes; its save, and the changes' backup dropped after a
// Don't Save.
struct ManagedListLinks {
    std::function<bool()> hasList;
    std::function<bool()> isModified;
    std::function<void()> save;
    std::function<void()> dropChanges;
};

// The question for a list with changes before it is closed or replaced, over its manager's
// window (owner's when there is none), shown first: Yes saves it, No drops the changes once the
// action goes through (answers); any other answer abandons the action (false). Nothing is asked
// without the list's manager; a list without changes is not asked about, and its flag and backup
// go at once.
bool AskSaveChangedList(const ManagedListLinks& list, CWnd& owner, CWnd* manager, const QString& key,
                        const QString& english, CSaveAnswers& answers);

// Save, Don't Save and Cancel with that question over owner; IDYES, IDNO or IDCANCEL.
int AskSaveChangesBox(CWnd* owner, const QString& question, int defaultAnswer);
