#include "Mp4BoxCutter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "MediaDataCopy.h"
#include "Mp4Boxes.h"
#include "StreamCopyWriter.h"
#include "platform/ffmpeg/MediaIO.h"

namespace editengine {

namespace {

using mp4::Fourcc;

// The stand-in holds the source's media data only where reading the file's stream parameters
// looks at it (its start) and where the demultiplexer or the cut look into a picture: its head,
// longer for key pictures, whose slice type tells a key picture from one that only claims to be.
constexpr int64_t kHeadBytes = 8 << 20;
constexpr int64_t kKeyHeadBytes = 32 << 10;
constexpr int64_t kHeadOfPicture = 4 << 10;
constexpr int64_t kStandInInMemory = 256 << 20;
// Share of the progress the planning run takes; the copy takes the rest.
constexpr double kPlanShare = 0.2;

WriteResult NotHere(const QString& why = QString())
{
    return WriteResult {E_NOTIMPL, why, QString()};
}

// Streams whose packets neither the cut nor the demultiplexer nor the muxer looks into, apart
// from the key pictures' heads the stand-in holds: their cut does not depend on the data.
bool CodecAllowed(const AVCodecParameters* par)
{
    switch (par->codec_id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_MOV_TEXT:
    case AV_CODEC_ID_BIN_DATA:  // chapter titles kept as a text track
        return true;
    default: return false;
    }
}

bool IsMp4Muxer(const AVOutputFormat* muxer)
{
    for (const char* name : {"mp4", "mov", "ipod", "3gp", "3g2"})
        if (std::strcmp(muxer->name, name) == 0)
            return true;
    return false;
}

// What the stand-in must read alike: every parameter the writer copies or decides by.
QString ParameterDifference(const AVFormatContext* a, const AVFormatContext* b)
{
    if (a->nb_streams != b->nb_streams || a->duration != b->duration || a->start_time != b->start_time)
        return QStringLiteral("the file's length");
    for (unsigned i = 0; i < a->nb_streams; ++i) {
        const AVStream* s = a->streams[i];
        const AVStream* t = b->streams[i];
        const AVCodecParameters* p = s->codecpar;
        const AVCodecParameters* q = t->codecpar;
        const std::pair<const char*, bool> checks[] = {
            {"codec", p->codec_type == q->codec_type && p->codec_id == q->codec_id && p->codec_tag == q->codec_tag},
            {"codec setup", p->extradata_size == q->extradata_size
                 && (p->extradata_size == 0 || std::memcmp(p->extradata, q->extradata, size_t(p->extradata_size)) == 0)},
            {"format", p->format == q->format && p->bits_per_coded_sample == q->bits_per_coded_sample
                 && p->bits_per_raw_sample == q->bits_per_raw_sample && p->profile == q->profile && p->level == q->level},
            {"bit rate", p->bit_rate == q->bit_rate},
            {"picture", p->width == q->width && p->height == q->height && av_cmp_q(p->sample_aspect_ratio, q->sample_aspect_ratio) == 0
                 && p->field_order == q->field_order && p->video_delay == q->video_delay},
            {"colours", p->color_range == q->color_range && p->color_primaries == q->color_primaries && p->color_trc == q->color_trc
                 && p->color_space == q->color_space && p->chroma_location == q->chroma_location},
            {"sound", av_channel_layout_compare(&p->ch_layout, &q->ch_layout) == 0 && p->sample_rate == q->sample_rate
                 && p->block_align == q->block_align && p->frame_size == q->frame_size},
            {"padding", p->initial_padding == q->initial_padding && p->trailing_padding == q->trailing_padding
                 && p->seek_preroll == q->seek_preroll},
            {"timing", av_cmp_q(s->time_base, t->time_base) == 0 && s->start_time == t->start_time && s->duration == t->duration
                 && s->nb_frames == t->nb_frames},
            // Rates guessed for sound from the packets read are used by nothing.
            {"frame rate", p->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC) || (av_cmp_q(s->avg_frame_rate, t->avg_frame_rate) == 0
                 && av_cmp_q(s->r_frame_rate, t->r_frame_rate) == 0)},
            {"disposition", s->disposition == t->disposition && av_cmp_q(s->sample_aspect_ratio, t->sample_aspect_ratio) == 0
                 && s->nb_side_data == t->nb_side_data},
        };
        for (const auto& [what, same] : checks)
            if (!same)
                return QStringLiteral("stream %1's %2").arg(i).arg(QLatin1String(what));
    }
    return QString();
}

// Learns, from the planning run, which source packets each output stream keeps, and keeps the
// bytes the muxer writes (all but the media data, which the stand-in leaves zero).
class CPlanWatcher : public ICopyWatcher {
public:
    struct Placed {
        int64_t pos;
        int64_t size;
    };

    AVIOContext* OutputIo() override { return bytes.Io(); }
    void Writing(const AVPacket* pkt) override
    {
        if (pkt->stream_index < 0)
            return;
        if (size_t(pkt->stream_index) >= placed.size())
            placed.resize(size_t(pkt->stream_index) + 1);
        if (pkt->pos < 0)
            unplaced = true;
        placed[size_t(pkt->stream_index)].push_back(Placed {pkt->pos, pkt->size});
    }

    CSparseBytes bytes;
    std::vector<std::vector<Placed>> placed;  // per output stream, in the order written
    bool unplaced = false;
};

class CMp4Cut {
public:
    CMp4Cut(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress)
        : m_job(job), m_cancel(cancel), m_progress(progress), m_path(job.clips.front().source)
    {
    }
    WriteResult Run();

private:
    WriteResult Check();
    WriteResult MakeStandIn();
    WriteResult Plan();
    WriteResult Write();
    QString Named(QString text) const { return text.replace(m_standIn.fileName(), m_path); }
    bool Read(int64_t at, uint8_t* out, size_t n) const
    {
        return ::pread(m_source.handle(), out, n, at) == ssize_t(n);
    }

    const OutputJob& m_job;
    const std::atomic<bool>& m_cancel;
    const ProgressFn& m_progress;
    QString m_path;
    QFile m_source;
    int64_t m_size = 0;
    std::vector<mp4::TopBox> m_boxes;
    ff::InputPtr m_ic;
    QTemporaryFile m_standIn;
    CPlanWatcher m_watcher;
    WriteResult m_planned;  // the planning run's outcome: its warnings are the output's
};

WriteResult CMp4Cut::Run()
{
    WriteResult r = Check();
    if (r.hr != S_OK)
        return r;
    r = MakeStandIn();
    if (r.hr != S_OK)
        return r;
    r = Plan();
    if (r.hr != S_OK)
        return r;
    return Write();
}

WriteResult CMp4Cut::Check()
{
    if (m_job.accuracy != 0)
        return NotHere();
    for (const ClipJob& clip : m_job.clips) {
        if (clip.source != m_path)
            return NotHere(QStringLiteral("its clips come from more than one file"));
        if (clip.flags & kClipFlagAudioSilence)
            return NotHere(QStringLiteral("its sound is silenced"));
    }
    if (m_job.OutputFlags() & (EEF_WriteRtpHintTracks | EEF_KeepRtpHintTracks))
        return NotHere(QStringLiteral("hint tracks are written from the media data"));
    // A pipe or device can be read only once: it is the stream-copy writer's.
    if (!QFileInfo(m_path).isFile())
        return NotHere();
    ff::Error err;
    m_ic = ff::OpenInput(m_path, &m_cancel, &err);
    if (!m_ic || std::strcmp(m_ic->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") != 0)
        return NotHere();
    std::vector<AVCodecID> codecs;
    for (int in : SelectStreams(m_ic.get(), m_job.streams)) {
        const AVCodecParameters* par = m_ic->streams[in]->codecpar;
        if (!CodecAllowed(par))
            return NotHere(QStringLiteral("its %1 stream is cut by reading its data").arg(QString::fromLatin1(avcodec_get_name(par->codec_id))));
        codecs.push_back(par->codec_id);
    }
    QString why;
    const AVOutputFormat* muxer = ChooseMuxer(m_job.outType, m_ic->iformat, codecs, m_job.path, &why);
    if (!muxer || !IsMp4Muxer(muxer))
        return NotHere(QStringLiteral("the output is no MP4 or QuickTime file"));
    m_source.setFileName(m_path);
    if (!m_source.open(QIODevice::ReadOnly))
        return NotHere();
    m_size = m_source.size();
    if (!mp4::ScanTopLevel([this](int64_t at, uint8_t* out, size_t n) { return Read(at, out, n); }, m_size, m_path, m_boxes, &why))
        return NotHere(why);
    int movies = 0;
    for (const mp4::TopBox& b : m_boxes) {
        if (b.type == Fourcc("moof"))
            return NotHere(QStringLiteral("it is a fragmented file"));
        if (b.type != Fourcc("moov"))
            continue;
        ++movies;
        // The movie header's children, for the extends box of a fragmented file.
        for (int64_t at = b.PayloadAt(); at + 8 <= b.End();) {
            uint8_t head[8];
            if (!Read(at, head, 8))
                return NotHere(QStringLiteral("its index cannot be read"));
            const uint32_t length = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
            if (std::memcmp(head + 4, "mvex", 4) == 0)
                return NotHere(QStringLiteral("it is a fragmented file"));
            if (length < 8)
                break;
            at += length;
        }
    }
    if (movies != 1)
        return NotHere(QStringLiteral("it holds %1 index boxes").arg(movies));
    return WriteResult();
}

WriteResult CMp4Cut::MakeStandIn()
{
    // What it holds of the source: every box but the media data, the media data's start, and
    // the head of every picture: the demultiplexer reads its units' headers (a recovery point
    // makes a key frame), the cut a key picture's slice type.
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (const mp4::TopBox& b : m_boxes)
        runs.emplace_back(b.at, b.type == Fourcc("mdat") ? b.header + std::min(kHeadBytes, b.size - b.header) : b.size);
    for (unsigned s = 0; s < m_ic->nb_streams; ++s) {
        AVStream* st = m_ic->streams[s];
        if (st->codecpar->codec_id != AV_CODEC_ID_H264 && st->codecpar->codec_id != AV_CODEC_ID_HEVC)
            continue;
        const int n = avformat_index_get_entries_count(st);
        for (int i = 0; i < n; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(st, i);
            if (!e || e->pos < 0 || e->pos >= m_size)
                continue;
            const int64_t head = (e->flags & AVINDEX_KEYFRAME) ? kKeyHeadBytes : kHeadOfPicture;
            runs.emplace_back(e->pos, std::min<int64_t>({head, e->size, m_size - e->pos}));
        }
    }
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int64_t, int64_t>> merged;  // runs close together in one copy
    int64_t pages = 0;
    for (const auto& [at, size] : runs) {
        if (!merged.empty() && at <= merged.back().first + merged.back().second + kHeadOfPicture)
            merged.back().second = std::max(merged.back().second, at + size - merged.back().first);
        else
            merged.emplace_back(at, size);
    }
    for (const auto& [at, size] : merged)
        pages += (at + size + 4095) / 4096 - at / 4096;

    // In memory where it is small: a file system in memory reads the holes without filling
    // pages for them.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString folder = shm.isDir() && shm.isWritable() && pages * 4096 <= kStandInInMemory ? shm.filePath() : QDir::tempPath();
    m_standIn.setFileTemplate(QDir(folder).filePath(QStringLiteral("vantorel-cut-XXXXXX.") + QFileInfo(m_path).suffix()));
    QString why;
    if (!m_standIn.open() || ::ftruncate(m_standIn.handle(), m_size) != 0)
        return NotHere(QStringLiteral("no stand-in could be written in %1").arg(folder));
    for (const auto& [at, size] : merged) {
        const HRESULT hr = CopyFileRange(m_source.handle(), at, m_standIn.handle(), at, size, m_cancel, {}, m_path,
                                         m_standIn.fileName(), &why);
        if (hr == E_ABORT)
            return WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
        if (hr != S_OK)
            return NotHere(why);
    }
    ff::Error err;
    ff::InputPtr stand = ff::OpenInput(m_standIn.fileName(), &m_cancel, &err);
    if (!stand)
        return NotHere(QStringLiteral("its stand-in cannot be read: ") + Named(err.ToString()));
    const QString differs = ParameterDifference(m_ic.get(), stand.get());
    if (!differs.isEmpty())
        return NotHere(QStringLiteral("its stand-in reads otherwise in ") + differs);
    m_ic.reset();
    return WriteResult();
}

WriteResult CMp4Cut::Plan()
{
    OutputJob plan = m_job;
    for (ClipJob& clip : plan.clips)
        clip.source = m_standIn.fileName();
    const ProgressFn told = [this](double output, double input, const QString&, int clip) {
        Tell(m_progress, kPlanShare * output, input, m_path, clip);
    };
    if (!m_watcher.OutputIo())
        return NotHere(QStringLiteral("out of memory for its index"));
    m_planned = CStreamCopyWriter(m_cancel, &m_watcher).Write(plan, told);
    m_planned.message = Named(m_planned.message);
    m_planned.warning = Named(m_planned.warning);
    if (m_cancel.load())
        return WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
    if (FAILED(m_planned.hr))
        return NotHere(QStringLiteral("planning its cut failed: ") + m_planned.message);
    if (m_watcher.unplaced)
        return NotHere(QStringLiteral("its demultiplexer does not tell where packets lie"));
    return WriteResult();
}

WriteResult CMp4Cut::Write()
{
    const CSparseBytes& dry = m_watcher.bytes;
    std::vector<mp4::TopBox> boxes;
    QString why;
    const mp4::ReadFn readDry = [&dry](int64_t at, uint8_t* out, size_t n) {
        if (at + int64_t(n) > dry.Size())
            return false;
        dry.Read(at, out, n);
        return true;
    };
    if (!mp4::ScanTopLevel(readDry, dry.Size(), m_job.path, boxes, &why))
        return NotHere(QStringLiteral("its planned index cannot be read: ") + why);
    size_t mdatAt = boxes.size(), moovAt = boxes.size();
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].type == Fourcc("mdat"))
            mdatAt = mdatAt == boxes.size() ? i : boxes.size() + 1;
        if (boxes[i].type == Fourcc("moov"))
            moovAt = moovAt == boxes.size() ? i : boxes.size() + 1;
    }
    if (mdatAt >= boxes.size() || moovAt >= boxes.size() || moovAt < mdatAt)
        return NotHere(QStringLiteral("its planned output is not laid out as media data then index"));

    mp4::Box moov;
    {
        const std::vector<uint8_t> bytes = dry.Read(boxes[moovAt].PayloadAt(), size_t(boxes[moovAt].size - boxes[moovAt].header));
        if (!mp4::ParseBox(Fourcc("moov"), bytes.data(), bytes.size(), moov, &why))
            return NotHere(QStringLiteral("its planned index cannot be read: ") + why);
    }

    // The run of the source to copy: from the first kept sample to the end of the last.
    int64_t lo = INT64_MAX, hi = 0, kept = 0;
    for (const auto& stream : m_watcher.placed)
        for (const CPlanWatcher::Placed& p : stream) {
            bool inside = false;
            for (const mp4::TopBox& b : m_boxes)
                inside = inside || (b.type == Fourcc("mdat") && p.pos >= b.PayloadAt() && p.pos + p.size <= b.End());
            if (!inside)
                return NotHere(QStringLiteral("a sample lies outside its media data (byte %1)").arg(p.pos));
            lo = std::min(lo, p.pos);
            hi = std::max(hi, p.pos + p.size);
            kept += p.size;
        }
    if (kept == 0)
        return NotHere(QStringLiteral("the cut keeps no samples"));
    // Clips far apart would copy much that nothing refers to.
    if (hi - lo > 2 * kept + (16 << 20))
        return NotHere(QStringLiteral("its kept parts lie far apart in the file"));
    const int64_t span = hi - lo;

    // Each sample of the planned index either comes from the source (a packet the cut kept) or
    // is one the muxer made of its own (chapter titles, time codes, the empty cue that closes a
    // subtitle): those follow the copied run. A muxer's own sample within a track is told by its
    // size; where an empty cue of the source has the same size, both hold the same bytes.
    struct Track {
        mp4::Box* stbl;
        mp4::ChunkTables tables;
        std::vector<int64_t> from;         // per sample: source position, or -1 - its place among the extras
        std::vector<uint32_t> description; // per sample
    };
    std::vector<Track> tracks;
    std::vector<uint8_t> extras;
    std::vector<bool> seen(m_watcher.placed.size(), false);
    for (mp4::Box& trak : moov.children) {
        if (trak.type != Fourcc("trak"))
            continue;
        Track t {mp4::SampleTables(trak), {}, {}, {}};
        if (!t.stbl || !mp4::ReadChunkTables(*t.stbl, t.tables, &why))
            return NotHere(QStringLiteral("its planned index cannot be read: ") + (t.stbl ? why : QStringLiteral("a track has no samples")));
        const uint32_t id = mp4::TrackId(trak);
        const std::vector<CPlanWatcher::Placed>* placed = nullptr;
        if (id >= 1 && id <= m_watcher.placed.size() && !m_watcher.placed[id - 1].empty()) {
            placed = &m_watcher.placed[id - 1];
            seen[id - 1] = true;
        }
        const std::vector<uint32_t> per = t.tables.SamplesPerChunk();
        size_t sample = 0, next = 0;
        for (size_t c = 0; c < per.size(); ++c) {
            // The run (and so the description) of chunk c.
            uint32_t description = 1;
            for (const mp4::ChunkTables::Run& run : t.tables.runs)
                if (run.firstChunk <= c + 1)
                    description = run.description;
            int64_t at = int64_t(t.tables.offsets[c]);
            for (uint32_t k = 0; k < per[c]; ++k, ++sample) {
                const int64_t size = t.tables.sizes[sample];
                t.description.push_back(description);
                if (placed && next < placed->size() && (*placed)[next].size == size) {
                    t.from.push_back((*placed)[next++].pos);
                } else {
                    if (at < boxes[mdatAt].PayloadAt() || at + size > boxes[mdatAt].End())
                        return NotHere(QStringLiteral("its muxer writes samples outside the media data"));
                    t.from.push_back(-1 - int64_t(extras.size()));
                    const std::vector<uint8_t> data = dry.Read(at, size_t(size));
                    extras.insert(extras.end(), data.begin(), data.end());
                }
                at += size;
            }
        }
        if (placed && next != placed->size())
            return NotHere(QStringLiteral("its muxer writes %1 samples where the cut kept %2").arg(t.tables.sizes.size()).arg(placed->size()));
        tracks.push_back(std::move(t));
    }
    for (size_t s = 0; s < seen.size(); ++s)
        if (!m_watcher.placed[s].empty() && !seen[s])
            return NotHere(QStringLiteral("its muxer left out stream %1").arg(s));

    // Layout: the boxes before the media data as the muxer wrote them; the media data with a
    // 64-bit size where it needs one, taking the place of the free box kept for it.
    std::vector<uint8_t> before;
    const int64_t payload = span + int64_t(extras.size());
    const bool large = payload + 8 > int64_t(0xFFFFFFFFu);
    for (size_t i = 0; i < mdatAt; ++i) {
        const mp4::TopBox& b = boxes[i];
        if (large && i + 1 == mdatAt && b.type == Fourcc("free") && b.size == 8)
            continue;
        const std::vector<uint8_t> bytes = dry.Read(b.at, size_t(b.size));
        before.insert(before.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> mdatHead;
    auto put32 = [&mdatHead](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            mdatHead.push_back(uint8_t(v >> s));
    };
    if (large) {
        put32(1);
        put32(Fourcc("mdat"));
        put32(uint32_t(uint64_t(payload + 16) >> 32));
        put32(uint32_t(uint64_t(payload + 16)));
    } else {
        put32(uint32_t(payload + 8));
        put32(Fourcc("mdat"));
    }
    const int64_t payloadAt = int64_t(before.size() + mdatHead.size());
    for (Track& t : tracks) {
        // A new chunk wherever a sample does not follow the one before it in the output.
        mp4::ChunkTables& tb = t.tables;
        tb.offsets.clear();
        tb.runs.clear();
        std::vector<uint32_t> per, described;
        int64_t expected = -1;
        for (size_t i = 0; i < t.from.size(); ++i) {
            const int64_t at = payloadAt + (t.from[i] >= 0 ? t.from[i] - lo : span + (-1 - t.from[i]));
            if (at != expected || t.description[i] != described.back()) {
                tb.offsets.push_back(uint64_t(at));
                per.push_back(0);
                described.push_back(t.description[i]);
            }
            ++per.back();
            expected = at + int64_t(tb.sizes[i]);
        }
        for (size_t c = 0; c < per.size(); ++c)
            if (tb.runs.empty() || tb.runs.back().samples != per[c] || tb.runs.back().description != described[c])
                tb.runs.push_back(mp4::ChunkTables::Run {uint32_t(c + 1), per[c], described[c]});
        mp4::WriteChunkTables(*t.stbl, tb);
    }
    std::vector<uint8_t> after;
    for (size_t i = mdatAt + 1; i < boxes.size(); ++i) {
        if (i == moovAt) {
            mp4::Serialize(moov, after);
            continue;
        }
        const std::vector<uint8_t> bytes = dry.Read(boxes[i].at, size_t(boxes[i].size));
        after.insert(after.end(), bytes.begin(), bytes.end());
    }

    COutputBytes out(m_job.path);
    HRESULT hr = out.Open(&why);
    if (hr == S_OK)
        hr = out.WriteAt(0, before.data(), before.size(), &why);
    if (hr == S_OK)
        hr = out.WriteAt(int64_t(before.size()), mdatHead.data(), mdatHead.size(), &why);
    const auto told = [&](int64_t done) {
        Tell(m_progress, kPlanShare + (1 - kPlanShare) * double(done) / double(span),
             double(lo + done) / double(std::max<int64_t>(1, m_size)), m_path, int(m_job.clips.size()) - 1);
    };
    if (hr == S_OK)
        hr = CopyFileRange(m_source.handle(), lo, out.handle(), payloadAt, span, m_cancel, told, m_path, m_job.path, &why);
    if (hr == S_OK)
        hr = out.WriteAt(payloadAt + span, extras.data(), extras.size(), &why);
    if (hr == S_OK)
        hr = out.WriteAt(payloadAt + payload, after.data(), after.size(), &why);
    if (hr == S_OK && m_cancel.load()) {
        hr = E_ABORT;
        why = QStringLiteral("Stopped");
    }
    if (hr == S_OK)
        hr = out.Finish(&why);
    if (hr != S_OK)
        return WriteResult {hr, why, QString()};
    Tell(m_progress, 1.0, 1.0, m_path, int(m_job.clips.size()) - 1);
    return WriteResult {m_planned.hr, QString(), m_planned.warning};
}

} // namespace

WriteResult CutMp4Boxes(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress)
{
    WriteResult r;
    if (job.clips.empty() || !CheckOutputJob(job, &r))
        return NotHere();
    return CMp4Cut(job, cancel, progress).Run();
}

} // namespace editengine
