/*
 * Turns parsed timelines into the jobs the edit engine runs: one TaskJob per timeline, one
 * OutputJob per group that has tracks, one ClipJob per clip. Task text and list files go through
 * their parser, then JobsFromRead and JobsFromTimelines, which calls OutputOf for each group;
 * IndexingJobs builds its single job directly. Translation is all or nothing: the first group that
 * fails empties the whole list, and the reason is left in why. Codec choices are laid over
 * finished jobs in a separate last step.
 */
#include "TaskTranslation.h"

#include <QStringList>

#include "project/XTLParser.h"

namespace editengine {

namespace {

// A group's task record on its output job; false (with why) for a kind the engine does not
// run or a split without a usable rule.
bool ApplyTaskKind(const QVL_TimeLineTask& task, OutputJob& out, QString* why)
{
    switch (task.type) {
    case QVL_TASK_TRIMMING:
    case QVL_TASK_DEMULTIPLEXING:
    case QVL_TASK_JOINING:
    case QVL_TASK_JOINING2:
        // These kinds leave out.kind as it was. A group may carry several task records, applied in
        // order, so a trimming record after a split one does not undo the split.
        return true;
    case QVL_TASK_INDEXATION:
        out.kind = JobKind::Index;
        return true;
    case QVL_TASK_AUTOSPLIT:
        out.kind = JobKind::Split;
        // A duration written as text is already in 100-ns units.
        out.splitFormat = task.time_format == QVL_TIME_10MS ? QVL_TIME_100NS : task.time_format;
        out.splitValue = task.value;
        // The value must be positive in every format, and the upper limit applies to parts alone:
        // 100001 parts are refused, while 100001 bytes are accepted.
        if ((out.splitFormat != QVL_TIME_100NS && out.splitFormat != QVL_TIME_BYTES && out.splitFormat != QVL_TIME_PARTS)
            || out.splitValue <= 0 || (out.splitFormat == QVL_TIME_PARTS && out.splitValue > 100000)) {
            *why = QStringLiteral("The split rule (format %1, value %2) cannot be used").arg(task.time_format).arg(task.value);
            return false;
        }
        return true;
    default:
        *why = QStringLiteral("Task kind %1 is not supported").arg(task.type);
        return false;
    }
}

// The clip's interval in media time; false for times a clip cannot have (bytes, parts).
bool ToRange(const QVL_TimeLineClip& clip, ClipJob& job)
{
    switch (clip.time_format) {
    case QVL_TIME_POSITION:
        // A start at the end gives the last unit before kEndOfSource, so with a stop at the end
        // the interval is one unit long and passes the empty-interval check in OutputOf.
        job.start = clip.start == QVL_POSITION_END ? kEndOfSource - 1 : 0;
        job.stop = clip.stop == QVL_POSITION_BEGIN ? 0 : kEndOfSource;
        // Returns before the whole-file rule below: a position clip that starts and stops at the
        // beginning stays 0 to 0 and is refused as empty, not widened to the whole source.
        return true;
    case QVL_TIME_10MS:  // read from text into 100-ns units
    case QVL_TIME_100NS:
        job.start = clip.start;
        job.stop = clip.stop;
        break;
    default:
        return false;
    }
    // Both times must be zero. A start of 50000000 (5 s) with a stop of 0 is left alone, and
    // OutputOf then refuses it as empty.
    if (job.start == 0 && job.stop == 0)  // a clip without times is the whole file
        job.stop = kEndOfSource;
    return true;
}

// The streams a track keeps; its audio-off and video-off flags win over its stream numbers.
StreamChoice StreamsOf(const QVL_TimeLineTrack& track)
{
    StreamChoice streams;
    streams.first = {track.video, track.audio, track.text};
    streams.more = {track.video_list, track.audio_list, track.text_list};
    // Zero in first means no stream of that kind, and the list of further streams has to go with
    // it. Subtitles are not touched by either flag; with both flags set, only the subtitle choice
    // remains.
    if (track.flags & QVL_TRACK_VIDEO_ONLY) {
        streams.first[KindAudio] = 0;
        streams.more[KindAudio].clear();
    }
    if (track.flags & QVL_TRACK_AUDIO_ONLY) {
        streams.first[KindVideo] = 0;
        streams.more[KindVideo].clear();
    }
    return streams;
}

// The output job of one group; S_FALSE for a group without tracks, which writes nothing.
HRESULT OutputOf(const QVL_TimeLineGroup& group, OutputJob& out, QString* why)
{
    // Task records are checked before the tracks, so an unsupported kind fails even a group that
    // would write nothing.
    for (const QVL_TimeLineTask& kind : group.tasks)
        if (!ApplyTaskKind(kind, out, why))
            return E_NOTIMPL;
    if (group.tracks.empty())
        return S_FALSE;
    if (group.output.isEmpty()) {
        *why = QStringLiteral("A group names no output file");
        return E_INVALIDARG;
    }
    // Stream choice, flags, accuracy and clips all come from the group's first track; further
    // tracks are not read.
    const QVL_TimeLineTrack& track = group.tracks.front();
    out.path = group.output;
    out.outmask = group.outmask;
    out.outdir = group.outdir;
    out.outType = group.out_type;
    out.trackFlags = track.flags;
    // A negative accuracy becomes 0; other values pass through, and 1 is the one LineUpTextOutputs
    // takes to mean that cuts begin exactly at the clip's start.
    out.accuracy = track.accuracy < 0 ? 0 : track.accuracy;
    out.streams = StreamsOf(track);
    for (const QVL_TimeLineClip& clip : track.clips) {
        ClipJob job;
        job.source = clip.src;
        // Only the silence bit travels on to the job; other clip flags are dropped here.
        job.flags = clip.flags & QVL_CLIP_AUDIO_SILENCE;
        if (job.source.isEmpty()) {
            *why = QStringLiteral("A clip of %1 has no source").arg(group.output);
            return E_INVALIDARG;
        }
        if (!ToRange(clip, job)) {
            *why = QStringLiteral("A clip of %1 gives its times in %2, which only a split rule can use")
                       .arg(group.output, clip.time_format == QVL_TIME_BYTES ? QStringLiteral("bytes") : QStringLiteral("parts"));
            return E_INVALIDARG;
        }
        if (job.stop <= job.start) {
            *why = QStringLiteral("A clip of %1 has an empty interval").arg(group.output);
            return E_INVALIDARG;
        }
        out.clips.push_back(job);
    }
    if (out.clips.empty()) {
        *why = QStringLiteral("The output %1 has no kept interval").arg(group.output);
        return E_INVALIDARG;
    }
    if (out.kind == JobKind::Split && out.clips.size() != 1) {
        *why = QStringLiteral("The split into %1 names more than one source").arg(group.output);
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT JobsFromRead(HRESULT read, const std::vector<QVL_TimeLine>& timelines, const QStringList& problems,
                     const QString& what, std::vector<TaskJob>& jobs, QString* why)
{
    // Whatever code the parser failed with, callers get E_INVALIDARG, with the parser's problems
    // joined into one message.
    if (FAILED(read)) {
        jobs.clear();
        *why = QStringLiteral("%1 cannot be read: %2").arg(what, problems.join(QStringLiteral("; ")));
        return E_INVALIDARG;
    }
    return JobsFromTimelines(timelines, jobs, why);
}

} // namespace

// The list is emptied first, so earlier jobs never survive a failed call. The why pointer is
// written without a check on failure and must be valid.
HRESULT JobsFromTimelines(const std::vector<QVL_TimeLine>& timelines, std::vector<TaskJob>& jobs, QString* why)
{
    jobs.clear();
    if (timelines.empty()) {
        *why = QStringLiteral("The task holds no timeline");
        return E_INVALIDARG;
    }
    for (size_t t = 0; t < timelines.size(); ++t) {
        TaskJob task;
        for (const QVL_TimeLineGroup& group : timelines[t].groups) {
            OutputJob out;
            const HRESULT hr = OutputOf(group, out, why);
            if (FAILED(hr)) {
                // Only E_INVALIDARG messages get the timeline's number, counted from 1; E_NOTIMPL
                // from a refused task kind or split rule passes up unchanged.
                if (hr == E_INVALIDARG)
                    *why = QStringLiteral("Timeline %1: %2").arg(t + 1).arg(*why);
                jobs.clear();
                return hr;
            }
            // S_FALSE also counts as success, so the test is for S_OK exactly: a group without
            // tracks is skipped.
            if (hr == S_OK)
                task.outputs.push_back(std::move(out));
        }
        // A timeline whose groups were all skipped fails the whole list, not just itself.
        if (task.outputs.empty()) {
            *why = QStringLiteral("Timeline %1 names no kept interval").arg(t + 1);
            jobs.clear();
            return E_INVALIDARG;
        }
        jobs.push_back(std::move(task));
    }
    return S_OK;
}

HRESULT JobsFromTaskText(const QString& text, std::vector<TaskJob>& jobs, QString* why)
{
    std::vector<QVL_TimeLine> timelines;
    QStringList problems;
    const HRESULT hr = ReadTimelineListText(text, timelines, &problems);
    return JobsFromRead(hr, timelines, problems, QStringLiteral("The task text"), jobs, why);
}

HRESULT JobsFromTaskFile(const QString& path, std::vector<TaskJob>& jobs, QString* why)
{
    std::vector<QVL_TimeLine> timelines;
    QStringList problems;
    const HRESULT hr = ReadTimelineList(path, timelines, &problems);
    return JobsFromRead(hr, timelines, problems, QStringLiteral("The task list %1").arg(path), jobs, why);
}

HRESULT JobsFromTask(const QString& text, const QString& listFile, std::vector<TaskJob>& jobs, QString* why)
{
    // Text wins over the list file: when both are set, the file is not read, even if the text
    // turns out to be faulty.
    if (!text.isEmpty())
        return JobsFromTaskText(text, jobs, why);
    if (!listFile.isEmpty())
        return JobsFromTaskFile(listFile, jobs, why);
    jobs.clear();
    *why = QStringLiteral("No task has been set");
    return E_INVALIDARG;
}

// Unlike the timeline translators, a refusal here leaves jobs as it was; success replaces the
// whole list with one task.
HRESULT IndexingJobs(const QString& media, const QString& indexPath, std::vector<TaskJob>& jobs, QString* why)
{
    if (media.isEmpty() || indexPath.isEmpty()) {
        *why = media.isEmpty() ? QStringLiteral("No media file to index has been set") : QStringLiteral("No index file has been set");
        return E_INVALIDARG;
    }
    OutputJob out;
    out.kind = JobKind::Index;
    out.path = indexPath;
    ClipJob clip;
    clip.source = media;
    out.clips.push_back(clip);
    jobs.assign(1, TaskJob {});
    jobs.front().outputs.push_back(out);
    return S_OK;
}

// Call this after the jobs are built, since building replaces the list and the choices with it.
// Every output of every task gets the same two strings, overwriting earlier ones.
void SetCodecChoices(std::vector<TaskJob>& jobs, const QString& decoders, const QString& encoders)
{
    for (TaskJob& task : jobs)
        for (OutputJob& out : task.outputs) {
            out.smartDecoders = decoders;
            out.smartEncoders = encoders;
        }
}

} // namespace editengine
