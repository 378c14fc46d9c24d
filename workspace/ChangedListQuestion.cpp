#include "ChangedListQuestion.h"

#include "SaveAnswers.h"

#include "controls/MessageBoxes.h"
#include "core/XMLLangTable.h"

bool AskSaveChangedList(CWnd* manager, bool modified, const std::function<void()>& save,
                        const std::function<void()>& dropChanges, const QString& key, const QString& english,
                        CSaveAnswers& answers)
{
    // Asked whether backups are kept or not: without them the question is all that stands
    // between the changes and their loss.
    if (!manager)
        return true;
    if (!modified) {
        // Nothing of it is unsaved: its flag and any backup go now, before what replaces it.
        dropChanges();
        return true;
    }
    // The question is about the list in that window: the window shows with it.
    manager->show();
    manager->raise();
    const int answer = AskSaveChangesBox(manager, GetLanguageString(key, english), IDNO);
    if (answer == IDYES)
        save();
    else if (answer == IDNO)
        answers.Add(dropChanges);
    return answer == IDYES || answer == IDNO;
}

int AskSaveChangesBox(CWnd* owner, const QString& question, int defaultAnswer)
{
    CDlgYesNoCancel box(owner);
    box.m_strMessageText = QStringLiteral("\n\n") + question;
    box.m_strCaption = QString::fromUtf16(kProductFullName);
    box.m_strYesText = Lang("spl_save", "Save");
    box.m_strNoText = Lang("spl_dontsave", "Don't Save");
    box.SetDefaultAnswer(defaultAnswer);
    return static_cast<int>(box.DoModal());
}
