// A timeline written as a project and applied again from the text: every layout of kept and
// cut fragments, audio silence and marker mode comes back as it was, and the clips written
// are exactly the kept fragments.
#include <gtest/gtest.h>

#include "components/slider/SliderControl.h"
#include "components/slider/SliderRecords.h"
#include "platform/com/Unknown.h"
#include "project/XTLParser.h"
#include "workspace/WorkspaceProjects.h"

namespace {

constexpr int64_t S = 10000000;
constexpr int64_t kLength = 120 * S;
const QString kSource = QStringLiteral("/media/holiday.mp4");

struct Fragment {
    int64_t start, stop;
    bool kept;
    bool silence;
    bool operator==(const Fragment&) const = default;
};

void PrintTo(const Fragment& f, std::ostream* os)
{
    *os << "{" << f.start << "-" << f.stop << (f.kept ? " kept" : " cut") << (f.silence ? " silence" : "") << "}";
}

struct Layout {
    const char* name;
    int32_t mode;                  // 0 cut, 1 keep
    std::vector<int64_t> markers;  // between the begin and the end
    std::vector<bool> kept;        // one per fragment
    std::vector<int> silent;       // fragments with audio silence
};

void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.name;
}

ComPtr<slider::CQVLSliderCtrl> NewTimeline(int32_t mode)
{
    auto ctrl = ComPtr<slider::CQVLSliderCtrl>::Attach(new slider::CQVLSliderCtrl());
    ctrl->SetWaveformShown(FALSE);
    ctrl->SetThumbnailsShown(FALSE);
    ctrl->SetMarkerMode(mode);
    ctrl->SetDuration(kLength);
    return ctrl;
}

std::vector<Fragment> Fragments(IQVLSliderCtrl& slider)
{
    std::vector<Fragment> out;
    for (int32_t i = 0; i < slider.GetIntervalCount(); ++i) {
        tagSLIDERINTERVAL f;
        if (slider.GetInterval(i, f))
            out.push_back({f.start, f.stop, f.kept != 0, (f.flags & SLIDER_MARKER_AUDIO_SILENCE) != 0});
    }
    return out;
}

int32_t MarkerMode(IQVLSliderCtrl& slider)
{
    return slider.ExportTimeline().view->mode - 1;
}

// The project text read back into a timeline whose marker mode is the other one, as the
// workspace applies it.
ComPtr<slider::CQVLSliderCtrl> Applied(const QString& text, int32_t modeBefore)
{
    std::vector<QVL_TimeLine> read;
    EXPECT_EQ(ReadTimelineListText(text, read), S_OK);
    auto ctrl = NewTimeline(modeBefore);
    if (read.size() == 1)
        ApplyProjectMarkers(*ctrl, read.front(), [&](int32_t mode) { ctrl->SetMarkerMode(mode); });
    return ctrl;
}

class ProjectRoundTrip : public ::testing::TestWithParam<Layout> {};

TEST_P(ProjectRoundTrip, GivesBackTheFragmentsMarksAndModeItWasSavedWith)
{
    const Layout& layout = GetParam();
    auto edited = NewTimeline(layout.mode);
    for (int64_t t : layout.markers)
        ASSERT_GE(edited->AddMarker(t), 0);
    ASSERT_EQ(edited->GetIntervalCount(), int32_t(layout.kept.size()));
    for (int32_t f = 0; f < int32_t(layout.kept.size()); ++f)
        layout.kept[f] ? edited->KeepInterval(f) : edited->CutInterval(f);
    for (int f : layout.silent)
        edited->SetAudioSilence(f, TRUE);
    edited->SetCursorTime(5 * S);
    const std::vector<Fragment> before = Fragments(*edited);

    QVL_TimeLines doc;
    engine::SaveCommandSource source;
    source.source = kSource;
    doc.timelines.push_back(MakeProjectTimeline(*edited, source, QString()));
    // The clips are the kept fragments, in order; a project with nothing kept still names its
    // source with one empty clip.
    std::vector<std::pair<int64_t, int64_t>> clips, kept;
    for (const QVL_TimeLineClip& c : doc.timelines[0].groups.at(0).tracks.at(0).clips) {
        EXPECT_EQ(c.src, kSource);
        if (c.stop > c.start)
            clips.emplace_back(c.start, c.stop);
    }
    for (const Fragment& f : before)
        if (f.kept)
            kept.emplace_back(f.start, f.stop);
    EXPECT_EQ(clips, kept);

    auto loaded = Applied(WriteTimelinesText(doc), 1 - layout.mode);
    EXPECT_EQ(Fragments(*loaded), before);
    EXPECT_EQ(MarkerMode(*loaded), layout.mode);
    EXPECT_EQ(loaded->GetCursorTime(), 0) << "the cursor is the workspace's to place";
}

INSTANTIATE_TEST_SUITE_P(
    , ProjectRoundTrip,
    ::testing::Values(
        // Two pieces marked cut and inverted: the first fragment is cut.
        Layout {"FirstFragmentCut", 0, {105 * S / 10, 202 * S / 10, 403 * S / 10, 50 * S}, {false, true, false, true, false}, {}},
        Layout {"LastFragmentCut", 0, {30 * S, 90 * S}, {true, true, false}, {}},
        Layout {"Alternating", 0, {10 * S, 20 * S, 30 * S, 40 * S, 50 * S}, {true, false, true, false, true, false}, {}},
        Layout {"SilenceOnTheFirstAndLast", 0, {15 * S, 45 * S, 75 * S}, {true, true, false, true}, {0, 3}},
        Layout {"SilenceOnACutFirstFragment", 0, {15 * S}, {false, true}, {0}},
        Layout {"SingleFragmentCut", 0, {}, {false}, {}},
        Layout {"SingleFragmentKeptInKeepMode", 1, {}, {true}, {}},
        Layout {"KeepModeFirstFragmentCut", 1, {105 * S / 10, 202 * S / 10, 403 * S / 10, 50 * S}, {false, true, false, true, false}, {}},
        Layout {"KeepModeFirstFragmentKept", 1, {60 * S}, {true, false}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A project written before the end marker was told apart from the begin: its end marker,
// read at time 0, carries the kept mark of the fragment that ends there.
TEST(ProjectFiles, WrittenBeforeTheMendStillLoadWithTheFirstFragmentCut)
{
    const QString text = QStringLiteral(
        "<timelines version=\"2\" >\r\n"
        "\t<timeline>\r\n"
        "\t\t<group >\r\n"
        "\t\t\t<track flags=\"\" >\r\n"
        "\t\t\t\t <clip src=\"/media/holiday.mp4\" start=\"10000000\" stop=\"20000000\" timeFormat=\"100ns_units\" />\r\n"
        "\t\t\t\t <clip src=\"/media/holiday.mp4\" start=\"40000000\" stop=\"50000000\" timeFormat=\"100ns_units\" />\r\n"
        "\t\t\t</track>\r\n"
        "\t\t</group>\r\n"
        "\t\t<view>\r\n"
        "\t\t\t<markers>\r\n"
        "\t\t\t\t<marker time=\"begin\" timeFormat=\"position\" />\r\n"
        "\t\t\t\t<marker time=\"10000000\" timeFormat=\"100ns_units\" flags=\"select_interval\"/>\r\n"
        "\t\t\t\t<marker time=\"20000000\" timeFormat=\"100ns_units\" />\r\n"
        "\t\t\t\t<marker time=\"40000000\" timeFormat=\"100ns_units\" flags=\"select_interval\"/>\r\n"
        "\t\t\t\t<marker time=\"50000000\" timeFormat=\"100ns_units\" />\r\n"
        "\t\t\t\t<marker time=\"end\" timeFormat=\"position\" flags=\"select_interval\"/>\r\n"
        "\t\t\t</markers>\r\n"
        "\t\t\t<slider time=\"2000000\"/>\r\n"
        "\t\t\t<timeline_presentation scale=\"1.00000000000000\" scroll=\"0\" thumbnails=\"1\" audio_waveform=\"1\" mode=\"cut\" />\r\n"
        "\t\t</view>\r\n"
        "\t</timeline>\r\n"
        "</timelines>\r\n");
    auto loaded = Applied(text, 1);
    const std::vector<Fragment> expected = {
        {0, 1 * S, false, false}, {1 * S, 2 * S, true, false}, {2 * S, 4 * S, false, false},
        {4 * S, 5 * S, true, false}, {5 * S, kLength, false, false}};
    EXPECT_EQ(Fragments(*loaded), expected);
    EXPECT_EQ(MarkerMode(*loaded), 0);
}

} // namespace
