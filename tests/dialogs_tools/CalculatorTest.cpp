// The time calculator worked as a user works it: keys typed into the fields one by one, the
// operation button clicked, the result read after each step.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "dialogs/DialogCalc.h"
#include "platform/win/Clipboard.h"
#include "platform/win/RegisteredMessages.h"

namespace {

class Calculator : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.resize(800, 600);
        calc.SetTarget(&target);
        target.SetMessageHandler(RegisterWindowMessage(QStringLiteral("WM_CALCULATOR_CMD")), [this](WPARAM w, LPARAM l) {
            asked.push_back({w, l});
            return LRESULT(0);
        });
        ASSERT_TRUE(calc.CreateModeless());
        calc.show();
    }
    // Types the text into the field from its start, a key at a time; the result after each key.
    std::vector<QString> Type(CSkinEdit& field, const QString& keys)
    {
        field.setFocus();
        field.SetSel(0, 0);
        std::vector<QString> seen;
        for (QChar c : keys) {
            QTest::keyClick(&field, c.toLatin1());
            seen.push_back(calc.Result().GetWindowText());
        }
        return seen;
    }

    CWnd owner;
    CWnd target;
    CDialogCalc calc {&owner};
    std::vector<std::pair<WPARAM, LPARAM>> asked;
};

// Digits typed into the first field from 00:00:00:00, with the second at 00:00:02:50: the result
// after each key follows the text as it now stands, never one key behind.
TEST_F(Calculator, ResultFollowsEachTypedKey)
{
    CDialogCalc::SetFieldTime(calc.Second(), 25000000);
    EXPECT_EQ(calc.Result().GetWindowText(), QStringLiteral("ERROR")) << "0 - 2.5 s";
    const std::vector<QString> seen = Type(calc.First(), QStringLiteral("000015"));
    const std::vector<QString> expected = {QStringLiteral("ERROR"), QStringLiteral("ERROR"), QStringLiteral("ERROR"),
                                           QStringLiteral("ERROR"), QStringLiteral("00:00:07:50"),
                                           QStringLiteral("00:00:12:50")};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(calc.First().GetWindowText(), QStringLiteral("00:00:15:00"));
    EXPECT_FALSE(calc.IsError());
}

struct Sum {
    const char* first;
    const char* second;
    int clicks;  // on the operation button; it opens on subtraction
    const char* result;
};

class CalculatorSums : public Calculator, public ::testing::WithParamInterface<Sum> {};

TEST_P(CalculatorSums, OperationButtonAndResult)
{
    const Sum s = GetParam();
    calc.First().SetWindowText(QString::fromLatin1(s.first));
    calc.Second().SetWindowText(QString::fromLatin1(s.second));
    for (int i = 0; i < s.clicks; ++i)
        QTest::mouseClick(calc.GetDlgItem(IDC_CALC_OPERATION), Qt::LeftButton);
    EXPECT_EQ(calc.Result().GetWindowText(), QString::fromLatin1(s.result));
    EXPECT_EQ(calc.GetDlgItem(IDC_CALC_OPERATION)->GetWindowText(), s.clicks % 2 ? QStringLiteral("+") : QStringLiteral("-"));
    EXPECT_EQ(calc.IsError(), QString::fromLatin1(s.result) == QStringLiteral("ERROR"));
}

INSTANTIATE_TEST_SUITE_P(, CalculatorSums,
                         ::testing::Values(Sum {"00:00:10:00", "00:00:02:50", 0, "00:00:07:50"},
                                           Sum {"00:00:10:00", "00:00:02:50", 1, "00:00:12:50"},
                                           Sum {"00:00:01:00", "00:00:02:00", 0, "ERROR"},
                                           Sum {"00:00:01:00", "00:00:02:00", 1, "00:00:03:00"},
                                           Sum {"00:00:01:00", "00:00:02:00", 2, "ERROR"},
                                           Sum {"garbage", "00:00:02:00", 1, "00:00:02:00"},
                                           Sum {"99:59:59:99", "00:00:00:01", 1, "100:00:00:00"}));

// Enter neither closes nor presses; Escape and the close box ask the owner, which decides.
TEST_F(Calculator, EnterStaysEscapeAsksTheOwner)
{
    calc.First().SetWindowText(QStringLiteral("00:00:05:00"));
    calc.First().setFocus();
    QTest::keyClick(&calc.First(), Qt::Key_Return);
    EXPECT_TRUE(calc.isVisible());
    EXPECT_EQ(calc.Result().GetWindowText(), QStringLiteral("00:00:05:00"));
    QTest::keyClick(&calc.First(), Qt::Key_Escape);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(calc.isVisible()) << "the owner hides it, not the key";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::pair<WPARAM, LPARAM>(0, 0)));
    calc.close();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(asked.size(), 2u);
}

// C copies the focused field, V pastes into the focused operand; the result field takes no digits.
TEST_F(Calculator, CopyPasteAndReadOnlyResult)
{
    calc.First().SetWindowText(QStringLiteral("00:01:00:00"));
    calc.First().setFocus();
    QTest::keyClick(&calc.First(), Qt::Key_C, Qt::ControlModifier);
    QString text;
    ASSERT_TRUE(GetClipboardText(&text));
    EXPECT_EQ(text, QStringLiteral("00:01:00:00"));
    calc.Second().setFocus();
    QTest::keyClick(&calc.Second(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(calc.Second().GetWindowText(), QStringLiteral("00:01:00:00"));
    EXPECT_EQ(calc.Result().GetWindowText(), QStringLiteral("00:00:00:00"));
    calc.Result().setFocus();
    QTest::keyClick(&calc.Result(), Qt::Key_5);
    EXPECT_EQ(calc.Result().GetWindowText(), QStringLiteral("00:00:00:00"));
}

} // namespace
