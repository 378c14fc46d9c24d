/*
 * Reads the argument vector in three separate walks: one fills the start-up record, one lists the
 * files and one prepares the arguments for a program already running. They share the same switch
 * tests, so a new switch that takes a value must be added to IsValueSwitch for all three to step
 * over that value.
 */
#include "AppCommandLine.h"

#include <QFileInfo>

#include "core/NewInstance.h"

namespace {
struct FlagSwitch {
    const char* name;
    DWORD bit;
};
constexpr FlagSwitch kFlags[] = {{"nohistory", CMDLINE_NO_HISTORY},
                                 {"openjoinwnd", CMDLINE_OPEN_JOIN_WND},
                                 {"loadjlist", CMDLINE_LOAD_JLIST},
                                 {"idxmpegsfolder", CMDLINE_IDX_MPEGS_FOLDER},
                                 {"saveprojectas", CMDLINE_SAVE_PROJECT_AS},
                                 {kNewInstanceSwitch, CMDLINE_NEW_INSTANCE}};

bool IsValueSwitch(const QString& name)
{
    return name == QLatin1String("config") || name == QLatin1String("settingsdir");
}

bool IsKnownSwitch(const QString& name)
{
    if (IsValueSwitch(name))
        return true;
    for (const FlagSwitch& f : kFlags)
        if (name == QLatin1String(f.name))
            return true;
    return false;
}

// An absolute path begins with "/" too: such an argument is a switch only when it names one.
bool IsSwitch(const QString& arg)
{
    return arg.startsWith(QLatin1Char('-')) || (arg.startsWith(QLatin1Char('/')) && IsKnownSwitch(arg.mid(1)));
}
} // namespace

CAppCommandLine ParseAppCommandLine(const QStringList& arguments)
{
    CAppCommandLine cmd;
    // Entry 0 is the program; OnOtherStart puts an empty string there before parsing handed
    // arguments.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const QString name = arg.mid(1);
        if (!IsSwitch(arg)) {
            cmd.m_strFileName = arg;
            continue;
        }
        if (IsValueSwitch(name)) {
            QString& target = name == QLatin1String("config") ? cmd.m_strConfigFile : cmd.m_strSettingsDir;
            // The next argument is taken whatever it looks like, even with a leading "-". A value
            // switch at the very end leaves its field empty.
            if (i + 1 < arguments.size())
                target = arguments[++i];
            continue;
        }
        for (const FlagSwitch& f : kFlags)
            if (name == QLatin1String(f.name))
                cmd.m_dwFlags |= f.bit;
    }
    return cmd;
}

QStringList CommandLineFiles(const QStringList& arguments)
{
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!IsSwitch(arg))
            files.append(arg);
        else if (IsValueSwitch(arg.mid(1)))
            ++i;
    }
    return files;
}

// The running program may have another current folder, so relative paths are resolved here.
// Started in /work, "-config a.xml clip.mpg" becomes "-config", "/work/a.xml", "/work/clip.mpg".
QStringList HandedArguments(const QStringList& arguments)
{
    QStringList handed;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!IsSwitch(arg)) {
            if (!arg.isEmpty())
                handed.append(QFileInfo(arg).absoluteFilePath());
            continue;
        }
        handed.append(arg);
        if (IsValueSwitch(arg.mid(1)) && i + 1 < arguments.size())
            handed.append(QFileInfo(arguments[++i]).absoluteFilePath());
    }
    return handed;
}
