#pragma once
// The EBML elements Matroska and WebM files are built of: headers read from bytes at a known
// file position, and elements built in memory for writing.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace editengine::ebml {

// Element IDs as written, length marker included.
enum : uint32_t {
    kEbml = 0x1A45DFA3,
    kDocType = 0x4282,
    kSegment = 0x18538067,
    kSeekHead = 0x114D9B74,
    kSeek = 0x4DBB,
    kSeekId = 0x53AB,
    kSeekPosition = 0x53AC,
    kInfo = 0x1549A966,
    kTimestampScale = 0x2AD7B1,
    kDuration = 0x4489,
    kSegmentUid = 0x73A4,
    kPrevUid = 0x3CB923,
    kNextUid = 0x3EB923,
    kTracks = 0x1654AE6B,
    kTrackEntry = 0xAE,
    kTrackNumber = 0xD7,
    kTrackUid = 0x73C5,
    kTrackType = 0x83,
    kDefaultDuration = 0x23E383,
    kTrackTimestampScale = 0x23314F,
    kCodecDelay = 0x56AA,
    kContentEncodings = 0x6D80,
    kCluster = 0x1F43B675,
    kTimestamp = 0xE7,
    kPosition = 0xA7,
    kPrevSize = 0xAB,
    kSimpleBlock = 0xA3,
    kBlockGroup = 0xA0,
    kBlock = 0xA1,
    kBlockDuration = 0x9B,
    kReferenceBlock = 0xFB,
    kCues = 0x1C53BB6B,
    kCuePoint = 0xBB,
    kCueTime = 0xB3,
    kCueTrackPositions = 0xB7,
    kCueTrack = 0xF7,
    kCueClusterPosition = 0xF1,
    kCueRelativePosition = 0xF0,
    kChapters = 0x1043A770,
    kEditionEntry = 0x45B9,
    kChapterAtom = 0xB6,
    kChapterTimeStart = 0x91,
    kChapterTimeEnd = 0x92,
    kTags = 0x1254C367,
    kTag = 0x7373,
    kTargets = 0x63C0,
    kTagTrackUid = 0x63C5,
    kSimpleTag = 0x67C8,
    kTagName = 0x45A3,
    kTagString = 0x4487,
    kAttachments = 0x1941A469,
    kVoid = 0xEC,
    kCrc32 = 0xBF,
};

constexpr int64_t kUnknownSize = -1;

struct Element {
    uint32_t id = 0;
    int64_t pos = 0;         // of the ID in the file
    int headerSize = 0;      // ID and size
    int64_t size = 0;        // of the data; kUnknownSize for elements that run on until their parent's next child
    int64_t Data() const { return pos + headerSize; }
    int64_t End() const { return pos + headerSize + size; }
};

// Reads the header of the element at file position pos from its first n bytes. False where the
// bytes hold no valid header (damaged, or cut off).
bool ParseHeader(const uint8_t* p, size_t n, int64_t pos, Element& e);
// A variable-length integer without its length marker (track numbers in blocks); 0 length
// where invalid.
uint64_t ReadVint(const uint8_t* p, size_t n, int* length);
uint64_t ReadUint(const uint8_t* p, size_t n);
double ReadFloat(const uint8_t* p, size_t n);

// The children of a master element held in memory, one after the other.
class CChildren {
public:
    CChildren(const QByteArray& bytes, int64_t from, int64_t to) : m_bytes(bytes), m_at(from), m_to(to) {}
    // The next child; false at the end or at a damaged child (then Damaged()).
    bool Next(Element& e);
    bool Damaged() const { return m_damaged; }
    const uint8_t* DataOf(const Element& e) const { return reinterpret_cast<const uint8_t*>(m_bytes.constData()) + e.Data(); }
    QByteArray Whole(const Element& e) const { return m_bytes.mid(qsizetype(e.pos), qsizetype(e.End() - e.pos)); }

private:
    const QByteArray& m_bytes;
    int64_t m_at, m_to;
    bool m_damaged = false;
};

// Elements written one after the other into memory.
class CWriter {
public:
    void Id(uint32_t id);
    // A size in width bytes (0: as few as it takes).
    void Size(uint64_t size, int width = 0);
    // An unsigned integer in width bytes (0: as few as it takes).
    void Uint(uint32_t id, uint64_t value, int width = 0);
    void Float(uint32_t id, double value);
    void Binary(uint32_t id, const QByteArray& bytes);
    void Master(uint32_t id, const QByteArray& body) { Binary(id, body); }
    void Raw(const QByteArray& bytes) { m_bytes += bytes; }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

} // namespace editengine::ebml
