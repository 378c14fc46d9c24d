#pragma once
// A subject and its observers: the preview player tells of an MPEG-2 graph built without an
// index (1), the progress window of its timer's ticks (2) and of Cancel (3).
#include <QString>
#include <vector>

namespace HelperClasses {

class CObserver {
public:
    virtual void Notify(int event, const QString& text) = 0;

protected:
    ~CObserver() = default;
};

// The observers are not owned; they remove themselves before they go. Notifying runs on the
// caller's thread.
class CObserved {
public:
    void AddObserver(CObserver* observer);
    void RemoveObserver(CObserver* observer);
    void NotifyObservers(int event, const QString& text = QString());

private:
    std::vector<CObserver*> m_observers;
};

} // namespace HelperClasses
