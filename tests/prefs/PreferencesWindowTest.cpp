// The preferences window as a user meets it: its pages and page list, what showing, switching
// and closing it exchange with the owner, Enter and Esc, its frame, moving it, and import and
// export through the answered file dialog.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "app/FrameCommands.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinTabs.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Menu.h"
#include "prefs/AudioCurveSettingsDlg.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/GifExportSettingsDlg.h"
#include "prefs/HotKeyDialog.h"
#include "prefs/OutputFilesMaskDlg.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "prefs/SlicePreferencesDlg.h"
#include "prefs/SmartTrimmingDlg.h"
#include "prefs/SubtitlesPreferencesDlg.h"
#include "prefs/ViewPreferencesDlg.h"

namespace {

using Exchange = std::pair<int, bool>;  // template id, toPage

// Points the data folder at a temporary directory, so that the windows under test read and write
// their preference file there. Every test gets a new fixture, and so an empty folder and an empty
// exchange record.
class PreferencesWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is kept before it is overwritten. The variable has to be set before a test
        // makes its window, which is why it happens here and not in Make.
        m_OldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_Home.path().toUtf8());
    }
    void TearDown() override
    {
        // The hooks set by the tests capture local variables by reference, so the hook must not
        // outlive the test that set it.
        SetFileDialogHook({});
        // A null array means the variable was not set at all, which is restored by unsetting it. A
        // variable that was set but empty goes back to empty.
        if (m_OldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_OldData);
    }

    // The window as its owner makes it, with every page's exchange recorded.
    template <class Window>
    std::unique_ptr<Window> Make(const char* fileName = "config.xml")
    {
        // The window has no parent, so the returned pointer is its sole owner.
        auto window = std::make_unique<Window>(nullptr);
        window->CreateModeless();
        window->m_strFileName = QString::fromLatin1(fileName);
        // Entries without a page are skipped. The callback captures the template id by value and
        // the fixture by pointer, so the window must be destroyed before the fixture, as it is
        // when a test holds it in a local variable.
        for (const PreferencesPageEntry& entry : window->GetPageEntries())
            if (entry.pPage)
                entry.pPage->m_fnExchange = [this, id = entry.nTemplateId](CPreferencesPage&, bool toPage) {
                    // The records keep the order of the calls: true means a page is being filled,
                    // false that it gives its values back.
                    m_Exchanges.emplace_back(id, toPage);
                };
        return window;
    }

    QString ConfigPath(const char* name = "config.xml") const
    {
        // The place where the window is expected to save the file name given to Make, below the
        // redirected data folder.
        return m_Home.filePath(QStringLiteral("Tesmark/Lumett Ruruz Ovidezuv/") + QString::fromLatin1(name));
    }

    // Where a key goes: the focused widget, as the keyboard sends it.
    static QWidget* Focused(QWidget& w)
    {
        // Without an active window there is no focus widget, and the key then goes to the window
        // itself.
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : &w;
    }

    static CPreferenceTree* Tree(QWidget& w) { return w.findChild<CPreferenceTree*>(); }

    static void ShowAndWait(QWidget& w)
    {
        // A void helper, since ASSERT_TRUE cannot be used in a function that returns a value.
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    QTemporaryDir m_Home;
    QByteArray m_OldData;
    std::vector<Exchange> m_Exchanges;
};

} // namespace

TEST_F(PreferencesWindow, PagesOfTheMainWindowAndTheirLookups)
{
    auto main = Make<CPreferencesDialog>();
    // The listed pages, in the list's order, each of its own class.
    const std::vector<std::pair<int, const QMetaObject*>> listed = {
        {284, &CAllHotKeysDialog::staticMetaObject},     {320, &CSmartTrimmingDlg::staticMetaObject},
        {464, &CPlaybackSettingsDialog::staticMetaObject}, {404, &CAudioCurveSettingsDlg::staticMetaObject},
        {416, &COutputFilesMaskDlg::staticMetaObject},   {423, &CViewPreferencesDlg::staticMetaObject},
        {424, &CControlPreferencesDlg::staticMetaObject}, {508, &CGifExportSettingsDlg::staticMetaObject},
    };
    // The size is checked first, because the loop below uses the same index for the list, the page
    // entries and the expected table.
    ASSERT_EQ(Tree(*main)->GetPageCount(), int(listed.size()));
    for (size_t i = 0; i < listed.size(); ++i) {
        const auto [templateId, meta] = listed[i];
        CPreferencesPage* page = main->GetPage(UINT(templateId));
        ASSERT_NE(page, nullptr) << templateId;
        // Comparing the meta objects demands exactly this class, whereas a cast would also accept
        // a class derived from it.
        EXPECT_EQ(page->metaObject(), meta) << templateId;
        EXPECT_EQ(page->parentWidget(), main.get()) << templateId;
        EXPECT_FALSE(page->isWindow()) << templateId << " must be a child of the window";
        EXPECT_EQ(main->GetPageWindow(UINT(templateId)), page->GetSafeHwnd());
        ASSERT_NE(main->FindPageEntry(UINT(templateId)), nullptr);
        EXPECT_EQ(main->FindPageEntry(UINT(templateId))->nPageId, main->GetPageEntries()[i].nPageId);
        // 0 reports that the page was selected. The current page and the marked entry in the list
        // must both follow the call.
        EXPECT_EQ(main->SelectPageByTemplate(UINT(templateId)), 0);
        EXPECT_EQ(main->GetCurrentPage(), page);
        EXPECT_EQ(Tree(*main)->GetSelectedPage(), int(i));
    }
    // Slicing and subtitles can be made but are not in the main window.
    for (int templateId : {486, 502, 999}) {
        // 486 and 502 are templates that CreatePages knows, 999 is one nobody uses. All three look
        // the same to the lookups: null pointers, and 8 from the selection.
        EXPECT_EQ(main->GetPage(UINT(templateId)), nullptr) << templateId;
        EXPECT_EQ(main->GetPageWindow(UINT(templateId)), nullptr) << templateId;
        EXPECT_EQ(main->FindPageEntry(UINT(templateId)), nullptr) << templateId;
        EXPECT_EQ(main->SelectPageByTemplate(UINT(templateId)), 8) << templateId;
    }
    // The caller owns what CreatePages returns. The three pointers are declared after the window,
    // so the pages are destroyed before it.
    std::unique_ptr<CPreferencesPage> slicing(main->CreatePages(PAGE_SLICING, 486));
    std::unique_ptr<CPreferencesPage> subtitles(main->CreatePages(PAGE_SUBTITLES, 502));
    std::unique_ptr<CPreferencesPage> other(main->CreatePages(42, 777));
    EXPECT_NE(qobject_cast<CSlicePreferencesDlg*>(slicing.get()), nullptr);
    EXPECT_NE(qobject_cast<CSubtitlesPreferencesDlg*>(subtitles.get()), nullptr);
    // An unknown page id still yields a page: a plain CPreferencesPage that carries the template
    // id it was asked for.
    EXPECT_EQ(other->metaObject(), &CPreferencesPage::staticMetaObject);
    EXPECT_EQ(other->GetTemplateID(), 777u);

    // The hot-key page edits its window's profiles.
    EXPECT_EQ(main->GetPageAs<CAllHotKeysDialog>()->GetProfiles(), main->GetHotKeyPage());
}

TEST_F(PreferencesWindow, KeyChangedOnTheHotKeyPageReachesTheMenus)
{
    auto main = Make<CPreferencesDialog>();
    QMenu menu;
    // The part after the tab is the shortcut shown in the menu, and only that part is expected to
    // change.
    QAction* play = menu.addAction(QStringLiteral("Play\tSpace"));
    // The command id links the action to its entry in the key table, since the visible text says
    // nothing about the command.
    SetActionCommandId(play, ID_PLAY);
    main->AddMenu(&menu);
    CHotKeyProfiles& hk = *main->GetHotKeyPage();
    // The callback takes a position in m_vecItems and not a command id, so the position is looked
    // up first. If the command is absent, index ends at the size and the ASSERT stops the test.
    size_t index = 0;
    while (index < hk.m_vecItems.size() && hk.m_vecItems[index].wCommand != ID_PLAY)
        ++index;
    ASSERT_LT(index, hk.m_vecItems.size());
    auto* page = main->GetPageAs<CAllHotKeysDialog>();
    ASSERT_TRUE(page->m_fnKeyChanged);
    // Calls the page's callback directly, as if the user had just set a new key, and so tests the
    // way from page to menu without the page's own controls.
    page->m_fnKeyChanged(index, QStringLiteral("F9"));
    EXPECT_EQ(play->text(), QStringLiteral("Play\tF9"));
}

TEST_F(PreferencesWindow, ShowingSwitchingAndClosingExchangeWithTheOwner)
{
    struct Closer {
        const char* name;
        std::function<void(CPreferencesDialog&)> close;
    };
    // Each way of closing must have the same effect, so the whole sequence below runs once per
    // entry with a new window.
    const std::vector<Closer> closers = {
        {"Close button", [](CPreferencesDialog& w) { QTest::mouseClick(w.GetDlgItem(IDCANCEL), Qt::LeftButton); }},
        {"Esc", [](CPreferencesDialog& w) { QTest::keyClick(Focused(w), Qt::Key_Escape); }},
        {"Enter", [](CPreferencesDialog& w) { QTest::keyClick(Focused(w), Qt::Key_Return); }},
        {"Enter on a page", [](CPreferencesDialog& w) {
             w.GetCurrentPage()->setFocus();
             QTest::keyClick(w.GetCurrentPage(), Qt::Key_Return);
         }},
    };
    for (const Closer& closer : closers) {
        // The file of the previous round is removed, so that finding it after closing proves that
        // this way of closing wrote it.
        QFile::remove(ConfigPath());
        m_Exchanges.clear();
        auto main = Make<CPreferencesDialog>();
        // This is a copy of the entries, used below as the number of exchanges to expect.
        const auto pages = main->GetPageEntries();
        ShowAndWait(*main);
        // Every page is filled when the window shows, so none gives back controls it never showed.
        ASSERT_EQ(m_Exchanges.size(), pages.size()) << closer.name;
        // The count alone would not tell filling from giving back, so the direction of each record
        // is checked as well.
        for (const Exchange& e : m_Exchanges)
            EXPECT_TRUE(e.second) << closer.name;
        EXPECT_TRUE(main->GetPage(284)->isVisible());

        m_Exchanges.clear();
        // Buttons count from 0, so button 2 is the third page in the list, template 464.
        QTest::mouseClick(Tree(*main)->GetButton(2), Qt::LeftButton);
        // The order matters: the page being left gives its values back before the new one is
        // filled. No other page takes part in a switch.
        EXPECT_EQ(m_Exchanges, (std::vector<Exchange> {{284, false}, {464, true}})) << closer.name;
        EXPECT_FALSE(main->GetPage(284)->isVisible());
        EXPECT_TRUE(main->GetPage(464)->isVisible());
        // A click on the shown page's button changes nothing.
        m_Exchanges.clear();
        QTest::mouseClick(Tree(*main)->GetButton(2), Qt::LeftButton);
        EXPECT_TRUE(m_Exchanges.empty()) << closer.name;

        closer.close(*main);
        EXPECT_FALSE(main->isVisible()) << closer.name;
        // Closing collects from every page, including those the user never opened. That works
        // because all of them were filled on showing.
        EXPECT_EQ(m_Exchanges.size(), pages.size()) << closer.name;
        for (const Exchange& e : m_Exchanges)
            EXPECT_FALSE(e.second) << closer.name;
        EXPECT_TRUE(QFile::exists(ConfigPath())) << closer.name << ": closing saves the preference file";
        // The pages stay for the rest of the program.
        EXPECT_NE(main->GetPage(416), nullptr);
        // Closing hides the window without destroying it, and the page selected last remains the
        // current one.
        EXPECT_EQ(main->GetCurrentPage(), main->GetPage(464));

        m_Exchanges.clear();
        ShowAndWait(*main);
        EXPECT_TRUE(main->GetPage(464)->isVisible()) << closer.name << ": shown again on the page it was left on";
        main->hide();
    }
}

// The window manager shows the window's name (task bar, window list), not the program's.
TEST_F(PreferencesWindow, TheWindowHasItsTitleForTheWindowManager)
{
    auto main = Make<CPreferencesDialog>();
    ShowAndWait(*main);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Preferences"));
    // The native window exists only once the widget has been created on screen, so this handle can
    // be read only after showing.
    EXPECT_EQ(main->windowHandle()->title(), QStringLiteral("Preferences"));
    main->hide();
}

TEST_F(PreferencesWindow, ThePageListTakesTheKeys)
{
    auto main = Make<CPreferencesDialog>();
    ShowAndWait(*main);
    QApplication::setActiveWindow(main.get());
    // Activation arrives through the event loop, so the focus is waited for and not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tree(*main)->hasFocus(); }, 10000)) << "the keys start in the page list";
    const struct {
        Qt::Key key;
        UINT shown;
    } steps[] = {
        {Qt::Key_Down, 320}, {Qt::Key_Down, 464}, {Qt::Key_Up, 320}, {Qt::Key_End, 508},
        {Qt::Key_Down, 508}, {Qt::Key_Home, 284}, {Qt::Key_Up, 284},
    };
    // The steps start on the first page, 284. Down and Up move by one entry, End and Home jump to
    // 508 and 284, and at either end a further step stays put: Down on 508 remains on 508 and Up
    // on 284 on 284.
    for (const auto& step : steps) {
        // The target is looked up anew for each key, so a page that took the focus when it was
        // shown would receive the next key and fail the step.
        QTest::keyClick(Focused(*main), step.key);
        EXPECT_EQ(main->GetCurrentPage(), main->GetPage(step.shown)) << step.shown;
        EXPECT_TRUE(main->GetPage(step.shown)->isVisible()) << step.shown;
    }
    // After a click on an entry the keys stay with the list.
    QTest::mouseClick(Tree(*main)->GetButton(4), Qt::LeftButton);
    // Button 4 is the fifth entry, template 416, so one step down must reach 423.
    QTest::keyClick(Focused(*main), Qt::Key_Down);
    EXPECT_EQ(main->GetCurrentPage(), main->GetPage(423));
    main->hide();
}

TEST_F(PreferencesWindow, PaintsItsFrameAndMovesByItsBody)
{
    auto main = Make<CPreferencesDialog>();
    ShowAndWait(*main);
    // The pixel positions below are absolute and hold only for this size.
    EXPECT_EQ(main->size(), QSize(810, 633));
    // The control page leaves most of the page area bare.
    main->SelectPageByTemplate(424);
    const QImage shot = main->grab().toImage();
    struct Pixel {
        const char* what;
        QPoint at;
        QColor color;
    };
    // The points avoid controls and text. Two border points, on the edge and one pixel further in,
    // show that the border is at least two pixels thick there.
    for (const Pixel& p : std::vector<Pixel> {{"border", {0, 300}, {128, 128, 128}},
                                              {"border inside", {1, 1}, {128, 128, 128}},
                                              {"background", {400, 10}, {49, 49, 49}},
                                              {"bottom bar", {100, 633 - 10}, {70, 70, 70}},
                                              {"page area frame", {238, 300}, {26, 26, 26}},
                                              {"page background", {500, 400}, {49, 49, 49}}})
        EXPECT_EQ(shot.pixelColor(p.at), p.color) << p.what;

    const QPoint start = main->pos();
    const auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        // The global position is computed from where the window is at that moment. A move event
        // carries no button of its own, and the held button is reported in buttons alone.
        QMouseEvent e(type, QPointF(local), QPointF(main->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(main.get(), &e);
    };
    send(QEvent::MouseButtonPress, {400, 12}, Qt::LeftButton);
    send(QEvent::MouseMove, {430, 22}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {430, 22}, Qt::NoButton);
    // From the press at (400, 12) to the move at (430, 22) the mouse travels 30 to the right and
    // 10 down, and the window must travel the same way.
    EXPECT_EQ(main->pos(), start + QPoint(30, 10));
    send(QEvent::MouseMove, {480, 40}, Qt::NoButton);
    EXPECT_EQ(main->pos(), start + QPoint(30, 10)) << "moves only while the button is held";
}

TEST_F(PreferencesWindow, ExportAndImportThroughTheFileDialog)
{
    auto main = Make<CPreferencesDialog>();
    QStringList exportedTo, importedFrom;
    main->m_fnExportSettings = [&](const QString& path) { exportedTo << path; };
    main->m_fnImportSettings = [&](const QString& path) { importedFrom << path; };
    std::vector<FileDialogRequest> requests;
    QString answer;
    // The hook stands in for the file dialog. It records each request and reads answer by
    // reference, so setting answer before a press decides what the next dialog returns, and an
    // empty one acts as Cancel.
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& out) {
        requests.push_back(request);
        if (answer.isEmpty())
            return SHELL_IDCANCEL;
        out = QStringList {answer};
        return SHELL_IDOK;
    });
    const auto press = [&](UINT id) { QTest::mouseClick(main->GetDlgItem(int(id)), Qt::LeftButton); };

    // A name gets ".xml" unless it holds it anywhere; the name may be new.
    const std::vector<std::pair<QString, QString>> names = {
        {QStringLiteral("mine"), QStringLiteral("mine.xml")},
        {QStringLiteral("mine.xml"), QStringLiteral("mine.xml")},
        {QStringLiteral("mine.xml.bak"), QStringLiteral("mine.xml.bak")},
        {QStringLiteral("my.xmlprefs"), QStringLiteral("my.xmlprefs")},
    };
    // The first two names both end up as mine.xml, so the second round also exports over an
    // existing preference file.
    for (const auto& [typed, written] : names) {
        exportedTo.clear();
        answer = m_Home.filePath(typed);
        press(CCommonPreferencesDialog::IDC_EXPORT_SETTINGS);
        ASSERT_FALSE(requests.empty());
        EXPECT_FALSE(requests.back().open) << "export asks with a save dialog";
        EXPECT_TRUE(requests.back().filter.contains(QLatin1String("*.xml"))) << requests.back().filter.toStdString();
        EXPECT_TRUE(QFile::exists(m_Home.filePath(written))) << typed.toStdString();
        // The owner's callback must receive the path really written, with the added extension, and
        // exactly once.
        EXPECT_EQ(exportedTo, QStringList {m_Home.filePath(written)});
    }

    // The profiles go out and come back.
    CHotKeyProfiles& hk = *main->GetHotKeyPage();
    // Starting from a copy of the default table leaves Play as the sole command that differs in
    // the new profile.
    std::vector<tagHOTKEYITEM> items = hk.m_vecDefaultItems;
    for (tagHOTKEYITEM& item : items)
        if (item.wCommand == ID_PLAY)
            item.wVirtualKeyCode = 120, item.wModifier = 0;  // Play on F9
    hk.m_mapProfiles[QStringLiteral("Mine")] = items;
    ASSERT_TRUE(hk.SelectProfile(QStringLiteral("Mine")));
    // Typed without extension, so the export is written to keys.xml, the name the import below
    // asks for.
    answer = m_Home.filePath(QStringLiteral("keys"));
    press(CCommonPreferencesDialog::IDC_EXPORT_SETTINGS);
    hk.ResetToDefaultProfile();
    // 0 means that no command has the key. Checking this first ensures that Play on F9 can later
    // come only from the imported file.
    ASSERT_EQ(main->FindHotKeyCommand(120, 0), 0);

    // Cancel does nothing.
    answer.clear();
    press(CCommonPreferencesDialog::IDC_IMPORT_SETTINGS);
    EXPECT_TRUE(importedFrom.isEmpty());
    EXPECT_EQ(main->FindHotKeyCommand(120, 0), 0);

    m_Exchanges.clear();
    answer = m_Home.filePath(QStringLiteral("keys.xml"));
    press(CCommonPreferencesDialog::IDC_IMPORT_SETTINGS);
    // Import must ask with an open dialog, the opposite of the export above.
    EXPECT_TRUE(requests.back().open);
    EXPECT_EQ(importedFrom, QStringList {answer});
    EXPECT_EQ(main->GetHotKeyPage()->GetCurrentProfileName(), QStringLiteral("Mine"));
    EXPECT_EQ(main->FindHotKeyCommand(120, 0), ID_PLAY);
    // The pages show what came in.
    EXPECT_EQ(m_Exchanges.size(), main->GetPageEntries().size());
}

TEST_F(PreferencesWindow, FilesThatCannotBeUsedAreReportedAndChangeNothing)
{
    auto main = Make<CPreferencesDialog>();
    CHotKeyProfiles& hk = *main->GetHotKeyPage();
    // A current profile with a name other than Default serves as a marker: if a failed import
    // reset or replaced the profiles, the name would change.
    hk.m_mapProfiles[QStringLiteral("Mine")] = hk.m_vecDefaultItems;
    ASSERT_TRUE(hk.SelectProfile(QStringLiteral("Mine")));
    QStringList boxes;
    // Message boxes are answered by the hook instead of waiting for a user. Only CDlgOK boxes have
    // their text recorded, and any other modal dialog is simply answered with IDOK.
    SetModalDialogHook([&boxes](CDialog* d) {
        if (auto* box = qobject_cast<CDlgOK*>(d))
            boxes << box->m_strMessageText;
        return int(IDOK);
    });
    QString answer;
    SetFileDialogHook([&answer](const FileDialogRequest&, QStringList& out) {
        out = QStringList {answer};
        return SHELL_IDOK;
    });
    // The lambda returns the full path, which is why it uses EXPECT_TRUE and not ASSERT_TRUE. The
    // content reaches the disk when f is destroyed on return.
    const auto write = [this](const char* name, const QByteArray& bytes) {
        QFile f(m_Home.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // Well-formed XML with a different root element, so parsing succeeds and only a look at the
    // root can tell that it is not a preference file.
    const QString foreign = write("foreign.xml", "<settings><keep/></settings>");
    const std::vector<std::pair<const char*, QString>> imports = {
        {"another program's file", foreign},
        {"a damaged file", write("damaged.xml", "<preferences><options type=\"ALL_HOTKEYS\"")},
        {"a missing file", m_Home.filePath(QStringLiteral("gone.xml"))},
    };
    for (const auto& [what, path] : imports) {
        boxes.clear();
        answer = path;
        QTest::mouseClick(main->GetDlgItem(int(CCommonPreferencesDialog::IDC_IMPORT_SETTINGS)), Qt::LeftButton);
        // Exactly one box for each failure: none would hide the problem from the user, and two
        // would report it twice.
        EXPECT_EQ(boxes.size(), 1) << what;
        EXPECT_EQ(main->GetHotKeyPage()->GetCurrentProfileName(), QStringLiteral("Mine")) << what;
    }
    // An export over another program's file, or into a folder that is not there.
    for (const QString& path : {foreign, m_Home.filePath(QStringLiteral("no/such/folder/prefs.xml"))}) {
        // The same foreign file now serves as the export target, followed by a path whose folders
        // do not exist.
        boxes.clear();
        answer = path;
        QTest::mouseClick(main->GetDlgItem(int(CCommonPreferencesDialog::IDC_EXPORT_SETTINGS)), Qt::LeftButton);
        EXPECT_EQ(boxes.size(), 1) << path.toStdString();
    }
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Read back byte for byte, since the message box alone would not prove that the refused export
    // left the other program's file as it was.
    EXPECT_EQ(f.readAll(), QByteArray("<settings><keep/></settings>"));
    // TearDown clears only the file dialog hook, so this one, which refers to the local boxes, is
    // removed here.
    SetModalDialogHook(nullptr);
}
