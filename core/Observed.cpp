#include "Observed.h"

#include <algorithm>

namespace HelperClasses {

void CObserved::AddObserver(CObserver* observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CObserved::RemoveObserver(CObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void CObserved::NotifyObservers(int event, const QString& text)
{
    // An observer may leave during the walk: the walk goes over the list as it was.
    const std::vector<CObserver*> copy = m_observers;
    for (CObserver* o : copy)
        o->Notify(event, text);
}

} // namespace HelperClasses
