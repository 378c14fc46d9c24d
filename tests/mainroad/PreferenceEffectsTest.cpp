// What the preference boxes change in the workspace, through the main window: the preview
// built again with the playback choices, the backup timer that runs only while a backup is
// still to be written, the logo on the empty video window, and the encoder preferred on the
// smart-mode page.
#include "Fixtures.h"
#include "MainWindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <tuple>
#include <QProcess>

#include "ChildProcess.h"
#include "PlayerTestSupport.h"
#include "batch/JointDialog.h"
#include "workspace/JoinManagerWindows.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "platform/com/Variant.h"
#include "platform/dshow/DShowGuids.h"
#include "player/MpegPlayer.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "prefs/SmartTrimmingDlg.h"
#include "prefs/ViewPreferencesDlg.h"
#include "workspace/PreviewSession.h"
#include "project/ProjectBackups.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceProjects.h"

namespace {

class PreferenceEffects : public MainWindowTest {
protected:
    void TearDown() override
    {
        // The next test starts from the defaults the program ships with.
        View().Options().UpdateSettings([](ViewSettings& o) {
            const ViewSettings defaults;
            o.DontAddMarkerOnMarker = defaults.DontAddMarkerOnMarker;
            o.CollapseCutOutIntervals = defaults.CollapseCutOutIntervals;
            o.ShowLogoOnVideoWindowBackGround = defaults.ShowLogoOnVideoWindowBackGround;
            o.AutoBackupProjects1 = defaults.AutoBackupProjects1;
            o.DisableVideoFrameAlignment = defaults.DisableVideoFrameAlignment;
        });
        MainWindowTest::TearDown();
    }

    static CPreferencesDialog& Prefs() { return *View().Options().GetPreferences(); }

    // Tools > Preferences on the page of the template; the page as it shows.
    template <class Page>
    static Page* OpenPage()
    {
        EXPECT_TRUE(ChooseFromMenu(5, ID_PREFERENCES));
        EXPECT_TRUE(QTest::qWaitFor([] { return Prefs().isVisible(); }, 5000));
        Prefs().SelectPageByTemplate(Page::IDD);
        auto* page = qobject_cast<Page*>(Prefs().GetCurrentPage());
        EXPECT_NE(page, nullptr) << Page::IDD;
        return page;
    }
    // The window's Close: the page is left and its values go to the view.
    static void ClosePreferences()
    {
        CWnd* close = Prefs().GetDlgItem(IDCANCEL);
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_FALSE(Prefs().isVisible());
    }
    static void Click(CSkinCheckableButton* box)
    {
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
    }
    // A box the page keeps for the other windows that set it: set as they do.
    template <class Page>
    static void SetOnPage(int box, bool on)
    {
        Page* page = OpenPage<Page>();
        ASSERT_NE(page, nullptr);
        page->SetBoxCheck(box, on ? TRUE : FALSE);
        ClosePreferences();
    }

    static void Step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            Key(Qt::Key_Right, Qt::ControlModifier);
    }
    static int ShownFrame()
    {
        CVideoRenderer* r = Parts()->Session().Player() ? RendererOf(*Parts()->Session().Player()) : nullptr;
        return r ? FrameNumberOfImage(r->LastFrame()) : -1;
    }
    static GUID RendererClass()
    {
        GUID clsid = GUID_NULL;
        if (CVideoRenderer* r = Parts()->Session().Player() ? RendererOf(*Parts()->Session().Player()) : nullptr)
            r->GetClassID(&clsid);
        return clsid;
    }
    static GUID SplitterClass()
    {
        GUID clsid = GUID_NULL;
        const CMpegPlayerAdv* player = Parts()->Session().Player();
        if (player && player->Splitter())
            player->Splitter().Filter()->GetClassID(&clsid);
        return clsid;
    }
};

const GUID kOwnAviSplitter = {0xC589E763, 0x6942, 0x43AA, {0x8C, 0x5B, 0xC5, 0x01, 0x49, 0x2A, 0xF6, 0x38}};
const GUID kSystemAviSplitter = {0x1B544C20, 0xFD0B, 0x11CE, {0x8C, 0x63, 0x00, 0xAA, 0x00, 0x44, 0xB5, 0x1E}};

// The timeline's own answer to whether its frame index steps by interlaced fields.
bool TimelineStepsByFields()
{
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(mainroad::View().ControlSet().Slider()->GetModuleConfig());
    CVariant value;
    return config && SUCCEEDED(config->GetValue(&SLP_NavigateToInterlacedFields, &value)) && value.lVal != 0;
}

} // namespace

// Each playback choice is taken by a preview built again where the user was: the same frame
// shows, and the new graph holds what was chosen.
TEST_F(PreferenceEffects, ThePreviewIsBuiltAgainWithAPlaybackChoiceAtTheSameFrame)
{
    struct Row {
        const char* what;
        const char* fixture;
        std::function<void()> change;
        std::function<bool()> taken;  // the rebuilt graph holds the choice
    };
    const std::vector<Row> rows = {
        {"system AVI splitter", "avi_mpeg4_mp3.avi",
         [] {
             OpenPage<CPlaybackSettingsDialog>()->SetAviDemuxer(0);
             ClosePreferences();
         },
         [] { return SplitterClass() == kSystemAviSplitter; }},
        {"restore frames with errors", "mp4_h264_2aac.mp4",
         [] { SetOnPage<CPlaybackSettingsDialog>(1298, true); },
         [] { return Parts()->Session().Player()->ViewState().restoreFramesWithErrorAVC; }},
        {"no interlaced fields", "mp4_h264_2aac.mp4",
         [] {
             EXPECT_TRUE(TimelineStepsByFields()) << "the timeline took the option at the open";
             SetOnPage<CControlPreferencesDlg>(1219, false);
         },
         [] { return !Parts()->Session().Player()->ViewState().navigateToInterlacedFields && !TimelineStepsByFields(); }},
        {"no frame alignment", "mp4_h264_2aac.mp4",
         [] { SetOnPage<CControlPreferencesDlg>(1332, true); },
         [] { return Parts()->Session().Player()->ViewState().frameAlignmentDisabled; }},
        {"mixing renderer 9", "mp4_h264_2aac.mp4",
         [] {
             OpenPage<CPlaybackSettingsDialog>()->SetVideoRenderer(2);
             ClosePreferences();
         },
         [] { return RendererClass() == CLSID_VideoMixingRenderer9; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.fixture));
        ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(row.fixture))));
        ASSERT_TRUE(QTest::qWaitFor(mainroad::VideoShown, 5000));
        if (QString::fromLatin1(row.fixture).endsWith(QLatin1String(".avi"))) {
            EXPECT_EQ(SplitterClass(), kOwnAviSplitter);
        }
        Step(12);
        ASSERT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 12; }, 5000)) << ShownFrame();
        QSignalSpy rebuilt(&Parts()->Session(), &CPreviewSession::restored);
        row.change();
        ASSERT_TRUE(!rebuilt.isEmpty() || rebuilt.wait(10000))
            << "the preview was not built again; demuxer " << View().Options().Get().AviDemuxer << " building "
            << Parts()->Session().IsBuilding() << " released " << Parts()->Session().IsReleased() << " loaded "
            << Parts()->Opening().IsFileLoaded() << " input " << View().OpenedFile().GetInputFileName().toStdString();
        EXPECT_EQ(rebuilt.takeFirst().at(0).value<HRESULT>(), S_OK);
        EXPECT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 12 && mainroad::VideoShown(); }, 10000)) << ShownFrame();
        EXPECT_TRUE(row.taken());
        // The next file opens with the choice too.
        Parts()->Opening().CloseMediaFile();
        ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(row.fixture))));
        EXPECT_TRUE(row.taken());
        // File > Close: the library empties, and the next row's file of another kind joins it.
        ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
        ASSERT_TRUE(QTest::qWaitFor([] { return View().Library().GetLibraryItems().empty(); }, 5000));
    }
    // Back to the shipped choices for the tests after this one.
    SetOnPage<CPlaybackSettingsDialog>(1298, false);
    SetOnPage<CControlPreferencesDlg>(1219, true);
    SetOnPage<CControlPreferencesDlg>(1332, false);
    OpenPage<CPlaybackSettingsDialog>()->SetVideoRenderer(0);
    ClosePreferences();
    OpenPage<CPlaybackSettingsDialog>()->SetAviDemuxer(1);
    ClosePreferences();
    EXPECT_EQ(View().Options().Get().AviDemuxer, 1);
}

// Timer 5 runs while a backup is handed over and not written, tries again on every tick while
// the write fails, and stops once it is written; backups switched on back up at once.
TEST_F(PreferenceEffects, TheBackupTimerRunsOnlyWhileABackupIsStillToBeWritten)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    CWorkspaceProjects& projects = *Parts()->Projects();
    const auto settled = [&] { return !projects.IsBackupBusy() && !View().HasTimer(TIMER_BACKUP); };
    EXPECT_TRUE(QTest::qWaitFor(settled, 5000)) << "ticking with nothing to back up";

    Step(10);
    Key(Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
    const QString backup = projects.GetBackupPath();
    ASSERT_TRUE(QFileInfo::exists(backup));
    const auto markersInBackup = [&] {
        QVL_TimeLines doc;
        QString error;
        if (FAILED(RestoreBackup(backup, doc, &error)) || doc.timelines.empty() || !doc.timelines[0].view)
            return size_t(0);
        return doc.timelines[0].view->markers.size();
    };
    const size_t oneMarker = markersInBackup();
    ASSERT_GT(oneMarker, 0u);

    // A file where the backup folder was: the write fails and the timer keeps trying.
    const QString folder = GetBackupFolder(nullptr);
    const QString aside = folder + QStringLiteral(".aside");
    ASSERT_TRUE(QDir().rename(folder, aside));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Step(10);
    Key(Qt::Key_M);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !projects.IsBackupBusy(); }, 5000));
    QTest::qWait(50);
    EXPECT_TRUE(View().HasTimer(TIMER_BACKUP));
    View().SendMessage(WM_TIMER, TIMER_BACKUP, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !projects.IsBackupBusy(); }, 5000));
    QTest::qWait(50);
    EXPECT_TRUE(View().HasTimer(TIMER_BACKUP));

    // The folder back: the next tick writes the backup and the timer stops.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(aside, folder));
    View().SendMessage(WM_TIMER, TIMER_BACKUP, 0);
    EXPECT_TRUE(QTest::qWaitFor(settled, 5000));
    EXPECT_GT(markersInBackup(), oneMarker);

    // Off: changes start no timer and leave the backup as it was.
    Click(OpenPage<CControlPreferencesDlg>()->GetBox(1306));
    ClosePreferences();
    ASSERT_EQ(View().Options().Get().AutoBackupProjects1, 0);
    const size_t before = markersInBackup();
    Step(10);
    Key(Qt::Key_N);
    QTest::qWait(50);
    EXPECT_FALSE(View().HasTimer(TIMER_BACKUP));
    EXPECT_EQ(markersInBackup(), before);
    // On again: what is unsaved is backed up at once.
    Click(OpenPage<CControlPreferencesDlg>()->GetBox(1306));
    ClosePreferences();
    EXPECT_TRUE(QTest::qWaitFor(settled, 5000));
    EXPECT_GT(markersInBackup(), before);
}

// "Collapse intervals marked as cut out" clicked in the preferences window: on, a cut fragment
// closed with M leaves the timeline, a step back from its place shows the picture before it
// and a step on the picture after it, never a cut one; off, the fragment stays to be stepped
// into.
TEST_F(PreferenceEffects, TheCollapseBoxDecidesWhetherAClosedCutLeavesTheTimeline)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");  // pictures from 0, 40 ms apart
    VANTOREL_REQUIRE_FIXTURE(fixture);
    constexpr int64_t kFrame = 400000;
    const struct {
        bool on;
        int afterStepBack;
        int64_t shorter;  // what the cut takes off the timeline
    } rows[] = {{true, 9, 20 * kFrame}, {false, 29, 0}, {true, 9, 20 * kFrame}};
    const auto shows = [](int frame) {
        int shown = -1;
        return QTest::qWaitFor([&] { return (shown = ShownFrame()) == frame; }, 5000) ? frame : shown;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.on ? "on" : "off");
        auto* page = OpenPage<CViewPreferencesDlg>();
        ASSERT_NE(page, nullptr);
        if (page->IsCollapseIntervalsMarkedAsCutOutChecked() != row.on)
            Click(page->GetBox(1371));
        ClosePreferences();
        ASSERT_EQ(View().Options().Get().CollapseCutOutIntervals, row.on ? 1 : 0);

        ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
        const int64_t whole = View().ControlSet().Slider()->GetTimelineLength();
        MarkFragmentCut(10, 30);
        EXPECT_EQ(View().ControlSet().Slider()->GetTimelineLength(), whole - row.shorter);
        Key(Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(shows(row.afterStepBack), row.afterStepBack);
        Key(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(shows(30), 30);
        Key(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(shows(31), 31);
        // The end and back: the first picture again.
        Key(Qt::Key_End);
        Key(Qt::Key_Home);
        EXPECT_EQ(shows(0), 0);
        Parts()->Opening().CloseMediaFile();
        Parts()->ProjectTabs()->ResetTimelineItems();
    }
}

// "Play intervals marked as cut out" ticked on the Playback page while the program runs: Play
// then plays through the cut fragment in the source's own player; unticked, the kept fragments
// play and the cut is skipped.
TEST_F(PreferenceEffects, PlayIntervalsMarkedAsCutOutTakesEffectOnTheNextPlay)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");  // pictures from 0, 40 ms apart
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenDecided(FixturePath(fixture)));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    MarkFragmentCut(25, 60);
    const auto click = [](int id) { QTest::mouseClick(View().ControlSet().Get(id), Qt::LeftButton); };
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        auto* page = OpenPage<CPlaybackSettingsDialog>();
        ASSERT_NE(page, nullptr);
        if (page->IsPlayIntervalsMarkedAsCutOutChecked() != on)
            Click(page->GetBox(1370));
        ClosePreferences();
        ASSERT_EQ(View().Options().Get().PlayIntervalsMarkedAsCutOut, on ? 1 : 0);

        click(IDC_STOP_BUTTON);
        ASSERT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 0; }, 5000)) << ShownFrame();
        QSignalSpy replaced(&Parts()->Session(), &CPreviewSession::playerReplaced);
        click(IDC_PLAY_BUTTON);
        int shown = -1;
        // Played on to past the cut; the pictures on the way tell whether it was played.
        bool cutShown = false;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            shown = ShownFrame();
            cutShown = cutShown || (shown >= 30 && shown < 55);
            return shown >= 65;
        }, 20000)) << shown;
        click(IDC_PAUSE_BUTTON);
        EXPECT_EQ(cutShown, on);
        EXPECT_EQ(replaced.isEmpty(), on) << "the kept fragments play in a player of their own";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !View().ControlSet().Get(IDC_PAUSE_BUTTON)->isVisible(); }, 5000));
    }
}

// With no file the video area shows the logo, or only its background when the box is off.
TEST_F(PreferenceEffects, TheLogoOnTheEmptyVideoWindowFollowsTheBox)
{
    for (bool logo : {false, true}) {
        SCOPED_TRACE(logo ? "logo" : "no logo");
        SetOnPage<CViewPreferencesDlg>(1211, logo);
        QWidget* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
        ASSERT_NE(video, nullptr);
        ASSERT_FALSE(video->isVisible());
        const QImage shot = View().grab(video->geometry()).toImage();
        if (const QString shots = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !shots.isEmpty())
            View().grab().save(QDir(shots).filePath(logo ? QStringLiteral("s8-fin39-logo-on.png") : QStringLiteral("s8-fin39-logo-off.png")));
        const QRgb band = shot.pixel(2, 2);
        bool drawn = false;
        for (int y = 0; y < shot.height() && !drawn; y += 2)
            for (int x = 0; x < shot.width() && !drawn; x += 2)
                drawn = shot.pixel(x, y) != band;
        EXPECT_EQ(drawn, logo);
    }
}

// A change of the preferred codecs reaches the view while the page is open: the page's report
// of the codecs a frame-accurate cut would use names the newly preferred encoder at once, and
// the engine's own choice again once the list is cleared.
TEST_F(PreferenceEffects, TheSmartModeReportFollowsThePreferredListWhileThePageIsOpen)
{
    const QString fixture = QStringLiteral("avi_mpeg4_mp3.avi");
    const QString xvid = QStringLiteral("MPEG-4 Part 2 Encoder (libxvid)");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    QAction* accuracy = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accuracy && accuracy->isChecked(); }, 20000)) << "frame accuracy is on";
    CSmartTrimmingDlg* page = OpenPage<CSmartTrimmingDlg>();
    ASSERT_NE(page, nullptr);
    // The report of the file before stays until this file's decision is back.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return page->GetInfoText().contains(QStringLiteral("Encoder:")) && page->GetInfoText().contains(QStringLiteral("mpeg4 video"));
    }, 10000)) << page->GetInfoText().toStdString();
    const QString own = page->GetInfoText();
    const int row = page->GetAvailableItems().indexOf(xvid);
    if (row < 0 || own.contains(xvid)) {
        ClosePreferences();
        GTEST_SKIP() << "libxvid is not available, or already the engine's own choice";
    }
    auto* available = static_cast<CListBox*>(page->GetDlgItem(CSmartTrimmingDlg::IDC_AVAILABLE_LIST));
    ASSERT_NE(available, nullptr);
    available->SetTopIndex(row);
    QTest::mouseClick(available, Qt::LeftButton, {}, QPoint(20, available->GetItemHeight() / 2));
    QTest::mouseClick(page->GetDlgItem(CSmartTrimmingDlg::IDC_FORCE), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->GetInfoText().contains(xvid); }, 10000)) << page->GetInfoText().toStdString();

    QTest::mouseClick(page->GetDlgItem(CSmartTrimmingDlg::IDC_CLEAR), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->GetInfoText() == own; }, 10000)) << page->GetInfoText().toStdString();
    ClosePreferences();
}

// The encoder put first on the smart-mode page is the one a frame-accurate save re-encodes
// with (libxvid signs its stream headers, libavcodec's own encoder does not); a list emptied
// afterwards is the engine's own choice again, not the earlier preference.
TEST_F(PreferenceEffects, AFrameAccurateSaveUsesTheEncoderPreferredOnTheSmartModePage)
{
    const QString fixture = QStringLiteral("avi_mpeg4_mp3.avi");
    const QString xvid = QStringLiteral("MPEG-4 Part 2 Encoder (libxvid)");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    CSmartTrimmingDlg* page = OpenPage<CSmartTrimmingDlg>();
    ASSERT_NE(page, nullptr);
    const int row = page->GetAvailableItems().indexOf(xvid);
    if (row < 0) {
        ClosePreferences();
        GTEST_SKIP() << "libxvid is not available";
    }
    auto* available = static_cast<CListBox*>(page->GetDlgItem(CSmartTrimmingDlg::IDC_AVAILABLE_LIST));
    ASSERT_NE(available, nullptr);
    available->SetTopIndex(row);
    QTest::mouseClick(available, Qt::LeftButton, {}, QPoint(20, available->GetItemHeight() / 2));
    QTest::mouseClick(page->GetDlgItem(CSmartTrimmingDlg::IDC_FORCE), Qt::LeftButton);
    ASSERT_EQ(page->GetPreferredItems(), QStringList {xvid});
    ClosePreferences();

    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    QAction* accuracy = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY);
    // The capability is decided once the file's streams are analysed, off the UI thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accuracy && accuracy->isChecked(); }, 20000))
        << "frame accuracy is on for this file";
    MarkFragmentCut(13, 40);
    const auto save = [&](const QString& name) {
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        saveAnswer = out.filePath(name);
        EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
        EXPECT_TRUE(!finished.isEmpty() || finished.wait(60000)) << boxes.join(QLatin1Char('|')).toStdString();
        QFile f(saveAnswer);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray preferred = save(QStringLiteral("preferred.avi"));
    ASSERT_FALSE(preferred.isEmpty());
    EXPECT_TRUE(preferred.contains("XviD"));

    page = OpenPage<CSmartTrimmingDlg>();
    QTest::mouseClick(page->GetDlgItem(CSmartTrimmingDlg::IDC_CLEAR), Qt::LeftButton);
    ClosePreferences();
    const QByteArray own = save(QStringLiteral("own.avi"));
    ASSERT_FALSE(own.isEmpty());
    EXPECT_FALSE(own.contains("XviD"));
}

// Frame alignment switched off shows times without frames: View > Time Format > Time comes on
// and is kept for the next video; switched on again, Time and Frames returns.
TEST_F(PreferenceEffects, FrameAlignmentOffChecksTimeAndOnAgainTimeAndFrames)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    ASSERT_TRUE(OpenThroughMenu(FixturePath("mp4_h264_2aac.mp4")));
    const auto checked = [](UINT id) {
        QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kViewMenu), id);
        return item && item->isChecked();
    };
    ASSERT_TRUE(checked(ID_TIME_AND_FRAMES));
    for (const auto& [off, item, mode] : {std::tuple{true, ID_TIME_MODE, 0}, std::tuple{false, ID_TIME_AND_FRAMES, 1}}) {
        auto* page = OpenPage<CControlPreferencesDlg>();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->IsBoxChecked(1332), off);
        Click(page->GetBox(1332));
        ASSERT_EQ(page->IsBoxChecked(1332), off);
        ClosePreferences();
        EXPECT_TRUE(QTest::qWaitFor([&] { return checked(item); }, 5000)) << off;
        EXPECT_FALSE(checked(item == ID_TIME_MODE ? ID_TIME_AND_FRAMES : ID_TIME_MODE)) << off;
        EXPECT_EQ(View().Options().Get().SavedTimeMode, mode) << off;
    }
}

// A running instance's backups are its own, also when backups were switched on after its start:
// the join list's backup written then is not offered to a second instance started meanwhile,
// whose recovery would delete it.
namespace {

// Set for the child run: it stands for the second instance.
constexpr char kSecondInstance[] = "VANTOREL_BACKUP_SECOND_INSTANCE";

class BackupClaim : public MainWindowTest {
protected:
    // A start of its own, with backups off.
    static void SetUpTestSuite()
    {
        s_home = new QTemporaryDir;
        ASSERT_TRUE(mainroad::StartProgram(*s_home, {}, [] {
            g_SettingsStore.Open(QString());
            g_SettingsStore.SetDWORD(ViewSettingPath("Controls", "AutoBackupProjects1"), 0);
        }));
    }
    void TearDown() override
    {
        if (CJointDialog* join = View().JoinManagerWindows().GetJoinManager()) {
            join->List().DeleteAll();
            join->SetModified(false);
            join->DeleteBackupFile();
            join->hide();
        }
        MainWindowTest::TearDown();
    }
};

} // namespace

TEST_F(BackupClaim, AJoinListBackupIsNotOfferedToASecondInstance)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    ASSERT_EQ(View().Options().Get().AutoBackupProjects1, 0);

    // Tools > Preferences, the Control page's backup box, Close.
    CControlPreferencesDlg* control = OpenPreferencesPage<CControlPreferencesDlg>();
    ASSERT_TRUE(control);
    CWnd* box = control->GetDlgItem(1306);
    ASSERT_TRUE(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ClosePreferences();
    ASSERT_EQ(View().Options().Get().AutoBackupProjects1, 1);

    // Control > Show Join Manager, Ins, one file.
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_JOIN_MANAGER));
    CJointDialog* join = View().JoinManagerWindows().GetJoinManager();
    ASSERT_TRUE(join);
    ASSERT_TRUE(QTest::qWaitFor([join] { return join->isVisible(); }, 10000));
    // The open dialog asks again after each add: one file, then Cancel.
    int opens = 0;
    SetFileDialogHook([&opens](const FileDialogRequest& request, QStringList& chosen) {
        if (!request.open || opens++ > 0)
            return SHELL_IDCANCEL;
        chosen = QStringList {FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"))};
        return SHELL_IDOK;
    });
    join->List().setFocus();
    QTest::keyClick(&join->List(), Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opens == 2 && !join->IsAdding() && join->GetRowCount() == 1; }, 30000))
        << boxes.join(u'|').toStdString();
    const QString folder = GetBackupFolder(nullptr);
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(folder).entryList({QStringLiteral("*.jxtl")}, QDir::Files).isEmpty(); }, 15000))
        << "no join list backup was written";

    // The second instance, running meanwhile, finds nothing of this one's to offer.
    QProcess child;
    QProcessEnvironment environment = TestChildEnvironment();
    environment.insert(QString::fromLatin1(kSecondInstance), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BackupClaimSecondInstance.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    EXPECT_FALSE(QDir(folder).entryList({QStringLiteral("*.jxtl")}, QDir::Files).isEmpty());
}

// Run only as the child of the test above, in its data folder: the start-up's search for
// backups left by ended runs.
TEST(BackupClaimSecondInstance, OffersNoBackupOfTheRunningInstance)
{
    if (qgetenv(kSecondInstance).isEmpty())
        GTEST_SKIP() << "runs as the second instance of BackupClaim";
    QString error;
    const QStringList offers = FindRecoveryOffers(true, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(offers.isEmpty()) << offers.join(u' ').toStdString();
}
