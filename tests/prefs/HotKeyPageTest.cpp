// The hot-key page as a user drives it: keys pressed on the list's rows, the row button, the
// questions a taken key or the default profile raise, and profiles made, picked and removed.
// A captured key is checked by pressing it in an owner window: the command must arrive there.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>

#include "app/BatchManagerCommands.h"
#include "app/FrameCommands.h"
#include "controls/MessageBoxes.h"
#include "core/XmlDocHelper.h"
#include "platform/win/Keys.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/HotKeyDialog.h"
#include "prefs/ProfileNameDialog.h"
#include "ScopedLanguage.h"

namespace {

// An owner as the workspace view is one: every key goes to its preferences window first.
class OwnerWnd : public CWnd {
public:
    // The edit box gives key presses a focused child to land on. The preferences dialog holds the
    // profiles that the page under test also works on, so a key changed on the page can be tried
    // here at once, with no copying between the two.
    OwnerWnd()
    {
        resize(300, 100);
        m_pEdit = new QLineEdit(this);
        m_pEdit->setGeometry(10, 10, 200, 24);
        m_pPreferences = new CPreferencesDialog(this);
    }
    // Offers a key press to the hot keys before the focused edit box can take it as text.
    // WM_SYSKEYDOWN is needed beside WM_KEYDOWN because a key pressed with Alt arrives as that
    // message. TRUE ends the handling of the message.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) && m_pPreferences->TranslateHotKey(this, pMsg))
            return TRUE;
        return CWnd::PreTranslateMessage(pMsg);
    }
    // Command ids in the order they arrived; CommandOfKeyInOwner empties the list before it
    // presses a key.
    std::vector<WPARAM> commands;
    QLineEdit* m_pEdit;
    CPreferencesDialog* m_pPreferences;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HOTKEY_COMMAND) {
            commands.push_back(wParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// What a user answers to the next box or name dialog.
struct Reply {
    enum Kind { Yes, No, Ok, Name, Cancel, NoWhenNaming } kind;
    QString name;  // typed into the name dialog, or looked for in the question
};

class HotKeyPageTest : public ::testing::Test {
protected:
    // The hook comes first, so a dialog raised by a later step is answered from the queue and does
    // not wait for a user. The profiles and the callback are set before the page is created, and
    // the focus is moved last, once the page is shown.
    void SetUp() override
    {
        SetModalDialogHook([this](CDialog* d) { return Answer(d); });
        page.SetProfiles(Profiles());
        // Keeps the text reported for each item, keyed by its index in m_vecItems, then hands it
        // on to the preferences window. Tests read shownKeys to see that a change was reported and
        // not just stored.
        page.m_fnKeyChanged = [this](size_t index, const QString& text) {
            shownKeys[index] = text;
            owner.m_pPreferences->UpdateItemMenus(index, text);
        };
        owner.show();
        page.CreateModeless();
        page.show();
        FocusList();
    }
    // The hook captures this, and each test has its own fixture object, so a hook left in place
    // would point to a destroyed one.
    void TearDown() override { SetModalDialogHook({}); }

    CHotKeyProfiles* Profiles() { return owner.m_pPreferences->GetHotKeyPage(); }
    CHotKeyListCtrl& List() { return page.GetList(); }

    // Plays the user for each modal dialog. The text of a message box is recorded first, then the
    // front reply of the queue decides the result. Tests therefore queue their replies before the
    // click or key press that raises the dialog.
    int Answer(CDialog* d)
    {
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxTexts.push_back(box->m_strMessageText);
        // A dialog with no reply left fails the test and is cancelled, so a question too many
        // shows up as a failure. Tests rely on this where they expect no further question.
        if (replies.empty()) {
            ADD_FAILURE() << "an unexpected dialog " << d->GetTemplateID();
            return IDCANCEL;
        }
        // A copy, because pop_front() destroys the element that front() refers to.
        const Reply reply = replies.front();
        replies.pop_front();
        switch (reply.kind) {
        case Reply::Yes: return IDYES;
        case Reply::No: return IDNO;
        case Reply::Ok: return IDOK;
        case Reply::Cancel: return IDCANCEL;
        case Reply::NoWhenNaming: {
            auto* box = qobject_cast<CDlgSmallWnd*>(d);
            return box && box->m_strMessageText.contains(reply.name) ? IDNO : IDYES;
        }
        case Reply::Name: {
            // A Name reply that meets some other dialog means the queue and the questions are out
            // of step; that is reported here, before a null pointer would be used.
            auto* dialog = qobject_cast<CProfileNameDialog*>(d);
            if (!dialog) {
                ADD_FAILURE() << "expected the profile-name dialog";
                return IDCANCEL;
            }
            // The name goes in through the dialog's own edit box and OK button, so the dialog
            // takes it up as it would from a user.
            QTest::keyClicks(&dialog->GetNameEdit(), reply.name);
            QTest::mouseClick(dialog->GetDlgItem(IDOK), Qt::LeftButton);
            return IDOK;
        }
        }
        return IDCANCEL;
    }

    void FocusList()
    {
        // A widget gets the keyboard focus only in the active window, so the page is activated
        // first; the wait then lets events run for up to 10 seconds until the list has the focus.
        QApplication::setActiveWindow(&page);
        List().setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return List().hasFocus(); }, 10000));
    }

    // Returns the zero-based position in m_vecItems. A command that is not there fails the test
    // and gives 0, so the caller goes on with the first item.
    size_t IndexOf(WORD command)
    {
        const auto& items = Profiles()->m_vecItems;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].wCommand == command)
                return i;
        ADD_FAILURE() << "no item of command " << command;
        return 0;
    }

    // The middle of a row in list coordinates, counted from the first visible row: with row 10 on
    // top, row 12 lies two and a half row heights down. The row must be in view for the point to
    // hit it.
    QPoint RowPoint(int row)
    {
        return QPoint(40, (row - List().GetTopIndex()) * CHotKeyListCtrl::kRowHeight + CHotKeyListCtrl::kRowHeight / 2);
    }

    // Scrolls the item's row into view and clicks it, as a user picks a row.
    int ClickRowOf(WORD command)
    {
        // The list numbers items from 1 and uses 0 for header rows, hence the + 1: item 2 of
        // m_vecItems is looked up as 3.
        const int row = List().FindItemRow(static_cast<int>(IndexOf(command) + 1));
        // The visible rows are the half-open range from the top index to top index plus
        // VisibleRows(); a row inside it is clicked without scrolling.
        if (row < List().GetTopIndex() || row >= List().GetTopIndex() + List().VisibleRows())
            List().SetTopIndex(row);
        QTest::mouseClick(&List(), Qt::LeftButton, {}, RowPoint(row));
        return row;
    }

    // The key as the window's translation finds it: pressed in the owner, the command it sends.
    WPARAM CommandOfKeyInOwner(int key, Qt::KeyboardModifiers mods)
    {
        // The keys have to reach the owner and not the page, so the activation and the focus move
        // there first and go back to the list at the end, ready for the next key of the test.
        QApplication::setActiveWindow(&owner);
        owner.m_pEdit->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return owner.m_pEdit->hasFocus(); }, 10000));
        // Drops the commands of earlier presses, so that a key which is not translated gives 0 and
        // not an old command.
        owner.commands.clear();
        QTest::keyClick(owner.m_pEdit, static_cast<Qt::Key>(key), mods);
        FocusList();
        return owner.commands.empty() ? 0 : owner.commands.back();
    }

    // Makes a user profile current, through Save As and the name dialog.
    void MakeProfile(const QString& name)
    {
        // Queued before the click, because the dialog is raised and answered while the click is
        // being handled.
        replies.push_back({Reply::Name, name});
        QTest::mouseClick(&page.GetSaveAsButton(), Qt::LeftButton);
        ASSERT_EQ(Profiles()->GetCurrentProfileName(), name);
        FocusList();
    }

    // Goes through the combo's popup with the mouse, so the page reacts as it does to a user. The
    // click point is computed from the row number alone and holds while the popup is not scrolled.
    void PickProfile(const QString& name)
    {
        CSkinComboButton& combo = page.GetProfileCombo();
        QTest::mouseClick(&combo, Qt::LeftButton, {}, QPoint(10, 10));
        CSkinASPopupListBox& list = combo.Popup().List();
        const int row = list.FindString(-1, name);
        ASSERT_NE(row, LB_ERR) << qPrintable(name);
        QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(10, row * list.ItemHeight() + list.ItemHeight() / 2));
        FocusList();
    }

    WORD KeyOf(WORD command) { return Profiles()->m_vecItems[IndexOf(command)].wVirtualKeyCode; }
    WORD ModifierOf(WORD command) { return Profiles()->m_vecItems[IndexOf(command)].wModifier; }
    QString RowKeyText(WORD command)
    {
        // Reads what the list shows, where KeyOf reads what the profile stores; tests compare
        // both, since one could change without the other. The marker for a missing row differs
        // from the empty text of an action without a key.
        const HotKeyListRow* row = List().GetRow(List().FindItemRow(static_cast<int>(IndexOf(command) + 1)));
        return row ? row->strKey : QStringLiteral("<no row>");
    }

    // Declared before the page, and so destroyed after it: the page works on profiles that the
    // owner's preferences window holds.
    OwnerWnd owner;
    CAllHotKeysDialog page;
    // Used up from the front. Replies left over do not fail a test by themselves; a test that
    // needs them all used checks for an empty queue.
    std::deque<Reply> replies;
    // Message boxes only, in the order they came up; name dialogs do not add to it.
    QStringList boxTexts;
    std::map<size_t, QString> shownKeys;
};

} // namespace

TEST_F(HotKeyPageTest, KeysPressedOnARowAndTheRowButtonAreCaptured)
{
    // A user profile is made first because a key change on the default profile raises the question
    // about a copy, which the replies below do not allow for.
    MakeProfile(QStringLiteral("Mine"));
    struct Row {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        WORD vk;
        WORD modifier;
    };
    // The last two columns are the stored form. Delete and the function keys carry the extended
    // bit 8, so Shift+F9 is 1 + 8 = 9, while Shift+Esc is 1.
    const std::vector<Row> rows = {
        {"Ctrl+K", Qt::Key_K, Qt::ControlModifier, 75, 2},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 9, 2},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, 46, 8},
        {"Shift+F9", Qt::Key_F9, Qt::ShiftModifier, 120, 9},
        {"Alt+Space", Qt::Key_Space, Qt::AltModifier, 32, 4},
        {"Shift+Esc", Qt::Key_Escape, Qt::ShiftModifier, 27, 1},
    };
    for (const Row& r : rows) {
        // Three replies are more than a round may need; assign() also throws away what the round
        // before left. Delete, for one, belongs to Remove Marker(s) by default and raises a
        // question.
        replies.assign(3, {Reply::Yes, {}});  // a default key that is taken is given up
        ClickRowOf(ID_PLAY);
        QTest::keyClick(&List(), static_cast<Qt::Key>(r.key), r.mods);
        // The capture ends by itself with the key, and the edited key can still be read
        // afterwards.
        EXPECT_FALSE(List().IsEditing()) << r.what;
        EXPECT_EQ(List().GetEditedKey().wVirtualKeyCode, r.vk) << r.what;
        EXPECT_EQ(List().GetEditedKey().wModifier, r.modifier) << r.what;
        EXPECT_EQ(KeyOf(ID_PLAY), r.vk) << r.what;
        EXPECT_EQ(ModifierOf(ID_PLAY), r.modifier) << r.what;
        // The row and the reported menu text must both be made from the same code and modifier.
        EXPECT_EQ(RowKeyText(ID_PLAY), GetHotKeyText(r.vk, r.modifier)) << r.what;
        EXPECT_EQ(shownKeys[IndexOf(ID_PLAY)], GetHotKeyText(r.vk, r.modifier)) << r.what;
        EXPECT_TRUE(page.isVisible()) << r.what << ": the key reached the page as Esc or Enter";
    }
    // The row button clears the key.
    ClickRowOf(ID_PLAY);
    ASSERT_TRUE(List().GetRowButton().isVisible());
    QTest::mouseClick(&List().GetRowButton(), Qt::LeftButton);
    EXPECT_EQ(List().GetEditedKey().wVirtualKeyCode, 0);
    EXPECT_EQ(List().GetEditedKey().wModifier, 0);
    EXPECT_EQ(KeyOf(ID_PLAY), 0);
    EXPECT_EQ(RowKeyText(ID_PLAY), QString());
    // Space was the action's default key and was replaced in the first round. Now that the row
    // button has cleared the last key too, it must send nothing.
    EXPECT_EQ(CommandOfKeyInOwner(Qt::Key_Space, Qt::NoModifier), 0u);
}

TEST_F(HotKeyPageTest, ArrowsMoveTheSelectionAndModifiersAloneAssignNothing)
{
    MakeProfile(QStringLiteral("Mine"));
    const int row = ClickRowOf(ID_PLAY);
    // A plain arrow is navigation while no editing is open, so it moves the selection and is not
    // captured.
    QTest::keyClick(&List(), Qt::Key_Down);
    EXPECT_EQ(List().GetCurSel(), row + 1);
    EXPECT_FALSE(List().IsEditing());
    QTest::keyClick(&List(), Qt::Key_Up);
    EXPECT_EQ(List().GetCurSel(), row);
    // A modifier pressed alone is the start of a combination, not a key: it must neither open the
    // editing nor replace the stored Space checked below.
    for (int key : {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt}) {
        QTest::keyClick(&List(), static_cast<Qt::Key>(key));
        EXPECT_FALSE(List().IsEditing());
    }
    EXPECT_EQ(KeyOf(ID_PLAY), 32);
    EXPECT_EQ(ModifierOf(ID_PLAY), 0);
    // A key on a header row starts no capture and shows no row button.
    List().SetTopIndex(0);
    QTest::mouseClick(&List(), Qt::LeftButton, {}, QPoint(40, CHotKeyListCtrl::kRowHeight / 2));
    // Makes sure that the click hit a header, item number 0; on an action row the checks below
    // would test something else.
    ASSERT_EQ(List().GetRowItemNumber(List().GetCurSel()), 0);
    EXPECT_FALSE(List().GetRowButton().isVisible());
    QTest::keyClick(&List(), Qt::Key_K);
    EXPECT_FALSE(List().IsEditing());
    EXPECT_TRUE(boxTexts.isEmpty());
    // Nor do Enter and Escape there close the page: they are its window's.
    QTest::keyClick(&List(), Qt::Key_Escape);
    QTest::keyClick(&List(), Qt::Key_Return);
    EXPECT_TRUE(page.isVisible());
}

// Each key the key layer knows, captured on a row, is the key the window's translation finds:
// pressed in the owner it sends that row's command.
TEST_F(HotKeyPageTest, EveryCapturedKeyIsTranslatedBackToItsCommand)
{
    MakeProfile(QStringLiteral("Mine"));
    struct Row {
        int key;
        Qt::KeyboardModifiers mods;
    };
    std::vector<Row> rows;
    for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
        rows.push_back({k, Qt::NoModifier});
    // The digits of the main row and of the keypad have different virtual key codes: 6 is 54, and
    // 102 on the keypad. Each is therefore captured on its own.
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k) {
        rows.push_back({k, Qt::NoModifier});
        rows.push_back({k, Qt::KeypadModifier});
    }
    for (int k = Qt::Key_F1; k <= Qt::Key_F24; ++k)
        rows.push_back({k, Qt::NoModifier});
    for (int k : {Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Pause, Qt::Key_CapsLock,
                  Qt::Key_Space, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_Left, Qt::Key_Up,
                  Qt::Key_Right, Qt::Key_Down, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Print, Qt::Key_Menu,
                  Qt::Key_NumLock, Qt::Key_ScrollLock, Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Comma, Qt::Key_Period,
                  Qt::Key_Semicolon, Qt::Key_Slash, Qt::Key_QuoteLeft, Qt::Key_BracketLeft, Qt::Key_Backslash,
                  Qt::Key_BracketRight, Qt::Key_Apostrophe})
        rows.push_back({k, Qt::NoModifier});
    // The keypad's own keys and its cursor keys with Num Lock off.
    for (int k : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Slash, Qt::Key_Asterisk, Qt::Key_Period, Qt::Key_Enter,
                  Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
                  Qt::Key_PageDown, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Clear})
        rows.push_back({k, Qt::KeypadModifier});
    // With modifiers.
    rows.push_back({Qt::Key_Right, Qt::ControlModifier});
    // With Alt the press reaches the owner as WM_SYSKEYDOWN, so this row covers the second message
    // its translation accepts.
    rows.push_back({Qt::Key_Left, Qt::AltModifier});
    rows.push_back({Qt::Key_Tab, Qt::ControlModifier});
    rows.push_back({Qt::Key_Escape, Qt::ShiftModifier});
    rows.push_back({Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier});
    rows.push_back({Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier});

    for (const Row& r : rows) {
        // A label for failure messages. The keypad flag is taken out of the combination and added
        // as a word, so that the two entries of one key can be told apart.
        const QString what = QKeySequence(QKeyCombination(r.mods & ~Qt::KeypadModifier, static_cast<Qt::Key>(r.key))).toString() +
                             (r.mods & Qt::KeypadModifier ? QStringLiteral(" (keypad)") : QString());
        replies.assign(3, {Reply::Yes, {}});
        const int row = ClickRowOf(ID_PLAY);
        // The arrows move the selection on the list; they are captured once the editor is open.
        if (const UINT vk = VirtualKeyFromQtKey(r.key); vk >= VK_LEFT && vk <= VK_DOWN) {
            // The range above is 37 to 40, the arrows of the keypad included. A double click opens
            // the editing first, since on a merely selected row an arrow would move the selection.
            QTest::mouseDClick(&List(), Qt::LeftButton, {}, RowPoint(row));
            ASSERT_TRUE(List().IsEditing()) << qPrintable(what);
        }
        QTest::keyClick(&List(), static_cast<Qt::Key>(r.key), r.mods);
        // The expected code comes from the key layer itself, fed with an equal key event, so the
        // list needs no table of codes here.
        const QKeyEvent press(QEvent::KeyPress, r.key, r.mods);
        const HotKeyStroke expected = HotKeyStrokeFromKeyEvent(&press);
        // Without this check, a key that the key layer does not know would pass below as 0 equal
        // to 0.
        ASSERT_NE(expected.wVirtualKeyCode, 0) << qPrintable(what);
        EXPECT_EQ(KeyOf(ID_PLAY), expected.wVirtualKeyCode) << qPrintable(what);
        EXPECT_EQ(ModifierOf(ID_PLAY), expected.wModifier) << qPrintable(what);
        // Closes the circle: the capture on the page and the translation in the owner must agree
        // on code and modifiers, or the command does not arrive.
        EXPECT_EQ(CommandOfKeyInOwner(r.key, r.mods), ID_PLAY) << qPrintable(what);
    }
}

TEST_F(HotKeyPageTest, TakenKeyIsMovedOnYesAndNothingChangesOnNo)
{
    MakeProfile(QStringLiteral("Mine"));
    // No: both keep their keys.
    replies = {{Reply::No, {}}};
    ClickRowOf(ID_PLAY);
    // S, code 83, is the default key of Keep Selected Fragment, so this press must raise the
    // question about a taken key.
    QTest::keyClick(&List(), Qt::Key_S);
    ASSERT_EQ(boxTexts.size(), 1);
    EXPECT_TRUE(boxTexts[0].contains(QStringLiteral("\"Edit : Keep Selected Fragment\""))) << qPrintable(boxTexts[0]);
    EXPECT_EQ(KeyOf(ID_PLAY), 32);
    EXPECT_EQ(KeyOf(ID_KEEP_SELECTED_FRAGMENT), 83);
    EXPECT_EQ(RowKeyText(ID_KEEP_SELECTED_FRAGMENT), GetHotKeyText(83, 0));
    // The refusal is checked in the window as well: S still sends the command of its old holder.
    EXPECT_EQ(CommandOfKeyInOwner(Qt::Key_S, Qt::NoModifier), ID_KEEP_SELECTED_FRAGMENT);
    // Yes: the key moves, the other action is left without one.
    replies = {{Reply::Yes, {}}};
    ClickRowOf(ID_PLAY);
    QTest::keyClick(&List(), Qt::Key_S);
    EXPECT_EQ(KeyOf(ID_PLAY), 83);
    // A key has one holder after a Yes. The old one is left with code 0 and modifier 0, an empty
    // row and an empty menu text.
    EXPECT_EQ(KeyOf(ID_KEEP_SELECTED_FRAGMENT), 0);
    EXPECT_EQ(ModifierOf(ID_KEEP_SELECTED_FRAGMENT), 0);
    EXPECT_EQ(RowKeyText(ID_KEEP_SELECTED_FRAGMENT), QString());
    EXPECT_EQ(shownKeys[IndexOf(ID_KEEP_SELECTED_FRAGMENT)], QString());
    EXPECT_EQ(CommandOfKeyInOwner(Qt::Key_S, Qt::NoModifier), ID_PLAY);
}

// A key held by two actions (as a hand-edited file can have it), given to a third: one
// question per holder, in item order; a No stops there, and a holder cleared by an earlier Yes
// stays cleared.
TEST_F(HotKeyPageTest, EachHolderOfTheKeyIsAskedAboutInTurn)
{
    MakeProfile(QStringLiteral("Mine"));
    // Set in the profiles directly, past the page and its question, since the page would not let
    // two actions share a key. The page is not told of this, hence the refresh that follows.
    Profiles()->SetItemKey(IndexOf(ID_EDIT_UNDO), 'Q', HOTKEYF_CONTROL);
    Profiles()->SetItemKey(IndexOf(ID_EDIT_REDO), 'Q', HOTKEYF_CONTROL);
    page.RefreshFromProfiles();
    // The item order is read from the profiles and not assumed, because the questions have to come
    // in that order.
    const bool undoFirst = IndexOf(ID_EDIT_UNDO) < IndexOf(ID_EDIT_REDO);
    const UINT first = undoFirst ? ID_EDIT_UNDO : ID_EDIT_REDO, second = undoFirst ? ID_EDIT_REDO : ID_EDIT_UNDO;
    const QString firstName = undoFirst ? QStringLiteral("\"Edit : Undo\"") : QStringLiteral("\"Edit : Redo\"");

    // Yes for the first holder, No for the second. The first has lost its key by then, yet
    // Play/Pause must not get it and keeps Space.
    replies = {{Reply::Yes, {}}, {Reply::No, {}}};
    ClickRowOf(ID_PLAY);
    QTest::keyClick(&List(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(boxTexts.size(), 2) << "one question for each action holding the key";
    EXPECT_TRUE(boxTexts[0].contains(firstName)) << qPrintable(boxTexts[0]);
    EXPECT_FALSE(boxTexts[1].contains(firstName)) << qPrintable(boxTexts[1]);
    EXPECT_EQ(KeyOf(first), 0) << "cleared by its Yes";
    EXPECT_EQ(RowKeyText(first), QString());
    EXPECT_EQ(KeyOf(second), 'Q') << "its No refuses the change";
    EXPECT_EQ(KeyOf(ID_PLAY), 32);

    // One holder is left, so one reply is enough; a second question would find the queue empty and
    // fail the test.
    replies = {{Reply::Yes, {}}};
    ClickRowOf(ID_PLAY);
    QTest::keyClick(&List(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(KeyOf(second), 0);
    EXPECT_EQ(KeyOf(ID_PLAY), 'Q');
    EXPECT_EQ(ModifierOf(ID_PLAY), HOTKEYF_CONTROL);
}

// The list shows the default profile, then the others as the file holds them and as they were
// made, not sorted by name.
TEST_F(HotKeyPageTest, ProfilesAreListedInTheOrderTheyWereLoadedOrMade)
{
    // Zeta stands before Alpha in the file, so a list sorted by name would give a different order.
    // Neither profile has keys of its own here.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<options type=\"ALL_HOTKEYS\" cur_profile=\"Zeta\">"
                                "<profile name=\"Zeta\"/><profile name=\"Alpha\"/></options>"));
    ASSERT_TRUE(Profiles()->LoadFromXML(doc.child("options")));
    page.RefreshFromProfiles();
    // Reads the popup's rows afresh on each call, so it can be used again after a profile has been
    // made.
    const auto listed = [&] {
        QStringList names;
        CSkinASPopupListBox& list = page.GetProfileCombo().Popup().List();
        for (int i = 0; i < page.GetProfileCombo().GetCount(); ++i)
            names << list.GetText(i);
        return names;
    };
    // The default profile leads the list although the file does not mention it.
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("Default"), QStringLiteral("Zeta"), QStringLiteral("Alpha")}));
    EXPECT_EQ(page.GetProfileCombo().GetText(), QStringLiteral("Zeta"));
    MakeProfile(QStringLiteral("Beta"));
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("Default"), QStringLiteral("Zeta"), QStringLiteral("Alpha"),
                                     QStringLiteral("Beta")}));
}

TEST_F(HotKeyPageTest, DefaultProfileIsChangedOnlyOnACopy)
{
    ASSERT_TRUE(Profiles()->IsDefaultProfileCurrent());
    // The same key again asks nothing.
    ClickRowOf(ID_PLAY);
    // Space is already this action's key, so nothing would change and no copy is needed.
    QTest::keyClick(&List(), Qt::Key_Space);
    EXPECT_TRUE(boxTexts.isEmpty());
    // No to the copy, and Yes with the name dialog cancelled: nothing changes.
    for (std::deque<Reply> answers : {std::deque<Reply>{{Reply::No, {}}}, std::deque<Reply>{{Reply::Yes, {}}, {Reply::Cancel, {}}}}) {
        replies = answers;
        ClickRowOf(ID_PLAY);
        QTest::keyClick(&List(), Qt::Key_F9);
        // Both rounds must use up their replies. In the second this proves that the name dialog
        // was really reached and cancelled.
        EXPECT_TRUE(replies.empty());
        EXPECT_TRUE(Profiles()->IsDefaultProfileCurrent());
        EXPECT_EQ(KeyOf(ID_PLAY), 32);
        EXPECT_EQ(Profiles()->m_mapProfiles.size(), 1u);
    }
    // Yes and a name: the copy gets the key; the default profile keeps its own.
    replies = {{Reply::Yes, {}}, {Reply::Name, QStringLiteral("Copy")}};
    ClickRowOf(ID_PLAY);
    QTest::keyClick(&List(), Qt::Key_F9);
    EXPECT_EQ(Profiles()->GetCurrentProfileName(), QStringLiteral("Copy"));
    EXPECT_EQ(page.GetProfileCombo().GetText(), QStringLiteral("Copy"));
    EXPECT_EQ(KeyOf(ID_PLAY), 120);
    EXPECT_EQ(ModifierOf(ID_PLAY), HOTKEYF_EXT);
    // KeyOf reads the current items, which belong to the copy now, so the default profile's own
    // entry is looked up in the map.
    EXPECT_EQ(Profiles()->m_mapProfiles.at(QStringLiteral("Default"))[IndexOf(ID_PLAY)].wVirtualKeyCode, 32);
    EXPECT_EQ(CommandOfKeyInOwner(Qt::Key_F9, Qt::NoModifier), ID_PLAY);
}

TEST_F(HotKeyPageTest, ProfilesMadePickedAndRemovedSurviveTheFile)
{
    // A name that exists is refused, and the dialog asked again.
    MakeProfile(QStringLiteral("Travel"));
    // One reply per dialog: the taken name, OK to the message that refuses it, then a free name
    // when the dialog comes back.
    replies = {{Reply::Name, QStringLiteral("Travel")}, {Reply::Ok, {}}, {Reply::Name, QStringLiteral("Studio")}};
    QTest::mouseClick(&page.GetSaveAsButton(), Qt::LeftButton);
    ASSERT_EQ(boxTexts.size(), 1);
    EXPECT_EQ(boxTexts[0], QStringLiteral("This Profile name allready exist"));
    EXPECT_EQ(Profiles()->GetCurrentProfileName(), QStringLiteral("Studio"));
    // The button was clicked here without MakeProfile, which would have given the focus back to
    // the list.
    FocusList();
    ClickRowOf(ID_PLAY);
    QTest::keyClick(&List(), Qt::Key_F9);
    MakeProfile(QStringLiteral("Scratch"));

    // Picking a profile makes its keys current, and the menus follow.
    PickProfile(QStringLiteral("Travel"));
    EXPECT_EQ(Profiles()->GetCurrentProfileName(), QStringLiteral("Travel"));
    EXPECT_EQ(KeyOf(ID_PLAY), 32);
    // No key was pressed for this: picking a profile must report the key texts too, or the menus
    // would keep showing those of Studio.
    EXPECT_EQ(shownKeys[IndexOf(ID_PLAY)], GetHotKeyText(32, 0));
    PickProfile(QStringLiteral("Studio"));
    EXPECT_EQ(KeyOf(ID_PLAY), 120);
    EXPECT_EQ(shownKeys[IndexOf(ID_PLAY)], GetHotKeyText(120, HOTKEYF_EXT));
    EXPECT_EQ(CommandOfKeyInOwner(Qt::Key_F9, Qt::NoModifier), ID_PLAY);

    // Removing: No keeps it; Yes removes it and the default profile becomes current.
    PickProfile(QStringLiteral("Scratch"));
    replies = {{Reply::No, {}}};
    QTest::mouseClick(&page.GetRemoveButton(), Qt::LeftButton);
    EXPECT_EQ(Profiles()->m_mapProfiles.count(QStringLiteral("Scratch")), 1u);
    EXPECT_EQ(boxTexts.back(), QStringLiteral(" profile will be deleted.  \"Scratch\""));
    replies = {{Reply::Yes, {}}};
    QTest::mouseClick(&page.GetRemoveButton(), Qt::LeftButton);
    EXPECT_EQ(Profiles()->m_mapProfiles.count(QStringLiteral("Scratch")), 0u);
    // The removed profile was the current one, so another has to take its place.
    EXPECT_TRUE(Profiles()->IsDefaultProfileCurrent());
    EXPECT_EQ(page.GetProfileCombo().GetText(), QStringLiteral("Default"));
    // The default profile cannot be removed.
    replies = {{Reply::Ok, {}}};
    QTest::mouseClick(&page.GetRemoveButton(), Qt::LeftButton);
    EXPECT_EQ(boxTexts.back(), QStringLiteral("Can't Delete Default Profile"));
    // Default, Travel and Studio are left; the refusal took nothing away.
    EXPECT_EQ(Profiles()->m_mapProfiles.size(), 3u);

    PickProfile(QStringLiteral("Studio"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    {
        CXmlDocHelper doc;
        // The directory is new and holds no such file yet, so the load with true has to accept
        // that. The block ends before the file is read again through a second document.
        ASSERT_TRUE(doc.Load(path, true));
        ASSERT_TRUE(doc.SelectNode(u"preferences", true));
        Profiles()->SaveToXML(doc);
        ASSERT_TRUE(doc.Save());
    }
    CXmlDocHelper doc;
    ASSERT_TRUE(doc.Load(path, false));
    CHotKeyProfiles reread(HotKeyTable::MainWindow);
    reread.CreateDefaultProfile();
    ASSERT_TRUE(reread.LoadFromXML(doc.SelectOrCreateNode(u"preferences/options", u"type", u"ALL_HOTKEYS", false)));
    // The default profile comes first, then Studio before Travel, although Travel was made first.
    // Studio is current because it was picked just before the save.
    EXPECT_EQ(reread.GetProfileNames(), (QStringList{QStringLiteral("Default"), QStringLiteral("Studio"), QStringLiteral("Travel")}));
    EXPECT_EQ(reread.GetCurrentProfileName(), QStringLiteral("Studio"));
    EXPECT_EQ(reread.FindCommand(120, HOTKEYF_EXT), ID_PLAY);
    // Travel was made before F9 was assigned in Studio, so Play/Pause still has Space there: the
    // file keeps the keys of each profile apart.
    ASSERT_TRUE(reread.SelectProfile(QStringLiteral("Travel")));
    EXPECT_EQ(reread.FindCommand(32, 0), ID_PLAY);

    // Shown again, a page lists what the window read.
    CAllHotKeysDialog other;
    other.SetProfiles(&reread);
    other.CreateModeless();
    other.show();
    EXPECT_EQ(other.GetProfileCombo().GetText(), QStringLiteral("Travel"));
    EXPECT_EQ(other.GetProfileCombo().GetCount(), 3);
}

TEST_F(HotKeyPageTest, RowsUnderEachHeaderAlternateTheirFill)
{
    List().SetTopIndex(0);
    // No row is selected, so that no highlight covers a fill that is sampled.
    List().SetCurSel(-1);
    const QImage image = List().grab().toImage();
    // Samples a point near the left edge, 12 pixels below the top of the row. The row number can
    // be used as it stands because the list was scrolled to row 0.
    const auto fillOf = [&](int row) { return QColor(image.pixel(4, row * CHotKeyListCtrl::kRowHeight + 12)); };
    // Rows 0 and 13 are the "Edit" and "File" headers (twelve Edit actions in between).
    ASSERT_EQ(List().GetRowItemNumber(0), 0);
    ASSERT_EQ(List().GetRowItemNumber(13), 0);
    EXPECT_EQ(fillOf(0), QColor(70, 70, 70));
    EXPECT_EQ(fillOf(1), QColor(49, 49, 49));
    EXPECT_EQ(fillOf(2), QColor(60, 60, 60));
    EXPECT_EQ(fillOf(3), QColor(49, 49, 49));
    EXPECT_EQ(fillOf(12), QColor(60, 60, 60));
    EXPECT_EQ(fillOf(13), QColor(70, 70, 70));
    // Row 14 is even but dark, like rows 1 and 3: the alternation starts again under each header
    // and does not follow the row number.
    EXPECT_EQ(fillOf(14), QColor(49, 49, 49));
}

TEST_F(HotKeyPageTest, LanguageChangeRenamesTheDefaultProfileTheRowsAndTheButtons)
{
    MakeProfile(QStringLiteral("Mine"));
    ClickRowOf(ID_PLAY);
    QTest::keyClick(&List(), Qt::Key_F9);
    // Leaves Mine with its changed key and makes the default profile current, so the rename is
    // tested on the current profile and on one that is not.
    PickProfile(QStringLiteral("Default"));
    ScopedLanguage language({{QStringLiteral("spl_default_profile"), QStringLiteral("Standard")},
                             {QStringLiteral("spl_edit"), QStringLiteral("Bearbeiten")},
                             {QStringLiteral("spl_hk_play_pause"), QStringLiteral("Abspielen")},
                             {QStringLiteral("spl_save_as"), QStringLiteral("Speichern unter")}});
    // The language is in force by now; this call makes the page take over the new texts.
    page.UpdateTexts();
    CSkinComboButton& combo = page.GetProfileCombo();
    ASSERT_EQ(combo.GetCount(), 2);
    QString first;
    combo.GetLBText(0, &first);
    EXPECT_EQ(first, QStringLiteral("Standard"));
    EXPECT_EQ(combo.GetText(), QStringLiteral("Standard"));
    EXPECT_TRUE(Profiles()->IsDefaultProfileCurrent());
    // The profile was renamed and not doubled: its old name is gone, and the combo still counts
    // two.
    EXPECT_EQ(Profiles()->m_mapProfiles.count(QStringLiteral("Default")), 0u);
    EXPECT_EQ(page.GetSaveAsButton().GetWindowText(), QStringLiteral("Speichern unter"));
    const int row = List().FindItemRow(static_cast<int>(IndexOf(ID_PLAY) + 1));
    // At least one header stands above an action, so row 0 would be wrong; FindItemRow must also
    // have found the row before it is used below.
    ASSERT_GE(row, 1);
    EXPECT_EQ(List().GetRow(row)->strText, QStringLiteral("Abspielen"));
    // Walks up from the action to the nearest header, which is the group the row belongs to.
    int header = row;
    while (header > 0 && !List().GetRow(header)->bHeader)
        --header;
    EXPECT_EQ(List().GetRow(header)->strText, QStringLiteral("Bearbeiten"));
    // The user's profile keeps its keys under the new names.
    const tagHOTKEYITEM& mine = Profiles()->m_mapProfiles.at(QStringLiteral("Mine"))[IndexOf(ID_PLAY)];
    // The names stored in a profile that is not current are renamed as well, while its key stays:
    // VK_F1 + 8 is 112 + 8 = 120, F9.
    EXPECT_EQ(mine.strName, QStringLiteral("Bearbeiten : Abspielen"));
    EXPECT_EQ(mine.wVirtualKeyCode, VK_F1 + 8);
    PickProfile(QStringLiteral("Mine"));
    EXPECT_EQ(KeyOf(ID_PLAY), VK_F1 + 8);
}

// Esc on a row, as a user presses it to leave the editing after a question about a taken key
// answered No, ends the editing and gives the row no key.
TEST_F(HotKeyPageTest, EscLeavesTheEditingAndAssignsNothing)
{
    MakeProfile(QStringLiteral("Mine"));
    replies = {{Reply::No, {}}};
    ClickRowOf(ID_PLAY);
    // The No leaves the action with its old key, and the Esc that follows must not be captured as
    // a new one.
    QTest::keyClick(&List(), Qt::Key_S);
    ASSERT_EQ(boxTexts.size(), 1);
    QTest::keyClick(&List(), Qt::Key_Escape);
    EXPECT_FALSE(List().IsEditing());
    EXPECT_EQ(KeyOf(ID_PLAY), 32);
    EXPECT_EQ(RowKeyText(ID_PLAY), GetHotKeyText(32, 0));
    EXPECT_EQ(KeyOf(ID_KEEP_SELECTED_FRAGMENT), 83);
    EXPECT_EQ(boxTexts.size(), 1) << "no question for a key that is not taken";
    EXPECT_TRUE(page.isVisible());
    // Shift+Esc is a key like any other.
    QTest::keyClick(&List(), Qt::Key_Escape, Qt::ShiftModifier);
    // No new click comes before this press: the row is still selected after Esc, and Shift makes
    // the same key a normal capture, stored as 27 with the Shift bit.
    EXPECT_EQ(KeyOf(ID_PLAY), 27);
    EXPECT_EQ(ModifierOf(ID_PLAY), HOTKEYF_SHIFT);
}
