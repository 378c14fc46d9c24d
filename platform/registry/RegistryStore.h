#pragma once
// Where the registry keeps its roots, and control over when it writes them.
//
// User root (HKEY_CURRENT_USER): "registry.json" in QStandardPaths::GenericConfigLocation +
// "/Tesmark/Lumett Ruruz Ovidezuv/". Changes are written behind (within a fraction of a
// second), on RegFlushKey, and when the process ends. Each save takes a lock file, reloads
// the file, replays this process's changes on top of it and replaces the file atomically, so
// two running instances keep each other's values. A file that cannot be read is renamed to
// "registry.json.damaged-<yyyyMMdd-HHmmss>", reported through qWarning, and the root starts
// empty. Opening a key re-reads the file when another process has replaced it.
//
// Machine roots (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT): "machine-registry.json" in the
// program folder (QCoreApplication::applicationDirPath()), written by the build. They are
// never saved: writes to them last for the life of the process.
//
// File format (UTF-8 JSON):
//   { "format": "vantorel-registry", "version": 1,
//     "roots": { "HKEY_CURRENT_USER": <key>, ... } }
//   <key>   = { "keys": { "<name>": <key>, ... }, "values": [ <value>, ... ] }
//   <value> = { "name": "<name>", "type": "REG_SZ" | "REG_DWORD" | "REG_BINARY" | ... | <number>,
//               and "data": <text> (REG_SZ, REG_EXPAND_SZ) or <number> (4-byte REG_DWORD),
//               or "hex": "<bytes as hex>" for everything else }
#include <QString>

#include "platform/com/WinTypes.h"

namespace registry {

QString UserFilePath();
QString MachineFilePath();

// Writes pending changes of the user root now; ERROR_SUCCESS when nothing was pending.
LONG Flush();

// Drops every root and open handle without saving, and loads from the given files (the
// default locations when empty) at the next access. Meant for tests and for a start-up
// switch that moves the settings folder.
void Reset(const QString& userFile = {}, const QString& machineFile = {});

} // namespace registry
