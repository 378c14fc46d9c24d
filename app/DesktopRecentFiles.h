#pragma once
// The desktop's own list of recently used files (the XBEL file of the freedesktop.org
// bookmark specification, $XDG_DATA_HOME/recently-used.xbel), which file managers and file
// dialogs read. A file opened or saved here joins it beside what other programs put there.
//
// Threads: any; the file is read and written whole, small as it is.
#include <QDateTime>
#include <QString>

// Where the desktop keeps the list.
QString DesktopRecentFilesPath();

// Records path (made absolute) as used now by this program: its entry is updated, or made,
// and every other entry of the file is kept. Nothing is written when the file exists but is no
// regular file or cannot be parsed, or its folder cannot be written; false then. The file is
// replaced in one step, never left half written.
bool AddToDesktopRecentFiles(const QString& path, const QString& list = DesktopRecentFilesPath(),
                             const QDateTime& now = QDateTime::currentDateTimeUtc());
