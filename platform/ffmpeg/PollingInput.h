#pragma once
// Reading a source that is not a regular file (a pipe, a device): libavformat's file protocol
// would block in read() until data comes, out of reach of the cancel flag. This reader waits
// in short slices and gives up as soon as the flag is set, so a stalled writer never holds a
// reader thread, and the thread that joins it, for good.
// A hollow reader serves a regular file whose media payload need not be read: once hollowed,
// each of the given byte ranges (one per packet) reads as 16 zero bytes followed by whatever
// the buffer held, without reading the file, so a demultiplexer walks every packet's place, size
// and times at the cost of its index alone.
extern "C" {
#include <libavformat/avio.h>
}

#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ff {

struct Error;

// An I/O context reading path, or null with *isRegular set when path is a regular file (the
// file protocol serves those). Null with *error set when it cannot be opened. cancel may be
// null and must outlive the context.
AVIOContext* OpenPollingInput(const QString& path, const std::atomic<bool>* cancel, bool* isRegular, Error* error);
// Closes what OpenPollingInput or OpenHollowInput opened; null is ignored.
void ClosePollingInput(AVIOContext** pb);

// [begin, end) in bytes of a file.
struct ByteRange {
    int64_t begin = 0, end = 0;
};
// An I/O context reading the regular file path in full until Hollow is called on it; null
// with *error set when it cannot be opened. cancel as above.
AVIOContext* OpenHollowInput(const QString& path, const std::vector<ByteRange>& hollow, const std::atomic<bool>* cancel,
                             Error* error);
// From now on the ranges given are not read (a context of another kind is left as it is).
void Hollow(AVIOContext* pb);

} // namespace ff
