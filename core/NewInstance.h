#pragma once
// The program started again on a file, in a window of its own. Such a start neither hands its
// file to a running program nor takes the files of later starts (the running one does), so
// the work in the running window stays as it is.
#include <QLatin1String>
#include <QString>
#include <QStringList>

// The switch, as the command line names it after its "-".
inline constexpr char kNewInstanceSwitch[] = "newinstance";

// The arguments of such a start: the switch, then the file.
inline QStringList NewInstanceArguments(const QString& file)
{
    return {QStringLiteral("-") + QLatin1String(kNewInstanceSwitch), file};
}
