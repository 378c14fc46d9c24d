/*
 * Turns a document rooted at one "timeline" element into parse records, and those records into
 * QVL_TimeLineGroup values. LoadFile has to succeed first: it has CXTLParser decode and parse the
 * text, then keeps the DOM and the path that relative names are resolved against. ReadGroup walks
 * one group, applies the node readers to its tracks and clips and gathers warnings, while the
 * readers that take indexes look the node up and use the same rules. ReadGroupList and
 * ReadFirstGroup run this whole path on a parser of their own. S_FALSE is a success code here, so
 * testing FAILED and comparing with S_OK give different answers.
 */
#include "XTLGroupParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TimeLinesNames.h"
#include "core/LenientText.h"
#include "XTLParser.h"

#include <cstring>

namespace {

// Text between elements does not use up a position: in a node holding an element, some text and
// another element, index 1 is the second element. A negative index or one past the end gives an
// empty node, which tests false.
pugi::xml_node ElementChild(pugi::xml_node node, int index)
{
    // Tracks and clips are taken by position among the child elements, whatever their names.
    int i = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (i++ == index)
            return child;
    }
    return {};
}

// Uses the same filter as ElementChild, so the valid indexes there are 0 to this count minus 1.
int ElementChildCount(pugi::xml_node node)
{
    int n = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            ++n;
    return n;
}

} // namespace

// A missing attribute gives S_FALSE and an empty text. Callers must compare with S_OK to learn
// whether it was there, since FAILED is false for S_FALSE.
HRESULT GetXmlNodeAttribute(pugi::xml_node element, const char* name, QString& text)
{
    return GetXmlAttributeText(element, name, text);
}

CXTLGroupParser::CXTLGroupParser() = default;

CXTLGroupParser::~CXTLGroupParser()
{
    ReleaseDocument();
}

// Nodes handed out by GetGroupNode point into this document and must not be used after it is
// released. The loaded path and the last error stay.
void CXTLGroupParser::ReleaseDocument()
{
    m_pDocument.reset();
}

// The closing ">" belongs to the tag, which keeps out files that start with "<timelines". A root
// with attributes, or anything written before the root, is not accepted either.
bool CXTLGroupParser::IsTimelineFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(60);
    // The length is given because the literal holds zero bytes: 2 for the byte-order mark plus 10
    // characters of 2 bytes each make 22.
    static const QByteArray utf16Tag("\xFF\xFE<\0t\0i\0m\0e\0l\0i\0n\0e\0>\0", 22);
    return head.startsWith(utf16Tag) || head.startsWith("<timeline>");
}

// The old document goes first, so after a failure the parser holds none and the readers return
// E_FAIL instead of answering from the previous file.
HRESULT CXTLGroupParser::LoadFile(const QString& path)
{
    ReleaseDocument();
    if (!IsTimelineFile(path)) {
        m_strLastError = QFileInfo::exists(path) ? QStringLiteral("not a \"timeline\" file")
                                                 : QStringLiteral("cannot open the file");
        return E_FAIL;
    }
    QString text;
    try {
        // The text comes back with its double-quoted values in hex form, which GetXmlAttributeText
        // undoes. An empty text is the sign of failure, with the reason already in m_strLastError.
        text = CXTLParser::ReadFileText(path, &m_strLastError);
    } catch (const std::bad_alloc&) {
        m_strLastError = QStringLiteral("out of memory");
    }
    if (text.isEmpty())
        return E_FAIL;
    // Set before parsing, so it names this file even when the parse fails.
    m_strLoadedPath = path;
    // Parsed into a local document and moved to the member after the root check, so the member is
    // either null or has a "timeline" root.
    auto doc = std::make_unique<pugi::xml_document>();
    if (FAILED(CXTLParser::ParsePreparedText(text, *doc, m_strLastError)))
        return E_FAIL;
    // ParsePreparedText makes sure there is exactly one root element but does not look at its
    // name.
    if (!doc->child("timeline")) {
        m_strLastError = QStringLiteral("the root element is not \"timeline\"");
        return E_FAIL;
    }
    m_pDocument = std::move(doc);
    m_strLastError.clear();
    return S_OK;
}

// Counts direct children named "group"; other elements beside them, such as "view", are passed
// over. The count is left untouched when an error is returned.
HRESULT CXTLGroupParser::CountGroups(int* count) const
{
    if (!count)
        return E_POINTER;
    if (!m_pDocument)
        return E_FAIL;
    const pugi::xml_node root = m_pDocument->child("timeline");
    if (!root)
        return E_FAIL;
    *count = 0;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && std::strcmp(child.name(), "group") == 0)
            ++*count;
    return S_OK;
}

// The index starts at 0 and uses the same filter as CountGroups: with the children view, group,
// group, index 1 is the last one. The node is emptied first, so a failed lookup cannot leave an
// earlier node in it.
HRESULT CXTLGroupParser::GetGroupNode(int g, pugi::xml_node& node) const
{
    node = {};
    if (!m_pDocument)
        return E_FAIL;
    int i = 0;
    for (pugi::xml_node child = m_pDocument->child("timeline").first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || std::strcmp(child.name(), "group") != 0)
            continue;
        if (i++ == g) {
            node = child;
            return S_OK;
        }
    }
    return E_FAIL;
}

// Each child element of the group counts as a track, whatever its name, so t is a position among
// all of them.
HRESULT CXTLGroupParser::GetTrackNode(int g, int t, pugi::xml_node& node) const
{
    pugi::xml_node group;
    if (FAILED(GetGroupNode(g, group)))
        return E_FAIL;
    node = ElementChild(group, t);
    return node ? S_OK : E_FAIL;
}

// Relative names count from the folder of the loaded list, not from the current directory of the
// process.
void CXTLGroupParser::MakeAbsolutePath(QString& path) const
{
    path = ResolveDocumentPath(path, m_strLoadedPath);
}

// ---- Group level ----

HRESULT CXTLGroupParser::ReadName(int g, QString& name) const
{
    // The name is written on success alone. The S_FALSE of a missing attribute becomes E_FAIL
    // here, which makes ReadGroup refuse the group; an attribute that is present but empty passes.
    pugi::xml_node group;
    if (FAILED(GetGroupNode(g, group)))
        return E_FAIL;
    QString text;
    if (GetXmlNodeAttribute(group, "name", text) != S_OK)
        return E_FAIL;
    MakeAbsolutePath(text);
    name = text;
    return S_OK;
}

// A missing or unknown word leaves the caller's value as it was and still returns S_OK, so the
// caller has to set a default. In ReadGroup that is the 0 of a new record.
HRESULT CXTLGroupParser::ReadMode(int g, int32_t& mode) const
{
    pugi::xml_node group;
    if (FAILED(GetGroupNode(g, group)))
        return E_FAIL;
    QString text;
    GetXmlNodeAttribute(group, "mode", text);
    if (text == u"multiplexing")
        mode = QVL_TASK_MULTIPLEXING;
    else if (text == u"joining")
        mode = QVL_TASK_JOINING;
    else if (text == u"indexation")
        mode = QVL_TASK_INDEXATION;
    return S_OK;
}

// A missing attribute sets 0, while an unknown word, for which the lookup gives a negative number,
// keeps the caller's value.
HRESULT CXTLGroupParser::ReadCompatibility(int g, int32_t& compatibility) const
{
    pugi::xml_node group;
    if (FAILED(GetGroupNode(g, group)))
        return E_FAIL;
    QString text;
    if (GetXmlNodeAttribute(group, "compatibility", text) != S_OK)
        compatibility = 0;
    else if (const int32_t v = CompatibilityFromName(text); v >= 0)
        compatibility = v;
    return S_OK;
}

// Without the attribute the caller's value stays, unlike ReadTrackOutTypeNode, which sets 0.
HRESULT CXTLGroupParser::ReadOutType(int g, int32_t& outType) const
{
    pugi::xml_node group;
    if (FAILED(GetGroupNode(g, group)))
        return E_FAIL;
    QString text;
    if (GetXmlNodeAttribute(group, "out_type", text) == S_OK)
        outType = LegacyOutTypeFromName(text);
    return S_OK;
}

HRESULT CXTLGroupParser::ReadTrackCount(int g, int32_t& count) const
{
    pugi::xml_node group;
    if (FAILED(GetGroupNode(g, group)))
        return E_FAIL;
    count = ElementChildCount(group);
    return S_OK;
}

// ---- Track level ----

HRESULT CXTLGroupParser::ReadTrackNode(pugi::xml_node track, DWORD& flags) const
{
    // Works out the flags from the attributes as written, without the defaults of ReadVideoNode
    // and ReadAudioNode. E_FAIL means both streams are switched off; flags may already hold bits
    // by then, which is why ReadGroup clears them.
    flags = 0;
    QString text;
    if (GetXmlNodeAttribute(track, "obey_sample_times", text) == S_OK && LenientInt32(text) == 1)
        flags |= QVL_TRACK_OBEY_SAMPLE_TIMES;
    // Two spellings ask for seeking: the word itself or the number 1.
    if (GetXmlNodeAttribute(track, "trim_type", text) == S_OK && (text == u"use_seeking" || LenientInt32(text) == 1))
        flags |= QVL_TRACK_USE_SEEKING;
    // The -1 marks a missing attribute, so that it is not taken for a stream switched off. With
    // audio="0" alone, v is -1 and a is 0, which gives the video-only flag; with both at 0 the
    // track is refused.
    const int32_t v = GetXmlNodeAttribute(track, "video", text) == S_OK ? LenientInt32(text) : -1;
    const int32_t a = GetXmlNodeAttribute(track, "audio", text) == S_OK ? LenientInt32(text) : -1;
    if (v == 0 && a == 0)
        return E_FAIL;
    if (a == 0)
        flags |= QVL_TRACK_VIDEO_ONLY;
    if (v == 0)
        flags |= QVL_TRACK_AUDIO_ONLY;
    return S_OK;
}

HRESULT CXTLGroupParser::ReadTrack(int g, int t, DWORD& flags) const
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    return ReadTrackNode(track, flags);
}

// Naming one stream leaves out the other. A track with just audio="2" gets video 0 and audio 2,
// and a track with neither attribute gets 1 for both.
HRESULT CXTLGroupParser::ReadVideoNode(pugi::xml_node track, int32_t& video) const
{
    QString text;
    if (GetXmlNodeAttribute(track, "video", text) == S_OK)
        video = LenientInt32(text);
    else
        video = track.attribute("audio") ? 0 : 1;
    return S_OK;
}

HRESULT CXTLGroupParser::ReadVideo(int g, int t, int32_t& video) const
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    return ReadVideoNode(track, video);
}

// Mirror of ReadVideoNode; the two defaults have to change together.
HRESULT CXTLGroupParser::ReadAudioNode(pugi::xml_node track, int32_t& audio) const
{
    QString text;
    if (GetXmlNodeAttribute(track, "audio", text) == S_OK)
        audio = LenientInt32(text);
    else
        audio = track.attribute("video") ? 0 : 1;
    return S_OK;
}

HRESULT CXTLGroupParser::ReadAudio(int g, int t, int32_t& audio) const
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    return ReadAudioNode(track, audio);
}

// Unlike video and audio, a missing text attribute means 0 whatever else the track names.
HRESULT CXTLGroupParser::ReadTextNode(pugi::xml_node track, int32_t& textStream) const
{
    QString text;
    textStream = GetXmlNodeAttribute(track, "text", text) == S_OK ? LenientInt32(text) : 0;
    return S_OK;
}

HRESULT CXTLGroupParser::ReadText(int g, int t, int32_t& textStream) const
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    return ReadTextNode(track, textStream);
}

// The result of the lookup can be ignored because a missing attribute leaves the text empty, and
// that falls through to -1 like an unknown word.
HRESULT CXTLGroupParser::ReadAccuracyNode(pugi::xml_node track, int32_t& accuracy) const
{
    QString text;
    GetXmlNodeAttribute(track, "accuracy", text);
    accuracy = text == u"gop" ? 0 : text == u"frame" ? 1 : -1;
    return S_OK;
}

HRESULT CXTLGroupParser::ReadAccuracy(int g, int t, int32_t& accuracy) const
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    return ReadAccuracyNode(track, accuracy);
}

// Same rule as for the group, but the group's value is not inherited: a track without the
// attribute gets 0.
HRESULT CXTLGroupParser::ReadTrackCompatibilityNode(pugi::xml_node track, int32_t& compatibility) const
{
    QString text;
    if (GetXmlNodeAttribute(track, "compatibility", text) != S_OK)
        compatibility = 0;
    else if (const int32_t v = CompatibilityFromName(text); v >= 0)
        compatibility = v;
    return S_OK;
}

HRESULT CXTLGroupParser::ReadTrackCompatibility(int g, int t, int32_t& compatibility) const
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    return ReadTrackCompatibilityNode(track, compatibility);
}

// Both attributes are needed. If one is missing, or the mode word is neither "time" nor "size",
// the result stays 0 and 0, meaning no split, and is still a success.
HRESULT CXTLGroupParser::ReadAutoSplitNode(pugi::xml_node track, int32_t& mode, int64_t& value) const
{
    mode = 0;
    value = 0;
    QString asMode;
    QString asValue;
    if (GetXmlNodeAttribute(track, "as_mode", asMode) != S_OK || GetXmlNodeAttribute(track, "as_value", asValue) != S_OK)
        return S_OK;
    if (asMode == u"time") {
        mode = 1;
        value = TimeStringToRefTime(asValue);
    } else if (asMode == u"size") {
        mode = 2;
        value = SizeStringToBytes(asValue);
    }
    return S_OK;
}

HRESULT CXTLGroupParser::ReadAutoSplit(int g, int t, int32_t& mode, int64_t& value) const
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    return ReadAutoSplitNode(track, mode, value);
}

// E_FAIL reports a conflict with the group, and outType is set even then. A track without the
// attribute gets 0 and cannot conflict.
HRESULT CXTLGroupParser::ReadTrackOutTypeNode(pugi::xml_node track, int32_t& outType) const
{
    QString text;
    if (GetXmlNodeAttribute(track, "out_type", text) != S_OK) {
        outType = 0;
        return S_OK;
    }
    outType = LegacyOutTypeFromName(text);
    // A 0 means the group sets no type, so the track may have its own. With a group type of 2, a
    // track type of 2 passes and 3 fails.
    int32_t groupType = 0;
    if (QString groupText; GetXmlNodeAttribute(track.parent(), "out_type", groupText) == S_OK)
        groupType = LegacyOutTypeFromName(groupText);
    return groupType != 0 && groupType != outType ? E_FAIL : S_OK;
}

HRESULT CXTLGroupParser::ReadTrackOutType(int g, int t, int32_t& outType) const
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    return ReadTrackOutTypeNode(track, outType);
}

// A missing attribute leaves the caller's index as it was, which is an empty string for a new
// track record.
HRESULT CXTLGroupParser::ReadIndexFileNode(pugi::xml_node track, QString& index) const
{
    QString text;
    if (GetXmlNodeAttribute(track, "MPEG2_index_file", text) == S_OK) {
        MakeAbsolutePath(text);
        index = text;
    }
    return S_OK;
}

HRESULT CXTLGroupParser::ReadIndexFile(int g, int t, QString& index) const
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    return ReadIndexFileNode(track, index);
}

HRESULT CXTLGroupParser::ReadClipCountNode(pugi::xml_node track, int32_t& count) const
{
    count = ElementChildCount(track);
    return S_OK;
}

HRESULT CXTLGroupParser::ReadClipCount(int g, int t, int32_t& count) const
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    return ReadClipCountNode(track, count);
}

// Not const, because reading a clip with text times sets m_bTextTimes.
HRESULT CXTLGroupParser::ReadClip(int g, int t, int c, QVL_GroupParseClip& clip)
{
    pugi::xml_node track;
    if (FAILED(GetTrackNode(g, t, track)))
        return E_FAIL;
    const pugi::xml_node node = ElementChild(track, c);
    if (!node)
        return E_FAIL;
    return ReadClipNode(node, clip);
}

// Returns E_FAIL for a time format or position word that is not known, and S_FALSE when just "src"
// is missing. The clip may be partly filled in both cases, so callers should keep it on S_OK
// alone.
HRESULT CXTLGroupParser::ReadClipNode(pugi::xml_node node, QVL_GroupParseClip& clip)
{
    QString format;
    QString start;
    QString stop;
    GetXmlNodeAttribute(node, "timeFormat", format);
    const bool hasStart = GetXmlNodeAttribute(node, "start", start) == S_OK;
    const bool hasStop = GetXmlNodeAttribute(node, "stop", stop) == S_OK;
    // The range counts when both ends are given. Otherwise the clip keeps its zeros and the format
    // is not looked at.
    if (hasStart && hasStop) {
        if (format == u"100ns_units") {
            clip.start = LenientInt64(start);
            clip.stop = LenientInt64(stop);
        } else if (format.isEmpty() || format == u"time10ms") {
            // Remembered for HasTextTimes and put back to false at the start of ReadGroup, so one
            // such clip marks the whole group.
            m_bTextTimes = true;
            clip.start = TimeStringToRefTime(start);
            clip.stop = TimeStringToRefTime(stop);
        } else if (format == u"position") {
            // Positions are words for the begin or the end of the source, kept apart from the
            // times. BeginEndFromName gives 0 for an unknown word, so a clip that passes has both
            // positions nonzero, and GroupFromParseRecord relies on that.
            clip.start = 0;
            clip.stop = 0;
            clip.start_position = BeginEndFromName(start);
            clip.stop_position = BeginEndFromName(stop);
            if (!clip.start_position || !clip.stop_position)
                return E_FAIL;
        } else {
            return E_FAIL;
        }
    }
    QString flags;
    if (GetXmlNodeAttribute(node, "flags", flags) == S_OK && flags == u"audio_silence")
        clip.flags |= 0x1;
    QString src;
    // Kept and returned at the end: a clip without a source ends as S_FALSE, with an empty path
    // that MakeAbsolutePath leaves alone.
    const HRESULT hr = GetXmlNodeAttribute(node, "src", src);
    MakeAbsolutePath(src);
    clip.src = src;
    return hr;
}

// S_OK means the group was read whole, S_FALSE that some clips were left out, and E_FAIL that the
// group cannot be used, though the record may be partly filled. Warnings and the text-time mark
// are reset here, so they describe the latest group.
HRESULT CXTLGroupParser::ReadGroup(int g, QVL_GroupParseRecord& record)
{
    m_bTextTimes = false;
    m_warnings.clear();
    pugi::xml_node group;
    if (FAILED(GetGroupNode(g, group)))
        return E_FAIL;
    if (FAILED(ReadName(g, record.name))) {
        // Indexes start at 0, while the numbers in the warnings start at 1.
        m_warnings << QStringLiteral("group %1 has no output name").arg(g + 1);
        return E_FAIL;
    }
    // These three fail only when the group is not found, which was ruled out above, so their
    // results are not checked.
    ReadMode(g, record.mode);
    ReadCompatibility(g, record.compatibility);
    ReadOutType(g, record.out_type);
    // As many tracks as the group has child elements: no fixed number of slots.
    record.tracks.clear();
    record.tracks.reserve(size_t(ElementChildCount(group)));
    // Outlives the loop to tell how the last clip of the last track went. It is reset for each
    // track, so a last track without clips counts as good.
    HRESULT lastClip = S_OK;
    int t = 0;
    for (pugi::xml_node node = group.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        record.tracks.emplace_back();
        QVL_GroupParseTrack& track = record.tracks.back();
        // A track with both streams off is kept without flags, so the tracks keep their positions.
        if (FAILED(ReadTrackNode(node, track.flags)))
            track.flags = 0;
        ReadAudioNode(node, track.audio);
        ReadVideoNode(node, track.video);
        ReadTextNode(node, track.text);
        ReadAccuracyNode(node, track.accuracy);
        ReadTrackCompatibilityNode(node, track.compatibility);
        ReadAutoSplitNode(node, track.split_mode, track.split_value);
        // One conflicting track refuses the whole group, unlike a bad clip, which is merely left
        // out.
        if (FAILED(ReadTrackOutTypeNode(node, track.out_type))) {
            m_warnings << QStringLiteral("group %1: track %2 has another output type than its group").arg(g + 1).arg(t + 1);
            return E_FAIL;
        }
        ReadIndexFileNode(node, track.index);
        // A clip that cannot be used is left out and reported; the group goes on.
        lastClip = S_OK;
        int c = 0;
        for (pugi::xml_node clipNode = node.first_child(); clipNode; clipNode = clipNode.next_sibling()) {
            if (clipNode.type() != pugi::node_element)
                continue;
            QVL_GroupParseClip clip;
            // Anything but S_OK leaves the clip out, but the check after the loop looks for real
            // failures. If the very last clip has no source, the group still gives S_FALSE; if its
            // time format is unknown, the group fails.
            lastClip = ReadClipNode(clipNode, clip);
            if (lastClip == S_OK)
                track.clips.push_back(std::move(clip));
            else
                m_warnings << QStringLiteral("group %1, track %2: clip %3 was left out").arg(g + 1).arg(t + 1).arg(c + 1);
            // Counts clips left out as well, so the number in a warning is the position in the
            // file.
            ++c;
        }
        ++t;
    }
    // Older lists end a group with its last clip: a group whose very last clip cannot be read
    // counts as failed.
    if (FAILED(lastClip)) {
        m_warnings << QStringLiteral("group %1: its last clip cannot be read, so the group was left out").arg(g + 1);
        return E_FAIL;
    }
    return m_warnings.isEmpty() ? S_OK : S_FALSE;
}

// Reads into a view of its own and copies the markers alone, so the caller's other view settings
// stay. The markers are replaced even when ReadMarkers reports a failure.
HRESULT CXTLGroupParser::ReadView(QVL_TimeLineView& view) const
{
    if (!m_pDocument)
        return E_FAIL;
    const pugi::xml_node markers = m_pDocument->child("timeline").child("view").child("markers");
    if (!markers)
        return E_FAIL;
    QVL_TimeLineView read;
    const HRESULT hr = CXTLParser::ReadMarkers(markers, read);
    view.markers = read.markers;
    return hr;
}

// Expects a newly made group, since some fields are set only under a condition. The compatibility,
// text stream, split settings and track output types of the record are not carried over.
void GroupFromParseRecord(QVL_TimeLineGroup& group, const QVL_GroupParseRecord& record)
{
    group.output = record.name;
    group.out_type = record.out_type;
    group.AllocTracks(record.track_count());
    // Only these two modes become a task; multiplexing adds none.
    if (record.mode == QVL_TASK_INDEXATION || record.mode == QVL_TASK_JOINING) {
        group.AllocTasks(1);
        group.tasks[0].type = record.mode;
    }
    for (size_t t = 0; t < record.tracks.size(); ++t) {
        const QVL_GroupParseTrack& from = record.tracks[t];
        QVL_TimeLineTrack& track = group.tracks[t];
        track.video = from.video;
        track.audio = from.audio;
        track.accuracy = from.accuracy;
        track.flags = from.flags;
        // Has to come before the loop, which writes to the clips by index.
        track.AllocClips(from.clip_count());
        for (size_t c = 0; c < from.clips.size(); ++c) {
            // The record has one index file for the track, but the group keeps it with the clips,
            // so each clip gets a copy.
            const QVL_GroupParseClip& source = from.clips[c];
            QVL_TimeLineClip& clip = track.clips[c];
            if (!from.index.isEmpty())
                clip.index = from.index;
            clip.src = source.src;
            if (source.flags & 0x1)
                clip.flags = QVL_CLIP_AUDIO_SILENCE;
            // ReadClipNode lets a position clip through only with both ends nonzero, so testing
            // the start is enough to tell the two forms apart.
            if (source.start_position != 0) {
                clip.time_format = QVL_TIME_POSITION;
                clip.start = source.start_position;
                clip.stop = source.stop_position;
            } else {
                clip.time_format = QVL_TIME_100NS;
                clip.start = source.start;
                clip.stop = source.stop;
            }
        }
    }
}

// Groups are appended, and what the list held before stays. A group that fails is skipped and the
// next ones are still read; a file without groups gives S_OK and adds nothing.
HRESULT ReadGroupList(const QString& path, std::vector<QVL_TimeLineGroup>& list, QStringList* warnings)
{
    CXTLGroupParser parser;
    HRESULT hr = parser.LoadFile(path);
    if (SUCCEEDED(hr)) {
        int count = 0;
        hr = parser.CountGroups(&count);
        if (SUCCEEDED(hr)) {
            HRESULT result = S_OK;
            for (int g = 0; g < count; ++g) {
                // A new record for each group, because some readers leave a value alone when its
                // attribute is missing and would otherwise carry over the previous group's.
                QVL_GroupParseRecord record;
                const HRESULT groupResult = parser.ReadGroup(g, record);
                if (warnings)
                    *warnings << parser.GetReadWarnings();
                if (groupResult != S_OK)
                    result = S_FALSE;
                if (FAILED(groupResult))
                    continue;
                QVL_TimeLineGroup group;
                GroupFromParseRecord(group, record);
                list.push_back(std::move(group));
            }
            return result;
        }
    }
    if (warnings)
        *warnings << parser.GetLastError();
    // Reached only when loading or counting failed, so the result must be a failure code.
    return FAILED(hr) ? hr : E_FAIL;
}

// The caller's group is untouched on failure. S_FALSE still fills it, without the clips named in
// the warnings.
HRESULT ReadFirstGroup(const QString& path, QVL_TimeLineGroup& group, QStringList* warnings)
{
    CXTLGroupParser parser;
    HRESULT hr = parser.LoadFile(path);
    int count = 0;
    if (SUCCEEDED(hr))
        hr = parser.CountGroups(&count);
    if (FAILED(hr)) {
        if (warnings)
            *warnings << parser.GetLastError();
        return hr;
    }
    if (count == 0)
        return E_FAIL;
    QVL_GroupParseRecord record;
    hr = parser.ReadGroup(0, record);
    if (warnings)
        *warnings << parser.GetReadWarnings();
    if (FAILED(hr))
        return hr;
    // Cleared first, so that nothing from the caller's earlier group survives in the fields that
    // are set under a condition.
    group = QVL_TimeLineGroup();
    GroupFromParseRecord(group, record);
    return hr;
}
