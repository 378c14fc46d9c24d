// What the preview plays after a choice of the user: another stream chosen in the stream
// selection window, no picture at all, and a fragment marked for audio silence.
#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "PlayerTestSupport.h"
#include "app/FrameCommands.h"
#include "controls/SkinTabs.h"
#include "dialogs/StreamSelection.h"
#include "media/FileTypeDetection.h"
#include "medialib/MLCThumbnailsItem.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "dialogs/StreamSelectionPanel.h"
#include "core/PerfCounters.h"
#include "player/MpegPlayer.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "workspace/ViewSettings.h"
#include "controls/SkinEditFrames.h"
#include "app/ViewControls.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"
#include "workspace/CameraViews.h"
#include "workspace/PreviewSession.h"

namespace {

const QString kMp4 = QStringLiteral("mp4_h264_2aac.mp4");  // 440 Hz at 48 kHz, 880 Hz at 44.1 kHz

class PreviewStreams : public MainWindowTest {
protected:
    // File > Save Media File As into out/name, the save run to its end.
    ::testing::AssertionResult SaveMediaAs(const QString& name)
    {
        saveAnswer = out.filePath(name);
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        if (!ChooseFromMenu(0, ID_SAVE_MEDIA_FILE_AS))
            return ::testing::AssertionFailure() << "File > Save Media File As";
        if (finished.isEmpty() && !finished.wait(60000))
            return ::testing::AssertionFailure() << "the save did not end";
        if (const int outcome = finished.takeFirst().at(0).toInt(); outcome != 0)
            return ::testing::AssertionFailure() << "outcome " << outcome << ": " << boxes.join(QLatin1Char('|')).toStdString();
        return ::testing::AssertionSuccess();
    }
    // Edit > Stream Selection, with clicks on the preview boxes of (kind, index) rows, then OK.
    // True once the preview was opened again with the choice.
    bool ChooseInStreamWindow(std::vector<std::pair<int, int>> rows)
    {
        bool clicked = false;
        onDialog = [&](CDialog* d) {
            auto* window = qobject_cast<CDialogStreamSelection*>(d);
            if (!window)
                return int(IDCANCEL);
            for (const auto& [kind, index] : rows)
                for (CStreamElement* row : window->GetTracksPanel()->GetRows())
                    if (row->GetRecord() == window->GetStreamByIndex(kind, index)) {
                        QTest::mouseClick(row->GetPreviewBox(), Qt::LeftButton, {}, QPoint(5, 5));
                        QCoreApplication::processEvents();  // the box posts its click
                        clicked = true;
                    }
            return int(IDOK);
        };
        // The window is built from the file's analysis, which follows the open.
        if (!QTest::qWaitFor(mainroad::StreamsListed, 10000))
            return false;
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        const bool chosen = mainroad::ChooseFromSubMenu(kEditMenu, ID_STREAM_SELECTION);
        // The frame posts the menu's command: the window comes after.
        const bool shown = QTest::qWaitFor([&] { return clicked; }, 5000);
        onDialog = nullptr;
        EXPECT_TRUE(shown) << "no stream window";
        EXPECT_TRUE(chosen) << "Edit > Stream Selection";
        EXPECT_TRUE(clicked) << "the stream's preview box";
        if (!chosen || !clicked || (opened.isEmpty() && !opened.wait(20000)))
            return false;
        return opened.takeFirst().at(0).toBool();
    }

    // The preview's sound renderer, null without one.
    static CAudioRenderer* SoundRenderer()
    {
        const CMpegPlayerAdv* player = Parts()->Session().Player();
        IGraphBuilder* graph = player ? player->Graph() : nullptr;
        ComPtr<IEnumFilters> filters;
        if (!graph || FAILED(graph->EnumFilters(filters.GetAddressOf())))
            return nullptr;
        for (IBaseFilter* f = nullptr; filters->Next(1, &f, nullptr) == S_OK;) {
            const ComPtr<IBaseFilter> held = ComPtr<IBaseFilter>::Attach(f);
            if (auto* sound = dynamic_cast<CAudioRenderer*>(f))
                return sound;
        }
        return nullptr;
    }

    // Plays for about a second and returns the loudest sample the preview rendered then.
    // edited: the play goes through the kept fragments' timeline, which replaces the player.
    static int PeakWhilePlaying(bool edited = false)
    {
        Key(Qt::Key_Space);
        if (edited) {
            EXPECT_TRUE(QTest::qWaitFor([] { return Parts()->Session().Player() && Parts()->Session().Player()->GetFileType() == MFT_TIMELINES; },
                                        10000));
        }
        CAudioRenderer* sound = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (sound = SoundRenderer()) != nullptr; }, 10000));
        if (!sound)
            return -1;
        sound->TakePeakLevel();
        const int64_t from = sound->BytesRendered();
        // One second of 16-bit stereo at 48 kHz.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sound->BytesRendered() - from >= 192000; }, 15000));
        const int peak = sound->TakePeakLevel();
        Key(Qt::Key_Space);
        return peak;
    }

    static bool Enabled(int id)
    {
        CWnd* w = View().ControlSet().Get(id);
        return w && w->isEnabled();
    }
};

TEST_F(PreviewStreams, TheSecondSoundChosenInTheWindowIsPlayedShownAndSaved)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    ASSERT_TRUE(ChooseInStreamWindow({{1, 1}})) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return VideoShown(); }, 10000)) << "the picture stays";
    EXPECT_TRUE(Enabled(IDC_AUDIO_CURVE_ON_BUTTON) || Enabled(IDC_AUDIO_CURVE_OFF_BUTTON));
    // The window, opened again, shows the sound that plays.
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
    EXPECT_EQ(Parts()->StreamChoice()->StreamSelection()->GetActiveStreamIndex(1), 1);
    EXPECT_EQ(Parts()->StreamChoice()->StreamSelection()->GetActiveStreamIndex(0), 0);

    ASSERT_TRUE(SaveMediaAs(QStringLiteral("second_sound.mp4")));
    const ProbedFile probe = Probe(saveAnswer, false);
    ASSERT_TRUE(probe.ok);
    int sounds = 0;
    for (const ProbedStream& s : probe.streams)
        if (s.type == QLatin1String("audio")) {
            ++sounds;
            EXPECT_EQ(s.sampleRate, 44100) << "the second sound";
        }
    EXPECT_EQ(sounds, 1);
}

// The program's own filters are kept out of the preview graph an open builds: intelligent
// connect never picks one of them.
TEST_F(PreviewStreams, TheOpenKeepsTheProgramsOwnFiltersOutOfThePreview)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    const CMpegPlayerAdv* player = Parts()->Session().Player();
    ASSERT_TRUE(player);
    const QStringList refused = player->BlackList();
    for (const char* id : {"{B86F6BEE-E7C0-4D03-8D52-5B4430CF6C88}", "{0B390488-D80F-4A68-8408-48DC199F0E97}",
                           "{69079050-F519-47A1-A4E4-7FA3623EE83A}", "{DBF9000E-F08C-4858-B769-C914A0FBB1D7}",
                           "{9852A670-F845-491B-9BE6-EBD841B8A613}", "{272D77A0-A852-4851-ADA4-9091FEAD4C86}"})
        EXPECT_EQ(refused.count(QString::fromLatin1(id)), 1) << id;
}

TEST_F(PreviewStreams, NoPictureChosenLeavesTheSoundPlayingAndThePictureComesBack)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    ASSERT_TRUE(ChooseInStreamWindow({{0, 0}})) << boxes.join(QLatin1Char('|')).toStdString();
    CWnd* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(video->isVisible()) << "no picture: the video window is hidden";
    EXPECT_FALSE(Enabled(IDC_THUMBNAILS_ON_BUTTON) || Enabled(IDC_THUMBNAILS_OFF_BUTTON));
    EXPECT_TRUE(Enabled(IDC_AUDIO_CURVE_ON_BUTTON) || Enabled(IDC_AUDIO_CURVE_OFF_BUTTON));
    EXPECT_FALSE(View().Menus().IsMenuItemEnabled(kViewMenu, ID_TIME_AND_FRAMES)) << "no frames to count";
    EXPECT_GT(PeakWhilePlaying(), 1000) << "the sound plays on";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();

    ASSERT_TRUE(ChooseInStreamWindow({{0, 0}}));
    EXPECT_TRUE(QTest::qWaitFor([] { return VideoShown(); }, 10000)) << "the picture is back";
    EXPECT_TRUE(Enabled(IDC_THUMBNAILS_ON_BUTTON) || Enabled(IDC_THUMBNAILS_OFF_BUTTON));
}

// A fragment marked for audio silence plays without sound; unmarked, the same fragment sounds.
class SilencedPreview : public PreviewStreams, public ::testing::WithParamInterface<bool> {};

TEST_P(SilencedPreview, TheMarkedFragmentPlaysSilent)
{
    const bool silenced = GetParam();
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    if (silenced) {
        ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SET_AUDIO_SILENCE));
        // The timeline marks the fragment once the posted command ran.
        ASSERT_TRUE(QTest::qWaitFor([] {
            tagSLIDERINTERVAL f;
            return View().ControlSet().Slider()->GetInterval(0, f) && (f.flags & SLIDER_MARKER_AUDIO_SILENCE);
        }, 5000));
    }
    const int peak = PeakWhilePlaying(silenced);
    if (silenced)
        EXPECT_EQ(peak, 0);
    else
        EXPECT_GT(peak, 1000);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Marks, SilencedPreview, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Silenced" : "Sounding"; });

// Audio silence goes only into a sound the engine can silence: a fragment marked silent and a
// switch to another sound warns when that sound cannot take it; the mark itself is refused
// while such a sound plays.
struct SilenceRow {
    const char* fixture;
    bool secondTakesSilence;
};

class SilenceAcrossSounds : public PreviewStreams, public ::testing::WithParamInterface<SilenceRow> {
protected:
    static bool FirstFragmentSilenced()
    {
        tagSLIDERINTERVAL f;
        return View().ControlSet().Slider()->GetInterval(0, f) && (f.flags & SLIDER_MARKER_AUDIO_SILENCE);
    }
    QStringList Warnings() const { return boxes.filter(QStringLiteral("Audio silence feature is not supported")); }
};

TEST_P(SilenceAcrossSounds, ASwitchToASoundThatCannotTakeTheMarkWarns)
{
    const SilenceRow row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.fixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(row.fixture))));
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SET_AUDIO_SILENCE));
    ASSERT_TRUE(QTest::qWaitFor([] { return FirstFragmentSilenced(); }, 5000)) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(ChooseInStreamWindow({{1, 1}})) << boxes.join(QLatin1Char('|')).toStdString();
    if (row.secondTakesSilence) {
        QTest::qWait(200);  // a warning would follow the open at once
        EXPECT_TRUE(Warnings().isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Warnings().isEmpty(); }, 5000)) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Warnings().size(), 1);
        EXPECT_TRUE(Warnings().front().contains(QStringLiteral("Audio format:")));
        EXPECT_TRUE(Warnings().front().contains(QStringLiteral("FLAC"), Qt::CaseInsensitive)) << Warnings().front().toStdString();
    }
    EXPECT_TRUE(FirstFragmentSilenced()) << "the mark stays; the user decides";
}

TEST_P(SilenceAcrossSounds, TheMarkIsRefusedWhileASoundThatCannotTakeItPlays)
{
    const SilenceRow row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.fixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(row.fixture))));
    ASSERT_TRUE(ChooseInStreamWindow({{1, 1}})) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SET_AUDIO_SILENCE));
    if (row.secondTakesSilence) {
        EXPECT_TRUE(QTest::qWaitFor([] { return FirstFragmentSilenced(); }, 5000)) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(Warnings().isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Warnings().isEmpty(); }, 5000)) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(FirstFragmentSilenced());
    }
}

INSTANTIATE_TEST_SUITE_P(Sounds, SilenceAcrossSounds,
                         ::testing::Values(SilenceRow {"mkv_h264_aac_flac.mkv", false}, SilenceRow {"mp4_h264_2aac.mp4", true}),
                         [](const auto& info) { return info.param.secondTakesSilence ? "SecondAac" : "SecondFlac"; });

} // namespace

namespace {

// One file from two cameras (the second picture track the first one negated): the camera tabs
// choose the track the preview shows; a file with one picture track gets no tabs. Two files of
// one ride are the cameras of a pair.
class StreamCameras : public PreviewStreams {
protected:
    static int ShownNumber()
    {
        CVideoRenderer* r = Parts()->Session().Player() ? RendererOf(*Parts()->Session().Player()) : nullptr;
        return r ? FrameNumberOfImage(r->LastFrame()) : -1;
    }
    static bool TabsShown()
    {
        CWnd* tabs = View().ControlSet().Get(IDC_CAMERA_TABS);
        return tabs && tabs->isVisible();
    }
    // The number of the picture the live graph's renderer bound to window shows; -1 none.
    static int NumberShownIn(CWnd* window)
    {
        const CMpegPlayerAdv* player = Parts()->Session().Player();
        IGraphBuilder* graph = player && !player->IsCreating() ? player->Graph() : nullptr;
        ComPtr<IEnumFilters> filters;
        if (!window || !graph || FAILED(graph->EnumFilters(filters.GetAddressOf())))
            return -1;
        for (IBaseFilter* f = nullptr; filters->Next(1, &f, nullptr) == S_OK;) {
            const ComPtr<IBaseFilter> held = ComPtr<IBaseFilter>::Attach(f);
            OAHWND owner = 0;
            if (auto* r = dynamic_cast<CVideoRenderer*>(f); r && SUCCEEDED(r->get_Owner(&owner)) &&
                                                           owner == reinterpret_cast<OAHWND>(window->GetSafeHwnd()))
                return r->LastFrame().isNull() ? -1 : FrameNumberOfImage(r->LastFrame());
        }
        return -1;
    }
    // File > Recent Files on the dual-stream camera file: both panes, the tabs, a save.
    void ShowsBothCamerasFromOneGraph();
};

TEST_F(StreamCameras, EachTabShowsItsPictureTrack)
{
    const QString file = QStringLiteral("mp4_two_cameras.mp4");
    VANTOREL_REQUIRE_FIXTURE(file);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(file)));
    ASSERT_TRUE(QTest::qWaitFor(TabsShown, 10000)) << "two picture tracks: the camera tabs";
    ASSERT_TRUE(QTest::qWaitFor([] { return ShownNumber() == 0; }, 5000)) << ShownNumber();
    auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetTabCount(), 2);
    // Frame 0 of the negated track has every number block white.
    for (const auto& [camera, number] : {std::pair {1, 0xFFFF}, std::pair {0, 0}, std::pair {1, 0xFFFF}}) {
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        QTest::mouseClick(tabs->GetTab(camera), Qt::LeftButton, {}, tabs->GetTab(camera)->rect().center());
        ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000)) << "camera " << camera;
        ASSERT_TRUE(opened.takeFirst().at(0).toBool());
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShownNumber() == number; }, 5000)) << camera << ": " << ShownNumber();
        EXPECT_EQ(View().Cameras().GetSelectedCamera(), camera);
        EXPECT_TRUE(QTest::qWaitFor(TabsShown, 5000)) << "the tabs stay after camera " << camera;
    }
    EXPECT_EQ(View().Cameras().GetExtraCameraView(), nullptr) << "one player, one track: no second window";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// The fragment's end field names the last picture (4 s at 25 frames: second 3, picture 24)
// whichever camera shows: the other camera plays through the tab's timeline file, whose
// frames come from the file's own index.
TEST_F(StreamCameras, TheEndFieldNamesTheLastPictureOnEitherCamera)
{
    const QString file = QStringLiteral("mp4_two_cameras.mp4");
    VANTOREL_REQUIRE_FIXTURE(file);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(file)));
    ASSERT_TRUE(QTest::qWaitFor(TabsShown, 10000));
    auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
    auto* end = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_END_FIELD));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(end, nullptr);
    const QString last = QStringLiteral("00:00:03;24");
    EXPECT_TRUE(QTest::qWaitFor([&] { return end->GetText() == last; }, 5000)) << end->GetText().toStdString();
    for (const auto& [camera, number] : {std::pair {1, 0xFFFF}, std::pair {0, 0}}) {
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        QTest::mouseClick(tabs->GetTab(camera), Qt::LeftButton, {}, tabs->GetTab(camera)->rect().center());
        ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000)) << "camera " << camera;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNumber() == number; }, 5000)) << camera << ": " << ShownNumber();
        EXPECT_TRUE(QTest::qWaitFor([&] { return end->GetText() == last; }, 5000))
            << "camera " << camera << ": " << end->GetText().toStdString();
    }
}

// A first camera's file that carries both pictures itself has no second camera to link: the
// offer to link one would lie over the tabs of its two tracks.
TEST_F(StreamCameras, AFileWithBothCamerasOffersNoLinkOverItsTabs)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_two_cameras.mp4"));
    const QString path = out.filePath(QStringLiteral("ride_CAM1_0005.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_two_cameras.mp4")), path));
    ASSERT_TRUE(OpenThroughMenu(path));
    ASSERT_TRUE(QTest::qWaitFor(TabsShown, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return ShownNumber() == 0; }, 5000)) << ShownNumber();
    CWnd* link = View().ControlSet().Get(IDC_CAMERA_ADD_TAB);
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->isVisible());
    auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetTabCount(), 2);
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    QTest::mouseClick(tabs->GetTab(1), Qt::LeftButton, {}, tabs->GetTab(1)->rect().center());
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000));
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownNumber() == 0xFFFF; }, 5000)) << ShownNumber();
    EXPECT_FALSE(link->isVisible());
}

// A dual-stream camera's file (its data stream of the cameras' kind): one graph renders both
// pictures, the chosen camera's in the main window and the other one in the second camera's
// window, a tab swaps them, and a save, whose rebuilt graph binds both windows again, writes
// both pictures.
TEST_F(StreamCameras, ADualStreamCameraFileShowsBothCamerasFromOneGraph)
{
    ShowsBothCamerasFromOneGraph();
    // The automatic renderer choice (one screen: VMR-7) is in the profiler's report.
    EXPECT_NE(g_PerfCounters.Report().find("MpegPlayerAdv->AddVideoRenderer_AddFilter: counts="), std::string::npos)
        << g_PerfCounters.Report();
}

// Fault: with the enhanced renderer chosen, binding the second camera's window moved the
// chosen camera's renderer into it; the main pane went empty and the other camera never
// showed, again after every save.
TEST_F(StreamCameras, ADualStreamCameraFileShowsBothCamerasOnTheEnhancedRenderer)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_xblb_two_cameras.avi"));
    const auto shipped = qScopeGuard([] { View().Options().UpdateSettings([](ViewSettings& o) { o.VideoRenderer = ViewSettings().VideoRenderer; }); });
    auto* page = OpenPreferencesPage<CPlaybackSettingsDialog>();
    ASSERT_NE(page, nullptr);
    CWnd* evr = page->GetDlgItem(1256);
    ASSERT_TRUE(evr && evr->isVisible()) << "the EVR radio is offered";
    QTest::mouseClick(evr, Qt::LeftButton, Qt::NoModifier, QPoint(5, evr->height() / 2));
    QTest::mouseClick(View().Options().GetPreferences()->GetDlgItem(IDCANCEL), Qt::LeftButton);
    ASSERT_EQ(View().Options().Get().VideoRenderer, 3);
    ShowsBothCamerasFromOneGraph();
    GUID clsid = GUID_NULL;
    if (CVideoRenderer* r = RendererOf(*Parts()->Session().Player()))
        r->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_EnhancedVideoRenderer);
}

void StreamCameras::ShowsBothCamerasFromOneGraph()
{
    const QString file = QStringLiteral("avi_xblb_two_cameras.avi");
    VANTOREL_REQUIRE_FIXTURE(file);
    // File > Recent Files; the preview is built again on both pictures once they are known.
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    ASSERT_TRUE(mainroad::ChooseRecentFile(FixturePath(file)));
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000));
    ASSERT_TRUE(opened.takeFirst().at(0).toBool());
    ASSERT_TRUE(QTest::qWaitFor(TabsShown, 10000)) << "two picture tracks: the camera tabs";
    CWnd* main = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    const auto shown = [main] {
        CDialogCameraExtraView* extra = View().Cameras().GetExtraCameraView();
        return std::pair {NumberShownIn(main), NumberShownIn(extra ? extra->GetVideoWindow() : nullptr)};
    };
    // Frame 0 of the rear (negated) camera has every number block white: its pane is the
    // brighter one on screen.
    const auto showsBoth = [&](int camera) {
        const std::pair<int, int> expected = camera == 0 ? std::pair {0, 0xFFFF} : std::pair {0xFFFF, 0};
        if (!QTest::qWaitFor([&] { return shown() == expected; }, 20000))
            return false;
        CDialogCameraExtraView* extra = View().Cameras().GetExtraCameraView();
        const double mainLit = mainroad::Lit(main), extraLit = mainroad::Lit(extra->GetVideoWindow());
        EXPECT_TRUE(camera == 0 ? extraLit > mainLit : mainLit > extraLit) << "camera " << camera << ": " << mainLit << " / " << extraLit;
        return true;
    };
    // The camera this file showed last comes first, whichever it was.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == std::pair {0, 0xFFFF} || shown() == std::pair {0xFFFF, 0}; }, 20000))
        << shown().first << " / " << shown().second;
    ASSERT_TRUE(showsBoth(shown().first == 0 ? 0 : 1));
    EXPECT_TRUE(View().Cameras().GetExtraCameraView()->isVisible());
    auto* tabs = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_TABS));
    ASSERT_NE(tabs, nullptr);
    for (int camera : {1, 0, 1}) {
        QTest::mouseClick(tabs->GetTab(camera), Qt::LeftButton, {}, tabs->GetTab(camera)->rect().center());
        EXPECT_TRUE(showsBoth(camera)) << "camera " << camera << ": " << shown().first << " / " << shown().second;
    }

    ASSERT_TRUE(SaveMediaAs(QStringLiteral("ride_cut.avi")));
    EXPECT_TRUE(showsBoth(1)) << "after the save: " << shown().first << " / " << shown().second;
    const ProbedFile saved = Probe(out.filePath(QStringLiteral("ride_cut.avi")), false);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(std::count_if(saved.streams.begin(), saved.streams.end(), [](const ProbedStream& s) { return s.type == QLatin1String("video"); }),
              2);
    // Two pictures are cut on key frames: the save says so, and nothing else.
    for (const QString& box : boxes)
        EXPECT_TRUE(box.contains(QStringLiteral("more than one video stream"))) << box.toStdString();
}

TEST_F(StreamCameras, OnePictureTrackGetsNoTabs)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
    // The tabs a camera file before it showed go once the new file's cameras are known, which
    // on a loaded machine may come after its streams are listed.
    EXPECT_TRUE(QTest::qWaitFor([] { return !TabsShown(); }, 5000));
    QTest::qWait(100);
    EXPECT_FALSE(TabsShown());
}

} // namespace

namespace {

// With "keep project settings" on, the streams chosen for one file are chosen for the next one
// opened: in its stream window and in what its save writes. The next file may come while the
// preview's re-open on the choice still rebuilds the first file's window (a quick user, or a
// loaded machine): the choice goes all the same.
class StreamChoiceCarried : public PreviewStreams, public ::testing::WithParamInterface<bool> {};

TEST_P(StreamChoiceCarried, ToTheNextFileWithTheMarkers)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    const bool nextBeforeRebuild = GetParam();
    CWorkspaceStreamChoice* commands = Parts()->StreamChoice();
    const CWorkspaceStreamChoice::Analyser analyse = commands->GetAnalyser();
    const auto restoreAnalyser = qScopeGuard([&] { commands->SetAnalyser(analyse); });
    auto hold = std::make_shared<std::atomic<bool>>(false);
    commands->SetAnalyser([hold, analyse](const QString& path, const std::atomic<bool>& cancel) {
        while (*hold && !cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return analyse(path, cancel);
    });
    const ViewSettings was = View().Options().Get();
    View().Options().UpdateSettings([](ViewSettings& o) {
        o.ApplyProjectSettingsOnOpenedFiles = 1;
        o.ShowWarnOnApplyProjectSettingsOnOpenedFiles = 0;
    });
    const auto restore = qScopeGuard([&] {
        View().Options().UpdateSettings([&](ViewSettings& o) {
            o.ApplyProjectSettingsOnOpenedFiles = was.ApplyProjectSettingsOnOpenedFiles;
            o.ShowWarnOnApplyProjectSettingsOnOpenedFiles = was.ShowWarnOnApplyProjectSettingsOnOpenedFiles;
        });
    });
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
    // The re-open's analysis waits; the window of the first file is gone meanwhile.
    *hold = nextBeforeRebuild;
    ASSERT_TRUE(ChooseInStreamWindow({{1, 1}})) << boxes.join(QLatin1Char('|')).toStdString();
    if (nextBeforeRebuild)
        ASSERT_EQ(commands->StreamSelection(), nullptr);
    else
        ASSERT_TRUE(QTest::qWaitFor([] { return mainroad::StreamsListed() && !Parts()->Opening().IsOpening(); }, 10000));

    const QString next = out.filePath(QStringLiteral("next_take.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kMp4), next));
    // It opens, then plays again on the carried sound; the timeline has the keys after it.
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    ASSERT_TRUE(mainroad::ChooseRecentFile(next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 20000));
    *hold = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() >= 2; }, 40000)) << "no second opening on the carried sound";
    EXPECT_TRUE(opened.at(0).at(0).toBool());
    EXPECT_TRUE(opened.at(1).at(0).toBool());
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == View().ControlSet().SliderWindow(); }, 5000));
    // The next file's window, once its streams are listed, ticks the second sound for the preview.
    bool ticked = false;
    onDialog = [&](CDialog* d) {
        if (auto* window = qobject_cast<CDialogStreamSelection*>(d))
            for (CStreamElement* row : window->GetTracksPanel()->GetRows())
                if (row->GetRecord() == window->GetStreamByIndex(1, 1))
                    ticked = row->GetPreviewBox()->GetCheck() == 1;
        return int(IDOK);
    };
    ASSERT_TRUE(QTest::qWaitFor([] {
        const CDialogStreamSelection* w = Parts()->StreamChoice()->StreamSelection();
        return w && w->AreStreamsSet() && w->GetActiveStreamIndex(1) == 1 && !Parts()->Opening().IsOpening();
    }, 20000)) << "the second sound is not chosen for the next file";
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(kEditMenu, ID_STREAM_SELECTION));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 5000)) << "the window shows the first sound";
    onDialog = nullptr;

    ASSERT_TRUE(SaveMediaAs(QStringLiteral("next_cut.mp4")));
    const ProbedFile probe = Probe(saveAnswer, false);
    ASSERT_TRUE(probe.ok);
    std::vector<int> rates;
    for (const ProbedStream& s : probe.streams)
        if (s.type == QLatin1String("audio"))
            rates.push_back(s.sampleRate);
    EXPECT_EQ(rates, std::vector<int> {44100}) << "only the second sound is written";

    // A file with one sound keeps its own: nothing it lacks is asked of it.
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mkv_h264_aac.mkv"))));
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
    EXPECT_EQ(Parts()->StreamChoice()->StreamSelection()->GetActiveStreamIndex(1), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return VideoShown(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(PreviewStreams, StreamChoiceCarried, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("BeforeTheFirstWindowIsRebuilt")
                                               : std::string("OnceTheFirstWindowIsRebuilt");
                         });

// Another picture stream chosen in the stream window: the library grid's frames show it. The
// second track of the camera file is the first one negated, so its frames are brighter.
TEST_F(PreviewStreams, ThePictureStreamChosenIsTheOneTheLibraryFramesShow)
{
    const QString file = QStringLiteral("mp4_two_cameras.mp4");
    VANTOREL_REQUIRE_FIXTURE(file);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(file)));
    ASSERT_TRUE(QTest::qWaitFor([] { return Grid() && Grid()->GetItemCount() == 1; }, 10000));
    // The mean grey of the first frame of the tile.
    const auto frameGrey = [] {
        const QRect r = Grid()->GetItem(0)->GetRects().front();
        const QImage image = Grid()->viewport()->grab().toImage();
        const QPoint centre(r.left() + 55, r.bottom() - 40 - Grid()->verticalScrollBar()->value());
        double sum = 0;
        int n = 0;
        for (int y = centre.y() - 25; y <= centre.y() + 25; ++y)
            for (int x = centre.x() - 40; x <= centre.x() + 40; ++x)
                if (image.rect().contains(x, y)) {
                    sum += qGray(image.pixel(x, y));
                    ++n;
                }
        return n ? sum / n : -1.0;
    };
    // The strip's frames are drawn once its middle is no longer the strip's own colour.
    const auto filled = [] {
        const QRect r = Grid()->GetItem(0)->GetRects().front();
        const QImage image = Grid()->viewport()->grab().toImage();
        const QPoint p(r.left() + 55, r.bottom() - 40 - Grid()->verticalScrollBar()->value());
        return image.rect().contains(p) && (image.pixel(p) & 0xFFFFFF) != 0x151A1Bu;
    };
    ASSERT_TRUE(QTest::qWaitFor(filled, 20000)) << "no frames";
    double first = 0;
    QTest::qWait(300);  // every frame of the strip drawn
    first = frameGrey();
    ASSERT_TRUE(ChooseInStreamWindow({{0, 1}})) << boxes.join(QLatin1Char('|')).toStdString();
    double second = first;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (second = frameGrey()) > first + 40; }, 20000))
        << "the frames stay " << second << " (were " << first << ")";
}

// Two files of one ride: the stream window lists the two cameras' pictures, the front camera
// first, and choosing one shows it and makes it the file edited; a save writes the other
// camera's fragments too, under the name with the other camera's tag.
TEST_F(StreamCameras, APairIsListedAsItsTwoCamerasAndItsSaveWritesBoth)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_anamorphic.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    const QString frontPath = out.filePath(QStringLiteral("ride_CAM1_0007.mp4"));
    const QString rearPath = out.filePath(QStringLiteral("ride_CAM2_0007.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), rearPath));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    ASSERT_TRUE(QTest::qWaitFor([] { return View().Cameras().IsCameraMode(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 10000));
    QWidget* main = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 10000));
    // The width of the lit picture across the lower half of the main window.
    const auto pictureWidth = [main] { return mainroad::PictureWidth(main->grab().toImage()); };
    const int frontWidth = pictureWidth();

    QStringList videoRows;
    bool chose = false;
    onDialog = [&](CDialog* d) {
        auto* window = qobject_cast<CDialogStreamSelection*>(d);
        if (!window)
            return int(IDCANCEL);
        for (CStreamElement* row : window->GetTracksPanel()->GetRows())
            if (row->GetRecord()->nStreamType == 0)
                videoRows << row->GetRecord()->strInfo;
        if (CStreamElement* rearRow = [&]() -> CStreamElement* {
                for (CStreamElement* row : window->GetTracksPanel()->GetRows())
                    if (row->GetRecord() == window->GetStreamByIndex(0, 1))
                        return row;
                return nullptr;
            }()) {
            QTest::mouseClick(rearRow->GetPreviewBox(), Qt::LeftButton, {}, QPoint(5, 5));
            QCoreApplication::processEvents();  // the box posts its click
            chose = true;
        }
        return int(IDOK);
    };
    QSignalSpy reopened(Parts(), &CWorkspaceEditing::opened);
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(kEditMenu, ID_STREAM_SELECTION));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !videoRows.isEmpty(); }, 5000)) << "no stream window";
    onDialog = nullptr;
    ASSERT_TRUE(!reopened.isEmpty() || reopened.wait(20000)) << "the rear camera's file is not opened";
    ASSERT_TRUE(reopened.takeFirst().at(0).toBool());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 10000));
    ASSERT_EQ(videoRows.size(), 2) << videoRows.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(videoRows[0].contains(QStringLiteral("ride_CAM1_0007.mp4"))) << videoRows[0].toStdString();
    EXPECT_TRUE(videoRows[1].contains(QStringLiteral("ride_CAM2_0007.mp4"))) << videoRows[1].toStdString();
    ASSERT_TRUE(chose);
    EXPECT_EQ(View().Cameras().GetSelectedCamera(), 1);
    // The rear camera's wider (anamorphic) picture in the main window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictureWidth() > frontWidth + 40; }, 10000))
        << pictureWidth() << " against " << frontWidth;

    ASSERT_TRUE(SaveMediaAs(QStringLiteral("trip_CAM2_cut.mp4")));
    const QString rearOut = saveAnswer;
    const QString frontOut = out.filePath(QStringLiteral("trip_CAM1_cut.mp4"));
    ASSERT_TRUE(QFileInfo::exists(frontOut)) << "no front camera output";
    // Each output holds its own camera's pictures, copied.
    const auto firstPicture = [](const QString& path) {
        const ProbedFile f = Probe(path);
        const ProbedStream* video = f.ok ? f.First(QStringLiteral("video")) : nullptr;
        return video && !video->hashes.isEmpty() ? video->hashes.front() : QString();
    };
    const auto pictures = [](const QString& path) {
        const ProbedFile f = Probe(path);
        const ProbedStream* video = f.ok ? f.First(QStringLiteral("video")) : nullptr;
        return video ? video->hashes : QStringList();
    };
    const QString rearFirst = firstPicture(rearOut), frontFirst = firstPicture(frontOut);
    ASSERT_FALSE(rearFirst.isEmpty());
    ASSERT_FALSE(frontFirst.isEmpty());
    EXPECT_TRUE(pictures(rearPath).contains(rearFirst));
    EXPECT_TRUE(pictures(frontPath).contains(frontFirst));
    // The rear camera's file is 2 s, the front one's 10 s: the timeline is the rear camera's,
    // and both outputs hold its whole span.
    EXPECT_EQ(pictures(rearOut).size(), pictures(rearPath).size());
    EXPECT_EQ(pictures(frontOut).size(), pictures(rearPath).size());
    Parts()->Opening().CloseMediaFile();
}

} // namespace
