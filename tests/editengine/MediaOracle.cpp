/*
 * Gathers facts about media files for tests to compare cuts against. Some come from libavformat
 * and libavcodec in this process: painted frame numbers, stream fields and packet hashes. Others
 * come from ffprobe and ffmpeg run as child processes, whose output is turned into JSON, hash
 * lines or complaint text, or from the raw bytes of the files. Failure is told through the result,
 * as an unset flag, an empty value or a message, so callers must check it. The in-process decode
 * shares two thread-local variables with a log callback, which count libav's errors while it runs.
 */
#include "MediaOracle.h"

#include <QCryptographicHash>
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

// libav's levels fall as severity rises, so the comparison takes errors and everything worse. The
// callback is process-wide and prints nothing: while it is installed, other threads' messages
// arrive here too and are dropped.
void CountingLog(void* avcl, int level, const char* fmt, va_list vl)
{
    if (t_counting && level <= AV_LOG_ERROR)
        ++t_logErrors;
}

// Reads 16 painted blocks, 20 pixels wide, by sampling one pixel at the middle of each on row 60,
// so the picture must be at least 311 pixels wide and 61 high. The caller keeps sws and gray from
// picture to picture, so that the converter and buffer are reused, and frees sws.
int ReadNumber(const AVFrame* f, SwsContext** sws, std::vector<uint8_t>& gray)
{
    const uint8_t* plane = nullptr;
    int stride = 0;
    // In these formats the first plane is already 8-bit brightness and can be read in place;
    // others are converted to gray first.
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
    // The leftmost block is the lowest bit: bright samples at x = 10 (k = 0) and x = 70 (k = 3)
    // give 1 + 8 = 9. The threshold of 128 sits between black and white in both limited and full
    // range.
    for (int k = 0; k < 16; ++k)
        if (plane[60 * stride + k * 20 + 10] >= 128)
            n |= 1 << k;
    return n;
}

} // namespace

// Each packet of the best video stream is sent to the decoder and the pictures it yields are
// drained at once. frames, key and times grow together, so one index names the same picture in all
// three. An early return leaves opened false and the vectors empty.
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
    // Error counting is per thread, so the decoder has to work, and log, on this one; messages
    // from its worker threads would go uncounted.
    dec->thread_count = 1;
    if (avcodec_open2(dec, codec, nullptr) < 0) {
        avcodec_free_context(&dec);
        avformat_close_input(&ic);
        return out;
    }
    out.opened = true;
    const AVRational tb = ic->streams[vs]->time_base;
    // The file's start time is in microseconds: 1400000 gives an origin of 1.4 s, and a picture
    // stamped 1.4 s gets time 0. firstShown is kept without this subtraction.
    const double origin = ic->start_time == AV_NOPTS_VALUE ? 0.0 : ic->start_time / double(AV_TIME_BASE);
    // Counting starts only here, so what libav logs while opening and probing the file does not
    // add to errors.
    t_logErrors = 0;
    t_counting = true;
    av_log_set_callback(CountingLog);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> gray;
    auto drain = [&]() {
        while (avcodec_receive_frame(dec, frame) == 0) {
            // A picture with both marks counts once here, but the decoder may also have logged the
            // same damage. Take errors as zero or not zero rather than as a number of bad
            // pictures.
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
            // The step assumes 25 pictures a second: after a picture at 0.96 s, an unstamped one
            // is put at 1.00 s. An unstamped first picture gets 0.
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
            // Emptying the decoder after every packet leaves it room for the next one; otherwise a
            // send could be refused for being full and be counted as an error.
            drain();
        }
        av_packet_unref(pkt);
    }
    // A null packet tells the decoder that the input has ended, so that it gives out the pictures
    // it still holds for reordering. Without it the last ones would be missing.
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

// The pointer leads into streams, so it is good only while this ProbedFile lives and its vector is
// unchanged. It is null where no stream has the type.
const ProbedStream* ProbedFile::First(const QString& type) const
{
    for (const ProbedStream& s : streams)
        if (s.type == type)
            return &s;
    return nullptr;
}

namespace {

// A time as ffprobe gives it: seconds printed to the microsecond, 0 where there is none.
double Seconds(int64_t ts, AVRational base)
{
    // Rounding to six decimals makes times comparable with ffprobe's printed ones: one tick of
    // 1/90000 s becomes 0.000011.
    return ts == AV_NOPTS_VALUE ? 0 : QString::number(double(ts) * av_q2d(base), 'f', 6).toDouble();
}

}  // namespace

// Read in this process as ffprobe reads (every program of a transport stream scanned, the
// streams' times after the packets read): a probe process per check cost more than the
// cuts being checked.
ProbedFile Probe(const QString& path, bool packets)
{
    ProbedFile out;
    AVFormatContext* ic = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    const int opened = avformat_open_input(&ic, path.toUtf8().constData(), nullptr, &options);
    // Freed before the result is looked at, so that both outcomes release it. A failed open leaves
    // no context to close.
    av_dict_free(&options);
    if (opened < 0)
        return out;
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        avformat_close_input(&ic);
        return out;
    }
    out.format = QString::fromLatin1(ic->iformat->name);
    out.start = Seconds(ic->start_time, AV_TIME_BASE_Q);
    out.duration = Seconds(ic->duration, AV_TIME_BASE_Q);
    // Entries are added in the container's stream order, so a packet's stream_index finds its
    // entry directly.
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const AVCodecParameters* par = st->codecpar;
        ProbedStream ps;
        const char* type = av_get_media_type_string(par->codec_type);
        ps.type = QString::fromLatin1(type ? type : "unknown");
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
        ps.codec = QString::fromLatin1(descriptor ? descriptor->name : "unknown");
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        ps.tag = QString::fromLatin1(av_fourcc_make_string(tag, par->codec_tag));
        ps.sampleRate = par->codec_type == AVMEDIA_TYPE_AUDIO ? par->sample_rate : 0;
        out.streams.push_back(ps);
    }
    if (packets) {
        // Empty until a stream's first stamped packet, which has nothing before it to be compared
        // with.
        std::vector<std::optional<double>> lastDts(out.streams.size());
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(ic, pkt) >= 0) {
            const auto index = size_t(pkt->stream_index);
            // Some demuxers add streams while packets are being read; those have no entry here and
            // are passed over.
            if (index < out.streams.size()) {
                ProbedStream& ps = out.streams[index];
                ++ps.packets;
                ps.hashes << QString::fromLatin1(
                    QCryptographicHash::hash(QByteArrayView(pkt->data, pkt->size), QCryptographicHash::Md5).toHex());
                // A packet without a decode time is left out of the order.
                if (pkt->dts != AV_NOPTS_VALUE) {
                    const double dts = Seconds(pkt->dts, ic->streams[index]->time_base);
                    const bool sparse = ps.type == QLatin1String("subtitle") || ps.type == QLatin1String("data");
                    // Decode times 0.04, 0.08, 0.08 clear the flag for pictures or sound but not
                    // for subtitles or data; a step backwards clears it for all. Once cleared it
                    // stays so.
                    if (lastDts[index] && (dts < *lastDts[index] || (!sparse && dts == *lastDts[index])))
                        ps.dtsRising = false;
                    lastDts[index] = dts;
                }
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    // After the packets, as ffprobe shows them: reading sets the start of streams that had none.
    for (size_t i = 0; i < out.streams.size(); ++i) {
        out.streams[i].start = Seconds(ic->streams[i]->start_time, ic->streams[i]->time_base);
        out.streams[i].duration = Seconds(ic->streams[i]->duration, ic->streams[i]->time_base);
    }
    avformat_close_input(&ic);
    out.ok = true;
    return out;
}

// An empty needle is no match, so a stream that lost all its packets cannot pass for a kept run. A
// needle longer than hay never enters the loop. After a partial match the search resumes one entry
// on: a, b is found in a, a, b at index 1.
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
    // A failed run and output that does not parse both give an empty object, so callers see
    // missing keys rather than an error.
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
    // The pattern wants a line feed straight after the stop time, so with CRLF line ends left in
    // no cue would match.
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
    // Steps through the file in 188-byte packets from byte 0, leaving out a shorter tail. The PID
    // is the low five bits of the second byte followed by the third: 0x41 0x00 gives 256.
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
    // The length is checked first because std::equal would read past the end of in: a match at 90
    // of 100 packets leaves 10, too few for a part of 11.
    return at != in.end() && size_t(in.end() - at) >= out.size() && std::equal(out.begin(), out.end(), at);
}

QStringList DecodedFrameHashes(const QString& path, QString* complaints)
{
    CToolProcess p;
    // The question marks make both maps optional, so a file without pictures or without sound is
    // still decoded.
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
    // Lines starting with # are framehash's header, not frames; they are dropped so that only the
    // frames are compared.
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
    // The null output decodes everything and writes nothing. The exit code is not consulted: the
    // answer is the error text alone.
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
    // Tries the longest piece first and halves it down to 256 bytes: with 1000 bytes left after
    // at, it tries 1000 and 500 and then gives up. An at beyond the end gives no tries.
    for (qsizetype n = qsizetype(std::min<int64_t>(dst.size() - at, 16 << 10)); n >= 256; n /= 2) {
        const QByteArray bytes = dst.mid(qsizetype(at), n);
        const qsizetype found = src.indexOf(bytes);
        // A second occurrence ends the search, since a shorter piece would be found at least as
        // often. Bytes at 10000 found at 5904 give 1808 and 1808: the same place within a page.
        if (found >= 0)
            return src.indexOf(bytes, found + 1) < 0 ? std::optional(std::make_pair(at % kPage, int64_t(found) % kPage)) : std::nullopt;
    }
    return std::nullopt;
}
