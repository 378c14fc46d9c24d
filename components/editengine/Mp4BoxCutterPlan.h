#pragma once
// The MP4 copies' shared planning, for the key-frame cut (Mp4BoxCutter.cpp) and the
// frame-accurate one (Mp4BoxCutterAccurate.cpp): the writer's run that lays out the index
// without the media data, what the copy writes and where each packet lands, what both learn of
// the source first, and the written copy.
#include <QFile>
#include <QString>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "EditJob.h"
#include "FrameAccurateWriter.h"
#include "Mp4Boxes.h"
#include "StreamCopyWriter.h"
#include "WriterSupport.h"
#include "platform/ffmpeg/MediaIO.h"
#include "platform/ffmpeg/PollingInput.h"

namespace editengine::mp4copy {

using SamplePlaces = std::vector<std::pair<int64_t, int>>;  // place and size of each sample, sorted

constexpr int64_t kCopyStep = 16 << 20;  // the kernel copies this much between looks at the stop flag
constexpr int kSinkBuffer = 64 << 10;
constexpr int64_t kMaxHeld = 64 << 20;   // coded pictures a frame-accurate plan keeps in memory

inline WriteResult NotHere(const QString& why) { return WriteResult {E_NOTIMPL, why, QString()}; }

struct WrittenPacket {
    int clip;
    int64_t pos;    // in the source; -1 for bytes of the writer's own
    int size;
    int held = -1;  // those bytes, among the plan's held ones
};

// The planning run's reader and output: the muxer's header and index are kept in memory, the
// media data it writes between them is counted and dropped.
// The same for the frame-accurate writer, which also hands over the pictures it codes.
class CPlan : public ICopyRehearsal, public IAccurateRehearsal {
public:
    CPlan(std::vector<ff::ByteRange> hollow, const QString& path) : m_hollow(std::move(hollow)), m_path(path) {}
    ~CPlan() override
    {
        if (m_pb)
            av_freep(&m_pb->buffer);
        avio_context_free(&m_pb);
    }
    CPlan(const CPlan&) = delete;
    CPlan& operator=(const CPlan&) = delete;

    bool Open()
    {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kSinkBuffer));
        m_pb = buffer ? avio_alloc_context(buffer, kSinkBuffer, 1, this, nullptr, &CPlan::WriteThunk, &CPlan::SeekThunk) : nullptr;
        if (!m_pb) {
            av_free(buffer);
            return false;
        }
        m_pb->direct = 1;  // the media data goes straight to the counter, not through the buffer
        return true;
    }

    const std::vector<ff::ByteRange>* Hollow() const override { return &m_hollow; }
    bool InHollow(int64_t pos) const override
    {
        const auto r = std::upper_bound(m_hollow.begin(), m_hollow.end(), pos,
                                        [](int64_t at, const ff::ByteRange& range) { return at < range.end; });
        return pos >= 0 && r != m_hollow.end() && pos >= r->begin;
    }
    AVIOContext* Output() override { return m_pb; }
    bool DataBegins(AVFormatContext* oc, QString* why) override
    {
        avio_flush(oc->pb);
        m_dataBegin = avio_tell(oc->pb);
        m_keeping = false;
        return Healthy(oc, why);
    }
    bool DataEnds(AVFormatContext* oc, QString* why) override
    {
        const int rc = av_interleaved_write_frame(oc, nullptr);  // what the interleaver still holds
        if (rc < 0) {
            *why = ff::Error::From(rc, QStringLiteral("av_interleaved_write_frame"), m_path).ToString();
            return false;
        }
        avio_flush(oc->pb);
        m_dataEnd = avio_tell(oc->pb);
        m_keeping = true;
        m_streams = int(oc->nb_streams);
        return Healthy(oc, why);
    }
    void Written(int clip, int stream, int64_t pos, int size) override
    {
        if (stream >= int(m_written.size()))
            m_written.resize(size_t(stream) + 1);
        m_written[size_t(stream)].push_back(WrittenPacket {clip, pos, size});
    }
    void Written(int stream, const AVPacket* pkt, int64_t sourcePos, bool asInSource) override
    {
        if (asInSource) {
            Written(0, stream, sourcePos, pkt->size);
            return;
        }
        Written(0, stream, -1, pkt->size);
        // A cut that codes more than its ends is left to the writer, which holds none of it.
        m_heldBytes += pkt->size;
        if (m_heldBytes > kMaxHeld) {
            m_stray = true;
            return;
        }
        m_written[size_t(stream)].back().held = int(m_held.size());
        m_held.emplace_back(pkt->data, pkt->data + pkt->size);
    }
    const std::vector<uint8_t>& Held(int k) const { return m_held[size_t(k)]; }

    const std::vector<std::vector<WrittenPacket>>& Packets() const { return m_written; }
    int Streams() const { return m_streams; }
    int64_t DataBegin() const { return m_dataBegin; }
    int64_t DataEnd() const { return m_dataEnd; }
    bool Stray() const { return m_stray; }
    const std::vector<uint8_t>& Head() const { return m_head; }
    const std::vector<uint8_t>& Tail() const { return m_tail; }

private:
    bool Healthy(AVFormatContext* oc, QString* why) const
    {
        if (oc->pb->error >= 0 && !m_stray)
            return true;
        *why = QStringLiteral("the index of %1 could not be laid out").arg(m_path);
        return false;
    }

    static int WriteThunk(void* opaque, uint8_t* buf, int size) { return static_cast<CPlan*>(opaque)->Write(buf, size); }
    static int64_t SeekThunk(void* opaque, int64_t offset, int whence)
    {
        return static_cast<CPlan*>(opaque)->Seek(offset, whence);
    }

    int Write(const uint8_t* buf, int size)
    {
        const int64_t at = m_pos;
        m_pos += size;
        m_end = std::max(m_end, m_pos);
        if (!m_keeping) {
            m_stray = m_stray || at < m_dataBegin;
            return size;
        }
        if (m_dataBegin < 0 || m_pos <= m_dataBegin)
            Put(m_head, at, buf, size);
        else if (m_dataEnd >= 0 && at >= m_dataEnd)
            Put(m_tail, at - m_dataEnd, buf, size);
        else
            m_stray = true;  // over the media data: the copy would not hold it
        return size;
    }
    static void Put(std::vector<uint8_t>& into, int64_t at, const uint8_t* buf, int size)
    {
        if (into.size() < size_t(at + size))
            into.resize(size_t(at + size));
        std::memcpy(into.data() + at, buf, size_t(size));
    }
    int64_t Seek(int64_t offset, int whence)
    {
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return m_end;
        case SEEK_SET: break;
        case SEEK_CUR: offset += m_pos; break;
        case SEEK_END: offset += m_end; break;
        default: return AVERROR(EINVAL);
        }
        if (offset < 0)
            return AVERROR(EINVAL);
        m_pos = offset;
        return offset;
    }

    std::vector<ff::ByteRange> m_hollow;
    QString m_path;
    AVIOContext* m_pb = nullptr;
    int64_t m_pos = 0, m_end = 0;
    bool m_keeping = true;
    bool m_stray = false;
    int64_t m_dataBegin = -1, m_dataEnd = -1;
    int m_streams = 0;
    std::vector<uint8_t> m_head, m_tail;
    std::vector<std::vector<WrittenPacket>> m_written;  // per output stream
    std::vector<std::vector<uint8_t>> m_held;
    int64_t m_heldBytes = 0;
};

// A piece of the output's media data: a stretch of the source, or bytes of its own.
struct Piece {
    ff::ByteRange source {0, 0};
    const std::vector<uint8_t>* bytes = nullptr;
    int64_t Size() const { return bytes ? int64_t(bytes->size()) : source.end - source.begin; }
};

// What the copy writes: the bytes before the media data, its pieces (a stretch of the source per
// clip, and for a frame-accurate cut the coded pictures and the samples about the seams), the
// media data the muxer added at its end (chapter text), and the index after it.
struct Layout {
    std::vector<uint8_t> prefix;
    int64_t pad = 0;  // a free box before the media data's, putting the first stretch where it lies within a page in the source
    std::vector<Piece> pieces;
    std::vector<uint8_t> added;
    std::vector<uint8_t> index;
    int64_t Payload() const
    {
        int64_t n = int64_t(added.size());
        for (const Piece& p : pieces)
            n += p.Size();
        return n;
    }
};

// Where each written packet lies in the output, per output stream, and where the muxer's own
// media data follows the pieces.
struct Places {
    std::vector<std::vector<int64_t>> at;
    int64_t addedAt = 0;
};
using PlaceFn = std::function<bool(Layout*, Places*, QString*)>;

// Whether a written packet is the source's sample as the index lists it.
inline bool IsSourceSample(const SamplePlaces& sourceSamples, const WrittenPacket& w)
{
    const auto known = std::lower_bound(sourceSamples.begin(), sourceSamples.end(), std::make_pair(w.pos, INT_MIN));
    return w.pos >= 0 && known != sourceSamples.end() && known->first == w.pos && known->second == w.size;
}

// What both cuts learn of the source before they plan: the streams copied, in output order,
// and the places of the samples, as pairs and as ranges.
struct Inspected {
    QFile file;
    ff::InputPtr ic;
    std::vector<AVCodecParameters*> pars;
    SamplePlaces samples;
    std::vector<ff::ByteRange> ranges;
};

// Turns the planning run's header and index into the output's: each track's samples pointed at
// where the copy puts them. Empty why on success.
bool LayOut(const CPlan& plan, const PlaceFn& place, Layout* layout, QString* why);

WriteResult OutputFailed(const QFile& out);

// Writes the copy into out: the bytes before the media data, its box header, the pieces from
// firstPiece on (those before it are in place already), the muxer's own media data and the
// index. A failed or stopped copy leaves no file.
WriteResult WriteCopy(const OutputJob& job, QFile& file, QFile& out, const Layout& layout, size_t firstPiece,
                      const std::atomic<bool>& cancel, const ProgressFn& progress, double done);

// S_OK where the job's source and output allow a copy of the media data; else E_NOTIMPL with
// why (empty when the source is no MP4/MOV file at all).
WriteResult Inspect(const OutputJob& job, const std::atomic<bool>& cancel, Inspected* src);

} // namespace editengine::mp4copy
