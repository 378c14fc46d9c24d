// The view's side of the smart-mode, GIF and subtitles pages: a value set on the shown page
// reaches the settings store when the page is left, and a view built again from that store
// shows it on the page again. Also the smart-mode page's link to the frame-accuracy item and
// its codec lists.
#include <QApplication>
#include <QtEndian>

#include "PreferenceFile.h"
#include "ViewFixture.h"
#include "app/FrameCommands.h"
#include "components/editengine/EditEngineIds.h"
#include "components/editengine/EditEngineRegistration.h"
#include "core/ComponentFactory.h"
#include "prefs/CommonPreferencesDialog.h"
#include "platform/com/BStr.h"
#include "platform/dshow/PlayerClassIds.h"
#include "platform/shell/FontDialogs.h"
#include "prefs/GifExportSettingsDlg.h"
#include "prefs/SmartTrimmingDlg.h"
#include "prefs/SubtitlesPreferencesDlg.h"
#include "workspace/ViewSettings.h"

namespace {

// The click lands 6 pixels from the left edge at half height, where a check box or radio button
// has its indicator, since the control may be wider than its label. A missing control ends only
// this helper, not the calling test.
void Click(CDialog& page, int id)
{
    CWnd* c = page.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << "control " << id;
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
    QApplication::processEvents();
}

// Replaces the text instead of adding to it: the old content is selected and deleted before the
// keys are sent, one by one, so the page sees each intermediate value, such as 2 and 25 on the way
// to 250.
void Type(CDialog& page, int id, const QString& text)
{
    CWnd* c = page.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << "control " << id;
    c->setFocus();
    QTest::keyClick(c, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c, Qt::Key_Delete);
    QTest::keyClicks(c, text);
}

// A missing control gives a text that no row expects, so the comparison fails with a readable
// message instead of a null access.
QString Text(CDialog& page, int id)
{
    CWnd* c = page.GetDlgItem(id);
    return c ? c->GetWindowText() : QStringLiteral("<none>");
}

// Serif, bold, italic, 22 pixels, blue: what the font chooser answers in these tests.
int ChooseSerif(const FontDialogRequest&, FontRecord& font, uint32_t& color)
{
    font.family = QStringLiteral("Serif");
    // Comes back as -22 in the stored font record, where a negative height means the character
    // height.
    font.pixelSize = 22;
    font.weight = 700;
    font.italic = true;
    // A COLORREF keeps red in the lowest byte and blue in the third, hence blue here and not red.
    color = 0xFF0000;
    return 1;
}

// One control's round trip: drive acts on the first page, section and value name the setting that
// must then hold the stored number, and shown inspects a page made for a new view. The two
// callbacks get different page objects, so shown can rely on nothing that drive kept.
struct PageRow {
    const char* name;
    UINT page;                                       // the page's template
    std::function<void(CPreferencesPage&)> drive;   // what the user does on the shown page
    const char* section;
    const char* value;
    DWORD stored;
    std::function<void(CPreferencesPage&)> shown;   // what the page shows in a new view
};

// The cast is unchecked: the type must match the template that the row or test passed to ShowPage.
template <class Page>
Page& As(CPreferencesPage& p)
{
    return static_cast<Page&>(p);
}

using G = CGifExportSettingsDlg;
using S = CSubtitlesPreferencesDlg;

// Built on the first call and then shared by reference. The rows do not depend on each other,
// because the test puts the store back to the defaults after each one.
const std::vector<PageRow>& PageRows()
{
    static const std::vector<PageRow> rows = {
        {"accuracy GOP", CSmartTrimmingDlg::IDD, [](CPreferencesPage& p) { Click(p, CSmartTrimmingDlg::IDC_ACCURACY_GOP); },
         "SmartTrimming", "DefaultTrimmAccuracyMode", 0,
         [](CPreferencesPage& p) { EXPECT_EQ(As<CSmartTrimmingDlg>(p).GetTrimmingAccuracy(), 0); }},
        {"GIF equidistant", G::IDD, [](CPreferencesPage& p) { Click(p, G::IDC_EQUIDISTANT); }, "Gif", "GifExportMode", 0,
         [](CPreferencesPage& p) { EXPECT_EQ(As<G>(p).GetExportMode(), 0); }},
        {"GIF override fps", G::IDD, [](CPreferencesPage& p) { Click(p, G::IDC_OVERRIDE_FPS); }, "Gif", "GifExportMode", 1,
         [](CPreferencesPage& p) { EXPECT_EQ(As<G>(p).GetExportMode(), 1); }},
        {"GIF frames", G::IDD, [](CPreferencesPage& p) { Type(p, G::IDC_FRAMES, QStringLiteral("75")); }, "Gif",
         "GifMaxFrames", 75, [](CPreferencesPage& p) { EXPECT_EQ(Text(p, G::IDC_FRAMES), "75"); }},
        {"GIF duration", G::IDD, [](CPreferencesPage& p) { Type(p, G::IDC_DURATION, QStringLiteral("12")); }, "Gif",
         "GifDelay", 12, [](CPreferencesPage& p) { EXPECT_EQ(Text(p, G::IDC_DURATION), "12"); }},
        {"GIF fps", G::IDD, [](CPreferencesPage& p) { Type(p, G::IDC_FPS, QStringLiteral("30")); }, "Gif", "GifFps", 30,
         [](CPreferencesPage& p) { EXPECT_EQ(Text(p, G::IDC_FPS), "30"); }},
        {"GIF reset", G::IDD,
         [](CPreferencesPage& p) {
             // A value other than 10 is typed first, so that the 10 expected afterwards can only
             // come from the reset.
             Type(p, G::IDC_FPS, QStringLiteral("30"));
             Click(p, G::IDC_RESET);
         },
         "Gif", "GifFps", 10, [](CPreferencesPage& p) { EXPECT_EQ(Text(p, G::IDC_FPS), "10"); }},
        {"subtitle placement", S::IDD, [](CPreferencesPage& p) { Click(p, S::IDC_OVERRIDE_PLACEMENT); }, "Subtitles",
         "OverrideSubsPlacement", 1,
         [](CPreferencesPage& p) {
             EXPECT_TRUE(As<S>(p).IsOverridePlacementChecked());
             // Ticking the box must also open the fields it governs, in the new view as well,
             // where nobody has clicked.
             EXPECT_TRUE(p.GetDlgItem(S::IDC_X)->IsWindowEnabled());
         }},
        {"subtitle X above 100", S::IDD,
         [](CPreferencesPage& p) {
             // The box goes first because the X field takes typing only while it is enabled.
             Click(p, S::IDC_OVERRIDE_PLACEMENT);
             // Out of range on purpose: 250 must be stored, and shown again, as 100.
             Type(p, S::IDC_X, QStringLiteral("250"));
         },
         "Subtitles", "SubsX", 100, [](CPreferencesPage& p) { EXPECT_EQ(Text(p, S::IDC_X), "100"); }},
        {"subtitle Y", S::IDD,
         [](CPreferencesPage& p) {
             Click(p, S::IDC_OVERRIDE_PLACEMENT);
             Type(p, S::IDC_Y, QStringLiteral("30"));
         },
         "Subtitles", "SubsY", 30, [](CPreferencesPage& p) { EXPECT_EQ(Text(p, S::IDC_Y), "30"); }},
        {"subtitle font box", S::IDD, [](CPreferencesPage& p) { Click(p, S::IDC_OVERRIDE_FONT); }, "Subtitles",
         "OverrideSubsFont", 1,
         [](CPreferencesPage& p) { EXPECT_TRUE(p.GetDlgItem(S::IDC_CHOOSE_FONT)->IsWindowEnabled()); }},
        {"subtitle font and colour", S::IDD,
         [](CPreferencesPage& p) {
             Click(p, S::IDC_OVERRIDE_FONT);
             // The hook answers in place of the real font dialog, which would wait for a user. It
             // is set just around the click and cleared afterwards, so that no later row gets this
             // answer.
             SetFontDialogHook(ChooseSerif);
             Click(p, S::IDC_CHOOSE_FONT);
             SetFontDialogHook(nullptr);
         },
         "Subtitles", "SubsColor", 0xFF0000,
         [](CPreferencesPage& p) {
             // The store check of this row covers only the colour, so the font's own fields are
             // compared here, after they have gone through the store and into a new page.
             FontRecord font;
             As<S>(p).GetFont(&font);
             EXPECT_EQ(font.family, "Serif");
             EXPECT_EQ(font.pixelSize, 22);
             EXPECT_EQ(font.weight, 700);
             EXPECT_TRUE(font.italic);
             EXPECT_FALSE(font.underline);
             EXPECT_EQ(As<S>(p).GetColor(), 0xFF0000u);
         }},
    };
    return rows;
}

class MediaPagesView : public StoredViewTest {
protected:
    void TearDown() override
    {
        // The page is connected to the view's options, so it goes before the base class tears down
        // its part.
        page.reset();
        StoredViewTest::TearDown();
    }
    // The page as the preferences window shows it: made, hooked to the view, filled.
    CPreferencesPage& ShowPage(UINT templateId)
    {
        // Destroys the page shown before, so a reference from an earlier call is dead from here
        // on.
        page.reset();
        if (templateId == CSmartTrimmingDlg::IDD)
            page = std::make_unique<CSmartTrimmingDlg>();
        else if (templateId == G::IDD)
            page = std::make_unique<G>();
        else
            page = std::make_unique<S>();
        page->CreateModeless();
        page->resize(562, 478);
        // The order matters: the page is connected before it is filled, and filled before it is
        // shown. ExchangeWithOwner(true) brings the settings to the page; with false it takes the
        // page's values back.
        view->Options().ConnectMediaPage(*page);
        page->ExchangeWithOwner(true);
        page->show();
        // Mouse and key events are sent only to a window that is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return *page;
    }
    // Opens the preference file through a store of its own, so a value counts only once it has
    // been written to disk, not while it merely sits in the view's memory.
    DWORD Stored(const char* section, const char* name)
    {
        XmlSettingsStore check;
        // No row expects this number, so a failed read cannot pass for a stored value.
        DWORD value = 0xDEAD;
        EXPECT_TRUE(check.Open(optionsDir.filePath("options.xml")));
        EXPECT_TRUE(check.GetDWORD(ViewSettingPath(section, name), &value)) << section << "\\" << name;
        return value;
    }
    std::unique_ptr<CPreferencesPage> page;
};

TEST_F(MediaPagesView, EachControlsValueIsStoredWhenThePageIsLeftAndShownByTheNextView)
{
    for (const PageRow& row : PageRows()) {
        SCOPED_TRACE(row.name);
        Build(false);
        CPreferencesPage& p = ShowPage(row.page);
        row.drive(p);
        // This is the step that leaving the page stands for: the values go from the controls to
        // the settings. Without it the fields that are not written at once would still have their
        // old value in the file.
        p.ExchangeWithOwner(false);
        p.hide();
        EXPECT_EQ(Stored(row.section, row.value), row.stored);
        // A new view reads the file again, so what its page shows has come from the store. The
        // following ShowPage destroys the page behind p, which must not be used any more.
        Build(false);
        row.shown(ShowPage(row.page));
        // Back to the defaults for the next row.
        optionsDir.remove();
        ASSERT_TRUE(QDir().mkpath(optionsDir.path()));
        QFile::remove(optionsDir.filePath("options.xml"));
        // Opened again on a path where no file is left, so the next row's first view finds no
        // stored values and starts from the defaults.
        ASSERT_TRUE(OpenStoreOnPreferenceFile(options, optionsDir.filePath("options.xml")));
    }
}

TEST_F(MediaPagesView, TheSubtitleFontIsStoredAsTheWideCharacterFontRecord)
{
    CPreferencesPage& p = ShowPage(S::IDD);
    Click(p, S::IDC_OVERRIDE_FONT);
    SetFontDialogHook(ChooseSerif);
    Click(p, S::IDC_CHOOSE_FONT);
    SetFontDialogHook(nullptr);
    // Read without leaving the page first: choosing a font must write it straight away.
    XmlSettingsStore check;
    ASSERT_TRUE(check.Open(optionsDir.filePath("options.xml")));
    // 92 bytes is the size of LOGFONTW: five 4-byte numbers, eight single bytes and 32 UTF-16
    // units for the face name, 20 + 8 + 64. The offsets below follow from that: the weight is the
    // fifth number, at 16, the italic and underline bytes are at 20 and 21, and the name starts at
    // 28.
    QByteArray record(92, '\0');
    DWORD size = 92;
    ASSERT_TRUE(check.GetBinary(ViewSettingPath("Subtitles", "SubsFont"), reinterpret_cast<BYTE*>(record.data()), &size));
    ASSERT_EQ(size, 92u);
    EXPECT_EQ(qFromLittleEndian<int32_t>(record.constData()), -22) << "a character height";
    EXPECT_EQ(qFromLittleEndian<int32_t>(record.constData() + 16), 700);
    EXPECT_EQ(record[20], 1) << "italic";
    EXPECT_EQ(record[21], 0) << "underline";
    // Without a length the text is read up to its terminating zero, so the unused rest of the name
    // field does not matter.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(record.constData() + 28)), "Serif");
    // The overlay is told at once, before the page is left.
    const SubtitleOverlayStyle style = view->Options().GetSubtitleOverlayStyle();
    EXPECT_TRUE(style.overrideFont);
    EXPECT_EQ(style.family, "Serif");
    EXPECT_EQ(style.color, 0xFF0000u);
}

TEST_F(MediaPagesView, AnAccuracyRadioClickedWithoutAFileSetsTheFrameAccuracyMarkAtOnce)
{
    QAction* item = FindMenuCommand(view->Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY);
    ASSERT_NE(item, nullptr);
    CPreferencesPage& p = ShowPage(CSmartTrimmingDlg::IDD);
    // Starting from 1 makes the click on the other radio button a real change; otherwise the
    // unchecked menu item below would prove nothing.
    EXPECT_EQ(As<CSmartTrimmingDlg>(p).GetTrimmingAccuracy(), 1) << "the default is frame-accurate";
    Click(p, CSmartTrimmingDlg::IDC_ACCURACY_GOP);
    // There is no ExchangeWithOwner(false) in this test, so the click alone has to update the
    // menu, the file and the options in memory.
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(Stored("SmartTrimming", "DefaultTrimmAccuracyMode"), 0u) << "stored without leaving the page";
    Click(p, CSmartTrimmingDlg::IDC_ACCURACY_FRAME);
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(view->Options().Get().DefaultTrimmAccuracyMode, 1);
}

TEST_F(MediaPagesView, TheSmartModePageListsTheEnginesCodecsTheFilesOnesAndTheReport)
{
    // The codec list is expected to come from the engine, so the engine is registered before the
    // page is made.
    RegisterEditEngineComponent();
    auto& smart = As<CSmartTrimmingDlg>(ShowPage(CSmartTrimmingDlg::IDD));
    const QStringList all = smart.GetAvailableItems();
    EXPECT_TRUE(all.contains(QStringLiteral("H.264 Decoder (h264)"))) << all.join(QLatin1Char(',')).toStdString();
    // Only the start of the name is compared, so the test does not depend on which H.264 encoder
    // the engine offers.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const QString& n) { return n.startsWith(QStringLiteral("H.264 Encoder")); }));

    // The decision for an open file hands over its codecs: they take the engine's entries.
    std::vector<tagCODECENTRY> file(1);
    file[0].nKind = 3;
    file[0].nGroup = 0;
    // An invented id under the same name as the engine's own decoder: the name alone could not
    // show which of the two entries the page returns, the id can.
    file[0].clsid = GUID{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    file[0].bstrName = BStrFromQString(QStringLiteral("H.264 Decoder (h264)"));
    view->FrameAccuracy().Page().FillFileCodecs(file);
    Click(smart, CSmartTrimmingDlg::IDC_SHOW_FILE_CODECS);
    // An exact comparison: the file's codecs replace the engine's list and are not added to it.
    EXPECT_EQ(smart.GetAvailableItems(), QStringList({"H.264 Decoder (h264)"}));
    const tagCODECENTRY* entry = smart.FindCodecEntry(QStringLiteral("H.264 Decoder (h264)"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->clsid, file[0].clsid);

    // The preferred decoders are what the decision asks for.
    QTest::mouseClick(smart.GetDlgItem(CSmartTrimmingDlg::IDC_AVAILABLE_LIST), Qt::LeftButton, {}, QPoint(20, 5));
    QApplication::processEvents();
    // Acts on the entry selected by the click near the top of the list, which is the only one left
    // there.
    Click(smart, CSmartTrimmingDlg::IDC_FORCE);
    EXPECT_EQ(view->FrameAccuracy().Page().GetPreferredCodecs(true), "H.264 Decoder (h264)");
    // The same query with false must stay empty: forcing a decoder must not count for the other
    // kind of codec.
    EXPECT_EQ(view->FrameAccuracy().Page().GetPreferredCodecs(false), "");

    view->FrameAccuracy().Page().SetReport(QStringLiteral("Decoder: h264 for h264 video|Encoder: libx264|x"));
    view->FrameAccuracy().Page().ShowReport();
    // Only the first bar turns into a line break; the one before the x stays in the text.
    EXPECT_EQ(smart.GetInfoText(), "Decoder: h264 for h264 video\r\nEncoder: libx264|x");
}

// An encoder missing while the preferences window was made left the smart-mode page without
// codecs; Tools > Preferences lists them once the encoder is there.
TEST_F(MediaPagesView, PreferencesFillsTheSmartModeCodecsAnEncoderMissingAtTheStartLeftOut)
{
    // Has to come before Build, so that the preferences window is made while the encoder is
    // absent.
    UnregisterComponentFactory(CLSID_QVLFormatEncoder);
    // The destructor puts the factory back even when an ASSERT leaves the test early.
    struct Reregister {
        ~Reregister() { RegisterEditEngineComponent(); }
    } later;  // the next tests find the encoder whatever this one finds
    Build(false);
    CPreferencesDialog* window = view->Options().GetPreferences();
    ASSERT_TRUE(window);
    auto* smart = window->GetPageAs<CSmartTrimmingDlg>();
    ASSERT_TRUE(smart);
    // Checks the starting point: had the list been filled already, the final check would pass
    // without the command doing anything.
    ASSERT_TRUE(smart->IsCodecListEmpty(0));
    RegisterEditEngineComponent();
    // Goes through the menu command and not a direct call, since opening Preferences is what must
    // fill the list. SendMessage returns only after the command has been handled, so the result
    // can be checked on the next line.
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_PREFERENCES, 0), 0);
    EXPECT_FALSE(smart->IsCodecListEmpty(0)) << "the page still lists no codec";
    window->hide();
}

} // namespace
