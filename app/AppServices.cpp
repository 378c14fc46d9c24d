#include "AppServices.h"

#include <QDir>
#include <QFileInfo>

#include "VantorelApp.h"
#include "platform/shell/ShellFolders.h"

QString AppProgramFolder()
{
    return GetProgramFolder();
}

QString GetPortableDataFolder()
{
    return QDir::cleanPath(theApp.GetProgramFolder() + QStringLiteral("/../../Data")) + QLatin1Char('/');
}

bool HasPortableDataFolder()
{
    // Installed, "../../Data" is a folder of the system (/usr/bin's is /Data) that the program
    // has no business in; only a folder that says it is portable keeps its data there.
    const QString marker = theApp.GetProgramFolder() + QLatin1Char('/') + QLatin1String(kPortableMarker);
    return QFileInfo(marker).isFile() && QFileInfo(GetPortableDataFolder()).isDir();
}

QString ResolveConfigFilePath(const QString& fileName, const QString& portableFolder, const QString& userDataFolder)
{
    if (!portableFolder.isEmpty() && QFileInfo(portableFolder).isDir()) {
        QString folder = portableFolder;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        return folder + fileName;
    }
    if (userDataFolder.isEmpty() || !QDir().mkpath(userDataFolder))
        return {};
    return QDir::cleanPath(userDataFolder) + QLatin1Char('/') + fileName;
}

QString GetConfigFilePath(const QString& fileName)
{
    return ResolveConfigFilePath(fileName, HasPortableDataFolder() ? GetPortableDataFolder() : QString(), GetUserDataFolder());
}

int CountNonEmptyEntries(const QStringList& entries)
{
    int count = 0;
    for (const QString& entry : entries)
        if (!entry.isEmpty())
            ++count;
    return count;
}
