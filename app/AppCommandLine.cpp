#include "AppCommandLine.h"

CAppCommandLine ParseAppCommandLine(const QStringList& arguments)
{
    struct FlagSwitch {
        const char* name;
        DWORD bit;
    };
    static constexpr FlagSwitch kFlags[] = {{"nohistory", CMDLINE_NO_HISTORY},
                                            {"openjoinwnd", CMDLINE_OPEN_JOIN_WND},
                                            {"loadjlist", CMDLINE_LOAD_JLIST},
                                            {"idxmpegsfolder", CMDLINE_IDX_MPEGS_FOLDER},
                                            {"saveprojectas", CMDLINE_SAVE_PROJECT_AS}};
    const auto isKnown = [](const QString& name) {
        if (name == QLatin1String("config") || name == QLatin1String("settingsdir"))
            return true;
        for (const FlagSwitch& f : kFlags)
            if (name == QLatin1String(f.name))
                return true;
        return false;
    };
    CAppCommandLine cmd;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const QString name = arg.mid(1);
        // An absolute path begins with "/" too: such an argument is a switch only when it
        // names one.
        const bool isSwitch = arg.startsWith(QLatin1Char('-')) || (arg.startsWith(QLatin1Char('/')) && isKnown(name));
        if (!isSwitch) {
            cmd.m_strFileName = arg;
            continue;
        }
        if (name == QLatin1String("config") || name == QLatin1String("settingsdir")) {
            QString& target = name == QLatin1String("config") ? cmd.m_strConfigFile : cmd.m_strSettingsDir;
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
