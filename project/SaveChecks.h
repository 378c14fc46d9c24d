#pragma once
// Checks the view runs before it hands a save to the editing engine. Each gives its verdict
// and, when the user must be told, the message the view shows.
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/com/HResult.h"

enum class SaveCheckIcon { None, Stop, Information, Warning };

struct SaveCheckMessage {
    QString text;
    QString caption;
    SaveCheckIcon icon = SaveCheckIcon::None;
    bool IsEmpty() const { return text.isEmpty(); }
};

// A marker of the timeline slider: the position the slider deletes it by, and its time.
struct SaveCheckMarker {
    int64_t position = 0;
    int64_t time = 0;
    // Its time in the source, -1 when not known. A cut fragment folded off the timeline shows
    // its two markers at one time: they stand apart here, and neither is a duplicate.
    int64_t source = -1;
};

struct IntervalsCheck {
    HRESULT hr = S_OK;
    SaveCheckMessage message;
    std::vector<int64_t> removedPositions;  // duplicates the view deletes from the slider
};

// Two markers at one time refuse the save; otherwise duplicates (equal times, and equal source
// times where known) are removed from markers, keeping the later of each pair.
IntervalsCheck CheckIntervalsSelected(std::vector<SaveCheckMarker>& markers);

// The streams enabled for editing.
struct SaveCheckStreams {
    std::vector<int32_t> video, audio, subtitles, subtitleFiles;
};

struct StreamsCheck {
    bool stop = false;
    SaveCheckMessage message;
};

// Stops (silently) without a stream selection, and with a message when nothing is enabled.
StreamsCheck CheckStreamsSelected(const SaveCheckStreams* selection);

// The warning for audio silence on an unsupported format; empty when the active stream index
// is not one of the player's audio streams.
SaveCheckMessage WarnAudioSilenceNotSupported(int32_t activeAudio, int32_t audioStreamCount, const QString& formatName,
                                              const QString& subtypeText);
