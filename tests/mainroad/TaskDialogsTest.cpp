// The task dialogs the main window opens in the middle of its work, reached as a user reaches
// them: Tools > Time Calculator over placed markers, the warning of a zoom step that needs
// another time format, and the notice of a stream that cannot be played.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <map>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "components/slider/SliderRecords.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "core/TimeFormat.h"
#include "dialogs/DialogCalc.h"
#include "dialogs/DialogCantRender.h"
#include "dialogs/TaskNotices.h"
#include "workspace/PreviewSession.h"
#include "workspace/WorkspaceProjects.h"
#include "workspace/ViewTaskDialogs.h"

namespace {

const QString kMp4 = QStringLiteral("mp4_h264_2aac.mp4");

class TaskDialogs : public MainWindowTest {
protected:
    static QAction* FrameItem(UINT id) { return FindMenuCommand(View().Menus().GetFrameMenu(), id); }

    // A copy of an AVI file whose video's four-character code names a codec known by name
    // only: its video cannot be rendered, its sound plays.
    QString UnplayableVideo()
    {
        QFile source(FixturePath("avi_mpeg4_mp3.avi"));
        if (!source.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = source.readAll();
        // The stream header's and the format's code.
        if (bytes.count("FMP4") != 2)
            return {};
        bytes.replace("FMP4", "AVS2");
        const QString path = out.filePath(QStringLiteral("unplayable_video.avi"));
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
            return {};
        return path;
    }

    struct Notice {
        QString first, second, link;
    };
    // The cannot-render notices shown from now on are kept in notices and closed; boxes are
    // answered OK.
    void CollectNotices()
    {
        SetModalDialogHook([this](CDialog* d) {
            if (auto* notice = qobject_cast<CDialogCantRender*>(d)) {
                Shot("s10-cant-render", notice);
                const auto text = [notice](int id) {
                    auto* line = qobject_cast<CSkinStatic*>(notice->GetDlgItem(id));
                    return line ? line->GetText() : QString();
                };
                notices.push_back({text(IDC_CANT_RENDER_FIRST), text(IDC_CANT_RENDER_SECOND),
                                   notice->Link() ? notice->Link()->GetURL() : QString()});
                QTest::keyClick(notice, Qt::Key_Escape);
                return -1;
            }
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return int(IDOK);
        });
    }
    std::vector<Notice> notices;
};

// A click on the cut fragment selects its pair of markers; the calculator then takes the two
// markers' times and shows the fragment's length.
TEST_F(TaskDialogs, CalculatorShowsTheMarkersTimes)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    const auto [start, stop] = MarkFragmentCut(25, 60);
    ASSERT_GT(stop, start);
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    QWidget* timeline = View().ControlSet().SliderWindow();
    const auto pairSelected = [slider] {
        int32_t a = -1, b = -1;
        slider->GetSelectedMarkers(&a, &b);
        return a >= 0 && b >= 0;
    };
    // Where the fragment lies on the screen is the timeline's business: the user clicks along
    // the track until the fragment takes the click.
    for (int y = timeline->height() / 3; y < timeline->height() && !pairSelected(); y += std::max(1, timeline->height() / 12))
        for (int x = 0; x < timeline->width() && !pairSelected(); x += std::max(1, timeline->width() / 60))
            QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(x, y));
    ASSERT_TRUE(pairSelected()) << "no click selected the fragment";
    int32_t a = -1, b = -1;
    slider->GetSelectedMarkers(&a, &b);
    tagSLIDERMARKER first, second;
    ASSERT_TRUE(slider->GetMarker(a, first) && slider->GetMarker(b, second));

    ASSERT_TRUE(ChooseFromMenu(kToolsMenu, ID_TIME_CALCULATOR));
    // The frame hands the command on by a posted message.
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->TaskDialogs()->Calculator(); }, 10000));
    CDialogCalc* calc = Parts()->TaskDialogs()->Calculator();
    ASSERT_TRUE(QTest::qWaitFor([calc] { return calc->isVisible(); }, 10000));
    Shot("s8-taskdlg-calculator", calc);
    EXPECT_EQ(calc->Second().GetWindowText(), FormatTime100ns(first.time, false));
    EXPECT_EQ(calc->First().GetWindowText(), FormatTime100ns(second.time, false));
    EXPECT_EQ(calc->Result().GetWindowText(), FormatTime100ns(second.time - first.time, false));
    EXPECT_GT(second.time, first.time);
    EXPECT_TRUE(FrameItem(ID_TIME_CALCULATOR)->isChecked());
    // Escape in the calculator asks the view, which hides it and unchecks the item.
    QTest::keyClick(&calc->First(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([calc] { return !calc->isVisible(); }, 10000));
    EXPECT_FALSE(FrameItem(ID_TIME_CALCULATOR)->isChecked());
}

// Fault: the calculator's time fields showed Slider and Markers K-Frame Positioning as the menu
// resource has them, not as the main window's Control menu has them: the calculator belongs to
// the view, whose own window has no menu.
TEST_F(TaskDialogs, CalculatorFieldsShowTheKFrameItemsAsTheControlMenu)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    // Checked, unlike the field's own menu.
    if (!FrameItem(ID_SLIDER_KFRAME_POSITIONING)->isChecked()) {
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SLIDER_KFRAME_POSITIONING));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return FrameItem(ID_SLIDER_KFRAME_POSITIONING)->isChecked(); }, 5000));
    ASSERT_TRUE(ChooseFromMenu(kToolsMenu, ID_TIME_CALCULATOR));
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->TaskDialogs()->Calculator(); }, 10000));
    CDialogCalc* calc = Parts()->TaskDialogs()->Calculator();
    ASSERT_TRUE(QTest::qWaitFor([calc] { return calc->isVisible(); }, 10000));

    struct State {
        bool checked = false;
        bool enabled = false;
    };
    std::map<UINT, State> shown;
    SetPopupMenuRunner([&shown](QMenu* menu, QPoint) -> UINT {
        for (QAction* a : menu->actions())
            shown[GetActionCommandId(a)] = {a->isChecked(), a->isEnabled()};
        return 0;
    });
    for (CSkinEdit* field : {&calc->First(), &calc->Second()}) {
        shown.clear();
        const QPoint at(5, field->height() / 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
        QApplication::sendEvent(field, &click);
        for (UINT id : {ID_SLIDER_KFRAME_POSITIONING, ID_MARKERS_KFRAME_POSITIONING}) {
            SCOPED_TRACE(id);
            ASSERT_EQ(shown.count(id), 1u) << "the field's menu lacks the item";
            EXPECT_EQ(shown[id].checked, FrameItem(id)->isChecked());
            EXPECT_EQ(shown[id].enabled, FrameItem(id)->isEnabled());
        }
    }
    SetPopupMenuRunner({});
}

// Zooming in until a step needs another time format: with the warning on, No keeps the format
// and the step; Yes takes both.
TEST_F(TaskDialogs, ZoomStepWarningNoKeepsTheFormat)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    if (!FrameItem(ID_SHOW_FORMAT_SWITCH_WARNINGS)->isChecked()) {
        ASSERT_TRUE(ChooseFromMenu(kToolsMenu, ID_SHOW_FORMAT_SWITCH_WARNINGS));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return FrameItem(ID_SHOW_FORMAT_SWITCH_WARNINGS)->isChecked(); }, 5000));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    const int32_t mode = slider->GetTimeMode();
    yesNoAnswer = IDNO;
    int32_t stepBefore = -1;
    // The frame hands the command on by a posted message: each step is taken, or asked about,
    // before the next click.
    for (int i = 0; i < 7 && boxes.isEmpty(); ++i) {
        stepBefore = slider->GetZoomStepIndex();
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(kViewMenu, ID_ZOOM_IN));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty() || slider->GetZoomStepIndex() != stepBefore; }, 10000))
            << "zoom in did nothing at step " << stepBefore;
    }
    ASSERT_EQ(boxes.size(), 1) << "no zoom step asked for another format";
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("The displayed time format will be changed"))) << boxes[0].toStdString();
    EXPECT_EQ(slider->GetTimeMode(), mode);
    EXPECT_EQ(slider->GetZoomStepIndex(), stepBefore);
    auto* steps = View().findChild<CFixedTicksSlider*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->GetCurTick(), stepBefore) << "the zoom-step slider went back";
    EXPECT_TRUE(FrameItem(ID_SHOW_FORMAT_SWITCH_WARNINGS)->isChecked());

    yesNoAnswer = IDYES;
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(kViewMenu, ID_ZOOM_IN));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->GetZoomStepIndex() != stepBefore; }, 10000));
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_NE(slider->GetTimeMode(), mode);
    EXPECT_GT(slider->GetZoomStepIndex(), stepBefore);
}

// A project written with times in tens of milliseconds warns that the display changes format;
// the ticked box switches the warning off, and the next such project opens without it.
TEST_F(TaskDialogs, TenMillisecondProjectWarnsUntilSwitchedOff)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    const QString project = out.filePath(QStringLiteral("old.ssp"));
    {
        QFile f(project);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<timeline><group name=\"%1\"><track><clip src=\"%2\" start=\"00:00:01.00\" "
                               "stop=\"00:00:02.00\"/></track></group></timeline>")
                    .arg(out.filePath(QStringLiteral("cut.mp4")), FixturePath(kMp4))
                    .toUtf8());
    }
    if (!FrameItem(ID_SHOW_FORMAT_SWITCH_WARNINGS)->isChecked()) {
        ASSERT_TRUE(ChooseFromMenu(kToolsMenu, ID_SHOW_FORMAT_SWITCH_WARNINGS));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return FrameItem(ID_SHOW_FORMAT_SWITCH_WARNINGS)->isChecked(); }, 5000));
    QStringList warnings;
    SetModalDialogHook([&](CDialog* d) {
        if (auto* warning = qobject_cast<CDialogTimeModeSwitchInfo*>(d)) {
            warnings << warning->m_strMessageText;
            QTest::mouseClick(warning->GetDlgItem(IDC_NOTICE_DONT_SHOW), Qt::LeftButton);
            QCoreApplication::sendPostedEvents();
            QTest::mouseClick(warning->GetDlgItem(IDC_NOTICE_OK), Qt::LeftButton);
            return -1;
        }
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxes << box->m_strMessageText;
        return qobject_cast<CDlgOK*>(d) ? int(IDOK) : yesNoAnswer;
    });
    for (int round = 0; round < 2; ++round) {
        openAnswer = project;
        QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
        ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
        ASSERT_TRUE(!applied.isEmpty() || applied.wait(20000)) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(applied.takeFirst().at(0).toBool()) << boxes.join(u'|').toStdString();
        ASSERT_EQ(warnings.size(), 1) << "round " << round;
        EXPECT_FALSE(FrameItem(ID_SHOW_FORMAT_SWITCH_WARNINGS)->isChecked());
    }
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("\"Time in tens of ms\""))) << warnings[0].toStdString();
}

// A file whose video no decoder here reads, beside audio that plays: the open goes on with the
// sound, and the notice names the video stream with the words of the player and a help link
// carrying the stream's format code.
TEST_F(TaskDialogs, AnUnplayableVideoBesideAudioOpensWithTheCantRenderNotice)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    const QString path = UnplayableVideo();
    ASSERT_FALSE(path.isEmpty());
    CollectNotices();
    ASSERT_TRUE(OpenThroughMenu(path)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, 5000)) << boxes.join(u'|').toStdString();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].first.startsWith(QStringLiteral("Can't render a video ("))) << notices[0].first.toStdString();
    EXPECT_TRUE(notices[0].first.endsWith(QStringLiteral(")."))) << notices[0].first.toStdString();
    EXPECT_EQ(notices[0].second, QStringLiteral("The necessary codecs are not found."));
    EXPECT_TRUE(notices[0].link.startsWith(QStringLiteral("https://"))) << notices[0].link.toStdString();
    EXPECT_TRUE(notices[0].link.contains(QStringLiteral("Link_Dialog_CantRenderStream"))) << notices[0].link.toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    // The sound stays: the file is open and plays.
    ASSERT_NE(Parts()->Session().Player(), nullptr);
    EXPECT_TRUE(Parts()->Session().Player()->HasAudio());
    EXPECT_FALSE(Parts()->Session().Player()->HasVideo());
}

// Every graph built over the file tells of the stream it cannot render, not the first open
// alone: the graph built again after a save, and the kept fragments' graph that Play builds.
TEST_F(TaskDialogs, TheCantRenderNoticeComesWithEveryGraphBuiltOverTheFile)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    const QString path = UnplayableVideo();
    ASSERT_FALSE(path.isEmpty());
    CollectNotices();
    ASSERT_TRUE(OpenThroughMenu(path)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 1; }, 5000)) << "the open's notice";

    // A save lets go of the file and builds the graph again at its end.
    saveAnswer = out.filePath(QStringLiteral("saved.avi"));
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_TRUE(ChooseFromMenu(0, ID_SAVE_MEDIA_FILE_AS));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000)) << "the save did not end";
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices.size() == 2; }, 10000)) << "the rebuild's notice";

    // A cut fragment: Play plays the kept fragments through a graph of their own.
    MarkFragmentCut(10, 30);
    QSignalSpy replaced(&Parts()->Session(), &CPreviewSession::playerReplaced);
    const size_t before = notices.size();
    QTest::mouseClick(View().ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !replaced.isEmpty(); }, 10000)) << "the kept fragments play";
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices.size() == before + 1; }, 10000)) << "the kept fragments' notice";
    QTest::mouseClick(View().ControlSet().Get(IDC_PAUSE_BUTTON), Qt::LeftButton);
    for (const Notice& n : notices) {
        EXPECT_TRUE(n.first.startsWith(QStringLiteral("Can't render a video ("))) << n.first.toStdString();
        EXPECT_EQ(n.second, QStringLiteral("The necessary codecs are not found."));
    }
}

} // namespace
