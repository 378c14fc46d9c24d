// The marker-mode button as the user meets it: its caption and its tooltip name the mode chosen
// in its menu, and a switch of mode with a file open inverts the fragments once, as the Edit
// menu's Undo names it.
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "controls/SkinButton.h"

namespace {

using MarkerModeButton = MainWindowTest;

CSkinButton* ModeButton()
{
    return qobject_cast<CSkinButton*>(mainroad::View().ControlSet().Get(IDC_MARKER_MODE_DROPDOWN));
}

// The mode chosen in the button's menu; true once the button names it.
bool ChooseMode(UINT command)
{
    CSkinButton* button = ModeButton();
    SetPopupMenuRunner([command](QMenu*, QPoint) -> UINT { return command; });
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
    SetPopupMenuRunner({});
    const QLatin1String name(command == ID_MARKERS_MODE_KEEP ? "Keep" : "Cut");
    return QTest::qWaitFor([&] { return button->GetWindowText() == name; }, 5000);
}

TEST_F(MarkerModeButton, CaptionAndTooltipNameTheChosenMode)
{
    CSkinButton* button = ModeButton();
    ASSERT_TRUE(button);
    for (auto [command, name] : {std::pair {ID_MARKERS_MODE_KEEP, "Keep"}, std::pair {ID_MARKERS_MODE_CUT, "Cut"}}) {
        EXPECT_TRUE(ChooseMode(command)) << name;
        EXPECT_EQ(button->GetTooltipText(), QLatin1String(name));
    }
}

// Every marker but the end one as (picture, kept after it).
using Marks = std::vector<std::pair<int, bool>>;
Marks TimelineMarks()
{
    Marks marks;
    for (const QVL_TimeLineMarker& m : mainroad::View().ControlSet().Slider()->GetMarkers())
        marks.emplace_back(int(m.time / 400000), (m.flags & QVL_MARKER_SELECT_INTERVAL) != 0);
    if (!marks.empty())
        marks.pop_back();
    return marks;
}

// Fault: on a timeline without markers the control changed its look with the mode and the
// switch's invert then changed it back: Keep to Cut recorded "Invert Time Line Fragments" and
// the file stayed all cut, so N and M kept only what followed M.
TEST_F(MarkerModeButton, ASwitchWithAFileOpenInvertsTheFragmentsOnce)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    struct Row {
        UINT from, to;
        bool keptAtOpen;
        Marks afterNM;  // N at picture 12, M at 108, in the new mode
    };
    const Row rows[] = {
        {ID_MARKERS_MODE_KEEP, ID_MARKERS_MODE_CUT, false, {{0, true}, {12, false}, {108, true}}},
        {ID_MARKERS_MODE_CUT, ID_MARKERS_MODE_KEEP, true, {{0, false}, {12, true}, {108, false}}},
    };
    int file = 0;
    const auto openNext = [&] {
        const QString path = out.filePath(QStringLiteral("mode%1.mp4").arg(file++));
        return QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), path) && OpenThroughMenu(path);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to == ID_MARKERS_MODE_CUT ? "Keep to Cut" : "Cut to Keep");
        Parts()->Opening().CloseMediaFile();
        ASSERT_TRUE(ChooseMode(row.from));
        ASSERT_TRUE(openNext());
        ASSERT_EQ(TimelineMarks(), (Marks {{0, row.keptAtOpen}}));

        ASSERT_TRUE(ChooseMode(row.to));
        EXPECT_EQ(TimelineMarks(), (Marks {{0, !row.keptAtOpen}})) << "the switch inverted nothing";
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(TimelineMarks(), (Marks {{0, row.keptAtOpen}})) << "Undo";
        Key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(TimelineMarks(), (Marks {{0, !row.keptAtOpen}})) << "Redo";

        MarkFragmentCut(12, 108);
        EXPECT_EQ(TimelineMarks(), row.afterNM);
        // The next file opens in the new mode's look.
        ASSERT_TRUE(openNext());
        EXPECT_EQ(TimelineMarks(), (Marks {{0, row.to == ID_MARKERS_MODE_CUT}}));
    }
    EXPECT_TRUE(ChooseMode(ID_MARKERS_MODE_CUT));
}

}  // namespace
