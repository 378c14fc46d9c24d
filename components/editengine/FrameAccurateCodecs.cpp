#include "FrameAccurateCodecs.h"

#include <QStringList>
#include <QUuid>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace editengine {

namespace {

struct Row {
    AVCodecID codec;
    const char* ffmpegName;
    bool encoder;
    const char* format;
};

// Only what the frame-accurate writer has been made to match: its encoder settings, the
// parameter-set numbering and the seams are set up for these codecs and these encoders.
// Hardware codecs are left out: they need a device and do not take the writer's settings.
constexpr Row kRows[] = {
    {AV_CODEC_ID_H264, "h264", false, "H.264"},
    {AV_CODEC_ID_HEVC, "hevc", false, "HEVC"},
    {AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", false, "MPEG-2 Video"},
    {AV_CODEC_ID_MPEG2VIDEO, "mpegvideo", false, "MPEG-2 Video"},
    {AV_CODEC_ID_MPEG4, "mpeg4", false, "MPEG-4 Part 2"},
    {AV_CODEC_ID_MSMPEG4V2, "msmpeg4v2", false, "MS MPEG-4 V2"},
    {AV_CODEC_ID_MSMPEG4V3, "msmpeg4", false, "MS MPEG-4 V3"},
    {AV_CODEC_ID_WMV1, "wmv1", false, "WMV7"},
    {AV_CODEC_ID_WMV2, "wmv2", false, "WMV8"},
    {AV_CODEC_ID_FLV1, "flv", false, "Sorenson H.263"},
    {AV_CODEC_ID_H263, "h263", false, "H.263"},
    {AV_CODEC_ID_VP8, "vp8", false, "VP8"},
    {AV_CODEC_ID_VP9, "vp9", false, "VP9"},
    {AV_CODEC_ID_H264, "libx264", true, "H.264"},
    {AV_CODEC_ID_HEVC, "libx265", true, "HEVC"},
    {AV_CODEC_ID_MPEG2VIDEO, "mpeg2video", true, "MPEG-2 Video"},
    {AV_CODEC_ID_MPEG4, "mpeg4", true, "MPEG-4 Part 2"},
    {AV_CODEC_ID_MPEG4, "libxvid", true, "MPEG-4 Part 2"},
    // Each key picture of these carries its own coding choices; WMV8 keeps its flags in the
    // stream's setup, which the writer checks against the encoder's before it re-encodes.
    // H.263's encoder makes only the five standard picture sizes: other sizes are refused
    // when it opens, and the cut falls back to key frames.
    {AV_CODEC_ID_MSMPEG4V2, "msmpeg4v2", true, "MS MPEG-4 V2"},
    {AV_CODEC_ID_MSMPEG4V3, "msmpeg4", true, "MS MPEG-4 V3"},
    {AV_CODEC_ID_WMV1, "wmv1", true, "WMV7"},
    {AV_CODEC_ID_WMV2, "wmv2", true, "WMV8"},
    {AV_CODEC_ID_FLV1, "flv", true, "Sorenson H.263"},
    {AV_CODEC_ID_H263, "h263", true, "H.263"},
    {AV_CODEC_ID_VP8, "libvpx", true, "VP8"},
    {AV_CODEC_ID_VP9, "libvpx-vp9", true, "VP9"},
};

// Names the entries' class ids are derived from.
const QUuid kClassIdSpace(QStringLiteral("{5B0C52E1-7A3D-4C8E-9F16-2D4B8A07E3C5}"));

bool Available(const Row& row)
{
    const AVCodec* c = row.encoder ? avcodec_find_encoder_by_name(row.ffmpegName) : avcodec_find_decoder_by_name(row.ffmpegName);
    return c && c->id == row.codec;
}

bool Names(const FrameAccurateCodec& entry, const QString& piece)
{
    if (piece == entry.name || piece == entry.ffmpegName)
        return true;
    const std::optional<GUID> id = piece.startsWith(QLatin1Char('{')) ? GuidFromString(piece) : std::nullopt;
    return id && *id == entry.clsid;
}

const FrameAccurateCodec* Pick(AVCodecID codec, bool encoder, const QString& preferred)
{
    const std::vector<FrameAccurateCodec>& all = FrameAccurateCodecs();
    auto handles = [&](const FrameAccurateCodec& e) { return e.encoder == encoder && e.codec == codec; };
    for (const QString& raw : preferred.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QString piece = raw.trimmed();
        for (const FrameAccurateCodec& e : all)
            if (handles(e) && Names(e, piece))
                return &e;
    }
    for (const FrameAccurateCodec& e : all)
        if (handles(e))
            return &e;
    return nullptr;
}

} // namespace

const std::vector<FrameAccurateCodec>& FrameAccurateCodecs()
{
    static const std::vector<FrameAccurateCodec> table = [] {
        std::vector<FrameAccurateCodec> out;
        for (const Row& row : kRows) {
            if (!Available(row))
                continue;
            FrameAccurateCodec e;
            e.ffmpegName = QString::fromLatin1(row.ffmpegName);
            // Each name ends in its own "(...)", so no name is the beginning of another: lists
            // that drop an item starting with one already shown keep them all.
            e.name = QStringLiteral("%1 %2 (%3)")
                         .arg(QString::fromLatin1(row.format), row.encoder ? QStringLiteral("Encoder") : QStringLiteral("Decoder"), e.ffmpegName);
            e.codec = row.codec;
            e.encoder = row.encoder;
            const QUuid id = QUuid::createUuidV5(kClassIdSpace, e.name);
            e.clsid = GuidFromString(id.toString(QUuid::WithBraces)).value_or(GUID_NULL);
            out.push_back(std::move(e));
        }
        return out;
    }();
    return table;
}

FrameAccurateChoice ChooseFrameAccurateCodecs(AVCodecID codec, const QString& preferredDecoders, const QString& preferredEncoders)
{
    FrameAccurateChoice choice;
    if (codec == AV_CODEC_ID_NONE)
        return choice;
    choice.decoder = Pick(codec, false, preferredDecoders);
    choice.encoder = Pick(codec, true, preferredEncoders);
    return choice;
}

AVDiscard SeamDiscard(AVCodecID codec, bool shownBeforeCut)
{
    const bool marksReferences = codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC || codec == AV_CODEC_ID_MPEG2VIDEO;
    return marksReferences && shownBeforeCut ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

} // namespace editengine
