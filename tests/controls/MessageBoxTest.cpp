#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "ControlTestUtil.h"
#include "controls/MessageBoxes.h"

namespace {

enum class Box { OK, YesNo, YesNoCancel };
enum class Act { Yes, No, Cancel, Enter, Escape, Close };

struct Row {
    Box box;
    Act act;
    int expected;
};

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
    CWnd* button = dlg->GetDlgItem(id);
    ASSERT_NE(button, nullptr) << id;
    const QPoint c = button->rect().center();
    Press(button, c);
    Release(button, c);
}

// Runs the box with a hook that acts as the user and returns DoModal's result.
int RunWith(CDlgSmallWnd* dlg, const std::function<void(CDialog*)>& act)
{
    SetModalDialogHook([&](CDialog* d) {
        act(d);
        return kRunModalLoop;
    });
    const int result = static_cast<int>(dlg->DoModal());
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
    dlg.SetDefaultAnswer(IDYES);
    dlg.m_strNoText = QStringLiteral("Don't Save");
    QString noCaption;
    const int result = RunWith(&dlg, [&](CDialog* d) {
        noCaption = d->GetDlgItem(IDC_BUTTON_NO)->GetWindowText();
        QTest::keyClick(d, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDYES);
    EXPECT_EQ(noCaption, QStringLiteral("Don't Save"));
    EXPECT_EQ(dlg.GetDlgItem(IDC_BUTTON_YES)->GetWindowText(), QStringLiteral("Yes"));
}

TEST(MessageBox, LinkWindowOnlyWithLinkText)
{
    for (const QString& link : {QString(), QStringLiteral("More about it")}) {
        CDlgOK dlg;
        dlg.m_strLinkText = link;
        dlg.CreateModeless();
        EXPECT_EQ(dlg.GetLink() != nullptr, !link.isEmpty());
        EXPECT_EQ(dlg.GetDlgItem(IDC_MESSAGE_LINK) != nullptr, !link.isEmpty());
    }
}

TEST(MessageBox, PaintsBackgroundFrameAndButtonBand)
{
    CDlgYesNo dlg;
    dlg.CreateModeless();
    ASSERT_EQ(dlg.size(), QSize(463, 183));
    const QImage img = dlg.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 90), QColor(0x80, 0x80, 0x80));       // frame
    EXPECT_EQ(img.pixelColor(230, 10), QColor(0x31, 0x31, 0x31));     // background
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
    Move(&dlg, QPoint(50, 30), Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), QPoint(130, 110));
    // A move whose cursor lands below the work area's bottom leaves the box where it is.
    const int below = screen->availableGeometry().bottom() + 5 - dlg.y();
    Move(&dlg, QPoint(20, below), Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), QPoint(130, 110));
    Move(&dlg, QPoint(30, 20), Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), QPoint(140, 110));
    Release(&dlg, QPoint(30, 20));
    EXPECT_FALSE(dlg.IsDragging());
}

TEST(MessageBox, DraggedBoxCarriesTheLargerWindowBehindItCentred)
{
    for (const bool largeUI : {false, true}) {
        SetDialogViewQuery([largeUI] {
            DialogViewInfo info;
            info.largeUI = largeUI;
            return info;
        });
        CWnd main(nullptr, Qt::Window);
        main.setGeometry(0, 0, 700, 500);
        main.show();
        CDlgOK dlg(&main);
        dlg.CreateModeless();
        dlg.show();
        dlg.move(50, 50);
        const QPoint mainBefore = main.pos();
        Press(&dlg, QPoint(20, 20));
        Move(&dlg, QPoint(30, 30), Qt::LeftButton);
        Release(&dlg, QPoint(30, 30));
        if (largeUI)
            EXPECT_EQ(main.pos(), mainBefore);
        else
            EXPECT_EQ(main.pos(), QPoint(60 + 463 / 2 - 700 / 2, 60 + 183 / 2 - 500 / 2));
        SetDialogViewQuery({});
    }
}

TEST(DialogBGColor, StaticsAreTransparentAndTheColourIsUsedOnceSet)
{
    CDialogBGColor dlg(1);
    bool transparent = false;
    EXPECT_FALSE(dlg.OnCtlColor(CTLCOLOR_STATIC, &transparent).has_value());
    EXPECT_TRUE(transparent);
    dlg.SetBkColor(0x123456);
    EXPECT_EQ(dlg.OnCtlColor(CTLCOLOR_DLG, &transparent), std::optional<COLORREF>(0x123456));
    dlg.resize(40, 30);
    EXPECT_EQ(dlg.grab().toImage().pixelColor(20, 15), QColor(0x56, 0x34, 0x12));
}

TEST(MessageBox, ChildPopupHandsItsDragToTheParent)
{
    CDialogMovingParent outer(1);
    outer.resize(300, 200);
    outer.show();
    outer.move(100, 100);
    CDialogMovingParent inner(2, &outer);
    inner.setWindowFlags(Qt::Widget);
    inner.setGeometry(10, 10, 100, 80);
    inner.show();
    Press(&inner, QPoint(20, 20));
    EXPECT_TRUE(outer.IsDragging());
    Move(&inner, QPoint(35, 25), Qt::LeftButton);
    EXPECT_EQ(outer.pos(), QPoint(115, 105));
    EXPECT_EQ(inner.pos(), QPoint(10, 10));
    Release(&inner, QPoint(35, 25));
    EXPECT_FALSE(outer.IsDragging());
}
