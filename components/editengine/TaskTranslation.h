#pragma once
// "timelines" task text to the engine's own jobs, read with the project's reader.
#include <QString>
#include <vector>

#include "EditJob.h"
#include "platform/com/HResult.h"

struct QVL_TimeLines;

namespace editengine {

// One task per timeline. Fails, naming the fault, for a document without timelines, a group
// without output or clips, a clip without source or with an empty interval, and task kinds
// this engine does not run.
HRESULT JobsFromTimelines(const QVL_TimeLines& doc, std::vector<TaskJob>& jobs, QString* why);
// Reads task text (no byte-order mark needed) or a task-list file.
HRESULT JobsFromTaskText(const QString& text, std::vector<TaskJob>& jobs, QString* why);
HRESULT JobsFromTaskFile(const QString& path, std::vector<TaskJob>& jobs, QString* why);

} // namespace editengine
