// Two cameras: the tags of their files, the camera tabs over the video and the second camera's
// floating window, its place beside the main window and the options that keep it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QtEndian>

#include "PaneFixture.h"
#include "ViewFixture.h"
#include "controls/SkinTabs.h"
#include "workspace/CameraViews.h"

namespace {

class CameraViewsTest : public StoredViewTest {
protected:
    void SetUp() override
    {
        StoredViewTest::SetUp();
        OpenFile();
        // Inside the test screen, so that nothing is held back at its edges.
        view->setGeometry(0, 0, 760, 560);
        Pump();
        view->m_fnCameraSwitched = [this](int camera) { switched.push_back(camera); };
    }
    CSkinMapTab* Tabs() const { return qobject_cast<CSkinMapTab*>(view->GetControl(1248)); }
    std::vector<int> switched;
};

}  // namespace

TEST(CameraRules, TheTagsNameTheCameraOfAPath)
{
    const std::pair<const char*, int> rows[] = {
        {"/rides/trip_CAM1_0001.mp4", 0}, {"/rides/trip_CAM2_0001.mp4", 1}, {"/rides/trip.mp4", -1},
        {"/CAM2/trip_CAM1_0001.mp4", 0},  // the first camera's tag is looked for first
        {"/rides/cam1.mp4", -1},          // the tags are upper case
    };
    for (const auto& [path, camera] : rows)
        EXPECT_EQ(CameraOfPath(QString::fromLatin1(path)), camera) << path;
    EXPECT_EQ(CameraTag(0), QStringLiteral("CAM1"));
    EXPECT_EQ(CameraTag(1), QStringLiteral("CAM2"));
}

TEST_F(CameraViewsTest, TwoCamerasShowTheirTabsAndTheSecondCamerasWindowInTheVideosCorner)
{
    EXPECT_FALSE(view->GetControl(1248)->isVisible());
    EXPECT_EQ(view->GetSelectedCamera(), 0);
    view->SetCameraMode(true);
    ASSERT_TRUE(view->GetControl(1248)->isVisible());
    ASSERT_EQ(Tabs()->GetTabCount(), 2);
    EXPECT_EQ(Tabs()->GetTab(0)->GetWindowText(), QStringLiteral("CAM1"));
    EXPECT_EQ(Tabs()->GetTab(1)->GetWindowText(), QStringLiteral("CAM2"));
    // At the video's top left.
    QWidget* video = view->GetControl(1016);
    EXPECT_TRUE(video->geometry().contains(view->GetControl(1248)->geometry()));
    // Never placed before: the floating window stands in the video's bottom-right corner.
    CDialogCameraExtraView* extra = view->GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    ASSERT_TRUE(extra->isVisible());
    EXPECT_EQ(extra->size(), QSize(185, 155));
    const QPoint corner = video->mapToGlobal(QPoint(video->width(), video->height()));
    EXPECT_EQ(extra->geometry().bottomRight() + QPoint(1, 1), corner);
    EXPECT_EQ(view->GetVideoWindow(1), extra->GetVideoWindow());
    EXPECT_EQ(view->GetVideoWindow(0), video);
    EXPECT_EQ(view->GetVideoWindow(-1), video);

    // The second tab: the rear camera in the main window, the front one in the floating one.
    Click(Tabs()->GetTab(1));
    EXPECT_EQ(view->GetSelectedCamera(), 1);
    EXPECT_EQ(view->IsFrontCameraSelected(), 0);
    EXPECT_EQ(switched, std::vector<int>{1});
    EXPECT_TRUE(parts.commands.empty());
    Click(Tabs()->GetTab(0));
    EXPECT_EQ(view->IsFrontCameraSelected(), 1);
    EXPECT_EQ(switched, (std::vector<int>{1, 0}));

    view->SetCameraMode(false);
    EXPECT_FALSE(view->GetControl(1248)->isVisible());
    EXPECT_EQ(view->GetExtraCameraView(), nullptr);
}

TEST_F(CameraViewsTest, TheFloatingWindowKeepsItsOffsetFromTheMainWindowInsideTheScreen)
{
    view->SetCameraMode(true);
    CDialogCameraExtraView* extra = view->GetExtraCameraView();
    const QPoint offset = extra->pos() - view->geometry().topLeft();
    view->move(view->pos() + QPoint(40, 30));
    view->MoveExtraCameraWindow();
    EXPECT_EQ(extra->pos() - view->geometry().topLeft(), offset);
    // Far off the screen's right edge it stops at the edge.
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    view->move(desk.right() - 50, view->y());
    view->MoveExtraCameraWindow();
    EXPECT_EQ(extra->geometry().right(), desk.right());

    // Dragged by the user, the window's new offset is kept and the next run places it there.
    view->move(10, 10);
    view->MoveExtraCameraWindow();
    const QPoint start = extra->rect().center();
    QTest::mousePress(extra, Qt::LeftButton, {}, start);
    QTest::mouseMove(extra, start - QPoint(60, 40));
    QTest::mouseRelease(extra, Qt::LeftButton, {}, start - QPoint(60, 40));
    Pump();
    const QPoint moved = extra->pos() - view->geometry().topLeft();
    EXPECT_EQ(moved, offset - QPoint(60, 40));
    ASSERT_TRUE(view->PrepareToClose());
    BYTE stored[8] = {};
    DWORD size = sizeof(stored);
    ASSERT_TRUE(options.GetBinary(ViewSettingPath("View", "ExtraCamPos"), stored, &size));
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(QPoint(qFromLittleEndian<int32_t>(stored), qFromLittleEndian<int32_t>(stored + 4)), moved);
    Build(false);
    OpenFile();
    view->setGeometry(10, 10, 760, 560);
    view->SetCameraMode(true);
    EXPECT_EQ(view->GetExtraCameraView()->pos() - view->geometry().topLeft(), moved);
}

TEST_F(CameraViewsTest, WithExtraCamShowOffTheWindowExistsButStaysHidden)
{
    view->GetSettings().ExtraCamShow = 0;
    view->SetCameraMode(true);
    ASSERT_NE(view->GetExtraCameraView(), nullptr);
    EXPECT_FALSE(view->GetExtraCameraView()->isVisible());
}

TEST_F(CameraViewsTest, TheFullScreenButtonShowsOnlyForAFileWithVideo)
{
    EXPECT_TRUE(view->GetControl(1408)->isVisible());
    CVantorelAppView::FileCaps audio;
    audio.hasVideo = false;
    view->SetFileCaps(audio);
    view->UpdateFullScreenButtons();
    EXPECT_FALSE(view->GetControl(1408)->isVisible());
    EXPECT_FALSE(view->GetControl(1409)->isVisible());
}
