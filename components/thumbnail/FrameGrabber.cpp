/*
 * Turns a media time into one upright, scaled picture. Open picks a video stream and sets up its
 * decoder; Grab then seeks, has DecodeNear decode forward to the wanted time, and hands the frame
 * to Convert for scaling, turning and padding. The demultiplexer position and the decoder state
 * are shared between these steps, so each seek flushes the decoder before any packet is sent.
 * Callers' times are 100-ns units from the file's start; m_origin and m_timeBase translate them to
 * stream ticks and back. EncodeJpeg stands apart and needs no open file.
 */
#include "FrameGrabber.h"

#include <QPainter>

namespace thumbnail {

namespace {
// Stores the error text if the caller wants it and returns false, so a bool method can report and
// leave in one statement. Methods that return an image or bytes call it and then return an empty
// value.
bool Fail(QString* why, const ff::Error& e)
{
    if (why)
        *why = e.ToString();
    return false;
}
} // namespace

bool CFrameGrabber::Open(const QString& path, int32_t videoStream, QString* why)
{
    // Closing first means a failure further down leaves the grabber closed, not still on the
    // previous file: the new input and decoder stay in locals until every step that can fail is
    // over.
    Close();
    ff::Error err;
    ff::InputPtr input = ff::OpenInput(path, m_cancel, &err);
    if (!input)
        return Fail(why, err);
    int stream = -1;
    // n counts only real video streams, while i is the container's index; cover art is passed
    // over. With audio, cover, video, video and videoStream 1, stream 2 has n = 0 and stream 3 has
    // n = 1, so 3 is chosen. A negative videoStream counts as 0.
    for (unsigned i = 0, n = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            (input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (static_cast<int32_t>(n++) == std::max(0, videoStream)) {
            stream = static_cast<int>(i);
            break;
        }
    }
    if (stream < 0) {
        if (why)
            *why = QStringLiteral("%1: no video stream %2").arg(path).arg(videoStream);
        return false;
    }
    AVStream* st = input->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        if (why)
            *why = QStringLiteral("avcodec_find_decoder: %1: no decoder for %2")
                       .arg(path, QString::fromLatin1(avcodec_get_name(st->codecpar->codec_id)));
        return false;
    }
    ff::CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec)
        return Fail(why, ff::Error::From(AVERROR(ENOMEM), QStringLiteral("avcodec_alloc_context3"), path));
    if (int r = avcodec_parameters_to_context(dec.get(), st->codecpar); r < 0)
        return Fail(why, ff::Error::From(r, QStringLiteral("avcodec_parameters_to_context"), path));
    // Has to be set before avcodec_open2, which is where the decoder sets up its threads.
    dec->thread_count = 2;
    if (int r = avcodec_open2(dec.get(), codec, nullptr); r < 0)
        return Fail(why, ff::Error::From(r, QStringLiteral("avcodec_open2"), path));
    // Lets the demultiplexer drop the other streams' packets early. It may still deliver some, so
    // DecodeNear checks the stream index as well.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    // The origin is added to a time before seeking and subtracted from frame times after decoding,
    // so both must use the same value. An unknown start or duration becomes 0.
    m_origin = input->start_time != AV_NOPTS_VALUE ? ff::ToRefTime(input->start_time, AV_TIME_BASE_Q) : 0;
    m_duration = input->duration > 0 ? ff::ToRefTime(input->duration, AV_TIME_BASE_Q) : 0;
    m_timeBase = st->time_base;
    m_orientation = ff::OrientationOf(st);
    m_parser.reset();
    m_parserContext.reset();
    // If the parser or its context can't be made, m_parser stays null and frames keep the
    // timestamps the decoder gives them; opening doesn't fail over it.
    if (QByteArray(input->iformat->name) == "avi" && st->codecpar->video_delay > 0) {
        ff::ParserPtr parser(av_parser_init(st->codecpar->codec_id));
        ff::CodecContextPtr parserContext(avcodec_alloc_context3(nullptr));
        if (parser && parserContext && avcodec_parameters_to_context(parserContext.get(), st->codecpar) >= 0) {
            // Each AVI packet is taken as one whole picture, so the parser reports on it at once
            // and doesn't wait for the start of the next.
            parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
            m_parser = std::move(parser);
            m_parserContext = std::move(parserContext);
            const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
            // One picture's length in stream ticks: at 25 pictures a second, a time base of 1/25
            // gives 1 and 1/50 gives 2. It is kept to at least 1, so counted times always move
            // forward.
            m_frameTicks = rate.num > 0 && rate.den > 0 ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), st->time_base)) : 1;
            m_reorderDelay = st->codecpar->video_delay * m_frameTicks;
        }
    }
    m_stream = stream;
    m_path = path;
    // IsOpen tests m_input, so the grabber counts as open from here on.
    m_input = std::move(input);
    m_decoder = std::move(dec);
    return true;
}

// Feeds the packet to the parser only for the picture type it leaves behind; the output pointers
// are ignored. Needs m_parser set, and should see the stream's packets in reading order, since a
// parser can carry header data from one packet to the next.
bool CFrameGrabber::IsBPicture(const AVPacket* pkt)
{
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(m_parser.get(), m_parserContext.get(), &out, &outSize, pkt->data, pkt->size, pkt->pts, pkt->dts, pkt->pos);
    return m_parser->pict_type == AV_PICTURE_TYPE_B;
}

// Also runs when nothing is open, as at the start of Open. Resetting m_input is what turns IsOpen
// false.
void CFrameGrabber::Close()
{
    m_parser.reset();
    m_parserContext.reset();
    m_decoder.reset();
    m_input.reset();
    m_sws.reset();
    m_stream = -1;
    m_orientation = {};
}

bool CFrameGrabber::SeekTo(int64_t t, QString* why)
{
    // Negative times are raised to 0. With t = 20000000 (2 s), an origin of 5000000 (0.5 s) and a
    // time base of 1/1000, the target is 2.5 s, or tick 2500.
    const int64_t ts = ff::FromRefTime(std::max<int64_t>(0, t) + m_origin, m_timeBase);
    int r = av_seek_frame(m_input.get(), m_stream, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0)  // some demultiplexers seek by bytes only
        r = avformat_seek_file(m_input.get(), m_stream, INT64_MIN, ts, ts, 0);
    if (r < 0)
        return Fail(why, ff::Error::From(r, QStringLiteral("av_seek_frame"), m_path));
    // Drops pictures and references from the old position, which would otherwise mix with the new
    // one. It also ends the drained state left by reaching the end of the file, in which the
    // decoder takes no more packets.
    avcodec_flush_buffers(m_decoder.get());
    return true;
}

bool CFrameGrabber::SeekToStart(QString* why)
{
    // The first byte where the format allows it: a timestamp search may skip the first pictures.
    int r = (m_input->iformat->flags & AVFMT_NO_BYTE_SEEK) ? -1 : av_seek_frame(m_input.get(), -1, 0, AVSEEK_FLAG_BYTE);
    if (r < 0)
        r = avformat_seek_file(m_input.get(), -1, INT64_MIN, m_input->start_time != AV_NOPTS_VALUE ? m_input->start_time : 0,
                               INT64_MAX, 0);
    if (r < 0)
        return Fail(why, ff::Error::From(r, QStringLiteral("avformat_seek_file"), m_path));
    avcodec_flush_buffers(m_decoder.get());
    return true;
}

// Decodes from wherever the last seek landed: the latest frame at or before t into best, or the
// first one after it where none is (have says whether any was). False on a failure (why says
// which) or when cancelled.
bool CFrameGrabber::DecodeNear(int64_t t, bool keyOnly, AVFrame* best, int64_t* bestTime, bool* have, QString* why)
{
    // Set on each call because the decoder keeps it: after a key-frame grab, an exact one would
    // otherwise go on skipping pictures.
    m_decoder->skip_frame = keyOnly ? AVDISCARD_NONKEY : AVDISCARD_DEFAULT;
    ff::PacketPtr pkt = ff::MakePacket();
    ff::FramePtr frame = ff::MakeFrame();
    bool done = false, eof = false;
    // Counted pictures: the key frame's decode time, the B-pictures after it that show
    // before it (left out: they refer to a picture before the key frame), the next count.
    int64_t keyTicks = AV_NOPTS_VALUE, leading = 0, shown = 0;
    bool leadingDone = false;
    while (!done) {
        // Checked once per packet. A cancelled call returns false and leaves why as it was.
        if (m_cancel && *m_cancel)
            return false;
        if (!eof) {
            const int r = av_read_frame(m_input.get(), pkt.get());
            if (r == AVERROR_EOF) {
                eof = true;
                // A null packet starts draining: the decoder gives up the pictures it still holds
                // and then answers AVERROR_EOF, which ends the outer loop below.
                avcodec_send_packet(m_decoder.get(), nullptr);
            } else if (r < 0) {
                Fail(why, ff::Error::From(r, QStringLiteral("av_read_frame"), m_path));
                return false;
            } else {
                bool send = pkt->stream_index == m_stream;
                if (send && m_parser) {
                    const bool b = IsBPicture(pkt.get());
                    // Nothing is sent before a key packet with a decode time, since counting needs
                    // a fixed starting point. B-pictures right after it are held back but counted
                    // in leading; the first other picture ends that run, and later B-pictures are
                    // decoded as usual.
                    if (keyTicks == AV_NOPTS_VALUE) {
                        send = (pkt->flags & AV_PKT_FLAG_KEY) && pkt->dts != AV_NOPTS_VALUE;
                        if (send)
                            keyTicks = pkt->dts;
                    } else if (!leadingDone && b) {
                        send = false;
                        ++leading;
                    } else {
                        leadingDone = true;
                    }
                }
                if (send) {
                    const int s = avcodec_send_packet(m_decoder.get(), pkt.get());
                    // A packet the decoder finds damaged is passed over and reading goes on; other
                    // errors end the grab.
                    if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) {
                        av_packet_unref(pkt.get());
                        Fail(why, ff::Error::From(s, QStringLiteral("avcodec_send_packet"), m_path));
                        return false;
                    }
                }
                av_packet_unref(pkt.get());
            }
        }
        // One packet may yield no picture or several, so the decoder is emptied before the next
        // packet is read.
        for (;;) {
            const int r = avcodec_receive_frame(m_decoder.get(), frame.get());
            if (r == AVERROR(EAGAIN))
                break;
            if (r == AVERROR_EOF) {
                done = true;
                break;
            }
            if (r < 0) {
                Fail(why, ff::Error::From(r, QStringLiteral("avcodec_receive_frame"), m_path));
                return false;
            }
            int64_t pts = frame->best_effort_timestamp;
            // Example: key packet at tick 100, two leading B-pictures, m_frameTicks 1 and
            // m_reorderDelay 1. The key frame gets 100 + (2 + 0) * 1 + 1 = 103, the picture shown
            // after it 104.
            if (m_parser && keyTicks != AV_NOPTS_VALUE)
                pts = keyTicks + (leading + shown++) * m_frameTicks + m_reorderDelay;
            // A frame without a timestamp is taken to be at t, so it is kept as a candidate and
            // decoding continues.
            const int64_t ft = pts == AV_NOPTS_VALUE ? t : ff::ToRefTime(pts, m_timeBase) - m_origin;
            // The first frame stands in when the seek landed past t.
            if (!*have || ft <= t) {
                // av_frame_move_ref overwrites its target without releasing it, so the earlier
                // candidate must be let go first.
                av_frame_unref(best);
                av_frame_move_ref(best, frame.get());
                *bestTime = ft;
                *have = true;
            }
            av_frame_unref(frame.get());
            // A frame past t proves the candidate final. With frames at 0, 400000 and 800000 and t
            // = 500000, the first two are kept in turn and the third ends the search, leaving
            // 400000. A key-frame grab ends at the first frame decoded.
            if (keyOnly || ft > t) {
                done = true;
                break;
            }
        }
    }
    // Also reached when the file ended without a single picture; the caller has to look at have.
    return true;
}

QImage CFrameGrabber::Grab(int64_t t, bool keyOnly, const GrabSize& size, QString* why, int64_t* frameTime)
{
    if (!IsOpen()) {
        if (why)
            *why = QStringLiteral("no file open");
        return {};
    }
    // A seek may land after t where key frames carry no index: step back and try again, and
    // last from the file's first byte.
    const int64_t backs[] = {0, 10000000, 60000000, -1};
    // Steps of 0, 1 s and 6 s back, then the start of the file. For t = 30000000 (3 s) the seeks
    // go to 3 s, 2 s and, since 6 s back would lie before the start, to the first byte. Setting
    // back to -1 makes that pass the last, as both retries below ask for back >= 0.
    for (int64_t back : backs) {
        if (back < 0 || t - back <= 0) {
            back = -1;
            if (!SeekToStart(why))
                return {};
        } else if (!SeekTo(t - back, why)) {
            return {};
        }
        ff::FramePtr best = ff::MakeFrame();
        bool have = false;
        int64_t bestTime = 0;
        // A read or decode error, or a cancel, ends the grab at once; only a bad landing place is
        // worth another seek.
        if (!DecodeNear(t, keyOnly, best.get(), &bestTime, &have, why))
            return {};
        if (!have && back >= 0)
            continue;  // landed where nothing decodes on its own
        if (!have) {
            if (why && why->isEmpty())
                *why = QStringLiteral("%1: no picture at %2").arg(m_path).arg(t);
            return {};
        }
        // A picture later than t is accepted only on the pass from the start, where nothing
        // earlier can be found.
        if (bestTime > t && back >= 0)
            continue;
        if (frameTime)
            *frameTime = bestTime;
        return Convert(best.get(), size, why);
    }
    return {};
}

QImage CFrameGrabber::Convert(const AVFrame* frame, const GrabSize& size, QString* why)
{
    // Sizes are of the picture as shown, turned as the stream's display matrix asks.
    const ff::Orientation& o = m_orientation;
    // Width and height trade places here when the orientation is a quarter turn, so the fitting
    // below works on the picture as the viewer sees it.
    const int shownW = o.ShownWidth(frame->width, frame->height), shownH = o.ShownHeight(frame->width, frame->height);
    int outW = size.width > 0 ? size.width : shownW;
    int outH = size.height > 0 ? size.height : shownH;
    int drawW = outW, drawH = outH;
    // Fitting needs both sizes. A 1920x1080 picture in 160x120 has aspect 1.78 against 1.33, so
    // drawH becomes 90 and the bars take 15 rows above and below. A 1080x1920 one gives drawW =
    // int(67.5 + 0.5) = 68.
    if (size.width > 0 && size.height > 0 && size.keepAspect && shownW > 0 && shownH > 0) {
        double sar = frame->sample_aspect_ratio.num > 0 ? av_q2d(frame->sample_aspect_ratio) : 1.0;
        // The pixel shape belongs to the stored frame, so a quarter turn inverts it.
        if (o.SwapsSize())
            sar = 1.0 / sar;
        const double aspect = shownW * sar / shownH;
        if (outW / double(outH) > aspect)
            drawW = std::max(1, int(outH * aspect + 0.5));
        else
            drawH = std::max(1, int(outW / aspect + 0.5));
    }
    // Scaling comes before turning, so a quarter turn needs the sizes swapped: to draw 68x120, the
    // scaler makes 120x68.
    const int scaleW = o.SwapsSize() ? drawH : drawW, scaleH = o.SwapsSize() ? drawW : drawH;
    // The call takes over the old context, returning it when the parameters match and freeing it
    // otherwise. Hence release(): keeping ownership here would free it twice.
    m_sws.reset(sws_getCachedContext(m_sws.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                     scaleW, scaleH, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_sws) {
        if (why)
            *why = QStringLiteral("sws_getCachedContext: %1: cannot convert %2x%3").arg(m_path).arg(frame->width).arg(frame->height);
        return {};
    }
    QImage scaled(scaleW, scaleH, QImage::Format_RGB32);  // bytes blue, green, red, unused
    uint8_t* dst[1] = {scaled.bits()};
    const int dstStride[1] = {static_cast<int>(scaled.bytesPerLine())};
    // The result is the number of rows written. Zero rows is a failure too, but carries no error
    // code, so EINVAL stands in.
    if (int r = sws_scale(m_sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride); r <= 0) {
        Fail(why, ff::Error::From(r < 0 ? r : AVERROR(EINVAL), QStringLiteral("sws_scale"), m_path));
        return {};
    }
    if (!o.IsIdentity()) {
        QImage turned(drawW, drawH, QImage::Format_RGB32);
        ff::OrientPixels32(scaled.constBits(), scaled.bytesPerLine(), scaleW, scaleH, turned.bits(), turned.bytesPerLine(), o);
        scaled = std::move(turned);
    }
    if (drawW == outW && drawH == outH)
        return scaled;
    QImage out(outW, outH, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage((outW - drawW) / 2, (outH - drawH) / 2, scaled);
    return out;
}

// Encodes through a single-use MJPEG encoder, as one MJPEG picture is a JPEG file. Gives an empty
// array on failure.
QByteArray CFrameGrabber::EncodeJpeg(const QImage& image, QString* why)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec || image.isNull()) {
        if (why)
            *why = QStringLiteral("avcodec_find_encoder: no JPEG encoder");
        return {};
    }
    ff::CodecContextPtr enc(avcodec_alloc_context3(codec));
    if (!enc) {
        Fail(why, ff::Error::From(AVERROR(ENOMEM), QStringLiteral("avcodec_alloc_context3 (JPEG)")));
        return {};
    }
    // JPEG wants even sizes for 4:2:0.
    const int w = image.width() & ~1, h = image.height() & ~1;
    // 161x91 becomes 160x90, and a side of 1 rounds to 0 and is raised to 2. The whole picture is
    // scaled to this size, not cropped.
    enc->width = std::max(2, w);
    enc->height = std::max(2, h);
    enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
    enc->time_base = {1, 25};
    // Makes the encoder take its quality from frame->quality, set below to a quantiser of 2; lower
    // values mean finer pictures and larger files.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->color_range = AVCOL_RANGE_JPEG;
    if (int r = avcodec_open2(enc.get(), codec, nullptr); r < 0) {
        Fail(why, ff::Error::From(r, QStringLiteral("avcodec_open2 (JPEG)")));
        return {};
    }
    ff::FramePtr frame = ff::MakeFrame();
    frame->width = enc->width;
    frame->height = enc->height;
    frame->format = enc->pix_fmt;
    frame->quality = FF_QP2LAMBDA * 2;
    // Allocates from the frame's width, height and format, so these must be filled in first.
    if (int r = av_frame_get_buffer(frame.get(), 0); r < 0) {
        Fail(why, ff::Error::From(r, QStringLiteral("av_frame_get_buffer")));
        return {};
    }
    // Fixes the pixel layout, so the bytes match the BGRA input the scaler is told to expect.
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    ff::SwsPtr sws(sws_getContext(src.width(), src.height(), AV_PIX_FMT_BGRA, enc->width, enc->height,
                                  AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws) {
        if (why)
            *why = QStringLiteral("sws_getContext: cannot convert %1x%2 for JPEG").arg(src.width()).arg(src.height());
        return {};
    }
    const uint8_t* in[1] = {src.constBits()};
    const int inStride[1] = {static_cast<int>(src.bytesPerLine())};
    if (int r = sws_scale(sws.get(), in, inStride, 0, src.height(), frame->data, frame->linesize); r <= 0) {
        Fail(why, ff::Error::From(r < 0 ? r : AVERROR(EINVAL), QStringLiteral("sws_scale (JPEG)")));
        return {};
    }
    QByteArray out;
    if (int r = avcodec_send_frame(enc.get(), frame.get()); r < 0) {
        Fail(why, ff::Error::From(r, QStringLiteral("avcodec_send_frame (JPEG)")));
        return {};
    }
    // Signals that no more pictures follow, so the loop below ends with AVERROR_EOF once the data
    // is out.
    avcodec_send_frame(enc.get(), nullptr);
    ff::PacketPtr pkt = ff::MakePacket();
    for (;;) {
        const int r = avcodec_receive_packet(enc.get(), pkt.get());
        if (r == AVERROR_EOF || r == AVERROR(EAGAIN))
            break;
        if (r < 0) {
            Fail(why, ff::Error::From(r, QStringLiteral("avcodec_receive_packet (JPEG)")));
            return {};
        }
        out.append(reinterpret_cast<const char*>(pkt->data), pkt->size);
        av_packet_unref(pkt.get());
    }
    return out;
}

} // namespace thumbnail
