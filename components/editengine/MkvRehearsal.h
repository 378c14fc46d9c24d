#pragma once
// The frame-accurate writer's run for a Matroska cut that lays out its own output: what the
// writer hands over is kept, and the middle is told or copied from the cluster structure.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "FrameAccurateWriter.h"
#include "MkvCut.h"
#include "MkvStructure.h"
#include "platform/ffmpeg/PollingInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace editengine::mkvcut {

// A packet's length where the writer gave none, as its muxer fills it in: from the sound
// frame's samples, or the stream's picture rate.
int64_t MuxerDuration(const AVStream* st, int size);

// The frame-accurate writer's run for a cut laid out here: the source's middle is read hollow,
// no packet goes to the muxer, and each packet is kept as the source's block it is, or as its
// bytes where it is none as it lies (coded, changed, or a frame of a laced block).
class CMkvRehearsal : public IAccurateRehearsal {
public:
    // A packet as the writer handed it over, in its output stream's time base.
    struct Told {
        int out = 0;
        int64_t pts = AV_NOPTS_VALUE, dts = AV_NOPTS_VALUE, duration = 0;
        bool key = false;
        int block = -1;    // the source's block it is, as it lies there
        QByteArray bytes;  // else its bytes
    };

    // copy, where given, copies the middle once the writer comes to it; headerBound: the most
    // the output's elements before its clusters take.
    CMkvRehearsal(const CMkvStructure& file, const QString& path, std::vector<ff::ByteRange> unread, std::optional<MkvMiddle> middle,
                  CMiddleCopy* copy = nullptr, int64_t headerBound = 0)
        : m_file(file), m_path(path), m_unread(std::move(unread)), m_middle(middle), m_copy(copy), m_headerBound(headerBound)
    {
        for (size_t i = 0; i < file.blocks.size(); ++i)
            m_byData.emplace_back(file.blocks[i].data, int(i));
        std::sort(m_byData.begin(), m_byData.end());
    }
    ~CMkvRehearsal() override
    {
        if (m_pb)
            av_freep(&m_pb->buffer);
        avio_context_free(&m_pb);
    }
    CMkvRehearsal(const CMkvRehearsal&) = delete;
    CMkvRehearsal& operator=(const CMkvRehearsal&) = delete;

    // The muxer's header and trailer go nowhere.
    bool Open()
    {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kSinkBuffer));
        m_pb = buffer ? avio_alloc_context(buffer, kSinkBuffer, 1, this, nullptr, &CMkvRehearsal::Drop, nullptr) : nullptr;
        if (!m_pb)
            av_free(buffer);
        return m_pb != nullptr;
    }

    const std::vector<ff::ByteRange>* Hollow() const override { return &m_unread; }
    // pos is where the demuxer says a packet lies: its block's payload, whose frame may be unread.
    bool InHollow(int64_t pos) const override
    {
        const int b = BlockAt(pos);
        if (b < 0)
            return false;
        const int64_t frame = m_file.blocks[size_t(b)].frame;
        return std::binary_search(m_unread.begin(), m_unread.end(), ff::ByteRange {frame, frame},
                                  [](const ff::ByteRange& x, const ff::ByteRange& y) { return x.begin < y.begin; });
    }
    AVIOContext* Output() override { return m_pb; }
    bool Muxes() const override { return false; }
    void Chosen(const std::vector<int>& inputs) override { m_inputs = inputs; }
    bool DataBegins(AVFormatContext* oc, QString* why) override
    {
        if (QByteArray(oc->oformat->name) != m_file.docType) {
            *why = QStringLiteral("the output is no %1 file").arg(QString::fromLatin1(m_file.docType));
            return false;
        }
        for (unsigned i = 0; i < oc->nb_streams; ++i) {
            m_streams.push_back(oc->streams[i]);
            m_bases.push_back(oc->streams[i]->time_base);
            m_types.push_back(oc->streams[i]->codecpar->codec_type);
            // The attachments the writer carries along are copied from the source's element.
            if (i >= m_inputs.size() && m_types.back() != AVMEDIA_TYPE_ATTACHMENT) {
                *why = QStringLiteral("the writer adds streams of its own");
                return false;
            }
        }
        if (m_middle && !CanPass())
            m_middle.reset();
        return true;
    }
    bool DataEnds(AVFormatContext*, QString* why) override
    {
        if (m_why.isEmpty() && m_pass != Pass::Seeking && (m_pass != Pass::Done || TellMiddle()))
            return true;
        if (m_pass == Pass::Seeking)
            Unpassed(QStringLiteral("the reading did not come back after the middle"));
        *why = m_why;
        return false;
    }
    // Packets of the middle, once it begins, are passed over, and the reading moves on to the
    // key picture after it; from there on the demuxer must hand over each block as it lies.
    bool Takes(AVFormatContext* ic, const AVPacket* pkt, QString* why) override
    {
        if (m_pass == Pass::Off || m_pass == Pass::Done || pkt->pos < 0)
            return true;
        if (m_pass == Pass::Waiting) {
            if (pkt->pos < m_file.blocks[m_middle->first].data)
                return true;
            m_splice = m_told.size();
            StartCopy();
            const MkvBlock& key = m_file.blocks[m_middle->key];
            const int64_t at = key.ticks - m_file.tracks[size_t(m_lead)].delayTicks;
            if (const int rc = av_seek_frame(ic, m_lead, at, AVSEEK_FLAG_BACKWARD); rc < 0) {
                *why = Unpassed(ff::Error::From(rc, QStringLiteral("av_seek_frame"), m_path).ToString());
                return false;
            }
            m_pass = Pass::Seeking;
            return false;
        }
        // The seek may land on an earlier cluster, read again up to the middle's end.
        if (pkt->pos < m_file.blocks[m_middle->end].data)
            return false;
        // The demuxer, sought, passes over blocks shown before the key picture up to the first
        // it hands over that is no text; after a text block, it might pass over more.
        const int b = BlockAt(pkt->pos);
        const int track = b < 0 ? -1 : m_file.blocks[size_t(b)].track;
        if (b < int(m_middle->end) || b > int(m_middle->key) || track < 0 || m_file.tracks[size_t(track)].type == 0x11) {
            *why = Unpassed(QStringLiteral("the reading came back at byte %1, past the key picture at %2")
                                .arg(pkt->pos)
                                .arg(m_file.blocks[m_middle->key].pos));
            return false;
        }
        m_resumed = size_t(b);
        m_pass = Pass::Done;
        return true;
    }
    void Written(int stream, const AVPacket* pkt, int64_t sourcePos, bool asInSource) override
    {
        if (!m_why.isEmpty())
            return;
        Told t;
        t.out = stream;
        t.pts = pkt->pts;
        t.dts = pkt->dts;
        t.duration = pkt->duration > 0 ? pkt->duration : MuxerDuration(m_streams[size_t(stream)], pkt->size);
        t.key = pkt->flags & AV_PKT_FLAG_KEY;
        const int b = asInSource ? BlockAt(sourcePos) : -1;
        const MkvBlock* block = b >= 0 ? &m_file.blocks[size_t(b)] : nullptr;
        // The demuxer hands over a text block's cue apart from its settings, which the copy keeps.
        if (block && !block->laced && (block->frameEnd - block->frame == pkt->size || m_types[size_t(stream)] == AVMEDIA_TYPE_SUBTITLE)) {
            t.block = b;
        } else if (InHollow(sourcePos)) {
            m_why = QStringLiteral("a packet that was not read is written otherwise than the file holds it");
            return;
        } else if (av_packet_get_side_data(pkt, AV_PKT_DATA_MATROSKA_BLOCKADDITIONAL, nullptr)) {
            m_why = QStringLiteral("coded pictures carry additions (transparency) the copy does not write");
            return;
        } else {
            // A cut that codes more than its ends is left to the writer, which holds none of it.
            m_held += pkt->size;
            if (m_held > kMaxHeld) {
                m_why = QStringLiteral("it codes more than its ends");
                return;
            }
            t.bytes = QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size);
        }
        m_told.push_back(std::move(t));
    }

    const std::vector<Told>& Packets() const { return m_told; }
    // Whether the run failed for passing over the middle, which a run that reads it may not.
    bool PassFailed() const { return m_passFailed; }
    const std::optional<MkvMiddle>& Middle() const { return m_middle; }
    int64_t PassedPictures() const { return m_passedPictures; }
    // The middle as copied into the output; no clusters where it was not.
    const MiddleLayout& Copied() const { return m_copied; }
    int64_t PassedBytes() const { return m_passedBytes; }
    const std::vector<int>& Inputs() const { return m_inputs; }
    AVRational Base(int out) const { return m_bases[size_t(out)]; }
    AVMediaType Type(int out) const { return m_types[size_t(out)]; }

private:
    static constexpr int kSinkBuffer = 64 << 10;
    static constexpr int64_t kMaxHeld = 64 << 20;  // bytes of coded or changed packets a plan keeps in memory
    static int Drop(void*, uint8_t*, int size) { return size; }
    QString Unpassed(const QString& why)
    {
        m_passFailed = true;
        m_why = QStringLiteral("the middle cannot be passed over: ") + why;
        return m_why;
    }
    bool CanPass();
    void StartCopy();
    bool TellMiddle();
    int BlockAt(int64_t pos) const
    {
        const auto at = std::lower_bound(m_byData.begin(), m_byData.end(), std::make_pair(pos, INT32_MIN));
        return pos >= 0 && at != m_byData.end() && at->first == pos ? at->second : -1;
    }

    const CMkvStructure& m_file;
    const QString m_path;
    const std::vector<ff::ByteRange> m_unread;
    std::optional<MkvMiddle> m_middle;  // none where the run reads it
    enum class Pass { Off, Waiting, Seeking, Done } m_pass = Pass::Off;
    int m_lead = -1;                    // the picture stream, by which the reading moves on
    std::vector<int> m_outOf;           // output stream per track, -1 where none
    size_t m_splice = 0;                // where the middle's packets go among those told
    size_t m_resumed = 0;               // the first block the reading took again
    CMiddleCopy* m_copy;
    const int64_t m_headerBound;
    MiddleLayout m_copied;
    bool m_passFailed = false;
    int64_t m_passedPictures = 0, m_passedBytes = 0;
    std::vector<std::pair<int64_t, int>> m_byData;  // block payload place, block
    AVIOContext* m_pb = nullptr;
    std::vector<int> m_inputs;
    std::vector<const AVStream*> m_streams;  // the writer's output, while it runs
    std::vector<AVRational> m_bases;
    std::vector<AVMediaType> m_types;
    std::vector<Told> m_told;
    int64_t m_held = 0;
    QString m_why;  // why the cut cannot be laid out from what was told
};

} // namespace editengine::mkvcut
