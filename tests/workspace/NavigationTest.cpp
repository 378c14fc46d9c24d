// The workspace's transport and zoom through the real window, a real timeline slider over a
// fixture and a real preview player: keys, buttons and menu commands land the player on the
// frame the user asked for (read from the pixels the renderer drew), the timeline cursor and
// the position field follow, and the frame-count answers belong to the file that is open.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <cmath>
#include <map>
#include <set>

#include "EventWait.h"
#include "Fixtures.h"
#include "ToolProcess.h"
#include "PlayerTestSupport.h"
#include "ViewFixture.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "components/slider/SliderControl.h"
#include "components/slider/SliderRecords.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinStatic.h"
#include "workspace/FrameTimes.h"
#include "workspace/ViewNavigation.h"
#include "workspace/ViewZoom.h"
#include "workspace/WorkspaceTransport.h"

namespace {

// The transport over a bare player, without a preview session around it.
template <class Player>
class CPlayerAccess final : public INavigationPlayer {
public:
    // seek: how a seek reaches the player (e.g. its positioning thread); unset, it seeks at once.
    explicit CPlayerAccess(std::function<Player*()> get, std::function<void(int64_t)> seek = {})
        : m_get(std::move(get)), m_seek(std::move(seek))
    {
    }
    bool Exists() override { return m_get() != nullptr; }
    void Run() override { if (Player* p = m_get()) p->Run(FALSE); }
    void Pause() override { if (Player* p = m_get()) p->Pause(FALSE); }
    void Stop() override { if (Player* p = m_get()) p->Stop(FALSE); }
    void Seek(int64_t t) override
    {
        if (m_seek)
            m_seek(t);
        else if (Player* p = m_get())
            p->SetPosition(t, 0);
    }
    int64_t GetPosition() override { Player* p = m_get(); return p ? p->GetPosition() : 0; }
    bool HasVideo() override { Player* p = m_get(); return p && p->HasVideo(); }
    bool IsGraphCreated() override { Player* p = m_get(); return p && p->IsGraphCreated(); }
    int64_t GetPlayableLength() override
    {
        Player* p = m_get();
        if (!p)
            return 0;
        const int64_t length = p->GetVideoLength();
        return length > 0 ? length : p->GetDuration();
    }
    void SetVolume(int level) override { if (Player* p = m_get()) p->SetVolume(level); }
    bool HasAudio() override { Player* p = m_get(); return p && p->HasAudio(); }
    int64_t GetFrameDuration() override
    {
        Player* p = m_get();
        return p && p->HasVideo() ? p->GetFrameDuration() : 0;
    }
    void SetCallback(IMpegPlayerAdvCB* callback) override { if (Player* p = m_get()) p->SetCallback(callback); }

private:
    std::function<Player*()> m_get;
    std::function<void(int64_t)> m_seek;
};

constexpr int64_t kFrame = 400000;      // 25 fps
constexpr int64_t kFirst = 210000;      // the fixture's first video frame
constexpr int64_t kSecond = 10000000;

int64_t FrameTime(int n)
{
    return kFirst + n * kFrame;
}

struct PlayerEvents final : IMpegPlayerAdvCB {
    CWorkspaceTransport* transport = nullptr;
    void OnPlayerEvent(int event) override { transport->OnPlayerEvent(event); }
    void OnMapPosition(REFERENCE_TIME position) override { transport->OnMapPosition(position); }
};

class Transport : public ViewTest {
protected:
    virtual QString Fixture() const { return QStringLiteral("mkv_h264_aac_srt.mkv"); }
    void SetUp() override
    {
        VANTOREL_REQUIRE_FIXTURE(Fixture());
        ViewTest::SetUp();
        path = FixturePath(Fixture());
        SetUpMediaGraph();
        player.SetMediaFile(path, QString(), nullptr);
        player.SetCallback(&events);
        ASSERT_EQ(player.CreateGraph(), S_OK);
        player.Pause(FALSE);
        ASSERT_EQ(WaitForFrame(0), 0);

        slider = view->ControlSet().Slider();
        tagSLIDERSOURCEINFO info;
        info.sourceName = path;
        slider->SetWaveformShown(FALSE);
        slider->Reset(&info);
        duration = player.GetDuration();
        slider->SetDuration(duration);
        ASSERT_TRUE(WaitForEvents([&] { return !static_cast<slider::CQVLSliderCtrl*>(slider)->HasBackgroundWork(); }, 20000));

        access = std::make_unique<CPlayerAccess<CMpegPlayerAdv>>([this] { return &player; });
        transport = std::make_unique<CWorkspaceTransport>(view->Options(), view->Hosts().navigation, *slider, *access);
        transport->SetControls(view->ConcernControls().transport);
        nav = &transport->Navigation();
        zoom = &transport->Zoom();
        frames = &transport->FrameTimes();
        events.transport = transport.get();
        RecordRoadCommands();
        transport->BindCommands(view->Commands());
        OpenFile();
        view->OpenedFile().SetInputFileName(path);
        transport->SourceOpened(duration, FrameTime(225));
    }
    void TearDown() override
    {
        player.Stop(FALSE);
        // Its commands leave the view's table with it.
        transport.reset();
        ViewTest::TearDown();
    }

    CSkinEditFramesEx* PositionField() const { return qobject_cast<CSkinEditFramesEx*>(view->ControlSet().Get(IDC_POSITION_FIELD)); }
    QString PositionText() const { return PositionField()->GetText(); }

    // The number of the frame the renderer shows once it settled on want, or what it shows.
    int WaitForFrame(int want)
    {
        CVideoRenderer* r = RendererOf(player);
        if (!r)
            return -1;
        int shown = -1;
        (void)QTest::qWaitFor([&] {
            shown = FrameNumberOfImage(r->LastFrame());
            return shown == want;
        }, 10000);
        return shown;
    }

    void Click(int id)
    {
        CWnd* button = view->ControlSet().Get(id);
        ASSERT_TRUE(button && button->isVisible()) << id;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QApplication::processEvents();
    }
    // A menu item or accelerator as the frame hands it on.
    void Command(UINT id) { view->SendMessage(WM_COMMAND, id, 0); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        view->setFocus();
        QTest::keyClick(view.get(), key, mods);
        QApplication::processEvents();
    }

    QString path;
    CMpegPlayerAdv player;
    PlayerEvents events;
    IQVLSliderCtrl* slider = nullptr;
    int64_t duration = 0;
    std::unique_ptr<CPlayerAccess<CMpegPlayerAdv>> access;
    std::unique_ptr<CWorkspaceTransport> transport;
    CViewNavigation* nav = nullptr;
    CViewZoom* zoom = nullptr;
    CFrameTimes* frames = nullptr;
};

// Playing goes on the view's own timer, which ticks its road's transport: these open the
// fixture through the road and drive it by its keys and buttons.
class Playback : public ViewTest {
protected:
    virtual QString Fixture() const { return QStringLiteral("mkv_h264_aac_srt.mkv"); }
    void SetUp() override
    {
        VANTOREL_REQUIRE_FIXTURE(Fixture());
        ViewTest::SetUp();
        OpenFixture(Fixture());
        slider = view->ControlSet().Slider();
        duration = editing->Session().GetDuration();
        ASSERT_GT(duration, 0);
    }
    CSkinEditFramesEx* PositionField() const { return qobject_cast<CSkinEditFramesEx*>(view->ControlSet().Get(IDC_POSITION_FIELD)); }
    QString PositionText() const { return PositionField()->GetText(); }
    int WaitForFrame(int want)
    {
        CVideoRenderer* r = editing->Session().Player() ? RendererOf(*editing->Session().Player()) : nullptr;
        if (!r)
            return -1;
        int shown = -1;
        (void)QTest::qWaitFor([&] {
            shown = FrameNumberOfImage(r->LastFrame());
            return shown == want;
        }, 10000);
        return shown;
    }
    bool Playing() const { return editing->IsPlaying(); }
    void Click(int id)
    {
        CWnd* button = view->ControlSet().Get(id);
        ASSERT_TRUE(button && button->isVisible()) << id;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QApplication::processEvents();
    }
    void Command(UINT id) { view->SendMessage(WM_COMMAND, id, 0); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        view->setFocus();
        QTest::keyClick(view.get(), key, mods);
        QApplication::processEvents();
    }
    IQVLSliderCtrl* slider = nullptr;
    int64_t duration = 0;
};

TEST_F(Transport, StepsAndJumpsLandOnTheFrameAsked)
{
    // The timeline's end is the source's length; its last frame is 249.
    const int64_t end = duration;
    const int64_t twentieth = end / 20;
    const auto frameOf = [](int64_t t) { return int((t - kFirst) / kFrame); };
    struct Row {
        const char* what;
        std::function<void()> gesture;
        int frame;            // shown by the player
        int64_t cursor = -1;  // -1: the start of that frame
    };
    const std::vector<Row> rows = {
        // The cursor starts on the first picture: the next frame is the second.
        {"next-frame button from the first picture", [&] { Click(IDC_NEXT_FRAME_BUTTON); }, 1},
        {"Ctrl+Right", [&] { Key(Qt::Key_Right, Qt::ControlModifier); }, 2},
        {"Right: next key frame", [&] { Key(Qt::Key_Right); }, 25},
        {"Ctrl+Left", [&] { Key(Qt::Key_Left, Qt::ControlModifier); }, 24},
        {"previous-key-frame button", [&] { Click(IDC_PREV_KFRAME_BUTTON); }, 0},
        {"next-key-frame button", [&] { Click(IDC_NEXT_KFRAME_BUTTON); }, 25},
        {"Left: previous key frame", [&] { Key(Qt::Key_Left); }, 0},
        {"Shift+Right: two minutes on ends at the end", [&] { Key(Qt::Key_Right, Qt::ShiftModifier); }, 249},
        {"Jump to Movie Start", [&] { Command(ID_JUMP_TO_START); }, 0, 0},
        // A twentieth, snapped to its frame, then on to the next frame.
        {"a twentieth on", [&] { Command(ID_JUMP_TWENTIETH_FORWARD); }, frameOf(twentieth) + 1},
        // The second twentieth counts from the unsnapped first one.
        {"a second twentieth on", [&] { Command(ID_JUMP_TWENTIETH_FORWARD); }, frameOf(2 * twentieth) + 1},
        {"Jump to Movie End", [&] { Command(ID_JUMP_TO_END); }, 249},
        {"a twentieth back", [&] { Command(ID_JUMP_TWENTIETH_BACKWARD); }, frameOf(FrameTime(249) - twentieth) - 1},
        {"Shift+Left: two minutes back ends at 0", [&] { Key(Qt::Key_Left, Qt::ShiftModifier); }, 0, 0},
    };
    for (const Row& r : rows) {
        r.gesture();
        EXPECT_EQ(WaitForFrame(r.frame), r.frame) << r.what;
        EXPECT_EQ(slider->GetCursorTime(), r.cursor < 0 ? FrameTime(r.frame) : r.cursor) << r.what;
        EXPECT_EQ(PositionField()->GetTime(), slider->GetCursorTime()) << r.what;
    }
    EXPECT_TRUE(recorder.commands.empty());  // none went past the transport
    // Without an opened input the transport does nothing.
    view->OpenedFile().SetInputFileName(QString());
    Key(Qt::Key_Right, Qt::ControlModifier);
    Command(ID_JUMP_TWENTIETH_FORWARD);
    Key(Qt::Key_Space);
    EXPECT_EQ(slider->GetCursorTime(), 0);
    EXPECT_FALSE(nav->IsPlaying());
}

// The key frames of a fixture's video as ffprobe sees them, from the file's start.
std::vector<int64_t> ProbedKeyFrames(const QString& path)
{
    CToolProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                 QStringLiteral("-show_entries"), QStringLiteral("format=start_time:packet=pts_time,flags"),
                 QStringLiteral("-of"), QStringLiteral("flat"), path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return {};
    double start = 0;
    std::map<int, double> pts;
    std::set<int> keys;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() != 2)
            continue;
        const QByteArray value = QByteArray(kv[1]).replace('"', "");
        const QList<QByteArray> path = kv[0].split('.');
        if (kv[0] == "format.start_time")
            start = value.toDouble();
        else if (path.size() == 4 && path[0] == "packets") {
            const int n = path[2].toInt();
            if (path[3] == "pts_time")
                pts[n] = value.toDouble();
            else if (path[3] == "flags" && value.startsWith('K'))
                keys.insert(n);
        }
    }
    std::vector<int64_t> out;
    for (int n : keys)
        out.push_back(std::llround((pts[n] - start) * 1e7));
    std::sort(out.begin(), out.end());
    return out;
}

// Sources whose sound starts before the first picture (Matroska and MPEG-TS with AAC, an MP4
// whose video comes late) and one whose picture starts with the file: the cursor starts on the
// first picture, and every press of Right lands on the next key frame the user counts.
class KeyFrameSteps : public Transport, public ::testing::WithParamInterface<const char*> {
protected:
    QString Fixture() const override { return QString::fromLatin1(GetParam()); }
};

TEST_P(KeyFrameSteps, NPressesOfRightLandOnKeyFrameN)
{
    const std::vector<int64_t> keys = ProbedKeyFrames(path);
    ASSERT_GE(keys.size(), 4u);
    transport->SourceOpened(duration, keys.back());
    EXPECT_EQ(slider->GetCursorTime(), keys[0]) << "the cursor starts on the first picture";
    if (const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !dir.isEmpty())
        view->grab().save(QDir(dir).filePath(QStringLiteral("first-picture-%1.png").arg(Fixture())));
    for (size_t n = 1; n < 4; ++n) {
        Key(Qt::Key_Right);
        EXPECT_EQ(slider->GetCursorTime(), keys[n]) << "Right pressed " << n << " times";
        EXPECT_EQ(WaitForFrame(int(25 * n)), int(25 * n)) << "Right pressed " << n << " times";
    }
    // Jump to Movie Start puts the cursor at 0, before the first picture, which is the one
    // shown: the next key frame is the second.
    Command(ID_JUMP_TO_START);
    ASSERT_EQ(slider->GetCursorTime(), 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(slider->GetCursorTime(), keys[1]);
    EXPECT_EQ(WaitForFrame(25), 25);
}

INSTANTIATE_TEST_SUITE_P(, KeyFrameSteps,
                         ::testing::Values("mkv_h264_aac_srt.mkv", "mkv_h264_aac_lang.mkv", "ts_h264_aac.ts",
                                           "mp4_h264_2aac.mp4", "mp4_h264_aac_late_video.mp4"),
                         [](const auto& info) {
                             return QString::fromLatin1(info.param).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

TEST_F(Transport, AnActiveMarkerStepsInsteadOfTheCursor)
{
    const int64_t id = slider->AddMarker(FrameTime(50));
    ASSERT_GE(id, 0);
    const int32_t index = slider->FindMarkerById(id);
    nav->SetActiveMarker(index);
    const int64_t cursor = slider->GetCursorTime();
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(WaitForFrame(51), 51);
    tagSLIDERMARKER m;
    ASSERT_TRUE(slider->GetMarker(index, m));
    EXPECT_EQ(m.time, FrameTime(51));
    Key(Qt::Key_Left);
    ASSERT_TRUE(slider->GetMarker(index, m));
    EXPECT_EQ(m.time, FrameTime(50));
    EXPECT_EQ(WaitForFrame(50), 50);
    EXPECT_EQ(slider->GetCursorTime(), cursor);
    // Stop forgets the marker: the cursor moves again.
    Click(IDC_STOP_BUTTON);
    EXPECT_EQ(nav->GetActiveMarker(), -1);
}

TEST_F(Playback, PlayPauseStopAndTheEndOfTheStream)
{
    Key(Qt::Key_Space);
    EXPECT_TRUE(Playing());
    EXPECT_FALSE(view->ControlSet().Get(IDC_PLAY_BUTTON)->isVisible());
    EXPECT_TRUE(view->ControlSet().Get(IDC_PAUSE_BUTTON)->isVisible());
    EXPECT_TRUE(PositionField()->IsReadOnlyMode());
    // The play timer carries the cursor along.
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() > 5 * kFrame; }, 5000));
    Click(IDC_PAUSE_BUTTON);
    EXPECT_FALSE(Playing());
    EXPECT_TRUE(view->ControlSet().Get(IDC_PLAY_BUTTON)->isVisible());
    EXPECT_FALSE(PositionField()->IsReadOnlyMode());
    const int64_t paused = slider->GetCursorTime();
    EXPECT_GT(paused, 0);
    EXPECT_EQ(PositionField()->GetTime(), paused);
    // Stop leaves the player paused at the start.
    Click(IDC_STOP_BUTTON);
    EXPECT_EQ(WaitForFrame(0), 0);
    EXPECT_EQ(slider->GetCursorTime(), 0);
    EXPECT_EQ(PositionField()->GetTime(), 0);

}

// Video only: the graph completes when its one renderer has drawn the last frame.
class PlaybackToTheEnd : public Playback {
protected:
    QString Fixture() const override { return QStringLiteral("mp4_h264_anamorphic.mp4"); }
};

TEST_F(PlaybackToTheEnd, PlayRunsOutAtTheEndAndStartsAgainFromTheBeginning)
{
    Command(ID_JUMP_TO_END);
    const int64_t end = slider->GetCursorTime();
    Key(Qt::Key_Left, Qt::ControlModifier);
    Key(Qt::Key_Left, Qt::ControlModifier);
    ASSERT_LT(slider->GetCursorTime(), end);
    Click(IDC_PLAY_BUTTON);
    EXPECT_TRUE(Playing());
    // The next tick after the end leaves the play state with the cursor at the timeline's end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Playing(); }, 5000));
    EXPECT_EQ(slider->GetCursorTime(), end);
    EXPECT_TRUE(view->ControlSet().Get(IDC_PLAY_BUTTON)->isVisible());
    // Play at the very end starts again from the beginning.
    Click(IDC_PLAY_BUTTON);
    EXPECT_TRUE(Playing());
    EXPECT_LT(slider->GetCursorTime(), kSecond);
    Click(IDC_PAUSE_BUTTON);
}

TEST_F(Transport, StepMenuTextsWithoutVideoAndMute)
{
    CWnd* mute = view->ControlSet().Get(IDC_MUTE_BUTTON);
    const QImage unmuted = mute->grab().toImage();
    Click(IDC_MUTE_BUTTON);
    EXPECT_TRUE(nav->IsMuted());
    EXPECT_NE(mute->grab().toImage(), unmuted);
    Click(IDC_MUTE_BUTTON);
    EXPECT_FALSE(nav->IsMuted());
    EXPECT_EQ(mute->grab().toImage(), unmuted);

    nav->UpdateStepMenuTexts(true);
    QMenu* navigation = view->Menus().GetSubMenu(3);
    EXPECT_EQ(FindMenuCommand(navigation, ID_NEXT_FRAME)->text(),
              QStringLiteral("25 Milliseconds Forward\tCtrl + Right"));
    EXPECT_EQ(FindMenuCommand(navigation, ID_PREV_KFRAME)->text(), QStringLiteral("1 Second Backward\tLeft"));
    nav->UpdateStepMenuTexts(false);
    EXPECT_EQ(FindMenuCommand(navigation, ID_NEXT_KFRAME)->text(), QStringLiteral("Next K Frame\tRight"));
}

TEST_F(Transport, ZoomCommandsAndTheirMenuItems)
{
    const auto items = [&] {
        std::string s;
        for (UINT id : {ID_ZOOM_IN, ID_MAXIMIZE_ZOOM, ID_ZOOM_OUT, ID_RESET_ZOOM})
            s += view->Menus().IsMenuItemEnabled(2, id) ? '1' : '0';
        return s;
    };
    EXPECT_EQ(items(), "1100");
    Command(ID_ZOOM_IN);
    EXPECT_GT(slider->GetZoom(), 1.0);
    EXPECT_EQ(items(), "1111");
    Command(ID_ZOOM_OUT);
    EXPECT_EQ(slider->GetZoom(), 1.0);
    EXPECT_EQ(items(), "1100");
    Command(ID_MAXIMIZE_ZOOM);
    EXPECT_EQ(slider->GetZoom(), slider->GetMaxZoom());
    EXPECT_EQ(items(), "0011");
    // Moving the zoomed area shows a later part of the timeline.
    tagSLIDERVIEWSTATE before, after;
    slider->GetViewState(before);
    Key(Qt::Key_Right, Qt::AltModifier);
    slider->GetViewState(after);
    EXPECT_GT(after.visibleStart, before.visibleStart);
    Key(Qt::Key_Left, Qt::AltModifier);
    slider->GetViewState(after);
    EXPECT_EQ(after.visibleStart, before.visibleStart);
    Command(ID_RESET_ZOOM);
    EXPECT_EQ(slider->GetZoom(), 1.0);
    EXPECT_EQ(items(), "1100");
    // The zoom-step slider sends only a step the control does not show already.
    zoom->OnZoomStepSlider(2);
    EXPECT_EQ(slider->GetZoomStepIndex(), 2);
    // Without a file the four zoom commands do nothing.
    view->OpenedFile().SetInputFileName(QString());
    const double z = slider->GetZoom();
    Command(ID_ZOOM_IN);
    EXPECT_EQ(slider->GetZoom(), z);
}

TEST_F(Transport, TimeFormatsOfTheFieldsAndTheDuration)
{
    // Frame 26 is the second frame of second 1.
    Command(ID_JUMP_TO_START);
    for (int i = 0; i < 26; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_EQ(slider->GetCursorTime(), FrameTime(26));
    struct Row {
        UINT command;
        int mode;
        const char* position;
        const char* duration;
    };
    for (const Row& r : {Row {ID_TIME_AND_FRAMES, 1, "00:00:01;01", "/ 00:00:10;00"}, Row {ID_TIME_MODE, 0,
        "00:00:01,061", "/ 00:00:10,021"},
                         Row {ID_TIME_MODE, 0, "00:00:01,061", "/ 00:00:10,021"}}) {
        // As the frame relays its View menu's item.
        view->SendMessage(WM_VIEW_APPFRAME_COMMAND, MAKEWPARAM(r.command, 0), 0);
        EXPECT_EQ(slider->GetTimeMode(), r.mode);
        EXPECT_EQ(PositionText(), QString::fromLatin1(r.position)) << r.command;
        EXPECT_EQ(qobject_cast<CSkinStatic*>(view->ControlSet().Get(IDC_DURATION_LABEL))->GetText(),
                  QString::fromLatin1(r.duration));
        EXPECT_EQ(FindMenuCommand(view->Menus().GetSubMenu(2), ID_TIME_AND_FRAMES)->isChecked(), r.mode == 1);
        EXPECT_EQ(FindMenuCommand(view->Menus().GetSubMenu(2), ID_TIME_MODE)->isChecked(), r.mode == 0);
    }
    // A time typed in the frame form is read back through the frame times.
    REFERENCE_TIME t = 0;
    ASSERT_EQ(frames->GetFrameTime(3 * kSecond, 5, &t), S_OK);
    EXPECT_EQ(t, FrameTime(75 + 5));
    ASSERT_EQ(frames->GetFrameTime(5000000, -1, &t), S_OK);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(CViewZoom::GetTimeModeName(1, true), QStringLiteral("(h:min:s;frame)"));
    EXPECT_EQ(CViewZoom::GetTimeModeName(2, false), QStringLiteral("Time in tens of ms"));
    EXPECT_EQ(CViewZoom::GetTimeModeName(3, false), QString());
}

// The frame counts of the fields belong to the file that is open: a new file is asked again,
// and a question the source could not answer yet is not remembered as "no frames".
TEST_F(Transport, FrameCountsAreAskedAgainAfterAnOpenOrAFailure)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    const int64_t t = kSecond + kSecond / 100;  // 1.01 s: before the first frame of the second here
    int count = -1;
    ASSERT_EQ(frames->GetFramesInSec(t, &count), S_OK);
    EXPECT_EQ(count, 0);

    // The other file has a frame at exactly 1 s. The open asks while the index is being read.
    tagSLIDERSOURCEINFO info;
    info.sourceName = FixturePath("avi_mpeg4_mp3.avi");
    slider->Reset(&info);
    nav->SetSource(duration, 0);
    const HRESULT early = frames->GetFramesInSec(t, &count);
    ASSERT_TRUE(WaitForEvents([&] { return !static_cast<slider::CQVLSliderCtrl*>(slider)->HasBackgroundWork(); }, 20000));
    if (FAILED(early)) {
        EXPECT_EQ(frames->CachedCount(), 0u);
    }
    ASSERT_EQ(frames->GetFramesInSec(t, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(PositionField()->FormatTime(t, 1), QStringLiteral("00:00:01;01"));
}

}  // namespace
