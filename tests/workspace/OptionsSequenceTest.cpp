// Long seeded sequences of what a user does with the options: boxes, radios, colours, numbers and
// Reset on the preferences window's pages, the page list and Close, the View and Control menus'
// option items, a store, a reload, an export and a later import, a restart. A plain record of
// what the user chose is checked after every step: the options hold it, the store holds it, the
// menus and the filter profile show it, the page in front shows it, and a reload or a restart
// gives it back.
// VANTOREL_SEQUENCE_SEED and VANTOREL_SEQUENCE_STEPS run one seed at length.
#include <QFile>

#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "ViewFixture.h"
#include "app/FrameCommands.h"
#include "controls/DialogBases.h"
#include "controls/SkinTabs.h"
#include "platform/registry/RegistryStore.h"
#include "platform/shell/ColorDialog.h"
#include "platform/win/Gdi.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/GifExportSettingsDlg.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "prefs/ViewPreferencesDlg.h"
#include "workspace/ViewSettings.h"

namespace {

using G = CGifExportSettingsDlg;
using Option = int32_t ViewSettings::*;

constexpr UINT kControlPage = CControlPreferencesDlg::IDD;
constexpr UINT kViewPage = CViewPreferencesDlg::IDD;
constexpr UINT kPlaybackPage = CPlaybackSettingsDialog::IDD;
constexpr UINT kGifPage = G::IDD;
constexpr int kRendererRadios[] = {1253, 1254, 1255, 1256};  // VideoRenderer 0 to 3
constexpr int kSystemAvi = 1336, kOwnAvi = 1337;               // AviDemuxer 0, 1

// A box of a switches page and the option it stands for; hidden boxes change only by Reset.
struct Box {
    UINT page;
    int id;
    const char* name;
    Option option;
};

const std::vector<Box> kBoxes = {
    {kControlPage, 1367, "ConfirmDeleteFileFromTimeline", &ViewSettings::ConfirmDeleteFileFromTimeline},
    {kControlPage, 1360, "SyncMedialibraryAndTimeline", &ViewSettings::SyncMedialibraryAndTimeline},
    {kControlPage, 1190, "CloseAppAfterTrim", &ViewSettings::CloseAppAfterTrim},
    {kControlPage, 1212, "AskTrimmDestFileName", &ViewSettings::AskTrimmDestFileName},
    {kControlPage, 1219, "NavigateToInterlacedFields", &ViewSettings::NavigateToInterlacedFields},
    {kControlPage, 1332, "DisableVideoFrameAlignment", &ViewSettings::DisableVideoFrameAlignment},
    {kControlPage, 1214, "PaddingOnMpegTS", &ViewSettings::PaddingOnMpegTS},
    {kControlPage, 1233, "IndexMPA", &ViewSettings::IndexMPA},
    {kControlPage, 1298, "IndexMPEG", &ViewSettings::IndexMPEG},
    {kControlPage, 1237, "ApplyProjectSettingsOnOpenedFiles", &ViewSettings::ApplyProjectSettingsOnOpenedFiles},
    {kControlPage, 1238, "ShowWarnOnApplyProjectSettingsOnOpenedFiles",
     &ViewSettings::ShowWarnOnApplyProjectSettingsOnOpenedFiles},
    {kControlPage, 1239, "DontSaveRecentFileList", &ViewSettings::DontSaveRecentFileList},
    {kControlPage, 1244, "DontAddMarkerOnMarker", &ViewSettings::DontAddMarkerOnMarker},
    {kControlPage, 1304, "ShowMessageAfterSavingScreenshot", &ViewSettings::ShowMessageAfterSavingScreenshot},
    {kControlPage, 1306, "AutoBackupProjects1", &ViewSettings::AutoBackupProjects1},
    {kControlPage, 1348, "KeepMPEGTSInfo", &ViewSettings::KeepMPEGTSInfo},
    {kControlPage, 1349, "KeepMPEGClosedCaptions", &ViewSettings::KeepMPEGClosedCaptions},
    {kControlPage, 1350, "SingleThreadModeMPEG2Encoder", &ViewSettings::SingleThreadModeMPEG2Encoder},
    {kViewPage, 1208, "ShowInputOutputPanel1", &ViewSettings::ShowInputOutputPanel1},
    {kViewPage, 1209, "ShowSplash", &ViewSettings::ShowSplash},
    {kViewPage, 1210, "ShowInfoItemSystemMenu", &ViewSettings::ShowInfoItemSystemMenu},
    {kViewPage, 1211, "ShowLogoOnVideoWindowBackGround", &ViewSettings::ShowLogoOnVideoWindowBackGround},
    {kViewPage, 1251, "ExtraCamShow", &ViewSettings::ExtraCamShow},
    {kViewPage, 1378, "ShowTutorial1", &ViewSettings::ShowTutorial1},
    {kViewPage, 1393, "ShowMediaLibrary", &ViewSettings::ShowMediaLibrary},
    {kViewPage, 1369, "DisplayExtendedPlaylist1", &ViewSettings::DisplayExtendedPlaylist1},
    {kViewPage, 1371, "CollapseCutOutIntervals", &ViewSettings::CollapseCutOutIntervals},
    {kViewPage, 1223, "MapEnabled", &ViewSettings::MapEnabled},
    {kViewPage, 1224, "SensorsEnabled", &ViewSettings::SensorsEnabled},
    {kPlaybackPage, 1298, "RestoreFramesWithErrorAVC", &ViewSettings::RestoreFramesWithErrorAVC},
};

// Every option the sequences change, with the page that gives it back when it is left (0: none,
// the menus change it).
struct Field {
    UINT page;
    const char* name;
    Option option;
};

const std::vector<Field>& Fields()
{
    static const std::vector<Field> fields = [] {
        std::vector<Field> all;
        for (const Box& b : kBoxes)
            all.push_back({b.page, b.name, b.option});
        const std::vector<Field> more = {
            {kPlaybackPage, "VideoRenderer", &ViewSettings::VideoRenderer},
            {kPlaybackPage, "AviDemuxer", &ViewSettings::AviDemuxer},
            {kGifPage, "GifExportMode", &ViewSettings::GifExportMode},
            {kGifPage, "GifMaxFrames", &ViewSettings::GifMaxFrames},
            {kGifPage, "GifDelay", &ViewSettings::GifDelay},
            {kGifPage, "GifFps", &ViewSettings::GifFps},
            {0, "ShowTimeSwitchWarnings1", &ViewSettings::ShowTimeSwitchWarnings1},
            {0, "UseKeyFramesOnSlider", &ViewSettings::UseKeyFramesOnSlider},
            {0, "UseKeyFramesOnMarkers", &ViewSettings::UseKeyFramesOnMarkers},
            {0, "IgnoreTrimErrors", &ViewSettings::IgnoreTrimErrors},
        };
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }();
    return fields;
}

// The differences between two sets of options, by name; empty when they agree.
std::string Differences(const ViewSettings& want, const ViewSettings& got)
{
    std::ostringstream out;
    for (const Field& f : Fields())
        if (want.*f.option != got.*f.option)
            out << f.name << " " << want.*f.option << " != " << got.*f.option << "; ";
    for (int i = 0; i < 3; ++i)
        if (want.Colour(i) != got.Colour(i))
            out << "colour " << i << " " << want.Colour(i) << " != " << got.Colour(i) << "; ";
    return out.str();
}

// The menu items that change options, with the option each shows.
struct MenuItem {
    int position;
    UINT id;
    Option option;
};

const std::vector<MenuItem> kMenuItems = {
    {kViewMenu, ID_TOGGLE_INFO_PANEL, &ViewSettings::ShowInputOutputPanel1},
    {kViewMenu, ID_TOGGLE_MAP_PANEL, &ViewSettings::MapEnabled},
    {kViewMenu, ID_TOGGLE_SENSORS_PANEL, &ViewSettings::SensorsEnabled},
    {kToolsMenu, ID_SHOW_FORMAT_SWITCH_WARNINGS, &ViewSettings::ShowTimeSwitchWarnings1},
    {kControlMenu, ID_SLIDER_KFRAME_POSITIONING, &ViewSettings::UseKeyFramesOnSlider},
    {kControlMenu, ID_MARKERS_KFRAME_POSITIONING, &ViewSettings::UseKeyFramesOnMarkers},
};

class OptionsSequence : public RegistryViewTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        RegistryViewTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        SetModalDialogHook([this](CDialog*) { return answer; });
        SetFileDialogHook([this](const FileDialogRequest&, QStringList& out) {
            out = QStringList {fileAnswer};
            return SHELL_IDOK;
        });
        SetColorDialogHook([this](const QColor&) { return std::optional<QColor>(colourAnswer); });
        AfterStart();
    }
    // A started view: a file open, so that the menus' option items are there to click.
    void AfterStart()
    {
        OpenFile();
        model = Options();
        ignoreChecked = model.IgnoreTrimErrors == 1;
    }
    CPreferencesDialog& Prefs() { return *view->Options().GetPreferences(); }
    const ViewSettings& Options() { return view->Options().Get(); }
    QAction* Item(int position, UINT id) { return FindMenuCommand(view->Menus().GetSubMenu(position), id); }
    static void Click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, w->height() / 2));
        QCoreApplication::processEvents();
    }
    void Note(const std::string& step) { trail << step << "; "; }

    // ---- The record: the options as the user left them, and what each page shows ----
    ViewSettings model;
    bool ignoreChecked = false;            // the Control menu's mark, which may differ from its option
    std::map<UINT, ViewSettings> pages;    // each page's values while the window is up
    std::map<UINT, ViewSettings> filled;   // what each page was filled with
    std::optional<ViewSettings> exported;  // the options in the last exported file

    // The window fills every page as it shows; a page shown again is filled again.
    void FillPages()
    {
        for (UINT page : {kControlPage, kViewPage, kPlaybackPage, kGifPage})
            pages[page] = filled[page] = model;
    }
    // A page left gives back what the user changed on it; an option the menus changed meanwhile
    // keeps the menus' value.
    void Apply(UINT page)
    {
        auto it = pages.find(page);
        if (it == pages.end())
            return;
        ViewSettings& before = filled[page];
        for (const Field& f : Fields())
            if (f.page == page && it->second.*f.option != before.*f.option)
                model.*f.option = it->second.*f.option;
        if (page == kViewPage && it->second.clrSettings != before.clrSettings)
            model.clrSettings = it->second.clrSettings;
        before = it->second;
    }
    // What the options read back from a store start as: the menu's mark follows the option.
    void Reloaded() { ignoreChecked = model.IgnoreTrimErrors == 1; }

    // ---- The steps ----
    void OpenWindow();
    void ChoosePage(UINT page);
    void CloseWindow();
    void ActOnPage(const std::function<int(int)>& pick);
    void ActOnMenu(const std::function<int(int)>& pick);
    void Restart();
    void Check(int step);
    void CheckPage(UINT page);
    void Run(uint32_t seed, int steps);

    int answer = IDYES;
    QString fileAnswer;
    QString exportedPath;
    QColor colourAnswer;
    std::ostringstream trail;
};

void OptionsSequence::OpenWindow()
{
    const bool wasShown = Prefs().isVisible();
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_PREFERENCES, 0), 0);
    ASSERT_TRUE(Prefs().isVisible());
    if (!wasShown)
        FillPages();
}

// The page's entry clicked in the window's page list.
void OptionsSequence::ChoosePage(UINT templateId)
{
    auto* list = Prefs().findChild<CPreferenceTree*>();
    ASSERT_NE(list, nullptr);
    int index = 0;
    for (const PreferencesPageEntry& entry : Prefs().GetPageEntries()) {
        if (entry.pPage == Prefs().GetPage(templateId))
            break;
        index += entry.pPage ? 1 : 0;
    }
    CPreferencesPage* left = Prefs().GetCurrentPage();
    ASSERT_NE(list->GetButton(index), nullptr);
    QTest::mouseClick(list->GetButton(index), Qt::LeftButton);
    ASSERT_EQ(Prefs().GetCurrentPage(), Prefs().GetPage(templateId));
    if (left != Prefs().GetCurrentPage()) {
        for (const auto& [id, values] : pages)
            if (Prefs().GetPage(id) == left)
                Apply(id);
        pages[templateId] = filled[templateId] = model;
    }
}

// Close gives every page's values back and hides the window.
void OptionsSequence::CloseWindow()
{
    Click(Prefs().GetDlgItem(IDCANCEL));
    ASSERT_FALSE(Prefs().isVisible());
    for (UINT page : {kControlPage, kViewPage, kPlaybackPage, kGifPage})
        Apply(page);
    pages.clear();
}

void OptionsSequence::ActOnPage(const std::function<int(int)>& pick)
{
    CPreferencesPage* current = Prefs().GetCurrentPage();
    UINT page = 0;
    for (UINT id : {kControlPage, kViewPage, kPlaybackPage, kGifPage})
        if (Prefs().GetPage(id) == current)
            page = id;
    if (!page)
        return;
    ViewSettings& shown = pages[page];
    const ViewSettings defaults;
    if (page == kControlPage || page == kViewPage) {
        auto* switches = static_cast<CSwitchesPage*>(current);
        std::vector<const Box*> visible;
        for (const Box& b : kBoxes)
            if (b.page == page && switches->GetBox(b.id)->isVisible())
                visible.push_back(&b);
        const int what = pick(int(visible.size()) + (page == kViewPage ? 4 : 1));
        if (what < int(visible.size())) {
            const Box& b = *visible[size_t(what)];
            Note(std::string("box ") + b.name);
            Click(switches->GetBox(b.id));
            shown.*b.option = shown.*b.option ? 0 : 1;
        } else if (what == int(visible.size())) {
            Note("reset");
            Click(&switches->GetResetButton());
            // Reset puts the page's boxes back to the defaults; the library pane stays as it is.
            for (const Box& b : kBoxes)
                if (b.page == page && b.option != &ViewSettings::ShowMediaLibrary)
                    shown.*b.option = defaults.*b.option;
            if (page == kViewPage)
                shown.clrSettings = defaults.clrSettings;
        } else {
            const int swatch = what - int(visible.size()) - 1;
            colourAnswer = QColor(pick(256), pick(256), pick(256));
            Note("colour " + std::to_string(swatch));
            Click(static_cast<CViewPreferencesDlg*>(current)->GetSwatch(swatch));
            shown.SetColour(swatch, RefFromColor(colourAnswer));
        }
    } else if (page == kPlaybackPage) {
        auto* playback = static_cast<CPlaybackSettingsDialog*>(current);
        const int what = pick(6);
        if (what < 4) {
            if (!playback->GetBox(kRendererRadios[what])->isVisible())
                return;
            Note("renderer " + std::to_string(what));
            Click(playback->GetBox(kRendererRadios[what]));
            shown.VideoRenderer = what;
        } else {
            Note(what == 4 ? "system AVI" : "own AVI");
            Click(playback->GetBox(what == 4 ? kSystemAvi : kOwnAvi));
            shown.AviDemuxer = what == 4 ? 0 : 1;
        }
    } else {
        const int what = pick(7);
        if (what < 3) {
            const int radios[] = {G::IDC_EQUIDISTANT, G::IDC_OVERRIDE_FPS, G::IDC_KEEP_FPS};
            Note("GIF mode " + std::to_string(what));
            Click(current->GetDlgItem(radios[what]));
            shown.GifExportMode = what;
        } else if (what < 6) {
            const int edits[] = {G::IDC_FRAMES, G::IDC_DURATION, G::IDC_FPS};
            const Option options[] = {&ViewSettings::GifMaxFrames, &ViewSettings::GifDelay, &ViewSettings::GifFps};
            const int value = 1 + pick(999);
            Note("GIF number " + std::to_string(what - 3) + " " + std::to_string(value));
            CWnd* edit = current->GetDlgItem(edits[what - 3]);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QString::number(value));
            shown.*options[what - 3] = value;
        } else {
            Note("GIF reset");
            Click(current->GetDlgItem(G::IDC_RESET));
            shown.GifExportMode = defaults.GifExportMode;
            shown.GifMaxFrames = defaults.GifMaxFrames;
            shown.GifDelay = defaults.GifDelay;
            shown.GifFps = defaults.GifFps;
        }
    }
}

// An option item of the menus, as the frame passes a click on it; a grayed one is not clicked.
void OptionsSequence::ActOnMenu(const std::function<int(int)>& pick)
{
    const int what = pick(int(kMenuItems.size()) + 1);
    if (what < int(kMenuItems.size())) {
        const MenuItem& m = kMenuItems[size_t(what)];
        QAction* item = Item(m.position, m.id);
        if (!item || !item->isEnabled())
            return;
        Note("menu " + std::to_string(m.id));
        view->SendMessage(WM_VIEW_APPFRAME_COMMAND, MAKEWPARAM(m.id, 0), 0);
        model.*m.option = model.*m.option ? 0 : 1;
        return;
    }
    QAction* ignore = Item(kControlMenu, ID_IGNORE_TRIMMING_ERRORS);
    if (!ignore || !ignore->isEnabled())
        return;
    // Switched on, it asks whether the next starts keep it.
    answer = pick(2) ? IDYES : IDNO;
    Note(std::string("ignore errors") + (ignoreChecked ? " off" : answer == IDYES ? " on, kept" : " on, this run"));
    view->SendMessage(WM_VIEW_APPFRAME_COMMAND, MAKEWPARAM(ID_IGNORE_TRIMMING_ERRORS, 0), 0);
    ignoreChecked = !ignoreChecked;
    model.IgnoreTrimErrors = ignoreChecked && answer == IDYES ? 1 : 0;
}

// The program closed and started again: the registry file read anew.
void OptionsSequence::Restart()
{
    ASSERT_TRUE(view->Closing().PrepareToClose());
    view.reset();
    registry::Flush();
    registry::Reset();
    Build(false);
    OpenFile();
    Reloaded();
}

void OptionsSequence::CheckPage(UINT page)
{
    const ViewSettings& shown = pages[page];
    CPreferencesPage* current = Prefs().GetPage(page);
    std::ostringstream wrong;
    for (const Box& b : kBoxes)
        if (b.page == page && static_cast<CSwitchesPage*>(current)->IsBoxChecked(b.id) != (shown.*b.option != 0))
            wrong << b.name << " ";
    if (page == kViewPage) {
        COLORREF colours[3] = {};
        static_cast<CViewPreferencesDlg*>(current)->GetTextColors(colours[0], colours[1], colours[2]);
        for (int i = 0; i < 3; ++i)
            if (colours[i] != shown.Colour(i))
                wrong << "colour " << i << " ";
    } else if (page == kPlaybackPage) {
        auto* playback = static_cast<CPlaybackSettingsDialog*>(current);
        if (playback->GetVideoRenderer() != shown.VideoRenderer || playback->GetAviDemuxer() != shown.AviDemuxer)
            wrong << "renderer or AVI ";
    } else if (page == kGifPage) {
        auto* gif = static_cast<G*>(current);
        if (gif->GetExportMode() != shown.GifExportMode || gif->GetFramesCount() != shown.GifMaxFrames ||
            gif->GetFrameDuration() != shown.GifDelay || gif->GetFps() != shown.GifFps)
            wrong << "GIF values ";
    }
    EXPECT_EQ(wrong.str(), "") << "the page in front shows other values";
}

void OptionsSequence::Check(int step)
{
    SCOPED_TRACE("step " + std::to_string(step) + ": " + trail.str());
    ASSERT_EQ(Differences(model, Options()), "") << "the options are not what the user chose";
    // Every change is stored as it is made.
    ViewSettings stored;
    LoadViewSettings(*store, stored);
    ASSERT_EQ(Differences(model, stored), "") << "the store holds other options than the view";
    std::ostringstream marks;
    for (const MenuItem& m : kMenuItems)
        if (QAction* item = Item(m.position, m.id); !item || item->isChecked() != (model.*m.option != 0))
            marks << m.id << " ";
    if (Item(kControlMenu, ID_IGNORE_TRIMMING_ERRORS)->isChecked() != ignoreChecked)
        marks << ID_IGNORE_TRIMMING_ERRORS;
    ASSERT_EQ(marks.str(), "") << "the menus' marks are not the options";
    // The engine and the preview take the AVI choice with the filter profile.
    EXPECT_TRUE(view->Options().GetFilterProfile().endsWith(model.AviDemuxer ? "dmx<type:AVI>_QV" : "dmx<type:AVI>_MS"))
        << view->Options().GetFilterProfile().toStdString();
    // The message boxes take the first colour once the view page has given it back.
    EXPECT_EQ(GetDialogViewInfo().textColor, model.Colour(0));
    if (Prefs().isVisible())
        for (UINT page : {kControlPage, kViewPage, kPlaybackPage, kGifPage})
            if (Prefs().GetCurrentPage() == Prefs().GetPage(page))
                CheckPage(page);
}

void OptionsSequence::Run(uint32_t seed, int steps)
{
    std::mt19937 rng(seed);
    const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    trail << "seed " << seed << ": ";
    for (int step = 0; step < steps; ++step) {
        const int what = pick(100);
        const bool open = Prefs().isVisible();
        if (what < 8) {
            Note("open");
            OpenWindow();
        } else if (what < 20 && open) {
            const UINT page = std::vector<UINT> {kControlPage, kViewPage, kPlaybackPage, kGifPage}[size_t(pick(4))];
            Note("page " + std::to_string(page));
            ChoosePage(page);
        } else if (what < 55 && open) {
            ActOnPage(pick);
        } else if (what < 62 && open) {
            Note("close");
            CloseWindow();
        } else if (what < 66 && open) {
            fileAnswer = home.filePath(QStringLiteral("exported%1").arg(step));
            Note("export");
            Click(Prefs().GetDlgItem(CCommonPreferencesDialog::IDC_EXPORT_SETTINGS));
            exportedPath = fileAnswer + QStringLiteral(".xml");
            ASSERT_TRUE(QFile::exists(exportedPath));
            exported = model;
        } else if (what < 69 && open && exported) {
            // The exported options come in; the pages show them at once.
            Note("import");
            fileAnswer = exportedPath;
            Click(Prefs().GetDlgItem(CCommonPreferencesDialog::IDC_IMPORT_SETTINGS));
            model = *exported;
            Reloaded();
            FillPages();
        } else if (what < 85 && !open) {
            ActOnMenu(pick);
        } else if (what < 90 && !open) {
            Note("store");
            view->Options().StoreSettings();
        } else if (what < 95 && !open) {
            Note("reload");
            view->Options().LoadSettings(*store, true);
            Reloaded();
        } else if (what < 97) {
            Note("restart");
            if (open)
                CloseWindow();
            Restart();
        }
        Check(step);
        if (HasFatalFailure())
            return;
    }
}

// Seed 2 found a fault: an import left the View menu's panel marks as they were before it.
TEST_P(OptionsSequence, WhatTheUserChoseIsShownStoredAndReadBack)
{
    const uint32_t seed = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_SEED") ? qEnvironmentVariable("VANTOREL_SEQUENCE_SEED").toUInt() : GetParam();
    const int steps = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_STEPS") ? qEnvironmentVariable("VANTOREL_SEQUENCE_STEPS").toInt() : 300;
    Run(seed, steps);
}

INSTANTIATE_TEST_SUITE_P(Seeds, OptionsSequence, ::testing::Values(20261215u, 1u, 2u, 3u));

} // namespace
