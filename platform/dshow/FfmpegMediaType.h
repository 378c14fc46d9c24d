#pragma once
// Media types synthesised from a libavformat stream: the major type, subtype and format block
// the program's analysis reads (VIDEOINFOHEADER, VIDEOINFOHEADER2, MPEG1VIDEOINFO,
// MPEG2VIDEOINFO, WAVEFORMATEX, VORBISFORMAT2, SUBTITLEINFO) with the codec's private data after
// the header. The codec parameters themselves travel in pUnk for our decoder, with the turn the
// stream's display matrix asks for.
#include "platform/ffmpeg/FfmpegPtr.h"
#include "platform/ffmpeg/Orientation.h"

#include "DShowGuids.h"
#include "MediaType.h"

inline constexpr IID IID_IFfmpegCodecParameters = MakeGuid("{62F6F6AC-6DD2-4D53-A338-42D3097334C2}");

struct IFfmpegCodecParameters : IUnknown {
    virtual const AVCodecParameters* CodecParameters() = 0;
    virtual ff::Orientation PictureOrientation() = 0;
};

#pragma pack(push, 1)
struct SUBTITLEINFO {
    DWORD dwOffset = 0;      // where the codec's private data starts
    char IsoLang[4] = {};    // ISO 639-2, zero-terminated
    WCHAR TrackName[256] = {};
};
#pragma pack(pop)

// Fills mt for the stream; false when the stream has no media type we hand on (data streams,
// attachments, unknown codecs).
// riffTextHandler: the handler an AVI stream header names for a text stream ("txts") that
// libavformat does not decode; such a stream is handed on as text of that FourCC subtype (the
// cameras' data streams).
bool BuildMediaType(const AVStream* st, const char* formatName, CMediaType* mt, uint32_t riffTextHandler = 0);
// The codec parameters carried by a type built above; null for a foreign type.
const AVCodecParameters* CodecParametersOf(const AM_MEDIA_TYPE& mt);
// How the pictures of a type built above are turned for display; identity for a foreign type.
ff::Orientation PictureOrientationOf(const AM_MEDIA_TYPE& mt);
// Codec id for a foreign type's subtype (FourCC or WAVE tag); AV_CODEC_ID_NONE when unknown.
AVCodecID CodecIdOfSubtype(const AM_MEDIA_TYPE& mt);
// Average frame time in 100-ns units from a rational frame rate; 0 when unknown.
REFERENCE_TIME FrameTimeOf(AVRational frameRate);
