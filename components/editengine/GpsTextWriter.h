#pragma once
// GPS logs (output type 17, and NMEA side files kept as they are): the sentences of an NMEA
// text log that fall in the kept clips.
#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <optional>

#include "EditJob.h"
#include "StreamCopyWriter.h"

namespace editengine {

// Media time 0 is the log's first timed sentence; times run on across midnight. A line without
// a time of its own (GSA, GSV, broken lines) goes with the timed sentence before it. Each clip
// keeps, in file order, the lines whose time falls in [start, stop); the sentences are written
// unchanged, clip after clip, into a file that appears only once it is whole. A source that is
// not an NMEA log fails the output and nothing is written; a stream choice that keeps no
// text stream gives S_FALSE and no file.
WriteResult WriteGpsText(const OutputJob& job, const std::atomic<bool>& cancel);

} // namespace editengine
