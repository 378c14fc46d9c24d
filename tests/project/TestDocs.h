#pragma once
// Documents and helpers shared by the "timelines" tests.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "project/TimeLines.h"

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Records in failures are shown as the text the writer makes of them.
void PrintTo(const QVL_TimeLines& doc, std::ostream* os);
void PrintTo(const QVL_TimeLine& timeline, std::ostream* os);

// Lines joined with CRLF, each line ended by CRLF as the writer does.
QString JoinLines(const QStringList& lines);
// UTF-16LE bytes, with the byte-order mark when asked.
QByteArray Utf16Bytes(const QString& text, bool bom);
// Writes raw bytes to a file in the folder and returns its path.
QString WriteRawFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

// A project: groups, tracks with clips and extra streams, and a full view.
QVL_TimeLines SampleProject();
// A batch task list: two tasks, one of them an autosplit.
QVL_TimeLines SampleTaskList();
// A join list: one joining group with three sources.
QVL_TimeLines SampleJoinList();
// A task for the editing engine: one trimming group with two intervals.
QVL_TimeLines SampleEngineTask();
