// The markers on the timeline under the user's mouse, through the real window: a marker dragged
// lands on a frame as one step of Edit > Undo and Redo and changes the project; a marker pressed
// or double-clicked shows its picture; the two K-frame positioning items snap the cursor and a
// dropped marker to key frames. And switching the library and the timeline in step in
// Preferences puts the library's files on the timeline at once.
#include <QContextMenuEvent>
#include <QFile>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "PlayerTestSupport.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "components/slider/SliderControl.h"
#include "components/slider/SliderWidget.h"
#include "controls/SkinEditFrames.h"
#include "platform/com/ModuleConfig.h"
#include "platform/com/Variant.h"
#include "player/MpegPlayer.h"
#include "prefs/ControlPreferencesDlg.h"
#include "resources/BitmapResources.h"
#include "workspace/DialogHistoryList.h"
#include "workspace/LibraryAdding.h"
#include "workspace/LibraryPreview.h"
#include "workspace/ProjectTabs.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceEditing.h"

namespace {

const QString kFixture = QStringLiteral("mp4_h264_2aac.mp4");  // 25 pictures a second, a key frame every 25
constexpr int64_t kFrame = 400000;
const QString kProjectQuestion = QStringLiteral("Do you want to save changes you made to current project?");

class SliderEvents : public MainWindowTest {
protected:
    // The cut fragment stays on the timeline: its markers stand apart, each under the mouse.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_collapse = View().Options().Get().CollapseCutOutIntervals;
        View().Options().UpdateSettings([](ViewSettings& o) { o.CollapseCutOutIntervals = 0; });
    }
    void TearDown() override
    {
        View().Options().UpdateSettings([this](ViewSettings& o) { o.CollapseCutOutIntervals = m_collapse; });
        MainWindowTest::TearDown();
    }
    int32_t m_collapse = 1;

    static slider::CSliderWidget* Timeline() { return qobject_cast<slider::CSliderWidget*>(View().ControlSet().SliderWindow()); }
    // Where the timeline draws time t on its track (the middle of the picture at t).
    static QPoint PointAt(int64_t t)
    {
        return QPoint(Timeline()->XOf(t + kFrame / 2), Timeline()->TrackRect().center().y());
    }
    static void Drag(QPoint from, QPoint to)
    {
        QWidget* w = Timeline();
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) {
            const QPoint at = from + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }
    static tagSLIDERMARKER Marker(int64_t id)
    {
        tagSLIDERMARKER m;
        View().ControlSet().Slider()->GetMarker(View().ControlSet().Slider()->FindMarkerById(id), m);
        return m;
    }
    static int ShownFrame()
    {
        CVideoRenderer* r = Parts()->Session().Player() ? RendererOf(*Parts()->Session().Player()) : nullptr;
        return r ? FrameNumberOfImage(r->LastFrame()) : -1;
    }
    static QString EditItemText(UINT id)
    {
        QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kEditMenu), id);
        return item ? item->text() : QString();
    }
    static int64_t PositionShown()
    {
        auto* field = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_POSITION_FIELD));
        return field ? field->GetTime() : -1;
    }
    // The timeline has read the file's key frames (in the background after the open).
    static bool KeyFramesKnown()
    {
        ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(View().ControlSet().Slider()->GetModuleConfig());
        CVariant v = CVariant::FromI8(0);
        return config && SUCCEEDED(config->GetValue(&SLP_NextKeyFrame, &v));
    }

    // A copy of the fixture open, its index read, with markers at pictures 25 and 60; the
    // first marker's time and the two markers' ids.
    bool OpenWithTwoMarkers(const QString& name, int64_t& at25, int64_t ids[2])
    {
        const QString source = out.filePath(name);
        if (!QFile::copy(FixturePath(kFixture), source) || !OpenThroughMenu(source) || !QTest::qWaitFor(VideoShown, 5000))
            return false;
        if (!QTest::qWaitFor(KeyFramesKnown, 20000)) {
            ADD_FAILURE() << "the timeline never read the key frames";
            return false;
        }
        MarkFragmentCut(25, 60);
        if (View().ControlSet().Slider()->GetMarkerCount() != 4) {
            ADD_FAILURE() << View().ControlSet().Slider()->GetMarkerCount() << " markers after N and M";
            return false;
        }
        tagSLIDERMARKER m;
        for (int i = 0; i < 2; ++i) {
            View().ControlSet().Slider()->GetMarker(i + 1, m);
            ids[i] = m.id;
        }
        at25 = Marker(ids[0]).time;
        EXPECT_EQ(Marker(ids[1]).time, at25 + 35 * kFrame) << "markers at " << at25 << " and " << Marker(ids[1]).time;
        return Marker(ids[1]).time == at25 + 35 * kFrame;
    }
};

} // namespace

// Fault: a dragged marker moved on screen only: Undo took back the marker added before it, and
// the project read as unchanged, so closing asked nothing.
TEST_F(SliderEvents, ADraggedMarkerIsOneStepOfUndoAndRedoAndChangesTheProject)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    int64_t at25 = 0, ids[2] = {};
    ASSERT_TRUE(OpenWithTwoMarkers(QStringLiteral("drag.mp4"), at25, ids));
    saveAnswer = out.filePath(QStringLiteral("drag.ssp"));
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(saveAnswer); }, 5000));

    Drag(PointAt(at25), PointAt(at25 + 15 * kFrame));
    const int64_t dropped = Marker(ids[0]).time;
    EXPECT_NE(dropped, at25);
    EXPECT_EQ((dropped - at25) % kFrame, 0) << "the marker lands on the start of a picture";
    const int frame = 25 + int((dropped - at25) / kFrame);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownFrame() == frame; }, 5000)) << ShownFrame() << " for " << frame;
    EXPECT_TRUE(EditItemText(ID_EDIT_UNDO).contains(QStringLiteral("(Marker Move)"))) << EditItemText(ID_EDIT_UNDO).toStdString();

    // The drag changed the saved project: closing asks about it (and Cancel keeps everything).
    yesNoAnswer = IDCANCEL;
    EXPECT_FALSE(View().Closing().PrepareToClose());
    EXPECT_TRUE(boxes.join(u'|').contains(kProjectQuestion)) << boxes.join(u'|').toStdString();

    Timeline()->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Marker(ids[0]).time, at25) << "Undo puts the marker back";
    EXPECT_EQ(Marker(ids[1]).time, at25 + 35 * kFrame) << "the other marker stays";
    EXPECT_EQ(View().ControlSet().Slider()->GetMarkerCount(), 4);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Marker(ids[0]).time, dropped) << "Redo moves it again";
}

// Fault: pressing a marker left the picture where the cursor was, and a double-click moved the
// cursor onto the marker while the picture and the position field stayed behind.
TEST_F(SliderEvents, APressedMarkerShowsItsPictureAndADoubleClickTakesTheCursorThere)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    int64_t at25 = 0, ids[2] = {};
    ASSERT_TRUE(OpenWithTwoMarkers(QStringLiteral("press.mp4"), at25, ids));
    QTest::mouseClick(Timeline(), Qt::LeftButton, {}, PointAt(at25 + 75 * kFrame));
    ASSERT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 100; }, 5000)) << ShownFrame();
    const QString undo = EditItemText(ID_EDIT_UNDO);

    QTest::mousePress(Timeline(), Qt::LeftButton, {}, PointAt(at25 + 35 * kFrame));
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 60; }, 5000)) << ShownFrame();
    QTest::mouseRelease(Timeline(), Qt::LeftButton, {}, PointAt(at25 + 35 * kFrame));
    EXPECT_EQ(Marker(ids[1]).time, at25 + 35 * kFrame) << "let go where it was picked up";
    EXPECT_EQ(EditItemText(ID_EDIT_UNDO), undo) << "a marker that did not move is no step";

    QTest::mouseDClick(Timeline(), Qt::LeftButton, {}, PointAt(at25));
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownFrame() == 25; }, 5000)) << ShownFrame();
    EXPECT_EQ(View().ControlSet().Slider()->GetCursorTime(), at25);
    EXPECT_EQ(PositionShown(), View().ControlSet().Slider()->TimelineToMedia(at25));
    EXPECT_EQ(Marker(ids[0]).time, at25);
}

// Fault: with the K-frame positioning items checked, the cursor let go on the timeline and a
// dropped marker stayed on the picture under the mouse instead of its key frame.
TEST_F(SliderEvents, TheKFramePositioningItemsSnapTheCursorAndADroppedMarkerToKeyFrames)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    int64_t at25 = 0, ids[2] = {};
    ASSERT_TRUE(OpenWithTwoMarkers(QStringLiteral("keys.mp4"), at25, ids));
    struct Row {
        const char* what;
        UINT item;
        std::function<int64_t()> gesture;  // what it moved, where it stands now
        int frame;                         // the key frame it lands on
    } rows[] = {
        {"the cursor let go at picture 37", ID_SLIDER_KFRAME_POSITIONING,
         [&] {
             QTest::mouseClick(Timeline(), Qt::LeftButton, {}, PointAt(at25 + 12 * kFrame));
             return View().ControlSet().Slider()->GetCursorTime();
         },
         25},
        {"the marker of picture 60 dropped at picture 87", ID_MARKERS_KFRAME_POSITIONING,
         [&] {
             Drag(PointAt(at25 + 35 * kFrame), PointAt(at25 + 62 * kFrame));
             return Marker(ids[1]).time;
         },
         75},
    };
    for (const Row& row : rows) {
        // The item clicked in the Control menu: its check mark flips.
        QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), row.item);
        ASSERT_TRUE(item && item->isEnabled()) << row.what;
        item->trigger();
        ASSERT_TRUE(item->isChecked()) << row.what;
        EXPECT_EQ(row.gesture(), at25 + (row.frame - 25) * kFrame) << row.what;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShownFrame() == row.frame; }, 5000)) << row.what << ": " << ShownFrame();
        item->trigger();
        EXPECT_FALSE(item->isChecked()) << row.what;
    }
    // Unchecked, the cursor stands on the picture under the mouse again.
    QTest::mouseClick(Timeline(), Qt::LeftButton, {}, PointAt(at25 + 12 * kFrame));
    EXPECT_EQ(View().ControlSet().Slider()->GetCursorTime(), at25 + 12 * kFrame);
}

// Fault: switching a K-frame positioning item left no step in the history: Undo passed it by.
TEST_F(SliderEvents, SwitchingAKFramePositioningItemIsAStepOfUndoAndRedo)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    int64_t at25 = 0, ids[2] = {};
    ASSERT_TRUE(OpenWithTwoMarkers(QStringLiteral("switch.mp4"), at25, ids));
    const struct {
        UINT item;
        const char* check;
        const char* uncheck;
    } rows[] = {
        {ID_SLIDER_KFRAME_POSITIONING, "(Slider K-Frame Postioning Check)", "(Slider K-Frame Positioning Uncheck)"},
        {ID_MARKERS_KFRAME_POSITIONING, "(Markers K-Frame Positioning Check)", "(Markers K-Frame Positioning Uncheck)"},
    };
    // The item in the Control menu, which the frame posts to the workspace, and in the position
    // field's own menu, which the field sends on to it.
    const auto inFieldMenu = [](UINT id) {
        auto* field = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_POSITION_FIELD));
        CWnd* edit = field ? WndFromHandle(field->GetEditHwnd()) : nullptr;
        bool offered = false;
        SetPopupMenuRunner([&offered, id](QMenu* menu, QPoint) -> UINT {
            const QAction* a = FindMenuCommand(menu, id);
            offered = a && a->isEnabled();
            return offered ? id : 0u;
        });
        if (edit) {
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(edit, &click);
            QCoreApplication::processEvents();  // the choice comes as a posted command
        }
        SetPopupMenuRunner({});
        return offered;
    };
    const std::pair<const char*, std::function<bool(UINT)>> routes[] = {
        {"Control menu", [](UINT id) { return mainroad::ChooseFromSubMenu(4, id); }},
        {"position field's menu", inFieldMenu}};
    for (const auto& [route, choose] : routes)
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(route) + " " + row.check);
            QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), row.item);
            ASSERT_TRUE(item && item->isEnabled());
            const bool was = item->isChecked();
            ASSERT_TRUE(choose(row.item));
            EXPECT_TRUE(QTest::qWaitFor([&] { return item->isChecked() != was; }, 5000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return EditItemText(ID_EDIT_UNDO).contains(QLatin1String(was ? row.uncheck : row.check)); }, 5000))
                << EditItemText(ID_EDIT_UNDO).toStdString();
            Timeline()->setFocus();
            Key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(item->isChecked(), was) << "Undo switches it back";
            EXPECT_EQ(Marker(ids[0]).time, at25) << "and nothing else";
            Key(Qt::Key_Y, Qt::ControlModifier);
            EXPECT_NE(item->isChecked(), was) << "Redo switches it again";
            ASSERT_TRUE(choose(row.item));
            EXPECT_TRUE(QTest::qWaitFor([&] { return item->isChecked() == was; }, 5000));
            // The setting follows the item: the next start shows it so.
            EXPECT_EQ((row.item == ID_SLIDER_KFRAME_POSITIONING ? View().Options().Get().UseKeyFramesOnSlider
                                                               : View().Options().Get().UseKeyFramesOnMarkers) == 1, was);
        }
}

// Fault: switching "Synchronize media library list with files on timeline" on in Preferences
// left the files added meanwhile off the timeline until the next add.
TEST_F(SliderEvents, SwitchingTheLibraryInStepWithTheTimelinePutsItsFilesOnTheTimeline)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    // Out of step for the test; as it was after it, whatever happens.
    struct Restore {
        const int32_t was = View().Options().Get().SyncMedialibraryAndTimeline;
        ~Restore() { View().Options().UpdateSettings([this](ViewSettings& o) { o.SyncMedialibraryAndTimeline = was; }); }
    } restore;
    View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
    openAnswer = out.filePath(QStringLiteral("library.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), openAnswer));
    QSignalSpy ended(&View().Library().LibraryAdding(), &CLibraryAdding::addEnded);
    QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
    ASSERT_TRUE(add && add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000));
    ASSERT_EQ(Grid()->GetItemCount(), 1);
    ASSERT_TRUE(WaitSettled());
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded()) << "out of step, an add only adds";

    auto* page = OpenPreferencesPage<CControlPreferencesDlg>();
    ASSERT_TRUE(page);
    CSkinCheckableButton* box = page->GetBox(1360);
    ASSERT_TRUE(box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
    ASSERT_TRUE(page->IsSyncMediaLibraryAndTimelineChecked());
    ClosePreferences();
    EXPECT_EQ(View().Options().Get().SyncMedialibraryAndTimeline, 1);

    const int32_t id = Grid()->GetLibraryItemAt(0)->m_nId;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const std::vector<int32_t>* files = Tabs().GetFileList(Tabs().GetEditingItem());
        return files && *files == std::vector<int32_t> {id} && Parts()->Opening().IsFileLoaded() && !Parts()->Opening().IsOpening();
    }, 20000)) << "the library's file is on the timeline";
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), openAnswer);
}

// Fault: chosen in the real menu, a checkable item was flipped twice, by the menu as it closed and
// by its command: Frame Accuracy could not be switched off, nor Ignore Trimming Errors on.
TEST_F(SliderEvents, CheckableItemsChosenInTheRealMenuSwitchOnceEachTime)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    int64_t at25 = 0, ids[2] = {};
    ASSERT_TRUE(OpenWithTwoMarkers(QStringLiteral("menu.mp4"), at25, ids));
    // The Control menu opened from the menu bar and the item taken with Return, as a user does;
    // the frame posts the chosen command to the workspace.
    const auto choose = [](QAction* item) {
        bool taken = false;
        QTimer::singleShot(0, [&taken, item] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                popup->setActiveAction(item);
                QTest::keyClick(popup, Qt::Key_Return);
                taken = true;
            }
        });
        mainroad::Frame().GetMenuBar()->OpenItem(4);
        QApplication::processEvents();
        return taken;
    };
    yesNoAnswer = IDNO;  // Ignore Trimming Errors: for this run only
    const QString keepQuestion = QStringLiteral("set in new program starts");
    const struct {
        UINT id;
        // What shows that the command was carried out, checked or not.
        std::function<bool(bool checked)> done;
    } rows[] = {
        {ID_FRAME_ACCURACY, [](bool checked) { return View().Options().Get().DefaultTrimmAccuracyMode == (checked ? 1 : 0); }},
        {ID_IGNORE_TRIMMING_ERRORS, [&](bool checked) { return !checked || boxes.join(u'|').contains(keepQuestion); }},
        {ID_SLIDER_KFRAME_POSITIONING, [](bool checked) { return View().Options().Get().UseKeyFramesOnSlider == (checked ? 1 : 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), row.id);
        ASSERT_TRUE(item);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->isEnabled(); }, 20000)) << "the file's frame accuracy was never decided";
        const bool before = item->isChecked();
        for (const bool expected : {!before, before}) {
            boxes.clear();
            ASSERT_TRUE(choose(item));
            EXPECT_TRUE(QTest::qWaitFor([&] { return row.done(expected) && item->isChecked() == expected; }, 5000))
                << "checked " << item->isChecked() << ", boxes " << boxes.join(u'|').toStdString();
        }
    }
}

// Fault: the start and stop fields went on showing the fragment the cursor was in while a marker
// was dragged and after it was dropped.
TEST_F(SliderEvents, TheFragmentFieldsShowTheDraggedMarkersTime)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    int64_t at25 = 0, ids[2] = {};
    ASSERT_TRUE(OpenWithTwoMarkers(QStringLiteral("fields.mp4"), at25, ids));
    auto* start = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_START_FIELD));
    auto* stop = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_END_FIELD));
    ASSERT_TRUE(start && stop);
    QWidget* w = Timeline();
    const QPoint from = PointAt(at25), to = PointAt(at25 + 15 * kFrame);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 2; ++i) {
        const QPoint at = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    const int64_t moving = Marker(ids[0]).time;
    ASSERT_NE(moving, at25);
    EXPECT_EQ(start->GetTime(), moving) << "while it moves";
    EXPECT_EQ(stop->GetTime(), moving);
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    const int64_t dropped = Marker(ids[0]).time;
    EXPECT_EQ(start->GetTime(), dropped) << "where it landed";
    EXPECT_EQ(stop->GetTime(), dropped);
    EXPECT_FALSE(start->IsReadOnlyMode());
    EXPECT_TRUE(stop->IsReadOnlyMode()) << "one marker chosen: its time is typed in the start field";
}

namespace {

// The field shows bitmap id when its outer columns and its top and bottom rows are the
// bitmap's: the caps drawn as they are, the middle column stretched between them.
::testing::AssertionResult ShowsBackground(CSkinEditFramesEx* field, UINT id)
{
    BitmapResource picture;
    if (!LoadBitmapResource(id, &picture))
        return ::testing::AssertionFailure() << "no bitmap " << id;
    const QImage shown = field->grab().toImage();
    const int w = shown.width(), cap = 30;
    const QPoint points[] = {{2, 17}, {w - 3, 17}, {w / 2, 2}, {w / 2, 29}, {1, 2}, {w - 2, 31}};
    for (const QPoint at : points) {
        const int x = at.x() < cap ? at.x() : at.x() >= w - cap ? at.x() - (w - picture.image.width()) : cap;
        const QRgb want = picture.image.pixel(x, at.y()), got = shown.pixel(at);
        if (qRed(want) != qRed(got) || qGreen(want) != qGreen(got) || qBlue(want) != qBlue(got))
            return ::testing::AssertionFailure() << "at " << at.x() << "," << at.y() << " the field shows "
                                                 << QColor(got).name().toStdString() << ", bitmap " << id << " "
                                                 << QColor(want).name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// Fault: the start and stop fields kept one look whatever they bounded, so a kept fragment, a
// cut one, the timeline's ends and a collapsed cut read alike.
TEST_F(SliderEvents, TheFragmentFieldsBackgroundsSayWhatTheirMarkersBound)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    // Every picture is told apart from every other where the test reads it.
    const UINT all[] = {573, 574, 575, 576, 577, 578, 378, 379, 570, 571};
    for (UINT a : all)
        for (UINT b : all)
            if (a != b) {
                BitmapResource pa, pb;
                ASSERT_TRUE(LoadBitmapResource(a, &pa) && LoadBitmapResource(b, &pb));
                EXPECT_NE(pa.image, pb.image) << a << " and " << b;
            }

    struct Row {
        const char* what;
        bool collapse;
        int frame;        // clicked on the timeline's time of that picture (a collapsed cut takes no time)
        int dragMarker;   // or: the marker of that index pressed and moved 5 pictures on
        UINT start, stop;
    };
    // Markers at 0, 25, 60 and the end; 25 to 60 cut.
    const Row rows[] = {
        {"first fragment, kept from the timeline's start", false, 10, -1, 575, 379},
        {"the cut fragment between two markers", false, 40, -1, 571, 570},
        {"last fragment, kept to the timeline's end", false, 120, -1, 378, 578},
        {"the marker ending the kept start dragged", false, 0, 1, 571, 379},
        {"the marker beginning the kept end dragged", false, 0, 2, 378, 570},
        {"first fragment, before a collapsed cut", true, 10, -1, 575, 573},
        {"the fragment after a collapsed cut", true, 60, -1, 574, 578},
    };
    auto* start = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_START_FIELD));
    auto* stop = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_END_FIELD));
    ASSERT_TRUE(start && stop);
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        View().Options().UpdateSettings([&](ViewSettings& o) { o.CollapseCutOutIntervals = row.collapse ? 1 : 0; });
        const QString source = out.filePath(QStringLiteral("back%1.mp4").arg(n++));
        ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source) && OpenThroughMenu(source) && QTest::qWaitFor(VideoShown, 5000));
        ASSERT_TRUE(QTest::qWaitFor(KeyFramesKnown, 20000));
        MarkFragmentCut(25, 60);
        ASSERT_EQ(View().ControlSet().Slider()->GetMarkerCount(), 4);
        QWidget* w = Timeline();
        QPoint to;
        if (row.dragMarker < 0) {
            QTest::mouseClick(w, Qt::LeftButton, {}, PointAt(row.frame * kFrame));
        } else {
            tagSLIDERMARKER m;
            ASSERT_TRUE(View().ControlSet().Slider()->GetMarker(row.dragMarker, m));
            const QPoint from = PointAt(m.time);
            to = PointAt(m.time + 5 * kFrame);
            QTest::mousePress(w, Qt::LeftButton, {}, from);
            QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsBackground(start, row.start) && ShowsBackground(stop, row.stop); }, 5000))
            << "start: " << ShowsBackground(start, row.start).message() << "; stop: " << ShowsBackground(stop, row.stop).message();
        Shot(QStringLiteral("fragment-fields-%1").arg(n).toLatin1().constData(), &Frame());
        if (row.dragMarker >= 0)
            QTest::mouseRelease(w, Qt::LeftButton, {}, to);
        Parts()->Opening().CloseMediaFile();
        Parts()->ProjectTabs()->ResetTimelineItems();
    }
}

// A marker of a collapsed cut let go makes both fragment fields read-only: the cut is not typed
// at. Without the collapse the start field takes the dropped marker's time as typed.
TEST_F(SliderEvents, ADroppedMarkerOfACollapsedCutLeavesTheFieldsReadOnly)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    auto* start = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_START_FIELD));
    auto* stop = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_END_FIELD));
    ASSERT_TRUE(start && stop);
    int n = 0;
    for (const bool collapse : {false, true}) {
        SCOPED_TRACE(collapse ? "collapsed" : "shown");
        View().Options().UpdateSettings([&](ViewSettings& o) { o.CollapseCutOutIntervals = collapse ? 1 : 0; });
        const QString source = out.filePath(QStringLiteral("dropped%1.mp4").arg(n++));
        ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source) && OpenThroughMenu(source) && QTest::qWaitFor(VideoShown, 5000));
        ASSERT_TRUE(QTest::qWaitFor(KeyFramesKnown, 20000));
        MarkFragmentCut(25, 60);
        tagSLIDERMARKER m;
        ASSERT_TRUE(View().ControlSet().Slider()->GetMarker(1, m));
        ASSERT_EQ((m.flags & SLIDER_MARKER_COLLAPSED) != 0, collapse);
        // Picked up and let go where it stands: the press takes the cut's first marker.
        const QPoint at = PointAt(m.time);
        QTest::mousePress(Timeline(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Timeline(), Qt::LeftButton, {}, at);
        EXPECT_EQ(start->IsReadOnlyMode() != FALSE, collapse);
        EXPECT_TRUE(stop->IsReadOnlyMode() != FALSE || !collapse);
        Parts()->Opening().CloseMediaFile();
        Parts()->ProjectTabs()->ResetTimelineItems();
    }
}

// Fault: a layer switched with the timeline's own buttons left the View menu's check and the
// pane's on/off pair showing the state before.
TEST_F(SliderEvents, ALayerSwitchedOnTheTimelineShowsInTheViewMenuAndThePaneButtons)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString source = out.filePath(QStringLiteral("layers.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source));
    ASSERT_TRUE(OpenThroughMenu(source));
    const auto* control = static_cast<const slider::CQVLSliderCtrl*>(View().ControlSet().Slider());
    ASSERT_TRUE(QTest::qWaitFor([control] { return control->ThumbnailsAvailable() && control->WaveformAvailable(); }, 20000));
    const struct {
        UINT item;
        int on, off;
        QRect (slider::CSliderWidget::*toggle)() const;
    } layers[] = {
        {ID_SHOW_FRAME_THUMBNAILS, IDC_THUMBNAILS_ON_BUTTON, IDC_THUMBNAILS_OFF_BUTTON, &slider::CSliderWidget::ThumbToggleRect},
        {ID_SHOW_AUDIO_CURVE, IDC_AUDIO_CURVE_ON_BUTTON, IDC_AUDIO_CURVE_OFF_BUTTON, &slider::CSliderWidget::WaveToggleRect},
    };
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.item);
        QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kViewMenu), layer.item);
        ASSERT_TRUE(item);
        const bool before = item->isChecked();
        for (const bool shown : {!before, before}) {
            QTest::mouseClick(Timeline(), Qt::LeftButton, {}, (Timeline()->*layer.toggle)().center());
            EXPECT_EQ(item->isChecked(), shown);
            EXPECT_EQ(View().ControlSet().Get(layer.on)->isVisible(), shown);
            EXPECT_EQ(View().ControlSet().Get(layer.off)->isVisible(), !shown);
        }
    }
}

// Fault: Ctrl and the wheel over the timeline zoomed it; there as over the rest of the window
// they step a frame (a key frame while Slider K-Frame Positioning is checked).
TEST_F(SliderEvents, CtrlWheelOverTheTimelineStepsAndLeavesTheZoom)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString source = out.filePath(QStringLiteral("wheel.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source));
    ASSERT_TRUE(OpenThroughMenu(source));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    ASSERT_TRUE(QTest::qWaitFor(KeyFramesKnown, 20000));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    QAction* keyFrames = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_SLIDER_KFRAME_POSITIONING);
    ASSERT_TRUE(keyFrames);
    const int64_t step = keyFrames->isChecked() ? 25 * kFrame : kFrame;
    // As the window system delivers it: a wheel the timeline leaves goes on to its parents.
    const auto turn = [](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at = Timeline()->TrackRect().center();
        QWheelEvent wheel(at, Timeline()->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(Timeline(), &wheel);
    };
    const double zoom = slider->GetZoom();
    const int64_t start = slider->GetCursorTime();
    turn(120, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() == start + step; }, 5000)) << slider->GetCursorTime();
    EXPECT_EQ(PositionShown(), start + step);
    turn(-120, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() == start; }, 5000)) << slider->GetCursorTime();
    EXPECT_EQ(slider->GetZoom(), zoom) << "Ctrl and the wheel zoomed";
    // Without Ctrl the wheel is the timeline's own: it zooms and leaves the cursor.
    turn(120, Qt::NoModifier);
    EXPECT_GT(slider->GetZoom(), zoom);
    EXPECT_EQ(slider->GetCursorTime(), start);
}

// Fault: a jump in Tools > History List skipped what Undo and Redo of the Edit menu do after
// their steps: the project read as unchanged, so Exit did not ask, and the picture stayed where
// it was while the cursor stood elsewhere.
TEST_F(SliderEvents, AHistoryListJumpChangesTheProjectAndThePictureFollowsTheCursor)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString source = out.filePath(QStringLiteral("jump.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source));
    ASSERT_TRUE(OpenThroughMenu(source));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    // The picture the cursor stands on (a collapsed cut shows what follows it).
    const auto cursorFrame = [slider] { return int((slider->GetSourcePlace(slider->GetCursorTime()).full + kFrame / 2) / kFrame); };
    // Collapsed, the cut leaves the cursor where it ended; opened up again, the same place on
    // the timeline is another picture.
    View().Options().UpdateSettings([](ViewSettings& o) { o.CollapseCutOutIntervals = 1; });
    MarkFragmentCut(25, 60);
    ASSERT_EQ(slider->GetMarkerCount(), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownFrame() == cursorFrame(); }, 10000)) << ShownFrame() << " for " << cursorFrame();
    const int cut = cursorFrame();

    saveAnswer = out.filePath(QStringLiteral("jump.ssp"));
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(saveAnswer); }, 5000));

    ASSERT_TRUE(ChooseFromMenu(kToolsMenu, ID_HISTORY_LIST));
    EXPECT_FALSE(FindMenuCommand(View().Menus().GetSubMenu(kEditMenu), ID_HISTORY_LIST)) << "one place: Tools";
    CDialogHistoryList* window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CDialogHistoryList*>(w); d && d->isVisible())
                window = d;
        return window != nullptr;
    }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QListWidget& list = window->List();
    ASSERT_EQ(list.count(), 3) << "History Begin and the two markers";
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    QTest::mouseClick(&window->MoveButton(), Qt::LeftButton);
    window->hide();
    ASSERT_EQ(slider->GetMarkerCount(), 2) << "the jump went back to the begin";
    ASSERT_NE(cursorFrame(), cut);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownFrame() == cursorFrame(); }, 10000))
        << "picture " << ShownFrame() << ", cursor on " << cursorFrame();

    yesNoAnswer = IDCANCEL;
    boxes.clear();
    EXPECT_FALSE(View().Closing().PrepareToClose());
    EXPECT_TRUE(boxes.join(u'|').contains(kProjectQuestion)) << boxes.join(u'|').toStdString();
}

// Fault: a sound alone kept the row of pictures it cannot have, empty above its waveform, so a
// tone near full scale read as a thin band in the middle of the timeline.
TEST_F(SliderEvents, ASoundsWaveformFillsTheRowsBetweenTheRulerAndTheTrack)
{
    VANTOREL_REQUIRE_FIXTURE("audio_loud.mp3");
    const QString source = out.filePath(QStringLiteral("loud.mp3"));
    ASSERT_TRUE(QFile::copy(FixturePath("audio_loud.mp3"), source));
    ASSERT_TRUE(OpenThroughMenu(source));
    // The rows under the ruler down to the track, and how many of them the wave reaches in the
    // middle of the tone.
    const auto covered = [](int& band) {
        const QImage shot = Timeline()->grab().toImage();
        const int top = Timeline()->RulerRect().bottom() + 1, bottom = Timeline()->TrackRect().top();
        band = bottom - top;
        int rows = 0;
        for (int y = top; y < bottom; ++y) {
            bool wave = false;
            for (int x = shot.width() / 4; x < shot.width() / 2 && !wave; ++x)
                wave = (shot.pixel(x, y) & 0xFFFFFF) == 0x60B0ECu;
            rows += wave ? 1 : 0;
        }
        return rows;
    };
    int band = 0, rows = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (rows = covered(band)) * 4 >= band * 3 && band > 0; }, 20000))
        << "the wave reaches " << rows << " of " << band << " rows";
    Parts()->Opening().CloseMediaFile();
    Parts()->ProjectTabs()->ResetTimelineItems();
}

// Fault: a jump kept its base after the cursor was clicked elsewhere: the next jump (Page Up,
// 1/20 of the file forward) started from the earlier jump's place, not from the clicked one.
TEST_F(SliderEvents, AJumpAfterAClickOnTheTimelineStartsFromTheClickedPlace)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString source = out.filePath(QStringLiteral("jumps.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source));
    ASSERT_TRUE(OpenThroughMenu(source));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    // The click lands on a picture once the timeline has read the frames.
    ASSERT_TRUE(QTest::qWaitFor(KeyFramesKnown, 20000));
    const int64_t step = View().ControlSet().Slider()->GetTimelineLength() / 20;
    ASSERT_GT(step, 4 * kFrame);
    for (int i = 0; i < 2; ++i)
        Key(Qt::Key_PageUp);
    const int64_t jumped = PositionShown();
    ASSERT_GE(jumped, 2 * step);

    const int64_t clicked = 5 * kFrame;
    QTest::mouseClick(Timeline(), Qt::LeftButton, {}, PointAt(clicked));
    ASSERT_EQ(PositionShown(), clicked);
    Key(Qt::Key_PageUp);
    // One step on, at most to the next picture's start.
    EXPECT_GE(PositionShown(), clicked + step);
    EXPECT_LE(PositionShown(), clicked + step + kFrame);
    EXPECT_EQ(View().ControlSet().Slider()->GetCursorTime(), PositionShown());
}

// Fault: a press on the timeline left the library's tile selected, and a drag while playing
// went on playing under the mouse; the drag now pauses, and the release plays on from where the
// cursor was let go.
TEST_F(SliderEvents, APressClearsTheLibrarysSelectionAndADragPausesPlayingUntilTheRelease)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString source = out.filePath(QStringLiteral("drag.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source));
    ASSERT_TRUE(OpenThroughMenu(source));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    // Another file added to the library previews; back on the edited file's tab, the added
    // file's tile is still the selection.
    const int editTab = Strip()->GetActiveTabID();
    const QString added = out.filePath(QStringLiteral("added.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), added));
    openAnswer = added;
    QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
    ASSERT_TRUE(add && add->isVisible());
    QSignalSpy ended(&View().Library().LibraryAdding(), &CLibraryAdding::addEnded);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000));
    ASSERT_TRUE(WaitSettled());
    if (!Parts()->Opening().IsFileLoaded()) {
        ASSERT_TRUE(ClickTab(editTab));
        ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    }
    std::vector<int> selected;
    Grid()->GetSelectedItems(selected);
    ASSERT_FALSE(selected.empty()) << "the added file's tile is selected";
    ASSERT_TRUE(Parts()->Opening().IsFileLoaded());
    QTest::mouseClick(Timeline(), Qt::LeftButton, {}, PointAt(10 * kFrame));
    Grid()->GetSelectedItems(selected);
    EXPECT_TRUE(selected.empty());

    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    QWidget* pause = View().ControlSet().Get(IDC_PAUSE_BUTTON);
    Key(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pause->isVisible() && slider->GetCursorTime() > 12 * kFrame; }, 5000));
    QWidget* w = Timeline();
    const QPoint from = PointAt(40 * kFrame), to = PointAt(120 * kFrame);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    EXPECT_TRUE(pause->isVisible()) << "a press alone leaves the playing";
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        EXPECT_FALSE(pause->isVisible()) << "dragged, the playing pauses";
    }
    const int64_t let = slider->GetCursorTime();
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    EXPECT_TRUE(pause->isVisible()) << "let go, it plays on";
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() > let + 2 * kFrame; }, 5000))
        << "from " << let << " to " << slider->GetCursorTime();
    Key(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pause->isVisible(); }, 5000));
}

// Fault: in the plain time display a released cursor and a dropped marker moved to the start
// of their picture; only a display that counts frames puts them on frames.
TEST_F(SliderEvents, OnlyTheFramesDisplaySnapsTheReleasedCursorAndADroppedMarker)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    int64_t at25 = 0, ids[2] = {};
    ASSERT_TRUE(OpenWithTwoMarkers(QStringLiteral("modes.mp4"), at25, ids));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    // Inside the picture that starts at t, not on its start.
    const auto inside = [](int64_t time, int64_t t) { return time > t && time < t + kFrame; };
    for (const bool frames : {false, true}) {
        SCOPED_TRACE(frames ? "time and frames" : "time");
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(kViewMenu, frames ? ID_TIME_AND_FRAMES : ID_TIME_MODE));
        auto* field = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_POSITION_FIELD));
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->GetTimeMode() == (frames ? 1 : 0); }, 5000));
        const int64_t picture = at25 + 12 * kFrame;
        QTest::mouseClick(Timeline(), Qt::LeftButton, {}, PointAt(picture));
        if (frames) {
            EXPECT_EQ(slider->GetCursorTime(), picture);
        } else {
            EXPECT_TRUE(inside(slider->GetCursorTime(), picture)) << slider->GetCursorTime();
        }
        const int64_t target = at25 + (frames ? 42 : 44) * kFrame;
        Drag(PointAt(Marker(ids[1]).time), PointAt(target));
        if (frames) {
            EXPECT_EQ(Marker(ids[1]).time, target);
        } else {
            EXPECT_TRUE(inside(Marker(ids[1]).time, target)) << Marker(ids[1]).time;
        }
    }
}
