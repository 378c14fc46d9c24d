#include "MkvClusterCutter.h"
#include "MkvCut.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>

#include "Ebml.h"
#include "PictureType.h"
#include "platform/ffmpeg/PollingInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace editengine {

namespace mkvcut {

using namespace ebml;

namespace {

constexpr int kSinkBuffer = 64 << 10;
constexpr int64_t kMaxHeld = 64 << 20;  // bytes of coded or changed packets a plan keeps in memory
constexpr double kCodeShare = 0.5;      // of the progress, for the writer's run

bool FitsRelative(int64_t rel)
{
    return rel >= INT16_MIN && rel <= INT16_MAX;
}

// A packet's length where the writer gave none, as its muxer fills it in: from the sound
// frame's samples, or the stream's picture rate.
int64_t MuxerDuration(const AVStream* st, int size)
{
    int64_t num = 0, den = 0;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        num = av_get_audio_frame_duration2(st->codecpar, size);
        den = st->codecpar->sample_rate;
    } else if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->r_frame_rate.num > 0) {
        num = st->r_frame_rate.den;
        den = st->r_frame_rate.num;
    }
    if (num <= 0 || den <= 0)
        return 0;
    return av_rescale(1, num * st->time_base.den, den * st->time_base.num);
}

// A block of the cut's own: a simple block, or for text that lasts a given time a block group
// that says so, as the muxer writes them.
QByteArray OwnBlock(uint64_t track, int64_t rel, bool key, const QByteArray& data, bool text, int64_t duration)
{
    CWriter body;
    body.Size(track);
    const bool grouped = text && duration > 0;
    const char head[3] = {char(uint8_t(uint16_t(rel) >> 8)), char(uint8_t(rel)), char(!grouped && key ? 0x80 : 0)};
    body.Raw(QByteArray(head, 3));
    body.Raw(data);
    CWriter w;
    if (!grouped) {
        w.Binary(kSimpleBlock, body.Bytes());
        return w.Bytes();
    }
    CWriter group;
    group.Binary(kBlock, body.Bytes());
    group.Uint(kBlockDuration, uint64_t(duration));
    w.Master(kBlockGroup, group.Bytes());
    return w.Bytes();
}

} // namespace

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

// Whether the writer's run can pass over the middle: every block there of a chosen track is a
// whole (unlaced) picture of the one picture stream or sound frame, counted in the ticks of the
// output; and for H.264 the first picture the writer copies is an IDR picture, after which no
// copied picture's marking is rewritten.
bool CMkvRehearsal::CanPass()
{
    m_outOf.assign(m_file.tracks.size(), -1);
    for (size_t o = 0; o < m_inputs.size(); ++o) {
        const int in = m_inputs[o];
        if (in < 0 || in >= int(m_file.tracks.size()) || av_cmp_q(m_bases[o], AVRational {1, 1000}) != 0)
            return false;
        const MkvTrack& t = m_file.tracks[size_t(in)];
        if (t.encoded || t.scaled)
            return false;
        m_outOf[size_t(in)] = int(o);
        if (m_types[o] == AVMEDIA_TYPE_VIDEO)
            m_lead = in;
    }
    if (m_lead < 0 || m_file.blocks[m_middle->key].track != m_lead)
        return false;
    for (size_t i = m_middle->first; i < m_middle->key; ++i) {
        const MkvBlock& b = m_file.blocks[i];
        if (b.track < 0 || m_outOf[size_t(b.track)] < 0)
            continue;
        const uint64_t type = m_file.tracks[size_t(b.track)].type;
        if (b.laced || (type == 1 && b.track != m_lead) || (type != 1 && type != 2))
            return false;
    }
    const AVCodecParameters* par = m_streams[size_t(m_outOf[size_t(m_lead)])]->codecpar;
    if (par->codec_id == AV_CODEC_ID_H264) {
        const MkvBlock& head = m_file.blocks[m_middle->head];
        QByteArray frame;
        if (!m_file.ReadAt(head.frame, head.frameEnd - head.frame, frame)
            || !IsIdrPicture(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()), UnitLengthSize(par)))
            return false;
    }
    m_pass = Pass::Waiting;
    return true;
}

// Once the writer comes to the middle, everything before it is told but the pictures of the
// groups it holds, whose blocks it copies: the head's clusters take at most that, and the
// middle's clusters, the blocks the writer will keep as they lie, are copied past it.
void CMkvRehearsal::StartCopy()
{
    if (!m_copy)
        return;
    const size_t n = m_inputs.size();
    std::vector<std::optional<int64_t>> by(n);
    std::vector<int64_t> lastDts(n, INT64_MIN);
    int64_t head = m_headerBound;
    int lastPicture = -1;
    for (const Told& t : m_told) {
        const MkvBlock* b = t.block >= 0 ? &m_file.blocks[size_t(t.block)] : nullptr;
        head += (b ? b->end - b->pos : int64_t(t.bytes.size())) + kItemSlack;
        if (b) {
            by[size_t(t.out)] = t.pts - b->ticks;
            if (b->track == m_lead)
                lastPicture = std::max(lastPicture, t.block);
        }
        if (t.dts != AV_NOPTS_VALUE)
            lastDts[size_t(t.out)] = std::max(lastDts[size_t(t.out)], t.dts);
    }
    for (size_t i = lastPicture < 0 ? m_middle->head : size_t(lastPicture) + 1; i < m_middle->first; ++i)
        if (m_file.blocks[i].track == m_lead)
            head += m_file.blocks[i].end - m_file.blocks[i].pos + kItemSlack;
    MiddleLayout layout;
    layout.at = head;
    for (size_t c = size_t(m_file.blocks[m_middle->first].cluster); c < size_t(m_file.blocks[m_middle->end].cluster); ++c) {
        const MkvCluster& cl = m_file.clusters[c];
        MiddleLayout::Cluster out;
        out.source = int(c);
        out.size = kClusterHead;
        for (size_t i = cl.first; i < cl.first + cl.count; ++i) {
            const MkvBlock& b = m_file.blocks[i];
            const int o = b.track < 0 ? -1 : m_outOf[size_t(b.track)];
            if (o < 0)
                continue;
            if (m_types[size_t(o)] == AVMEDIA_TYPE_AUDIO) {
                if (!by[size_t(o)])
                    return;
                const int64_t dts = b.ticks + *by[size_t(o)];
                if (std::exchange(lastDts[size_t(o)], std::max(lastDts[size_t(o)], dts)) >= dts)
                    continue;
            }
            if (!out.runs.empty() && out.runs.back().first + out.runs.back().second == b.pos)
                out.runs.back().second += b.end - b.pos;
            else
                out.runs.emplace_back(b.pos, b.end - b.pos);
            out.size += b.end - b.pos;
        }
        if (!out.runs.empty())
            layout.clusters.push_back(std::move(out));
    }
    if (layout.clusters.empty())
        return;
    m_copy->Start(layout);
    if (m_copy->Started())
        m_copied = std::move(layout);
}

// The middle's blocks told as the writer would have told them, among the packets told where the
// reading left off. The writer moves a stream's blocks by as much on both sides of the middle,
// keeps every sound frame between two it kept, and drops those that overlap the one before
// (where a file was joined from parts, sound frames may repeat a time).
bool CMkvRehearsal::TellMiddle()
{
    const size_t n = m_inputs.size();
    std::vector<std::optional<int64_t>> before(n), after(n);
    std::vector<int64_t> lastDts(n, INT64_MIN);
    for (size_t k = 0; k < m_splice; ++k)
        if (m_told[k].dts != AV_NOPTS_VALUE)
            lastDts[size_t(m_told[k].out)] = std::max(lastDts[size_t(m_told[k].out)], m_told[k].dts);
    for (const Told& t : m_told) {
        if (t.block < 0)
            continue;
        const size_t b = size_t(t.block);
        const int64_t ticks = m_file.blocks[b].ticks, by = t.pts - ticks;
        if (b >= m_middle->first && b < m_resumed)
            return Unpassed(QStringLiteral("a block of the middle was read")), false;
        const bool early = b < m_middle->first;
        std::optional<int64_t>& moved = early ? before[size_t(t.out)] : after[size_t(t.out)];
        if (moved && *moved != by)
            return Unpassed(QStringLiteral("the blocks of a stream move by different times")), false;
        moved = by;
    }
    std::vector<Told> middle;
    for (size_t i = m_middle->first; i < m_resumed; ++i) {
        const MkvBlock& b = m_file.blocks[i];
        const int out = b.track < 0 ? -1 : m_outOf[size_t(b.track)];
        if (out < 0)
            continue;
        const std::optional<int64_t>& by = before[size_t(out)];
        if (!by || by != after[size_t(out)])
            return Unpassed(QStringLiteral("a stream is not copied on both sides of the middle")), false;
        Told t;
        t.out = out;
        t.pts = t.dts = b.ticks + *by;
        if (m_types[size_t(out)] == AVMEDIA_TYPE_AUDIO && std::exchange(lastDts[size_t(out)], std::max(lastDts[size_t(out)], t.dts)) >= t.dts)
            continue;
        t.key = b.key;
        t.block = int(i);
        // As the demuxer times a block that states no length, or failing that its muxer.
        const int64_t stated = b.duration > 0 ? b.duration : m_file.tracks[size_t(b.track)].defaultDuration / m_file.scale;
        t.duration = stated > 0 ? stated : MuxerDuration(m_streams[size_t(out)], int(b.frameEnd - b.frame));
        if (b.track == m_lead) {
            m_passedPictures++;
            m_passedBytes += b.frameEnd - b.frame;
        }
        middle.push_back(std::move(t));
    }
    // Sound read after the middle would have been dropped where it overlaps the middle's.
    std::vector<char> checked(n, 0);
    for (size_t k = m_splice; k < m_told.size(); ++k) {
        const Told& t = m_told[k];
        if (m_types[size_t(t.out)] != AVMEDIA_TYPE_AUDIO || std::exchange(checked[size_t(t.out)], char(1)))
            continue;
        if (t.dts != AV_NOPTS_VALUE && t.dts <= lastDts[size_t(t.out)])
            return Unpassed(QStringLiteral("sound after the middle overlaps it")), false;
    }
    // A picture is decoded no later than the pictures after it are shown.
    int64_t shown = INT64_MAX;
    for (auto t = middle.rbegin(); t != middle.rend(); ++t)
        if (m_types[size_t(t->out)] == AVMEDIA_TYPE_VIDEO) {
            shown = std::min(shown, t->pts);
            t->dts = shown;
        }
    // The demuxer, sought, times the decoding of its first pictures afresh, and the writer gave
    // them the next free times after the head's: they follow the middle's, in decode order.
    std::vector<Told*> resumed;
    for (Told& t : m_told)
        if (t.block >= int(m_resumed) && m_types[size_t(t.out)] == AVMEDIA_TYPE_VIDEO)
            resumed.push_back(&t);
    std::sort(resumed.begin(), resumed.end(), [](const Told* a, const Told* b) { return a->block < b->block; });
    int64_t decoded = INT64_MIN;
    for (const Told& t : middle)
        if (m_types[size_t(t.out)] == AVMEDIA_TYPE_VIDEO)
            decoded = std::max(decoded, t.dts);
    for (Told* t : resumed) {
        if (decoded != INT64_MIN && t->dts <= decoded)
            t->dts = decoded + 1;
        decoded = t->dts;
    }
    m_told.insert(m_told.begin() + ptrdiff_t(m_splice), std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
    return true;
}

// The picture track's key blocks that bound what the writer copies whole: the first after the
// start (head), the next (from) and the third before the stop (to), with one group of pictures
// to spare at each end. Groups are told apart by the key blocks, timed near enough from the
// earliest first block of pictures and sound. False where there is no such stretch, or the
// file has no picture track or several.
bool CMkvCut::InnerKeys(int* lead, size_t* head, size_t* from, size_t* to) const
{
    *lead = -1;
    for (size_t i = 0; i < m_file.tracks.size(); ++i)
        if (m_file.tracks[i].type == 1) {
            if (*lead >= 0)
                return false;  // the writer cuts one picture stream alone
            *lead = int(i);
        }
    if (*lead < 0)
        return false;
    int64_t origin = INT64_MAX;
    std::vector<bool> seen(m_file.tracks.size(), false);
    for (const MkvBlock& b : m_file.blocks) {
        if (b.track < 0 || seen[size_t(b.track)])
            continue;
        seen[size_t(b.track)] = true;
        const MkvTrack& t = m_file.tracks[size_t(b.track)];
        if (t.type == 1 || t.type == 2)
            origin = std::min(origin, (b.ticks - t.delayTicks) * m_file.scale / 100);
    }
    std::vector<std::pair<int64_t, size_t>> keys;  // time, block
    for (size_t i = 0; i < m_file.blocks.size(); ++i)
        if (const MkvBlock& b = m_file.blocks[i]; b.track == *lead && b.key)
            keys.emplace_back(b.ticks * m_file.scale / 100 - origin, i);
    const auto after = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first > m_clip.start; });
    const auto before = std::find_if(keys.rbegin(), keys.rend(), [&](const auto& k) { return k.first < m_clip.stop; });
    if (after == keys.end() || before == keys.rend())
        return false;
    const ptrdiff_t first = after - keys.begin(), last = keys.rend() - before - 1;
    if (last - 2 <= first + 1)
        return false;
    *head = keys[size_t(first)].second;
    *from = keys[size_t(first + 1)].second;
    *to = keys[size_t(last - 2)].second;
    return true;
}

// The frames of blocks the writer need not read: those of pictures and sound between the inner
// keys, which it copies whole, but the key pictures, by which it finds the groups. A laced
// block's frames are read, as the demuxer needs their sizes.
std::vector<ff::ByteRange> CMkvCut::Unread() const
{
    std::vector<ff::ByteRange> unread;
    int lead = -1;
    size_t head = 0, fromBlock = 0, toBlock = 0;
    if (!InnerKeys(&lead, &head, &fromBlock, &toBlock))
        return unread;
    const int64_t from = m_file.blocks[fromBlock].pos, to = m_file.blocks[toBlock].pos;
    for (const MkvBlock& b : m_file.blocks) {
        if (b.pos < from || b.pos >= to || b.laced || b.track < 0 || (b.track == lead && b.key) || b.frameEnd <= b.frame)
            continue;
        // Text and encoded frames are read into the packet by the demuxer, which stops the
        // cluster where it cannot.
        const MkvTrack& t = m_file.tracks[size_t(b.track)];
        if ((t.type == 1 || t.type == 2) && !t.encoded)
            unread.push_back(ff::ByteRange {b.frame, b.frameEnd});
    }
    return unread;
}

// The whole clusters between the inner keys, up to one whose first picture is a key picture the
// writer's reading can go on from; none where there is not one cluster between.
std::optional<MkvMiddle> CMkvCut::Middle() const
{
    int lead = -1;
    size_t head = 0, from = 0, to = 0;
    if (!InnerKeys(&lead, &head, &from, &to))
        return std::nullopt;
    size_t c0 = size_t(m_file.blocks[from].cluster);
    if (m_file.clusters[c0].first < from)
        ++c0;
    for (size_t c = size_t(m_file.blocks[to].cluster); c > c0; --c) {
        const MkvCluster& cl = m_file.clusters[c];
        const auto first = m_file.blocks.begin() + ptrdiff_t(cl.first);
        const auto picture = std::find_if(first, first + ptrdiff_t(cl.count), [&](const MkvBlock& b) { return b.track == lead; });
        const size_t key = size_t(picture - m_file.blocks.begin());
        if (picture != first + ptrdiff_t(cl.count) && picture->key && key <= to && m_file.clusters[c0].first < cl.first)
            return MkvMiddle {m_file.clusters[c0].first, cl.first, key, head};
    }
    return std::nullopt;
}

// The tracks of the streams the writer wrote, and the picture track leading the cut.
bool CMkvCut::KeepChosen(const CMkvRehearsal& plan)
{
    const std::vector<int>& inputs = plan.Inputs();
    for (size_t o = 0; o < inputs.size(); ++o) {
        if (inputs[o] < 0 || inputs[o] >= int(m_file.tracks.size()))
            return Refuse(QStringLiteral("a chosen stream has no track"));
        MkvTrack& t = m_file.tracks[size_t(inputs[o])];
        const AVMediaType type = plan.Type(int(o));
        const uint64_t expected = type == AVMEDIA_TYPE_VIDEO ? 1 : type == AVMEDIA_TYPE_AUDIO ? 2 : type == AVMEDIA_TYPE_SUBTITLE ? 0x11 : 0;
        if (expected == 0 || t.type != expected)
            return Refuse(QStringLiteral("the demultiplexer does not read every track as it is written"));
        if (t.encoded)
            return Refuse(QStringLiteral("a chosen track is compressed or encrypted"));
        if (t.scaled)
            return Refuse(QStringLiteral("a chosen track has a time scale of its own"));
        t.kept = true;
        t.kind = type == AVMEDIA_TYPE_VIDEO ? KindVideo : type == AVMEDIA_TYPE_AUDIO ? KindAudio : KindText;
        if (t.kind == KindVideo)
            m_lead = inputs[o];
    }
    if (m_lead < 0)
        return Refuse(QStringLiteral("no picture stream is chosen"));
    return true;
}

// A packet the writer told, placed in the output: its times in output ticks, moved as the
// writer's muxer moves them (from the first packet shown before zero in its interleaved order
// on, every stream by as much), and whether its block is copied as it lies, in its cluster.
struct CMkvCut::ToldItem {
    int64_t ticks = 0, dts = 0, duration = 0;
    int track = 0;
    bool verbatim = false;
};

// A cluster of the output: the source's, for copied blocks, or one of the cut's own.
struct CMkvCut::ToldGroup {
    int cluster = -1;
    int64_t stamp = 0;  // output ticks
    std::vector<size_t> items;
};

// The told packets timed in output ticks, in the order the writer's muxer interleaves them.
bool CMkvCut::TimeTold(const CMkvRehearsal& plan, std::vector<ToldItem>& items, std::vector<size_t>& order)
{
    using Told = CMkvRehearsal::Told;
    const std::vector<Told>& told = plan.Packets();
    const AVRational tick {int(m_file.scale), 1000000000};
    order.resize(told.size());
    std::iota(order.begin(), order.end(), size_t(0));
    auto dtsOf = [](const Told& t) { return t.dts != AV_NOPTS_VALUE ? t.dts : t.pts; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = av_compare_ts(dtsOf(told[a]), plan.Base(told[a].out), dtsOf(told[b]), plan.Base(told[b].out));
        return c != 0 ? c < 0 : told[a].out < told[b].out;
    });
    items.assign(told.size(), ToldItem {});
    std::vector<int64_t> moved(plan.Inputs().size(), 0);
    int64_t negative = AV_NOPTS_VALUE;
    AVRational negativeBase {1, 1};
    for (size_t k : order) {
        const Told& t = told[k];
        if (t.pts == AV_NOPTS_VALUE)
            return Refuse(QStringLiteral("a packet has no time"));
        const AVRational base = plan.Base(t.out);
        if (negative == AV_NOPTS_VALUE && t.pts < 0) {
            negative = -t.pts;
            negativeBase = base;
        }
        int64_t& by = moved[size_t(t.out)];
        if (negative != AV_NOPTS_VALUE && by == 0)
            by = av_rescale_q_rnd(negative, negativeBase, base, AV_ROUND_UP);
        ToldItem& it = items[k];
        it.track = plan.Inputs()[size_t(t.out)];
        it.ticks = av_rescale_q(t.pts + by, base, tick) + m_file.tracks[size_t(it.track)].delayTicks;
        it.dts = av_rescale_q(dtsOf(t) + by, base, tick);
        it.duration = av_rescale_q(t.duration, base, tick);
    }
    // A sound frame whose length neither the writer nor its muxer knows (read hollow, the
    // demuxer's parsers stay out) lasts until the next one, the last as long as the one before.
    std::vector<size_t> previous(plan.Inputs().size(), SIZE_MAX);
    for (size_t k = 0; k < told.size(); ++k) {
        size_t& before = previous[size_t(told[k].out)];
        if (before != SIZE_MAX && items[before].duration <= 0 && plan.Type(told[k].out) == AVMEDIA_TYPE_AUDIO)
            items[before].duration = std::max<int64_t>(0, items[k].ticks - items[before].ticks);
        before = k;
    }
    for (size_t last : previous) {
        if (last == SIZE_MAX || items[last].duration > 0 || plan.Type(told[last].out) != AVMEDIA_TYPE_AUDIO)
            continue;
        // Up to the track's next block in the source; the file's last frame may be short, which
        // only the parser tells.
        if (const int b = told[last].block; b >= 0) {
            if (m_file.blocks[size_t(b)].gap == 0)
                return Refuse(QStringLiteral("the length of its last sound frame is not known without reading it"));
            items[last].duration = m_file.blocks[size_t(b)].gap;
            continue;
        }
        for (size_t k = last; k-- > 0;)
            if (told[k].out == told[last].out) {
                items[last].duration = items[k].duration;
                break;
            }
    }
    return true;
}

// The told packets in clusters: the blocks that move as the picture track's first copied one
// stay in their clusters, the others and the coded pictures go into clusters of their own
// before and after them, by decode time. shift: how far the copied blocks move, in ticks.
bool CMkvCut::GroupTold(const CMkvRehearsal& plan, std::vector<ToldItem>& items, const std::vector<size_t>& order,
                        std::vector<ToldGroup>& groups, int64_t* moved)
{
    const auto& told = plan.Packets();
    // How far the copied blocks move: as the first of the picture track's that is a block.
    std::optional<int64_t> shift;
    for (size_t k = 0; k < told.size(); ++k)
        if (told[k].block >= 0 && (!shift || items[k].track == m_lead)) {
            shift = m_file.blocks[size_t(told[k].block)].ticks - items[k].ticks;
            if (items[k].track == m_lead)
                break;
        }
    if (!shift)
        return Refuse(QStringLiteral("nothing of it is copied"));
    std::vector<size_t> copied, own;
    for (size_t k = 0; k < told.size(); ++k)
        if (told[k].block >= 0 && m_file.blocks[size_t(told[k].block)].ticks - items[k].ticks == *shift && m_file.tracks[size_t(items[k].track)].kind != KindText)
            items[k].verbatim = true;
    for (size_t k : order)
        (items[k].verbatim ? copied : own).push_back(k);
    std::stable_sort(copied.begin(), copied.end(), [&](size_t a, size_t b) { return told[a].block < told[b].block; });
    // The two in one line: each keeps its order, an own packet goes before a copied one that
    // is decoded later.
    std::vector<size_t> merged;
    for (size_t i = 0, j = 0; i < copied.size() || j < own.size();)
        merged.push_back(j < own.size() && (i == copied.size() || items[own[j]].dts < items[copied[i]].dts) ? own[j++] : copied[i++]);
    for (size_t k : merged) {
        const ToldItem& it = items[k];
        if (it.verbatim) {
            const int c = m_file.blocks[size_t(told[k].block)].cluster;
            if (groups.empty() || groups.back().cluster != c)
                groups.push_back(ToldGroup {c, m_file.clusters[size_t(c)].ticks - *shift, {}});
        } else if (groups.empty() || groups.back().stamp < 0 || !FitsRelative(it.ticks - groups.back().stamp)) {
            groups.push_back(ToldGroup {-1, std::max<int64_t>(0, it.ticks), {}});
        }
        groups.back().items.push_back(k);
    }
    *moved = *shift;
    return true;
}

// The clusters' pieces: copied blocks as runs of the source, the others written anew.
bool CMkvCut::LayGroups(const CMkvRehearsal& plan, const std::vector<ToldItem>& items, std::vector<ToldGroup>& groups,
                        std::vector<OutCluster>& clusters)
{
    const auto& told = plan.Packets();
    m_outEnd = 0;
    for (ToldGroup& g : groups) {
        // A cluster whose time stamp would lie before the output's start is written anew.
        const bool rewrite = g.stamp < 0;
        if (rewrite) {
            g.stamp = INT64_MAX;
            for (size_t k : g.items)
                g.stamp = std::min(g.stamp, items[k].ticks);
            g.stamp = std::max<int64_t>(0, g.stamp);
        }
        // The source's clusters' heads have one size whatever their time, as where the middle's
        // were laid out before the cut's time was known.
        CWriter stamp;
        stamp.Uint(kTimestamp, uint64_t(g.stamp), g.cluster >= 0 && !rewrite ? 8 : 0);
        OutCluster oc;
        oc.source = rewrite ? -1 : g.cluster;
        int64_t at = stamp.Bytes().size();  // in the cluster's data
        for (size_t k : g.items) {
            const ToldItem& it = items[k];
            const CMkvRehearsal::Told& t = told[k];
            MkvTrack& track = m_file.tracks[size_t(it.track)];
            const int64_t rel = it.ticks - g.stamp;
            if (!FitsRelative(rel))
                return Refuse(QStringLiteral("a block cannot be placed in its cluster"));
            track.outEnd = std::max(track.outEnd, it.ticks + it.duration);
            m_outEnd = std::max(m_outEnd, it.ticks + it.duration);
            if (it.track == m_lead && t.key)
                oc.cues.emplace_back(it.ticks, at);
            Piece p;
            const MkvBlock* b = t.block >= 0 ? &m_file.blocks[size_t(t.block)] : nullptr;
            if (it.verbatim && !rewrite) {
                p = Piece {QByteArray(), b->pos, b->end - b->pos};
            } else if (b && track.kind != KindText) {
                // The source's block as it lies (its lacing, duration and additions kept) at another time.
                if (!m_file.ReadAt(b->pos, b->end - b->pos, p.bytes))
                    return Damaged(b->pos);
                p.bytes[b->relAt] = char(uint8_t(uint16_t(rel) >> 8));
                p.bytes[b->relAt + 1] = char(uint8_t(rel));
            } else {
                QByteArray data = t.bytes;
                if (b && !m_file.ReadAt(b->frame, b->frameEnd - b->frame, data))
                    return Damaged(b->pos);
                p.bytes = OwnBlock(track.number, rel, t.key, data, track.kind == KindText, it.duration);
            }
            at += p.Size();
            if (p.from >= 0 && !oc.parts.empty() && oc.parts.back().from >= 0 && oc.parts.back().from + oc.parts.back().size == p.from)
                oc.parts.back().size += p.size;
            else
                oc.parts.push_back(std::move(p));
        }
        Seal(oc, stamp.Bytes(), at);
        clusters.push_back(std::move(oc));
    }
    return true;
}

// The output's clusters from the packets the writer told.
bool CMkvCut::LayTold(const CMkvRehearsal& plan, std::vector<OutCluster>& clusters)
{
    std::vector<ToldItem> items;
    std::vector<size_t> order;
    std::vector<ToldGroup> groups;
    int64_t shift = 0;
    if (!TimeTold(plan, items, order) || !GroupTold(plan, items, order, groups, &shift) || !LayGroups(plan, items, groups, clusters))
        return false;
    // The chapters are cut to the output's time, which begins where the copied blocks moved to.
    m_keyTime = shift * m_file.scale / 100;
    m_end = m_keyTime + m_outEnd * m_file.scale / 100;
    return true;
}

WriteResult CMkvCut::RunAccurate(AccurateStats* stats, const ProgressFn& coding)
{
    if (!m_file.Open(m_path))
        return NotHere(QString());
    auto refused = [&] {
        return m_cancel.load() ? WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()}
                               : NotHere(QStringLiteral("the clusters of %1 are not copied: %2").arg(m_path, m_why));
    };
    if (!AsksOnlyACopy())
        return refused();
    if (!m_file.Parse(m_cancel)) {
        m_why = m_file.Why();
        return refused();
    }
    if (m_file.scale != 1000000) {
        m_why = QStringLiteral("its times are not counted in milliseconds, as the writer's are");
        return refused();
    }
    // The writer's run passes over the middle where it can; where that fails, a run that reads
    // the middle hollow decides again.
    std::optional<MkvMiddle> middle = Middle();
    for (;;) {
        // The middle's copy into the output runs beside the rest of the writer's run; where it
        // is not used, what it wrote goes.
        CMiddleCopy copy(m_file, m_path, m_job.path, m_cancel);
        CMkvRehearsal plan(m_file, m_path, Unread(), middle, middle ? &copy : nullptr, HeaderBound());
        if (!plan.Open())
            return WriteResult {E_OUTOFMEMORY, QStringLiteral("Out of memory"), QString()};
        AccurateStats told;
        // The writer, run on the file as a whole, says again why it fails, if it does.
        const WriteResult planned = CFrameAccurateWriter(m_cancel).Write(m_job, coding, &told, &plan);
        if (FAILED(planned.hr) && plan.PassFailed() && !m_cancel.load()) {
            copy.Abandon();
            middle.reset();
            continue;
        }
        if (FAILED(planned.hr)) {
            copy.Abandon();
            m_why = QStringLiteral("the cut cannot be planned beside the copy: ") + planned.message;
            return refused();
        }
        told.copiedPictures += plan.PassedPictures();
        told.copiedBytes += plan.PassedBytes();
        std::vector<OutCluster> clusters;
        std::vector<Piece> pieces;
        if (m_cancel.load() || !KeepChosen(plan) || !LayTold(plan, clusters)) {
            copy.Abandon();
            if (plan.Middle() && !m_cancel.load()) {
                Forget();
                middle.reset();
                continue;
            }
            return refused();
        }
        const bool laid = copy.Started() && LayAroundMiddle(plan.Copied(), clusters, pieces);
        if (!laid) {
            copy.Abandon();
            pieces.clear();
            if (!LayAround(clusters, pieces))
                return refused();
        }
        if (stats)
            *stats = told;
        WriteResult r = Write(pieces, laid);
        QString why;
        if (const HRESULT copied = copy.Join(&why); laid && SUCCEEDED(r.hr) && FAILED(copied)) {
            QFile::remove(m_job.path);
            r = WriteResult {copied, why, QString()};
        }
        if (SUCCEEDED(r.hr))
            r.warning = planned.warning;
        return r;
    }
}

} // namespace mkvcut

WriteResult CutMkvAccurate(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress, AccurateStats* stats)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty() || job.accuracy != 1)
        return mkvcut::NotHere(QString());
    for (const ClipJob& clip : job.clips)
        if (clip.stop <= clip.start || clip.start < 0 || !QFileInfo(clip.source).isFile() || IsSameFile(clip.source, job.path))
            return mkvcut::NotHere(QString());  // the frame-accurate writer names the fault
    // The writer tells the times of pictures in decode order, which step back before B-pictures.
    double told = 0;
    const ProgressFn coding = [&](double output, double input, const QString& source, int clip) {
        told = std::max(told, output);
        Tell(progress, mkvcut::kCodeShare * told, input, source, clip);
    };
    const ProgressFn writing = [&](double output, double input, const QString& source, int clip) {
        Tell(progress, mkvcut::kCodeShare + (1 - mkvcut::kCodeShare) * output, input, source, clip);
    };
    return mkvcut::CMkvCut(job, cancel, writing, MkvProbe::WhereNeeded).RunAccurate(stats, coding);
}

} // namespace editengine
