#pragma once
// Index files of MPEG media (".mlmix" for program and transport streams and video elementary
// streams, ".mpaidx" for MPEG audio): where each stream's key frames lie, so a player can seek
// without reading the file. Written by the engine, read by whoever opens the media.
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/com/HResult.h"

namespace editengine {

enum class IndexKind : uint32_t { Mpeg = 1, MpegAudio = 2 };

struct IndexEntry {
    int64_t time = 0;  // media time, 100-ns units from the file's start
    int64_t pos = -1;  // byte offset of the packet in the file, -1 unknown
    uint32_t flags = 0;  // 1 key frame, 2 time is the decode time (no display time known)
};

struct IndexStream {
    uint32_t number = 0;   // stream number in the file, from 0
    int32_t type = 0;      // 0 video, 1 audio, 2 other
    QString codec;         // the decoder's short name
    std::vector<IndexEntry> entries;
};

struct MediaIndex {
    IndexKind kind = IndexKind::Mpeg;
    QString media;          // absolute path of the indexed file
    int64_t mediaSize = 0;
    int64_t mediaTime = 0;  // last modification, milliseconds since 1970 UTC
    int64_t origin = 0;     // the file's own start time, 100-ns units
    int64_t duration = 0;   // 100-ns units
    std::vector<IndexStream> streams;
};

// The kind an index path asks for: ".mpaidx" (also with a ".tmp" after it) is MPEG audio.
IndexKind IndexKindOfPath(const QString& indexPath);

using IndexProgressFn = std::function<void(double fraction)>;

// Reads the whole media file and writes its index. The index goes to a temporary name beside
// indexPath and replaces it only when everything was written; on failure or cancel nothing is
// left behind. why names the fault.
HRESULT WriteMediaIndex(const QString& mediaPath, const QString& indexPath, IndexKind kind,
                        const std::atomic<bool>& cancel, const IndexProgressFn& progress, QString* why);

// Reads an index file; false with the reason for a file that is not one of ours or is damaged.
bool ReadMediaIndex(const QString& indexPath, MediaIndex& index, QString* why);

// Whether the index was made from this media file as it is now: same file, size and time.
bool IsIndexOfMedia(const QString& indexPath, const QString& mediaPath);

} // namespace editengine
