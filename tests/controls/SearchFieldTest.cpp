/*
 * Drives one search field inside a shown parent with made-up mouse, key, focus and menu input,
 * then checks which of its children is visible and what reaches the callback, the parent window
 * and the clipboard. The fixture builds the field afresh for each test. The edit stays hidden
 * until the field is pressed, so tests that type or use the menu press it first. Menu choices come
 * from a runner installed in place of the user, and the clipboard carries text from one step to
 * the next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "ControlTestUtil.h"
#include "controls/SkinSearchCtrl.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResourcesEdits.h"

namespace {

class Recorder : public ISkinSearchCtrlCB {
public:
    // One entry per call, in order of arrival, so a test checks both the texts and the number of
    // notifications.
    std::vector<QString> texts;
    void OnSearchTextChanged(CSkinSearchCtrl*, const QString& text) override { texts.push_back(text); }
};

struct SearchField : public ::testing::Test {
    // Must stay declared before the widgets that become its children. Members are destroyed in
    // reverse order, so `other` leaves its parent first; otherwise Qt's parent would try to delete
    // a member object.
    RecordingWnd view;
    CSkinSearchCtrl search;
    QWidget other;
    Recorder recorder;

    void SetUp() override
    {
        view.resize(400, 100);
        search.SetBitmaps(IDB_SEARCH_FRAME, 12, 1, 12, IDB_SEARCH_BUTTON, IDB_CLEAR_BUTTON);
        search.SetMargins(8);
        search.SetVerticalMargins(6, 6);
        // A fatal failure here makes gtest skip the test body, so no test runs on a field that was
        // not created.
        ASSERT_TRUE(search.Create(&view, QRect(10, 10, 300, 30), 1368));
        // Attached after creation, so the recorder starts with no calls from the set-up.
        search.SetCallback(&recorder);
        other.setParent(&view);
        other.setFocusPolicy(Qt::StrongFocus);
        // The field covers x 10 to 309 of the view; this sibling starts at 350, clear of it, and
        // serves as the place the focus goes to.
        other.setGeometry(350, 60, 20, 20);
        view.show();
        // A child's isVisible() is false while its window is hidden, so the visibility checks
        // depend on this.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void TearDown() override { SetPopupMenuRunner(nullptr); }
    // The point is in the field's own coordinates, half-way down its 30 pixels. A press without a
    // release is enough to open the edit.
    void ClickField() { Press(&search, QPoint(40, 15)); }
    // Opens the edit's menu and chooses the command; returns whether it was enabled.
    bool Choose(UINT id)
    {
        bool enabled = false;
        // The runner answers with the id whether or not the command is greyed, so a test can see
        // what a greyed command does. It captures locals by reference and so is valid during this
        // call alone; the next Choose replaces it and TearDown removes it. The command must exist
        // in the menu, as the result is dereferenced.
        SetPopupMenuRunner([&](QMenu* menu, QPoint) {
            enabled = FindMenuCommand(menu, id)->isEnabled();
            return id;
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), search.GetEdit().mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&search.GetEdit(), &e);
        // Runs whatever the choice has queued before the caller looks at the text.
        QCoreApplication::processEvents();
        return enabled;
    }
};

TEST_F(SearchField, ButtonsTakeTurnsAndTheCallbackHearsEveryChange)
{
    EXPECT_TRUE(search.GetHint().isVisible());
    EXPECT_FALSE(search.GetEdit().isVisible());
    EXPECT_EQ(search.GetHint().GetText(), "Enter the title");
    ClickField();
    ASSERT_TRUE(search.GetEdit().isVisible());
    EXPECT_FALSE(search.GetHint().isVisible());
    QTest::keyClick(&search.GetEdit(), 'a');
    EXPECT_TRUE(search.GetClearButton().isVisible());
    EXPECT_FALSE(search.GetSearchButton().isVisible());
    QTest::keyClick(&search.GetEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(search.GetSearchButton().isVisible());
    // Opening the edit reports nothing: the typed letter and the backspace give one call each. The
    // extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(recorder.texts, (std::vector<QString>{"a", ""}));

    QTest::keyClicks(&search.GetEdit(), "cat");
    // Drops the calls caused by typing, so the next check counts those of the click alone.
    recorder.texts.clear();
    const QPoint mid = search.GetClearButton().rect().center();
    Press(&search.GetClearButton(), mid);
    Release(&search.GetClearButton(), mid);
    EXPECT_EQ(search.GetEdit().GetWindowText(), "");
    // Three letters vanish in one step, hence one call with the empty text and not three.
    EXPECT_EQ(recorder.texts, std::vector<QString>{""});
    EXPECT_TRUE(search.GetEdit().hasFocus());
}

TEST_F(SearchField, LeavingShowsTheHintOnlyWhenEmpty)
{
    ClickField();
    other.setFocus();
    EXPECT_TRUE(search.GetHint().isVisible());
    EXPECT_FALSE(search.GetEdit().isVisible());
    // The field passes the edit's loss of focus on to its own parent, once.
    const auto passed = view.Of(WM_SKINEDIT_KILLFOCUS);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].lParam, 3);
    // Leaving the empty field hid the edit, so it has to be opened again before typing.
    ClickField();
    QTest::keyClicks(&search.GetEdit(), "dog");
    other.setFocus();
    EXPECT_TRUE(search.GetEdit().isVisible());
    EXPECT_FALSE(search.GetHint().isVisible());
}

TEST_F(SearchField, DisablingEmptiesAndShowsTheHint)
{
    ClickField();
    QTest::keyClicks(&search.GetEdit(), "dog");
    search.EnableWindow(FALSE);
    EXPECT_EQ(search.GetEdit().GetWindowText(), "");
    EXPECT_TRUE(search.GetHint().isVisible());
    EXPECT_FALSE(search.GetSearchButton().isEnabled());
    // A press on the disabled field must not bring the edit back.
    ClickField();
    EXPECT_FALSE(search.GetEdit().isVisible());
}

TEST_F(SearchField, EditMenuPasteCopyAndSelectAll)
{
    struct Row {
        const char* text;
        int selFrom;
        int selTo;
        const char* clip;  // null: no text on the clipboard
        const char* result;
    };
    // With a bare caret the paste replaces the whole text: "xy" at 1,1 in "abc" gives "xy", not
    // "axybc". With a selection it replaces that part: 1 to 2 is the "b", giving "axyc".
    const Row rows[] = {
        {"abc", 1, 1, "xy", "xy"},
        {"abc", 1, 2, "xy", "axyc"},
        // No text on the clipboard pastes an empty text.
        {"abc", 1, 1, nullptr, ""},
        {"abc", 0, 3, nullptr, ""},
        {"abc", 0, 1, nullptr, "bc"},
    };
    ClickField();
    CSkinEditMenu& edit = search.GetEdit();
    for (const Row& r : rows) {
        // Text and selection are set anew for each row, so no row depends on the result of the one
        // before.
        edit.SetWindowText(QString::fromLatin1(r.text));
        edit.SetSel(r.selFrom, r.selTo);
        if (r.clip)
            QApplication::clipboard()->setText(QString::fromLatin1(r.clip));
        else
            QApplication::clipboard()->setMimeData(new QMimeData);
        // The command is greyed without clipboard text, yet choosing it still changes the edit, as
        // the results of the null rows show.
        EXPECT_EQ(Choose(ID_EDIT_MENU_PASTE), r.clip != nullptr) << r.text;
        EXPECT_EQ(edit.GetWindowText(), QString::fromLatin1(r.result)) << r.text;
    }
    edit.SetWindowText("whole");
    edit.SetSel(2, 2);
    EXPECT_FALSE(Choose(ID_EDIT_MENU_COPY));  // greyed, yet it copies the whole text
    QString clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, "whole");
    EXPECT_TRUE(Choose(ID_EDIT_MENU_SELECTALL));
    EXPECT_EQ(edit.GetSelectedText(), "whole");
    // Works on the selection left by the select-all above, so the two must stay in this order.
    EXPECT_TRUE(Choose(ID_EDIT_MENU_CUT));
    EXPECT_EQ(edit.GetWindowText(), "");
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, "whole");
}

TEST_F(SearchField, RightPressOpensTheEditMenu)
{
    bool shown = false;
    SetPopupMenuRunner([&](QMenu* menu, QPoint) {
        shown = FindMenuCommand(menu, ID_EDIT_MENU_PASTE) != nullptr;
        // Answers 0 instead of a command id, so no command is chosen.
        return 0u;
    });
    Press(&search, QPoint(40, 15), Qt::RightButton);
    // Lets a menu opened from a queued message run before the flag is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(search.GetEdit().isVisible());
}

// Typing keeps the field dark: the light typed text on the field's own colour, not on white.
TEST_F(SearchField, TheTypedTextStandsOnTheDarkField)
{
    ClickField();
    QTest::keyClicks(&search.GetEdit(), "cat");
    QCoreApplication::processEvents();
    const QImage img = search.grab().toImage();
    // The geometry is relative to the field, so its coordinates index the grabbed image directly.
    const QRect edit = search.GetEdit().geometry();
    // Right of the short text, inside the edit: the field.
    EXPECT_EQ(img.pixelColor(edit.right() - 3, edit.center().y()), QColor(0x1A, 0x1A, 0x1A));
    // Counts bright pixels in the first 40 columns of the edit. The field colour 0x1A has a
    // lightness of 26, far below 160, so the background adds nothing.
    int light = 0;
    for (int y = edit.top(); y <= edit.bottom(); ++y)
        for (int x = edit.left(); x < edit.left() + 40 && x <= edit.right(); ++x)
            light += img.pixelColor(x, y).lightness() > 160;
    EXPECT_GT(light, 5) << "the text shows";
}

TEST_F(SearchField, PaintsTheFrameAndTheHint)
{
    // Nothing has been pressed, so the hint is still showing.
    const QImage img = search.grab().toImage();
    // Inside the frame, left of the hint: the dark field.
    EXPECT_EQ(img.pixelColor(13, 15), QColor(0x1A, 0x1A, 0x1A));
    // The hint's text shows somewhere in its rectangle.
    const QRect hint = search.GetHint().geometry();
    // One pixel that differs from the field colour proves the text; both loops stop there.
    bool ink = false;
    for (int y = hint.top(); y <= hint.bottom() && !ink; ++y)
        for (int x = hint.left(); x <= hint.right() && !ink; ++x)
            ink = img.pixelColor(x, y) != QColor(0x1A, 0x1A, 0x1A);
    EXPECT_TRUE(ink);
}

} // namespace
