/*
 * Checks the helpers for files, folders, paths, web addresses and the system version, largely
 * through their edge cases: empty names, missing paths, folders given as files and the reverse.
 * The file tests work on real files in a temporary folder that each test gets anew, filled through
 * MakeFile. The path and address tests need no files of their own and mostly run through tables of
 * input and expected result.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

#include <sys/statvfs.h>

#include "core/FileHelpers.h"

namespace {

// The test framework builds a new fixture for each test, so every test starts with an empty
// folder, which is removed when the fixture is destroyed.
class FileHelpersTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.path() + "/" + name; }

    void MakeFile(const QString& name, const QByteArray& content = {})
    {
        // Parent folders are made first, so a name such as "sub/sub2/z.avi" works directly. The
        // file is flushed and closed when the local QFile goes out of scope.
        QDir().mkpath(QFileInfo(Path(name)).absolutePath());
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(content);
    }

    // Cuts off the random temporary path so that results can be compared with fixed lists.
    QStringList Relative(const QStringList& paths) const
    {
        QStringList result;
        for (const QString& p : paths)
            result.append(QDir(dir.path()).relativeFilePath(p));
        return result;
    }

    QTemporaryDir dir;
};

TEST_F(FileHelpersTest, CreateDirectoryTreeReportsWhetherTheFolderExists)
{
    EXPECT_TRUE(CreateDirectoryTree(Path("A/B")));
    EXPECT_TRUE(QFileInfo(Path("A/B")).isDir());
    EXPECT_TRUE(CreateDirectoryTree(Path("A/B"))); // exists already: still a success
    EXPECT_TRUE(CreateDirectoryTree(Path("A/C/")));
    EXPECT_TRUE(QFileInfo(Path("A/C")).isDir());
    EXPECT_FALSE(CreateDirectoryTree(QString()));
    MakeFile("file");
    // A plain file in the way is a failure, both as the target itself and as a parent of it.
    EXPECT_FALSE(CreateDirectoryTree(Path("file")));
    EXPECT_FALSE(CreateDirectoryTree(Path("file/sub")));
}

TEST_F(FileHelpersTest, FindFilesMatchesExtensionsOnceEachAndSkipsHidden)
{
    // The names mix letter cases, a second extension, a hidden file and a visible name inside a
    // hidden folder; the last must be skipped along with its folder.
    for (const char* name : {"clip.mp4", "x.AVI", "clip.mp4.bak", ".hidden.mp4", "noext", "sub/deep.Mp4",
                             ".hiddendir/in.mp4", "sub/sub2/z.avi"})
        MakeFile(name);

    QStringList found;
    FindFilesRecursive(dir.path(), "*.MP4;*.avi", found, true);
    // The order is by name with subfolders sorted among the files, not the order of creation:
    // "sub" comes between "clip.mp4" and "x.AVI". The ".bak" file is left out because a pattern
    // must match up to the end of the name.
    EXPECT_EQ(Relative(found), QStringList({"clip.mp4", "sub/deep.Mp4", "sub/sub2/z.avi", "x.AVI"}));

    found.clear();
    FindFilesRecursive(dir.path() + "/", "*.MP4;*.avi", found, false);
    EXPECT_EQ(Relative(found), QStringList({"clip.mp4", "x.AVI"}));

    // Several matching patterns still list a file once.
    found.clear();
    // "*.*" follows the Windows meaning and also takes "noext", which has no dot. The empty
    // pattern between the two semicolons matches nothing.
    FindFilesRecursive(dir.path(), "*.*;*.mp4;;*.mp4", found, false);
    EXPECT_EQ(Relative(found), QStringList({"clip.mp4", "clip.mp4.bak", "noext", "x.AVI"}));

    // Results are added to the caller's list, so a missing folder leaves it as it was. This is
    // also why the list is cleared between the searches above.
    found = {"kept"};
    FindFilesRecursive(Path("missing"), "*.*", found, true);
    EXPECT_EQ(found, QStringList({"kept"}));
}

TEST_F(FileHelpersTest, FindFilesSurvivesLinkLoops)
{
    MakeFile("a/f.mp4");
    // The link points back to its own folder. Following it would find a/loop/f.mp4, then
    // a/loop/loop/f.mp4 and so on; the file must be listed once, under its real path.
    ASSERT_TRUE(QFile::link(Path("a"), Path("a/loop")));
    QStringList found;
    FindFilesRecursive(dir.path(), "*.mp4", found, true);
    EXPECT_EQ(Relative(found), QStringList({"a/f.mp4"}));
}

TEST_F(FileHelpersTest, TestCreateFileLeavesExistingFilesAlone)
{
    MakeFile("existing.mp4", "precious");
    // Content and time are both compared: an open that truncates would lose the bytes, and a
    // rewrite of the same bytes would still move the time.
    const QDateTime before = QFileInfo(Path("existing.mp4")).lastModified();
    EXPECT_TRUE(TestCreateFile(Path("existing.mp4")));
    QFile file(Path("existing.mp4"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("precious"));
    EXPECT_EQ(QFileInfo(Path("existing.mp4")).lastModified(), before);

    EXPECT_TRUE(TestCreateFile(Path("new.mp4")));
    // The trial file has to be gone afterwards, so asking whether a name can be created leaves no
    // empty file behind.
    EXPECT_FALSE(QFile::exists(Path("new.mp4")));

    // A missing parent folder is a refusal; the test does not expect it to be created.
    EXPECT_FALSE(TestCreateFile(Path("missing/new.mp4")));
    EXPECT_FALSE(TestCreateFile(dir.path()));
    EXPECT_FALSE(TestCreateFile(QString()));
}

TEST_F(FileHelpersTest, TestCreateFileRefusesReadOnlyFiles)
{
    MakeFile("ro.mp4", "x");
    QFile::setPermissions(Path("ro.mp4"), QFileDevice::ReadOwner);
    QFile probe(Path("ro.mp4"));
    // An account such as root can write in spite of the permission bits, and then the refusal
    // cannot be observed. Append mode keeps this trial from truncating the file.
    if (probe.open(QIODevice::WriteOnly | QIODevice::Append))
        GTEST_SKIP() << "running with rights that ignore file permissions";
    EXPECT_FALSE(TestCreateFile(Path("ro.mp4")));
}

TEST_F(FileHelpersTest, DeleteFolderFilesKeepsSubFolders)
{
    MakeFile("a.txt");
    MakeFile(".b");
    MakeFile("sub/c.txt");
    EXPECT_TRUE(DeleteFolderFiles(dir.path()));
    // Hidden entries are listed as well, so the check proves that ".b" was deleted and not merely
    // overlooked.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"sub"}));
    EXPECT_TRUE(QFile::exists(Path("sub/c.txt")));
    EXPECT_FALSE(DeleteFolderFiles(QString()));
    EXPECT_FALSE(DeleteFolderFiles(Path("missing")));
}

TEST_F(FileHelpersTest, SmallFileTests)
{
    MakeFile("f.mp4", "12345");
    EXPECT_EQ(GetFileSize64(Path("f.mp4")), 5);
    // Zero stands for a missing file and for a folder too, so callers cannot tell these from an
    // empty file by size alone.
    EXPECT_EQ(GetFileSize64(Path("missing")), 0);
    EXPECT_EQ(GetFileSize64(dir.path()), 0);
    EXPECT_TRUE(CanOpenFile(Path("f.mp4")));
    EXPECT_FALSE(CanOpenFile(Path("missing")));
    EXPECT_FALSE(CanOpenFile(dir.path()));
    EXPECT_TRUE(FolderExists(dir.path()));
    EXPECT_TRUE(FolderExists(dir.path() + "/"));
    EXPECT_FALSE(FolderExists(Path("f.mp4")));
    EXPECT_FALSE(FolderExists(QString()));
    EXPECT_TRUE(FolderHasEntries(dir.path()));
    EXPECT_FALSE(FolderHasEntries(Path("f.mp4")));
    QDateTime written;
    EXPECT_TRUE(GetFileWriteTime(Path("f.mp4"), written));
    // The difference is taken between points in time, so the local time zone does not matter; a
    // minute is allowed for coarse file times and slow runs.
    EXPECT_LE(qAbs(written.secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_FALSE(GetFileWriteTime(Path("missing"), written));
    EXPECT_GT(GetFreeDiskBytes(dir.path()), 0u);
    // The disk's free blocks, reserved ones included, not what is left to this user.
    struct statvfs disk {};
    ASSERT_EQ(statvfs(QFile::encodeName(dir.path()).constData(), &disk), 0);
    // Multiplied as doubles, which hold the product of any disk size without integer overflow.
    const double diskFree = double(disk.f_bfree) * double(disk.f_frsize);
    // Other processes may write between the two readings, hence the 64 MiB of slack.
    EXPECT_NEAR(double(GetFreeDiskBytes(dir.path())), diskFree, 64.0 * 1024 * 1024);
    // Neither the file nor its folders exist yet, and the answer must still be usable, as it is
    // when asking about space before writing.
    EXPECT_GT(GetFreeDiskBytes(Path("not/yet/made.mp4")), 0u);
    EXPECT_EQ(GetFreeDiskBytes(QString()), 0u);
}

TEST(PathTests, CompleteFilePathAndNameWithExtension)
{
    // A complete path starts at the root and has a name and an extension, both non-empty:
    // "/v/.mp4" lacks the name and "/v/clip." the extension.
    const std::vector<std::pair<const char*, bool>> rows = {
        {"/v/clip.mp4", true}, {"clip.mp4", false}, {"v/clip.mp4", false}, {"/v/clip", false},
        {"/v/clip.", false},   {"/v/.mp4", false},  {"/v/", false},        {"", false},
    };
    for (const auto& [path, expected] : rows)
        EXPECT_EQ(IsCompleteFilePath(path), expected) << path;
    EXPECT_EQ(GetFileNameWithExt("/v/clip.mp4"), QStringLiteral("clip.mp4"));
    EXPECT_EQ(GetFileNameWithExt("clip"), QStringLiteral("clip"));
}

TEST(PathTests, CommonFolder)
{
    // The common part is cut back to a whole folder: "/Video/ab.mp4" and "/Video/ac.mp4" share
    // "/Video/a" but give "/Video". Likewise "/Vid" and "/Video" share letters but no folder,
    // which leaves the root.
    const std::vector<std::pair<QStringList, const char*>> rows = {
        {{"/Video/a.mp4", "/Video/b.mp4"}, "/Video"},
        {{"/Video/ab.mp4", "/Video/ac.mp4"}, "/Video"},
        {{"/Video/x/a.mp4", "/Video/y/b.mp4", "/Video/x/c.mp4"}, "/Video"},
        {{"/Video/a.mp4"}, "/Video"},
        {{"/Video/a.mp4", "/b.mp4"}, "/"},
        {{"/Vid/a.mp4", "/Video/b.mp4"}, "/"},
        {{"/Video/a.mp4", "rel/b.mp4"}, ""},
        {{"clip1.mp4", "clip2.mp4"}, "clip"}, // no separator: the common prefix itself
        {{}, ""},
    };
    for (const auto& [paths, expected] : rows)
        EXPECT_EQ(GetCommonFolder(paths), QString::fromUtf8(expected)) << paths.join(", ").toStdString();
}

TEST(PathTests, TempSubFolderNamesAreUniqueInOneFolder)
{
    const QString a = GetTempSubFolderName(".ssp");
    const QString b = GetTempSubFolderName(".ssp");
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).absolutePath(), QFileInfo(b).absolutePath());
    EXPECT_EQ(QFileInfo(a).absolutePath(), QDir::tempPath() + "/Quorvelan");
    // The call creates the shared parent folder but only proposes the name below it, which must
    // not exist yet.
    EXPECT_TRUE(QFileInfo(QFileInfo(a).absolutePath()).isDir());
    EXPECT_FALSE(QFile::exists(a));
    const QString name = QFileInfo(a).fileName();
    EXPECT_TRUE(name.startsWith('{') && name.endsWith("}.ssp")) << name.toStdString();
    // A GUID in braces has 38 characters: 32 hex digits, 4 hyphens and 2 braces. The suffix adds
    // 4.
    EXPECT_EQ(name.size(), 38 + 4);
}

TEST(UrlTests, AddCampaignToUrl)
{
    // The parameters go before the fragment, which starts at the last "#": in "a#b#top" only
    // "#top" moves behind them.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"https://example.com/help", "https://example.com/help?utm_source=Program&utm_medium=m&utm_campaign=c"},
        {"https://example.com/help#top", "https://example.com/help?utm_source=Program&utm_medium=m&utm_campaign=c#top"},
        {"https://example.com/a#b#top", "https://example.com/a#b?utm_source=Program&utm_medium=m&utm_campaign=c#top"},
        // An address with a query gets "&", not a second "?".
        {"https://example.com/p?id=5#x", "https://example.com/p?id=5&utm_source=Program&utm_medium=m&utm_campaign=c#x"},
    };
    for (const auto& [address, expected] : rows)
        EXPECT_EQ(AddCampaignToUrl(address, "m", "c"), QString::fromUtf8(expected)) << address;
    // Values are percent-encoded; a bare "&" in "x&y" would end the campaign value and start
    // another parameter.
    EXPECT_EQ(AddCampaignToUrl("https://e.com/", "a b", "x&y"),
              QStringLiteral("https://e.com/?utm_source=Program&utm_medium=a%20b&utm_campaign=x%26y"));
}

TEST(SystemTests, OSVersionAnswersTenWhateverTheKernel)
{
    // Starting from 99 shows that the call writes both numbers, the zero included.
    DWORD major = 99, minor = 99;
    GetOSVersion(major, minor);
    EXPECT_EQ(major, 10u);
    EXPECT_EQ(minor, 0u);
}

} // namespace
