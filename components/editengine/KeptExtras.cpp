/*
 * Carries a source's attachments, cover pictures and chapters into an output and collects the
 * names of what its container cannot take. AddStreams sorts the source's extra streams: some are
 * complete once their parameters are set, while covers kept as picture streams are queued for
 * WritePictures, which sends their packets. KeepChapters gathers trimmed chapters clip by clip in
 * output time, and WriteChapters hands them over at the end. The source must stay open until
 * WritePictures has run, because only a pointer to it is held.
 */
#include "KeptExtras.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ContainerTable.h"
#include "platform/ffmpeg/MediaIO.h"

namespace editengine {

namespace {
constexpr int64_t kJoinGap = 10000;  // 1 ms: two pieces of one chapter meet at a seam

const char* MimeTypeOf(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_PNG: return "image/png";
    case AV_CODEC_ID_MJPEG: return "image/jpeg";
    case AV_CODEC_ID_BMP: return "image/bmp";
    case AV_CODEC_ID_GIF: return "image/gif";
    case AV_CODEC_ID_WEBP: return "image/webp";
    default: return nullptr;
    }
}

// A missing title reads as empty, so two untitled chapters compare equal when KeepChapters looks
// for a continuation.
QString TitleOf(const AVDictionary* tags)
{
    const AVDictionaryEntry* e = av_dict_get(tags, "title", nullptr, 0);
    return e ? QString::fromUtf8(e->value) : QString();
}
} // namespace

CKeptExtras::~CKeptExtras()
{
    // Chapter has no destructor of its own, so the vector can move entries freely and the tags are
    // released only here.
    for (Chapter& c : m_chapters)
        av_dict_free(&c.tags);
}

void CKeptExtras::Lost(const QString& what, const QString& source)
{
    // Both values go into one arg call, so a "%2" inside a file path is not taken for a
    // placeholder.
    const QString text = QStringLiteral("the %1 of %2").arg(what, source);
    if (!m_lost.contains(text))
        m_lost << text;
}

bool CKeptExtras::AddStreams(const AVFormatContext* source, ff::OutputFile& out, ff::Error* error)
{
    const ContainerExtras holds = ExtrasOf(out->oformat);
    // Remembered for KeepChapters, which is not given the output file.
    m_holdsChapters = holds.chapters;
    const QString path = QString::fromUtf8(source->url);
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVStream* st = source->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_ATTACHMENT) {
            // An attachment's content is its extradata, so one without any has nothing to write
            // and is reported as lost.
            if (!holds.attachments || par->extradata_size <= 0) {
                Lost(QStringLiteral("attachments"), path);
                continue;
            }
            AVStream* ost = out.CopyStream(st, error);
            if (!ost)
                return false;
            // A tag from the source container may not suit the output's; zero leaves the choice to
            // the muxer.
            ost->codecpar->codec_tag = 0;
            continue;
        }
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        const AVPacket& pic = st->attached_pic;
        const char* mime = MimeTypeOf(par->codec_id);
        // Here the picture becomes an attachment whose bytes travel in the header, so it is not
        // queued in m_pictures.
        if (holds.coversAsAttachments && mime && pic.size > 0) {
            AVStream* ost = out.NewStream(error);
            if (!ost)
                return false;
            ost->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
            ost->codecpar->codec_id = par->codec_id;
            // Allocated with FFmpeg's allocator because the stream's parameters own and free it;
            // the zeroed padding is required behind extradata.
            ost->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(size_t(pic.size) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ost->codecpar->extradata) {
                *error = ff::Error::From(AVERROR(ENOMEM), QStringLiteral("av_mallocz"), out.path());
                return false;
            }
            memcpy(ost->codecpar->extradata, pic.data, size_t(pic.size));
            ost->codecpar->extradata_size = pic.size;
            const AVDictionaryEntry* name = av_dict_get(st->metadata, "filename", nullptr, 0);
            // The codec name serves as extension, as in cover.png, except for JPEG, whose codec
            // name is "mjpeg".
            const QByteArray fallback = QByteArray("cover.") + (par->codec_id == AV_CODEC_ID_MJPEG ? "jpg" : avcodec_get_name(par->codec_id));
            int rc = av_dict_set(&ost->metadata, "filename", name ? name->value : fallback.constData(), 0);
            if (rc >= 0)
                rc = av_dict_set(&ost->metadata, "mimetype", mime, 0);
            if (rc < 0) {
                *error = ff::Error::From(rc, QStringLiteral("av_dict_set"), out.path());
                return false;
            }
            continue;
        }
        if (!holds.covers || pic.size <= 0 || !MuxerCanHold(out->oformat, par)) {
            Lost(QStringLiteral("cover picture"), path);
            continue;
        }
        AVStream* ost = out.CopyStream(st, error);
        if (!ost)
            return false;
        // Stream numbers differ between source and output, so both are kept for WritePictures.
        m_pictures.emplace_back(int(i), ost->index);
        m_pictureSource = source;
    }
    return true;
}

bool CKeptExtras::WritePictures(ff::OutputFile& out, ff::Error* error)
{
    for (const auto& [in, o] : m_pictures) {
        ff::PacketPtr pkt = ff::MakePacket();
        if (!pkt) {
            *error = ff::Error::From(AVERROR(ENOMEM), QStringLiteral("av_packet_alloc"), out.path());
            return false;
        }
        // Takes a new reference to the picture, leaving the source's own packet untouched while
        // the fields below are changed.
        if (const int rc = av_packet_ref(pkt.get(), &m_pictureSource->streams[in]->attached_pic); rc < 0) {
            *error = ff::Error::From(rc, QStringLiteral("av_packet_ref"), out.path());
            return false;
        }
        pkt->stream_index = o;
        // Zero is the same moment in every time base, so no rescaling is needed.
        pkt->pts = pkt->dts = 0;
        pkt->pos = -1;
        // Once, ahead of the sound: writers that wait for their pictures hold the sound till then.
        if (!out.WriteDirect(pkt.get(), error))
            return false;
    }
    // Emptied so that a second call writes no picture twice.
    m_pictures.clear();
    m_pictureSource = nullptr;
    return true;
}

// Clips each chapter to [from, to) and moves it to output time. With origin 0, from 50000000, to
// 150000000 and at 200000000, a chapter from 0 to 80000000 is cut to 50000000-80000000 and lands
// at 200000000-230000000.
void CKeptExtras::KeepChapters(const AVFormatContext* source, int64_t origin, int64_t from, int64_t to, int64_t at)
{
    if (source->nb_chapters == 0 || from == AV_NOPTS_VALUE || to == AV_NOPTS_VALUE || to <= from)
        return;
    if (!m_holdsChapters) {
        Lost(QStringLiteral("chapters"), QString::fromUtf8(source->url));
        return;
    }
    for (unsigned i = 0; i < source->nb_chapters; ++i) {
        const AVChapter* c = source->chapters[i];
        const int64_t start = std::max(ff::ToRefTime(c->start, c->time_base) - origin, from);
        const int64_t end = std::min(ff::ToRefTime(c->end, c->time_base) - origin, to);
        // The chapter lies wholly outside the kept range, or has no length.
        if (end <= start)
            continue;
        const int64_t outStart = start - from + at, outEnd = end - from + at;
        // A chapter that goes on in the next clip stays one chapter.
        if (!m_chapters.empty() && std::abs(m_chapters.back().end - outStart) <= kJoinGap
            && TitleOf(m_chapters.back().tags) == TitleOf(c->metadata)) {
            // Only the end moves; start and tags stay those of the first piece.
            m_chapters.back().end = outEnd;
            continue;
        }
        Chapter kept {outStart, outEnd, nullptr};
        if (av_dict_copy(&kept.tags, c->metadata, 0) < 0) {
            av_dict_free(&kept.tags);
            continue;  // out of memory for a title: the chapter goes without one
        }
        // The tags now belong to m_chapters and are freed by the destructor.
        m_chapters.push_back(kept);
    }
}

bool CKeptExtras::WriteChapters(ff::OutputFile& out, ff::Error* error)
{
    for (const Chapter& c : m_chapters)
        if (!out.AddChapter(std::max<int64_t>(c.start, 0), std::max<int64_t>(c.end, 0), ff::kRefTimeBase, c.tags, error))
            return false;
    return true;
}

QString CKeptExtras::Warning(const QString& outputPath) const
{
    if (m_lost.isEmpty())
        return QString();
    QString lost = m_lost.join(QStringLiteral(", "));
    lost[0] = lost[0].toUpper();
    return QStringLiteral("%1 cannot be kept in %2").arg(lost, outputPath);
}

QString JoinWarnings(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    // A text already contained in the first is not repeated, so joining the same warning twice
    // leaves it once.
    if (b.isEmpty() || a.contains(b))
        return a;
    return a + QStringLiteral("; ") + b;
}

} // namespace editengine
