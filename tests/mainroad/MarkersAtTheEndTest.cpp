// Markers set near the timeline's end through the keys, with cut-out fragments collapsed (the
// default): the fragments the timeline shows afterwards.
#include "Fixtures.h"
#include "MainWindowFixture.h"

#include <QFile>

#include <functional>
#include <utility>
#include <vector>

#include "controls/SkinEditFrames.h"
#include "platform/com/Variant.h"

namespace {

const QString kFixture = QStringLiteral("mp4_h264_2aac.mp4");  // 10 s, frames 0 to 249
constexpr int64_t kFrame = 400000;

class MarkersAtTheEnd : public MainWindowTest {
protected:
    static void Steps(int n)
    {
        for (int i = 0; i < std::abs(n); ++i)
            Key(n < 0 ? Qt::Key_Left : Qt::Key_Right, Qt::ControlModifier);
    }
    // The kept fragments in frames of the source, and the frames where collapsed cuts begin.
    static std::vector<std::pair<int, int>> Kept()
    {
        std::vector<std::pair<int, int>> kept;
        const std::vector<QVL_TimeLineMarker> m = View().ControlSet().Slider()->GetMarkers();
        for (size_t i = 0; i + 1 < m.size(); ++i)
            if ((m[i].flags & QVL_MARKER_SELECT_INTERVAL) && m[i + 1].time > m[i].time) {
                if (!kept.empty() && kept.back().second == int(m[i].time / kFrame))
                    kept.back().second = int(m[i + 1].time / kFrame);  // a marker inside a kept stretch
                else
                    kept.emplace_back(int(m[i].time / kFrame), int(m[i + 1].time / kFrame));
            }
        return kept;
    }
    static std::vector<int> Collapsed()
    {
        std::vector<int> at;
        for (const QVL_TimeLineMarker& m : View().ControlSet().Slider()->GetMarkers())
            if (m.flags & SLIDER_MARKER_COLLAPSED)
                at.push_back(int(m.time / kFrame));
        return at;
    }
};

// From the last picture (where End stands) 50 steps back, N opens a cut at frame 199; then the
// row's keys and M. The rows run in this order on fresh copies of the file: what one row left
// (the marker a later one pairs with) must not reach the next file.
TEST_F(MarkersAtTheEnd, MClosesWhatTheUserMarked)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    struct Row {
        const char* name;
        std::function<void()> keys;  // before the last M
        std::vector<std::pair<int, int>> kept;
        std::vector<int> collapsed;
        int length;  // the timeline's, in frames
    };
    const std::function<void()> closeAt219 = [] {
        Steps(20);
        Key(Qt::Key_M);
    };
    const Row rows[] = {
        {"at the end after a collapsed cut", [&] { closeAt219(); Key(Qt::Key_End); }, {{0, 199}, {219, 250}}, {199}, 230},
        {"one frame before the end", [] { Key(Qt::Key_End); Steps(-1); }, {{0, 199}, {248, 250}}, {199}, 201},
        {"at the end", [] { Key(Qt::Key_End); }, {{0, 199}}, {}, 250},
        {"inside a collapsed cut", closeAt219, {{0, 199}, {219, 250}}, {199}, 230},
    };
    int copy = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString source = out.filePath(QStringLiteral("tail-%1.mp4").arg(++copy));
        ASSERT_TRUE(QFile::copy(FixturePath(kFixture), source));
        ASSERT_TRUE(OpenThroughMenu(source));
        // The frames are known once the fragment's end field names the last picture.
        auto* end = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_FRAGMENT_END_FIELD));
        ASSERT_TRUE(end);
        ASSERT_TRUE(QTest::qWaitFor([&] { return end->GetText() == QLatin1String("00:00:09;24"); }, 10000))
            << end->GetText().toStdString();
        Key(Qt::Key_End);
        Steps(-50);
        Key(Qt::Key_N);
        row.keys();
        Key(Qt::Key_M);
        EXPECT_EQ(Kept(), row.kept);
        EXPECT_EQ(Collapsed(), row.collapsed);
        EXPECT_EQ(View().ControlSet().Slider()->GetTimelineLength(), row.length * kFrame);
        Parts()->Opening().CloseMediaFile();
    }
}

// With Control > Markers K-Frame Positioning checked, N and M put their markers on the key frame
// that holds the cursor's picture (one a second in the fixture), not on the cursor.
TEST_F(MarkersAtTheEnd, MarkersKFramePositioningPutsNewMarkersOnKeyFrames)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kFixture))) << boxes.join(QLatin1Char('|')).toStdString();
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(slider->GetModuleConfig());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        CVariant v = CVariant::FromI8(0);
        return SUCCEEDED(config->GetValue(&SLP_NextKeyFrame, &v));
    }, 20000));
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_MARKERS_KFRAME_POSITIONING));
    QAction* item = FindMenuCommand(Frame().GetMenu(), ID_MARKERS_KFRAME_POSITIONING);
    // The frame hands the check over to the view by a posted message.
    ASSERT_TRUE(item && QTest::qWaitFor([item] { return item->isChecked(); }, 5000));

    Key(Qt::Key_Right);  // the key frame at 1 s
    Steps(7);
    ASSERT_EQ(slider->GetCursorTime(), 10000000 + 7 * kFrame);
    Key(Qt::Key_N);
    Key(Qt::Key_Right);  // 2 s
    Steps(5);
    ASSERT_EQ(slider->GetCursorTime(), 20000000 + 5 * kFrame);
    Key(Qt::Key_M);
    std::vector<int64_t> times;
    for (const QVL_TimeLineMarker& m : slider->GetMarkers())
        times.push_back(m.time);
    // The timeline's own ends, then the two markers.
    EXPECT_EQ(times, (std::vector<int64_t> {0, 10000000, 20000000, 100000000}));

    // Unchecked again, a marker goes to the cursor's picture, between the key frames.
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_MARKERS_KFRAME_POSITIONING));
    ASSERT_TRUE(QTest::qWaitFor([item] { return !item->isChecked(); }, 5000));
    Key(Qt::Key_Right);  // 3 s
    Steps(3);
    Key(Qt::Key_N);
    times.clear();
    for (const QVL_TimeLineMarker& m : slider->GetMarkers())
        times.push_back(m.time);
    EXPECT_EQ(times, (std::vector<int64_t> {0, 10000000, 20000000, 30000000 + 3 * kFrame, 100000000}));
}

} // namespace
