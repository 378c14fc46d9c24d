#include "MediaIndex.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "StreamCopyWriter.h"
#include "platform/ffmpeg/MediaIO.h"

// Layout of an index file, all numbers little-endian:
//   8 bytes   magic "QVLMIX\0\1" (MPEG) or "QVLMPA\0\1" (MPEG audio)
//   u32       layout version, 1
//   i64       size of the indexed file in bytes
//   i64       its last modification, ms since 1970 UTC
//   i64       its start time, 100-ns units
//   i64       its duration, 100-ns units
//   text      absolute path of the indexed file
//   u32       number of streams (at least 1)
//   per stream:
//     u32     stream number in the file
//     i32     0 video, 1 audio, 2 other
//     text    codec short name
//     u32     number of entries
//     entries: i64 time (100-ns from the file's start), i64 byte offset (-1 unknown), u32 flags
//              (1 key frame, 2 the time is the decode time: the packet had no display time)
//   u32       end mark 0x58494D51 ("QMIX")
// A text is a u32 count of UTF-16 units followed by those units.
// Video streams get an entry per key frame, other streams one entry per half second at most.

namespace editengine {

namespace {

constexpr char kMagicMpeg[8] = {'Q', 'V', 'L', 'M', 'I', 'X', 0, 1};
constexpr char kMagicAudio[8] = {'Q', 'V', 'L', 'M', 'P', 'A', 0, 1};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kEndMark = 0x58494D51;
constexpr int64_t kOtherStep = 5000000;  // half a second
constexpr uint32_t kMaxCount = 1u << 26; // no real file has more entries than this

void PutText(QDataStream& s, const QString& text)
{
    s << quint32(text.size());
    for (QChar c : text)
        s << quint16(c.unicode());
}

bool GetText(QDataStream& s, QString& text)
{
    quint32 n = 0;
    s >> n;
    if (s.status() != QDataStream::Ok || n > 65536)
        return false;
    text.resize(qsizetype(n));
    for (quint32 i = 0; i < n; ++i) {
        quint16 c = 0;
        s >> c;
        text[qsizetype(i)] = QChar(c);
    }
    return s.status() == QDataStream::Ok;
}

int64_t ModifiedMs(const QFileInfo& info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

} // namespace

IndexKind IndexKindOfPath(const QString& indexPath)
{
    return indexPath.contains(QLatin1String(".mpaidx"), Qt::CaseInsensitive) ? IndexKind::MpegAudio : IndexKind::Mpeg;
}

HRESULT WriteMediaIndex(const QString& mediaPath, const QString& indexPath, IndexKind kind,
                        const std::atomic<bool>& cancel, const IndexProgressFn& progress, QString* why)
{
    if (indexPath.isEmpty()) {
        *why = QStringLiteral("No index file name was given");
        return E_INVALIDARG;
    }
    if (IsSameFile(mediaPath, indexPath)) {
        *why = QStringLiteral("The index %1 would overwrite its media file").arg(indexPath);
        return E_INVALIDARG;
    }
    const QFileInfo info(mediaPath);
    ff::Error err;
    ff::Source src;
    if (!src.Open(mediaPath, &cancel, &err)) {
        *why = err.ToString();
        return HResultFromAv(err.code);
    }
    AVFormatContext* ic = src.ic.get();
    MediaIndex index;
    index.kind = kind;
    index.media = info.absoluteFilePath();
    index.mediaSize = info.size();
    index.mediaTime = ModifiedMs(info);
    index.origin = src.origin;
    index.duration = std::max<int64_t>(src.duration, 0);
    std::vector<int> slot(ic->nb_streams, -1);
    std::vector<int64_t> lastTime;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVCodecParameters* par = ic->streams[i]->codecpar;
        if (par->codec_id == AV_CODEC_ID_NONE || (ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        // An MPEG audio index holds the audio only.
        if (kind == IndexKind::MpegAudio && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        IndexStream st;
        st.number = i;
        st.type = par->codec_type == AVMEDIA_TYPE_VIDEO ? 0 : par->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : 2;
        st.codec = QString::fromLatin1(avcodec_get_name(par->codec_id));
        slot[i] = int(index.streams.size());
        index.streams.push_back(std::move(st));
        lastTime.push_back(AV_NOPTS_VALUE);
    }
    if (index.streams.empty()) {
        *why = QStringLiteral("%1 has no stream to index").arg(mediaPath);
        return VFW_E_UNSUPPORTED_STREAM;
    }

    ff::PacketPtr pkt = ff::MakePacket();
    int bad = 0;
    int64_t lastPosSeen = 0;
    int64_t lastEnd = 0;  // estimates of the demuxer fall short for elementary streams
    for (;;) {
        const HRESULT read = ReadPacket(ic, pkt.get(), cancel, mediaPath, &bad, why);
        if (read == S_FALSE)
            break;
        if (FAILED(read))
            return read;
        const int in = pkt->stream_index;
        const int s = in >= 0 && in < int(slot.size()) ? slot[size_t(in)] : -1;
        if (s >= 0) {
            const AVStream* ist = ic->streams[in];
            const bool decodeTime = pkt->pts == AV_NOPTS_VALUE;
            const int64_t ts = decodeTime ? pkt->dts : pkt->pts;
            IndexStream& st = index.streams[size_t(s)];
            if (ts != AV_NOPTS_VALUE) {
                const int64_t t = ff::ToRefTime(ts, ist->time_base) - index.origin;
                const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
                const int64_t dur = pkt->duration > 0 ? ff::ToRefTime(pkt->duration, ist->time_base) : 0;
                lastEnd = std::max(lastEnd, t + dur);
                const bool take = st.type == 0 ? key
                                               : (lastTime[size_t(s)] == AV_NOPTS_VALUE || t >= lastTime[size_t(s)] + kOtherStep);
                if (take && st.entries.size() < kMaxCount) {
                    st.entries.push_back(IndexEntry {t, pkt->pos, (key ? 1u : 0u) | (decodeTime ? 2u : 0u)});
                    lastTime[size_t(s)] = t;
                }
            }
        }
        if (pkt->pos > lastPosSeen)
            lastPosSeen = pkt->pos;
        av_packet_unref(pkt.get());
        if (progress && index.mediaSize > 0)
            progress(std::clamp(double(lastPosSeen) / double(index.mediaSize), 0.0, 1.0));
    }
    index.duration = std::max(index.duration, lastEnd);

    QSaveFile file(indexPath);
    if (!file.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("The index %1 cannot be written: %2").arg(indexPath, file.errorString());
        return file.error() == QFileDevice::PermissionsError ? E_ACCESSDENIED : E_FAIL;
    }
    QDataStream s(&file);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData(kind == IndexKind::MpegAudio ? kMagicAudio : kMagicMpeg, 8);
    s << quint32(kVersion) << qint64(index.mediaSize) << qint64(index.mediaTime) << qint64(index.origin)
      << qint64(index.duration);
    PutText(s, index.media);
    s << quint32(index.streams.size());
    for (const IndexStream& st : index.streams) {
        s << quint32(st.number) << qint32(st.type);
        PutText(s, st.codec);
        s << quint32(st.entries.size());
        for (const IndexEntry& e : st.entries)
            s << qint64(e.time) << qint64(e.pos) << quint32(e.flags);
    }
    s << quint32(kEndMark);
    if (cancel.load()) {
        file.cancelWriting();
        *why = QStringLiteral("Stopped");
        return E_ABORT;
    }
    if (s.status() != QDataStream::Ok || !file.commit()) {
        *why = QStringLiteral("The index %1 cannot be written: %2").arg(indexPath, file.errorString());
        return file.error() == QFileDevice::ResourceError ? E_DISK_FULL : E_FAIL;
    }
    if (progress)
        progress(1.0);
    return S_OK;
}

bool ReadMediaIndex(const QString& indexPath, MediaIndex& index, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    QFile file(indexPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The index %1 cannot be opened").arg(indexPath));
    QDataStream s(&file);
    s.setByteOrder(QDataStream::LittleEndian);
    char magic[8] = {};
    if (s.readRawData(magic, 8) != 8)
        return fail(QStringLiteral("%1 is not an index file").arg(indexPath));
    if (std::equal(magic, magic + 8, kMagicMpeg))
        index.kind = IndexKind::Mpeg;
    else if (std::equal(magic, magic + 8, kMagicAudio))
        index.kind = IndexKind::MpegAudio;
    else
        return fail(QStringLiteral("%1 is not an index file").arg(indexPath));
    quint32 version = 0, count = 0, mark = 0;
    qint64 size = 0, mtime = 0, origin = 0, duration = 0;
    s >> version;
    if (version != kVersion)
        return fail(QStringLiteral("The index %1 has the unknown layout %2").arg(indexPath).arg(version));
    s >> size >> mtime >> origin >> duration;
    index.mediaSize = size;
    index.mediaTime = mtime;
    index.origin = origin;
    index.duration = duration;
    if (!GetText(s, index.media))
        return fail(QStringLiteral("The index %1 is damaged").arg(indexPath));
    s >> count;
    if (s.status() != QDataStream::Ok || count == 0 || count > 4096)
        return fail(QStringLiteral("The index %1 is damaged").arg(indexPath));
    index.streams.clear();
    for (quint32 i = 0; i < count; ++i) {
        IndexStream st;
        quint32 number = 0, entries = 0;
        qint32 type = 0;
        s >> number >> type;
        if (!GetText(s, st.codec))
            return fail(QStringLiteral("The index %1 is damaged").arg(indexPath));
        s >> entries;
        // Each entry takes 20 bytes: a count the file cannot hold is damage, not a reason to allocate.
        if (s.status() != QDataStream::Ok || entries > kMaxCount || qint64(entries) * 20 > file.size())
            return fail(QStringLiteral("The index %1 is damaged").arg(indexPath));
        st.number = number;
        st.type = type;
        st.entries.resize(entries);
        for (IndexEntry& e : st.entries) {
            qint64 t = 0, pos = 0;
            quint32 flags = 0;
            s >> t >> pos >> flags;
            e = IndexEntry {t, pos, flags};
        }
        index.streams.push_back(std::move(st));
    }
    s >> mark;
    if (s.status() != QDataStream::Ok || mark != kEndMark)
        return fail(QStringLiteral("The index %1 is incomplete").arg(indexPath));
    return true;
}

bool IsIndexOfMedia(const QString& indexPath, const QString& mediaPath)
{
    MediaIndex index;
    if (!ReadMediaIndex(indexPath, index, nullptr))
        return false;
    const QFileInfo info(mediaPath);
    return info.isFile() && IsSameFile(index.media, mediaPath) && index.mediaSize == info.size()
        && index.mediaTime == ModifiedMs(info);
}

} // namespace editengine
