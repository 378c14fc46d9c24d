// The library preview as the user meets it: a click on a tile plays that file on the Player
// tab without opening it for editing, the transport acts on it, the same tile again resumes
// where it was left, and an editing tab brings the edited file back.
#include <QFile>
#include <QMouseEvent>
#include <QFileInfo>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <optional>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "PlayerTestSupport.h"
#include "StopsOnlyWhenLetOut.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/win/Menu.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "project/XTLParser.h"
#include "workspace/LibraryPreview.h"
#include "workspace/DialogMediaLibraryDeleteFiles.h"
#include "workspace/PreviewSession.h"
#include "workspace/ProjectTabs.h"
#include "app/Splash.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceProjects.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"
#include "saving/Screenshot.h"

namespace {

constexpr int64_t kSecond = 10000000;

class LibraryPreviewTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Each case starts from an empty workspace and library.
        Parts()->Opening().CloseMediaFile();
        Parts()->ProjectTabs()->ResetTimelineItems();
    }

    static CLibraryPreview& Preview() { return *Parts()->LibraryPreview(); }
    static CSkinProjectTab& Strip() { return *qobject_cast<CSkinProjectTab*>(View().ControlSet().Get(IDC_PROJECT_TABS)); }

    // Copies of the fixtures opened one after another: a tile each, the last one live.
    bool OpenTiles(const std::vector<std::pair<QString, QString>>& copies)
    {
        for (const auto& [fixture, name] : copies) {
            const QString path = dir.filePath(name);
            if (!QFile::exists(FixturePath(fixture)) || !QFile::copy(FixturePath(fixture), path) || !OpenThroughMenu(path))
                return false;
            paths << path;
        }
        return Grid() && Grid()->GetItemCount() == int(copies.size());
    }

    static void ClickTile(int position, Qt::KeyboardModifiers modifiers = {})
    {
        const QRect r = Grid()->GetItem(position)->GetRects().front();
        const QPoint p = QPoint(r.center().x(), r.top() + 10) - QPoint(0, Grid()->verticalScrollBar()->value());
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, p);
    }

    // The frame number drawn in the picture the preview shows; -1 for none.
    static int PreviewFrame()
    {
        const CMpegPlayerAdv* player = Preview().Player();
        CVideoRenderer* r = player && !player->IsCreating() ? RendererOf(*player) : nullptr;
        return r ? FrameNumberOfImage(r->LastFrame()) : -1;
    }

    // The preview of that file shows its picture at the frame.
    static bool Shows(const QString& path, int frame)
    {
        return QTest::qWaitFor(
            [&] {
                const CMpegPlayerAdv* player = Preview().Player();
                return player && Preview().IsBuilt() && PlayedClips().value(0) == path && std::abs(PreviewFrame() - frame) <= 1 &&
                       mainroad::VideoShown();
            },
            10000);
    }

    // The timelines of the preview's project as it lies on disk.
    static std::vector<QVL_TimeLine> PlayedProject()
    {
        std::vector<QVL_TimeLine> timelines;
        QFile file(Preview().GetProjectFile());
        if (Preview().GetProjectFile().isEmpty() || !file.open(QIODevice::ReadOnly))
            return timelines;
        const QByteArray bytes = file.readAll();
        QStringDecoder decode(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
        if (FAILED(ReadTimelineListText(decode(bytes), timelines)))
            timelines.clear();
        return timelines;
    }

    // The sound stream (1-based, 0 none) the preview's project plays; -1 without a track.
    // Edit > Stream Selection: the preview box of the stream of that kind and number is clicked
    // as the user does. Only the preview's own window is worked when previewOnly; inspect sees
    // the window first.
    void ClickStreamPreviewBox(int kind, int index, bool previewOnly = true,
                               const std::function<void(CDialogStreamSelection*)>& inspect = {})
    {
        bool clicked = false;
        onDialog = [&](CDialog* d) {
            auto* window = qobject_cast<CDialogStreamSelection*>(d);
            if (!window || (previewOnly && window != Preview().StreamSelection()))
                return int(previewOnly ? IDCANCEL : IDOK);
            if (inspect)
                inspect(window);
            for (CStreamElement* row : window->GetTracksPanel()->GetRows())
                if (row->GetRecord() == window->GetStreamByIndex(kind, index)) {
                    QTest::mouseClick(row->GetPreviewBox(), Qt::LeftButton, {}, QPoint(5, 5));
                    QCoreApplication::processEvents();  // the box posts its click
                    clicked = true;
                }
            return int(IDOK);
        };
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(kEditMenu, ID_STREAM_SELECTION));
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicked; }, 5000));
        onDialog = nullptr;
    }

    static int PlayedSound()
    {
        const std::vector<QVL_TimeLine> timelines = PlayedProject();
        if (timelines.empty() || timelines[0].groups.empty() || timelines[0].groups[0].tracks.empty())
            return -1;
        return timelines[0].groups[0].tracks[0].audio;
    }

    // The sources of the clips the preview's project holds.
    static QStringList PlayedClips()
    {
        QStringList sources;
        for (const QVL_TimeLine& t : PlayedProject())
            for (const QVL_TimeLineGroup& g : t.groups)
                for (const QVL_TimeLineTrack& track : g.tracks)
                    for (const QVL_TimeLineClip& c : track.clips)
                        sources << c.src;
        return sources;
    }

    static QString PlayerTabName()
    {
        const int index = Strip().FindTab(Parts()->ProjectTabs()->GetPlayerItem());
        return index >= 0 ? Strip().GetTab(index)->GetTooltipText() : QString();
    }

    static bool PlayShown() { return View().ControlSet().Get(IDC_PLAY_BUTTON)->isVisible() && !View().ControlSet().Get(IDC_PAUSE_BUTTON)->isVisible(); }

    // The preview's sound renderer, null without one.
    static CAudioRenderer* PreviewSound()
    {
        const CMpegPlayerAdv* player = Preview().Player();
        IGraphBuilder* graph = player && Preview().IsBuilt() ? player->Graph() : nullptr;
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
    // The level the preview's sound is rendered at (hundredths of a decibel, -10000 silent).
    static LONG PreviewVolume()
    {
        LONG volume = 1;
        if (CAudioRenderer* sound = PreviewSound())
            sound->get_Volume(&volume);
        return volume;
    }

    static CSkinEditFramesEx* Field(int id) { return qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(id)); }

    QTemporaryDir dir;
    QStringList paths;
};

TEST_F(LibraryPreviewTest, ATileClickedPlaysOnThePlayerTabAndTheSameTileResumesWhereItWasLeft)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "first.mp4"}, {"avi_mpeg4_mp3.avi", "second.avi"}, {"mkv_h264_aac.mkv", "third.mkv"}}));
    const int editingTabs = Strip().GetTabCount();
    MarkFragmentCut(2, 6);
    const std::vector<QVL_TimeLineMarker> marks = View().ControlSet().Slider()->GetMarkers();
    ASSERT_FALSE(marks.empty());

    QAction* undo = FindMenuCommand(Frame().GetMenu(), ID_EDIT_UNDO);
    ASSERT_TRUE(undo);
    ASSERT_TRUE(undo->isEnabled()) << "the cut is the edited tab's step";

    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    EXPECT_LT(View().ControlSet().Slider()->GetMarkers().size(), marks.size()) << "the edited markers stay behind the preview";
    EXPECT_FALSE(undo->isEnabled()) << "the Player tab offers the edited tab's step";
    // Not opened for editing, and the edited file closed: no timeline stays behind the preview.
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
    EXPECT_TRUE(Parts()->Opening().InputFile().isEmpty());
    EXPECT_EQ(View().ControlSet().Slider()->GetTimelineLength(), 0);
    EXPECT_EQ(Strip().GetTabCount(), editingTabs + 1);
    EXPECT_EQ(Strip().GetActiveTabID(), Parts()->ProjectTabs()->GetPlayerItem());
    EXPECT_EQ(PlayerTabName(), QStringLiteral("first.mp4"));
    const QString project = Preview().GetProjectFile();
    EXPECT_TRUE(QFileInfo(project).isAbsolute());
    EXPECT_EQ(QFileInfo(project).suffix(), QStringLiteral("ssp"));
    EXPECT_TRUE(QFile::exists(project));
    ASSERT_TRUE(Preview().GetPositionSlider());
    EXPECT_FALSE(Preview().GetPositionSlider()->isVisible()) << "the slider waits for the mouse at the picture's bottom";
    // The length shown beside the position is the previewed file's, not the edited one's.
    auto* length = qobject_cast<CSkinStatic*>(View().ControlSet().Get(IDC_DURATION_LABEL));
    ASSERT_TRUE(length);
    EXPECT_TRUE(length->GetText().contains(QStringLiteral("00:00:10"))) << length->GetText().toStdString();
    Shot("library-preview-paused", &Frame());

    // The Play button plays the preview; Pause stops it somewhere past its first second.
    QTest::mouseClick(View().ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton);
    EXPECT_TRUE(View().HasTimer(TIMER_LIBRARY_PREVIEW));
    ASSERT_TRUE(QTest::qWaitFor([] { return Preview().GetPosition() > kSecond + kSecond / 2; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return Preview().GetPositionSlider()->GetPos() > kSecond; }, 10000)) << "the slider follows";
    Shot("library-preview-playing", &Frame());
    QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
    EXPECT_FALSE(View().HasTimer(TIMER_LIBRARY_PREVIEW));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Preview().IsRunning(); }, 5000));
    QTest::qWait(200);
    const int64_t left = Preview().GetPosition();
    const int leftFrame = int((left + kSecond / 50) / (kSecond / 25));

    // Another tile starts at its own beginning; back to the first, it resumes where it was left.
    ClickTile(1);
    ASSERT_TRUE(Shows(paths[1], 0)) << PreviewFrame();
    EXPECT_EQ(PlayerTabName(), QStringLiteral("second.avi"));
    EXPECT_EQ(Strip().GetTabCount(), editingTabs + 1) << "one Player tab";
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], leftFrame)) << PreviewFrame() << " for " << leftFrame;
    EXPECT_LE(std::abs(Preview().GetPosition() - left), kSecond / 25);
    EXPECT_EQ(Preview().GetPositionSlider()->GetPos(), left);

    // More tiles selected: the first of them alone is played.
    ClickTile(1);
    ASSERT_TRUE(Shows(paths[1], 0));
    ClickTile(2, Qt::ControlModifier);
    ClickTile(0, Qt::ControlModifier);
    QCoreApplication::processEvents();
    std::vector<int> selected;
    Grid()->GetSelectedItems(selected);
    ASSERT_EQ(selected.size(), 3u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Preview().IsBuilt() && PlayedClips().size() == 1; }, 10000));
    EXPECT_EQ(PlayedClips(), QStringList {Grid()->GetLibraryItem(selected.front())->m_strPath});

    // An editing tab brings the edited file back; the preview and its project go.
    CSkinClosableTab* edited = Strip().GetTab(editingTabs - 1);
    ASSERT_TRUE(edited);
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    QTest::mouseClick(edited, Qt::LeftButton, {}, QPoint(12, edited->height() / 2));
    ASSERT_TRUE(opened.wait(20000));
    EXPECT_TRUE(opened.takeFirst().at(0).toBool());
    EXPECT_FALSE(Preview().IsPreviewing());
    EXPECT_FALSE(QFile::exists(project));
    EXPECT_FALSE(Parts()->Session().IsReleased());
    EXPECT_EQ(Parts()->Opening().InputFile(), paths[2]);
    EXPECT_EQ(View().ControlSet().Slider()->GetMarkers().size(), marks.size()) << "the edited tab's markers come back";
    EXPECT_TRUE(undo->isEnabled()) << "the edited tab's history came back without its step";
    EXPECT_TRUE(QTest::qWaitFor(mainroad::VideoShown, 5000));
    EXPECT_FALSE(Preview().GetPositionSlider()->isVisible());

    // The Player tab previews its tile again, alone selected, where it was left; the edited
    // file closes again.
    CSkinClosableTab* player = Strip().GetTab(Strip().FindTab(Parts()->ProjectTabs()->GetPlayerItem()));
    ASSERT_TRUE(player);
    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(12, player->height() / 2));
    ASSERT_TRUE(Shows(paths[0], leftFrame)) << PreviewFrame() << " for " << leftFrame;
    EXPECT_LT(View().ControlSet().Slider()->GetMarkers().size(), marks.size());
    EXPECT_EQ(View().ControlSet().Slider()->GetTimelineLength(), 0);
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
    Grid()->GetSelectedItems(selected);
    EXPECT_EQ(selected, std::vector<int> {0});
}

TEST_F(LibraryPreviewTest, PlayGoesOnToTheNextTileAndStopsAtTheEndOfTheLast)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "long.mp4"}, {"mkv_h264_aac.mkv", "next.mkv"}, {"mkv_h264_aac.mkv", "last.mkv"}}));
    ClickTile(1);
    ASSERT_TRUE(Shows(paths[1], 0)) << PreviewFrame();
    QTest::mouseClick(View().ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton);
    EXPECT_FALSE(PlayShown());
    // The first ends after two seconds: the next tile is selected, previewed and played.
    ASSERT_TRUE(QTest::qWaitFor([] { return PlayerTabName() == QLatin1String("last.mkv"); }, 15000));
    std::vector<int> selected;
    Grid()->GetSelectedItems(selected);
    EXPECT_EQ(selected, std::vector<int> {2});
    EXPECT_EQ(PlayedClips(), QStringList {paths[2]});
    EXPECT_TRUE(QTest::qWaitFor([] { return Preview().IsRunning(); }, 10000));
    // The last one stops at its end, with the timer of the preview.
    ASSERT_TRUE(QTest::qWaitFor(PlayShown, 15000));
    EXPECT_FALSE(View().HasTimer(TIMER_LIBRARY_PREVIEW));
    EXPECT_FALSE(Preview().IsPreviewPlaying());
    EXPECT_GE(Preview().GetPosition(), 2 * kSecond - kSecond / 5);
    Grid()->GetSelectedItems(selected);
    EXPECT_EQ(selected, std::vector<int> {2});
    QTest::qWait(500);
    EXPECT_FALSE(View().HasTimer(TIMER_LIBRARY_PREVIEW)) << "an idle preview ticks";

    // Stop goes back to the beginning, without a timer either.
    QTest::mouseClick(View().ControlSet().Get(IDC_STOP_BUTTON), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return PreviewFrame() == 0; }, 5000)) << PreviewFrame();
    EXPECT_EQ(Preview().GetPositionSlider()->GetPos(), 0);
    EXPECT_FALSE(View().HasTimer(TIMER_LIBRARY_PREVIEW));

    // The position slider seeks the preview when it moved 10 ms or more from where it was last
    // handled; a smaller move seeks nothing but is where the next move is measured from.
    CSimpleSliderMediaLibraryPlayer* seek = Preview().GetPositionSlider();
    const auto slide = [seek](int64_t to) {
        seek->SetPos(to);
        seek->NotifyParent(SB_THUMBTRACK);
        QTest::qWait(300);
        return Preview().GetPosition();
    };
    const int64_t second = slide(kSecond);
    EXPECT_TRUE(QTest::qWaitFor([] { return std::abs(PreviewFrame() - 25) <= 1; }, 5000)) << PreviewFrame();
    EXPECT_EQ(slide(kSecond + 60000), second) << "a 6 ms move seeks";
    EXPECT_EQ(slide(kSecond + 120000), second) << "a second 6 ms move seeks";
    EXPECT_NE(slide(kSecond + 230000), second) << "an 11 ms move does not seek";
}

TEST_F(LibraryPreviewTest, WhileATilePreviewsTheEditedTimesAreReadOnlyAndMuteSilencesThePreview)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "sound.mp4"}, {"mkv_h264_aac.mkv", "edited.mkv"}}));
    const int editingTabs = Strip().GetTabCount();
    ASSERT_FALSE(Field(IDC_POSITION_FIELD)->IsReadOnlyMode());

    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    for (int id : {IDC_POSITION_FIELD, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD})
        EXPECT_TRUE(Field(id)->IsReadOnlyMode()) << id;

    // Mute silences the sound the preview plays, and gives it back.
    ASSERT_TRUE(QTest::qWaitFor([] { return PreviewSound() != nullptr; }, 5000));
    const LONG heard = PreviewVolume();
    ASSERT_GT(heard, -10000);
    CWnd* mute = View().ControlSet().Get(IDC_MUTE_BUTTON);
    ASSERT_TRUE(mute && mute->isVisible());
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_EQ(PreviewVolume(), -10000);
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_EQ(PreviewVolume(), heard);

    // The edited tab back: its times take typing again.
    CSkinClosableTab* edited = Strip().GetTab(editingTabs - 1);
    ASSERT_TRUE(edited);
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    QTest::mouseClick(edited, Qt::LeftButton, {}, QPoint(12, edited->height() / 2));
    ASSERT_TRUE(opened.wait(20000));
    EXPECT_FALSE(Field(IDC_POSITION_FIELD)->IsReadOnlyMode());
}

// Fault: the position field counted the preview in whole seconds: on a picture 2.36 s in it
// read 02;00. It names the picture shown and its number within its second, also while
// the edited file behind the preview has a cut collapsed off its timeline.
TEST_F(LibraryPreviewTest, ThePositionFieldNamesThePictureShown)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "counted.mp4"}, {"mkv_h264_aac.mkv", "behind.mkv"}}));
    const int32_t collapse = View().Options().Get().CollapseCutOutIntervals;
    View().Options().UpdateSettings([](ViewSettings& o) { o.CollapseCutOutIntervals = 1; });
    MarkFragmentCut(10, 40);
    View().Options().UpdateSettings([collapse](ViewSettings& o) { o.CollapseCutOutIntervals = collapse; });

    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    // A click on the position slider a quarter along: a picture well inside a second.
    CSimpleSliderMediaLibraryPlayer* seek = Preview().GetPositionSlider();
    const QPoint at(seek->width() * 237 / 1000, seek->height() / 2);
    QTest::mousePress(seek, Qt::LeftButton, {}, at);
    QTest::mouseRelease(seek, Qt::LeftButton, {}, at);
    ASSERT_GT(seek->GetPos(), kSecond);
    // 25 pictures a second, each with its number drawn in it.
    const auto expected = [] {
        const int frame = PreviewFrame();
        return QString::asprintf("00:00:%02d;%02d", frame / 25, frame % 25);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return PreviewFrame() > 0 && Field(IDC_POSITION_FIELD)->GetText() == expected(); }, 5000))
        << Field(IDC_POSITION_FIELD)->GetText().toStdString() << " on picture " << PreviewFrame();
}

TEST_F(LibraryPreviewTest, ASoundChosenForThePreviewPlaysWhereItStoodAndStaysWithItsFile)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "two-sounds.mp4"}, {"mkv_h264_aac.mkv", "edited.mkv"}}));
    const CDialogStreamSelection* editedStreams = Parts()->StreamChoice()->StreamSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editedStreams = Parts()->StreamChoice()->StreamSelection()) && editedStreams->AreStreamsSet(); }, 10000));
    QSignalSpy firstShown(&Preview(), &CLibraryPreview::shown);
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    EXPECT_EQ(PlayedSound(), 1);
    CSimpleSliderMediaLibraryPlayer* seek = Preview().GetPositionSlider();
    seek->SetPos(kSecond);
    seek->NotifyParent(SB_THUMBTRACK);
    ASSERT_TRUE(QTest::qWaitFor([] { return std::abs(PreviewFrame() - 25) <= 1; }, 5000)) << PreviewFrame();
    // The picture can stand before the graph reports it settled; that report is not the rebuild's.
    ASSERT_TRUE(firstShown.size() > 0 || firstShown.wait(10000));

    // Edit > Stream Selection shows the previewed file's streams; its second sound is chosen.
    QSignalSpy rebuilt(&Preview(), &CLibraryPreview::shown);
    int sounds = 0;
    int editable = 0;
    ASSERT_NO_FATAL_FAILURE(ClickStreamPreviewBox(1, 1, true, [&](CDialogStreamSelection* window) {
        sounds = window->GetStreamCount(1);
        for (CStreamElement* row : window->GetTracksPanel()->GetRows())
            editable += row->GetEditingBox()->isEnabled() ? 1 : 0;
    }));
    EXPECT_EQ(sounds, 2);
    EXPECT_EQ(editable, 0) << "a previewed file is not cut: no stream of it is chosen for keeping";
    // Built again on the choice, at the picture it showed.
    ASSERT_TRUE(rebuilt.size() > 0 || rebuilt.wait(10000));
    EXPECT_EQ(rebuilt.takeFirst().at(0).value<HRESULT>(), S_OK);
    EXPECT_EQ(PlayedSound(), 2);
    EXPECT_TRUE(Shows(paths[0], 25)) << PreviewFrame();
    // The edited file closed for the preview: the choice is the preview's alone.
    const CDialogStreamSelection* edited = Parts()->StreamChoice()->StreamSelection();
    EXPECT_TRUE(!edited || edited->GetActiveStreamIndex(1) == 0) << "the edited file's choice";

    // Another tile plays its own sound; back to the first, the chosen one again.
    ClickTile(1);
    ASSERT_TRUE(Shows(paths[1], 0)) << PreviewFrame();
    EXPECT_EQ(PlayedSound(), 1);
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 25)) << PreviewFrame();
    EXPECT_EQ(PlayedSound(), 2);
}

// A project loaded while a tile is previewed replaces the editing tabs with its own; the Player
// tab stays, under its plain name, with nothing previewed until a tile is chosen again.
TEST_F(LibraryPreviewTest, AProjectLoadedDuringAPreviewKeepsThePlayerTab)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "kept.mp4"}, {"mkv_h264_aac.mkv", "previewed.mkv"}}));
    QVL_TimeLine timeline;
    QVL_TimeLineClip clip;
    clip.src = paths[0];
    clip.stop = 4 * kSecond;
    timeline.groups.emplace_back().tracks.emplace_back().clips = {clip};
    QVL_TimeLines doc;
    doc.timelines.push_back(timeline);
    const QString project = dir.filePath(QStringLiteral("loaded.ssp"));
    ASSERT_EQ(CXTLParser().WriteXTL(project, doc, nullptr, true), S_OK);
    ClickTile(1);
    ASSERT_TRUE(Shows(paths[1], 0)) << PreviewFrame();
    const int player = Parts()->ProjectTabs()->GetPlayerItem();
    ASSERT_NE(player, 0);

    openAnswer = project;
    yesNoAnswer = IDNO;
    QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(60000)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(applied.takeFirst().at(0).toBool()) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded(); }, 20000));
    ASSERT_EQ(Strip().GetTabCount(), 2);
    EXPECT_EQ(Parts()->ProjectTabs()->GetPlayerItem(), player);
    EXPECT_EQ(Strip().GetTabText(Strip().FindTab(player)).toUpper(), QStringLiteral("PLAYER"));
    const int live = Strip().GetActiveTabID();
    EXPECT_NE(live, player);
    EXPECT_EQ(Strip().GetTabText(Strip().FindTab(live)).toUpper(), QStringLiteral("LOADED.SSP"));
    EXPECT_FALSE(Preview().IsPreviewing());
    EXPECT_EQ(Parts()->Opening().InputFile(), paths[0]);

    // The Player tab chosen: the project's file closes, and nothing of the old library plays.
    CSkinClosableTab* tab = Strip().GetTab(Strip().FindTab(player));
    ASSERT_TRUE(tab);
    QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(12, tab->height() / 2));
    EXPECT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 5000));
    EXPECT_FALSE(Preview().IsPreviewing());
}

// A tab switched to plays the sound chosen on the tab left, where its own file has that sound;
// a file with one sound keeps its own.
TEST_F(LibraryPreviewTest, ATabSwitchedToTakesTheSoundChosenWhereItsFileHasIt)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "first.mp4"}, {"mkv_h264_aac.mkv", "one-sound.mkv"}, {"mp4_h264_2aac.mp4", "chosen.mp4"}}));
    const std::vector<int> tabs = Parts()->ProjectTabs()->GetEditingItems();
    ASSERT_EQ(tabs.size(), 3u);
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 30000));
    const auto activeSound = [] {
        const CDialogStreamSelection* streams = Parts()->StreamChoice()->StreamSelection();
        return streams && streams->AreStreamsSet() ? streams->GetActiveStreamIndex(1) : -1;
    };
    ASSERT_EQ(activeSound(), 0);

    // Edit > Stream Selection on the live tab: the second sound previewed.
    QSignalSpy reopened(Parts(), &CWorkspaceEditing::opened);
    ASSERT_NO_FATAL_FAILURE(ClickStreamPreviewBox(1, 1, false));
    ASSERT_TRUE(!reopened.isEmpty() || reopened.wait(20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainroad::StreamsListed() && activeSound() == 1; }, 20000)) << activeSound();

    const struct {
        const char* what;
        int tab;
        QString file;
        int sound;
    } rows[] = {{"the other file of two sounds", tabs[0], paths[0], 1}, {"a file of one sound", tabs[1], paths[1], 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(ClickTab(row.tab));
        ASSERT_EQ(View().OpenedFile().GetInputFileName(), row.file);
        EXPECT_TRUE(QTest::qWaitFor([&] { return mainroad::StreamsListed() && activeSound() == row.sound; }, 20000))
            << "the stream window shows sound " << activeSound();
        ASSERT_TRUE(ClickTab(tabs[2]));
        ASSERT_TRUE(QTest::qWaitFor([&] { return mainroad::StreamsListed() && activeSound() >= 0; }, 20000));
    }
}

// The picture stream chosen for the preview is the one the tiles show.
TEST_F(LibraryPreviewTest, APictureStreamChosenForThePreviewIsTheOneTheTilesShow)
{
    ASSERT_TRUE(OpenTiles({{"mkv_two_video.mkv", "two-pictures.mkv"}, {"mkv_two_video.mkv", "edited.mkv"}}));
    ClickTile(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return Preview().StreamSelection() && Preview().StreamSelection()->AreStreamsSet(); }, 10000));
    ASSERT_EQ(Grid()->CacheKey(paths[0]).second, 0);
    ASSERT_NO_FATAL_FAILURE(ClickStreamPreviewBox(0, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Grid()->CacheKey(paths[0]).second == 1; }, 5000));
}

TEST_F(LibraryPreviewTest, AClickOnThePositionSlidersStartAfterPlayingShowsTheFirstPicture)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "played.mp4"}, {"mkv_h264_aac.mkv", "edited.mkv"}}));
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    QTest::mouseClick(View().ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton);
    // The picture shown, not the clock: on a loaded machine the picture trails the position.
    ASSERT_TRUE(QTest::qWaitFor([] { return PreviewFrame() >= 25; }, 10000)) << PreviewFrame();
    QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !Preview().IsRunning(); }, 5000));
    ASSERT_GE(PreviewFrame(), 25);

    // The slider's left end, as the user clicks it: back to the first picture.
    CSimpleSliderMediaLibraryPlayer* seek = Preview().GetPositionSlider();
    const QPoint start(0, seek->height() / 2);
    QTest::mousePress(seek, Qt::LeftButton, {}, start);
    QTest::mouseRelease(seek, Qt::LeftButton, {}, start);
    EXPECT_EQ(seek->GetPos(), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return PreviewFrame() == 0; }, 5000)) << PreviewFrame();
}

// The position slider keeps out of the picture until the mouse comes to its place along the
// picture's bottom; it stays while the mouse is over it and goes when the mouse leaves it, or
// at once when the mouse only passed.
TEST_F(LibraryPreviewTest, ThePositionSliderShowsWhereTheMouseComesAndGoesWhenItLeaves)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "hover.mp4"}, {"mkv_h264_aac.mkv", "edited.mkv"}}));
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    CSimpleSliderMediaLibraryPlayer* seek = Preview().GetPositionSlider();
    CWnd* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    ASSERT_TRUE(seek && video && video->isVisible());
    const auto moveOver = [](QWidget* w, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    };
    EXPECT_FALSE(seek->isVisible());
    moveOver(video, video->rect().center());
    EXPECT_FALSE(seek->isVisible()) << "the picture's middle is not the slider's place";

    const QPoint bottom(video->width() / 2, video->height() - 2);
    moveOver(video, bottom);
    ASSERT_TRUE(seek->isVisible());
    EXPECT_EQ(seek->geometry().bottom(), video->geometry().bottom());
    moveOver(seek, seek->rect().center());
    QTest::qWait(50);
    EXPECT_TRUE(seek->isVisible()) << "the mouse on the slider keeps it";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(seek, &leave);
    EXPECT_FALSE(seek->isVisible()) << "the mouse left it";

    moveOver(video, bottom);
    ASSERT_TRUE(seek->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([seek] { return !seek->isVisible(); }, 2000)) << "the mouse only passed";

    // A drag that leaves the slider: the held button keeps the mouse's events on it, yet it goes
    // as soon as the mouse is off it, and coming back without the button seeks nothing.
    const auto mouse = [](QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    moveOver(video, bottom);
    ASSERT_TRUE(seek->isVisible());
    moveOver(seek, seek->rect().center());
    mouse(seek, QEvent::MouseButtonPress, seek->rect().center(), Qt::LeftButton, Qt::LeftButton);
    mouse(seek, QEvent::MouseMove, QPoint(seek->width() / 3, seek->height() / 2), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(seek->isVisible()) << "a drag over the slider keeps it";
    mouse(seek, QEvent::MouseMove, QPoint(seek->width() / 3, -20), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(seek->isVisible()) << "the drag left the slider";
    mouse(seek, QEvent::MouseButtonRelease, QPoint(seek->width() / 3, -20), Qt::LeftButton, Qt::NoButton);
    const int64_t dropped = seek->GetPos();
    moveOver(video, bottom);
    ASSERT_TRUE(seek->isVisible());
    moveOver(seek, QPoint(seek->width() - 3, seek->height() / 2));
    EXPECT_EQ(seek->GetPos(), dropped) << "a hover after the drag seeks nothing";
}

// A deletion frees a tile's id for the next new tile: that tile previews from its beginning, not
// where the deleted one was left.
TEST_F(LibraryPreviewTest, ANewTileGivenADeletedTilesIdPreviewsFromItsBeginning)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "deleted.mp4"}, {"mkv_h264_aac.mkv", "kept.mkv"}}));
    const QString next = dir.filePath(QStringLiteral("next.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), next));
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    const int32_t freed = Preview().GetPreviewedItemId();
    // The slider's middle, clicked: the preview stands halfway when its tile is deleted.
    CSimpleSliderMediaLibraryPlayer* seek = Preview().GetPositionSlider();
    const QPoint middle(seek->width() / 2, seek->height() / 2);
    QTest::mousePress(seek, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(seek, Qt::LeftButton, {}, middle);
    ASSERT_TRUE(QTest::qWaitFor([] { return PreviewFrame() > 25; }, 5000)) << PreviewFrame();
    Grid()->setFocus();
    QTest::keyClick(Grid()->viewport(), Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->GetItemCount() == 1; }, 5000));

    yesNoAnswer = IDNO;  // the project's changes stay unsaved, the add goes on
    openAnswer = next;
    QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
    // The preview's tab went with its file and the edited one came back: "+" answers once it has.
    ASSERT_TRUE(WaitSettled());
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->GetItemCount() == 2; }, 20000)) << qPrintable(boxes.join(u'|'));
    // The added file came up on a tab of its own: a click on its tile previews it.
    ASSERT_TRUE(WaitSettled());
    ClickTile(Grid()->GetLibraryItem(0)->m_strPath == next ? 0 : 1);
    ASSERT_TRUE(Shows(next, 0)) << PreviewFrame();
    EXPECT_EQ(Preview().GetPreviewedItemId(), freed) << "the new tile took the deleted one's id";
    // A seek left over from the deleted tile would be among the commands asked so far.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const CMpegPlayerAdv* player = Preview().Player();
            return player && player->LastSettled() >= player->LastAsked();
        },
        10000));
    EXPECT_EQ(PreviewFrame(), 0);
    EXPECT_EQ(Preview().GetPositionSlider()->GetPos(), 0);
}

// The preview's player is built only once the edited file has closed and its graph let go of
// the source and the video window, never beside it; a second tile chosen meanwhile replaces the
// first.
TEST_F(LibraryPreviewTest, ThePreviewPlayerIsBuiltOnlyAfterTheEditedGraphHasLetGo)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "first.mp4"}, {"avi_mpeg4_mp3.avi", "second.avi"}, {"mkv_h264_aac.mkv", "live.mkv"}}));
    ASSERT_TRUE(Parts()->Session().IsOpen());
    std::optional<bool> editedAtFirstShow;
    const QMetaObject::Connection watch = QObject::connect(&Preview(), &CLibraryPreview::shown, [&] {
        if (!editedAtFirstShow)
            editedAtFirstShow = Parts()->Session().IsOpen() || Parts()->Opening().IsFileLoaded();
    });

    ClickTile(0);
    ClickTile(1);
    ASSERT_TRUE(Shows(paths[1], 0)) << PreviewFrame();
    QObject::disconnect(watch);
    ASSERT_TRUE(editedAtFirstShow.has_value()) << "the preview showed";
    EXPECT_FALSE(*editedAtFirstShow) << "a preview player was built while the edited graph still held the picture";
    EXPECT_EQ(PlayedClips(), QStringList {paths[1]});
    EXPECT_TRUE(Parts()->Opening().InputFile().isEmpty());
}

// The full-screen button over a previewed picture: the picture fills the screen, the strip holds
// the preview's transport under its position slider, the slider still seeks, and the way back
// gives the slider its place at the picture's bottom again.
TEST_F(LibraryPreviewTest, FullScreenOverAPreviewShowsItsSliderOnTheStripAndComesBack)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "played.mp4"}, {"mkv_h264_aac.mkv", "edited.mkv"}}));
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    CSimpleSliderMediaLibraryPlayer* seek = Preview().GetPositionSlider();
    CWnd* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    const QRect normal = Frame().geometry();
    const QRect sliderPlace = seek->geometry();
    ASSERT_EQ(sliderPlace.bottom(), video->geometry().bottom()) << "the slider runs along the picture's bottom";

    CWnd* enter = View().ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON);
    ASSERT_TRUE(enter && enter->isVisible());
    QTest::mouseClick(enter, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return View().Layout().IsFullScreen(); }, 10000));
    CFullscreenWnd* full = View().Layout().GetFullscreenWnd();
    ASSERT_TRUE(full);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(full));
    QCoreApplication::processEvents();
    Shot("library-preview-fullscreen", &Frame());
    EXPECT_EQ(video->window(), full) << "the picture is not on the full-screen window";
    EXPECT_EQ(video->geometry(), full->rect());
    // The strip: the slider across its top, the transport row under it, no timeline.
    ASSERT_TRUE(Frame().isVisible());
    EXPECT_TRUE(seek->isVisible());
    EXPECT_EQ(seek->parentWidget(), &View());
    EXPECT_EQ(seek->y(), 0);
    EXPECT_EQ(seek->width(), View().width());
    CWnd* play = View().ControlSet().Get(IDC_PLAY_BUTTON);
    EXPECT_TRUE(play->isVisible());
    EXPECT_GE(play->y(), seek->geometry().bottom());
    EXPECT_LE(play->geometry().bottom(), View().height());
    EXPECT_FALSE(View().ControlSet().Get(IDC_TIMELINE_SLIDER)->isVisible());
    EXPECT_LT(Frame().height(), normal.height() / 2);

    // The slider's right end, as the user clicks it, takes the preview near its end.
    const QPoint end(seek->width() - 1, seek->height() / 2);
    QTest::mousePress(seek, Qt::LeftButton, {}, end);
    QTest::mouseRelease(seek, Qt::LeftButton, {}, end);
    EXPECT_TRUE(QTest::qWaitFor([] { return Preview().GetPosition() > 9 * kSecond; }, 5000)) << Preview().GetPosition();

    QTest::mouseClick(View().ControlSet().Get(IDC_LEAVE_FULLSCREEN_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !View().Layout().IsFullScreen(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return video->window() == &Frame(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame().size() == normal.size(); }, 10000))
        << Frame().x() << "," << Frame().y() << " " << Frame().width() << "x" << Frame().height() << " against " << normal.x()
        << "," << normal.y() << " " << normal.width() << "x" << normal.height();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seek->geometry() == sliderPlace; }, 5000))
        << seek->geometry().y() << " against " << sliderPlace.y();
    EXPECT_FALSE(seek->isVisible()) << "back at its place, it waits for the mouse again";
    EXPECT_TRUE(View().ControlSet().Get(IDC_TIMELINE_SLIDER)->isVisible());
    EXPECT_TRUE(Preview().IsPreviewing());
}

// A file only in the library, nothing open for editing: its preview goes full screen by the
// button over the picture and by a double click on it, with the 38-pixel transport row under
// the preview's slider; Play pressed there shows Pause once back.
TEST_F(LibraryPreviewTest, APreviewAloneGoesFullScreenByTheButtonAndByADoubleClick)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    const QString path = dir.filePath(QStringLiteral("alone.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath("mp4_h264_2aac.mp4"), path));
    // In the free mode the library keeps its files when the edited one closes.
    View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
    struct Restore {
        ~Restore() { View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 1; }); }
    } restore;
    openAnswers = {path};
    ASSERT_TRUE(ChooseFromFileMenu(ID_OPEN_MEDIA_FILE));
    ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->GetItemCount() == 1; }, 20000));
    ASSERT_TRUE(WaitSettled());
    openAnswers.clear();
    // The file the library put on the timeline is closed: nothing is open for editing.
    if (Parts()->Opening().IsFileLoaded()) {
        ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 10000));
    ASSERT_EQ(Grid()->GetItemCount(), 1);
    ClickTile(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return Preview().IsBuilt() && mainroad::VideoShown(); }, 10000));
    CWnd* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    CWnd* enter = View().ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON);
    ASSERT_TRUE(QTest::qWaitFor([enter] { return enter->isVisible(); }, 5000)) << "no full-screen button over the preview";

    QTest::mouseClick(enter, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return View().Layout().IsFullScreen(); }, 10000));
    CFullscreenWnd* full = View().Layout().GetFullscreenWnd();
    ASSERT_TRUE(full && QTest::qWaitForWindowExposed(full));
    EXPECT_EQ(video->window(), full);
    CSimpleSliderMediaLibraryPlayer* seek = Preview().GetPositionSlider();
    ASSERT_TRUE(seek && seek->isVisible());
    EXPECT_EQ(Frame().height(), kPreviewStripHeight + seek->height()) << "the strip is not the slider over the transport row";
    QTest::mouseClick(View().ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return Preview().IsPreviewPlaying(); }, 10000));
    QTest::mouseDClick(video, Qt::LeftButton, {}, video->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return !View().Layout().IsFullScreen(); }, 10000)) << "a double click did not leave";
    EXPECT_TRUE(QTest::qWaitFor([video] { return video->window() == &Frame(); }, 10000));
    EXPECT_TRUE(View().ControlSet().Get(IDC_PAUSE_BUTTON)->isVisible() && !View().ControlSet().Get(IDC_PLAY_BUTTON)->isVisible())
        << "the buttons do not show the playing preview";

    // A double click on the preview's picture goes in again.
    QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
    QTest::mouseDClick(video, Qt::LeftButton, {}, video->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([] { return View().Layout().IsFullScreen(); }, 10000)) << "a double click did not go in";
    QTest::mouseDClick(video, Qt::LeftButton, {}, video->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([] { return !View().Layout().IsFullScreen(); }, 10000));

    // The Player tab closed with nothing open for editing: the transport has nothing to act on.
    CSkinClosableTab* player = Strip().GetTab(Strip().FindTab(Parts()->ProjectTabs()->GetPlayerItem()));
    ASSERT_TRUE(player && player->GetCloseButton());
    QTest::mouseClick(player->GetCloseButton(), Qt::LeftButton, {}, player->GetCloseButton()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Preview().IsBuilt(); }, 10000));
    for (int id : {IDC_PLAY_BUTTON, IDC_STOP_BUTTON, IDC_NEXT_FRAME_BUTTON, IDC_PREV_FRAME_BUTTON, IDC_NEXT_KFRAME_BUTTON,
                   IDC_PREV_KFRAME_BUTTON})
        EXPECT_FALSE(View().ControlSet().Get(id)->isEnabled()) << id << " enabled with no file and no preview";
}

// The next tile while the previewed one's graph hangs in its stop: the old player stops and
// lets go on its own worker, and the next tile shows at once; the window never waits for a
// player thread that does not end.
TEST_F(LibraryPreviewTest, ANextTileShowsWhileThePreviousGraphNeverEndsItsStop)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "hangs.mp4"}, {"mkv_h264_aac.mkv", "next.mkv"}}));
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    auto hang = ComPtr<CStopsOnlyWhenLetOut>::Attach(new CStopsOnlyWhenLetOut);
    auto* player = const_cast<CMpegPlayerAdv*>(Preview().Player());
    ASSERT_EQ(player->Graph()->AddFilter(hang.Get(), u"stops only when let out"), S_OK);
    // Paused as the graph it joined, so the graph's stop waits for it.
    ASSERT_EQ(hang->Pause(), S_OK);
    hang->StartWatchdog(std::chrono::seconds(20));

    ClickTile(1);
    EXPECT_FALSE(hang->WatchdogFired()) << "the click waited for the stop that never returns";
    EXPECT_TRUE(Shows(paths[1], 0)) << PreviewFrame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hang->Stopping(); }, 10000)) << "the old graph is asked to stop";
    EXPECT_FALSE(hang->WatchdogFired());
    hang->JoinWatchdog();
}

// A sound chosen for a tile's preview is forgotten when the edited file closes: the file opened
// again previews its first sound. With only a tile previewed (no file in editing), Get
// Screenshot is there and takes the picture the preview shows.
TEST_F(LibraryPreviewTest, TheClosedFileTakesThePreviewsStreamChoiceWithItAndAPreviewAloneGivesTheScreenshot)
{
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "two-sounds.mp4"}}));
    const int editingTabs = Strip().GetTabCount();
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    ASSERT_NO_FATAL_FAILURE(ClickStreamPreviewBox(1, 1));
    ASSERT_TRUE(QTest::qWaitFor([] { return PlayedSound() == 2 && Preview().IsBuilt(); }, 10000)) << PlayedSound();

    // Back on the file's own tab, File > Close, and the file opened again.
    CSkinClosableTab* edited = Strip().GetTab(editingTabs - 1);
    ASSERT_TRUE(edited);
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    QTest::mouseClick(edited, Qt::LeftButton, {}, QPoint(12, edited->height() / 2));
    ASSERT_TRUE(opened.wait(20000));
    ASSERT_TRUE(WaitSettled());
    ASSERT_TRUE(mainroad::ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 10000));
    ASSERT_TRUE(OpenThroughMenu(paths[0]));
    ASSERT_TRUE(WaitSettled());
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    EXPECT_EQ(PlayedSound(), 1) << "the choice made while the closed file was in editing stayed";

    // No file in editing (the free mode keeps the library's tile): the preview alone.
    Parts()->Opening().CloseMediaFile();
    Parts()->ProjectTabs()->ResetTimelineItems();
    ASSERT_TRUE(WaitSettled());
    QTemporaryDir shots;
    View().Options().UpdateSettings([&](ViewSettings& o) {
        o.SyncMedialibraryAndTimeline = 0;
        o.ScreenshotFilePath = shots.path() + QLatin1Char('/');
        o.ScreenshotsFileNameMask = QStringLiteral("preview_[n:2]");
        o.ShowMessageAfterSavingScreenshot = 0;
    });
    struct Restore {
        ~Restore()
        {
            View().Options().UpdateSettings([](ViewSettings& o) {
                o.SyncMedialibraryAndTimeline = 1;
                o.ScreenshotFilePath = QStringLiteral("user_pictures_dir");
                o.ScreenshotsFileNameMask = QStringLiteral("[time]");
                o.ShowMessageAfterSavingScreenshot = 1;
            });
        }
    } restore;
    openAnswers = {paths[0]};
    ASSERT_TRUE(ChooseFromFileMenu(ID_OPEN_MEDIA_FILE));
    ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->GetItemCount() == 1; }, 20000));
    ASSERT_TRUE(WaitSettled());
    openAnswers.clear();
    if (Parts()->Opening().IsFileLoaded()) {
        ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 10000));
    ASSERT_EQ(Grid()->GetItemCount(), 1);
    CWnd* shot = View().ControlSet().Get(IDC_SCREENSHOT_BUTTON);
    ClickTile(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return Preview().IsBuilt() && mainroad::VideoShown(); }, 10000));
    CSimpleSliderMediaLibraryPlayer* seek = Preview().GetPositionSlider();
    seek->SetPos(kSecond);
    seek->NotifyParent(SB_THUMBTRACK);
    ASSERT_TRUE(QTest::qWaitFor([] { return std::abs(PreviewFrame() - 25) <= 1; }, 5000)) << PreviewFrame();
    ASSERT_TRUE(shot->isEnabled());
    EXPECT_TRUE(View().ControlSet().Get(IDC_BROWSE_SCREENSHOTS_BUTTON)->isEnabled());
    QSignalSpy done(Parts()->SaveCommands(), &CWorkspaceSaveCommands::screenshotFinished);
    QTest::mouseClick(shot, Qt::LeftButton);
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(done.takeFirst().at(0).toInt(), int(engine::ScreenshotResult::Outcome::Written));
    const QString picture = QDir(shots.path()).filePath(QStringLiteral("preview_01.jpeg"));
    ASSERT_TRUE(QFileInfo::exists(picture));
    const DecodedVideo frames = DecodeFrameNumbers(picture);
    ASSERT_EQ(frames.frames.size(), 1u);
    EXPECT_EQ(frames.frames.front(), PreviewFrame());
}

// Another tile deleted while one previews: the previewed tile stays the one selected and its
// preview plays on. A right click on the grid's empty space leaves no tile selected.
TEST_F(LibraryPreviewTest, DeletingAnotherTileKeepsThePreviewPlayingAndARightClickOnNoTileClearsTheSelection)
{
    // In the free mode each file in use is asked about.
    View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
    struct Restore {
        ~Restore() { View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 1; }); }
    } restore;
    ASSERT_TRUE(OpenTiles({{"mp4_h264_2aac.mp4", "previewed.mp4"}, {"mkv_h264_aac.mkv", "deleted.mkv"},
                           {"avi_mpeg4_mp3.avi", "edited.avi"}}));
    ClickTile(0);
    ASSERT_TRUE(Shows(paths[0], 0)) << PreviewFrame();
    const int32_t previewed = Preview().GetPreviewedItemId();
    QTest::mouseClick(View().ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return Preview().IsPreviewPlaying(); }, 10000));
    // The other tile joins the selection: the first one goes on playing.
    ClickTile(1, Qt::ControlModifier);
    std::vector<int> selected;
    Grid()->GetSelectedItems(selected);
    ASSERT_EQ(selected.size(), 2u);
    ASSERT_EQ(Preview().GetPreviewedItemId(), previewed);

    // Delete: the previewed file is kept (No), the other one goes (Yes).
    QStringList asked;
    SetModalDialogHook([&](CDialog* d) {
        auto* q = qobject_cast<CDialogMediaLibraryDeleteFiles*>(d);
        if (!q) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                asked << box->m_strMessageText;
            return qobject_cast<CDlgOK*>(d) ? int(IDOK) : int(IDYES);
        }
        asked << q->m_stFile.GetText();
        QWidget* answer = q->GetDlgItem(q->m_stFile.GetText() == QLatin1String("previewed.mp4") ? IDC_DELETE_FILES_NO
                                                                                                 : IDC_DELETE_FILES_YES);
        QTest::mouseClick(answer, Qt::LeftButton, {}, answer->rect().center());
        return 0;
    });
    Grid()->setFocus();
    QTest::keyClick(Grid()->viewport(), Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->GetItemCount() == 2; }, 5000))
        << asked.join(u'|').toStdString() << " " << Grid()->GetItemCount() << " tiles";
    QTest::qWait(1);
    Grid()->GetSelectedItems(selected);
    EXPECT_EQ(selected, std::vector<int> {0});
    EXPECT_EQ(Grid()->GetLibraryItem(0)->m_strPath, paths[0]);
    EXPECT_TRUE(Preview().IsPreviewing()) << "the preview ended with another file";
    EXPECT_EQ(Preview().GetPreviewedItemId(), previewed);
    EXPECT_TRUE(Preview().IsPreviewPlaying());
    const int64_t at = Preview().GetPosition();
    EXPECT_TRUE(QTest::qWaitFor([at] { return Preview().GetPosition() > at; }, 10000)) << "the preview stands still";

    // A right click below the last tile: no tile is selected any more.
    const QRect last = Grid()->GetItem(1)->GetRects().back();
    const QPoint below(last.center().x(), last.bottom() + 20 - Grid()->verticalScrollBar()->value());
    ASSERT_LT(below.y(), Grid()->viewport()->height());
    QTest::mousePress(Grid()->viewport(), Qt::RightButton, {}, below);
    QTest::mouseRelease(Grid()->viewport(), Qt::RightButton, {}, below);
    Grid()->GetSelectedItems(selected);
    EXPECT_TRUE(selected.empty());
}

} // namespace
