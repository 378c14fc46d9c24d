// Every key of the command table, pressed on the real view, reaches the handler bound to its
// row: the default hot keys through the hot-key profile, the fixed accelerators through the
// frame's table; and a key whose Edit item is grayed runs nothing.
#include "ViewFixture.h"

#include <QKeyEvent>

#include "prefs/HotKeyDefaults.h"
#include "workspace/WorkspaceCommands.h"

namespace {

void Pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The key as the keyboard sends it for a virtual key; Qt::Key_unknown for one no row uses.
std::pair<Qt::Key, Qt::KeyboardModifiers> QtKeyOf(KeyChord chord)
{
    Qt::KeyboardModifiers mods;
    if (chord.modifier & HOTKEYF_SHIFT)
        mods |= Qt::ShiftModifier;
    if (chord.modifier & HOTKEYF_CONTROL)
        mods |= Qt::ControlModifier;
    if (chord.modifier & HOTKEYF_ALT)
        mods |= Qt::AltModifier;
    if (chord.vk >= 'A' && chord.vk <= 'Z')
        return {static_cast<Qt::Key>(Qt::Key_A + (chord.vk - 'A')), mods};
    switch (chord.vk) {
    case VK_SPACE: return {Qt::Key_Space, mods};
    case VK_DELETE: return {Qt::Key_Delete, mods};
    case VK_LEFT: return {Qt::Key_Left, mods};
    case VK_RIGHT: return {Qt::Key_Right, mods};
    case VK_PRIOR: return {Qt::Key_PageUp, mods};
    case VK_NEXT: return {Qt::Key_PageDown, mods};
    case VK_HOME: return {Qt::Key_Home, mods};
    case VK_END: return {Qt::Key_End, mods};
    case VK_TAB: return {(mods & Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab, mods};
    case VK_F1: return {Qt::Key_F1, mods};
    case VK_ADD: return {Qt::Key_Plus, mods | Qt::KeypadModifier};
    case VK_SUBTRACT: return {Qt::Key_Minus, mods | Qt::KeypadModifier};
    case VK_MULTIPLY: return {Qt::Key_Asterisk, mods | Qt::KeypadModifier};
    case VK_DIVIDE: return {Qt::Key_Slash, mods | Qt::KeypadModifier};
    default: return {Qt::Key_unknown, mods};
    }
}

// A chord some row holds as its default hot key (the extended-key bit aside): the hot key is
// translated before the accelerators and takes the key.
bool IsDefaultHotKey(KeyChord chord)
{
    for (const CommandRow& row : CommandRows())
        if (row.hotKey.vk == chord.vk && (row.hotKey.modifier & ~HOTKEYF_EXT) == chord.modifier)
            return true;
    return false;
}

class CommandKeysTest : public ViewTest {
protected:
    // Every command of the table runs a probe in place of its handler: what a key reaches.
    void ProbeEveryCommand()
    {
        for (const CommandRow& row : CommandRows())
            view->Commands().Bind(&probe, row.id, [this, id = row.id] { ran.push_back(id); });
    }

    // The commands a key press on the view ran.
    std::vector<UINT> Press(KeyChord chord)
    {
        const auto [key, mods] = QtKeyOf(chord);
        EXPECT_NE(key, Qt::Key_unknown) << "virtual key " << chord.vk;
        view->setFocus();
        ran.clear();
        QTest::keyClick(view.get(), key, mods);
        Pump();
        return ran;
    }

    // The state in which every key of the table may run: a file open, the edit controls on,
    // the Edit items enabled, the focus on the view.
    void OpenForKeys()
    {
        OpenFile();
        view->Menus().EnableEditControls(true);
        for (UINT id : CommandsWithRule(CommandRule::GrayedWithoutFile, kEditMenu))
            view->Menus().EnableMenuItem(kEditMenu, id, true);
        view->Menus().EnableMenuItem(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK, true);
        ProbeEveryCommand();
    }

    const int probe = 0;
    std::vector<UINT> ran;
};

}  // namespace

TEST_F(CommandKeysTest, EveryDefaultHotKeyReachesItsRowsHandler)
{
    OpenForKeys();
    int rows = 0;
    for (const CommandRow& row : CommandRows()) {
        if (!row.hotKey.vk)
            continue;
        ++rows;
        EXPECT_EQ(Press(row.hotKey), std::vector<UINT> {row.id}) << row.name;
    }
    EXPECT_EQ(rows, static_cast<int>(GetHotKeyDefaultRows(HotKeyTable::MainWindow).size()));
}

TEST_F(CommandKeysTest, SpaceRunsTheToggleWhilePlaying)
{
    OpenFixture(QStringLiteral("mkv_h264_aac_srt.mkv"));
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_PLAY, 0), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return editing->Session().IsRunning(); }, 10000));
    ProbeEveryCommand();
    EXPECT_EQ(Press({VK_SPACE, 0}), std::vector<UINT> {ID_PAUSE});
}

TEST_F(CommandKeysTest, EveryAcceleratorNoHotKeyTakesReachesItsRowsHandler)
{
    OpenForKeys();
    int reached = 0;
    for (const CommandRow& row : CommandRows()) {
        for (const KeyChord& chord : row.accelerators) {
            if (!chord.vk || IsDefaultHotKey(chord))
                continue;
            EXPECT_EQ(Press(chord), std::vector<UINT> {row.id}) << row.name << " key " << chord.vk;
            ++reached;
        }
    }
    // Ctrl+V, Ctrl+A, Ctrl+B, Ctrl+D, Ctrl+I, Ctrl+N and F1 are no default hot keys.
    EXPECT_GE(reached, 7);
}

TEST_F(CommandKeysTest, AGrayedEditItemStopsItsHotKey)
{
    // No file: the rule grays the Edit items, and their hot keys run nothing.
    ProbeEveryCommand();
    for (const CommandRow& row : CommandRows()) {
        if (!row.hotKey.vk || !(row.rules & CommandRule::EditMenuGate))
            continue;
        ASSERT_NE(row.StateMenu(), -1) << row.name;
        QAction* item = FindMenuCommand(view->Menus().GetSubMenu(row.StateMenu()), row.id);
        ASSERT_NE(item, nullptr) << row.name;
        EXPECT_FALSE(item->isEnabled()) << row.name;
        EXPECT_TRUE(Press(row.hotKey).empty()) << row.name;
    }
}
