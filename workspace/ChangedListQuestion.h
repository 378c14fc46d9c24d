#pragma once
// The save question of the batch or join list before it is closed or replaced, and the Save,
// Don't Save and Cancel box that the close questions share.
//
// Threads: UI thread only.
#include <QString>
#include <functional>

class CSaveAnswers;
class CWnd;

// The question for a changed list before it is closed or replaced, over its manager's window,
// shown first: Yes saves it, No drops the changes (its flag and backup) once the action goes
// through (answers); any other answer abandons the action (false). Nothing is asked without the
// list's manager; a list without changes is not asked about, and its changes go at once.
bool AskSaveChangedList(CWnd* manager, bool modified, const std::function<void()>& save,
                        const std::function<void()>& dropChanges, const QString& key, const QString& english,
                        CSaveAnswers& answers);

// Save, Don't Save and Cancel with that question over owner; IDYES, IDNO or IDCANCEL.
int AskSaveChangesBox(CWnd* owner, const QString& question, int defaultAnswer);
