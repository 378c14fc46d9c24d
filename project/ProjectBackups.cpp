/*
 * Keeps backup files of open documents in one folder and finds those left by ended runs. A process
 * marks its files as in use through a lock file named by its process id. At start-up the folder
 * search feeds a filter that probes those locks, and what remains is offered for restoring or
 * deletion. Writers must take the lock before their first backup, because the filter treats a file
 * whose lock is absent as abandoned. The claim is one per process and shared by threads under a
 * mutex.
 */
#include "ProjectBackups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "XTLParser.h"
#include "core/FileHelpers.h"
#include "core/OutputNameTemplate.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "platform/shell/ShellFolders.h"

QString GetBackupFolder(QString* error)
{
    const QString data = GetUserDataFolder();
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("Backups are off: the user's data folder is unknown.");
        return QString();
    }
    const QString folder = data + QStringLiteral("/Backup");
    if (!CreateDirectoryTree(folder)) {
        if (error)
            *error = QStringLiteral("Backups are off: the folder %1 cannot be created.").arg(folder);
        return QString();
    }
    return folder;
}

// Owner and prober both build the name here, so they meet at the same file: process 4120 uses
// instance_4120.lock.
QString InstanceLockPath(const QString& backupFolder, DWORD pid)
{
    return backupFolder + QStringLiteral("/instance_%1.lock").arg(pid);
}

// Does not wait: a lock held elsewhere fails at once. On failure the object is dropped, so IsHeld
// stays false and a later call can try again.
bool CBackupInstanceLock::Acquire(const QString& backupFolder, QString* error)
{
    m_pLock = std::make_unique<QLockFile>(InstanceLockPath(backupFolder, GetCurrentProcessId()));
    // A lock is stale only when its process is gone, however old it is.
    m_pLock->setStaleLockTime(0);
    if (m_pLock->tryLock(0))
        return true;
    if (error)
        *error = QStringLiteral("The backup lock %1 cannot be taken.").arg(InstanceLockPath(backupFolder, GetCurrentProcessId()));
    m_pLock.reset();
    return false;
}

namespace {

struct InstanceClaim {
    std::mutex guard;  // guards the two below: the UI thread and the backup worker claim
    CBackupInstanceLock lock;
    QString folder;
};

// The static is built on the first call, which C++ makes thread-safe, and lasts until the process
// ends.
InstanceClaim& Claim()
{
    static InstanceClaim claim;
    return claim;
}

} // namespace

bool HoldBackupInstanceLock(const QString& backupFolder, QString* error)
{
    InstanceClaim& claim = Claim();
    std::lock_guard hold(claim.guard);
    // The claim sits beside the backups it covers, wherever the data folder now is.
    if (claim.lock.IsHeld() && claim.folder == backupFolder)
        return true;
    // Assigning an empty lock destroys the old QLockFile, which unlocks it. The folder is set even
    // if Acquire then fails; IsHeld is false in that case, so the next call tries again.
    claim.lock = CBackupInstanceLock();
    claim.folder = backupFolder;
    return claim.lock.Acquire(backupFolder, error);
}

void ReleaseBackupInstanceLock()
{
    InstanceClaim& claim = Claim();
    std::lock_guard hold(claim.guard);
    claim.lock = CBackupInstanceLock();
    claim.folder.clear();
}

// Probes by trying to take the other process's lock. Only LockFailedError, meaning someone holds
// it, counts as running; a permission or unknown error reads as not running.
bool IsInstanceRunning(const QString& backupFolder, DWORD pid)
{
    if (pid == 0 || pid == GetCurrentProcessId())
        return false;
    const QString path = InstanceLockPath(backupFolder, pid);
    if (!QFileInfo::exists(path))
        return false;
    QLockFile probe(path);
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();  // the owner is gone: its lock file goes with it
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

QStringList FindProjectBackups(const QString& backupFolder)
{
    QStringList found;
    if (backupFolder.isEmpty())
        return found;
    for (const char* pattern : {"*.ssp", "*.xtl", "*.jxtl"})
        FindFilesRecursive(backupFolder, QString::fromLatin1(pattern), found, true);
    return found;
}

QStringList RemoveBackupsOfRunningInstances(const QStringList& backups, const QString& backupFolder)
{
    QStringList kept;
    for (const QString& path : backups) {
        // A title without a positive number names no process, so its backup is kept in the list.
        const int32_t id = GetTitleNumberSuffix(path);
        if (id <= 0 || !IsInstanceRunning(backupFolder, DWORD(id)))
            kept << path;
    }
    return kept;
}

QStringList FindRecoveryOffers(bool autoBackup, QString* error)
{
    if (!autoBackup)
        return {};
    const QString folder = GetBackupFolder(error);
    // When the folder is empty text, the search returns nothing and the filter has nothing to
    // probe, so the caller gets an empty list with the reason in error.
    return RemoveBackupsOfRunningInstances(FindProjectBackups(folder), folder);
}

QString BackupDisplayName(const QString& backupPath)
{
    const QString name = GetFileNameWithExt(RemoveNameSuffix(backupPath));
    // Looks for a closing brace just before a four-character ending. "{1B2C}.ssp" has 10
    // characters and the brace at index 5, so it matches; with ".jxtl" that index holds the dot.
    // The size test keeps the index from going negative.
    if (name.size() > 4 && name.startsWith(u'{') && name[name.size() - 5] == u'}')
        return GetLanguageString(QStringLiteral("spl_default_project_name"), QStringLiteral("Default project")) + QStringLiteral(".ssp");
    return name;
}

// Reads into a local list first, so doc is untouched on failure. A file that reads well but holds
// no timelines also fails, with E_FAIL.
HRESULT RestoreBackup(const QString& backupPath, QVL_TimeLines& doc, QString* error)
{
    std::vector<QVL_TimeLine> list;
    QStringList warnings;
    const HRESULT hr = ReadTimelineList(backupPath, list, &warnings);
    if (FAILED(hr) || list.empty()) {
        if (error)
            *error = QStringLiteral("The backup %1 cannot be read.").arg(backupPath);
        return FAILED(hr) ? hr : E_FAIL;
    }
    doc.timelines = std::move(list);
    return S_OK;
}

bool IsInBackupFolder(const QString& path)
{
    const QString folder = GetBackupFolder(nullptr);
    if (folder.isEmpty() || path.isEmpty())
        return false;
    // Cleaning resolves ".." parts before the comparison. The added slash keeps a sibling such as
    // "Backup2" from matching "Backup".
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return clean.startsWith(QDir::cleanPath(folder) + u'/');
}

// Goes on after a failure so the other files are still removed. A file that is already missing
// counts as deleted.
bool DeleteBackups(const QStringList& backups)
{
    bool all = true;
    for (const QString& path : backups)
        if (QFileInfo::exists(path) && !QFile::remove(path))
            all = false;
    return all;
}

bool CBackupWriter::Write(const QString& backupFolder, const QString& documentName, const QVL_TimeLines& doc, QString* error)
{
    if (backupFolder.isEmpty()) {
        if (error)
            *error = QStringLiteral("There is no backup folder.");
        return false;
    }
    const QString path = MakeProcessUniqueFileName(backupFolder + u'/' + GetFileNameWithExt(documentName));
    CXTLBuffer image;
    CXTLParser writer;
    if (FAILED(writer.WriteXTL(QString(), doc, &image, true))) {
        if (error)
            *error = QStringLiteral("The backup of %1 cannot be prepared.").arg(documentName);
        return false;
    }
    // Skips the disk only if name and content are unchanged and the file still exists; a backup
    // deleted from outside is written again.
    if (path == m_strPath && m_bHasImage && !image.IsDifferent(m_Image) && QFileInfo::exists(m_strPath))
        return true;
    // The new backup is in place before the old one goes: a failed write keeps the old one.
    if (!image.WriteToFile(path)) {
        if (error)
            *error = QStringLiteral("The backup %1 cannot be written.").arg(path);
        return false;
    }
    // Must run before the fields below are set, since Delete clears the path and the image flag.
    if (path != m_strPath)
        Delete();
    m_strPath = path;
    m_Image = image;
    m_bHasImage = true;
    return true;
}

// Dropping the image flag makes the next Write store the document even if its content has not
// changed.
void CBackupWriter::Delete()
{
    if (!m_strPath.isEmpty())
        QFile::remove(m_strPath);
    m_strPath.clear();
    m_bHasImage = false;
}
