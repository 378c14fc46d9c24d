#pragma once
// The engine's own description of work, independent of the task text it came from.
#include <QString>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/com/WinTypes.h"

namespace editengine {

enum StreamKind { KindVideo = 0, KindAudio = 1, KindText = 2, KindCount = 3 };

// Stream numbers as a task gives them: -2 unset or -1 all keep every stream of the kind,
// 0 keeps none, n keeps the n-th stream of the kind (counted from 1) plus the extra numbers.
struct StreamChoice {
    std::array<int32_t, KindCount> first {-2, -2, -2};
    std::array<std::vector<int32_t>, KindCount> more;
};

inline constexpr REFERENCE_TIME kEndOfSource = std::numeric_limits<REFERENCE_TIME>::max();
inline constexpr REFERENCE_TIME kUnsetTime = std::numeric_limits<REFERENCE_TIME>::min();

struct ClipJob {
    QString source;
    REFERENCE_TIME start = 0;            // media time, 100-ns units from the source's start
    REFERENCE_TIME stop = kEndOfSource;  // exclusive
    uint32_t flags = 0;                  // kClipFlagAudioSilence
    // Text outputs: where the media cut from the same clip begins (media time), so the text
    // lines up with it; unset lets the writer work it out from the clip's own source.
    REFERENCE_TIME mediaBegin = kUnsetTime;
    // The stop lies on the key picture the next part of a split begins with: the pictures an
    // open group shows before that key picture stay in this part, with the key picture they
    // lean on, so that no picture falls between the parts.
    bool stopAtNextPart = false;
    // The sound ends with the last frame whose middle lies before the stop, as a key-frame cut
    // that goes on from there begins, rather than with the last frame begun before it.
    bool soundToMiddle = false;
};

// What an output asks for beyond cutting its clips.
enum class JobKind {
    Cut,    // kept clips into one output (also joins of several sources)
    Split,  // one output per part of the whole source, see splitFormat
    Index,  // an index file of the source instead of media
};

struct OutputJob {
    QString path;
    JobKind kind = JobKind::Cut;
    int32_t splitFormat = -1;  // 0 duration (100-ns), 3 bytes, 4 number of parts
    int64_t splitValue = 0;
    QString outmask;           // output-name mask of the parts, "[n:4,n_start=1]" and the like
    QString outdir;            // folder of the parts
    int32_t outType = 0;  // 0 keeps the source container
    StreamChoice streams;
    uint32_t trackFlags = 0;
    uint32_t engineFlags = 0;  // the engine's flag word while the job runs (EEF_ values)
    // The output options the engine's flag word or the track's own flags ask for: both use
    // the same bits for them.
    uint32_t OutputFlags() const { return engineFlags | trackFlags; }
    int32_t accuracy = 0;  // 0 cut on key frames
    // Frame-accurate re-encoding: "|"-separated preferred decoders and encoders, first wins.
    QString smartDecoders, smartEncoders;
    std::vector<ClipJob> clips;
    // A frame-accurate pass over a source with several video streams (AccurateTracks): only the
    // chosen video stream of this ordinal (-1: every one), and with videoAlone nothing else.
    int32_t onlyVideo = -1;
    bool videoAlone = false;
};

// One task: the outputs of one timeline, each written from its clips.
struct TaskJob {
    std::vector<OutputJob> outputs;
};

} // namespace editengine
