#pragma once
// The batch list without its window: the tasks in list order (each owned, at a fixed address the
// table's rows point at), which of them miss a source, the selection, whether the list changed
// since it was last saved or loaded, and the ".xtl" file it is kept in. The batch manager draws it
// and asks the questions; tests drive it headless.
//
// UI thread only.
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "ListModel.h"
#include "platform/com/HResult.h"
#include "project/TimeLines.h"

class CXTLBuffer;

struct TaskRow {
    std::unique_ptr<QVL_TimeLine> task;
    bool unresolved = false;  // its sources were missing at the last check
};

// Every clip source of every group of the task.
QStringList TaskSources(const QVL_TimeLine& task);
// Whether every source of the task is on the disk.
bool TaskSourcesExist(const QVL_TimeLine& task);

class CTaskListModel : public CListModel<TaskRow> {
public:
    const QVL_TimeLine& Task(int row) const { return *At(row).task; }
    bool IsUnresolved(int row) const { return IsRow(row) && At(row).unresolved; }
    void SetUnresolved(int row, bool unresolved) { At(row).unresolved = unresolved; }

    // Appends the task; returns its index. The list is changed.
    int AddTask(std::unique_ptr<QVL_TimeLine> task, bool unresolved);
    // Puts task in the row's place; the list is changed.
    void ReplaceTask(int row, std::unique_ptr<QVL_TimeLine> task, bool unresolved);
    // Removes the selected tasks; the list is changed. Returns where the last of them was after the
    // ones before it went, -1 when none was selected.
    int RemoveSelectedTasks();
    void Clear();

    // The first task but exempt that reads output (case-insensitively) as a source; -1 none.
    int TaskReading(const QString& output, int exempt) const;
    // The list indices a save or a run takes, in list order: every task or the selected ones, and
    // for a run without the unresolved ones.
    std::vector<int> TaskIndices(bool selectedOnly, bool forRun) const;

    // The first path longer than maxLength that moving the rows' outputs into folder would make;
    // empty when none is.
    QString OutFolderTooLong(const std::vector<int>& rows, const QString& folder, int maxLength) const;
    // Moves the rows' outputs (or output folders) into folder, which ends with a separator.
    void SetOutFolder(const std::vector<int>& rows, const QString& folder);
    // Takes the audio (or video) off the rows' tasks.
    void DisableStreams(const std::vector<int>& rows, bool audio);

    // Reads a task list, or an older group list as one task per group. A file that is neither
    // gives the task list reader's failure and no tasks.
    static HRESULT Read(const QString& path, std::vector<QVL_TimeLine>& tasks);
    // Writes the tasks at indices to path (or into buffer); the writer's result.
    HRESULT Write(const QString& path, const std::vector<int>& indices, CXTLBuffer* buffer) const;

private:
    void CountSources(const QVL_TimeLine& task, int delta);

    // How many clips of all tasks read each source (case-folded): the clash check looks an
    // output up here and walks the tasks only on a hit.
    QHash<QString, int> m_SourceUses;
};
