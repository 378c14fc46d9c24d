#pragma once
// One decoded picture of a video stream at a media time, scaled: the one decoder behind the
// thumbnail library and the timeline's thumbnails.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>

#include "platform/ffmpeg/FfmpegPtr.h"
#include "platform/ffmpeg/Orientation.h"

namespace thumbnail {

struct GrabSize {
    int32_t width = 0;   // 0: the picture's own size
    int32_t height = 0;
    bool keepAspect = true;  // fit inside and pad with black
};

class CFrameGrabber {
public:
    // cancel may be null; it must outlive the grabber.
    explicit CFrameGrabber(const std::atomic<bool>* cancel = nullptr) : m_cancel(cancel) {}

    // videoStream counts the file's video streams from 0. Media times are from the file's
    // own start.
    bool Open(const QString& path, int32_t videoStream, QString* why);
    void Close();
    bool IsOpen() const { return m_input != nullptr; }
    int64_t Duration() const { return m_duration; }

    // The frame on screen at time t (the last one starting at or before it); with keyOnly the
    // key frame at or before t, decoding nothing else. Turned upright as the stream's display
    // matrix asks; a size asked for is of the picture as shown. Null image on failure.
    QImage Grab(int64_t t, bool keyOnly, const GrabSize& size, QString* why, int64_t* frameTime = nullptr);

    // A complete JPEG file of an image.
    static QByteArray EncodeJpeg(const QImage& image, QString* why);

private:
    bool SeekTo(int64_t t, QString* why);
    bool SeekToStart(QString* why);
    bool DecodeNear(int64_t t, bool keyOnly, AVFrame* best, int64_t* bestTime, bool* have, QString* why);
    QImage Convert(const AVFrame* frame, const GrabSize& size, QString* why);
    bool IsBPicture(const AVPacket* pkt);

    const std::atomic<bool>* m_cancel = nullptr;
    QString m_path;
    ff::InputPtr m_input;
    ff::CodecContextPtr m_decoder;
    ff::SwsPtr m_sws;
    int m_stream = -1;
    AVRational m_timeBase {1, 1};
    int64_t m_origin = 0;    // the file's start, 100-ns units
    int64_t m_duration = 0;
    ff::Orientation m_orientation;  // of the open stream
    // AVI with reordered pictures keeps decode times only, and a picture's time taken from the
    // packet that pushes it out of the decoder depends on where decoding began. Such pictures
    // are counted instead, from the key frame's place in display order.
    ff::ParserPtr m_parser;              // picture types, set when pictures are counted
    ff::CodecContextPtr m_parserContext;
    int64_t m_reorderDelay = 0;          // in stream ticks
    int64_t m_frameTicks = 1;
};

} // namespace thumbnail
