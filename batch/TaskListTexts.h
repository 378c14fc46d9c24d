#pragma once
// What the task table shows of a task and what its in-place editors change, as plain functions
// of a task: the table, the batch manager and the tests share them.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "project/TimeLines.h"

// Columns of the task table.
enum TaskListColumn : int {
    TLC_NUMBER = 0,
    TLC_TYPE,
    TLC_SOURCE,
    TLC_INTERVALS,
    TLC_DEST,
    TLC_FRAGMENTS,
    TLC_FULL_TIME,
    TLC_AUDIO,
    TLC_VIDEO,
    TLC_OBEY_SAMPLE_TIMES,
    TLC_FULL_PARSING,
    TLC_ACCURACY,
    TLC_COUNT
};

// The operation type of a task: its first group's first operation, 0 without one.
int32_t GetTaskOpType(const QVL_TimeLine& task);
QString GetTaskTypeText(const QVL_TimeLine& task);
// The clip sources of the first track, one a line.
QStringList GetTaskSources(const QVL_TimeLine& task);
QString GetIntervalLine(const QVL_TimeLineClip& clip);
QString GetDestText(const QVL_TimeLine& task);
QString GetFullTimeText(const QVL_TimeLine& task);
QString GetStreamChoiceText(const QVL_TimeLine& task, bool audio);
// The mark under the type of a task whose sources are missing.
QString GetUnresolvedMarkText();
// The texts a column may show whatever the task (its words, the widest time line); the column
// is made wide enough for them. Paths and counts are left out.
QStringList GetColumnFixedTexts(int column);
// The twelve cell texts of a task shown in that row.
QStringList GetTaskRowTexts(const QVL_TimeLine& task, int row);

// A byte count from a size text ("100 mb", "2G", "512"); digits beyond what 64 bits hold and
// shifts past them saturate at INT64_MAX instead of wrapping.
int64_t ParseSizeText(const QString& text);

// The in-place editors: the items of a column's drop-down list, empty for a column without one.
QStringList GetCellEditorItems(int column);
// Codes of a committed cell edit.
enum : int { TLE_AUDIO = 9, TLE_VIDEO = 10, TLE_OBEY = 11 };
// Applies the item chosen in the editor of that code to the task's first track; false when
// nothing changed (or the task has no track to change).
bool ApplyCellEdit(QVL_TimeLine& task, int code, int item);

// Run-log lines: the time stamp ("2024.03.07 09:05:01"), the prefix of a kind and a whole line
// with its control characters turned into spaces.
QString FormatLogTimeStamp(const class QDateTime& time);
QString GetLogPrefix(int kind);
QString FormatLogLine(const QDateTime& time, const QString& text, int kind);
// A line's text as the log shows it: control characters turned into spaces.
QString CleanLogText(const QString& text);
