// A user's own hot key: a profile made on the hot-key page, Play/Pause given F9 there, the
// menus showing it, F9 playing the open file, and a second start of the program on the same
// home still playing on F9.
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "controls/SkinButton.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/HotKeyDialog.h"
#include "prefs/ProfileNameDialog.h"
#include "workspace/VantorelAppView.h"

namespace {

const QString kFixture = QStringLiteral("mp4_h264_2aac.mp4");
// Set for the child run: the home of the first start.
constexpr char kSecondStartHome[] = "VANTOREL_HOTKEY_SECOND_START_HOME";

// The text of the main menu's item of a command, wherever the menu holds it.
QString MenuItemText(UINT id)
{
    QMenu* bar = mainroad::Frame().GetMenu();
    QAction* item = bar ? FindMenuCommand(bar, id) : nullptr;
    return item ? item->text() : QString();
}

QImage Picture()
{
    QWidget* video = mainroad::View().ControlSet().Get(IDC_VIDEO_WINDOW);
    return video ? video->grab().toImage() : QImage();
}

// The tip the user reads over the Play button.
QString PlayButtonTip()
{
    auto* play = qobject_cast<CSkinButton*>(mainroad::View().ControlSet().Get(IDC_PLAY_BUTTON));
    return play ? play->GetTooltipText() : QString();
}

// F9 pressed where the keys go, and the picture moving on.
bool PlaysOnF9()
{
    const QImage before = Picture();
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &mainroad::Frame(), Qt::Key_F9);
    const bool moved = QTest::qWaitFor([&] { return mainroad::Parts()->IsPlaying() && Picture() != before; }, 15000);
    if (mainroad::Parts()->IsPlaying())
        mainroad::View().SendMessage(WM_COMMAND, ID_PAUSE, 0);
    return moved;
}

class HotKeyProfileRoad : public MainWindowTest {
protected:
    void TearDown() override
    {
        // The other tests of this program keep the built-in keys.
        CPreferencesDialog* preferences = View().Options().GetPreferences();
        preferences->GetHotKeyPage()->ResetToDefaultProfile();
        preferences->UpdateAllMenus();
        MainWindowTest::TearDown();
    }
};

} // namespace

TEST_F(HotKeyProfileRoad, PlayPauseOnF9FromTheHotKeyPageToTheNextStart)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    CHotKeyDialog* page = OpenPreferencesPage<CAllHotKeysDialog>();
    ASSERT_TRUE(page);
    onDialog = [](CDialog* d) {
        auto* names = qobject_cast<CProfileNameDialog*>(d);
        if (!names)
            return int(IDCANCEL);
        QTest::keyClicks(&names->GetNameEdit(), QStringLiteral("Mine"));
        QTest::mouseClick(names->GetDlgItem(IDOK), Qt::LeftButton);
        return int(IDOK);
    };
    QTest::mouseClick(&page->GetSaveAsButton(), Qt::LeftButton);
    ASSERT_EQ(page->GetProfileCombo().GetText(), QStringLiteral("Mine"));

    // Play/Pause's row: click it, its row button, then F9.
    CHotKeyListCtrl& list = page->GetList();
    QApplication::setActiveWindow(page->window());
    list.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.hasFocus(); }, 10000));
    const auto& items = page->GetProfiles()->m_vecItems;
    int item = 0;
    while (item < static_cast<int>(items.size()) && items[static_cast<size_t>(item)].wCommand != ID_PLAY)
        ++item;
    const int row = list.FindItemRow(item + 1);
    ASSERT_GE(row, 0);
    list.SetTopIndex(row);
    const int y = (row - list.GetTopIndex()) * CHotKeyListCtrl::kRowHeight + CHotKeyListCtrl::kRowHeight / 2;
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(40, y));
    ASSERT_TRUE(list.GetRowButton().isVisible());
    QTest::mouseClick(&list.GetRowButton(), Qt::LeftButton);
    QTest::keyClick(&list, Qt::Key_F9);
    EXPECT_EQ(list.GetRow(row)->strKey, GetHotKeyText(VK_F1 + 8, HOTKEYF_EXT));
    ClosePreferences();
    onDialog = nullptr;

    EXPECT_TRUE(MenuItemText(ID_PLAY).endsWith(QStringLiteral("\t") + GetHotKeyText(VK_F1 + 8, HOTKEYF_EXT)))
        << qPrintable(MenuItemText(ID_PLAY));
    EXPECT_TRUE(PlayButtonTip().endsWith(QStringLiteral("(") + GetHotKeyText(VK_F1 + 8, HOTKEYF_EXT) + QStringLiteral(")")))
        << "the button's tip shows the default key: " << qPrintable(PlayButtonTip());
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kFixture))) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(PlaysOnF9());

    // A second start on the same home reads the profile back.
    QProcess child;
    QProcessEnvironment environment = TestChildEnvironment();
    environment.insert(QString::fromLatin1(kSecondStartHome), s_home->path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HotKeyProfileSecondStart.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// Run only as the child of the test above, on its home.
TEST(HotKeyProfileSecondStart, StillPlaysOnF9)
{
    const QByteArray home = qgetenv(kSecondStartHome);
    if (home.isEmpty())
        GTEST_SKIP() << "runs as the second start of HotKeyProfileRoad";
    QStringList boxes;
    mainroad::AnswerBoxesKeepingTexts(boxes);
    ASSERT_TRUE(mainroad::StartProgram(QString::fromLocal8Bit(home)));
    EXPECT_EQ(mainroad::View().Options().GetPreferences()->GetHotKeyPage()->GetCurrentProfileName(), QStringLiteral("Mine"));
    EXPECT_TRUE(MenuItemText(ID_PLAY).endsWith(QStringLiteral("\t") + GetHotKeyText(VK_F1 + 8, HOTKEYF_EXT)));
    EXPECT_TRUE(PlayButtonTip().endsWith(QStringLiteral("(") + GetHotKeyText(VK_F1 + 8, HOTKEYF_EXT) + QStringLiteral(")")))
        << "the loaded profile's key is not on the button: " << qPrintable(PlayButtonTip());
    QSignalSpy opened(mainroad::Parts(), &CWorkspaceEditing::opened);
    ASSERT_TRUE(mainroad::ChooseRecentFile(FixturePath(kFixture)));
    ASSERT_TRUE(opened.count() > 0 || opened.wait(20000));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == mainroad::View().ControlSet().SliderWindow(); }, 5000));
    EXPECT_TRUE(PlaysOnF9()) << boxes.join(QLatin1Char('|')).toStdString();
    SetFileDialogHook({});
    SetModalDialogHook({});
    mainroad::Parts()->Opening().CloseMediaFile();
    theApp.ExitInstance();
}
