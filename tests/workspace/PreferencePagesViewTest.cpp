// The control, view and playback pages with the view behind them: a box changed in the shown
// page reaches the view when the page is left, is in the registry file, and shows again in the
// page of the next start; and what the view does about the changes.
#include <QFile>
#include <QtEndian>

#include "ViewFixture.h"
#include "app/AppGlobals.h"
#include "app/FrameCommands.h"
#include "controls/DialogBases.h"
#include "controls/SkinEditFrames.h"
#include "platform/registry/RegistryStore.h"
#include "platform/shell/ColorDialog.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "prefs/ViewPreferencesDlg.h"
#include "workspace/ViewSettings.h"

namespace {

// Holds one page at a time next to the view that the base fixture builds. ShowPage and LeavePage
// play the window's part, Stored looks into the registry file, and Restart replaces the view with
// one that starts from that file.
class PreferencePagesViewTest : public RegistryViewTest {
protected:
    // The page is connected to the view's options, so it goes before the base fixture tears
    // anything down.
    void TearDown() override
    {
        page.reset();
        RegistryViewTest::TearDown();
    }

    // The window's side of a page: made, connected by the view, shown and filled.
    CSwitchesPage* ShowPage(UINT templateId)
    {
        // Assignment alone would construct the new page while the old one still lived; the reset
        // keeps two pages from existing together.
        page.reset();
        // An id that is neither the control nor the view page's falls through to the playback
        // page, which is how 464 in kBoxRows gets there.
        if (templateId == CControlPreferencesDlg::IDD)
            page = std::make_unique<CControlPreferencesDlg>();
        else if (templateId == CViewPreferencesDlg::IDD)
            page = std::make_unique<CViewPreferencesDlg>();
        else
            page = std::make_unique<CPlaybackSettingsDialog>();
        // The connection has to stand before ExchangeWithOwner(true) below, which asks the view to
        // fill the boxes.
        view->Options().ConnectControlViewPlaybackPage(*page);
        page->resize(535, 260);
        page->show();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        page->ExchangeWithOwner(true);
        // The fixture keeps ownership: the pointer dies with the next ShowPage, Restart or
        // TearDown.
        return page.get();
    }
    void LeavePage()
    {
        // The false direction hands the page's values to the view. The page is hidden but not
        // destroyed, so a test may go on holding its pointer.
        page->ExchangeWithOwner(false);
        page->hide();
    }
    // The values as the next start finds them: the registry file read anew.
    void ReloadRegistry()
    {
        // Flush comes before Reset: it puts pending values into the file, and Reset then drops
        // what is in memory, so the next read has to come from the file.
        registry::Flush();
        ASSERT_TRUE(QFile::exists(registry::UserFilePath()));
        registry::Reset();
    }
    DWORD Stored(const char* section, const char* name)
    {
        ReloadRegistry();
        // A start value that is neither 0 nor 1 nor a renderer number, so a read that finds
        // nothing cannot pass for a stored choice.
        DWORD value = 0xBAD;
        EXPECT_TRUE(g_SettingsStore.GetDWORD(ViewSettingPath(section, name), &value)) << name;
        return value;
    }
    void Restart()
    {
        // Page, then view, then registry: whatever the two may still store while they go is ahead
        // of the flush, and the new view starts from the reread file.
        page.reset();
        view.reset();
        ReloadRegistry();
        Build(false);
    }
    static void Click(QWidget* w)
    {
        // Five pixels from the left edge at half height, where a check or radio button has its
        // mark, however wide the control is.
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, w->height() / 2));
        // The second round delivers what handlers of the first round posted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<CSwitchesPage> page;
};

// One option with a box: where the box is and where its value is stored. An id is unique only
// within its page: 1298 is IndexMPEG on page 424 and RestoreFramesWithErrorAVC on page 464.
struct BoxRow {
    UINT page;
    int id;
    const char* section;
    const char* name;
    // The state the page shows while the registry still holds the default; the test then stores
    // the opposite.
    bool byDefault;
    bool shown;  // clicked by the user; hidden boxes are set as other windows set them
};

const std::vector<BoxRow> kBoxRows = {
    {424, 1367, "Controls", "ConfirmDeleteFileFromTimeline", true, false},
    {424, 1360, "Controls", "SyncMedialibraryAndTimeline", true, false},
    {424, 1190, "Controls", "CloseAppAfterTrim", false, false},
    {424, 1212, "Controls", "AskTrimmDestFileName", true, false},
    {424, 1219, "Controls", "NavigateToInterlacedFields", true, false},
    // Read at the start but, as first specified, never written: a change was lost at restart.
    {424, 1332, "Controls", "DisableVideoFrameAlignment", false, false},
    {424, 1214, "Controls", "PaddingOnMpegTS", false, false},
    {424, 1233, "Controls", "IndexMPA", true, false},
    {424, 1298, "Controls", "IndexMPEG", true, false},
    {424, 1237, "Controls", "ApplyProjectSettingsOnOpenedFiles", false, false},
    {424, 1238, "Controls", "ShowWarnOnApplyProjectSettingsOnOpenedFiles", true, false},
    {424, 1239, "Controls", "DontSaveRecentFileList", false, false},
    {424, 1244, "Controls", "DontAddMarkerOnMarker", false, false},
    {424, 1304, "Controls", "ShowMessageAfterSavingScreenshot", true, true},
    {424, 1306, "Controls", "AutoBackupProjects1", true, true},
    {424, 1348, "Controls", "KeepMPEGTSInfo", false, false},
    {424, 1349, "Controls", "KeepMPEGClosedCaptions", false, false},
    {424, 1350, "Controls", "SingleThreadModeMPEG2Encoder", false, false},
    {423, 1208, "View", "ShowInputOutputPanel1", false, false},
    {423, 1209, "View", "ShowSplash", true, false},
    {423, 1210, "View", "ShowInfoItemSystemMenu", true, false},
    {423, 1211, "View", "ShowLogoOnVideoWindowBackGround", true, false},
    {423, 1251, "View", "ExtraCamShow", true, false},
    {423, 1378, "View", "ShowTutorial1", false, false},
    {423, 1393, "View", "ShowMediaLibrary", true, true},
    {423, 1369, "View", "DisplayExtendedPlaylist1", true, false},
    {423, 1371, "View", "CollapseCutOutIntervals", true, true},
    {423, 1223, "View", "MapEnabled", true, false},
    {423, 1224, "View", "SensorsEnabled", true, false},
    {464, 1298, "PlayBack", "RestoreFramesWithErrorAVC", false, false},
};

} // namespace

// Takes each row through a change, a restart and back. ShowSplash, for example, is on by default:
// the box is cleared, 0 must be in the file, and the page of the next start must show it cleared.
// The rows share one registry, so a row that did not restore its default would leak into later
// ones.
TEST_F(PreferencePagesViewTest, EveryBoxGoesToTheRegistryAndComesBackAfterARestart)
{
    for (const BoxRow& row : kBoxRows) {
        SCOPED_TRACE(row.name);
        CSwitchesPage* p = ShowPage(row.page);
        // Fatal, since the click below would go through a null pointer.
        ASSERT_NE(p->GetBox(row.id), nullptr);
        EXPECT_EQ(p->IsBoxChecked(row.id), row.byDefault);
        // A hidden box cannot be clicked, so it is set directly; from LeavePage on both kinds take
        // the same way.
        if (row.shown)
            Click(p->GetBox(row.id));
        else
            p->SetBoxCheck(row.id, !row.byDefault);
        LeavePage();
        // The stored value is the opposite of the default: a box that starts checked must be
        // stored as 0.
        EXPECT_EQ(Stored(row.section, row.name), row.byDefault ? 0u : 1u);
        Restart();
        EXPECT_EQ(ShowPage(row.page)->IsBoxChecked(row.id), !row.byDefault);
        // Back to the default for the rows after this one.
        page->SetBoxCheck(row.id, row.byDefault);
        LeavePage();
    }
}

// Changes the first and third of three colours and leaves the middle one alone, so a mix-up of
// positions or a lost neighbour shows in the stored block.
TEST_F(PreferencePagesViewTest, ChosenTextColoursAreStoredAndUsedByTheMessageBoxes)
{
    auto* p = static_cast<CViewPreferencesDlg*>(ShowPage(CViewPreferencesDlg::IDD));
    // The hook answers in place of the colour dialog. It is replaced between the two clicks, so
    // each swatch gets its own colour.
    SetColorDialogHook([](const QColor&) { return std::optional<QColor>(QColor(12, 34, 56)); });
    Click(p->GetSwatch(0));
    SetColorDialogHook([](const QColor&) { return std::optional<QColor>(QColor(90, 80, 70)); });
    Click(p->GetSwatch(2));
    LeavePage();
    // Leaving the page is enough for the message boxes to take the colour; no restart has happened
    // yet.
    EXPECT_EQ(GetDialogViewInfo().textColor, RGB(12, 34, 56));

    ReloadRegistry();
    // Three 32-bit colours of 4 bytes each, at offsets 0, 4 and 8. RGB(12, 34, 56) lies there as
    // the bytes 12, 34, 56, 0, which is why they are read as little-endian numbers.
    QByteArray colours(12, '\0');
    DWORD size = 12;
    ASSERT_TRUE(g_SettingsStore.GetBinary(ViewSettingPath("View", "clrSettings"),
                                          reinterpret_cast<BYTE*>(colours.data()), &size));
    EXPECT_EQ(qFromLittleEndian<uint32_t>(colours.constData()), RGB(12, 34, 56));
    // The swatch nobody clicked is stored along with the others, with the colour it had.
    EXPECT_EQ(qFromLittleEndian<uint32_t>(colours.constData() + 4), RGB(251, 164, 50));
    EXPECT_EQ(qFromLittleEndian<uint32_t>(colours.constData() + 8), RGB(90, 80, 70));

    Restart();
    p = static_cast<CViewPreferencesDlg*>(ShowPage(CViewPreferencesDlg::IDD));
    COLORREF a = 0, b = 0, c = 0;
    p->GetTextColors(a, b, c);
    EXPECT_EQ(a, RGB(12, 34, 56));
    EXPECT_EQ(c, RGB(90, 80, 70));
    EXPECT_EQ(GetDialogViewInfo().textColor, RGB(12, 34, 56));
}

TEST_F(PreferencePagesViewTest, PlaybackChoicesSurviveARestartButPlayingCutOutIntervalsDoesNot)
{
    // Renderer n has box 1253 + n, so the clicks go to 1254, 1255, 1256 and then 1253. With 0 last
    // it is a change from 3, not a value that might have been there already.
    for (int renderer : {1, 2, 3, 0}) {
        auto* p = static_cast<CPlaybackSettingsDialog*>(ShowPage(CPlaybackSettingsDialog::IDD));
        Click(p->GetBox(1253 + renderer));
        LeavePage();
        EXPECT_EQ(Stored("PlayBack", "VideoRenderer"), DWORD(renderer));
        Restart();
        EXPECT_EQ(static_cast<CPlaybackSettingsDialog*>(ShowPage(464))->GetVideoRenderer(), renderer);
    }
    // The page opened in the last round of the loop is still up and is used further.
    auto* p = static_cast<CPlaybackSettingsDialog*>(page.get());
    EXPECT_EQ(p->GetAviDemuxer(), 1);
    Click(p->GetBox(1336));
    p->SetPlayIntervalsMarkedAsCutOutCheck(1);
    LeavePage();
    EXPECT_EQ(view->Options().Get().PlayIntervalsMarkedAsCutOut, 1);
    EXPECT_EQ(Stored("PlayBack", "AviDemuxer"), 0u);
    // The value does reach the file as 1, yet the page after the restart shows the box cleared: it
    // is the start that drops the choice, not the saving.
    EXPECT_EQ(Stored("PlayBack", "PlayIntervalsMarkedAsCutOut"), 1u);
    Restart();
    p = static_cast<CPlaybackSettingsDialog*>(ShowPage(464));
    EXPECT_EQ(p->GetAviDemuxer(), 0);
    EXPECT_FALSE(p->IsPlayIntervalsMarkedAsCutOutChecked());
}

TEST_F(PreferencePagesViewTest, ResetOnAPageReachesHiddenOptionsWhenThePageIsLeft)
{
    auto* control = static_cast<CControlPreferencesDlg*>(ShowPage(CControlPreferencesDlg::IDD));
    control->SetCloseAppAfterTrimCheck(1);
    control->SetIndexMPAFilesCheck(0);
    LeavePage();
    // Without this the Reset below could pass by finding the defaults already in place.
    ASSERT_EQ(view->Options().Get().CloseAppAfterTrim, 1);
    control = static_cast<CControlPreferencesDlg*>(ShowPage(CControlPreferencesDlg::IDD));
    Click(&control->GetResetButton());
    LeavePage();
    // Back to the defaults listed in kBoxRows: off for CloseAppAfterTrim, on for IndexMPA.
    EXPECT_EQ(Stored("Controls", "CloseAppAfterTrim"), 0u);
    EXPECT_EQ(Stored("Controls", "IndexMPA"), 1u);

    // The view page's Reset leaves the library where the user put it.
    auto* v = static_cast<CViewPreferencesDlg*>(ShowPage(CViewPreferencesDlg::IDD));
    // The library is shown by default, so this click hides it. After Reset it must still be hidden
    // and stored as 0, while the tutorial option set next to it goes back from 1 to 0.
    Click(v->GetBox(1393));
    v->SetShowTutorialWizardCheck(1);
    Click(&v->GetResetButton());
    LeavePage();
    EXPECT_FALSE(view->Layout().IsLibraryShown());
    EXPECT_EQ(Stored("View", "ShowMediaLibrary"), 0u);
    EXPECT_EQ(Stored("View", "ShowTutorial1"), 0u);
}

// Three options are set to 1 behind the pages' backs; leaving the control and view pages without
// touching a box must bring them to 0.
TEST_F(PreferencePagesViewTest, ApplyingThePagesClearsTheOptionsWithoutABox)
{
    view->Options().UpdateSettings([](ViewSettings& o) {
        o.HintRTPOption1 = 1;
        o.ShowKFrameDlg = 1;
        o.CompareFilesMode = 1;
    });
    // A reference to the live settings, so the expectations below read the values as they are
    // after the pages were left.
    const ViewSettings& o = view->Options().Get();
    ShowPage(CControlPreferencesDlg::IDD);
    LeavePage();
    ShowPage(CViewPreferencesDlg::IDD);
    LeavePage();
    EXPECT_EQ(o.HintRTPOption1, 0);
    EXPECT_EQ(o.ShowKFrameDlg, 0);
    EXPECT_EQ(o.CompareFilesMode, 0);
    EXPECT_EQ(Stored("Controls", "HintRTPOption1"), 0u);
}

// Each change on the page is looked up where the user would see it: two check marks in the View
// menu, the library's visibility and the library's simple view button.
TEST_F(PreferencePagesViewTest, ViewPageChangesShowInTheWorkspace)
{
    auto* v = static_cast<CViewPreferencesDlg*>(ShowPage(CViewPreferencesDlg::IDD));
    v->SetShowInfoPanelCheck(1);
    v->SetShowGPSDataPanelCheck(0);
    v->SetDisplayExtendedPlaylistCheck(0);
    Click(v->GetBox(1393));
    LeavePage();
    QMenu* viewMenu = view->Menus().GetSubMenu(2);
    EXPECT_TRUE(FindMenuCommand(viewMenu, ID_TOGGLE_INFO_PANEL)->isChecked());
    EXPECT_FALSE(FindMenuCommand(viewMenu, ID_TOGGLE_MAP_PANEL)->isChecked());
    EXPECT_FALSE(view->Layout().IsLibraryShown());
    auto* simple = qobject_cast<CSkinCheckButton*>(view->ControlSet().Get(IDC_LIBRARY_SIMPLE_VIEW));
    ASSERT_NE(simple, nullptr);
    // The button has the opposite sense of the option: extended playlist off means simple view on.
    EXPECT_EQ(simple->GetCheck(), int(BST_CHECKED));
}

// Leaving the page gave every box back, so a panel switched from the View menu while the page was
// up came back as the page had been filled.
TEST_F(PreferencePagesViewTest, APanelSwitchedFromTheViewMenuWhileThePageIsUpStaysAsTheMenuLeftIt)
{
    // Start values that each later step flips: the map goes from 1 to 0 and the info panel from 0
    // to 1 by menu command, the splash from 1 to 0 on the page.
    view->Options().UpdateSettings([](ViewSettings& o) {
        o.MapEnabled = 1;
        o.ShowInputOutputPanel1 = 0;
        o.ShowSplash = 1;
    });
    const ViewSettings& o = view->Options().Get();
    auto* v = ShowPage(CViewPreferencesDlg::IDD);
    Click(v->GetBox(1209));  // the splash box, the user's own edit on the page
    // The commands change the options while the page's boxes still show the map on and the info
    // panel off, as they were filled.
    for (UINT id : {ID_TOGGLE_MAP_PANEL, ID_TOGGLE_INFO_PANEL})
        view->SendMessage(WM_VIEW_APPFRAME_COMMAND, MAKEWPARAM(id, 0), 0);
    LeavePage();
    EXPECT_EQ(o.MapEnabled, 0);
    EXPECT_EQ(o.ShowInputOutputPanel1, 1);
    EXPECT_EQ(o.ShowSplash, 0);
    QMenu* viewMenu = view->Menus().GetSubMenu(kViewMenu);
    EXPECT_FALSE(FindMenuCommand(viewMenu, ID_TOGGLE_MAP_PANEL)->isChecked());
    EXPECT_TRUE(FindMenuCommand(viewMenu, ID_TOGGLE_INFO_PANEL)->isChecked());
    EXPECT_EQ(Stored("View", "MapEnabled"), 0u);
    EXPECT_EQ(Stored("View", "ShowSplash"), 0u);
}

TEST_F(PreferencePagesViewTest, TheAviChoiceEditsTheProfileAndRebuildsThePreviewOnce)
{
    // The stored default (the program's own splitter) is appended to a profile without one.
    EXPECT_TRUE(view->Options().GetFilterProfile().endsWith(QStringLiteral("__dmx<type:AVI>_QV")));
    // Both signals are recorded in order, so the test can tell how often each came as well as what
    // it carried.
    std::vector<QString> profiles;
    std::vector<bool> rebuilds;
    QObject listener;  // the connections end with the vectors they fill
    QObject::connect(&view->Options(), &CViewOptions::filterProfileChanged, &listener,
                     [&](const QString& p) { profiles.push_back(p); });
    QObject::connect(&view->Options(), &CViewOptions::previewRebuildRequested, &listener,
                     [&](bool reload) { rebuilds.push_back(reload); });
    // Only the name is set, no file is opened: the test watches the requests for a rebuild, not a
    // rebuilt preview.
    view->OpenedFile().SetInputFileName(QStringLiteral("/media/clip.avi"));

    auto* p = static_cast<CPlaybackSettingsDialog*>(ShowPage(CPlaybackSettingsDialog::IDD));
    // Splitter and renderer change in one visit, and a single request must cover both, with the
    // reload that the splitter needs.
    Click(p->GetBox(1336));
    Click(p->GetBox(1255));
    LeavePage();
    ASSERT_EQ(profiles.size(), 1u);
    // The text searched for fits the _QV and the _MS entry alike, so a count of 1 shows that the
    // new entry replaced the old one instead of joining it.
    EXPECT_EQ(profiles[0].count(QStringLiteral("dmx<type:AVI>")), 1);
    EXPECT_TRUE(profiles[0].contains(QStringLiteral("dmx<type:AVI>_MS")));
    EXPECT_EQ(view->Options().GetFilterProfile(), profiles[0]);
    EXPECT_EQ(g_EngineProfile.Get(), profiles[0]) << "the analyses and the engine build by the choice too";
    EXPECT_EQ(rebuilds, std::vector<bool>{true});

    // The renderer alone rebuilds the video branch without reloading the source.
    p = static_cast<CPlaybackSettingsDialog*>(ShowPage(CPlaybackSettingsDialog::IDD));
    // Renderer 0 after the 2 chosen above: one more request, this time false, and no new profile.
    Click(p->GetBox(1253));
    LeavePage();
    EXPECT_EQ(rebuilds, (std::vector<bool>{true, false}));
    EXPECT_EQ(profiles.size(), 1u);
    // Nothing changed: nothing rebuilt.
    ShowPage(CPlaybackSettingsDialog::IDD);
    LeavePage();
    EXPECT_EQ(rebuilds.size(), 2u);
}

// Follows the time mode through both directions: alignment off takes SavedTimeMode from 1 to 0 by
// ID_TIME_MODE, alignment on again takes it back to 1 by ID_TIME_AND_FRAMES.
TEST_F(PreferencePagesViewTest, FrameAlignmentOffSwitchesToTimeAndBackOnReturn)
{
    OpenFile();
    RecordRoadCommands();
    view->Options().UpdateSettings([&](ViewSettings& o) { o.SavedTimeMode = 1; });
    // The switch runs the View menu's command, whose owner (the transport) marks the item.
    const auto ran = [this](UINT id) {
        // Looks at the latest command alone; the empty check comes first because back() on an
        // empty container is undefined.
        return !recorder.commands.empty() && recorder.commands.back() == std::make_pair(CommandOwner::Playback, id);
    };
    auto* c = static_cast<CControlPreferencesDlg*>(ShowPage(CControlPreferencesDlg::IDD));
    c->SetDisableFrameAlignmentCheck(1);
    LeavePage();
    EXPECT_TRUE(ran(ID_TIME_MODE));
    EXPECT_EQ(view->Options().Get().SavedTimeMode, 0);
    c = static_cast<CControlPreferencesDlg*>(ShowPage(CControlPreferencesDlg::IDD));
    c->SetDisableFrameAlignmentCheck(0);
    LeavePage();
    EXPECT_TRUE(ran(ID_TIME_AND_FRAMES));
    EXPECT_EQ(view->Options().Get().SavedTimeMode, 1);
}
