// Which library files may share a timeline, files leaving the stored items, the MPEG index
// check of a timeline's clips, and the marker state in front of a time: on analyses of real
// files and on the real timeline slider.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>

#include "EditingFixture.h"
#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "media/ProfileParser.h"
#include "project/XTLParser.h"
#include "workspace/TimelineClips.h"
#include "workspace/TimelineItems.h"

namespace {

// A library item with the analysis of a fixture.
std::unique_ptr<MediaLibraryItem> Analysed(const char* fixture, int32_t id)
{
    SetUpMediaGraph();
    auto item = std::make_unique<MediaLibraryItem>();
    item->m_strPath = FixturePath(QString::fromLatin1(fixture));
    item->m_nId = id;
    // Starts as a failure, so an analysis that never writes its result cannot pass the S_OK check
    // below.
    HRESULT hr = E_FAIL;
    CMediaTypeChecker analysis(item->m_strPath, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
    // A non-fatal check, because the function returns a value and a fatal assertion can only stand
    // in a void function. After a failed analysis the item is still returned and the test goes on.
    EXPECT_EQ(hr, S_OK) << fixture;
    item->m_MediaInfo = analysis;
    return item;
}

struct ShareCase {
    const char* a;
    const char* b;
    bool compatible;
    const char* why;
};

// GoogleTest finds this by its name and parameter type and prints the row with it; without it a
// failing row would show as raw bytes.
void PrintTo(const ShareCase& c, std::ostream* os)
{
    *os << c.a << " / " << c.b << " (" << c.why << ")";
}

class SharedTimeline : public ::testing::TestWithParam<ShareCase> {};

TEST_P(SharedTimeline, FormatsDecideWhetherTwoFilesShareATimeline)
{
    const ShareCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(c.a));
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(c.b));
    // The two pointers own the items and the library below holds plain pointers to them, so both
    // must live until the last check.
    auto a = Analysed(c.a, 0), b = Analysed(c.b, 1);
    MediaLibraryList library {a.get(), b.get()};
    // The formats are compared on their own first, then through the library. The two items are not
    // linked as cameras, so nothing but the formats decides and both answers must agree.
    EXPECT_EQ(AreMediaFormatsCompatible(a->m_MediaInfo, b->m_MediaInfo), c.compatible) << c.why;
    EXPECT_EQ(CanShareTimeline(library, *a, *b), c.compatible) << c.why;
}

// Each row sets the same first file against another that differs in the respect named last. Only
// the first row may share: a subtitle stream and another length do not count as a format
// difference.
INSTANTIATE_TEST_SUITE_P(, SharedTimeline,
                         ::testing::Values(ShareCase {"mkv_h264_aac.mkv", "mkv_h264_aac_srt.mkv", true, "subtitles and length differ"},
                                           ShareCase {"mkv_h264_aac.mkv", "mkv_h264_aac_small.mkv", false, "picture size differs"},
                                           ShareCase {"mkv_h264_aac.mkv", "mkv_h264_ac3.mkv", false, "audio codec differs"},
                                           ShareCase {"mkv_h264_aac.mkv", "mkv_h264_aac_lang.mkv", false, "audio stream count"},
                                           ShareCase {"mkv_h264_aac.mkv", "ts_h264_aac.ts", false, "file type differs"}));

TEST(CameraPairs, APairedAndAnUnpairedItemNeverShare)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    // All three items analyse the same fixture, so their formats cannot differ and a refusal below
    // can only come from the camera link.
    auto front = Analysed("mkv_h264_aac.mkv", 0), rear = Analysed("mkv_h264_aac.mkv", 1), single = Analysed("mkv_h264_aac.mkv", 2);
    MediaLibraryList library {front.get(), rear.get(), single.get()};
    LinkCameraPair(*front, *rear);
    // Asked in both orders, since the answer must not depend on which of the two items is the
    // paired one.
    EXPECT_FALSE(CanShareTimeline(library, *front, *single));
    EXPECT_FALSE(CanShareTimeline(library, *single, *front));
    EXPECT_TRUE(CanShareTimeline(library, *front, *rear));
}

TEST(StoredItems, ARemovedFileLeavesEveryStoredItemAndFileList)
{
    MediaLibraryItem gone;
    gone.m_strPath = QStringLiteral("/m/gone.mp4");
    gone.m_nId = 4;
    // Builds a stored text with one clip and one file list entry for each source. The expected
    // texts come from the same writer, so a plain string comparison shows that clips and file list
    // were both cleaned and nothing else changed.
    auto text = [](std::vector<const char*> sources) {
        QVL_TimeLines doc;
        doc.timelines.resize(1);
        doc.timelines[0].groups.resize(1);
        doc.timelines[0].groups[0].tracks.resize(1);
        // The view and its file list must exist before the loop below reaches through them.
        doc.timelines[0].view.emplace();
        doc.timelines[0].view->timeline_files.emplace();
        for (const char* src : sources) {
            QVL_TimeLineClip c;
            c.src = QString::fromLatin1(src);
            c.stop = 10000000;
            doc.timelines[0].groups[0].tracks[0].clips.push_back(c);
            doc.timelines[0].view->timeline_files->items.push_back({c.src, QString()});
        }
        return WriteTimelinesText(doc);
    };
    // Three cases: the removed file between two clips that stay, the removed file alone, and a
    // text that is no timeline.
    std::map<int, QString> texts = {{1, text({"/m/a.mp4", "/m/gone.mp4", "/m/a.mp4"})},
                                    {2, text({"/m/gone.mp4"})},
                                    {3, QStringLiteral("not a timeline")}};
    // The lists name files by item id, while the texts name them by path. The removed item
    // therefore carries both: id 4 and its path.
    std::map<int, std::vector<int32_t>> lists = {{1, {0, 4}}, {2, {4}}};
    RemoveFilesFromStoredItems(texts, lists, {&gone});
    EXPECT_EQ(texts[1], text({"/m/a.mp4", "/m/a.mp4"}));
    // A timeline that loses its last clip stays as a text with an empty track; it does not become
    // an empty string.
    EXPECT_EQ(texts[2], text({}));
    EXPECT_EQ(texts[3], QStringLiteral("not a timeline")) << "a text that cannot be read is left";
    EXPECT_EQ(lists[1], std::vector<int32_t>({0}));
    EXPECT_TRUE(lists[2].empty());
}

TEST(TimelineClips, AnMpegClipWithoutItsIndexFailsTheCheck)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mpeg2_program.mpg"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    auto mpeg = Analysed("mpeg2_program.mpg", 0), mkv = Analysed("mkv_h264_aac.mkv", 1);
    ASSERT_TRUE(mpeg->m_MediaInfo.IsMPEGVideoFile());
    MediaLibraryList library {mpeg.get(), mkv.get()};
    QVL_TimeLine timeline;
    // A timeline without groups has nothing to check and is refused, not passed as flawless.
    EXPECT_FALSE(CheckTimelineClipsInLibrary(library, timeline)) << "no clip";
    timeline.groups.resize(1);
    timeline.groups[0].tracks.resize(1);
    QVL_TimeLineClip m, k, outside;
    m.src = mpeg->m_strPath.toUpper();  // the library is asked ignoring letter case
    m.index = QStringLiteral("/m/program.mlmix");
    k.src = mkv->m_strPath;
    outside.src = QStringLiteral("/m/not-in-the-library.mpg");
    // One clip for each case: an MPEG file with an index, a library file that needs none, and a
    // path the library does not know. The check must pass with all three, so neither the second
    // nor the third may fail it.
    timeline.groups[0].tracks[0].clips = {m, k, outside};
    mpeg->m_bUseIndexFile = 1;
    EXPECT_TRUE(CheckTimelineClipsInLibrary(library, timeline));
    mpeg->m_bUseIndexFile = 0;
    EXPECT_FALSE(CheckTimelineClipsInLibrary(library, timeline)) << "the item does not use its index";
    // The flag is set again so that the next failure can only come from the clip's missing index.
    mpeg->m_bUseIndexFile = 1;
    // The track holds copies of the clips, so the change has to go through the timeline; clearing
    // m would have no effect.
    timeline.groups[0].tracks[0].clips[0].index.clear();
    EXPECT_FALSE(CheckTimelineClipsInLibrary(library, timeline)) << "the clip lacks its index";
    // The first clip's index is already empty. Giving one to the second shows that clearing
    // reaches clips that are not MPEG too.
    timeline.groups[0].tracks[0].clips[1].index = QStringLiteral("x");
    ClearClipIndexFiles(timeline);
    for (const QVL_TimeLineClip& c : timeline.groups[0].tracks[0].clips)
        EXPECT_TRUE(c.index.isEmpty());
    // The clip list of the two library files: consecutive spans, as long as the files.
    ClipList clips;
    QString error;
    // Drops the clip whose path is not in the library, leaving the two that can be turned into
    // items.
    timeline.groups[0].tracks[0].clips.pop_back();
    timeline.groups[0].tracks[0].clips[0].src = mpeg->m_strPath;
    ASSERT_TRUE(GetTimelineFileItems(library, timeline.groups[0], clips, &error)) << error.toStdString();
    // Fatal, because the lines below index both clips.
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].m_llTimelineStart, 0);
    EXPECT_EQ(clips[0].m_llTimelineEnd, mpeg->m_MediaInfo.GetDuration());
    // The spans join without a gap: with lengths of 5 and 7 they would be 0 to 5 and 5 to 12. The
    // clips set no start or stop, so each covers its whole file.
    EXPECT_EQ(clips[1].m_llTimelineStart, clips[0].m_llTimelineEnd);
    EXPECT_EQ(clips[1].m_llTimelineEnd - clips[1].m_llTimelineStart, mkv->m_MediaInfo.GetDuration());
}

class PrecedingMarker : public EditingTest {};

TEST_F(PrecedingMarker, TheStateOfTheLastMarkerAtOrBeforeTheTimeDecides)
{
    // Markers at 0 (the start), 20 s, 60 s and the end; the one at 20 s with state 1.
    Build(0, {20, 60}, "KCK");
    const int32_t on = 1;
    // Index 0 is the start marker, so index 1 is the one at 20 s.
    ctrl->SetMarkerFields(1, nullptr, nullptr, &on, nullptr, nullptr);
    // A marker counts from its own time on: 20 s already gives true and 60 s already false. At 90
    // s the marker at 60 s still decides, as the end has not been reached.
    const std::pair<int64_t, bool> rows[] = {{0, false}, {10 * S, false}, {20 * S, true}, {40 * S, true}, {60 * S, false}, {90 * S, false}};
    for (auto [time, set] : rows)
        EXPECT_EQ(IsPrecedingMarkerStateSet(*ctrl.Get(), time), set) << time / S << " s, " << State();
    // No marker lies at or before this time, and the answer is then true, unlike at 0, where the
    // start marker's state 0 gives false.
    EXPECT_TRUE(IsPrecedingMarkerStateSet(*ctrl.Get(), -1)) << "before the first marker";
}

} // namespace
