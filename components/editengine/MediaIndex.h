#pragma once
// Index files of MPEG media (layout in platform/dshow/MediaIndexFile.h): written by the engine,
// read by whoever opens the media.
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/dshow/MediaIndexFile.h"

namespace editengine {

using mediaindex::IndexEntry;
using mediaindex::IndexKind;
using mediaindex::IndexStream;
using mediaindex::MediaIndex;
using mediaindex::ReadMediaIndex;

// The kind an index path asks for: ".mpaidx" (also with a ".tmp" after it) is MPEG audio.
IndexKind IndexKindOfPath(const QString& indexPath);

using IndexProgressFn = std::function<void(double fraction)>;

// Reads the whole media file and writes its index. The index goes to a temporary name beside
// indexPath and replaces it only when everything was written; on failure or cancel nothing is
// left behind. why names the fault.
HRESULT WriteMediaIndex(const QString& mediaPath, const QString& indexPath, IndexKind kind,
                        const std::atomic<bool>& cancel, const IndexProgressFn& progress, QString* why);

// Whether the index was made from this media file as it is now: same file, size and time.
bool IsIndexOfMedia(const QString& indexPath, const QString& mediaPath);

} // namespace editengine
