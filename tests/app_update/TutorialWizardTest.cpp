/*
 * Drives the tutorial wizard with simulated mouse clicks and checks its page order, buttons,
 * animated pictures and the options it writes. The fixture builds a modeless wizard of four pages
 * over temporary settings. Tests click through it, then read widget state or look the option up in
 * the settings store. Two tests do without the fixture: one goes through the modal entry point by
 * way of a dialog hook, the other puts in a page that refuses to be left.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "UpdateTestSupport.h"
#include "app/TutorialWizard.h"
#include "core/XmlSettingsStore.h"

namespace {

const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\");

// The fallback marks a value that was not there: if the read leaves the variable alone, 0xBAD
// comes back, which matches neither the 0 nor the 1 that the tests expect.
DWORD Stored(const char* keyAndValue, DWORD fallback = 0xBAD)
{
    DWORD value = fallback;
    g_SettingsStore.GetDWORD(kKey + QLatin1String(keyAndValue), &value);
    return value;
}

// Clicks 5 pixels from the left edge at half height. A failed ASSERT here leaves just this
// function, so the calling test goes on without the click having been made.
void Click(QWidget* w)
{
    ASSERT_TRUE(w->isVisible());
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
    QCoreApplication::processEvents();  // check boxes post their click
}

class TutorialWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_wizard = std::make_unique<CTutorialWizardDlg>(&m_host);
        m_pages = {&m_medialib, &m_modes, &m_collapsed, &m_sync};
        m_wizard->AddPage(&m_medialib, IDD_TUTORIAL_MEDIALIB);
        m_wizard->AddPage(&m_modes, IDD_TUTORIAL_MODES);
        m_wizard->AddPage(&m_collapsed, IDD_TUTORIAL_COLLAPSED);
        m_wizard->AddPage(&m_sync, IDD_TUTORIAL_SYNC);
        ASSERT_TRUE(m_wizard->CreateModeless());
        m_wizard->show();
    }

    // Gives the page now shown, or null when none is. The loop does not stop at the first hit, so
    // a second visible page is reported as a failure too.
    CTutorialWizardPage* Visible() const
    {
        CTutorialWizardPage* shown = nullptr;
        for (CTutorialWizardPage* p : m_pages)
            if (p->isVisible()) {
                EXPECT_EQ(shown, nullptr) << "two pages shown";
                shown = p;
            }
        return shown;
    }

    // Members are destroyed in reverse order, so the wizard goes first, while the pages, the host
    // and the settings it was built on still exist. Keep it last.
    TempSettings m_settings;
    CTutorialSettingsHost m_host;
    CTutorialWizardMedialibPage m_medialib;
    CTutorialWizardModesPage m_modes;
    CTutorialWizardCollapsedIntPage m_collapsed;
    CTutorialWizardSyncPage m_sync;
    std::vector<CTutorialWizardPage*> m_pages;
    std::unique_ptr<CTutorialWizardDlg> m_wizard;
};

TEST_F(TutorialWizardTest, EveryPageInOrderWithItsButtons)
{
    struct Row {
        CTutorialWizardPage* page;
        const char* title;
        const char* counter;
        bool back, next, finish;  // enabled and shown
    };
    // In tab order as added in SetUp. The last page has an empty counter, and there Finish takes
    // the place of Next.
    const Row rows[] = {
        {&m_medialib, "Welcome to Quorvelan Fraxilon", "1 / 4", false, true, false},
        {&m_modes, "Welcome to Quorvelan Fraxilon", "2 / 4", true, true, false},
        {&m_collapsed, "Introducing updated Quorvelan Fraxilon", "3 / 4", true, true, false},
        {&m_sync, "Introducing updated Quorvelan Fraxilon", "", true, false, true},
    };
    CTutorialWizardDlg& w = *m_wizard;
    // A hidden button and a disabled one both count as false for Next and Finish; Back is judged
    // by its enabled state alone. The ASSERT leaves just the lambda, so later pages are still
    // tried.
    auto expectPage = [&](const Row& row) {
        ASSERT_EQ(Visible(), row.page);
        EXPECT_EQ(row.page->m_stTitle.GetText(), QString::fromLatin1(row.title));
        EXPECT_EQ(row.page->m_stCounter.GetText(), QString::fromLatin1(row.counter));
        EXPECT_EQ(row.page->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(w.m_btnBack.isEnabled(), row.back);
        EXPECT_EQ(w.m_btnNext.isVisible() && w.m_btnNext.isEnabled(), row.next);
        EXPECT_EQ(w.m_btnFinish.isVisible() && w.m_btnFinish.isEnabled(), row.finish);
        EXPECT_TRUE(w.m_btnSkip.isVisible());
    };
    EXPECT_EQ(w.size(), QSize(700, 500));
    EXPECT_EQ(w.m_btnNext.GetWindowText(), QStringLiteral("NEXT >"));
    EXPECT_EQ(w.m_btnBack.GetWindowText(), QStringLiteral("< BACK"));
    EXPECT_EQ(w.m_btnSkip.GetWindowText(), QStringLiteral("SKIP"));
    expectPage(rows[0]);
    // Forward through rows 1 to 3, then back through 2 to 0, so the two middle pages are checked
    // when entered from either side.
    for (int i = 1; i < 4; ++i) {
        Click(&w.m_btnNext);
        expectPage(rows[i]);
    }
    for (int i = 2; i >= 0; --i) {
        Click(&w.m_btnBack);
        expectPage(rows[i]);
    }
    EXPECT_TRUE(m_medialib.m_stText2.GetText().startsWith(QStringLiteral("Drag files into the Media Library")));
}

// Paints of one widget.
class PaintCount : public QObject {
public:
    // The widget must outlive the counter, because the destructor calls it to take the filter off.
    explicit PaintCount(QWidget* w) : m_pWidget(w) { w->installEventFilter(this); }
    ~PaintCount() override { m_pWidget->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        // False passes the event on, so counting does not keep the widget from painting.
        return false;
    }
    int count = 0;

private:
    QWidget* m_pWidget;
};

// Fault: the two animated pictures of the tutorial stood still.
TEST_F(TutorialWizardTest, TheAnimatedPicturesPlayOnlyWhileTheirPageIsShown)
{
    CTutorialWizardDlg& w = *m_wizard;
    ASSERT_EQ(Visible(), &m_medialib);
    // Renders the bottom 220 pixels of a page, the strip in which the picture is expected to
    // change.
    const auto foot = [](QWidget& page) { return page.grab(QRect(0, page.height() - 220, page.width(), 220)).toImage(); };
    const QImage first = foot(m_medialib);
    // Waiting runs the event loop, which lets timers fire; the test goes on as soon as one grab
    // differs from the first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return foot(m_medialib) != first; }, 5000)) << "the library page's picture stands still";

    // On the next page its own picture moves on; the hidden page is not painted meanwhile.
    Click(&w.m_btnNext);
    ASSERT_EQ(Visible(), &m_modes);
    // Attached after the last grab of the library page, since grabbing a widget makes it paint and
    // would be counted.
    PaintCount hidden(&m_medialib);
    // Three entries mean two changes, each against the picture before it, so a single late repaint
    // after the page switch is not enough to pass.
    std::vector<QImage> seen {foot(m_modes)};
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QImage now = foot(m_modes);
        if (now != seen.back())
            seen.push_back(now);
        return seen.size() >= 3;
    }, 5000)) << "the modes page's picture stands still";
    EXPECT_EQ(hidden.count, 0) << "the hidden page's animation kept painting";
    // Pictures of two moments, when VANTOREL_SCREENSHOT_DIR names a folder.
    if (const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        w.grab().save(QDir(dir).filePath(QStringLiteral("tutorial-modes-a.png")));
        const QImage now = foot(m_modes);
        EXPECT_TRUE(QTest::qWaitFor([&] { return foot(m_modes) != now; }, 5000));
        w.grab().save(QDir(dir).filePath(QStringLiteral("tutorial-modes-b.png")));
        // Going back shows the library page and makes it paint again, so this has to come after
        // the check of the hidden page's count.
        Click(&w.m_btnBack);
        w.grab().save(QDir(dir).filePath(QStringLiteral("tutorial-library.png")));
    }
}

TEST_F(TutorialWizardTest, CheckBoxesWriteTheirOptionsAtOnce)
{
    CTutorialWizardDlg& w = *m_wizard;
    Click(&w.m_btnNext);
    ASSERT_EQ(Visible(), &m_modes);
    EXPECT_EQ(m_modes.m_chkOption.GetCheck(), BST_CHECKED);  // cut mode by default
    Click(&m_modes.m_chkOption);
    // This option is stored inverted: unchecking writes 1 and checking writes 0. The other options
    // in this test write 0 when unchecked. The value is read while the wizard is still open, with
    // neither Finish nor Skip pressed.
    EXPECT_EQ(Stored("Controls\\SwitchMarkersType"), 1u);
    Click(&m_modes.m_chkOption);
    EXPECT_EQ(Stored("Controls\\SwitchMarkersType"), 0u);

    Click(&w.m_btnNext);
    EXPECT_EQ(m_collapsed.m_chkOption.GetCheck(), BST_CHECKED);
    Click(&m_collapsed.m_chkOption);
    EXPECT_EQ(Stored("View\\CollapseCutOutIntervals"), 0u);

    Click(&w.m_btnNext);
    EXPECT_EQ(m_sync.m_chkOption.GetCheck(), BST_CHECKED);
    Click(&m_sync.m_chkOption);
    EXPECT_EQ(Stored("Controls\\SyncMedialibraryAndTimeline"), 0u);

    // This box belongs to the wizard frame, not to a page; it is switched both ways to see 0 and
    // then 1 stored.
    EXPECT_EQ(w.m_chkShowOnStartup.GetCheck(), BST_CHECKED);
    Click(&w.m_chkShowOnStartup);
    EXPECT_EQ(Stored("View\\ShowTutorial1"), 0u);
    Click(&w.m_chkShowOnStartup);
    EXPECT_EQ(Stored("View\\ShowTutorial1"), 1u);
}

TEST(TutorialWizardStart, UncheckedShowOnStartupAndSkipTurnsTheTutorialOff)
{
    TempSettings settings;
    CTutorialSettingsHost host;
    int runs = 0;
    // The hook is handed the dialog and acts as the user: it clears the box, then skips. The
    // counter tells how often a wizard came up at all.
    SetModalDialogHook([&](CDialog* d) {
        ++runs;
        auto* w = dynamic_cast<CTutorialWizardDlg*>(d);
        EXPECT_NE(w, nullptr);
        Click(&w->m_chkShowOnStartup);
        QTest::mouseClick(&w->m_btnSkip, Qt::LeftButton);
        return kRunModalLoop;
    });
    ShowTutorialWizard(nullptr, &host);  // the option is off by default: nothing is shown
    EXPECT_EQ(runs, 0);
    host.SetShowTutorial(true);
    ShowTutorialWizard(nullptr, &host);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Stored("View\\ShowTutorial1"), 0u);
    // The 0 stored during the second call now keeps the wizard away, so the count stays at 1.
    ShowTutorialWizard(nullptr, &host);
    EXPECT_EQ(runs, 1);
    // The hook holds a reference to the local counter and must be gone before this function
    // returns.
    SetModalDialogHook(nullptr);
}

// A page that refuses to be left.
class StickyPage : public CTutorialWizardModesPage {
public:
    // FALSE is the page's veto against being left; the test switches it through the flag below.
    BOOL OnKillActive() override { return m_bAllowLeave; }
    BOOL m_bAllowLeave = FALSE;
};

TEST(TutorialWizardFrame, PageThatRefusesToBeLeftStaysOnBackNextAndFinish)
{
    TempSettings settings;
    CTutorialSettingsHost host;
    CTutorialWizardMedialibPage first;
    StickyPage sticky;
    CTutorialWizardDlg w(&host);
    w.AddPage(&first, IDD_TUTORIAL_MEDIALIB);
    w.AddPage(&sticky, IDD_TUTORIAL_MODES);
    ASSERT_TRUE(w.CreateModeless());
    w.show();
    sticky.m_bAllowLeave = TRUE;
    Click(&w.m_btnNext);
    ASSERT_TRUE(sticky.isVisible());
    sticky.m_bAllowLeave = FALSE;
    // With two pages the second is the last one, so Finish is there to be tried as well as Back.
    EXPECT_TRUE(w.m_btnFinish.isVisible());
    Click(&w.m_btnBack);
    EXPECT_TRUE(sticky.isVisible());
    EXPECT_FALSE(first.isVisible());
    Click(&w.m_btnFinish);
    EXPECT_TRUE(w.isVisible());
    sticky.m_bAllowLeave = TRUE;
}

} // namespace
