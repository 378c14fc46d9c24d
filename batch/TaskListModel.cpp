/*
 * Keeps the batch tasks' source paths counted, so that an output name can be checked against every
 * source without walking the list. AddTask, ReplaceTask, RemoveSelectedTasks and Clear keep the
 * counts in step with the rows, and TaskReading relies on that: a path without a count ends its
 * search at once. SetOutFolder and DisableStreams edit tasks in place but leave clip sources
 * alone, so they need no recount. Read is separate from the rows: it only fills the caller's
 * vector.
 */
#include "TaskListModel.h"

#include <QFileInfo>
#include <algorithm>

#include "core/PathUtils.h"
#include "project/XTLGroupParser.h"
#include "project/XTLParser.h"

QStringList TaskSources(const QVL_TimeLine& task)
{
    QStringList sources;
    for (const QVL_TimeLineGroup& g : task.groups)
        for (const QVL_TimeLineTrack& t : g.tracks)
            for (const QVL_TimeLineClip& c : t.clips)
                if (!c.src.isEmpty())
                    sources << c.src;
    return sources;
}

// A task that names no source passes, since all_of is true for an empty list.
bool TaskSourcesExist(const QVL_TimeLine& task)
{
    const QStringList sources = TaskSources(task);
    return std::all_of(sources.begin(), sources.end(), [](const QString& s) { return QFileInfo::exists(s); });
}

// Adds delta for each clip that names a source, so two clips of one file count 2. A count that
// falls to zero is erased, which lets TaskReading take the mere presence of a key as a use.
void CTaskListModel::CountSources(const QVL_TimeLine& task, int delta)
{
    for (const QString& source : TaskSources(task)) {
        const QString key = source.toCaseFolded();
        const auto it = m_SourceUses.find(key);
        const int uses = (it == m_SourceUses.end() ? 0 : it.value()) + delta;
        if (uses > 0)
            m_SourceUses.insert(key, uses);
        else if (it != m_SourceUses.end())
            m_SourceUses.erase(it);
    }
}

int CTaskListModel::AddTask(std::unique_ptr<QVL_TimeLine> task, bool unresolved)
{
    // Counted before the move below, which leaves task null.
    CountSources(*task, 1);
    SetModified(true);
    return Append(TaskRow{std::move(task), unresolved});
}

void CTaskListModel::ReplaceTask(int row, std::unique_ptr<QVL_TimeLine> task, bool unresolved)
{
    // The old task is counted off while the row still holds it. A source that both tasks read
    // drops and comes back, ending at the right count.
    CountSources(Task(row), -1);
    CountSources(*task, 1);
    Replace(row, TaskRow{std::move(task), unresolved});
    SetModified(true);
}

int CTaskListModel::RemoveSelectedTasks()
{
    if (Selection().empty())
        return -1;
    // With rows 2, 4 and 5 selected this is 5 - 2 = 3, the place of the row that followed the last
    // one. It equals the new count when the list's last row was removed, so it need not be a valid
    // row.
    const int last = Selection().back() - (SelectedCount() - 1);
    // The counts go down first, because the sources can't be read once the rows are removed.
    for (int row : Selection())
        CountSources(Task(row), -1);
    RemoveSelected();
    SetModified(true);
    return last;
}

void CTaskListModel::Clear()
{
    CListModel::Clear();
    m_SourceUses.clear();
}

int CTaskListModel::TaskReading(const QString& output, int exempt) const
{
    // An empty output, as in a group named by folder and mask, clashes with nothing.
    if (output.isEmpty() || !m_SourceUses.contains(output.toCaseFolded()))
        return -1;
    // A hit may come from the exempt task alone, so the walk can still end in -1.
    for (int i = 0; i < Count(); ++i) {
        if (i == exempt)
            continue;
        // Every clip of every task: a task of several clips has several sources.
        const QStringList sources = TaskSources(Task(i));
        if (std::any_of(sources.begin(), sources.end(),
                        [&](const QString& s) { return s.compare(output, Qt::CaseInsensitive) == 0; }))
            return i;
    }
    return -1;
}

std::vector<int> CTaskListModel::TaskIndices(bool selectedOnly, bool forRun) const
{
    std::vector<int> indices;
    if (selectedOnly) {
        indices = Selection();
    } else {
        for (int i = 0; i < Count(); ++i)
            indices.push_back(i);
    }
    if (forRun)
        indices.erase(std::remove_if(indices.begin(), indices.end(), [this](int i) { return IsUnresolved(i); }),
                      indices.end());
    return indices;
}

QString CTaskListModel::OutFolderTooLong(const std::vector<int>& rows, const QString& folder, int maxLength) const
{
    for (int row : rows)
        for (const QVL_TimeLineGroup& g : Task(row).groups) {
            // Builds the same path as SetOutFolder, so the two must change together. A group
            // without an output file is measured by its folder alone.
            const QString changed = g.output.isEmpty() ? folder : folder + GetFileNamePart(g.output, false);
            if (changed.size() > maxLength)
                return changed;
        }
    return QString();
}

void CTaskListModel::SetOutFolder(const std::vector<int>& rows, const QString& folder)
{
    for (int row : rows)
        for (QVL_TimeLineGroup& g : At(row).task->groups) {
            // A named output keeps its file name and changes folder; otherwise only outdir
            // changes, and GetDestText puts the mask after it.
            if (!g.output.isEmpty())
                g.output = folder + GetFileNamePart(g.output, false);
            else
                g.outdir = folder;
        }
    SetModified(true);
}

void CTaskListModel::DisableStreams(const std::vector<int>& rows, bool audio)
{
    for (int row : rows)
        for (QVL_TimeLineGroup& g : At(row).task->groups) {
            if (g.tracks.empty())
                continue;
            // Only the first track of each group is changed. Its clips carry their own stream
            // choice, so they are cleared along with it.
            QVL_TimeLineTrack& t = g.tracks.front();
            (audio ? t.audio : t.video) = 0;
            for (QVL_TimeLineClip& c : t.clips)
                (audio ? c.audio : c.video) = 0;
        }
    SetModified(true);
}

HRESULT CTaskListModel::Read(const QString& path, std::vector<QVL_TimeLine>& tasks)
{
    tasks.clear();
    const HRESULT hr = ReadTimelineList(path, tasks);
    if (SUCCEEDED(hr))
        return hr;
    std::vector<QVL_TimeLineGroup> groups;
    const HRESULT hrGroups = ReadGroupList(path, groups);
    // Drops whatever the failed first reader left, so that a failure returns no tasks and the
    // group list starts from an empty vector.
    tasks.clear();
    if (FAILED(hrGroups))
        return hr;
    for (QVL_TimeLineGroup& g : groups) {
        QVL_TimeLine task;
        task.groups.push_back(std::move(g));
        tasks.push_back(std::move(task));
    }
    return hrGroups;
}

HRESULT CTaskListModel::Write(const QString& path, const std::vector<int>& indices, CXTLBuffer* buffer) const
{
    QVL_TimeLines doc;
    doc.version = 2;
    // Each task is copied into the document, so the model keeps its own.
    for (int i : indices)
        doc.timelines.push_back(Task(i));
    CXTLParser writer;
    return writer.WriteXTL(path, doc, buffer, true);
}
