// The stream selection window and its panels driven by mouse and keyboard, and the
// frame-accuracy capability answered by the format encoder over the fixtures.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstddef>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "components/editengine/EditEngineIds.h"
#include "components/editengine/EditEngineRegistration.h"
#include "components/thumbnail/ThumbNail.h"
#include "dialogs/FrameAccuracyCapability.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/dshow/MediaType.h"
#include "platform/win/Menu.h"

namespace {

// Opens the dialog on a given stream table and records what it reports. The change handler
// captures this, so a Window must stay at the address where it was built; the tests construct it
// in place or behind a unique_ptr.
struct Window {
    CDialogStreamSelection dlg;
    // One entry per reported preview change, as kind, old index, new index. In these tests kind 0
    // is video, 1 audio and 2 subtitles, and -1 stands for no stream.
    std::vector<std::array<int, 3>> changes;

    explicit Window(const StreamSelectionData& data)
    {
        // The handler goes in before the streams and the show, so a report made while opening
        // would be recorded too. Tests that compare the whole list therefore also prove that
        // opening reports nothing.
        dlg.SetChangeHandler([this](int kind, int from, int to) { changes.push_back({kind, from, to}); });
        dlg.SetStreams(data);
        dlg.CreateModeless();
        dlg.show();
        QCoreApplication::processEvents();
    }
    // Finds a row by the identity of its record, not by its place in the panel, so headers and the
    // rows of other kinds do not shift the index. Only the tracks panel is searched; nullptr means
    // that it has no such row.
    CStreamElement* Row(int kind, int index)
    {
        for (CStreamElement* row : dlg.GetTracksPanel()->GetRows())
            if (row->GetRecord() == dlg.GetStreamByIndex(kind, index))
                return row;
        return nullptr;
    }
    // Passing false numbers the enabled streams among all streams of the kind, which is the same
    // index that Row takes.
    std::vector<int> Enabled(int kind)
    {
        std::vector<int> out;
        dlg.GetEnabledStreams(kind, out, false);
        return out;
    }
};

// A failed ASSERT leaves only this helper, not the calling test, so the test's later expectations
// still run after a null widget.
void Click(QWidget* w)
{
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();  // the boxes post their click
}

// Builds a table without any file: the videos come first, then the audios. Table(MFT_MP4, 1, 3)
// gives record 0 as video and records 1 to 3 as audio, so audio index 0 is record 1, named "Stream
// 1".
StreamSelectionData Table(int32_t fileType, int videos, int audios)
{
    StreamSelectionData d;
    d.m_nFileType = fileType;
    for (int i = 0; i < videos + audios; ++i) {
        tagSTREAMSELECTIONINFO r;
        r.nStreamType = i < videos ? 0 : 1;
        r.strName = QStringLiteral("Stream %1").arg(i);
        d.m_Streams.push_back(r);
    }
    return d;
}

StreamSelectionData Analyse(const char* fixture)
{
    // Starts as a failure, so a checker that never writes its result is noticed below. The check
    // there is an EXPECT because ASSERT cannot be used in a function that returns a value.
    HRESULT hr = E_FAIL;
    const QString path = FixturePath(fixture);
    CMediaTypeChecker checker(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
    EXPECT_EQ(hr, S_OK) << fixture;
    return StreamSelectionFromAnalysis(checker, path);
}

TEST(StreamSelectionWindow, Mp4AudioStreamsAllKeptAndPreviewMovesByMouse)
{
    Window w(Table(MFT_MP4, 1, 3));
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(0), 0);
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(1), 0);
    // The table holds no record of kind 2, so there is nothing to preview and the index is -1.
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(2), -1);
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0, 1, 2}));
    Click(w.Row(1, 1)->GetPreviewBox());
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(1), 1);
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0, 1, 2})) << "all were kept, so all stay";
    EXPECT_EQ(w.changes, (std::vector<std::array<int, 3>> {{1, 0, 1}}));
    // The lighter row follows the preview.
    EXPECT_EQ(w.Row(1, 1)->grab().toImage().pixelColor(3, 20), QColor(70, 70, 70));
    EXPECT_EQ(w.Row(1, 0)->grab().toImage().pixelColor(3, 20), QColor(49, 49, 49));
    // With several audio streams kept, a click on an editing box takes out just that stream. The
    // others keep their numbers: dropping 0 from {0, 1, 2} leaves {1, 2}, not {0, 1}.
    Click(w.Row(1, 0)->GetEditingBox());
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {1, 2}));
}

TEST(StreamSelectionWindow, ATitledStreamCountsAmongItsKindWithoutTheTitleFlag)
{
    StreamSelectionData data = Table(MFT_MP4, 1, 3);
    data.m_Streams[2].strTitle = QStringLiteral("Commentary");  // the second audio stream
    Window w(data);
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0, 1, 2}));
    Click(w.Row(1, 0)->GetEditingBox());
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {1, 2}));
    // The same enabled streams are asked for with the title flag. Audio 1 is the only titled one,
    // so it becomes number 0 here although it is number 1 without the flag, and the enabled but
    // untitled audio 2 is left out.
    std::vector<int> titled;
    w.dlg.GetEnabledStreams(1, titled, true);
    EXPECT_EQ(titled, (std::vector<int> {0})) << "numbered among the titled ones";
}

// Unlike the MP4 table, a transport stream opens with only its first audio stream enabled, and the
// enabled one moves along with the preview until an editing box is clicked.
TEST(StreamSelectionWindow, TransportStreamEditingFollowsPreviewUntilTheUserChoosesEditing)
{
    Window w(Table(MFT_MPEG2_TRANSPORT, 1, 2));
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0}));
    Click(w.Row(1, 1)->GetPreviewBox());
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(1), 1);
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {1}));
    EXPECT_EQ(w.changes, (std::vector<std::array<int, 3>> {{1, 0, 1}}));
    // Ticking audio 0 replaces audio 1 rather than joining it: the result is {0}, not {0, 1}. From
    // here on, preview and editing stand on different streams.
    Click(w.Row(1, 0)->GetEditingBox());
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0}));
    Click(w.Row(1, 1)->GetPreviewBox());  // already the preview: stays, one always plays
    Click(w.Row(1, 0)->GetPreviewBox());
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(1), 0);
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0})) << "editing no longer follows the preview";
}

TEST(StreamSelectionWindow, LastStreamsCannotBeSwitchedOffAndKeysCloseTheWindow)
{
    // A table with a single audio stream and no video, so this stream is at once the last one
    // enabled and the last one previewed.
    StreamSelectionData d = Table(MFT_MPEG2_TRANSPORT, 0, 1);
    Window w(d);
    Click(w.Row(1, 0)->GetEditingBox());
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0}));
    // The refused click must leave the box ticked as well; otherwise the picture on screen would
    // disagree with the enabled list.
    EXPECT_EQ(w.Row(1, 0)->GetEditingBox()->GetCheck(), 1);
    Click(w.Row(1, 0)->GetPreviewBox());
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(1), 0);
    EXPECT_TRUE(w.dlg.isVisible());
    // The key goes where the user's keys go: the focused control, else the window.
    QWidget* focus = QApplication::focusWidget();
    // focusWidget() returns null when no widget of the application has the focus, for example when
    // the window was never activated, so the key is then sent to the dialog itself.
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(&w.dlg), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.dlg.isVisible());
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0})) << "the table keeps answering after the window closed";
}

TEST(StreamSelectionWindow, ChosenSubtitleStreamIsKeptAcrossSaveTypes)
{
    StreamSelectionData d = Table(MFT_MPEG2_TRANSPORT, 1, 1);
    // Table() makes only video and audio, so the two subtitle records are added by hand. They
    // become indexes 0 and 1 of kind 2.
    for (int i = 0; i < 2; ++i) {
        tagSTREAMSELECTIONINFO r;
        r.nStreamType = 2;
        r.strName = QStringLiteral("Subtitles %1").arg(i + 1);
        d.m_Streams.push_back(r);
    }
    Window w(d);
    EXPECT_EQ(w.Enabled(2), (std::vector<int> {0}));
    // Moves the choice off the opening default of {0}. Without this the final check could not tell
    // a remembered choice from a default set up afresh.
    Click(w.Row(2, 1)->GetEditingBox());
    EXPECT_EQ(w.Enabled(2), (std::vector<int> {1}));
    // Another save-as type (audio only) and back: the user's subtitle choice returns.
    StreamPreset audioOnly;
    audioOnly.mode = 1;
    // The preset lists a stream for audio only. Video and subtitles have no index in it, so
    // applying it empties both kinds and disables the video's editing box.
    audioOnly.indexes[1] = {0};
    w.dlg.ApplyStreamPreset(2, audioOnly, false);
    EXPECT_EQ(w.Enabled(2), std::vector<int> {});
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0}));
    EXPECT_FALSE(w.Row(0, 0)->GetEditingBox()->isEnabled());
    // A default-built preset brings the video back and, for the subtitles, the user's {1} instead
    // of the opening {0}.
    w.dlg.ApplyStreamPreset(1, StreamPreset {}, false);
    EXPECT_EQ(w.Enabled(2), (std::vector<int> {1}));
    EXPECT_EQ(w.Enabled(0), (std::vector<int> {0}));
    EXPECT_TRUE(w.Row(0, 0)->GetEditingBox()->isEnabled());
}

// An MKV with pictures, sound and a subtitle track opens with every row in view.
TEST(StreamSelectionFixtures, AnMkvWithSubtitlesOpensWithEveryRowInView)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_srt.mkv");
    {
        Window w(Analyse("mkv_h264_aac_srt.mkv"));
        CStreamSelectionContentsWnd* rows = w.dlg.GetTracksPanel();
        ASSERT_NE(rows, nullptr);
        // A scroll area holds its content inside a viewport widget, so the area is the grandparent
        // of the rows. The cast gives null if the nesting ever changes, and the assert then stops
        // the test before the area is used.
        auto* area = qobject_cast<QScrollArea*>(rows->parentWidget() ? rows->parentWidget()->parentWidget() : nullptr);
        ASSERT_NE(area, nullptr);
        // Content no taller than the viewport means that nothing has to be scrolled to be seen.
        EXPECT_LE(rows->GetContentHeight(), area->viewport()->height()) << "a row is out of view";
    }
}

// A wheel turn over the widget under point of window: QTest has none, so the event goes to
// that widget and up its parents until one takes it, as Qt hands a real wheel on.
void WheelOver(QWidget* window, QPoint point, int delta)
{
    // childAt returns null where no child lies under the point; the window itself then receives
    // the event.
    QWidget* w = window->childAt(point);
    // The window is tried last and ends the walk, so the event never climbs out into a parent of
    // the dialog.
    for (w = w ? w : window; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        // Each receiver gets a fresh event with the position in its own coordinates, since both
        // the position and the accepted flag belong to one delivery.
        const QPointF local = w->mapFrom(window, QPointF(point));
        QWheelEvent wheel(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
        if (wheel.isAccepted())
            break;
    }
    QCoreApplication::processEvents();
}

// A window too short for its rows: the wheel over the rows brings the last one into view.
TEST(StreamSelectionFixtures, TheWheelScrollsRowsThatDoNotFit)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_srt.mkv");
    Window w(Analyse("mkv_h264_aac_srt.mkv"));
    // With the variable unset or empty no picture is written, and the test checks the same things
    // either way.
    const QString shots = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        w.dlg.grab().save(QDir(shots).filePath(QStringLiteral("stream-window-mkv-subtitles.png")));
    // Only the height shrinks; the width is kept, so the rows are not squeezed sideways as well.
    w.dlg.resize(w.dlg.width(), w.dlg.minimumHeight());
    QCoreApplication::processEvents();
    if (!shots.isEmpty())
        w.dlg.grab().save(QDir(shots).filePath(QStringLiteral("stream-window-mkv-subtitles-short.png")));
    CStreamSelectionContentsWnd* rows = w.dlg.GetTracksPanel();
    ASSERT_NE(rows, nullptr);
    auto* area = qobject_cast<QScrollArea*>(rows->parentWidget() ? rows->parentWidget()->parentWidget() : nullptr);
    ASSERT_NE(area, nullptr);
    // A precondition: if the rows fitted, the wheel would have nothing to do and the checks below
    // would prove nothing.
    ASSERT_GT(rows->GetContentHeight(), area->viewport()->height()) << "the rows fit: nothing to scroll";
    CStreamElement* last = w.Row(2, 0);
    ASSERT_NE(last, nullptr);
    // A row counts as in view when its centre lies in the viewport, so one that is slightly cut
    // off still passes. The position is mapped anew at each call because scrolling moves the row.
    const auto lastInView = [&] {
        const QRect r(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
        return area->viewport()->rect().contains(r.center());
    };
    ASSERT_FALSE(lastInView());
    // Over the rows, and over the scroll bar beside them.
    QWidget* frame = area->parentWidget();
    const QPoint overRows = area->viewport()->mapTo(&w.dlg, area->viewport()->rect().center());
    // Four pixels in from the frame's right edge at half height, which is where the scroll bar
    // stands beside the viewport.
    const QPoint overBar = frame->mapTo(&w.dlg, QPoint(frame->width() - 4, frame->height() / 2));
    for (const QPoint& over : {overRows, overBar}) {
        // A delta of 120 is one notch of a common wheel, and a negative one scrolls down. The
        // limit of 20 turns ends the loop even if the wheel moves nothing.
        for (int turn = 0; turn < 20 && !lastInView(); ++turn)
            WheelOver(&w.dlg, over, -120);
        EXPECT_TRUE(lastInView()) << "the wheel does not scroll the rows at " << over.x() << "," << over.y();
        // Going back to the top gives the second point the same start as the first; otherwise the
        // last row would already be in view and the scroll bar would go untested. Surplus turns do
        // no harm, as the bar stops at its minimum.
        for (int turn = 0; turn < 20; ++turn)
            WheelOver(&w.dlg, over, 120);
        EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "back up to the first row";
    }
}

TEST(StreamSelectionWindow, RightClickOffersEditOnlyForTheKindsPresent)
{
    struct Row {
        int videos, audios;
        std::vector<QString> items;  // empty: no menu
        std::vector<int> videoAfter, audioAfter;
    };
    // With video and audio present, choosing the audio entry empties the video list and leaves
    // audio {0}. With audio alone no menu opens, so the list of shown items stays empty and the
    // enabled streams are as they were at opening.
    const std::vector<Row> rows = {
        {1, 2, {QStringLiteral("Edit video only"), QStringLiteral("Edit audio only")}, {}, {0}},
        {0, 2, {}, {}, {0}},
    };
    for (const Row& row : rows) {
        Window w(Table(MFT_MPEG2_TRANSPORT, row.videos, row.audios));
        std::vector<QString> shown;
        // Stands in for the real popup, which would wait for a user. It notes the texts in menu
        // order and returns the command id of the audio entry, or 0 when that entry is missing.
        SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
            UINT chosen = 0;
            for (QAction* a : menu->actions()) {
                shown.push_back(a->text());
                if (a->text() == QStringLiteral("Edit audio only"))
                    chosen = GetActionCommandId(a);
            }
            return chosen;
        });
        QTest::mouseClick(w.Row(1, 0), Qt::RightButton, {}, QPoint(150, 20));
        QCoreApplication::processEvents();
        // The runner refers to this iteration's list of texts, so it must be taken out before that
        // list goes out of scope.
        SetPopupMenuRunner(nullptr);
        EXPECT_EQ(shown, row.items);
        EXPECT_EQ(w.Enabled(0), row.videoAfter);
        EXPECT_EQ(w.Enabled(1), row.audioAfter);
    }
}

TEST(StreamSelectionWindow, KeyboardTabsToABoxAndSpaceTicksIt)
{
    Window w(Table(MFT_MPEG2_TRANSPORT, 1, 2));
    // Gives the box the focus as the Tab key would, then sends a space to it, so the box's key
    // handling is tested without depending on the tab order.
    auto press = [](QWidget* box) {
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_Space);
        QCoreApplication::processEvents();
    };
    press(w.Row(1, 1)->GetPreviewBox());
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(1), 1);
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {1}));
    // The video may be switched off here because an audio stream remains enabled; it is the last
    // enabled stream of all that refuses.
    press(w.Row(0, 0)->GetEditingBox());  // the video leaves the output, the audio stays in it
    EXPECT_EQ(w.Enabled(0), std::vector<int> {});
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {1}));
    press(w.Row(0, 0)->GetEditingBox());
    EXPECT_EQ(w.Enabled(0), (std::vector<int> {0}));
    // Only the preview move is reported. Taking the video out of the output and putting it back
    // adds no entry.
    EXPECT_EQ(w.changes, (std::vector<std::array<int, 3>> {{1, 0, 1}}));
}

TEST(StreamSelectionWindow, ProjectPreviewStreamsAreSetWithoutTellingTheView)
{
    Window w(Table(MFT_MPEG2_TRANSPORT, 1, 2));
    std::vector<int> titled;
    w.dlg.GetEnabledStreams(1, titled, true);
    EXPECT_TRUE(titled.empty()) << "no stream has a title";
    // Three times -1 is taken as no stored choice and leaves the opening preview {0, 0, -1} alone.
    // A -1 next to a real index, as in the call with (0, -1, -1) below, does clear that kind.
    w.dlg.SetActiveStreams(-1, -1, -1);
    int active[3];
    w.dlg.GetActiveStreams(active);
    EXPECT_EQ(std::vector<int>(active, active + 3), (std::vector<int> {0, 0, -1}));
    w.dlg.SetActiveStreams(0, 1, -1);
    w.dlg.GetActiveStreams(active);
    EXPECT_EQ(std::vector<int>(active, active + 3), (std::vector<int> {0, 1, -1}));
    EXPECT_EQ(w.Row(1, 1)->GetPreviewBox()->GetCheck(), 1);
    w.dlg.SetActiveStreams(0, -1, -1);
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(1), -1);
    // The table has two audio streams, so 7 is out of range. It is neither clamped to the last
    // stream nor does it bring the first one back.
    w.dlg.SetActiveStreams(0, 7, -1);
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(1), -1) << "an index past the kind's streams leaves none";
    // The handler is for the user's own changes. Every call above changed the preview from code,
    // so nothing may have been recorded.
    EXPECT_TRUE(w.changes.empty());
    // The two audio streams are enough for this to be true; the single video does not matter.
    EXPECT_TRUE(w.dlg.HasSeveralStreamsOfAnyType());
    EXPECT_FALSE(w.dlg.HasSeveralPrograms());
}

TEST(StreamSelectionPanel, GroupsBordersAndContentHeight)
{
    Window w(Table(MFT_MP4, 1, 2));
    const auto& headers = w.dlg.GetTracksPanel()->GetHeaders();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0]->GetCaption(), QStringLiteral("Video"));
    EXPECT_EQ(headers[1]->GetCaption(), QStringLiteral("Audio"));
    // The only row of a group has all four bits (15). Of two rows, the first lacks bit 8 (15 - 8 =
    // 7) and the last lacks bit 2 (15 - 2 = 13), so the mask depends on a row's place in its
    // group.
    EXPECT_EQ(w.Row(0, 0)->GetBorderMask(), 15);
    EXPECT_EQ(w.Row(1, 0)->GetBorderMask(), 7);
    EXPECT_EQ(w.Row(1, 1)->GetBorderMask(), 13);
    // The height of the whole content, two headers and three rows, whether or not the window is
    // tall enough to show it.
    EXPECT_EQ(w.dlg.GetTracksPanel()->GetContentHeight(), 210);
    w.dlg.SetEditingEnabled(false);
    EXPECT_FALSE(w.Row(1, 0)->GetEditingBox()->isEnabled());
}

// Made as small as it goes, the window still shows each tab whole, the list beside them and the
// button below both.
TEST(StreamSelectionFixtures, AtItsLeastSizeNothingIsCutOff)
{
    // One file without programs and one with two, so that both the tracks list and the programs
    // list are measured.
    for (const char* file : {"mkv_h264_aac_srt.mkv", "ts_two_programs.ts"}) {
        SCOPED_TRACE(file);
        VANTOREL_REQUIRE_FIXTURE(file);
        RegisterThumbNailComponent();
        Window w(Analyse(file));
        // Qt raises a requested size to the widget's minimum, so asking for 1 by 1 gives the
        // smallest size that the window allows.
        w.dlg.resize(1, 1);
        QCoreApplication::processEvents();
        CSkinMapTab* tabs = w.dlg.GetTabs();
        ASSERT_GT(tabs->GetTabCount(), 0);
        for (int i = 0; i < tabs->GetTabCount(); ++i) {
            // The tab's rectangle is mapped to the dialog so that it can be compared with the tab
            // strip's geometry, which is relative to its parent.
            const QRect tab(tabs->GetTab(i)->mapTo(&w.dlg, QPoint(0, 0)), tabs->GetTab(i)->size());
            EXPECT_TRUE(tabs->geometry().contains(tab)) << "tab " << i << " is cut off";
        }
        // Three levels up from the rows: the viewport, the scroll area, and the widget around it
        // that is shown or hidden as the list.
        QWidget* list = w.dlg.GetTracksPanel()->parentWidget()->parentWidget()->parentWidget();
        ASSERT_TRUE(list->isVisible() || w.dlg.GetProgramsPanel());
        // Measures whichever list is on show: the tracks list if it is visible, else the same
        // ancestor of the programs panel. The assert above makes sure that the panel exists in the
        // second case.
        const QRect listArea = (list->isVisible() ? list
                                                  : w.dlg.GetProgramsPanel()->parentWidget()->parentWidget()->parentWidget())->geometry();
        EXPECT_GE(listArea.width(), 200);
        EXPECT_GE(listArea.height(), 60);
        QWidget* ok = w.dlg.GetDlgItem(IDOK);
        ASSERT_NE(ok, nullptr);
        // The button must start below the lower of the two neighbours, hence the larger of their
        // bottom edges.
        EXPECT_GT(ok->geometry().top(), std::max(listArea.bottom(), tabs->geometry().bottom())) << "the button covers the list";
        EXPECT_LE(ok->geometry().bottom(), w.dlg.height());
    }
}

TEST(StreamSelectionFixtures, TwoProgramTransportStreamChoosesAProgramByMouse)
{
    VANTOREL_REQUIRE_FIXTURE("ts_two_programs.ts");
    RegisterThumbNailComponent();
    Window w(Analyse("ts_two_programs.ts"));
    ASSERT_EQ(w.dlg.GetStreamCount(0), 2);
    ASSERT_EQ(w.dlg.GetStreamCount(1), 2);
    EXPECT_EQ(w.dlg.GetTabs()->GetActiveTab(), 1) << "the programs come first";
    ASSERT_TRUE(w.dlg.GetProgramsPanel());
    EXPECT_EQ(w.Enabled(0), (std::vector<int> {0}));
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0}));
    const auto& headers = w.dlg.GetProgramsPanel()->GetHeaders();
    ASSERT_EQ(headers.size(), 2u);
    // The cast is unchecked: it relies on the headers of the programs panel being program headers,
    // which carry a preview box of their own.
    auto* second = static_cast<CStreamElementHeaderProgram*>(headers[1]);
    EXPECT_EQ(second->GetCaption(), QStringLiteral("Program# 2"));
    EXPECT_EQ(static_cast<CStreamElementHeaderProgram*>(headers[0])->GetPreviewBox()->GetCheck(), 1);
    // One click on the program moves its video and its audio together. The handler is called once
    // per kind, video first, and the enabled streams move along as no editing box has been
    // touched.
    Click(second->GetPreviewBox());
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(0), 1);
    EXPECT_EQ(w.dlg.GetActiveStreamIndex(1), 1);
    EXPECT_EQ(w.Enabled(0), (std::vector<int> {1}));
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {1}));
    EXPECT_EQ(w.changes, (std::vector<std::array<int, 3>> {{0, 0, 1}, {1, 0, 1}}));
    EXPECT_EQ(second->GetPreviewBox()->GetCheck(), 1);
    EXPECT_EQ(static_cast<CStreamElementHeaderProgram*>(headers[0])->GetPreviewBox()->GetCheck(), 0);
    // Each video stream gets a picture of its own.
    w.dlg.WaitForThumbnails();
    // The pictures are read only now that WaitForThumbnails has returned, since they are taken in
    // the background and a record's image may still be null before that.
    const QImage a = w.dlg.GetStreamByIndex(0, 0)->hThumbnail, b = w.dlg.GetStreamByIndex(0, 1)->hThumbnail;
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_LE(a.width(), 59);
    EXPECT_LE(a.height(), 43);
}

TEST(StreamSelectionFixtures, TwoAudioMp4KeepsBothAndTheUserDropsOne)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    Window w(Analyse("mp4_h264_2aac.mp4"));
    ASSERT_EQ(w.dlg.GetStreamCount(1), 2);
    EXPECT_EQ(w.dlg.GetTabs()->GetActiveTab(), 0);
    EXPECT_EQ(w.Enabled(0), (std::vector<int> {0}));
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {0, 1}));
    Click(w.Row(1, 0)->GetEditingBox());
    EXPECT_EQ(w.Enabled(1), (std::vector<int> {1}));
    // Dropping a stream does not renumber the rows: row 0 is still the 48000 Hz track, although
    // only index 1 is enabled.
    EXPECT_TRUE(w.Row(1, 0)->GetRecord()->strInfo.endsWith(QStringLiteral("samplerate: 48000")));
}

// A dual-stream camera's file lists both cameras' pictures, previewed and kept together: one
// click on a picture's preview box takes both out of the preview, the next brings both back;
// a file with two picture tracks of no camera keeps and previews its first only.
TEST(StreamSelectionFixtures, BothPicturesOfADualStreamCameraGoTogether)
{
    for (const char* f : {"avi_xblb_two_cameras.avi", "mp4_two_cameras.mp4"})
        VANTOREL_REQUIRE_FIXTURE(f);
    Window camera(Analyse("avi_xblb_two_cameras.avi"));
    ASSERT_EQ(camera.dlg.GetStreamCount(0), 2);
    EXPECT_EQ(camera.Enabled(0), (std::vector<int> {0, 1}));
    EXPECT_EQ(camera.dlg.GetActiveStreamIndex(0), 0);
    // The click lands on the second picture, yet the active index goes from 0 to -1, because the
    // pair leaves the preview as one.
    Click(camera.Row(0, 1)->GetPreviewBox());
    EXPECT_EQ(camera.dlg.GetActiveStreamIndex(0), -1);
    Click(camera.Row(0, 0)->GetPreviewBox());
    EXPECT_EQ(camera.dlg.GetActiveStreamIndex(0), 0);
    // Each click on the pair is reported as a single change of the video kind, not one per
    // picture, with index 0 standing for both.
    EXPECT_EQ(camera.changes, (std::vector<std::array<int, 3>> {{0, 0, -1}, {0, -1, 0}}));

    Window plain(Analyse("mp4_two_cameras.mp4"));
    EXPECT_EQ(plain.Enabled(0), (std::vector<int> {0}));
    // Without a camera pair the streams exclude each other as usual: the click moves the preview
    // to stream 1 instead of switching anything off.
    Click(plain.Row(0, 1)->GetPreviewBox());
    EXPECT_EQ(plain.dlg.GetActiveStreamIndex(0), 1);
}

// Each entry reads "Video (format)" with ", Prg. #n" where the file has several streams of a
// kind, over the stream's size and rate or its channels and sample rate.
TEST(StreamSelectionFixtures, EntriesShowFormatProgramPictureAndSound)
{
    // Index counts within the kind: {"ts_two_programs.ts", 0, 1} is the file's second video,
    // wherever its record stands among the others. The texts come straight from the analysis, so
    // no window is opened.
    const struct {
        const char* fixture;
        int kind, index;
        const char* title;
        const char* details;
    } rows[] = {
        {"mp4_h264_2aac.mp4", 0, 0, "Video (MPEG4 AVC)", "Size: 320x240, fps: 25.0"},
        {"mp4_h264_2aac.mp4", 1, 0, "Audio (AAC)", "Channels: 1, samplerate: 48000"},
        {"mp4_h264_2aac.mp4", 1, 1, "Audio (AAC)", "Channels: 1, samplerate: 44100"},
        {"ts_two_programs.ts", 0, 1, "Video (MPEG4 AVC), Prg. #2", "Size: 320x240, fps: 25.0"},
        {"ts_two_programs.ts", 1, 0, "Audio (AAC), Prg. #1", "Channels: 1, samplerate: 48000"},
        {"ts_mpeg2_mp2.ts", 0, 0, "Video (MPEG2)", "Size: 320x240, fps: 25.0"},
    };
    for (const auto& row : rows) {
        VANTOREL_REQUIRE_FIXTURE(row.fixture);
        const StreamSelectionData data = Analyse(row.fixture);
        const tagSTREAMSELECTIONINFO* entry = nullptr;
        // Grows only when the kind matches, because && skips the second half otherwise. Index 1 is
        // thus the second record of that kind, and records of other kinds are passed over.
        int seen = 0;
        for (const tagSTREAMSELECTIONINFO& r : data.m_Streams)
            if (r.nStreamType == row.kind && seen++ == row.index)
                entry = &r;
        ASSERT_NE(entry, nullptr) << row.fixture << " " << row.kind << " " << row.index;
        EXPECT_EQ(entry->strName, QString::fromLatin1(row.title)) << row.fixture;
        EXPECT_EQ(entry->strInfo, QString::fromLatin1(row.details)) << row.fixture;
    }
}

TEST(StreamSelectionThumbnails, EveryVideoStreamShowsItsOwnPicture)
{
    VANTOREL_REQUIRE_FIXTURE("ts_three_video.ts");
    RegisterThumbNailComponent();
    Window w(Analyse("ts_three_video.ts"));
    ASSERT_EQ(w.dlg.GetStreamCount(0), 3);
    w.dlg.WaitForThumbnails();
    std::vector<QImage> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(w.dlg.GetStreamByIndex(0, i)->hThumbnail);
        ASSERT_FALSE(pictures.back().isNull()) << i;
    }
    // All three pairs are compared, since two neighbours being different does not rule out that
    // the first and third are the same.
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]) << "the third stream shows a picture of its own";
    EXPECT_NE(pictures[0], pictures[2]);
    // The row shows the record's picture.
    CStreamElement* row = w.Row(0, 2);
    ASSERT_TRUE(row);
    const QImage shown = row->grab().toImage();
    const QRgb centre = pictures[2].pixel(pictures[2].width() / 2, pictures[2].height() / 2);
    // Looks for the exact colour of the picture's centre in the left 100 pixels of the row, over y
    // 3 to 45. That is 43 lines, the greatest picture height the two-program test allows. Both
    // loops stop at the first match.
    bool found = false;
    for (int y = 3; y < 46 && !found; ++y)
        for (int x = 0; x < 100 && !found; ++x)
            found = shown.pixel(x, y) == centre;
    EXPECT_TRUE(found);
}

TEST(StreamSelectionThumbnails, ClosingWhilePicturesAreTakenLeavesNothingBehind)
{
    VANTOREL_REQUIRE_FIXTURE("ts_three_video.ts");
    RegisterThumbNailComponent();
    // Repeated because the window closes at a slightly different point of the worker's progress
    // each time, so one pass could miss a bad moment.
    for (int i = 0; i < 5; ++i) {
        auto w = std::make_unique<Window>(Analyse("ts_three_video.ts"));
        w.reset();  // the worker is stopped and joined; its late pictures are dropped
        // Runs whatever was still posted when the window went, so that an event aimed at the
        // destroyed dialog would show up here and not in a later test.
        QCoreApplication::processEvents();
    }
}

// ---- frame accuracy ----

struct CapabilityRow {
    const char* fixture;
    // Passed on as trimAccuracyMode: 1 is the user's wish for the mode, 0 is the mode left off.
    int mode;
    // Offered tells whether the mode can be chosen at all, checked whether it ends up on. The same
    // MP4 is offered under both modes but checked only under mode 1, and a source that is not
    // offered is never checked.
    bool offered, checked;
    const char* reason;  // start of the reason when grayed
};

class FrameAccuracyTable : public ::testing::TestWithParam<CapabilityRow> {};

TEST_P(FrameAccuracyTable, OfferedExactlyWhereTheEngineCutsOnFrames)
{
    const CapabilityRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(row.fixture);
    RegisterEditEngineComponent();
    // As the view asks: the analysis gives the media type of the first video stream.
    HRESULT hr = E_FAIL;
    const QString path = FixturePath(row.fixture);
    CMediaTypeChecker analysis(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
    CMediaType video;
    FrameAccuracyQuery q;
    q.path = path;
    // If the file has no video stream the query goes out without a type; the audio-only row then
    // expects the reason "No video stream is chosen".
    if (SUCCEEDED(analysis.GetStreamMediaType(0, 0, &video)))
        q.video = &video;
    q.trimAccuracyMode = row.mode;
    const FrameAccuracyDecision d = DecideFrameAccuracy(q);
    EXPECT_EQ(d.offered, row.offered) << d.reason.toStdString();
    EXPECT_EQ(d.checked, row.checked);
    // An empty string in the table means that the decision must give no reason at all; it is not
    // matched as a prefix, which any text would pass.
    if (*row.reason)
        EXPECT_TRUE(d.reason.startsWith(QString::fromLatin1(row.reason))) << d.reason.toStdString();
    else
        EXPECT_TRUE(d.reason.isEmpty()) << d.reason.toStdString();
    if (row.offered) {
        EXPECT_FALSE(d.codecs.empty());
        EXPECT_TRUE(d.report.startsWith(QStringLiteral("Decoder: ")));
    }
    // Told only when the user wanted the mode and the encoder turned the source down.
    EXPECT_EQ(d.message.isEmpty(), row.offered || row.mode == 0 || d.check == S_FALSE);
}

// The MPEG-1 file is listed under both modes because its reason must not depend on the user's
// wish, only on the missing encoder.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FrameAccuracyTable,
    ::testing::Values(CapabilityRow {"avi_mpeg4_mp3.avi", 1, true, true, ""},
                      CapabilityRow {"mp4_h264_2aac.mp4", 1, true, true, ""},
                      CapabilityRow {"mp4_h264_2aac.mp4", 0, true, false, ""},
                      CapabilityRow {"asf_wmv2_wmav2.wmv", 1, true, true, ""},
                      CapabilityRow {"ts_two_programs.ts", 1, true, true, ""},
                      CapabilityRow {"webm_vp8_vorbis.webm", 1, true, true, ""},
                      CapabilityRow {"mkv_hevc_open_gop.mkv", 1, true, true, ""},
                      CapabilityRow {"mpeg1_system.mpg", 1, false, false, "An appropriate encoder not found."},
                      CapabilityRow {"mpeg1_system.mpg", 0, false, false, "An appropriate encoder not found."},
                      CapabilityRow {"audio_plain.mp3", 1, false, false, "No video stream is chosen"}));

TEST(FrameAccuracy, MissingComponentGraysTheModeEvenWhenItWasOn)
{
    CMediaType xvid;
    xvid.majortype = MEDIATYPE_Video;
    xvid.subtype = FourCCGuid(MakeFourCC('X', 'V', 'I', 'D'));
    FrameAccuracyQuery q;
    // No file is expected at this path, so the decision has to rest on the media type given in the
    // query.
    q.path = QStringLiteral("/nowhere/clip.avi");
    q.video = &xvid;
    q.trimAccuracyMode = 1;
    RegisterEditEngineComponent();
    EXPECT_TRUE(DecideFrameAccuracy(q).offered) << "the codec alone answers for a file that cannot be read";

    // A factory that returns a null pointer plays the missing component. As the mode was on, the
    // user gets a message besides the reason for the grayed control.
    const FrameAccuracyDecision d = DecideFrameAccuracy(q, [] { return ComPtr<IModuleConfig>(); });
    EXPECT_FALSE(d.offered);
    EXPECT_FALSE(d.checked);
    EXPECT_FALSE(d.reason.isEmpty());
    EXPECT_FALSE(d.message.isEmpty());

    // An opened preview project is enough to withdraw the offer, although the same query was
    // accepted above with the usual encoder.
    q.previewProjectOpened = true;
    EXPECT_FALSE(DecideFrameAccuracy(q).offered);
}

// Both uses of the format encoder hand it the log folder, the components' key and the profile
// before anything else, as the engine gets them.
TEST(FrameAccuracy, TheEncoderIsGivenItsWorkFolderKeyAndProfile)
{
    RegisterEditEngineComponent();
    const QString key = GetComponentsKeyPath(GUID_QVLComponents);
    const QString folder = QDir::tempPath() + QStringLiteral("/vantorel-encoder-log");
    const auto readBack = [](IModuleConfig* c, const GUID& id) {
        VARIANT v {};
        if (FAILED(c->GetValue(&id, &v)) || v.vt != VT_BSTR)
            return QStringLiteral("<none>");
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(v.bstrVal));
        SysFreeString(v.bstrVal);
        return text;
    };
    ComPtr<IModuleConfig> used;
    // Hands out a real encoder but keeps a reference to it, so the component outlives the call and
    // its settings can be read afterwards.
    const FormatEncoderFactory keep = [&used] {
        used = CreateFormatEncoderComponent();
        return used;
    };
    CMediaType xvid;
    xvid.majortype = MEDIATYPE_Video;
    xvid.subtype = FourCCGuid(MakeFourCC('X', 'V', 'I', 'D'));
    FrameAccuracyQuery q;
    q.path = QStringLiteral("/nowhere/clip.avi");
    q.video = &xvid;
    q.workFolder = folder;
    const std::function<void()> uses[] = {[&] { DecideFrameAccuracy(q, keep); },
                                          [&] { ListFrameAccuracyCodecs(folder, keep); }};
    for (const auto& use : uses) {
        // Cleared before each use; otherwise a use that never called the factory would pass on the
        // encoder left from the one before.
        used = nullptr;
        use();
        ASSERT_TRUE(used);
        EXPECT_EQ(readBack(used.Get(), EEP_WorkFolder), folder);
        EXPECT_EQ(readBack(used.Get(), EEP_Profile), QString::fromWCharArray(kDefaultFilterProfile));
        EXPECT_EQ(readBack(used.Get(), EEP_ComponentsKey), key.isEmpty() ? QString() : key);
    }
}

// H.264 whose picture is larger than its declared level allows: with the mode on, the user is
// warned that the level changes; the fixture's own level, or the mode off, warns of nothing.
TEST(FrameAccuracy, H264PastItsDeclaredLevelIsWarnedOfWithTheModeOn)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    RegisterEditEngineComponent();
    HRESULT hr = E_FAIL;
    const QString path = FixturePath("mp4_h264_2aac.mp4");
    CMediaTypeChecker analysis(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
    CMediaType video;
    ASSERT_TRUE(SUCCEEDED(analysis.GetStreamMediaType(0, 0, &video)));
    // The format block may be read as MPEG2VIDEOINFO only if the type says so; the offset used
    // below depends on it.
    ASSERT_EQ(video.formattype, FORMAT_MPEG2Video);
    // The parameter sets behind their two-byte lengths: length, NAL header, profile,
    // constraints, level_idc.
    BYTE* level = video.pbFormat + offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + 5;
    // Counted from the start of the sequence header, bytes 0 and 1 are the length, 2 the NAL
    // header, 3 the profile, 4 the constraints and 5 the level. level[-3] is therefore byte 2, and
    // 0x67 marks a sequence parameter set.
    ASSERT_EQ(level[-3], 0x67) << "the sequence parameter set comes first";
    // Saved first because the loop overwrites the byte in place.
    const BYTE fixtureLevel = *level;
    // A level_idc of 10 is level 1.0, which allows 99 macroblocks per picture. The fixture's
    // 320x240 picture has 20 x 15 = 300, so it is too large for that level.
    const struct {
        BYTE level;
        int mode;
        bool warned;
    } rows[] = {{fixtureLevel, 1, false}, {10, 1, true}, {10, 0, false}};
    for (const auto& row : rows) {
        *level = row.level;
        FrameAccuracyQuery q;
        q.path = path;
        q.video = &video;
        q.trimAccuracyMode = row.mode;
        const FrameAccuracyDecision d = DecideFrameAccuracy(q);
        // The offer stands in every row: a level that is too low leads to a warning, not to a
        // refusal.
        ASSERT_TRUE(d.offered) << d.reason.toStdString();
        EXPECT_EQ(!d.levelWarning.isEmpty(), row.warned) << int(row.level) << " mode " << row.mode;
        if (row.warned)
            EXPECT_TRUE(d.levelWarning.contains(QStringLiteral("level 1.0"))) << d.levelWarning.toStdString();
    }
}

// DivX 3 is asked about as 'MP43'.
TEST(FrameAccuracy, TheEncoderIsAskedAboutDivX3AsMP43)
{
    // Reads exactly four characters, so the text passed in must have at least four.
    const auto sub = [](const char* c) { return FourCCGuid(MakeFourCC(c[0], c[1], c[2], c[3])); };
    // 'MP43' in the subtype and in the picture header of the copy the encoder gets.
    CMediaType div3;
    div3.majortype = MEDIATYPE_Video;
    div3.subtype = sub("DIV3");
    div3.formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER* vih = reinterpret_cast<VIDEOINFOHEADER*>(div3.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    ASSERT_TRUE(vih);
    *vih = VIDEOINFOHEADER {};
    vih->bmiHeader.biCompression = MakeFourCC('D', 'I', 'V', '3');
    CMediaType copy;
    // The renaming is done on the copy, and the check on div3 afterwards shows that the caller's
    // own type keeps its subtype.
    copy = div3;
    NormaliseDivX3(copy);
    EXPECT_EQ(copy.subtype, sub("MP43"));
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(copy.pbFormat)->bmiHeader.biCompression, MakeFourCC('M', 'P', '4', '3'));
    EXPECT_EQ(div3.subtype, sub("DIV3"));
    CMediaType lower;
    // The lower-case code is renamed by its subtype alone, without a format block, unlike the
    // upper-case one below.
    lower.subtype = sub("div3");
    NormaliseDivX3(lower);
    EXPECT_EQ(lower.subtype, sub("MP43"));
    CMediaType upperWithoutHeader;
    upperWithoutHeader.subtype = sub("DIV3");
    NormaliseDivX3(upperWithoutHeader);
    EXPECT_EQ(upperWithoutHeader.subtype, sub("DIV3")) << "'DIV3' is renamed only with a VIDEOINFOHEADER";
}

TEST(FrameAccuracy, SmartModeComponentsBlankedAmongTheFirstThreeWhichAloneStay)
{
    // The entry starts zeroed and the copy leaves out the terminator, so the name ends at the
    // first untouched zero. This holds as long as the name is shorter than the array.
    auto entry = [](const char16_t* name) {
        tagEEComponentEntry e {};
        std::char_traits<char16_t>::copy(e.name, name, std::char_traits<char16_t>::length(name));
        return e;
    };
    std::vector<tagEEComponentEntry> entries = {entry(u"Demuxer"), entry(u"Muxer"), entry(u"Reader"),
                                                entry(u"Writer"), entry(u"MPEG2 Frame Accuracy Trimmer Filter")};
    // The request only points into the vector, so changes to the names show up in entries, and the
    // vector must not be resized while the request is in use.
    tagEEComponentListRequest list {int32_t(entries.size()), entries.data()};
    const std::vector<QString> names = {QStringLiteral("MPEG2 Frame Accuracy Trimmer Filter"), QStringLiteral("Muxer")};
    // Both names occur in the list, but only "Muxer" is among the first three entries. It is
    // blanked and counted, while the trimmer filter in fifth place falls away with the cut, so the
    // result is 1 and not 2.
    EXPECT_EQ(RemoveSmartModeComponents(list, names), 1);
    EXPECT_EQ(list.count, 3) << "the list is cut to its first three entries";
    // A matching entry loses its name but keeps its slot, so "Reader" is still at index 2.
    EXPECT_EQ(entries[1].name[0], u'\0');
    EXPECT_EQ(entries[0].name[0], u'D');
    EXPECT_EQ(entries[2].name[0], u'R');

    // A list shorter than three keeps its length: the single entry is blanked and the count stays
    // 1.
    std::vector<tagEEComponentEntry> one = {entry(u"Muxer")};
    tagEEComponentListRequest shortList {1, one.data()};
    EXPECT_EQ(RemoveSmartModeComponents(shortList, names), 1);
    EXPECT_EQ(shortList.count, 1);
}

} // namespace
