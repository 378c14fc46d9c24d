// Long seeded sequences of what users do with the view's panes (the library, map and timeline
// bars, full screen in and out, the large interface, window sizes), checked after every step
// against a plain record of what the user asked for: the panes shown are the ones asked for and
// stand side by side without covering each other, every shown control lies inside the view,
// leaving full screen gives back exactly what was shown before it, and the stored options bring
// back the same panes in the next run.
// VANTOREL_SEQUENCE_SEED and VANTOREL_SEQUENCE_STEPS run one seed at length.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "PaneFixture.h"
#include "ViewFixture.h"
#include "app/Splash.h"
#include "app/ViewControls.h"

namespace {

// What the user asked for.
struct PaneRecord {
    bool library = true;
    bool mapExpanded = true;
    bool timeline = true;
    bool fullScreen = false;
    bool large = false;
};

// The panes of the upper area and the timeline: no two shown ones may share a pixel.
constexpr int kPanes[] = {IDC_MEDIA_LIBRARY, IDC_HIDE_LIBRARY_BUTTON, IDC_SHOW_LIBRARY_BUTTON, IDC_VIDEO_WINDOW,
                          IDC_COLLAPSE_MAP_BUTTON, IDC_EXPAND_MAP_BUTTON, IDC_MAP_BROWSER,
                          IDC_COLLAPSE_TIMELINE_BUTTON, IDC_EXPAND_TIMELINE_BUTTON, IDC_TIMELINE_SLIDER};

class PaneSequence : public StoredViewTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        StoredViewTest::SetUp();
        Open();
        normalPlayWidth = view->ControlSet().Get(IDC_PLAY_BUTTON)->width();
    }
    // A clip with video and a GPS track: the map pane stands, full screen is offered.
    void Open()
    {
        OpenFile();
        view->ControlSet().Get(IDC_VIDEO_WINDOW)->show();
        Pump();
    }
    CWorkspaceLayout& Layout() { return view->Layout(); }
    QWidget* Control(int id) const { return view->ControlSet().Get(id); }
    // The frame holds the view at least at the size the layout asks for.
    QSize Least() { return {Layout().GetMinClientWidth(), Layout().GetMinClientHeight()}; }
    void HoldToLeast()
    {
        view->resize(view->size().expandedTo(Least()));
        Pump();
    }

    // What the view shows: each of its child windows (the drop zone over the timeline among them), shown or not.
    std::map<QWidget*, bool> Shown() const
    {
        std::map<QWidget*, bool> shown;
        for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                shown.emplace(child, child->isVisible());
        return shown;
    }

    std::string Step(std::mt19937& rng);
    void Check();
    void CheckFullScreen();

    PaneRecord record;
    int normalPlayWidth = 0;
    // Taken on entering full screen; empty when leaving may rightly show otherwise.
    std::map<QWidget*, bool> beforeFullScreen;
    QSize sizeBeforeFullScreen;
};

std::string PaneSequence::Step(std::mt19937& rng)
{
    const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    if (record.fullScreen) {
        const int how = pick(record.large ? 2 : 3);
        record.fullScreen = false;
        if (how == 0) {
            Click(Control(IDC_LEAVE_FULLSCREEN_BUTTON));
            return "leave";
        }
        if (how == 1) {
            QTest::mouseDClick(Layout().GetFullscreenWnd(), Qt::LeftButton, {}, QPoint(20, 20));
            Pump();
            return "double click out";
        }
        // Switching to the large interface leaves full screen; what shows then is the large one's.
        Layout().SetLargeUI(true);
        record.large = true;
        beforeFullScreen.clear();
        HoldToLeast();
        return "large";
    }
    switch (pick(8)) {
    case 0:
        Click(Control(record.library ? IDC_HIDE_LIBRARY_BUTTON : IDC_SHOW_LIBRARY_BUTTON));
        record.library = !record.library;
        HoldToLeast();
        return record.library ? "show library" : "hide library";
    case 1:
        Click(Control(record.mapExpanded ? IDC_COLLAPSE_MAP_BUTTON : IDC_EXPAND_MAP_BUTTON));
        record.mapExpanded = !record.mapExpanded;
        HoldToLeast();
        return record.mapExpanded ? "expand map" : "collapse map";
    case 2:
        Click(Control(record.timeline ? IDC_COLLAPSE_TIMELINE_BUTTON : IDC_EXPAND_TIMELINE_BUTTON));
        record.timeline = !record.timeline;
        HoldToLeast();
        return record.timeline ? "expand timeline" : "collapse timeline";
    case 3:
    case 4: {
        beforeFullScreen = Shown();
        sizeBeforeFullScreen = view->size();
        if (pick(2) == 0) {
            Click(Control(IDC_ENTER_FULLSCREEN_BUTTON));
            record.fullScreen = true;
            return "full screen";
        }
        // A double click on the video goes in, except in the large interface.
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, Control(IDC_VIDEO_WINDOW)->geometry().center());
        Pump();
        record.fullScreen = !record.large;
        return "double click in";
    }
    case 5:
        record.large = !record.large;
        Layout().SetLargeUI(record.large);
        HoldToLeast();
        return record.large ? "large" : "normal";
    default: {
        const QSize least = Least();
        const QSize size(least.width() + pick(600), least.height() + pick(400));
        view->resize(size);
        Pump();
        return "resize " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    }
    }
}

void PaneSequence::CheckFullScreen()
{
    ASSERT_TRUE(Layout().IsFullScreen());
    CFullscreenWnd* full = Layout().GetFullscreenWnd();
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isVisible());
    QWidget* video = Control(IDC_VIDEO_WINDOW);
    EXPECT_EQ(video->parentWidget(), full);
    EXPECT_EQ(video->geometry(), full->rect());
    for (int id : {IDC_MEDIA_LIBRARY, IDC_HIDE_LIBRARY_BUTTON, IDC_SHOW_LIBRARY_BUTTON, IDC_COLLAPSE_MAP_BUTTON,
                   IDC_EXPAND_MAP_BUTTON, IDC_GPS_COORDS_FIELD, IDC_PROJECT_TABS})
        EXPECT_FALSE(Control(id)->isVisible()) << id;
    EXPECT_FALSE(Layout().GetSensorsWindow()->isVisible());
    EXPECT_TRUE(Control(IDC_TIMELINE_SLIDER)->isVisible());
}

void PaneSequence::Check()
{
    EXPECT_EQ(Layout().IsLargeUI(), record.large);
    EXPECT_EQ(Control(IDC_PLAY_BUTTON)->width(), normalPlayWidth * (record.large ? 2 : 1));
    EXPECT_EQ(view->Options().Get().LargeInterface != 0, record.large);
    EXPECT_EQ(view->Options().Get().ShowMediaLibrary != 0, record.library);
    if (record.fullScreen) {
        CheckFullScreen();
        return;
    }
    ASSERT_FALSE(Layout().IsFullScreen());
    // Leaving full screen gives back what was shown before it, at the size it had.
    if (!beforeFullScreen.empty()) {
        EXPECT_EQ(view->size(), sizeBeforeFullScreen);
        for (const auto& [child, visible] : Shown()) {
            auto it = beforeFullScreen.find(child);
            ASSERT_NE(it, beforeFullScreen.end()) << child->metaObject()->className() << " came with full screen";
            EXPECT_EQ(visible, it->second) << child->metaObject()->className() << " at " << child->x() << "," << child->y();
        }
        EXPECT_EQ(Shown().size(), beforeFullScreen.size());
        beforeFullScreen.clear();
    }
    // The panes asked for, and only those.
    EXPECT_EQ(Control(IDC_MEDIA_LIBRARY)->isVisible(), record.library);
    EXPECT_EQ(Control(IDC_HIDE_LIBRARY_BUTTON)->isVisible(), record.library);
    EXPECT_EQ(Control(IDC_SHOW_LIBRARY_BUTTON)->isVisible(), !record.library);
    // The smallest window the layout allows keeps the library usable beside the video and the map.
    if (record.library && view->width() >= Least().width()) {
        EXPECT_GE(Control(IDC_MEDIA_LIBRARY)->width(), 100) << "in " << view->width() << "x" << view->height();
        EXPECT_TRUE(Control(IDC_ADD_LIBRARY_FILES_BUTTON)->isVisible()) << "in " << view->width() << "x" << view->height();
    }
    EXPECT_EQ(Layout().IsMapExpanded(), record.mapExpanded);
    EXPECT_EQ(Control(IDC_COLLAPSE_MAP_BUTTON)->isVisible(), record.mapExpanded);
    EXPECT_EQ(Control(IDC_EXPAND_MAP_BUTTON)->isVisible(), !record.mapExpanded);
    EXPECT_EQ(Control(IDC_GPS_COORDS_FIELD)->isVisible(), record.mapExpanded);
    EXPECT_EQ(Layout().GetSensorsWindow()->isVisible(), record.mapExpanded);
    EXPECT_EQ(Layout().IsTimelineExpanded(), record.timeline);
    EXPECT_EQ(Control(IDC_TIMELINE_SLIDER)->isVisible(), record.timeline);
    EXPECT_EQ(Control(IDC_EXPAND_TIMELINE_BUTTON)->isVisible(), !record.timeline);
    EXPECT_EQ(Control(IDC_ADD_BEGIN_MARKER_BUTTON)->isVisible(), record.timeline);
    EXPECT_TRUE(Control(IDC_VIDEO_WINDOW)->isVisible());
    EXPECT_TRUE(Control(IDC_ENTER_FULLSCREEN_BUTTON)->isVisible());

    // Side by side: no shown pane covers another.
    std::vector<std::pair<int, QRect>> panes;
    for (int id : kPanes)
        if (Control(id)->isVisible())
            panes.emplace_back(id, Control(id)->geometry());
    if (Layout().GetSensorsWindow()->isVisible())
        panes.emplace_back(0, Layout().GetSensorsWindow()->geometry());
    for (size_t i = 0; i < panes.size(); ++i)
        for (size_t j = i + 1; j < panes.size(); ++j)
            EXPECT_FALSE(panes[i].second.intersects(panes[j].second)) << panes[i].first << " and " << panes[j].first;
    // Every shown control inside the view.
    for (const auto& [child, visible] : Shown()) {
        if (visible) {
            EXPECT_TRUE(view->rect().contains(child->geometry()))
                << child->metaObject()->className() << " at " << child->x() << "," << child->y() << " "
                << child->width() << "x" << child->height() << " in " << view->width() << "x" << view->height();
        }
    }
}

TEST_P(PaneSequence, PanesFollowTheUserAndTheStoredOptionsBringThemBack)
{
    const uint32_t seed = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_SEED") ? qEnvironmentVariable("VANTOREL_SEQUENCE_SEED").toUInt() : GetParam();
    const int steps = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_STEPS") ? qEnvironmentVariable("VANTOREL_SEQUENCE_STEPS").toInt() : 120;
    std::mt19937 rng(seed);
    std::ostringstream trail;
    trail << "seed " << seed << " (VANTOREL_SEQUENCE_SEED):";
    for (int step = 0; step < steps; ++step) {
        trail << ' ' << Step(rng) << ';';
        SCOPED_TRACE(trail.str().substr(trail.str().size() > 600 ? trail.str().size() - 600 : 0));
        Check();
        if (HasFailure())
            FAIL() << "seed " << seed << " failed at step " << step;
    }
    if (record.fullScreen)
        Click(Control(IDC_LEAVE_FULLSCREEN_BUTTON));
    // The next run starts with the library and the interface size the user left.
    ASSERT_TRUE(view->Closing().PrepareToClose());
    DWORD library = 0, large = 0;
    ASSERT_TRUE(options.GetDWORD(ViewSettingPath("View", "ShowMediaLibrary"), &library));
    ASSERT_TRUE(options.GetDWORD(ViewSettingPath("View", "LargeInterface"), &large));
    EXPECT_EQ(library != 0, record.library);
    EXPECT_EQ(large != 0, record.large);
    Build(false);
    Open();
    EXPECT_EQ(Layout().IsLargeUI(), record.large);
    EXPECT_EQ(Layout().IsLibraryShown(), record.library);
    EXPECT_EQ(Control(IDC_MEDIA_LIBRARY)->isVisible(), record.library);
    EXPECT_EQ(Control(IDC_SHOW_LIBRARY_BUTTON)->isVisible(), !record.library);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PaneSequence, ::testing::Values(20261216u, 1u, 2u));

}  // namespace
