// Stream collection: counts, media types, names, programs and formats of the streams, the
// parameters of the first stream of each kind, codec header bytes, MPEG audio bit-rate changes
// and the text subtitle carried in AVI files.
#include <cstring>

#include "MediaTypeChecker.h"
#include "MediaTypeCheckerInternal.h"
#include "platform/dshow/PlayerClassIds.h"
#include "core/PathUtils.h"
#include "media/DSUtils.h"
#include "media/ParseFrame.h"
#include "media/SubtitleStreamReader.h"
#include "platform/com/ModuleConfig.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/DShowGuids.h"

using namespace AnalysisDetail;

namespace {

// Packs four characters with the first in the lowest byte, the order in which biCompression holds
// them: "WMV1" gives 0x31564D57. The char[5] parameter admits only arrays of four characters plus
// the terminator, and the casts through uint8_t keep a character above 0x7F from spreading its
// sign bit into the others.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16
        | uint32_t(uint8_t(s[3])) << 24;
}

// The comparison is exact, so codes that differ only in letter case are different subtypes and
// each accepted spelling needs its own entry.
bool IsH264Subtype(const GUID& subtype)
{
    return subtype == MEDIASUBTYPE_H264 || subtype == MEDIASUBTYPE_AVC1 || subtype == MEDIASUBTYPE_AVC
        || subtype == FourCCGuid(FourCC("h264")) || subtype == FourCCGuid(FourCC("avc1"))
        || subtype == FourCCGuid(FourCC("X264")) || subtype == FourCCGuid(FourCC("x264"));
}

// Its first field, where FourCC-based subtypes carry their code, is zero. ReadStreamInfo also asks
// for a text major type and no format block before it takes a stream for this kind of subtitle.
constexpr GUID kTextSubtitleSubtype = MakeGuid("{00000000-0000-0010-8000-00AA00389B71}");

} // namespace

// Fills the stream fields from the graph that is already built; m_pGraphBuilder and
// m_pStreamFilter must be set. The order matters: counts first, then the connections, then the
// per-stream lists, then the first stream of each kind, whose results decide which of the file
// type's extra scans run. It returns S_OK even when single steps find nothing.
HRESULT CMediaTypeChecker::ReadStreamInfo()
{
    m_nVideoWidth = m_nVideoHeight = 0;
    m_dwVideoFourCC = m_dwTextFourCC = kNoFourCC;
    m_nAudioSampleRate = m_nAudioBitRate = m_nAudioChannels = m_nAudioVbr = 0;
    // No wave format tag equals -1, so the AVI test for MPEG audio below fails unless
    // ReadStreamFormat has read a real tag.
    m_nAudioFormatTag = -1;

    m_nAudioCount = CountOutputPinsOfKind(m_pStreamFilter.Get(), 1);
    m_nVideoCount = CountOutputPinsOfKind(m_pStreamFilter.Get(), 0);
    m_nSubtitleCount = CountOutputPinsOfKind(m_pStreamFilter.Get(), 2);
    // The readers below ask pins for their connection media type, which an unconnected pin
    // refuses, so this has to come before them.
    ConnectHelperDumps(m_pGraphBuilder.Get(), m_pStreamFilter.Get());
    if (IsMPEGPSorTS())
        ReadStreamPrograms();
    ReadStreamNames();
    ReadStreamMediaTypes();
    ReadStreamFormats();
    DetectDaror2CamsFiles(m_strPath);
    FindSideFiles(m_strPath);

    // Kinds run 0 video, 1 audio, 2 subtitles, and the 1 passed to FindStreamPin is the first
    // stream of that kind. The pin comes back with a reference that Attach takes over, so it is
    // released at the end of each round.
    for (int32_t kind = 0; kind < 3; ++kind) {
        ComPtr<IPin> pin = ComPtr<IPin>::Attach(FindStreamPin(nullptr, m_pStreamFilter.Get(), 1, kind, PINDIR_OUTPUT, true));
        if (pin)
            ReadStreamFormat(pin.Get());
    }
    // The duration is the graph's even when no stream pin answered.
    if (auto seeking = Query<IMediaSeeking>(m_pGraphBuilder.Get(), IID_IMediaSeeking)) {
        // A failing GetDuration leaves the earlier value in place. CheckMpegAudioFrames further
        // down takes half of m_rtDuration as its second position, so the duration has to be known
        // by then.
        LONGLONG duration = 0;
        if (SUCCEEDED(seeking->GetDuration(&duration)))
            m_rtDuration = duration;
    }
    m_rtStatedDuration = DSUtils::GetStatedDuration(m_pStreamFilter.Get());

    // An MPEG audio file's demultiplexer tells of bit-rate changes in the whole file; MPEG audio
    // in AVI is scanned here, at its start and from half its length.
    if (m_nFileType == MFT_MPEG_AUDIO)
        ReadMpegAudioDescription();
    else if (m_nFileType == MFT_AVI && (m_nAudioFormatTag == 0x55 || m_nAudioFormatTag == 0x50))
        CheckMpegAudioFrames(m_strPath);
    if (m_nFileType == MFT_WINDOWS_MEDIA)
        CalcLastSampleStartTimeForAllStreams(&m_rtLastSample, &m_rtLastVideoSample);
    // The empty() test guards front(). Only the first subtitle stream is looked at, and its type
    // must match in all three parts.
    if (m_nFileType == MFT_AVI && m_nSubtitleCount > 0 && !m_subtitleTypes.empty()) {
        const CMediaType& mt = m_subtitleTypes.front();
        if (mt.majortype == MEDIATYPE_Text && mt.formattype == GUID_NULL && mt.subtype == kTextSubtitleSubtype)
            ReadTextSubtitle();
    }
    return S_OK;
}

// Builds a graph of its own just to measure the last samples, and reaches DropGraph whether or not
// the build succeeded. A caller must not count on a graph being there afterwards.
void CMediaTypeChecker::ReadLastSampleTimes()
{
    if (m_nFileType != MFT_WINDOWS_MEDIA || m_strPath.isEmpty())
        return;
    // Pictures may end well before the sound: the player stops its seeks at the last one.
    if (SUCCEEDED(BuildAnalysisGraph(m_strPath, m_nFileType)) && m_pStreamFilter) {
        ConnectHelperDumps(m_pGraphBuilder.Get(), m_pStreamFilter.Get());
        CalcLastSampleStartTimeForAllStreams(&m_rtLastSample, &m_rtLastVideoSample);
    }
    DropGraph();
}

// Copies the connection type of one pin into the fields of its kind; fields the format block does
// not supply keep their values. A null or unconnected pin still refreshes the duration and gives
// S_OK, so the result does not tell whether a format was read.
HRESULT CMediaTypeChecker::ReadStreamFormat(IPin* pin)
{
    if (auto seeking = Query<IMediaSeeking>(m_pGraphBuilder.Get(), IID_IMediaSeeking)) {
        LONGLONG duration = 0;
        if (SUCCEEDED(seeking->GetDuration(&duration)))
            m_rtDuration = duration;
    }
    CMediaType mt;
    if (!pin || FAILED(pin->ConnectionMediaType(&mt)))
        return S_OK;
    if (mt.majortype == MEDIATYPE_Audio) {
        m_mtAudio = mt;
        m_audioSubtype = mt.subtype;
        if (mt.formattype == FORMAT_WaveFormatEx) {
            if (const auto* wfx = mt.FormatAs<WAVEFORMATEX>()) {
                m_nAudioSampleRate = static_cast<int32_t>(wfx->nSamplesPerSec);
                // Bytes per second become whole kilobits per second, rounded down: 16000 gives
                // 128, and 176400 gives 1411.
                m_nAudioBitRate = static_cast<int32_t>(static_cast<uint32_t>(wfx->nAvgBytesPerSec * 8u) / 1000u);
                m_nAudioChannels = wfx->nChannels;
                m_nAudioFormatTag = wfx->wFormatTag;
            }
        }
    } else if (mt.majortype == MEDIATYPE_Video) {
        m_mtVideo = mt;
        m_videoSubtype = mt.subtype;
        if (mt.formattype == FORMAT_VideoInfo) {
            if (const auto* vih = mt.FormatAs<VIDEOINFOHEADER>()) {
                m_nVideoWidth = vih->bmiHeader.biWidth;
                m_nVideoHeight = vih->bmiHeader.biHeight;
                m_dwVideoFourCC = vih->bmiHeader.biCompression;
                m_rtAvgTimePerFrame = vih->AvgTimePerFrame;
            }
        } else if (mt.formattype == FORMAT_VideoInfo2) {
            if (const auto* vih = mt.FormatAs<VIDEOINFOHEADER2>()) {
                m_nVideoWidth = vih->bmiHeader.biWidth;
                m_nVideoHeight = vih->bmiHeader.biHeight;
                m_dwVideoFourCC = vih->bmiHeader.biCompression;
                m_rtAvgTimePerFrame = vih->AvgTimePerFrame;
            }
        } else if (mt.formattype == FORMAT_MPEGVideo) {
            // An MPEG-1 format block begins with a VIDEOINFOHEADER, so the shorter structure is
            // enough here. A zero compression code is replaced by a fixed one, so the stream still
            // has a code to be known by.
            if (const auto* vih = mt.FormatAs<VIDEOINFOHEADER>()) {
                m_nVideoWidth = vih->bmiHeader.biWidth;
                m_nVideoHeight = vih->bmiHeader.biHeight;
                m_dwVideoFourCC = vih->bmiHeader.biCompression ? vih->bmiHeader.biCompression : 0x3147504D;
            }
        } else if (mt.formattype == FORMAT_MPEG2Video) {
            if (const auto* vih = mt.FormatAs<VIDEOINFOHEADER2>()) {
                m_nVideoWidth = vih->bmiHeader.biWidth;
                m_nVideoHeight = vih->bmiHeader.biHeight;
                m_rtAvgTimePerFrame = vih->AvgTimePerFrame;
            }
            // For this format the code comes from the subtype, not from biCompression. A subtype
            // that is neither MPEG-2 nor one of the H.264 spellings gives 0, which replaces the
            // kNoFourCC set at the start.
            m_dwVideoFourCC = mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO ? FourCC("MPG2")
                : IsH264Subtype(mt.subtype)                           ? FourCC("H264")
                                                                      : 0;
        }
        ReadVideoHeaderData(mt);
    } else if (mt.majortype == MEDIATYPE_Text || mt.majortype == MEDIATYPE_Subtitle) {
        m_textSubtype = mt.subtype;
        // Data1 is the four-character code for subtypes built from one; for any other GUID it is
        // just the first 32 bits.
        m_dwTextFourCC = mt.subtype.Data1;
        m_mtText = mt;
    }
    // Tested after the chain above, so it overrides whatever the audio or video branch stored:
    // sizes and audio values return to 0 and only the fixed code marks the stream.
    if (mt.formattype == FORMAT_DvInfo) {
        m_nVideoWidth = m_nVideoHeight = 0;
        m_nAudioSampleRate = m_nAudioBitRate = m_nAudioChannels = 0;
        m_dwVideoFourCC = 0x2D2D5644;
    }
    return S_OK;
}

// Stores one type per stream even when a pin gives none, so that an index into a list filled from
// empty is also the stream's index within its kind.
void CMediaTypeChecker::ReadStreamMediaTypes()
{
    std::vector<CMediaType>* lists[] = {&m_videoTypes, &m_audioTypes, &m_subtitleTypes};
    for (int32_t kind = 0; kind < 3; ++kind) {
        for (int32_t i = 0; i < GetStreamCount(kind); ++i) {
            CMediaType mt;
            if (FAILED(GetPinMediaType(kind, i, &mt)))
                FreeMediaType(mt);
            lists[kind]->push_back(mt);
        }
    }
}

// The index counts from 0, while FindStreamPin counts from 1. A missing filter, output or pin
// gives E_FAIL; otherwise the pin's own result is passed on, including its failure when it is not
// connected.
HRESULT CMediaTypeChecker::GetPinMediaType(int32_t kind, int32_t index, CMediaType* pmt) const
{
    if (!m_pStreamFilter || !pmt)
        return E_FAIL;
    // The timeline source decodes: its pins carry pictures and samples. The streams it is made
    // of are those of its media file, whose demultiplexer it hands out.
    ComPtr<IBaseFilter> streams = m_pStreamFilter;
    if (ClassIdOf(m_pStreamFilter.Get()) == CLSID_TimelineSource) {
        VARIANT inner;
        // The demultiplexer travels as a plain byte pointer, so the exact variant type and a
        // non-null pointer are checked before the cast. Attach then takes over the reference
        // without adding one, and it is released on return.
        if (!ReadTimelineSourceValue(PARAM_TimelineDemultiplexer, inner) || inner.vt != (VT_BYREF | VT_UI1) || !inner.byref)
            return E_FAIL;
        streams = ComPtr<IBaseFilter>::Attach(static_cast<IBaseFilter*>(inner.byref));
    }
    ComPtr<IPin> pin = ComPtr<IPin>::Attach(FindStreamPin(nullptr, streams.Get(), index + 1, kind, PINDIR_OUTPUT, true));
    if (!pin)
        return E_FAIL;
    return pin->ConnectionMediaType(pmt);
}

// For file types other than these three it returns before clearing, so the lists keep what they
// held. For these three, each stream gets an entry, empty when its pin or language is not found,
// which keeps names and streams in step.
void CMediaTypeChecker::ReadStreamNames()
{
    if (m_nFileType != MFT_MPEG2_PROGRAM && m_nFileType != MFT_MPEG2_TRANSPORT && m_nFileType != MFT_MATROSKA)
        return;
    QStringList* lists[] = {&m_videoNames, &m_audioNames, &m_subtitleNames};
    for (int32_t kind = 0; kind < 3; ++kind) {
        QStringList& names = *lists[kind];
        names.clear();
        for (int32_t i = 0; i < GetStreamCount(kind); ++i) {
            ComPtr<IPin> pin = ComPtr<IPin>::Attach(FindStreamPin(nullptr, m_pStreamFilter.Get(), i + 1, kind, PINDIR_OUTPUT, true));
            names.append(pin ? ExtractLanguageName(PinName(pin.Get())) : QString());
        }
    }
}

// The namespace must be spelled out: inside the member the bare name finds the member itself, and
// the call would recurse without end.
QString CMediaTypeChecker::ExtractLanguageName(const QString& pinName)
{
    return AnalysisDetail::ExtractLanguageName(pinName);
}

QString AnalysisDetail::ExtractLanguageName(const QString& pinName)
{
    const qsizetype at = pinName.indexOf(QLatin1String("lang:"));
    if (at < 0)
        return QString();
    // Skips the five characters of "lang:" and takes three: "Audio (lang:eng)" gives "eng". The
    // search is case-sensitive, and a name that ends before three characters gives an empty
    // result.
    const QString code = pinName.mid(at + 5, 3);
    // An unknown code gives no usable name.
    return code.size() == 3 ? GetLanguageNameW(code) : QString();
}

// An entry stays 0 when its pin is missing or cannot be queried, and becomes -1 when the pin's
// name holds no program number.
void CMediaTypeChecker::ReadStreamPrograms()
{
    std::vector<int32_t>* lists[] = {&m_videoPrograms, &m_audioPrograms, &m_subtitlePrograms};
    for (int32_t kind = 0; kind < 3; ++kind) {
        auto& programs = *lists[kind];
        programs.assign(static_cast<size_t>(GetStreamCount(kind)), 0);
        for (int32_t i = 0; i < GetStreamCount(kind); ++i) {
            ComPtr<IPin> pin = ComPtr<IPin>::Attach(FindStreamPin(nullptr, m_pStreamFilter.Get(), i + 1, kind, PINDIR_OUTPUT, true));
            PIN_INFO info;
            if (pin && SUCCEEDED(pin->QueryPinInfo(&info))) {
                // QueryPinInfo adds a reference to the owning filter; without this release the
                // filter would outlive the graph.
                if (info.pFilter)
                    info.pFilter->Release();
                programs[static_cast<size_t>(i)] =
                    ParseProgramNumber(QString::fromUtf16(reinterpret_cast<const char16_t*>(info.achName)));
            }
        }
    }
}

int32_t AnalysisDetail::ParseProgramNumber(const QString& pinName)
{
    // A name without "Prog#" keeps this text, which passes through the same digit count and
    // conversion below and comes out as -1.
    QString value = QStringLiteral("-1");
    const qsizetype at = pinName.indexOf(QLatin1String("Prog#"));
    if (at >= 0) {
        // "Prog#" and one more character, then up to ")".
        const QString rest = pinName.mid(at + 6);
        const qsizetype close = rest.indexOf(QLatin1Char(')'));
        if (close < 0)
            return -1;
        value = rest.left(close);
    }
    // Counts the leading digits because toInt refuses a string with anything behind the number.
    // "(Prog# 12 x)" leaves "12 x", two digits are counted, and 12 is returned. A number too large
    // for an int gives -1.
    qsizetype digits = 0;
    const bool negative = value.startsWith(QLatin1Char('-'));
    for (qsizetype i = negative ? 1 : 0; i < value.size() && value[i].isDigit(); ++i)
        ++digits;
    if (digits == 0)
        return -1;
    bool ok = false;
    const int32_t n = value.left(digits + (negative ? 1 : 0)).toInt(&ok);
    return ok ? n : -1;
}

void CMediaTypeChecker::ReadStreamFormats()
{
    // Sized by the stream count and default-filled, so a pin that fails is skipped without
    // shifting the entries after it.
    m_videoFormats.assign(static_cast<size_t>(m_nVideoCount), tagVIDEOSTREAMFORMAT {});
    for (int32_t i = 0; i < m_nVideoCount; ++i) {
        ComPtr<IPin> pin = ComPtr<IPin>::Attach(FindStreamPin(nullptr, m_pStreamFilter.Get(), i + 1, 0, PINDIR_OUTPUT, true));
        CMediaType mt;
        if (!pin || FAILED(pin->ConnectionMediaType(&mt)))
            continue;
        tagVIDEOSTREAMFORMAT& f = m_videoFormats[static_cast<size_t>(i)];
        int64_t frameTime = 0;
        if (mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_MPEGVideo) {
            if (const auto* vih = mt.FormatAs<VIDEOINFOHEADER>()) {
                f.width = vih->bmiHeader.biWidth;
                f.height = vih->bmiHeader.biHeight;
                frameTime = vih->AvgTimePerFrame;
            }
        } else if (mt.formattype == FORMAT_VideoInfo2 || mt.formattype == FORMAT_MPEG2Video) {
            if (const auto* vih = mt.FormatAs<VIDEOINFOHEADER2>()) {
                f.width = vih->bmiHeader.biWidth;
                f.height = vih->bmiHeader.biHeight;
                frameTime = vih->AvgTimePerFrame;
            }
        }
        // Frame times are in units of 100 ns, so 400000 gives 25 frames per second. A time of 0
        // would divide by zero and leaves the default rate.
        if (frameTime > 0)
            f.framesPerSecond = 10000000.0 / static_cast<double>(frameTime);
    }
    m_audioFormats.assign(static_cast<size_t>(m_nAudioCount), tagAUDIOSTREAMFORMAT {});
    for (int32_t i = 0; i < m_nAudioCount; ++i) {
        ComPtr<IPin> pin = ComPtr<IPin>::Attach(FindStreamPin(nullptr, m_pStreamFilter.Get(), i + 1, 1, PINDIR_OUTPUT, true));
        CMediaType mt;
        if (!pin || FAILED(pin->ConnectionMediaType(&mt)))
            continue;
        tagAUDIOSTREAMFORMAT& f = m_audioFormats[static_cast<size_t>(i)];
        if (mt.formattype == FORMAT_WaveFormatEx) {
            if (const auto* wfx = mt.FormatAs<WAVEFORMATEX>()) {
                f.channels = wfx->nChannels;
                f.sampleRate = static_cast<int32_t>(wfx->nSamplesPerSec);
            }
        } else if (mt.formattype == FORMAT_VorbisFormat2 && mt.cbFormat >= 8) {
            // The first two DWORDs of this format are the channel count and the sample rate. The
            // size test above guarantees eight readable bytes, and memcpy needs no alignment of
            // the block.
            DWORD words[2];
            std::memcpy(words, mt.pbFormat, sizeof(words));
            f.channels = static_cast<int32_t>(words[0]);
            f.sampleRate = static_cast<int32_t>(words[1]);
        }
    }
}

// Finds the codec's header bytes in one of two places: behind the format structure for WMV2 and
// WMV3, or in the stream's own data for WMV1, MP42 and MP43. Other formats and codes leave the
// header data untouched.
void CMediaTypeChecker::ReadVideoHeaderData(const CMediaType& mt)
{
    int64_t extra = 0;
    uint32_t code = 0;
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        extra = int64_t(mt.cbFormat) - int64_t(sizeof(VIDEOINFOHEADER));
        code = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biCompression;
    } else if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        extra = int64_t(mt.cbFormat) - int64_t(sizeof(VIDEOINFOHEADER2));
        code = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader.biCompression;
    }
    if (extra > 0 && (code == FourCC("WMV2") || code == FourCC("WMV3"))) {
        // The extra bytes begin right where the structure ends: a 92-byte block with an 88-byte
        // VIDEOINFOHEADER has 4 of them, at offset 88.
        SetHeaderData(mt.pbFormat + (mt.cbFormat - extra), static_cast<int32_t>(extra));
        return;
    }
    if (code == FourCC("WMV1") || code == FourCC("MP42") || code == FourCC("MP43")) {
        BYTE bytes[4] = {};
        if (SUCCEEDED(GrabVideoHeaderBytes(bytes, 4))) {
            // Keeps only the upper half of the fourth byte for WMV1, so 0xAB is stored as 0xA0.
            if (code == FourCC("WMV1"))
                bytes[3] &= 0xF0;
            SetHeaderData(bytes, 4);
        }
    }
}

// Walks from frame to frame until the bit rate differs from the previous one; rates of 128, 128,
// 160 stop at the third frame. lastBitRate is 0 before any frame was seen and is carried by the
// caller from one block to the next. A block of fewer than two bytes is not searched.
void CMediaTypeChecker::ScanMpegAudioFrames(const BYTE* data, int32_t size, int32_t& lastBitRate, bool& changed)
{
    CParseFrame parser;
    const tagMPAFRAMEINFO any;
    int32_t position = 0;
    while (position < size - 1) {
        tagMPAFRAMEINFO frame;
        parser.FindFrame(frame, data, size, position, any);
        if (frame.offset < 0)
            return;
        if (lastBitRate != 0 && frame.bitRate != lastBitRate) {
            m_nAudioVbr = 1;
            changed = true;
            return;
        }
        // Holds the two-bit channel mode, 0 to 3, of the last frame accepted; the frame that
        // reveals a change returns before reaching this.
        m_reserved[24] = static_cast<BYTE>(frame.channelMode & 3);
        lastBitRate = frame.bitRate;
        // A frame length of 0 cannot move on; one byte past the header always does.
        position = frame.offset + std::max(frame.frameLength, 1);
    }
}

void CMediaTypeChecker::ReadMpegAudioDescription()
{
    ComPtr<IModuleConfig> config;
    if (!m_pStreamFilter || FAILED(m_pStreamFilter.As(IID_IModuleConfig, config)) || !config)
        return;
    BYTE description[kMpaDescriptionSize] = {};
    VARIANT v {};
    // The caller supplies the buffer and the filter writes into it through pbVal. If the interface
    // is missing or the call fails, the variable-rate flag keeps the 0 that ReadStreamInfo gave
    // it.
    v.pbVal = description;
    if (FAILED(config->GetValue(&MDP_MpaDescription, &v)))
        return;
    m_nAudioVbr = description[13];
    m_reserved[24] = description[14];
}

// Both blocks share lastBitRate, so a file that runs at 128 at its start and 192 at its middle
// counts as changing even if each block is constant. A change in the first block makes the second
// read needless.
void CMediaTypeChecker::CheckMpegAudioFrames(const QString&)
{
    int32_t lastBitRate = 0;
    bool changed = false;
    BYTE* data = nullptr;
    int32_t size = GrabStreamData(1, &data, 0);
    if (size > 0)
        ScanMpegAudioFrames(data, size, lastBitRate, changed);
    delete[] data;
    if (changed)
        return;
    // The first buffer is already freed; a stale pointer here would be freed again below if the
    // second read supplied no buffer.
    data = nullptr;
    size = GrabStreamData(1, &data, m_rtDuration / 2);
    if (size > 0)
        ScanMpegAudioFrames(data, size, lastBitRate, changed);
    delete[] data;
}

// Works on the first subtitle stream's data. Type and name are replaced only when both Parse and
// Load succeed; if only Load fails, the flag is 1 while they stay as they were. No data leaves all
// three alone.
void CMediaTypeChecker::ReadTextSubtitle()
{
    BYTE* data = nullptr;
    const int32_t size = GrabStreamData(2, &data, 0);
    if (size > 0) {
        SubtitleStreamReader reader;
        m_bTextSubtitle = reader.Parse(data, static_cast<uint32_t>(size)) ? 1 : 0;
        tagSUBTITLEMEDIATYPE mt;
        if (m_bTextSubtitle && SUCCEEDED(reader.Load(&mt))) {
            // Releases the format block of an earlier type before its fields are overwritten.
            FreeMediaType(m_mtTextSubtitle);
            m_mtTextSubtitle.majortype = mt.majortype;
            m_mtTextSubtitle.subtype = mt.subtype;
            m_mtTextSubtitle.formattype = mt.formattype;
            m_mtTextSubtitle.SetFormat(mt.format.constData(), static_cast<ULONG>(mt.format.size()));
            m_strTextSubtitleName = reader.GetName();
        }
    }
    delete[] data;
}
