/*
 * Exercises a time entry field through keys, wheel, clipboard, focus and menu, and compares its
 * text, its time and the notifications its parent records. Times are 64-bit counts of 100 ns,
 * shown with milliseconds (mode 0) or frames (mode 1). For frames the field asks a callback, for
 * which the tests supply a 25 fps clock and a 30 fps file. The fixture starts each test from time
 * zero with an empty message record, and Notifications() empties the record again on each call.
 * The later tests put the field in its framed box and replace the routine that shows popup menus,
 * so that the menu can be inspected without a user.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QFile>
#include <QTemporaryDir>
#include <limits>

#include "ControlTestUtil.h"
#include "controls/NewFrameEx.h"
#include "core/XMLLangTable.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinStatic.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResourcesEdits.h"
#include "platform/win/Clipboard.h"

namespace {

// One second in units of 100 ns.
constexpr REFERENCE_TIME kSec = 10000000;
constexpr REFERENCE_TIME kMs = 10000;

// 25 frames in every second: frame n starts at n * 40 ms.
class Fps25 : public IFrameInSecCB {
public:
    // Drops the whole seconds and divides the rest by 40 ms: 456 ms gives frame 11, and the result
    // stays within 0 to 24.
    HRESULT GetFramesInSec(REFERENCE_TIME t, int* frame) override
    {
        *frame = static_cast<int>((t % kSec) / (40 * kMs));
        return S_OK;
    }
    // Inverse of the above for a frame's start: frame 10 is 400 ms after the second. Frame 25
    // lands exactly on the next second, which is what a step past frame 24 needs.
    HRESULT GetFrameTime(REFERENCE_TIME secondStart, int frame, REFERENCE_TIME* t) override
    {
        *t = secondStart + frame * 40 * kMs;
        return S_OK;
    }
};

// The field is created as a child of the parent window, which deletes it, so the raw pointer needs
// no cleanup.
struct FieldFixture : public ::testing::Test {
    RecordingWnd parent;
    CSkinEditFrames* field = nullptr;

    void SetUp() override
    {
        parent.resize(300, 60);
        field = new CSkinEditFrames(&parent);
        field->setGeometry(10, 10, 200, 30);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        field->SetTime(0, TRUE);
        // Showing the window and setting the time may leave messages behind. They are delivered
        // and dropped here, so each test counts only what it causes itself.
        QCoreApplication::processEvents();
        parent.messages.clear();
    }
    // An empty selection is a caret.
    void Caret(int pos) { field->SetSel(pos, pos); }
    // Counts the notifications since the last call. It runs the event loop first so that queued
    // ones are included, and clears the record, so a second call right after gives 0. Messages of
    // other kinds are dropped too.
    int Notifications()
    {
        QCoreApplication::processEvents();
        const int n = static_cast<int>(parent.Of(WM_TIMEFIELD_NOTIFY).size());
        parent.messages.clear();
        return n;
    }
    // Keys go through toLatin1, so the text has to consist of Latin-1 characters.
    void Type(const QString& keys)
    {
        for (QChar c : keys)
            QTest::keyClick(field, c.toLatin1());
    }
    // Sends the paste message directly, so neither focus nor the shortcut matters. It replaces the
    // contents of the clipboard.
    void Paste(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        field->SendMessage(WM_PASTE);
    }
};

struct TypingCase {
    const char* name;
    int mode;
    // -1 means the field has no time.
    REFERENCE_TIME start;
    // Equal ends place a caret, different ends select a range.
    int selFrom;
    int selTo;
    const char* keys;   // digits typed; 'B' Backspace, 'D' Delete, 'U' Up, 'W' Down
    const char* text;   // shown afterwards
    // Expected caret afterwards; -1 leaves it unchecked, as in the rows that step with Up or Down.
    int caret;
};

class TimeCodeTyping : public FieldFixture, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TimeCodeTyping, KeysGiveTextAndCaret)
{
    const TypingCase& c = GetParam();
    Fps25 fps;
    // The frame source comes before the mode and time, so that the frame texts are built with it
    // from the start.
    field->SetFrameInSecCB(&fps);
    field->SetTimeMode(c.mode);
    field->SetTime(c.start, TRUE);
    field->SetSel(c.selFrom, c.selTo);
    for (const char* k = c.keys; *k; ++k) {
        switch (*k) {
        case 'B': QTest::keyClick(field, Qt::Key_Backspace); break;
        case 'D': QTest::keyClick(field, Qt::Key_Delete); break;
        case 'U': QTest::keyClick(field, Qt::Key_Up); break;
        case 'W': QTest::keyClick(field, Qt::Key_Down); break;
        default: QTest::keyClick(field, *k); break;
        }
    }
    EXPECT_EQ(field->GetWindowText(), QString::fromLatin1(c.text));
    // The shown text and the stored time must agree after any edit: parsing the one has to give
    // the other.
    EXPECT_EQ(field->DoParseTime(c.mode, field->GetWindowText()), field->GetTime());
    if (c.caret >= 0) {
        EXPECT_EQ(field->GetCaretPos(), c.caret);
    }
}

// Mode 0 text has hours at 0-1, minutes at 3-4, seconds at 6-7, milliseconds at 9-11 and its end
// at 12; mode 1 ends at 11. A caret right after a unit belongs to it, so 5 steps minutes.
// Replacing a selection zeroes it first: 01:02:03 with 0 to 5 selected becomes 00:00:03, then the
// 7 makes 70:00:03. A 9 typed as tens of minutes makes 90 minutes, which carry into 01:30. Frame
// 24 at 25 fps steps up into the next second.
const TypingCase kTyping[] = {
    {"DigitAtStart", 0, 0, 0, 0, "5", "50:00:00,000", 1},
    {"DigitMovesOverSeparator", 0, 0, 1, 1, "5", "05:00:00,000", 3},
    {"DigitsFillTheMask", 0, 0, 0, 0, "010203456", "01:02:03,456", 12},
    {"DigitOnSeparatorOnlyMoves", 0, 0, 2, 2, "7", "00:00:00,000", 3},
    {"DigitOnSeparatorOfAFieldWithoutTime", 0, -1, 2, 2, "7", "00:00:00,000", 3},
    {"SelectionZeroedThenDigit", 0, (3600 + 2 * 60 + 3) * kSec, 0, 5, "7", "70:00:03,000", 1},
    {"MinutesOverflowCarry", 0, 0, 3, 3, "9", "01:30:00,000", 4},
    {"LettersIgnored", 0, 0, 0, 0, "a-x ", "00:00:00,000", 0},
    {"BackspaceZeroesDigitBefore", 0, (12 * 60 + 34) * kSec, 5, 5, "B", "00:10:34,000", 5},
    {"DeleteZeroesDigitUnder", 0, (12 * 60 + 34) * kSec, 3, 3, "D", "00:02:34,000", 4},
    {"UpAtEndAddsMillisecond", 0, kSec, 12, 12, "U", "00:00:01,001", -1},
    {"UpOnColonAddsMinute", 0, 0, 5, 5, "U", "00:01:00,000", -1},
    {"UpOnHours", 0, 0, 0, 0, "UU", "02:00:00,000", -1},
    {"DownBelowOneUnitStopsAtZero", 0, 30 * kSec, 1, 1, "W", "00:00:00,000", -1},
    {"DownSeconds", 0, 61 * kSec, 7, 7, "W", "00:01:00,000", -1},
    {"FramesDigit", 1, 0, 9, 9, "12", "00:00:00;12", 11},
    {"FrameStepUp", 1, 2 * kSec + 24 * 40 * kMs, 11, 11, "U", "00:00:03;00", -1},
    {"FrameStepDown", 1, 2 * kSec, 11, 11, "W", "00:00:01;24", -1},
};
// Uses each row's name as the test name, so the names have to be unique and made of characters
// that gtest accepts.
INSTANTIATE_TEST_SUITE_P(All, TimeCodeTyping, ::testing::ValuesIn(kTyping),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldFixture, FormatsEveryMode)
{
    Fps25 fps;
    // The extra 9999 units are one short of a millisecond, so rounding would show 457.
    const REFERENCE_TIME t = (3600 + 2 * 60 + 3) * kSec + 456 * kMs + 9999;
    EXPECT_EQ(field->FormatTime(t, 0), "01:02:03,456");  // truncated, never rounded
    EXPECT_EQ(field->FormatTime(t, 1), "01:02:03;00");   // no frame source: frame 0
    field->SetFrameInSecCB(&fps);
    // 456 ms / 40 ms = 11.4, so frame 11.
    EXPECT_EQ(field->FormatTime(t, 1), "01:02:03;11");
    // With the callback switched off, the frame falls back to 0 even though a source is still set.
    field->SetUseFrameCallback(FALSE);
    EXPECT_EQ(field->FormatTime(t, 1), "01:02:03;00");
    // Mode 2 has no text form here and gives an empty string, while mode 3 formats like mode 0.
    EXPECT_EQ(field->FormatTime(t, 2), "");
    EXPECT_EQ(field->FormatTime(t, 3), "01:02:03,456");
    // The "no time" value is shown as zero, not as a negative time.
    EXPECT_EQ(field->FormatTime(-1, 0), "00:00:00,000");
    // Hours are not limited to two digits, so code that uses fixed character positions holds only
    // below 100 hours.
    EXPECT_EQ(field->FormatTime(100 * 3600 * kSec, 0), "100:00:00,000");
    // Past 49.7 days the time still shows whole, not wrapped round.
    EXPECT_EQ(field->FormatTime(1200 * 3600 * kSec, 0), "1200:00:00,000");
    // Shows the given frame without a source and without a change of mode. The frame is display
    // only: the stored time stays at 5 s.
    field->SetTimeAndFrame(5 * kSec, 7);
    EXPECT_EQ(field->GetWindowText(), "00:00:05;07");
    EXPECT_EQ(field->GetTime(), 5 * kSec);
}

// A 30 fps file of 150 pictures, answering as the view does: the count is of the frames of t's
// second that start before t; a frame number past the file's last picture gives that picture.
class Fps30File : public IFrameInSecCB {
public:
    // Truncated to whole units: picture 149 starts at 49,666,666. A second holds 30 pictures, so
    // picture 60 starts exactly at 2 s.
    static REFERENCE_TIME Start(int frame) { return frame * kSec / 30; }
    HRESULT GetFramesInSec(REFERENCE_TIME t, int* count) override
    {
        *count = 0;
        // t / kSec * kSec is the start of t's second. At the start of picture 149 the pictures 120
        // to 148 lie before it, which gives 29; one unit before 5 s picture 149 counts as well,
        // which gives 30.
        for (int f = 0; f < 150; ++f)
            *count += Start(f) >= t / kSec * kSec && Start(f) < t;
        return S_OK;
    }
    HRESULT GetFrameTime(REFERENCE_TIME secondStart, int frame, REFERENCE_TIME* t) override
    {
        int counted = 0;
        *t = secondStart;
        // Walks the pictures from the start of the second until it reaches the wanted one. If they
        // run out, the last one visited stays in *t; if there are none at all, the start of the
        // second does.
        for (int f = 0; f < 150; ++f)
            if (Start(f) >= secondStart) {
                *t = Start(f);
                if (counted++ == frame)
                    break;
            }
        return S_OK;
    }
};

TEST_F(FieldFixture, ATimePastTheLastPictureOfItsSecondReadsAsTheNextSecondNotAsFrame30)
{
    Fps30File fps;
    field->SetFrameInSecCB(&fps);
    field->SetTimeMode(1);
    // Just before a full second the source counts 30, a frame number that a 30 fps second does not
    // have (0 to 29), so the text has to move on to frame 0 of the next second. The starts of
    // pictures 89 and 149 count 29 and stay in their own second.
    const struct {
        REFERENCE_TIME time;
        const char* text;
    } rows[] = {
        {5 * kSec - 1, "00:00:05;00"},             // the file's length, past its last picture
        {Fps30File::Start(149), "00:00:04;29"},   // the last picture itself
        {3 * kSec - 1, "00:00:03;00"},             // past the last picture of second 2
        {Fps30File::Start(89), "00:00:02;29"},
        {2 * kSec, "00:00:02;00"},
    };
    for (const auto& r : rows) {
        field->SetTime(r.time, TRUE);
        EXPECT_EQ(field->GetWindowText(), QString::fromLatin1(r.text)) << r.time;
        // The text reads back as a picture of the file, the one at or after the time.
        EXPECT_GE(field->DoParseTime(1, field->GetWindowText()), std::min(r.time, Fps30File::Start(149))) << r.time;
    }
}

TEST_F(FieldFixture, ReadsAndDetectsTexts)
{
    // The format is both the expected result of the detection and the mode handed to the parser.
    struct Row {
        const char* text;
        int format;
        REFERENCE_TIME time;
    };
    // 90 minutes are accepted and carried: 5400 s. Without a frame source the ;10 adds nothing to
    // the 3723 s. The .50 is a decimal fraction, half a second. Texts that fit no form give format
    // 3, and parsing them gives -1.
    const Row rows[] = {
        {"00:90:00,000", 0, 5400 * kSec},
        {"01:02:03,456", 0, 3723 * kSec + 456 * kMs},
        {"01:02:03;10", 1, 3723 * kSec},
        {"00:00:10.50", 2, 10 * kSec + 5000000},
        {"00:00:10", 3, -1},
        {"00:00,0", 3, -1},
        {"abc", 3, -1},
    };
    for (const Row& r : rows) {
        const QString text = QString::fromLatin1(r.text);
        EXPECT_EQ(field->DetectTimeFormat(text), r.format) << r.text;
        EXPECT_EQ(field->DoParseTime(r.format, text), r.time) << r.text;
    }
    Fps25 fps;
    field->SetFrameInSecCB(&fps);
    // With 25 fps, frame 10 adds 10 * 40 ms = 400 ms to the same text.
    EXPECT_EQ(field->DoParseTime(1, "01:02:03;10"), 3723 * kSec + 400 * kMs);
}

TEST_F(FieldFixture, StepsSaturateAtTheTop)
{
    // Five units below the largest 64-bit value, so adding an hour would overflow.
    field->SetTime(std::numeric_limits<int64_t>::max() - 5, TRUE);
    Caret(0);
    // The step reports TRUE because the time still moved, by the 5 units that were left. At the
    // top itself a step changes nothing and reports FALSE.
    EXPECT_TRUE(field->StepTime(1, false));
    EXPECT_EQ(field->GetTime(), std::numeric_limits<int64_t>::max());
    EXPECT_FALSE(field->StepTime(2, false));
    // The hours now have nine digits, so position 13 is in the seconds and not past the end as in
    // a text of ordinary length. The smaller unit has to saturate too.
    Caret(13);
    EXPECT_FALSE(field->StepTime(1, false));
}

TEST_F(FieldFixture, UpSelectsTheUnitAndNotifies)
{
    // Position 4 is inside the minutes, so Up adds 60 s and selects 3 to 5, the two minute digits.
    Caret(4);
    QTest::keyClick(field, Qt::Key_Up);
    int s = 0;
    int e = 0;
    field->GetSel(s, e);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 5);
    EXPECT_EQ(field->GetTime(), 60 * kSec);
    EXPECT_EQ(Notifications(), 1);
    // An angle delta of -120 is one wheel notch down. It steps the minutes that Up left selected
    // and brings the time back to 0.
    QWheelEvent wheel(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &wheel);
    EXPECT_EQ(field->GetTime(), 0);
    EXPECT_EQ(Notifications(), 1);
    Type("1");  // typing sends nothing of its own
    EXPECT_EQ(Notifications(), 0);
}

TEST_F(FieldFixture, PasteTable)
{
    struct Row {
        const char* clip;
        int mode;
        REFERENCE_TIME time;
        // Number of notifications the paste should cause, which is not the same as whether the
        // time changed.
        int notes;
    };
    // Recognised texts are taken whatever the field's mode is, and spaces around them are ignored.
    // An incomplete time and an empty text leave the 7 s alone but still notify once, while "10 s"
    // and the garbage text do neither. A notification therefore does not prove a new time.
    const Row rows[] = {
        {"  00:00:10.50  ", 0, 10 * kSec + 5000000, 1},
        {"00:00:10.50", 1, 10 * kSec + 5000000, 1},
        {"00:90:00,000", 0, 5400 * kSec, 1},
        {"10 s", 0, 7 * kSec, 0},
        {"00:00:10", 0, 7 * kSec, 1},
        {"garbage\x01;", 0, 7 * kSec, 0},
        {"", 0, 7 * kSec, 1},
    };
    for (const Row& r : rows) {
        field->SetTimeMode(r.mode);
        // 7 s occurs in none of the texts, so an unchanged field can be told from a pasted one.
        field->SetTime(7 * kSec, TRUE);
        // Drops what the setup caused, so the count below covers the paste alone.
        Notifications();
        Paste(QString::fromLatin1(r.clip));
        EXPECT_EQ(field->GetTime(), r.time) << r.clip;
        EXPECT_EQ(Notifications(), r.notes) << r.clip;
    }
}

TEST_F(FieldFixture, PasteWithoutClipboardTextLeavesTheField)
{
    field->SetTime(7 * kSec, TRUE);
    // A clipboard with no text format at all differs from one holding an empty text: here no
    // notification follows. The clipboard takes ownership of the data object.
    QApplication::clipboard()->setMimeData(new QMimeData);
    Notifications();
    field->SendMessage(WM_PASTE);
    EXPECT_EQ(field->GetWindowText(), "00:00:07,000");
    EXPECT_EQ(Notifications(), 0);
}

TEST_F(FieldFixture, CtrlShortcutsCopyAndPaste)
{
    field->SetTime(65 * kSec, TRUE);
    field->setFocus();
    // Control is sent as a key of its own and also as the modifier of the letter, as a real
    // keyboard would do it.
    QTest::keyPress(field, Qt::Key_Control);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QTest::keyRelease(field, Qt::Key_Control);
    QCoreApplication::processEvents();
    QString clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    // 65 s are carried into one minute and five seconds in the copied text.
    EXPECT_EQ(clip, "00:01:05,000");
    QApplication::clipboard()->setText("00:00:02,500");
    QTest::keyPress(field, Qt::Key_Control);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyRelease(field, Qt::Key_Control);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->GetTime(), 25000000);
    // Cutting never removes the text.
    field->SendMessage(WM_CUT);
    EXPECT_EQ(field->GetWindowText(), "00:00:02,500");
}

TEST_F(FieldFixture, FocusNotifiesOnlyOnChange)
{
    QWidget other(&parent);
    other.setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(220, 10, 20, 20);
    other.show();
    other.setFocus();
    // Clears what the first focus changes caused, so the next count belongs to the field gaining
    // the focus.
    Notifications();
    field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Notifications(), 1);  // taking the focus
    // Leaving without an edit sends nothing.
    other.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Notifications(), 0);
    field->setFocus();
    QCoreApplication::processEvents();
    Notifications();
    Caret(0);
    Type("1");
    // The typed digit sent no notification itself; it is reported now, when the focus leaves.
    other.setFocus();
    EXPECT_EQ(Notifications(), 1);
    // Enter confirms a typed time.
    field->setFocus();
    QCoreApplication::processEvents();
    Notifications();
    // Enter notifies even though nothing was typed since the field got the focus.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(Notifications(), 1);
}

TEST_F(FieldFixture, ReadOnlyGivesFocusAwayAndGreysClipboard)
{
    parent.setFocusPolicy(Qt::StrongFocus);
    // The parent holds the focus first, so there is a widget for the focus to stay with or return
    // to.
    parent.setFocus();
    field->SetReadOnlyMode(TRUE);
    field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(field->hasFocus());
    // The commands sit in a submenu under the first entry of the context menu, not in the menu
    // itself.
    QMenu* popup = field->GetContextMenu()->actions().first()->menu();
    EXPECT_FALSE(FindMenuCommand(popup, ID_COPY_TO_CLIPBOARD)->isEnabled());
    EXPECT_FALSE(FindMenuCommand(popup, ID_PASTE_FROM_CLIPBOARD)->isEnabled());
    // 0xE8BEA3 text on white.
    field->SetTime(3723 * kSec, TRUE);
    const QImage img = field->grab().toImage();
    // A COLORREF stores blue, green, red from the high byte down, so 0xE8BEA3 is red A3, green BE,
    // blue E8. Smoothed glyph edges blend with the background, so a single pixel of the exact
    // colour is enough.
    bool readOnlyInk = false;
    for (int y = 0; y < img.height() && !readOnlyInk; ++y)
        for (int x = 0; x < img.width() && !readOnlyInk; ++x)
            readOnlyInk = img.pixelColor(x, y) == QColor(0xA3, 0xBE, 0xE8);
    EXPECT_TRUE(readOnlyInk);
}

TEST(TimeCodeFramedField, ForwardsNotificationsAndLaysOutArrows)
{
    RecordingWnd parent;
    parent.resize(300, 60);
    CSkinEditFramesEx box;
    // Calls made before Create have no field to act on and report FALSE.
    EXPECT_FALSE(box.SetTimeMode(1));  // no inner window yet
    ASSERT_TRUE(box.Create(&parent, QRect(10, 10, 200, 34), 1011));
    box.SetBkBitmapParts(IDB_TIME_FIELD_BACK, 10, 1, 10);
    box.SetArrowBitmaps(IDB_TIME_FIELD_UP, IDB_TIME_FIELD_DOWN);
    box.SetButtonGap(2);
    box.SetLayoutFlags(0x14);
    box.resize(200, 34);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    box.SetTime(10 * kSec, TRUE);
    const QRect text = box.Field().geometry();
    // The field keeps the 10 pixel side parts of the background free. QRect::right() is the last
    // pixel inside, hence 200 - 10 - 1 = 189.
    EXPECT_EQ(text.left(), 10);
    EXPECT_EQ(text.right(), 200 - 10 - 1);
    // The decrement arrow lies left of the text and the increment arrow right of it, neither
    // overlapping it.
    EXPECT_LT(box.DecrementButton().geometry().right(), text.left());
    EXPECT_GT(box.IncrementButton().geometry().left(), text.right());
    // An arrow press steps the unit under the caret and is sent on at once with the box's id.
    box.Field().SetSel(7, 7);
    // Position 7 is in the seconds, so the press turns 10 s into 11 s. The record is read without
    // running the event loop, which proves that the box passes the notification on directly.
    const QPoint mid = box.IncrementButton().rect().center();
    Press(&box.IncrementButton(), mid);
    Release(&box.IncrementButton(), mid);
    EXPECT_EQ(box.GetTime(), 11 * kSec);
    const auto notes = parent.Of(WM_TIMEFIELD_NOTIFY);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().wParam, 1011u);
    box.SetReadOnlyMode(TRUE);
    EXPECT_FALSE(box.IncrementButton().isEnabled());
}

} // namespace

namespace {

TEST(TimeCodeMenu, CopiesTheMainMenuStatesAndTranslates)
{
    CNewFrameExWnd frame;
    auto menu = std::make_unique<QMenu>();
    QMenu* popups[5];
    for (int i = 0; i < 5; ++i)
        popups[i] = menu->addMenu(QStringLiteral("Menu %1").arg(i));
    QAction* slider = popups[4]->addAction("Slider");
    SetActionCommandId(slider, ID_SLIDER_KFRAME_POSITIONING);
    slider->setCheckable(true);
    slider->setChecked(true);
    QAction* markers = popups[4]->addAction("Markers");
    SetActionCommandId(markers, ID_MARKERS_KFRAME_POSITIONING);
    markers->setEnabled(false);
    QAction* frames = popups[2]->addAction("Frames");
    SetActionCommandId(frames, ID_TIME_AND_FRAMES);
    frames->setCheckable(true);
    frames->setChecked(true);
    // The frame takes over the menu. The popups and actions belong to that menu, so the pointers
    // above stay valid.
    frame.SetBarMenu(std::move(menu));
    // The box sits two levels below the frame, so the field has to look up through its parents to
    // find the main menu. Declared after the frame, the children are also destroyed before it.
    CWnd view(&frame);
    CSkinEditFramesEx box;
    ASSERT_TRUE(box.Create(&view, QRect(0, 0, 200, 34), 1011));
    // Each flag starts at the opposite of its expected value, so the test also fails if the menu
    // is never shown.
    bool sliderChecked = false;
    bool markersEnabled = true;
    bool framesChecked = false;
    QString copyCaption;
    // Receives the menu in place of showing it, which would wait for a user. The states are copied
    // out here because the menu need not exist after the call.
    SetPopupMenuRunner([&](QMenu* shown, QPoint) {
        sliderChecked = FindMenuCommand(shown, ID_SLIDER_KFRAME_POSITIONING)->isChecked();
        markersEnabled = FindMenuCommand(shown, ID_MARKERS_KFRAME_POSITIONING)->isEnabled();
        framesChecked = FindMenuCommand(shown, ID_TIME_AND_FRAMES)->isChecked();
        copyCaption = FindMenuCommand(shown, ID_COPY_TO_CLIPBOARD)->text();
        return 0u;
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), box.Field().mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&box.Field(), &e);
    // The runner refers to locals of this test, so it has to be removed before they go.
    SetPopupMenuRunner(nullptr);
    EXPECT_TRUE(sliderChecked);
    EXPECT_FALSE(markersEnabled);
    EXPECT_TRUE(framesChecked);
    // The \t here is a real tab character, which makes the menu set the shortcut in its own
    // column.
    EXPECT_EQ(copyCaption, "Copy To Clipboard\tCtrl + C");
}

// The language file writes the tab before a shortcut as the two characters "\t" (as in
// "Copy To Clipboard\tCtrl + C"): the menu shows the words with the shortcut in its column,
// never the characters themselves.
TEST(TimeCodeMenu, ALanguageTextsWrittenTabIsNotShownAsText)
{
    // The directory and the language file in it are deleted when this goes out of scope.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("lang.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // In a raw string \t stays a backslash followed by a t, just as in the language file, and not
    // a tab.
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<XMLLang id="0" language="Test" version="1.0">
<Text id="spl_copy_to_clipboard" text="Kopieren\tStrg + C"/>
<Text id="spl_past_from_clipboard" text="Einfuegen\tStrg + V"/>
</XMLLang>
)");
    // Closing writes the buffered text out, so that the load below finds the whole file.
    file.close();
    auto table = std::make_shared<CXMLLangTable>();
    ASSERT_TRUE(table->Load(file.fileName()));
    // The current language is shared by the whole program, so it is reset after the menu was
    // shown, before other tests can see these texts.
    CurrentLanguage().Set(table);
    CNewFrameExWnd frame;
    // An empty main menu is enough here: the captions come from the language table, and there are
    // no states to copy.
    frame.SetBarMenu(std::make_unique<QMenu>());
    CWnd view(&frame);
    CSkinEditFramesEx box;
    ASSERT_TRUE(box.Create(&view, QRect(0, 0, 200, 34), 1011));
    QStringList captions;
    SetPopupMenuRunner([&](QMenu* shown, QPoint) {
        captions << FindMenuCommand(shown, ID_COPY_TO_CLIPBOARD)->text() << FindMenuCommand(shown, ID_PASTE_FROM_CLIPBOARD)->text();
        return 0u;
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), box.Field().mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&box.Field(), &e);
    SetPopupMenuRunner(nullptr);
    CurrentLanguage().Set(nullptr);
    // Only the words before the tab come from the language file. What follows it is the program's
    // own shortcut text, so "Strg + C" gives way to "Ctrl + C" behind a real tab.
    EXPECT_EQ(captions, QStringList({"Kopieren\tCtrl + C", "Einfuegen\tCtrl + V"}));
}

} // namespace
