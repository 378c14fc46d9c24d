#pragma once
// File, folder and system helpers. They keep no state and report failure only through their
// results. The file dialogs and the folder picker are in platform/shell/FileDialogs.h.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/com/WinTypes.h"

// Creates folder with all missing parents. True when the folder exists afterwards.
bool CreateDirectoryTree(const QString& folder);
// Deletes the files directly inside folder (sub-folders and their content stay). True when
// the folder could be listed.
bool DeleteFolderFiles(const QString& folder);
// Free bytes for the user on the disk that holds path (or its nearest existing parent).
uint64_t GetFreeDiskBytes(const QString& path);
// The file name with its extension.
QString GetFileNameWithExt(const QString& path);
// The size of a file that can be opened for reading; 0 otherwise.
int64_t GetFileSize64(const QString& path);
// Appends to out the files below folder whose extension matches one of patterns
// ("*.mp4;*.avi"; "*.*" matches all), each file once. Hidden entries are skipped; with
// recurse set, sub-folders are searched depth-first. Entries are visited in name order.
void FindFilesRecursive(const QString& folder, const QString& patterns, QStringList& out, bool recurse);
// The last-write time (UTC) of a file that can be opened for reading.
bool GetFileWriteTime(const QString& path, QDateTime& writeTime);
// The folder that all paths share, without trailing "/"; "/" when only the root is shared.
QString GetCommonFolder(const QStringList& paths);
// A new name in the program's folder under the temporary folder: that folder + "/" + a new
// GUID in braces + suffix. Nothing is created under that name. Empty when the folder cannot
// be made or is not the user's own.
QString GetTempSubFolderName(const QString& suffix);
// True for an existing folder (used to tell dropped folders from files).
bool FolderHasEntries(const QString& folder);
bool FolderExists(const QString& folder);
// True when path is an existing file that can be opened for reading.
bool CanOpenFile(const QString& path);
// True for an absolute path with a file title and an extension.
bool IsCompleteFilePath(const QString& path);
// True when a file could be written at path. An existing file is opened for writing without
// being changed; a new name is created exclusively and removed again.
bool TestCreateFile(const QString& path);
// Adds "utm_source=Program&utm_medium=...&utm_campaign=..." to the address's query, before
// its "#" fragment.
QString AddCampaignToUrl(const QString& address, const QString& medium, const QString& campaign);
// The system version the program's version-dependent choices are made for: always 10.0.
void GetOSVersion(DWORD& major, DWORD& minor);
