// The save's two small dialogs, answered with the keys and buttons a user presses.
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "core/XMLLangTable.h"
#include "dialogs/RunDialogs.h"

namespace {

// Opens the save's small dialogs through DoModal and answers them from inside the modal dialog
// hook. RunModal installs a hook that passes the open dialog to the test's action and then lets
// the modal loop run, so the result is the one a user's key or button would give. The hook refers
// to local variables of the call, so it is removed before RunModal returns.
int RunModal(CDialog& dlg, const std::function<void(CDialog*)>& act)
{
    SetModalDialogHook([&](CDialog* d) {
        act(d);
        return kRunModalLoop;
    });
    const int result = int(dlg.DoModal());
    SetModalDialogHook(nullptr);
    return result;
}

} // namespace

TEST(AskBeforeTrim, KeysAndChoices)
{
    const struct {
        const char* name;
        std::function<void(CDialog*)> act;
        int result, choice;
    } rows[] = {
        {"Enter starts the checked choice", [](CDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, 1, 1},
        {"batch chosen, then Start",
         [](CDialog* d) {
             QTest::mouseClick(d->GetDlgItem(IDC_ASK_BATCH), Qt::LeftButton, {}, QPoint(5, 10));
             QTest::qWait(20);  // the radio button posts its click
             // Pressed only after the wait, as the choice would otherwise still be the one checked
             // at the start.
             QTest::mouseClick(d->GetDlgItem(IDC_ASK_START), Qt::LeftButton);
         },
         1, 2},
        {"Escape cancels", [](CDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, 0, 0},
    };
    for (const auto& row : rows) {
        CDialogAskBeforeTrim dlg;
        dlg.SetTaskCount(3);
        QString count;
        const int result = RunModal(dlg, [&](CDialog* d) {
            // Read before the row's action, which ends the dialog.
            count = static_cast<CSkinStatic*>(d->GetDlgItem(IDC_ASK_COUNT))->GetText();
            row.act(d);
        });
        EXPECT_EQ(result, row.result) << row.name;
        EXPECT_EQ(dlg.GetChoice(), row.choice) << row.name;
        EXPECT_EQ(count, QStringLiteral("Number of tasks in a batch queue: 3.")) << row.name;
    }
}

TEST(CloseAfter, CountsDownAndAnswers)
{
    {
        CDialogCloseAfter dlg;
        dlg.SetText(QStringLiteral("Operation was completed successfully"));
        QStringList seen;
        const int result = RunModal(dlg, [&](CDialog* d) {
            auto* cancel = d->GetDlgItem(IDC_CLOSE_AFTER_CANCEL);
            // The first caption is kept as the reference for the wait, which ends at the first
            // change, from 5 to 4.
            seen << cancel->GetWindowText();
            // The next second's count, whenever its tick comes.
            (void)QTest::qWaitFor([&] { return cancel->GetWindowText() != seen.first(); }, 10000);
            seen << cancel->GetWindowText();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(seen, (QStringList {"CANCEL (5)", "CANCEL (4)"}));
    }
    // A fresh dialog, since the first was already answered: Cancel gave 0 and Close gives 1.
    CDialogCloseAfter dlg;
    EXPECT_EQ(RunModal(dlg, [](CDialog* d) { QTest::mouseClick(d->GetDlgItem(IDC_CLOSE_AFTER_CLOSE), Qt::LeftButton); }), 1);
}

// The window manager shows the product, not the executable's name, over both dialogs.
TEST(RunDialogs, TitleNamesTheProduct)
{
    CDialogAskBeforeTrim ask;
    CDialogCloseAfter closeAfter;
    // The two dialogs differ in type, so the list names their common base explicitly.
    for (CDialog* dlg : std::initializer_list<CDialog*> {&ask, &closeAfter}) {
        QString title;
        RunModal(*dlg, [&](CDialog* d) {
            title = d->windowTitle();
            // Escape ends either dialog, and the result is of no interest here.
            QTest::keyClick(d, Qt::Key_Escape);
        });
        EXPECT_EQ(title, QString::fromUtf16(kProductFullName)) << dlg->metaObject()->className();
    }
}
