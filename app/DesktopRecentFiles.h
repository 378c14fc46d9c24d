#pragma once
// The desktop's own list of recently used files (the freedesktop.org XBEL bookmark file
// $XDG_DATA_HOME/recently-used.xbel), which file managers and file dialogs read. A file opened or saved here joins it beside what other programs put there.
//
// Threads: AddToDesktopRecentFiles on any thread; CDesktopRecentFiles on its owner's.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <mutex>

#include "core/JobThread.h"

// Where the desktop keeps the list.
QString DesktopRecentFilesPath();

// Records path (made absolute) as used now by this program: its entry is updated, or made,
// and every other entry of the file is kept. Nothing is written when the file exists but is no
// regular file or cannot be parsed, or its folder cannot be written; false then. The file is
// replaced in one step, never left half written.
bool AddToDesktopRecentFiles(const QString& path, const QString& list = DesktopRecentFilesPath(),
                             const QDateTime& now = QDateTime::currentDateTimeUtc());

// The program's writer of that list: the list may lie on a slow or dead mount, which the UI
// thread never waits for, so every path given is written on a worker of its own, in order.
class CDesktopRecentFiles {
public:
    CDesktopRecentFiles() = default;
    // What still waits is dropped; a write under way ends first.
    ~CDesktopRecentFiles() = default;
    CDesktopRecentFiles(const CDesktopRecentFiles&) = delete;
    CDesktopRecentFiles& operator=(const CDesktopRecentFiles&) = delete;

    void Add(const QString& path);

private:
    std::mutex m_lock;
    QStringList m_pending;  // guarded by m_lock
    CJobThread m_worker;    // last: joined before the rest goes
};
