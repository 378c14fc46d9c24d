#pragma once
// The layout of the engine's index files (".mlmix" for program and transport streams and video
// elementary streams, ".mpaidx" for MPEG audio): where each stream's key frames lie, so a player
// can seek without reading the file. The engine writes them; the engine and the demultiplexers
// read them.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace mediaindex {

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

// Writes the index in its layout; false when the device fails.
bool WriteMediaIndexTo(QIODevice& device, const MediaIndex& index);

// The index file as it is on disk now, shared read-only by every caller: the file is read again
// only when its size, modification time or identity changed since the last read. Null with the
// reason for a file that is not one of ours or is damaged. Safe from any thread.
std::shared_ptr<const MediaIndex> LoadMediaIndex(const QString& indexPath, QString* why);

// A copy of LoadMediaIndex's index; false with the reason.
bool ReadMediaIndex(const QString& indexPath, MediaIndex& index, QString* why);

// How many times index files were read from disk since the program started (for tests).
uint64_t MediaIndexDiskReads();

// Whether the index records the size and last modification the file has now.
bool RecordsFileAsItIs(const MediaIndex& index, const QString& mediaPath);

} // namespace mediaindex
