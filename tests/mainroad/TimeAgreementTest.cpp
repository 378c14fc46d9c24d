// The picture, the position field, the timeline's cursor and a new marker stand at one time,
// whatever came before the keys: files from the command line and from a second start with
// their tabs, a play and a pause. The time fields name the frame shown, also while playing and
// after a project is loaded; the View menu's timeline layers change the timeline; a source that
// goes away while it plays stops the transport with a word to the user.
#include <QFile>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "PlayerTestSupport.h"
#include "app/ViewControls.h"
#include "components/slider/SliderControl.h"
#include "controls/SkinEditFrames.h"
#include "platform/dshow/BuiltinFilters.h"
#include "workspace/WorkspaceProjects.h"

namespace {

constexpr int64_t kS = 10000000;
constexpr int64_t kFrame = 400000;  // the fixtures run at 25 fps, a key frame every second
const QString kFixture = QStringLiteral("mp4_h264_2aac.mp4");
const QString kOtherKind = QStringLiteral("mp4_h264_anamorphic.mp4");  // joins no timeline of the first

// Each case starts the program itself, with its own command line.
class TimeAgreement : public MainWindowTest {
protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void TearDown() override
    {
        if (theApp.GetMainFrame()) {
            MainWindowTest::TearDown();
            theApp.ExitInstance();
        }
    }

    QString Copy(const QString& fixture, const QString& name)
    {
        const QString path = out.filePath(name);
        EXPECT_TRUE(QFile::copy(FixturePath(fixture), path)) << fixture.toStdString();
        return path;
    }
    // A fresh home each start: nothing of an earlier start is offered back.
    bool StartWith(const QStringList& files)
    {
        home = std::make_unique<QTemporaryDir>();
        if (!home->isValid() || !mainroad::StartProgram(*home, files))
            return false;
        return QTest::qWaitFor([] { return Parts() && Parts()->Opening().IsFileLoaded() && VideoShown(); }, 30000) && WaitSettled();
    }

    static CSkinEditFramesEx* Field(int id) { return qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(id)); }
    static QString FieldText(int id) { return Field(id) ? Field(id)->GetText() : QString(); }
    static IQVLSliderCtrl& Slider() { return *View().ControlSet().Slider(); }
    // The number the fixture draws into the picture the window shows; -1 for none.
    static int ShownFrame()
    {
        CVideoRenderer* r = Parts()->Session().Player() ? RendererOf(*Parts()->Session().Player()) : nullptr;
        return r ? FrameNumberOfImage(r->LastFrame()) : -1;
    }
    // The text the time fields show for a frame of the fixture.
    static QString FrameText(int frame)
    {
        return QString::asprintf("00:00:%02d;%02d", frame / 25, frame % 25);
    }
    static std::vector<int64_t> MarkerTimes()
    {
        std::vector<int64_t> times;
        for (const QVL_TimeLineMarker& m : Slider().GetMarkers())
            times.push_back(m.time);
        return times;
    }
    // The picture, the position field and the cursor agree on frame; the picture may come a
    // moment after the key. firstPicture: where the file's second picture starts, less a frame
    // (a transport stream's sound may begin before its pictures; the first shows from the start).
    static void ExpectAgreeOn(int frame, const std::string& what, int64_t firstPicture = 0)
    {
        EXPECT_TRUE(QTest::qWaitFor([frame] { return ShownFrame() == frame; }, 5000)) << what << ": picture " << ShownFrame();
        // Until the timeline's index of the file is read, the field counts no frames in the second;
        // it names the frame once the index is in.
        EXPECT_TRUE(QTest::qWaitFor([frame] { return FieldText(IDC_POSITION_FIELD) == FrameText(frame); }, 5000))
            << what << ": field " << FieldText(IDC_POSITION_FIELD).toStdString();
        // A cut fragment collapsed off the timeline leaves the cursor's timeline time short of
        // the source's by its length: the picture there is the one after it.
        // Times rounded by the container's time base may differ in the last digit; the first
        // picture stands anywhere from the start to its own time.
        const int64_t cursor = Slider().GetSourcePlace(Slider().GetCursorTime()).full;
        if (frame == 0)
            EXPECT_LE(cursor, firstPicture + 10) << what;
        else
            EXPECT_NEAR(double(cursor), double(firstPicture + frame * kFrame), 10) << what;
    }
    // A click on Play, a moment of playing, a click on Pause.
    static void PlayAndPause()
    {
        QWidget* play = View().ControlSet().Get(IDC_PLAY_BUTTON);
        QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([] { return ShownFrame() >= 12; }, 10000)) << "it plays";
        QWidget* pause = View().ControlSet().Get(IDC_PAUSE_BUTTON);
        ASSERT_TRUE(pause->isVisible());
        QTest::mouseClick(pause, Qt::LeftButton, {}, pause->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([] { return View().ControlSet().Get(IDC_PLAY_BUTTON)->isVisible(); }, 5000));
        QTest::qWait(300);  // the preview is back on the whole source
        EXPECT_TRUE(WaitSettled());
    }

    std::unique_ptr<QTemporaryDir> home;
};

// Fault: with other tabs beside the file (a second start) and a play and pause before, M put the
// end marker on the begin marker, and the picture stayed where the cursor had been stepped.
TEST_F(TimeAgreement, TheMarkersThePictureTheFieldAndTheCursorStandAtOneTimeAfterAnyStart)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    VANTOREL_REQUIRE_FIXTURE(kOtherKind);
    struct Road {
        const char* what;
        bool secondStart, playAndPause;
    };
    for (const Road& road : {Road {"one file", false, false}, Road {"a second start", true, false},
                             Road {"a play and pause", false, true}, Road {"a second start, a play and pause", true, true}}) {
        SCOPED_TRACE(road.what);
        const QString file = Copy(kFixture, QStringLiteral("road%1%2.mp4").arg(int(road.secondStart)).arg(int(road.playAndPause)));
        ASSERT_TRUE(StartWith({file})) << boxes.join(u'|').toStdString();
        if (road.secondStart) {
            // Two more files handed over by second starts: each fits no timeline of the first.
            Frame().QueueFiles({Copy(kOtherKind, QStringLiteral("other-a%1.mp4").arg(int(road.playAndPause)))});
            ASSERT_TRUE(WaitSettled());
            Frame().QueueFiles({Copy(kOtherKind, QStringLiteral("other-b%1.mp4").arg(int(road.playAndPause)))});
            ASSERT_TRUE(WaitSettled());
            ASSERT_GE(Tabs().GetEditingItems().size(), 2u) << "the others have tabs beside the first";
            ASSERT_TRUE(ClickTab(Tabs().GetEditingItems().front()));
            ASSERT_EQ(View().OpenedFile().GetInputFileName(), file);
            QApplication::setActiveWindow(&Frame());
            View().ControlSet().SliderWindow()->setFocus();
        }
        if (road.playAndPause) {
            PlayAndPause();
            Key(Qt::Key_Home);
            View().ControlSet().SliderWindow()->setFocus();
        }
        ExpectAgreeOn(0, "at the start");

        Key(Qt::Key_Right);
        Key(Qt::Key_Right);
        ExpectAgreeOn(50, "two key frames on");
        Key(Qt::Key_N);
        for (int i = 0; i < 6; ++i)
            Key(Qt::Key_Right);
        ExpectAgreeOn(200, "six more");
        Key(Qt::Key_M);
        const std::vector<int64_t> marks = MarkerTimes();
        EXPECT_EQ(marks, (std::vector<int64_t> {0, 2 * kS, 8 * kS, 10 * kS})) << "the marks: N at 2 s, M at 8 s";
        ExpectAgreeOn(200, "after M");
        if (!road.secondStart && !road.playAndPause)
            Shot("time-agreement-after-m", &Frame());
        Key(Qt::Key_Right, Qt::ControlModifier);
        ExpectAgreeOn(201, "a frame on");
        Key(Qt::Key_Left, Qt::ControlModifier);
        ExpectAgreeOn(200, "a frame back");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
        TearDown();
        boxes.clear();
        MainWindowTest::SetUp();
    }
}

// Fault: a transport stream opened by Ctrl+O from an empty start plays through its tab's
// timeline, and there every seek showed the first picture of the next group of pictures (up to
// 2 s late) while the field and the cursor named the right one. The command line opens the file
// itself; both roads, for an MP4 and for transport streams of 2 s groups whose clocks start at
// 1.46 s and at 601.4 s.
TEST_F(TimeAgreement, ThePictureStandsAtTheCursorOnEveryRoadInEveryContainer)
{
    struct File {
        const char* fixture;
        int keyStep;           // frames from one key frame to the next
        int64_t firstPicture;  // a frame before the second picture
    };
    for (const File& file : {File {"mp4_h264_2aac.mp4", 25, 0}, File {"ts_h264_aac_gop2s.ts", 50, 213330},
                             File {"ts_h264_aac_gop2s_600s.ts", 50, 213330}}) {
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(file.fixture));
        for (const bool commandLine : {true, false}) {
            SCOPED_TRACE(std::string(file.fixture) + (commandLine ? ", from the command line" : ", by Ctrl+O from an empty start"));
            const QString path = Copy(QString::fromLatin1(file.fixture),
                                      QStringLiteral("road%1-%2").arg(int(commandLine)).arg(QString::fromLatin1(file.fixture)));
            if (commandLine) {
                ASSERT_TRUE(StartWith({path})) << boxes.join(u'|').toStdString();
            } else {
                home = std::make_unique<QTemporaryDir>();
                ASSERT_TRUE(home->isValid() && mainroad::StartProgram(*home));
                openAnswers = {path};
                Key(Qt::Key_O, Qt::ControlModifier);
                ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded() && VideoShown(); }, 30000));
                ASSERT_TRUE(WaitSettled());
                openAnswers.clear();
                QApplication::setActiveWindow(&Frame());
                View().ControlSet().SliderWindow()->setFocus();
            }
            // The timeline knows the key frames once its index is in.
            const auto* timeline = static_cast<const slider::CQVLSliderCtrl*>(View().ControlSet().Slider());
            ASSERT_TRUE(QTest::qWaitFor([timeline] { return !timeline->HasBackgroundWork(); }, 20000));
            ExpectAgreeOn(0, "at the start", file.firstPicture);
            Key(Qt::Key_Right);
            ExpectAgreeOn(file.keyStep, "a key frame on", file.firstPicture);
            Key(Qt::Key_Right);
            ExpectAgreeOn(2 * file.keyStep, "another key frame on", file.firstPicture);
            for (int i = 0; i < 7; ++i)
                Key(Qt::Key_Right, Qt::ControlModifier);
            ExpectAgreeOn(2 * file.keyStep + 7, "seven frames on, inside the group", file.firstPicture);
            Key(Qt::Key_N);
            EXPECT_NEAR(double(MarkerTimes().at(1)), double(file.firstPicture + (2 * file.keyStep + 7) * kFrame), 10)
                << "N marks the picture shown";
            Key(Qt::Key_Left, Qt::ControlModifier);
            ExpectAgreeOn(2 * file.keyStep + 6, "a frame back", file.firstPicture);
            Key(Qt::Key_Home);
            ExpectAgreeOn(0, "back at the start", file.firstPicture);
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
            TearDown();
            boxes.clear();
            MainWindowTest::SetUp();
        }
    }
}

// Fault: while playing, the position field counted whole seconds (its frame part stayed 00).
TEST_F(TimeAgreement, ThePositionFieldNamesTheFrameWhilePlaying)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_TRUE(StartWith({Copy(kFixture, QStringLiteral("play.mp4"))}));
    QWidget* play = View().ControlSet().Get(IDC_PLAY_BUTTON);
    QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
    // Each text the field shows while playing, beside the cursor's time then.
    int withFrames = 0, shown = 0;
    QString last;
    for (int i = 0; i < 200 && shown < 8 && View().ControlSet().Get(IDC_PAUSE_BUTTON)->isVisible(); ++i) {
        QTest::qWait(10);
        const QString text = FieldText(IDC_POSITION_FIELD);
        if (text == last)
            continue;
        last = text;
        ++shown;
        withFrames += !text.endsWith(QStringLiteral(";00"));
        EXPECT_EQ(text, FrameText(int(Slider().GetCursorTime() / kFrame))) << "the field names the cursor's frame";
    }
    EXPECT_GE(shown, 4) << "the field follows playing";
    EXPECT_GE(withFrames, shown / 2) << "the field names frames, not only seconds";
    QWidget* pause = View().ControlSet().Get(IDC_PAUSE_BUTTON);
    QTest::mouseClick(pause, Qt::LeftButton, {}, pause->rect().center());
}

// Fault: after a play and a pause the fragment fields read 00:00:00;00 instead of the fragment
// under the cursor; the steps did the same.
TEST_F(TimeAgreement, TheFragmentFieldsShowTheFragmentUnderTheCursorAfterStepsAndAPause)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_TRUE(StartWith({Copy(kFixture, QStringLiteral("fragments.mp4"))}));
    // A first fragment of three seconds leaves a loaded machine room to pause inside it.
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Right);
    Key(Qt::Key_N);
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Right);
    Key(Qt::Key_M);  // [3 s, 6 s) cut
    Key(Qt::Key_Home);
    for (int i = 0; i < 4; ++i)
        Key(Qt::Key_Right);
    const auto expectFragment = [](int from, int to, const std::string& what) {
        EXPECT_EQ(FieldText(IDC_FRAGMENT_START_FIELD), FrameText(from)) << what;
        EXPECT_EQ(FieldText(IDC_FRAGMENT_END_FIELD), FrameText(to)) << what;
    };
    // The cut collapsed off the timeline: four steps stand a second into the last fragment.
    EXPECT_EQ(FieldText(IDC_FRAGMENT_START_FIELD), FrameText(150)) << "stepped into the last fragment";
    EXPECT_NE(FieldText(IDC_FRAGMENT_END_FIELD), FrameText(0)) << "stepped into the last fragment";
    Key(Qt::Key_Home);
    QWidget* play = View().ControlSet().Get(IDC_PLAY_BUTTON);
    QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return ShownFrame() >= 8; }, 10000));
    QWidget* pause = View().ControlSet().Get(IDC_PAUSE_BUTTON);
    QTest::mouseClick(pause, Qt::LeftButton, {}, pause->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return View().ControlSet().Get(IDC_PLAY_BUTTON)->isVisible(); }, 5000));
    ASSERT_LT(Slider().GetCursorTime(), 3 * kS) << "paused in the first fragment";
    expectFragment(0, 75, "paused");
}

// Fault: after Load Project the time fields named no frame (03;00 for frame 82) until moved.
TEST_F(TimeAgreement, TheFieldsOfALoadedProjectNameTheirFrames)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_TRUE(StartWith({Copy(kFixture, QStringLiteral("project.mp4"))}));
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Right);
    Key(Qt::Key_N);
    for (int i = 0; i < 7; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    ExpectAgreeOn(82, "stepped");
    saveAnswer = out.filePath(QStringLiteral("frames.ssp"));
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(saveAnswer); }, 5000));
    TearDown();
    MainWindowTest::SetUp();

    // The next start, the project loaded from the File menu.
    home = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(mainroad::StartProgram(*home));
    openAnswer = saveAnswer;
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded() && VideoShown(); }, 30000));
    ASSERT_TRUE(WaitSettled());
    EXPECT_TRUE(QTest::qWaitFor([] { return FieldText(IDC_POSITION_FIELD) == FrameText(82); }, 5000))
        << FieldText(IDC_POSITION_FIELD).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 82; }, 5000)) << ShownFrame();
    EXPECT_EQ(FieldText(IDC_FRAGMENT_START_FIELD), FrameText(75));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// Fault: View > Frames Thumbnails and View > Show Audio Curve only flipped their check: the
// timeline kept its rows. They do what the buttons beside the ruler do.
TEST_F(TimeAgreement, TheViewMenusTimelineLayersShowAndHideTheTimelinesRows)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_TRUE(StartWith({Copy(kFixture, QStringLiteral("layers.mp4"))}));
    QWidget* timeline = View().ControlSet().SliderWindow();
    const auto checked = [](UINT id) {
        QAction* a = FindMenuCommand(View().Menus().GetSubMenu(kViewMenu), id);
        return a && a->isChecked();
    };
    const auto picture = [timeline] { return timeline->grab().toImage(); };
    // The thumbnails and the curve drawn: the timeline has nothing more on its way.
    const auto* rows = static_cast<const slider::CQVLSliderCtrl*>(View().ControlSet().Slider());
    ASSERT_TRUE(QTest::qWaitFor([rows] { return !rows->HasBackgroundWork(); }, 20000));
    const QImage full = picture();
    for (UINT layer : {ID_SHOW_FRAME_THUMBNAILS, ID_SHOW_AUDIO_CURVE}) {
        SCOPED_TRACE(layer);
        ASSERT_TRUE(checked(layer));
        // The frame passes its menu's commands on by a posted message.
        ASSERT_TRUE(ChooseFromMenu(kViewMenu, layer));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !checked(layer); }, 2000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return picture() != full; }, 2000)) << "the timeline drops the row";
        const int off = layer == ID_SHOW_FRAME_THUMBNAILS ? IDC_THUMBNAILS_OFF_BUTTON : IDC_AUDIO_CURVE_OFF_BUTTON;
        EXPECT_TRUE(View().ControlSet().Get(off)->isVisible()) << "the button that turns it on again shows";
        ASSERT_TRUE(ChooseFromMenu(kViewMenu, layer));
        EXPECT_TRUE(QTest::qWaitFor([&] { return checked(layer); }, 2000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return picture() == full; }, 2000)) << "the row is back as it was";
    }
}

// Fault: a source deleted while it played froze the picture with Pause still shown and nothing
// said. Playing stops, Play shows, and a box names the file.
TEST_F(TimeAgreement, ASourceDeletedWhileItPlaysStopsThePlayingWithAMessage)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString file = Copy(kFixture, QStringLiteral("deleted.mp4"));
    ASSERT_TRUE(StartWith({file}));
    // A cut: playing goes through the kept fragments, each read from the file when it comes.
    Key(Qt::Key_Right);
    Key(Qt::Key_N);
    for (int i = 0; i < 5; ++i)
        Key(Qt::Key_Right);
    Key(Qt::Key_M);
    Key(Qt::Key_Home);
    QWidget* play = View().ControlSet().Get(IDC_PLAY_BUTTON);
    QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return View().ControlSet().Get(IDC_PAUSE_BUTTON)->isVisible() && ShownFrame() >= 3; }, 10000));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 10000)) << "the user is told";
    EXPECT_TRUE(boxes.join(u'|').contains(file)) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return View().ControlSet().Get(IDC_PLAY_BUTTON)->isVisible(); }, 5000)) << "Play shows";
    EXPECT_FALSE(View().ControlSet().Get(IDC_PAUSE_BUTTON)->isVisible());
    // The window still answers the keys.
    Key(Qt::Key_Home);
    EXPECT_EQ(FieldText(IDC_POSITION_FIELD), FrameText(0));
}

} // namespace
