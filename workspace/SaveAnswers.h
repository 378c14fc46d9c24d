#pragma once
// The Don't Save answers of the save questions asked before an action (a close, a load that
// replaces the workspace or a list). Each answer drops its document's changes and backups, but
// only once the action goes through: an action abandoned after the question (a later question
// cancelled, a file that does not load) drops nothing, and the backups stay for the changes
// still open.
//
// Threads: UI thread only.
#include <functional>
#include <utility>
#include <vector>

class CSaveAnswers final {
public:
    void Add(std::function<void()> drop) { m_Drops.push_back(std::move(drop)); }
    // The action went through: every answer takes effect, once.
    void Commit()
    {
        for (const std::function<void()>& drop : std::exchange(m_Drops, {}))
            drop();
    }

private:
    std::vector<std::function<void()>> m_Drops;
};
