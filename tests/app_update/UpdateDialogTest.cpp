/*
 * Runs the update check through its user interface, from the runner's request to the dialogs that
 * come up. A loopback server supplies the answers, a modal dialog hook stands in for the user and
 * records what each dialog shows, and a URL opener records the addresses that would be opened. The
 * server and the checker last for the whole process, so each test sets its own answer, and one
 * that changes the server's mode sets it back. The about box tests build on the same fixture, and
 * the last test renders the update page from an odd translation.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTest>
#include <QThread>

#include "UpdateTestSupport.h"
#include "app/AboutBox.h"
#include "app/UpdateCheck.h"
#include "app/UpdateDialog.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinPopupList.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "platform/win/Clipboard.h"

namespace {

const QString kUpdateUrlPath = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\UpdateURL");
const QString kVersionPath = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\Version");

// The process-wide checker keeps the address of its first use: one server serves every test.
LoopbackServer& Server()
{
    // Made on the first call and not deleted, so the address held by the process-wide checker
    // stays valid for later tests.
    static LoopbackServer* server = [] {
        auto* s = new LoopbackServer;
        HttpLimits limits;
        limits.allowPlainHttp = true;
        limits.connectTimeoutMs = 500;
        limits.totalTimeoutMs = 2000;
        // This first use fixes the checker's address, and the limits allow the plain HTTP that the
        // loopback server speaks.
        GetUpdateChecker(s->Url().toString()).SetHttpLimits(limits);
        return s;
    }();
    return *server;
}

struct Shown {
    QString type;
    QString text;   // the page or the message
    bool onUiThread = false;
};

class UpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is shared, so counts left by an earlier test would spoil the connection
        // checks.
        Server().ResetCounters();
        g_SettingsStore.SetString(kUpdateUrlPath, Server().Url().toString());
        SetModalDialogHook([this](CDialog* d) { return Answer(d); });
        SetUrlOpener([this](const QUrl& url) {
            m_opened << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        // Both callbacks captured this fixture, which is about to be destroyed.
        SetModalDialogHook(nullptr);
        SetUrlOpener(nullptr);
    }

    // Called in place of a user for each modal dialog. Text is taken from the browser as rendered,
    // so markup that was escaped properly shows up as literal characters. A dialog of neither kind
    // is still recorded, with an empty type, and so counts in the size checks. Virtual, so that
    // the about box tests can handle their own dialog first.
    virtual int Answer(CDialog* d)
    {
        Shown s;
        s.onUiThread = QThread::currentThread() == qApp->thread();
        if (auto* u = dynamic_cast<DialogUpdates*>(d)) {
            s.type = QStringLiteral("update");
            s.text = u->GetBrowser()->toPlainText();
        } else if (auto* box = dynamic_cast<CDlgOK*>(d)) {
            s.type = QStringLiteral("message");
            s.text = box->m_strMessageText;
        }
        m_shown.push_back(s);
        return IDCANCEL;
    }

    // Runs one check to its end and gives its verdict: 1 for a newer version, 0 for none, -1 for a
    // failed check. The start value -2 is none of these, so it means that no verdict has come yet;
    // it is also what comes back after a timeout.
    int RunCheck(CUpdateCheckRunner::Mode mode, const QString& installed)
    {
        CUpdateCheckRunner runner;
        int verdict = -2;
        // Connected before Start, so the verdict cannot be missed.
        QObject::connect(&runner, &CUpdateCheckRunner::Finished, [&](int v) { verdict = v; });
        EXPECT_TRUE(runner.Start(mode, installed));
        EXPECT_FALSE(runner.Start(mode, installed)) << "a second check while one runs";
        // Spinning keeps this thread's events going, which the dialogs and the finish signal need;
        // a plain blocking wait would hold them up.
        EXPECT_TRUE(SpinUntil([&] { return verdict != -2; }, 5000));
        return verdict;
    }

    TempSettings m_settings;
    std::vector<Shown> m_shown;
    QStringList m_opened;
};

TEST_F(UpdateDialogTest, NewerVersionIsShownOnTheUiThreadWithServerTextAsPlainText)
{
    // The XML layer turns the escapes into real angle brackets, so the page receives tags such as
    // <b> as data. It must escape them again and leave %s and %n alone. The version 2.0<b> still
    // compares as newer than 1.5.
    Server().SetAnswer(LoopbackServer::Ok(UpdateAnswer("2.0&lt;b&gt;", "https://example.com/d",
        "<i>&lt;b&gt;bold&lt;/b&gt; %s %n</i><i>&lt;script&gt;alert(1)&lt;/script&gt;</i>")));
    EXPECT_EQ(RunCheck(CUpdateCheckRunner::Mode::ByHand, QStringLiteral("1.5")), 1);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].type, QStringLiteral("update"));
    EXPECT_TRUE(m_shown[0].onUiThread);
    const QString page = m_shown[0].text;
    EXPECT_TRUE(page.contains(QStringLiteral("New version of Lumett Ruruz Ovidezuv"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Version 2.0<b> has been released."))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<b>bold</b> %s %n"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<script>alert(1)</script>"))) << page.toStdString();
    EXPECT_EQ(Server().Connections(), 1);
}

TEST_F(UpdateDialogTest, UpToDateByHandShowsTheLatestVersionPage)
{
    Server().SetAnswer(LoopbackServer::Ok(UpdateAnswer("1.5", "https://example.com/d")));
    // The offered 1.5 and the installed 1.5.0 are equal, as a missing part counts as zero. The
    // page names the installed version as stored, 1.5.0.
    g_SettingsStore.SetString(kVersionPath, QStringLiteral("1.5.0"));
    EXPECT_EQ(RunCheck(CUpdateCheckRunner::Mode::ByHand, GetInstallationVersionString()), 0);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_TRUE(m_shown[0].text.contains(QStringLiteral("You have the latest available version")));
    EXPECT_TRUE(m_shown[0].text.contains(QStringLiteral("Current Version 1.5.0.")));
    g_SettingsStore.SetString(kVersionPath, QString());
}

TEST_F(UpdateDialogTest, FailedCheckByHandSaysWhyTheCheckFailed)
{
    struct Row {
        LoopbackServer::Mode mode;
        QByteArray answer;
        QString reason;
    };
    // One row for each stage that can fail: a bad status, no answer at all, and an answer that is
    // not XML. Each must give its own reason below the common first line.
    const Row rows[] = {
        {LoopbackServer::Mode::Answer, LoopbackServer::Status(500), QStringLiteral("answered with HTTP status 500")},
        {LoopbackServer::Mode::CloseAtOnce, {}, QStringLiteral("could not be reached")},
        {LoopbackServer::Mode::Answer, LoopbackServer::Ok("not xml <"), QStringLiteral("answer could not be read")},
    };
    for (const Row& row : rows) {
        // Cleared for each row, so that exactly one message per check can be demanded.
        m_shown.clear();
        Server().SetMode(row.mode);
        Server().SetAnswer(row.answer);
        EXPECT_EQ(RunCheck(CUpdateCheckRunner::Mode::ByHand, QStringLiteral("1.0")), -1) << row.reason.toStdString();
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].type, QStringLiteral("message"));
        EXPECT_TRUE(m_shown[0].text.startsWith(QStringLiteral("Error occurred during checking updates\n")))
            << m_shown[0].text.toStdString();
        EXPECT_TRUE(m_shown[0].text.contains(row.reason)) << m_shown[0].text.toStdString();
    }
    // The next test gets the same server and expects it to answer.
    Server().SetMode(LoopbackServer::Mode::Answer);
}

TEST_F(UpdateDialogTest, StartupCheckShowsOnlyNewerVersionsAndLogsOneVerdict)
{
    QTemporaryDir logDir;
    g_Logger.m_bEnabled = TRUE;
    ASSERT_TRUE(g_Logger.CreateLog(logDir.path(), QStringLiteral("update.log"), true));
    Server().SetAnswer(LoopbackServer::Ok(UpdateAnswer("1.0", "https://example.com/d")));
    // With nothing newer, a check at startup shows no dialog, where the same verdict by hand shows
    // a page.
    EXPECT_EQ(RunCheck(CUpdateCheckRunner::Mode::AtStartup, QStringLiteral("1.0")), 0);
    EXPECT_TRUE(m_shown.empty());
    Server().SetAnswer(LoopbackServer::Ok(UpdateAnswer("1.1", "https://example.com/d")));
    EXPECT_EQ(RunCheck(CUpdateCheckRunner::Mode::AtStartup, QStringLiteral("1.0")), 1);
    EXPECT_EQ(m_shown.size(), 1u);
    // Closed before the file is read back, and logging is switched off again because the logger is
    // shared by the whole process.
    g_Logger.CloseLog();
    g_Logger.m_bEnabled = FALSE;
    QFile log(logDir.filePath(QStringLiteral("update.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Two checks ran, one with each verdict, so a count of 2 for either line would mean that a
    // check logged its verdict twice.
    EXPECT_EQ(text.count("VerifyLatestVersion FALSE"), 1);
    EXPECT_EQ(text.count("VerifyLatestVersion TRUE"), 1);
}

// The reminder is the skinned drop-down: it shows the stored choice (the first one for a value
// not in the list, which it keeps), and a pick from its list is stored at once.
TEST_F(UpdateDialogTest, ReminderChoiceIsStoredAtOnce)
{
    // An offer older than the installed 1.5 still brings up the dialog, because the check is made
    // by hand.
    Server().SetAnswer(LoopbackServer::Ok(UpdateAnswer("0.1", "https://example.com/d")));
    // 45 is not among the choices of the list.
    SaveUpdateReminderInterval(45);
    struct Seen {
        QString shown;
        int stored = 0;
    };
    std::vector<Seen> seen;
    // Replaces the fixture's hook for this test; TearDown removes it.
    SetModalDialogHook([&seen](CDialog* d) {
        auto* dlg = dynamic_cast<DialogUpdates*>(d);
        if (!dlg)
            return int(IDCANCEL);
        CSkinComboButton& interval = dlg->GetIntervalSelector();
        seen.push_back({interval.GetText(), LoadUpdateReminderInterval()});
        // Opens the list with a click, finds the row by its text and clicks the middle of that
        // row: with a row height of 20, row 2 is hit at y = 50. If the text is not found nothing
        // is picked, and the next recorded state then shows the old choice.
        const auto pick = [&interval](const char* text) {
            QTest::mouseClick(&interval, Qt::LeftButton, {}, QPoint(10, 10));
            CSkinASPopupListBox& list = interval.Popup().List();
            const int row = list.FindString(-1, QString::fromLatin1(text));
            if (row == LB_ERR)
                return;
            QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(10, row * list.ItemHeight() + list.ItemHeight() / 2));
        };
        pick("Never");
        // Recorded while the dialog is still open, so the value must have been stored by the pick
        // itself and not on closing.
        seen.push_back({interval.GetText(), LoadUpdateReminderInterval()});
        pick("15 Days");
        seen.push_back({interval.GetText(), LoadUpdateReminderInterval()});
        return int(IDCANCEL);
    });
    EXPECT_EQ(RunCheck(CUpdateCheckRunner::Mode::ByHand, QStringLiteral("1.5")), 0);
    ASSERT_EQ(seen.size(), 3u);
    // Merely showing the first choice for an unlisted value must not write it: the store still
    // holds 45.
    EXPECT_EQ(seen[0].shown, QStringLiteral("1 Day"));
    EXPECT_EQ(seen[0].stored, 45);
    EXPECT_EQ(seen[1].shown, QStringLiteral("Never"));
    EXPECT_EQ(seen[1].stored, -1);
    EXPECT_EQ(seen[2].shown, QStringLiteral("15 Days"));
    EXPECT_EQ(seen[2].stored, 15);
}

TEST_F(UpdateDialogTest, DownloadLinkOpensOnlyHttpsAddresses)
{
    const char* urls[] = {"file:///bin/sh", "http://example.com/setup.exe", "javascript:alert(1)", "https://example.com/download"};
    for (const char* url : urls) {
        // Feeds the address straight into the shared checker without a request. SetUp has already
        // fixed the checker's address, so the empty one given here has no effect. The dialog is
        // created afterwards and picks up the parsed answer.
        ASSERT_EQ(GetUpdateChecker(QString()).ParseAnswer(UpdateAnswer("9.0", url)), S_OK);
        DialogUpdates dlg;
        ASSERT_TRUE(dlg.CreateModeless());
        dlg.show();
        CHyperlink* link = dlg.GetDownloadLink();
        // The link is shown for refused addresses too; the refusal is expected at the click.
        ASSERT_TRUE(link->isVisible());
        dlg.grab();  // laid out as painted
        const QPoint over = link->GetTextRect().center();
        // A hand-made move event puts the link into its hover state, which is checked before the
        // click. The point is the centre of the text, not of the widget.
        QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(link->mapToGlobal(over)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &move);
        ASSERT_TRUE(link->IsOver());
        QTest::mouseClick(link, Qt::LeftButton, {}, over);
    }
    // Four links were clicked, and the opener must have been called for the last one alone.
    EXPECT_EQ(m_opened, QStringList {QStringLiteral("https://example.com/download")});
}

// ---- about box ----

class AboutBoxTest : public UpdateDialogTest {
protected:
    // The about box goes to the action set by the test. Other dialogs, such as the update page
    // raised by the box's own check, fall through to the base and are recorded there.
    int Answer(CDialog* d) override
    {
        auto* box = dynamic_cast<CAboutDlg*>(d);
        if (!box)
            return UpdateDialogTest::Answer(d);
        m_pBox = box;
        return m_AboutAction ? m_AboutAction(box) : IDOK;
    }
    // Tells a test that the box came up; it is compared with null and not used once the box has
    // closed.
    CAboutDlg* m_pBox = nullptr;
    std::function<int(CAboutDlg*)> m_AboutAction;
};

TEST_F(AboutBoxTest, CopyVersionInfoGivesTheLabelsTexts)
{
    QString copied;
    m_AboutAction = [&](CAboutDlg* box) {
        EXPECT_TRUE(box->m_stProduct.isVisible());
        EXPECT_FALSE(box->m_stEdition.isVisible());
        EXPECT_EQ(box->m_stVersion.GetText(), QStringLiteral("Installed version: Unknown"));
        QTest::mouseClick(&box->m_btnCopyVersion, Qt::LeftButton);
        // Read inside the action, straight after the click and while the box still exists.
        GetClipboardText(&copied);
        return IDOK;
    };
    ShowAboutBox(nullptr);
    ASSERT_NE(m_pBox, nullptr);
    // Product and version make two lines joined by a carriage return and line feed. The edition
    // label is hidden here and contributes no line.
    EXPECT_EQ(copied, QStringLiteral("Lumett Ruruz Ovidezuv \r\nInstalled version: Unknown"));
}

TEST_F(AboutBoxTest, CheckButtonIsDisabledWhileItsCheckRuns)
{
    // The 200 ms delay keeps the check running long enough for the disabled button to be seen and
    // clicked again.
    Server().SetAnswer(LoopbackServer::Ok(UpdateAnswer("0.1", "https://example.com/d")), 200);
    bool disabledWhileRunning = false;
    bool enabledAfter = false;
    m_AboutAction = [&](CAboutDlg* box) {
        QTest::mouseClick(&box->m_btnCheckUpdate, Qt::LeftButton);
        SpinUntil([&] { return !box->m_btnCheckUpdate.isEnabled(); }, 1000);
        disabledWhileRunning = !box->m_btnCheckUpdate.isEnabled();
        QTest::mouseClick(&box->m_btnCheckUpdate, Qt::LeftButton);  // a second click runs nothing
        // The button coming back marks the end of the check, and the box may close after that.
        enabledAfter = SpinUntil([&] { return box->m_btnCheckUpdate.isEnabled(); }, 5000);
        return IDOK;
    };
    ShowAboutBox(nullptr);
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(enabledAfter);
    // One connection proves that the second click started no request.
    EXPECT_EQ(Server().Connections(), 1);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].type, QStringLiteral("update"));  // shown even without a newer version
}

} // namespace

namespace {

// A translation is text, never a format: extra or foreign directives are shown as written.
TEST(UpdatePage, TranslationsWithFormatDirectivesAreShownAsWritten)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("odd.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The heading has one directive that the page fills and two that it does not know, plus
    // escaped markup; the second line has more directives than there are values.
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<XMLLang id="0" version="1.0" language="Odd">
  <Text id="spl_h1_new_release" text="%s %n %x &lt;i&gt;new&lt;/i&gt;"/>
  <Text id="spl_h2_new_release" text="Release %s %s %d"/>
</XMLLang>
)");
    file.close();
    auto table = std::make_shared<CXMLLangTable>();
    ASSERT_TRUE(table->Load(file.fileName()));
    CurrentLanguage().Set(table);
    QTextBrowser view;
    // The version itself contains %s. "Release %s %s %d" must come out as "Release 7.0%s %s %d":
    // the first directive takes the version, and neither the %s inside it nor the ones after it
    // are filled.
    view.setHtml(BuildUpdatePage(true, QStringLiteral("7.0%s"), QStringLiteral("1.0"), QString()));
    // The language table is global, so it is taken out before the checks, and a failure in them
    // cannot leave it set for later tests.
    CurrentLanguage().Set(nullptr);
    const QString shown = view.toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Lumett Ruruz Ovidezuv %n %x <i>new</i>"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Release 7.0%s %s %d"))) << shown.toStdString();
}

} // namespace
