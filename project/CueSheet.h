#pragma once
// CUE sheets (FILE, TRACK, INDEX 01) read as batch tasks: one task per FILE whose kept
// fragments are that file's tracks, each from its INDEX 01 to the next track's (the last one
// to the end of the file). A FILE is a media source like any other; nothing else it names is
// read or run.
#include <QString>
#include <cstdint>
#include <vector>

#include "TimeLines.h"
#include "platform/com/HResult.h"

// A clip's stop at the end of its source, whatever its length (a sheet's last track).
constexpr int64_t QVL_STOP_AT_SOURCE_END = INT64_MAX;

// Whether the path names a CUE sheet (by its extension).
bool IsCueSheetPath(const QString& path);

// The sheet's tasks appended to tasks. A sheet that cannot be read gives E_FAIL, no tasks, and
// in why the message for the user: the sheet's name, the line and what is wrong there.
HRESULT ReadCueSheet(const QString& path, std::vector<QVL_TimeLine>& tasks, QString* why);
// The same for the sheet's text; path names the sheet in messages and resolves its files.
HRESULT ReadCueSheetText(const QString& text, const QString& path, std::vector<QVL_TimeLine>& tasks, QString* why);
