/*
 * Feeds timeline text to CXTLParser and compares the records it fills with literal values. Many
 * element tests put a short body between the outer tags with InTimeline and read it back through
 * ReadText; tests that need a failing or reused parser hold one themselves. The file tests write
 * exact bytes to a temporary folder, because encoding, the first characters and relative paths
 * matter there. A load has to come before a read or a search, since elements belong to the
 * document the parser holds.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "TestDocs.h"
#include "project/XTLParser.h"

namespace {

// Writes a document to text in memory, so that the reader can be tested against the project's own
// writer.
QString EngineText(const QVL_TimeLines& doc)
{
    CXTLParser parser;
    CXTLBuffer buffer;
    parser.WriteXTL(QString(), doc, &buffer, false);
    return buffer.GetText();
}

// The first timeline of a text, read through a string load.
QVL_TimeLine ReadText(const QString& text, HRESULT* status = nullptr)
{
    CXTLParser parser;
    QVL_TimeLine timeline;
    const HRESULT loaded = parser.LoadXTLString(text);
    // An expectation and not an assertion: ASSERT macros need a function that returns void, and
    // this one returns the timeline.
    EXPECT_EQ(loaded, S_OK) << qPrintable(parser.GetLastError());
    const HRESULT hr = parser.ReadTimeline(timeline);
    if (status)
        *status = hr;
    // The parser ends with this function, so the record must own everything it hands back.
    return timeline;
}

// Wraps a body in the outer tags. The two line breaks inside match the CRLF endings the writer
// produces.
QString InTimeline(const QString& body)
{
    return QStringLiteral("<timelines version=\"2\">\r\n<timeline>\r\n") + body + QStringLiteral("\r\n</timeline>\r\n</timelines>");
}

TEST(XTLReader, EngineTaskTextReadsBack)
{
    CXTLParser parser;
    ASSERT_EQ(parser.LoadXTLString(EngineText(SampleEngineTask())), S_OK);
    QVL_TimeLine timeline;
    ASSERT_EQ(parser.ReadTimeline(timeline), S_OK);
    ASSERT_EQ(timeline.group_count(), 1);
    const QVL_TimeLineGroup& group = timeline.groups[0];
    EXPECT_EQ(group.output, QStringLiteral("/out/cut.mkv"));
    EXPECT_EQ(group.out_type, 11);
    ASSERT_EQ(group.task_count(), 1);
    ASSERT_EQ(group.track_count(), 1);
    const QVL_TimeLineTrack& track = group.tracks[0];
    // The extra streams were written as elements of their own and have to come back in the lists
    // of the track.
    EXPECT_EQ(track.audio_list, (std::vector<int32_t>{3}));
    EXPECT_EQ(track.text_list, (std::vector<int32_t>{4}));
    // The two intervals of the trimming group come back as two clips of one track.
    ASSERT_EQ(track.clip_count(), 2);
    // In 100 ns units the second interval runs from 4 s to 6 s.
    EXPECT_EQ(track.clips[1].start, 40000000);
    EXPECT_EQ(track.clips[1].stop, 60000000);
    EXPECT_EQ(track.clips[1].video, 0);  // taken from the track
    EXPECT_EQ(track.clips[1].accuracy, 1);
    // The task was written without a view, and reading must not create an empty one.
    EXPECT_FALSE(timeline.view);
}

// ---- Attribute values ----

struct ValueCase {
    const char* name;
    const char* src;       // the attribute as it stands in the text, quotes included
    const char* expected;  // what the reader gives back
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class AttributeValue : public testing::TestWithParam<ValueCase> {};

// The source goes into the text together with its quotes, so each row picks single or double
// quotes itself.
TEST_P(AttributeValue, ReadsBack)
{
    const QString text = InTimeline(QStringLiteral("<group><track><clip src=%1 /></track></group>")
                                        .arg(QString::fromUtf8(GetParam().src)));
    const QVL_TimeLine timeline = ReadText(text);
    ASSERT_EQ(timeline.group_count(), 1);
    ASSERT_EQ(timeline.groups[0].tracks[0].clip_count(), 1);
    EXPECT_EQ(timeline.groups[0].tracks[0].clips[0].src, QString::fromUtf8(GetParam().expected));
}

// Bare "&" and "<" are accepted inside double quotes because older files contain them. A reference
// that lacks its semicolon, name or digits stays as written. "#X0041" stays too, though
// HexDecodeAttribute would make "A" of it: reading a source does not apply the hex form.
INSTANTIATE_TEST_SUITE_P(
    Values, AttributeValue,
    testing::Values(ValueCase{"RawMarkupOfOlderFiles", "\"C:\\A&B <1>.avi\"", "C:\\A&B <1>.avi"},
                    ValueCase{"Escaped", "\"/m/&quot;x&quot; --&gt; &lt;!-- &amp;.avi\"", "/m/\"x\" --> <!-- &.avi"},
                    ValueCase{"NumericReferences", "\"a&#13;&#10;&#x263A;\"", "a\r\n\u263A"},
                    ValueCase{"IncompleteReferenceStays", "\"a&amp b&;c&#xZZ;\"", "a&amp b&;c&#xZZ;"},
                    ValueCase{"SingleQuotesDecodedByTheDom", "'a&amp;b'", "a&b"},
                    ValueCase{"HexLookalikeStays", "\"#X0041\"", "#X0041"},
                    ValueCase{"Empty", "\"\"", ""}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(XTLReader, HexForm)
{
    // Each character becomes four hex digits after "#X": a is 0061, & is 0026 and b is 0062.
    EXPECT_EQ(HexEncodeAttribute(QStringLiteral("a&b")), QStringLiteral("#X006100260062"));
    // An empty value still gets the prefix, and the prefix alone decodes to an empty string below.
    EXPECT_EQ(HexEncodeAttribute(QString()), QStringLiteral("#X"));
    EXPECT_EQ(HexDecodeAttribute(QStringLiteral("#X006100260062")), QStringLiteral("a&b"));
    // A small x is not the marker, so the text comes back unchanged.
    EXPECT_EQ(HexDecodeAttribute(QStringLiteral("#x0061")), QStringLiteral("#x0061"));
    // The digits themselves may be in lower case, unlike the marker.
    EXPECT_EQ(HexDecodeAttribute(QStringLiteral("#X00e9")), QStringLiteral("\u00e9"));
    EXPECT_EQ(HexDecodeAttribute(QStringLiteral("#X")), QString());
    // Hand-made values that are not whole groups are not read past their end.
    EXPECT_EQ(HexDecodeAttribute(QStringLiteral("#X006")), QStringLiteral("#X006"));
    // One wrong digit leaves the whole value as it was; no part of it is decoded.
    EXPECT_EQ(HexDecodeAttribute(QStringLiteral("#X00G1")), QStringLiteral("#X00G1"));
}

TEST(XTLReader, CommentsVanish)
{
    // A comment holding quotes, and one that ends on the very last character.
    const QString text = QStringLiteral("<timelines><!-- say \"hi\" --><timeline><group output=\"/o.avi\" ")
        + QStringLiteral("/></timeline></timelines><!-- end -->");
    // The quotes inside the first comment must not be taken for the start of a value, or the tags
    // after it would be misread.
    const QVL_TimeLine timeline = ReadText(text);
    ASSERT_EQ(timeline.group_count(), 1);
    EXPECT_EQ(timeline.groups[0].output, QStringLiteral("/o.avi"));
}

// ---- Element rules ----

TEST(XTLReader, ClipTimes)
{
    // Each clip uses another time format, and the name of the format decides how start and stop
    // are read. Clips a and b hold clock text, the first without a timeFormat.
    const QVL_TimeLine t = ReadText(InTimeline(QStringLiteral(
        "<group><track>"
        "<clip src=\"a\" start=\"00:01:30.50\" stop=\"00:01:30.5\"/>"
        "<clip src=\"b\" start=\"1:30.50\" stop=\"200\" timeFormat=\"time10ms\"/>"
        "<clip src=\"c\" start=\"100\" stop=\"300\" timeFormat=\"bytes\"/>"
        "<clip src=\"d\" start=\"begin\" stop=\"end\" timeFormat=\"position\"/>"
        "<clip src=\"e\" start=\"7\" timeFormat=\"parts\"/>"
        "<clip src=\"f\" start=\"9\" stop=\"10\" timeFormat=\"100ns_units\"/>"
        "</track></group>")));
    const auto& clips = t.groups.at(0).tracks.at(0).clips;
    ASSERT_EQ(clips.size(), 6u);
    EXPECT_EQ(clips[0].time_format, 1);
    EXPECT_EQ(clips[0].start, 905000000);
    // The fraction ".5" means 5 ms, so this stop lies before the start. The reader keeps both as
    // they are and does not put them in order.
    EXPECT_EQ(clips[0].stop, 900050000);
    // "1:30.50" has seven characters, one fewer than the shortest time accepted, and reads as 0.
    EXPECT_EQ(clips[1].start, 0);
    EXPECT_EQ(clips[2].time_format, 3);
    EXPECT_EQ(clips[2].start, 100);
    EXPECT_EQ(clips[2].stop, 300);
    EXPECT_EQ(clips[3].time_format, 2);
    // "begin" is stored as 1 and "end" as 2, so with this format the fields hold positions and not
    // times.
    EXPECT_EQ(clips[3].start, 1);
    EXPECT_EQ(clips[3].stop, 2);
    EXPECT_EQ(clips[4].time_format, 4);
    EXPECT_EQ(clips[4].start, 7);
    // A missing stop reads as 0 and does not drop the clip.
    EXPECT_EQ(clips[4].stop, 0);
    EXPECT_EQ(clips[5].time_format, 0);
    EXPECT_EQ(clips[5].stop, 10);
}

TEST(XTLReader, ClipsTakeFromTheirTrack)
{
    const QVL_TimeLine t = ReadText(InTimeline(QStringLiteral(
        "<group><track video=\"2\" audio=\"0\" accuracy=\"gop\" compatibility=\"GeoVision\" flags=\"mpeg2_padding\">"
        "<clip src=\"a\"/><clip src=\"b\" video=\"0\" flags=\"audio_silence\"/>"
        "</track></group>")));
    const QVL_TimeLineTrack& track = t.groups.at(0).tracks.at(0);
    // 0x8000 comes from mpeg2_padding and 0x8 from the audio attribute.
    EXPECT_EQ(track.flags, 0x8000u | 0x8u);  // audio 0: video only
    ASSERT_EQ(track.clip_count(), 2);
    EXPECT_EQ(track.clips[0].video, 2);
    // The clip's own 0 wins over the track's 2, so 0 has to count as a given value and not as a
    // missing one.
    EXPECT_EQ(track.clips[1].video, 0);
    EXPECT_EQ(track.clips[0].audio, 0);
    // Neither the track nor the clip names a text stream, so the default is left.
    EXPECT_EQ(track.clips[0].text, -2);
    EXPECT_EQ(track.clips[0].accuracy, 0);
    EXPECT_EQ(track.clips[0].compatibility, 1);
    EXPECT_EQ(track.clips[0].flags, 0x8008u);
    // Flags are added together where streams are replaced: the track's 0x8008 and the clip's
    // audio_silence, 0x1000, give 0x9008.
    EXPECT_EQ(track.clips[1].flags, 0x9008u);
}

TEST(XTLReader, TrackOptions)
{
    const QVL_TimeLine t = ReadText(InTimeline(QStringLiteral(
        "<group>"
        "<track trim_type=\"use_seeking\" obey_sample_times=\"1\"/>"
        "<track trim_type=\"1\" flags=\"video_only;inasf trim_overlapped_intervals,use_seeking\"/>"
        "<track trim_type=\"0\" obey_sample_times=\"0\" accuracy=\"frame\"/>"
        "<track trim_type=\"parse_whole_file\" accuracy=\"GOP\"/>"
        "</group>")));
    const auto& tracks = t.groups.at(0).tracks;
    ASSERT_EQ(tracks.size(), 4u);
    // 0x80 for seeking and 0x2 for obey_sample_times.
    EXPECT_EQ(tracks[0].flags, 0x82u);
    // Words in the flags may be separated by semicolons, spaces or commas. Seeking is asked for
    // twice, by trim_type and by a flag, and gives the one bit 0x80.
    EXPECT_EQ(tracks[1].flags, 0x80u | 0x8u | 0x40u | 0x200u);
    // A "0" switches the option off; the attribute being present is not enough to set the bit.
    EXPECT_EQ(tracks[2].flags, 0u);
    EXPECT_EQ(tracks[2].accuracy, 1);
    EXPECT_EQ(tracks[3].flags, 0u);
    // Accuracy names are compared with case, so "GOP" is unknown and leaves the default, while
    // "gop" would give 0.
    EXPECT_EQ(tracks[3].accuracy, -2);
}

// Extra streams belong to the track they follow, not to earlier tracks of the group.
TEST(XTLReader, AdditionalParamsBelongToTheirOwnTrack)
{
    const QVL_TimeLine t = ReadText(InTimeline(QStringLiteral(
        "<group>"
        "<track video=\"0\"/>"
        "<additional_param video=\"3\"/><additional_param video=\"1\"/><additional_param video=\"3\"/>"
        "<additional_param audio=\"\"/>"
        "<track video=\"0\"/>"
        "<additional_param video=\"7\"/><additional_param text=\"2\"/>"
        "</group>")));
    const auto& tracks = t.groups.at(0).tracks;
    ASSERT_EQ(tracks.size(), 2u);
    // The streams were given as 3, 1, 3. The list comes out sorted and without the repeat.
    EXPECT_EQ(tracks[0].video_list, (std::vector<int32_t>{1, 3}));
    // An empty attribute adds no stream; read as a number it would have put a 0 here.
    EXPECT_TRUE(tracks[0].audio_list.empty());
    // The text stream follows the second track, so the first must not have it.
    EXPECT_TRUE(tracks[0].text_list.empty());
    EXPECT_EQ(tracks[1].video_list, (std::vector<int32_t>{7}));
    EXPECT_EQ(tracks[1].text_list, (std::vector<int32_t>{2}));
}

TEST(XTLReader, GroupNamesAndTasks)
{
    // The second group has four autosplit tasks that differ in how the time is given: in bytes, as
    // clock text, as a position and not at all.
    const QVL_TimeLine t = ReadText(InTimeline(QStringLiteral(
        "<group out_type=\"mp3\" compatibility=\"BlueSonicF008\"><task type=\"demultiplexing\"/><track/></group>"
        "<group out_type=\"wma\" compatibility=\"bogus\"><task type=\"autosplit\" time=\"700\" timeFormat=\"bytes\"/>"
        "<task type=\"autosplit\" time=\"00:10:00.00\"/><task type=\"autosplit\" time=\"end\" timeFormat=\"position\"/>"
        "<task type=\"autosplit\"/></group>"
        "<group out_type=\"no type\"><task type=\"joining\"/></group>"
        "<group out_type=\"\"/>")));
    ASSERT_EQ(t.group_count(), 4);
    EXPECT_EQ(t.groups[0].out_type, 3);
    EXPECT_EQ(t.groups[0].compatibility, 2);
    EXPECT_EQ(t.groups[0].tasks.at(0).type, QVL_TASK_DEMULTIPLEXING);
    EXPECT_EQ(t.groups[1].out_type, 2);
    // An unknown compatibility name reads as 0 and the group is kept.
    EXPECT_EQ(t.groups[1].compatibility, 0);
    // A group without tracks keeps its tasks.
    ASSERT_EQ(t.groups[1].task_count(), 4);
    // The fields are type, value and time format, so this is autosplit at 700 with the bytes
    // format.
    EXPECT_EQ(t.groups[1].tasks[0], (QVL_TimeLineTask{6, 700, 3}));
    // Ten minutes are 600 s, or 6000000000 units of 100 ns.
    EXPECT_EQ(t.groups[1].tasks[1], (QVL_TimeLineTask{6, 6000000000, 1}));
    EXPECT_EQ(t.groups[1].tasks[2], (QVL_TimeLineTask{6, 2, 2}));
    // Without a time the value is -1, which keeps it apart from a time of 0.
    EXPECT_EQ(t.groups[1].tasks[3], (QVL_TimeLineTask{6, -1, 0}));
    // An unknown type name falls back to 13, while the empty name of the last group gives 0.
    EXPECT_EQ(t.groups[2].out_type, 13);
    EXPECT_EQ(t.groups[2].tasks.at(0).type, 1);
    EXPECT_EQ(t.groups[3].out_type, 0);
}

TEST(XTLReader, ViewParts)
{
    const QVL_TimeLine t = ReadText(InTimeline(QStringLiteral(
        "<view><markers><marker time=\"00:00:01.00\" flags=\"collapse_interval audio_silence\"/>"
        "<m time=\"end\" timeFormat=\"position\"/></markers>"
        "<slider time=\"3000000000\"/>"
        "<timeline_presentation scale=\"2.5\" scroll=\"-4\" thumbnails=\"0\" audio_waveform=\"\" mode=\"KEEP\"/>"
        "<preview_streams audio=\"3\"/>"
        "<media_library><item src=\"/a.avi\" index=\"/a.idx\"/></media_library>"
        "<timeline_files name=\"T\"><clip src=\"/b.avi\"/></timeline_files></view>")));
    ASSERT_TRUE(t.view);
    const QVL_TimeLineView& v = *t.view;
    ASSERT_EQ(v.marker_count(), 2);
    // One second with two flags combined to 0x11. The format is 0 although the time is clock text;
    // a clip with the same kind of time gets format 1.
    EXPECT_EQ(v.markers[0], (QVL_TimeLineMarker{10000000, 0x11, 0}));
    // The element is called "m" and still counts, so markers are taken by their place and not by
    // their name. The position goes into the format field and the time stays 0.
    EXPECT_EQ(v.markers[1], (QVL_TimeLineMarker{0, 0, 2}));
    // This value does not fit into 32 bits, so it shows that the slider is read as a 64-bit
    // number.
    EXPECT_EQ(v.slider_time, 3000000000LL);
    EXPECT_DOUBLE_EQ(v.scale, 2.5);
    EXPECT_EQ(v.scroll, -4);
    EXPECT_EQ(v.thumbnails, 0);
    // An empty attribute keeps the default 1, while the "0" given for thumbnails is taken.
    EXPECT_EQ(v.audio_waveform, 1);
    // Mode names are compared without case, unlike the accuracy names of a track.
    EXPECT_EQ(v.mode, 2);
    // Streams that the element does not name stay at -1.
    EXPECT_EQ(v.preview_streams, (QVL_PreviewStreams{-1, 3, -1}));
    ASSERT_TRUE(v.media_library);
    EXPECT_EQ(v.media_library->name, QString());
    ASSERT_EQ(v.media_library->count(), 1);
    EXPECT_EQ(v.media_library->items[0].index, QStringLiteral("/a.idx"));
    ASSERT_TRUE(v.timeline_files);
    EXPECT_EQ(v.timeline_files->name, QStringLiteral("T"));
    // Entries may be called "item" or "clip"; both kinds of list go through the same record type.
    EXPECT_EQ(v.timeline_files->items.at(0).src, QStringLiteral("/b.avi"));

    EXPECT_EQ(ReadText(InTimeline(QStringLiteral("<view><timeline_presentation mode=\"Cut\"/></view>"))).view->mode, 1);
    // An unknown mode name gives 0, the same as the default.
    EXPECT_EQ(ReadText(InTimeline(QStringLiteral("<view><timeline_presentation mode=\"snip\"/></view>"))).view->mode, 0);
}

TEST(XTLReader, MarkerWithoutTimeStopsTheView)
{
    HRESULT hr = S_OK;
    const QVL_TimeLine t = ReadText(InTimeline(QStringLiteral(
        "<view><markers><marker time=\"5\" timeFormat=\"100ns_units\"/><marker/><marker time=\"6\"/></markers>"
        "<slider time=\"9\"/></view>")), &hr);
    // The view is incomplete but kept, and S_FALSE tells the caller so.
    EXPECT_EQ(hr, S_FALSE);
    ASSERT_TRUE(t.view);
    // There are three records because the array gets its size from the number of elements, before
    // the times are read.
    ASSERT_EQ(t.view->marker_count(), 3);
    EXPECT_EQ(t.view->markers[0].time, 5);
    EXPECT_EQ(t.view->markers[1], QVL_TimeLineMarker());
    // This marker has a time in the text, but reading stopped at the one before it, so its slot
    // keeps the defaults.
    EXPECT_EQ(t.view->markers[2], QVL_TimeLineMarker());
    // The slider comes after the markers and is not reached either.
    EXPECT_EQ(t.view->slider_time, 0);
}

TEST(XTLReader, BadMarkerKeepsThePreviousViewAndIsReported)
{
    // One marker has an unknown position and the other an unknown time format. Unlike a missing
    // time, these make the whole new view fail.
    for (const char* marker : {"<marker time=\"middle\" timeFormat=\"position\"/>", "<marker time=\"1\" timeFormat=\"frames\"/>"}) {
        CXTLParser parser;
        ASSERT_EQ(parser.LoadXTLString(InTimeline(QStringLiteral("<view><markers>%1</markers><slider time=\"9\"/></view>"
                                                                 "<group output=\"/x\"/>")
                                                      .arg(QString::fromUtf8(marker)))),
                  S_OK);
        QVL_TimeLine timeline;
        // The timeline starts with a view of its own, marked with 42, to show that a failed read
        // does not replace it.
        timeline.ResetView();
        timeline.view->slider_time = 42;
        EXPECT_EQ(parser.ReadTimeline(timeline), S_FALSE) << marker;
        EXPECT_EQ(timeline.view->slider_time, 42);
        // The group stands after the bad view in the text and must still be read.
        EXPECT_EQ(timeline.group_count(), 1);
        EXPECT_EQ(parser.GetReadWarnings().size(), 1);
    }
}

TEST(XTLReader, ElementsPlacedDeeperAreFound)
{
    const QVL_TimeLine t = ReadText(InTimeline(QStringLiteral(
        "<wrapper><group output=\"/deep\"><track><clip src=\"a\"/></track></group></wrapper>"
        "<group output=\"/direct\"/>")));
    // Direct children come before deeper matches.
    ASSERT_EQ(t.group_count(), 2);
    // In the text the wrapped group comes first, so the result follows the depth of the search and
    // not the order of the document.
    EXPECT_EQ(t.groups[0].output, QStringLiteral("/direct"));
    EXPECT_EQ(t.groups[1].output, QStringLiteral("/deep"));
}

// ---- Files ----

class XTLFiles : public testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(XTLFiles, AcceptedAndRefusedBeginnings)
{
    // The rows below share this body, so apart from the last one they differ just in the encoding
    // or in what comes before the first tag.
    const QString body = QStringLiteral("<timelines version=\"2\" >\r\n<timeline><group output=\"/o\"/></timeline>\r\n</timelines>\r\n");
    // Anything ahead of the root refuses a file: a declaration, a space, a comment, or a UTF-8 or
    // big-endian mark. The last row has the singular root, which CXTLGroupParser reads.
    struct Row {
        const char* name;
        QByteArray bytes;
        bool loads;
    } rows[] = {
        {"utf16.ssp", Utf16Bytes(body, true), true},
        {"ansi.ssp", body.toLatin1(), true},
        {"decl.ssp", Utf16Bytes(QStringLiteral("<?xml version=\"1.0\"?>") + body, true), false},
        {"space.ssp", Utf16Bytes(QStringLiteral(" ") + body, true), false},
        {"comment.ssp", QByteArray("<!-- x -->") + body.toLatin1(), false},
        {"utf8bom.ssp", QByteArray("\xEF\xBB\xBF") + body.toUtf8(), false},
        {"be.ssp", QByteArray("\xFE\xFF") + body.toLatin1(), false},
        {"single.ssp", Utf16Bytes(QStringLiteral("<timeline><group name=\"a\"/></timeline>"), true), false},
    };
    for (const Row& row : rows) {
        const QString path = WriteRawFile(dir, QString::fromUtf8(row.name), row.bytes);
        CXTLParser parser;
        EXPECT_EQ(SUCCEEDED(parser.LoadXTLFile(path)), row.loads) << row.name;
        EXPECT_EQ(parser.IsLoaded(), row.loads) << row.name;
        if (!row.loads) {
            EXPECT_FALSE(parser.GetLastError().isEmpty()) << row.name;
            QVL_TimeLine t;
            // The failed load must leave nothing to read.
            EXPECT_EQ(parser.ReadTimeline(t), E_FAIL) << row.name;
        }
    }
    CXTLParser parser;
    EXPECT_EQ(parser.LoadXTLFile(dir.filePath(QStringLiteral("missing.ssp"))), E_FAIL);
}

TEST_F(XTLFiles, EightBitText)
{
    // Windows-1252 quoted values, other bytes standing for the character of the same number;
    // a file that is valid UTF-8 throughout is read as UTF-8.
    const QByteArray cp1252 = QByteArray("<timelines><timeline><group output=\"/\x80\xE9.avi\" outmask='\xE9'/></timeline></timelines>");
    // Here the bytes form complete sequences: C3 A9 is U+00E9 and E2 82 AC is U+20AC.
    const QByteArray utf8 = QByteArray("<timelines><timeline><group output=\"/\xC3\xA9.avi\" outmask='\xE2\x82\xAC'/></timeline></timelines>");
    CXTLParser parser;
    QVL_TimeLine t;
    ASSERT_EQ(parser.LoadXTLFile(WriteRawFile(dir, QStringLiteral("a.xtl"), cp1252)), S_OK);
    ASSERT_EQ(parser.ReadTimeline(t), S_OK);
    EXPECT_EQ(t.groups.at(0).output, QStringLiteral("/\u20AC\u00E9.avi"));
    EXPECT_EQ(t.groups.at(0).outmask, QStringLiteral("\u00E9"));
    QVL_TimeLine u;
    // The same parser loads the second file, so the choice of encoding must be made anew for each
    // load.
    ASSERT_EQ(parser.LoadXTLFile(WriteRawFile(dir, QStringLiteral("u.xtl"), utf8)), S_OK);
    ASSERT_EQ(parser.ReadTimeline(u), S_OK);
    EXPECT_EQ(u.groups.at(0).output, QStringLiteral("/\u00E9.avi"));
    EXPECT_EQ(u.groups.at(0).outmask, QStringLiteral("\u20AC"));
}

TEST_F(XTLFiles, RelativePathsResolveAgainstTheFile)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("proj")));
    const QString text = QStringLiteral(
        "<timelines><timeline><group output=\"out\\cut.avi\" outdir=\"out\" outmask=\"m\">"
        "<track><clip src=\"clips\\a.avi\" index=\"..\\a.idx\"/><clip src=\"E:a.avi\"/><clip src=\"/abs/b.avi\"/>"
        "<clip src=\"\\root\\c.avi\"/></track></group>"
        "<view><media_library><clip src=\"./x/../y.avi\"/></media_library></view></timeline></timelines>");
    const QString path = WriteRawFile(dir, QStringLiteral("proj/p.ssp"), Utf16Bytes(text, true));
    CXTLParser parser;
    ASSERT_EQ(parser.LoadXTLFile(path), S_OK);
    QVL_TimeLine t;
    ASSERT_EQ(parser.ReadTimeline(t), S_OK);
    const QString base = QDir(dir.path()).absolutePath();
    const QVL_TimeLineGroup& g = t.groups.at(0);
    // The file lies in "proj", so its relative names start there and not in the current folder of
    // the process.
    EXPECT_EQ(g.output, base + QStringLiteral("/proj/out/cut.avi"));
    // The output folder and the mask are kept as written; of the group's names just the output
    // path is resolved.
    EXPECT_EQ(g.outdir, QStringLiteral("out"));
    EXPECT_EQ(g.outmask, QStringLiteral("m"));
    const auto& clips = g.tracks.at(0).clips;
    EXPECT_EQ(clips.at(0).src, base + QStringLiteral("/proj/clips/a.avi"));
    // "..\a.idx" climbs out of "proj", and the dots are gone from the result.
    EXPECT_EQ(clips.at(0).index, base + QStringLiteral("/a.idx"));
    // A name with a drive letter is left alone, even though no slash follows the colon.
    EXPECT_EQ(clips.at(1).src, QStringLiteral("E:a.avi"));
    EXPECT_EQ(clips.at(2).src, QStringLiteral("/abs/b.avi"));
    // A leading backslash makes the path absolute, so it is not joined to the folder. Its
    // separators are still turned into slashes.
    EXPECT_EQ(clips.at(3).src, QStringLiteral("/root/c.avi"));
    // The library's sources follow the same rule: "x/.." cancels out and "y.avi" is left beside
    // the project file.
    EXPECT_EQ(t.view->media_library->items.at(0).src, base + QStringLiteral("/proj/y.avi"));

    // A string load resolves against the file this parser loaded last, or not at all.
    XTLElement clip;
    ASSERT_EQ(parser.LoadXTLString(QStringLiteral("<timelines><clip src=\"clips\\a.avi\"/></timelines>")), S_OK);
    ASSERT_EQ(parser.GetChildElement("clip", 0, clip), S_OK);
    EXPECT_EQ(parser.ReadClipSource(clip), base + QStringLiteral("/proj/clips/a.avi"));
    CXTLParser fresh;
    ASSERT_EQ(fresh.LoadXTLString(QStringLiteral("<?xml version=\"1.0\"?><timelines><clip src=\"clips\\a.avi\"/></timelines>")), S_OK);
    ASSERT_EQ(fresh.GetChildElement("clip", 0, clip), S_OK);
    // This parser has loaded no file, so there is no folder to resolve against, and even the
    // backslash stays.
    EXPECT_EQ(fresh.ReadClipSource(clip), QStringLiteral("clips\\a.avi"));
}

TEST_F(XTLFiles, TimelineListKeepsDocumentOrder)
{
    CXTLParser writer;
    const QString path = dir.filePath(QStringLiteral("list.xtl"));
    QVL_TimeLines doc = SampleTaskList();
    // The task list has two timelines; the join list adds a third of another kind, so a wrong
    // order would show in the checks below.
    doc.timelines.push_back(SampleJoinList().timelines[0]);
    // This time a path is given and no buffer, so the text goes to the file that ReadTimelineList
    // opens next.
    ASSERT_EQ(writer.WriteXTL(path, doc, nullptr, true), S_OK);
    std::vector<QVL_TimeLine> list;
    ASSERT_EQ(ReadTimelineList(path, list), S_OK);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].groups.at(0).outdir, QStringLiteral("/out"));
    EXPECT_EQ(list[1].groups.at(0).outdir, QStringLiteral("/out/parts"));
    EXPECT_EQ(list[2].groups.at(0).output, QStringLiteral("/out/joined.mp3"));
}

TEST(XTLNavigation, SearchOrderAndCounts)
{
    CXTLParser parser;
    // Element 3 is the one x directly below the root. Elements 1 and 2 are nested in a, and 4 lies
    // in b.
    ASSERT_EQ(parser.LoadXTLString(QStringLiteral(
                  "<timelines><a><x id=\"1\"><x id=\"2\"/></x></a><x id=\"3\"/><b><x id=\"4\"/></b></timelines>")),
              S_OK);
    // Children first, then each child's whole subtree in turn.
    std::vector<XTLElement> found;
    parser.CollectElements("x", found);
    QStringList ids;
    for (const XTLElement e : found) {
        QString id;
        GetXmlAttributeText(e, "id", id);
        ids << id;
    }
    // The direct child 3 comes first, then the subtree of a with 1 and 2, then that of b with 4.
    EXPECT_EQ(ids.join(u','), QStringLiteral("3,1,2,4"));
    EXPECT_EQ(parser.CountChildElements("x"), 4);
    XTLElement e;
    ASSERT_EQ(parser.GetChildElement("x", 2, e), S_OK);
    QString id;
    GetXmlAttributeText(e, "id", id);
    // Index 2 counts in the search order above, where the third match is the element with id 2.
    EXPECT_EQ(id, QStringLiteral("2"));
    // Four matches have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(parser.GetChildElement("x", 4, e), E_FAIL);
    // The root can be found by its own name, so the search begins above it.
    ASSERT_EQ(parser.GetChildElement("timelines", 0, e), S_OK);
    int direct = 0;
    EXPECT_EQ(CXTLParser::CountDirectChildren(e, "x", direct), S_OK);
    // Nested matches don't count here, which leaves element 3 alone against the four found by the
    // full search.
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(GetXmlAttributeText(e, "missing", id), S_FALSE);
    // The string still held "2" from the call before. A missing attribute clears it, so an old
    // value can't be taken for a new one.
    EXPECT_TRUE(id.isEmpty());
}

} // namespace
