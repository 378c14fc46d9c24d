/*
 * Reads a Matroska or WebM file by stepping from element header to element header, so that frame
 * payloads are skipped by arithmetic on positions. Open must succeed before Parse, since Parse
 * finds the segment right behind the EBML header that Open stored. Parse walks the segment once,
 * hands each cluster to ParseCluster and its blocks to ParseBlock, and keeps the small elements
 * whole as bytes. ParseTracks runs last, because it needs the tick scale and all blocks to turn
 * track numbers into indexes and work out gaps.
 */
#include "MkvStructure.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace editengine {

using namespace ebml;

namespace {
constexpr int64_t kMaxHeaderBytes = int64_t(64) << 20;  // info, tracks, chapters, tags read whole
} // namespace

CMkvStructure::~CMkvStructure()
{
    if (m_in >= 0)
        ::close(m_in);
}

// Loops because pread may return fewer bytes than asked for. On failure out already has its full
// length but its tail is not filled, so it must not be used. pread takes its own position, so
// calls do not disturb each other through the file offset.
bool CMkvStructure::ReadAt(int64_t at, int64_t n, QByteArray& out) const
{
    out.resize(qsizetype(n));
    int64_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_in, out.data() + done, size_t(n - done), at + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// The pointer goes into the shared window and holds only until a later call moves it. Though
// const, the method changes that window, so calls on one object must not run in parallel. A
// request for zero bytes also gives null, which callers have to tell apart from a failure.
const uint8_t* CMkvStructure::Peek(int64_t at, int64_t n) const
{
    constexpr int64_t kPage = 4096, kWindow = 4 * kPage;
    // The window starts at a page boundary, up to a page less one byte before the wanted position,
    // and must still hold the largest request. For at 5000 it starts at 4096 and runs to 20480,
    // well past 5000 + 4096.
    static_assert(kWindow >= kPeekMost + kPage);
    if (n <= 0 || n > kPeekMost || at < 0 || at + n > m_fileSize)
        return nullptr;
    if (at < m_windowAt || at + n > m_windowAt + int64_t(m_window.size())) {
        m_windowAt = at / kPage * kPage;
        m_window.resize(size_t(std::min(kWindow, m_fileSize - m_windowAt)));
        ssize_t got;
        do
            got = ::pread(m_in, m_window.data(), m_window.size(), m_windowAt);
        while (got < 0 && errno == EINTR);
        // A failed read leaves the window empty, so the next call reads again instead of using
        // stale bytes.
        m_window.resize(size_t(std::max<ssize_t>(got, 0)));
        if (at + n > m_windowAt + int64_t(m_window.size()))
            return nullptr;
    }
    return m_window.data() + (at - m_windowAt);
}

// Twelve bytes hold the longest header, a four-byte id and an eight-byte size. Near the limit
// fewer are offered, and at the limit none, which makes Peek give null and this return false.
bool CMkvStructure::Header(int64_t at, int64_t limit, Element& e) const
{
    const int64_t n = std::min<int64_t>(12, std::min(limit, m_fileSize) - at);
    const uint8_t* p = Peek(at, n);
    return p && ParseHeader(p, size_t(n), at, e);
}

bool CMkvStructure::Open(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    m_in = ::open(local.constData(), O_RDONLY | O_CLOEXEC);
    if (m_in < 0)
        return false;  // the stream-copy writer names the fault
    m_fileSize = QFileInfo(path).size();
    Element ebml;
    if (!Header(0, m_fileSize, ebml) || ebml.id != kEbml || ebml.size == kUnknownSize || ebml.size > 4096)
        return false;
    if (!ReadAt(0, ebml.End(), ebmlHeader))
        return false;
    // The EBML header lies at the start of the file, so its file positions serve as offsets into
    // the buffer too.
    CChildren kids(ebmlHeader, ebml.Data(), ebml.End());
    for (Element e; kids.Next(e);)
        if (e.id == kDocType)
            docType = QByteArray(reinterpret_cast<const char*>(kids.DataOf(e)), qsizetype(e.size));
    // EBML strings may be padded with zero bytes, which would defeat the comparison below.
    while (docType.endsWith('\0'))
        docType.chop(1);
    return docType == "matroska" || docType == "webm";
}

bool CMkvStructure::Parse(const std::atomic<bool>& cancel)
{
    Element seg;
    const int64_t at0 = int64_t(ebmlHeader.size());
    if (!Header(at0, m_fileSize, seg) || seg.id != kSegment)
        return Damaged(at0);
    m_segmentEnd = seg.size == kUnknownSize ? m_fileSize : seg.End();
    if (m_segmentEnd > m_fileSize)
        return Refuse(QStringLiteral("it is cut off"));
    int64_t at = seg.Data();
    // Notes where a top-level element lies and, where a body is given, reads it whole with its
    // header. A second one of the same kind is refused, since there is one slot for each.
    auto keep = [&](std::optional<Element>& slot, const Element& e, QByteArray* body, const char* what) {
        if (slot)
            return Refuse(QStringLiteral("it holds more than one %1 element").arg(QLatin1String(what)));
        slot = e;
        if (!body)
            return true;
        if (e.size > kMaxHeaderBytes)
            return Refuse(QStringLiteral("its %1 are too large").arg(QLatin1String(what)));
        if (!ReadAt(e.pos, e.End() - e.pos, *body))
            return Damaged(e.pos);
        return true;
    };
    while (at < m_segmentEnd) {
        if (cancel.load())
            return Refuse(QStringLiteral("stopped"));
        Element e;
        if (!Header(at, m_segmentEnd, e))
            return Damaged(at);
        if (e.id == kCluster) {
            // For a cluster of unknown size this also fills in e.size, on which the step to the
            // next element below relies.
            if (!ParseCluster(e, m_segmentEnd))
                return false;
        } else if (e.size == kUnknownSize) {
            // Without a size there is no telling where the next element begins; only clusters have
            // a rule for finding their end.
            return Damaged(at);
        } else if (e.End() > m_segmentEnd) {
            return Refuse(QStringLiteral("it is cut off"));
        } else {
            bool ok = true;
            switch (e.id) {
            case kInfo: ok = keep(infoEl, e, &info, "segment information"); break;
            case kTracks: ok = keep(tracksEl, e, &tracksElement, "track"); break;
            case kChapters: ok = keep(chaptersEl, e, &chapters, "chapter"); break;
            case kTags: ok = keep(tagsEl, e, &tags, "tag"); break;
            case kAttachments: ok = keep(attachmentsEl, e, nullptr, "attachment"); break;
            case kSeekHead:
            case kCues:
            case kVoid:
            case kCrc32: break;  // written anew, or of no use in the output
            default: return Refuse(QStringLiteral("it holds an element (0x%1) the cluster copy does not know").arg(e.id, 0, 16));
            }
            if (!ok)
                return false;
        }
        at = e.End();
    }
    // Checked after the walk, as these elements may come in any order, even behind the clusters.
    if (!infoEl || !tracksEl)
        return Refuse(QStringLiteral("it has no segment information or tracks"));
    // The buffer begins with the element's own header, so its children start at Data() - pos.
    CChildren kids(info, infoEl->Data() - infoEl->pos, info.size());
    for (Element e; kids.Next(e);) {
        if (e.id == kTimestampScale)
            scale = int64_t(ReadUint(kids.DataOf(e), size_t(e.size)));
        else if (e.id == kDuration)
            statedTicks = ReadFloat(kids.DataOf(e), size_t(e.size));
    }
    if (kids.Damaged() || scale <= 0)
        return Damaged(infoEl->pos);
    return ParseTracks();
}

bool CMkvStructure::ParseTracks()
{
    const int64_t base = tracksEl->pos;
    CChildren entries(tracksElement, tracksEl->Data() - base, tracksElement.size());
    for (Element e; entries.Next(e);) {
        if (e.id != kTrackEntry)
            continue;
        // Offsets here count from the start of the tracks element; adding base turns them back
        // into file positions for the message.
        MkvTrack t;
        t.entry = entries.Whole(e);
        CChildren kids(tracksElement, e.Data(), e.End());
        for (Element k; kids.Next(k);) {
            const uint8_t* d = kids.DataOf(k);
            switch (k.id) {
            case kTrackNumber: t.number = ReadUint(d, size_t(k.size)); break;
            case kTrackUid: t.uid = ReadUint(d, size_t(k.size)); break;
            case kTrackType: t.type = ReadUint(d, size_t(k.size)); break;
            case kDefaultDuration: t.defaultDuration = int64_t(ReadUint(d, size_t(k.size))); break;
            // The delay is stated in nanoseconds and rounded to whole ticks: 6500000 at a scale of
            // 1000000 becomes 7.
            case kCodecDelay: t.delayTicks = int64_t(std::llround(double(ReadUint(d, size_t(k.size))) / double(scale))); break;
            case kContentEncodings: t.encoded = true; break;
            case kTrackTimestampScale: t.scaled = ReadFloat(d, size_t(k.size)) != 1.0; break;
            default: break;
            }
        }
        if (kids.Damaged())
            return Damaged(base + e.pos);
        tracks.push_back(t);
    }
    if (entries.Damaged())
        return Damaged(base);
    // Going backwards, next holds the time of the following block of each track. Blocks at 0, 40
    // and 80 get gaps of 40, 40 and 0; where the following block is shown earlier, as with
    // reordered pictures, the gap is 0.
    std::vector<int64_t> next(tracks.size(), -1);
    for (size_t k = blocks.size(); k-- > 0;) {
        MkvBlock& b = blocks[k];
        // Until now track held the file's track number; it is saved before the field is reused for
        // the index.
        const uint64_t number = uint64_t(b.track);
        b.track = -1;
        for (size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].number == number)
                b.track = int(i);
        if (b.track < 0)
            continue;
        int64_t& after = next[size_t(b.track)];
        b.gap = after > b.ticks ? after - b.ticks : 0;
        after = b.ticks;
    }
    return true;
}

// Fills in one block from a SimpleBlock or a BlockGroup. pos and end span the outer element, while
// data and frame point into the block itself, which in a group lies deeper. The time left in ticks
// is only the relative one; ParseCluster adds the cluster's.
bool CMkvStructure::ParseBlock(const Element& e, int64_t limit, bool simple, MkvBlock& b)
{
    b.pos = e.pos;
    b.end = e.End();
    Element block = e;
    if (!simple) {
        // A group: its block, how long it lasts, and whether it refers to other pictures.
        bool found = false;
        // A Block inside a group has no key flag of its own, so it counts as key until a reference
        // to another picture turns up.
        b.key = true;
        for (int64_t at = e.Data(); at < e.End();) {
            Element k;
            if (!Header(at, e.End(), k) || k.size == kUnknownSize || k.End() > e.End())
                return Damaged(at);
            if (k.id == kBlock) {
                block = k;
                found = true;
            } else if (k.id == kReferenceBlock) {
                b.key = false;
            } else if (k.id == kBlockDuration) {
                const uint8_t* d = k.size <= 8 ? Peek(k.Data(), k.size) : nullptr;
                if (!d && k.size > 0)
                    return Damaged(at);
                b.duration = int64_t(ReadUint(d, size_t(k.size)));
            }
            at = k.End();
        }
        if (!found)
            return Damaged(e.pos);
    }
    // The head is the track number (one to eight bytes), two bytes of time and one of flags, so at
    // least four bytes and at most eleven.
    const int64_t n = std::min<int64_t>(12, std::min(limit, block.End()) - block.Data());
    const uint8_t* h = n >= 4 ? Peek(block.Data(), n) : nullptr;
    if (!h)
        return Damaged(block.pos);
    int len = 0;
    const uint64_t number = ReadVint(h, size_t(n), &len);
    if (len == 0 || len + 3 > n)
        return Damaged(block.pos);
    b.track = int(std::min<uint64_t>(number, 0x7FFFFFFF));  // a number until the tracks are known
    // Counted from the outer element: a SimpleBlock with a three-byte header and a one-byte track
    // number gives 4.
    b.relAt = int(block.Data() - e.pos) + len;
    // Big-endian and signed, so a block may lie before its cluster's time: FF F6 is -10, which in
    // a cluster at 1000 makes 990.
    b.ticks = int16_t(uint16_t(h[len] << 8 | h[len + 1]));
    const uint8_t flags = h[len + 2];
    if (simple)
        b.key = flags & 0x80;
    // For a laced block, frame to frameEnd takes in the lace's size table and all its frames, not
    // a single frame.
    b.laced = flags & 0x06;
    b.data = block.Data();
    b.frame = block.Data() + len + 3;
    b.frameEnd = block.End();
    return true;
}

// Appends the cluster and its blocks, which thus lie in one unbroken run from first. c is changed
// where its size was unknown, so the caller can step past it.
bool CMkvStructure::ParseCluster(Element& c, int64_t limit)
{
    MkvCluster cl;
    cl.first = blocks.size();
    const bool unknown = c.size == kUnknownSize;
    const int64_t end = unknown ? limit : c.End();
    if (end > m_fileSize)
        return Refuse(QStringLiteral("it is cut off"));
    int64_t at = c.Data();
    while (at < end) {
        Element e;
        if (!Header(at, end, e))
            return Damaged(at);
        // A cluster of unknown size ends where the next element of the segment begins.
        if (unknown && (e.id == kCluster || e.id == kCues || e.id == kTags || e.id == kChapters || e.id == kAttachments
                        || e.id == kSeekHead || e.id == kInfo || e.id == kTracks))
            break;
        // An element running past the file's end means a truncated file; one that only overruns
        // its cluster is reported as damage.
        if (e.size == kUnknownSize || e.End() > end)
            return e.End() > m_fileSize ? Refuse(QStringLiteral("it is cut off")) : Damaged(at);
        switch (e.id) {
        case kTimestamp: {
            const uint8_t* d = e.size <= 8 ? Peek(e.Data(), e.size) : nullptr;
            if (!d && e.size > 0)
                return Damaged(at);
            cl.ticks = int64_t(ReadUint(d, size_t(e.size)));
            break;
        }
        case kSimpleBlock:
        case kBlockGroup: {
            MkvBlock b;
            // ticks starts at -1, so a negative value means no timestamp has been met yet and
            // block times cannot be formed.
            if (cl.ticks < 0)
                return Refuse(QStringLiteral("a cluster at byte %1 states its time after its blocks").arg(c.pos));
            if (!ParseBlock(e, end, e.id == kSimpleBlock, b))
                return false;
            // The cluster is appended only after its blocks, so the present count is the index it
            // will get.
            b.cluster = int(clusters.size());
            b.ticks += cl.ticks;
            blocks.push_back(b);
            break;
        }
        case kPosition:
        case kPrevSize:
        case kCrc32:
        case kVoid: break;  // not carried into the output
        default: return Refuse(QStringLiteral("a cluster holds an element (0x%1) the cluster copy does not know").arg(e.id, 0, 16));
        }
        at = e.End();
    }
    if (unknown)
        c.size = at - c.Data();
    cl.el = c;
    cl.count = blocks.size() - cl.first;
    clusters.push_back(cl);
    return true;
}

} // namespace editengine
