/*
 * Checks the edit controls through keys, clipboard, window messages and input-method text. The
 * time field gets the most attention: a table of key sequences gives the expected text and caret,
 * and its notifications are queued to the parent, so they are collected after events have been
 * processed. The pure time arithmetic is tested without a window, at the limits of its integer
 * types. The remaining tests build their own parent and compare texts, recorded messages or
 * grabbed pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <limits>

#include "ControlTestUtil.h"
#include "controls/SkinEdit.h"
#include "controls/SkinEditFrames.h"
#include "platform/win/Clipboard.h"
#include "core/LenientText.h"

namespace {

struct TimeEditFixture : public ::testing::Test {
    RecordingWnd parent;
    // Owned by the parent through Qt, which deletes it; the fixture must not.
    CSkinEdit* edit = nullptr;

    void SetUp() override
    {
        parent.resize(300, 60);
        edit = new CSkinEdit(&parent);
        edit->setGeometry(10, 10, 200, 30);
        edit->SetTimeMaskMode(TRUE);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        // Throws away what the set-up has queued, so a test starts with an empty log.
        Notes();
    }
    // Returns the notifications since the last call, oldest first. Events are processed first
    // because the notifications are queued. The whole message log is emptied, not just the
    // notifications, so other messages must be read before this is called.
    std::vector<LPARAM> Notes()
    {
        QCoreApplication::processEvents();
        std::vector<LPARAM> out;
        for (const Msg& m : parent.Of(WM_TIMEFIELD_NOTIFY))
            out.push_back(m.lParam);
        parent.messages.clear();
        return out;
    }
};

struct TimeEditCase {
    const char* name;
    const char* start;
    // Position between characters in HH:MM:SS:hh, from 0 to 11; the separators sit at 2, 5 and 8.
    int caret;
    const char* keys;  // digits; 'U' Up, 'W' Down, 'B' Backspace, 'D' Delete
    const char* text;
    // -1 leaves the caret unchecked.
    int caretAfter;
};

class TimeEditKeys : public TimeEditFixture, public ::testing::WithParamInterface<TimeEditCase> {};

TEST_P(TimeEditKeys, GiveTextAndCaret)
{
    const TimeEditCase& c = GetParam();
    // The start time is written with a dot before the hundredths; the field itself shows a colon
    // there, as the expected texts do.
    const TimeParts p = SplitTime(TimeStringToRefTime(c.start));
    edit->SetTimeParts(p.hours, p.minutes, p.seconds, p.ms);
    edit->SetSel(c.caret, c.caret);
    for (const char* k = c.keys; *k; ++k) {
        switch (*k) {
        case 'U': QTest::keyClick(edit, Qt::Key_Up); break;
        case 'W': QTest::keyClick(edit, Qt::Key_Down); break;
        case 'B': QTest::keyClick(edit, Qt::Key_Backspace); break;
        case 'D': QTest::keyClick(edit, Qt::Key_Delete); break;
        default: QTest::keyClick(edit, *k); break;
        }
    }
    EXPECT_EQ(edit->GetWindowText(), QString::fromLatin1(c.text));
    if (c.caretAfter >= 0) {
        EXPECT_EQ(edit->GetCaretPos(), c.caretAfter);
    }
}

// Digits overwrite and step over separators: "1234" from 0 fills positions 0, 1, 3 and 4 and stops
// at 6. Backspace at 7 zeroes the digit at 6, so 15 becomes 05, while Delete zeroes the digit
// after the caret and moves on. A step down that would pass below zero gives zero for the whole
// time: 00:30 less one hour clears the minutes too.
const TimeEditCase kTimeEditCases[] = {
    {"DownBorrowsHundredths", "00:00:01.00", 11, "W", "00:00:00:99", -1},
    {"UpWrapsTheDay", "23:59:59.99", 11, "U", "00:00:00:00", -1},
    {"DownOnZeroHoursClears", "00:30:00.00", 1, "W", "00:00:00:00", -1},
    {"DownMinutesBorrowsHour", "01:00:00.00", 4, "W", "00:59:00:00", -1},
    {"DigitOnSeparatorMovesOnly", "00:00:00.00", 2, "7", "00:00:00:00", 3},
    {"DigitsOverwrite", "00:00:00.00", 0, "1234", "12:34:00:00", 6},
    {"BackspaceMovesBack", "00:00:15.00", 7, "B", "00:00:05:00", 6},
    {"DeleteZeroesAndMoves", "00:00:15.00", 6, "D", "00:00:05:00", 7},
};
// The name field becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(All, TimeEditKeys, ::testing::ValuesIn(kTimeEditCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimeEditFixture, StepNotifiesWithTheKeyCode)
{
    edit->SetTimeParts(0, 0, 0, 0);
    // Removes the notification of the set-up value before the key is tried.
    Notes();
    edit->SetSel(11, 11);
    QTest::keyClick(edit, Qt::Key_Down);
    // Nothing changed: only the key's own notification.
    EXPECT_EQ(Notes(), std::vector<LPARAM>{TIMEFIELD_NOTIFY_DOWN});
    QTest::keyClick(edit, Qt::Key_Up);
    const auto notes = Notes();
    // The changed text notifies first and the key's own code comes last, which is why the last
    // entry is compared.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes.back(), TIMEFIELD_NOTIFY_UP);
    EXPECT_EQ(edit->GetWindowText(), "00:00:00:01");
}

TEST_F(TimeEditFixture, PasteAcceptsOnlyTimeCharacters)
{
    struct Row {
        const char* clip;
        const char* text;
    };
    // A letter makes the field refuse the whole paste and keep 01:02:03:04. An incomplete "12:00"
    // is accepted but reads as zero. The fraction needs two digits: ".5" gives 00 hundredths,
    // ".50" gives 50.
    const Row rows[] = {{"12:00", "00:00:00:00"}, {"12h", "01:02:03:04"}, {"01:02:03.5", "01:02:03:00"},
        {"01:02:03.50", "01:02:03:50"}};
    for (const Row& r : rows) {
        // 40 ms shows as 04, since the field holds hundredths.
        edit->SetTimeParts(1, 2, 3, 40);
        QApplication::clipboard()->setText(QString::fromLatin1(r.clip));
        edit->SendMessage(WM_PASTE);
        EXPECT_EQ(edit->GetWindowText(), QString::fromLatin1(r.text)) << r.clip;
    }
}

TEST(TimeParts, HugeTimesNeitherWrapNorOverflow)
{
    const TimeParts big = SplitTime(std::numeric_limits<int64_t>::max());
    // The time unit is 100 ns, so an hour is 36,000,000,000 units; the largest 64-bit value
    // divided by that is 256204778 whole hours.
    EXPECT_EQ(big.hours, 256204778);
    // The product would not fit in 64 bits, so the result stops at the largest value instead of
    // wrapping.
    EXPECT_EQ(JoinTime(TimeParts{std::numeric_limits<int>::max(), 59, 59, 999}), std::numeric_limits<int64_t>::max());
    // 1,200 hours show as such, not wrapped at 2^32 milliseconds.
    EXPECT_EQ(SplitTime(1200LL * 3600 * 10000000).hours, 1200);
    // Stepping the largest hours wraps at the day like any other.
    EXPECT_EQ(StepTimeParts(TimeParts{std::numeric_limits<int>::max(), 0, 0, 0}, u'h', 1).hours, 0);
}

TEST(SkinEditBase, PasteWithoutClipboardTextEmptiesTheField)
{
    CWnd parent;
    CSkinEditBase edit;
    ASSERT_TRUE(edit.CreateEdit(0, QRect(0, 0, 100, 20), &parent, 5));
    edit.SetWindowText("gone");
    // An empty data object stands for a clipboard without text. The clipboard takes ownership of
    // it.
    QApplication::clipboard()->setMimeData(new QMimeData);
    edit.PasteText();
    EXPECT_EQ(edit.GetWindowText(), "");
    EXPECT_EQ(edit.GetClipboardText(), "");
    QApplication::clipboard()->setText("new");
    edit.PasteText();
    EXPECT_EQ(edit.GetWindowText(), "new");
}

TEST(SkinEditBase, FocusNotificationsCarryTheCookie)
{
    RecordingWnd parent;
    parent.resize(200, 60);
    CSkinEditBase edit;
    ASSERT_TRUE(edit.CreateEdit(0, QRect(0, 0, 100, 20), &parent, 5));
    QWidget other(&parent);
    other.setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(120, 0, 20, 20);
    edit.SetFocusNotify(&parent, 42);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Puts the focus elsewhere and clears the log, so what follows is one gain and one loss.
    other.setFocus();
    parent.messages.clear();
    edit.setFocus();
    other.setFocus();
    // Read without processing events: both messages must have been sent during the focus change,
    // not queued.
    const auto set = parent.Of(WM_SKINEDIT_SETFOCUS);
    const auto kill = parent.Of(WM_SKINEDIT_KILLFOCUS);
    ASSERT_EQ(set.size(), 1u);
    ASSERT_EQ(kill.size(), 1u);
    EXPECT_EQ(set[0].lParam, 42);
    EXPECT_EQ(kill[0].lParam, 42);
}

TEST(SkinEditBG, PaintsPartsAndCopiesTheValue)
{
    CWnd parent;
    CSkinEditCoords coords;
    EXPECT_FALSE(coords.SetBitmaps(99999, 1, 1, 1, 0, 0));
    // Applying still succeeds after the failed load, so the control can be created without its
    // pictures.
    EXPECT_TRUE(coords.ApplyBitmaps());
    ASSERT_TRUE(coords.Create(&parent, QRect(0, 0, 200, 34), 1225));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    coords.resize(205, 34);
    // QRect's corner is inclusive: from 34, 10 to 170, 29, so the edit is 137 wide and 20 high.
    // The check after the resize shows that the edit follows the control's width.
    EXPECT_EQ(coords.Edit().geometry(), QRect(QPoint(34, 10), QPoint(205 - 34 - 1, 34 - 4 - 1)));
    coords.SetText("55.75 N");
    coords.SendMessage(WM_COMMAND, ID_COPY_FIELD_TEXT, 0);
    QString clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, "55.75 N");
    EXPECT_EQ(coords.GetSize(), QSize(205, 34));
    coords.SetCompact(true);
    EXPECT_EQ(coords.GetSize(), QSize(139, 34));
    // The read-only value shows in light text on the dark edit.
    const QImage img = coords.Edit().grab().toImage();
    EXPECT_EQ(img.pixelColor(1, 1), QColor(0x31, 0x31, 0x31));
}

TEST(SkinEditGeneral, KeepsTheFocusOnTab)
{
    CWnd dialog;
    dialog.resize(200, 80);
    CSkinEditGeneral edit(&dialog);
    edit.setGeometry(0, 0, 100, 20);
    // Gives Tab somewhere to go; without a second focusable widget, keeping the focus would prove
    // nothing.
    QWidget next(&dialog);
    next.setFocusPolicy(Qt::StrongFocus);
    next.setGeometry(0, 30, 100, 20);
    // Colours are COLORREF values with red in the low byte, so this is the pure red expected
    // below.
    edit.SetBorderColor(0x0000FF);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_Tab);
    EXPECT_TRUE(edit.hasFocus());
    EXPECT_EQ(edit.grab().toImage().pixelColor(0, 5), QColor(0xFF, 0, 0));
}

} // namespace

namespace {

TEST(Edit, TextThatFitsAfterWideningStartsAtTheLeft)
{
    CWnd parent;
    parent.resize(300, 40);
    CSkinEditBase edit;
    // Starts with no width at all, so scrolling to the caret behind the last character pushes the
    // text out to the left. The later widening has to bring it back.
    ASSERT_TRUE(edit.CreateEdit(0, QRect(0, 0, 0, 24), &parent, 1));
    edit.SetBkColor(0xFFFFFF);
    edit.SetTextColor(0x000000);
    edit.SetWindowText("00:10:00");
    edit.SetSel(8, 8);
    edit.SendMessage(EM_SCROLLCARET);
    edit.resize(200, 24);
    // The same as an edit that was wide from the start.
    CSkinEditBase wide;
    ASSERT_TRUE(wide.CreateEdit(0, QRect(0, 30, 200, 24), &parent, 2));
    wide.SetBkColor(0xFFFFFF);
    wide.SetTextColor(0x000000);
    wide.SetWindowText("00:10:00");
    EXPECT_EQ(edit.grab().toImage(), wide.grab().toImage());
}

} // namespace

namespace {

TEST(Edit, ComposedCharactersAreTyped)
{
    RecordingWnd parent;
    CSkinEditBase edit;
    ASSERT_TRUE(edit.CreateEdit(0, QRect(0, 0, 100, 24), &parent, 1));
    // Committed text arrives without a key event, so an edit that listened to key presses alone
    // would miss it.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("é"));
    QApplication::sendEvent(&edit, &composed);
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("é"));
    QTest::keyClicks(&edit, "ab");
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("éab"));
    // The high word of wParam holds the notification code. One change each for "é", "a" and "b"
    // makes three; other notifications are passed over.
    int changes = 0;
    for (const Msg& m : parent.Of(WM_COMMAND))
        changes += HIWORD(m.wParam) == EN_CHANGE ? 1 : 0;
    EXPECT_EQ(changes, 3);
}

} // namespace
