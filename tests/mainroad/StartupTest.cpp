// What the program does by itself when it starts, each test with a settings folder of its own:
// the update check when the reminder says one is due, and the tutorial while its option is on.
#include <QApplication>
#include <QMouseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowDriver.h"
#include "UpdateTestSupport.h"
#include "app/FrameCommands.h"
#include "app/TutorialWizard.h"
#include "app/UpdateCheck.h"
#include "controls/SkinButton.h"
#include "core/Logger.h"
#include "core/XmlSettingsStore.h"
#include "platform/http/HttpClient.h"
#include "platform/win/Dialog.h"
#include "workspace/VantorelAppView.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceOpening.h"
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

// The one checker of the process keeps the address of its first use: one loopback server,
// over plain http, serves every test.
LoopbackServer& Server()
{
    static LoopbackServer* server = [] {
        auto* s = new LoopbackServer;
        HttpLimits limits;
        limits.allowPlainHttp = true;
        limits.connectTimeoutMs = 400;
        limits.totalTimeoutMs = 3000;
        GetUpdateChecker(s->Url().toString()).SetHttpLimits(limits);
        return s;
    }();
    return *server;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No window of the start may wait for a user who is not there.
        SetModalDialogHook([](CDialog*) { return int(IDCANCEL); });
        Server();
    }
    void TearDown() override
    {
        Stop();
        SetModalDialogHook(nullptr);
    }
    // The program on the settings folder of home, prepared before the program reads them.
    bool Start(const QTemporaryDir& home, const std::function<void()>& prepare, const QString& programFolder = QString(),
               const QStringList& arguments = {})
    {
        m_bRunning = mainroad::StartProgram(home, arguments, [&] {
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
    LoopbackServer& server = Server();
    server.SetAnswer(LoopbackServer::Ok(UpdateAnswer("0", "https://example.com/d")));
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

// Fault: the configuration file of "-config" brought in only a fixed list of the user's values
// and no machine value. Every value under the program's key comes in, of both roots; values
// under other keys stay out.
TEST_F(Startup, AConfigurationFileBringsEveryValueUnderTheProgramsKeys)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath(QStringLiteral("config-in.xml"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"(<?xml version="1.0"?><preferences xmlns:dt="urn:schemas-microsoft-com:datatypes"><RegistrySettings>)"
                R"(<HKEY_CURRENT_USER><Software><Tesmark><Lumett_Ruruz_Ovidezuv><Progress><Window>)"
                R"(<Place dt:dt="string">here</Place></Window></Progress></Lumett_Ruruz_Ovidezuv>)"
                R"(<Other><Run dt:dt="string">x</Run></Other></Tesmark></Software></HKEY_CURRENT_USER>)"
                R"(<HKEY_LOCAL_MACHINE><Software><Tesmark><Lumett_Ruruz_Ovidezuv>)"
                R"(<UpdateURL dt:dt="string">https://updates.example/check</UpdateURL>)"
                R"(</Lumett_Ruruz_Ovidezuv></Tesmark></Software></HKEY_LOCAL_MACHINE>)"
                R"(</RegistrySettings></preferences>)");
    }
    ASSERT_TRUE(Start(home, [] {
        // Due never: the start checks no update.
        const BYTE never[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        g_SettingsStore.SetBinary(UserValue("URemainderInterval"), never, 4);
    }, QString(), {QStringLiteral("-config"), config}));
    QString text;
    EXPECT_TRUE(g_SettingsStore.GetString(UserValue("Progress\\Window\\Place"), &text));
    EXPECT_EQ(text, QStringLiteral("here"));
    text.clear();
    EXPECT_TRUE(g_SettingsStore.GetString(MachineValue("UpdateURL"), &text));
    EXPECT_EQ(text, QStringLiteral("https://updates.example/check"));
    EXPECT_FALSE(g_SettingsStore.GetString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Other\\Run"), &text));
}

// Fault: a drag of About or of the update dialog by its body took the main window along. Each
// moves alone; the update dialog carries the program's icon.
TEST_F(Startup, AboutAndTheUpdateDialogMoveAloneWhenDragged)
{
    LoopbackServer& server = Server();
    server.SetAnswer(LoopbackServer::Ok(UpdateAnswer("99.0", "https://example.com/d")));

    struct Dragged {
        QString what;
        QPoint boxMoved;
        QPoint frameMoved;
        bool icon = false;
    };
    std::vector<Dragged> dragged;
    SetModalDialogHook([&dragged](CDialog* box) {
        Dragged d;
        d.what = QString::fromLatin1(box->metaObject()->className());
        d.icon = !box->windowIcon().isNull();
        QWidget* frame = theApp.GetMainFrame();
        // A spot of the body that no control covers.
        QPoint grip(10, 5);
        while (grip.y() < box->height() && box->childAt(grip))
            grip.ry() += 5;
        const QPoint boxAt = box->pos();
        const QPoint frameAt = frame->pos();
        const auto mouse = [box](QEvent::Type type, QPoint at, Qt::MouseButton pressed, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(at), QPointF(box->mapToGlobal(at)), pressed, buttons, Qt::NoModifier);
            QApplication::sendEvent(box, &e);
        };
        mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, grip + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, grip + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
        d.boxMoved = box->pos() - boxAt;
        d.frameMoved = frame->pos() - frameAt;
        dragged.push_back(d);
        return int(IDCANCEL);
    });
    QTemporaryDir home;
    ASSERT_TRUE(Start(home, [&] {
        g_SettingsStore.SetString(MachineValue("UpdateURL"), server.Url().toString());
        ASSERT_TRUE(SaveUpdateReminderInterval(0));
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dragged.size() == 1; }, 10000)) << "no update dialog at the start";
    ASSERT_TRUE(mainroad::ChooseFromMenu(6, ID_APP_ABOUT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dragged.size() == 2; }, 5000)) << "no About box";
    EXPECT_EQ(dragged[0].what, QStringLiteral("DialogUpdates"));
    EXPECT_TRUE(dragged[0].icon) << "the update dialog has no icon";
    EXPECT_EQ(dragged[1].what, QStringLiteral("CAboutDlg"));
    for (const Dragged& d : dragged) {
        SCOPED_TRACE(d.what.toStdString());
        EXPECT_EQ(d.boxMoved, QPoint(40, 30));
        EXPECT_EQ(d.frameMoved, QPoint(0, 0)) << "the main window followed the drag";
    }
}

// With logging on, a start writes the lines of its steps as the program's support reads them:
// the application's start, the main window's creation, the view's with its batch manager, the
// open of the file given, the positioning worker's seeks in it and the player's reset at the exit.
TEST_F(Startup, ALoggedStartWritesTheLinesOfItsSteps)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A folder of the user's own, as the log folder must be.
    const QString logs = QDir(home.path()).filePath(QStringLiteral("XDG_DATA_HOME/logs"));
    ASSERT_TRUE(QDir().mkpath(logs));
    CLogger::SetLogPathReader([logs](const QString&) { return logs; });
    const auto logText = [logs] {
        QByteArray text;
        for (const QFileInfo& file : QDir(logs).entryInfoList(QDir::Files)) {
            QFile f(file.filePath());
            if (f.open(QIODevice::ReadOnly))
                text += f.readAll();
        }
        return text;
    };
    ASSERT_TRUE(Start(home, [] {
        g_SettingsStore.SetDWORD(UserValue("Tools\\Log"), 1);
        const BYTE never[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        g_SettingsStore.SetBinary(UserValue("URemainderInterval"), never, 4);
    }, QString(), {FixturePath(fixture)}));
    ASSERT_TRUE(QTest::qWaitFor([] { return mainroad::Parts()->Opening().IsFileLoaded(); }, 20000));
    ASSERT_TRUE(mainroad::ChooseFromMenu(kNavigationMenu, ID_JUMP_TO_END));
    EXPECT_TRUE(QTest::qWaitFor([&] { return logText().contains("m_pMpegPayerAdv->SetPositionDirect end\r\n"); }, 10000));
    Stop();
    CLogger::SetLogPathReader(nullptr);

    const QByteArray text = logText();
    // Each group in this order, each line whole.
    const std::vector<std::vector<const char*>> groups = {
        {"CVantorelAppApp::InitInstance()-IN \r\n{\r\n", "SetRK\r\n", "~SetRK\r\n", "\tLoadSettings\r\n",
         "\t~LoadSettings\r\n\r\n", "\tCreate Template\r\n", "\tres: ", "\tAddTemplate\r\n", "\t\tOnCreate\r\n",
         "\t~Create Template\r\n\r\n", "}\r\nCVantorelAppApp::InitInstance()-OUT\r\n"},
        {"\t\tOnCreate\r\n", "\t\t  BCCreate Succeeded\r\n", "\t\t  SplashShow Succeeded\r\n", "\t\t  GetSMenu Succeeded: ",
         "\t\t  MenuAppend Succeeded\r\n", "\t\t  LoadTB Succeeded\r\n", "\t\t  GetRect Succeeded\r\n",
         "\t\t  MoveWin Succeeded\r\n", "\t\t~OnCreate\r\n"},
        {"ReadOSVersion ", "CVantorelAppView::CVantorelAppView\r\n"},
        {"\t\t  new TLD Succeeded\r\n", "\t_____________CTL Create_____________\r\n", "\tTLControl init Succeeded\r\n",
         "\tSTBarControl Succeeded\r\n", "\tLoadToolbar Succeeded\r\n", "\tOptionsDialog Created\r\n",
         "\t_____________CTL Create END_________\r\n", "\t\t  Create TLD Succeeded\r\n"},
        {"CPositioningThread::Start begin\r\n", "CPositioningThread::Start complete\r\n",
         "m_pMpegPayerAdv->SetPositionDirect begin ", "m_pMpegPayerAdv->WaitForOperationCompleted ",
         "m_pMpegPayerAdv->CheckGraphState ", "m_pMpegPayerAdv->SetPositionDirect end\r\n"},
        {"CVantorelAppView::LoadMediaFile\r\n", "File Name: ", "CVantorelAppView::ReLoadFile\r\n",
         "CVantorelAppView::LoadMediaFile - OUT#regular\r\n\r\n"},
        // The file's graph let go at the exit.
        {"CMpegPlayerAdv::Reset\r\n", "CMpegPlayerAdv::Reset CMpegPlayer::Reset\r\n",
         "CMpegPlayerAdv::Reset CMpegPlayer::Reset end\r\n", "CMpegPlayerAdv::Reset complete\r\n"},
    };
    for (const std::vector<const char*>& group : groups) {
        qsizetype from = 0;
        for (const char* line : group) {
            const qsizetype at = text.indexOf(line, from);
            EXPECT_GE(at, 0) << "missing or out of order: " << QByteArray(line).toPercentEncoding().constData();
            if (at >= 0)
                from = at + 1;
        }
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("ReadOSVersion \\d+\\.\\d+\r\n")).match(QString::fromUtf8(text)).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("GetSMenu Succeeded: \\d+\r\n")).match(QString::fromUtf8(text)).hasMatch());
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
