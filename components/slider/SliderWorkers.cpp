/*
 * Turns a media file's audio into a row of loudness bytes and its video into small pictures, and
 * keeps the loudness bytes in files between runs. For peaks, the chosen stream is demuxed,
 * decoded, converted to mono floats and folded into bins, and finished bins leave in chunks
 * through the caller's callback, on the calling thread. Both long jobs poll a cancel flag and stop
 * early once it is set. The peaks file reader and writer share one layout (magic number, count,
 * one byte per peak), so a change to one needs the same change in the other.
 */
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

namespace {

// Returns false so that a caller can report and leave in one statement; why may be null when the
// text is not wanted.
bool Fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// An audio stream opened for its peaks: the demuxer reading it alone, its decoder and a
// converter to one channel of floats.
struct PeakSource {
    // Members are destroyed in reverse order, so the converter and decoder go before the demuxer.
    // st points into ic and is not freed by itself.
    ff::InputPtr ic;
    int stream = -1;
    AVStream* st = nullptr;
    ff::CodecContextPtr dec;
    ff::SwrPtr swr;
    int64_t origin = 0;
    // What the converter was set up for: a damaged or misdetected stream can decode frames of
    // other channel counts or rates, which the converter would read past.
    int inFormat = -1, inRate = 0, inChannels = 0;

    bool Fits(const AVFrame* f) const { return f->format == inFormat && f->sample_rate == inRate && f->ch_layout.nb_channels == inChannels; }
};

bool OpenPeakSource(const QString& path, int32_t audioStream, const std::atomic<bool>& cancel, PeakSource& src, QString* why)
{
    ff::Error err;
    src.ic = ff::OpenInput(path, &cancel, &err);
    if (!src.ic)
        return Fail(why, err.ToString());
    AVFormatContext* ic = src.ic.get();
    // n advances on audio streams only, because the type test comes first. With video, audio,
    // audio and audioStream 1, the match is stream index 2. A negative audioStream picks the first
    // audio stream.
    for (unsigned i = 0, n = 0; i < ic->nb_streams && src.stream < 0; ++i)
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && static_cast<int32_t>(n++) == std::max(0, audioStream))
            src.stream = static_cast<int>(i);
    if (src.stream < 0)
        return Fail(why, QStringLiteral("%1: no audio stream %2").arg(path).arg(audioStream));
    // Lets the demuxer drop the packets of the other streams instead of returning them.
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = static_cast<int>(i) == src.stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    src.st = ic->streams[src.stream];
    const AVCodec* codec = avcodec_find_decoder(src.st->codecpar->codec_id);
    if (!codec)
        return Fail(why, QStringLiteral("avcodec_find_decoder: %1: no decoder").arg(path));
    auto failed = [&](int r, const char* op) { return Fail(why, ff::Error::From(r, QString::fromLatin1(op), path).ToString()); };
    src.dec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* dec = src.dec.get();
    if (!dec)
        return failed(AVERROR(ENOMEM), "avcodec_alloc_context3");
    if (int r = avcodec_parameters_to_context(dec, src.st->codecpar); r < 0)
        return failed(r, "avcodec_parameters_to_context");
    if (int r = avcodec_open2(dec, codec, nullptr); r < 0)
        return failed(r, "avcodec_open2");
    src.origin = ic->start_time != AV_NOPTS_VALUE ? ff::ToRefTime(ic->start_time, AV_TIME_BASE_Q) : 0;

    // Peaks of one channel mix in float, whatever the decoder gives.
    SwrContext* raw = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (int r = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, dec->sample_rate, &dec->ch_layout, dec->sample_fmt,
                                    dec->sample_rate, 0, nullptr); r < 0)
        return failed(r, "swr_alloc_set_opts2");
    // Ownership is taken before swr_init, so a failed init still frees the converter.
    src.swr.reset(raw);
    if (int r = swr_init(src.swr.get()); r < 0)
        return failed(r, "swr_init");
    src.inFormat = dec->sample_fmt;
    src.inRate = dec->sample_rate;
    src.inChannels = dec->ch_layout.nb_channels;
    return true;
}

// Folds samples into bins of kPeakBin, each its peak as a byte, and sends them in chunks at
// most every 200 ms (and at the end).
class CPeakBins {
public:
    CPeakBins(double samplesPerBin, const PeaksFn& out) : m_samplesPerBin(samplesPerBin), m_out(out) {}

    bool Started() const { return m_sampleAt >= 0; }
    void StartAt(int64_t sample) { m_sampleAt = sample; }

    void Add(const float* s, int n)
    {
        for (int i = 0; i < n; ++i, ++m_sampleAt) {
            // At 48000 Hz a bin holds 480 samples, so sample 479 falls in bin 0 and sample 480
            // opens bin 1. The width is a double because some rates do not divide evenly: 11025 Hz
            // gives 110.25.
            const int64_t b = static_cast<int64_t>(m_sampleAt / m_samplesPerBin);
            if (b != m_bin) {
                // Must run before the two assignments below, since it stores the old bin's number
                // and peak.
                CloseBin();
                m_bin = b;
                m_binPeak = 0;
            }
            m_binPeak = std::max(m_binPeak, std::fabs(s[i]));
        }
    }

    // Without force the bin still being filled stays out of the chunk, as later samples may raise
    // its peak. Force closes that bin too but does not reset m_bin, so it belongs once, after the
    // last sample.
    void Flush(bool force)
    {
        if (force)
            CloseBin();
        const auto now = std::chrono::steady_clock::now();
        if (m_chunk.empty() || (!force && now - m_lastSend < std::chrono::milliseconds(200)))
            return;
        m_out(m_chunkFirst, std::move(m_chunk));
        // A moved-from vector has unspecified contents; clearing it makes the next chunk start
        // empty.
        m_chunk.clear();
        m_chunkFirst = -1;
        m_lastSend = now;
    }

private:
    void CloseBin()
    {
        if (m_bin < 0)
            return;
        // The chunk is numbered by its first closed bin; the values after it belong to the bins
        // that follow.
        if (m_chunkFirst < 0)
            m_chunkFirst = m_bin;
        // Samples beyond full scale are clipped to 1 so the result fits a byte. A peak of 0.5
        // gives 127.5, which rounds to 128.
        m_chunk.push_back(static_cast<uint8_t>(std::lround(std::min(1.0f, m_binPeak) * 255)));
    }

    const double m_samplesPerBin;
    // Only a reference, so the caller's function must outlive this object.
    const PeaksFn& m_out;
    std::vector<uint8_t> m_chunk;
    int64_t m_chunkFirst = -1;  // first bin of chunk
    int64_t m_sampleAt = -1;    // running sample count from the stream start
    float m_binPeak = 0;
    int64_t m_bin = -1;
    std::chrono::steady_clock::time_point m_lastSend = std::chrono::steady_clock::now();
};

} // namespace

bool BuildPeaks(const QString& path, int32_t audioStream, const std::atomic<bool>& cancel, const PeaksFn& out,
                QString* why)
{
    PeakSource src;
    if (!OpenPeakSource(path, audioStream, cancel, src, why))
        return false;
    AVCodecContext* dec = src.dec.get();
    auto fail = [&](int r, const char* op) { return Fail(why, ff::Error::From(r, QString::fromLatin1(op), path).ToString()); };
    CPeakBins bins(dec->sample_rate * (kPeakBin / 1e7), out);
    std::vector<float> mixed;
    ff::PacketPtr pkt = ff::MakePacket();
    ff::FramePtr frame = ff::MakeFrame();
    bool eof = false;
    while (!eof) {
        // A cancel returns false without touching why, unlike the failures below.
        if (cancel)
            return false;
        const int r = av_read_frame(src.ic.get(), pkt.get());
        if (r == AVERROR_EOF) {
            eof = true;
            // A null packet puts the decoder into draining, so the receive loop below also
            // collects the frames it was holding back.
            avcodec_send_packet(dec, nullptr);
        } else if (r < 0) {
            return fail(r, "av_read_frame");
        } else {
            if (pkt->stream_index == src.stream) {
                const int s = avcodec_send_packet(dec, pkt.get());
                // A damaged packet is passed over and decoding goes on with the next; other errors
                // end the job.
                if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) {
                    av_packet_unref(pkt.get());
                    return fail(s, "avcodec_send_packet");
                }
            }
            av_packet_unref(pkt.get());
        }
        while (avcodec_receive_frame(dec, frame.get()) == 0) {
            if (!src.Fits(frame.get())) {
                av_frame_unref(frame.get());
                continue;
            }
            if (!bins.Started()) {  // the first frame sets where the peaks begin
                const int64_t pts = frame->best_effort_timestamp;
                const int64_t t = pts == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(0, ff::ToRefTime(pts, src.st->time_base) - src.origin);
                // A first frame at 1 s (t = 10000000) and 48000 Hz starts at sample 48000, which
                // is bin 100. Later timestamps are not consulted: positions follow from counting
                // samples. Clamping t at 0 keeps the start from looking like "not started".
                bins.StartAt(static_cast<int64_t>(t / 1e7 * dec->sample_rate));
            }
            // Input and output rates are equal, so one float per input sample is needed, plus some
            // slack.
            mixed.resize(size_t(frame->nb_samples) + 256);
            uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(mixed.data())};
            const int n = swr_convert(src.swr.get(), dst, static_cast<int>(mixed.size()),
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
            if (n < 0)
                return fail(n, "swr_convert");
            bins.Add(mixed.data(), n);
            bins.Flush(false);
        }
    }
    bins.Flush(true);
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
        // Consecutive items of one file share a single open, and a file that failed is not tried
        // again for them; items grouped by file therefore cost the fewest opens. The tried flag
        // forces an open for the first item whatever its path.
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
    // The audio stream number is part of the key, so two streams of one source get separate files.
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
    // The size must match exactly: 1000 peaks need 1008 bytes. Checking this before the allocation
    // below keeps a damaged count from reserving memory for data that is not there.
    if (in.status() != QDataStream::Ok || magic != kPeaksMagic || count > kMaxPeaks
        || f.size() != qint64(sizeof(quint32) * 2 + count))
        return false;
    // Read into a local first, so the caller's vector is unchanged on failure.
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
    // After a stream error commit is not reached, and QSaveFile then discards its temporary file
    // and leaves an existing target as it was.
    return out.status() == QDataStream::Ok && f.commit();
}

} // namespace slider
