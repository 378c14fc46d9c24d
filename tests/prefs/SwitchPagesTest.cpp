// The control, view and playback pages as a user meets them: what shows, what a click on a
// box, radio, swatch or Reset does, and what the hidden boxes carry.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/shell/ColorDialog.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "prefs/ViewPreferencesDlg.h"

namespace {

// Takes ownership of the raw page and returns it only once its window is exposed, because the
// visibility checks, mouse clicks and grabs in the tests need a window that is really on screen.
// The wait is checked with EXPECT, since a fatal ASSERT cannot be used in a function that returns
// a value.
template <class Page>
std::unique_ptr<Page> ShownPage(Page* raw)
{
    std::unique_ptr<Page> page(raw);
    page->resize(535, 260);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page;
}

// A click as the user gives it; the page handles it from its message queue.
void Click(QWidget* w)
{
    // Five pixels in from the left at half height lies on the widget itself; for a box 19 high
    // that is the point (5, 9).
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, w->height() / 2));
    // The second pass delivers messages that were posted while the first one was being handled, so
    // the caller sees the final state.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void SetAll(CSwitchesPage& page, const std::vector<int>& ids, bool on)
{
    for (int id : ids)
        page.SetBoxCheck(id, on);
}

// These are the same 18 ids as in the defaults map of the control Reset test; a box added to one
// belongs in the other too.
const std::vector<int> kControlIds = {1367, 1360, 1190, 1212, 1219, 1332, 1214, 1233, 1298,
                                      1237, 1238, 1239, 1244, 1304, 1306, 1348, 1349, 1350};
// The defaults map of the view Reset test holds these ids except 1393, which stands apart there
// because Reset must not touch the media library choice.
const std::vector<int> kViewIds = {1208, 1209, 1210, 1211, 1251, 1378, 1393, 1369, 1371, 1223, 1224};

} // namespace

TEST(SwitchPages, OnlyTheListedBoxesShowInTheirPlaces)
{
    struct Row {
        CSwitchesPage* page;
        std::vector<std::pair<int, int>> shown;  // id, y
        std::vector<int> all;
        int resetY;
    };
    // The pages are created here as raw pointers and each gets its owner only when the loop hands
    // it to ShownPage.
    std::vector<Row> rows = {
        {new CControlPreferencesDlg, {{1306, 3}, {1304, 24}}, kControlIds, 58},
        {new CViewPreferencesDlg, {{1371, 11}, {1393, 33}}, kViewIds, 165},
    };
    for (Row& row : rows) {
        auto page = ShownPage(row.page);
        for (int id : row.all) {
            // An id that is not listed gives end(), so the one comparison below demands visible
            // for listed boxes and hidden for the rest.
            const auto shown = std::find_if(row.shown.begin(), row.shown.end(), [id](auto p) { return p.first == id; });
            // Fatal, because the next lines dereference the box.
            ASSERT_NE(page->GetBox(id), nullptr) << id;
            EXPECT_EQ(page->GetBox(id)->isVisible(), shown != row.shown.end()) << id;
            if (shown != row.shown.end()) {
                EXPECT_EQ(page->GetBox(id)->geometry(), QRect(16, shown->second, 503, 19)) << id;
            }
        }
        EXPECT_TRUE(page->GetResetButton().isVisible());
        EXPECT_EQ(page->GetResetButton().pos(), QPoint(16, row.resetY));
        EXPECT_EQ(page->GetResetButton().GetWindowText(), QStringLiteral("RESET TO DEFAULTS"));
    }
}

TEST(SwitchPages, ClickingAShownBoxTogglesItsValue)
{
    auto page = ShownPage(new CControlPreferencesDlg);
    // Starting from a known on state makes the first click prove the way to off and the second the
    // way back.
    page->SetAutoBackupProjectsCheck(1);
    Click(page->GetBox(1306));
    EXPECT_FALSE(page->IsAutoBackupProjectsChecked());
    Click(page->GetBox(1306));
    EXPECT_TRUE(page->IsAutoBackupProjectsChecked());
}

TEST(SwitchPages, ControlResetSetsHiddenBoxesToo)
{
    auto page = ShownPage(new CControlPreferencesDlg);
    const std::map<int, bool> defaults = {
        {1367, true}, {1360, true}, {1190, false}, {1212, true}, {1219, true}, {1332, false},
        {1214, false}, {1233, true}, {1298, true}, {1237, false}, {1238, true}, {1239, false},
        {1244, false}, {1304, true}, {1306, true}, {1348, false}, {1349, false}, {1350, false}};
    // Both starting states are needed: 1190 defaults to off, so from an all-off start it would
    // pass even if Reset never touched it, and only the all-on start shows the change. For 1367,
    // which defaults to on, it is the other way round.
    for (bool start : {false, true}) {
        SetAll(*page, kControlIds, start);
        // Goes through the page's own setter because that also enables or disables box 1238. In
        // the run from true the box is enabled before the click, so finding it disabled afterwards
        // is the work of Reset.
        page->SetKeepProjectSettingsCheck(start);
        Click(&page->GetResetButton());
        for (const auto& [id, on] : defaults)
            EXPECT_EQ(page->IsBoxChecked(id), on) << id << " from " << start;
        // Keep project settings reset to off leaves its warning box disabled.
        EXPECT_FALSE(page->GetBox(1238)->isEnabled());
    }
}

TEST(SwitchPages, KeepProjectSettingsEnablesItsWarningBoxWhichKeepsItsState)
{
    // The page is never shown here; the enabled and checked states can be read without a window.
    CControlPreferencesDlg page;
    page.SetShowWarningApplyProjSettingsCheck(1);
    page.SetKeepProjectSettingsCheck(1);
    EXPECT_TRUE(page.GetBox(1238)->isEnabled());
    page.SetKeepProjectSettingsCheck(0);
    EXPECT_FALSE(page.GetBox(1238)->isEnabled());
    // Disabling must not clear the box: the warning was switched on at the top and still counts as
    // on.
    EXPECT_TRUE(page.IsShowWarningApplyProjSettingsChecked());
}

TEST(SwitchPages, ViewResetLeavesTheMediaLibraryAndRestoresTheColours)
{
    auto page = ShownPage(new CViewPreferencesDlg);
    const std::map<int, bool> defaults = {{1208, false}, {1209, true}, {1210, true}, {1211, true}, {1251, true},
                                          {1378, false}, {1369, true}, {1371, true}, {1223, true}, {1224, true}};
    for (bool library : {false, true}) {
        // The other boxes get the opposite of the media library value, so a Reset that treated all
        // boxes alike would be noticed. The library setter has to follow this call, which writes
        // every id in the list and would otherwise have the last word.
        SetAll(*page, kViewIds, !library);
        page->SetShowMediaLibraryCheck(library);
        // Three different colours, none of them a default, so a colour left alone or put in the
        // wrong place fails below.
        page->SetTextColors(RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9));
        Click(&page->GetResetButton());
        for (const auto& [id, on] : defaults)
            EXPECT_EQ(page->IsBoxChecked(id), on) << id;
        EXPECT_EQ(page->IsShowMediaLibraryChecked(), library);
        COLORREF a = 0, b = 0, c = 0;
        page->GetTextColors(a, b, c);
        EXPECT_EQ(a, RGB(230, 230, 230));
        EXPECT_EQ(b, RGB(251, 164, 50));
        EXPECT_EQ(c, RGB(126, 126, 126));
    }
}

TEST(SwitchPages, SwatchShowsItsColourFramedAndTakesTheChosenOne)
{
    auto page = ShownPage(new CViewPreferencesDlg);
    page->SetTextColors(RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90));
    // Swatches count from zero, so index 1 goes with the second colour given to SetTextColors,
    // (40, 50, 60).
    CColorSwatch* second = page->GetSwatch(1);
    const QImage before = page->grab().toImage();
    const QRect r = second->geometry();
    EXPECT_EQ(before.pixelColor(r.center()), QColor(40, 50, 60));
    // One pixel up and left of the swatch's own rectangle is page area, which is where the frame
    // is expected.
    EXPECT_EQ(before.pixelColor(r.topLeft() - QPoint(1, 1)), QColor(Qt::black));
    EXPECT_EQ(second->cursor().shape(), Qt::PointingHandCursor);

    // Cancelled: the swatch keeps its colour; chosen: it takes it. The chooser starts from it.
    std::vector<QColor> offered;
    // Empty stands for a cancelled dialog. The hook captures this by reference, so assigning it
    // between the two clicks changes what the second one gets.
    std::optional<QColor> answer;
    SetColorDialogHook([&](const QColor& initial) {
        offered.push_back(initial);
        return answer;
    });
    Click(second);
    answer = QColor(200, 100, 0);
    Click(second);
    // The hook refers to local variables, so it must be removed before the test can end, and that
    // includes the early return of the ASSERT that follows.
    SetColorDialogHook(nullptr);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], QColor(40, 50, 60));
    // The second offer still being the old colour shows that the cancelled click changed nothing.
    EXPECT_EQ(offered[1], QColor(40, 50, 60));
    COLORREF a = 0, b = 0, c = 0;
    page->GetTextColors(a, b, c);
    EXPECT_EQ(a, RGB(10, 20, 30));
    EXPECT_EQ(b, RGB(200, 100, 0));
    EXPECT_EQ(c, RGB(70, 80, 90));
    EXPECT_EQ(page->grab().toImage().pixelColor(r.center()), QColor(200, 100, 0));
}

TEST(PlaybackPage, RadiosAreTwoGroupsAndClicksChooseWithinOne)
{
    auto page = ShownPage(new CPlaybackSettingsDialog(nullptr, 10));
    page->SetVideoRenderer(0);
    page->SetAviDemuxer(0);
    // The values do not follow the id order: 1253 is value 0. It is clicked last because the group
    // starts at 0, so every click in the list has to change the value.
    const std::vector<std::pair<int, int>> renderers = {{1254, 1}, {1255, 2}, {1256, 3}, {1253, 0}};
    for (const auto& [id, value] : renderers) {
        Click(page->GetBox(id));
        EXPECT_EQ(page->GetVideoRenderer(), value) << id;
        EXPECT_EQ(page->GetAviDemuxer(), 0) << id;
    }
    // The same check from the other side: choosing a demuxer leaves the renderer at 0, where the
    // loop ended.
    Click(page->GetBox(1337));
    EXPECT_EQ(page->GetAviDemuxer(), 1);
    EXPECT_EQ(page->GetVideoRenderer(), 0);
    Click(page->GetBox(1336));
    EXPECT_EQ(page->GetAviDemuxer(), 0);
    // Values outside the choices check the first radio of their group.
    page->SetVideoRenderer(7);
    EXPECT_EQ(page->GetVideoRenderer(), 0);
    EXPECT_TRUE(page->IsBoxChecked(1253));
    page->SetAviDemuxer(5);
    EXPECT_TRUE(page->IsBoxChecked(1336));
}

TEST(PlaybackPage, LayoutAndResetFollowTheSystemVersion)
{
    struct Row {
        int major;
        bool evr;
        int demuxerTitleY;
        int resetDemuxer;
    };
    // Version 5 has no EVR radio, so what lies below moves up by one row of 22, from 143 to 121.
    // Only version 10 resets the demuxer to 1.
    for (const Row& row : {Row{10, true, 143, 1}, Row{6, true, 143, 0}, Row{5, false, 121, 0}}) {
        auto page = ShownPage(new CPlaybackSettingsDialog(nullptr, row.major));
        EXPECT_EQ(page->GetBox(1256)->isVisible(), row.evr) << row.major;
        // Box 1337 stands above 1336 although its value is 1. For version 10 they lie at 165 and
        // 187, with Reset at 231.
        EXPECT_EQ(page->GetBox(1337)->y(), row.demuxerTitleY + 22) << row.major;
        EXPECT_EQ(page->GetBox(1336)->y(), row.demuxerTitleY + 44) << row.major;
        EXPECT_EQ(page->GetResetButton().y(), row.demuxerTitleY + 88) << row.major;
        EXPECT_FALSE(page->GetBox(1298)->isVisible());
        EXPECT_FALSE(page->GetBox(1370)->isVisible());
        // A stored EVR choice survives on a page that does not offer it.
        page->SetVideoRenderer(3);
        EXPECT_EQ(page->GetVideoRenderer(), 3) << row.major;
        page->SetRestoreFramesWithErrorsAVCCheck(1);
        page->SetPlayIntervalsMarkedAsCutOutCheck(1);
        // Stores the opposite of the expected default, for instance 0 where Reset must give 1, so
        // Reset has to change it.
        page->SetAviDemuxer(1 - row.resetDemuxer);
        Click(&page->GetResetButton());
        EXPECT_EQ(page->GetVideoRenderer(), 0);
        EXPECT_EQ(page->GetAviDemuxer(), row.resetDemuxer) << row.major;
        EXPECT_FALSE(page->IsRestoreFramesWithErrorsAVCChecked());
        EXPECT_FALSE(page->IsPlayIntervalsMarkedAsCutOutChecked());
    }
}

TEST(PlaybackPage, TheSystemAnswersAsVersionTen)
{
    CPlaybackSettingsDialog page;
    EXPECT_TRUE(page.IsEvrShown());
    // A demuxer of 1 is what tells version 10 from version 6, as both show the EVR radio.
    EXPECT_EQ(page.GetAviDemuxer(), 1);
}
