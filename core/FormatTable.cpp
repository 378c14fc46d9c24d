/*
 * Holds one static row per output type and derives from these rows the lookups by number and name
 * and the filter texts of the open, split and join dialogs. The order arrays list type numbers and
 * decide which rows a dialog shows and in what sequence; the patterns and labels come from the
 * rows. The filter builders use FindFormat's result without a null test, so a number in an order
 * array must have a row. Nothing here changes at run time, so pointers and references to rows stay
 * valid for the program's life.
 */
#include "FormatTable.h"

#include <QStringList>
#include <algorithm>
#include <iterator>

namespace {

// The split and join dialogs write their FLV entry's bracket the other way round; a user's
// translated labels still find it.
constexpr const char* kFlvBracket = "( ";

// Fields a row leaves out keep the defaults of FormatRow, and those given must follow its
// declaration order, or the initializer does not compile. In saveAs the unused places are 0, which
// ends the list: {5, 4} is stored as 5, 4, 0. The FLV row fills all three places, so a reader has
// to stop at the array's size as well as at a 0.
const FormatRow kRows[] = {
    {.type = 0, .name = "no type"},  // never written to a "timelines" file; the join list shows it
    {.type = 1, .name = "avi", .legacyName = true, .extension = "avi", .muxer = "avi",
     .saveAs = {2},
     .joinLabel = {"AVI Files", "spl_avi_files"}, .joinExtension = "avi",
     .open = {.label = {"AVI files", "spl_avi_files"}, .video = "*.avi;"},
     .split = {.label = {"AVI Files", "spl_avi_files"}, .video = "*.avi;"},
     .join = {.label = {"AVI Files", "spl_avi_files"}, .video = "*.avi;"}},
    {.type = 2, .name = "asf", .aliases = "wmv;wma", .legacyName = true, .extension = "asf", .muxer = "asf",
     .saveLabel = {"ASF Files", "spl_asf_files"}, .saveExtension = "asf",
     .joinLabel = {"WM/ASF Files", "spl_wm_asf_files"}, .joinAudioLabel = {"Windows Media Audio Files", "spl_wma_files"},
     .joinExtension = "asf",
     .open = {.label = {"Windows Media files", "spl_windows_media_files"}, .video = "*.asf;*.wmv;*.wm;", .audio = "*.wma;"},
     .split = {.label = {"Windows Media Files", "spl_windows_media_files"}, .video = "*.asf;*.wmv;*.wm;", .audio = "*.wma;"},
     // The join dialog's Windows Media list starts with "*.wma", and its video files take the
     // whole list.
     .join = {.label = {"Windows Media Files", "spl_windows_media_files"}, .video = "*.wma;*.asf;*.wmv;*.wm;",
              .audio = "*.wma;", .entry = "*.wma;*.asf;*.wmv;*.wm;"}},
    {.type = 3, .name = "mpa", .aliases = "mp3;mp1", .legacyName = true, .extension = "mpa", .muxer = "mp3",
     .oneStream = true,
     .joinLabel = {"MPEG Audio Files", "spl_mpeg_audio_files"}, .joinExtension = "mp3",
     .open = {.audio = "*.mp3;*.mpa;*.mp1;*.mp2;"},
     .split = {.label = {"MPEG Audio Files", "spl_mpeg_audio_files"}, .audio = "*.mp3;*.mpa;*.mp1;"},
     .join = {.label = {"MPEG Audio Files", "spl_mpeg_audio_files"}, .audio = "*.mp3;*.mpa;*.mp1;"}},
    {.type = 4, .name = "mpg_ps", .legacyName = true, .extension = "mpg", .muxer = "vob",
     .saveLabel = {"MPEG-2 Program Stream", nullptr}, .saveExtension = "ps", .saveAs = {5, 4},
     .joinLabel = {"MPEG-2 Program Stream Files", "spl_mpeg_2_program_stream_files"}, .joinExtension = "mpg",
     .open = {.label = {"MPEG files", nullptr}, .video = "*.mpg;*.mpeg;*.vob;"}},
    {.type = 5, .name = "mpg_ts", .legacyName = true, .extension = "ts", .muxer = "mpegts",
     .saveLabel = {"MPEG-2 Transport Stream", nullptr}, .saveExtension = "ts", .saveAs = {5, 4},
     .joinLabel = {"MPEG-2 Transport Stream Files", "spl_mpeg_2_transport_stream_files"}, .joinExtension = "ts",
     .open = {.label = {"MPEG files", nullptr}, .video = "*.ts;*.mts;*.m2t;*.m2ts;"}},
    {.type = 6, .name = "mpg_ves", .legacyName = true, .extension = "ves", .muxer = "mpeg2video", .oneStream = true,
     .saveLabel = {"MPEG-2 Video Elementary Stream", nullptr}, .saveExtension = "ves", .saveAs = {5, 4}, .saveOwnLast = true,
     .joinLabel = {"MPEG-2 Elementary Video Files", "spl_mpeg_2_elementary_video_files"}, .joinExtension = "m2v",
     .open = {.label = {"MPEG files", nullptr}, .video = "*.m2v;*.mpv;"}},
    {.type = 7, .name = "mpg1_sys", .legacyName = true, .extension = "mpg", .muxer = "mpeg",
     .saveLabel = {"MPEG-1 System Stream", nullptr}, .saveExtension = "mpg", .saveAs = {7},
     .joinLabel = {"MPEG-1 Files", "spl_mpeg_1_files"}, .joinExtension = "mpg"},
    {.type = 8, .name = "mpg1_ves", .legacyName = true, .extension = "ves", .muxer = "mpeg1video", .oneStream = true,
     .saveLabel = {"MPEG-1 Video Elementary Stream", nullptr}, .saveExtension = "ves", .saveAs = {7}, .saveOwnLast = true,
     .joinLabel = {"MPEG-1 Elementary Video Files", "spl_mpeg_1_elementary_video_files"}, .joinExtension = "m1v",
     // "*.m1v" is the joined file's name.
     .open = {.label = {"MPEG files", nullptr}, .video = "*.ves;*.m1v;"}},
    {.type = 9, .name = "wav", .legacyName = true, .extension = "wav", .muxer = "wav", .oneStream = true,
     .joinLabel = {"Wave Audio Files", "spl_wave_audio_files"}, .joinExtension = "wav",
     .open = {.label = {"Waveform Audio", "spl_waveform_audio"}, .audio = "*.wav;"},
     .split = {.label = {"Wave Audio Files", "spl_wave_audio_files"}, .audio = "*.wav;*.wave;"},
     .join = {.label = {"Wave Audio Files", "spl_wave_audio_files"}, .audio = "*.wav;*.wave;"}},
    {.type = 10, .name = "avc_ves", .legacyName = true, .extension = "h264", .muxer = "h264", .oneStream = true,
     .saveLabel = {"H264 Video Elementary Stream", nullptr}, .saveExtension = "h264",
     .joinLabel = {"H264 Video Elementary Files", nullptr}, .joinExtension = "h264",
     .open = {.label = {"MPEG files", nullptr}, .video = "*.h264;"}},
    {.type = 11, .name = "matroska", .legacyName = true, .extension = "mkv", .muxer = "matroska",
     .saveLabel = {"MKV Files", nullptr}, .saveExtension = "mkv",
     .joinLabel = {"Matroska Files", "spl_matroska_files"}, .joinExtension = "mkv",
     .open = {.label = {"Matroska files", "spl_matroska_files"}, .video = "*.mkv;*.webm;", .audio = "*.mka;"},
     .split = {.label = {"Matroska files", "spl_matroska_files"}, .video = "*.mkv;"},
     .join = {.label = {"Matroska files", "spl_matroska_files"}, .video = "*.mkv;"}},
    {.type = 12, .name = "mp4", .legacyName = true, .extension = "mp4", .muxer = "mp4",
     .saveLabel = {"MP4 Files", "spl_mp4_files"}, .saveExtension = "mp4",
     .joinLabel = {"MP4 Files", "spl_mp4_files"}, .joinExtension = "mp4",
     .open = {.label = {"MP4 files", "spl_mp4_files"}, .video = "*.mp4;*.mov;*.m4v;*.mp4v;*.3gp;", .audio = "*.m4a;"},
     .split = {.label = {"MP4 Files", "spl_mp4_files"}, .video = "*.mp4;*.mov;*.m4v;*.mp4v;*.3gp;"},
     .join = {.label = {"MP4 Files", "spl_mp4_files"}, .video = "*.mp4;*.mov;*.m4v;*.mp4v;*.3gp;"}},
    {.type = 13, .name = "raw", .legacyName = true, .muxerByCodec = true, .oneStream = true,
     .joinLabel = {"Raw Files", nullptr}, .joinExtension = "raw",
     .open = {.audio = "*.aac;*.ogg;*.opus;"}},
    {.type = 14, .name = "flv", .extension = "flv", .muxer = "flv",
     .saveAs = {12, 11, 2},
     .joinLabel = {"FLV Files", "spl_flv_files"}, .joinExtension = "flv",
     .open = {.label = {"FLV files", "spl_flv_files"}, .video = "*.flv;"},
     .split = {.label = {"FLV Files", "spl_flv_files"}, .video = "*.flv;", .bracket = kFlvBracket},
     .join = {.label = {"FLV Files", "spl_flv_files"}, .video = "*.flv;", .bracket = kFlvBracket}},
    {.type = 15, .name = "srt", .muxer = "srt", .oneStream = true, .saveExtension = "srt"},
    {.type = 16, .name = "ass", .muxer = "ass", .oneStream = true, .saveExtension = "ass"},
    {.type = 17, .name = "gps", .oneStream = true},
    {.type = 18, .name = "gif", .legacyName = true,
     .saveLabel = {"GIF Graphics Interchange Format", nullptr}, .saveExtension = "gif"},
    {.type = 19, .name = "yuv"},
};

// The order of the open dialog's entries; rows of one label share an entry.
constexpr int32_t kOpenOrder[] = {2, 1, 12, 11, 4, 5, 6, 10, 8, 14, 3, 13, 9};
// The entries of the split and join dialogs, and the order their collected entries take the
// rows' patterns in.
constexpr int32_t kSplitEntries[] = {2, 1, 12, 11, 14, 9, 3};
// The same types as the split dialog's, but FLV (14) comes before Matroska (11).
constexpr int32_t kJoinEntries[] = {2, 1, 12, 14, 11, 9, 3};
// Holds the same seven types as the two entry lists above. A type added to one of those but not
// here would get its own entry while its patterns were missing from the collected Media, Video and
// Audio entries.
constexpr int32_t kAddListOrder[] = {1, 3, 2, 12, 11, 14, 9};

// The table's texts are plain ASCII, so Latin-1 loses nothing; a text with other characters would
// need a different conversion. A null pointer gives an empty string.
QString Latin(const char* text)
{
    return QString::fromLatin1(text);
}

// Skipping empty parts drops the piece after the closing ";", so "*.asf;*.wmv;*.wm;" gives three
// patterns and "" gives none. FindFormatByName splits the aliases with it too.
QStringList Patterns(const char* list)
{
    return Latin(list).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Returns a reference into the table. The type must have a row, as the lookup's null result is not
// tested.
const OpenFilterPart& OpenPart(int32_t type)
{
    return FindFormat(type)->open;
}

// The split and join dialogs' form: "label (patterns)|patterns", each pattern ending in ";".
QString AddFilesFilter(const OpenFilterPart FormatRow::*part, std::span<const int32_t> entries)
{
    // The pointer to member picks the split or the join part of each row, so both dialogs share
    // this code. Lists are simply strung together, which is why each non-empty one in these parts
    // must end in ";"; without it two patterns would run into one.
    QString video, audio;
    // For the split dialog audio becomes "*.mp3;*.mpa;*.mp1;*.wma;*.wav;*.wave;": type 3 comes
    // first, then 2, then 9, and the other types add nothing.
    for (int32_t type : kAddListOrder) {
        video += Latin((FindFormat(type)->*part).video);
        audio += Latin((FindFormat(type)->*part).audio);
    }
    // Description and patterns alternate in the list, and the join below puts "|" between them.
    // The media entry has the video patterns of all types first, then the audio ones, unlike
    // OpenMediaFilter, which keeps a type's patterns together.
    QStringList parts {QStringLiteral("Media files (") + video + audio + u')', video + audio,
                       QStringLiteral("Video Files (") + video + u')', video,
                       QStringLiteral("Audio Files (") + audio + u')', audio};
    for (int32_t type : entries) {
        const OpenFilterPart& p = FindFormat(type)->*part;
        // An explicit entry replaces the two lists. The join dialog's Windows Media row needs it:
        // its video list already has "*.wma", so adding its audio list would name that pattern
        // twice.
        const QString patterns = p.entry ? Latin(p.entry) : Latin(p.video) + Latin(p.audio);
        // The bracket comes from the row, so FLV reads "FLV Files( *.flv;)" where AVI reads "AVI
        // Files (*.avi;)".
        parts << Latin(p.label.text) + Latin(p.bracket) + patterns + u')' << patterns;
    }
    // The doubled "|" at the end closes the whole filter.
    return parts.join(u'|') + QStringLiteral("|All files (*.*)|*.*||");
}

} // namespace

// A view of the static array; nothing is copied, and the caller must not expect type numbers to be
// checked.
std::span<const FormatRow> FormatRows()
{
    return kRows;
}

const FormatRow* FindFormat(int32_t type)
{
    // Searches by the type field rather than using the number as an index, so a negative or too
    // large number is harmless. Type 0 finds the "no type" row and does not give null.
    const auto it = std::find_if(std::begin(kRows), std::end(kRows), [type](const FormatRow& r) { return r.type == type; });
    // The end pointer is turned into null here, so that callers have one value to test for.
    return it == std::end(kRows) ? nullptr : it;
}

// Rows are tried in table order and the first hit wins, so names and aliases should stay unique
// across rows. "wmv" finds the asf row with aliases and nothing without them. The row's legacyName
// is not looked at; a caller that cares has to test it.
const FormatRow* FindFormatByName(const QString& name, bool withAliases)
{
    // Aliases are compared as whole pieces, so "wm" does not match "wmv;wma". An empty name finds
    // no row, since every row has a name and empty alias pieces are dropped.
    for (const FormatRow& row : kRows)
        if (name == QLatin1String(row.name) || (withAliases && Patterns(row.aliases).contains(name)))
            return &row;
    return nullptr;
}

QString OpenMediaFilter()
{
    // Patterns are kept as lists here and joined at the end, so these entries have no ";" after
    // the last pattern, unlike those of the split and join dialogs.
    QStringList media, video, audio;
    for (int32_t type : kOpenOrder) {
        const OpenFilterPart& p = OpenPart(type);
        video += Patterns(p.video);
        audio += Patterns(p.audio);
        // A type's video and audio patterns stay side by side: the media entry starts with
        // "*.asf;*.wmv;*.wm;*.wma;*.avi".
        media += Patterns(p.video) + Patterns(p.audio);
    }
    QString filter;
    // Appends one entry and its closing "|", for example "AVI files (*.avi)|*.avi|", so entries
    // can follow one another without a separator.
    const auto add = [&filter](const QString& description, const QStringList& patterns) {
        const QString list = patterns.join(QLatin1Char(';'));
        filter += description + QStringLiteral(" (") + list + QStringLiteral(")|") + list + u'|';
    };
    add(QStringLiteral("Media files"), media);
    add(QStringLiteral("Video files"), video);
    add(QStringLiteral("Audio files"), audio);
    // Takes a run of neighbouring rows with one label per round. Types 4, 5, 6, 10 and 8 all say
    // "MPEG files" and become a single entry from "*.mpg" to "*.m1v". Rows must be neighbours in
    // kOpenOrder for this: moving one of them elsewhere would give a second entry of the same
    // label.
    for (auto it = std::begin(kOpenOrder); it != std::end(kOpenOrder);) {
        const char* label = OpenPart(*it).label.text;
        QStringList patterns;
        // The body runs before the test, so at least one row is consumed and the outer loop moves
        // on even for a row without a label. The test checks for the end before it reads the next
        // row, and for a null label before qstrcmp. Texts are compared, not pointers, since equal
        // literals may have different addresses.
        do {
            patterns += Patterns(OpenPart(*it).video) + Patterns(OpenPart(*it).audio);
            ++it;
        } while (label && it != std::end(kOpenOrder) && OpenPart(*it).label.text
                 && qstrcmp(OpenPart(*it).label.text, label) == 0);
        // Types 3 and 13 have no label in this dialog: their patterns are dropped here and remain
        // in the media and audio entries collected above.
        if (label)
            add(Latin(label), patterns);
    }
    add(QStringLiteral("All files"), {QStringLiteral("*.*")});
    // Together with the "|" that ends the last entry this makes the closing "||".
    return filter + u'|';
}

QString SplitAddFilesFilter()
{
    // The split part of the rows has to be filled for each type in kSplitEntries; a row without it
    // would show an entry with no label and no patterns.
    return AddFilesFilter(&FormatRow::split, kSplitEntries);
}

QString JoinAddFilesFilter()
{
    // Differs from the split filter in the rows' join part, which gives the longer Windows Media
    // list, and in the order of the entries.
    return AddFilesFilter(&FormatRow::join, kJoinEntries);
}
