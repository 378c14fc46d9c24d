/*
 * Answers questions about paths, files and folders, and makes or clears folders, through Qt's file
 * classes. The pattern search is a chain: FindFilesRecursive prepares the folder and the extension
 * list, then FindFiles walks the folders, drops hidden names and appends matches to the caller's
 * list. GetTempSubFolderName builds on the platform layer for the temporary folder and the GUID
 * text. An answer describes the disk at the moment of the call, so a caller must still expect a
 * later open to fail.
 */
#include "FileHelpers.h"
#include "FileProbe.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include "platform/com/Guid.h"
#include "platform/shell/ShellFolders.h"

namespace {

const char kTempSubFolder[] = "Quorvelan";

QString WithoutTrailingSlash(QString path)
{
    // The size test keeps "/" itself, which would otherwise become an empty path; "/a/b//" becomes
    // "/a/b".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool IsHiddenName(const QString& name)
{
    return name.startsWith(u'.');
}

// Patterns "*.mp4;*.avi" as the extensions they stand for ("mp4", "avi"; "*" for all).
QStringList PatternExtensions(const QString& patterns)
{
    QStringList extensions;
    // The first two characters are cut off unread, so a pattern has to begin with "*."; "*.*"
    // becomes "*", which MatchesAny takes for any name.
    for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts))
        extensions.append(pattern.size() > 1 ? pattern.mid(2) : pattern.mid(1));
    return extensions;
}

bool MatchesAny(const QString& fileName, const QStringList& extensions)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Just the part after the last dot counts: "a.tar.gz" gives "gz". A dot in first place starts
    // no extension.
    const QString extension = dot > 0 ? fileName.mid(dot + 1) : QString();
    for (const QString& wanted : extensions)
        if (wanted == QLatin1String("*") || extension.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Appends matches under the path by which the folder was reached, not the canonical one, so
// results begin with the folder the caller named. A sub-folder's results stand where its name
// sorts among the files beside it.
void FindFiles(const QString& folder, const QStringList& extensions, QStringList& out, bool recurse,
               QSet<QString>& visited)
{
    // A linked folder can lead back to one of its parents.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // An empty canonical path means that the folder does not exist. A folder reachable by two
    // paths is searched once, under the path met first.
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    // Must come before the recursion, so that a link to this folder from deeper down already finds
    // it here.
    visited.insert(canonical);
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (IsHiddenName(entry.fileName()))
            continue;
        if (entry.isDir()) {
            if (recurse)
                FindFiles(entry.filePath(), extensions, out, recurse, visited);
        } else if (MatchesAny(entry.fileName(), extensions)) {
            out.append(entry.filePath());
        }
    }
}

} // namespace

bool CreateDirectoryTree(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // Saves the work for an existing folder; a file of that name is not a folder and goes on to
    // mkpath, which fails.
    if (QFileInfo(folder).isDir())
        return true;
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

bool DeleteFolderFiles(const QString& folder)
{
    // QDir takes an empty path for the working directory, so without this test its files would be
    // deleted.
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    // Hidden has to be asked for, or files whose names start with a dot would stay behind. A link
    // to a file is removed itself; its target stays.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // A file that cannot be removed is passed over and does not change the result.
    for (const QFileInfo& entry : entries)
        QFile::remove(entry.filePath());
    return true;
}

uint64_t GetFreeDiskBytes(const QString& path)
{
    if (path.isEmpty())
        return 0;
    QFileInfo info(path);
    QString existing = info.absoluteFilePath();
    // Climbs to the nearest existing parent, since a file about to be written has no disk of its
    // own yet: with just "/mnt/x" present, "/mnt/x/new/a.avi" is measured at "/mnt/x". The root is
    // its own parent, which ends the climb.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return 0;
        existing = parent;
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid())
        return 0;
    // The disk's free bytes, not what the user's quota leaves.
    const qint64 free = storage.bytesFree();
    return free > 0 ? static_cast<uint64_t>(free) : 0;
}

QString GetFileNameWithExt(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text; a path ending in "/"
    // gives an empty name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

int64_t GetFileSize64(const QString& path)
{
    // A result of 0 covers a folder, an unreadable file and an empty file alike.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.size();
}

void FindFilesRecursive(const QString& folder, const QString& patterns, QStringList& out, bool recurse)
{
    if (folder.isEmpty())
        return;
    // Lives for one search, so a second call visits the same folders again and appends to whatever
    // out already holds.
    QSet<QString> visited;
    FindFiles(WithoutTrailingSlash(folder), PatternExtensions(patterns), out, recurse, visited);
}

bool GetFileWriteTime(const QString& path, QDateTime& writeTime)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QDateTime time = file.fileTime(QFileDevice::FileModificationTime);
    if (!time.isValid())
        return false;
    // Set on success alone; after a false result the caller's value is unchanged.
    writeTime = time.toUTC();
    return true;
}

QString GetCommonFolder(const QStringList& paths)
{
    if (paths.isEmpty())
        return QString();
    const QString& first = paths.constFirst();
    qsizetype common = first.size();
    // Shrinks the shared length path by path; it can never grow again, so the order of the paths
    // does not matter.
    for (const QString& path : paths) {
        qsizetype i = 0;
        const qsizetype limit = std::min(common, path.size());
        while (i < limit && path[i] == first[i])
            ++i;
        common = i;
    }
    const QString prefix = first.left(common);
    // Cuts back to a whole folder name: "/a/bc/x.avi" and "/a/bd/y.avi" share "/a/b", whose last
    // slash is at 2, which gives "/a". A single file path gives its own folder.
    const qsizetype slash = prefix.lastIndexOf(u'/');
    if (slash < 0)
        return prefix;
    if (slash == 0)
        return QStringLiteral("/");
    return first.left(slash);
}

QString GetTempSubFolderName(const QString& suffix)
{
    const QString temp = GetTempFolder();
    if (temp.isEmpty())
        return QString();
    const QString folder = temp + u'/' + QLatin1String(kTempSubFolder);
    // The temporary folder is shared by all users: make ours private, and use it only when it
    // is a real folder of this user (not a link or someone else's folder).
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // mkdir also fails when the folder is left from an earlier call, so its result is ignored and
    // these tests decide. isDir follows links, hence the separate link test.
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid())
        return QString();
    const QUuid uuid = QUuid::createUuid();
    // The fields are copied one by one because GuidToString takes the platform layer's GUID, not a
    // QUuid.
    GUID guid;
    guid.Data1 = uuid.data1;
    guid.Data2 = uuid.data2;
    guid.Data3 = uuid.data3;
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = uuid.data4[i];
    return folder + u'/' + GuidToString(guid) + suffix;
}

bool FolderHasEntries(const QString& folder)
{
    return FolderExists(folder);
}

bool FolderExists(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

bool CanOpenFile(const QString& path)
{
    // The probe looks at the file's kind before opening it, so a pipe or device gives false
    // without being opened.
    return ProbeReadableFile(path) == FileProbe::Readable;
}

bool IsCompleteFilePath(const QString& path)
{
    if (!path.startsWith(u'/'))
        return false;
    const QString name = GetFileNameWithExt(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Wants text on both sides of the last dot: "/a/b.mp4" passes, "/a/.mp4" and "/a/b." do not.
    return dot > 0 && dot + 1 < name.size();
}

bool TestCreateFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isDir())
            return false;
        // Append mode neither truncates nor moves anything; closing unchanged leaves the
        // file's content and times as they were.
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    QFile file(path);
    // NewOnly makes the open fail if something took the name since the test above, so the remove
    // below hits just the file made here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    file.remove();
    return true;
}

QString AddCampaignToUrl(const QString& address, const QString& medium, const QString& campaign)
{
    QString base = address;
    QString fragment;
    // The fragment has to stay last in an address: "a?x=1#top" is split into "a?x=1" and "#top",
    // and the new parameters go between them, joined by "&" because a query is already there.
    const qsizetype hash = address.lastIndexOf(u'#');
    if (hash >= 0) {
        base = address.left(hash);
        fragment = address.mid(hash);
    }
    const QChar joiner = base.contains(u'?') ? u'&' : u'?';
    return base + joiner + QLatin1String("utm_source=Program&utm_medium=")
        + QString::fromLatin1(QUrl::toPercentEncoding(medium)) + QLatin1String("&utm_campaign=")
        + QString::fromLatin1(QUrl::toPercentEncoding(campaign)) + fragment;
}

void GetOSVersion(DWORD& major, DWORD& minor)
{
    // The program's choices by system version (the renderer offered, the AVI demultiplexer
    // chosen by default) were made for the newest systems it knew; the kernel's numbering
    // means nothing to them.
    major = 10;
    minor = 0;
}
