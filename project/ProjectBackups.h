#pragma once
// Automatic backups of open projects and lists, and the offers of recovery at start-up.
//
// Each running instance holds a lock file in the backup folder ("instance_<pid>.lock"); its
// backups are named title_<pid>.ext. At start-up the backups of instances whose lock is still
// held by a live process are left alone; the rest belong to runs that ended without saving
// and are offered, this instance's own earlier runs included.
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>

#include "TimeLines.h"
#include "XTLBuffer.h"
#include "platform/com/HResult.h"
#include "platform/com/WinTypes.h"

// The backup folder, created on the way; empty with the reason in error when the user's data
// folder is unknown or the folder cannot be made.
QString GetBackupFolder(QString* error);

// The running instance's claim on its backups. Acquire once at start-up.
class CBackupInstanceLock {
public:
    // False with the reason in error when the lock file cannot be taken.
    bool Acquire(const QString& backupFolder, QString* error);
    bool IsHeld() const { return m_pLock && m_pLock->isLocked(); }

private:
    std::unique_ptr<QLockFile> m_pLock;
};

// The program's one claim on the backups of backupFolder, taken by whichever writer comes first
// and held until the instance ends; a claim on another folder replaces it. Every backup writer
// calls it before it writes, so no backup of a running instance is ever offered to another.
// Any thread. False with the reason in error when the lock cannot be taken.
bool HoldBackupInstanceLock(const QString& backupFolder, QString* error);
// Lets the claim go: the instance's documents are closed.
void ReleaseBackupInstanceLock();

QString InstanceLockPath(const QString& backupFolder, DWORD pid);
// Whether another live instance holds the lock of pid (this process never counts).
bool IsInstanceRunning(const QString& backupFolder, DWORD pid);

// The backups in the folder and below: "*.ssp", then "*.xtl", then "*.jxtl".
QStringList FindProjectBackups(const QString& backupFolder);
// Drops the backups whose title ends in "_<pid>" of another running instance.
QStringList RemoveBackupsOfRunningInstances(const QStringList& backups, const QString& backupFolder);
// The backups to offer at start-up; empty when backups are off or none are left.
QStringList FindRecoveryOffers(bool autoBackup, QString* error);
// The name a backup is listed under: its title without the "_<pid>" suffix, "Default project.ssp"
// for a temporary project named by a GUID.
QString BackupDisplayName(const QString& backupPath);
// Reads a backup for restoring. The caller gives the restored document no file name, so a
// save asks where to put it instead of writing into the backup folder.
HRESULT RestoreBackup(const QString& backupPath, QVL_TimeLines& doc, QString* error);
// Whether path lies in the backup folder: a document opened from there is saved under a name
// the user chooses, never back into the folder whose files the recovery deletes.
bool IsInBackupFolder(const QString& path);
// Deletes the files; false when one of them could not be removed.
bool DeleteBackups(const QStringList& backups);

// The backup of one document. A backup is written (atomically) only when its image differs
// from the last one written; a new name removes the old file first.
class CBackupWriter {
public:
    // documentName: the document's file name ("Project-3.ssp", "Last_Project.xtl"). False with
    // the reason in error when the backup could not be written; the previous backup stays.
    bool Write(const QString& backupFolder, const QString& documentName, const QVL_TimeLines& doc, QString* error);
    // After a save or an answered save prompt.
    void Delete();
    QString GetPath() const { return m_strPath; }

private:
    QString m_strPath;
    CXTLBuffer m_Image;
    bool m_bHasImage = false;
};
