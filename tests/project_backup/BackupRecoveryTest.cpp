/*
 * Follows project backups from writing to recovery inside a temporary data folder. A writer stores
 * a document under a name made of the project name and a process id, the search functions find
 * such files, and the restore function reads them back. One test uses a real child process that is
 * killed, since whether a backup is offered depends on its instance still running. The others
 * write, rename or block files directly.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "BackupMarkers.h"
#include "platform/shell/ShellFolders.h"
#include "project/ProjectBackups.h"

namespace {

// The environment variable must be set before the backup folder is asked for, because the folder
// is derived from it. SetUp sets it again for each test, so a test may point it elsewhere.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
        m_folder = GetBackupFolder(nullptr);
        ASSERT_FALSE(m_folder.isEmpty());
    }
    QTemporaryDir m_dir;
    QString m_folder;
};

TEST_F(BackupTest, KilledInstanceIsOfferedForRecoveryAndRestoresItsMarkers)
{
    QProcess child;
    // BACKUP_CHILD must be defined by the build as a string literal with the path of the child
    // program.
    child.start(QStringLiteral(BACKUP_CHILD), {});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().constData();
    // The child prints this line only after its backup is written and its lock is held, so the
    // checks below do not race with it.
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("ready"));
    // The process id goes between the base name and the extension: for process 4711 the file is
    // Report_4711.ssp.
    const QString backup = m_folder + QStringLiteral("/Report_%1.ssp").arg(child.processId());
    ASSERT_TRUE(QFileInfo::exists(backup));

    // While the instance runs its backup is its own.
    EXPECT_TRUE(FindRecoveryOffers(true, nullptr).isEmpty());

    // kill() sends SIGKILL on Unix, so the child gets no chance to remove its backup. Waiting for
    // its end makes sure that it is gone before the second search.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    const QStringList offers = FindRecoveryOffers(true, nullptr);
    ASSERT_EQ(offers, QStringList {backup});
    EXPECT_EQ(BackupDisplayName(backup), QStringLiteral("Report.ssp"));
    // The same backup is still there, but with false as the first argument nothing is offered.
    EXPECT_TRUE(FindRecoveryOffers(false, nullptr).isEmpty());

    QVL_TimeLines restored;
    ASSERT_EQ(RestoreBackup(backup, restored, nullptr), S_OK);
    ASSERT_EQ(restored.count(), 1);
    ASSERT_TRUE(restored.timelines[0].view.has_value());
    EXPECT_EQ(restored.timelines[0].view->markers, MarkedProject().timelines[0].view->markers);
    EXPECT_EQ(restored.timelines[0].groups.at(0).tracks.at(0).clips.at(0).src, QStringLiteral("/media/film.mp4"));
}

TEST_F(BackupTest, BackupOfAnotherProgramsProcessIdIsStillOffered)
{
    // A process id that some other process holds says nothing without that instance's lock.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted(10000));
    CBackupWriter writer;
    ASSERT_TRUE(writer.Write(m_folder, QStringLiteral("Trip.ssp"), MarkedProject(), nullptr));
    const QString crashed = m_folder + QStringLiteral("/Trip_%1.ssp").arg(other.processId());
    // The backup is first written under this process's id and then renamed, so that it carries the
    // id of the running sleep process. A check for a living process alone would wrongly hide it.
    ASSERT_TRUE(QFile::rename(writer.GetPath(), crashed));
    EXPECT_EQ(FindRecoveryOffers(true, nullptr), QStringList {crashed});
    other.kill();
    other.waitForFinished(10000);
}

TEST_F(BackupTest, WriterRewritesOnlyChangesAndFollowsRenames)
{
    CBackupWriter writer;
    QString error;
    QVL_TimeLines doc = MarkedProject();
    // Only the file name of the given path counts: /work/A.ssp ends up as A_ plus this process's
    // id in the backup folder.
    ASSERT_TRUE(writer.Write(m_folder, QStringLiteral("/work/A.ssp"), doc, &error)) << qPrintable(error);
    const QString first = writer.GetPath();
    EXPECT_EQ(first, m_folder + QStringLiteral("/A_%1.ssp").arg(GetCurrentProcessId()));

    doc.timelines[0].view->markers.push_back({280000000, 0, QVL_POSITION_NONE});
    ASSERT_TRUE(writer.Write(m_folder, QStringLiteral("A.ssp"), doc, &error));
    QVL_TimeLines back;
    ASSERT_EQ(RestoreBackup(first, back, nullptr), S_OK);
    // The second write went to the same file, as the marker added to the original four is found
    // there.
    EXPECT_EQ(back.timelines[0].view->marker_count(), 5);

    // The document got another name: one backup, under the new name.
    ASSERT_TRUE(writer.Write(m_folder, QStringLiteral("B.ssp"), doc, &error));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(FindProjectBackups(m_folder), QStringList {writer.GetPath()});
    // Deletes the backup under its current name, so the folder is empty afterwards.
    writer.Delete();
    EXPECT_TRUE(FindProjectBackups(m_folder).isEmpty());
}

TEST_F(BackupTest, FailedBackupIsReported)
{
    CBackupWriter writer;
    ASSERT_TRUE(writer.Write(m_folder, QStringLiteral("A.ssp"), MarkedProject(), nullptr));
    const QString path = writer.GetPath();
    // Something that is not a file took the backup's name: it cannot be replaced.
    ASSERT_TRUE(QFile::remove(path));
    // The child folder makes the directory non-empty, so a file cannot simply be renamed over it.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    QVL_TimeLines changed = MarkedProject();
    // Makes the document differ from the one already saved, so there is something new to write.
    changed.timelines[0].view->markers.clear();
    QString error;
    EXPECT_FALSE(writer.Write(m_folder, QStringLiteral("A.ssp"), changed, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/inside")));
}

TEST_F(BackupTest, RestoredProjectKeepsNoPathInTheBackupFolder)
{
    EXPECT_TRUE(IsInBackupFolder(m_folder + QStringLiteral("/Report_12.ssp")));
    // The path is resolved before it is compared, so "sub/.." does not matter. The last check is a
    // sibling folder whose name merely starts with the backup folder's name, which a plain prefix
    // comparison would accept.
    EXPECT_TRUE(IsInBackupFolder(m_folder + QStringLiteral("/sub/../Report_12.ssp")));
    EXPECT_FALSE(IsInBackupFolder(m_dir.filePath(QStringLiteral("Report.ssp"))));
    EXPECT_FALSE(IsInBackupFolder(m_folder + QStringLiteral("-other/Report.ssp")));
}

TEST_F(BackupTest, FolderThatCannotBeMadeIsReported)
{
    // The data folder is a file: nothing can be created below it.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
    QString error;
    EXPECT_TRUE(GetBackupFolder(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // Cleared so that the next check can only pass with a message from the search itself. An empty
    // list alone would look like "no backups".
    error.clear();
    EXPECT_TRUE(FindRecoveryOffers(true, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    CBackupWriter writer;
    EXPECT_FALSE(writer.Write(QString(), QStringLiteral("A.ssp"), MarkedProject(), &error));
}

TEST_F(BackupTest, DisplayNames)
{
    struct Row { const char* path; const char* shown; };
    // Only the last underscore and the number after it are cut off, so Last_Project keeps its own
    // underscore. A name that is a GUID is replaced by "Default project".
    const Row rows[] = {{"/b/Report_1234.ssp", "Report.ssp"},
                        {"/b/Last_Project_77.xtl", "Last_Project.xtl"},
                        {"/b/Last_Project_77.jxtl", "Last_Project.jxtl"},
                        {"/b/{0C1F2E3D-4B5A-6978-8796-A5B4C3D2E1F0}_55.ssp", "Default project.ssp"}};
    for (const Row& row : rows)
        EXPECT_EQ(BackupDisplayName(QString::fromUtf8(row.path)), QString::fromUtf8(row.shown)) << row.path;
}

TEST_F(BackupTest, SearchOrderIsProjectsThenTaskListsThenJoinLists)
{
    // The files are created in the reverse of the expected order and stay empty, so the search
    // goes by name and does not need valid content.
    for (const char* name : {"c_1.jxtl", "b_1.xtl", "a_1.ssp"}) {
        QFile f(m_folder + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList found = FindProjectBackups(m_folder);
    ASSERT_EQ(found.size(), 3);
    EXPECT_TRUE(found[0].endsWith(QStringLiteral("a_1.ssp")));
    EXPECT_TRUE(found[1].endsWith(QStringLiteral("b_1.xtl")));
    EXPECT_TRUE(found[2].endsWith(QStringLiteral("c_1.jxtl")));
    EXPECT_TRUE(DeleteBackups(found));
    EXPECT_TRUE(FindProjectBackups(m_folder).isEmpty());
}

} // namespace
