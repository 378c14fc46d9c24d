/*
 * Turns a task into the texts of its table row, applies a choice made in a cell back to the task,
 * and formats the lines of the run log. The row shows the first group only, and mostly that
 * group's first track; the total time adds up all tracks of the group. GetTaskRowTexts gathers the
 * cells from the other functions. GetCellEditorItems and ApplyCellEdit are a pair: the position of
 * an item in the list is the value the edit receives. No state is kept between calls, and the
 * worded texts come through Lang.
 */
#include "TaskListTexts.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

#include "core/PathUtils.h"
#include "core/TimeFormat.h"
#include "core/XMLLangTable.h"
#include "project/CueSheet.h"

namespace {

// The pointer leads into the task itself, so it holds only while the task lives and its groups are
// not resized. The same goes for FirstTrack.
const QVL_TimeLineGroup* FirstGroup(const QVL_TimeLine& task)
{
    return task.groups.empty() ? nullptr : &task.groups.front();
}

const QVL_TimeLineTrack* FirstTrack(const QVL_TimeLine& task)
{
    const QVL_TimeLineGroup* g = FirstGroup(task);
    return g && !g->tracks.empty() ? &g->tracks.front() : nullptr;
}

// A list time is never shown as a negative or wrapped number: a time before zero reads as 0.
QString TimeText(int64_t time)
{
    return FormatTime100ns(std::max<int64_t>(time, 0), false);
}

// Any other value gives an empty text, so an interval with an unknown position shows nothing on
// that side.
QString PositionText(int64_t value)
{
    if (value == QVL_POSITION_BEGIN)
        return Lang("spl_tl_begin", "begin");
    if (value == QVL_POSITION_END)
        return Lang("spl_tl_end", "end");
    return {};
}

}  // namespace

// A task with no group, or whose first group lists no operation, counts as trimming.
int32_t GetTaskOpType(const QVL_TimeLine& task)
{
    const QVL_TimeLineGroup* g = FirstGroup(task);
    return g && !g->tasks.empty() ? g->tasks.front().type : QVL_TASK_TRIMMING;
}

QString GetTaskTypeText(const QVL_TimeLine& task)
{
    switch (GetTaskOpType(task)) {
    case QVL_TASK_AUTOSPLIT: return Lang("spl_tl_type_autosplit", "Slicing");
    case QVL_TASK_INDEXATION: return Lang("spl_tl_type_indexation", "Indexation");
    default: return Lang("spl_tl_type_trimming", "Trimming");
    }
}

// Unlike TaskSources, this keeps empty names and stays in the first track. Each clip therefore
// gives one line, which stands beside its line in the intervals cell.
QStringList GetTaskSources(const QVL_TimeLine& task)
{
    QStringList lines;
    if (const QVL_TimeLineTrack* t = FirstTrack(task))
        for (const QVL_TimeLineClip& clip : t->clips)
            lines << clip.src;
    return lines;
}

QString GetIntervalLine(const QVL_TimeLineClip& clip)
{
    // In this format start and stop hold position codes, not times, and must not go through
    // TimeText.
    const bool position = clip.time_format == QVL_TIME_POSITION;
    QString line = position ? PositionText(clip.start) : TimeText(clip.start);
    line += QStringLiteral(" - ");
    // A timed clip that runs to the end of its source holds a marker in stop, so it is shown with
    // the end word instead of a time.
    line += position || clip.stop == QVL_STOP_AT_SOURCE_END
                ? PositionText(position ? clip.stop : int64_t(QVL_POSITION_END))
                : TimeText(clip.stop);
    if (clip.flags & QVL_CLIP_AUDIO_SILENCE)
        line += QStringLiteral(" [m]");
    return line;
}

QString GetDestText(const QVL_TimeLine& task)
{
    const QVL_TimeLineGroup* g = FirstGroup(task);
    if (!g)
        return {};
    if (!g->output.isEmpty())
        return g->output;
    QString ext;
    // Without an output type the extension follows the first clip's source.
    if (g->out_type != 0)
        ext = ExtensionForFileType(g->out_type);
    else if (const QVL_TimeLineTrack* t = FirstTrack(task); t && !t->clips.empty())
        ext = GetFileExtension(t->clips.front().src);
    return g->outdir + g->outmask + QLatin1Char('.') + ext;
}

QString GetFullTimeText(const QVL_TimeLine& task)
{
    const QVL_TimeLineGroup* g = FirstGroup(task);
    bool unknown = false;
    int64_t total = 0;
    if (g) {
        for (const QVL_TimeLineTrack& track : g->tracks) {
            for (const QVL_TimeLineClip& clip : track.clips) {
                if (clip.time_format == QVL_TIME_POSITION || clip.stop == QVL_STOP_AT_SOURCE_END) {
                    unknown = true;
                    // Leaves this track only. The later tracks are still walked, so a reversed
                    // interval in one of them returns the error text ahead of the unknown one.
                    break;
                }
                if (clip.stop < clip.start)
                    return Lang("spl_tl_error", "ERROR");
                const int64_t length = clip.stop - clip.start;
                // Compares against the room left instead of adding first, since signed overflow is
                // undefined. If the maximum were 100, a total of 90 and a length of 20 would give
                // 20 > 10 and stay at 100.
                total = length > std::numeric_limits<int64_t>::max() - total ? std::numeric_limits<int64_t>::max()
                                                                               : total + length;
            }
        }
    }
    if (unknown)
        return Lang("spl_tl_unknown", "Unknown");
    return TimeText(total);
}

QString GetStreamChoiceText(const QVL_TimeLine& task, bool audio)
{
    const QVL_TimeLineTrack* t = FirstTrack(task);
    if (!t)
        return {};
    const int32_t choice = audio ? t->audio : t->video;
    // The flag that silences a stream is named for the other one: audio is off when the track is
    // video only.
    const DWORD off = audio ? QVL_TRACK_VIDEO_ONLY : QVL_TRACK_AUDIO_ONLY;
    if (choice == 0 || (t->flags & off))
        return Lang("spl_tl_none", "NONE");
    if (choice == -1)
        return Lang("spl_tl_all", "ALL");
    // A track without a choice of its own shows the number held by its first clip.
    if (choice == QVL_STREAM_UNSET && !t->clips.empty()) {
        const QVL_TimeLineClip& first = t->clips.front();
        return QString::number(audio ? first.audio : first.video);
    }
    return QString::number(choice);
}

QStringList GetTaskRowTexts(const QVL_TimeLine& task, int row)
{
    QStringList cells;
    cells.reserve(TLC_COUNT);
    const QVL_TimeLineTrack* t = FirstTrack(task);
    QStringList intervals;
    if (t)
        for (const QVL_TimeLineClip& clip : t->clips)
            intervals << GetIntervalLine(clip);
    const DWORD flags = t ? t->flags : 0;
    // The cells must stay in the order of the TLC_ columns. The full parsing cell is the reverse
    // of its flag: a track that uses seeking shows No. A task without a track still fills every
    // cell, with zero clips, empty stream choices and the GOP accuracy.
    cells << QString::number(row + 1) << GetTaskTypeText(task) << GetTaskSources(task).join(u'\n')
          << intervals.join(u'\n') << GetDestText(task) << QString::number(t ? t->clip_count() : 0)
          << GetFullTimeText(task) << GetStreamChoiceText(task, true) << GetStreamChoiceText(task, false)
          << ((flags & QVL_TRACK_OBEY_SAMPLE_TIMES) ? Lang("spl_tl_yes", "Yes") : Lang("spl_tl_no", "No"))
          << ((flags & QVL_TRACK_USE_SEEKING) ? Lang("spl_tl_no", "No") : Lang("spl_tl_yes", "Yes"))
          << (t && t->accuracy == 1 ? Lang("spl_tl_frame", "Frame") : Lang("spl_tl_gop", "GOP"));
    return cells;
}

// Reads a size such as "10 MB": the digits give 10, the m gives unit 2, and 10 << 20 is 10485760.
// Spaces are skipped anywhere, and the first other character that is not a digit ends the reading,
// so the B is never looked at. Text without leading digits gives 0.
int64_t ParseSizeText(const QString& text)
{
    const QString lower = text.toLower();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    int unit = 0;
    for (QChar c : lower) {
        // isDigit also accepts digits of other scripts, for which subtracting '0' would not give
        // the digit's value.
        if (c.isDigit() && c.unicode() < 0x80) {
            const int digit = c.unicode() - u'0';
            // Tests before multiplying, so a long number stops at kMax instead of overflowing.
            // Once there it stays there, whatever digits follow.
            value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
            continue;
        }
        if (c == u' ')
            continue;
        unit = c == u'k' ? 1 : c == u'm' ? 2 : c == u'g' ? 3 : 0;
        break;
    }
    const int shift = unit * 10;
    // The unit can overflow a value that fitted as plain digits, so this is held at kMax too.
    if (shift && value > (kMax >> shift))
        return kMax;
    return value << shift;
}

QString GetUnresolvedMarkText()
{
    return Lang("spl_tl_unresolved", "Missing source");
}

QStringList GetColumnFixedTexts(int column)
{
    // The widest time a digit at a time: 88:88:88:88 stands for every time the column shows.
    constexpr int64_t kWidestTime = ((88LL * 3600 + 88 * 60 + 88) * 1000 + 880) * 10000;
    switch (column) {
    case TLC_TYPE:
        return {Lang("spl_tl_type_trimming", "Trimming"), Lang("spl_tl_type_autosplit", "Slicing"),
                Lang("spl_tl_type_indexation", "Indexation"), GetUnresolvedMarkText()};
    case TLC_INTERVALS: {
        // Both ends take the widest time and the silence mark is set, so the line has all the
        // parts a timed clip can show.
        QVL_TimeLineClip clip;
        clip.start = clip.stop = kWidestTime;
        clip.flags = QVL_CLIP_AUDIO_SILENCE;
        // Copied from the timed clip to keep the silence mark on the position line as well.
        QVL_TimeLineClip position = clip;
        position.time_format = QVL_TIME_POSITION;
        position.start = 1;
        position.stop = 2;
        return {GetIntervalLine(clip), GetIntervalLine(position)};
    }
    case TLC_FULL_TIME:
        return {TimeText(kWidestTime), Lang("spl_tl_unknown", "Unknown"), Lang("spl_tl_error", "ERROR")};
    case TLC_AUDIO:
    case TLC_VIDEO:
    case TLC_OBEY_SAMPLE_TIMES: return GetCellEditorItems(column);
    case TLC_FULL_PARSING: return {Lang("spl_tl_yes", "Yes"), Lang("spl_tl_no", "No")};
    case TLC_ACCURACY: return {Lang("spl_tl_frame", "Frame"), Lang("spl_tl_gop", "GOP")};
    default: return {};
    }
}

// The order is part of the contract with ApplyCellEdit: for a stream 0 is none, 1 the first stream
// and 2 all; for the sample times 0 clears the flag and 1 sets it. A column without a list gives
// an empty one.
QStringList GetCellEditorItems(int column)
{
    if (column == TLC_AUDIO || column == TLC_VIDEO)
        return {Lang("spl_tl_none", "NONE"), QStringLiteral("1"), Lang("spl_tl_all", "ALL")};
    if (column == TLC_OBEY_SAMPLE_TIMES)
        return {Lang("spl_tl_no", "No"), Lang("spl_tl_yes", "Yes")};
    return {};
}

// Returns true only when the first track really changed, so picking the value already shown does
// not count as an edit. An unknown code, an item outside the list or a task without a track leaves
// the task untouched.
bool ApplyCellEdit(QVL_TimeLine& task, int code, int item)
{
    if (task.groups.empty() || task.groups.front().tracks.empty() || item < 0)
        return false;
    QVL_TimeLineTrack& t = task.groups.front().tracks.front();
    const QVL_TimeLineTrack before = t;
    if (code == TLE_AUDIO || code == TLE_VIDEO) {
        if (item > 2)
            return false;
        const bool audio = code == TLE_AUDIO;
        // Items 0 and 1 are stored as they are, while item 2 becomes -1, which GetStreamChoiceText
        // shows as ALL.
        const int32_t value = item == 2 ? -1 : item;
        const DWORD offFlag = audio ? QVL_TRACK_VIDEO_ONLY : QVL_TRACK_AUDIO_ONLY;
        // The number alone is not enough: a track may hold -1 and still be switched off by its
        // flag. Picking ALL must then go on and clear the flag.
        if ((audio ? t.audio : t.video) == value && ((t.flags & offFlag) != 0) == (value == 0))
            return false;
        (audio ? t.audio : t.video) = value;
        // The clips have their own stream numbers, which have to follow the track's.
        for (QVL_TimeLineClip& clip : t.clips)
            (audio ? clip.audio : clip.video) = value;
        const DWORD off = audio ? QVL_TRACK_VIDEO_ONLY : QVL_TRACK_AUDIO_ONLY;
        // Choosing none sets the flag and any other choice clears it. Left set, it would keep the
        // cell at NONE whatever the number says.
        t.flags = value == 0 ? (t.flags | off) : (t.flags & ~off);
    } else if (code == TLE_OBEY) {
        if (item > 1)
            return false;
        t.flags = item == 1 ? (t.flags | QVL_TRACK_OBEY_SAMPLE_TIMES) : (t.flags & ~QVL_TRACK_OBEY_SAMPLE_TIMES);
    } else {
        return false;
    }
    return !(t == before);
}

QString FormatLogTimeStamp(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::asprintf("%d.%02d.%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second());
}

// A kind outside 1 to 4 gets the plain separator, with no label.
QString GetLogPrefix(int kind)
{
    switch (kind) {
    case 1: return Lang("spl_log_error", " : [ERROR] : ");
    case 2: return Lang("spl_log_starting", " : [STARTING] : ");
    case 3: return Lang("spl_log_finished", " : [FINISHED] : ");
    case 4: return Lang("spl_log_warning", " : [WARNING] : ");
    default: return QStringLiteral(" : ");
    }
}

// Turns each control character into one space, so a message with line breaks stays on a single log
// line. The length does not change: a carriage return and line feed become two spaces.
QString CleanLogText(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean)
        if (c.unicode() < 0x20)
            c = u' ';
    return clean;
}

// Only the message is cleaned; the stamp and the prefix go in as they are.
QString FormatLogLine(const QDateTime& time, const QString& text, int kind)
{
    return FormatLogTimeStamp(time) + GetLogPrefix(kind) + CleanLogText(text);
}
