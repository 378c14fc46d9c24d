// The enabled and checked states of the main menu by file state, and the modal lock.
#include "ViewFixture.h"

#include <QDir>
#include <map>
#include <random>
#include <sstream>

#include "app/ViewMenuCommands.h"
#include "components/slider/QVLSliderCtrl.h"
#include "workspace/WorkspaceCommands.h"

namespace {

// Pairs a command id with the index of the top-level menu that holds it, so items of different
// menus can go through one checking loop.
struct ItemState {
    int position;
    UINT id;
};

// Gives all the ids the same menu index and keeps their order; an empty id list gives an empty
// result.
std::vector<ItemState> Items(int position, const std::vector<UINT>& ids)
{
    std::vector<ItemState> items;
    for (UINT id : ids)
        items.push_back({position, id});
    return items;
}

}  // namespace

// The body opens no file, so the checks see the menus as the fixture leaves them.
TEST_F(ViewTest, NoFileStateGraysEditingNavigationAndFileItems)
{
    // Starts with the items of menu 1; the loop below appends those of the other menus, so one
    // pass can check them all.
    std::vector<ItemState> grayed = Items(1, kNoFileEditItems);
    for (auto& v : {Items(3, kNoFileNavigationItems), Items(2, kZoomItems), Items(2, {ID_SHOW_PREVIEW_FILTERS}),
                    Items(5, {ID_BROWSE_INPUT_FOLDER, ID_BROWSE_OUTPUT_FOLDER, ID_INDEX_LIBRARY_MPEG2}),
                    Items(4, {ID_SLIDER_KFRAME_POSITIONING, ID_MARKERS_KFRAME_POSITIONING}), Items(0, {ID_SAVE_PROJECT,
                        ID_SAVE_PROJECT_AS, ID_SAVE_MEDIA_FILE_AS, ID_FILE_CLOSE_MEDIA, ID_SAVE_TASK_LIST,
                        ID_SAVE_TASK_LIST_AS, ID_SAVE_JOIN_LIST, ID_SAVE_JOIN_LIST_AS}),
                    Items(2, {ID_TIME_AND_FRAMES, ID_TIME_MODE})})
        grayed.insert(grayed.end(), v.begin(), v.end());
    for (const ItemState& s : grayed)
        EXPECT_FALSE(view->Menus().IsMenuItemEnabled(s.position, s.id)) << s.id;
    // The counterpart in menu 0: graying the whole File menu would satisfy the loop above but fail
    // here.
    for (UINT id : kFileItemsKeptEnabled)
        EXPECT_TRUE(view->Menus().IsMenuItemEnabled(0, id)) << id;
}

TEST_F(ViewTest, WithLibraryItemsTheNoFileStateLeavesEveryFileItem)
{
    // One entry is enough to make the library non-empty, which is the condition under test.
    auto* item = new MediaLibraryItem;
    item->m_nId = 0;
    view->Library().GetLibraryItems().push_back(item);
    // Some File items are gray without a file, as the test before shows. Enabling them all first
    // means that an item found gray below was grayed by SetNoFileMenuState.
    for (QAction* a : view->Menus().GetSubMenu(0)->actions())
        a->setEnabled(true);
    view->OpenedFile().SetNoFileMenuState();
    for (QAction* a : view->Menus().GetSubMenu(0)->actions())
        EXPECT_TRUE(a->isEnabled()) << GetActionCommandId(a);
    // The exception for a filled library covers the File menu only; marker editing still needs a
    // file.
    EXPECT_FALSE(view->Menus().IsMenuItemEnabled(1, ID_ADD_BEGIN_MARKER));
}

TEST_F(ViewTest, FileLoadedStateFollowsWhatTheFileHolds)
{
    // One kind of file and the states expected for it; `what` names the row in a failure message.
    struct Row {
        const char* what;
        FileCaps caps;
        bool silence, keyFrames, timeFormat, thumbnails, waveform;
    };
    // Silence and waveform follow the second caps flag, time format and thumbnails the first. The
    // last two rows differ only in the final number, 1 against 6, and that alone turns keyFrames
    // from false to true.
    const std::vector<Row> rows = {
        {"video and audio", {true, true, true, 0}, true, true, true, true, true},
        {"audio only", {false, true, false, 0}, true, true, false, false, true},
        {"video only, no timeline object, type 1", {true, false, false, 1}, false, false, true, true, false},
        {"video only, MPEG-2 type 6", {true, false, false, 6}, false, true, true, true, false},
    };
    for (const Row& r : rows) {
        Build(false);
        // The caps go in before OpenFile and nothing changes them afterwards, so the states
        // checked below come from the open.
        view->OpenedFile().SetFileCaps(r.caps);
        OpenFile();
        for (UINT id : kLoadedEditItems)
            EXPECT_TRUE(view->Menus().IsMenuItemEnabled(1, id)) << r.what << " " << id;
        // The test has added no marker, so this item stays gray although its neighbours in the
        // Edit menu are enabled.
        EXPECT_FALSE(view->Menus().IsMenuItemEnabled(1, ID_REMOVE_MARKERS)) << r.what;
        // The menu item and the button for the same command are checked against one expected
        // value, so they can't drift apart.
        EXPECT_EQ(view->Menus().IsMenuItemEnabled(1, ID_SET_AUDIO_SILENCE), r.silence) << r.what;
        EXPECT_EQ(view->ControlSet().Get(IDC_AUDIO_SILENCE_BUTTON)->isEnabled(), r.silence) << r.what;
        EXPECT_EQ(view->Menus().IsMenuItemEnabled(3, ID_NEXT_KFRAME), r.keyFrames) << r.what;
        EXPECT_EQ(view->Menus().IsMenuItemEnabled(3, ID_PREV_KFRAME), r.keyFrames) << r.what;
        EXPECT_EQ(view->Menus().IsMenuItemEnabled(2, ID_TIME_AND_FRAMES), r.timeFormat) << r.what;
        EXPECT_EQ(view->Menus().IsMenuItemEnabled(2, ID_TIME_MODE), r.timeFormat) << r.what;
        EXPECT_EQ(view->ControlSet().Get(IDC_THUMBNAILS_ON_BUTTON)->isEnabled(), r.thumbnails) << r.what;
        EXPECT_EQ(view->ControlSet().Get(IDC_AUDIO_CURVE_ON_BUTTON)->isEnabled(), r.waveform) << r.what;
        for (UINT id : kLoadedNavigationItems)
            EXPECT_TRUE(view->Menus().IsMenuItemEnabled(3, id)) << r.what << " " << id;
        EXPECT_TRUE(view->ControlSet().Get(IDC_MARKER_MODE_DROPDOWN)->isEnabled());
        EXPECT_TRUE(view->ControlSet().Get(IDC_ADD_BEGIN_MARKER_BUTTON)->isEnabled());
    }
}

TEST_F(ViewTest, ModalLockGraysTheMenusAndGivesEachControlItsStateBack)
{
    OpenFile();
    // One control is gray before the lock. An unlock that simply enabled everything would pass the
    // check of the play button but fail the one of this button at the end.
    view->ControlSet().Get(IDC_SCREENSHOT_BUTTON)->EnableWindow(FALSE);
    view->Menus().DisableAllControls();
    for (QAction* top : view->Menus().GetFrameMenu()->actions())
        EXPECT_FALSE(top->isEnabled());
    EXPECT_FALSE(view->ControlSet().Get(IDC_PLAY_BUTTON)->isEnabled());
    view->Menus().RestoreAllControls();
    for (QAction* top : view->Menus().GetFrameMenu()->actions())
        EXPECT_TRUE(top->isEnabled());
    EXPECT_TRUE(view->ControlSet().Get(IDC_PLAY_BUTTON)->isEnabled());
    EXPECT_FALSE(view->ControlSet().Get(IDC_SCREENSHOT_BUTTON)->isEnabled());
}

TEST_F(ViewTest, EngineFlagsFromTheControlMenuAndTheOptions)
{
    // The menu marks and options of one case, and the complete flag word they must produce; a
    // stray extra bit fails the comparison too.
    struct Row {
        bool obey, ignore;
        int hint;
        bool keepTs;
        DWORD flags;
    };
    view->Options().UpdateSettings([&](ViewSettings& o) { o.NavigateToInterlacedFields = 0; });  // its flag, 0x800, is not in the rows
    // In these rows 0x2 appears just where obey is set and 0x100 just where ignore is. Hint 0 goes
    // with 0x100000 and hint 1 with 0x80000, while hint 3 adds nothing: the last row is 0x100 |
    // 0x2 = 0x102.
    for (const Row& r : std::vector<Row>{{false, false, 0, false, 0x100000},
                                         {true, false, 1, false, 0x80000 | 0x2},
                                         {false, true, 2, true, 0x100 | 0x200000},
                                         {true, true, 3, false, 0x102}}) {
        // Both marks are written for each row, set or cleared, because the view is shared by the
        // rows and would otherwise keep the marks of the row before.
        SetMark(view->Menus().GetSubMenu(kControlMenu), ID_OBEY_SAMPLE_TIMES, r.obey);
        SetMark(view->Menus().GetSubMenu(kControlMenu), ID_IGNORE_TRIMMING_ERRORS, r.ignore);
        view->Options().UpdateSettings([&](ViewSettings& o) { o.HintRTPOption1 = r.hint; });
        view->Options().UpdateSettings([&](ViewSettings& o) { o.KeepMPEGTSInfo = r.keepTs; });
        EXPECT_EQ(view->Menus().GetEngineTrackFlags(), r.flags) << r.hint;
    }
    // The start checks the item by the stored accuracy, frame accuracy by default.
    EXPECT_EQ(view->FrameAccuracy().IsFrameAccuracyChecked(), 1);
    // The result is not a plain bool: once the item is gone from the menu it is -1, which an `if`
    // would take for true.
    view->Menus().GetSubMenu(kControlMenu)->removeAction(FindMenuCommand(view->Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY));
    EXPECT_EQ(view->FrameAccuracy().IsFrameAccuracyChecked(), -1);
}

TEST_F(ViewTest, ListManagersSetTheirItemsByFlagBits)
{
    // The message id is looked up by its name, so this string must match the one the view
    // registers.
    static const UINT joinerCmd = RegisterWindowMessage(QStringLiteral("WM_JOINER_CMD"));
    // The first parameter carries the flag bits, and the second selects what the message does. The
    // numbering belongs to each message: 1 sets the items here, while the task list message uses 6
    // for that and 1 to add a task.
    view->SendMessage(joinerCmd, 0x1, 1);
    EXPECT_TRUE(view->Menus().IsMenuItemEnabled(kFileMenu, ID_LOAD_JOIN_LIST));
    EXPECT_FALSE(view->Menus().IsMenuItemEnabled(kFileMenu, ID_SAVE_JOIN_LIST_AS));
    EXPECT_FALSE(view->Menus().IsMenuItemEnabled(kFileMenu, ID_SAVE_JOIN_LIST));
    static const UINT taskCmd = RegisterWindowMessage(QStringLiteral("WM_TASKLIST_CMD"));
    // The list items in File, the batch commands in Control.
    view->SendMessage(taskCmd, 0x4 | 0x10, 6);
    EXPECT_TRUE(view->Menus().IsMenuItemEnabled(0, ID_LOAD_TASK_LIST));
    EXPECT_FALSE(view->Menus().IsMenuItemEnabled(0, ID_SAVE_TASK_LIST));
    EXPECT_FALSE(view->Menus().IsMenuItemEnabled(0, ID_SAVE_TASK_LIST_AS));
    EXPECT_FALSE(view->Menus().IsMenuItemEnabled(4, ID_ADD_EDIT_AS_BATCH_TASK));
    EXPECT_FALSE(view->Menus().IsMenuItemEnabled(4, ID_UPDATE_BATCH_TASK));
    EXPECT_TRUE(view->Menus().IsMenuItemEnabled(4, ID_START_BATCH_PROCESSING));
    // These are the bits left out of the previous message. Start goes gray again, so a message
    // replaces the earlier state instead of adding to it.
    view->SendMessage(taskCmd, 0x1 | 0x2 | 0x8, 6);
    EXPECT_TRUE(view->Menus().IsMenuItemEnabled(0, ID_SAVE_TASK_LIST));
    EXPECT_TRUE(view->Menus().IsMenuItemEnabled(4, ID_ADD_EDIT_AS_BATCH_TASK));
    EXPECT_TRUE(view->Menus().IsMenuItemEnabled(4, ID_UPDATE_BATCH_TASK));
    EXPECT_FALSE(view->Menus().IsMenuItemEnabled(4, ID_START_BATCH_PROCESSING));
    // Recording has to begin before the message that runs the command, or the recorder would have
    // nothing to report.
    RecordRoadCommands();
    view->SendMessage(taskCmd, 0, 1);
    EXPECT_TRUE(recorder.Ran(ID_ADD_EDIT_AS_BATCH_TASK));
}

// Every item of the timeline's menu shows its picture, and the pictures tell the opposite
// commands apart.
TEST_F(ViewTest, TimelineMenuItemsShowTheirIcons)
{
    QMenu* menu = view->Menus().SliderMenu().get();
    // Stops the test here, since everything below dereferences the menu.
    ASSERT_TRUE(menu);
    // Renders the icon at one fixed size so that two commands can be compared pixel by pixel. A
    // command that is not in the menu gives a null image, which is why the comparison below is
    // preceded by a null check.
    const auto picture = [menu](UINT id) {
        const QAction* a = FindMenuCommand(menu, id);
        return a ? a->icon().pixmap(QSize(21, 20)).toImage() : QImage();
    };
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
    }
    // Saves a picture of the menu only when the environment variable names a folder; the checks
    // don't depend on it. The menu is shown and given 300 ms to paint before the grab, then hidden
    // again.
    if (const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        menu->popup(QPoint(0, 0));
        QTest::qWait(300);
        menu->grab().save(QDir(dir).filePath(QStringLiteral("timeline-menu.png")));
        menu->hide();
    }
    for (auto [one, other] : {std::pair {ID_CONTEXT_KEEP_FRAGMENT, ID_CONTEXT_CUT_OUT_FRAGMENT},
                              std::pair {ID_CONTEXT_ADD_BEGIN_MARKER, ID_CONTEXT_ADD_END_MARKER},
                              std::pair {ID_CONTEXT_REMOVE_MARKERS, ID_CONTEXT_CLEAR_ALL_MARKERS}}) {
        ASSERT_FALSE(picture(one).isNull()) << one;
        EXPECT_NE(picture(one), picture(other)) << one << " and " << other;
    }
}

TEST_F(ViewTest, VideoWindowMenuKeepsThreeEntriesWhenHidden)
{
    auto hidden = view->Menus().BuildVideoWindowMenu(false);
    // An assertion, not an expectation, because the lines below index entries 0 to 2.
    ASSERT_EQ(hidden->actions().size(), 3);
    EXPECT_EQ(GetActionCommandId(hidden->actions()[0]), ID_VIDEO_OPEN_MEDIA_FILE);
    EXPECT_TRUE(hidden->actions()[1]->isSeparator());
    EXPECT_EQ(GetActionCommandId(hidden->actions()[2]), ID_VIDEO_EXIT);
    auto shown = view->Menus().BuildVideoWindowMenu(true);
    std::vector<UINT> ids;
    for (QAction* a : shown->actions())
        ids.push_back(GetActionCommandId(a));
    // Comparing whole lists checks the order and the count as well. The zeros are the places of
    // entries without a command id, which divide the menu into groups.
    EXPECT_EQ(ids, (std::vector<UINT>{ID_VIDEO_STOP, ID_VIDEO_PLAY, ID_VIDEO_PAUSE, 0, ID_VIDEO_OPEN_MEDIA_FILE,
                                      ID_VIDEO_SELECT_STREAMS, 0, ID_VIDEO_EXIT}));
}

// A seeded run of locks, unlocks, controls grayed by hand, the edit controls' rule and the
// button menus' choices, checked after each step against a model of what the user sees: while
// locked every control and top-level menu is gray; the unlock gives each control the state it
// had; of each button group only the chosen button shows, and only while the edit controls do.
TEST_F(ViewTest, SeededLockAndChoiceSequenceKeepsWhatTheUserSees)
{
    // None of these is in the two button groups below, so the enabled state and the visibility can
    // be modelled separately.
    const std::vector<int> tracked = {IDC_PLAY_BUTTON, IDC_SCREENSHOT_BUTTON, IDC_SAVE_BUTTON, IDC_ZOOM_BUTTON};
    // The size and add-task buttons belong to the group, but saveButton never returns them, so
    // they must stay hidden through the whole run.
    const std::vector<int> saveGroup = {IDC_CALC_SIZE_BUTTON, IDC_SAVE_CURRENT_FRAGMENT_BUTTON,
                                        IDC_SAVE_ALL_FRAGMENTS_BUTTON, IDC_ADD_TASK_BUTTON, IDC_SLICING_BUTTON};
    const std::vector<int> cutGroup = {IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON};
    // Choice 0 shows the current-fragment button and 3 the slicing button; 1, 2 and 4 all lead to
    // the all-fragments button.
    const auto saveButton = [](int choice) {
        return choice == 0 ? IDC_SAVE_CURRENT_FRAGMENT_BUTTON : choice == 3 ? IDC_SLICING_BUTTON : IDC_SAVE_ALL_FRAGMENTS_BUTTON;
    };
    for (unsigned seed : {1u, 2u, 3u}) {
        Build(false);
        OpenFile();
        CViewMenus& menus = view->Menus();
        // The engine's numbers are fixed by the C++ standard, but the distribution's are not, so a
        // failing seed and step repeat with the same standard library and may differ with another.
        std::mt19937 random(seed);
        std::map<int, bool> enabled;
        // The model takes its starting values from the real controls, so it assumes nothing about
        // what opening a file enables.
        for (int id : tracked)
            enabled[id] = view->ControlSet().Get(id)->isEnabled();
        bool locked = false;
        bool edit = true;
        int saveShown = 0, cutShown = 0;  // 0: none
        // Brings the view to the model's starting point: edit controls on, no button of either
        // group showing.
        menus.EnableEditControls(true);
        for (int step = 0; step < 300; ++step) {
            // A step whose guard fails, such as a lock while already locked, changes nothing, but
            // the checks still run. Locks therefore never nest in this run.
            const int action = std::uniform_int_distribution<int>(0, 5)(random);
            std::ostringstream what;
            what << "seed " << seed << " step " << step << " action " << action;
            if (action == 0 && !locked) {
                menus.DisableAllControls();
                locked = true;
            } else if (action == 1 && locked) {
                menus.RestoreAllControls();
                locked = false;
            } else if (action == 2 && !locked) {
                // Controls are changed by hand only while unlocked, so `enabled` is exactly what
                // the next unlock has to give back.
                const int id = tracked[random() % tracked.size()];
                enabled[id] = !enabled[id];
                view->ControlSet().Get(id)->EnableWindow(enabled[id]);
            } else if (action == 3) {
                edit = random() % 2 == 0;
                menus.EnableEditControls(edit);
                // Both groups are cleared whichever way the rule was switched: turning the edit
                // controls on again does not bring back an earlier choice.
                saveShown = cutShown = 0;
            } else if (action == 4) {
                const int choice = static_cast<int>(random() % 5);
                menus.ShowSaveButton(choice);
                // Without the edit controls the choice shows nothing, and it is not kept for later
                // either, since action 3 resets the model to none.
                saveShown = edit ? saveButton(choice) : 0;
            } else if (action == 5) {
                const int choice = static_cast<int>(random() % 3);
                menus.ShowCutOutButton(choice);
                // Choice 2 hides both buttons, and the test `choice < 2` also keeps the index
                // inside the two-entry group. With edit on, 1 gives the cut-out-previous button
                // and 2 gives none.
                cutShown = edit && choice < 2 ? cutGroup[choice] : 0;
            }
            // Assertions end the run at the first mismatch, since after it the model and the view
            // would disagree in the later steps too.
            for (QAction* top : menus.GetFrameMenu()->actions())
                ASSERT_EQ(top->isEnabled(), !locked) << what.str();
            for (int id : tracked)
                ASSERT_EQ(view->ControlSet().Get(id)->isEnabled(), !locked && enabled[id]) << what.str() << " control " << id;
            // The lock plays no part in the expected visibility: it grays controls but must not
            // show or hide them. isVisible also needs the parent windows to be shown.
            for (int id : saveGroup)
                ASSERT_EQ(view->ControlSet().Get(id)->isVisible(), id == saveShown) << what.str() << " control " << id;
            for (int id : cutGroup)
                ASSERT_EQ(view->ControlSet().Get(id)->isVisible(), id == cutShown) << what.str() << " control " << id;
            ASSERT_EQ(menus.AreEditControlsEnabled(), edit) << what.str();
        }
    }
}

// Below the timeline each layer (thumbnails, audio curve) has an on and an off button, and the
// one showing is the layer's state, whatever set it: the options read, the View menu's check,
// the edit controls' rule (which hides both without the edit controls).
TEST_F(StoredViewTest, EachLayerSwitchShowsTheButtonOfItsLayersState)
{
    OpenFile();
    view->Menus().EnableEditControls(true);
    IQVLSliderCtrl* slider = view->ControlSet().Slider();
    ASSERT_NE(slider, nullptr);
    struct Layer {
        UINT item;
        int on, off;
    };
    const Layer layers[] = {{ID_SHOW_FRAME_THUMBNAILS, IDC_THUMBNAILS_ON_BUTTON, IDC_THUMBNAILS_OFF_BUTTON},
                            {ID_SHOW_AUDIO_CURVE, IDC_AUDIO_CURVE_ON_BUTTON, IDC_AUDIO_CURVE_OFF_BUTTON}};
    // shown[i]: the button layer i shows, 1 on, 0 off, -1 neither.
    const auto expectShown = [&](std::array<int, 2> shown, const std::string& what) {
        // With 1 only the on button may show, with 0 only the off button. With -1 neither
        // comparison holds, so both must be hidden.
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(view->ControlSet().Get(layers[i].on)->isVisible(), shown[i] == 1) << what << " layer " << i;
            EXPECT_EQ(view->ControlSet().Get(layers[i].off)->isVisible(), shown[i] == 0) << what << " layer " << i;
        }
    };
    for (auto [thumbnails, curve] : {std::pair {true, false}, std::pair {false, true}, std::pair {true, true}}) {
        slider->SetThumbnailsShown(thumbnails);
        slider->SetWaveformShown(curve);
        // The slider's state has to be stored before the load, or the load would bring back older
        // values and the checks would compare against the wrong state.
        view->Options().StoreSettings();
        view->Options().LoadSettings(options, true);
        const std::string read = "read " + std::to_string(thumbnails) + std::to_string(curve);
        expectShown({thumbnails, curve}, read);
        view->Menus().EnableEditControls(false);
        expectShown({-1, -1}, read + ", without the edit controls");
        // Showing the buttons again must work from the state of the layers: for thumbnails on and
        // curve off, the first layer gets its on button back and the second its off button.
        view->Menus().EnableEditControls(true);
        expectShown({thumbnails, curve}, read + ", with the edit controls");
    }
    // The View menu's checks, as the main frame passes them on.
    std::array<int, 2> shown = {1, 1};
    // The last pair above left both layers on. Toggling 0, 1, 0, 1 passes through {0,1}, {0,0},
    // {1,0} and {1,1}, so all four combinations occur and both layers end on.
    for (size_t i : {0u, 1u, 0u, 1u}) {
        // The command id travels in the low word of the first parameter; the high word is 0.
        view->SendMessage(WM_VIEW_APPFRAME_COMMAND, MAKEWPARAM(layers[i].item, 0), 0);
        shown[i] = !shown[i];
        EXPECT_EQ(FindMenuCommand(view->Menus().GetSubMenu(kViewMenu), layers[i].item)->isChecked(), shown[i] == 1);
        expectShown(shown, "View menu, layer " + std::to_string(i));
    }
    // A click on the button shown turns its layer the other way, and the other button shows.
    for (size_t i : {0u, 1u, 1u, 0u}) {
        // The button is picked before `shown` flips, because only the one matching the current
        // state is visible to click. The on button stands for a layer that is on, so clicking it
        // turns the layer off.
        CWnd* button = view->ControlSet().Get(shown[i] ? layers[i].on : layers[i].off);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        shown[i] = !shown[i];
        expectShown(shown, "clicked, layer " + std::to_string(i));
        // The click didn't come through the menu, yet the menu's check must follow it, so both
        // ways of switching stay in step.
        EXPECT_EQ(FindMenuCommand(view->Menus().GetSubMenu(kViewMenu), layers[i].item)->isChecked(), shown[i] == 1);
    }
}
