/*
 * Turns the intervals marked on the slider into timeline tasks and starts a run with them.
 * Intervals become spans of media time, each span a clip, and the clips make up the track of a
 * task's first group, which is the main output; later groups write subtitle files or the second
 * camera's file. Code that adds those groups reads the first one, so the main group has to be
 * complete before them. Chosen streams are counted from 0 in SaveCommandSource but from 1 in
 * tracks, where 0 means none.
 */
#include "SaveCommands.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "OutputNaming.h"
#include "components/slider/QVLSliderCtrl.h"
#include "core/PathUtils.h"

namespace engine {

namespace {

// The interval's span: media time, or the times of its two markers on the joined clips.
Fragment SpanOf(IQVLSliderCtrl& slider, const tagSLIDERINTERVAL& iv, const std::vector<QVL_TimeLineMarker>* markers)
{
    // Interval i lies between markers i and i + 1, so on joined clips the two marker times are the
    // span. An index outside the list falls through to the conversion from timeline time.
    if (markers && iv.firstMarker >= 0 && size_t(iv.firstMarker) + 1 < markers->size())
        return {(*markers)[size_t(iv.firstMarker)].time, (*markers)[size_t(iv.firstMarker) + 1].time};
    Fragment span {slider.TimelineToMedia(iv.start), slider.TimelineToMedia(iv.stop)};
    // A cut fragment collapsed off the timeline has its start and end at one timeline time,
    // which reads as its start: it ends, and the fragment after it begins, a span later.
    const auto collapsed = [](const tagSLIDERINTERVAL& f) { return !f.kept && (f.flags & SLIDER_MARKER_COLLAPSED); };
    // Marker times still hold the true length of a collapsed fragment, which its timeline times
    // have lost.
    const std::vector<QVL_TimeLineMarker> full = slider.GetMarkers();
    const auto fullSpan = [&full](int32_t f) {
        return f >= 0 && size_t(f) + 1 < full.size() ? full[size_t(f) + 1].time - full[size_t(f)].time : 0;
    };
    // Except one that begins the file: the timeline's time 0 reads as the time after it.
    const auto passed = [&full](int32_t f) { return f >= 0 && size_t(f) < full.size() && full[size_t(f)].time == 0; };
    tagSLIDERINTERVAL before;
    // With a collapsed cut from 10 to 15, the fragment after it starts at the same timeline time
    // as the cut and reads as 10; adding the cut's length of 5 gives its real start, 15.
    if (iv.firstMarker > 0 && slider.GetInterval(iv.firstMarker - 1, before) && collapsed(before) && !passed(iv.firstMarker - 1))
        span.start += fullSpan(iv.firstMarker - 1);
    if (collapsed(iv)) {
        // A collapsed cut from 0 to 5 at the start of the file reads as 5, so its length is taken
        // off again to reach 0. The stop below is counted from this corrected start, so the order
        // matters.
        if (passed(iv.firstMarker))
            span.start -= fullSpan(iv.firstMarker);
        span.stop = span.start + fullSpan(iv.firstMarker);
    }
    return span;
}

} // namespace

// Lists the intervals as fragments in slider order. Unreadable intervals, empty spans and, without
// withCut, the cut ones are left out, so a position in the result is not an interval number.
std::vector<SliderFragment> SliderFragments(IQVLSliderCtrl& slider, bool withCut, bool onClips)
{
    std::vector<SliderFragment> out;
    std::vector<QVL_TimeLineMarker> markers;
    // Read once for the whole loop; SpanOf gets the markers only when the times are those of
    // joined clips.
    if (onClips)
        markers = slider.GetMarkers();
    const int32_t n = slider.GetIntervalCount();
    for (int32_t i = 0; i < n; ++i) {
        tagSLIDERINTERVAL iv;
        if (!slider.GetInterval(i, iv) || (!iv.kept && !withCut))
            continue;
        const Fragment span = SpanOf(slider, iv, onClips ? &markers : nullptr);
        if (span.stop <= span.start)
            continue;
        out.push_back({span, (iv.flags & 1) != 0, iv.kept != 0});
    }
    return out;
}

bool HasCutFragment(IQVLSliderCtrl& slider)
{
    const int32_t n = slider.GetIntervalCount();
    for (int32_t i = 0; i < n; ++i) {
        tagSLIDERINTERVAL iv;
        if (slider.GetInterval(i, iv) && !iv.kept)
            return true;
    }
    return false;
}

// With no usable interval an empty value comes back, which BuildSelectedFragmentTask recognises by
// its span. kept is not filled in from the interval, so don't rely on it here.
SliderFragment CurrentFragment(IQVLSliderCtrl& slider, bool onClips)
{
    tagSLIDERINTERVAL iv;
    slider.GetCurrentInterval(iv);
    if (iv.stop < 0 || iv.stop <= iv.start)
        return {};
    std::vector<QVL_TimeLineMarker> markers;
    if (onClips)
        markers = slider.GetMarkers();
    return {SpanOf(slider, iv, onClips ? &markers : nullptr), (iv.flags & 1) != 0};
}

// Enabled streams 1 and 3 become first 2 and further 4 when the mode takes all streams. In the
// mode of their own kind only the 2 is written, and in another kind's mode 0 and an empty list.
void FillTrackStreams(QVL_TimeLineTrack& track, const ChosenStreams& streams, int32_t streamMode)
{
    auto fill = [streamMode](int32_t& first, std::vector<int32_t>& further, const std::vector<int32_t>& enabled,
                             int32_t ownMode) {
        first = 0;
        further.clear();
        if (enabled.empty() || (streamMode != kStreamModeAll && streamMode != ownMode))
            return;
        first = enabled.front() + 1;
        if (streamMode == kStreamModeAll)
            for (size_t i = 1; i < enabled.size(); ++i)
                further.push_back(enabled[i] + 1);
    };
    fill(track.video, track.video_list, streams.video, kStreamModeVideo);
    fill(track.audio, track.audio_list, streams.audio, kStreamModeAudio);
    fill(track.text, track.text_list, streams.text, kStreamModeText);
}

// The map's keys are 0 for video and 1 for audio; other modes look under -1. A kind without an
// entry gives an empty list.
std::vector<int32_t> TypeStreamsOfMode(const std::map<int32_t, std::vector<int32_t>>& streams, int32_t streamMode)
{
    const int32_t kind = streamMode == kStreamModeAudio ? 1 : streamMode == kStreamModeVideo ? 0 : -1;
    const auto it = streams.find(kind);
    return it == streams.end() ? std::vector<int32_t> {} : it->second;
}

// The order of typeStreams decides, not that of chosen: chosen 2, 1 against typeStreams 1, 2 gives
// 1. Without a common stream the first of typeStreams wins, even though it was not chosen; chosen
// itself is used only when typeStreams is empty. Both empty give -1.
int32_t OneStreamOfType(const std::vector<int32_t>& chosen, const std::vector<int32_t>& typeStreams)
{
    for (int32_t s : typeStreams)
        if (std::find(chosen.begin(), chosen.end(), s) != chosen.end())
            return s;
    if (!typeStreams.empty())
        return typeStreams.front();
    return chosen.empty() ? -1 : chosen.front();
}

// Narrows a track that is already built to one stream of the mode's kind and switches the other
// kinds off. Audio 3 with further 2 is streams 2 and 1 counted from 0; if typeStreams is 1, 2,
// stream 1 is picked and written back as 2.
void KeepStreamMode(QVL_TimeLineTrack& track, int32_t streamMode, const std::vector<int32_t>& typeStreams)
{
    if (streamMode == kStreamModeAll)
        return;
    auto keep = [&](int32_t QVL_TimeLineTrack::*first, std::vector<int32_t> QVL_TimeLineTrack::*further,
                    int32_t QVL_TimeLineClip::*clipFirst, int32_t ownMode) {
        int32_t one = 0;
        if (streamMode == ownMode) {
            // Counted from 1; a negative first stream is the engine's "every stream of the kind".
            std::vector<int32_t> chosen;
            if (track.*first < 0) {
                // With no list to say which streams exist, the first stream stands for them.
                chosen = typeStreams.empty() ? std::vector<int32_t> {0} : typeStreams;
            } else if (track.*first > 0) {
                chosen.push_back(track.*first - 1);
                for (int32_t s : track.*further)
                    if (s > 0)
                        chosen.push_back(s - 1);
            }
            // Adding 1 returns to the track's counting and also turns the -1 of "no stream" into
            // 0.
            one = OneStreamOfType(chosen, typeStreams) + 1;
        }
        // The clips carry a stream number of their own, so it is set along with the track's to
        // keep the two in step.
        track.*first = one;
        (track.*further).clear();
        for (QVL_TimeLineClip& clip : track.clips)
            clip.*clipFirst = one;
    };
    keep(&QVL_TimeLineTrack::video, &QVL_TimeLineTrack::video_list, &QVL_TimeLineClip::video, kStreamModeVideo);
    keep(&QVL_TimeLineTrack::audio, &QVL_TimeLineTrack::audio_list, &QVL_TimeLineClip::audio, kStreamModeAudio);
    keep(&QVL_TimeLineTrack::text, &QVL_TimeLineTrack::text_list, &QVL_TimeLineClip::text, kStreamModeText);
}

// Makes the same choice as KeepStreamMode, but on the command's own stream list and counted from
// 0, before a track is built from it. Modes other than audio and video leave the source as it is.
void KeepTypeStream(SaveCommandSource& source, const std::map<int32_t, std::vector<int32_t>>& typeStreams)
{
    std::vector<int32_t>* chosen = source.streamMode == kStreamModeAudio   ? &source.streams.audio
                                   : source.streamMode == kStreamModeVideo ? &source.streams.video
                                                                           : nullptr;
    if (!chosen)
        return;
    const int32_t one = OneStreamOfType(*chosen, TypeStreamsOfMode(typeStreams, source.streamMode));
    *chosen = one < 0 ? std::vector<int32_t> {} : std::vector<int32_t> {one};
}

// Writes one value into the tracks of all groups, over what FillTrackStreams chose. A group added
// later does not get it, so the place of this call among the building steps matters.
void SetGpsStreamType(QVL_TimeLines& list, const SaveCommandSource& source)
{
    const int32_t text = source.gpsStreamInClips && !source.streams.text.empty() ? 1 : 0;
    for (QVL_TimeLine& task : list.timelines)
        for (QVL_TimeLineGroup& group : task.groups)
            for (QVL_TimeLineTrack& track : group.tracks)
                track.text = text;
}

// Without gpsStreamInClips the tasks keep the text stream they were built with, where
// SetGpsStreamType would set it to 0.
void SetGpsStreamTypeOfClips(QVL_TimeLines& list, const SaveCommandSource& source)
{
    if (source.gpsStreamInClips)
        SetGpsStreamType(list, source);
}

// "trip_CAM1.mp4" becomes "trip_CAM2.mp4" and the other way round. partnerIsRear counts only for a
// name with neither mark: "trip.mp4" with a rear partner gives "trip_CAM2.mp4". The folder is left
// out of the search, so a mark in it is not changed.
QString SecondCameraOutputName(const QString& output, bool partnerIsRear)
{
    const PathPieces p = SplitOutputPath(output);
    QString name = p.name;
    const QString front = QStringLiteral("CAM1"), rear = QStringLiteral("CAM2");
    if (name.contains(front))
        name.replace(front, rear);
    else if (name.contains(rear))
        name.replace(rear, front);
    else
        name += QLatin1Char('_') + (partnerIsRear ? rear : front);
    return p.folder + name + (p.ext.isEmpty() ? QString() : QLatin1Char('.') + p.ext);
}

void AddSecondCameraGroup(QVL_TimeLine& task, const SaveCommandSource& source)
{
    if (source.secondCamera.isEmpty() || task.groups.empty() || task.groups.front().tracks.empty())
        return;
    // main and own refer into task.groups, and the push_back at the end may move its elements;
    // neither may be used after it.
    const QVL_TimeLineGroup& main = task.groups.front();
    const QVL_TimeLineTrack& own = main.tracks.front();
    // An output without video, such as audio or subtitles alone, gets no partner file.
    if (own.video <= 0 || own.clips.empty())
        return;
    QVL_TimeLineTrack track;
    track.accuracy = own.accuracy;
    track.flags = own.flags;
    track.video = 1;
    // The partner has sound only if it has an audio stream and the main output carries sound too.
    track.audio = source.secondCameraHasAudio && own.audio > 0 ? 1 : 0;
    track.text = 0;
    for (QVL_TimeLineClip clip : own.clips) {
        // The partner may end sooner: nothing past its end is asked of it.
        if (source.secondCameraLength > 0) {
            // With a partner length of 100, a clip from 90 to 130 is cut to 90 to 100 and one
            // starting at 140 is dropped. A length of 0 or less switches this trimming off.
            if (clip.start >= source.secondCameraLength)
                continue;
            clip.stop = std::min(clip.stop, source.secondCameraLength);
        }
        clip.src = source.secondCamera;
        // The copied index belongs to the main source and does not describe the partner's file.
        clip.index.clear();
        track.clips.push_back(clip);
    }
    if (track.clips.empty())
        return;
    QVL_TimeLineGroup group;
    const bool partnerIsRear = !QFileInfo(source.secondCamera).fileName().contains(QLatin1String("CAM1"));
    group.output = SecondCameraOutputName(main.output, partnerIsRear);
    group.out_type = main.out_type;
    group.tracks.push_back(std::move(track));
    task.groups.push_back(std::move(group));
}

namespace {
// Declared ahead because MakeSaveTask uses it before its definition further down.
QVL_TimeLineGroup SubtitleGroup(const QString& from, int32_t text, std::vector<QVL_TimeLineClip> clips, const QString& output);
} // namespace

// Builds one output from the given clips: a single group with a single track, then its side files.
// With sideOnly set, the main group serves only to supply the clip times and is not part of the
// task.
QVL_TimeLine MakeSaveTask(const SaveCommandSource& source, const std::vector<SliderFragment>& clips,
                          const QString& output)
{
    QVL_TimeLineTrack track;
    if (source.outputType == 0)
        track.compatibility = source.taskMode;
    track.accuracy = source.frameAccurate ? 1 : 0;
    track.flags = source.trackFlags;
    FillTrackStreams(track, source.streams, source.streamMode);
    for (const SliderFragment& f : clips) {
        QVL_TimeLineClip clip;
        clip.start = f.span.start;
        clip.stop = f.span.stop;
        clip.flags = f.silence ? kClipAudioSilence : 0;
        clip.src = source.source;
        clip.index = source.indexFile;
        track.clips.push_back(clip);
    }
    QVL_TimeLineGroup group;
    group.output = output;
    group.out_type = source.outputType;
    if (source.outputType == 0)
        group.compatibility = source.taskMode;
    group.tracks.push_back(track);
    // Runs before anything reads the clips: the steps below pick pieces by comparing each clip's
    // src with the source, and this call may rewrite the group.
    if (source.toSourceFiles)
        source.toSourceFiles(group);
    QVL_TimeLine task;
    if (!source.sideOnly.isEmpty()) {
        // The side files run on the source's media time: its own clips give their pieces.
        std::vector<QVL_TimeLineClip> own;
        for (const QVL_TimeLineClip& c : group.tracks.front().clips)
            if (c.src == source.source && c.stop > c.start)
                own.push_back(c);
        for (qsizetype i = 0; i < source.sideOnly.size(); ++i) {
            const QString& side = source.sideOnly[i];
            // The first side file takes the chosen output name itself, and the others get names
            // derived from it. One without a derived name is skipped.
            const QString to = i == 0 ? output : DeriveCompanionFileName(source.source, side, output);
            if (to.isEmpty())
                continue;
            task.groups.push_back(SubtitleGroup(side, 1, own, to));
            // Only the file written under the chosen name takes the command's output type.
            if (i == 0)
                task.groups.back().out_type = source.outputType;
        }
        return task;
    }
    // The main group goes in first, because AddSideFileTasks takes groups.front() for the main
    // output.
    task.groups.push_back(group);
    AddSideFileTasks(task, source);
    return task;
}

namespace {

// The pieces of the source itself in the task's first output: its subtitles run on its media time.
std::vector<QVL_TimeLineClip> SourceClipsOfOutput(const QVL_TimeLine& task, const SaveCommandSource& source)
{
    std::vector<QVL_TimeLineClip> clips;
    // An output narrowed to one kind of stream gets no subtitle files beside it.
    if (source.streamMode != kStreamModeAll || task.groups.empty())
        return clips;
    const QVL_TimeLineGroup& main = task.groups.front();
    if (main.output.isEmpty() || main.tracks.empty())
        return clips;
    // Clips from other files of a joined timeline are left out, since their times mean nothing in
    // this source's subtitles.
    for (const QVL_TimeLineClip& c : main.tracks.front().clips)
        if (c.src == source.source && c.stop > c.start)
            clips.push_back(c);
    return clips;
}

// A group writing one text stream (text, counted from 1) of from, on the clips' times.
QVL_TimeLineGroup SubtitleGroup(const QString& from, int32_t text, std::vector<QVL_TimeLineClip> clips, const QString& output)
{
    QVL_TimeLineTrack track;
    track.video = 0;
    track.audio = 0;
    track.text = text;
    // The clips are a copy, so they can be pointed at the subtitle file. Index and flags, such as
    // silence, were set for the source's media and are dropped.
    for (QVL_TimeLineClip& c : clips) {
        c.src = from;
        c.index.clear();
        c.flags = 0;
    }
    track.clips = std::move(clips);
    QVL_TimeLineGroup group;
    group.output = output;
    group.tracks.push_back(std::move(track));
    return group;
}

} // namespace

// The checks come before the first change to the task, so when no subtitle group is added the
// output keeps its text stream.
void AddSrtTask(QVL_TimeLine& task, const SaveCommandSource& source)
{
    if (!source.innerTextSubtitles)
        return;
    const std::vector<QVL_TimeLineClip> clips = SourceClipsOfOutput(task, source);
    if (clips.empty())
        return;
    const QFileInfo src(source.source);
    // Names a subtitle file as if it lay beside the source, "a.b.mp4" giving "a.b.srt", so that
    // its companion name is derived in the same way as for a real side file.
    const QString name = src.dir().filePath(src.completeBaseName() + QStringLiteral(".srt"));
    const QString companion = DeriveCompanionFileName(source.source, name, task.groups.front().output);
    if (companion.isEmpty())
        return;
    // The inner subtitles are the first text stream; a group without it would write nothing.
    const std::vector<int32_t>& text = source.streams.text;
    if (std::find(text.begin(), text.end(), 0) == text.end())
        return;
    // The subtitles go to their own file, not into the output.
    task.groups.front().tracks.front().text = 0;
    task.groups.front().tracks.front().text_list.clear();
    QVL_TimeLineGroup group = SubtitleGroup(source.source, 1, clips, companion);
    group.out_type = kOutputTypeSrt;
    task.groups.push_back(std::move(group));
}

void AddSideFileTasks(QVL_TimeLine& task, const SaveCommandSource& source)
{
    AddSrtTask(task, source);
    const std::vector<QVL_TimeLineClip> clips = SourceClipsOfOutput(task, source);
    if (source.sideFiles.isEmpty() || clips.empty())
        return;
    // A copy, not a reference: the push_back in the loop may move the groups.
    const QString output = task.groups.front().output;
    for (const QString& side : source.sideFiles) {
        const QString companion = DeriveCompanionFileName(source.source, side, output);
        // When the companion would be the side file itself, as when saving beside the source under
        // its name, writing it would destroy the input.
        if (companion.isEmpty() || QFileInfo(companion).absoluteFilePath() == QFileInfo(side).absoluteFilePath())
            continue;
        task.groups.push_back(SubtitleGroup(side, 1, clips, companion));
    }
}

// Makes one task, and so one main file, per fragment. With chosen "clip_.mp4", no mask and counter
// 3, two fragments give "clip_0003.mp4" and "clip_0004.mp4" and leave counter at 5.
QVL_TimeLines BuildFragmentTasks(const SaveCommandSource& source, const std::vector<SliderFragment>& fragments,
                                 const QString& chosen, int32_t& counter, const QString& enabledMask)
{
    QVL_TimeLines list;
    for (const SliderFragment& f : fragments) {
        list.timelines.push_back(MakeSaveTask(source, {f}, FragmentOutputName(source.source, chosen, enabledMask, counter)));
        AddSecondCameraGroup(list.timelines.back(), source);
        // The file just named is not on disk yet, so the search for a free name would not see it;
        // without this step the next fragment could get the same name.
        ++counter;
    }
    return list;
}

// Works on its own copy, so the caller's source is unchanged. Subtitles and Gps set an output type
// only where none was chosen, while Gif replaces the one given.
SaveCommandSource ForKind(SaveCommandSource source, SaveKind kind)
{
    switch (kind) {
    case SaveKind::AllKept:
        break;
    case SaveKind::AudioOnly:
        source.streamMode = kStreamModeAudio;
        break;
    case SaveKind::VideoOnly:
        source.streamMode = kStreamModeVideo;
        break;
    case SaveKind::Gif:
        source.streamMode = kStreamModeVideo;
        source.outputType = kOutputTypeGif;
        break;
    case SaveKind::Subtitles:
        source.streamMode = kStreamModeText;
        if (source.outputType == 0)
            source.outputType = kOutputTypeSrt;
        break;
    case SaveKind::Gps:
        source.streamMode = kStreamModeText;
        if (source.outputType == 0)
            source.outputType = kOutputTypeGps;
        break;
    }
    return source;
}

// Puts the kept fragments into one output. The task sits in a list of one only because the GPS
// step works on lists.
QVL_TimeLine MakeBatchTask(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& output)
{
    QVL_TimeLines list;
    list.timelines.push_back(MakeSaveTask(source, SliderFragments(slider, false, bool(source.toSourceFiles)), output));
    SetGpsStreamTypeOfClips(list, source);
    return list.timelines.front();
}

// Tasks and names are stored before the start, so they describe the latest attempt even when Start
// returns false. Only the first group of a task gives a result name; subtitle and second camera
// files are not listed.
bool CSaveCommands::RunTasks(const QVL_TimeLines& tasks, int32_t operation)
{
    m_lastTasks = tasks;
    m_resultNames.clear();
    for (const QVL_TimeLine& task : tasks.timelines)
        if (!task.groups.empty())
            m_resultNames << task.groups.front().output;
    SaveRunRequest r;
    r.tasks = tasks.timelines;
    r.operation = operation;
    return m_pRun->Start(r);
}

// A source with toSourceFiles set has its fragments measured by markers, on the joined clips. The
// caller's counter has moved on even if the run does not start.
bool CSaveCommands::SaveAllFragments(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& chosen,
                                     int32_t& counter, bool withCut, const QString& enabledMask)
{
    QVL_TimeLines list = BuildFragmentTasks(source, SliderFragments(slider, withCut, bool(source.toSourceFiles)), chosen,
                                            counter, enabledMask);
    SetGpsStreamType(list, source);
    return RunTasks(list);
}

bool CSaveCommands::SaveEachFragment(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& chosen,
                                     int32_t& counter, bool takeKept, bool takeCut, const QString& enabledMask)
{
    std::vector<SliderFragment> fragments = SliderFragments(slider, takeCut, bool(source.toSourceFiles));
    // takeCut was applied while reading the slider and takeKept is applied here, so the two work
    // independently: takeCut alone leaves just the cut fragments.
    std::erase_if(fragments, [takeKept](const SliderFragment& f) { return f.kept && !takeKept; });
    QVL_TimeLines list = BuildFragmentTasks(source, fragments, chosen, counter, enabledMask);
    SetGpsStreamTypeOfClips(list, source);
    return RunTasks(list);
}

// An empty selection still gives one task, but with no clips. counter is a copy, so a mask search
// that advances it does not reach the caller.
QVL_TimeLines BuildSelectedFragmentTask(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& chosen,
                                        int32_t counter, const QString& enabledMask)
{
    const SliderFragment f = CurrentFragment(slider, bool(source.toSourceFiles));
    QVL_TimeLines list;
    list.timelines.push_back(MakeSaveTask(source, f.span.stop > f.span.start ? std::vector {f} : std::vector<SliderFragment> {},
                                          FragmentOutputName(source.source, chosen, enabledMask, counter)));
    AddSecondCameraGroup(list.timelines.back(), source);
    return list;
}

bool CSaveCommands::SaveSelectedFragment(const SaveCommandSource& source, IQVLSliderCtrl& slider,
                                         const QString& chosen, int32_t counter, const QString& enabledMask)
{
    QVL_TimeLines list = BuildSelectedFragmentTask(source, slider, chosen, counter, enabledMask);
    SetGpsStreamType(list, source);
    return RunTasks(list);
}

// Joins the kept fragments into one file. It fills the request itself rather than through
// RunTasks, which has no way to pass overwriteConfirmed, and so has to store the last tasks and
// result names too.
bool CSaveCommands::SaveKept(const SaveCommandSource& source, IQVLSliderCtrl& slider, const QString& output,
                             SaveKind kind, bool overwriteConfirmed)
{
    QVL_TimeLines list;
    list.timelines.push_back(MakeBatchTask(ForKind(source, kind), slider, output));
    // Added after MakeBatchTask, so the GPS step in there does not touch the second camera's
    // track.
    AddSecondCameraGroup(list.timelines.back(), ForKind(source, kind));
    m_lastTasks = list;
    m_resultNames = QStringList {output};
    SaveRunRequest r;
    r.tasks = list.timelines;
    r.overwriteConfirmed = overwriteConfirmed;
    return m_pRun->Start(r);
}

} // namespace engine
