#include "SliderWorkers.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>
#include <cmath>

#include "components/thumbnail/FrameGrabber.h"
#include "platform/ffmpeg/FfmpegPtr.h"

namespace slider {

bool BuildPeaks(const QString& path, int32_t audioStream, const std::atomic<bool>& cancel, const PeaksFn& out,
                QString* why)
{
    auto fail = [&](const ff::Error& e) {
        if (why)
            *why = e.ToString();
        return false;
    };
    ff::Error err;
    ff::InputPtr ic = ff::OpenInput(path, &cancel, &err);
    if (!ic)
        return fail(err);
    int stream = -1;
    for (unsigned i = 0, n = 0; i < ic->nb_streams && stream < 0; ++i)
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && static_cast<int32_t>(n++) == std::max(0, audioStream))
            stream = static_cast<int>(i);
    if (stream < 0) {
        if (why)
            *why = QStringLiteral("%1: no audio stream %2").arg(path).arg(audioStream);
        return false;
    }
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream* st = ic->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        if (why)
            *why = QStringLiteral("avcodec_find_decoder: %1: no decoder").arg(path);
        return false;
    }
    ff::CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec)
        return fail(ff::Error::From(AVERROR(ENOMEM), QStringLiteral("avcodec_alloc_context3"), path));
    if (int r = avcodec_parameters_to_context(dec.get(), st->codecpar); r < 0)
        return fail(ff::Error::From(r, QStringLiteral("avcodec_parameters_to_context"), path));
    if (int r = avcodec_open2(dec.get(), codec, nullptr); r < 0)
        return fail(ff::Error::From(r, QStringLiteral("avcodec_open2"), path));
    const int64_t origin = ic->start_time != AV_NOPTS_VALUE ? ff::ToRefTime(ic->start_time, AV_TIME_BASE_Q) : 0;

    // Peaks of one channel mix in float, whatever the decoder gives.
    SwrContext* raw = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (int r = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, dec->sample_rate, &dec->ch_layout, dec->sample_fmt,
                                    dec->sample_rate, 0, nullptr); r < 0)
        return fail(ff::Error::From(r, QStringLiteral("swr_alloc_set_opts2"), path));
    ff::SwrPtr swr(raw);
    if (int r = swr_init(swr.get()); r < 0)
        return fail(ff::Error::From(r, QStringLiteral("swr_init"), path));
    // What the converter was set up for: a damaged or misdetected stream can decode frames of
    // other channel counts or rates, which the converter would read past.
    const int inFormat = dec->sample_fmt;
    const int inRate = dec->sample_rate;
    const int inChannels = dec->ch_layout.nb_channels;

    const double samplesPerBin = dec->sample_rate * (kPeakBin / 1e7);
    std::vector<uint8_t> chunk;
    int64_t chunkFirst = -1;     // first bin of chunk
    int64_t sampleAt = -1;       // running sample count from the stream start
    float binPeak = 0;
    int64_t bin = -1;
    auto lastSend = std::chrono::steady_clock::now();
    std::vector<float> mixed;
    auto flushChunk = [&](bool force) {
        const auto now = std::chrono::steady_clock::now();
        if (chunk.empty() || (!force && now - lastSend < std::chrono::milliseconds(200)))
            return;
        out(chunkFirst, std::move(chunk));
        chunk.clear();
        chunkFirst = -1;
        lastSend = now;
    };
    auto addSamples = [&](const float* s, int n) {
        for (int i = 0; i < n; ++i, ++sampleAt) {
            const int64_t b = static_cast<int64_t>(sampleAt / samplesPerBin);
            if (b != bin) {
                if (bin >= 0) {
                    if (chunkFirst < 0)
                        chunkFirst = bin;
                    chunk.push_back(static_cast<uint8_t>(std::lround(std::min(1.0f, binPeak) * 255)));
                }
                bin = b;
                binPeak = 0;
            }
            binPeak = std::max(binPeak, std::fabs(s[i]));
        }
    };
    ff::PacketPtr pkt = ff::MakePacket();
    ff::FramePtr frame = ff::MakeFrame();
    bool eof = false;
    while (!eof) {
        if (cancel)
            return false;
        const int r = av_read_frame(ic.get(), pkt.get());
        if (r == AVERROR_EOF) {
            eof = true;
            avcodec_send_packet(dec.get(), nullptr);
        } else if (r < 0) {
            return fail(ff::Error::From(r, QStringLiteral("av_read_frame"), path));
        } else {
            if (pkt->stream_index == stream) {
                const int s = avcodec_send_packet(dec.get(), pkt.get());
                if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) {
                    av_packet_unref(pkt.get());
                    return fail(ff::Error::From(s, QStringLiteral("avcodec_send_packet"), path));
                }
            }
            av_packet_unref(pkt.get());
        }
        while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            if (frame->format != inFormat || frame->sample_rate != inRate || frame->ch_layout.nb_channels != inChannels) {
                av_frame_unref(frame.get());
                continue;
            }
            if (sampleAt < 0) {  // the first frame sets where the peaks begin
                const int64_t pts = frame->best_effort_timestamp;
                const int64_t t = pts == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(0, ff::ToRefTime(pts, st->time_base) - origin);
                sampleAt = static_cast<int64_t>(t / 1e7 * dec->sample_rate);
            }
            mixed.resize(size_t(frame->nb_samples) + 256);
            uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(mixed.data())};
            const int n = swr_convert(swr.get(), dst, static_cast<int>(mixed.size()),
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
            if (n < 0)
                return fail(ff::Error::From(n, QStringLiteral("swr_convert"), path));
            addSamples(mixed.data(), n);
            flushChunk(false);
        }
    }
    if (bin >= 0) {
        if (chunkFirst < 0)
            chunkFirst = bin;
        chunk.push_back(static_cast<uint8_t>(std::lround(std::min(1.0f, binPeak) * 255)));
    }
    flushChunk(true);
    return true;
}

void BuildThumbnails(const ThumbRequest& request, const std::atomic<bool>& cancel, const ThumbFn& out)
{
    thumbnail::CFrameGrabber grabber(&cancel);
    QString open;
    bool usable = false, tried = false;
    const thumbnail::GrabSize size {request.width, request.height, true};
    for (const ThumbItem& item : request.items) {
        if (cancel)
            return;
        if (item.path != open || !tried) {
            open = item.path;
            tried = true;
            usable = grabber.Open(item.path, request.videoStream, nullptr);
        }
        if (!usable)
            continue;  // a file without pictures leaves its places empty
        QImage image = grabber.Grab(item.time, request.keyOnly, size, nullptr);
        if (!image.isNull())
            out(item, std::move(image));
    }
}

namespace {

constexpr quint32 kPeaksMagic = 0x31504B56;  // "VKP1"
constexpr quint32 kMaxPeaks = 1u << 28;      // about 31 days of sound

} // namespace

QString PeaksFilePath(const QString& folder, const QString& source, int32_t audioStream)
{
    if (folder.isEmpty() || source.isEmpty())
        return QString();
    const QFileInfo info(source);
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(info.absoluteFilePath())
                            .arg(info.size())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(audioStream);
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".peaks");
}

bool ReadPeaksFile(const QString& file, std::vector<uint8_t>* peaks)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&f);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    if (in.status() != QDataStream::Ok || magic != kPeaksMagic || count > kMaxPeaks
        || f.size() != qint64(sizeof(quint32) * 2 + count))
        return false;
    std::vector<uint8_t> out(count);
    if (count && in.readRawData(reinterpret_cast<char*>(out.data()), int(count)) != int(count))
        return false;
    *peaks = std::move(out);
    return true;
}

bool WritePeaksFile(const QString& file, const std::vector<uint8_t>& peaks)
{
    if (file.isEmpty() || peaks.size() > kMaxPeaks)
        return false;
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out << kPeaksMagic << quint32(peaks.size());
    if (!peaks.empty())
        out.writeRawData(reinterpret_cast<const char*>(peaks.data()), int(peaks.size()));
    return out.status() == QDataStream::Ok && f.commit();
}

} // namespace slider
