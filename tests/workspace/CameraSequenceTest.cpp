// Seeded sequences of what users do with two cameras: open and close a camera pair (from
// either camera's file) or a camera's file alone, choose a camera tab, the tabs of a file with
// two picture tracks, two cameras from the library preview, the second camera's window hidden
// and shown and its option, the main window moved and the floating window dragged. After every
// step the view is checked against a plain record of what the user did: which tab is checked,
// which camera's picture each window shows, what is on screen and where the floating window
// stands.
// VANTOREL_SEQUENCE_SEED and VANTOREL_SEQUENCE_STEPS run one seed at length.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <random>
#include <sstream>

#include "Fixtures.h"
#include "PaneFixture.h"
#include "PlayerTestSupport.h"
#include "ViewFixture.h"
#include "app/ViewControls.h"
#include "controls/SkinTabs.h"
#include "workspace/CameraViews.h"
#include "workspace/PreviewSession.h"

namespace {

// What the user did, and so what the view is to show.
struct CameraRecord {
    enum class Open { None, Pair, Alone };
    Open open = Open::None;
    int own = 0;                      // the camera of the opened file
    bool twoCameras = false;          // a pair on screen, or the library preview's two cameras
    bool trackTabs = false;           // one file's two picture tracks
    bool tabsMade = false;            // made once, the front camera's tab checked
    int checked = 0;                  // the camera tab checked
    bool linkOffered = false;         // the tab that offers to link the other camera's file
    bool windowWanted = true;         // the second camera's window not hidden
    int extraCamShow = 1;             // the option that lets it show
    std::optional<QPoint> userPlace;  // its offset from the main window, once the user moved it
    std::vector<int> switched, tracks;  // the tabs' notices
};

OAHWND Handle(QWidget* w)
{
    auto* wnd = qobject_cast<CWnd*>(w);
    return wnd ? reinterpret_cast<OAHWND>(wnd->GetSafeHwnd()) : OAHWND();
}

OAHWND StreamWindow(const std::map<int, OAHWND>& windows)
{
    const auto it = windows.find(0);
    return it == windows.end() ? OAHWND() : it->second;
}

class CameraSequence : public ViewTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        SetUpMediaGraph();
        ASSERT_TRUE(dir.isValid());
        const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
        if (!FixtureExists(fixture))
            GTEST_SKIP() << "fixture missing (run scripts/gen-fixtures.sh)";
        // A ride's two cameras, and a file of each camera without its partner.
        for (const char* name : {"ride_CAM1_0001.mp4", "ride_CAM2_0001.mp4", "solo_CAM1_0002.mp4", "solo_CAM2_0003.mp4"})
            ASSERT_TRUE(QFile::copy(FixturePath(fixture), dir.filePath(QString::fromLatin1(name))));
        // Inside the test screen with its frame, so that nothing is held back at its edges.
        view->setGeometry(10, 10, 760, 560);
        Pump();
        CViewCameras& cameras = view->Cameras();
        QObject::connect(&cameras, &CViewCameras::cameraSwitched, [this](int camera) { switched.push_back(camera); });
        QObject::connect(&cameras, &CViewCameras::streamCameraSelected, [this](int track) { tracks.push_back(track); });
        record.extraCamShow = view->Options().Get().ExtraCamShow;
    }
    void TearDown() override
    {
        if (view) {
            view->Cameras().SetCameraPair(nullptr, QString());
            session.Close();
        }
        ViewTest::TearDown();
    }

    CViewCameras& Cameras() { return view->Cameras(); }
    CSkinMapTab* Tabs() const { return qobject_cast<CSkinMapTab*>(view->ControlSet().Get(IDC_CAMERA_TABS)); }
    CSkinMapTab* LinkTab() const { return qobject_cast<CSkinMapTab*>(view->ControlSet().Get(IDC_CAMERA_ADD_TAB)); }
    QString PairPath(int camera) const { return dir.filePath(camera == 0 ? "ride_CAM1_0001.mp4" : "ride_CAM2_0001.mp4"); }
    QString AlonePath(int camera) const { return dir.filePath(camera == 0 ? "solo_CAM1_0002.mp4" : "solo_CAM2_0003.mp4"); }

    // ---- The user's steps, each on the view and on the record ----

    // As the open sequence does it: the file's name, its player, then the pair.
    bool OpenFile(const QString& path)
    {
        Close();
        view->OpenedFile().SetInputFileName(path);
        HRESULT opened = E_ABORT;
        const auto connection = QObject::connect(&session, &CPreviewSession::opened, [&](HRESULT hr) { opened = hr; });
        session.Open(path, -1);
        const bool done = QTest::qWaitFor([&] { return opened != E_ABORT; }, 20000);
        QObject::disconnect(connection);
        if (!done || FAILED(opened))
            return false;
        Cameras().SetCameraPair(&session, path);
        return true;
    }
    bool OpenPair(int camera)
    {
        if (!OpenFile(PairPath(camera)))
            return false;
        // The partner has joined once the two pictures have their windows.
        if (!QTest::qWaitFor([&] { return StreamWindow(session.Player()->GetVideoWindows()) != OAHWND(); }, 20000))
            return false;
        record.open = CameraRecord::Open::Pair;
        record.own = camera;
        record.twoCameras = true;
        record.trackTabs = false;
        record.tabsMade = true;
        record.checked = camera;
        record.linkOffered = false;
        record.windowWanted = true;
        return true;
    }
    bool OpenAlone(int camera)
    {
        if (!OpenFile(AlonePath(camera)))
            return false;
        record.open = CameraRecord::Open::Alone;
        record.own = camera;
        record.twoCameras = false;
        record.linkOffered = !record.trackTabs;
        return true;
    }
    // As closing the file does it, with the close command's end of the track tabs.
    void Close()
    {
        if (record.open == CameraRecord::Open::None)
            return;
        Cameras().SetCameraPair(nullptr, QString());
        session.Close();
        view->OpenedFile().SetInputFileName(QString());
        Cameras().ShowStreamCameras(false);
        record.open = CameraRecord::Open::None;
        record.twoCameras = false;
        record.trackTabs = false;
        record.linkOffered = false;
    }
    void ClickOtherTab()
    {
        const int camera = 1 - record.checked;
        Click(Tabs()->GetTab(camera));
        record.checked = camera;
        record.switched.push_back(camera);
        if (record.trackTabs && record.open != CameraRecord::Open::Pair)
            record.tracks.push_back(camera);
    }
    void TrackTabs(bool show, int active)
    {
        Cameras().ShowStreamCameras(show, active);
        if (show && record.twoCameras)
            return;  // a pair keeps its tabs
        record.trackTabs = show;
        if (show) {
            record.tabsMade = true;
            record.checked = active;
            record.linkOffered = false;
        }
    }
    // The library preview's pair, with no file of the workspace open.
    void LibraryTwoCameras(bool on)
    {
        Cameras().SetCameraMode(on);
        record.twoCameras = on;
        if (!on)
            return;
        record.trackTabs = false;
        record.windowWanted = true;
        if (!std::exchange(record.tabsMade, true))
            record.checked = 0;
    }
    // The option as the view's options page applies it.
    void ExtraCamShow(int value)
    {
        view->Options().UpdateSettings([value](ViewSettings& o) { o.ExtraCamShow = value; });
        record.extraCamShow = value;
        if (Cameras().IsCameraMode()) {
            Cameras().ShowExtraCamWindow(true);
            record.windowWanted = true;
        }
    }
    // The frame tells the view once the move has landed.
    void MoveMainWindow(QPoint to)
    {
        view->setGeometry(QRect(to, view->size()));
        Pump();
        view->Cameras().MoveExtraCameraWindow();
    }
    // Dragged by its middle to a place inside the main window.
    void DragWindow(QPoint to)
    {
        CDialogCameraExtraView* extra = Cameras().GetExtraCameraView();
        const QPoint start = extra->rect().center();
        const QPoint end = start + (to - extra->pos());
        QTest::mousePress(extra, Qt::LeftButton, {}, start);
        QTest::mouseMove(extra, end);
        QTest::mouseRelease(extra, Qt::LeftButton, {}, end);
        Pump();
        record.userPlace = to - view->geometry().topLeft();
    }

    std::string Step(std::mt19937& rng)
    {
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        CDialogCameraExtraView* extra = Cameras().GetExtraCameraView();
        switch (pick(10)) {
        case 0:
        case 1: {
            const int camera = pick(2);
            EXPECT_TRUE(OpenPair(camera)) << "the pair did not open";
            return "open pair " + std::to_string(camera);
        }
        case 2: {
            const int camera = pick(2);
            EXPECT_TRUE(OpenAlone(camera)) << "the file did not open";
            return "open alone " + std::to_string(camera);
        }
        case 3:
            Close();
            return "close";
        case 4:
            if (!Tabs()->isVisible())
                return "no tabs to click";
            ClickOtherTab();
            return "click tab " + std::to_string(record.checked);
        case 5: {
            const bool show = pick(3) != 0;
            const int active = pick(2);
            TrackTabs(show, active);
            return std::string("track tabs ") + (show ? "on " : "off ") + std::to_string(active);
        }
        case 6:
            if (record.open != CameraRecord::Open::None)
                return "no library preview over an open file";
            LibraryTwoCameras(pick(2) != 0);
            return std::string("library two cameras ") + (record.twoCameras ? "on" : "off");
        case 7:
            if (pick(2) == 0) {
                ExtraCamShow(pick(2));
                return "option " + std::to_string(record.extraCamShow);
            }
            Cameras().ShowExtraCamWindow(record.windowWanted = pick(2) != 0);
            return std::string("window ") + (record.windowWanted ? "shown" : "hidden");
        case 8: {
            const QPoint to(4 + pick(27), 4 + pick(27));
            MoveMainWindow(to);
            return "main window to " + std::to_string(to.x()) + "," + std::to_string(to.y());
        }
        default: {
            if (!extra || !extra->isVisible())
                return "no window to drag";
            const QRect room = view->geometry();
            const QPoint to(room.left() + pick(room.width() - extra->width()),
                            room.top() + pick(room.height() - extra->height()));
            DragWindow(to);
            return "drag window to " + std::to_string(to.x()) + "," + std::to_string(to.y());
        }
        }
    }

    // ---- What the view shows against the record ----
    void Check()
    {
        const CameraRecord& r = record;
        ASSERT_EQ(Tabs()->isVisible(), r.twoCameras || r.trackTabs) << "camera tabs";
        EXPECT_EQ(Cameras().IsCameraMode(), r.twoCameras);
        EXPECT_EQ(Cameras().HasStreamCameras(), r.trackTabs);
        if (r.tabsMade) {
            EXPECT_EQ(Tabs()->GetActiveTab(), r.checked) << "the tab checked";
        }
        EXPECT_EQ(Cameras().GetSelectedCamera(), r.tabsMade ? r.checked : 0);
        ASSERT_EQ(LinkTab()->isVisible(), r.linkOffered) << "the offer to link the other camera";
        if (r.linkOffered) {
            EXPECT_EQ(LinkTab()->GetActiveTab(), r.own) << "the offer shows the file's own camera as checked";
        }
        EXPECT_EQ(switched, r.switched);
        EXPECT_EQ(tracks, r.tracks);

        CDialogCameraExtraView* extra = Cameras().GetExtraCameraView();
        CWnd* video = view->ControlSet().Get(IDC_VIDEO_WINDOW);
        ASSERT_EQ(extra != nullptr, r.twoCameras) << "the second camera's window";
        EXPECT_EQ(Cameras().GetVideoWindow(0), video);
        EXPECT_EQ(Cameras().GetVideoWindow(1), extra ? extra->GetVideoWindow() : view->ControlSet().Get(IDC_SECOND_VIDEO_WINDOW));
        if (extra) {
            EXPECT_EQ(extra->isVisible(), r.windowWanted && r.extraCamShow == 1) << "the window shown";
            const QPoint corner = video->mapToGlobal(QPoint(video->width(), video->height()));
            if (r.userPlace) {
                EXPECT_EQ(extra->pos() - view->geometry().topLeft(), *r.userPlace) << "the user's place kept";
            } else {
                EXPECT_EQ(extra->geometry().bottomRight() + QPoint(1, 1), corner) << "the program's place in the video's corner";
            }
        }

        QString front, rear;
        const bool pair = r.open == CameraRecord::Open::Pair;
        ASSERT_EQ(Cameras().GetCameraPairFiles(front, rear), pair);
        if (!pair)
            return;
        EXPECT_EQ(front, PairPath(0));
        EXPECT_EQ(rear, PairPath(1));
        // The opened file's picture in the main window while its camera is checked, the
        // partner's in the other one.
        auto* player = const_cast<CMpegPlayerAdv*>(session.Player());
        const bool ownInMain = r.checked == r.own;
        EXPECT_EQ(StreamWindow(player->GetVideoWindows()), Handle(Cameras().GetVideoWindow(ownInMain ? 0 : 1)));
        EXPECT_EQ(StreamWindow(player->GetTwinPlayer().GetVideoWindows()), Handle(Cameras().GetVideoWindow(ownInMain ? 1 : 0)));
    }

    QTemporaryDir dir;
    CPreviewSession session {[] { return false; }};
    CameraRecord record;
    std::vector<int> switched, tracks;
};

TEST_P(CameraSequence, TheTabsAndWindowsFollowWhatTheUserDid)
{
    const uint32_t seed = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_SEED")
                              ? qEnvironmentVariable("VANTOREL_SEQUENCE_SEED").toUInt()
                              : GetParam();
    const int steps = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_STEPS")
                          ? qEnvironmentVariable("VANTOREL_SEQUENCE_STEPS").toInt()
                          : 40;
    std::mt19937 rng(seed);
    std::ostringstream trail;
    trail << "seed " << seed << ":";
    for (int n = 0; n < steps; ++n) {
        trail << " " << Step(rng) << ";";
        Pump();
        SCOPED_TRACE(trail.str());
        Check();
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CameraSequence, ::testing::Values(20261216u, 1u, 2u));

}  // namespace
