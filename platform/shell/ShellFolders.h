#pragma once
// The user's and the program's folders, and process identity.
#include <QString>
#include <QStringList>

#include "platform/com/WinTypes.h"

// The folder of the running program (bin/ of the build); never ends in "/".
QString GetProgramFolder();
// The user's documents folder, or empty when the system names none.
QString GetDocumentsFolder();
QString GetPicturesFolder();
// Per-user data ("config.xml", Backup/, Index/) and configuration folders of the product.
QString GetUserDataFolder();
QString GetUserConfigFolder();
// The system's temporary folder, without trailing "/".
QString GetTempFolder();
// Folders that belong to the user alone: home, documents, data, configuration and cache.
// A folder named by outside settings must lie inside one of them.
QStringList GetUserOwnFolders();
// True when path (made absolute and cleaned) is one of roots or lies below one.
bool IsPathInsideFolders(const QString& path, const QStringList& roots);

DWORD GetCurrentProcessId();
