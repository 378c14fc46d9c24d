#pragma once
// Reading a source that is not a regular file (a pipe, a device): libavformat's file protocol
// would block in read() until data comes, out of reach of the cancel flag. This reader waits
// in short slices and gives up as soon as the flag is set, so a stalled writer never holds a
// reader thread, and the thread that joins it, for good.
extern "C" {
#include <libavformat/avio.h>
}

#include <QString>
#include <atomic>

namespace ff {

struct Error;

// An I/O context reading path, or null with *isRegular set when path is a regular file (the
// file protocol serves those). Null with *error set when it cannot be opened. cancel may be
// null and must outlive the context.
AVIOContext* OpenPollingInput(const QString& path, const std::atomic<bool>* cancel, bool* isRegular, Error* error);
// Closes what OpenPollingInput opened; null is ignored.
void ClosePollingInput(AVIOContext** pb);

} // namespace ff
