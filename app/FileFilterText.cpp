/*
 * Translates the type names in a file dialog's filter string in place. A fixed table pairs each
 * known English label with a language key and a default text; LocalizeFileFilter walks it and
 * hands each label with its looked-up text to ReplaceFilterPart, which edits the caller's string.
 * Each row therefore works on the result of the rows before it, so the table's order matters.
 */
#include "FileFilterText.h"

#include "app/VantorelApp.h"

namespace {
// One table row: the English label searched for, the language key of its translation, and the text
// passed along with that key as the default.
struct FilterLabel {
    const char* label;
    const char* key;
    const char* defaultText;
};

// In this order: a longer label comes before a shorter one inside it.
constexpr FilterLabel kLabels[] = {
    {"All files", "spl_all_files", "All files"},
    {"All Media Files", "spl_all_media_files", "All Media Files"},
    {"Media files", "spl_media_files", "Media files"},
    {"Video Files", "spl_video_files", "Video Files"},
    {"Audio Files", "spl_audio_files", "Audio Files"},
    {"Windows Media Files", "spl_windows_media_files", "Windows Media Files"},
    {"AVI Files", "spl_avi_files", "AVI Files"},
    {"ASF Files", "spl_asf_files", "ASF Files"},
    {"MP4 Files", "spl_mp4_files", "MP4 Files"},
    {"Matroska Files", "spl_matroska_files", "Matroska Files"},
    {"WebM Files", "spl_webm_files", "WebM Files"},
    {"FLV files", "spl_flv_files", "FLV Files"},
    {"WM/ASF Files", "spl_wm_asf_files", "WM/ASF Files"},
    {"Windows Media Audio Files", "spl_wma_files", "Windows Media Audio Files"},
    {"Wave Audio Files", "spl_wave_audio_files", "Wave Audio Files"},
    {"MPEG Audio Files", "spl_mpeg_audio_files", "MPEG Audio Files"},
    {"Batch List files", "spl_batch_list_files", "Batch List files"},
    {"Join List files", "spl_join_list_files", "Join List files"},
    {"MPEG-1 Files", "spl_mpeg_1_files", "MPEG-1 Files"},
    {"MPEG-1 Elementary Video Files", "spl_mpeg_1_elementary_video_files", "MPEG-1 Elementary Video Files"},
    {"MPEG-2 Files", "spl_mpeg_2_files", "MPEG-2 Files"},
    {"MPEG-2 Index Files", "spl_mpeg_2_index_files", "MPEG-2 Index files"},
    {"MPEG-2 Program Stream Files", "spl_mpeg_2_program_stream_files", "MPEG-2 Program Stream Files"},
    {"MPEG-2 Transport Stream Files", "spl_mpeg_2_transport_stream_files", "MPEG-2 Transport Stream Files"},
    {"MPEG-2 Elementary Video Files", "spl_mpeg_2_elementary_video_files", "MPEG-2 Elementary Video Files"},
    {"AVCHD Files", "spl_avchd_files", "AVCHD files"},
    {"Splitter Project Files", "spl_splitter_project_files", "Splitter Project Files"},
    {"Project files", "spl_project_files", "Project files"},
    {"Task List Files", "spl_task_list_files", "Task List Files"},
    {"CUE Files", "spl_cue_files", "CUE Files"},
    {"Log file", "spl_log_file", "Log file"},
    {"Waveform Audio", "spl_waveform_audio", "Waveform Audio"},
    {"MPEG Audio", "spl_mpeg_audio", "MPEG Audio"},
    {"Windows Media Audio", "spl_windows_media_audio", "Windows Media Audio"},
};
} // namespace

void ReplaceFilterPart(QString& filter, const QString& label, const QString& replacement)
{
    // An empty label would be found at position 0 and pass the test below.
    if (label.isEmpty())
        return;
    const qsizetype at = filter.indexOf(label, 0, Qt::CaseInsensitive);
    // Only the start of the match is tested, not its end. In "Video Files|*.avi|All files|*.*" the
    // label "All files" is found at 18 and position 17 holds the "|", so it is accepted.
    if (at < 0 || (at > 0 && filter.at(at - 1) != QLatin1Char('|')))
        return;
    // The search ignores case but the replacement does not, so the filter's own spelling is taken:
    // for "ALL FILES|*.*" and the label "All files" this is "ALL FILES".
    const QString written = filter.mid(at, label.size());
    filter.replace(written, replacement, Qt::CaseSensitive);
}

void LocalizeFileFilter(QString& filter)
{
    // As a match may end inside a longer label, "MPEG Audio Files" has to be handled before "MPEG
    // Audio", which would otherwise replace its beginning and leave " Files" behind.
    for (const FilterLabel& row : kLabels)
        ReplaceFilterPart(filter, QString::fromLatin1(row.label),
            theApp.GetString(QString::fromLatin1(row.key), QString::fromLatin1(row.defaultText)));
}
