// Pictures of every window of this folder for the screenshot series, taken when
// VANTOREL_SCREENSHOT_DIR names a folder; skipped otherwise.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "dialogs/BrowseRepairDlg.h"
#include "dialogs/DialogCalc.h"
#include "dialogs/DialogCantRender.h"
#include "dialogs/FiltersInfo.h"
#include "dialogs/IndexerWindow.h"
#include "dialogs/TaskNotices.h"

namespace {

// Opens a dialog through DoModal and saves a picture of it from inside the modal hook, so no user
// has to close it. The hook answers IDOK to other dialogs and handles only the one passed in: it
// waits for painting, grabs the widget and ends the dialog with IDCANCEL. The test below fills one
// window after another with sample data and hands each to this helper. The calculator is modeless,
// so the test shows and grabs it directly.
void Picture(CDialog& d, const char* name, const std::function<void()>& before = {})
{
    const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR");
    SetModalDialogHook([&](CDialog* shown) {
        if (shown != &d)
            return int(IDOK);
        if (before)
            before();
        // Runs the event loop for 50 ms so that layout and painting are done before the grab.
        QTest::qWait(50);
        d.grab().save(QDir(dir).filePath(QStringLiteral("s8-taskdlg-") + QString::fromLatin1(name) + QStringLiteral(".png")));
        return int(IDCANCEL);
    });
    d.DoModal();
    // The hook captures this call's locals by reference, so it must be gone before they are.
    SetModalDialogHook(nullptr);
}

TEST(Screens, EveryWindow)
{
    // With an empty name the pictures would land in the working directory.
    if (qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR").isEmpty())
        GTEST_SKIP() << "VANTOREL_SCREENSHOT_DIR is not set";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("holiday.wmv"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 3 MiB, so the two free space answers below fall on either side of it: 80 GiB and 1 MiB.
    f.write(QByteArray(3 << 20, 'a'));
    f.close();
    {
        CBrowseRepairDlg d(nullptr, QStringLiteral("Please, select repaired file name."), source);
        d.SetFreeSpaceQuery([](const QString&) { return uint64_t(80) << 30; });
        Picture(d, "repair");
    }
    {
        CBrowseRepairDlg d(nullptr, QStringLiteral("Please, select repaired file name."), source);
        d.SetFreeSpaceQuery([](const QString&) { return uint64_t(1) << 20; });
        Picture(d, "repair-short");
    }
    {
        CIndexerWindow d(nullptr, 1);
        d.SetFileName(QStringLiteral("holiday.wmv"));
        Picture(d, "indexer");
    }
    {
        CDialogCantRender d(nullptr);
        d.SetTexts(QStringLiteral("Can't render a video (HEVC)."), QStringLiteral("The necessary codecs are not found."),
                   QStringLiteral("hevc"));
        Picture(d, "cant-render");
    }
    {
        CDialogScreenShotComplete d;
        Picture(d, "screenshot-notice");
    }
    {
        CDialogTimeModeSwitchInfo d;
        d.SetTimeFormats(1, 0, 4);
        Picture(d, "time-format-warning");
    }
    {
        CDialogShowFiltersInfo d;
        Picture(d, "preview-filters");
    }
    {
        CDialogFilterInformation d;
        d.AddEntry(0, QStringLiteral("Editing engine"), QStringLiteral("1.0.0.1"), QStringLiteral("/usr/lib/vantorel/bin/vantorel"));
        d.AddEntry(1, QStringLiteral("Timeline slider"), QString(), QString());
        Picture(d, "filter-information");
    }
    {
        // Declared before the calculator and so destroyed after it.
        CWnd owner;
        owner.resize(800, 600);
        CDialogCalc calc(&owner);
        calc.CreateModeless();
        CDialogCalc::SetFieldTime(calc.First(), 100000000);
        CDialogCalc::SetFieldTime(calc.Second(), 25000000);
        calc.show();
        QTest::qWait(50);
        calc.grab().save(QDir(qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR")).filePath(QStringLiteral("s8-taskdlg-calculator-alone.png")));
    }
}

} // namespace
