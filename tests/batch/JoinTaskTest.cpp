// The join task as the engine and the list files get it: the text written for the list's rows,
// read back by the project reader; the flag words per setting; proposed names and filters.
#include <gtest/gtest.h>

#include "batch/JoinRun.h"
#include "batch/JoinTask.h"
#include "core/FormatTable.h"
#include "media/FileTypeDetection.h"
#include "project/XTLParser.h"

namespace {

// The first field holds the four characters with the first in the lowest byte: m is 6D, p is 70, 4
// is 34 and v is 76, which gives 0x7634706D. Upper-case letters have other codes, so the two
// spellings are different GUIDs and each needs its own constant.
constexpr GUID kMp4v {0x7634706D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kMP4V {0x5634504D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kH264 {0x34363248, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// MPEG-2 video subtype.
constexpr GUID kMpeg2 {0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

// A row as the list would hold it after analysis, filled by hand so that no media file has to
// exist.
JoinSource Row(const QString& path, int32_t type, GUID video = {}, QStringList sides = {})
{
    JoinSource s;
    s.path = path;
    s.fileType = type;
    s.videoSubtype = video;
    s.videoCount = 1;
    s.audioCount = 1;
    // No subtitle stream: this is what makes the written track's text value 0 instead of -1.
    s.textCount = 0;
    s.sideFiles = sides;
    return s;
}

// The text the engine receives, read back by the project's reader.
QVL_TimeLine ReadBack(const QVL_TimeLines& doc, QString* text = nullptr)
{
    const QString written = CJoinRun::TaskText(doc);
    if (text)
        *text = written;
    std::vector<QVL_TimeLine> list;
    // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(SUCCEEDED(ReadTimelineListText(written, list))) << qPrintable(written);
    // A text that could not be read gives a default timeline, so the front of an empty vector is
    // not touched.
    return list.empty() ? QVL_TimeLine() : list.front();
}

}  // namespace

TEST(JoinTask, WholeFileClipsInListOrderWithTheJoiningTaskForMp4v)
{
    // The rows are given as b, a and must be written that way; building the timeline does not sort
    // them.
    const QVL_TimeLines doc = FillTimeLine({Row("/m/b.mp4", MFT_MP4, kMp4v), Row("/m/a.mp4", MFT_MP4, kMp4v)}, {},
                                           "/out/b_Joined.mp4", JoinSettings());
    QString text;
    const QVL_TimeLine t = ReadBack(doc, &text);
    EXPECT_FALSE(text.startsWith(QChar(0xFEFF))) << "the engine's text has no byte-order mark";
    // These words are looked for in the raw text, because reading it back would not show how they
    // were spelled.
    EXPECT_TRUE(text.contains(QStringLiteral("\"begin\""))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\"end\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"position\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("joining")));
    ASSERT_EQ(t.groups.size(), 1u);
    const QVL_TimeLineGroup& g = t.groups[0];
    EXPECT_EQ(g.output, "/out/b_Joined.mp4");
    ASSERT_EQ(g.tasks.size(), 1u);
    EXPECT_EQ(g.tasks[0].type, QVL_TASK_JOINING);
    ASSERT_EQ(g.tracks.size(), 1u);
    ASSERT_EQ(g.tracks[0].clips.size(), 2u);
    EXPECT_EQ(g.tracks[0].clips[0].src, "/m/b.mp4");
    EXPECT_EQ(g.tracks[0].clips[1].src, "/m/a.mp4");
    for (const QVL_TimeLineClip& c : g.tracks[0].clips) {
        // Whole files are written as the named positions begin and end, not as times, so no
        // duration is needed to build the task.
        EXPECT_EQ(c.time_format, QVL_TIME_POSITION);
        EXPECT_EQ(c.start, QVL_POSITION_BEGIN);
        EXPECT_EQ(c.stop, QVL_POSITION_END);
    }
    // With the default stream choice, video and audio get -1 even though each row has one stream
    // of either kind.
    EXPECT_EQ(g.tracks[0].video, -1);
    EXPECT_EQ(g.tracks[0].audio, -1);
    EXPECT_EQ(g.tracks[0].text, 0) << "no subtitle stream in row 0";
}

TEST(JoinTask, JoiningTaskOnlyWhereTheFirstRowCallsForIt)
{
    struct Case {
        const char* name;
        JoinSource first;
        bool task;
    };
    JoinSource gpsAvi = Row("/m/cam.avi", MFT_AVI);
    gpsAvi.gpsChunk = true;
    // In MP4 the video subtype decides: mp4v in either spelling and MPEG-2 get the task, H.264
    // does not. The same H.264 subtype in Matroska does get it, and an AVI loses it through the
    // GPS chunk.
    const Case cases[] = {
        {"mp4v", Row("/m/a.mp4", MFT_MP4, kMp4v), true},
        {"MP4V", Row("/m/a.mp4", MFT_MP4, kMP4V), true},
        {"MPEG-2 in MP4", Row("/m/a.mp4", MFT_MP4, kMpeg2), true},
        {"H.264 in MP4", Row("/m/a.mp4", MFT_MP4, kH264), false},
        {"AVI", Row("/m/a.avi", MFT_AVI), true},
        {"AVI with a GPS chunk", gpsAvi, false},
        {"MKV", Row("/m/a.mkv", MFT_MATROSKA, kH264), true},
        {"WAV", Row("/m/a.wav", MFT_WAV), true},
    };
    for (const Case& c : cases) {
        // The same row is given twice, so the result depends on nothing but the type being tried.
        const QVL_TimeLine t = ReadBack(FillTimeLine({c.first, c.first}, {}, "/o/x", JoinSettings()));
        // The next line indexes the first group, so an empty list has to end the test here.
        ASSERT_FALSE(t.groups.empty()) << c.name;
        EXPECT_EQ(t.groups[0].tasks.size(), c.task ? 1u : 0u) << c.name;
    }
}

TEST(JoinTask, SideFilesJoinInAGroupOfTheirOwnNamedAfterTheOutput)
{
    const std::vector<JoinSource> rows = {
        Row("/v/Trip.avi", MFT_AVI, {}, {"/v/Trip.srt"}),
        Row("/v/Day2.avi", MFT_AVI, {}, {"/v/Day2.srt"}),
        Row("/v/Day3.avi", MFT_AVI, {}, {}),
    };
    JoinStreamChoice choice;
    const QVL_TimeLine t = ReadBack(FillTimeLine(rows, choice, "/out/All.avi", JoinSettings()));
    // One group for the AVI files and one for the subtitles. A plain AVI list gets the joining
    // task when it is the only group, so the missing task below comes from the second group.
    ASSERT_EQ(t.groups.size(), 2u);
    EXPECT_TRUE(t.groups[0].tasks.empty()) << "a task only with a single group";
    const QVL_TimeLineGroup& side = t.groups[1];
    // The name is the output's with the side file's extension: /out/All.avi and Trip.srt give
    // /out/All.srt.
    EXPECT_EQ(side.output, "/out/All.srt");
    ASSERT_EQ(side.tracks.size(), 1u);
    EXPECT_EQ(side.tracks[0].video, 0);
    EXPECT_EQ(side.tracks[0].audio, 0);
    EXPECT_EQ(side.tracks[0].text, 1) << "the list's subtitle choice is not 0";
    // Three clips for two subtitle files: the row without one keeps its place, so clip numbers
    // match the rows of the first group.
    ASSERT_EQ(side.tracks[0].clips.size(), 3u);
    EXPECT_EQ(side.tracks[0].clips[0].src, "/v/Trip.srt");
    EXPECT_EQ(side.tracks[0].clips[1].src, "/v/Day2.srt");
    EXPECT_TRUE(side.tracks[0].clips[2].src.isEmpty()) << "a row with fewer side files gives an empty clip";

    // Without an output the side group has no name either.
    const QVL_TimeLines unnamed = FillTimeLine(rows, choice, QString(), JoinSettings());
    EXPECT_TRUE(unnamed.timelines[0].groups[1].output.isEmpty());
}

TEST(JoinTask, EmptyListBuildsNoTimeline)
{
    // An output name alone is not enough to create a timeline.
    EXPECT_TRUE(FillTimeLine({}, {}, "/o/x.mp4", JoinSettings()).timelines.empty());
}

TEST(JoinTask, FiveFlagWordsAlwaysGoEitherWay)
{
    struct Case {
        JoinSettings settings;
        std::array<bool, 5> set;  // 0x8000, 0x100000, 0x80000, 0x200000, 0x2000
        DWORD track;
    };
    // The second setting is HintRTPOption1 and has three outcomes: 0 sets 0x100000, 1 sets 0x80000
    // and 2 sets neither. The others switch 0x8000, 0x200000 and 0x2000 in turn. The last of these
    // does not reach the track: in the fourth row its word is set, yet the track value is 0x8000 |
    // 0x200000.
    const Case cases[] = {
        {{0, 0, 0, 0}, {false, true, false, false, false}, 0x100000},
        {{0, 1, 0, 0}, {false, false, true, false, false}, 0x80000},
        {{0, 2, 0, 0}, {false, false, false, false, false}, 0},
        {{1, 2, 1, 1}, {true, false, false, true, true}, 0x8000 | 0x200000},
        {{1, 0, 1, 0}, {true, true, false, true, false}, 0x8000 | 0x100000 | 0x200000},
    };
    // The order of the words is checked too, since they are sent to the engine one after another.
    const uint32_t bits[] = {0x8000, 0x100000, 0x80000, 0x200000, 0x2000};
    for (const Case& c : cases) {
        const auto words = JoinFlagWords(c.settings);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(words[i].bits, bits[i]);
            EXPECT_EQ(words[i].set, c.set[i]) << "word " << i << " HintRTPOption1 " << c.settings.HintRTPOption1;
        }
        // The track flags are computed apart from the words, so they are compared directly and
        // then again after writing and reading.
        EXPECT_EQ(JoinTrackFlags(c.settings), c.track);
        const QVL_TimeLine t = ReadBack(FillTimeLine({Row("/a.avi", MFT_AVI)}, {}, "/o.avi", c.settings));
        EXPECT_EQ(t.groups[0].tracks[0].flags, c.track) << "the written track carries the flags";
    }
}

TEST(JoinTask, ProposedNamesAndFiltersPerType)
{
    // The folder is dropped and the extension put in lower case, while the base name keeps its own
    // case.
    EXPECT_EQ(ProposedJoinName("/clips/Trip.MP4", "Joined"), "Trip_Joined.mp4");
    // Without an extension no dot is added either.
    EXPECT_EQ(ProposedJoinName("/clips/noext", "Joined"), "noext_Joined");

    struct Case {
        int32_t type;
        const char* ext;
        bool video;
        const char* filter;
    };
    // A filter is a row of label and pattern pairs divided by bars and closed by two bars. AVI
    // gets its pattern even with an empty extension. For Windows Media the video flag changes the
    // label. The unknown type 99 leaves only the entry for all files.
    const Case cases[] = {
        {MFT_MP4, "mp4", true, "MP4 Files (*.mp4)|*.mp4|All Media Files (*.*)|*.*||"},
        {MFT_AVI, "", true, "AVI Files (*.avi)|*.avi|All Media Files (*.*)|*.*||"},
        {MFT_WINDOWS_MEDIA, "wmv", true, "WM/ASF Files (*.wmv)|*.wmv|All Media Files (*.*)|*.*||"},
        {MFT_WINDOWS_MEDIA, "wma", false, "Windows Media Audio Files (*.wma)|*.wma|All Media Files (*.*)|*.*||"},
        {MFT_MATROSKA, "mkv", true, "Matroska Files (*.mkv)|*.mkv|All Media Files (*.*)|*.*||"},
        {MFT_FLV, "flv", true, "FLV Files (*.flv)|*.flv|All Media Files (*.*)|*.*||"},
        {MFT_MPEG_AUDIO, "mp3", false, "MPEG Audio Files (*.mp3)|*.mp3|All Media Files (*.*)|*.*||"},
        {MFT_WAV, "wav", false, "Wave Audio Files (*.wav)|*.wav|All Media Files (*.*)|*.*||"},
        {99, "xyz", true, "All Media Files (*.*)|*.*||"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinOutputFilter(c.type, QString::fromLatin1(c.ext), c.video), QString::fromLatin1(c.filter))
            << c.type;
    EXPECT_EQ(JoinDefaultExtension(MFT_MPEG2_TRANSPORT), "ts");
    EXPECT_EQ(JoinDefaultExtension(MFT_H264_VIDEO), "h264");
    // An unknown type gives an empty extension, not a guess.
    EXPECT_EQ(JoinDefaultExtension(42), "");
}

TEST(JoinTask, AddedPathsSortByCodeUnitStably)
{
    // B is 0x42, a is 0x61 and b is 0x62, so the upper-case name comes first; a sort that ignored
    // case would begin with a.mp4. The repeated path is kept, because the same file may be joined
    // twice.
    EXPECT_EQ(SortJoinPaths({"/m/b.mp4", "/m/B.mp4", "/m/a.mp4", "/m/a.mp4"}),
              QStringList({"/m/B.mp4", "/m/a.mp4", "/m/a.mp4", "/m/b.mp4"}));
}

TEST(JoinTask, AddFilterListsEveryFamily)
{
    const QString filter = JoinAddFilesFilter();
    EXPECT_TRUE(filter.startsWith("Media files (*.avi;*.wma;*.asf;*.wmv;*.wm;*.mp4;")) << qPrintable(filter);
    EXPECT_TRUE(filter.endsWith("|All files (*.*)|*.*||"));
    // The semicolon after the last pattern belongs to the expected text, both in the label and in
    // the pattern part.
    EXPECT_TRUE(filter.contains("|Matroska files (*.mkv;)|*.mkv;"));
    EXPECT_TRUE(filter.contains("|MPEG Audio Files (*.mp3;*.mpa;*.mp1;)|*.mp3;*.mpa;*.mp1;"));
}

TEST(JoinTask, ListSourcesAndOutputComeFromTheFirstGroup)
{
    const QVL_TimeLines doc =
        FillTimeLine({Row("/a.avi", MFT_AVI, {}, {"/a.srt"}), Row("/b.avi", MFT_AVI, {}, {"/b.srt"})}, {}, "/o.avi",
                     JoinSettings());
    // The subtitle files stand in the second group and so are not among the sources.
    EXPECT_EQ(JoinListSources(doc), QStringList({"/a.avi", "/b.avi"}));
    EXPECT_EQ(JoinListOutput(doc), "/o.avi");
    // A document without timelines gives an empty name and does not fail.
    EXPECT_EQ(JoinListOutput(QVL_TimeLines()), "");
    EXPECT_EQ(JoinBackupDocumentName("", "Last_Project"), "Last_Project.jxtl");
    // Once the list has a file name, that name without its folder is used and the fallback is
    // ignored.
    EXPECT_EQ(JoinBackupDocumentName("/lists/A.jxtl", "Last_Project"), "A.jxtl");
}
