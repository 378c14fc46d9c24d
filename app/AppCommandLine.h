#pragma once
// The program's command line: files to open and the switches that choose start-up actions.
#include <QString>
#include <QStringList>

#include "platform/com/WinTypes.h"
#include "app/FrameCommands.h"

// Start-up action bits of the flag word.
inline constexpr DWORD CMDLINE_OPEN_JOIN_WND = 0x1;      // "openjoinwnd": command ID_SHOW_JOIN_MANAGER
inline constexpr DWORD CMDLINE_IDX_MPEGS_FOLDER = 0x2;   // "idxmpegsfolder": command ID_INDEX_MPEG_FOLDER
inline constexpr DWORD CMDLINE_SAVE_PROJECT_AS = 0x4;    // "saveprojectas": command ID_SAVE_PROJECT_AS
inline constexpr DWORD CMDLINE_LOAD_JLIST = 0x8;         // "loadjlist": command ID_LOAD_JOIN_LIST
inline constexpr DWORD CMDLINE_NO_HISTORY = 0x80;        // "nohistory": next open skips the recent list
inline constexpr DWORD CMDLINE_NEW_INSTANCE = 0x100;     // "newinstance": a window of its own (core/NewInstance.h)

struct CAppCommandLine {
    QString m_strFileName;    // the last argument that is not a switch
    QString m_strConfigFile;  // the argument after "config"
    QString m_strSettingsDir; // the argument after "settingsdir"; nothing reads it
    DWORD m_dwFlags = 0;

    friend bool operator==(const CAppCommandLine&, const CAppCommandLine&) = default;
};

// Fills the record from an argument vector whose first entry is the program. Switches begin
// with "-" or "/" and are compared exactly; unknown ones are ignored. An argument beginning
// with "/" that names no switch is a path (absolute paths begin with "/").
CAppCommandLine ParseAppCommandLine(const QStringList& arguments);

// The arguments that name files (neither switches nor a switch's value), in their order.
QStringList CommandLineFiles(const QStringList& arguments);

// What a start hands to the running program: its arguments after the program's own, files
// and the values of "config" and "settingsdir" made absolute against this start's folder.
QStringList HandedArguments(const QStringList& arguments);
