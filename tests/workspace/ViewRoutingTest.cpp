// Commands reach their handlers through the message layer: buttons, menus, accelerators and
// hot keys, with the menu states deciding what runs.
#include "ViewFixture.h"

#include <set>

#include <QClipboard>
#include <QLineEdit>

#include "controls/SkinEdit.h"
#include "controls/SkinEditFrames.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/HotKeyDefaults.h"
#include "workspace/MarkerCommands.h"
#include "workspace/WorkspaceCommands.h"

namespace {

// Two rounds, because a handler that runs in the first one can post a further event, and that
// event then still gets a round of its own before the test looks at the result.
void Pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A small film with video and audio: the marker commands run only with a file open.
const QString kFilm = QStringLiteral("mkv_h264_aac_srt.mkv");

}  // namespace

// Clicks the buttons one after the other with the mouse and compares what the recorder holds. An
// entry of the recorder is a pair, the owner first and the command id second.
TEST_F(ViewTest, EveryShownButtonReachesItsOwnerByAClick)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    // The loop asserts that every button is enabled before it is clicked, so the edit controls are
    // switched on first.
    view->Menus().EnableEditControls(true);
    for (int id : {IDC_PREV_KFRAME_BUTTON, IDC_PLAY_BUTTON, IDC_STOP_BUTTON, IDC_NEXT_KFRAME_BUTTON,
                   IDC_NEXT_FRAME_BUTTON, IDC_PREV_FRAME_BUTTON, IDC_ADD_BEGIN_MARKER_BUTTON,
                   IDC_ADD_END_MARKER_BUTTON, IDC_AUDIO_SILENCE_BUTTON, IDC_SAVE_BUTTON, IDC_BROWSE_OUTPUT_BUTTON,
                   IDC_MUTE_BUTTON, IDC_ZOOM_BUTTON, IDC_INPUT_BUTTON, IDC_OUTPUT_BUTTON}) {
        CWnd* button = view->ControlSet().Get(id);
        // Asserted before the skip below, so the buttons that run in the view must be visible and
        // enabled too. A disabled button ignores the mouse, and the failure would then look like a
        // command lost on its way.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
        if (RunsInTheView(id))
            continue;  // the view's own tools: their tests show what they do
        recorder.commands.clear();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        Pump();
        // Fatal, since the next lines read the first entry. The exact count also catches one click
        // that sends its command twice.
        ASSERT_EQ(recorder.commands.size(), 1u) << id;
        EXPECT_EQ(recorder.commands[0].second, static_cast<UINT>(id));
        EXPECT_EQ(recorder.commands[0].first, FindCommandOwner(id));
    }
}

// Takes the command table as the list of what to try, so a row added there is tested without a
// change here. For each row the popup runner hands back that row's id, as if the user had picked
// it, and the recorder shows whether and where it arrived.
TEST_F(ViewTest, EveryMenuCommandOfTheMessageMapReachesItsOwner)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    // Chosen in a menu: the command arrives as a posted WM_COMMAND; a row whose rule refuses
    // it now (Undo with nothing done, Remove Markers with none selected) runs nothing.
    UINT chosen = 0;
    std::set<UINT> ran;  // the commands that ran, over the whole menu
    // The runner holds the variable by reference. Installed once, it answers with whatever id the
    // loop has put there just before it opens the menu.
    SetPopupMenuRunner([&chosen](QMenu*, QPoint) { return chosen; });
    // The menu can stay empty: the runner ignores both the menu and the point, and only its return
    // value counts as the choice.
    QMenu anyMenu;
    for (const CommandRow& c : WorkspaceCommandTable()) {
        if (c.owner == CommandOwner::View || RunsInTheView(c.id))
            continue;
        // A command without a handler and one refused by its rule both leave the recorder empty.
        // Checking the binding first keeps the two cases apart.
        ASSERT_TRUE(view->Commands().IsBound(c.id)) << c.id << " has no handler";
        const CCommandTable::Rule rule = view->Commands().RuleOf(c.id);
        // The "or" binds tighter than the conditional: no rule gives 1, a rule that agrees gives
        // 1, a rule that refuses gives 0. The rule is asked right before the choice, so the
        // expectation belongs to the state the command will meet.
        const size_t runs = !rule || rule() ? 1 : 0;
        recorder.commands.clear();
        chosen = c.id;
        TrackPopupMenu(&anyMenu, QPoint(), view.get());
        Pump();
        ASSERT_EQ(recorder.commands.size(), runs) << c.id;
        if (runs) {
            EXPECT_EQ(recorder.commands[0], std::make_pair(c.owner, c.id));
            ran.insert(c.id);
        }
    }
    // If all the rules refused, the loop would expect nothing, see nothing and pass. This check
    // makes sure that at least one command with a real handler went through.
    EXPECT_TRUE(ran.count(ID_ADD_BEGIN_MARKER)) << "the marker commands run with a file open";
}

TEST_F(ViewTest, CutOutMenuChoiceShowsItsButtonAndRunsItsCommand)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    view->Menus().EnableEditControls(true);
    UINT chosen = 0;
    std::set<UINT> ran;  // the commands that ran, over the whole menu
    SetPopupMenuRunner([&chosen](QMenu*, QPoint) { return chosen; });
    // The item picked in the menu and the command it runs have different ids. The two rows are
    // mirror images: the first hides the fragment button, the second must bring it back and hide
    // the other, so neither row can pass on the state it finds at the start.
    const struct {
        UINT item;
        UINT command;
        int shown, hidden;
    } kChoices[] = {{ID_CUT_OUT_MENU_PREVIOUS, ID_CUT_OUT_PREVIOUS_FRAGMENT, IDC_CUT_OUT_PREVIOUS_BUTTON,
                     IDC_CUT_OUT_FRAGMENT_BUTTON},
                    {ID_CUT_OUT_MENU_SELECTED, ID_CUT_OUT_SELECTED_FRAGMENT, IDC_CUT_OUT_FRAGMENT_BUTTON,
                     IDC_CUT_OUT_PREVIOUS_BUTTON}};
    for (const auto& c : kChoices) {
        recorder.commands.clear();
        chosen = c.item;
        // The drop-down itself is clicked, so the test covers the whole way from the mouse through
        // the menu and the choice to the command.
        QTest::mouseClick(view->ControlSet().Get(IDC_CUT_OUT_DROPDOWN), Qt::LeftButton);
        Pump();
        EXPECT_TRUE(recorder.Ran(c.command)) << c.item;
        EXPECT_TRUE(view->ControlSet().Get(c.shown)->isVisible()) << c.item;
        EXPECT_FALSE(view->ControlSet().Get(c.hidden)->isVisible()) << c.item;
    }
}

TEST_F(ViewTest, ViewCommandsRunInTheViewAndTheEmptyOnesDoNothing)
{
    RecordRoadCommands();
    // The cast gives the braced list a single element type, which the range-for needs to deduce
    // it. The recorder is not cleared between the ids, so a command that slips out for one of them
    // also fails the ones after it.
    for (UINT id : {UINT(IDC_CALC_SIZE_BUTTON), ID_SHOW_BATCH_MANAGER, ID_CTRL_B_UNUSED, ID_INDEX_LIBRARY_MPEG2,
                    ID_PASTE_TIME}) {
        view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        EXPECT_TRUE(recorder.commands.empty()) << id;
    }
    // The panel toggles flip the mark and the option, and store the settings.
    QAction* info = FindMenuCommand(view->Menus().GetSubMenu(2), ID_TOGGLE_INFO_PANEL);
    // The first toggle below must go from on to off, so the test stops here if the panel does not
    // start as shown.
    ASSERT_TRUE(info->isChecked());
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOGGLE_INFO_PANEL, 0), 0);
    EXPECT_FALSE(info->isChecked());
    EXPECT_FALSE(view->ControlSet().Get(IDC_INPUT_BUTTON)->isVisible());
    EXPECT_EQ(view->Options().Get().ShowInputOutputPanel1, 0);
    // The way back uses the other message, with the same id in the low word. Both messages must
    // end in the same toggle, so the second one undoes what the first one did.
    view->SendMessage(WM_VIEW_APPFRAME_COMMAND, MAKEWPARAM(ID_TOGGLE_INFO_PANEL, 0), 0);
    EXPECT_TRUE(info->isChecked());
    EXPECT_TRUE(view->ControlSet().Get(IDC_INPUT_BUTTON)->isVisible());
}

TEST_F(ViewTest, DropDownButtonsOpenTheirMenusAndTheChoiceComesBack)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    // The choice and the command it runs are separate fields because they can differ:
    // ID_CUT_OUT_MENU_PREVIOUS runs ID_CUT_OUT_PREVIOUS_FRAGMENT, while the other two rows run the
    // very id that was chosen.
    struct Row {
        int button;
        UINT choice;
        size_t items;
        UINT ran;  // what the choice runs
    };
    // Keeps the menus by pointer and reads their items only after the command has run, so a menu
    // has to outlive the call that showed it.
    std::vector<QMenu*> opened;
    UINT choice = 0;
    SetPopupMenuRunner([&](QMenu* m, QPoint) {
        opened.push_back(m);
        return choice;
    });
    for (const Row& r : std::vector<Row>{{IDC_SAVE_DROPDOWN, ID_SAVE_MENU_ALL_FRAGMENTS, 3, ID_SAVE_MENU_ALL_FRAGMENTS},
                                         {IDC_CUT_OUT_DROPDOWN, ID_CUT_OUT_MENU_PREVIOUS, 2,
                                          ID_CUT_OUT_PREVIOUS_FRAGMENT},
                                         {IDC_MARKER_MODE_DROPDOWN, ID_MARKERS_MODE_KEEP, 2, ID_MARKERS_MODE_KEEP}}) {
        opened.clear();
        recorder.commands.clear();
        choice = r.choice;
        view->SendMessage(WM_COMMAND, MAKEWPARAM(r.button, 0), 0);
        Pump();
        // Exactly one menu per button. The assertion is fatal because the checks below use the
        // first entry.
        ASSERT_EQ(opened.size(), 1u) << r.button;
        EXPECT_EQ(static_cast<size_t>(opened[0]->actions().size()), r.items) << r.button;
        // A tab follows every localised label.
        for (QAction* a : opened[0]->actions())
            EXPECT_TRUE(a->text().contains(QLatin1Char('\t'))) << a->text().toStdString();
        EXPECT_TRUE(recorder.Ran(r.ran)) << r.choice;
    }
}

TEST_F(ViewTest, AcceleratorsReachTheirCommands)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        UINT command;
    };
    // Shift+Tab is written with Key_Backtab, the key Qt reports for that combination. Ctrl+A has a
    // command id of its own, ID_ADD_EDIT_AS_BATCH_TASK_KEY, which is not the id the plain A key
    // runs in a later test.
    const std::vector<Row> rows = {
        {Qt::Key_C, Qt::ControlModifier, ID_CLEAR_ALL_MARKERS},
        {Qt::Key_A, Qt::ControlModifier, ID_ADD_EDIT_AS_BATCH_TASK_KEY},
        {Qt::Key_D, Qt::ControlModifier, ID_CUT_OUT_SELECTED_FRAGMENT},
        {Qt::Key_I, Qt::ControlModifier, ID_INVERT_FRAGMENTS},
        {Qt::Key_N, Qt::ControlModifier, ID_ADD_BEGIN_MARKER},
        {Qt::Key_S, Qt::ControlModifier, ID_KEEP_SELECTED_FRAGMENT},
        {Qt::Key_T, Qt::ControlModifier, ID_START_TRIMMING},
        {Qt::Key_O, Qt::ControlModifier, ID_LOAD_TASK_LIST},
        {Qt::Key_Right, Qt::ShiftModifier, ID_JUMP_2MIN_FORWARD},
        {Qt::Key_Left, Qt::ShiftModifier, ID_JUMP_2MIN_BACKWARD},
        {Qt::Key_Left, Qt::AltModifier, ID_MOVE_ZOOM_AREA_LEFT},
        {Qt::Key_Right, Qt::AltModifier, ID_MOVE_ZOOM_AREA_RIGHT},
        {Qt::Key_Right, Qt::ControlModifier, ID_NEXT_FRAME},
        {Qt::Key_Left, Qt::ControlModifier, ID_PREV_FRAME},
        {Qt::Key_Tab, Qt::NoModifier, ID_SELECT_NEXT_MARKER},
        {Qt::Key_Backtab, Qt::ShiftModifier, ID_SELECT_PREV_MARKER},
        {Qt::Key_Tab, Qt::ControlModifier, ID_SELECT_SLIDER_CURSOR},
        {Qt::Key_F1, Qt::NoModifier, ID_HELP_TOPICS},
    };
    // The profile's own keys come first; an empty profile leaves the table to the accelerators.
    view->Options().GetPreferences()->GetHotKeyPage()->m_vecItems.clear();
    for (const Row& r : rows) {
        // Set again for each row: some of these keys, Tab above all, can move the focus, and a key
        // sent after that would be judged by where the focus has gone.
        view->setFocus();
        recorder.commands.clear();
        QTest::keyClick(view.get(), r.key, r.mods);
        Pump();
        // A command that the view runs itself does not show up in the recorder, so its effect is
        // checked instead.
        if (RunsInTheView(r.command))
            EXPECT_EQ(openedUrls.size(), 1u) << r.command;  // the user guide, run by the view
        else
            EXPECT_TRUE(recorder.Ran(r.command)) << r.command;
    }
}

TEST_F(ViewTest, CtrlCInATextFieldCopiesInsteadOfClearingTheMarkers)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    view->Options().GetPreferences()->GetHotKeyPage()->m_vecItems.clear();
    // The field on the panel is only the frame around the edit. The keys go to the inner widget,
    // which is found through its window handle, and that is the one that needs the focus.
    auto* position = qobject_cast<CSkinEditFramesEx*>(view->ControlSet().Get(IDC_POSITION_FIELD));
    QWidget* edit = CWnd::FromHandle(position->GetEditHwnd());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    Pump();
    EXPECT_FALSE(recorder.Ran(ID_CLEAR_ALL_MARKERS));
    // Any text field of the window keeps its copy key.
    QLineEdit other(view.get());
    other.show();
    other.setFocus();
    QTest::keyClick(&other, Qt::Key_C, Qt::ControlModifier);
    Pump();
    EXPECT_FALSE(recorder.Ran(ID_CLEAR_ALL_MARKERS));
    // The counter-check: the same key with the focus on the view must clear the markers. Without
    // it the two checks above would also pass if the accelerator were dead.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    Pump();
    EXPECT_TRUE(recorder.Ran(ID_CLEAR_ALL_MARKERS));
}

TEST_F(ViewTest, EveryDefaultHotKeyReachesItsCommandWithAFileOpen)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    // The commands expected in the recorder when their hot key arrives. The loop walks the whole
    // default table and expects silence for a command not listed here, so a new default key whose
    // command is recorded needs an entry, or the comparison fails.
    static const std::vector<UINT> viewHotKeys = {
        ID_ZOOM_IN, ID_ZOOM_OUT, ID_SAVE_MEDIA_FILE_AS, ID_CLEAR_ALL_MARKERS, ID_PLAY, ID_KEEP_SELECTED_FRAGMENT,
        ID_CUT_OUT_SELECTED_FRAGMENT, ID_CUT_OUT_PREVIOUS_FRAGMENT, ID_INVERT_FRAGMENTS, ID_START_TRIMMING,
        ID_JUMP_TWENTIETH_FORWARD, ID_JUMP_TWENTIETH_BACKWARD, ID_ADD_EDIT_AS_BATCH_TASK, ID_LOAD_TASK_LIST,
        ID_SAVE_TASK_LIST_AS, ID_SAVE_TASK_LIST,
        ID_NEXT_FRAME, ID_PREV_FRAME, ID_JUMP_2MIN_FORWARD, ID_JUMP_2MIN_BACKWARD, ID_MOVE_ZOOM_AREA_RIGHT,
        ID_MOVE_ZOOM_AREA_LEFT, ID_RESET_ZOOM, ID_MAXIMIZE_ZOOM, ID_JUMP_TO_END, ID_JUMP_TO_START,
        ID_SELECT_NEXT_MARKER, ID_SELECT_PREV_MARKER, ID_SELECT_SLIDER_CURSOR, ID_REMOVE_MARKERS, ID_LOAD_PROJECT,
        ID_SAVE_PROJECT_AS,
        ID_SAVE_PROJECT, ID_NEXT_KFRAME, ID_PREV_KFRAME, ID_SLICING, ID_ADD_BEGIN_MARKER, ID_ADD_END_MARKER,
        ID_FILE_CLOSE_MEDIA, ID_EDIT_UNDO, ID_EDIT_REDO};
    int reached = 0;
    for (const HotKeyDefaultRow& row : GetHotKeyDefaultRows(HotKeyTable::MainWindow)) {
        // A row without a key code has no key to press.
        if (!row.wVirtualKeyCode)
            continue;
        // "Remove Marker(s)" stays grayed until a marker is selected.
        const bool grayed = HasCommandRule(row.wCommand, CommandRule::EditMenuGate) &&
                            !view->Menus().IsMenuItemEnabled(1, row.wCommand);
        // Both conditions must hold: the command is in the list and its menu item is not grayed at
        // this moment. A grayed command is expected to stay silent, not left out of the test.
        const bool expected =
            !grayed && std::find(viewHotKeys.begin(), viewHotKeys.end(), row.wCommand) != viewHotKeys.end();
        // Ctrl+P shows the view's own preferences window (the main road's test), Ctrl+O its
        // add dialog (the library's add test).
        if (row.wCommand == ID_PREFERENCES || row.wCommand == ID_OPEN_MEDIA_FILE)
            continue;
        view->setFocus();
        recorder.commands.clear();
        // The message carries the command first and the key code second. The answer is 0 for each
        // row, also where nothing runs: 0 says that the view has taken the key, not that a command
        // ran.
        const LRESULT answer = view->SendMessage(WM_HOTKEY_COMMAND, row.wCommand, row.wVirtualKeyCode);
        EXPECT_EQ(answer, 0) << row.wCommand;
        EXPECT_EQ(recorder.Ran(row.wCommand), expected) << row.wCommand;
        reached += expected ? 1 : 0;
    }
    // The counter grows with the expectation, so an empty table or a menu grayed throughout cannot
    // make the loop pass without testing anything. At least 21 commands must have been expected to
    // run.
    EXPECT_GT(reached, 20);
    // And as a user presses them: N adds a begin marker, Space plays.
    for (auto [key, command] : std::vector<std::pair<Qt::Key, UINT>>{{Qt::Key_N, ID_ADD_BEGIN_MARKER}, {Qt::Key_Space,
        ID_PLAY}}) {
        // Unlike in the accelerator test, the profile's hot key list has not been emptied here, so
        // these presses meet the default keys.
        view->setFocus();
        recorder.commands.clear();
        QTest::keyClick(view.get(), key);
        Pump();
        EXPECT_TRUE(recorder.Ran(command)) << command;
    }
}

TEST_F(ViewTest, HotKeysFollowTheEditStatesAndTheFocus)
{
    RecordRoadCommands();
    // No file: the Edit items are grayed, so their starred hot keys do nothing.
    for (UINT id : {ID_ADD_BEGIN_MARKER, ID_KEEP_SELECTED_FRAGMENT, ID_START_TRIMMING, ID_SLICING}) {
        // The same key code goes with each of the ids, so the result depends on the command alone.
        EXPECT_EQ(view->SendMessage(WM_HOTKEY_COMMAND, id, 'N'), 0);
        EXPECT_FALSE(recorder.Ran(id)) << id;
    }
    OpenFixture(kFilm);
    RecordRoadCommands();
    // Now a file is open but the edit controls are off, which is a different reason for the same
    // silence. The ids come from the rule itself, so a command that is given this rule later is
    // covered as well.
    view->Menus().EnableEditControls(false);
    for (UINT id : CommandsWithRule(CommandRule::NeedsEditControls)) {
        EXPECT_EQ(view->SendMessage(WM_HOTKEY_COMMAND, id, 'N'), 0);
        EXPECT_FALSE(recorder.Ran(id)) << id;
    }
    // Playback keys still work.
    view->SendMessage(WM_HOTKEY_COMMAND, ID_NEXT_FRAME, VK_RIGHT);
    EXPECT_TRUE(recorder.Ran(ID_NEXT_FRAME));
    // A text field of a dialog keeps the key: the view declines it.
    QLineEdit dialogField;
    // The field has no parent and is therefore a window of its own. It gets the keyboard only once
    // that window is active, hence the wait before the message is sent.
    dialogField.show();
    dialogField.activateWindow();
    dialogField.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialogField));
    // The answer 1 means declined, so the key is left to the field. Compare the 0 above, which
    // comes back even when a grayed command does not run.
    EXPECT_EQ(view->SendMessage(WM_HOTKEY_COMMAND, ID_NEXT_FRAME, VK_RIGHT), 1);
}

TEST_F(ViewTest, DigitsAndArrowsInATimeFieldNeverTriggerHotKeys)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    auto* position = qobject_cast<CSkinEditFramesEx*>(view->ControlSet().Get(IDC_POSITION_FIELD));
    QWidget* edit = CWnd::FromHandle(position->GetEditHwnd());
    edit->setFocus();
    for (Qt::Key key : {Qt::Key_1, Qt::Key_Right, Qt::Key_Left, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Home}) {
        recorder.commands.clear();
        QTest::keyClick(edit, key);
        Pump();
        // Asks for an empty record and not just for the absence of one command: typing, moving and
        // deleting inside the field must not set off anything at all.
        EXPECT_TRUE(recorder.commands.empty()) << key;
    }
}

// Where the keyboard is decides what a hot key does: the time fields and the GPS readout leave
// the workspace its hot keys, but not those that would move the field's text away under the
// typing; any other text field keeps every key.
TEST_F(ViewTest, HotKeysFollowWhichOfTheWorkspacesFieldsHasTheFocus)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    QLineEdit other(view.get());
    other.show();
    // Each puts the keyboard somewhere as a user does, and gives the widget that takes the keys.
    const auto timeField = [this](int id) {
        // Returns a function instead of setting the focus at once. The table below is built before
        // the first row runs, and focus set at that point would end up on the last field. The id
        // is copied into the inner function because the parameter is gone when it is called.
        return [this, id]() -> QWidget* {
            QWidget* edit = CWnd::FromHandle(qobject_cast<CSkinEditFramesEx*>(view->ControlSet().Get(id))->GetEditHwnd());
            edit->setFocus();
            return edit;
        };
    };
    // The readouts are another kind of control, whose edit is reached directly and not through a
    // window handle.
    const auto readout = [this](int id) {
        return [this, id]() -> QWidget* {
            QWidget* edit = &qobject_cast<CSkinEditValueBG*>(view->ControlSet().Get(id))->Edit();
            edit->setFocus();
            return edit;
        };
    };
    // The answer and the two flags are independent. The view can take a key (0) and still run
    // nothing.
    struct Row {
        const char* where;
        std::function<QWidget*()> focus;
        LRESULT answer;
        bool zoomRuns, playRuns;
    };
    // For the first four rows the view answers 0 to both keys but runs only the play command: zoom
    // in comes with the Up key, which belongs to the field. For the last row it declines both with
    // 1 and runs neither.
    const Row rows[] = {
        {"position field", timeField(IDC_POSITION_FIELD), 0, false, true},
        {"fragment end field", timeField(IDC_FRAGMENT_END_FIELD), 0, false, true},
        {"GPS coordinates", readout(IDC_GPS_COORDS_FIELD), 0, false, true},
        {"altitude", readout(IDC_ALTITUDE_FIELD), 0, false, true},
        {"another text field",
         [&other]() -> QWidget* {
             other.setFocus();
             return &other;
         },
         1, false, false},
    };
    for (const Row& r : rows) {
        QWidget* typedInto = r.focus();
        // If the focus had gone elsewhere, the answers below would describe another widget, so the
        // row is not judged at all.
        ASSERT_EQ(QApplication::focusWidget(), typedInto) << r.where;
        recorder.commands.clear();
        EXPECT_EQ(view->SendMessage(WM_HOTKEY_COMMAND, ID_ZOOM_IN, VK_UP), r.answer) << r.where;
        EXPECT_EQ(view->SendMessage(WM_HOTKEY_COMMAND, ID_PLAY, VK_SPACE), r.answer) << r.where;
        EXPECT_EQ(recorder.Ran(ID_ZOOM_IN), r.zoomRuns) << r.where;
        EXPECT_EQ(recorder.Ran(ID_PLAY), r.playRuns) << r.where;
    }
}

// Ctrl+V puts the clipboard's time into the time field being typed in, and into no other.
TEST_F(ViewTest, CtrlVPastesATimeIntoTheTimeFieldWithTheFocus)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    const int ids[] = {IDC_POSITION_FIELD, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD};
    const auto field = [this](int id) { return qobject_cast<CSkinEditFramesEx*>(view->ControlSet().Get(id)); };
    for (int target : ids) {
        // All three fields go back to zero for each target. Otherwise a time left by an earlier
        // paste could pass for a new one, or make an untouched field look wrong.
        for (int id : ids)
            field(id)->SetTime(0, TRUE);
        // Two and a half seconds. The fields count in units of 100 nanoseconds, so the paste has
        // to arrive as 25000000.
        QApplication::clipboard()->setText(QStringLiteral("00:00:02,500"));
        QWidget* edit = CWnd::FromHandle(field(target)->GetEditHwnd());
        edit->setFocus();
        // Control goes down as a key of its own, then V with the modifier, then Control comes up,
        // the order in which a keyboard sends them.
        QTest::keyPress(edit, Qt::Key_Control);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyRelease(edit, Qt::Key_Control);
        Pump();
        for (int id : ids) {
            if (id != target) {
                EXPECT_EQ(field(id)->GetTime(), 0) << "pasted into " << target << ", field " << id;
            } else if (id == IDC_POSITION_FIELD) {
                // The position moves the cursor there, which stands on the frame shown at that
                // time: the field shows that frame's start.
                EXPECT_LE(field(id)->GetTime(), 25000000);
                // 420000 units are 42 milliseconds. Together with the check above, the field may
                // show anything from 24580001 to 25000000.
                EXPECT_GT(field(id)->GetTime(), 25000000 - 420000) << "more than a frame before the time pasted";
                // The field and the cursor must agree to the unit, whichever frame was picked.
                EXPECT_EQ(field(id)->GetTime(), view->ControlSet().Slider()->GetCursorTime());
            } else {
                // The start and end fields are not tied to the cursor and keep the pasted time
                // exactly.
                EXPECT_EQ(field(id)->GetTime(), 25000000) << "pasted into " << target;
            }
        }
    }
}

TEST_F(ViewTest, KeyAIsTakenEvenWhenItsItemIsGrayed)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    view->Options().GetPreferences()->GetHotKeyPage()->m_vecItems.clear();
    // Grays the item by hand. Enabling it again further down and pressing the same key shows that
    // the graying alone stopped the command.
    view->Menus().EnableMenuItem(4, ID_ADD_EDIT_AS_BATCH_TASK, false);
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_A);
    Pump();
    EXPECT_FALSE(recorder.Ran(ID_ADD_EDIT_AS_BATCH_TASK));
    view->Menus().EnableMenuItem(4, ID_ADD_EDIT_AS_BATCH_TASK, true);
    QTest::keyClick(view.get(), Qt::Key_A);
    Pump();
    EXPECT_TRUE(recorder.Ran(ID_ADD_EDIT_AS_BATCH_TASK));
}

// A time typed into a field moves the cursor only from a live, writable field; a message for a
// field that is not one does nothing.
TEST_F(ViewTest, PrivateMessagesGoOnToTheirCodeAndTypedTimesOnlyFromWritableFields)
{
    OpenFixture(kFilm);
    IQVLSliderCtrl* slider = view->ControlSet().Slider();
    auto* position = qobject_cast<CSkinEditFramesEx*>(view->ControlSet().Get(IDC_POSITION_FIELD));
    // The cursor starts 21 milliseconds in, well away from the times typed below, so a move cannot
    // be confused with standing still.
    ASSERT_EQ(slider->GetCursorTime(), 210000) << "the first picture";
    // The message names only the field, not the time, so the time has to be in the field before
    // the message goes out.
    position->SetTime(40000000, TRUE);
    view->SendMessage(WM_VIEW_TIME_FIELD_SET, IDC_POSITION_FIELD);
    // The cursor lands on a frame and not exactly on the typed time. The place it really reached
    // is kept as the reference for the checks that nothing moves it later.
    const int64_t typed = slider->GetCursorTime();
    EXPECT_NEAR(double(typed), 40000000.0, 400000.0) << "on the frame at 4 s";
    // From here on the field is read-only. The 8 seconds written next do reach the field, but the
    // message must not carry them on to the cursor.
    position->SetReadOnlyMode(TRUE);
    position->SetTime(80000000, TRUE);
    view->SendMessage(WM_VIEW_TIME_FIELD_SET, IDC_POSITION_FIELD);
    view->SendMessage(WM_VIEW_TIME_FIELD_SET, 4242);
    Pump();
    // One comparison covers both messages, the one for the read-only field and the one for an id
    // that belongs to no field.
    EXPECT_EQ(slider->GetCursorTime(), typed);
    // The other private messages reach the road without a state to act on and change nothing.
    for (UINT m : {WM_VIEW_GPS_READOUT, WM_VIEW_RESTORE_GRAPHS, RegisterWindowMessage(QStringLiteral("WM_JOINERBAR_CMD"))})
        view->SendMessage(m, 0, 0);
    Pump();
    EXPECT_EQ(slider->GetCursorTime(), typed);
}

TEST_F(ViewTest, CtrlCClearsAllMarkersOutsideTextFieldsAndUndoBringsThemBack)
{
    // This test judges by the marker count of the slider and not by recorded commands, so the
    // commands must do their real work.
    OpenFixture(kFilm);
    IQVLSliderCtrl* slider = view->ControlSet().Slider();
    ASSERT_NE(slider, nullptr);
    const int32_t empty = slider->GetMarkerCount();  // the timeline's own ends
    // Three markers placed as the user places them: the cursor moved, N pressed.
    view->Options().GetPreferences()->GetHotKeyPage()->m_vecItems.clear();
    // Each round goes 25 frames further before it adds a marker, which puts the three at 25, 50
    // and 75 frames from the start and keeps them off one another.
    for (int steps : {25, 25, 25}) {
        for (int i = 0; i < steps; ++i)
            view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_NEXT_FRAME, 0), 0);
        view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_ADD_BEGIN_MARKER, 0), 0);
    }
    const int32_t marked = slider->GetMarkerCount();
    ASSERT_GT(marked, empty);
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(slider->GetMarkerCount(), empty);
    // A single undo must restore the full count, so clearing all the markers has to be one step in
    // the undo history and not one step per marker.
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_UNDO, 0), 0);  // Edit > Undo
    EXPECT_EQ(slider->GetMarkerCount(), marked);
}

TEST_F(ViewTest, CtrlWheelStepsByKeyFramesOrFramesAsTheControlMenuSays)
{
    OpenFixture(kFilm);
    RecordRoadCommands();
    // Sends one wheel turn with Control held to a point near the top of the view. A delta of 120
    // is one notch of an ordinary wheel, and its sign gives the direction.
    auto wheel = [this](int delta) {
        const QPoint at(view->width() / 2, 20);
        QWheelEvent e(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
    };
    // The mode picks which of the two marks counts: 0 follows the slider's mark, 1 the markers'
    // mark. Each row sets the two marks to opposite values, so reading the wrong one gives the
    // wrong step. With mode 1, slider on and markers off, a turn of -120 must go back by one
    // frame, not by one key frame.
    struct Row {
        int mode;
        bool sliderKFrame, markersKFrame;
        int delta;
        UINT command;
    };
    for (const Row& r : std::vector<Row>{{0, true, false, 120, ID_NEXT_KFRAME}, {0, true, false, -120, ID_PREV_KFRAME},
                                         {0, false, true, 120, ID_NEXT_FRAME}, {1, false, true, -120, ID_PREV_KFRAME},
                                         {1, true, false, -120, ID_PREV_FRAME}}) {
        view->Menus().SetSliderStepMode(r.mode);
        SetMark(view->Menus().GetSubMenu(kControlMenu), ID_SLIDER_KFRAME_POSITIONING, r.sliderKFrame);
        SetMark(view->Menus().GetSubMenu(kControlMenu), ID_MARKERS_KFRAME_POSITIONING, r.markersKFrame);
        recorder.commands.clear();
        wheel(r.delta);
        // One notch is one step, however the step is chosen.
        ASSERT_EQ(recorder.commands.size(), 1u) << r.command;
        EXPECT_EQ(recorder.commands[0].second, r.command);
    }
}
