// A language chosen from the main window's Languages menu while the program runs relabels the
// windows that were made before: the join manager and its bar, the batch manager, the run's
// progress window and the library pane's title.
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowDriver.h"
#include "workspace/FloatingWindows.h"
#include "app/FrameCommands.h"
#include "app/ViewMenuCommands.h"
#include "app/ViewControls.h"
#include "batch/JoinerBarDlg.h"
#include "batch/JointDialog.h"
#include "batch/TaskListDialog.h"
#include "controls/SkinButton.h"
#include "controls/SkinSearchCtrl.h"
#include "controls/SkinStatic.h"
#include "dialogs/DialogProgress.h"
#include "dialogs/SaveRun.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Menu.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/HotKeyDialog.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/JoinManagerWindows.h"
#include "workspace/ViewControlSet.h"
#include "workspace/WorkspaceLayout.h"

namespace {

// Wraps the given text entries in a complete language document. The language argument goes into
// the root's language attribute, and the tests later pick the menu entry by that same word, for
// example Deutsch. Both arguments are pasted in unescaped, so the entries must already be
// well-formed XML.
QByteArray LangFile(const char* language, const char* texts)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><XMLLang id="0" version="1.0" language=")") + language +
           "\">" + texts + "</XMLLang>";
}

// True only when the file opened and the write took the whole of the given bytes. Truncate drops
// an earlier content, and the file is closed when f leaves scope, so a program started afterwards
// finds it complete.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Each test gets a fresh fixture, hence its own temporary home with a program folder holding three
// language files and a program already running from it. Tests that need a media file open end that
// run and start another over the same home.
class LanguageSwitch : public ::testing::Test {
protected:
    // The language files are written before StartProgram is handed the folder they lie in. A
    // failed assertion here keeps the test body from running, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        const QString program = m_Home.filePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/Lang_Splitter")));
        // The English file names only spl_file. The other English words the tests expect therefore
        // come from the program itself, which is what lets them check that switching back from
        // German restores those words instead of keeping the German ones.
        ASSERT_TRUE(WriteFile(program + QStringLiteral("/Lang_Splitter/eng.xml"),
                              LangFile("English", R"(<Text id="spl_file" text="File"/>)")));
        // The German words the tests look for. These are raw strings, so the \t in
        // spl_copy_to_clipboard reaches the file as a backslash and a letter t, not as a tab
        // character. The label menus are expected to show only the part before it, Kopieren.
        ASSERT_TRUE(WriteFile(program + QStringLiteral("/Lang_Splitter/ger.xml"),
                              LangFile("Deutsch", R"(<Text id="spl_join_manager" text="Verbindungsmanager"/>)"
                                                  R"(<Text id="spl_join_manager_toolbar" text="Verbindungsleiste"/>)"
                                                  R"(<Text id="spl_batch_manager" text="Stapelverwaltung"/>)"
                                                  R"(<Text id="spl_hide" text="Verstecken"/>)"
                                                  R"(<Text id="spl_cancel" text="Abbrechen"/>)"
                                                  R"(<Text id="spl_medialibrary" text="Mediathek"/>)"
                                                  R"(<Text id="spl_copy_to_clipboard" text="Kopieren\tStrg + C"/>)"
                                                  R"(<Text id="spl_browse_file" text="Datei zeigen"/>)"
                                                  R"(<Text id="spl_open_in_fraxilon" text="In neuem Fenster"/>)"
                                                  R"(<Text id="spl_search_enter_name" text="Titel eingeben"/>)"
                                                  R"(<Text id="spl_search" text="Suchen"/>)"
                                                  R"(<Text id="spl_clear" text="Leeren"/>)"
                                                  R"(<Text id="spl_act_add_marker_begin" text="Anfangsmarke setzen"/>)"
                                                  R"(<Text id="spl_all_files" text="Alle Dateien"/>)"
                                                  R"(<Text id="spl_media_files" text="Mediendateien"/>)"
                                                  R"(<Text id="spl_splitter_project_files" text="Schnittprojekte"/>)"
                                                  R"(<Text id="spl_save_task_list" text="Stapelliste speichern"/>)"
                                                  R"(<Text id="spl_update_task" text="Aufgabe aktualisieren"/>)"
                                                  R"(<Text id="spl_edit" text="Bearbeiten"/>)"
                                                  R"(<Text id="spl_ctrl" text="Strg"/>)"
                                                  R"(<Text id="spl_default_profile" text="Standard"/>)"
                                                  R"(<Text id="spl_preferences_dlg_title" text="Einstellungen"/>)"
                                                  R"(<Text id="drag_files_here" text="Dateien hierher ziehen"/>)"
                                                  R"(<Text id="spl_mute" text="Stumm"/>)"
                                                  R"(<Text id="spl_unmute" text="Ton an"/>)"
                                                  R"(<Text id="spl_medialib_extended_view" text="Erweiterte Ansicht"/>)"
                                                  R"(<Text id="spl_medialib_simple_view" text="Einfache Ansicht"/>)"
                                                  R"(<Text id="spl_from" text="von"/>)")));
        // Chinese needs just one entry: the test that chooses it looks at the height of a label's
        // font, not at translated words.
        ASSERT_TRUE(WriteFile(program + QStringLiteral("/Lang_Splitter/chi.xml"),
                              LangFile("Chinese", R"(<Text id="spl_medialibrary" text="Media"/>)")));
        // Set up ahead of the start, so that boxes raised while the program starts are gathered in
        // m_Boxes as well.
        mainroad::AnswerBoxesKeepingTexts(m_Boxes);
        ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, {}, program));
    }
    void TearDown() override
    {
        // There may be no main frame left to end: SetUp can stop at an assertion before the start,
        // and a test can fail between ending one run and starting the next.
        if (theApp.GetMainFrame())
            theApp.ExitInstance();
        SetModalDialogHook(nullptr);
    }

    // The Languages menu's entry of that name, as the user picks it.
    static bool ChooseLanguage(const QString& name)
    {
        // The entry must match the name exactly, including case. The first match is used.
        for (QAction* entry : mainroad::Frame().GetLanguagesMenu()->actions())
            if (entry->text() == name) {
                // The entry's command is sent to the frame as a message, not posted, so it has
                // been handled when the call returns. The tests rely on this and compare texts on
                // the very next line without waiting.
                mainroad::Frame().SendMessage(WM_COMMAND, MAKEWPARAM(GetActionCommandId(entry), 0), 0);
                return true;
            }
        // No entry has that name, for instance because its language file was not picked up.
        // Callers assert on the result, so a test stops here instead of comparing texts of the old
        // language.
        return false;
    }

    // Outlives a single run of the program: a second StartProgram within one test gets the same
    // folder, so settings stored by the first run are there for the next. The folder is deleted
    // together with the fixture.
    QTemporaryDir m_Home;
    // Texts of the message boxes that came up. Most tests end by requiring it to be empty and
    // print the texts joined by a bar if it is not.
    QStringList m_Boxes;
};

}  // namespace

TEST_F(LanguageSwitch, WindowsMadeBeforeTheSwitchTakeTheNewLanguage)
{
    CVantorelAppView& view = mainroad::View();
    // Everything is up in English first: the managers, the join bar, a run's progress window.
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_JOIN_MANAGER_TOOLBAR));
    // The wait keeps the event loop running for up to five seconds, and ends as soon as the bar
    // shows.
    ASSERT_TRUE(QTest::qWaitFor([&view] { return view.JoinManagerWindows().IsBarVisible(); }, 5000));
    CJoinerBarDlg* bar = view.JoinManagerWindows().GetJoinerBar();
    CJointDialog* join = view.JoinManagerWindows().GetJoinManager();
    CTaskListDialog* batch = view.BatchManagerWindow().GetBatchManager();
    ASSERT_TRUE(join && batch);
    // Reaches the progress window through the save code without saving anything, so the window
    // exists before the language changes.
    CDialogProgress& progress = mainroad::Parts()->Saving().PrepareSaveRun().Progress();
    progress.ShowModeless();  // as a run leaves it: made, then hidden
    progress.FinishRun(0);
    auto* hide = progress.GetDlgItem(IDC_PROGRESS_HIDE);
    auto* cancel = progress.GetDlgItem(IDC_PROGRESS_CANCEL);
    auto* title = qobject_cast<CSkinStatic*>(view.ControlSet().Get(IDC_LIBRARY_CAPTION));
    ASSERT_TRUE(hide && cancel && title);
    EXPECT_EQ(hide->GetWindowText(), QStringLiteral("HIDE"));
    EXPECT_EQ(join->windowTitle(), QStringLiteral("Join Manager"));

    ASSERT_TRUE(ChooseLanguage(QStringLiteral("Deutsch")));
    EXPECT_EQ(join->windowTitle(), QStringLiteral("Verbindungsmanager"));
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Verbindungsleiste"));
    // Only the beginning of the caption is compared, which leaves room for whatever the manager
    // writes after its name.
    EXPECT_TRUE(batch->GetWindowText().startsWith(QStringLiteral("Stapelverwaltung"))) << batch->GetWindowText().toStdString();
    // The language file says Verstecken, but the button shows capitals, as HIDE did in English.
    // The translated word must go through the same change to upper case.
    EXPECT_EQ(hide->GetWindowText(), QStringLiteral("VERSTECKEN"));
    EXPECT_EQ(cancel->GetWindowText(), QStringLiteral("ABBRECHEN"));
    EXPECT_EQ(title->GetText(), QStringLiteral("Mediathek"));
    // A language whose file does not name the library's title gives it the title's own word.
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("English")));
    EXPECT_EQ(title->GetText(), QStringLiteral("PLAYLIST"));
    // German again, because the optional pictures below are meant to show the German windows.
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("Deutsch")));
    // Pictures are written only when the environment variable names a folder. Each window is shown
    // just for its picture and hidden again, and no check depends on the result.
    if (const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        progress.show();
        progress.grab().save(QDir(dir).filePath(QStringLiteral("progress-german.png")));
        progress.hide();
        join->show();
        join->grab().save(QDir(dir).filePath(QStringLiteral("join-manager-german.png")));
        join->hide();
    }
    EXPECT_TRUE(m_Boxes.isEmpty()) << m_Boxes.join(u'|').toStdString();
}

// The batch manager's menu keeps the keys of its profile through a language change and shows
// them in the new language's words; its Preferences window, opened from its Edit menu, names
// the actions, the groups and the default profile in the new language.
TEST_F(LanguageSwitch, TheBatchManagersKeysAndPreferencesTakeTheNewLanguage)
{
    CVantorelAppView& view = mainroad::View();
    ASSERT_TRUE(mainroad::ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    CTaskListDialog* batch = view.BatchManagerWindow().GetBatchManager();
    ASSERT_TRUE(batch);
    ASSERT_TRUE(QTest::qWaitFor([batch] { return batch->isVisible(); }, 5000));
    // Looks the item up afresh on each call, so it reads the text as it is now. A missing item
    // gives an empty string, which fails the comparison instead of dereferencing null.
    const auto itemText = [batch](UINT id) {
        const QAction* item = batch->MenuCommand(id);
        return item ? item->text() : QString();
    };
    EXPECT_EQ(itemText(ID_BM_SAVE), QStringLiteral("Save Task List\t") + GetHotKeyText('S', HOTKEYF_CONTROL));

    ASSERT_TRUE(ChooseLanguage(QStringLiteral("Deutsch")));
    // The key is spelled out here instead of being built with GetHotKeyText, so the test proves
    // that Ctrl itself was replaced by the file's spl_ctrl word, Strg.
    EXPECT_EQ(itemText(ID_BM_SAVE), QStringLiteral("Stapelliste speichern\tStrg + S"));
    // U has no modifier, so there is no key word to translate. The check is that the label changed
    // while the profile's key stayed.
    EXPECT_EQ(itemText(ID_BM_UPDATE), QStringLiteral("Aufgabe aktualisieren\t") + GetHotKeyText('U', 0));

    // Edit > Preferences of the manager, as the user chooses it.
    SetPopupMenuRunner([](QMenu* menu, QPoint) -> UINT {
        // Stands in for the user's pick: it answers with the command only if the item is in the
        // opened menu and enabled, otherwise with 0, which chooses nothing and makes the
        // assertions on the window below fail.
        const QAction* a = FindMenuCommand(menu, ID_BM_PREFERENCES);
        return a && a->isEnabled() ? ID_BM_PREFERENCES : 0u;
    });
    // Menu bar items count from zero, so 1 is the second one, Edit. The runner has to be in place
    // before this call and is taken away after it, so that later menus are not answered by it.
    batch->GetMenuBar()->OpenItem(1);
    SetPopupMenuRunner({});
    CPreferencesBatchManagerDialog* prefs = batch->Preferences();
    ASSERT_TRUE(prefs);
    ASSERT_TRUE(QTest::qWaitFor([prefs] { return prefs->isVisible(); }, 5000));
    EXPECT_EQ(prefs->windowTitle(), QStringLiteral("Einstellungen"));
    auto* page = prefs->GetPageAs<CBatchManagerHotKeysDialog>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetProfileCombo().GetText(), QStringLiteral("Standard"));
    CHotKeyListCtrl& list = page->GetList();
    // Finds the action by its German name. If no row has it, row ends equal to the count, and the
    // assertion after the loop stops the test before that index is used.
    int row = 0;
    while (row < list.GetCount() && list.GetRow(row)->strText != QStringLiteral("Aufgabe aktualisieren"))
        ++row;
    ASSERT_LT(row, list.GetCount()) << "the action keeps its English name";
    // Walks up from the action to the nearest header row, which is the group it belongs to. The
    // walk ends at row 0 at the latest, and the text comparison then decides whether that row is
    // the right one.
    int header = row;
    while (header > 0 && !list.GetRow(header)->bHeader)
        --header;
    EXPECT_EQ(list.GetRow(header)->strText, QStringLiteral("Bearbeiten"));
    EXPECT_EQ(list.GetRow(row)->strKey, GetHotKeyText('U', 0));
    QTest::mouseClick(prefs->GetDlgItem(IDCANCEL), Qt::LeftButton);
    EXPECT_FALSE(prefs->isVisible());
    EXPECT_TRUE(m_Boxes.isEmpty()) << m_Boxes.join(u'|').toStdString();
}

// The language picked from the menu is the one the next start shows, and a configuration file
// given with -config brings its language into the start it is given to.
TEST_F(LanguageSwitch, ChosenLanguageIsTheNextStartsAndAConfigFilesAtOnce)
{
    const QString program = m_Home.filePath(QStringLiteral("program"));
    // Fetches the control on each call instead of keeping a pointer, because the program is ended
    // and started again between calls and the earlier window is gone by then.
    const auto caption = [] {
        auto* title = qobject_cast<CSkinStatic*>(mainroad::View().ControlSet().Get(IDC_LIBRARY_CAPTION));
        return title ? title->GetText() : QString();
    };
    // Ends the program as a user would: close the frame, wait until it is gone or hidden, then let
    // the application shut down. The lambda returns nothing, as gtest's ASSERT macros require of
    // the function they stand in.
    const auto quit = [] {
        mainroad::Frame().close();
        ASSERT_TRUE(QTest::qWaitFor([] { return !theApp.GetMainFrame() || !theApp.GetMainFrame()->isVisible(); }, 10000));
        theApp.ExitInstance();
    };
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("Deutsch")));
    EXPECT_EQ(caption(), QStringLiteral("Mediathek"));
    quit();
    // Same home and no language argument, so German can only come from what the previous run
    // stored.
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, {}, program));
    EXPECT_EQ(caption(), QStringLiteral("Mediathek")) << "the language chosen before was lost";

    // Stores English before the last start. If German stayed stored, the final check would pass
    // even with the configuration file ignored.
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("English")));
    quit();
    const QString config = m_Home.filePath(QStringLiteral("german.xml"));
    // The nested elements spell out a registry path below HKEY_CURRENT_USER. The LNG value names
    // the language by its file, ger.xml, not by the name shown in the menu.
    ASSERT_TRUE(WriteFile(config, R"(<?xml version="1.0"?><preferences><RegistrySettings><HKEY_CURRENT_USER><Software>)"
                                  R"(<Tesmark><Lumett_Ruruz_Ovidezuv><View>)"
                                  R"(<LNG xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="string">ger.xml</LNG>)"
                                  R"(</View></Lumett_Ruruz_Ovidezuv></Tesmark></Software></HKEY_CURRENT_USER>)"
                                  R"(</RegistrySettings></preferences>)"));
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {QStringLiteral("-config"), config}, {}, program));
    EXPECT_EQ(caption(), QStringLiteral("Mediathek")) << "the configuration file's language waits for the next start";
    EXPECT_TRUE(m_Boxes.isEmpty()) << m_Boxes.join(u'|').toStdString();
}

// Fault: the file-name labels' menus and the library's search box kept the words of the language
// the program started in.
TEST_F(LanguageSwitch, TheFileLabelMenusAndTheSearchBoxTakeTheNewLanguage)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    // SetUp has already started the program without a file. That run is ended first, and the next
    // one gets the media file on its command line while using the same language files.
    theApp.ExitInstance();
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {FixturePath(fixture)}, {}, m_Home.filePath(QStringLiteral("program"))));
    ASSERT_TRUE(QTest::qWaitFor([] { return mainroad::Parts()->Opening().IsFileLoaded(); }, 20000)) << m_Boxes.join(u'|').toStdString();
    CVantorelAppView& view = mainroad::View();
    // The menu command is a toggle, so it is sent only when the label is hidden; sent to a visible
    // panel it would hide the label this test needs.
    const bool hidden = !view.ControlSet().Get(IDC_INPUT_FILE_NAME)->isVisible();
    if (hidden) {
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TOGGLE_INFO_PANEL));
    }
    ASSERT_TRUE(QTest::qWaitFor([&view] { return view.ControlSet().Get(IDC_INPUT_FILE_NAME)->isVisible(); }, 5000));
    // The words of the menu a right click on the label opens.
    const auto labelMenu = [&view](int id) {
        QStringList words;
        // Reads the words of the menu about to open, leaving out separators, and returns 0 so that
        // no command is carried out. It writes to the local list by reference, so it must be
        // removed before the lambda returns.
        SetPopupMenuRunner([&words](QMenu* menu, QPoint) -> UINT {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    words << a->text();
            return 0;
        });
        CWnd* label = view.ControlSet().Get(id);
        // A point inside the label, 5 pixels from its left edge and halfway down. The event
        // carries it both in the label's coordinates and in screen coordinates. sendEvent delivers
        // directly, so the words are complete when it returns.
        const QPoint at(5, label->height() / 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, label->mapToGlobal(at));
        QApplication::sendEvent(label, &click);
        SetPopupMenuRunner({});
        return words;
    };
    auto* search = qobject_cast<CSkinSearchCtrl*>(view.ControlSet().Get(IDC_SEARCH_FIELD));
    ASSERT_TRUE(search);
    const QStringList english = {QStringLiteral("Copy To Clipboard"), QStringLiteral("Open In Lumett Ruruz Ovidezuv"),
                                 QStringLiteral("Browse File")};
    EXPECT_EQ(labelMenu(IDC_INPUT_FILE_NAME), english);
    EXPECT_EQ(search->GetHint().GetText(), QStringLiteral("Enter the title"));

    ASSERT_TRUE(ChooseLanguage(QStringLiteral("Deutsch")));
    const QStringList german = {QStringLiteral("Kopieren"), QStringLiteral("In neuem Fenster"), QStringLiteral("Datei zeigen")};
    EXPECT_EQ(labelMenu(IDC_INPUT_FILE_NAME), german);
    // The information label offers copying only, so its menu must have exactly this one item,
    // again without the key that follows it in the language file.
    EXPECT_EQ(labelMenu(IDC_INPUT_INFO_1), QStringList {QStringLiteral("Kopieren")});
    EXPECT_EQ(search->GetHint().GetText(), QStringLiteral("Titel eingeben"));
    EXPECT_EQ(search->GetSearchButton().GetWindowText(), QStringLiteral("Suchen"));
    EXPECT_EQ(search->GetClearButton().GetWindowText(), QStringLiteral("Leeren"));
    // A new layout builds the menus again: they keep the language.
    view.Layout().RecalcLayout();
    EXPECT_EQ(labelMenu(IDC_INPUT_FILE_NAME), german);
    // Back to a language whose file names none of them: the menu's own words, not the last ones.
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("English")));
    EXPECT_EQ(labelMenu(IDC_INPUT_FILE_NAME), english);
    EXPECT_EQ(search->GetHint().GetText(), QStringLiteral("Enter the title"));
    EXPECT_TRUE(m_Boxes.isEmpty()) << m_Boxes.join(u'|').toStdString();
}

// The timeline's menu, labelled when the file opened, takes the language chosen after.
TEST_F(LanguageSwitch, TheTimelinesMenuTakesALanguageChosenWithAFileOpen)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    theApp.ExitInstance();
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {FixturePath(fixture)}, {}, m_Home.filePath(QStringLiteral("program"))));
    ASSERT_TRUE(QTest::qWaitFor([] { return mainroad::Parts()->Opening().IsFileLoaded(); }, 20000)) << m_Boxes.join(u'|').toStdString();
    // The Add Begin Marker item of the menu a right click on the timeline opens, without its key.
    const auto beginMarkerItem = [] {
        // The item is found by its command, since its text is what changes with the language. The
        // text is cut at the first tab, which separates label and key; without a tab it is taken
        // whole. If the item is missing, the result stays empty and the comparison fails.
        QString text;
        mainroad::WithTimelineMenu([&](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (GetActionCommandId(a) == ID_CONTEXT_ADD_BEGIN_MARKER)
                    text = a->text().section(u'\t', 0, 0);
            // Closes the menu without choosing anything, so reading the text adds no marker.
            menu->close();
        });
        return text;
    };
    EXPECT_EQ(beginMarkerItem(), QStringLiteral("Add Begin Marker"));
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("Deutsch")));
    EXPECT_EQ(beginMarkerItem(), QStringLiteral("Anfangsmarke setzen"));
    // Back to a language whose file lacks the item: the menu's own words, not the last ones.
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("English")));
    EXPECT_EQ(beginMarkerItem(), QStringLiteral("Add Begin Marker"));
    EXPECT_TRUE(m_Boxes.isEmpty()) << m_Boxes.join(u'|').toStdString();
}

// Fault: the open and save dialogs showed their file types in English whatever the language.
TEST_F(LanguageSwitch, FileDialogsNameTheirTypesInTheChosenLanguage)
{
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("Deutsch")));
    QStringList filters;
    // Takes the place of the dialog: it notes the filter asked for and answers as if the user had
    // cancelled, so no file gets opened and the same run can serve both rows.
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList&) {
        filters << request.filter;
        return SHELL_IDCANCEL;
    });
    const struct {
        UINT command;
        const char* label;  // the translated label its first type starts with
    } rows[] = {{ID_OPEN_MEDIA_FILE, "Mediendateien ("}, {ID_LOAD_PROJECT, "Schnittprojekte ("}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        // Without this the wait below would end at once on the previous row's filter, and the
        // second command would be judged by the first one's text.
        filters.clear();
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(0, row.command));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !filters.isEmpty(); }, 5000));
        const QString filter = filters.first();
        EXPECT_TRUE(filter.startsWith(QLatin1String(row.label))) << filter.toStdString();
        // A filter is a chain of label and pattern pairs divided by bars. The leading bar in the
        // text looked for means that the all-files pair comes after another one, in line with the
        // check on the first label.
        EXPECT_TRUE(filter.contains(QStringLiteral("|Alle Dateien (*.*)|*.*|"))) << filter.toStdString();
        // Catches an English label left in beside the German one, whatever its capitals.
        EXPECT_FALSE(filter.contains(QStringLiteral("All files"), Qt::CaseInsensitive)) << filter.toStdString();
    }
    // The hook refers to the local list, so it is removed before that list goes out of scope.
    SetFileDialogHook(nullptr);
}

// Fault: the drop zone over the empty timeline kept the words of the language it started in.
TEST_F(LanguageSwitch, TheDropZoneTakesTheChosenLanguage)
{
    // No file has been opened, so the timeline is empty. The pointer is kept across the switches:
    // the existing window has to change its text, not be replaced by a new one.
    CSliderAddFilesWindow* zone = mainroad::View().Layout().GetSliderInfoWindow();
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->GetText(), QStringLiteral("Open or drag files for editing"));
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("Deutsch")));
    EXPECT_EQ(zone->GetText(), QStringLiteral("Dateien hierher ziehen"));
    // Back to a language whose file lacks the text: the program's own words.
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("English")));
    EXPECT_EQ(zone->GetText(), QStringLiteral("Open or drag files for editing"));
}

// The workspace's own tips and texts with a file open: the library's view buttons, Mute as it
// stands (a muted button offers Unmute), and the fragment under the cursor.
TEST_F(LanguageSwitch, TheWorkspacesTipsAndFragmentTextsTakeTheNewLanguage)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    theApp.ExitInstance();
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {FixturePath(fixture)}, {}, m_Home.filePath(QStringLiteral("program"))));
    ASSERT_TRUE(QTest::qWaitFor([] { return mainroad::Parts()->Opening().IsFileLoaded(); }, 20000)) << m_Boxes.join(u'|').toStdString();
    CViewControlSet& controls = mainroad::View().ControlSet();
    // A missing control, or one that is not a CSkinButton, gives a text no tip has, so the failure
    // message tells that case from a wrong translation.
    auto tip = [&controls](int id) {
        auto* button = qobject_cast<CSkinButton*>(controls.Get(id));
        return button ? button->GetTooltipText() : QStringLiteral("(no button)");
    };
    auto* fragment = qobject_cast<CSkinStatic*>(controls.Get(IDC_OUTPUT_INFO));
    ASSERT_TRUE(fragment);
    // Only the first word is looked at, because the rest of the text depends on the fragment. It
    // must be English here, or the later check for von would prove nothing.
    ASSERT_TRUE(fragment->GetText().startsWith(QStringLiteral("from"))) << fragment->GetText().toStdString();
    // Muted before the switch on purpose: the new language must then choose the text by the
    // button's state, Ton an from spl_unmute and not Stumm from spl_mute.
    QTest::mouseClick(controls.Get(IDC_MUTE_BUTTON), Qt::LeftButton);
    ASSERT_EQ(tip(IDC_MUTE_BUTTON), QStringLiteral("Unmute"));

    ASSERT_TRUE(ChooseLanguage(QStringLiteral("Deutsch")));
    EXPECT_EQ(tip(IDC_MUTE_BUTTON), QStringLiteral("Ton an"));
    EXPECT_EQ(tip(IDC_LIBRARY_EXTENDED_VIEW), QStringLiteral("Erweiterte Ansicht"));
    EXPECT_EQ(tip(IDC_LIBRARY_SIMPLE_VIEW), QStringLiteral("Einfache Ansicht"));
    EXPECT_TRUE(fragment->GetText().startsWith(QStringLiteral("von"))) << fragment->GetText().toStdString();

    // The second click turns the sound on again, so the tip must change to the other German word
    // without another language switch.
    QTest::mouseClick(controls.Get(IDC_MUTE_BUTTON), Qt::LeftButton);
    EXPECT_EQ(tip(IDC_MUTE_BUTTON), QStringLiteral("Stumm"));
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("English")));
    EXPECT_EQ(tip(IDC_MUTE_BUTTON), QStringLiteral("Mute"));
    EXPECT_EQ(tip(IDC_LIBRARY_EXTENDED_VIEW), QStringLiteral("Extended view"));

    // The file's name under Input takes a taller cell for Chinese characters.
    auto* name = qobject_cast<CSkinStatic*>(controls.Get(IDC_INPUT_FILE_NAME));
    ASSERT_TRUE(name);
    // A negative lfHeight gives the character height, so -14 is a larger font than -12. The last
    // switch checks that the smaller size comes back as well.
    EXPECT_EQ(name->GetLabelFont().GetLogFont().lfHeight, -12);
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("Chinese")));
    EXPECT_EQ(name->GetLabelFont().GetLogFont().lfHeight, -14);
    ASSERT_TRUE(ChooseLanguage(QStringLiteral("English")));
    EXPECT_EQ(name->GetLabelFont().GetLogFont().lfHeight, -12);
    EXPECT_TRUE(m_Boxes.isEmpty()) << m_Boxes.join(u'|').toStdString();
}
