// The preferences window through the main window: Tools > Preferences and Ctrl+P show it, Close
// hides it and writes the preference file, and a box changed after an export is back after the
// import of that file.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "PreferenceFile.h"
#include "MainWindowDriver.h"
#include "app/AppServices.h"
#include "app/UpdateCheck.h"
#include "app/VantorelApp.h"
#include "app/FrameCommands.h"
#include "platform/shell/FileDialogs.h"
#include "core/XmlSettingsStore.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/ControlPreferencesDlg.h"
#include "workspace/ViewSettings.h"

namespace {

const QString kKeepForNextStarts =
    QStringLiteral("Would you like the value to be set in new program starts ?\nIt is not recommended.");

class PreferencesRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        mainroad::AnswerBoxesKeepingTexts(m_Boxes);
        SetFileDialogHook([this](const FileDialogRequest&, QStringList& out) {
            if (m_strAnswer.isEmpty())
                return SHELL_IDCANCEL;
            out = QStringList {m_strAnswer};
            return SHELL_IDOK;
        });
        ASSERT_TRUE(mainroad::StartProgram(m_Home));
    }
    void TearDown() override
    {
        if (theApp.GetMainFrame())
            theApp.ExitInstance();
        SetModalDialogHook(nullptr);
        SetFileDialogHook(nullptr);
        SetPopupMenuRunner({});
    }

    static CPreferencesDialog& Prefs() { return *mainroad::View().Options().GetPreferences(); }

    static bool OpenPreferences()
    {
        const bool chosen = mainroad::ChooseFromMenu(5, ID_PREFERENCES);
        EXPECT_TRUE(chosen) << "Tools > Preferences is not there or grayed";
        return chosen && QTest::qWaitFor([] { return Prefs().isVisible(); }, 5000);
    }

    static void Press(UINT id)
    {
        CWnd* button = Prefs().GetDlgItem(int(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static bool IgnoreTrimErrorsChecked()
    {
        QAction* item = FindMenuCommand(mainroad::View().Menus().GetSubMenu(kControlMenu), ID_IGNORE_TRIMMING_ERRORS);
        return item && item->isChecked();
    }

    QTemporaryDir m_Home;
    QStringList m_Boxes;
    QString m_strAnswer;
};

} // namespace

TEST_F(PreferencesRoad, ToolsPreferencesShowsTheWindowAndCloseSavesTheFile)
{
    ASSERT_FALSE(Prefs().isVisible());
    ASSERT_TRUE(OpenPreferences());
    EXPECT_EQ(Prefs().GetCurrentPage(), Prefs().GetPage(284));
    if (const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        Prefs().grab().save(QDir(dir).filePath(QStringLiteral("preferences.png")));
    }
    const QString config = GetConfigFilePath(QStringLiteral("config.xml"));
    QFile::remove(config);
    Press(IDCANCEL);
    EXPECT_FALSE(Prefs().isVisible());
    EXPECT_TRUE(QFile::exists(config));
    // The pages answer while the window is hidden.
    EXPECT_NE(Prefs().GetPage(416), nullptr);
    EXPECT_EQ(Prefs().GetPage(486), nullptr);
}

TEST_F(PreferencesRoad, CtrlPShowsTheWindow)
{
    mainroad::Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainroad::Frame()));
    mainroad::View().setFocus(Qt::OtherFocusReason);
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &mainroad::View(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return Prefs().isVisible(); }, 5000));
    Press(IDCANCEL);
}

TEST_F(PreferencesRoad, ImportBringsBackABoxChangedAfterTheExport)
{
    const bool before = IgnoreTrimErrorsChecked();
    ASSERT_TRUE(OpenPreferences());
    m_strAnswer = m_Home.filePath(QStringLiteral("exported"));
    Press(CCommonPreferencesDialog::IDC_EXPORT_SETTINGS);
    const QString exported = m_strAnswer + QStringLiteral(".xml");
    ASSERT_TRUE(QFile::exists(exported));
    Press(IDCANCEL);

    ASSERT_TRUE(mainroad::ChooseFromMenu(4, ID_IGNORE_TRIMMING_ERRORS));
    ASSERT_TRUE(QTest::qWaitFor([before] { return IgnoreTrimErrorsChecked() != before; }, 5000));

    ASSERT_TRUE(OpenPreferences());
    m_strAnswer = exported;
    Press(CCommonPreferencesDialog::IDC_IMPORT_SETTINGS);
    Press(IDCANCEL);
    EXPECT_TRUE(QTest::qWaitFor([before] { return IgnoreTrimErrorsChecked() == before; }, 5000));
    // The one box is the question that comes with switching the option on.
    const QStringList expected = before ? QStringList() : QStringList {kKeepForNextStarts};
    EXPECT_EQ(m_Boxes, expected) << m_Boxes.join(QLatin1Char('\n')).toStdString();
}

// Fault: the import copied the file's values into the program's store, the update reminder
// and the dialogs' folders included, and an option the file lacked kept its current value.
// Now the options' loader reads the file itself: only what it reads comes in, and what the file
// lacks takes the loader's default.
TEST_F(PreferencesRoad, ImportReadsOnlyTheOptionsAndDefaultsWhatTheFileLacks)
{
    ASSERT_FALSE(IgnoreTrimErrorsChecked());
    ASSERT_TRUE(mainroad::ChooseFromMenu(4, ID_IGNORE_TRIMMING_ERRORS));
    ASSERT_TRUE(QTest::qWaitFor([] { return IgnoreTrimErrorsChecked(); }, 5000));
    mainroad::View().Options().UpdateSettings([](ViewSettings& o) {
        o.VideoRenderer = 2;
        o.CloseAppAfterTrim = 0;
    });
    ASSERT_TRUE(SaveUpdateReminderInterval(7));
    const QString folderPath = QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromUtf16(kProductKey)
        + QStringLiteral("\\DLG_OPENSOURCE_KEY");
    ASSERT_TRUE(g_SettingsStore.SetString(folderPath, QStringLiteral("/home/kept")));

    const QString file = m_Home.filePath(QStringLiteral("other.xml"));
    {
        XmlSettingsStore other;
        ASSERT_TRUE(OpenStoreOnPreferenceFile(other, file));
        ASSERT_TRUE(other.SetDWORD(ViewSettingPath("Controls", "CloseAppAfterTrim"), 1));
        ASSERT_TRUE(other.SetString(folderPath, QStringLiteral("/elsewhere")));
        const BYTE never[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        ASSERT_TRUE(other.SetBinary(QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromUtf16(kProductKey)
                                        + QStringLiteral("\\URemainderInterval"), never, 4));
    }

    ASSERT_TRUE(OpenPreferences());
    m_strAnswer = file;
    Press(CCommonPreferencesDialog::IDC_IMPORT_SETTINGS);
    Press(IDCANCEL);

    const ViewSettings& o = mainroad::View().Options().Get();
    EXPECT_EQ(o.CloseAppAfterTrim, 1) << "the file's option did not come in";
    EXPECT_EQ(o.VideoRenderer, 0) << "an option the file lacks kept its value instead of the default";
    EXPECT_FALSE(IgnoreTrimErrorsChecked()) << "Ignore Trimming Errors kept its check though the file lacks it";
    EXPECT_EQ(LoadUpdateReminderInterval(), 7) << "the import changed the update reminder";
    QString folder;
    EXPECT_TRUE(g_SettingsStore.GetString(folderPath, &folder));
    EXPECT_EQ(folder, QStringLiteral("/home/kept")) << "the import changed a dialog's folder";
}

// Fault: Export Settings To File wrote the settings the workspace had taken, not what the
// window showed: with "Automatically save project's backups" unticked on the Control page and
// the page not yet left, the file said backups were on, and importing it turned them back on.
TEST_F(PreferencesRoad, ExportWritesThePageAsShownAndImportKeepsIt)
{
    ASSERT_TRUE(OpenPreferences());
    auto* control = Prefs().GetPageAs<CControlPreferencesDlg>();
    auto* list = Prefs().findChild<CPreferenceTree*>();
    ASSERT_TRUE(control && list);
    int index = 0;
    for (const PreferencesPageEntry& entry : Prefs().GetPageEntries()) {
        if (entry.pPage == control)
            break;
        index += entry.pPage ? 1 : 0;
    }
    ASSERT_NE(list->GetButton(index), nullptr);
    QTest::mouseClick(list->GetButton(index), Qt::LeftButton);
    ASSERT_TRUE(control->isVisible());
    ASSERT_TRUE(control->IsAutoBackupProjectsChecked());
    QWidget* box = control->GetDlgItem(1306);
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();  // the box posts its click
    ASSERT_FALSE(control->IsAutoBackupProjectsChecked());

    m_strAnswer = m_Home.filePath(QStringLiteral("shown"));
    Press(CCommonPreferencesDialog::IDC_EXPORT_SETTINGS);
    const QString exported = m_strAnswer + QStringLiteral(".xml");
    {
        XmlSettingsStore file;
        ASSERT_TRUE(file.Open(exported));
        DWORD backups = 7;
        ASSERT_TRUE(file.GetDWORD(ViewSettingPath("Controls", "AutoBackupProjects1"), &backups));
        EXPECT_EQ(backups, 0u) << "the file holds the option as it was before the box was unticked";
    }
    Press(IDCANCEL);

    // Ticked again, then the file imported: off, as the window showed it at the export.
    mainroad::View().Options().UpdateSettings([](ViewSettings& o) { o.AutoBackupProjects1 = 1; });
    ASSERT_TRUE(OpenPreferences());
    m_strAnswer = exported;
    Press(CCommonPreferencesDialog::IDC_IMPORT_SETTINGS);
    EXPECT_FALSE(control->IsAutoBackupProjectsChecked());
    Press(IDCANCEL);
    EXPECT_EQ(mainroad::View().Options().Get().AutoBackupProjects1, 0u);
}

// Switching Control > Ignore Trimming Errors on asks whether the next starts keep it: Yes keeps
// it, No leaves it to this run. Switching it off asks nothing.
TEST_F(PreferencesRoad, IgnoreTrimmingErrorsSwitchedOnAsksWhetherTheNextStartsKeepIt)
{
    struct Row {
        const char* what;
        int answer;
        bool keptAtTheNextStart;
    };
    for (const Row& r : {Row {"No", IDNO, false}, Row {"Yes", IDYES, true}}) {
        SCOPED_TRACE(r.what);
        ASSERT_FALSE(IgnoreTrimErrorsChecked());
        QStringList asked;
        SetModalDialogHook([&](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                asked << box->m_strMessageText;
            return r.answer;
        });
        ASSERT_TRUE(mainroad::ChooseFromMenu(4, ID_IGNORE_TRIMMING_ERRORS));
        ASSERT_TRUE(QTest::qWaitFor([] { return IgnoreTrimErrorsChecked(); }, 5000));
        EXPECT_EQ(asked, QStringList {kKeepForNextStarts});
        // The next start finds the option as the answer left it.
        theApp.ExitInstance();
        ASSERT_TRUE(mainroad::StartProgram(m_Home));
        EXPECT_EQ(IgnoreTrimErrorsChecked(), r.keptAtTheNextStart);
        if (!IgnoreTrimErrorsChecked())
            continue;
        asked.clear();
        ASSERT_TRUE(mainroad::ChooseFromMenu(4, ID_IGNORE_TRIMMING_ERRORS));
        ASSERT_TRUE(QTest::qWaitFor([] { return !IgnoreTrimErrorsChecked(); }, 5000));
        EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
        theApp.ExitInstance();
        ASSERT_TRUE(mainroad::StartProgram(m_Home));
        EXPECT_FALSE(IgnoreTrimErrorsChecked()) << "switched off, yet kept";
    }
}
