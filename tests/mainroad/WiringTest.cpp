// Small things a user meets around an open file: the Tools folder items, Play with nothing
// open, and Start Trimming when the program is told not to ask the output name.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "platform/shell/ShellOpen.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceEditing.h"

namespace {

const QString kFixture = QStringLiteral("mp4_h264_2aac.mp4");

class Wiring : public MainWindowTest {
protected:
    void TearDown() override
    {
        SetShellOpenHook({});
        View().Options().UpdateSettings([&](ViewSettings& o) { o.AskTrimmDestFileName = 1; });
        MainWindowTest::TearDown();
    }
    // Whether the Tools item is there and enabled, as the user finds it in the menu.
    static bool ToolsItemEnabled(UINT id)
    {
        QMenu* tools = Frame().GetMenu() && Frame().GetMenu()->actions().size() > kToolsMenu
                           ? Frame().GetMenu()->actions().at(kToolsMenu)->menu()
                           : nullptr;
        QAction* item = tools ? FindMenuCommand(tools, id) : nullptr;
        return item && item->isEnabled();
    }
    // The folder the file manager was asked to show when the Tools item was chosen.
    static QString FolderShownBy(UINT id)
    {
        QString shown;
        SetShellOpenHook([&shown](const QUrl& url) {
            shown = url.toLocalFile();
            return true;
        });
        EXPECT_TRUE(ChooseFromMenu(kToolsMenu, id));
        // The chosen item's command arrives as a message.
        EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, 5000));
        SetShellOpenHook({});
        return QDir::cleanPath(shown);
    }
    static void PressStartTrimming()
    {
        Key(Qt::Key_T, Qt::ControlModifier);
    }
};

TEST_F(Wiring, ToolsInputAndOutputFolderFollowTheOpenFile)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    EXPECT_FALSE(ToolsItemEnabled(ID_BROWSE_INPUT_FOLDER));
    EXPECT_FALSE(ToolsItemEnabled(ID_BROWSE_OUTPUT_FOLDER));

    // The source in a folder of its own, so the folder shown is the source's and no other.
    const QString source = out.filePath(QStringLiteral("in/ride.mp4"));
    ASSERT_TRUE(QDir(out.path()).mkpath(QStringLiteral("in")));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source));
    ASSERT_TRUE(OpenThroughMenu(source)) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ToolsItemEnabled(ID_BROWSE_INPUT_FOLDER));
    EXPECT_TRUE(ToolsItemEnabled(ID_BROWSE_OUTPUT_FOLDER));
    const QString sourceFolder = QFileInfo(source).absolutePath();
    EXPECT_EQ(FolderShownBy(ID_BROWSE_INPUT_FOLDER), sourceFolder);
    // Before a save names an output, the proposed output goes beside the source.
    EXPECT_EQ(FolderShownBy(ID_BROWSE_OUTPUT_FOLDER), sourceFolder);

    // Once a name is chosen elsewhere, Output shows that folder.
    ASSERT_TRUE(QDir(out.path()).mkpath(QStringLiteral("cuts")));
    View().OpenedFile().SetOutputFileName(out.filePath(QStringLiteral("cuts/part.mp4")));
    EXPECT_EQ(FolderShownBy(ID_BROWSE_OUTPUT_FOLDER), QDir::cleanPath(out.filePath(QStringLiteral("cuts"))));

    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    EXPECT_TRUE(QTest::qWaitFor([] { return View().OpenedFile().GetInputFileName().isEmpty(); }, 5000));
    EXPECT_FALSE(ToolsItemEnabled(ID_BROWSE_INPUT_FOLDER));
    EXPECT_FALSE(ToolsItemEnabled(ID_BROWSE_OUTPUT_FOLDER));
    View().OpenedFile().SetOutputFileName(QString());
}

TEST_F(Wiring, PlayWithNothingOpenShowsTheOpenDialog)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    // File > Close empties the window and its library, as a user starts from nothing.
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kFixture)));
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return View().OpenedFile().GetInputFileName().isEmpty(); }, 5000));
    ASSERT_TRUE(View().Library().GetLibraryItems().empty());
    int asked = 0;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& chosen) {
        ++asked;
        EXPECT_TRUE(request.open);
        chosen = QStringList {FixturePath(kFixture)};
        return SHELL_IDOK;
    });
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    // Nothing open: no field or timeline takes the key, the workspace does.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    QTest::keyClick(&View(), Qt::Key_Space);
    EXPECT_EQ(asked, 1) << "Play asked for no file";
    ASSERT_TRUE(opened.count() > 0 || opened.wait(20000));
    EXPECT_TRUE(opened.takeFirst().at(0).toBool()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), FixturePath(kFixture));
}

// Start Trimming asks the name while "AskTrimmDestFileName" is on, and while no output has a
// name yet; switched off, the name chosen last is written again without the dialog.
TEST_F(Wiring, StartTrimmingAsksTheNameOnlyWhenTold)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "on X the modifier state is the server's, which synthesized keys leave alone";
    View().OpenedFile().SetOutputFileName(QString());
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kFixture))) << boxes.join(QLatin1Char('|')).toStdString();
    const QString output = out.filePath(QStringLiteral("trimmed.mp4"));
    int asked = 0;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& chosen) {
        ++asked;
        EXPECT_FALSE(request.open);
        chosen = QStringList {output};
        return SHELL_IDOK;
    });
    struct Row {
        int32_t askOption;
        int askedAfter;  // dialogs shown so far, after this Start Trimming
    };
    // Off with no name yet still asks; then off writes the same name again; on asks again.
    const Row rows[] = {{0, 1}, {0, 1}, {1, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.askOption);
        View().Options().UpdateSettings([&](ViewSettings& o) { o.AskTrimmDestFileName = row.askOption; });
        QFile::remove(output);
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        PressStartTrimming();
        // The name is asked once the open file's frame-accuracy decision has come, before the
        // run starts: the dialogs are all counted when the save ends.
        ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
        EXPECT_EQ(asked, row.askedAfter);
        EXPECT_TRUE(QFileInfo(output).size() > 0) << boxes.join(QLatin1Char('|')).toStdString();
    }
    View().OpenedFile().SetOutputFileName(QString());
}

} // namespace
