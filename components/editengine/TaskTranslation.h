#pragma once
// The one path from "timelines" task text or a task-list file to the engine's jobs: reading
// (with the project's reader), validation, task kinds, indexing jobs and codec choices.
// Times keep the records' units (TimeLines.h); positions become the source's ends, and bytes
// and parts serve split rules only.
#include <QString>
#include <vector>

#include "EditJob.h"
#include "platform/com/HResult.h"

struct QVL_TimeLine;

namespace editengine {

// One task per timeline. Fails, naming the fault, for a document without timelines, a group
// without output or clips, a clip without source, with an empty interval or with times a clip
// cannot have, and task kinds this engine does not run.
HRESULT JobsFromTimelines(const std::vector<QVL_TimeLine>& timelines, std::vector<TaskJob>& jobs, QString* why);
// Reads task text (no byte-order mark needed) or a task-list file.
HRESULT JobsFromTaskText(const QString& text, std::vector<TaskJob>& jobs, QString* why);
HRESULT JobsFromTaskFile(const QString& path, std::vector<TaskJob>& jobs, QString* why);
// The task text when there is one, else the task-list file; neither set is a fault.
HRESULT JobsFromTask(const QString& text, const QString& listFile, std::vector<TaskJob>& jobs, QString* why);

// The single job of an indexing run started by parameter: the media file into its index file.
HRESULT IndexingJobs(const QString& media, const QString& indexPath, std::vector<TaskJob>& jobs, QString* why);

// The frame-accurate codec choices ("|"-separated decoders and encoders, first wins) of every
// output of the jobs.
void SetCodecChoices(std::vector<TaskJob>& jobs, const QString& decoders, const QString& encoders);

} // namespace editengine
