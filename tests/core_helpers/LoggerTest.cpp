/*
 * Checks the logger against real files in temporary folders: what is written when it is on, off or
 * closed, how files open, append and close, and which folder a log goes to. The file tests share a
 * fixture that gives each test a new folder and logger, and they compare whole files, banners
 * included, so the order of open, write and close shows in the bytes. The folder tests go from the
 * resolver with fixed paths to GetLogFolder with a replaced reader, then with a machine settings
 * file. Reader and registry are process-wide, so those tests put them back.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "platform/registry/RegistryStore.h"
#include "platform/shell/ShellFolders.h"

namespace {

// A file that can't be opened gives "<missing>", so a log that was not created can't pass for an
// empty one.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class LoggerTest : public ::testing::Test {
protected:
    // Must follow the name passed in Open: OpenLogFile puts the title and ".log" together inside
    // the folder.
    QString LogPath() const { return dir.path() + "/Lumett Ruruz Ovidezuv.log"; }
    bool Open(bool overwrite) { return CLogger::OpenLogFile(dir.path(), "Lumett Ruruz Ovidezuv", logger, overwrite); }

    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first, while the folder still exists.
    CLogger logger;
};

TEST_F(LoggerTest, OffWritesNothingAndCreatesNoFile)
{
    EXPECT_EQ(logger.m_bEnabled, FALSE);
    // While off, opening succeeds and remembers the folder but leaves the disk alone; writes and
    // closing report success too, so callers need not ask whether logging is on.
    EXPECT_TRUE(Open(false));
    EXPECT_EQ(logger.GetFolder(), dir.path());
    EXPECT_TRUE(logger.WriteText("text"));
    logger.Write("a").WriteInt(1);
    EXPECT_TRUE(logger.CloseLog());
    EXPECT_FALSE(QFile::exists(LogPath()));
}

TEST_F(LoggerTest, OnWithoutFileReportsFailedWrites)
{
    logger.m_bEnabled = TRUE;
    // On but without a file, a write reports failure, unlike the same call while off. Closing
    // still succeeds because there is nothing to close.
    EXPECT_FALSE(logger.WriteText("text"));
    EXPECT_TRUE(logger.CloseLog());
}

TEST_F(LoggerTest, WritesBannersAndChainedValues)
{
    logger.m_bEnabled = TRUE;
    ASSERT_TRUE(Open(false));
    // Mixes narrow, QString and UTF-16 arguments in one chain. The line end is written by the
    // caller; the expected bytes show that the logger adds none.
    logger.Write("Installation Version: ").Write(QStringLiteral("1.0")).Write(u".0").Write("\r\n");
    // Hex comes out in lower case with no prefix or padding, so 255 gives "ff". The smallest int
    // is spelled as a subtraction because 2147483648 does not fit an int.
    logger.WriteHex(255).Write(" ").WriteInt64(-1).Write(" ").WriteInt(-2147483647 - 1).Write(" ").WriteHex(0xDEADBEEF);
    EXPECT_TRUE(logger.CloseLog());
    EXPECT_FALSE(logger.IsOpen());
    EXPECT_EQ(ReadAll(LogPath()), QByteArray(kLogOpenBanner) + "Installation Version: 1.0.0\r\n"
                                      + "ff -1 -2147483648 deadbeef" + kLogCloseBanner);
}

TEST_F(LoggerTest, AppendKeepsContentAndOverwriteEmptiesIt)
{
    logger.m_bEnabled = TRUE;
    ASSERT_TRUE(Open(false));
    logger.Write("first\r\n");
    logger.CloseLog();
    // Opening without overwrite appends, so the second opening banner follows the first closing
    // banner and each session stays bracketed.
    ASSERT_TRUE(Open(false));
    logger.Write("second\r\n");
    logger.CloseLog();
    const QByteArray both = QByteArray(kLogOpenBanner) + "first\r\n" + kLogCloseBanner + kLogOpenBanner
        + "second\r\n" + kLogCloseBanner;
    EXPECT_EQ(ReadAll(LogPath()), both);

    // With overwrite the two earlier sessions vanish, and only the new session with its own
    // banners is left.
    ASSERT_TRUE(Open(true));
    logger.Write("third\r\n");
    logger.CloseLog();
    EXPECT_EQ(ReadAll(LogPath()), QByteArray(kLogOpenBanner) + "third\r\n" + kLogCloseBanner);
}

TEST_F(LoggerTest, OpeningAgainClosesTheFirstFile)
{
    logger.m_bEnabled = TRUE;
    ASSERT_TRUE(logger.CreateLog(dir.path(), "one.log", true));
    logger.Write("1");
    // No CloseLog comes between the two calls: CreateLog has to finish the first file itself,
    // closing banner included.
    ASSERT_TRUE(logger.CreateLog(dir.path(), "two.log", true));
    logger.Write("2");
    EXPECT_EQ(ReadAll(dir.path() + "/one.log"), QByteArray(kLogOpenBanner) + "1" + kLogCloseBanner);
    // The second log is still open here, so it has no closing banner, and its text must already be
    // readable from the file.
    EXPECT_EQ(ReadAll(dir.path() + "/two.log"), QByteArray(kLogOpenBanner) + "2");
}

TEST_F(LoggerTest, SwitchedOffWhileOpenKeepsFileWithoutBanner)
{
    logger.m_bEnabled = TRUE;
    ASSERT_TRUE(Open(true));
    logger.Write("on");
    logger.m_bEnabled = FALSE;
    logger.Write("off");
    // With the switch off CloseLog returns true but does nothing: the file stays open, gets no
    // closing banner, and the text "off" was dropped. Switch off only after closing if the banner
    // matters.
    EXPECT_TRUE(logger.CloseLog());
    EXPECT_TRUE(logger.IsOpen());
    EXPECT_EQ(ReadAll(LogPath()), QByteArray(kLogOpenBanner) + "on");
}

TEST_F(LoggerTest, OpenCreatesMissingFoldersAndFailsWhereItCannot)
{
    logger.m_bEnabled = TRUE;
    const QString nested = dir.path() + "/a/b/Logs";
    // All three levels, a, b and Logs, are missing and get created on the way.
    EXPECT_TRUE(CLogger::OpenLogFile(nested, "x", logger, false));
    EXPECT_TRUE(QFile::exists(nested + "/x.log"));
    // A folder that cannot exist (a file is in its way): the log stays closed.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(CLogger::OpenLogFile(dir.path() + "/file/Logs", "x", logger, false));
    // The log opened in the nested folder was still open before the refused call, so a failed open
    // also leaves the previous log closed.
    EXPECT_FALSE(logger.IsOpen());
    EXPECT_FALSE(logger.CreateLog(QString(), "x.log", false));
}

TEST_F(LoggerTest, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    logger.m_bEnabled = TRUE;
    ASSERT_TRUE(logger.CreateLog(dir.path(), "t.log", true));
    // In Windows-1252 é is E9 and € is 80. The letter ж and the emoji have no place there and give
    // one question mark each, though the emoji takes two UTF-16 units; the NUL leaves no byte.
    logger.Write(QString::fromUtf8("é€ж😀") + QChar(u'\0') + "x");
    logger.CloseLog();
    EXPECT_EQ(ReadAll(dir.path() + "/t.log"), QByteArray(kLogOpenBanner) + "\xE9\x80??x" + kLogCloseBanner);
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleaveInsideOneCall)
{
    logger.m_bEnabled = TRUE;
    ASSERT_TRUE(logger.CreateLog(dir.path(), "c.log", true));
    const QString lineA = QString(200, u'a') + "\r\n";
    const QString lineB = QString(200, u'b') + "\r\n";
    std::vector<std::thread> threads;
    // Two threads share each line. The pointer is captured by value because the loop variable
    // moves on before a thread may run; the strings outlive the threads, which are joined below.
    for (const QString* line : {&lineA, &lineB, &lineA, &lineB})
        threads.emplace_back([this, line] {
            for (int i = 0; i < 200; ++i)
                logger.Write(*line);
        });
    for (auto& t : threads)
        t.join();
    // Close only after all the joins, or late writes would miss the file and the count would fall
    // short.
    logger.CloseLog();
    // Splitting at the line feed leaves the carriage return on each piece, which is why the
    // comparison below includes it.
    const QList<QByteArray> lines = ReadAll(dir.path() + "/c.log").split('\n');
    int count = 0;
    for (const QByteArray& line : lines) {
        // Skips the banner lines and the empty pieces around line ends; what remains must be whole
        // lines of a single letter.
        if (line.startsWith('~') || line.isEmpty())
            continue;
        ++count;
        EXPECT_TRUE(line == QByteArray(200, 'a') + '\r' || line == QByteArray(200, 'b') + '\r');
    }
    // Four threads times 200 writes: a lost line fails here even if no line was mixed.
    EXPECT_EQ(count, 800);
}

struct FolderRow {
    const char* name;
    const char* logPath;
    const char* documents;
    const char* subFolder;
    const char* expected;
};

// A value is taken relative to the program folder, with backslashes read as separators, and
// accepted only strictly below one of the user's folders. From /home/u/app/bin, four steps up and
// "etc" give /etc, which is refused. An empty sub-folder is replaced by a built-in name.
TEST(LogFolder, ResolvesLogPathDocumentsAndRefusals)
{
    const QString program = "/home/u/app/bin";
    // The folders a log path may lie in; the program folder is below the first, so relative values
    // can pass.
    const QStringList own = {"/home/u", "/data/u"};
    const std::vector<FolderRow> rows = {
        {"relative to the program folder", "Logs/Run", "/home/u/Documents", "Tesmark Technologies", "/home/u/app/bin/Logs/Run"},
        {"written on Windows", "Logs\\Run", "/home/u/Documents", "Tesmark Technologies", "/home/u/app/bin/Logs/Run"},
        {"absolute", "/data/u/logs", "/home/u/Documents", "", "/data/u/logs"},
        {"no value", "", "/home/u/Documents", "Tesmark Technologies", "/home/u/Documents/Tesmark Technologies/Logs"},
        {"no sub-folder", "", "/home/u/Documents", "", "/home/u/Documents/Quorvel Multimedia/Logs"},
        // Refused values fall back to the documents folder.
        {"outside the user's folders", "/etc", "/home/u/Documents", "", "/home/u/Documents/Quorvel Multimedia/Logs"},
        {"escaping with ..", "../../../../etc", "/home/u/Documents", "", "/home/u/Documents/Quorvel Multimedia/Logs"},
        {"a prefix is not a parent", "/home/user2/logs", "/home/u/Documents", "", "/home/u/Documents/Quorvel Multimedia/Logs"},
        {"root", "/", "/home/u/Documents", "", "/home/u/Documents/Quorvel Multimedia/Logs"},
        {"a user's folder itself", "/data/u", "/home/u/Documents", "", "/home/u/Documents/Quorvel Multimedia/Logs"},
        {"the program folder itself", ".", "/home/u/Documents", "", "/home/u/Documents/Quorvel Multimedia/Logs"},
        // Without documents the log goes to the program folder.
        {"no documents", "", "", "", "/home/u/app/bin"},
        {"refused and no documents", "/usr/share", "", "", "/home/u/app/bin"},
    };
    for (const FolderRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CLogger::ResolveLogFolder(row.logPath, program, row.documents, row.subFolder, own),
                  QString::fromUtf8(row.expected));
    }
}

TEST(LogFolder, ReadsTheMachineValueThroughTheReader)
{
    QString askedKey;
    CLogger::SetLogPathReader([&askedKey](const QString& key) {
        askedKey = key;
        return QDir::homePath() + "/custom-logs";
    });
    const QString folder = CLogger::GetLogFolder("Software\\Tesmark\\Lumett Ruruz Ovidezuv", "Tesmark Technologies");
    // Put back before the checks: the reader holds a reference to the local askedKey and would
    // outlive it.
    CLogger::SetLogPathReader(nullptr);
    EXPECT_EQ(askedKey, QStringLiteral("Software\\Tesmark\\Lumett Ruruz Ovidezuv"));
    EXPECT_EQ(folder, QDir::cleanPath(QDir::homePath() + "/custom-logs"));
}

// The machine value comes from the machine settings file beside the program.
struct MachineLogPathRow {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    QString value;
    QString expected;
};

class MachineLogPathTest : public ::testing::TestWithParam<MachineLogPathRow> {
protected:
    // Runs before dir is destroyed, so the registry is taken off the files in it and later tests
    // don't depend on them.
    void TearDown() override { registry::Reset(); }

    void UseMachineLogPath(const QString& value)
    {
        const QString machine = dir.path() + "/machine-registry.json";
        QFile file(machine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The nested keys spell the path that the test asks for. The value goes into the JSON
        // without escaping, so rows must not contain quotes or backslashes.
        QString json = R"({"format": "vantorel-registry", "version": 1, "roots": {"HKEY_LOCAL_MACHINE": {"keys":
            {"Software": {"keys": {"Tesmark": {"keys": {"Lumett Ruruz Ovidezuv": {"values": [
            {"name": "LogPath", "type": "REG_SZ", "data": "%1"}]}}}}}}}}})";
        file.write(json.arg(value).toUtf8());
        // Closed first so that the whole text is on disk before the registry is pointed at it.
        file.close();
        registry::Reset(dir.path() + "/user.json", machine);
    }

    QTemporaryDir dir;
};

TEST_P(MachineLogPathTest, LogFolderFromTheMachineSettings)
{
    UseMachineLogPath(GetParam().value);
    EXPECT_EQ(CLogger::GetLogFolder("Software\\Tesmark\\Lumett Ruruz Ovidezuv", "Tesmark Technologies"),
              GetParam().expected);
}

// Expected paths are built from the home and documents folders of whoever runs the tests. The
// "Empty" row writes a LogPath with empty data, which counts as no value.
INSTANTIATE_TEST_SUITE_P(
    Values, MachineLogPathTest,
    ::testing::Values(
        MachineLogPathRow {"InsideHome", QDir::homePath() + "/vantorel-logs",
                           QDir::cleanPath(QDir::homePath() + "/vantorel-logs")},
        MachineLogPathRow {"Empty", QString(), GetDocumentsFolder() + "/Tesmark Technologies/Logs"},
        MachineLogPathRow {"OutsideRefused", QStringLiteral("/etc"), GetDocumentsFolder() + "/Tesmark Technologies/Logs"}),
    [](const ::testing::TestParamInfo<MachineLogPathRow>& info) { return std::string(info.param.name); });

TEST(LogFiles, DeleteOnlyTheLogFilesOfTheFolder)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    ASSERT_TRUE(QDir(base).mkpath("sub"));
    // Only a.log and b.log may go: the match is case-sensitive, needs ".log" at the very end, and
    // does not enter sub-folders.
    const QStringList files = {"a.log", "b.log", "keep.txt", "keep.log.bak", "KEEP.LOG", "sub/c.log"};
    for (const QString& name : files) {
        QFile file(base + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir outside;
    QFile target(outside.path() + "/other.log");
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    // The link's name matches, but neither the link nor the file it points to may be deleted.
    ASSERT_TRUE(QFile::link(target.fileName(), base + "/link.log"));

    EXPECT_TRUE(CLogger::DeleteLogFiles(base));
    // QDir::System also lists links whose target is gone, so link.log would show up either way.
    QStringList left = QDir(base).entryList(QDir::Files | QDir::System);
    left.sort();
    EXPECT_EQ(left, QStringList({"KEEP.LOG", "keep.log.bak", "keep.txt", "link.log"}));
    EXPECT_TRUE(QFile::exists(base + "/sub/c.log"));
    EXPECT_TRUE(QFile::exists(target.fileName()));
    // An empty path is refused rather than taken as the working directory, which is what QDir
    // makes of it.
    EXPECT_FALSE(CLogger::DeleteLogFiles(QString()));
    EXPECT_FALSE(CLogger::DeleteLogFiles(base + "/missing"));
}

TEST(LogGlobal, ProcessWideLoggerStartsOff)
{
    EXPECT_EQ(g_Logger.m_bEnabled, FALSE);
    EXPECT_TRUE(g_Logger.WriteText("nothing"));
}

} // namespace
