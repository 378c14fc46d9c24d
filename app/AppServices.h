#pragma once
// Shared operations of the shell that other subsystems call: folders of the program and of
// its preference files, and small list helpers.
#include <QString>
#include <QStringList>

// The folder of the running program (the build's bin/), without a trailing "/".
QString AppProgramFolder();

// The portable data folder: "../../Data/" beside the program (never against the current
// directory), with a trailing "/".
QString GetPortableDataFolder();
bool HasPortableDataFolder();

// The full path of a preference file ("config.xml", "config_batchManager.xml"): in the
// portable data folder when it exists, else in the user's data folder of the product
// (created when missing). Empty when the data folder cannot be found or created.
QString GetConfigFilePath(const QString& fileName);
// The rule of GetConfigFilePath over given folders (portable empty when there is none).
QString ResolveConfigFilePath(const QString& fileName, const QString& portableFolder, const QString& userDataFolder);

// The number of non-empty paths in a recent-file list.
int CountNonEmptyEntries(const QStringList& entries);
