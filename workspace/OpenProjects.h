#pragma once
// The open projects, one per editing tab: the one owner of what each tab holds besides its
// undo history (which the marker commands keep by the same id). The tabs' strip, the projects'
// commands and the library read and change a tab's state only here; the timeline slider holds
// the live tab's timeline while it is live, and its text here is refreshed whenever the tab is
// left or its project is written.
//
// Threads: UI thread only.
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "project/TimeLines.h"

struct OpenProject {
    QString title;                 // the tab's caption, in full
    QString text;                  // its timeline as "timelines" text: clips, streams, markers, view
    std::vector<int32_t> files;    // the library ids of its files, in timeline order
    QString path;                  // the project file it was loaded from or saved to; empty: none yet
    QString proposed;              // the name its first save offers
    QString output;                // its output's name as it stood when its tab was last left
    bool modified = false;         // changed since it was loaded or last saved
    QString recoveredFrom;         // an ended run's backup it was recovered from; goes once it is saved or declined
    QVL_TimeLines doc;             // its project document as it stood when its tab was last left
};

class COpenProjects {
public:
    OpenProject& Add(int id) { return m_Projects[id]; }
    OpenProject* Find(int id)
    {
        auto it = m_Projects.find(id);
        return it == m_Projects.end() ? nullptr : &it->second;
    }
    const OpenProject* Find(int id) const
    {
        auto it = m_Projects.find(id);
        return it == m_Projects.end() ? nullptr : &it->second;
    }
    bool Contains(int id) const { return m_Projects.count(id) != 0; }
    // In ascending id, the order in which tabs were made.
    const std::map<int, OpenProject>& All() const { return m_Projects; }
    std::map<int, OpenProject>& All() { return m_Projects; }
    // The changed projects, first the one given (the live tab's), then in id order.
    std::vector<int> ChangedIds(int first) const
    {
        std::vector<int> ids;
        if (const OpenProject* p = Find(first); p && p->modified)
            ids.push_back(first);
        for (const auto& [id, p] : m_Projects)
            if (p.modified && id != first)
                ids.push_back(id);
        return ids;
    }
    bool AnyModified() const
    {
        return std::any_of(m_Projects.begin(), m_Projects.end(), [](const auto& p) { return p.second.modified; });
    }

private:
    std::map<int, OpenProject> m_Projects;
};
