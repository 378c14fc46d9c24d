#pragma once
// Handing files, folders and web addresses to the desktop, and starting programs.
// Nothing goes through a shell: programs get argument lists, addresses are parsed first.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Opens an http, https or mailto address in the user's browser or mail program; any other
// scheme (file, javascript, custom handlers) is refused. False when refused or not opened.
bool OpenWebUrl(const QString& address);
// Opens an existing file with the desktop's program for its type.
bool OpenFileWithDefaultProgram(const QString& path);
// Shows an existing folder in the file manager.
bool OpenFolderInFileManager(const QString& folder);
// Asks the desktop file manager to show path selected; opens the folder that holds it when
// no file manager answers on the session bus (and always while an open hook is set). The
// answer comes later through the bus: failed is called then when neither way showed it.
bool ShowFileInFileManager(const QString& path, std::function<void()> failed = {});
// The same for several files, shown selected in the first one's folder; those that do not
// exist are left out. False when none exists.
bool ShowFilesInFileManager(const QStringList& paths, std::function<void()> failed = {});
// Starts program with arguments, detached; false when it could not start.
bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

// Test hooks: when set, they receive what would have been opened or started, and answer.
using ShellOpenHook = std::function<bool(const QUrl& url)>;
using ShellStartHook = std::function<bool(const QString& program, const QStringList& arguments)>;
void SetShellOpenHook(ShellOpenHook hook);
void SetShellStartHook(ShellStartHook hook);
// With an open hook set, "show in folder" still asks the file manager on the session bus first.
void SetShellShowItemsThroughBus(bool on);
