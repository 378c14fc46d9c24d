#pragma once
// The preview player's choices as data: the source and splitter per file type, the video and
// audio decoders per media type, the video renderer per setting and display, and the frame
// time of the rendered video. Pure functions of their inputs, so the tables can be tested
// without a graph; our demultiplexer, decoder and Qt renderers answer under every class id
// they give (platform/dshow registrations).
#include <QString>
#include <vector>

#include "platform/dshow/MediaType.h"

namespace PlayerChoices {

struct FilterChoice {
    CLSID clsid {};
    QString name;  // the name it gets in the graph
    bool operator==(const FilterChoice&) const = default;
};

// The member of the player that holds the splitter.
enum class SplitterMember { None, AVIDmx, MPADmx, MPEG2Dmx, MKVDmx, MP4Dmx, FLVDmx };

// How the splitter (or the timeline source) is created.
enum class Creation {
    None,          // the source's own pins carry the streams
    Registered,    // a registered filter, by class id
    Component,     // the maker's component, by class id
    ProfileModule, // the component of the profile's class id, from the module the components key names
};

struct SourceSplitterChoice {
    bool known = false;      // false: the file type has no graph
    FilterChoice source;
    bool sourceIsComponent = false;  // the timeline source
    bool sourceHasMediaType = false;
    GUID sourceSubtype {};           // with major type MEDIATYPE_Stream
    FilterChoice splitter;           // clsid GUID_NULL when None
    SplitterMember member = SplitterMember::None;
    Creation creation = Creation::None;
    // For the profile's demultiplexers: the profile query (role 0, kind 1, container value) and
    // the vendor code, and the message shown when the demultiplexer cannot be created.
    int containerValue = -1;
    int vendor = -1;
    QString failureText;
};

SourceSplitterChoice ChooseSourceSplitter(int fileType, const QString& profile, bool altMpegSource);

// Video decoders to try for a pin's media type, in order; the first that can be added wins.
struct VideoDecoderChoice {
    std::vector<FilterChoice> candidates;
    bool profileFirst = false;      // candidates[0] is the profile's decoder, configured after adding
    bool clearMp4WideFlag = false;  // H.264 wider than 1920: the MP4 demultiplexer is told first
    bool dmo = false;               // a DMO decoder, found by friendly name in its category
    bool avc = false;
    bool mpeg = false;
};
VideoDecoderChoice ChooseVideoDecoder(const AM_MEDIA_TYPE& mt, const QString& profile);

// The audio decoder inserted before rendering; none (GUID_NULL) for every format but Vorbis.
FilterChoice ChooseAudioDecoder(const AM_MEDIA_TYPE& mt);

// The video renderer: setting "VideoRenderer" (1 VMR-7, 2 VMR-9, 3 EVR, other automatic), the
// number of monitors and the system's major version. The fallback is tried only after a
// failed automatic EVR.
struct RendererChoice {
    FilterChoice renderer;
    bool hasFallback = false;
    FilterChoice fallback;
};
RendererChoice ChooseVideoRenderer(int setting, int monitorCount, int osMajorVersion);
QString GetVideoRendererName(REFCLSID clsid);

// Frame time of an AVI stream from its rate and scale, rounded to the nearest 100 ns; 400000
// when either is 0.
REFERENCE_TIME AviFrameTime(int64_t rate, int64_t scale);
// The frame time of a rendered video type: the format block's average time per frame, with the
// fallbacks for short blocks, and for AVI the stream's rate and scale when it is still 0.
REFERENCE_TIME RenderedFrameTime(const AM_MEDIA_TYPE& mt, int fileType, int64_t aviRate, int64_t aviScale);

} // namespace PlayerChoices
