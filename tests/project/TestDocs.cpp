/*
 * Turns timeline documents into readable text for test failures, makes raw text files with exact
 * bytes, and builds sample documents with known values. Both printers end in the XTL writer, the
 * one for a single timeline by wrapping it in a document first. Each sample is built from the
 * inside out: tracks, clips and other lists are allocated before they are indexed, the group is
 * filled before it is added to its timeline, and the timeline is completed before it is copied
 * into the document. Each call builds a new document, so a test may change its own without
 * affecting others.
 */
#include "TestDocs.h"

#include <QFile>

#include "project/XTLParser.h"

// GoogleTest picks this overload by argument type when a comparison fails, so the two documents
// appear as XTL text. With a buffer passed, the text goes there and the path can stay empty.
void PrintTo(const QVL_TimeLines& doc, std::ostream* os)
{
    CXTLParser parser;
    CXTLBuffer buffer;
    parser.WriteXTL(QString(), doc, &buffer, false);
    *os << "\n" << buffer.GetText().toStdString();
}

void PrintTo(const QVL_TimeLine& timeline, std::ostream* os)
{
    QVL_TimeLines doc;
    doc.timelines.push_back(timeline);
    PrintTo(doc, os);
}

// Each line gets its CRLF, the last one too: "a" and "b" give "a\r\nb\r\n", and an empty list
// gives an empty string.
QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Writes little-endian UTF-16, low byte first, whatever the machine's own byte order: é, U+00E9,
// becomes E9 00. Characters beyond U+FFFF are already two units in a QString and come out as both.
QByteArray Utf16Bytes(const QString& text, bool bom)
{
    QByteArray bytes;
    if (bom)
        bytes.append("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// The file is closed when the function returns, so the caller can read it by path at once. The
// path is returned even if the file could not be opened, and the failure then shows when the test
// reads it.
QString WriteRawFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QVL_TimeLines SampleProject()
{
    QVL_TimeLines doc;
    QVL_TimeLine timeline;
    QVL_TimeLineGroup group;
    group.output = QStringLiteral("/out/movie.avi");
    group.out_type = 1;
    group.AllocTracks(1);
    // Taken only after AllocTracks, since a reference into the list would not survive its being
    // resized.
    QVL_TimeLineTrack& track = group.tracks[0];
    track.video = 0;
    track.audio = 1;
    track.accuracy = 1;
    // Four separate bits that add up to 0x1182, so losing any one of them changes the stored
    // number.
    track.flags = 0x2 | 0x80 | 0x100 | 0x1000;
    track.audio_list = {1, 2};
    track.AllocClips(2);
    // The ampersand has to be escaped in XML, so this name checks that writing and reading undo
    // each other.
    track.clips[0].src = QStringLiteral("/media/a&b.avi");
    track.clips[0].stop = 10000000;
    track.clips[1].src = QStringLiteral("/media/c.mpg");
    track.clips[1].index = QStringLiteral("/media/c.mpg.mlmix");
    track.clips[1].video = 0;
    timeline.AddGroup(group);

    // The view is optional and must exist before it is dereferenced on the next line.
    timeline.ResetView();
    QVL_TimeLineView& view = *timeline.view;
    view.AllocMarkers(2);
    view.markers[0].time = 5000000;
    view.markers[0].flags = QVL_MARKER_SELECT_INTERVAL | QVL_MARKER_AUDIO_SILENCE;
    // This marker is given by a named position, while the one before it has a time, so both forms
    // occur in the sample.
    view.markers[1].position = QVL_POSITION_BEGIN;
    // 300 seconds in 100 ns units, which is more than a signed 32-bit number can hold.
    view.slider_time = 3000000000LL;
    // These parts of the view are optional as well, and each is created with emplace before its
    // fields are set.
    view.preview_streams.emplace();
    view.preview_streams->video = 0;
    view.media_library.emplace();
    view.media_library->name = QStringLiteral("Library");
    view.media_library->AllocItems(2);
    view.media_library->items[0].src = QStringLiteral("/media/a&b.avi");
    view.media_library->items[1].src = QStringLiteral("/media/c.mpg");
    view.media_library->items[1].index = QStringLiteral("/media/c.mpg.mlmix");
    view.timeline_files.emplace();
    view.timeline_files->AllocItems(1);
    view.timeline_files->items[0].src = QStringLiteral("/media/c.mpg");
    view.scale = 0.5;
    view.scroll = 120;
    view.audio_waveform = 0;
    view.mode = 2;
    // push_back copies the timeline, so later changes through view or track would not reach the
    // document.
    doc.timelines.push_back(timeline);
    return doc;
}

QVL_TimeLines SampleTaskList()
{
    QVL_TimeLines doc;
    {
        QVL_TimeLine timeline;
        QVL_TimeLineGroup group;
        group.outdir = QStringLiteral("/out");
        group.outmask = QStringLiteral("<name>_<n>");
        group.out_type = 5;
        group.compatibility = QVL_COMPAT_GEOVISION;
        group.AllocTasks(1);
        group.AllocTracks(1);
        group.tracks[0].video = 0;
        group.tracks[0].audio = 0;
        group.tracks[0].text = -1;
        group.tracks[0].accuracy = 0;
        group.tracks[0].compatibility = QVL_COMPAT_BLUESONIC;
        group.tracks[0].AllocClips(1);
        group.tracks[0].clips[0].src = QStringLiteral("/media/in.ts");
        // From second 2 to second 5 of the source.
        group.tracks[0].clips[0].start = 20000000;
        group.tracks[0].clips[0].stop = 50000000;
        group.tracks[0].clips[0].flags = QVL_CLIP_AUDIO_SILENCE;
        timeline.AddGroup(group);
        doc.timelines.push_back(timeline);
    }
    {
        QVL_TimeLine timeline;
        QVL_TimeLineGroup group;
        group.outdir = QStringLiteral("/out/parts");
        group.out_type = 12;
        group.AllocTasks(1);
        group.tasks[0].type = QVL_TASK_AUTOSPLIT;
        group.tasks[0].time_format = QVL_TIME_PARTS;
        group.tasks[0].value = 4;
        group.AllocTracks(1);
        group.tracks[0].AllocClips(1);
        group.tracks[0].clips[0].src = QStringLiteral("/media/long.mp4");
        // The clip has its own time format, so its 1 and 2 are not read as 100 ns times like those
        // of the first task.
        group.tracks[0].clips[0].time_format = QVL_TIME_POSITION;
        group.tracks[0].clips[0].start = 1;
        group.tracks[0].clips[0].stop = 2;
        timeline.AddGroup(group);
        doc.timelines.push_back(timeline);
    }
    return doc;
}

QVL_TimeLines SampleJoinList()
{
    QVL_TimeLines doc;
    QVL_TimeLine timeline;
    QVL_TimeLineGroup group;
    group.output = QStringLiteral("/out/joined.mp3");
    group.out_type = 3;
    group.AllocTasks(1);
    group.tasks[0].type = QVL_TASK_JOINING;
    group.AllocTracks(1);
    // Three clips under one joining task, in the order they are to be joined. No start or stop is
    // set, so they keep their defaults.
    group.tracks[0].AllocClips(3);
    group.tracks[0].clips[0].src = QStringLiteral("/music/1.mp3");
    group.tracks[0].clips[1].src = QStringLiteral("/music/2.mp3");
    group.tracks[0].clips[2].src = QStringLiteral("/music/3.mp3");
    timeline.AddGroup(group);
    doc.timelines.push_back(timeline);
    return doc;
}

QVL_TimeLines SampleEngineTask()
{
    QVL_TimeLines doc;
    QVL_TimeLine timeline;
    QVL_TimeLineGroup group;
    group.output = QStringLiteral("/out/cut.mkv");
    group.out_type = 11;
    group.AllocTasks(1);
    group.AllocTracks(1);
    QVL_TimeLineTrack& track = group.tracks[0];
    track.video = 0;
    track.audio = 1;
    track.text = 2;
    track.accuracy = 1;
    // Each single stream field above is also the first entry of its list: audio 1 leads {1, 3} and
    // text 2 leads {2, 4}. Keep the two in step when changing either.
    track.video_list = {0};
    track.audio_list = {1, 3};
    track.text_list = {2, 4};
    track.AllocClips(2);
    track.clips[0].src = QStringLiteral("/media/in.mkv");
    track.clips[0].start = 10000000;
    track.clips[0].stop = 20000000;
    // The same source again, from second 4 to second 6. With the first clip at 1 to 2, this leaves
    // a gap of two seconds that is cut out.
    track.clips[1].src = QStringLiteral("/media/in.mkv");
    track.clips[1].start = 40000000;
    track.clips[1].stop = 60000000;
    timeline.AddGroup(group);
    doc.timelines.push_back(timeline);
    return doc;
}
