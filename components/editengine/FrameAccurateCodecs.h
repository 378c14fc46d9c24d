#pragma once
// The decoders and encoders that frame-accurate cutting can use on this machine, and the choice
// among them. The writer that re-encodes and the format encoder that answers whether it can
// both ask here, so the answer given before a run is the one the run acts on.
#include <QString>
#include <vector>

#include "platform/com/Guid.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavcodec/defs.h>
}

namespace editengine {

struct FrameAccurateCodec {
    QString name;        // shown to the user and named in the preferred lists; unique
    QString ffmpegName;  // libavcodec's name of the decoder or encoder
    AVCodecID codec = AV_CODEC_ID_NONE;
    bool encoder = false;  // decoders belong to the first preferred list, encoders to the second
    GUID clsid;            // derived from the name, stable from one run to the next
};

// Every usable decoder and encoder, decoders first, each group in order of preference by
// default. Built once; libavcodec's codec list does not change while the program runs.
const std::vector<FrameAccurateCodec>& FrameAccurateCodecs();

struct FrameAccurateChoice {
    const FrameAccurateCodec* decoder = nullptr;  // null: no decoder of the codec can be used
    const FrameAccurateCodec* encoder = nullptr;  // null: the codec cannot be re-encoded
};

// The codecs a re-encoding of codec uses: the first entry of each "|"-separated preferred list
// that handles the codec, else the default one. A list names entries by name, by class id in
// braces or by libavcodec's name; names it does not know are passed over.
FrameAccurateChoice ChooseFrameAccurateCodecs(AVCodecID codec, const QString& preferredDecoders = QString(),
                                              const QString& preferredEncoders = QString());

// What a seam's decoder passes over of a picture it is given. Pictures shown before the cut
// that no other picture refers to are never shown nor needed, where the decoder can tell them
// from the stream (H.264's nal_ref_idc, HEVC's non-reference unit types, MPEG-2's B-pictures).
// A picture decoded before the cut but shown after it is decoded.
AVDiscard SeamDiscard(AVCodecID codec, bool shownBeforeCut);

} // namespace editengine
