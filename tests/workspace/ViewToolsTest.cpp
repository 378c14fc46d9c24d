// The Tools and Help commands the view runs: logs, the file manager, another instance, help.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "ViewFixture.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "controls/MessageBoxes.h"
#include "core/NewInstance.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "platform/shell/ShellFolders.h"
#include "platform/win/Menu.h"

namespace {

void Pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void Touch(const QString& path, const QByteArray& text = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ToolsTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        logs = dir.filePath("Logs");
        QDir().mkpath(logs);
        view->GetTools().m_strLogFolder = logs;
    }
    void TearDown() override
    {
        if (g_Logger.m_bEnabled)
            g_Logger.CloseLog();
        g_Logger.m_bEnabled = FALSE;
        ViewTest::TearDown();
    }
    void Command(UINT id)
    {
        view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        Pump();
    }
    QString LogFile() const { return logs + QLatin1Char('/') + QString::fromUtf16(kProductFullName) + ".log"; }

    QTemporaryDir dir;
    QString logs;
};

}  // namespace

TEST_F(ToolsTest, ClearLogsEmptiesTheLogFolderButNeverTheProgramFolder)
{
    // The log folder is also the engine's work folder: its files all go, its sub-folders stay.
    Touch(LogFile());
    Touch(logs + "/older.log");
    Touch(logs + "/engine-work.tmp");
    QDir().mkpath(logs + "/keep");
    Touch(logs + "/keep/inner.log");
    Command(ID_CLEAR_LOGS);
    for (const char* gone : {"/older.log", "/engine-work.tmp"})
        EXPECT_FALSE(QFile::exists(logs + gone)) << gone;
    EXPECT_FALSE(QFile::exists(LogFile()));
    EXPECT_TRUE(QFile::exists(logs + "/keep/inner.log"));
    EXPECT_FALSE(g_Logger.m_bEnabled);  // logging stays off

    // A log that fell back to the program folder: only the logs go, the program stays.
    const QString program = GetProgramFolder();
    view->GetTools().m_strLogFolder = program;
    const QString log = program + "/clear-logs-test.log";
    const QString other = program + "/clear-logs-test.txt";
    Touch(log);
    Touch(other);
    Command(ID_CLEAR_LOGS);
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_TRUE(QFile::exists(other));
    QFile::remove(other);
}

TEST_F(ToolsTest, EnableLogsStartsAFreshLogAndClearLogsReopensIt)
{
    Touch(LogFile(), "old text of an earlier run\r\n");
    Command(ID_ENABLE_LOGS);
    ASSERT_TRUE(g_Logger.m_bEnabled);
    EXPECT_TRUE(FindMenuCommand(view->Menus().GetSubMenu(kToolsMenu), ID_ENABLE_LOGS)->isChecked());
    g_Logger.Write(u"a line before clearing\r\n");
    Command(ID_CLEAR_LOGS);
    ASSERT_TRUE(g_Logger.m_bEnabled);
    g_Logger.Write(u"after\r\n");
    const QByteArray text = ReadAll(LogFile());
    EXPECT_FALSE(text.contains("old text"));
    EXPECT_FALSE(text.contains("a line before clearing"));
    EXPECT_TRUE(text.contains("Installation Version: "));
    EXPECT_TRUE(text.contains("after"));
    // Off again: the timeline gets no folder.
    Command(ID_ENABLE_LOGS);
    EXPECT_FALSE(g_Logger.m_bEnabled);
    EXPECT_FALSE(FindMenuCommand(view->Menus().GetSubMenu(kToolsMenu), ID_ENABLE_LOGS)->isChecked());
}

TEST_F(ToolsTest, AnotherInstanceGetsTheNameAsOneArgumentWhateverItHolds)
{
    // A stand-in program that writes each argument it gets on a line of its own.
    const QString program = dir.filePath("fake-splitter");
    Touch(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                   "mv \"$0.args.tmp\" \"$0.args\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetShellStartHook(nullptr);
    view->GetTools().m_strProgram = program;
    const QStringList names = {"plain.mp4", "with space and \"quotes\".mp4", "-rf --help.ts", "semi;colon $(x) `y`.mkv"};
    for (const QString& name : names) {
        QFile::remove(program + ".args");
        const QString path = dir.filePath(name);
        Touch(path);
        ASSERT_TRUE(view->GetTools().OpenFileInAnotherInstance(path)) << name.toStdString();
        QElapsedTimer wait;
        wait.start();
        while (!QFile::exists(program + ".args") && wait.elapsed() < 5000)
            QTest::qWait(10);
        const QList<QByteArray> lines = ReadAll(program + ".args").split('\n');
        ASSERT_GE(lines.size(), 1) << name.toStdString();
        // The switch that makes it a window of its own, the name as one argument, the final newline.
        ASSERT_EQ(lines.size(), 3) << name.toStdString();
        EXPECT_EQ(QString::fromUtf8(lines[0]), NewInstanceArguments(path).front());
        EXPECT_EQ(QString::fromUtf8(lines[1]), QFileInfo(path).absoluteFilePath());
        EXPECT_TRUE(QFile::exists(path));  // nothing ran the name as a command
    }
}

TEST_F(ToolsTest, InputAndOutputShowInTheFileManagerAndHelpOpensOnlyItsPage)
{
    RecordRoadCommands();
    const QString input = dir.filePath("in put.mp4");
    const QString output = dir.filePath("out.mp4");
    Touch(input);
    Touch(output);
    view->OpenedFile().SetInputFileName(input);
    view->OpenedFile().SetOutputFileName(output);
    Command(ID_BROWSE_INPUT_FOLDER);
    Command(ID_BROWSE_OUTPUT_FOLDER);
    QTest::mouseClick(view->ControlSet().Get(IDC_BROWSE_OUTPUT_BUTTON), Qt::LeftButton, {},
                      view->ControlSet().Get(IDC_BROWSE_OUTPUT_BUTTON)->rect().center());
    Pump();
    // No file manager answers on the bus here: the folder opens.
    ASSERT_EQ(openedUrls.size(), 3u);
    for (const QUrl& url : openedUrls)
        EXPECT_EQ(url, QUrl::fromLocalFile(dir.path()));
    openedUrls.clear();
    for (UINT link : {ID_ASK_FOR_SUPPORT, ID_ONLINE_FORUM, ID_ONLINE_HOWTO, ID_PRODUCTS_COMPARISON})
        Command(link);
    EXPECT_TRUE(openedUrls.empty());
    Command(ID_HELP_TOPICS);
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(recorder.commands.empty());  // none of these reached the editing road
}

// Without a browser for the guide the desktop prints its complaint to the terminal only: the
// user is told in a box, with the address to open by hand.
TEST_F(ToolsTest, HelpTopicsSaysSoWithTheAddressWhenTheDesktopCannotOpenIt)
{
    SetShellOpenHook([this](const QUrl& url) {
        openedUrls.push_back(url);
        return false;
    });
    QStringList shown;
    SetModalDialogHook([&shown](CDialog* d) {
        if (auto* box = dynamic_cast<CDlgOK*>(d)) {
            shown << box->m_strMessageText;
            if (const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !dir.isEmpty())
                box->grab().save(QDir(dir).filePath(QStringLiteral("help-failure.png")));
        }
        return int(IDOK);
    });
    Command(ID_HELP_TOPICS);
    ASSERT_EQ(openedUrls.size(), 1u);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(openedUrls[0].toString())) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("could not be opened"))) << shown[0].toStdString();

    // When the desktop opens it, nothing else is shown.
    SetShellOpenHook([](const QUrl&) { return true; });
    Command(ID_HELP_TOPICS);
    EXPECT_EQ(shown.size(), 1);
}

// A desktop that cannot show a folder (no file manager, a log folder that cannot be made) only
// complains on the terminal: Input Folder, Output Folder and Browse Logs tell the user, naming
// the folder; shown, nothing is said.
TEST_F(ToolsTest, FoldersTheDesktopCannotShowAreNamedInABox)
{
    const QString input = dir.filePath("in put.mp4");
    const QString output = dir.filePath("out.mp4");
    Touch(input);
    view->OpenedFile().SetInputFileName(input);
    view->OpenedFile().SetOutputFileName(output);
    bool opens = false;
    SetShellOpenHook([&](const QUrl& url) {
        openedUrls.push_back(url);
        return opens;
    });
    QStringList shown;
    SetModalDialogHook([&shown](CDialog* d) {
        if (auto* box = dynamic_cast<CDlgOK*>(d))
            shown << box->m_strMessageText;
        return int(IDOK);
    });
    for (UINT id : {ID_BROWSE_INPUT_FOLDER, ID_BROWSE_OUTPUT_FOLDER, ID_BROWSE_LOGS})
        Command(id);
    ASSERT_EQ(shown.size(), 3) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("in put.mp4"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].contains(QDir::toNativeSeparators(dir.path()))) << shown[1].toStdString();
    EXPECT_TRUE(shown[2].contains(QDir::toNativeSeparators(logs))) << shown[2].toStdString();
    for (const QString& text : shown)
        EXPECT_TRUE(text.contains(QStringLiteral("could not be shown"))) << text.toStdString();

    // A log folder that cannot be made is named too, and nothing is opened for it.
    Touch(dir.filePath("file"));
    view->GetTools().m_strLogFolder = dir.filePath("file/Logs");
    openedUrls.clear();
    Command(ID_BROWSE_LOGS);
    EXPECT_TRUE(openedUrls.empty());
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown[3].contains(QStringLiteral("Logs"))) << shown[3].toStdString();

    opens = true;
    view->GetTools().m_strLogFolder = logs;
    for (UINT id : {ID_BROWSE_INPUT_FOLDER, ID_BROWSE_OUTPUT_FOLDER, ID_BROWSE_LOGS})
        Command(id);
    EXPECT_EQ(shown.size(), 4);
    SetModalDialogHook({});
}

namespace {

// Chosen from the Tools menu, the item's mark flips as the menu closes, before the command
// arrives: the log and the mark still go on together, and off together.
TEST_F(ToolsTest, EnableLogsChosenFromTheMenuShowsItsMarkWhileTheLogIsOn)
{
    QAction* item = FindMenuCommand(view->Menus().GetSubMenu(kToolsMenu), ID_ENABLE_LOGS);
    ASSERT_NE(item, nullptr);
    item->setCheckable(true);  // as the settings leave it
    item->setChecked(false);
    for (bool on : {true, false, true}) {
        SetPopupMenuRunner([item](QMenu*, QPoint) {
            item->trigger();  // what the menu does to a checkable item it closes on
            return ID_ENABLE_LOGS;
        });
        TrackPopupMenu(view->Menus().GetSubMenu(kToolsMenu), QPoint(10, 10), view.get());
        SetPopupMenuRunner(nullptr);
        Pump();
        EXPECT_EQ(bool(g_Logger.m_bEnabled), on);
        EXPECT_EQ(item->isChecked(), on);
    }
}

// Browse Logs shows the log folder, also before the first log made it: the folder is made.
TEST_F(ToolsTest, BrowseLogsShowsTheLogFolderEvenBeforeTheFirstLog)
{
    QDir(logs).removeRecursively();
    ASSERT_FALSE(QFileInfo::exists(logs));
    Command(ID_BROWSE_LOGS);
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls.front(), QUrl::fromLocalFile(logs));
    EXPECT_TRUE(QFileInfo(logs).isDir());
}

}  // namespace
