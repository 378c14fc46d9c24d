// A rear camera's file joins the preview's graph on the player's worker, while the windows its
// picture goes to, and the player's record of them, belong to the UI thread. The player refuses
// window work from another thread and says so: a join that did it off the UI thread shows no
// rear picture and leaves a complaint in the log.
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/ViewControls.h"
#include "controls/SkinTabs.h"
#include "workspace/CameraLinks.h"
#include "workspace/WorkspaceCameras.h"
#include "workspace/CameraViews.h"
#include "workspace/PreviewSession.h"

namespace {

using mainroad::Lit;

constexpr int64_t kSecond = 10000000;

// The program's complaints about window work off the UI thread, counted from construction.
class OffUiThreadComplaints {
public:
    OffUiThreadComplaints() : m_nAtStart(s_count.load()) { s_previous = qInstallMessageHandler(&Note); }
    ~OffUiThreadComplaints() { qInstallMessageHandler(s_previous); }
    int New() const { return s_count.load() - m_nAtStart; }

private:
    static void Note(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QLatin1String("off the UI thread")))
            ++s_count;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::atomic<int> s_count {0};
    const int m_nAtStart;
};

enum class Join { OpenedAsPair, LinkedWhilePlaying };

class CameraPairThreads : public MainWindowTest, public ::testing::WithParamInterface<Join> {};

TEST_P(CameraPairThreads, TheRearCameraJoinsWithItsWindowsBoundOnTheUiThread)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_anamorphic.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    const OffUiThreadComplaints complaints;
    QTemporaryDir dir;
    const QString frontPath = dir.filePath(QStringLiteral("ride_CAM1_0009.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    // Linked by hand, the rear file lies where no name beside the front file finds it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("back")));
    const QString rearPath = dir.filePath(GetParam() == Join::OpenedAsPair ? QStringLiteral("ride_CAM2_0009.mp4")
                                                                            : QStringLiteral("back/ride_CAM2_0009.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), rearPath));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));

    if (GetParam() == Join::LinkedWhilePlaying) {
        ASSERT_FALSE(View().Cameras().IsCameraMode());
        QTest::mouseClick(View().ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Session().GetPosition() > kSecond / 2; }, 10000));
        openAnswer = rearPath;
        QSignalSpy finished(&Parts()->Cameras()->Links(), &CCameraLinks::linkFinished);
        auto* add = qobject_cast<CSkinMapTab*>(View().ControlSet().Get(IDC_CAMERA_ADD_TAB));
        ASSERT_TRUE(add && add->GetTabCount() == 2);
        QTest::mouseClick(add->GetTab(1), Qt::LeftButton, {}, add->GetTab(1)->rect().center());
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(15000));
        ASSERT_TRUE(finished.takeFirst().at(0).toBool()) << boxes.join(QLatin1Char('|')).toStdString();
    }

    ASSERT_TRUE(QTest::qWaitFor([] { return View().Cameras().IsCameraMode(); }, 10000));
    CDialogCameraExtraView* extra = View().Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    // A pair that fails takes its window with it.
    const QPointer<QWidget> second = extra->GetVideoWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return second && Lit(second) > 0.05 && !Parts()->Session().Player()->IsCreating(); }, 10000))
        << "the rear camera's picture is in its window";
    EXPECT_TRUE(View().Cameras().IsCameraMode()) << "the pair stays";
    EXPECT_GT(Lit(View().ControlSet().Get(IDC_VIDEO_WINDOW)), 0.05);
    Shot(GetParam() == Join::OpenedAsPair ? "cams-pair-opened" : "cams-pair-linked-playing", &Frame());
    if (GetParam() == Join::LinkedWhilePlaying) {
        // The graph goes on playing after the join.
        const int64_t joined = Parts()->Session().GetPosition();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Parts()->Session().GetPosition() > joined + kSecond / 2; }, 10000));
        QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
    }
    EXPECT_EQ(complaints.New(), 0) << "window work off the UI thread";
    Parts()->Opening().CloseMediaFile();
}

INSTANTIATE_TEST_SUITE_P(Joins, CameraPairThreads, ::testing::Values(Join::OpenedAsPair, Join::LinkedWhilePlaying),
                         [](const ::testing::TestParamInfo<Join>& info) {
                             return std::string(info.param == Join::OpenedAsPair ? "OpenedAsPair" : "LinkedWhilePlaying");
                         });

} // namespace
