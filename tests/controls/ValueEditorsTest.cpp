/*
 * Simulated keys, mouse clicks, focus changes and clipboard pastes drive the duration, part count
 * and size editors and the combo button, and the tests compare the displayed text with the value
 * each control reports. The tests on ModeButtons share three buttons on one dialog, all put into
 * state 1 at setup; the Combo tests call Build themselves to choose an editable or a fixed field.
 * Picks from popup lists are made by pixel position, so the 28-pixel row height runs through the
 * click points and the expected heights. A recording window stands in as parent or owner, which
 * lets notifications be counted.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "ControlTestUtil.h"
#include "controls/SkinPopupList.h"
#include "controls/SkinSplitEditors.h"
#include "resources/BitmapResourcesEdits.h"

namespace {

// REFERENCE_TIME counts units of 100 nanoseconds, so ten million of them make one second.
constexpr REFERENCE_TIME kSec = 10000000;

TEST(DurationText, FormatsRoundingUpAndReadsExactly)
{
    // Any fraction rounds up, not to the nearest second: 59.5 s becomes 60 and 3599.2 s becomes
    // 3600, with the carry running on into minutes and hours.
    EXPECT_EQ(DurationToString(595 * kSec / 10), "00:01:00");
    EXPECT_EQ(DurationToString(35992 * kSec / 10), "01:00:00");
    EXPECT_EQ(DurationToString(90 * kSec), "00:01:30");
    EXPECT_EQ(DurationToString(-1), "00:00:00");
    // The hours field has two digits at least but grows when needed, so 1200 hours is neither cut
    // nor wrapped into days.
    EXPECT_EQ(DurationToString(1200 * 3600 * kSec), "1200:00:00");
    EXPECT_EQ(DurationTextToRefTime("00:01:30"), 90 * kSec);
    // Reading is strict about the shape and lenient about the range: 90 minutes counts as 5400 s,
    // while a one-digit hour or a three-digit second gives -1.
    EXPECT_EQ(DurationTextToRefTime("00:90:00"), 5400 * kSec);
    EXPECT_EQ(DurationTextToRefTime("0:1:30"), -1);
    EXPECT_EQ(DurationTextToRefTime("00:01:300"), -1);
    EXPECT_TRUE(IsEqualDouble(4.7, 4.7));
    // The difference here is 0.0000001, so whatever tolerance the comparison has must be smaller
    // than that.
    EXPECT_FALSE(IsEqualDouble(4.7, 4.7000001));
}

// The dialog is declared first and therefore destroyed last, after the buttons created on it.
// Otherwise a Qt parent would try to delete children that are plain members.
struct ModeButtons : public ::testing::Test {
    RecordingWnd dialog;
    CSkinASButtonDuration duration;
    CSkinASButtonParts parts;
    CSkinASButtonSize size;

    void SetUp() override
    {
        dialog.resize(460, 160);
        ASSERT_TRUE(duration.Create(&dialog, QRect(10, 10, 420, 34), 10, "By duration"));
        ASSERT_TRUE(parts.Create(&dialog, QRect(10, 50, 420, 34), 11, "Into parts"));
        ASSERT_TRUE(size.Create(&dialog, QRect(10, 90, 420, 34), 12, "By size"));
        // The list type is spelled out because three pointers to different classes would not
        // deduce to one element type.
        for (CSkinASButtonBase* b : std::initializer_list<CSkinASButtonBase*>{&duration, &parts, &size}) {
            ASSERT_TRUE(b->SetBitmap(IDB_SPLIT_MODE));
            // State 1 lets the editor inside a button take input; later tests set state 0 and find
            // it disabled. All three are set so that each test can type at once.
            b->SetCurrentState(1);
        }
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    CEdit* DurationEdit() { return &duration.Editor().Edit(); }
};

struct DurationCase {
    const char* name;
    REFERENCE_TIME start;
    // Character position in the "HH:MM:SS" text: 0 is before the hours, 3 before the minutes and 8
    // after the last digit.
    int caret;
    const char* keys;  // digits and letters typed; 'U' Up, 'W' Down
    const char* text;
};

class DurationKeys : public ModeButtons, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(DurationKeys, GiveText)
{
    const DurationCase& c = GetParam();
    const REFERENCE_TIME start = c.start;
    duration.SetDuration(&start);
    // Equal start and end make a bare caret with nothing selected, so the keys act on the digit or
    // field at that position.
    DurationEdit()->SetSel(c.caret, c.caret);
    for (const char* k = c.keys; *k; ++k) {
        if (*k == 'U')
            QTest::keyClick(DurationEdit(), Qt::Key_Up);
        else if (*k == 'W')
            QTest::keyClick(DurationEdit(), Qt::Key_Down);
        else
            QTest::keyClick(DurationEdit(), *k);
    }
    EXPECT_EQ(DurationEdit()->GetWindowText(), QString::fromLatin1(c.text));
    // The text is parsed back and compared with the stored value, so a display that drifts from
    // the duration fails even when the text looks right.
    EXPECT_EQ(DurationTextToRefTime(DurationEdit()->GetWindowText()), duration.GetDuration());
}

// Typed digits overwrite in place and step over the colons, which is how "013000" fills all three
// fields. In the last row a 9 at position 3 makes 90 minutes, and the text is normalised to
// 01:30:00. Down at zero must not go negative.
const DurationCase kDurationCases[] = {
    {"UpAfterLastDigitAddsSecond", 60 * kSec, 8, "U", "00:01:01"},
    {"DownOnZeroStays", 0, 8, "W", "00:00:00"},
    {"UpOnHours", 0, 0, "U", "01:00:00"},
    {"TypedDigits", 0, 0, "013000", "01:30:00"},
    {"LettersDropped", 5 * kSec, 0, "ab-", "00:00:05"},
    {"MinutesOverflow", 0, 3, "9", "01:30:00"},
};
// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, DurationKeys, ::testing::ValuesIn(kDurationCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModeButtons, DurationPasteTakesOnlyWholeDurations)
{
    const REFERENCE_TIME start = 5 * kSec;
    duration.SetDuration(&start);
    // Each rejected paste must leave the earlier 5 seconds untouched, including a text with too
    // few fields, one with too many and an empty one.
    for (const char* garbage : {"abc", "12:00", "1:2:3:4:5", ""}) {
        QApplication::clipboard()->setText(QString::fromLatin1(garbage));
        DurationEdit()->SendMessage(WM_PASTE);
        EXPECT_EQ(DurationEdit()->GetWindowText(), "00:00:05") << garbage;
    }
    // Spaces around a whole duration are tolerated, and the paste replaces the full value wherever
    // the caret stands.
    QApplication::clipboard()->setText(" 00:02:00 ");
    DurationEdit()->SendMessage(WM_PASTE);
    EXPECT_EQ(duration.GetDuration(), 120 * kSec);
}

TEST_F(ModeButtons, PartCountIsCorrectedOnLeaving)
{
    struct Row {
        const char* typed;
        const char* text;
    };
    for (const Row& r : {Row{"1", "2"}, Row{"250000", "99999"}, Row{"7", "7"}}) {
        CSkinEditBase& edit = parts.Editor().Edit();
        edit.setFocus();
        // Selecting everything first makes the typed digits replace the previous row's number
        // instead of joining it.
        edit.SetSel(0, -1);
        QTest::keyClicks(&edit, QString::fromLatin1(r.typed));
        // Moving the focus to another editor triggers the correction: 1 is raised to 2, 250000 is
        // lowered to 99999, and 7 stays.
        duration.Editor().Edit().setFocus();
        EXPECT_EQ(edit.GetWindowText(), QString::fromLatin1(r.text)) << r.typed;
    }
    parts.SetParts(12);
    EXPECT_EQ(parts.GetParts(), 12);
}

TEST_F(ModeButtons, SizeUnitsAndPresets)
{
    size.SetUnit(0);
    size.Editor().SetValue(1.5);
    // Unit 0 counts in 1024-based gigabytes: 1.5 * 1073741824 = 1610612736.
    EXPECT_EQ(size.GetSizeInBytes(), 1610612736);
    size.SetUnit(1);
    // With unit 1 the bytes are divided by 1048576, so 734003200 shows as 700.0, with one decimal
    // even for a whole number.
    size.SetSizeInBytes(734003200);
    EXPECT_EQ(size.Editor().Edit().GetWindowText(), "700.0");
    // A size beyond 64 bits holds at the largest count.
    size.Editor().Edit().SetWindowText("99999999999999999999");
    size.SetUnit(0);
    EXPECT_EQ(size.GetSizeInBytes(), std::numeric_limits<int64_t>::max());

    struct Pick {
        const char* text;
        const char* shown;
        int unit;
    };
    // The second pick starts from unit 0 and must end in unit 1, so a preset sets the unit as well
    // as the number. The label's decimal comma becomes a point in the field.
    for (const Pick& p : {Pick{"DVD - 4,7 Gb", "4.7", 0}, Pick{"CD - 700 Mb", "700.0", 1}}) {
        size.Editor().ShowPresets();
        CSkinASPopupListBox& list = size.Editor().Popup().List();
        const int index = list.FindString(-1, QString::fromLatin1(p.text));
        ASSERT_GE(index, 0);
        // Five pixels below the top of the row found, which lands inside it as long as the list is
        // not scrolled.
        const QPoint row(10, index * list.ItemHeight() + 5);
        Press(&list, row);
        Release(&list, row);
        EXPECT_EQ(size.Editor().Edit().GetWindowText(), QString::fromLatin1(p.shown));
        EXPECT_EQ(size.GetUnit(), p.unit);
        EXPECT_FALSE(size.Editor().Popup().isVisible());
    }
    // Typed letters never reach the number.
    size.Editor().Edit().SetWindowText("");
    // The "e" is dropped too, although it could begin an exponent in a floating-point number.
    QTest::keyClicks(&size.Editor().Edit(), "4x.7e");
    EXPECT_EQ(size.Editor().Edit().GetWindowText(), "4.7");
}

TEST_F(ModeButtons, UnitListPicksTheUnitWithoutConvertingTheNumber)
{
    size.SetUnit(1);
    size.Editor().SetValue(700.0);
    const QPoint mid = size.UnitButton().rect().center();
    Press(&size.UnitButton(), mid);
    Release(&size.UnitButton(), mid);
    CSkinASPopupListBox& list = size.UnitList().List();
    ASSERT_TRUE(size.UnitList().isVisible());
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetText(list.GetCurSel()), "MB");
    EXPECT_EQ(size.UnitList().height(), 4 * 28 + 2);
    // The popup's position is in screen coordinates, so the button's lower left corner has to be
    // mapped to the screen before comparing.
    EXPECT_EQ(size.UnitList().geometry().topLeft(), size.UnitButton().mapToGlobal(QPoint(0, size.UnitButton().height())));
    // y = 61 falls in the third row, which spans 56 to 83. Row index and unit number agree: MB is
    // row 1 and unit 1, KB is row 2 and unit 2.
    const QPoint kb(10, 2 * 28 + 5);
    Press(&list, kb);
    Release(&list, kb);
    EXPECT_EQ(size.GetUnit(), 2);
    EXPECT_EQ(size.UnitButton().GetWindowText(), "KB");
    EXPECT_EQ(size.Editor().Edit().GetWindowText(), "700.0");
    // The number stays at 700 while its meaning changes, so the size drops from 700 MB to 716800
    // bytes.
    EXPECT_EQ(size.GetSizeInBytes(), 700 * 1024);
    // Only the selected mode button lets its unit be changed.
    size.SetCurrentState(0);
    EXPECT_FALSE(size.UnitButton().isEnabled());
    EXPECT_FALSE(size.Editor().isEnabled());
}

TEST_F(ModeButtons, DurationPresetOfTheCurrentValueIsSelected)
{
    const REFERENCE_TIME ten = 600 * kSec;
    duration.SetDuration(&ten);
    duration.Editor().ShowPresets();
    CSkinASPopupListBox& list = duration.Editor().Popup().List();
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetText(list.GetCurSel()), "10 min.");
    EXPECT_EQ(duration.Editor().Popup().height(), 5 * 28 + 2);
    const REFERENCE_TIME eleven = 660 * kSec;
    duration.SetDuration(&eleven);
    duration.Editor().ShowPresets();
    // Eleven minutes matches no preset, so the selection left from the ten-minute opening has to
    // be cleared.
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    // y = 117 lies in the last of the five rows, the one-hour preset.
    const QPoint row(10, 4 * 28 + 5);
    Press(&list, row);
    Release(&list, row);
    EXPECT_EQ(duration.GetDuration(), 3600 * kSec);
}

TEST_F(ModeButtons, HoverShowsTheHoverBackgroundKeepingTheEditorDisabled)
{
    duration.SetCurrentState(0);
    EXPECT_FALSE(duration.Editor().isEnabled());
    const QImage before = duration.Editor().grab().toImage();
    Move(&duration, QPoint(20, 10));
    EXPECT_EQ(duration.GetState(), 2);
    EXPECT_FALSE(duration.Editor().isEnabled());
    const QImage hovered = duration.Editor().grab().toImage();
    // Only the background may change on hover. The images are compared because the editor's
    // enabled flag is the same before and after.
    EXPECT_NE(before, hovered);
    duration.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(duration.GetState(), 0);
    EXPECT_EQ(duration.Editor().grab().toImage(), before);
}

// Build replaces SetUp because editability differs between tests and is set before the control is
// created.
struct Combo : public ::testing::Test {
    RecordingWnd dialog;
    CSkinComboButton combo;
    QWidget other;

    void Build(bool editable)
    {
        dialog.resize(300, 300);
        combo.SetEditable(editable);
        ASSERT_TRUE(combo.Create(&dialog, QRect(10, 10, 150, 26), 7));
        combo.SetBitmap(588);
        other.setParent(&dialog);
        // Gives the tests a second widget that can accept the focus and so take it from the popup.
        other.setFocusPolicy(Qt::StrongFocus);
        other.setGeometry(200, 200, 20, 20);
        for (const char* t : {"one", "two", "three", "four", "five"})
            combo.AddString(QString::fromLatin1(t));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Drops what creation and showing sent, so Notes counts only what the test itself causes.
        dialog.messages.clear();
    }
    int Notes(UINT code)
    {
        int n = 0;
        // WM_COMMAND carries the notification code in the high word of wParam and the control's id
        // in the low word; 7 is the id given to Create.
        for (const Msg& m : dialog.Of(WM_COMMAND))
            n += HIWORD(m.wParam) == code && LOWORD(m.wParam) == 7 ? 1 : 0;
        return n;
    }
};

TEST_F(Combo, DropsPicksAndReportsOnce)
{
    Build(false);
    Press(&combo, QPoint(5, 5));
    ASSERT_TRUE(combo.Popup().isVisible());
    EXPECT_EQ(combo.Popup().height(), 5 * 28 + 3);
    EXPECT_EQ(combo.Popup().geometry().topLeft(), combo.mapToGlobal(QPoint(0, combo.height())));
    EXPECT_EQ(combo.Popup().width(), combo.width() - 1);
    // The popup already opens on the press, and this release over the button must not close it
    // again.
    Release(&combo, QPoint(5, 5));
    CSkinASPopupListBox& list = combo.Popup().List();
    Press(&list, QPoint(10, 2 * 28 + 5));
    Release(&list, QPoint(10, 2 * 28 + 5));
    EXPECT_EQ(combo.GetText(), "three");
    EXPECT_FALSE(combo.Popup().isVisible());
    // Checked before the calls below, so it covers the mouse pick alone.
    EXPECT_EQ(Notes(CBN_SELCHANGE), 1);
    // An index past the end fails and also clears the selection, which empties the text.
    EXPECT_EQ(combo.SetCurSel(9), LB_ERR);
    EXPECT_EQ(combo.GetText(), "");
    EXPECT_EQ(combo.SelectString(-1, "fo"), 3);
    EXPECT_EQ(combo.GetText(), "four");
    EXPECT_EQ(combo.InsertAndSelect(0, "zero"), 0);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(combo.GetText(), "zero");
}

TEST_F(Combo, ClosingWithoutPickKeepsTheText)
{
    Build(false);
    combo.SetCurSel(1);
    RecordingWnd owner;
    // Redirects the closing message to a separate recorder; the 9 comes back as lParam and tells
    // the owner which popup closed.
    combo.Popup().SetOwner(&owner, 9);
    Press(&combo, QPoint(5, 5));
    Release(&combo, QPoint(5, 5));
    // The list must hold the focus first, since losing it is what closes the popup here.
    combo.Popup().List().setFocus();
    other.activateWindow();
    other.setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(combo.Popup().isVisible());
    const auto closed = owner.Of(WM_SKINPOPUP_CLOSED);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].lParam, 9);
    EXPECT_EQ(combo.GetText(), "two");
}

TEST_F(Combo, EditableReportsTyping)
{
    Build(true);
    combo.Edit().setFocus();
    QTest::keyClicks(&combo.Edit(), "ab");
    // One notification for each typed character.
    EXPECT_EQ(Notes(CBN_EDITCHANGE), 2);
    EXPECT_EQ(combo.GetText(), "ab");
}

TEST(PopupList, SecondCreateFailsAndRowsArePainted)
{
    CWnd owner;
    CSkinASPopupList popup;
    ASSERT_TRUE(popup.CreatePopup(&owner, 0, 0));
    EXPECT_FALSE(popup.CreatePopup(&owner, 0, 0));
    popup.List().AddString("first");
    popup.List().AddString("second");
    popup.List().SetCurSel(1);
    popup.resize(100, 2 * 28 + 2);
    const QImage img = popup.grab().toImage();
    // The samples at x = 90 lie to the right of the short texts, so they hit plain row background.
    // y = 14 and y = 42 are the middles of the first and second rows.
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0x4D, 0x4D, 0x4D));                // frame
    EXPECT_EQ(img.pixelColor(90, 14), QColor(0x1A, 0x1A, 0x1A));              // normal row
    EXPECT_EQ(img.pixelColor(90, 28 + 14), QColor(0x34, 0x5E, 0xBE));         // selected row
}

} // namespace
