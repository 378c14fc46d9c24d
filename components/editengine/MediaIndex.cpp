#include "MediaIndex.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "StreamCopyWriter.h"
#include "platform/ffmpeg/MediaIO.h"

// Video streams get an entry per key frame, other streams one entry per half second at most.

namespace editengine {

namespace {

constexpr int64_t kOtherStep = 5000000;  // half a second
constexpr uint32_t kMaxCount = 1u << 26; // no real file has more entries than this

int64_t ModifiedMs(const QFileInfo& info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

// The streams an index holds, added to index.streams; the slot of each of the file's streams
// in that list, -1 for one left out.
std::vector<int> ListIndexedStreams(const AVFormatContext* ic, IndexKind kind, MediaIndex& index)
{
    std::vector<int> slot(ic->nb_streams, -1);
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
    }
    return slot;
}

// Writes the index file whole or not at all.
HRESULT SaveIndex(const QString& indexPath, const MediaIndex& index, const std::atomic<bool>& cancel, QString* why)
{
    QSaveFile file(indexPath);
    if (!file.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("The index %1 cannot be written: %2").arg(indexPath, file.errorString());
        return file.error() == QFileDevice::PermissionsError ? E_ACCESSDENIED : E_FAIL;
    }
    const bool written = WriteMediaIndexTo(file, index);
    if (cancel.load()) {
        file.cancelWriting();
        *why = QStringLiteral("Stopped");
        return E_ABORT;
    }
    if (!written || !file.commit()) {
        *why = QStringLiteral("The index %1 cannot be written: %2").arg(indexPath, file.errorString());
        return file.error() == QFileDevice::ResourceError ? E_DISK_FULL : E_FAIL;
    }
    // An index carries its media file's write time: the program takes it for that file's only
    // while the two times are the same.
    QFile stamped(indexPath);
    if (stamped.open(QIODevice::ReadWrite))
        stamped.setFileTime(QDateTime::fromMSecsSinceEpoch(index.mediaTime, Qt::UTC), QFileDevice::FileModificationTime);
    return S_OK;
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
    const std::vector<int> slot = ListIndexedStreams(ic, kind, index);
    std::vector<int64_t> lastTime(index.streams.size(), AV_NOPTS_VALUE);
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
    // A length guessed from the bit rate is wrong where the rate varies: the whole read measured it.
    if (ic->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE && lastEnd > 0)
        index.duration = lastEnd;
    else
        index.duration = std::max(index.duration, lastEnd);

    if (HRESULT hr = SaveIndex(indexPath, index, cancel, why); FAILED(hr))
        return hr;
    if (progress)
        progress(1.0);
    return S_OK;
}

bool IsIndexOfMedia(const QString& indexPath, const QString& mediaPath)
{
    const std::shared_ptr<const MediaIndex> index = mediaindex::LoadMediaIndex(indexPath, nullptr);
    return index && IsSameFile(index->media, mediaPath) && mediaindex::RecordsFileAsItIs(*index, mediaPath);
}

} // namespace editengine
