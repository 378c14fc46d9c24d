// The workspace view as built: every control by id, where it stands, what shows.
#include "ViewFixture.h"

#include "app/ViewControls.h"
#include "controls/SkinButton.h"
#include "workspace/WorkspaceControls.h"
#include "workspace/WorkspaceBitmaps.h"

namespace {

// Every control id of the view: the template's and those the view makes.
const std::vector<int> kAllControlIds = {
    IDC_AUDIO_CURVE_ON_BUTTON, IDC_AUDIO_CURVE_OFF_BUTTON, IDC_THUMBNAILS_ON_BUTTON, IDC_THUMBNAILS_OFF_BUTTON,
    IDC_PREV_KFRAME_BUTTON, IDC_PLAY_BUTTON, IDC_STOP_BUTTON, IDC_NEXT_KFRAME_BUTTON, IDC_PAUSE_BUTTON,
    IDC_NEXT_FRAME_BUTTON, IDC_PREV_FRAME_BUTTON, IDC_ADD_BEGIN_MARKER_BUTTON, IDC_ADD_END_MARKER_BUTTON,
    IDC_KEEP_FRAGMENT_BUTTON, IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON, IDC_CUT_OUT_DROPDOWN,
    IDC_REMOVE_MARKERS_BUTTON, IDC_INVERT_FRAGMENTS_BUTTON,
    IDC_AUDIO_SILENCE_BUTTON, IDC_MARKER_MODE_DROPDOWN, IDC_SAVE_BUTTON, IDC_SAVE_CURRENT_FRAGMENT_BUTTON,
    IDC_SAVE_ALL_FRAGMENTS_BUTTON, IDC_SLICING_BUTTON, IDC_CALC_SIZE_BUTTON, IDC_SAVE_DROPDOWN, IDC_ADD_TASK_BUTTON,
    IDC_BROWSE_OUTPUT_BUTTON, IDC_START_PREVIEW_BUTTON, IDC_SCREENSHOT_BUTTON, IDC_BROWSE_SCREENSHOTS_BUTTON,
    IDC_LINK_SECOND_CAMERA_BUTTON, IDC_INPUT_BUTTON, IDC_OUTPUT_BUTTON, IDC_OPEN_FILE_BUTTON, IDC_OPEN_FILE_BUTTON2,
    IDC_VIDEO_ZOOM_IN_BUTTON,
    IDC_VIDEO_ZOOM_OUT_BUTTON, IDC_ADD_LIBRARY_FILES_BUTTON, IDC_MUTE_BUTTON, IDC_ZOOM_BUTTON,
    IDC_EXPAND_SENSORS_BUTTON, IDC_COLLAPSE_SENSORS_BUTTON, IDC_HIDE_LIBRARY_BUTTON, IDC_SHOW_LIBRARY_BUTTON,
    IDC_COLLAPSE_TIMELINE_BUTTON, IDC_EXPAND_TIMELINE_BUTTON, IDC_EXPAND_MAP_BUTTON, IDC_COLLAPSE_MAP_BUTTON,
    IDC_LIBRARY_EXTENDED_VIEW, IDC_LIBRARY_SIMPLE_VIEW, IDC_MAP_TABS, IDC_PROJECT_TABS, IDC_INPUT_INFO_1,
    IDC_INPUT_INFO_2,
    IDC_INPUT_INFO_3, IDC_INPUT_INFO_4, IDC_OUTPUT_INFO, IDC_OUTPUT_SIZE, IDC_DURATION_LABEL, IDC_VIDEO_ZOOM_HINT,
    IDC_LIBRARY_CAPTION, IDC_INPUT_FILE_NAME, IDC_OUTPUT_FILE_NAME, IDC_INPUT_NAME_LABEL, IDC_HIDDEN_CAPTION_1,
    IDC_HIDDEN_CAPTION_2, IDC_VIDEO_WINDOW, IDC_SECOND_VIDEO_WINDOW, IDC_MAP_BROWSER, IDC_TIMELINE_SLIDER,
    IDC_POSITION_FIELD, IDC_FRAGMENT_END_FIELD,
    IDC_FRAGMENT_START_FIELD, IDC_GPS_COORDS_FIELD, IDC_ALTITUDE_FIELD, IDC_SEARCH_FIELD, IDC_MEDIA_LIBRARY,
    IDC_CAMERA_TABS, IDC_CAMERA_ADD_TAB, IDC_ENTER_FULLSCREEN_BUTTON, IDC_LEAVE_FULLSCREEN_BUTTON};

// What shows with no file open and the edit controls on.
const std::vector<int> kShownIds = {IDC_PREV_KFRAME_BUTTON, IDC_PLAY_BUTTON, IDC_STOP_BUTTON, IDC_NEXT_KFRAME_BUTTON,
                                    IDC_NEXT_FRAME_BUTTON, IDC_PREV_FRAME_BUTTON, IDC_ADD_BEGIN_MARKER_BUTTON,
                                    IDC_ADD_END_MARKER_BUTTON, IDC_AUDIO_SILENCE_BUTTON, IDC_MARKER_MODE_DROPDOWN,
                                    IDC_SAVE_BUTTON, IDC_BROWSE_OUTPUT_BUTTON, IDC_SCREENSHOT_BUTTON,
                                    IDC_BROWSE_SCREENSHOTS_BUTTON,
                                    IDC_INPUT_BUTTON, IDC_OUTPUT_BUTTON, IDC_MUTE_BUTTON, IDC_ZOOM_BUTTON,
                                    IDC_TIMELINE_SLIDER, IDC_POSITION_FIELD, IDC_FRAGMENT_START_FIELD,
                                    IDC_FRAGMENT_END_FIELD, IDC_DURATION_LABEL};

}  // namespace

// Goes through the full list of ids and then compares the counts, so that a control missing from
// the view and a control missing from the list both show up.
TEST_F(ViewTest, EveryControlIdIsAChildOfTheViewWithItsId)
{
    for (int id : kAllControlIds) {
        CWnd* wnd = view->ControlSet().Get(id);
        // Fatal, because the next lines use the control; the id is printed, as the loop alone
        // would not tell which one is missing.
        ASSERT_NE(wnd, nullptr) << id;
        EXPECT_EQ(wnd->GetDlgCtrlID(), id);
        // The placement tests compare control geometry with the view's own rectangle, which only
        // works while the view is the direct parent.
        EXPECT_EQ(wnd->parentWidget(), view.get()) << id;
    }
    // The loop has found each listed id, so equal counts mean that the set holds no control the
    // list leaves out. A new control has to be added to the list as well.
    EXPECT_EQ(view->ControlSet().Ids().size(), kAllControlIds.size());
}

// Each concern draws into the control it is meant to: a set handed over with a wrong id or a
// type the control does not have would leave that concern drawing nothing.
TEST_F(ViewTest, EachConcernIsHandedTheControlsItDrawsWithTheirTypes)
{
    // Kept for the whole test, because the pointers taken below lead into this object.
    const WorkspaceControls c = view->ConcernControls();
    // Five concerns are given the same three time fields. They are gathered here and added to the
    // rows by one loop, instead of fifteen rows written out.
    const TimeFieldControls* fieldSets[] = {&c.transport.navigation.fields, &c.transport.zoom.fields,
                                            &c.fragments.fields, &c.libraryPreview.fields, &c.routing.fields};
    // Pairs the pointer a concern was given with the id it should have. An id may stand in several
    // rows, since concerns share controls: the video window goes to editing, the library preview
    // and the tabs.
    std::vector<std::pair<const CWnd*, int>> rows = {
        {c.editing.video, IDC_VIDEO_WINDOW},
        {c.editing.position, IDC_POSITION_FIELD},
        {c.editing.hiddenCaptions[0], IDC_HIDDEN_CAPTION_1},
        {c.editing.hiddenCaptions[1], IDC_HIDDEN_CAPTION_2},
        {c.editing.inputInfo[0], IDC_INPUT_INFO_1},
        {c.editing.inputInfo[1], IDC_INPUT_INFO_2},
        {c.editing.inputInfo[2], IDC_INPUT_INFO_3},
        {c.editing.inputInfo[3], IDC_INPUT_INFO_4},
        {c.editing.outputSize, IDC_OUTPUT_SIZE},
        {c.editing.inputName, IDC_INPUT_FILE_NAME},
        {c.editing.outputName, IDC_OUTPUT_FILE_NAME},
        {c.transport.navigation.play, IDC_PLAY_BUTTON},
        {c.transport.navigation.pause, IDC_PAUSE_BUTTON},
        {c.transport.navigation.audioSilence, IDC_AUDIO_SILENCE_BUTTON},
        {c.transport.navigation.markerMode, IDC_MARKER_MODE_DROPDOWN},
        {c.transport.navigation.mute, IDC_MUTE_BUTTON},
        {c.transport.zoom.zoomButton, IDC_ZOOM_BUTTON},
        {c.transport.zoom.durationLabel, IDC_DURATION_LABEL},
        {c.transport.zoom.lengthInfo, IDC_INPUT_INFO_1},
        {c.fragments.info, IDC_OUTPUT_INFO},
        {c.fragments.removeMarkers, IDC_REMOVE_MARKERS_BUTTON},
        {c.libraryPreview.video, IDC_VIDEO_WINDOW},
        {c.libraryPreview.durationLabel, IDC_DURATION_LABEL},
        {c.libraryPreview.play, IDC_PLAY_BUTTON},
        {c.libraryPreview.pause, IDC_PAUSE_BUTTON},
        {c.libraryPreview.stop, IDC_STOP_BUTTON},
        {c.libraryPreview.stepButtons[0], IDC_PREV_KFRAME_BUTTON},
        {c.libraryPreview.stepButtons[1], IDC_NEXT_KFRAME_BUTTON},
        {c.libraryPreview.stepButtons[2], IDC_NEXT_FRAME_BUTTON},
        {c.libraryPreview.stepButtons[3], IDC_PREV_FRAME_BUTTON},
        {c.libraryPreview.linkSecondCamera, IDC_LINK_SECOND_CAMERA_BUTTON},
        {c.libraryPreview.cameraTabs, IDC_CAMERA_TABS},
        {c.saveCommands.output, IDC_OUTPUT_BUTTON},
        {c.saveCommands.screenshot, IDC_SCREENSHOT_BUTTON},
        {c.saveCommands.browseScreenshots, IDC_BROWSE_SCREENSHOTS_BUTTON},
        {c.tabs.strip, IDC_PROJECT_TABS},
        {c.tabs.timelineBar, IDC_COLLAPSE_TIMELINE_BUTTON},
        {c.tabs.video, IDC_VIDEO_WINDOW},
        {c.openedFile.inputName, IDC_INPUT_FILE_NAME},
        {c.openedFile.outputName, IDC_OUTPUT_FILE_NAME},
        {c.openedFile.audioSilence, IDC_AUDIO_SILENCE_BUTTON},
        {c.openedFile.zoom, IDC_ZOOM_BUTTON},
        {c.openedFile.markerMode, IDC_MARKER_MODE_DROPDOWN},
        {c.openedFile.thumbnails[0], IDC_THUMBNAILS_ON_BUTTON},
        {c.openedFile.thumbnails[1], IDC_THUMBNAILS_OFF_BUTTON},
        {c.openedFile.audioCurve[0], IDC_AUDIO_CURVE_ON_BUTTON},
        {c.openedFile.audioCurve[1], IDC_AUDIO_CURVE_OFF_BUTTON},
        {c.library.pane, IDC_MEDIA_LIBRARY},
        {c.library.search, IDC_SEARCH_FIELD},
        {c.library.extendedView, IDC_LIBRARY_EXTENDED_VIEW},
        {c.library.simpleView, IDC_LIBRARY_SIMPLE_VIEW},
        {c.menus.saveDropdown, IDC_SAVE_DROPDOWN},
        {c.menus.cutOutDropdown, IDC_CUT_OUT_DROPDOWN},
        {c.menus.markerModeDropdown, IDC_MARKER_MODE_DROPDOWN},
        {c.menus.calcSize, IDC_CALC_SIZE_BUTTON},
        {c.menus.saveSelected, IDC_SAVE_CURRENT_FRAGMENT_BUTTON},
        {c.menus.saveAll, IDC_SAVE_ALL_FRAGMENTS_BUTTON},
        {c.menus.addTask, IDC_ADD_TASK_BUTTON},
        {c.menus.slicing, IDC_SLICING_BUTTON},
        {c.menus.cutOutSelected, IDC_CUT_OUT_FRAGMENT_BUTTON},
        {c.menus.cutOutPrevious, IDC_CUT_OUT_PREVIOUS_BUTTON},
        {c.menus.layers.thumbnails[0], IDC_THUMBNAILS_ON_BUTTON},
        {c.menus.layers.thumbnails[1], IDC_THUMBNAILS_OFF_BUTTON},
        {c.menus.layers.audioCurve[0], IDC_AUDIO_CURVE_ON_BUTTON},
        {c.menus.layers.audioCurve[1], IDC_AUDIO_CURVE_OFF_BUTTON},
        {c.routing.coords, IDC_GPS_COORDS_FIELD},
        {c.routing.altitude, IDC_ALTITUDE_FIELD},
        {c.routing.search, IDC_SEARCH_FIELD},
        {c.routing.library, IDC_MEDIA_LIBRARY},
    };
    // Adds three rows for each set, so a field swapped in just one concern is still found, for
    // example start and end exchanged in the zoom's set.
    for (const TimeFieldControls* fields : fieldSets) {
        rows.emplace_back(fields->position, IDC_POSITION_FIELD);
        rows.emplace_back(fields->fragmentStart, IDC_FRAGMENT_START_FIELD);
        rows.emplace_back(fields->fragmentEnd, IDC_FRAGMENT_END_FIELD);
    }
    // The controls a file enables.
    const std::vector<int> editing = {IDC_ADD_BEGIN_MARKER_BUTTON, IDC_ADD_END_MARKER_BUTTON, IDC_KEEP_FRAGMENT_BUTTON,
                                      IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON, IDC_CUT_OUT_DROPDOWN,
                                      IDC_INVERT_FRAGMENTS_BUTTON, IDC_SAVE_BUTTON, IDC_START_PREVIEW_BUTTON,
                                      IDC_SAVE_DROPDOWN, IDC_CALC_SIZE_BUTTON, IDC_FRAGMENT_START_FIELD,
                                      IDC_FRAGMENT_END_FIELD};
    // And those the edit controls' rule shows with them and hides whatever it says.
    const std::vector<int> shownWithEditing = {IDC_MARKER_MODE_DROPDOWN, IDC_ADD_BEGIN_MARKER_BUTTON,
                                               IDC_ADD_END_MARKER_BUTTON, IDC_SAVE_BUTTON, IDC_BROWSE_OUTPUT_BUTTON,
                                               IDC_AUDIO_SILENCE_BUTTON, IDC_FRAGMENT_START_FIELD,
                                               IDC_FRAGMENT_END_FIELD};
    // These lists are compared with the handed-over ones position by position, so their order
    // matters as much as their content. A control added to one of the groups must be added here at
    // the same place.
    const std::vector<int> hiddenWithEditing = {
        IDC_KEEP_FRAGMENT_BUTTON, IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON, IDC_CUT_OUT_DROPDOWN,
        IDC_INVERT_FRAGMENTS_BUTTON, IDC_START_PREVIEW_BUTTON, IDC_SAVE_DROPDOWN, IDC_CALC_SIZE_BUTTON,
        IDC_REMOVE_MARKERS_BUTTON, IDC_SAVE_CURRENT_FRAGMENT_BUTTON, IDC_SAVE_ALL_FRAGMENTS_BUTTON,
        IDC_ADD_TASK_BUTTON, IDC_SLICING_BUTTON};
    // The three groups are walked as pairs of pointers, actual list first and expected ids second,
    // which avoids copying them and lets one loop serve all.
    for (const auto& [set, ids] : {std::pair {&c.openedFile.editing, &editing},
                                   std::pair {&c.menus.shownWithEditing, &shownWithEditing},
                                   std::pair {&c.menus.hiddenWithEditing, &hiddenWithEditing}}) {
        // Fatal, because the loop reads both lists with one index and would run past the end of
        // the shorter one.
        ASSERT_EQ(set->size(), ids->size());
        for (size_t i = 0; i < ids->size(); ++i)
            rows.emplace_back((*set)[i], (*ids)[i]);
    }
    // All rows are checked in one place, those written out above and those added by the loops.
    for (const auto& [control, id] : rows) {
        // Needed beside the comparison below: if the concern's pointer and the lookup were both
        // null, they would be equal and the row would pass.
        EXPECT_NE(control, nullptr) << id;
        // Compares the pointers themselves, so another control of the same type does not pass.
        EXPECT_EQ(control, view->ControlSet().Get(id)) << id;
    }
}

// Works on the freshly built view with no file open. The first loop checks each control alone and
// collects its rectangle, the second compares the rectangles with each other, and the rest checks
// the order of the rows.
TEST_F(ViewTest, ShownControlsArePlacedInsideTheViewWithoutOverlapping)
{
    std::vector<std::pair<int, QRect>> placed;
    for (int id : kShownIds) {
        CWnd* wnd = view->ControlSet().Get(id);
        // Fatal, since the place of a hidden control says nothing about the layout the user sees.
        ASSERT_TRUE(wnd->isVisible()) << id;
        // Geometry is given in the parent's coordinates. The parent is the view, so the rectangles
        // can be compared with the view's own and with each other without conversion.
        const QRect r = wnd->geometry();
        // A control without any area could be inside the view and overlap nothing, so it has to be
        // caught on its own.
        EXPECT_FALSE(r.isEmpty()) << id;
        EXPECT_TRUE(view->rect().contains(r)) << id << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        placed.emplace_back(id, r);
    }
    // Starting j after i compares each pair once and never a control with itself.
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].second.intersects(placed[j].second)) << placed[i].first << " and " << placed[j].first;
    // One of each on/off pair, by the timeline's state.
    for (int id : {IDC_AUDIO_CURVE_ON_BUTTON, IDC_THUMBNAILS_ON_BUTTON})
        EXPECT_NE(view->ControlSet().Get(id)->isVisible(), view->ControlSet().Get(id + 1)->isVisible()) << id;
    EXPECT_FALSE(view->ControlSet().Get(IDC_VIDEO_WINDOW)->isVisible());  // until a file plays
    // The video window has its place even while hidden, and the order checks below rely on that.
    EXPECT_TRUE(view->rect().contains(view->ControlSet().Get(IDC_VIDEO_WINDOW)->geometry()));
    // Top to bottom: the video, its transport row, the timeline, the editing row.
    const int video = view->ControlSet().Get(IDC_VIDEO_WINDOW)->geometry().bottom();
    // The bottom of a QRect is its last row of pixels, not the one after it. A control at top 100
    // with height 20 has its bottom at 119, so one starting at 120 directly below still passes,
    // while one starting at 119 fails.
    EXPECT_LT(video, view->ControlSet().Get(IDC_PLAY_BUTTON)->geometry().top());
    // One control stands for each row: Play for the transport row, the slider for the timeline and
    // the begin marker button for the editing row.
    EXPECT_LT(view->ControlSet().Get(IDC_PLAY_BUTTON)->geometry().bottom(),
              view->ControlSet().Get(IDC_TIMELINE_SLIDER)->geometry().top());
    EXPECT_LT(view->ControlSet().Get(IDC_TIMELINE_SLIDER)->geometry().bottom(),
              view->ControlSet().Get(IDC_ADD_BEGIN_MARKER_BUTTON)->geometry().top());
    // The information panel beside the video, Input above Output.
    EXPECT_LT(view->ControlSet().Get(IDC_INPUT_BUTTON)->geometry().right(),
              view->ControlSet().Get(IDC_VIDEO_WINDOW)->geometry().left());
    // The output button is measured only against the input button. That it stands clear of the
    // other visible controls is covered by the overlap loop.
    EXPECT_LT(view->ControlSet().Get(IDC_INPUT_BUTTON)->geometry().bottom(),
              view->ControlSet().Get(IDC_OUTPUT_BUTTON)->geometry().top());
}

TEST_F(ViewTest, ControlsOfLaterPartsAndAlternativesStayHidden)
{
    // The ids come from the control set itself, so a control added to or taken from that list is
    // followed here without a change to the test.
    for (int id : CViewControlSet::LaterIds())
        EXPECT_FALSE(view->ControlSet().Get(id)->isVisible()) << id;
    // Pause replaces Play while playing; the zoom buttons of the video and the batch button never show.
    for (int id : {IDC_PAUSE_BUTTON, IDC_VIDEO_ZOOM_IN_BUTTON, IDC_VIDEO_ZOOM_OUT_BUTTON, IDC_ADD_TASK_BUTTON,
                   IDC_HIDDEN_CAPTION_1, IDC_HIDDEN_CAPTION_2, IDC_KEEP_FRAGMENT_BUTTON, IDC_CUT_OUT_FRAGMENT_BUTTON,
                   IDC_CUT_OUT_PREVIOUS_BUTTON, IDC_CUT_OUT_DROPDOWN, IDC_INVERT_FRAGMENTS_BUTTON,
                   IDC_REMOVE_MARKERS_BUTTON, IDC_START_PREVIEW_BUTTON, IDC_SAVE_DROPDOWN, IDC_CALC_SIZE_BUTTON,
                   IDC_SAVE_CURRENT_FRAGMENT_BUTTON,
                   IDC_SAVE_ALL_FRAGMENTS_BUTTON, IDC_SLICING_BUTTON})
        EXPECT_FALSE(view->ControlSet().Get(id)->isVisible()) << id;
}

TEST_F(ViewTest, LargeInterfaceTakesTheLargeImagesAndDoublesSizes)
{
    // Both sizes are copied as values before the view is built again, so they stay valid whatever
    // becomes of the first controls.
    const QSize normal = view->ControlSet().Get(IDC_PLAY_BUTTON)->size();
    const QSize save = view->ControlSet().Get(IDC_SAVE_BUTTON)->size();
    // The controls are looked up again after this call and no pointer from before it is used.
    Build(true);
    // Multiplying a QSize scales width and height alike, so a button of 30 by 20 has to become 60
    // by 40. Two buttons are measured, one from the transport row and one from the editing row.
    EXPECT_EQ(view->ControlSet().Get(IDC_PLAY_BUTTON)->size(), normal * 2);
    EXPECT_EQ(view->ControlSet().Get(IDC_SAVE_BUTTON)->size(), save * 2);
    auto* play = qobject_cast<CSkinButton*>(view->ControlSet().Get(IDC_PLAY_BUTTON));
    // The size alone could be reached by stretching the normal image. The bitmap id shows that the
    // button has taken one from the large range.
    EXPECT_EQ(static_cast<UINT>(play->GetBitmapID()), kLargeBitmapBase + 141);
}

TEST_F(ViewTest, AlternativeButtonGroupsShowOneButtonAndStoreTheChoice)
{
    // In the freshly built view none of these buttons shows, as the test of the hidden controls
    // checks, so the edit controls are turned on before the choices are tried.
    view->Menus().EnableEditControls(true);
    // A choice as stored and the single button it must show. No control has the id 0, so a row
    // with 0 demands that each button of the group is hidden.
    struct Row {
        int choice;
        int shown;  // 0: none
    };
    // Choices 1 and 2 show the same button, and 7, which lies outside the range from 0 to 3, falls
    // back to it too. The order of the rows matters: 7 comes after 3, so Save All has to be
    // brought back in place of the slicing button and cannot just be left over.
    for (const Row& r : std::vector<Row>{{0, IDC_SAVE_CURRENT_FRAGMENT_BUTTON}, {1, IDC_SAVE_ALL_FRAGMENTS_BUTTON}, {2,
        IDC_SAVE_ALL_FRAGMENTS_BUTTON}, {3, IDC_SLICING_BUTTON}, {7, IDC_SAVE_ALL_FRAGMENTS_BUTTON}}) {
        view->Menus().ShowSaveButton(r.choice);
        // All five buttons are looked at after each choice, so the one shown before must have been
        // hidden again. The size and task buttons are in the list although no row expects them: no
        // choice tried here may bring them up.
        for (int id : {IDC_CALC_SIZE_BUTTON, IDC_SAVE_CURRENT_FRAGMENT_BUTTON, IDC_SAVE_ALL_FRAGMENTS_BUTTON,
                       IDC_ADD_TASK_BUTTON, IDC_SLICING_BUTTON})
            EXPECT_EQ(view->ControlSet().Get(id)->isVisible(), id == r.shown) << r.choice << " " << id;
    }
    // Unlike the save group, this one has no fallback: 5 shows neither button. It follows choice
    // 1, so the button shown for that has to be hidden.
    for (const Row& r : std::vector<Row>{{0, IDC_CUT_OUT_FRAGMENT_BUTTON}, {1, IDC_CUT_OUT_PREVIOUS_BUTTON}, {5, 0}}) {
        view->Menus().ShowCutOutButton(r.choice);
        // The ids are compared with the row's value, so one expression covers both the button that
        // must show and the one that must not.
        for (int id : {IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON})
            EXPECT_EQ(view->ControlSet().Get(id)->isVisible(), id == r.shown) << r.choice << " " << id;
    }
}

TEST_F(ViewTest, TooltipsNameTheirKeys)
{
    struct Row {
        int id;
        const char* tip;
    };
    // Where a command has a key, the tip ends with it in brackets. Save All Fragments As has none
    // and shows its name alone, and its tip is set even though the button is hidden in this view.
    for (const Row& r : std::vector<Row>{{IDC_PLAY_BUTTON, "Play (Space)"},
                                         {IDC_PREV_KFRAME_BUTTON, "Previous K Frame (Left)"},
                                         {IDC_ADD_BEGIN_MARKER_BUTTON, "Add Begin Marker (N)"},
                                         {IDC_SAVE_BUTTON, "Save (Ctrl + T)"},
                                         {IDC_NEXT_FRAME_BUTTON, "Next Frame (Ctrl + Right)"},
                                         {IDC_SAVE_ALL_FRAGMENTS_BUTTON, "Save All Fragments As"}})
        EXPECT_EQ(qobject_cast<CSkinButton*>(view->ControlSet().Get(r.id))->GetTooltipText(), QString::fromLatin1(r.tip))
            << r.id;
    // These two carry their caption as window text and are read through it, not through the
    // tooltip.
    EXPECT_EQ(view->ControlSet().Get(IDC_INPUT_BUTTON)->GetWindowText(), QStringLiteral("Input"));
    // The dropdown shows the name of the current marker mode, which is Cut in a freshly built
    // view.
    EXPECT_EQ(view->ControlSet().Get(IDC_MARKER_MODE_DROPDOWN)->GetWindowText(), QStringLiteral("Cut"));
}
