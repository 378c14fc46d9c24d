#include "TaskTranslation.h"

#include "JobRunner.h"
#include "project/XTLParser.h"

namespace editengine {

namespace {

HRESULT ReadDocument(CXTLParser& parser, QVL_TimeLines& doc, QString* why)
{
    const int count = parser.CountChildElements("timeline");
    for (int i = 0; i < count; ++i) {
        XTLElement element;
        QVL_TimeLine timeline;
        if (FAILED(parser.GetChildElement("timeline", i, element)) || FAILED(parser.ReadTimelineElement(element, timeline))) {
            *why = QStringLiteral("Timeline %1 of the task cannot be read").arg(i + 1);
            return E_INVALIDARG;
        }
        doc.timelines.push_back(std::move(timeline));
    }
    return S_OK;
}

bool ToRange(const QVL_TimeLineClip& clip, ClipJob& job)
{
    switch (clip.time_format) {
    case QVL_TIME_POSITION:
        job.start = clip.start == QVL_POSITION_END ? kEndOfSource - 1 : 0;
        job.stop = clip.stop == QVL_POSITION_BEGIN ? 0 : kEndOfSource;
        return true;
    case QVL_TIME_10MS:
        job.start = clip.start * 100000;
        job.stop = clip.stop * 100000;
        break;
    case QVL_TIME_100NS:
        job.start = clip.start;
        job.stop = clip.stop;
        break;
    default:
        return false;
    }
    if (job.start == 0 && job.stop == 0)  // a clip without times is the whole file
        job.stop = kEndOfSource;
    return true;
}

} // namespace

HRESULT JobsFromTimelines(const QVL_TimeLines& doc, std::vector<TaskJob>& jobs, QString* why)
{
    jobs.clear();
    if (doc.timelines.empty()) {
        *why = QStringLiteral("The task holds no timeline");
        return E_INVALIDARG;
    }
    for (size_t t = 0; t < doc.timelines.size(); ++t) {
        const QVL_TimeLine& timeline = doc.timelines[t];
        TaskJob task;
        for (const QVL_TimeLineGroup& group : timeline.groups) {
            OutputJob out;
            for (const QVL_TimeLineTask& kind : group.tasks)
                if (!ApplyTaskKind(kind, out, why))
                    return E_NOTIMPL;
            if (group.tracks.empty())
                continue;
            if (group.output.isEmpty()) {
                *why = QStringLiteral("A group of timeline %1 names no output file").arg(t + 1);
                return E_INVALIDARG;
            }
            const QVL_TimeLineTrack& track = group.tracks.front();
            out.path = group.output;
            out.outmask = group.outmask;
            out.outdir = group.outdir;
            out.outType = group.out_type;
            out.trackFlags = track.flags;
            out.accuracy = track.accuracy < 0 ? 0 : track.accuracy;
            out.streams.first = {track.video, track.audio, track.text};
            out.streams.more = {track.video_list, track.audio_list, track.text_list};
            if (track.flags & QVL_TRACK_VIDEO_ONLY)
                out.streams.first[KindAudio] = 0;
            if (track.flags & QVL_TRACK_AUDIO_ONLY)
                out.streams.first[KindVideo] = 0;
            for (const QVL_TimeLineClip& clip : track.clips) {
                ClipJob job;
                job.source = clip.src;
                job.flags = clip.flags & 0x1000;
                if (job.source.isEmpty() || !ToRange(clip, job) || job.stop <= job.start) {
                    *why = QStringLiteral("A clip of %1 has no source or an empty interval").arg(group.output);
                    return E_INVALIDARG;
                }
                out.clips.push_back(job);
            }
            if (out.clips.empty()) {
                *why = QStringLiteral("The output %1 has no kept interval").arg(group.output);
                return E_INVALIDARG;
            }
            task.outputs.push_back(std::move(out));
        }
        if (task.outputs.empty()) {
            *why = QStringLiteral("Timeline %1 names no kept interval").arg(t + 1);
            return E_INVALIDARG;
        }
        jobs.push_back(std::move(task));
    }
    return S_OK;
}

HRESULT JobsFromTaskText(const QString& text, std::vector<TaskJob>& jobs, QString* why)
{
    CXTLParser parser;
    if (FAILED(parser.LoadXTLString(text))) {
        *why = QStringLiteral("The task text cannot be read: %1").arg(parser.GetLastError());
        return E_INVALIDARG;
    }
    QVL_TimeLines doc;
    const HRESULT hr = ReadDocument(parser, doc, why);
    return FAILED(hr) ? hr : JobsFromTimelines(doc, jobs, why);
}

HRESULT JobsFromTaskFile(const QString& path, std::vector<TaskJob>& jobs, QString* why)
{
    CXTLParser parser;
    if (FAILED(parser.LoadXTLFile(path))) {
        *why = QStringLiteral("The task list %1 cannot be read: %2").arg(path, parser.GetLastError());
        return E_INVALIDARG;
    }
    QVL_TimeLines doc;
    const HRESULT hr = ReadDocument(parser, doc, why);
    return FAILED(hr) ? hr : JobsFromTimelines(doc, jobs, why);
}

} // namespace editengine
