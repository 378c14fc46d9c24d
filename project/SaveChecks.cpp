/*
 * Runs checks on a save request and returns verdicts with ready-made messages, without showing
 * anything itself. The marker check also edits the caller's list and reports the removed
 * positions, so the slider can be brought in line. The checks share no state and do not call each
 * other. An empty message means there is nothing to tell the user, even where the verdict is to
 * stop.
 */
#include "SaveChecks.h"

#include "core/XMLLangTable.h"

namespace {

QString Caption()
{
    return QStringLiteral("Ruruz Ovidezuv");
}

} // namespace

// Compares neighbours only, so equal times must be adjacent. After an erase the index stays put,
// and the survivor meets its next neighbour: times 5, 5, 5, 9 with unknown sources become 5, 9,
// with the first two positions reported.
IntervalsCheck CheckIntervalsSelected(std::vector<SaveCheckMarker>& markers)
{
    IntervalsCheck result;
    if (markers.size() == 2 && markers[0].time == markers[1].time) {
        result.hr = E_FAIL;
        result.message = {GetLanguageString(QStringLiteral("spl_err_no_intervals_selected1"),
                                            QStringLiteral("No intervals selected.\r\n\r\nBoth Start and Stop markers are at the same position.")),
                          Caption(), SaveCheckIcon::Stop};
        return result;
    }
    size_t i = 1;
    while (i < markers.size() && markers.size() >= 2) {
        const SaveCheckMarker& a = markers[i - 1];
        const SaveCheckMarker& b = markers[i];
        // An unknown source matches any other. At one time, sources 100 and 200 both stay, while
        // -1 and 200 are duplicates.
        if (a.time == b.time && (a.source < 0 || b.source < 0 || a.source == b.source)) {
            result.removedPositions.push_back(markers[i - 1].position);
            markers.erase(markers.begin() + std::ptrdiff_t(i - 1));
        }
        else
            ++i;
    }
    return result;
}

StreamsCheck CheckStreamsSelected(const SaveCheckStreams* selection)
{
    if (!selection)
        return {true, {}};
    // One entry in any of the four lists is enough, even a subtitle file alone.
    if (!selection->video.empty() || !selection->audio.empty() || !selection->subtitles.empty() || !selection->subtitleFiles.empty())
        return {false, {}};
    return {true,
            {GetLanguageString(QStringLiteral("spl_err_no_stream"), QStringLiteral("Please select at least one stream")), Caption(),
             SaveCheckIcon::Information}};
}

SaveCheckMessage WarnAudioSilenceNotSupported(int32_t activeAudio, int32_t audioStreamCount, const QString& formatName,
                                              const QString& subtypeText)
{
    // Valid indexes run from 0 to the count less one, so a count of 0 gives no warning.
    if (activeAudio < 0 || activeAudio >= audioStreamCount)
        return {};
    QString text = GetLanguageString(QStringLiteral("spl_warn_audio_silence_is_not_supported"),
                                     QStringLiteral("Audio silence feature is not supported for current audio format!")) +
                   u'\n' + GetLanguageString(QStringLiteral("spl_warn_audio_format"), QStringLiteral("Audio format:")) + u' ' + formatName;
    if (!subtypeText.isEmpty())
        text += u' ' + subtypeText;
    return {text, QString::fromUtf16(kProductFullName), SaveCheckIcon::Warning};
}
