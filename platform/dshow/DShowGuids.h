/*
 * Builds the identifiers by which interfaces, classes and stream formats are recognised, turning
 * their text form into GUID values through constexpr functions. MakeGuid reads a braced string
 * with the two hex helpers, and FourCCGuid puts a 32-bit code into a fixed base GUID, with
 * MakeFourCC packing four characters into that code. The constants are inline, so a constant is
 * one object however many source files include the header. Two components agree on an interface or
 * format just when the 16 bytes match, so a changed digit shows up as a failed lookup or
 * connection and not as a build error.
 */
#pragma once
// Interface ids, class ids, media types, subtypes and format types of the media graph, with
// the values the platform publishes.
#include "platform/com/Guid.h"

namespace dshow_detail {
// Turns one hex digit of either case into 0 to 15. In a constant expression, reaching the throw is
// a compile error, so a mistyped digit in one of the constants below stops the build.
constexpr uint32_t Hex(char c)
{
    return c >= '0' && c <= '9' ? uint32_t(c - '0')
        : c >= 'a' && c <= 'f'  ? uint32_t(c - 'a' + 10)
        : c >= 'A' && c <= 'F'  ? uint32_t(c - 'A' + 10)
                                : throw "bad hex digit";
}
// Reads n digits, the most significant first. The result has 32 bits, so n may be at most 8; with
// more, the leading digits would be shifted out unnoticed.
constexpr uint32_t HexN(const char* s, int n)
{
    uint32_t v = 0;
    // A digit takes four bits, so the value so far moves up by four: "4F" gives 4 and then 0x40 |
    // 0xF = 0x4F.
    for (int i = 0; i < n; ++i)
        v = (v << 4) | Hex(s[i]);
    return v;
}
} // namespace dshow_detail

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" at compile time.
constexpr GUID MakeGuid(const char (&s)[39])
{
    using namespace dshow_detail;
    // Zeroed first because constexpr functions before C++20 do not allow an uninitialised
    // variable.
    GUID g {};
    // The parameter type admits exactly 38 characters and the terminator, so the offsets can be
    // fixed: the brace is at 0, the groups start at 1, 10, 15, 20 and 25, and the closing brace is
    // at 37. Braces and dashes are skipped without being checked.
    g.Data1 = HexN(s + 1, 8);
    g.Data2 = static_cast<uint16_t>(HexN(s + 10, 4));
    g.Data3 = static_cast<uint16_t>(HexN(s + 15, 4));
    // The first three groups are numbers, but Data4 is a byte array in the order of the text. Its
    // first two bytes are the fourth group, at 20 and 22, just before the dash at 24.
    g.Data4[0] = static_cast<uint8_t>(HexN(s + 20, 2));
    g.Data4[1] = static_cast<uint8_t>(HexN(s + 22, 2));
    // The last group holds six bytes, two digits apiece: i = 0 reads offsets 25 and 26, i = 5
    // reads 35 and 36.
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(HexN(s + 25 + 2 * i, 2));
    return g;
}

// The FourCC subtype {XXXXXXXX-0000-0010-8000-00AA00389B71}; the first field is the four
// characters read little-endian (or a WAVE format tag).
constexpr GUID FourCCGuid(uint32_t fourcc)
{
    // The base is shared by subtypes of this form; two of them differ in Data1 alone.
    // FourCCGuid(0x0050), for example, gives {00000050-0000-0010-8000-00AA00389B71}.
    GUID g = MakeGuid("{00000000-0000-0010-8000-00AA00389B71}");
    g.Data1 = fourcc;
    return g;
}
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    // The first character lands in the lowest byte: 'v', 'i', 'd', 's' (0x76, 0x69, 0x64, 0x73)
    // gives 0x73646976. Going through uint8_t keeps a character above 0x7F from being
    // sign-extended over the other bytes where char is signed.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
// True when g has the FourCC form.
bool IsFourCCGuid(const GUID& g);

// ---- Interface ids ----
inline constexpr IID IID_IPersist = MakeGuid("{0000010C-0000-0000-C000-000000000046}");
// An interface id is what QueryInterface compares to decide which pointer to return. An id has to
// stay paired with the interface of the same name, as the result is cast from void* and a mix-up
// would call through the wrong method table.
inline constexpr IID IID_IMediaFilter = MakeGuid("{56A86899-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IBaseFilter = MakeGuid("{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IPin = MakeGuid("{56A86891-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IEnumPins = MakeGuid("{56A86892-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IEnumFilters = MakeGuid("{56A86893-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IEnumMediaTypes = MakeGuid("{89C31040-846B-11CE-97D3-00AA0055595A}");
inline constexpr IID IID_IReferenceClock = MakeGuid("{56A86897-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaSample = MakeGuid("{56A8689A-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMemInputPin = MakeGuid("{56A8689D-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IFilterGraph = MakeGuid("{56A8689F-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaEventSink = MakeGuid("{56A868A2-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IFileSourceFilter = MakeGuid("{56A868A6-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IGraphBuilder = MakeGuid("{56A868A9-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaControl = MakeGuid("{56A868B1-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaPosition = MakeGuid("{56A868B2-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IBasicAudio = MakeGuid("{56A868B3-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IVideoWindow = MakeGuid("{56A868B4-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IBasicVideo = MakeGuid("{56A868B5-0AD4-11CE-B03A-0020AF0BA770}");
// IMediaEventEx derives from IMediaEvent yet has its own id, so an object that offers the extended
// interface should answer to both.
inline constexpr IID IID_IMediaEvent = MakeGuid("{56A868B6-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaEventEx = MakeGuid("{56A868C0-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr IID IID_IMediaSeeking = MakeGuid("{36B73880-C2C8-11CF-8B46-00805F6CEF60}");
// The third id in one line of inheritance: IFilterGraph2 extends IGraphBuilder, which extends
// IFilterGraph.
inline constexpr IID IID_IFilterGraph2 = MakeGuid("{36B73882-C2C8-11CF-8B46-00805F6CEF60}");
inline constexpr IID IID_IAMFilterMiscFlags = MakeGuid("{2DD74950-A890-11D1-ABE8-00A0C905F375}");
inline constexpr IID IID_IGraphConfig = MakeGuid("{03A1EB8E-32BF-4245-8502-114D08A9CB88}");
inline constexpr IID IID_ISampleGrabber = MakeGuid("{6B652FFF-11FE-4FCE-92AD-0266B5D7C78F}");
inline constexpr IID IID_ISampleGrabberCB = MakeGuid("{0579154A-2B53-4994-B0D0-E773148EFF85}");
inline constexpr IID IID_IObjectWithSite = MakeGuid("{FC4801A3-2BA9-11CF-A229-00AA003D7352}");
inline constexpr IID IID_IAMGraphBuilderCallback = MakeGuid("{4995F511-9DDB-4F12-BD3B-F04611807B79}");
inline constexpr IID IID_IBindCtx = MakeGuid("{0000000E-0000-0000-C000-000000000046}");
inline constexpr IID IID_IMoniker = MakeGuid("{0000000F-0000-0000-C000-000000000046}");
inline constexpr IID IID_IEnumMoniker = MakeGuid("{00000102-0000-0000-C000-000000000046}");
inline constexpr IID IID_IPropertyBag = MakeGuid("{55272A00-42CB-11CE-8135-00AA004BB851}");
inline constexpr IID IID_ICreateDevEnum = MakeGuid("{29840822-5B84-11D0-BD3B-00A0C911CE86}");
inline constexpr IID IID_IFilterMapper2 = MakeGuid("{B79BB0B0-33C1-11D1-ABE1-00A0C905F375}");

// ---- Class ids of the graph and the system's filters ----
inline constexpr CLSID CLSID_FilterGraph = MakeGuid("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
// The same graph without a worker thread of its own: the thread that creates it has to keep
// dispatching messages for the graph's windows.
inline constexpr CLSID CLSID_FilterGraphNoThread = MakeGuid("{E436EBB8-524F-11CE-9F53-0020AF0BA770}");
inline constexpr CLSID CLSID_SystemClock = MakeGuid("{E436EBB1-524F-11CE-9F53-0020AF0BA770}");
// The class id CFileSource takes by default when it is constructed without one.
inline constexpr CLSID CLSID_AsyncReader = MakeGuid("{E436EBB5-524F-11CE-9F53-0020AF0BA770}");
// Creates an ICreateDevEnum, which lists the registrations of one category; the mapper below
// instead searches by media type and merit.
inline constexpr CLSID CLSID_SystemDeviceEnum = MakeGuid("{62BE5D10-60EB-11D0-BD3B-00A0C911CE86}");
inline constexpr CLSID CLSID_FilterMapper2 = MakeGuid("{CDA42200-BD88-11D0-BD4E-00A0C911CE86}");
inline constexpr CLSID CLSID_AviSplitter = MakeGuid("{1B544C20-FD0B-11CE-8C63-00AA0044B51E}");
inline constexpr CLSID CLSID_DVSplitter = MakeGuid("{4EB31670-9FC6-11CF-AF6E-00AA00B67A42}");
inline constexpr CLSID CLSID_WAVEParser = MakeGuid("{D51BD5A1-7548-11CF-A520-0080C77EF58A}");
inline constexpr CLSID CLSID_MPEG1Splitter = MakeGuid("{336475D0-942A-11CE-A870-00AA002FEAB5}");
inline constexpr CLSID CLSID_MPEG2Demultiplexer = MakeGuid("{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}");
inline constexpr CLSID CLSID_WMAsfReader = MakeGuid("{187463A0-5BB7-11D3-ACBE-0080C75E246E}");
inline constexpr CLSID CLSID_NullRenderer = MakeGuid("{C1F400A4-3F08-11D3-9F0B-006008039E37}");
inline constexpr CLSID CLSID_SampleGrabber = MakeGuid("{C1F400A0-3F08-11D3-9F0B-006008039E37}");
inline constexpr CLSID CLSID_DSoundRender = MakeGuid("{79376820-07D0-11CF-A24D-0020AFD79767}");
inline constexpr CLSID CLSID_VideoRenderer = MakeGuid("{70E102B0-5556-11CE-97C0-00AA0055595A}");
// The renderers from here to CLSID_EnhancedVideoRenderer are separate classes, so code looking for
// "the video renderer" in a graph cannot rely on a single id.
inline constexpr CLSID CLSID_VideoRendererDefault = MakeGuid("{6BC1CFFA-8FC1-4261-AC22-CFB4CC38DB50}");
inline constexpr CLSID CLSID_VideoMixingRenderer = MakeGuid("{B87BEB7B-8D29-423F-AE4D-6582C10175AC}");
inline constexpr CLSID CLSID_VideoMixingRenderer9 = MakeGuid("{51B4ABF3-748F-4E3B-A276-C828330E926A}");
inline constexpr CLSID CLSID_EnhancedVideoRenderer = MakeGuid("{FA10746C-9B63-4B6C-BC49-FC300EA5F256}");
// One class stands for many decoders: the wrapper hosts a DMO, so its class id alone does not tell
// which decoder is inside.
inline constexpr CLSID CLSID_DMOWrapperFilter = MakeGuid("{94297043-BD82-4DFD-B0DE-8177739C6D20}");

// ---- Categories ----
inline constexpr CLSID CLSID_LegacyAmFilterCategory = MakeGuid("{083863F1-70DE-11D0-BD40-00A0C911CE86}");
// A category is passed to CreateClassEnumerator as clsidDeviceClass; it groups registrations and
// is not itself a class to create.
inline constexpr CLSID CLSID_AudioRendererCategory = MakeGuid("{E0F158E1-CB04-11D0-BD4E-00A0C911CE86}");
inline constexpr CLSID CLSID_VideoCompressorCategory = MakeGuid("{33D9A760-90C8-11D0-BD43-00A0C911CE86}");
inline constexpr CLSID CLSID_AudioCompressorCategory = MakeGuid("{33D9A761-90C8-11D0-BD43-00A0C911CE86}");
inline constexpr GUID DMOCATEGORY_VIDEO_DECODER = MakeGuid("{4A69B442-28BE-4991-969C-B500ADF5D8A8}");
inline constexpr GUID DMOCATEGORY_AUDIO_DECODER = MakeGuid("{57F2DB8B-E6BB-4513-9D43-DCD2A6593125}");

// ---- Major types ----
inline constexpr GUID MEDIATYPE_Video = FourCCGuid(MakeFourCC('v', 'i', 'd', 's'));
// The major types built from four characters share the form of the subtypes: 'auds' becomes
// 0x73647561 in Data1. Compare the major type before the subtype, since the form does not tell the
// two apart.
inline constexpr GUID MEDIATYPE_Audio = FourCCGuid(MakeFourCC('a', 'u', 'd', 's'));
inline constexpr GUID MEDIATYPE_Text = FourCCGuid(MakeFourCC('t', 'x', 't', 's'));
// Audio and video of a DV stream in one sample, which a DV splitter separates.
inline constexpr GUID MEDIATYPE_Interleaved = FourCCGuid(MakeFourCC('i', 'a', 'v', 's'));
// A plain sequence of bytes without timing, as between a file source and the splitter; the subtype
// names the container.
inline constexpr GUID MEDIATYPE_Stream = MakeGuid("{E436EB83-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIATYPE_Subtitle = MakeGuid("{E487EB08-6B26-4BE9-9DD3-993434D313FD}");
inline constexpr GUID MEDIATYPE_MPEG2_PES = MakeGuid("{E06D8020-DB46-11CF-B4D1-00805F6CBBEA}");

// ---- Stream subtypes (what a source offers its splitter) ----
inline constexpr GUID MEDIASUBTYPE_Avi = MakeGuid("{E436EB88-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_WAVE = MakeGuid("{E436EB8B-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_Asf = MakeGuid("{3DB80F90-9412-11D1-ADED-0000F8754B99}");
inline constexpr GUID MEDIASUBTYPE_Matroska = MakeGuid("{1AC0BEBD-4D2B-45AD-BCEB-F2C41C5E3788}");
// Packet samples still carry the MPEG-1 packet header, while Payload samples begin with the
// elementary data behind it. A decoder that takes one for the other looks for frames at the wrong
// place.
inline constexpr GUID MEDIASUBTYPE_MPEG1Packet = MakeGuid("{E436EB80-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_MPEG1Payload = MakeGuid("{E436EB81-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_MPEG1System = MakeGuid("{E436EB84-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_MPEG1Video = MakeGuid("{E436EB86-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio = MakeGuid("{E436EB87-524F-11CE-9F53-0020AF0BA770}");
// Here the code is a WAVE format tag, 0x0050, and not four characters.
inline constexpr GUID MEDIASUBTYPE_MPEG1AudioPayload = FourCCGuid(0x0050);
inline constexpr GUID MEDIASUBTYPE_MPEG2_VIDEO = MakeGuid("{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}");
// Program streams are what MPEG-2 files and discs use, transport streams what broadcasts use;
// their packet layouts differ, so a demultiplexer needs to know which one it gets.
inline constexpr GUID MEDIASUBTYPE_MPEG2_PROGRAM = MakeGuid("{E06D8022-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr GUID MEDIASUBTYPE_MPEG2_TRANSPORT = MakeGuid("{E06D8023-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr GUID MEDIASUBTYPE_MPEG2_AUDIO = MakeGuid("{E06D802B-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr GUID MEDIASUBTYPE_DOLBY_AC3 = MakeGuid("{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr GUID MEDIASUBTYPE_DVD_LPCM_AUDIO = MakeGuid("{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr GUID MEDIASUBTYPE_DTS = MakeGuid("{E06D8033-DB46-11CF-B4D1-00805F6CBBEA}");
// This id and the two after it are distinct GUIDs for the same codec, so a check against one does
// not cover the others.
inline constexpr GUID MEDIASUBTYPE_AVC = MakeGuid("{8D2D71CB-243F-45E3-B2D8-5FD7967EC09B}");
inline constexpr GUID MEDIASUBTYPE_H264 = FourCCGuid(MakeFourCC('H', '2', '6', '4'));
// By convention AVC1 samples carry a length before each NAL unit, whereas H264 samples use start
// codes. The subtype therefore decides how a sample is cut up.
inline constexpr GUID MEDIASUBTYPE_AVC1 = FourCCGuid(MakeFourCC('A', 'V', 'C', '1'));
// Goes with FORMAT_VorbisFormat2, whose block carries the three codec headers, so the samples need
// not contain them.
inline constexpr GUID MEDIASUBTYPE_Vorbis2 = MakeGuid("{8D2FD10B-5841-4A6B-8905-588FEC1ADED9}");
inline constexpr GUID MEDIASUBTYPE_UTF8 = MakeGuid("{87C0B230-03A8-4FDF-8010-B27A5848200D}");
inline constexpr GUID MEDIASUBTYPE_SSA = MakeGuid("{3020560F-255A-4DDC-806E-6C5CC6DCD70A}");
inline constexpr GUID MEDIASUBTYPE_ASS = MakeGuid("{326444F7-686F-47FF-A4B2-C8C96307B4C2}");
inline constexpr GUID MEDIASUBTYPE_VOBSUB = MakeGuid("{F7239E31-9599-4E43-8DD5-FBAF75CF37F1}");
// Subtitle kinds of our demultiplexer without a common DirectShow name; the last is any other.
inline constexpr GUID MEDIASUBTYPE_WEBVTT = MakeGuid("{54A35684-BB18-4A02-A239-01F09A16F555}");
inline constexpr GUID MEDIASUBTYPE_HDMV_PGS = MakeGuid("{72CF1E58-2CD6-4B55-A8F4-C860E8A0E61B}");
inline constexpr GUID MEDIASUBTYPE_DVB_SUBTITLE = MakeGuid("{6F893CE0-A9C9-4A11-B050-3314E93D2406}");
inline constexpr GUID MEDIASUBTYPE_MOV_TEXT = MakeGuid("{5B639F2E-37A0-4EC1-8596-2A9B1CC51DA8}");
inline constexpr GUID MEDIASUBTYPE_OTHER_SUBTITLE = MakeGuid("{26F5930D-EDBC-42DE-A41C-F3B769821602}");
// The numbers equal WAVE_FORMAT_PCM and WAVE_FORMAT_IEEE_FLOAT, which lets an audio subtype be
// derived from wFormatTag with FourCCGuid.
inline constexpr GUID MEDIASUBTYPE_PCM = FourCCGuid(0x0001);
inline constexpr GUID MEDIASUBTYPE_IEEE_FLOAT = FourCCGuid(0x0003);
// Uncompressed video.
inline constexpr GUID MEDIASUBTYPE_RGB24 = MakeGuid("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
// Four bytes a pixel in the order blue, green, red and one unused byte, so that rows need no
// padding: 10 pixels take 40 bytes, while RGB24 pads 30 to 32.
inline constexpr GUID MEDIASUBTYPE_RGB32 = MakeGuid("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
// I420 stores the planes as Y, U, V and YV12 as Y, V, U; treating one as the other swaps red and
// blue tints. NV12 has one interleaved UV plane. The three share a size of 12 bits a pixel:
// 640x480 takes 460,800 bytes without row padding.
inline constexpr GUID MEDIASUBTYPE_I420 = FourCCGuid(MakeFourCC('I', '4', '2', '0'));
inline constexpr GUID MEDIASUBTYPE_YV12 = FourCCGuid(MakeFourCC('Y', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_NV12 = FourCCGuid(MakeFourCC('N', 'V', '1', '2'));

// ---- Format types ----
inline constexpr GUID FORMAT_None = MakeGuid("{0F6417D6-C318-11D0-A43F-00A0C9223196}");
// A format type names the structure behind pbFormat: VIDEOINFOHEADER for this one, WAVEFORMATEX
// for the next and MPEG1VIDEOINFO for FORMAT_MPEGVideo.
inline constexpr GUID FORMAT_VideoInfo = MakeGuid("{05589F80-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_WaveFormatEx = MakeGuid("{05589F81-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_MPEGVideo = MakeGuid("{05589F82-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_MPEGStreams = MakeGuid("{05589F83-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_DvInfo = MakeGuid("{05589F84-C356-11CE-BF01-00AA0055595A}");
// Stands for VIDEOINFOHEADER2, and FORMAT_MPEG2Video below for MPEG2VIDEOINFO, which begins with
// that same header.
inline constexpr GUID FORMAT_VideoInfo2 = MakeGuid("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}");
inline constexpr GUID FORMAT_MPEG2Video = MakeGuid("{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr GUID FORMAT_VorbisFormat2 = MakeGuid("{B36E107F-A938-4387-93C7-55E966757473}");
inline constexpr GUID FORMAT_SubtitleInfo = MakeGuid("{A33D2F7D-96BC-4337-B23B-A8B9FBC295E9}");

// ---- Time formats ----
inline constexpr GUID TIME_FORMAT_NONE = GUID_NULL;
// Positions count frames in this format, so the same number means something else than under
// TIME_FORMAT_MEDIA_TIME.
inline constexpr GUID TIME_FORMAT_FRAME = MakeGuid("{7B785570-8C82-11CF-BC0C-00AA00AC74F6}");
// Units of 100 ns, the usual format for seeking: 1.5 seconds is 15,000,000.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME = MakeGuid("{7B785574-8C82-11CF-BC0C-00AA00AC74F6}");
