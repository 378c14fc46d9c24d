#pragma once
// Text side outputs: SRT (output type 15) and ASS/SSA (16) from a subtitle stream of the kept
// fragments, timed on the fragments' output clock, and GPS logs (17, GpsTextWriter.h).
#include <atomic>
#include <cstdint>

#include "EditJob.h"
#include "StreamCopyWriter.h"

namespace editengine {

inline constexpr int32_t kOutTypeRaw = 13;
inline constexpr int32_t kOutTypeSrt = 15;
inline constexpr int32_t kOutTypeAss = 16;
inline constexpr int32_t kOutTypeGps = 17;

// Own: a subtitle stream alone in its own format (WebVTT, PGS, SubRip, ASS), whichever the
// chosen stream is.
enum class TextOutput { None, Srt, Ass, Gps, Own };

// Which text writer an output belongs to: by its type, or, when it keeps its source's format
// (type 0), by its extension (".srt", ".ass", ".ssa", ".vtt", ".sup") or a side file as its
// source (a subtitle file or an NMEA log). A raw output (type 13) that keeps subtitles and
// nothing else is Own. None for everything else.
TextOutput TextOutputOf(const OutputJob& job);

// Why a text output could not be opened for writing: its folder is missing, or access.
HRESULT OpenFailure(const QString& path);

// Each clip's cues are kept when they overlap the clip; the clip begins where its stream-copy
// cut begins (the key picture at or before its start, when the source has pictures), so the
// text matches the media written from the same clips. The ASS script header of the first
// clip's stream is kept. A clip without a subtitle stream of the output's format fails the
// output and nothing is left behind, as does a kind with no writer of its own (DVB, DVD and
// 3GPP timed text subtitles cannot stand alone: the message names the kind); a stream choice
// that keeps no subtitles gives S_FALSE and no file. The file appears only once it is complete.
WriteResult WriteSubtitles(const OutputJob& job, TextOutput format, const std::atomic<bool>& cancel);

// Side files (an .srt, .ass or NMEA log beside the media) have no pictures to cut on, and a
// subtitle stream cut beside frame-accurate media must not start on a key frame: each text
// output of the task that repeats the clips of a media output of the same task gets the times
// where that output's cuts begin (ClipJob::mediaBegin).
void LineUpTextOutputs(TaskJob& task, const std::atomic<bool>& cancel);

} // namespace editengine
