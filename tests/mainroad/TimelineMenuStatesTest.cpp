// What the timeline's own menu and the menus around it let the user choose, as he sees them
// when he opens them: items that cannot act are grey.
#include <QFile>
#include <QImage>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "components/slider/SliderWidget.h"
#include "controls/SkinClosableTab.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "workspace/LibraryPreview.h"
#include "workspace/ProjectTabs.h"
#include "workspace/WorkspaceEditing.h"

namespace {

class TimelineMenuStates : public MainWindowTest {
protected:
    static slider::CSliderWidget* Timeline() { return qobject_cast<slider::CSliderWidget*>(View().ControlSet().SliderWindow()); }

    // The enabled state of each listed item of the menu a right click on the timeline opens.
    static std::map<UINT, bool> TimelineMenu()
    {
        std::map<UINT, bool> shown;
        mainroad::WithTimelineMenu([&](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (const UINT id = GetActionCommandId(a))
                    shown[id] = a->isEnabled();
            menu->close();
        });
        return shown;
    }

    bool OpenCopy(const QString& fixture)
    {
        const QString source = out.filePath(fixture);
        return QFile::copy(FixturePath(fixture), source) && OpenThroughMenu(source) && QTest::qWaitFor(VideoShown, 5000);
    }
};

constexpr UINT kMarkerRemoval[] = {ID_CONTEXT_CLEAR_ALL_MARKERS, ID_CONTEXT_REMOVE_MARKERS};
constexpr UINT kFragmentItems[] = {ID_CONTEXT_KEEP_FRAGMENT, ID_CONTEXT_CUT_OUT_FRAGMENT, ID_CONTEXT_CUT_OUT_PREVIOUS,
                                   ID_CONTEXT_SAVE_SELECTED_FRAGMENT};
constexpr UINT kAlwaysItems[] = {ID_CONTEXT_ADD_BEGIN_MARKER, ID_CONTEXT_ADD_END_MARKER, ID_CONTEXT_INVERT_FRAGMENTS};

} // namespace

// Fault: every item of the timeline's menu stayed enabled: Clear All Markers on a timeline
// without markers, Keep Selected Fragment with no fragment chosen.
TEST_F(TimelineMenuStates, ItemsThatCannotActAreGrey)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenCopy(fixture));

    std::map<UINT, bool> menu = TimelineMenu();
    for (UINT id : kMarkerRemoval)
        EXPECT_FALSE(menu.at(id)) << id << " with only the timeline's bounds";
    for (UINT id : kFragmentItems)
        EXPECT_FALSE(menu.at(id)) << id << " without a chosen fragment";
    for (UINT id : kAlwaysItems)
        EXPECT_TRUE(menu.at(id)) << id;
    EXPECT_TRUE(menu.at(ID_CONTEXT_SET_AUDIO_SILENCE)) << "the file has sound";

    // Two markers, then a click on the fragment between them chooses it.
    MarkFragmentCut(25, 60);
    ASSERT_EQ(View().ControlSet().Slider()->GetMarkerCount(), 4);
    menu = TimelineMenu();
    for (UINT id : kMarkerRemoval)
        EXPECT_TRUE(menu.at(id)) << id << " with markers";
    for (UINT id : kFragmentItems)
        EXPECT_FALSE(menu.at(id)) << id << " before a fragment is chosen";
    // The kept fragment after the cut one (which may be collapsed off the timeline).
    tagSLIDERMARKER last;
    View().ControlSet().Slider()->GetMarker(2, last);
    const int64_t middle = (last.time + View().ControlSet().Slider()->GetTimelineLength()) / 2;
    const QPoint inside(Timeline()->XOf(middle), Timeline()->TrackRect().center().y());
    QTest::mouseClick(Timeline(), Qt::LeftButton, {}, inside);
    menu = TimelineMenu();
    for (UINT id : kFragmentItems)
        EXPECT_TRUE(menu.at(id)) << id << " with a chosen fragment";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

TEST_F(TimelineMenuStates, SetAudioSilenceIsGreyWithoutSound)
{
    const QString fixture = QStringLiteral("mp4_mpeg4.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenCopy(fixture));
    const std::map<UINT, bool> menu = TimelineMenu();
    EXPECT_FALSE(menu.at(ID_CONTEXT_SET_AUDIO_SILENCE));
    for (UINT id : kAlwaysItems)
        EXPECT_TRUE(menu.at(id)) << id;
}

// Fault: the empty timeline asked the program for its invitation and got no text.
TEST_F(TimelineMenuStates, TheEmptyTimelineInvitesToDragAFile)
{
    slider::CSliderWidget* timeline = Timeline();
    ASSERT_TRUE(timeline);
    timeline->resize(std::max(timeline->width(), 400), std::max(timeline->height(), 80));
    // The invitation is drawn in grey across the middle of the track below the ruler.
    const QImage shown = timeline->grab().toImage();
    const QColor invitation(170, 170, 170);
    int textPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            textPixels += shown.pixelColor(x, y) == invitation ? 1 : 0;
    EXPECT_GT(textPixels, 0) << "no text drawn on the empty timeline";
}

// Fault: right after an open Zoom Out and Reset Zoom were enabled on a timeline shown whole.
TEST_F(TimelineMenuStates, ZoomOutAndResetZoomFollowWhatIsLeftToZoomOutOf)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(OpenCopy(fixture));
    // The View menu's zoom items as the user finds them when he opens the menu.
    std::map<UINT, bool> shown;
    SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
        for (UINT id : {ID_ZOOM_IN, ID_MAXIMIZE_ZOOM, ID_ZOOM_OUT, ID_RESET_ZOOM})
            if (QAction* a = FindMenuCommand(menu, id))
                shown[id] = a->isEnabled();
        return 0;
    });
    Frame().GetMenuBar()->OpenItem(kViewMenu);
    SetPopupMenuRunner({});
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(shown[ID_ZOOM_IN]);
    EXPECT_TRUE(shown[ID_MAXIMIZE_ZOOM]);
    EXPECT_FALSE(shown[ID_ZOOM_OUT]) << "grey right after the open";
    EXPECT_FALSE(shown[ID_RESET_ZOOM]) << "grey right after the open";
}

// Fault: while a library tile previewed, the information panel still gave the edited file's
// length, and the length beside the position kept the preview's after the preview ended.
TEST_F(TimelineMenuStates, TheLengthShownIsThePreviewedFilesWhileItPreviews)
{
    Parts()->Opening().CloseMediaFile();
    Parts()->ProjectTabs()->ResetTimelineItems();
    const QString shortFile = QStringLiteral("mp4_h264_2aac.mp4"), longFile = QStringLiteral("mkv_h264_aac_long.mkv");
    VANTOREL_REQUIRE_FIXTURE(shortFile);
    VANTOREL_REQUIRE_FIXTURE(longFile);
    ASSERT_TRUE(OpenCopy(shortFile));
    ASSERT_TRUE(OpenCopy(longFile));  // the edited one
    ASSERT_EQ(Grid()->GetItemCount(), 2);
    auto* beside = qobject_cast<CSkinStatic*>(View().ControlSet().Get(IDC_DURATION_LABEL));
    auto* info = qobject_cast<CSkinStatic*>(View().ControlSet().Get(IDC_INPUT_INFO_1));
    ASSERT_TRUE(beside && info);
    EXPECT_TRUE(info->GetText().contains(QStringLiteral("00:02:00"))) << info->GetText().toStdString();

    // The short file's tile clicked: it previews.
    const QRect r = Grid()->GetItem(0)->GetRects().front();
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {},
                      QPoint(r.center().x(), r.top() + 10) - QPoint(0, Grid()->verticalScrollBar()->value()));
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->LibraryPreview()->IsBuilt(); }, 10000));
    EXPECT_TRUE(beside->GetText().contains(QStringLiteral("00:00:10"))) << beside->GetText().toStdString();
    EXPECT_TRUE(info->GetText().contains(QStringLiteral("00:00:10"))) << info->GetText().toStdString();

    // The player tab closed, the edited file's length comes back.
    CSkinClosableTab* tab = Strip()->GetTab(Strip()->FindTab(Tabs().GetPlayerItem()));
    ASSERT_TRUE(tab);
    QTest::mouseClick(tab->GetCloseButton(), Qt::LeftButton, {}, tab->GetCloseButton()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->LibraryPreview()->IsPreviewing(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return beside->GetText().contains(QStringLiteral("00:02:00")); }, 10000))
        << beside->GetText().toStdString();
    EXPECT_TRUE(info->GetText().contains(QStringLiteral("00:02:00"))) << info->GetText().toStdString();
}

// Fault: the zoom-step slider below the timeline stayed enabled with no file and after a close.
TEST_F(TimelineMenuStates, TheZoomStepSliderFollowsTheTimeline)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    QWidget* steps = View().ControlSet().Step().get();
    ASSERT_TRUE(steps);
    ASSERT_TRUE(OpenCopy(fixture));
    EXPECT_TRUE(steps->isEnabled()) << "with the file open";
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    EXPECT_TRUE(QTest::qWaitFor([steps] { return !steps->isEnabled(); }, 5000)) << "after File > Close";
}
