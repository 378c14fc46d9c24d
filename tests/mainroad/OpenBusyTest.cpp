// While a file opens the whole main window is busy, not only the view: the frame takes no
// clicks or keys, its menu bar opens nothing and its background drags nothing until the open
// has ended.
#include <QEvent>
#include <QSignalSpy>
#include <QTest>

#include "Fixtures.h"
#include "MainWindowFixture.h"

namespace {

// The frame's state each time the view is disabled for an open or enabled after it.
class FrameStateAtViewChanges : public QObject {
public:
    struct Seen {
        bool viewEnabled, frameBusy, menuBarEnabled, backgroundDrags;
    };
    std::vector<Seen> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange && watched == &mainroad::View()) {
            CMainFrame& frame = mainroad::Frame();
            seen.push_back({mainroad::View().isEnabled(), frame.IsBusy() != FALSE,
                            frame.MenuBarCore().m_bMenuBarEnabled != FALSE, frame.IsCaptionDrag() != FALSE});
        }
        return false;
    }
};

class OpenBusy : public MainWindowTest {};

TEST_F(OpenBusy, TheMainFrameIsBusyWhileAFileOpens)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    FrameStateAtViewChanges watch;
    View().installEventFilter(&watch);
    EXPECT_TRUE(OpenThroughMenu(FixturePath("mp4_h264_2aac.mp4"))) << boxes.join(u'|').toStdString();
    View().removeEventFilter(&watch);
    ASSERT_GE(watch.seen.size(), 2u);
    EXPECT_FALSE(watch.seen.front().viewEnabled);
    EXPECT_TRUE(watch.seen.front().frameBusy) << "the view alone was disabled";
    EXPECT_FALSE(watch.seen.front().menuBarEnabled) << "the menu bar stayed open to clicks";
    EXPECT_FALSE(watch.seen.front().backgroundDrags) << "the window's background still dragged it";
    EXPECT_TRUE(watch.seen.back().viewEnabled);
    EXPECT_FALSE(watch.seen.back().frameBusy);
    EXPECT_TRUE(watch.seen.back().menuBarEnabled);
    EXPECT_TRUE(watch.seen.back().backgroundDrags);
    EXPECT_FALSE(Frame().IsBusy());
}

}  // namespace
