#pragma once
// Output-name masks: "[source]_[n:4]" and the like, expanded into a file title.
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "core/PathUtils.h"

// The expanded file title; unknown tokens stay as written, and a mask that expands to nothing
// gives itself. Empty when the mask is malformed or the result names no file (a character a
// file name cannot have, ".", "..").
QString ExpandOutputNameTemplate(const QString& mask, const COutputNameParams& params);
// The same with "[time]" taken from now (local time).
QString ExpandOutputNameTemplate(const QString& mask, const COutputNameParams& params, const QDateTime& now);
// True when a token of a well-formed mask has a piece (split at "," and ":") that is "n".
bool HasCounterToken(const QString& mask);
// Appends ",n_start=" + start inside every counter token that has no n_start yet. Empty for a
// malformed mask.
QString AddCounterStart(const QString& mask, const QString& start);
// The size in the largest unit that gives a text (GB, MB, KB, then bytes).
QString FormatSizeAuto(int64_t bytes);
// Cuts the file title before its last "_" (a backup film_1234.ssp gives film.ssp).
QString RemoveNameSuffix(const QString& path);
// GuidToString of the same module is platform/com's GuidToString.
