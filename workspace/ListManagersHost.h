#pragma once
// What the batch and join managers' windows use of the view: its window (their parent and
// owner, their boxes' owner), the main menu (the join tool bar's check mark), the editing
// road's side of their lists (changes, backups, saves, the edit as a task), and the view's save
// question for a list with changes. The options and the output folder come through
// ISettingsHost and IOutputNamingHost. The view implements it.
//
// Threads: UI thread only.
#include <QString>
#include <functional>

class CWnd;
class IWorkspaceParts;
class QMenu;

class IListManagersHost {
public:
    virtual CWnd* DialogOwner() = 0;
    // The main frame's menu; null when none.
    virtual QMenu* GetFrameMenu() const = 0;
    virtual IWorkspaceParts& Parts() = 0;
    // Save, Don't Save and Cancel over the view; IDYES, IDNO or IDCANCEL.
    virtual int AskSaveQuestion(const QString& key, const QString& english, int defaultAnswer) = 0;

protected:
    ~IListManagersHost() = default;
};

// The close question for a list with changes: Yes saves it, No drops the changes; any other
// answer keeps the program open (false).
bool AskSaveChangedList(IListManagersHost& host, const QString& key, const QString& english,
                        const std::function<void()>& save, const std::function<void()>& drop);
