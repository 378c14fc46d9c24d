// What the program does by itself when it starts, each test with a settings folder of its own:
// the update check when the reminder says one is due, and the tutorial while its option is on.
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <utility>
#include <gtest/gtest.h>

#include "MainWindowDriver.h"
#include "UpdateTestSupport.h"
#include "app/FrameCommands.h"
#include "app/TutorialWizard.h"
#include "app/UpdateCheck.h"
#include "controls/SkinButton.h"
#include "core/XmlSettingsStore.h"
#include "platform/http/HttpClient.h"
#include "platform/win/Dialog.h"
#include "workspace/VantorelAppView.h"
#include "app/ViewControls.h"

namespace {

QString UserValue(const char* name)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromUtf16(kProductKey) + QLatin1Char('\\') + QLatin1String(name);
}

QString MachineValue(const char* name)
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\") + QString::fromUtf16(kProductKey) + QLatin1Char('\\') + QLatin1String(name);
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No window of the start may wait for a user who is not there.
        SetModalDialogHook([](CDialog*) { return int(IDCANCEL); });
    }
    void TearDown() override
    {
        Stop();
        SetModalDialogHook(nullptr);
    }
    // The program on the settings folder of home, prepared before the program reads them.
    bool Start(const QTemporaryDir& home, const std::function<void()>& prepare, const QString& programFolder = QString())
    {
        m_bRunning = mainroad::StartProgram(home, {}, [&] {
            g_SettingsStore.Open(QString());
            prepare();
        }, programFolder);
        return m_bRunning;
    }
    // Closes the program; its settings are on disk for the next start.
    void Stop()
    {
        if (std::exchange(m_bRunning, false))
            theApp.ExitInstance();
        registry::Flush();
    }
    static CVantorelAppView& View() { return mainroad::View(); }

private:
    bool m_bRunning = false;
};

TEST_F(Startup, TheUpdateCheckRunsOnlyWhenDue)
{
    LoopbackServer server;
    server.SetAnswer(LoopbackServer::Ok(UpdateAnswer("0", "https://example.com/d")));
    // The one checker of the process talks to the loopback server over plain http.
    HttpLimits limits;
    limits.allowPlainHttp = true;
    limits.connectTimeoutMs = 400;
    limits.totalTimeoutMs = 3000;
    GetUpdateChecker(server.Url().toString()).SetHttpLimits(limits);
    const struct {
        const char* name;
        int interval;   // days between checks, 0 every start
        bool checkedToday;
        bool due;
    } rows[] = {
        {"checked today, weekly", 7, true, false},
        {"every start", 0, true, true},
        {"never checked, weekly", 7, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.ResetCounters();
        QTemporaryDir home;
        ASSERT_TRUE(Start(home, [&] {
            g_SettingsStore.SetString(MachineValue("UpdateURL"), server.Url().toString());
            ASSERT_TRUE(SaveUpdateReminderInterval(row.interval));
            if (row.checkedToday) {
                ASSERT_TRUE(SaveUpdateCheckDate());
            }
        }));
        auto* runner = View().findChild<CUpdateCheckRunner*>();
        if (row.due) {
            ASSERT_NE(runner, nullptr);
            QSignalSpy finished(runner, &CUpdateCheckRunner::Finished);
            ASSERT_TRUE(runner->IsRunning() || finished.count() > 0);
            ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
            EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0) << "up to date: no dialog";
            EXPECT_EQ(server.Connections(), 1);
            EXPECT_TRUE(server.LastRequest().startsWith("GET /update?p=1")) << server.LastRequest().constData();
            // The check's date was stored: a weekly reminder is not due again today.
            EXPECT_EQ(IsUpdateCheckDue(), row.interval == 0);
        } else {
            EXPECT_TRUE(runner == nullptr || !runner->IsRunning());
            EXPECT_EQ(server.Connections(), 0);
        }
        Stop();
    }
}

// The map pages installed beside the program are found wherever the program is started from:
// the map takes the installed page's kind, and the View menu offers the map's kinds with that
// one checked.
TEST_F(Startup, TheMapPagesComeFromTheProgramsFolderWhateverTheWorkingFolder)
{
    QTemporaryDir home, program, elsewhere;
    {
        QFile page(QDir(program.path()).filePath(QStringLiteral("googlemap.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html></html>");
    }
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const bool started = Start(home, [] {}, program.path());
    QDir::setCurrent(before);
    ASSERT_TRUE(started);
    EXPECT_EQ(View().Options().Get().MapTypeIndex, 444);
    QAction* google = nullptr;
    QAction* yandex = nullptr;
    SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
        google = FindMenuCommand(menu, ID_MAP_GOOGLE);
        yandex = FindMenuCommand(menu, ID_MAP_YANDEX);
        return 0;
    });
    mainroad::Frame().GetMenuBar()->OpenItem(2);  // View
    SetPopupMenuRunner({});
    ASSERT_NE(google, nullptr);
    const auto* maps = qobject_cast<QMenu*>(google->parent());
    EXPECT_TRUE(maps && maps->menuAction()->isEnabled()) << "the Maps item opens";
    ASSERT_NE(yandex, nullptr) << "the map draws either kind without a page";
    EXPECT_TRUE(google->isChecked());
    EXPECT_FALSE(yandex->isChecked());
}

// The tutorial is shown at start while its option is on, with its four pages over the view's
// own options: what it changes is what the view keeps, and unchecked it is not shown again.
TEST_F(Startup, TheTutorialShowsWhileItsOptionIsOn)
{
    int shown = 0;
    SetModalDialogHook([&](CDialog* d) {
        auto* wizard = dynamic_cast<CTutorialWizardDlg*>(d);
        if (!wizard)
            return int(IDCANCEL);
        ++shown;
        EXPECT_EQ(wizard->GetPageCount(), 4);
        EXPECT_EQ(wizard->GetActivePage(), wizard->GetPageByTemplateId(IDD_TUTORIAL_MEDIALIB));
        QTest::mouseClick(&wizard->m_btnNext, Qt::LeftButton);
        QCoreApplication::processEvents();
        auto* modes = dynamic_cast<CTutorialWizardPage*>(wizard->GetActivePage());
        EXPECT_EQ(wizard->GetActivePage(), wizard->GetPageByTemplateId(IDD_TUTORIAL_MODES));
        if (modes) {
            // Cut mode is on; taking the check off is the keep mode.
            EXPECT_EQ(modes->m_chkOption.GetCheck(), BST_CHECKED);
            QTest::mouseClick(&modes->m_chkOption, Qt::LeftButton, {}, QPoint(5, modes->m_chkOption.height() / 2));
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(&wizard->m_btnNext, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(wizard->GetActivePage(), wizard->GetPageByTemplateId(IDD_TUTORIAL_SYNC));
        QTest::mouseClick(&wizard->m_chkShowOnStartup, Qt::LeftButton, {}, QPoint(5, wizard->m_chkShowOnStartup.height() / 2));
        QCoreApplication::processEvents();
        QTest::mouseClick(&wizard->m_btnFinish, Qt::LeftButton);
        return kRunModalLoop;
    });
    QTemporaryDir home;
    ASSERT_TRUE(Start(home, [] { ASSERT_TRUE(g_SettingsStore.SetDWORD(UserValue("View\\ShowTutorial1"), 1)); }));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(View().Menus().GetMarkerMode(), 1);
    ASSERT_NE(View().ControlSet().Get(IDC_MARKER_MODE_DROPDOWN), nullptr);
    EXPECT_EQ(View().ControlSet().Get(IDC_MARKER_MODE_DROPDOWN)->GetWindowText(), QStringLiteral("Keep"));
    Stop();

    // Unchecked "show on start-up" holds after the close, which writes the view's options.
    ASSERT_TRUE(Start(home, [] {}));
    EXPECT_EQ(shown, 1);
    DWORD stored = 1;
    EXPECT_TRUE(g_SettingsStore.GetDWORD(UserValue("View\\ShowTutorial1"), &stored));
    EXPECT_EQ(stored, 0u);
}

} // namespace
