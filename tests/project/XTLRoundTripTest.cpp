// What the writer writes, the readers read back.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <random>

#include "TestDocs.h"
#include "project/XTLGroupParser.h"
#include "project/XTLParser.h"

namespace {

// Track flag bits that survive a round trip; Normalize clears the rest. Bits such as 0x1, 0x4 and
// 0x200 are not in the mask, so a track holding 0x202 is expected back with 0x2 before the derived
// bits are added. A flag newly written to the text has to be added here too, or the comparison
// fails.
constexpr DWORD kWrittenTrackBits = 0x2 | 0x80 | 0x100 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000
    | 0x20000 | 0x40000 | 0x80000 | 0x100000 | 0x200000 | 0x400000;

// The record as the text carries it: what the writer leaves out on purpose, and what the
// reader derives (clips take stream numbers, flags, accuracy and variant from their track).
QVL_TimeLines Normalize(QVL_TimeLines doc)
{
    // The parameter is a copy, so editing in place leaves the caller's record as it was. The walk
    // goes from parent to child because clips copy values that must already be settled on their
    // track.
    for (QVL_TimeLine& timeline : doc.timelines) {
        for (QVL_TimeLineGroup& group : timeline.groups) {
            // Only 1 and 2 come back as themselves; 3, which the generated records also use, is
            // expected as 0.
            if (group.compatibility != 1 && group.compatibility != 2)
                group.compatibility = 0;
            if (group.out_type < 1 || group.out_type > 19)
                group.out_type = 0;
            for (QVL_TimeLineTask& task : group.tasks) {
                // Type 2 folds into type 1 before the range check and the split test, so a task
                // given as 2 is judged below as a 1.
                if (task.type == 2)
                    task.type = 1;
                if (task.type < 0 || task.type > 6)
                    task.type = 0;
                const bool position = task.time_format == QVL_TIME_POSITION;
                // A value survives only on an autosplit task whose format is 0 to 4, and in the
                // position format only as 1 or 2. Otherwise both fields fall back together to
                // value -1 and format 0, as for {6, 8, 9} in SplitTasks, where 9 is out of range.
                if (task.type != QVL_TASK_AUTOSPLIT || task.time_format < 0 || task.time_format > 4
                    || (position && task.value != 1 && task.value != 2)) {
                    task.value = -1;
                    task.time_format = 0;
                } else if (task.time_format == QVL_TIME_10MS) {
                    // Only the format changes here. The value is left as it is, so 600000000 stays
                    // 600000000 under either format.
                    task.time_format = QVL_TIME_100NS;
                }
            }
            for (QVL_TimeLineTrack& track : group.tracks) {
                if (track.compatibility != 1 && track.compatibility != 2)
                    track.compatibility = 0;
                // Accuracy has three outcomes: 0, 1, and -2 for anything else. The -1 that the
                // generators produce therefore comes back as -2.
                if (track.accuracy != 0 && track.accuracy != 1)
                    track.accuracy = -2;
                // The mask goes first and the two derived bits are added after it, so they are set
                // whenever their stream number is 0, whatever the mask holds or the record said.
                track.flags &= kWrittenTrackBits;
                if (track.video == 0)
                    track.flags |= QVL_TRACK_AUDIO_ONLY;
                if (track.audio == 0)
                    track.flags |= QVL_TRACK_VIDEO_ONLY;
                // Reduces a stream list to the extra streams, sorted and without repeats. With
                // primary 1, {3, 1, 2, 3} becomes {2, 3}. The sort must precede std::unique, which
                // removes only neighbouring duplicates.
                const auto extras = [](std::vector<int32_t> list, int32_t primary) {
                    std::erase(list, primary);
                    std::sort(list.begin(), list.end());
                    list.erase(std::unique(list.begin(), list.end()), list.end());
                    return list;
                };
                track.video_list = extras(track.video_list, track.video);
                track.audio_list = extras(track.audio_list, track.audio);
                track.text_list = extras(track.text_list, track.text);
                for (QVL_TimeLineClip& clip : track.clips) {
                    // A clip keeps just its own silence bit and takes the others from the track.
                    // This relies on track.flags being final by now, with the mask and the derived
                    // bits already applied.
                    clip.flags = (clip.flags & QVL_CLIP_AUDIO_SILENCE) | track.flags;
                    if (clip.time_format == QVL_TIME_POSITION) {
                        // In the position format start and stop are codes rather than times: 1 and
                        // 2 stay, anything else, such as 3, becomes 0.
                        if (clip.start != 1 && clip.start != 2)
                            clip.start = 0;
                        if (clip.stop != 1 && clip.stop != 2)
                            clip.stop = 0;
                    } else if (clip.time_format != QVL_TIME_BYTES && clip.time_format != QVL_TIME_PARTS) {
                        // Formats other than position, bytes and parts collapse into two, chosen
                        // by the values alone. Start 0 with stop 0 gives QVL_TIME_10MS; start 0
                        // with stop 1000 gives QVL_TIME_100NS. The numbers are not rescaled.
                        clip.time_format = clip.start == 0 && clip.stop == 0 ? QVL_TIME_10MS : QVL_TIME_100NS;
                    }
                    // Only the unset marker is replaced by the track's number. An explicit number
                    // on the clip wins, even when it is 0.
                    if (clip.video == QVL_STREAM_UNSET)
                        clip.video = track.video;
                    if (clip.audio == QVL_STREAM_UNSET)
                        clip.audio = track.audio;
                    if (clip.text == QVL_STREAM_UNSET)
                        clip.text = track.text;
                    clip.compatibility = track.compatibility;
                    clip.accuracy = track.accuracy;
                }
            }
        }
        if (timeline.view) {
            QVL_TimeLineView& view = *timeline.view;
            for (QVL_TimeLineMarker& marker : view.markers) {
                // A marker carries either a position code or a time, not both. In EveryFlagAndName
                // marker 1 has time 333 and position 1, so its time becomes 0, while marker 3
                // keeps time 999 and loses its position 3.
                if (marker.position == 1 || marker.position == 2)
                    marker.time = 0;
                else
                    marker.position = 0;
                // Keeps bits 0x1, 0x2 and 0x10. Of the six single-bit markers in EveryFlagAndName,
                // those with 0x4, 0x8 and 0x20 end up with no flags.
                marker.flags &= 0x13;
            }
            // An empty file list disappears altogether, its name included. The media library has
            // no such rule and must survive with no items.
            if (view.timeline_files && view.timeline_files->items.empty())
                view.timeline_files.reset();
            view.thumbnails = view.thumbnails ? 1 : 0;
            view.audio_waveform = view.audio_waveform ? 1 : 0;
            // Modes 0 and 1 stay as they are, and any other value counts as 2.
            if (view.mode != 0)
                view.mode = view.mode == 1 ? 1 : 2;
        }
    }
    return doc;
}

QString WriteText(const QVL_TimeLines& doc)
{
    return WriteTimelinesText(doc);
}

QVL_TimeLines ReadText(const QString& text)
{
    QVL_TimeLines doc;
    QStringList warnings;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. After
    // a failed read the test goes on with whatever was parsed, and the reader's warnings are
    // printed with the failure.
    EXPECT_EQ(ReadTimelineListText(text, doc.timelines, &warnings), S_OK) << qPrintable(warnings.join(u'\n'));
    return doc;
}

// ---- A table of records ----

QVL_TimeLines EveryFlagAndName()
{
    QVL_TimeLines doc;
    QVL_TimeLine timeline;
    // One group per output type from 0 to 19. The remainders make the smaller value sets cycle
    // alongside, so task types 0 to 6 and compatibility 0 to 3 all occur, including values that
    // Normalize changes.
    for (int32_t outType = 0; outType <= 19; ++outType) {
        QVL_TimeLineGroup group;
        group.output = QStringLiteral("/o/%1").arg(outType);
        group.out_type = outType;
        group.compatibility = outType % 4;
        group.AllocTasks(1);
        group.tasks[0].type = outType % 7;
        group.AllocTracks(1);
        // A single track bit per group, running from 0x2 for type 0 to 0x100000 for type 19, so a
        // flag that is lost or swapped shows up in a group of its own.
        group.tracks[0].flags = 1u << (outType + 1);
        // Cycles through -2, -1, 0 and 1.
        group.tracks[0].accuracy = outType % 4 - 2;
        group.tracks[0].compatibility = (outType + 1) % 4;
        group.tracks[0].AllocClips(1);
        group.tracks[0].clips[0].flags = outType % 2 ? 0x1000 : 0x4;
        group.tracks[0].clips[0].start = outType;
        group.tracks[0].clips[0].stop = outType * 1000;
        timeline.AddGroup(group);
    }
    // The view is optional and is dereferenced right below, so it has to be created first.
    timeline.ResetView();
    timeline.view->AllocMarkers(6);
    for (int i = 0; i < 6; ++i)
        timeline.view->markers[size_t(i)] = {int64_t(i) * 333, DWORD(1u << i), i % 4};
    timeline.view->mode = 1;
    // Deliberately neither 0 nor 1: it is expected back as 1.
    timeline.view->thumbnails = 5;
    doc.timelines.push_back(timeline);
    return doc;
}

QVL_TimeLines SplitTasks()
{
    QVL_TimeLines doc;
    QVL_TimeLine timeline;
    // The fields are type, value and time format. Besides usable splits the rows hold ones that
    // must be reset or rewritten: format 9 is out of range, and type 2 turns into 1.
    const QVL_TimeLineTask tasks[] = {{6, 600000000, 0}, {6, 900000000, 1}, {6, 1, 2}, {6, 2, 2}, {6, 5, 2},
                                      {6, 734003200, 3}, {6, 3, 4},         {6, 8, 9}, {2, 4, 3}};
    for (const QVL_TimeLineTask& task : tasks) {
        QVL_TimeLineGroup group;
        group.AllocTasks(1);
        group.tasks[0] = task;
        group.AllocTracks(1);
        group.tracks[0].AllocClips(1);
        group.tracks[0].clips[0].src = QStringLiteral("/in.mp4");
        timeline.AddGroup(group);
    }
    doc.timelines.push_back(timeline);
    return doc;
}

QVL_TimeLines HostileNames()
{
    // Strings that could break markup or its escaping: quotes, angle brackets, comment delimiters,
    // text that already looks like an entity, line breaks and a character outside the 16-bit
    // range. Normalize touches none of them, so they must come back character for character.
    const QString names[] = {
        QStringLiteral("/m/a&b <1>.avi"),      QStringLiteral("/m/\"quoted\".avi"),
        QStringLiteral("/m/x-->y<!--z.avi"),   QStringLiteral("/m/it's.avi"),
        QStringLiteral("/m/&amp;literal.avi"), QStringLiteral("/m/line\r\nbreak\ttab.avi"),
        QStringLiteral("/m/#X0041.avi"),       QStringLiteral("/m/\u00e9\u4e2d\U0001F600.avi"),
        QStringLiteral("C:\\Videos\\win.avi"),
    };
    QVL_TimeLines doc;
    QVL_TimeLine timeline;
    QVL_TimeLineGroup group;
    group.output = names[1];
    group.outdir = names[2];
    group.outmask = QStringLiteral("<name> & \"<n>\"");
    group.AllocTracks(1);
    group.tracks[0].AllocClips(int32_t(std::size(names)));
    timeline.ResetView();
    timeline.view->media_library.emplace();
    timeline.view->media_library->name = names[0];
    timeline.view->timeline_files.emplace();
    timeline.view->timeline_files->name = names[3];
    for (size_t i = 0; i < std::size(names); ++i) {
        group.tracks[0].clips[i].src = names[i];
        // The second string is taken one place further on, and two places further in the media
        // library, wrapping at the end. The two strings of an entry thus differ, and mixing them
        // up cannot go unnoticed.
        group.tracks[0].clips[i].index = names[(i + 1) % std::size(names)];
        timeline.view->media_library->items.push_back({names[i], names[(i + 2) % std::size(names)]});
        timeline.view->timeline_files->items.push_back({names[i], QString()});
    }
    timeline.AddGroup(group);
    doc.timelines.push_back(timeline);
    return doc;
}

QVL_TimeLines ViewOnly()
{
    QVL_TimeLines doc;
    QVL_TimeLine timeline;
    timeline.ResetView();
    timeline.view->scale = 1.25;
    // Beyond the 32-bit range, as is the slider time below, so narrowing anywhere on the way would
    // change the value.
    timeline.view->scroll = -9000000000LL;
    timeline.view->slider_time = INT64_MAX;
    timeline.view->preview_streams.emplace();
    timeline.view->timeline_files.emplace();  // no items: left out
    doc.timelines.push_back(timeline);
    doc.timelines.emplace_back();  // nothing at all
    return doc;
}

// Deterministic random records.
QVL_TimeLines RandomDocument(uint32_t seed)
{
    // A seed gives the same document on each run with one standard library. The distributions may
    // differ between libraries, and adding or moving a draw changes everything generated after it.
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto time = [&] { return std::uniform_int_distribution<int64_t>(-1, 1LL << 40)(rng); };
    const auto path = [&] {
        static const char16_t pieces[][8] = {u"/a", u"&", u"<", u">", u"\"", u"-->", u"\u00e9", u" ", u"b.avi", u"'"};
        QString s;
        // Zero pieces gives an empty string; otherwise the text starts with a slash, followed by
        // one to five pieces.
        const int n = pick(0, 5);
        if (n)
            s = QStringLiteral("/");
        for (int i = n; i > 0; --i)
            s += QString::fromUtf16(pieces[pick(0, 9)]);
        return s;
    };
    QVL_TimeLines doc;
    for (int t = pick(0, 3); t > 0; --t) {
        QVL_TimeLine timeline;
        for (int g = pick(0, 3); g > 0; --g) {
            QVL_TimeLineGroup group;
            group.output = path();
            group.outdir = path();
            group.outmask = path();
            group.out_type = pick(0, 19);
            group.compatibility = pick(0, 3);
            group.AllocTasks(pick(0, 2));
            // Braced initialisers are evaluated left to right, which keeps the order of the draws
            // fixed. As plain function arguments they would have no guaranteed order.
            for (QVL_TimeLineTask& task : group.tasks)
                task = {pick(0, 6), pick(0, 1) ? time() : pick(0, 3), pick(0, 4)};
            group.AllocTracks(pick(0, 3));
            for (QVL_TimeLineTrack& track : group.tracks) {
                track.video = pick(-2, 3);
                track.audio = pick(-2, 3);
                track.text = pick(-2, 3);
                track.accuracy = pick(-2, 1);
                // Random bits 1 to 22, including some outside kWrittenTrackBits, so the masking is
                // exercised as well.
                track.flags = DWORD(rng()) & 0x7FFFFE;
                track.compatibility = pick(0, 3);
                // Up to three numbers from a small range, so repeats and matches with the primary
                // stream are common and the list clean-up gets work.
                for (int i = pick(0, 3); i > 0; --i)
                    track.video_list.push_back(pick(0, 5));
                for (int i = pick(0, 3); i > 0; --i)
                    track.audio_list.push_back(pick(0, 5));
                for (int i = pick(0, 3); i > 0; --i)
                    track.text_list.push_back(pick(0, 5));
                track.AllocClips(pick(0, 3));
                for (QVL_TimeLineClip& clip : track.clips) {
                    clip.time_format = pick(0, 4);
                    // Format 2 draws a small code, with 3 as one that does not survive. The other
                    // formats use zero one time in four on purpose, so that clips with both ends
                    // at 0 turn up too.
                    clip.start = clip.time_format == 2 ? pick(0, 3) : (pick(0, 3) ? time() : 0);
                    clip.stop = clip.time_format == 2 ? pick(0, 3) : (pick(0, 3) ? time() : 0);
                    clip.flags = pick(0, 1) ? 0x1000 : DWORD(pick(0, 2));
                    clip.video = pick(-2, 3);
                    clip.audio = pick(-2, 3);
                    clip.text = pick(-2, 3);
                    clip.src = path();
                    clip.index = path();
                }
            }
            timeline.AddGroup(group);
        }
        if (pick(0, 1)) {
            timeline.ResetView();
            QVL_TimeLineView& view = *timeline.view;
            view.AllocMarkers(pick(0, 4));
            for (QVL_TimeLineMarker& marker : view.markers)
                marker = {time(), DWORD(pick(0, 0x1F)), pick(0, 2)};
            view.slider_time = time();
            // Eighths from 0 to 8 are exact in binary, so the scale can be compared for equality
            // after passing through text.
            view.scale = pick(0, 64) / 8.0;
            view.scroll = time();
            view.thumbnails = pick(0, 1);
            view.audio_waveform = pick(0, 1);
            view.mode = pick(0, 2);
            if (pick(0, 1))
                view.preview_streams = QVL_PreviewStreams{pick(-1, 3), pick(-1, 3), pick(-1, 3)};
            for (auto* list : {&view.media_library, &view.timeline_files}) {
                // Skips the list one time in three. A list that is created may still get no items,
                // which is how the two lists' different rules for emptiness are reached.
                if (!pick(0, 2))
                    continue;
                list->emplace();
                (*list)->name = path();
                for (int i = pick(0, 3); i > 0; --i)
                    (*list)->items.push_back({path(), path()});
            }
        }
        doc.timelines.push_back(timeline);
    }
    return doc;
}

struct RecordCase {
    // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    std::string name;
    QVL_TimeLines doc;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name instead of dumping
// the record's bytes.
void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<RecordCase> RecordCases()
{
    std::vector<RecordCase> cases = {
        {"Project", SampleProject()},          {"TaskList", SampleTaskList()},   {"JoinList", SampleJoinList()},
        {"EngineTask", SampleEngineTask()},    {"Empty", QVL_TimeLines()},       {"EveryFlagAndName", EveryFlagAndName()},
        {"SplitTasks", SplitTasks()},          {"HostileNames", HostileNames()}, {"ViewOnly", ViewOnly()},
    };
    // The seed is part of the name, so a failing Random17 can be rebuilt with RandomDocument(17).
    for (uint32_t seed = 1; seed <= 40; ++seed)
        cases.push_back({"Random" + std::to_string(seed), RandomDocument(seed)});
    return cases;
}

class RecordRoundTrip : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordRoundTrip, ReadsBackWhatWasWritten)
{
    const QVL_TimeLines& doc = GetParam().doc;
    const QString text = WriteText(doc);
    const QVL_TimeLines once = ReadText(text);
    EXPECT_EQ(once, Normalize(doc));
    // A second pass changes nothing: the text is stable.
    EXPECT_EQ(WriteText(once), WriteText(Normalize(doc)));
    // Reading the rewritten text must give the same record again, so a record that has been read
    // once is a fixed point.
    EXPECT_EQ(ReadText(WriteText(once)), once);
}

TEST_P(RecordRoundTrip, ThroughAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xtl"));
    CXTLParser parser;
    // Fatal, since reading back a file that was not written would say nothing. The temporary
    // directory is deleted when the test ends.
    ASSERT_EQ(parser.WriteXTL(path, GetParam().doc, nullptr, true), S_OK);
    std::vector<QVL_TimeLine> list;
    ASSERT_EQ(ReadTimelineList(path, list), S_OK);
    EXPECT_EQ(list, Normalize(GetParam().doc).timelines);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordRoundTrip, testing::ValuesIn(RecordCases()),
                         [](const testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

// ---- Texts in the forms the readers tolerate: read, written in the current form, read again ----

struct VariantCase {
    const char* name;
    QByteArray bytes;  // file content
};

void PrintTo(const VariantCase& c, std::ostream* os)
{
    *os << c.name;
}

class VariantRoundTrip : public testing::TestWithParam<VariantCase> {};

// Takes the literal as UTF-8 and returns UTF-16 bytes. The eight-bit cases bypass it and pass raw
// bytes, because a lone 0xE9 or 0x80 is not valid UTF-8.
QByteArray Wide(const char* text)
{
    return Utf16Bytes(QString::fromUtf8(text), true);
}

// The first read serves as the reference: the test shows that rewriting loses nothing of it, and
// does not compare it with literal expected values.
TEST_P(VariantRoundTrip, RewrittenTextReadsTheSame)
{
    QTemporaryDir dir;
    const QString path = WriteRawFile(dir, QStringLiteral("variant.ssp"), GetParam().bytes);
    QVL_TimeLines first;
    if (CXTLParser::IsTimelinesFile(path)) {
        ASSERT_EQ(ReadTimelineList(path, first.timelines), S_OK);
    } else {
        std::vector<QVL_TimeLineGroup> groups;
        ASSERT_EQ(ReadGroupList(path, groups), S_OK);
        // Groups read without a timeline are wrapped in a single one, so that both branches end in
        // a record the writer accepts. It must exist before the loop adds to element 0.
        first.timelines.emplace_back();
        for (const QVL_TimeLineGroup& g : groups)
            first.timelines[0].AddGroup(g);
    }
    // Without this an empty read would pass, since an empty record also comes back empty.
    ASSERT_FALSE(first.timelines.empty());
    EXPECT_EQ(ReadText(WriteText(first)), Normalize(first));
}

// Each case is a whole file in a looser form: other encodings, times as text, unescaped characters
// in values, relative Windows paths, or a single timeline as the root. A new form needs only an
// entry here with a unique name.
INSTANTIATE_TEST_SUITE_P(
    Variants, VariantRoundTrip,
    testing::Values(
        VariantCase{"EightBit", QByteArray("<timelines><timeline><group output=\"/\xe9.avi\" out_type=\"mp3\"><track "
                                           "video=\"0\" audio=\"1\"><clip src=\"/\x80.mp3\" start=\"1\" stop=\"2\" "
                                           "timeFormat=\"100ns_units\"/></track></group></timeline></timelines>")},
        VariantCase{"TextTimes", Wide("<timelines><timeline><group><track><clip src=\"/a\" start=\"00:00:01.50\" "
                                      "stop=\"00:00:02.250\"/><clip src=\"/b\" start=\"00:00:03.00\" stop=\"00:00:04.00\" "
                                      "timeFormat=\"time10ms\"/></track><task type=\"autosplit\" time=\"00:10:00.00\" "
                                      "timeFormat=\"time10ms\"/></group></timeline></timelines>")},
        VariantCase{"NumericTrimTypeAndAllFlagNames",
                    Wide("<timelines><timeline><group out_type=\"wma\"><track trim_type=\"1\" flags=\"obey_sample_times "
                         "video_only audio_only getting_size inasf use_seeking trim_overlapped_intervals mpeg2_padding\">"
                         "<clip src=\"/a\"/></track></group></timeline></timelines>")},
        VariantCase{"CaseOfModeSingleQuotesComments",
                    Wide("<timelines><timeline><!-- \"note\" --><view><timeline_presentation mode='KEEP' scale='1.5'/>"
                         "<markers><marker time=\"00:00:05.00\"/></markers></view>"
                         "<group output='/a&amp;b'/></timeline></timelines><!---->")},
        VariantCase{"RawValuesAndDeepElements",
                    Wide("<timelines><timeline><x><group output=\"/A&B <1>.avi\"><track><clip src=\"/a\" "
                         "index=\"/a&b.idx\"/></track><additional_param audio=\"4\"/></group></x></timeline></timelines>")},
        VariantCase{"WindowsRelativePaths",
                    Wide("<timelines><timeline><group output=\"out\\x.avi\"><track><clip src=\"..\\media\\a.avi\"/>"
                         "</track></group><view><media_library name=\"L\"><clip src=\"b.avi\"/></media_library></view>"
                         "</timeline></timelines>")},
        VariantCase{"SingleTimelineRoot",
                    Wide("<timeline><group name=\"out\\j.avi\" mode=\"joining\" out_type=\"avi\"><track video=\"0\" "
                         "audio=\"1\" accuracy=\"frame\" trim_type=\"1\" MPEG2_index_file=\"a.idx\"><clip src=\"a.avi\" "
                         "start=\"begin\" stop=\"end\" timeFormat=\"position\" flags=\"audio_silence\"/><clip "
                         "src=\"b.avi\" start=\"00:00:01.00\" stop=\"00:00:02.00\"/></track></group></timeline>")},
        VariantCase{"SingleTimelineEightBit",
                    QByteArray("<timeline><group name=\"/\xe9.avi\"><track audio=\"2\"><clip src=\"/x.avi\" start=\"5\" "
                               "stop=\"6\" timeFormat=\"100ns_units\"/></track></group></timeline>")}),
    [](const testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

} // namespace
