// Reading side of CXTLParser: a loaded "timelines" document into records.
#include "XTLParser.h"

#include "TimeLinesNames.h"
#include "core/LenientText.h"

#include <cstring>

namespace {

// Drops the result code, so a missing attribute and an empty one look the same to the caller. Code
// that must tell them apart, such as the marker time or a clip's start and stop, calls
// GetXmlAttributeText itself.
QString Attribute(XTLElement node, const char* name)
{
    QString text;
    GetXmlAttributeText(node, name, text);
    return text;
}

// Case-sensitive substring test, with no splitting into words, so any separator between flag names
// works. The price is that a flag name must not be contained in another one.
bool Has(const QString& text, const char16_t* name)
{
    return text.contains(QStringView(name));
}

std::vector<XTLElement> ElementChildren(XTLElement node)
{
    // Text between elements is not an item: only elements count.
    std::vector<XTLElement> list;
    for (XTLElement child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            list.push_back(child);
    return list;
}

// Every element of that name below the node, in the lookup order: the node's own matching
// children first, then each child's subtree in turn. The first "direct" ones of the list are
// the node's direct children, so element i of a counted kind is list[i] (one walk, not one
// walk per element).
std::vector<XTLElement> ElementsBelow(XTLElement node, const char* name)
{
    std::vector<XTLElement> list;
    std::vector<XTLElement> pending{node};
    // An explicit stack instead of recursion, so deep nesting does not use up the call stack. A
    // node with the children track1 (holding track1a) and track2 yields track1, track2, track1a.
    while (!pending.empty()) {
        const XTLElement current = pending.back();
        pending.pop_back();
        for (XTLElement child = current.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0)
                list.push_back(child);
        // Pushed last to first, so that the first child is popped next and its whole subtree is
        // finished before its sibling starts. Matching elements are pushed as well, which is how
        // matches nested in matches are found.
        for (XTLElement child = current.last_child(); child; child = child.previous_sibling())
            if (child.type() == pugi::node_element)
                pending.push_back(child);
    }
    return list;
}

// Ignores case, unlike the other name comparisons here. An unknown name gives 0, and ReadView
// stores that; only a missing or empty attribute leaves the view's mode as it was.
int32_t ModeFromName(const QString& text)
{
    if (text.compare(u"cut", Qt::CaseInsensitive) == 0)
        return 1;
    if (text.compare(u"keep", Qt::CaseInsensitive) == 0)
        return 2;
    return 0;
}

} // namespace

HRESULT CXTLParser::ReadTimeline(QVL_TimeLine& timeline)
{
    XTLElement element;
    const HRESULT hr = GetChildElement("timeline", 0, element);
    if (FAILED(hr))
        return hr;
    return ReadTimelineElement(element, timeline);
}

// Returns S_OK or S_FALSE, never a failure: unreadable parts become warnings. The timeline is not
// cleared first, so groups are added to whatever it already holds.
HRESULT CXTLParser::ReadTimelineElement(XTLElement element, QVL_TimeLine& timeline)
{
    HRESULT result = S_OK;
    XTLElement viewElement;
    if (SUCCEEDED(FindElement(element, "view", 0, viewElement))) {
        // Read into a local record, so a failed read leaves the timeline's present view untouched.
        // A timeline without a "view" element is normal and gives no warning.
        QVL_TimeLineView view;
        const HRESULT hr = ReadView(viewElement, view);
        if (SUCCEEDED(hr)) {
            timeline.ResetView();
            timeline.view->CopyFrom(view);
            // S_FALSE can only come from ReadMarkers, through ReadView. What was read up to that
            // marker is kept, while the sections ReadView takes after the markers are not read.
            if (hr != S_OK) {
                m_warnings << QStringLiteral("a marker of the timeline's view has no time; the view was read up to it");
                result = S_FALSE;
            }
        } else {
            m_warnings << QStringLiteral("the timeline's view could not be read; it was left out");
            result = S_FALSE;
        }
    }
    // A group that cannot be read is reported; the groups after it are still read.
    const std::vector<XTLElement> groups = ElementsBelow(element, "group");
    // The list holds groups at any depth, and the number in the warning is the one-based position
    // in that list. A failing group is dropped whole, including the tracks already read into it.
    for (size_t k = 0; k < groups.size(); ++k) {
        QVL_TimeLineGroup group;
        const HRESULT hr = ReadGroup(groups[k], group);
        if (SUCCEEDED(hr)) {
            timeline.AddGroup(group);
        } else {
            m_warnings << QStringLiteral("group %1 could not be read and was left out").arg(k + 1);
            result = S_FALSE;
        }
    }
    return result;
}

// S_FALSE means a marker has no time, and reading stops there. E_FAIL means an unknown time format
// or position name, which makes ReadTimelineElement leave out the entire view.
HRESULT CXTLParser::ReadMarkers(XTLElement markers, QVL_TimeLineView& view)
{
    const std::vector<XTLElement> children = ElementChildren(markers);
    if (children.empty())
        return S_OK;
    // One record for each element child, whatever its name, so that markers[i] belongs to
    // children[i].
    view.AllocMarkers(static_cast<int32_t>(children.size()));
    for (size_t i = 0; i < children.size(); ++i) {
        const XTLElement node = children[i];
        QVL_TimeLineMarker& marker = view.markers[i];
        const QString format = Attribute(node, "timeFormat");
        QString time;
        if (GetXmlAttributeText(node, "time", time) != S_OK)
            return S_FALSE;
        if (format == u"100ns_units") {
            marker.time = LenientInt64(time);
        } else if (format.isEmpty() || format == u"time10ms") {
            // A marker without a timeFormat is read as "time10ms".
            marker.time = TimeStringToRefTime(time);
        } else if (format == u"position") {
            // A position marker has no time of its own: the begin or end value goes to the
            // separate position field. ReadClip differs, storing such values in start and stop.
            marker.time = 0;
            marker.position = BeginEndFromName(time);
            if (marker.position == QVL_POSITION_NONE)
                return E_FAIL;
        } else {
            return E_FAIL;
        }
        QString flags;
        if (GetXmlAttributeText(node, "flags", flags) == S_OK) {
            if (Has(flags, u"audio_silence"))
                marker.flags |= QVL_MARKER_AUDIO_SILENCE;
            if (Has(flags, u"select_interval"))
                marker.flags |= QVL_MARKER_SELECT_INTERVAL;
            if (Has(flags, u"collapse_interval"))
                marker.flags |= QVL_MARKER_COLLAPSE_INTERVAL;
        }
    }
    return S_OK;
}

// Each section is optional, and a missing one leaves the view's current values alone. Markers come
// first, and any result other than S_OK from them ends the read before the other sections.
HRESULT CXTLParser::ReadView(XTLElement element, QVL_TimeLineView& view)
{
    XTLElement node;
    if (SUCCEEDED(FindElement(element, "markers", 0, node))) {
        const HRESULT hr = ReadMarkers(node, view);
        if (hr != S_OK)
            return hr;
    }
    if (SUCCEEDED(FindElement(element, "slider", 0, node))) {
        const QString time = Attribute(node, "time");
        if (!time.isEmpty())
            view.slider_time = LenientInt64(time);
    }
    if (SUCCEEDED(FindElement(element, "timeline_presentation", 0, node))) {
        QString text = Attribute(node, "scale");
        if (!text.isEmpty())
            view.scale = LenientDouble(text);
        text = Attribute(node, "scroll");
        if (!text.isEmpty())
            view.scroll = LenientInt64(text);
        ReadIntAttribute(node, "thumbnails", view.thumbnails);
        ReadIntAttribute(node, "audio_waveform", view.audio_waveform);
        text = Attribute(node, "mode");
        if (!text.isEmpty())
            view.mode = ModeFromName(text);
    }
    if (SUCCEEDED(FindElement(element, "preview_streams", 0, node))) {
        // The element's presence alone creates the record, even without attributes. An existing
        // record is kept and updated, not replaced.
        if (!view.preview_streams)
            view.preview_streams.emplace();
        ReadIntAttribute(node, "video", view.preview_streams->video);
        ReadIntAttribute(node, "audio", view.preview_streams->audio);
        ReadIntAttribute(node, "text", view.preview_streams->text);
    }
    if (SUCCEEDED(FindElement(element, "media_library", 0, node))) {
        if (!view.media_library)
            view.media_library.emplace();
        const HRESULT hr = ReadMediaList(node, *view.media_library);
        if (FAILED(hr))
            return hr;
    }
    if (SUCCEEDED(FindElement(element, "timeline_files", 0, node))) {
        if (!view.timeline_files)
            view.timeline_files.emplace();
        ReadMediaList(node, *view.timeline_files);
    }
    return S_OK;
}

HRESULT CXTLParser::ReadGroup(XTLElement element, QVL_TimeLineGroup& group)
{
    QString output = Attribute(element, "output");
    const QString outmask = Attribute(element, "outmask");
    const QString outdir = Attribute(element, "outdir");
    const QString outType = Attribute(element, "out_type");
    const QString compatibility = Attribute(element, "compatibility");

    // Only the output path is resolved against the document's folder; outmask and outdir are
    // stored as written.
    if (!output.isEmpty()) {
        MakeAbsolutePath(output);
        group.output = output;
    }
    if (!outmask.isEmpty())
        group.outmask = outmask;
    if (!outdir.isEmpty())
        group.outdir = outdir;
    if (!outType.isEmpty())
        group.out_type = OutTypeFromName(outType);
    // Three cases: no attribute means QVL_COMPAT_ORIGINAL, a known name sets its value, and an
    // unknown name (negative result) leaves the record's value unchanged. ReadTrack follows the
    // same rule.
    if (compatibility.isEmpty())
        group.compatibility = QVL_COMPAT_ORIGINAL;
    else if (const int32_t v = CompatibilityFromName(compatibility); v >= 0)
        group.compatibility = v;

    int trackCount = 0;
    CountDirectChildren(element, "track", trackCount);
    group.AllocTracks(trackCount);
    // Only the first trackCount entries are used. With two direct tracks and one nested deeper,
    // the list has three entries and the third is ignored. Tasks below work the same way.
    const std::vector<XTLElement> tracks = trackCount ? ElementsBelow(element, "track") : std::vector<XTLElement>();
    for (int i = 0; i < trackCount; ++i) {
        const HRESULT hr = ReadTrack(tracks[size_t(i)], group.tracks[size_t(i)]);
        if (FAILED(hr))
            return hr;
    }

    // Tasks are read also for a group without tracks, so that what was written reads back.
    int taskCount = 0;
    CountDirectChildren(element, "task", taskCount);
    group.AllocTasks(taskCount);
    const std::vector<XTLElement> tasks = taskCount ? ElementsBelow(element, "task") : std::vector<XTLElement>();
    for (int j = 0; j < taskCount; ++j) {
        const HRESULT hr = ReadTask(tasks[size_t(j)], group.tasks[size_t(j)]);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The order matters: stream numbers first, since the flags derive from them, then the flags and
// accuracy, and the clips last, because each clip takes over the finished track values.
HRESULT CXTLParser::ReadTrack(XTLElement element, QVL_TimeLineTrack& track)
{
    const QString compatibility = Attribute(element, "compatibility");
    const QString accuracy = Attribute(element, "accuracy");
    if (compatibility.isEmpty())
        track.compatibility = QVL_COMPAT_ORIGINAL;
    else if (const int32_t v = CompatibilityFromName(compatibility); v >= 0)
        track.compatibility = v;

    ReadIntAttribute(element, "video", track.video);
    ReadIntAttribute(element, "audio", track.audio);
    ReadIntAttribute(element, "text", track.text);

    ReadStreamList(track, element, "video");
    ReadStreamList(track, element, "audio");
    ReadStreamList(track, element, "text");

    // Stream number 0 stands for no stream of that kind, so a track with video 0 is audio only and
    // one with audio 0 is video only.
    if (track.video == 0)
        track.flags |= QVL_TRACK_AUDIO_ONLY;
    if (track.audio == 0)
        track.flags |= QVL_TRACK_VIDEO_ONLY;
    ReadTrackOptions(element, track.flags);

    if (accuracy == u"gop")
        track.accuracy = 0;
    else if (accuracy == u"frame")
        track.accuracy = 1;

    int clipCount = 0;
    CountDirectChildren(element, "clip", clipCount);
    if (clipCount > 0)
        track.AllocClips(clipCount);
    const std::vector<XTLElement> clips = clipCount ? ElementsBelow(element, "clip") : std::vector<XTLElement>();
    for (int i = 0; i < clipCount; ++i) {
        QVL_TimeLineClip& clip = track.clips[size_t(i)];
        const HRESULT hr = ReadClip(clips[size_t(i)], clip);
        if (FAILED(hr))
            return hr;
        // A clip's own stream number wins; only an unset one is taken from the track. With track
        // video 1 and audio 2, a clip that gives just audio="3" ends up with video 1 and audio 3.
        if (clip.video == QVL_STREAM_UNSET)
            clip.video = track.video;
        if (clip.audio == QVL_STREAM_UNSET)
            clip.audio = track.audio;
        if (clip.text == QVL_STREAM_UNSET)
            clip.text = track.text;
        // ReadClip does not set compatibility, so the track's value is used whenever the record
        // still holds the undefined marker.
        if (clip.compatibility == QVL_COMPAT_UNDEFINED)
            clip.compatibility = track.compatibility;
        // Track bits are added to the clip's own, such as audio silence, so QVL_TRACK_ and
        // QVL_CLIP_ bits share one word and must not overlap. Accuracy is overwritten outright.
        clip.flags |= track.flags;
        clip.accuracy = track.accuracy;
    }
    return S_OK;
}

// Bits are only added, never cleared, so what ReadTrack derived from the stream numbers survives.
// obey_sample_times="0" therefore changes nothing.
HRESULT CXTLParser::ReadTrackOptions(XTLElement element, DWORD& flags)
{
    // "trim_type" is written as a name; older text carries the number.
    const QString trimType = Attribute(element, "trim_type");
    if (trimType == u"use_seeking" || (!trimType.isEmpty() && LenientInt32(trimType) == 1))
        flags |= QVL_TRACK_USE_SEEKING;
    const QString obey = Attribute(element, "obey_sample_times");
    if (!obey.isEmpty() && LenientInt32(obey) == 1)
        flags |= QVL_TRACK_OBEY_SAMPLE_TIMES;
    const QString names = Attribute(element, "flags");
    if (!names.isEmpty())
        for (const QVL_FlagName& f : g_TrackFlagNames)
            if (Has(names, f.name))
                flags |= f.bit;
    return S_OK;
}

// For the siblings track A, additional_param video="2", track B, additional_param video="5", kind
// "video" gives 2 for A and 5 for B. Other elements in between, such as tasks, are skipped without
// ending the search.
HRESULT CXTLParser::ReadAdditionalParams(XTLElement element, const char* kind, std::set<int32_t>& values)
{
    // Extra streams follow their own track, up to the next track of the group.
    for (XTLElement sibling = element.next_sibling(); sibling; sibling = sibling.next_sibling()) {
        if (sibling.type() != pugi::node_element)
            continue;
        if (std::strcmp(sibling.name(), "track") == 0)
            break;
        if (std::strcmp(sibling.name(), "additional_param") != 0)
            continue;
        const QString value = Attribute(sibling, kind);
        if (!value.isEmpty())
            values.insert(LenientInt32(value));
    }
    return S_OK;
}

// Replaces the track's list for that kind, leaving it empty when there are no extra streams. The
// set sorts and removes duplicates: 3, 2, 3 becomes 2, 3. Any kind other than "video" or "audio"
// fills the text list.
HRESULT CXTLParser::ReadStreamList(QVL_TimeLineTrack& track, XTLElement element, const char* kind)
{
    std::set<int32_t> values;
    ReadAdditionalParams(element, kind, values);
    std::vector<int32_t> list(values.begin(), values.end());
    if (std::strcmp(kind, "video") == 0)
        track.video_list = std::move(list);
    else if (std::strcmp(kind, "audio") == 0)
        track.audio_list = std::move(list);
    else
        track.text_list = std::move(list);
    return S_OK;
}

HRESULT CXTLParser::ReadClip(XTLElement element, QVL_TimeLineClip& clip)
{
    // A missing start or stop is treated as the text "0" and goes through the same conversion as a
    // written value.
    QString start = QStringLiteral("0");
    QString stop = QStringLiteral("0");
    if (QString t; GetXmlAttributeText(element, "start", t) == S_OK)
        start = t;
    if (QString t; GetXmlAttributeText(element, "stop", t) == S_OK)
        stop = t;
    const QString format = Attribute(element, "timeFormat");
    const QString flags = Attribute(element, "flags");

    // Must be known before start and stop are converted, since it decides whether they are plain
    // integers, time strings or begin/end names. For a format not listed, both fields keep their
    // previous values.
    clip.time_format = TimeFormatFromName(format);
    switch (clip.time_format) {
    case QVL_TIME_100NS:
    case QVL_TIME_BYTES:
    case QVL_TIME_PARTS:
        clip.start = LenientInt64(start);
        clip.stop = LenientInt64(stop);
        break;
    case QVL_TIME_10MS:
        clip.start = TimeStringToRefTime(start);
        clip.stop = TimeStringToRefTime(stop);
        break;
    case QVL_TIME_POSITION:
        clip.start = BeginEndFromName(start);
        clip.stop = BeginEndFromName(stop);
        break;
    default:
        break;
    }

    // The unset marker tells ReadTrack, which calls this method, to fill in the track's stream
    // number afterwards.
    const auto streamNumber = [&](const char* name) {
        const QString text = Attribute(element, name);
        return text.isEmpty() ? QVL_STREAM_UNSET : LenientInt32(text);
    };
    clip.video = streamNumber("video");
    clip.audio = streamNumber("audio");
    clip.text = streamNumber("text");

    QString src = Attribute(element, "src");
    if (!src.isEmpty()) {
        MakeAbsolutePath(src);
        clip.src = src;
    }
    QString index = Attribute(element, "index");
    if (!index.isEmpty()) {
        MakeAbsolutePath(index);
        clip.index = index;
    }
    if (Has(flags, u"audio_silence"))
        clip.flags |= QVL_CLIP_AUDIO_SILENCE;
    return S_OK;
}

HRESULT CXTLParser::ReadTask(XTLElement element, QVL_TimeLineTask& task)
{
    task.type = TaskTypeFromName(Attribute(element, "type"));
    const QString time = Attribute(element, "time");
    // Without a time only the type is set; time_format and value stay as they were.
    if (time.isEmpty())
        return S_OK;
    task.time_format = TimeFormatFromName(Attribute(element, "timeFormat"));
    switch (task.time_format) {
    case QVL_TIME_10MS:
        task.value = TimeStringToRefTime(time);
        break;
    case QVL_TIME_POSITION:
        task.value = BeginEndFromName(time);
        break;
    // Every other format is read as a plain integer, whereas ReadClip leaves its fields alone for
    // formats it does not list.
    default:
        task.value = LenientInt64(time);
        break;
    }
    return S_OK;
}

// Fails only for a null element. Each element child gets an item whatever its name, and one
// without src or index still keeps its place, so items[i] matches child i. A missing name clears
// the list's name.
HRESULT CXTLParser::ReadMediaList(XTLElement element, QVL_MediaList& list)
{
    if (!element)
        return E_FAIL;
    list.name = Attribute(element, "name");
    const std::vector<XTLElement> children = ElementChildren(element);
    if (!children.empty())
        list.AllocItems(static_cast<int32_t>(children.size()));
    for (size_t i = 0; i < children.size(); ++i) {
        QString src = Attribute(children[i], "src");
        if (!src.isEmpty()) {
            MakeAbsolutePath(src);
            list.items[i].src = src;
        }
        QString index = Attribute(children[i], "index");
        if (!index.isEmpty()) {
            MakeAbsolutePath(index);
            list.items[i].index = index;
        }
    }
    return S_OK;
}

// Resolves src as ReadClip does, but without filling a record. A missing src gives an empty text
// and is not passed to MakeAbsolutePath.
QString CXTLParser::ReadClipSource(XTLElement element)
{
    QString src = Attribute(element, "src");
    if (!src.isEmpty())
        MakeAbsolutePath(src);
    return src;
}

namespace {

// The elements are handles into the document the parser owns, so the parser must stay loaded
// throughout the loop. Records are appended to the caller's list.
HRESULT ReadLoadedTimelines(CXTLParser& parser, std::vector<QVL_TimeLine>& list, QStringList* warnings)
{
    std::vector<XTLElement> elements;
    parser.CollectElements("timeline", elements);
    HRESULT result = S_OK;
    for (const XTLElement element : elements) {
        QVL_TimeLine timeline;
        // One incomplete timeline makes the overall result S_FALSE, but it is still added with the
        // parts that could be read.
        if (parser.ReadTimelineElement(element, timeline) != S_OK)
            result = S_FALSE;
        list.push_back(std::move(timeline));
    }
    // Copied once after the loop, because the parser gathers the warnings of all timelines in one
    // list.
    if (warnings)
        *warnings << parser.GetReadWarnings();
    return result;
}

} // namespace

HRESULT ReadTimelineListText(const QString& text, std::vector<QVL_TimeLine>& list, QStringList* warnings)
{
    CXTLParser parser;
    const HRESULT hr = parser.LoadXTLString(text);
    // When loading fails, the caller's list is unchanged and the parser's error text is passed on
    // as a warning.
    if (FAILED(hr)) {
        if (warnings)
            *warnings << parser.GetLastError();
        return hr;
    }
    return ReadLoadedTimelines(parser, list, warnings);
}

// Counterpart of ReadTimelineListText: the document is written to a local buffer instead of a
// file.
QString WriteTimelinesText(const QVL_TimeLines& doc)
{
    CXTLParser parser;
    CXTLBuffer buffer;
    parser.WriteXTL(QString(), doc, &buffer, false);
    return buffer.GetText();
}

// Differs from the text version only in loading by path, which gives relative paths in the records
// a folder to be resolved against.
HRESULT ReadTimelineList(const QString& path, std::vector<QVL_TimeLine>& list, QStringList* warnings)
{
    CXTLParser parser;
    HRESULT hr = parser.LoadXTLFile(path);
    if (FAILED(hr)) {
        if (warnings)
            *warnings << parser.GetLastError();
        return hr;
    }
    return ReadLoadedTimelines(parser, list, warnings);
}
