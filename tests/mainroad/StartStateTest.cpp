// What the stored options give the main window as it starts, before any file: the menu bar,
// the frame-accuracy item of the Control menu, and the timeline's own log beside the program's.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "MainWindowDriver.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "controls/NewFrameEx.h"
#include "core/Logger.h"
#include "core/XmlSettingsStore.h"
#include "workspace/ViewSettings.h"
#include "platform/win/Menu.h"

namespace {

class StartState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        SetModalDialogHook([](CDialog*) { return int(IDOK); });
        // Inside the user's own data folder of the test's home, as a log folder has to be.
        const QString logs = Logs();
        CLogger::SetLogPathReader([logs](const QString&) { return logs; });
    }
    void TearDown() override
    {
        if (theApp.GetMainFrame())
            theApp.ExitInstance();
        g_Logger.CloseLog();
        g_Logger.m_bEnabled = FALSE;
        CLogger::SetLogPathReader(nullptr);
        SetModalDialogHook(nullptr);
    }

    QString Logs() const { return m_Home.filePath(QStringLiteral("XDG_DATA_HOME/logs")); }

    QTemporaryDir m_Home;
};

TEST_F(StartState, TheStoredOptionsShowAtStart)
{
    const struct Row {
        const char* what;
        DWORD showMenu, accuracy, log;
    } rows[] = {
        {"menu bar off, frame accuracy, logging on", 0, 1, 1},
        {"menu bar on, key-frame accuracy, logging off", 1, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QDir(Logs()).removeRecursively();
        ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, [&r] {
            g_SettingsStore.Open(QString());
            g_SettingsStore.SetDWORD(ViewSettingPath("View", "ShowMenu"), r.showMenu);
            g_SettingsStore.SetDWORD(ViewSettingPath("SmartTrimming", "DefaultTrimmAccuracyMode"), r.accuracy);
            g_SettingsStore.SetDWORD(ViewSettingPath("Tools", "Log"), r.log);
        }));
        CMainFrame& frame = mainroad::Frame();
        EXPECT_EQ(frame.GetMenuBar() != nullptr, r.showMenu != 0) << "the menu bar";

        QAction* accuracy = FindMenuCommand(frame.GetMenu(), ID_FRAME_ACCURACY);
        ASSERT_TRUE(accuracy);
        EXPECT_TRUE(accuracy->isEnabled());
        EXPECT_EQ(accuracy->isChecked(), r.accuracy != 0);

        EXPECT_EQ(QFileInfo::exists(QDir(Logs()).filePath(QStringLiteral("QVL_OCXSlider.log"))), r.log != 0)
            << "the timeline's log";
        theApp.ExitInstance();
        g_Logger.CloseLog();
    }
}

}  // namespace
