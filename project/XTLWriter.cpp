// Writing side of CXTLParser: records to "timelines" text.
#include "XTLParser.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

#include "TimeLinesNames.h"

namespace {

// Builds one name="value" pair, so Attr("video", Num(3)) gives video="3". Only the value is
// escaped; the name is copied as Latin-1, so it must already be a plain attribute name. No space
// is added on either side, which leaves the separators to the callers.
QString Attr(const char* name, const QString& value)
{
    return QString::fromLatin1(name) + u'=' + QuoteAttribute(value);
}

QString Num(int64_t v)
{
    return QString::number(v);
}

// Indentation by nesting depth: a timeline sits at 1, group and view at 2, track and task at 3, a
// track's clips at 4.
QString Tabs(int depth)
{
    return QString(depth, u'\t');
}

// Bytes of one line as UTF-16LE, independent of the host's byte order.
QByteArray Utf16LeBytes(const QString& text)
{
    QByteArray bytes;
    // Two bytes for each UTF-16 code unit, not for each character: a character outside the basic
    // plane is a surrogate pair and takes four.
    bytes.resize(text.size() * 2);
    char* out = bytes.data();
    for (QChar c : text) {
        // The low byte goes first, so U+20AC is stored as AC 20. Splitting the value by shifts
        // gives the same bytes on a big-endian host.
        const char16_t u = c.unicode();
        *out++ = char(u & 0xFF);
        *out++ = char(u >> 8);
    }
    return bytes;
}

} // namespace

// Replaces in a single pass, so the ampersands it inserts are not escaped again: a"b&c becomes
// a&quot;b&amp;c. Carriage return, line feed and tab become character references because an XML
// reader turns raw ones inside an attribute into spaces. The apostrophe can stay as it is, since
// QuoteAttribute encloses values in double quotes.
QString EscapeAttributeValue(const QString& value)
{
    QString out;
    // Room for a value without special characters; each replacement makes the string longer and
    // may cause it to grow again.
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\r': out += QStringLiteral("&#13;"); break;
        case u'\n': out += QStringLiteral("&#10;"); break;
        case u'\t': out += QStringLiteral("&#9;"); break;
        default: out += c;
        }
    }
    return out;
}

QString QuoteAttribute(const QString& value)
{
    return u'"' + EscapeAttributeValue(value) + u'"';
}

// The one place where bytes leave the writer. A target buffer takes precedence over the file, and
// only file bytes are counted in m_nWritten. A short write counts as a failure, just like a
// missing file.
HRESULT CXTLParser::Emit(const QByteArray& bytes)
{
    HRESULT hr = S_OK;
    if (m_pTargetBuffer)
        m_pTargetBuffer->Append(bytes.constData(), static_cast<uint32_t>(bytes.size()));
    else if (!m_pWriteFile || m_pWriteFile->write(bytes) != bytes.size())
        hr = E_FAIL;
    else
        m_nWritten += bytes.size();
    // Only the first failure is kept, and a later successful write does not clear it. This lets
    // the element writers ignore the results of single lines while WriteXTL and WriteTextFile
    // still see the error at the end.
    if (FAILED(hr) && SUCCEEDED(m_hrWrite))
        m_hrWrite = hr;
    return hr;
}

// Takes the line by value so that the line end can be appended without touching the caller's
// string. Callers pass text without a final line break, as CR LF is added here in every case.
HRESULT CXTLParser::WriteText(QString line)
{
    line += QStringLiteral("\r\n");
    return Emit(Utf16LeBytes(line));
}

// FF FE is the little-endian byte order mark and so matches the byte order of Utf16LeBytes. It has
// to be the first output, before any WriteText.
HRESULT CXTLParser::WriteBOM()
{
    return Emit(QByteArray("\xFF\xFE", 2));
}

// Writes the whole document either to the given buffer or, when buffer is null, to the file at
// path; with a buffer the path is not used. The calls in between drop their results, because Emit
// collects the first error in m_hrWrite and that value decides the outcome.
HRESULT CXTLParser::WriteXTL(const QString& path, const QVL_TimeLines& doc, CXTLBuffer* buffer, bool writeBom)
{
    // The state is reset on each call, or an error or byte count from an earlier save would decide
    // this one.
    m_hrWrite = S_OK;
    m_nWritten = 0;
    m_pTargetBuffer = buffer;
    if (!buffer) {
        m_pWriteFile = std::make_unique<QSaveFile>();
        if (const HRESULT hr = OpenForReplace(*m_pWriteFile, path); FAILED(hr)) {
            m_pWriteFile.reset();
            return hr;
        }
    }
    if (writeBom)
        WriteBOM();
    WriteText(QStringLiteral("<timelines ") + Attr("version", Num(doc.version)) + QStringLiteral(" >"));
    for (const QVL_TimeLine& timeline : doc.timelines)
        WriteTimeline(timeline);
    WriteText(QStringLiteral("</timelines>"));

    HRESULT hr = m_hrWrite;
    // The file object exists only in file mode, since both writers release it before they return,
    // so this test also tells the two modes apart.
    if (m_pWriteFile) {
        // The commit is tried only when every write succeeded, and it receives the number of bytes
        // that went to the file. If a write failed, the save is cancelled instead. A failed commit
        // turns the result into E_FAIL.
        if (SUCCEEDED(hr) && !CommitReplace(*m_pWriteFile, m_nWritten))
            hr = E_FAIL;
        else if (FAILED(hr))
            m_pWriteFile->cancelWriting();
        m_pWriteFile.reset();
    }
    // The buffer belongs to the caller; the pointer is dropped so that it cannot outlive this
    // call.
    m_pTargetBuffer = nullptr;
    return hr;
}

// Same sequence as WriteXTL for ready-made text, always to a file. The text is passed on unchanged
// as one "line": its own line breaks are kept as they are, and one CR LF is added at the end.
HRESULT CXTLParser::WriteTextFile(const QString& path, const QString& text, bool writeBom)
{
    m_hrWrite = S_OK;
    m_nWritten = 0;
    // Emit prefers a buffer over the file, so the pointer must be null for the text to reach the
    // file.
    m_pTargetBuffer = nullptr;
    m_pWriteFile = std::make_unique<QSaveFile>();
    if (const HRESULT hr = OpenForReplace(*m_pWriteFile, path); FAILED(hr)) {
        m_pWriteFile.reset();
        return hr;
    }
    if (writeBom)
        WriteBOM();
    WriteText(text);
    HRESULT hr = m_hrWrite;
    if (SUCCEEDED(hr) && !CommitReplace(*m_pWriteFile, m_nWritten))
        hr = E_FAIL;
    else if (FAILED(hr))
        m_pWriteFile->cancelWriting();
    m_pWriteFile.reset();
    return hr;
}

// Groups come first, then the optional view. As in the other element writers, the returned value
// is that of the last line only; an earlier failure is found in m_hrWrite, not in this result.
HRESULT CXTLParser::WriteTimeline(const QVL_TimeLine& timeline)
{
    WriteText(Tabs(1) + QStringLiteral("<timeline>"));
    for (const QVL_TimeLineGroup& group : timeline.groups)
        WriteGroup(group);
    if (timeline.view)
        WriteView(*timeline.view);
    return WriteText(Tabs(1) + QStringLiteral("</timeline>"));
}

// Attributes without a value are left out rather than written empty. Each attribute brings its own
// trailing space, so a group with none reads "<group >". Tasks precede tracks.
HRESULT CXTLParser::WriteGroup(const QVL_TimeLineGroup& group)
{
    QString line = Tabs(2) + QStringLiteral("<group ");
    if (!group.output.isEmpty())
        line += Attr("output", group.output) + u' ';
    if (!group.outdir.isEmpty())
        line += Attr("outdir", group.outdir) + u' ';
    if (!group.outmask.isEmpty())
        line += Attr("outmask", group.outmask) + u' ';
    const QString outType = OutTypeName(group.out_type);
    if (!outType.isEmpty())
        line += Attr("out_type", outType) + u' ';
    // Only these two modes are written; for any other value the attribute is missing.
    if (group.compatibility == QVL_COMPAT_GEOVISION || group.compatibility == QVL_COMPAT_BLUESONIC)
        line += Attr("compatibility", CompatibilityName(group.compatibility)) + u' ';
    line += u'>';
    WriteText(line);
    for (const QVL_TimeLineTask& task : group.tasks)
        WriteTask(task);
    for (const QVL_TimeLineTrack& track : group.tracks)
        WriteTrack(track);
    return WriteText(Tabs(2) + QStringLiteral("</group>"));
}

HRESULT CXTLParser::WriteTask(const QVL_TimeLineTask& task)
{
    // A type that has no name is written under the trimming name, so the type attribute is filled
    // for such tasks too.
    QString type = TaskTypeName(task.type);
    if (type.isEmpty())
        type = TaskTypeName(QVL_TASK_TRIMMING);
    QString line = Tabs(3) + QStringLiteral("<task ") + Attr("type", type) + u' ';
    // Only an auto-split task carries a time. The test looks at the stored type, not at the name
    // chosen above.
    if (task.type == QVL_TASK_AUTOSPLIT) {
        switch (task.time_format) {
        case QVL_TIME_100NS:
        case QVL_TIME_10MS:  // the value already holds 100-ns units
            line += Attr("time", Num(task.value)) + u' ' + Attr("timeFormat", QStringLiteral("100ns_units")) + u' ';
            break;
        // Here the value is a position code and not a quantity, so its name is written instead of
        // the number.
        case QVL_TIME_POSITION:
            line += Attr("time", PositionName(task.value)) + u' ' + Attr("timeFormat", QStringLiteral("position")) + u' ';
            break;
        case QVL_TIME_BYTES:
            line += Attr("time", Num(task.value)) + u' ' + Attr("timeFormat", QStringLiteral("bytes")) + u' ';
            break;
        case QVL_TIME_PARTS:
            line += Attr("time", Num(task.value)) + u' ' + Attr("timeFormat", QStringLiteral("parts")) + u' ';
            break;
        // With an unknown format neither time nor timeFormat is written, and the task keeps only
        // its type.
        default:
            break;
        }
    }
    line += QStringLiteral("/>");
    return WriteText(line);
}

// Writes the opening tag, the clips and the closing tag, then the extra stream numbers as separate
// elements. A stream number equal to QVL_STREAM_UNSET is left out, so 0 is written as an ordinary
// number.
HRESULT CXTLParser::WriteTrack(const QVL_TimeLineTrack& track)
{
    QString line = Tabs(3) + QStringLiteral("<track ");
    if (track.video != QVL_STREAM_UNSET)
        line += Attr("video", Num(track.video)) + u' ';
    if (track.audio != QVL_STREAM_UNSET)
        line += Attr("audio", Num(track.audio)) + u' ';
    if (track.text != QVL_STREAM_UNSET)
        line += Attr("text", Num(track.text)) + u' ';
    const QString accuracy = AccuracyName(track.accuracy);
    if (!accuracy.isEmpty())
        line += Attr("accuracy", accuracy) + u' ';
    if (track.flags & QVL_TRACK_OBEY_SAMPLE_TIMES)
        line += Attr("obey_sample_times", QStringLiteral("1")) + u' ';
    if (track.flags & QVL_TRACK_USE_SEEKING)
        line += Attr("trim_type", TrimTypeName(1)) + u' ';
    // Only table entries marked inFlags take part, in table order. The attribute itself is written
    // even when no name matches, as flags="".
    QStringList names;
    for (const QVL_FlagName& f : g_TrackFlagNames)
        if (f.inFlags && (track.flags & f.bit))
            names << QString::fromUtf16(f.name);
    line += Attr("flags", names.join(u',')) + u' ';
    if (track.compatibility == QVL_COMPAT_GEOVISION || track.compatibility == QVL_COMPAT_BLUESONIC)
        line += Attr("compatibility", CompatibilityName(track.compatibility)) + u' ';
    line += u'>';
    WriteText(line);
    for (const QVL_TimeLineClip& clip : track.clips)
        WriteClip(clip);
    HRESULT hr = WriteText(Tabs(3) + QStringLiteral("</track>"));

    // The extra streams follow the closing track tag at the same depth and carry no track number,
    // so only their place ties them to the track above. The primary number is skipped because the
    // track tag already has it: with video 0 and a list of 0 and 2, a single line with video="2"
    // results. Repeated numbers in a list give repeated lines.
    const auto writeExtra = [&](const std::vector<int32_t>& list, int32_t primary, const char* kind) {
        for (int32_t number : list)
            if (number != primary)
                hr = WriteText(Tabs(3) + QStringLiteral("<additional_param ") + Attr(kind, Num(number)) + QStringLiteral("/>"));
    };
    writeExtra(track.video_list, track.video, "video");
    writeExtra(track.audio_list, track.audio, "audio");
    writeExtra(track.text_list, track.text, "text");
    return hr;
}

// The src attribute is written even when empty; index and stream numbers only when set. How start
// and stop are written depends on the time format.
HRESULT CXTLParser::WriteClip(const QVL_TimeLineClip& clip)
{
    QString line = Tabs(4) + QStringLiteral(" <clip ") + Attr("src", clip.src) + u' ';
    if (!clip.index.isEmpty())
        line += Attr("index", clip.index) + u' ';
    if (clip.video != QVL_STREAM_UNSET)
        line += Attr("video", Num(clip.video)) + u' ';
    if (clip.audio != QVL_STREAM_UNSET)
        line += Attr("audio", Num(clip.audio)) + u' ';
    if (clip.text != QVL_STREAM_UNSET)
        line += Attr("text", Num(clip.text)) + u' ';
    if (clip.time_format == QVL_TIME_POSITION) {
        line += Attr("start", PositionName(clip.start)) + u' ' + Attr("stop", PositionName(clip.stop)) + u' '
            + Attr("timeFormat", QStringLiteral("position"));
    } else if (clip.time_format == QVL_TIME_BYTES || clip.time_format == QVL_TIME_PARTS) {
        // Sizes and part numbers keep their unit so that they read back as written.
        line += Attr("start", Num(clip.start)) + u' ' + Attr("stop", Num(clip.stop)) + u' '
            + Attr("timeFormat", TimeFormatName(clip.time_format));
    } else if (clip.start != 0 || clip.stop != 0) {
        // The remaining formats are all labelled 100ns_units with the numbers unchanged. A range
        // of 0 to 0 never gets here and leaves the clip without start, stop and timeFormat.
        line += Attr("start", Num(clip.start)) + u' ' + Attr("stop", Num(clip.stop)) + u' '
            + Attr("timeFormat", QStringLiteral("100ns_units"));
    }
    line += u' ';
    // Any non-zero flags value produces the attribute, but only the silence bit has a name; other
    // bits alone give flags="".
    if (clip.flags != 0)
        line += Attr("flags", (clip.flags & QVL_CLIP_AUDIO_SILENCE) ? QStringLiteral("audio_silence") : QString()) + u' ';
    line += QStringLiteral("/>");
    return WriteText(line);
}

// The slider and presentation lines are written for every view, the other parts only when present.
HRESULT CXTLParser::WriteView(const QVL_TimeLineView& view)
{
    WriteText(Tabs(2) + QStringLiteral("<view>"));
    WriteMarkers(view.markers);
    WriteSlider(view.slider_time);
    if (view.preview_streams)
        WritePreviewStreams(*view.preview_streams);
    if (view.media_library)
        WriteMediaLibrary(*view.media_library);
    if (view.timeline_files)
        WriteTimelineFiles(*view.timeline_files);
    WriteTimelinePresentation(view);
    return WriteText(Tabs(2) + QStringLiteral("</view>"));
}

HRESULT CXTLParser::WriteMarkers(const std::vector<QVL_TimeLineMarker>& markers)
{
    // Without markers the enclosing element is left out as well, and this counts as success.
    if (markers.empty())
        return S_OK;
    WriteText(Tabs(3) + QStringLiteral("<markers>"));
    for (const QVL_TimeLineMarker& marker : markers)
        WriteMarker(marker);
    return WriteText(Tabs(3) + QStringLiteral("</markers>"));
}

HRESULT CXTLParser::WriteMarker(const QVL_TimeLineMarker& marker)
{
    QString line = Tabs(4) + QStringLiteral("<marker ");
    // A marker placed at the begin or end of the file keeps that position, not a time.
    if (marker.position == QVL_POSITION_BEGIN || marker.position == QVL_POSITION_END)
        line += Attr("time", PositionName(marker.position)) + u' ' + Attr("timeFormat", QStringLiteral("position")) + u' ';
    else
        line += Attr("time", Num(marker.time)) + u' ' + Attr("timeFormat", QStringLiteral("100ns_units")) + u' ';
    // Names are joined by commas without spaces, such as select_interval,audio_silence. Bits
    // outside these three add no name.
    if (marker.flags != 0) {
        QStringList names;
        if (marker.flags & QVL_MARKER_SELECT_INTERVAL)
            names << QStringLiteral("select_interval");
        if (marker.flags & QVL_MARKER_AUDIO_SILENCE)
            names << QStringLiteral("audio_silence");
        if (marker.flags & QVL_MARKER_COLLAPSE_INTERVAL)
            names << QStringLiteral("collapse_interval");
        line += Attr("flags", names.join(u','));
    }
    line += QStringLiteral("/>");
    return WriteText(line);
}

HRESULT CXTLParser::WriteSlider(int64_t sliderTime)
{
    return WriteText(Tabs(3) + QStringLiteral("<slider ") + Attr("time", Num(sliderTime)) + QStringLiteral("/>"));
}

// Unlike in a track, all three numbers are written here, even one that equals QVL_STREAM_UNSET.
HRESULT CXTLParser::WritePreviewStreams(const QVL_PreviewStreams& streams)
{
    return WriteText(Tabs(3) + QStringLiteral("<preview_streams ") + Attr("video", Num(streams.video)) + u' '
                     + Attr("audio", Num(streams.audio)) + u' ' + Attr("text", Num(streams.text)) + QStringLiteral(" />"));
}

// Written even when the list has no items or no name, in contrast to WriteTimelineFiles, which
// drops the whole element, name included, when there are no items.
HRESULT CXTLParser::WriteMediaLibrary(const QVL_MediaList& list)
{
    WriteText(Tabs(3) + QStringLiteral("<media_library ") + Attr("name", list.name) + QStringLiteral(" >"));
    for (const QVL_MediaListItem& item : list.items)
        WriteMediaListClip(item);
    return WriteText(Tabs(3) + QStringLiteral("</media_library>"));
}

HRESULT CXTLParser::WriteTimelineFiles(const QVL_MediaList& list)
{
    if (list.items.empty())
        return S_OK;
    QString line = Tabs(3) + QStringLiteral("<timeline_files");
    if (!list.name.isEmpty())
        line += u' ' + Attr("name", list.name) + u' ';
    line += u'>';
    WriteText(line);
    for (const QVL_MediaListItem& item : list.items)
        WriteMediaListClip(item);
    return WriteText(Tabs(3) + QStringLiteral("</timeline_files>"));
}

// Uses the same tag as a track's clip but carries only src and, if set, index.
HRESULT CXTLParser::WriteMediaListClip(const QVL_MediaListItem& item)
{
    QString line = Tabs(4) + QStringLiteral(" <clip ") + Attr("src", item.src) + u' ';
    if (!item.index.isEmpty())
        line += Attr("index", item.index) + u' ';
    line += QStringLiteral("/>");
    return WriteText(line);
}

HRESULT CXTLParser::WriteTimelinePresentation(const QVL_TimeLineView& view)
{
    // A scale that is not a finite number would not read back; it is written as 0.
    const double scale = std::isfinite(view.scale) ? view.scale : 0.0;
    // Fourteen decimals are always written, so 0.5 becomes 0.50000000000000; the width of 3 never
    // adds padding.
    QString line = Tabs(3) + QStringLiteral("<timeline_presentation ") + Attr("scale", QString::asprintf("%3.14f", scale)) + u' '
        + Attr("scroll", Num(view.scroll)) + u' ' + Attr("thumbnails", view.thumbnails ? QStringLiteral("1") : QStringLiteral("0")) + u' '
        + Attr("audio_waveform", view.audio_waveform ? QStringLiteral("1") : QStringLiteral("0"));
    // Mode 0 is shown by leaving the attribute out; 1 is "cut", and every other value is written
    // as "keep".
    if (view.mode != 0)
        line += u' ' + Attr("mode", view.mode == 1 ? QStringLiteral("cut") : QStringLiteral("keep")) + u' ';
    line += QStringLiteral("/>");
    return WriteText(line);
}
