#include "AppServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString AppProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString GetPortableDataFolder()
{
    return QDir::cleanPath(AppProgramFolder() + QStringLiteral("/../../Data")) + QLatin1Char('/');
}

bool HasPortableDataFolder()
{
    return QFileInfo(GetPortableDataFolder()).isDir();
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
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dataFolder = base.isEmpty() ? QString() : base + QStringLiteral("/Tesmark/Lumett Ruruz Ovidezuv");
    return ResolveConfigFilePath(fileName, HasPortableDataFolder() ? GetPortableDataFolder() : QString(), dataFolder);
}

int CountNonEmptyEntries(const QStringList& entries)
{
    int count = 0;
    for (const QString& entry : entries)
        if (!entry.isEmpty())
            ++count;
    return count;
}
