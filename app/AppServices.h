#pragma once
// Shared operations of the shell that other subsystems call: folders of the program and of
// its preference files, and small list helpers.
#include <QString>
#include <QStringList>

// The folder of the running program (the build's bin/), without a trailing "/".
QString AppProgramFolder();

// The file in a program folder that makes the program portable: its preference files live in
// the portable data folder when that exists. The build writes one into its bin/; an installed
// program has none.
inline constexpr char kPortableMarker[] = "portable";

// The portable data folder: "../../Data/" beside the program folder (never against the current
// directory), with a trailing "/".
QString GetPortableDataFolder();
// The program folder is marked portable and its portable data folder exists.
bool HasPortableDataFolder();

// The full path of a preference file ("config.xml", "config_batchManager.xml"): in the
// portable data folder when the program uses one, else in the user's data folder of the product
// (created when missing). Empty when the data folder cannot be found or created.
QString GetConfigFilePath(const QString& fileName);
// The rule of GetConfigFilePath over given folders (portable empty when there is none).
QString ResolveConfigFilePath(const QString& fileName, const QString& portableFolder, const QString& userDataFolder);

// The number of non-empty paths in a recent-file list.
int CountNonEmptyEntries(const QStringList& entries);
