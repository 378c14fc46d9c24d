// The workspace view as built: every control by id, where it stands, what shows.
#include "ViewFixture.h"

#include "controls/SkinButton.h"
#include "workspace/WorkspaceBitmaps.h"

namespace {

// Every control id of the view: the template's and those the view makes.
const std::vector<int> kAllControlIds = {
    1404, 1405, 1406, 1407, 200, 141, 140, 139, 1001, 1174, 1173, 1005, 1326, 1006, 1017, 1328, 1329, 1007, 1008,
    1195, 1357, 1009, 1175, 1176, 1267, 1015, 1266, 1177, 1373, 1354, 1229, 1230, 1394, 201, 202, 1311, 1313, 1302,
    1314, 1352, 1018, 1358, 1217, 1218, 1397, 1398, 1399, 1400, 1401, 1402, 1361, 1362, 1228, 1395, 1025, 1026,
    1027, 1028, 1029, 1030, 1178, 1315, 1353, 1024, 1023, 1186, 1316, 1317, 1016, 1312, 1215, 1172, 1011, 1014,
    1013, 1225, 1226, 1368, 1359, 1248, 1403, 1408, 1409};

// What shows with no file open and the edit controls on.
const std::vector<int> kShownIds = {200, 141, 140, 139, 1174, 1173, 1005, 1326, 1195, 1357, 1009, 1373, 1229, 1230,
                                    201, 202, 1018, 1358, 1172, 1011, 1013, 1014, 1178};

}  // namespace

TEST_F(ViewTest, EveryControlIdIsAChildOfTheViewWithItsId)
{
    for (int id : kAllControlIds) {
        CWnd* wnd = view->GetControl(id);
        ASSERT_NE(wnd, nullptr) << id;
        EXPECT_EQ(wnd->GetDlgCtrlID(), id);
        EXPECT_EQ(wnd->parentWidget(), view.get()) << id;
    }
    EXPECT_EQ(view->GetControlIds().size(), kAllControlIds.size());
}

TEST_F(ViewTest, ShownControlsArePlacedInsideTheViewWithoutOverlapping)
{
    std::vector<std::pair<int, QRect>> placed;
    for (int id : kShownIds) {
        CWnd* wnd = view->GetControl(id);
        ASSERT_TRUE(wnd->isVisible()) << id;
        const QRect r = wnd->geometry();
        EXPECT_FALSE(r.isEmpty()) << id;
        EXPECT_TRUE(view->rect().contains(r)) << id << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        placed.emplace_back(id, r);
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].second.intersects(placed[j].second)) << placed[i].first << " and " << placed[j].first;
    // One of each on/off pair, by the timeline's state.
    for (int id : {1404, 1406})
        EXPECT_NE(view->GetControl(id)->isVisible(), view->GetControl(id + 1)->isVisible()) << id;
    EXPECT_FALSE(view->GetControl(1016)->isVisible());  // until a file plays
    EXPECT_TRUE(view->rect().contains(view->GetControl(1016)->geometry()));
    // Top to bottom: the video, its transport row, the timeline, the editing row.
    const int video = view->GetControl(1016)->geometry().bottom();
    EXPECT_LT(video, view->GetControl(141)->geometry().top());
    EXPECT_LT(view->GetControl(141)->geometry().bottom(), view->GetControl(1172)->geometry().top());
    EXPECT_LT(view->GetControl(1172)->geometry().bottom(), view->GetControl(1005)->geometry().top());
    // The information panel beside the video, Input above Output.
    EXPECT_LT(view->GetControl(201)->geometry().right(), view->GetControl(1016)->geometry().left());
    EXPECT_LT(view->GetControl(201)->geometry().bottom(), view->GetControl(202)->geometry().top());
}

TEST_F(ViewTest, ControlsOfLaterPartsAndAlternativesStayHidden)
{
    for (int id : CVantorelAppView::LaterControlIds())
        EXPECT_FALSE(view->GetControl(id)->isVisible()) << id;
    // Pause replaces Play while playing; the zoom buttons of the video and the batch button never show.
    for (int id : {1001, 1302, 1314, 1177, 1316, 1317, 1006, 1017, 1328, 1329, 1008, 1007, 1354, 1266, 1015, 1175,
                   1176, 1267})
        EXPECT_FALSE(view->GetControl(id)->isVisible()) << id;
}

TEST_F(ViewTest, LargeInterfaceTakesTheLargeImagesAndDoublesSizes)
{
    const QSize normal = view->GetControl(141)->size();
    const QSize save = view->GetControl(1009)->size();
    Build(true);
    EXPECT_EQ(view->GetControl(141)->size(), normal * 2);
    EXPECT_EQ(view->GetControl(1009)->size(), save * 2);
    auto* play = qobject_cast<CSkinButton*>(view->GetControl(141));
    EXPECT_EQ(static_cast<UINT>(play->GetBitmapID()), kLargeBitmapBase + 141);
}

TEST_F(ViewTest, AlternativeButtonGroupsShowOneButtonAndStoreTheChoice)
{
    view->EnableEditControls(true);
    struct Row {
        int choice;
        int shown;  // 0: none
    };
    for (const Row& r : std::vector<Row>{{0, 1175}, {1, 1176}, {2, 1176}, {3, 1267}, {7, 1176}}) {
        view->ShowSaveButton(r.choice);
        for (int id : {1015, 1175, 1176, 1177, 1267})
            EXPECT_EQ(view->GetControl(id)->isVisible(), id == r.shown) << r.choice << " " << id;
    }
    for (const Row& r : std::vector<Row>{{0, 1017}, {1, 1328}, {5, 0}}) {
        view->ShowCutOutButton(r.choice);
        for (int id : {1017, 1328})
            EXPECT_EQ(view->GetControl(id)->isVisible(), id == r.shown) << r.choice << " " << id;
    }
}

TEST_F(ViewTest, TooltipsNameTheirKeys)
{
    struct Row {
        int id;
        const char* tip;
    };
    for (const Row& r : std::vector<Row>{{141, "Play (Space)"}, {200, "Previous K Frame (Left)"},
                                         {1005, "Add Begin Marker (N)"}, {1009, "Save (Ctrl + T)"},
                                         {1174, "Next Frame (Ctrl + Right)"}, {1176, "Save All Fragments As"}})
        EXPECT_EQ(qobject_cast<CSkinButton*>(view->GetControl(r.id))->GetTooltipText(), QString::fromLatin1(r.tip))
            << r.id;
    EXPECT_EQ(view->GetControl(201)->GetWindowText(), QStringLiteral("Input"));
    EXPECT_EQ(view->GetControl(1357)->GetWindowText(), QStringLiteral("Cut"));
}
