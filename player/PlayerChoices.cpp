/*
 * Turns a file type, media type or setting into class ids, graph names and flags, without creating
 * a filter or touching a graph. The caller acts on the returned structs: it creates what they
 * name, tries candidates in their order and reads the flags to decide how to configure them. Where
 * the profile has a say, a ProfileParser built for that one call answers by role, kind and value,
 * and fixed class ids cover the rest. No state is kept between calls. The frame time functions at
 * the end do arithmetic on the format block or on the AVI rate and scale, with fixed values when
 * those are unusable.
 */
#include "PlayerChoices.h"

#include "media/DSUtils.h"
#include "media/FileTypeDetection.h"
#include "media/ProfileParser.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/PlayerClassIds.h"

namespace PlayerChoices {

namespace {

constexpr int kRoleDemuxer = 0;
constexpr int kRoleDecoder = 3;
constexpr int kKindCodec = 0;
constexpr int kKindContainer = 1;
constexpr int kContainerMpeg2 = 0, kContainerMp4 = 1, kContainerAvi = 3, kContainerFlv = 4;
constexpr int kCodecMpeg2 = 0, kCodecAvc = 1;

const CLSID CLSID_MSAviSplitter = CLSID_AviSplitter;

FilterChoice FileSource()
{
    return {CLSID_AsyncReader, QStringLiteral("AsyncReader")};
}

uint32_t FourCCOf(const GUID& subtype)
{
    return subtype.Data1;
}

// Rebuilds the GUID from its own Data1 and compares the whole, so it holds only when the other
// fields are the common FOURCC tail. Without this test an unrelated subtype whose Data1 happened
// to equal a FOURCC would be given that codec's decoder.
bool IsFourCCSubtype(const GUID& subtype)
{
    return subtype == FourCCGuid(subtype.Data1);
}

} // namespace

SourceSplitterChoice ChooseSourceSplitter(int fileType, const QString& profile, bool altMpegSource)
{
    SourceSplitterChoice c;
    c.known = true;
    c.source = FileSource();
    ProfileParser parser(profile);
    // Shared by the container types whose demultiplexer the profile selects. The class id has to
    // be stored before the name test, because an empty name, as MP4 and FLV pass, is looked up
    // from that class id. A null failure leaves the message empty.
    const auto fromProfile = [&](int container, const QString& name, SplitterMember member, const char* failure) {
        c.containerValue = container;
        c.vendor = parser.GetFilterVendor(kRoleDemuxer, kKindContainer, container);
        c.splitter = {parser.GetFilterCLSID(kRoleDemuxer, kKindContainer, container), name};
        if (c.splitter.name.isEmpty())
            c.splitter.name = parser.GetFilterName(c.splitter.clsid);
        c.member = member;
        c.creation = Creation::ProfileModule;
        c.failureText = failure ? QString::fromLatin1(failure) : QString();
    };
    switch (fileType) {
    case MFT_AVI:
        c.sourceHasMediaType = true;
        c.sourceSubtype = MEDIASUBTYPE_Avi;
        fromProfile(kContainerAvi, QStringLiteral("AVI Demuxer"), SplitterMember::AVIDmx, nullptr);
        // A profile without an AVI demultiplexer falls back to the system splitter. Only the class
        // id changes; name, vendor and creation stay as fromProfile set them.
        if (c.splitter.clsid == GUID_NULL)
            c.splitter.clsid = CLSID_MSAviSplitter;
        break;
    case MFT_WINDOWS_MEDIA:
        // The reader replaces the file source and no splitter is set, so creation stays None.
        c.source = {CLSID_WMAsfReader, QStringLiteral("WM/ASF Reader")};
        break;
    case MFT_MPEG_AUDIO:
        c.splitter = {CLSID_MpaDemuxer, QStringLiteral("QVL MPA Demuxer")};
        c.member = SplitterMember::MPADmx;
        c.creation = Creation::Component;
        break;
    case MFT_MPEG2_PROGRAM: case MFT_MPEG2_TRANSPORT: case MFT_MPEG2_VIDEO: case MFT_MPEG1_SYSTEM:
    case MFT_MPEG1_VIDEO: case MFT_H264_VIDEO:
        // Both sources go by the same graph name; only the class id tells them apart.
        if (altMpegSource)
            c.source = {CLSID_AltMpegSource, QStringLiteral("AsyncReader")};
        fromProfile(kContainerMpeg2, QStringLiteral("MPEG2 Demuxer"), SplitterMember::MPEG2Dmx, "Can't create MPEG2 Demuxer");
        break;
    case MFT_WAV:
        c.sourceHasMediaType = true;
        c.sourceSubtype = MEDIASUBTYPE_WAVE;
        c.splitter = {CLSID_WAVEParser, QStringLiteral("Wav parser")};
        // WAV has no member of its own, so its parser is held in the AVI splitter's.
        c.member = SplitterMember::AVIDmx;
        c.creation = Creation::Registered;
        break;
    case MFT_MATROSKA:
        c.sourceHasMediaType = true;
        c.sourceSubtype = MakeGuid("{1AC0BEBD-4D2B-45AD-BCEB-F2C41C5E3788}");
        c.splitter = {CLSID_MkvSplitter, QStringLiteral("QVL MKV Splitter")};
        c.member = SplitterMember::MKVDmx;
        c.creation = Creation::Component;
        break;
    case MFT_MP4:
        // The subtype stays zeroed here and for FLV, although a media type is announced.
        c.sourceHasMediaType = true;
        fromProfile(kContainerMp4, QString(), SplitterMember::MP4Dmx, "Can't create MP4 Demuxer");
        break;
    case MFT_FLV:
        c.sourceHasMediaType = true;
        fromProfile(kContainerFlv, QString(), SplitterMember::FLVDmx, "Can't create FLV Demuxer");
        break;
    case MFT_TIMELINES:
        c.source = {CLSID_TimelineSource, QStringLiteral("TimeLineSource")};
        c.sourceIsComponent = true;
        break;
    default:
        // A fresh value is returned, which drops the known flag and file source already set above.
        return {};
    }
    return c;
}

// The order of the tests matters: AVC, then the MPEG subtypes, then FOURCC codes. A type that
// matches none gives no candidates and no flags, which the caller treats as nothing to add, not as
// an error.
VideoDecoderChoice ChooseVideoDecoder(const AM_MEDIA_TYPE& mt, const QString& profile)
{
    VideoDecoderChoice c;
    ProfileParser parser(profile);
    const GUID& s = mt.subtype;
    const FilterChoice dtvDvd {CLSID_DtvDvdDecoder, QStringLiteral("Microsoft DTV-DVD Video Decoder")};
    const FilterChoice ffdshow {CLSID_GenericVideoDecoder, QStringLiteral("ffdshow Video Decoder")};
    if (DSUtils::IsAVCSubtype(s)) {
        c.avc = true;
        // A 3840 wide stream gets two candidates, DTV-DVD then ffdshow. At 1920 the profile's
        // decoder comes before them, making three.
        if (DSUtils::IsWidthAbove1920(mt)) {
            c.clearMp4WideFlag = true;
        } else {
            c.profileFirst = true;
            // Pushed even when the profile gives GUID_NULL, so that index 0 belongs to the profile
            // whenever profileFirst is set. The caller checks the class id before use.
            c.candidates.push_back({parser.GetFilterCLSID(kRoleDecoder, kKindCodec, kCodecAvc), QStringLiteral("Elecard AVC Decoder")});
        }
        c.candidates.push_back(dtvDvd);
        c.candidates.push_back(ffdshow);
        return c;
    }
    if (s == MEDIASUBTYPE_MPEG2_VIDEO || s == MEDIASUBTYPE_MPEG2_PROGRAM || s == MEDIASUBTYPE_MPEG2_TRANSPORT
        || s == MEDIASUBTYPE_MPEG1Video || s == MEDIASUBTYPE_MPEG1Payload) {
        c.mpeg = true;
        c.profileFirst = true;
        c.candidates.push_back({parser.GetFilterCLSID(kRoleDecoder, kKindCodec, kCodecMpeg2), QStringLiteral("MPEG2 Decoder")});
        return c;
    }
    if (!IsFourCCSubtype(s))
        return c;
    const uint32_t fcc = FourCCOf(s);
    const auto dmo = [&](const char* name) {
        c.dmo = true;
        const QString text = QString::fromLatin1(name);
        // An unregistered DMO still yields a candidate, with GUID_NULL as class id, so
        // candidates[0].name can be read whenever dmo is set.
        const auto reg = CFilterRegistry::Instance().FindByFriendlyName(text, &DMOCATEGORY_VIDEO_DECODER);
        c.candidates.push_back({reg ? reg->clsid : GUID_NULL, text});
    };
    // No flag is set for VP8; the caller recognises it as candidates without avc, mpeg or dmo.
    // FOURCC comparison is case sensitive, hence the upper and lower case pairs further down.
    if (fcc == MakeFourCC('V', 'P', '8', '0'))
        c.candidates.push_back({CLSID_Vp8Decoder, QStringLiteral("Quorvelan VP8 Decoder")});
    else if (fcc == MakeFourCC('W', 'V', 'C', '1') || fcc == MakeFourCC('W', 'M', 'V', '2') || fcc == MakeFourCC('W', 'M', 'V', '3')
             || fcc == MakeFourCC('W', 'M', 'V', '1'))
        dmo("WMVideo Decoder DMO");
    else if (fcc == MakeFourCC('D', 'X', '5', '0') || fcc == MakeFourCC('d', 'x', '5', '0'))
        dmo("Mpeg4s Decoder DMO");
    else if (fcc == MakeFourCC('M', 'P', '4', '3') || fcc == MakeFourCC('m', 'p', '4', '3'))
        dmo("Mpeg43 Decoder DMO");
    return c;
}

FilterChoice ChooseAudioDecoder(const AM_MEDIA_TYPE& mt)
{
    if (mt.subtype == MEDIASUBTYPE_Vorbis2)
        return {CLSID_VorbisDecoder, QStringLiteral("Quorvelan Vorbis Decoder")};
    return {};
}

RendererChoice ChooseVideoRenderer(int setting, int monitorCount, int osMajorVersion)
{
    RendererChoice c;
    switch (setting) {
    // An explicit setting never gets a fallback, so its failure reaches the user's choice
    // unchanged.
    case 1: c.renderer = {CLSID_VideoMixingRenderer, GetVideoRendererName(CLSID_VideoMixingRenderer)}; return c;
    case 2: c.renderer = {CLSID_VideoMixingRenderer9, GetVideoRendererName(CLSID_VideoMixingRenderer9)}; return c;
    case 3: c.renderer = {CLSID_EnhancedVideoRenderer, GetVideoRendererName(CLSID_EnhancedVideoRenderer)}; return c;
    default: break;
    }
    const FilterChoice vmr {CLSID_VideoMixingRenderer, QStringLiteral("VMR")};
    // Two monitors on major version 6 give EVR with VMR as fallback; one monitor, or version 5,
    // gives VMR alone.
    if (monitorCount > 1 && osMajorVersion >= 6) {
        c.renderer = {CLSID_EnhancedVideoRenderer, QStringLiteral("Enhanced VR ")};
        c.hasFallback = true;
        c.fallback = vmr;
    } else {
        c.renderer = vmr;
    }
    return c;
}

QString GetVideoRendererName(REFCLSID clsid)
{
    if (clsid == CLSID_VideoMixingRenderer)
        return QStringLiteral("VMR7");
    if (clsid == CLSID_VideoMixingRenderer9)
        return QStringLiteral("VMR9");
    if (clsid == CLSID_EnhancedVideoRenderer)
        return QStringLiteral("EVR");
    return {};
}

REFERENCE_TIME AviFrameTime(int64_t rate, int64_t scale)
{
    if (rate <= 0 || scale <= 0)
        return 400000;
    // Adding rate / 2 before dividing rounds to nearest. Rate 30000 and scale 1001 give
    // (10010000000 + 15000) / 30000 = 333667, where plain division would give 333666.
    return (10000000LL * scale + rate / 2) / rate;
}

REFERENCE_TIME RenderedFrameTime(const AM_MEDIA_TYPE& mt, int fileType, int64_t aviRate, int64_t aviScale)
{
    REFERENCE_TIME t = 0;
    if (mt.majortype == MEDIATYPE_Video || mt.majortype == MEDIATYPE_Interleaved) {
        const GUID& f = mt.formattype;
        const bool hasBlock = mt.pbFormat != nullptr;
        // Each size is that of the full structure for its format type, so a shorter block is not
        // read and the fixed time is used. The MPEG formats begin with the same header as their
        // plain counterparts, which is why the casts to VIDEOINFOHEADER and VIDEOINFOHEADER2 work.
        if (f == FORMAT_VideoInfo)
            t = hasBlock && mt.cbFormat >= 88 ? reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame : 333333;
        else if (f == FORMAT_VideoInfo2)
            t = hasBlock && mt.cbFormat >= 112 ? reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame : 333333;
        else if (f == FORMAT_MPEG2Video)
            t = hasBlock && mt.cbFormat >= 136 ? reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame : 400000;
        else if (f == FORMAT_MPEGVideo)
            t = hasBlock && mt.cbFormat >= 104 ? reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame : 400000;
        else if (f == FORMAT_DvInfo)
            t = 400000;
        t = REFERENCE_TIME(uint32_t(t));  // the low 32 bits, as the field is read
    }
    // Reached with 0 for a non-video type, an unlisted format, a block that stores 0, or a value
    // whose low 32 bits are 0.
    if (t == 0)
        t = fileType == MFT_AVI ? AviFrameTime(aviRate, aviScale) : 333333;
    return t;
}

} // namespace PlayerChoices
