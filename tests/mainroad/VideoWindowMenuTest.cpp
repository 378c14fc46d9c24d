// The video window's context menu, as the user right-clicks the picture or its empty place:
// what it offers, and that each command does what its menu bar twin does.
#include <QContextMenuEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "dialogs/StreamSelection.h"

namespace {

class VideoWindowMenu : public MainWindowTest {
protected:
    void TearDown() override
    {
        SetPopupMenuRunner({});
        MainWindowTest::TearDown();
    }

    // A right click at the point of the widget; the items the menu that opens offers (0 for a
    // separator), with command picked when offered. Empty when no menu opened. The items that
    // show an image go to withImage.
    static std::vector<UINT> RightClick(QWidget* at, QPoint point, UINT command, std::vector<UINT>* withImage = nullptr)
    {
        std::vector<UINT> offered;
        SetPopupMenuRunner([&](QMenu* menu, QPoint shownAt) -> UINT {
            for (QAction* a : menu->actions()) {
                offered.push_back(a->isSeparator() ? 0 : GetActionCommandId(a));
                if (withImage && !a->isSeparator() && !a->icon().isNull() && a->isIconVisibleInMenu())
                    withImage->push_back(GetActionCommandId(a));
            }
            if (!qEnvironmentVariableIsEmpty("VANTOREL_SCREENSHOT_DIR")) {
                menu->popup(shownAt);
                Shot(offered.size() > 3 ? "video-window-menu" : "video-window-menu-hidden", menu);
                menu->hide();
            }
            return std::find(offered.begin(), offered.end(), command) != offered.end() ? command : 0;
        });
        QContextMenuEvent click(QContextMenuEvent::Mouse, point, at->mapToGlobal(point));
        QApplication::sendEvent(at, &click);
        // The view hands the click on to the video window by a posted message.
        (void)QTest::qWaitFor([&] { return !offered.empty(); }, 2000);
        SetPopupMenuRunner({});
        return offered;
    }
};

TEST_F(VideoWindowMenu, TheEmptyPlaceOffersOpenAndExitAndOpenAddsToTheLibrary)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    CWnd* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    ASSERT_TRUE(video);
    ASSERT_FALSE(video->isVisible()) << "no file is open: the video window is hidden";
    // A point of the hidden window's place that no other control covers.
    QPoint place;
    for (int y = 2; y < video->height() && place.isNull(); y += 7)
        for (int x = 2; x < video->width() && place.isNull(); x += 7)
            if (!View().childAt(video->geometry().topLeft() + QPoint(x, y)))
                place = video->geometry().topLeft() + QPoint(x, y);
    ASSERT_FALSE(place.isNull()) << "the video window's place is covered";

    const int before = Grid()->GetItemCount();
    openAnswers = {FixturePath("mp4_h264_2aac.mp4")};
    std::vector<UINT> withImage;
    EXPECT_EQ(RightClick(&View(), place, ID_VIDEO_OPEN_MEDIA_FILE, &withImage),
              (std::vector<UINT> {ID_VIDEO_OPEN_MEDIA_FILE, 0, ID_VIDEO_EXIT}));
    EXPECT_EQ(withImage, (std::vector<UINT> {ID_VIDEO_OPEN_MEDIA_FILE, ID_VIDEO_EXIT})) << "the items show their commands' images";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() == before + 1; }, 20000))
        << "Open Media File... added nothing to the library";
    EXPECT_TRUE(WaitSettled());
    openAnswers.clear();
}

TEST_F(VideoWindowMenu, ThePictureOffersThePlayControlsAndTheStreamsAndTheyAct)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    ASSERT_TRUE(OpenThroughMenu(FixturePath("mp4_h264_2aac.mp4")));
    CWnd* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    ASSERT_TRUE(QTest::qWaitFor([video] { return video->isVisible(); }, 10000));
    const QPoint middle = video->rect().center();
    CWnd* play = View().ControlSet().Get(IDC_PLAY_BUTTON);
    CWnd* pause = View().ControlSet().Get(IDC_PAUSE_BUTTON);

    std::vector<UINT> withImage;
    EXPECT_EQ(RightClick(video, middle, ID_VIDEO_PLAY, &withImage),
              (std::vector<UINT> {ID_VIDEO_STOP, ID_VIDEO_PLAY, ID_VIDEO_PAUSE, 0, ID_VIDEO_OPEN_MEDIA_FILE,
                                  ID_VIDEO_SELECT_STREAMS, 0, ID_VIDEO_EXIT}));
    // Stop and the stream choice have no image among the menu bar's either.
    EXPECT_EQ(withImage, (std::vector<UINT> {ID_VIDEO_PLAY, ID_VIDEO_PAUSE, ID_VIDEO_OPEN_MEDIA_FILE, ID_VIDEO_EXIT}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pause->isVisible() && !play->isVisible(); }, 5000)) << "Play did not play";
    RightClick(video, middle, ID_VIDEO_PAUSE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return play->isVisible() && !pause->isVisible(); }, 5000)) << "Pause did not pause";

    // Select Streams... shows the stream window of the open file.
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
    bool shown = false;
    onDialog = [&](CDialog* d) {
        shown = shown || qobject_cast<CDialogStreamSelection*>(d);
        return int(IDCANCEL);
    };
    RightClick(video, middle, ID_VIDEO_SELECT_STREAMS);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000)) << "no stream window";
    onDialog = nullptr;
}

}  // namespace
