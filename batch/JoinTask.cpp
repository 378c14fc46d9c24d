/*
 * Lays out the listed files as the task document of a join, and supplies the names and filters for
 * its dialogs. JoinSourceOf reduces an analysis to plain values, and FillTimeLine builds from them
 * a main group with one clip per file, then one further group for each side file of the first row.
 * The first row rules: its stream counts, side files and type shape the whole document.
 * JoinListSources and JoinListOutput read the main group back.
 */
#include "JoinTask.h"

#include <QFileInfo>
#include <algorithm>

#include "core/FormatTable.h"
#include "core/PathUtils.h"
#include "media/DSUtils.h"
#include "media/FileTypeDetection.h"
#include "media/MediaTypeChecker.h"

namespace {

// 'MP4V' and 'mp4v' video subtypes.
constexpr GUID kSubtypeMP4V {0x5634504D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// The first field holds the characters lowest byte first: 6D 70 34 76 is m, p, 4, v. The two
// spellings are therefore different GUIDs and both have to be tested.
constexpr GUID kSubtypeMp4v {0x7634706D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

QVL_TimeLineClip WholeFile(const QString& source)
{
    QVL_TimeLineClip clip;
    clip.src = source;
    clip.start = QVL_POSITION_BEGIN;
    clip.stop = QVL_POSITION_END;
    clip.time_format = QVL_TIME_POSITION;
    return clip;
}

}  // namespace

std::array<JoinFlagWord, kJoinFlagWordCount> JoinFlagWords(const JoinSettings& s)
{
    // Takes the leading words in the order EngineFlagWords gives them, so that order decides which
    // flags a join receives.
    const auto all = EngineFlagWords(s);
    std::array<JoinFlagWord, kJoinFlagWordCount> words;
    std::copy_n(all.begin(), words.size(), words.begin());
    return words;
}

DWORD JoinTrackFlags(const JoinSettings& s)
{
    DWORD flags = 0;
    if (s.PaddingOnMpegTS)
        flags |= EEF_PaddingOnMpegTS;
    // Option 0 keeps hint tracks and 1 writes them; any other value sets neither flag.
    if (s.HintRTPOption1 == 0)
        flags |= EEF_KeepRtpHintTracks;
    if (s.HintRTPOption1 == 1)
        flags |= EEF_WriteRtpHintTracks;
    if (s.KeepMPEGTSInfo)
        flags |= EEF_KeepMpegTSInfo;
    return flags;
}

JoinSource JoinSourceOf(const CMediaTypeChecker& a)
{
    JoinSource s;
    s.path = a.GetFilePath();
    s.fileType = a.GetFileType();
    s.videoSubtype = a.GetVideoSubtype();
    s.gpsChunk = a.GetFileType() == MFT_AVI && a.HasGpsOrGSensorChunk();
    s.videoCount = a.GetVideoStreamCount();
    s.audioCount = a.GetAudioStreamCount();
    s.textCount = a.GetSubtitleStreamCount();
    // The order is kept because FillTimeLine pairs side files of different rows by index.
    for (int i = 0; i < a.GetExtraStringCount(); ++i)
        s.sideFiles << a.GetExtraString(i);
    return s;
}

// An MP4 needs the task only for the MPEG video subtypes tested here. Every other type needs it,
// except an AVI with a GPS or G-sensor chunk.
bool NeedsJoiningTask(const JoinSource& first)
{
    if (first.fileType == MFT_MP4)
        return first.videoSubtype == kSubtypeMP4V || first.videoSubtype == kSubtypeMp4v ||
               DSUtils::IsMPEGSubtype(first.videoSubtype);
    return !(first.fileType == MFT_AVI && first.gpsChunk);
}

QVL_TimeLines FillTimeLine(const std::vector<JoinSource>& rows, const JoinStreamChoice& choice,
                           const QString& output, const JoinSettings& settings)
{
    QVL_TimeLines doc;
    doc.version = 2;
    // No rows give a document without timelines, which CJoinRun::Configure answers with E_FAIL.
    if (rows.empty())
        return doc;
    const JoinSource& first = rows.front();
    QVL_TimeLine timeline;

    QVL_TimeLineGroup main;
    main.output = output;
    QVL_TimeLineTrack track;
    // With a choice of -1, a first file with two audio streams gives -1 and one without audio
    // gives 0.
    track.video = first.videoCount > 0 ? choice.video : 0;
    track.audio = first.audioCount > 0 ? choice.audio : 0;
    track.text = first.textCount > 0 ? choice.text : 0;
    track.flags = JoinTrackFlags(settings);
    for (const JoinSource& row : rows)
        track.clips.push_back(WholeFile(row.path));
    main.tracks.push_back(std::move(track));
    timeline.groups.push_back(std::move(main));

    for (int m = 0; m < first.sideFiles.size(); ++m) {
        QVL_TimeLineGroup side;
        side.output = DeriveCompanionFileName(first.path, first.sideFiles[m], output);
        QVL_TimeLineTrack t;
        t.video = 0;
        t.audio = 0;
        // A side group has at most one text stream, so a choice of -1 becomes 1 and 0 stays 0.
        t.text = choice.text != 0 ? 1 : 0;
        // A row with fewer side files yields an empty path here, which keeps clip n of each group
        // tied to row n.
        for (const JoinSource& row : rows)
            t.clips.push_back(WholeFile(row.sideFiles.value(m)));
        side.tracks.push_back(std::move(t));
        timeline.groups.push_back(std::move(side));
    }

    // Any side group rules the joining task out, whatever NeedsJoiningTask would say.
    if (timeline.groups.size() == 1 && NeedsJoiningTask(first)) {
        timeline.groups.front().AllocTasks(1);
        timeline.groups.front().tasks.front().type = QVL_TASK_JOINING;
    }
    doc.timelines.push_back(std::move(timeline));
    return doc;
}

QStringList JoinListSources(const QVL_TimeLines& doc)
{
    QStringList sources;
    if (doc.timelines.empty() || doc.timelines.front().groups.empty())
        return sources;
    const QVL_TimeLineGroup& group = doc.timelines.front().groups.front();
    if (group.tracks.empty())
        return sources;
    // Clips without a source are skipped, so the result can be shorter than the track.
    for (const QVL_TimeLineClip& clip : group.tracks.front().clips)
        if (!clip.src.isEmpty())
            sources << clip.src;
    return sources;
}

QString JoinListOutput(const QVL_TimeLines& doc)
{
    if (doc.timelines.empty() || doc.timelines.front().groups.empty())
        return QString();
    return doc.timelines.front().groups.front().output;
}

// Plain code unit order puts "B" before "a" and "file10" before "file2".
QStringList SortJoinPaths(QStringList paths)
{
    // QString's operator< compares UTF-16 code units, as the list's order asks.
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a < b; });
    return paths;
}

// Title "clip", joined text "out" and extension "MP4" give "clip_out.mp4". An empty title drops
// the underscore and an empty extension the dot.
QString ProposedJoinName(const QString& firstSource, const QString& joined)
{
    const QString title = GetFileNamePart(firstSource, true);
    const QString extension = GetFileExtension(firstSource).toLower();
    QString name = title;
    if (!title.isEmpty())
        name += u'_';
    name += joined;
    if (!extension.isEmpty())
        name += u'.' + extension;
    return name;
}

QString JoinDefaultExtension(int32_t fileType)
{
    const FormatRow* row = FindFormat(fileType);
    return row ? QString::fromLatin1(row->joinExtension) : QString();
}

QString JoinOutputFilter(int32_t fileType, const QString& extension, bool hasVideo)
{
    QString filter;
    // A type without a join label gets only the entry for all media files.
    if (const FormatRow* row = FindFormat(fileType); row && row->joinLabel.text) {
        // The audio label needs both a join without video and a row that has one; otherwise the
        // general label is used.
        const FormatText& label = !hasVideo && row->joinAudioLabel.text ? row->joinAudioLabel : row->joinLabel;
        filter += MakeDialogFilter(QString::fromLatin1(label.text),
                                   extension.isEmpty() ? QString::fromLatin1(row->joinExtension) : extension);
    }
    filter += MakeDialogFilter(QStringLiteral("All Media Files"));
    filter += u'|';
    return filter;
}

QString JoinListFilter(const QString& label)
{
    // Label and pattern are parted by a bar, and the double bar closes the list.
    return label + QStringLiteral(" (*.jxtl)|*.jxtl||");
}

QString JoinBackupDocumentName(const QString& joinListFile, const QString& lastProject)
{
    if (!joinListFile.isEmpty())
        return GetFileNamePart(joinListFile, false);
    return lastProject + QStringLiteral(".jxtl");
}
