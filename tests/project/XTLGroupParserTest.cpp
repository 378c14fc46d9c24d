// Files rooted at a single "timeline".
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "TestDocs.h"
#include "project/XTLGroupParser.h"

namespace {

// Each test gets its own temporary folder, which is deleted together with the fixture.
class SingleTimeline : public testing::Test {
protected:
    // The counter gives every call a new name (f1.xtl, f2.xtl and so on), so a test can load
    // several texts without overwriting one. Without the mark the text is written as UTF-8 bytes,
    // not as UTF-16.
    QString File(const QString& text, bool bom = true)
    {
        return WriteRawFile(dir, QStringLiteral("f%1.xtl").arg(++files), bom ? Utf16Bytes(text, true) : text.toUtf8());
    }

    // Groups of a file; the status of ReadGroupList in *status.
    std::vector<QVL_TimeLineGroup> Groups(const QString& text, HRESULT* status = nullptr, QStringList* warnings = nullptr)
    {
        std::vector<QVL_TimeLineGroup> list;
        // The status goes back through a pointer because the list is the return value; callers
        // that pass no pointer judge by the groups they get.
        const HRESULT hr = ReadGroupList(File(text), list, warnings);
        if (status)
            *status = hr;
        return list;
    }

    QTemporaryDir dir;
    int files = 0;
};

TEST_F(SingleTimeline, RootTest)
{
    // The first two rows differ in encoding alone and both load. The others are refused for a
    // version attribute, a leading space, the plural root and an unclosed group.
    struct Row {
        const char* text;
        bool bom;
        bool loads;
    } rows[] = {
        {"<timeline><group name=\"/a\"/></timeline>", true, true},
        {"<timeline><group name=\"/a\"/></timeline>", false, true},
        {"<timeline version=\"1\"><group name=\"/a\"/></timeline>", true, false},
        {" <timeline><group name=\"/a\"/></timeline>", true, false},
        {"<timelines><timeline/></timelines>", true, false},
        {"<timeline><group name=\"/a\"></timeline>", true, false},  // not well-formed
    };
    for (const Row& row : rows) {
        CXTLGroupParser parser;
        const HRESULT hr = parser.LoadFile(File(QString::fromUtf8(row.text), row.bom));
        EXPECT_EQ(SUCCEEDED(hr), row.loads) << row.text;
        int count = -1;
        // Counting must fail after a refused load, so that a bad file can't pass for one with no
        // groups.
        EXPECT_EQ(SUCCEEDED(parser.CountGroups(&count)), row.loads) << row.text;
        if (!row.loads) {
            EXPECT_FALSE(parser.GetLastError().isEmpty()) << row.text;
        }
    }
    CXTLGroupParser parser;
    // This parser has loaded nothing, yet the result is E_POINTER and not E_FAIL: the null
    // argument is reported ahead of the missing document.
    EXPECT_EQ(parser.CountGroups(nullptr), E_POINTER);
    std::vector<QVL_TimeLineGroup> list;
    EXPECT_EQ(ReadGroupList(dir.filePath(QStringLiteral("missing.xtl")), list), E_FAIL);
}

TEST_F(SingleTimeline, FailedGroupsAreReportedAndSkipped)
{
    HRESULT hr = S_OK;
    QStringList warnings;
    const auto groups = Groups(QStringLiteral("<timeline><group name=\"/1\"/><group/><group name=\"/3\"/></timeline>"), &hr,
                               &warnings);
    // S_FALSE still passes SUCCEEDED, so a caller that wants to know about skipped groups has to
    // compare with S_OK or look at the warnings.
    EXPECT_EQ(hr, S_FALSE);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].output, QStringLiteral("/1"));
    // The nameless group leaves no gap, so a position in this list can differ from the group's
    // position in the file.
    EXPECT_EQ(groups[1].output, QStringLiteral("/3"));
    EXPECT_EQ(warnings.size(), 1);

    // A track whose output type differs from its group's fails the group.
    const auto typed = Groups(QStringLiteral(
        "<timeline><group name=\"/a\" out_type=\"mpg_ps\"><track out_type=\"avi\" video=\"0\"/></group>"
        "<group name=\"/b\"><track out_type=\"avi\" video=\"0\"/></group>"
        "<group name=\"/c\" out_type=\"yuv\"><track out_type=\"flv\" video=\"0\"/></group></timeline>"));
    // Group /a is dropped because mpg_ps and avi differ. Group /b states no type, so there is
    // nothing for its track to contradict. In /c both "yuv" and "flv" read as 13 and therefore
    // agree.
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0].output, QStringLiteral("/b"));
    EXPECT_EQ(typed[1].out_type, 13);  // older names stop at "gif"; the rest read as raw

    // The last clip of the last track decides the group; a failed clip elsewhere only drops itself,
    // and a clip without a source is dropped without failing anything.
    const auto lastClip = Groups(QStringLiteral(
        "<timeline><group name=\"/last\"><track><clip src=\"/1\"/><clip src=\"/2\" timeFormat=\"bytes\" start=\"1\" stop=\"2\"/>"
        "</track></group>"
        "<group name=\"/earlier\"><track><clip src=\"/1\" timeFormat=\"bytes\" start=\"1\" stop=\"2\"/></track>"
        "<track><clip src=\"/2\"/></track></group>"
        "<group name=\"/nosrc\"><track><clip src=\"/1\"/><clip/></track></group></timeline>"));
    // In /last the clip with byte times is the final one, so the whole group goes, although its
    // first clip was good.
    ASSERT_EQ(lastClip.size(), 2u);
    EXPECT_EQ(lastClip[0].output, QStringLiteral("/earlier"));
    // Losing its one clip does not remove the track. It stays in place, empty, and the second
    // track keeps its index.
    EXPECT_EQ(lastClip[0].tracks.at(0).clip_count(), 0);
    EXPECT_EQ(lastClip[1].output, QStringLiteral("/nosrc"));
    // The clip without a source is the last one here, but it counts as absent, not as failed, so
    // the group survives.
    EXPECT_EQ(lastClip[1].tracks.at(0).clip_count(), 1);
}

TEST_F(SingleTimeline, TrackStreamsAndFlags)
{
    CXTLGroupParser parser;
    ASSERT_EQ(parser.LoadFile(File(QStringLiteral(
                  "<timeline><group name=\"/a\">"
                  "<track/><track audio=\"5\"/><track audio=\"0\"/><track video=\"0\" audio=\"0\"/>"
                  "<track video=\"0\" audio=\"2\" text=\"3\" accuracy=\"gop\" obey_sample_times=\"1\" trim_type=\"1\" "
                  "compatibility=\"GeoVision\"/>"
                  "</group></timeline>"))),
              S_OK);
    QVL_GroupParseRecord record;
    ASSERT_EQ(parser.ReadGroup(0, record), S_OK);
    ASSERT_EQ(record.track_count(), 5);
    const auto& t = record.tracks;
    // A track that names no stream gets 1 for both video and audio.
    EXPECT_EQ(t[0].video, 1);
    EXPECT_EQ(t[0].audio, 1);
    EXPECT_EQ(t[0].flags, 0u);
    EXPECT_EQ(t[0].accuracy, -1);
    // Once audio is named, a missing video attribute reads as 0 and no longer as 1.
    EXPECT_EQ(t[1].video, 0);
    EXPECT_EQ(t[1].audio, 5);
    EXPECT_EQ(t[1].flags, 0u);
    // Audio 0 with no video attribute sets 0x08. The next track names both streams as 0 and gets
    // no flag, so the bit depends on which attributes are present and not just on their values.
    EXPECT_EQ(t[2].flags, 0x08u);
    EXPECT_EQ(t[3].flags, 0u);
    EXPECT_EQ(t[4].flags, 0x2u | 0x80u | 0x10u);
    EXPECT_EQ(t[4].text, 3);
    // The name "gop" is 0, which is why a track with no accuracy has to read as -1.
    EXPECT_EQ(t[4].accuracy, 0);
    EXPECT_EQ(t[4].compatibility, 1);
}

TEST_F(SingleTimeline, Clips)
{
    CXTLGroupParser parser;
    ASSERT_EQ(parser.LoadFile(File(QStringLiteral(
                  "<timeline><group name=\"/a\"><track video=\"0\">"
                  "<clip src=\"/1\" start=\"begin\" stop=\"end\" timeFormat=\"position\" flags=\"audio_silence\"/>"
                  "<clip start=\"0\" stop=\"1\" timeFormat=\"100ns_units\"/>"
                  "<clip src=\"/3\" start=\"5\" stop=\"9\" timeFormat=\"100ns_units\" flags=\"audio_silence,x\"/>"
                  "<clip src=\"/4\" start=\"begin\" stop=\"middle\" timeFormat=\"position\"/>"
                  "<clip src=\"/5\" start=\"1\" stop=\"2\" timeFormat=\"bytes\"/>"
                  "<clip src=\"/6\" start=\"3\" stop=\"4\" timeFormat=\"100ns_units\"/>"
                  "</track></group></timeline>"))),
              S_OK);
    QVL_GroupParseRecord record;
    EXPECT_EQ(parser.ReadGroup(0, record), S_FALSE);  // kept, with the dropped clips reported
    EXPECT_FALSE(parser.HasTextTimes());
    // One warning each for the clip without a source, the unknown position "middle" and the byte
    // times.
    EXPECT_EQ(parser.GetReadWarnings().size(), 3);
    // The clips from /1, /3 and /6 remain and close up, so /6 is found at index 2 below.
    ASSERT_EQ(record.tracks.at(0).clip_count(), 3);
    EXPECT_EQ(record.tracks[0].clips[0].flags, 0x1u);
    // With a second word in the list the flag is not recognised at all; "audio_silence" has to
    // stand alone here.
    EXPECT_EQ(record.tracks[0].clips[1].flags, 0u);

    QVL_TimeLineGroup group;
    // The parse record keeps the older layout. This step turns it into the group record used
    // elsewhere, and the checks below cover what changes on the way.
    GroupFromParseRecord(group, record);
    const QVL_TimeLineClip& first = group.tracks.at(0).clips.at(0);
    EXPECT_EQ(first.time_format, QVL_TIME_POSITION);
    // Positions are stored as numbers: "begin" becomes 1 and "end" becomes 2.
    EXPECT_EQ(first.start, 1);
    EXPECT_EQ(first.stop, 2);
    // The same flag has another number in each record: 0x1 in the parse record turns into 0x1000
    // in the group, so the bits can't be copied across as they are.
    EXPECT_EQ(first.flags, 0x1000u);
    EXPECT_EQ(group.tracks[0].clips.at(1).time_format, QVL_TIME_100NS);
    EXPECT_EQ(group.tracks[0].clips.at(1).stop, 9);
    EXPECT_EQ(group.tracks[0].clips.at(2).stop, 4);
}

TEST_F(SingleTimeline, TextTimes)
{
    CXTLGroupParser parser;
    ASSERT_EQ(parser.LoadFile(File(QStringLiteral(
                  "<timeline><group name=\"/a\"><track><clip src=\"/1\" start=\"00:00:10.00\" stop=\"00:00:12.00\"/>"
                  "</track></group><group name=\"/b\"/></timeline>"))),
              S_OK);
    QVL_GroupParseRecord record;
    ASSERT_EQ(parser.ReadGroup(0, record), S_OK);
    // Set because the clip has no timeFormat and its times are written as clock text.
    EXPECT_TRUE(parser.HasTextTimes());
    QVL_TimeLineGroup group;
    GroupFromParseRecord(group, record);
    EXPECT_EQ(group.tracks.at(0).clips.at(0).time_format, QVL_TIME_100NS);
    // Ten seconds in 100 ns units: 10 * 10000000.
    EXPECT_EQ(group.tracks[0].clips[0].start, 100000000);
    QVL_GroupParseRecord second;
    ASSERT_EQ(parser.ReadGroup(1, second), S_OK);
    // The answer describes the group read last, not the whole file, so it has to be asked for
    // before the next ReadGroup.
    EXPECT_FALSE(parser.HasTextTimes());
}

TEST_F(SingleTimeline, AutoSplit)
{
    // The value is read according to the mode: 700 MB is 734003200 bytes and ten minutes is
    // 6000000000 units of 100 ns. An unknown mode, or a mode without a value, turns splitting off
    // with 0 for both fields.
    struct Row {
        const char* attrs;
        int32_t mode;
        int64_t value;
    } rows[] = {
        {"as_mode=\"size\" as_value=\"700 MB\"", 2, 734003200},
        {"as_mode=\"size\" as_value=\"1.5G\"", 2, 1},
        {"as_mode=\"time\" as_value=\"00:10:00.00\"", 1, 6000000000},
        {"as_mode=\"parts\" as_value=\"4\"", 0, 0},
        {"as_mode=\"size\"", 0, 0},
    };
    for (const Row& row : rows) {
        CXTLGroupParser parser;
        ASSERT_EQ(parser.LoadFile(File(QStringLiteral("<timeline><group name=\"/a\"><track %1/></group></timeline>")
                                           .arg(QString::fromUtf8(row.attrs)))),
                  S_OK);
        QVL_GroupParseRecord record;
        ASSERT_EQ(parser.ReadGroup(0, record), S_OK);
        EXPECT_EQ(record.tracks.at(0).split_mode, row.mode) << row.attrs;
        EXPECT_EQ(record.tracks.at(0).split_value, row.value) << row.attrs;
    }
}

TEST_F(SingleTimeline, ConversionModesAndPaths)
{
    // The list sits one folder down, so that "..\idx" in the text leads to a folder that differs
    // from the list's own.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("lists")));
    const QString path = WriteRawFile(
        dir, QStringLiteral("lists/old.xtl"),
        Utf16Bytes(QStringLiteral("<timeline><group name=\"out\\i.mlmix\" mode=\"indexation\" compatibility=\"GeoVision\">"
                                  "<track MPEG2_index_file=\"..\\idx\\a.idx\" text=\"4\"><clip src=\"a.mpg\"/>"
                                  "<clip src=\"b.mpg\"/></track></group>"
                                  "<group name=\"/j\" mode=\"joining\"/><group name=\"/s\" mode=\"autosplit\"/></timeline>"),
                   true));
    std::vector<QVL_TimeLineGroup> groups;
    ASSERT_EQ(ReadGroupList(path, groups), S_OK);
    ASSERT_EQ(groups.size(), 3u);
    const QString base = QDir(dir.path()).absolutePath();
    // Relative names are resolved against the folder of the list file and backslashes become
    // slashes.
    EXPECT_EQ(groups[0].output, base + QStringLiteral("/lists/out/i.mlmix"));
    ASSERT_EQ(groups[0].task_count(), 1);
    // The older mode attribute becomes a single task: indexation is type 5, with no time (-1).
    EXPECT_EQ(groups[0].tasks[0], (QVL_TimeLineTask{5, -1, 0}));
    EXPECT_EQ(groups[0].compatibility, 0);  // not carried over
    const QVL_TimeLineTrack& track = groups[0].tracks.at(0);
    // The track had text="4", but the conversion does not carry it over and the field keeps its
    // default.
    EXPECT_EQ(track.text, -2);
    ASSERT_EQ(track.clip_count(), 2);
    EXPECT_EQ(track.clips[0].src, base + QStringLiteral("/lists/a.mpg"));
    // The index file is named once on the track and handed to its clips. The second clip is
    // checked to show that it isn't given to the first alone.
    EXPECT_EQ(track.clips[1].index, base + QStringLiteral("/idx/a.idx"));
    // The stream and compatibility fields of a converted clip stay at the record defaults.
    EXPECT_EQ(track.clips[1].video, -2);
    EXPECT_EQ(track.clips[1].compatibility, 3);
    EXPECT_EQ(groups[1].tasks.at(0).type, QVL_TASK_JOINING);
    // The autosplit mode makes no task, unlike indexation and joining.
    EXPECT_EQ(groups[2].task_count(), 0);
}

// The older record had ten track slots; any number of tracks now reads.
TEST_F(SingleTimeline, MoreTracksThanTheOldSlots)
{
    QString tracks;
    // Numbers start at 1, as audio 0 has a meaning of its own. The same number goes into the
    // source name, so the last track must show 25 in both places.
    for (int i = 0; i < 25; ++i)
        tracks += QStringLiteral("<track video=\"0\" audio=\"%1\"><clip src=\"/%1\"/></track>").arg(i + 1);
    const auto groups = Groups(QStringLiteral("<timeline><group name=\"/a\">%1</group></timeline>").arg(tracks));
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].track_count(), 25);
    EXPECT_EQ(groups[0].tracks[24].audio, 25);
    EXPECT_EQ(groups[0].tracks[24].clips.at(0).src, QStringLiteral("/25"));
}

TEST_F(SingleTimeline, Markers)
{
    CXTLGroupParser parser;
    ASSERT_EQ(parser.LoadFile(File(QStringLiteral(
                  "<timeline><view><markers><marker time=\"5\" timeFormat=\"100ns_units\" flags=\"select_interval\"/>"
                  "<marker time=\"begin\" timeFormat=\"position\"/></markers></view></timeline>"))),
              S_OK);
    QVL_TimeLineView view;
    ASSERT_EQ(parser.ReadView(view), S_OK);
    ASSERT_EQ(view.marker_count(), 2);
    // Time 5, flag 0x2 for select_interval and format 0.
    EXPECT_EQ(view.markers[0], (QVL_TimeLineMarker{5, 0x2, 0}));
    // For a marker the position goes into the last field (1 for "begin") and the time stays 0. A
    // clip stores it in its start or stop.
    EXPECT_EQ(view.markers[1], (QVL_TimeLineMarker{0, 0, 1}));

    CXTLGroupParser without;
    ASSERT_EQ(without.LoadFile(File(QStringLiteral("<timeline><group name=\"/a\"/></timeline>"))), S_OK);
    QVL_TimeLineView untouched;
    // A value that is not the default, so the check below can tell an untouched view from one that
    // was reset.
    untouched.slider_time = 7;
    EXPECT_EQ(without.ReadView(untouched), E_FAIL);
    EXPECT_EQ(untouched.slider_time, 7);
}

} // namespace
