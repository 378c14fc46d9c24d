// Hot keys through real windows: a key pressed in a control of the owner reaches the owner as
// a sent WM_USER + 1, and a declined key goes on to the focused control.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/FrameCommands.h"
#include "platform/win/Keys.h"
#include "prefs/CommonPreferencesDialog.h"

namespace {

// An owner as the workspace view is one: it offers every key to its preferences window first.
class OwnerWnd : public CWnd {
public:
    OwnerWnd()
    {
        resize(300, 100);
        m_pEdit = new QLineEdit(this);
        m_pEdit->setGeometry(10, 10, 200, 24);
        m_pPreferences = new CPreferencesDialog(this);
    }

    // One command as the owner received it: the command id, the key's virtual code, and whether it
    // came while TranslateHotKey was still running.
    struct Hit {
        WPARAM wParam;
        LPARAM lParam;
        bool duringKeyPress;
    };
    std::vector<Hit> hits;
    // The owner's reply to every hot key command: zero means it was handled and the key is
    // dropped, while 1 declines it and the key goes on to the focused control.
    LRESULT answer = 0;
    bool inKeyPress = false;
    std::vector<bool> translated;  // TranslateHotKey's results, in order
    QLineEdit* m_pEdit;
    CPreferencesDialog* m_pPreferences;

    // Offers key-downs to the preferences window before the base class sees them. WM_SYSKEYDOWN is
    // included because Windows uses it for keys pressed with Alt. TRUE ends the handling of the
    // message here.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message != WM_KEYDOWN && pMsg->message != WM_SYSKEYDOWN)
            return CWnd::PreTranslateMessage(pMsg);
        inKeyPress = true;
        const bool done = m_pPreferences->TranslateHotKey(this, pMsg);
        inKeyPress = false;
        // Recorded after the call returns, so when a declined key is forwarded and comes through
        // here again, the inner result is stored before the outer one.
        translated.push_back(done);
        return done ? TRUE : CWnd::PreTranslateMessage(pMsg);
    }

protected:
    // Logs the hot key command and replies with the answer the test has set; other messages take
    // the normal path.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HOTKEY_COMMAND) {
            hits.push_back({wParam, lParam, inKeyPress});
            return answer;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class TranslateHotKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.show();
        QApplication::setActiveWindow(&owner);
        owner.m_pEdit->setFocus();
        // Focus arrives through events after the window is activated, so it is waited for up to
        // ten seconds. A failure here keeps the test body from running, as its keys would have no
        // target.
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner.m_pEdit->hasFocus(); }, 10000));
    }

    // Each test gets a new fixture, so hits, translated and answer start fresh.
    OwnerWnd owner;
};

} // namespace

TEST_F(TranslateHotKeyTest, CommandIsSentToTheOwnerAndTheKeyDroppedWhenItAnswersZero)
{
    QTest::keyClick(owner.m_pEdit, Qt::Key_S);
    ASSERT_EQ(owner.hits.size(), 1u);
    EXPECT_EQ(owner.hits[0].wParam, ID_KEEP_SELECTED_FRAGMENT);  // Keep Selected Fragment
    // 83 is the virtual-key code of S, the same as the character 'S'.
    EXPECT_EQ(owner.hits[0].lParam, 83);
    // Sent, not posted: it was handled while the key press was being translated.
    EXPECT_TRUE(owner.hits[0].duringKeyPress);
    EXPECT_EQ(owner.m_pEdit->text(), QString());
    EXPECT_EQ(owner.translated, std::vector<bool>{true});
}

TEST_F(TranslateHotKeyTest, DeclinedKeyGoesToTheFocusedControlOnce)
{
    owner.answer = 1;
    QTest::keyClick(owner.m_pEdit, Qt::Key_S);
    QTest::keyClick(owner.m_pEdit, Qt::Key_N);
    ASSERT_EQ(owner.hits.size(), 2u);
    EXPECT_EQ(owner.hits[1].wParam, ID_ADD_BEGIN_MARKER);  // Add Begin Marker
    EXPECT_EQ(owner.m_pEdit->text(), QStringLiteral("sn"));
    // The forwarded key is looked at again inside the first look and let through; the first
    // look still reports the key as dispatched.
    EXPECT_EQ(owner.translated, (std::vector<bool>{false, true, false, true}));
}

TEST_F(TranslateHotKeyTest, DeclinedCursorKeyMovesTheCaret)
{
    // With the caret at 0 of three letters, exactly one step gives 1; a key delivered twice would
    // give 2.
    owner.m_pEdit->setText(QStringLiteral("abc"));
    owner.m_pEdit->setCursorPosition(0);
    owner.answer = 1;
    QTest::keyClick(owner.m_pEdit, Qt::Key_Right);
    ASSERT_EQ(owner.hits.size(), 1u);
    EXPECT_EQ(owner.hits[0].wParam, ID_NEXT_KFRAME);  // Next K Frame
    EXPECT_EQ(owner.m_pEdit->cursorPosition(), 1);
}

TEST_F(TranslateHotKeyTest, UnboundKeysAndModifierKeysAreNotHotKeys)
{
    QTest::keyClick(owner.m_pEdit, Qt::Key_Q);
    QTest::keyClick(owner.m_pEdit, Qt::Key_F7);
    // A modifier pressed alone arrives as a key-down too and must send no command.
    QTest::keyPress(owner.m_pEdit, Qt::Key_Shift);
    QTest::keyRelease(owner.m_pEdit, Qt::Key_Shift);
    QTest::keyPress(owner.m_pEdit, Qt::Key_Control);
    QTest::keyRelease(owner.m_pEdit, Qt::Key_Control);
    EXPECT_TRUE(owner.hits.empty());
    EXPECT_EQ(owner.m_pEdit->text(), QStringLiteral("q"));
}

TEST_F(TranslateHotKeyTest, ModifiedKeysUseTheLiveKeyboardState)
{
    // The key as Qt names it, set against the virtual-key code expected in lParam.
    struct Row {
        int key;
        Qt::KeyboardModifiers mods;
        WPARAM command;
        LPARAM vk;
    };
    // The message carries only the key, so the modifiers must come from the keyboard state. Code
    // 39 alone was Next K Frame in the caret test; here Ctrl and Alt turn it into two other
    // commands. Qt reports Shift+Tab as Key_Backtab, which must still arrive as Tab, code 9.
    const std::vector<Row> rows = {
        {Qt::Key_Right, Qt::ControlModifier, ID_NEXT_FRAME, 39},
        {Qt::Key_Left, Qt::ShiftModifier, ID_JUMP_2MIN_BACKWARD, 37},
        {Qt::Key_Right, Qt::AltModifier, ID_MOVE_ZOOM_AREA_RIGHT, 39},
        {Qt::Key_Backtab, Qt::ShiftModifier, ID_SELECT_PREV_MARKER, 9},
        {Qt::Key_Tab, Qt::ControlModifier, ID_SELECT_SLIDER_CURSOR, 9},
        {Qt::Key_Z, Qt::ControlModifier, ID_EDIT_UNDO, 90},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, ID_ZOOM_IN, 107},
    };
    for (const Row& r : rows) {
        // Emptied for each row so that the size check counts this key alone.
        owner.hits.clear();
        QTest::keyClick(owner.m_pEdit, Qt::Key(r.key), r.mods);
        ASSERT_EQ(owner.hits.size(), 1u) << r.key;
        EXPECT_EQ(owner.hits[0].wParam, r.command) << r.key;
        EXPECT_EQ(owner.hits[0].lParam, r.vk) << r.key;
    }
}

TEST_F(TranslateHotKeyTest, OnlyKeyDownsOfALiveTargetAreTranslated)
{
    // The message is built by hand and passed straight to TranslateHotKey, so neither focus nor
    // PreTranslateMessage plays a part.
    MSG msg;
    msg.message = WM_KEYDOWN;
    msg.wParam = 'S';
    msg.lParam = 1;
    EXPECT_FALSE(owner.m_pPreferences->TranslateHotKey(nullptr, &msg));
    // The key stays the same and only the message changes, so a refusal can only be due to the
    // kind of message.
    for (UINT message : {WM_KEYUP, WM_CHAR, WM_SYSKEYUP}) {
        msg.message = message;
        EXPECT_FALSE(owner.m_pPreferences->TranslateHotKey(&owner, &msg)) << message;
    }
    EXPECT_TRUE(owner.hits.empty());
    // The same key is now accepted, which shows the refusals above were not caused by S being
    // unbound.
    msg.message = WM_KEYDOWN;
    EXPECT_TRUE(owner.m_pPreferences->TranslateHotKey(&owner, &msg));
    EXPECT_EQ(owner.hits.size(), 1u);
}
