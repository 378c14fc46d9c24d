/*
 * Asks whether to save a changed list and runs the callback that matches the answer.
 */
#include "ListManagersHost.h"

#include "platform/win/WinDefs.h"

bool AskSaveChangedList(IListManagersHost& host, const QString& key, const QString& english,
                        const std::function<void()>& save, const std::function<void()>& drop)
{
    const int answer = host.AskSaveQuestion(key, english, IDNO);
    if (answer == IDYES)
        save();
    else if (answer == IDNO)
        drop();
    // False means neither callback ran: the answer was neither yes nor no.
    return answer == IDYES || answer == IDNO;
}
