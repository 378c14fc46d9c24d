// Commands reach their handlers through the message layer: buttons, menus, accelerators and
// hot keys, with the menu states deciding what runs.
#include "ViewFixture.h"

#include <QLineEdit>

#include "controls/SkinEditFrames.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/HotKeyDefaults.h"
#include "workspace/MarkerCommands.h"
#include "workspace/WorkspaceCommands.h"

namespace {

void Pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The view's own tools: bound before the recorder took what was left.
bool RunsInTheView(const CCommandTable& table, const RecordingParts& parts, UINT id)
{
    return table.IsBound(id) && !table.IsBoundBy(&parts, id);
}

}  // namespace

TEST_F(ViewTest, EveryShownButtonReachesItsOwnerByAClick)
{
    OpenFile();
    view->EnableEditControls(true);
    for (int id : {200, 141, 140, 139, 1174, 1173, 1005, 1326, 1195, 1009, 1373, 1018, 1358, 201, 202}) {
        CWnd* button = view->GetControl(id);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
        if (RunsInTheView(view->Commands(), parts, id))
            continue;  // the view's own tools: their tests show what they do
        parts.commands.clear();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        Pump();
        ASSERT_EQ(parts.commands.size(), 1u) << id;
        EXPECT_EQ(parts.commands[0].second, static_cast<UINT>(id));
        EXPECT_EQ(parts.commands[0].first, FindCommandOwner(id));
    }
}

TEST_F(ViewTest, EveryMenuCommandOfTheMessageMapReachesItsOwner)
{
    // Chosen in a menu: the command arrives as a posted WM_COMMAND.
    UINT chosen = 0;
    SetPopupMenuRunner([&chosen](QMenu*, QPoint) { return chosen; });
    QMenu anyMenu;
    for (const WorkspaceCommand& c : WorkspaceCommandTable()) {
        if (c.owner == WorkspaceCommandOwner::View || RunsInTheView(view->Commands(), parts, c.id))
            continue;
        parts.commands.clear();
        chosen = c.id;
        TrackPopupMenu(&anyMenu, QPoint(), view.get());
        Pump();
        ASSERT_EQ(parts.commands.size(), 1u) << c.id;
        EXPECT_EQ(parts.commands[0], std::make_pair(c.owner, c.id));
    }
}

TEST_F(ViewTest, ViewCommandsRunInTheViewAndTheEmptyOnesDoNothing)
{
    for (UINT id : {1015u, 32841u, 32860u, 33105u, 32836u}) {
        view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        EXPECT_TRUE(parts.commands.empty()) << id;
    }
    // The panel toggles flip the mark and the option, and store the settings.
    QAction* info = FindMenuCommand(view->GetSubMenu(2), ID_TOGGLE_INFO_PANEL);
    ASSERT_TRUE(info->isChecked());
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOGGLE_INFO_PANEL, 0), 0);
    EXPECT_FALSE(info->isChecked());
    EXPECT_FALSE(view->GetControl(201)->isVisible());
    EXPECT_EQ(parts.calls.back(), "StoreSettings");
    view->SendMessage(WM_VIEW_APPFRAME_COMMAND, MAKEWPARAM(ID_TOGGLE_INFO_PANEL, 0), 0);
    EXPECT_TRUE(info->isChecked());
    EXPECT_TRUE(view->GetControl(201)->isVisible());
}

TEST_F(ViewTest, DropDownButtonsOpenTheirMenusAndTheChoiceComesBack)
{
    OpenFile();
    struct Row {
        int button;
        UINT choice;
        size_t items;
    };
    std::vector<QMenu*> opened;
    UINT choice = 0;
    SetPopupMenuRunner([&](QMenu* m, QPoint) {
        opened.push_back(m);
        return choice;
    });
    for (const Row& r : std::vector<Row>{{1266, 33190, 3}, {1329, 33233, 2}, {1357, 33256, 2}}) {
        opened.clear();
        parts.commands.clear();
        choice = r.choice;
        view->SendMessage(WM_COMMAND, MAKEWPARAM(r.button, 0), 0);
        Pump();
        ASSERT_EQ(opened.size(), 1u) << r.button;
        EXPECT_EQ(static_cast<size_t>(opened[0]->actions().size()), r.items) << r.button;
        // A tab follows every localised label.
        for (QAction* a : opened[0]->actions())
            EXPECT_TRUE(a->text().contains(QLatin1Char('\t'))) << a->text().toStdString();
        EXPECT_TRUE(parts.Ran(r.choice)) << r.choice;
    }
}

TEST_F(ViewTest, AcceleratorsReachTheirCommands)
{
    OpenFile();
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        UINT command;
    };
    const std::vector<Row> rows = {
        {Qt::Key_C, Qt::ControlModifier, 32773},     {Qt::Key_A, Qt::ControlModifier, 32875},
        {Qt::Key_D, Qt::ControlModifier, 33011},     {Qt::Key_I, Qt::ControlModifier, 32799},
        {Qt::Key_N, Qt::ControlModifier, 33234},     {Qt::Key_S, Qt::ControlModifier, 32797},
        {Qt::Key_T, Qt::ControlModifier, 32800},     {Qt::Key_O, Qt::ControlModifier, 32845},
        {Qt::Key_Right, Qt::ShiftModifier, 32950},   {Qt::Key_Left, Qt::ShiftModifier, 32951},
        {Qt::Key_Left, Qt::AltModifier, 32955},      {Qt::Key_Right, Qt::AltModifier, 32954},
        {Qt::Key_Right, Qt::ControlModifier, 32948}, {Qt::Key_Left, Qt::ControlModifier, 33046},
        {Qt::Key_Tab, Qt::NoModifier, 32976},        {Qt::Key_Backtab, Qt::ShiftModifier, 32977},
        {Qt::Key_Tab, Qt::ControlModifier, 32981},   {Qt::Key_F1, Qt::NoModifier, 57666},
    };
    // The profile's own keys come first; an empty profile leaves the table to the accelerators.
    view->GetPreferences()->GetHotKeyPage()->m_vecItems.clear();
    for (const Row& r : rows) {
        view->setFocus();
        parts.commands.clear();
        QTest::keyClick(view.get(), r.key, r.mods);
        Pump();
        if (RunsInTheView(view->Commands(), parts, r.command))
            EXPECT_EQ(openedUrls.size(), 1u) << r.command;  // the user guide, run by the view
        else
            EXPECT_TRUE(parts.Ran(r.command)) << r.command;
    }
}

TEST_F(ViewTest, CtrlCInATextFieldCopiesInsteadOfClearingTheMarkers)
{
    OpenFile();
    view->GetPreferences()->GetHotKeyPage()->m_vecItems.clear();
    auto* position = qobject_cast<CSkinEditFramesEx*>(view->GetControl(1011));
    QWidget* edit = CWnd::FromHandle(position->GetEditHwnd());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    Pump();
    EXPECT_FALSE(parts.Ran(ID_CLEAR_ALL_MARKERS));
    // Any text field of the window keeps its copy key.
    QLineEdit other(view.get());
    other.show();
    other.setFocus();
    QTest::keyClick(&other, Qt::Key_C, Qt::ControlModifier);
    Pump();
    EXPECT_FALSE(parts.Ran(ID_CLEAR_ALL_MARKERS));
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    Pump();
    EXPECT_TRUE(parts.Ran(ID_CLEAR_ALL_MARKERS));
}

TEST_F(ViewTest, EveryDefaultHotKeyReachesItsCommandWithAFileOpen)
{
    OpenFile();
    static const std::vector<UINT> viewHotKeys = {
        1019, 1020, 32772, 32773, 32794, 32797, 33011, 33237, 32799, 32800, 32832, 32833, 32844, 32845, 32846, 33209,
        32948, 33046, 32950, 32951, 32954, 32955, 32968, 32969, 32972, 32973, 32976, 32977, 32981, 33018, 33034, 33041,
        33208, 33045, 33047, 33182, 33234, 33235, 57602, 57643, 57644};
    int reached = 0;
    for (const HotKeyDefaultRow& row : GetHotKeyDefaultRows(HotKeyTable::MainWindow)) {
        if (!row.wVirtualKeyCode)
            continue;
        // "Remove Marker(s)" stays grayed until a marker is selected.
        const bool grayed = std::find(kEditMenuCheckedHotKeys.begin(), kEditMenuCheckedHotKeys.end(), row.wCommand) !=
                                kEditMenuCheckedHotKeys.end() &&
                            !view->IsMenuItemEnabled(1, row.wCommand);
        const bool expected =
            !grayed && std::find(viewHotKeys.begin(), viewHotKeys.end(), row.wCommand) != viewHotKeys.end();
        // Ctrl+P shows the view's own preferences window (the main road's test), Ctrl+O its
        // add dialog (the library's add test).
        if (row.wCommand == ID_PREFERENCES || row.wCommand == ID_OPEN_MEDIA_FILE)
            continue;
        view->setFocus();
        parts.commands.clear();
        const LRESULT answer = view->SendMessage(WM_HOTKEY_COMMAND, row.wCommand, row.wVirtualKeyCode);
        EXPECT_EQ(answer, 0) << row.wCommand;
        EXPECT_EQ(parts.Ran(row.wCommand), expected) << row.wCommand;
        reached += expected ? 1 : 0;
    }
    EXPECT_GT(reached, 20);
    // And as a user presses them: N adds a begin marker, Space plays.
    for (auto [key, command] : std::vector<std::pair<Qt::Key, UINT>>{{Qt::Key_N, 33234}, {Qt::Key_Space, 32794}}) {
        view->setFocus();
        parts.commands.clear();
        QTest::keyClick(view.get(), key);
        Pump();
        EXPECT_TRUE(parts.Ran(command)) << command;
    }
}

TEST_F(ViewTest, HotKeysFollowTheEditStatesAndTheFocus)
{
    // No file: the Edit items are grayed, so their starred hot keys do nothing.
    for (UINT id : {33234u, 32797u, 32800u, 33182u}) {
        EXPECT_EQ(view->SendMessage(WM_HOTKEY_COMMAND, id, 'N'), 0);
        EXPECT_FALSE(parts.Ran(id)) << id;
    }
    OpenFile();
    view->EnableEditControls(false);
    for (UINT id : kMarkerHotKeyCommands) {
        EXPECT_EQ(view->SendMessage(WM_HOTKEY_COMMAND, id, 'N'), 0);
        EXPECT_FALSE(parts.Ran(id)) << id;
    }
    // Playback keys still work.
    view->SendMessage(WM_HOTKEY_COMMAND, 32948, VK_RIGHT);
    EXPECT_TRUE(parts.Ran(32948));
    // A text field of a dialog keeps the key: the view declines it.
    QLineEdit dialogField;
    dialogField.show();
    dialogField.activateWindow();
    dialogField.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialogField));
    EXPECT_EQ(view->SendMessage(WM_HOTKEY_COMMAND, 32948, VK_RIGHT), 1);
}

TEST_F(ViewTest, DigitsAndArrowsInATimeFieldNeverTriggerHotKeys)
{
    OpenFile();
    auto* position = qobject_cast<CSkinEditFramesEx*>(view->GetControl(1011));
    QWidget* edit = CWnd::FromHandle(position->GetEditHwnd());
    edit->setFocus();
    for (Qt::Key key : {Qt::Key_1, Qt::Key_Right, Qt::Key_Left, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Home}) {
        parts.commands.clear();
        QTest::keyClick(edit, key);
        Pump();
        EXPECT_TRUE(parts.commands.empty()) << key;
    }
}

TEST_F(ViewTest, KeyAIsTakenEvenWhenItsItemIsGrayed)
{
    OpenFile();
    view->GetPreferences()->GetHotKeyPage()->m_vecItems.clear();
    view->EnableMenuItem(4, ID_ADD_EDIT_AS_BATCH_TASK, false);
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_A);
    Pump();
    EXPECT_FALSE(parts.Ran(ID_ADD_EDIT_AS_BATCH_TASK));
    view->EnableMenuItem(4, ID_ADD_EDIT_AS_BATCH_TASK, true);
    QTest::keyClick(view.get(), Qt::Key_A);
    Pump();
    EXPECT_TRUE(parts.Ran(ID_ADD_EDIT_AS_BATCH_TASK));
}

namespace {

struct MessageParts final : IWorkspaceParts {
    std::vector<UINT> messages;
    LRESULT OnViewMessage(UINT message, WPARAM, LPARAM) override
    {
        messages.push_back(message);
        return 1;
    }
};

}  // namespace

TEST_F(ViewTest, PrivateMessagesGoOnToTheirCodeAndTypedTimesOnlyFromWritableFields)
{
    MessageParts messages;
    view->SetParts(&messages);
    for (UINT m : {WM_VIEW_FILE_LABEL_CMD, WM_VIEW_GPS_READOUT, WM_VIEW_RESTORE_GRAPHS,
                   WM_VIEW_ENGINE_ERROR, RegisterWindowMessage(QStringLiteral("WM_JOINERBAR_CMD"))})
        EXPECT_EQ(view->SendMessage(m, 0, 0), 1) << m;
    view->SendMessage(WM_VIEW_TIME_FIELD_SET, 1013);
    qobject_cast<CSkinEditFramesEx*>(view->GetControl(1014))->SetReadOnlyMode(TRUE);
    view->SendMessage(WM_VIEW_TIME_FIELD_SET, 1014);
    view->SendMessage(WM_VIEW_TIME_FIELD_SET, 4242);
    EXPECT_EQ(std::count(messages.messages.begin(), messages.messages.end(), WM_VIEW_TIME_FIELD_SET), 1);
    EXPECT_EQ(messages.messages.size(), 6u);
    view->SetParts(&parts);
}

namespace {

// The view's Markers commands run by the marker code on the view's own timeline.
struct MarkerParts final : IWorkspaceParts {
    MarkerParts(IQVLSliderCtrl& slider, CCommandTable& table) : commands(slider, host) { commands.BindCommands(table); }
    struct : IMarkerCommandsHost {} host;
    CMarkerCommands commands;
};

}  // namespace

TEST_F(ViewTest, CtrlCClearsAllMarkersOutsideTextFieldsAndUndoBringsThemBack)
{
    OpenFile();
    IQVLSliderCtrl* slider = view->GetSlider();
    ASSERT_NE(slider, nullptr);
    slider->SetDuration(100 * 10000000LL);
    const int32_t empty = slider->GetMarkerCount();  // the timeline's own ends
    for (int64_t s : {10, 20, 30})
        slider->AddMarker(s * 10000000LL);
    MarkerParts markers(*slider, view->Commands());
    view->SetParts(&markers);
    view->GetPreferences()->GetHotKeyPage()->m_vecItems.clear();
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(slider->GetMarkerCount(), empty);
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_UNDO, 0), 0);  // Edit > Undo
    EXPECT_EQ(slider->GetMarkerCount(), empty + 3);
    view->SetParts(&parts);
}

TEST_F(ViewTest, CtrlWheelStepsByKeyFramesOrFramesAsTheControlMenuSays)
{
    OpenFile();
    auto wheel = [this](int delta) {
        const QPoint at(view->width() / 2, 20);
        QWheelEvent e(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
    };
    struct Row {
        int mode;
        bool sliderKFrame, markersKFrame;
        int delta;
        UINT command;
    };
    for (const Row& r : std::vector<Row>{{0, true, false, 120, 33045}, {0, true, false, -120, 33047},
                                         {0, false, true, 120, 32948}, {1, false, true, -120, 33047},
                                         {1, true, false, -120, 33046}}) {
        view->SetSliderStepMode(r.mode);
        FindMenuCommand(view->GetControlMenu(), 32902)->setChecked(r.sliderKFrame);
        FindMenuCommand(view->GetControlMenu(), 32903)->setChecked(r.markersKFrame);
        parts.commands.clear();
        wheel(r.delta);
        ASSERT_EQ(parts.commands.size(), 1u) << r.command;
        EXPECT_EQ(parts.commands[0].second, r.command);
    }
}
