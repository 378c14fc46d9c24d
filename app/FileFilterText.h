#pragma once
// The labels of open and save dialogs' file-type filters in the current language.
#include <QString>

// Replaces, when the label starts the filter or follows a "|" at its first occurrence
// (compared ignoring case), every occurrence of the filter's own text of that place by the
// replacement. Otherwise the filter stays as it is.
void ReplaceFilterPart(QString& filter, const QString& label, const QString& replacement);

// Translates the known labels of a filter ("Video Files|*.avi;*.mp4|All files|*.*"), longer
// labels before the shorter ones they contain.
void LocalizeFileFilter(QString& filter);
