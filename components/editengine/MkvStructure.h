#pragma once
// The structure of a Matroska or WebM file as its element headers tell it, read without its
// media data: the segment's top-level elements, the tracks, and each cluster with its blocks
// (where each lies, its track, time, duration and key flag).
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "EditJob.h"
#include "Ebml.h"

struct AVStream;

namespace editengine {

struct MkvTrack {
    uint64_t number = 0, uid = 0, type = 0;
    int64_t defaultDuration = 0;  // ns
    int64_t delayTicks = 0;       // the codec delay the demuxer takes off the block times
    bool encoded = false, scaled = false;
    QByteArray entry;             // the TrackEntry as written
    // Filled in by the cut.
    const AVStream* st = nullptr; // the demuxer's stream of it
    StreamKind kind = KindCount;
    bool kept = false;
    int64_t outEnd = -1;          // output ticks where its last kept block ends
};

struct MkvBlock {
    int64_t pos = 0, end = 0;       // the SimpleBlock or BlockGroup, header included
    int64_t frame = 0, frameEnd = 0;
    int64_t data = 0;               // the Block's payload from its track number on: the demuxer's packet position
    int relAt = 0;                  // offset of the relative time from pos
    int cluster = 0;
    int track = -1;                 // index into the tracks; -1 for a track the file does not declare
    int64_t ticks = 0;              // cluster time plus relative time
    int64_t duration = 0;           // ticks the block states, 0 where none
    int64_t gap = 0;                // ticks to the track's next block, 0 for its last
    bool key = false, laced = false;
    // Filled in by the cut.
    int64_t t = 0;                  // media time (100 ns from the origin) as the demuxer tells it
    bool kept = false;
};

struct MkvCluster {
    ebml::Element el;
    int64_t ticks = -1;
    size_t first = 0, count = 0;  // its blocks
};

// One file, opened and read once; the parse stops at anything it does not understand.
class CMkvStructure {
public:
    CMkvStructure() = default;
    CMkvStructure(const CMkvStructure&) = delete;
    CMkvStructure& operator=(const CMkvStructure&) = delete;
    ~CMkvStructure();

    // False when the file cannot be opened or is no Matroska or WebM file.
    bool Open(const QString& path);
    // False with Why() where the structure cannot be read, or the file is cut off.
    bool Parse(const std::atomic<bool>& cancel);
    const QString& Why() const { return m_why; }

    bool ReadAt(int64_t at, int64_t n, QByteArray& out) const;
    int Handle() const { return m_in; }
    int64_t Size() const { return m_fileSize; }

    QByteArray ebmlHeader, docType;  // the EBML header as written, and its document type
    std::optional<ebml::Element> infoEl, tracksEl, chaptersEl, tagsEl, attachmentsEl;
    QByteArray info, tracksElement, chapters, tags;  // those elements as written
    int64_t scale = 1000000;  // ns per tick
    double statedTicks = -1;  // the length the segment information states
    std::vector<MkvTrack> tracks;
    std::vector<MkvCluster> clusters;
    std::vector<MkvBlock> blocks;

private:
    bool ParseCluster(ebml::Element& c, int64_t limit);
    bool ParseBlock(const ebml::Element& e, int64_t limit, bool simple, MkvBlock& b);
    bool ParseTracks();
    bool Header(int64_t at, int64_t limit, ebml::Element& e) const;
    // n bytes of the file from at (n at most kPeekMost), or null where they cannot be read.
    // Read through a window of a few pages: a file's every block head is looked at, and those
    // of a picture's audio and the next picture mostly lie within a few kilobytes.
    static constexpr int64_t kPeekMost = 4096;
    const uint8_t* Peek(int64_t at, int64_t n) const;
    bool Refuse(const QString& why)
    {
        m_why = why;
        return false;
    }
    bool Damaged(int64_t at) { return Refuse(QStringLiteral("its structure cannot be read at byte %1").arg(at)); }

    int m_in = -1;
    int64_t m_fileSize = 0;
    mutable std::vector<uint8_t> m_window;
    mutable int64_t m_windowAt = 0;
    int64_t m_segmentEnd = 0;
    QString m_why;
};

} // namespace editengine
