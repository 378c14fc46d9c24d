/*
 * Looks up the program's, the user's and the temporary folders, and decides whether a path lies
 * inside given folders. Results lose their trailing slashes so that a subfolder can be appended
 * directly. The inside check compares paths twice, as written and with links resolved, and both
 * comparisons must hold for the same root.
 */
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
    // "/a//" becomes "/a"; the length test keeps the root "/" from becoming empty.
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
    // An empty base stays empty; with the subfolder appended it would name a folder directly under
    // "/".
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
        // A location of "/" would take in the whole file system, so it is dropped.
        if (path != QLatin1String("/") && !roots.contains(path))
            roots.append(path);
    };
    add(QDir::homePath());
    for (auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::GenericDataLocation,
                          QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation})
        add(QStandardPaths::writableLocation(location));
    return roots;
}

namespace {

// The path with links resolved as far as it exists, so that a link inside a user's folder
// cannot lead out of it.
QString ResolveLinks(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    // Steps up to the nearest existing folder and keeps the rest. If /home/u/link leads to /data,
    // /home/u/link/new/a.txt stops at /home/u/link with the rest /new/a.txt and gives
    // /data/new/a.txt.
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : QDir::cleanPath(canonical + rest);
}

bool IsSameOrBelow(const QString& path, const QString& root)
{
    // The added slash keeps /home/ab from counting as below /home/a.
    return root != QLatin1String("/") && (path == root || path.startsWith(root + u'/'));
}

} // namespace

bool IsPathInsideFolders(const QString& path, const QStringList& roots)
{
    // A relative path is refused, not completed from the current folder.
    if (path.isEmpty() || !path.startsWith(u'/'))
        return false;
    const QString clean = QDir::cleanPath(path);
    const QString resolved = ResolveLinks(clean);
    for (const QString& root : roots) {
        if (root.isEmpty() || !root.startsWith(u'/'))
            continue;
        // Both the path as written and the place it leads to must be inside; the whole file
        // system is nobody's own folder.
        if (IsSameOrBelow(clean, Trimmed(QDir::cleanPath(root))) && IsSameOrBelow(resolved, ResolveLinks(root)))
            return true;
    }
    return false;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}
