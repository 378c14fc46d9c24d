#include "ShellFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const char kProductSubFolder[] = "/Tesmark/Lumett Ruruz Ovidezuv";

QString Trimmed(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

QString GetProgramFolder()
{
    if (QCoreApplication::instance())
        return Trimmed(QCoreApplication::applicationDirPath());
    // Before the application object exists (static initialisation, tools).
    return Trimmed(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath());
}

QString GetDocumentsFolder()
{
    return Trimmed(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString GetPicturesFolder()
{
    return Trimmed(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

QString GetUserDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : Trimmed(base) + QLatin1String(kProductSubFolder);
}

QString GetUserConfigFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : Trimmed(base) + QLatin1String(kProductSubFolder);
}

QString GetTempFolder()
{
    return Trimmed(QDir::tempPath());
}

QStringList GetUserOwnFolders()
{
    QStringList roots;
    const auto add = [&roots](const QString& location) {
        if (location.isEmpty())
            return;
        const QString path = Trimmed(QDir::cleanPath(location));
        if (path != QLatin1String("/") && !roots.contains(path))
            roots.append(path);
    };
    add(QDir::homePath());
    for (auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::GenericDataLocation,
                          QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation})
        add(QStandardPaths::writableLocation(location));
    return roots;
}

bool IsPathInsideFolders(const QString& path, const QStringList& roots)
{
    if (path.isEmpty() || !path.startsWith(u'/'))
        return false;
    const QString clean = QDir::cleanPath(path);
    for (const QString& rootIn : roots) {
        if (rootIn.isEmpty() || !rootIn.startsWith(u'/'))
            continue;
        const QString root = Trimmed(QDir::cleanPath(rootIn));
        if (root == QLatin1String("/"))
            continue; // the whole file system is nobody's own folder
        if (clean == root || clean.startsWith(root + u'/'))
            return true;
    }
    return false;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}
