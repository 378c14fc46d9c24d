#include "MediaOracle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <map>

#include "ToolProcess.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Only this thread's messages count: the program's own readers log their errors meanwhile
// (a player still reading a damaged source), and those are not the decoded file's.
thread_local bool t_counting = false;
thread_local int t_logErrors = 0;

void CountingLog(void* avcl, int level, const char* fmt, va_list vl)
{
    if (t_counting && level <= AV_LOG_ERROR)
        ++t_logErrors;
}

int ReadNumber(const AVFrame* f, SwsContext** sws, std::vector<uint8_t>& gray)
{
    const uint8_t* plane = nullptr;
    int stride = 0;
    if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P || f->format == AV_PIX_FMT_GRAY8) {
        plane = f->data[0];
        stride = f->linesize[0];
    } else {
        *sws = sws_getCachedContext(*sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                    AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr);
        gray.resize(size_t(f->width) * size_t(f->height));
        uint8_t* dst[4] = {gray.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {f->width, 0, 0, 0};
        sws_scale(*sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        plane = gray.data();
        stride = f->width;
    }
    int n = 0;
    for (int k = 0; k < 16; ++k)
        if (plane[60 * stride + k * 20 + 10] >= 128)
            n |= 1 << k;
    return n;
}

} // namespace

DecodedVideo DecodeFrameNumbers(const QString& path)
{
    DecodedVideo out;
    AVFormatContext* ic = nullptr;
    const QByteArray local = path.toUtf8();
    if (avformat_open_input(&ic, local.constData(), nullptr, nullptr) < 0)
        return out;
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        avformat_close_input(&ic);
        return out;
    }
    const int vs = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vs < 0) {
        avformat_close_input(&ic);
        return out;
    }
    const AVCodec* codec = avcodec_find_decoder(ic->streams[vs]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, ic->streams[vs]->codecpar);
    dec->thread_count = 1;
    if (avcodec_open2(dec, codec, nullptr) < 0) {
        avcodec_free_context(&dec);
        avformat_close_input(&ic);
        return out;
    }
    out.opened = true;
    const AVRational tb = ic->streams[vs]->time_base;
    const double origin = ic->start_time == AV_NOPTS_VALUE ? 0.0 : ic->start_time / double(AV_TIME_BASE);
    t_logErrors = 0;
    t_counting = true;
    av_log_set_callback(CountingLog);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> gray;
    auto drain = [&]() {
        while (avcodec_receive_frame(dec, frame) == 0) {
            if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT))
                ++out.errors;
            out.frames.push_back(ReadNumber(frame, &sws, gray));
            out.key.push_back(frame->pict_type == AV_PICTURE_TYPE_I);
            if (out.frames.size() == 1 && frame->best_effort_timestamp != AV_NOPTS_VALUE)
                out.firstShown = frame->best_effort_timestamp * av_q2d(tb);
            const int64_t ts = frame->best_effort_timestamp;
            // A picture the decoder gives no time (the last anchor of a file that stamps only
            // its B-pictures) shows one picture after the one before it.
            double t = ts * av_q2d(tb) - origin;
            if (ts == AV_NOPTS_VALUE)
                t = out.times.empty() ? 0.0 : out.times.back() + 1.0 / 25.0;
            out.times.push_back(t);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == vs) {
            if (avcodec_send_packet(dec, pkt) < 0)
                ++out.errors;
            drain();
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    t_counting = false;
    av_log_set_callback(av_log_default_callback);
    out.errors += t_logErrors;
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return out;
}

const ProbedStream* ProbedFile::First(const QString& type) const
{
    for (const ProbedStream& s : streams)
        if (s.type == type)
            return &s;
    return nullptr;
}

ProbedFile Probe(const QString& path, bool packets)
{
    ProbedFile out;
    QStringList args {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
                      QStringLiteral("-show_streams"), QStringLiteral("-show_format")};
    if (packets)
        args << QStringLiteral("-show_packets") << QStringLiteral("-show_data_hash") << QStringLiteral("md5");
    args << path;
    CToolProcess p;
    p.start(QStringLiteral("ffprobe"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return out;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    out.format = format.value(QStringLiteral("format_name")).toString();
    out.start = format.value(QStringLiteral("start_time")).toString().toDouble();
    out.duration = format.value(QStringLiteral("duration")).toString().toDouble();
    std::map<int, size_t> byIndex;
    for (const auto& v : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        ProbedStream ps;
        ps.type = s.value(QStringLiteral("codec_type")).toString();
        ps.codec = s.value(QStringLiteral("codec_name")).toString();
        ps.tag = s.value(QStringLiteral("codec_tag_string")).toString();
        ps.start = s.value(QStringLiteral("start_time")).toString().toDouble();
        ps.duration = s.value(QStringLiteral("duration")).toString().toDouble();
        ps.sampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
        byIndex[s.value(QStringLiteral("index")).toInt()] = out.streams.size();
        out.streams.push_back(ps);
    }
    std::map<int, double> lastDts;
    for (const auto& v : root.value(QStringLiteral("packets")).toArray()) {
        const QJsonObject pk = v.toObject();
        const int index = pk.value(QStringLiteral("stream_index")).toInt();
        auto it = byIndex.find(index);
        if (it == byIndex.end())
            continue;
        ProbedStream& ps = out.streams[it->second];
        ++ps.packets;
        ps.hashes << pk.value(QStringLiteral("data_hash")).toString();
        const QString dtsText = pk.value(QStringLiteral("dts_time")).toString();
        if (!dtsText.isEmpty()) {
            const double dts = dtsText.toDouble();
            auto last = lastDts.find(index);
            const bool sparse = ps.type == QLatin1String("subtitle") || ps.type == QLatin1String("data");
            if (last != lastDts.end() && (dts < last->second || (!sparse && dts == last->second)))
                ps.dtsRising = false;
            lastDts[index] = dts;
        }
    }
    out.ok = true;
    return out;
}

bool IsContiguousRun(const QStringList& hay, const QStringList& needle)
{
    if (needle.isEmpty())
        return false;
    for (qsizetype i = 0; i + needle.size() <= hay.size(); ++i) {
        if (hay[i] != needle[0])
            continue;
        bool all = true;
        for (qsizetype j = 1; j < needle.size() && all; ++j)
            all = hay[i + j] == needle[j];
        if (all)
            return true;
    }
    return false;
}

QJsonObject ProbeJson(const QString& path, const QStringList& options)
{
    CToolProcess p;
    p.start(QStringLiteral("ffprobe"), QStringList {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                                    QStringLiteral("json")} + options + QStringList {path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

std::vector<Cue> ReadCues(const QString& path)
{
    QFile f(path);
    std::vector<Cue> cues;
    if (!f.open(QIODevice::ReadOnly))
        return cues;
    const QString all = QString::fromUtf8(f.readAll()).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    static const QRegularExpression re(QStringLiteral(R"((\d\d:\d\d:\d\d,\d\d\d) --> (\d\d:\d\d:\d\d,\d\d\d)\n([^\n]*))"));
    for (auto it = re.globalMatch(all); it.hasNext();) {
        const auto m = it.next();
        cues.push_back({m.captured(1), m.captured(2), m.captured(3)});
    }
    return cues;
}

// Whether the packets of a PID in a transport stream part are a run of the source's, byte for
// byte, as a packet copy leaves them (a re-multiplexed part packs its units afresh).
bool IsPacketRun(const QString& source, const QString& part, int pid)
{
    auto packets = [pid](const QString& path) {
        QFile f(path);
        std::vector<QByteArray> v;
        if (!f.open(QIODevice::ReadOnly))
            return v;
        const QByteArray b = f.readAll();
        for (qsizetype at = 0; at + 188 <= b.size(); at += 188)
            if ((((uchar(b[at + 1]) & 0x1F) << 8) | uchar(b[at + 2])) == pid)
                v.push_back(b.mid(at, 188));
        return v;
    };
    const std::vector<QByteArray> in = packets(source), out = packets(part);
    if (out.empty())
        return false;
    const auto at = std::find(in.begin(), in.end(), out.front());
    return at != in.end() && size_t(in.end() - at) >= out.size() && std::equal(out.begin(), out.end(), at);
}

QStringList DecodedFrameHashes(const QString& path, QString* complaints)
{
    CToolProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-threads"), QStringLiteral("1"),
                                       QStringLiteral("-i"), path,
                                       QStringLiteral("-map"), QStringLiteral("0:v?"), QStringLiteral("-map"),
                                       QStringLiteral("0:a?"), QStringLiteral("-f"), QStringLiteral("framehash"), QStringLiteral("-hash"), QStringLiteral("murmur3"),
                                       QStringLiteral("-")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        if (complaints)
            *complaints = QStringLiteral("ffmpeg failed");
        return {QStringLiteral("ffmpeg failed")};
    }
    if (complaints)
        *complaints = QString::fromUtf8(p.readAllStandardError()).trimmed();
    QStringList frames;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (!line.startsWith(u'#') && !line.trimmed().isEmpty())
            frames << line.trimmed();
    return frames;
}

QString FfmpegComplaints(const QString& path, const QStringList& maps)
{
    QStringList args {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path};
    for (const QString& m : maps)
        args << QStringLiteral("-map") << m;
    args << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    CToolProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    if (!p.waitForFinished(120000))
        return QStringLiteral("ffmpeg did not finish");
    return QString::fromUtf8(p.readAllStandardError()).trimmed();
}

std::optional<std::pair<int64_t, int64_t>> PagePhases(const QString& source, const QString& output, int64_t at)
{
    constexpr int64_t kPage = 4096;
    QFile in(source), out(output);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray src = in.readAll(), dst = out.readAll();
    for (qsizetype n = qsizetype(std::min<int64_t>(dst.size() - at, 16 << 10)); n >= 256; n /= 2) {
        const QByteArray bytes = dst.mid(qsizetype(at), n);
        const qsizetype found = src.indexOf(bytes);
        if (found >= 0)
            return src.indexOf(bytes, found + 1) < 0 ? std::optional(std::make_pair(at % kPage, int64_t(found) % kPage)) : std::nullopt;
    }
    return std::nullopt;
}
