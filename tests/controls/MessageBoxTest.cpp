/*
 * Answers message boxes without a person and checks their results, layout and painting. In a modal
 * run the function given to SetModalDialogHook receives the dialog and either returns an answer
 * itself or acts on the box and returns kRunModalLoop, which leaves the result to the box. The
 * layout tests call CreateModeless instead, which builds the box without waiting, and then read
 * its geometry or a grab. Texts are set before either call, since the box is laid out around them.
 * The hook and the view query outlive a single test, so the code that sets one clears it again.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <functional>

#include "ControlTestUtil.h"
#include "controls/MessageBoxes.h"

namespace {

enum class Box { OK, YesNo, YesNoCancel };
// Yes also stands for the OK button when the box is Box::OK, which has no Yes.
enum class Act { Yes, No, Cancel, Enter, Escape, Close };

struct Row {
    Box box;
    Act act;
    int expected;
};

// The caller owns the box. YesNoCancel is handled by default, so that every path returns one.
std::unique_ptr<CDlgSmallWnd> MakeBox(Box box)
{
    switch (box) {
    case Box::OK: return std::make_unique<CDlgOK>();
    case Box::YesNo: return std::make_unique<CDlgYesNo>();
    default: return std::make_unique<CDlgYesNoCancel>();
    }
}

// Clicks the button with that id as a user does.
void ClickButton(CDialog* dlg, int id)
{
    // ASSERT_NE leaves this helper but not the test that called it, and it compiles only in a
    // function returning void.
    CWnd* button = dlg->GetDlgItem(id);
    ASSERT_NE(button, nullptr) << id;
    const QPoint c = button->rect().center();
    Press(button, c);
    Release(button, c);
}

// Runs the box with a hook that acts as the user and returns DoModal's result.
int RunWith(CDlgSmallWnd* dlg, const std::function<void(CDialog*)>& act)
{
    // Runs from within DoModal. The input is given to the dialog first, and kRunModalLoop then
    // makes DoModal return what the box made of it and not a value chosen by the hook.
    SetModalDialogHook([&](CDialog* d) {
        act(d);
        return kRunModalLoop;
    });
    const int result = static_cast<int>(dlg->DoModal());
    // The hook holds a reference to act, so it must be gone before this function returns; a later
    // modal dialog would otherwise call into it.
    SetModalDialogHook({});
    return result;
}

class MessageBoxResults : public ::testing::TestWithParam<Row> {};

} // namespace

TEST_P(MessageBoxResults, EachButtonAndKeyGivesItsResult)
{
    const Row row = GetParam();
    auto dlg = MakeBox(row.box);
    dlg->m_strMessageText = QStringLiteral("Question?");
    const int result = RunWith(dlg.get(), [&](CDialog* d) {
        switch (row.act) {
        case Act::Yes: ClickButton(d, row.box == Box::OK ? IDOK : IDC_BUTTON_YES); break;
        case Act::No: ClickButton(d, IDC_BUTTON_NO); break;
        case Act::Cancel: ClickButton(d, IDC_BUTTON_CANCEL); break;
        case Act::Enter: QTest::keyClick(d, Qt::Key_Return); break;
        case Act::Escape: QTest::keyClick(d, Qt::Key_Escape); break;
        case Act::Close: d->close(); break;
        }
    });
    EXPECT_EQ(result, row.expected);
    EXPECT_FALSE(dlg->isVisible());
}

// Escape and closing give the answer that commits to the least: IDOK where there is nothing else,
// IDNO for two buttons, IDCANCEL for three. Enter takes the default button, which is Yes in the
// box with two buttons but No in the one with three.
INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxResults,
    ::testing::Values(Row{Box::OK, Act::Yes, IDOK}, Row{Box::OK, Act::Enter, IDOK}, Row{Box::OK, Act::Escape, IDOK},
        Row{Box::YesNo, Act::Yes, IDYES}, Row{Box::YesNo, Act::No, IDNO}, Row{Box::YesNo, Act::Enter, IDYES},
        Row{Box::YesNo, Act::Escape, IDNO}, Row{Box::YesNo, Act::Close, IDNO}, Row{Box::YesNoCancel, Act::Yes, IDYES},
        Row{Box::YesNoCancel, Act::No, IDNO}, Row{Box::YesNoCancel, Act::Cancel, IDCANCEL},
        Row{Box::YesNoCancel, Act::Enter, IDNO}, Row{Box::YesNoCancel, Act::Escape, IDCANCEL},
        Row{Box::YesNoCancel, Act::Close, IDCANCEL}));

TEST(MessageBox, HookAnswersWithoutAPersonAndSeesTheQuestion)
{
    CDlgYesNoCancel dlg;
    dlg.m_strMessageText = QStringLiteral("Save changes?");
    QString seen;
    SetModalDialogHook([&](CDialog* d) {
        // The message label is already filled when the hook is called, so a hook can decide by the
        // question. The cast relies on the dialog passed in being the dlg above.
        seen = static_cast<CDlgSmallWnd*>(d)->m_stMessage.GetText();
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    SetModalDialogHook({});
    EXPECT_EQ(seen, QStringLiteral("Save changes?"));
}

TEST(MessageBox, DefaultAnswerYesMakesEnterChooseYesAndCustomTextsShow)
{
    CDlgYesNoCancel dlg;
    // Without this call Enter gives IDNO in this box, as the table of results above has it.
    dlg.SetDefaultAnswer(IDYES);
    dlg.m_strNoText = QStringLiteral("Don't Save");
    QString noCaption;
    const int result = RunWith(&dlg, [&](CDialog* d) {
        noCaption = d->GetDlgItem(IDC_BUTTON_NO)->GetWindowText();
        QTest::keyClick(d, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDYES);
    EXPECT_EQ(noCaption, QStringLiteral("Don't Save"));
    // The buttons outlast the modal run and can still be asked. Yes keeps its own caption, because
    // a text was given for No alone.
    EXPECT_EQ(dlg.GetDlgItem(IDC_BUTTON_YES)->GetWindowText(), QStringLiteral("Yes"));
}

TEST(MessageBox, LinkWindowOnlyWithLinkText)
{
    for (const QString& link : {QString(), QStringLiteral("More about it")}) {
        CDlgOK dlg;
        dlg.m_strLinkText = link;
        dlg.CreateModeless();
        // The pointer and the lookup by id must agree: both find the link window when there is a
        // link text, and neither does when there is none.
        EXPECT_EQ(dlg.GetLink() != nullptr, !link.isEmpty());
        EXPECT_EQ(dlg.GetDlgItem(IDC_MESSAGE_LINK) != nullptr, !link.isEmpty());
        if (dlg.GetLink()) {
            // Under the message, inside the frame: (2, c + 3) to (width - 4, c + 20), c = height - 74.
            const int c = dlg.height() - 74;
            // A QRect built from two points includes both corners, hence the 1 taken off right and
            // bottom. In a box 183 high c would be 109, and the link would cover rows 112 to 128.
            EXPECT_EQ(dlg.GetLink()->geometry(), QRect(QPoint(2, c + 3), QPoint(dlg.width() - 4 - 1, c + 20 - 1)));
        }
    }
}

TEST(MessageBox, PaintsBackgroundFrameAndButtonBand)
{
    CDlgYesNo dlg;
    dlg.CreateModeless();
    // The sample points below are worked out from this size, so a different one has to stop the
    // test here.
    ASSERT_EQ(dlg.size(), QSize(463, 183));
    const QImage img = dlg.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 90), QColor(0x80, 0x80, 0x80));       // frame
    EXPECT_EQ(img.pixelColor(230, 10), QColor(0x31, 0x31, 0x31));     // background
    // Rows counted up from the 2-pixel frame at the bottom: y = 156 lies in the band and y = 130
    // above it, so the band begins somewhere in between.
    EXPECT_EQ(img.pixelColor(6, 183 - 2 - 25), QColor(0x46, 0x46, 0x46)); // band, left of the buttons
    EXPECT_EQ(img.pixelColor(6, 183 - 2 - 51), QColor(0x31, 0x31, 0x31)); // just above the band
    // Yes left of the centre, No right of it, both 10 pixels above the bottom.
    EXPECT_EQ(dlg.GetDlgItem(IDC_BUTTON_YES)->geometry(), QRect(463 / 2 - 120 - 1, 183 - 34 - 10, 120, 34));
    EXPECT_EQ(dlg.GetDlgItem(IDC_BUTTON_NO)->geometry().topLeft(), QPoint(463 / 2 + 1, 183 - 34 - 10));
}

TEST(MessageBox, DraggingStopsAtTheBottomOfTheWorkArea)
{
    CDlgOK dlg;
    dlg.CreateModeless();
    dlg.show();
    dlg.move(100, 100);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    Press(&dlg, QPoint(20, 20));
    // Cursor positions are relative to the box, which moves along, so the distance is measured
    // from the pressed point (20, 20) and not from the last move. Here (30, 10) is added to (100,
    // 100).
    Move(&dlg, QPoint(50, 30), Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), QPoint(130, 110));
    // A move whose cursor lands below the work area's bottom leaves the box where it is.
    const int below = screen->availableGeometry().bottom() + 5 - dlg.y();
    Move(&dlg, QPoint(20, below), Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), QPoint(130, 110));
    // The refused move has not ended the drag. The cursor is now 10 to the right of the pressed
    // point, so the box goes from 130 to 140.
    Move(&dlg, QPoint(30, 20), Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), QPoint(140, 110));
    Release(&dlg, QPoint(30, 20));
    EXPECT_FALSE(dlg.IsDragging());
}

TEST(MessageBox, DraggedBoxCarriesTheLargerWindowBehindItCentred)
{
    for (const bool largeUI : {false, true}) {
        // Tells the dialogs which of the two interface sizes is in use. With the large one the
        // window behind stays put; with the other it follows the dragged box.
        SetDialogViewQuery([largeUI] {
            DialogViewInfo info;
            info.largeUI = largeUI;
            return info;
        });
        // Declared before the box, so that the owner is destroyed after it.
        CWnd main(nullptr, Qt::Window);
        main.setGeometry(0, 0, 700, 500);
        main.show();
        CDlgOK dlg(&main);
        dlg.CreateModeless();
        dlg.show();
        dlg.move(350, 350);
        const QPoint mainBefore = main.pos();
        Press(&dlg, QPoint(20, 20));
        Move(&dlg, QPoint(30, 30), Qt::LeftButton);
        Release(&dlg, QPoint(30, 30));
        // Centred frame against frame, as the box is centred on its owner.
        const QPoint centre = dlg.frameGeometry().topLeft() + QPoint(dlg.width() / 2, dlg.height() / 2);
        if (largeUI)
            EXPECT_EQ(main.pos(), mainBefore);
        else
            EXPECT_LE((main.frameGeometry().center() - centre).manhattanLength(), 2) << main.pos().x() << "," << main.pos().y();
        // Dragged up to the screen's top, the window behind keeps its title bar on the screen.
        Press(&dlg, QPoint(20, 20));
        // The cursor ends dlg.y() above the pressed point, which takes the box to y = 0. Centring
        // alone would then push the 500-high window behind a lower box up past the top of the
        // screen.
        Move(&dlg, QPoint(20, 20 - dlg.y()), Qt::LeftButton);
        Release(&dlg, QPoint(20, 20 - dlg.y()));
        if (!largeUI) {
            EXPECT_GE(main.frameGeometry().top(), main.screen()->availableGeometry().top());
        }
        SetDialogViewQuery({});
    }
}

TEST(DialogBGColor, StaticsAreTransparentAndTheColourIsUsedOnceSet)
{
    CDialogBGColor dlg(1);
    bool transparent = false;
    // No colour has been set, so no value comes back, yet the call still marks the static as
    // transparent through its second argument.
    EXPECT_FALSE(dlg.OnCtlColor(CTLCOLOR_STATIC, &transparent).has_value());
    EXPECT_TRUE(transparent);
    dlg.SetBkColor(0x123456);
    EXPECT_EQ(dlg.OnCtlColor(CTLCOLOR_DLG, &transparent), std::optional<COLORREF>(0x123456));
    dlg.resize(40, 30);
    // Red is the lowest byte of a COLORREF, so 0x123456 is painted as red 56, green 34, blue 12.
    EXPECT_EQ(dlg.grab().toImage().pixelColor(20, 15), QColor(0x56, 0x34, 0x12));
}

TEST(MessageBox, ChildPopupHandsItsDragToTheParent)
{
    CDialogMovingParent outer(1);
    outer.resize(300, 200);
    outer.show();
    outer.move(100, 100);
    // Declared after outer and so destroyed first, before its parent would try to delete an object
    // that lives on the stack.
    CDialogMovingParent inner(2, &outer);
    // Makes the dialog an embedded child instead of a window of its own, so its position is
    // relative to outer. Changing the flags hides a widget, so show has to come afterwards.
    inner.setWindowFlags(Qt::Widget);
    inner.setGeometry(10, 10, 100, 80);
    inner.show();
    Press(&inner, QPoint(20, 20));
    EXPECT_TRUE(outer.IsDragging());
    Move(&inner, QPoint(35, 25), Qt::LeftButton);
    // The cursor moved by (15, 5) within inner, and outer takes that distance. Inner keeps its
    // place inside outer and so travels with it on the screen.
    EXPECT_EQ(outer.pos(), QPoint(115, 105));
    EXPECT_EQ(inner.pos(), QPoint(10, 10));
    Release(&inner, QPoint(35, 25));
    EXPECT_FALSE(outer.IsDragging());
}

// A long path shows whole: the lines are wrapped to the message's width, the box grows to
// hold them all, and the button stays below the last one.
TEST(MessageBox, ALongPathIsWrappedWholeAndTheBoxGrows)
{
    const QString path = QStringLiteral("/home/someone/") + QStringLiteral("a-rather-long-folder-name/").repeated(14) +
                         QStringLiteral("the output file.mp4");
    const QString text = QStringLiteral("The output cannot be saved: permission denied.\nYou may not write into the folder\n") +
                         path + QStringLiteral("\nAccess is denied. HRESULT: 0x80070005");
    // A box with a short message, to give the height that the long one has to exceed.
    CDlgOK plain;
    plain.m_strMessageText = QStringLiteral("Short.");
    plain.CreateModeless();
    CDlgOK dlg;
    dlg.m_strMessageText = text;
    dlg.CreateModeless();

    // Once the box is created, its label holds the wrapped text, with the added breaks as newlines
    // like those of the message.
    const QStringList lines = dlg.m_stMessage.GetText().split(QLatin1Char('\n'));
    const QFontMetrics fm(dlg.m_stMessage.GetLabelFont().Font());
    // The message has 4 lines of its own, so more than 4 means that one was wrapped.
    EXPECT_GT(lines.size(), 4);
    for (const QString& line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), dlg.m_stMessage.width()) << line.toStdString();
    // Nothing is lost: the lines hold every character of the text.
    QString shown = lines.join(QString());
    QString expected = text;
    // Wrapping may swallow a space at a break and adds newlines, so both are left out of the
    // comparison. remove changes the string it is called on, which is why expected is a copy of
    // text.
    EXPECT_EQ(shown.remove(QLatin1Char(' ')), expected.remove(QLatin1Char('\n')).remove(QLatin1Char(' ')));
    EXPECT_GE(dlg.m_stMessage.height(), int(lines.size()) * fm.height());
    EXPECT_GT(dlg.height(), plain.height());
    CWnd* ok = dlg.GetDlgItem(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_GE(ok->geometry().top(), dlg.m_stMessage.geometry().bottom());
    EXPECT_LE(ok->geometry().bottom(), dlg.height());
    // The last line is painted.
    const QImage img = dlg.m_stMessage.grab().toImage();
    // Looks for one bright pixel in the rows of the last line: with 10 lines of 16 pixels, rows
    // 144 to 159. Once one is found the inner loop no longer runs, so a darker pixel cannot undo
    // it.
    bool lit = false;
    for (int y = (int(lines.size()) - 1) * fm.height(); y < std::min(img.height(), int(lines.size()) * fm.height()); ++y)
        for (int x = 0; x < img.width() && !lit; ++x)
            lit = qGray(img.pixel(x, y)) > 128;
    EXPECT_TRUE(lit);
    // Saves a picture for a person to look at when the variable names a folder; unset, it has no
    // part in the test.
    const QString shots = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        dlg.show();
        QTest::qWait(300);
        dlg.grab().save(shots + QStringLiteral("/message-box-long-path.png"));
    }
}

// Every box paints its text inside its message label (x 2, client width - 6 wide), widens to a
// line longer than its usual width (up to a bound, beyond which it wraps), and carries the
// product's name as its title unless given one of its own.
TEST(MessageBox, TextStaysInItsLabelTheBoxFitsItAndTheTitleNamesTheProduct)
{
    const QString path = QStringLiteral("/home/someone/") + QStringLiteral("a-long-folder-name/").repeated(9) +
                         QStringLiteral("the output.mp4");
    // Guards the test's own data: a shorter path might fit the widest box on one line, and then
    // wraps would be wrong for it.
    ASSERT_GE(path.size(), 190);
    const QString wide = QStringLiteral("This line is longer than the box is usually wide and stays one.");
    struct Text {
        QString message;
        bool wraps;
    };
    const std::vector<Text> texts = {{QStringLiteral("Short."), false}, {wide, false},
                                     {QStringLiteral("Cannot open the file\n") + path, true}};
    for (const Box kind : {Box::OK, Box::YesNo, Box::YesNoCancel}) {
        for (const Text& t : texts) {
            SCOPED_TRACE(t.message.left(30).toStdString());
            auto dlg = MakeBox(kind);
            dlg->m_strMessageText = t.message;
            dlg->CreateModeless();
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Lumett Ruruz Ovidezuv"));
            const QRect label = dlg->m_stMessage.geometry();
            EXPECT_EQ(label.left(), 2);
            EXPECT_EQ(label.width(), dlg->width() - 6);
            const QFontMetrics fm(dlg->m_stMessage.GetLabelFont().Font());
            const QStringList lines = dlg->m_stMessage.GetText().split(QLatin1Char('\n'));
            // Compares the lines shown with the lines given. The message with the path has one
            // newline, so 2 lines, and must show at least 3, while the wide one must stay a single
            // line.
            EXPECT_EQ(lines.size() > t.message.count(QLatin1Char('\n')) + 1, t.wraps);
            for (const QString& line : lines)
                EXPECT_LE(fm.horizontalAdvance(line), label.width()) << line.toStdString();
            // The box holds the text: the text's bounds lie inside the box, apart from its sides.
            const QRect bounds(label.topLeft(), QSize(label.width(), int(lines.size()) * fm.height()));
            EXPECT_TRUE(dlg->rect().adjusted(2, 12, -4, -12).contains(bounds));
            // No text is painted outside the label (the frame's columns aside).
            const QImage img = dlg->grab().toImage();
            // Starts with the bounds crossed over, so that a box without text leaves rightmost at
            // -1 and fails below.
            int leftmost = img.width(), rightmost = -1;
            for (int y = label.top(); y < std::min(label.bottom(), img.height()); ++y)
                for (int x = 2; x < img.width() - 2; ++x)
                    if (qGray(img.pixel(x, y)) > 160) {
                        leftmost = std::min(leftmost, x);
                        rightmost = std::max(rightmost, x);
                    }
            ASSERT_GE(rightmost, 0);
            EXPECT_GE(leftmost, label.left());
            EXPECT_LE(rightmost, label.right());
        }
    }
    CDlgOK titled;
    titled.m_strCaption = QStringLiteral("Own title");
    titled.CreateModeless();
    EXPECT_EQ(titled.windowTitle(), QStringLiteral("Own title"));
}

// Every caller centres its message: a short line's ink stands as far from the message's left
// edge as from its right.
TEST(MessageBox, AShortMessageIsCentredInTheBox)
{
    for (const QString& message : {QStringLiteral("OK."), QStringLiteral("Short."), QStringLiteral("A message of middling length.")}) {
        for (const Box kind : {Box::OK, Box::YesNo}) {
            SCOPED_TRACE(message.toStdString());
            auto dlg = MakeBox(kind);
            dlg->m_strMessageText = message;
            dlg->CreateModeless();
            const QRect label = dlg->m_stMessage.geometry();
            const QImage img = dlg->grab().toImage();
            // Starts one step outside the label on the opposite sides, so that leftmost stays
            // greater than rightmost if no text is found.
            int leftmost = label.right() + 1, rightmost = label.left() - 1;
            for (int y = label.top(); y <= std::min(label.bottom(), img.height() - 1); ++y)
                for (int x = label.left(); x <= std::min(label.right(), img.width() - 1); ++x)
                    if (qGray(img.pixel(x, y)) > 160) {
                        leftmost = std::min(leftmost, x);
                        rightmost = std::max(rightmost, x);
                    }
            ASSERT_LE(leftmost, rightmost) << "no text was painted";
            // Free space on either side of the ink. In a label from 2 to 458, ink from 200 to 262
            // leaves 198 and 196, a difference of 2, within the 4 allowed for rounding and the
            // blank edges of letters.
            const int left = leftmost - label.left(), right = label.right() - rightmost;
            EXPECT_LE(std::abs(left - right), 4) << "ink from " << left << " to " << right << " pixels off the sides";
        }
    }
}
