/*
 * Turns a CUE sheet into trimming tasks, one for each FILE with one clip for each TRACK.
 * ReadCueSheet loads and decodes the bytes, and ReadCueSheetText gathers files and tracks line by
 * line, checks them and has TaskOf build the tasks. Tasks are appended only after the whole sheet
 * has passed, so a failure leaves the caller's list as it was. Failures return E_FAIL and, when
 * the caller gave a string, a message naming the sheet.
 */
#include "CueSheet.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "EightBitText.h"
#include "XTLParser.h"
#include "core/XMLLangTable.h"

namespace {

// A sheet is a few kilobytes; anything far larger is no sheet and is not read whole.
constexpr qint64 kMaxSheetSize = 1024 * 1024;
constexpr int kFramesPerSecond = 75;

// The number serves only for error messages; the order of the TRACK lines decides the order of the
// clips.
struct CueTrack {
    int number = 0;
    int line = 0;       // where its TRACK stands
    int64_t start = -1; // its INDEX 01 in 100-ns units; -1 none
};

struct CueFile {
    QString path;
    int line = 0;
    std::vector<CueTrack> tracks;
};

// The user's message: which sheet, where in it (line 0: the sheet as a whole) and what is wrong.
QString SheetError(const QString& path, int line, const QString& what)
{
    QString text = Lang("spl_err_cue_sheet", "Unable to read the CUE sheet") + u' ' + QFileInfo(path).fileName() +
                   QStringLiteral(":\n");
    if (line > 0)
        text += Lang("spl_err_cue_line", "line") + u' ' + QString::number(line) + QStringLiteral(": ");
    return text + what;
}

// "mm:ss:ff" (frames of 1/75 s) in 100-ns units; -1 when it is not such a time.
int64_t ParseCueTime(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 3)
        return -1;
    int64_t values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].toLongLong(&ok);
        // Six digits at most keep the later arithmetic within 64 bits: 999999 minutes come to
        // about 4.5e16 units.
        if (!ok || values[i] < 0 || parts[i].isEmpty() || parts[i].size() > 6)
            return -1;
    }
    // Minutes have no upper limit of 60, as the format has no hours field: "75:30:00" is valid.
    if (values[1] >= 60 || values[2] >= kFramesPerSecond)
        return -1;
    const int64_t frames = (values[0] * 60 + values[1]) * kFramesPerSecond + values[2];
    // Adding half the divisor rounds to the nearest unit: "00:00:02" gives (20000000 + 37) / 75 =
    // 266667, where plain division would give 266666.
    return (frames * 10000000 + kFramesPerSecond / 2) / kFramesPerSecond;
}

// The first field of text: a double-quoted run or the text up to the next blank.
bool TakeField(QString& text, QString& field)
{
    // The field is removed from text, so repeated calls walk along the line: "My Album.wav" in
    // quotes followed by WAVE gives the name and leaves WAVE. Empty text succeeds with an empty
    // field; only a missing closing quote fails.
    text = text.trimmed();
    if (text.startsWith(u'"')) {
        const qsizetype close = text.indexOf(u'"', 1);
        if (close < 0)
            return false;
        field = text.mid(1, close - 1);
        text = text.mid(close + 1);
        return true;
    }
    static const QRegularExpression kBlank(QStringLiteral("\\s"));
    const qsizetype blank = text.indexOf(kBlank);
    field = blank < 0 ? text : text.left(blank);
    text = blank < 0 ? QString() : text.mid(blank);
    return true;
}

// The file must have at least one track, with starts from 0 upwards in strictly rising order.
// ReadCueSheetText checks this before calling.
QVL_TimeLine TaskOf(const CueFile& file)
{
    QVL_TimeLine task;
    QVL_TimeLineGroup& g = task.groups.emplace_back();
    // Named as a media file dropped on the batch manager is: beside it, "_Trimmed".
    const QFileInfo info(file.path);
    // completeBaseName drops only the last suffix, so "live.1.flac" becomes "live.1_Trimmed.flac".
    g.output = info.suffix().isEmpty() ? file.path + QStringLiteral("_Trimmed")
                                       : info.path() + u'/' + info.completeBaseName() + QStringLiteral("_Trimmed.") + info.suffix();
    QVL_TimeLineTrack& t = g.tracks.emplace_back();
    t.video = t.audio = 1;
    QVL_TimeLineView& view = task.view.emplace();
    // Each track a kept fragment of its own, between markers at the tracks' starts; what comes
    // before the first track is cut.
    const bool fromStart = file.tracks.front().start == 0;
    // With starts 50 and 200 the opening marker is unselected, so 0 to 50 is cut, and selected
    // markers follow at 50 and 200. With a first start of 0 the opening marker itself selects the
    // first track.
    view.markers.push_back({0, fromStart ? QVL_MARKER_SELECT_INTERVAL : 0u, QVL_POSITION_BEGIN});
    for (size_t i = 0; i < file.tracks.size(); ++i) {
        QVL_TimeLineClip clip;
        clip.src = file.path;
        clip.start = file.tracks[i].start;
        // A sheet gives no track lengths, so a track ends where the next one starts and the last
        // runs to the end of the source.
        clip.stop = i + 1 < file.tracks.size() ? file.tracks[i + 1].start : QVL_STOP_AT_SOURCE_END;
        clip.compatibility = QVL_COMPAT_ORIGINAL;
        t.clips.push_back(clip);
        // A track at 0 already has the opening marker; a second one there would be a duplicate.
        if (clip.start > 0)
            view.markers.push_back({clip.start, QVL_MARKER_SELECT_INTERVAL, QVL_POSITION_NONE});
    }
    view.markers.push_back({0, 0, QVL_POSITION_END});
    view.media_library = QVL_MediaList {{{file.path, QString()}}, QString()};
    view.timeline_files = view.media_library;
    return task;
}

}  // namespace

bool IsCueSheetPath(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("cue"), Qt::CaseInsensitive) == 0;
}

HRESULT ReadCueSheet(const QString& path, std::vector<QVL_TimeLine>& tasks, QString* why)
{
    const auto fail = [&](const QString& what) {
        if (why)
            *why = SheetError(path, 0, what);
        return E_FAIL;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // The size is tested before readAll, so a huge file is never loaded into memory.
    if (file.size() > kMaxSheetSize)
        return fail(Lang("spl_err_cue_too_large", "the file is too large for a CUE sheet"));
    const QByteArray bytes = file.readAll();
    QString text;
    // A byte order mark decides the encoding and is left out of the text, or it would stick to the
    // first keyword. Halving the UTF-16 byte count drops an odd last byte.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    else
        text = DecodeEightBitText(bytes);
    return ReadCueSheetText(text, path, tasks, why);
}

HRESULT ReadCueSheetText(const QString& text, const QString& path, std::vector<QVL_TimeLine>& tasks, QString* why)
{
    int lineNumber = 0;
    const auto fail = [&](const QString& what, int line) {
        if (why)
            *why = SheetError(path, line, what);
        return E_FAIL;
    };
    std::vector<CueFile> files;
    for (QString line : text.split(u'\n')) {
        // Blank and skipped lines count too, so the number in a message matches the line in an
        // editor. Trimming also removes the carriage return of Windows line ends.
        ++lineNumber;
        line = line.trimmed();
        QString keyword;
        if (line.isEmpty() || !TakeField(line, keyword))
            continue;
        keyword = keyword.toUpper();
        if (keyword == QLatin1String("FILE")) {
            QString name;
            if (!TakeField(line, name))
                return fail(Lang("spl_err_cue_quote", "the file name has no closing quote"), lineNumber);
            if (name.trimmed().isEmpty())
                return fail(Lang("spl_err_cue_no_file_name", "FILE names no file"), lineNumber);
            // Following TRACK lines belong to this newest entry. A file named by two FILE lines
            // gets two entries and so two tasks.
            files.push_back({ResolveDocumentPath(name, path), lineNumber, {}});
        } else if (keyword == QLatin1String("TRACK")) {
            if (files.empty())
                return fail(Lang("spl_err_cue_track_before_file", "TRACK comes before any FILE"), lineNumber);
            QString number;
            TakeField(line, number);
            bool ok = false;
            const int n = number.toInt(&ok);
            if (!ok || n < 1)
                return fail(Lang("spl_err_cue_track_number", "TRACK has no track number"), lineNumber);
            files.back().tracks.push_back({n, lineNumber, -1});
        } else if (keyword == QLatin1String("INDEX")) {
            if (files.empty() || files.back().tracks.empty())
                return fail(Lang("spl_err_cue_index_before_track", "INDEX comes before any TRACK"), lineNumber);
            QString number, time;
            TakeField(line, number);
            TakeField(line, time);
            bool ok = false;
            const int n = number.toInt(&ok);
            const int64_t at = ParseCueTime(time);
            // Every INDEX is checked, even those not used below, so a malformed INDEX 00 also
            // rejects the sheet.
            if (!ok || at < 0)
                return fail(Lang("spl_err_cue_index", "INDEX needs a number and a time in minutes:seconds:frames"), lineNumber);
            CueTrack& track = files.back().tracks.back();
            // "01" and "1" both give 1. INDEX 00 is passed over, so a gap before a track stays at
            // the end of the previous clip.
            if (n == 1) {
                if (track.start >= 0)
                    return fail(Lang("spl_err_cue_index_twice", "the track has a second INDEX 01"), lineNumber);
                track.start = at;
            }
        }
        // Everything else (REM, TITLE, PERFORMER, FLAGS, PREGAP ...) says nothing about where
        // the tracks are.
    }
    if (files.empty())
        return fail(Lang("spl_err_cue_no_file", "the sheet names no FILE"), 0);
    for (const CueFile& file : files) {
        if (file.tracks.empty())
            return fail(Lang("spl_err_cue_empty_file", "FILE holds no TRACK"), file.line);
        // Starting at -1 for each file lets its first track begin at 0. Equal starts are refused
        // as well, since they would make an empty clip.
        int64_t previous = -1;
        for (const CueTrack& track : file.tracks) {
            // "%1" in a language text is the product's name: the number goes in by itself.
            const QString name = QStringLiteral("TRACK ") + QString::number(track.number) + u' ';
            if (track.start < 0)
                return fail(name + Lang("spl_err_cue_no_index", "has no INDEX 01"), track.line);
            if (track.start <= previous)
                return fail(name + Lang("spl_err_cue_order", "does not start after the track before it"), track.line);
            previous = track.start;
        }
    }
    for (const CueFile& file : files)
        tasks.push_back(TaskOf(file));
    return S_OK;
}
