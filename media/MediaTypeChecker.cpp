/*
 * Holds the results of analysing one media file and hands them out in three ways: through
 * accessors by stream kind (0 video, 1 audio, 2 subtitle) and index, through yes/no questions
 * about the file, and as a flat record of plain pointers. The record owns deep copies, so each one
 * filled must be released by the matching free routine. Further code finds the files that belong
 * to a media file, such as a second camera's recording, subtitles and GPS text. The last part
 * works out a timeline's result from analyses already made of its sources, taking over the first
 * source's fields, rebuilding the stream lists group by group and then correcting what depends on
 * the first stream.
 */
#include "MediaTypeChecker.h"

#include <QDir>
#include <cmath>
#include <cstring>
#include <numeric>

#include "core/FileHelpers.h"
#include "core/Logger.h"
#include "core/PathUtils.h"
#include "media/CodecGuids.h"
#include "media/CodecNameTables.h"
#include "media/MediaTypeCheckerInternal.h"
#include "platform/com/ModuleConfig.h"
#include "platform/com/Variant.h"
#include "platform/dshow/PlayerClassIds.h"
#include "project/TimeLines.h"
#include "project/XTLParser.h"

using AnalysisDetail::ClassIdOf;
using AnalysisDetail::Query;

namespace {

// Empty text becomes null, so a reader of the flat record must expect null for an unset string.
// The copy is made with new[] and must be freed with delete[].
WCHAR* CopyString(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    // size() counts UTF-16 units, not characters, so surrogate pairs are copied whole; the extra
    // unit holds the terminator.
    auto* out = new WCHAR[static_cast<size_t>(text.size()) + 1];
    std::memcpy(out, text.utf16(), sizeof(WCHAR) * static_cast<size_t>(text.size()));
    out[text.size()] = 0;
    return out;
}

// The array carries no count: a null pointer after the last entry marks its end, and an empty list
// gives a null array.
WCHAR** CopyStringArray(const QStringList& list)
{
    if (list.isEmpty())
        return nullptr;
    auto** out = new WCHAR*[static_cast<size_t>(list.size()) + 1];
    for (qsizetype i = 0; i < list.size(); ++i) {
        // An empty name still takes a slot, so the array keeps one entry per stream.
        out[i] = list[i].isEmpty() ? new WCHAR[1] {0} : CopyString(list[i]);
    }
    out[list.size()] = nullptr;
    return out;
}

// Walks to the null end mark. A null entry in the middle would stop the walk early and leave the
// later strings allocated, which is why CopyStringArray gives an empty name a real one-character
// string.
void FreeStringArray(WCHAR** list)
{
    if (!list)
        return;
    for (WCHAR** p = list; *p; ++p)
        delete[] *p;
    delete[] list;
}

// Writes the count even for an empty list, so a null array comes with a count of 0. The elements
// are copied by assignment, and the result is freed with delete[].
template <class T>
T* CopyArray(const std::vector<T>& list, int32_t& count)
{
    count = static_cast<int32_t>(list.size());
    if (list.empty())
        return nullptr;
    T* out = new T[list.size()];
    std::copy(list.begin(), list.end(), out);
    return out;
}

// Each entry gets a format block of its own through CopyMediaType, so the array stays valid after
// the checker is gone. Plain delete[] is not enough to free it; FreeTypeArray releases the blocks
// first.
AM_MEDIA_TYPE* CopyTypeArray(const std::vector<CMediaType>& list, int32_t& count)
{
    count = static_cast<int32_t>(list.size());
    if (list.empty())
        return nullptr;
    auto* out = new AM_MEDIA_TYPE[list.size()];
    for (size_t i = 0; i < list.size(); ++i) {
        out[i] = AM_MEDIA_TYPE {};
        CopyMediaType(&out[i], &list[i]);
    }
    return out;
}

// The count must be the one CopyTypeArray returned, since this array has no end mark.
void FreeTypeArray(AM_MEDIA_TYPE* list, int32_t count)
{
    if (!list)
        return;
    for (int32_t i = 0; i < count; ++i)
        FreeMediaType(list[i]);
    delete[] list;
}

// Overwrites the target without freeing it, so the target must not own a format block yet. A
// source with neither a major type nor a format leaves the target all zero.
void CopyInto(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source)
{
    target = AM_MEDIA_TYPE {};
    if (source.majortype != GUID_NULL || source.cbFormat)
        CopyMediaType(&target, &source);
}

// Maps a kind number to its list. Null means an unknown kind, so callers either test the result or
// check the range of kind beforehand.
const std::vector<CMediaType>* TypesOfKind(const std::vector<CMediaType>& v, const std::vector<CMediaType>& a,
                                          const std::vector<CMediaType>& s, int32_t kind)
{
    switch (kind) {
    case 0: return &v;
    case 1: return &a;
    case 2: return &s;
    default: return nullptr;
    }
}

} // namespace

tagMEDIAFILEINFO::tagMEDIAFILEINFO()
{
    // Zeroing sets the pointers to null and the counts to 0 in one go, which makes a fresh record
    // valid input for FreeMediaFileInfo. This works only while the struct holds plain data; a
    // member with a constructor, such as a QString, would be destroyed by it.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

CMediaTypeChecker::CMediaTypeChecker() = default;

CMediaTypeChecker::CMediaTypeChecker(const QString& path, int32_t type, HRESULT* phr, const QString& profile,
                                     const QString& componentsPath, int32_t altMpegSource, int32_t flags)
{
    // The settings are stored before the detection, which runs inside the constructor, so that
    // they are in place when it starts. The outcome comes back through phr.
    m_strProfile = profile;
    m_strComponentsPath = componentsPath;
    m_nAltMpegSource = altMpegSource;
    DetectFileType(path, QString(), type, phr, flags);
}

CMediaTypeChecker::~CMediaTypeChecker()
{
    DropGraph();
}

// Does the orderly teardown first, then clears the pointers that ReleaseGraph leaves alone when it
// returns early for a file type of 0.
void CMediaTypeChecker::DropGraph()
{
    ReleaseGraph();
    // A graph left by an analysis that ended before the type was known goes as well.
    m_pStreamFilter.Reset();
    m_pFirstSplitter.Reset();
    m_pSourceFilter.Reset();
    m_pGraphBuilder.Reset();
}

// Replaces the earlier header with a copy of the data. A negative length counts as 0 and leaves
// the header empty.
void CMediaTypeChecker::SetHeaderData(const BYTE* data, int32_t length)
{
    m_headerData.assign(data, data + std::max(length, 0));
}

// Takes the graph apart in a fixed order: list the filters, stop, remove them, drop the member
// references and release the graph last. Does nothing without a graph or while the file type is
// still 0.
void CMediaTypeChecker::ReleaseGraph()
{
    if (m_nFileType == 0 || !m_pGraphBuilder)
        return;
    ComPtr<IEnumFilters> filters;
    if (SUCCEEDED(m_pGraphBuilder->EnumFilters(filters.GetAddressOf())) && filters) {
        // Collect first: removing while enumerating would invalidate the enumerator.
        std::vector<ComPtr<IBaseFilter>> all;
        IBaseFilter* f = nullptr;
        while (filters->Next(1, &f, nullptr) == S_OK) {
            // Next returns a filter with a reference already added; Attach takes that reference
            // over, so it is released exactly once.
            all.push_back(ComPtr<IBaseFilter>::Attach(f));
            f = nullptr;
        }
        // Stopping comes before removal so that filters are not pulled out of a running graph. A
        // graph without the control interface is still emptied.
        ComPtr<IMediaControl> control;
        if (SUCCEEDED(m_pGraphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.GetAddressOf()))))
            control->Stop();
        for (auto& filter : all)
            m_pGraphBuilder->RemoveFilter(filter.Get());
    }
    m_pSpare.Reset();
    m_pFirstSplitter.Reset();
    m_pStreamFilter.Reset();
    m_pSourceFilter.Reset();
    g_Logger.Write("CMediaTypeChecker m_pGraphBuilder.Release begin\r\n");
    m_pGraphBuilder.Reset();
    g_Logger.Write("CMediaTypeChecker m_pGraphBuilder.Release end\r\n");
}

// ---- Accessors ----

double CMediaTypeChecker::GetFrameRate() const
{
    // A frame time of 0 or less means the rate is unknown, and it would also break the division
    // below.
    if (m_rtAvgTimePerFrame <= 0)
        return 0.0;
    // Frame times are in 100-ns units, so 1000000000 divided by one gives hundredths of a frame
    // per second. The whole-number division by 100 then drops the fraction: 400000 gives 2500 and
    // 25, while 333667 gives 2996 and 29. GetExactFrameRate keeps the fraction.
    const uint32_t hundredths = static_cast<uint32_t>(1000000000LL / m_rtAvgTimePerFrame);
    return static_cast<double>(hundredths / 100);
}

// Gives the rate as a fraction, trying the rates over 1001 first and reducing the plain ratio
// otherwise. On false neither output is touched.
bool CMediaTypeChecker::GetFrameRateFraction(int64_t& numerator, int64_t& denominator) const
{
    int64_t frameTime = m_rtAvgTimePerFrame;
    // MPEG-1 video leaves the first stream's frame time unread; its format entry still has it.
    if (frameTime <= 0 && !m_videoFormats.empty() && m_videoFormats.front().framesPerSecond > 0)
        frameTime = std::llround(10000000.0 / m_videoFormats.front().framesPerSecond);
    if (frameTime <= 0)
        return false;
    // The NTSC rates do not fit 100-ns units exactly; their rounded frame time names them.
    for (int64_t base : {24000LL, 30000LL, 48000LL, 60000LL, 120000LL}) {
        // Adding base / 2 rounds to the nearest unit: 30000 gives 333667 and 24000 gives 417083.
        // Only an exact match counts, so a frame time of 333666 goes on to the plain ratio below.
        if ((10000000LL * 1001 + base / 2) / base == frameTime) {
            numerator = base;
            denominator = 1001;
            return true;
        }
    }
    // One second is 10000000 units, so the rate is that number over the frame time in lowest
    // terms: 400000 has the common divisor 400000 and gives 25/1.
    const int64_t g = std::gcd(10000000LL, frameTime);
    numerator = 10000000LL / g;
    denominator = frameTime / g;
    return true;
}

// Returns 0.0 for an unknown rate; a frame time of 333667 gives 30000/1001, about 29.97.
double CMediaTypeChecker::GetExactFrameRate() const
{
    int64_t num = 0, den = 1;
    return GetFrameRateFraction(num, den) ? static_cast<double>(num) / static_cast<double>(den) : 0.0;
}

int32_t CMediaTypeChecker::GetStreamCount(int32_t kind) const
{
    switch (kind) {
    case 0: return m_nVideoCount;
    case 1: return m_nAudioCount;
    case 2: return m_nSubtitleCount;
    default: return 0;
    }
}

// An unknown kind, an index out of range or a null pmt gives E_FAIL and leaves the output as it
// was.
HRESULT CMediaTypeChecker::GetStreamMediaType(int32_t kind, int32_t index, CMediaType* pmt) const
{
    const auto* types = TypesOfKind(m_videoTypes, m_audioTypes, m_subtitleTypes, kind);
    if (!types || index < 0 || index >= static_cast<int32_t>(types->size()) || !pmt)
        return E_FAIL;
    *pmt = (*types)[static_cast<size_t>(index)];
    return S_OK;
}

// An empty result can mean either a stream without a name or an index or kind that does not exist.
QString CMediaTypeChecker::GetStreamName(int32_t index, int32_t kind) const
{
    const QStringList* names = kind == 0 ? &m_videoNames : kind == 1 ? &m_audioNames : kind == 2 ? &m_subtitleNames : nullptr;
    if (!names || index < 0 || index >= names->size())
        return QString();
    return names->at(index);
}

// Returns -1 when the kind is unknown or no program is recorded at that index.
int32_t CMediaTypeChecker::GetStreamProgram(int32_t index, int32_t kind) const
{
    const std::vector<int32_t>* programs = kind == 0 ? &m_videoPrograms
        : kind == 1                                  ? &m_audioPrograms
        : kind == 2                                  ? &m_subtitlePrograms
                                                     : nullptr;
    if (!programs || index < 0 || index >= static_cast<int32_t>(programs->size()))
        return -1;
    return (*programs)[static_cast<size_t>(index)];
}

// Leaves both strings unchanged for a kind or index out of range, so callers should start with
// empty ones.
void CMediaTypeChecker::GetStreamCodecInfo(int32_t index, int32_t kind, QString& name, QString& description) const
{
    if (kind < 0 || kind > 2 || index < 0 || index >= GetStreamCount(kind))
        return;
    // A text subtitle has its type in a field of its own, so it is used for whichever valid
    // subtitle index is asked for.
    if (kind == 2 && m_bTextSubtitle) {
        GetTextFormatInfo(m_mtTextSubtitle, name, description);
        return;
    }
    // Cannot be null here, because kind was checked to lie between 0 and 2 above.
    const auto* types = TypesOfKind(m_videoTypes, m_audioTypes, m_subtitleTypes, kind);
    const CMediaType empty;
    // The stream count is kept apart from the type list and may be larger. A stream without a type
    // entry is then looked up with an empty type instead of reading past the end.
    const CMediaType& mt = index < static_cast<int32_t>(types->size()) ? (*types)[static_cast<size_t>(index)] : empty;
    if (kind == 0)
        GetVideoCodecInfo(mt, name, description);
    else if (kind == 1)
        GetAudioCodecInfo(mt, name, description);
    else
        GetTextFormatInfo(mt, name, description);
}

QString CMediaTypeChecker::GetAudioCodecName() const
{
    QString name, description;
    GetAudioCodecInfo(m_mtAudio, name, description);
    return name;
}

QString CMediaTypeChecker::GetTextFormatName() const
{
    QString name, description;
    GetTextFormatInfo(m_mtText, name, description);
    return name;
}

bool CMediaTypeChecker::GetVideoStreamFormat(int32_t index, tagVIDEOSTREAMFORMAT* out) const
{
    if (!out || index < 0 || index >= static_cast<int32_t>(m_videoFormats.size()))
        return false;
    *out = m_videoFormats[static_cast<size_t>(index)];
    return true;
}

// Both outputs are required; if either is null or the index is out of range, neither is written.
bool CMediaTypeChecker::GetAudioStreamFormat(int32_t index, int32_t* channels, int32_t* sampleRate) const
{
    if (!channels || !sampleRate || index < 0 || index >= static_cast<int32_t>(m_audioFormats.size()))
        return false;
    *channels = m_audioFormats[static_cast<size_t>(index)].channels;
    *sampleRate = m_audioFormats[static_cast<size_t>(index)].sampleRate;
    return true;
}

void CMediaTypeChecker::GetHeaderData(BYTE* buffer, int32_t* length) const
{
    // The incoming value of length is not read as a buffer size: the buffer must hold the whole
    // header, whose size a first call with a null buffer returns.
    if (!length)
        return;
    // Callers ask for the length first, then pass a buffer of that length.
    if (buffer && !m_headerData.empty())
        std::memcpy(buffer, m_headerData.data(), m_headerData.size());
    *length = static_cast<int32_t>(m_headerData.size());
}

QString CMediaTypeChecker::GetExtraString(int32_t index) const
{
    return index >= 0 && index < m_sideFiles.size() ? m_sideFiles[index] : QString();
}

// Runs a separate detection on the side file at each call, so a caller that needs the label often
// should keep it. The label stays unchanged for a bad index or a type other than the three below.
void CMediaTypeChecker::GetExtraStringType(int32_t index, QString& label) const
{
    if (index < 0 || index >= m_sideFiles.size())
        return;
    CMediaTypeChecker side;
    HRESULT hr = S_OK;
    side.DetectFileType(m_sideFiles[index], QString(), 0, &hr, 0);
    switch (side.GetFileType()) {
    case MFT_GPS_TEXT: label = QStringLiteral("GPS"); break;
    case MFT_SRT: label = QStringLiteral("SRT"); break;
    case MFT_SSA: label = QStringLiteral("ASS"); break;
    default: break;
    }
}

// ---- Predicates ----

bool CMediaTypeChecker::IsMPEGVideoFile() const
{
    // An elementary video stream qualifies by its file type alone. A program, transport or system
    // stream may hold only sound, so it also needs a known video subtype.
    switch (m_nFileType) {
    case MFT_MPEG2_VIDEO:
    case MFT_MPEG1_VIDEO:
    case MFT_H264_VIDEO:
        return true;
    case MFT_MPEG2_PROGRAM:
    case MFT_MPEG2_TRANSPORT:
    case MFT_MPEG1_SYSTEM:
        return m_videoSubtype != GUID_NULL;
    default:
        return false;
    }
}

bool CMediaTypeChecker::IsXBLBVideo() const
{
    // Timelines are accepted too, because CheckTimelineFile carries the first source's subtypes
    // over into the timeline's result.
    return (m_nFileType == MFT_AVI || m_nFileType == MFT_TIMELINES) && m_textSubtype == MediaTables::kSubtypeGpsXblb;
}

bool CMediaTypeChecker::IsMarkerDirectionOffVideo() const
{
    return (m_nFileType == MFT_MP4 || m_nFileType == MFT_TIMELINES) && m_videoSubtype == MediaTables::kSubtypeGpsBlueSonicF003;
}

bool CMediaTypeChecker::HasTextOrSideFiles() const
{
    return m_textSubtype != GUID_NULL || !m_sideFiles.isEmpty();
}

bool CMediaTypeChecker::HasMultipleStreams() const
{
    // Asks for two streams of the same kind; one video with one audio stream gives false. It
    // counts the program lists, not the stream counts.
    return m_videoPrograms.size() >= 2 || m_audioPrograms.size() >= 2 || m_subtitlePrograms.size() >= 2;
}

// ---- Flat record ----

void CMediaTypeChecker::GetMediaFileInfo(tagMEDIAFILEINFO* info) const
{
    // The record is reset next without freeing what it points to, so a record filled before must
    // go through FreeMediaFileInfo first.
    if (!info)
        return;
    *info = tagMEDIAFILEINFO();
    std::memcpy(info->reserved, m_reserved, sizeof(m_reserved));
    info->dvFlag = m_nDVFlag;
    info->profile = CopyString(m_strProfile);
    info->componentsPath = CopyString(m_strComponentsPath);
    info->audioBitRate = m_nAudioBitRate;
    info->audioSampleRate = m_nAudioSampleRate;
    info->audioChannels = m_nAudioChannels;
    info->audioFormatTag = m_nAudioFormatTag;
    info->audioVbr = m_nAudioVbr;
    info->videoWidth = m_nVideoWidth;
    info->videoHeight = m_nVideoHeight;
    info->videoFourCC = m_dwVideoFourCC;
    info->textFourCC = m_dwTextFourCC;
    info->splitterOutputCount = m_nSplitterOutputCount;
    info->duration = m_rtDuration;
    info->avgTimePerFrame = m_rtAvgTimePerFrame;
    info->audioSubtype = m_audioSubtype;
    info->videoSubtype = m_videoSubtype;
    info->textSubtype = m_textSubtype;
    CopyInto(info->videoType, m_mtVideo);
    CopyInto(info->textType, m_mtText);
    CopyInto(info->audioType, m_mtAudio);
    info->altMpegSource = m_nAltMpegSource;
    info->secondCameraFile = CopyString(m_strSecondCameraFile);
    // An empty header leaves the pointer null and the length 0, as set by the reset above.
    if (!m_headerData.empty()) {
        info->headerData = new BYTE[m_headerData.size()];
        std::memcpy(info->headerData, m_headerData.data(), m_headerData.size());
        info->headerLength = static_cast<int32_t>(m_headerData.size());
    }
    // From here on, strings and lists are fresh allocations. Each one added here needs its
    // matching release in FreeMediaFileInfo.
    info->path = CopyString(m_strPath);
    info->indexFile = CopyString(m_strIndexFile);
    info->dumpCounter = m_nDumpCounter;
    info->typeKnown = m_bTypeKnown ? 1 : 0;
    info->fileType = m_nFileType;
    info->timelineSourceFileType = m_nTimelineSourceFileType;
    info->aviScale = m_nAviScale;
    info->aviRate = m_nAviRate;
    info->audioCount = m_nAudioCount;
    info->videoCount = m_nVideoCount;
    info->subtitleCount = m_nSubtitleCount;
    info->mkvFlag = m_bMkvFlag ? 1 : 0;
    info->timelineMediaFile = CopyString(m_strTimelineMediaFile);
    info->lastSampleTime = m_rtLastSample;
    info->lastVideoSampleTime = m_rtLastVideoSample;
    info->sideFiles = CopyStringArray(m_sideFiles);
    info->videoPrograms = CopyArray(m_videoPrograms, info->videoProgramCount);
    info->audioPrograms = CopyArray(m_audioPrograms, info->audioProgramCount);
    info->subtitlePrograms = CopyArray(m_subtitlePrograms, info->subtitleProgramCount);
    info->videoNames = CopyStringArray(m_videoNames);
    info->audioNames = CopyStringArray(m_audioNames);
    info->subtitleNames = CopyStringArray(m_subtitleNames);
    info->sampleTimes = CopyArray(m_sampleTimes, info->sampleTimeCount);
    info->videoFormats = CopyArray(m_videoFormats, info->videoFormatCount);
    info->audioFormats = CopyArray(m_audioFormats, info->audioFormatCount);
    info->videoTypes = CopyTypeArray(m_videoTypes, info->videoTypeCount);
    info->audioTypes = CopyTypeArray(m_audioTypes, info->audioTypeCount);
    info->subtitleTypes = CopyTypeArray(m_subtitleTypes, info->subtitleTypeCount);
    info->textSubtitleFlag = m_bTextSubtitle ? 1 : 0;
    CopyInto(info->textSubtitleType, m_mtTextSubtitle);
    info->textSubtitleName = CopyString(m_strTextSubtitleName);
}

// Counterpart of GetMediaFileInfo. The record is reset at the end, so freeing it a second time
// does nothing.
void CMediaTypeChecker::FreeMediaFileInfo(tagMEDIAFILEINFO* info)
{
    if (!info)
        return;
    // Unset strings are null, and delete[] accepts null, so no test is needed.
    for (WCHAR* s : {info->profile, info->componentsPath, info->secondCameraFile, info->path, info->indexFile,
                     info->timelineMediaFile, info->textSubtitleName})
        delete[] s;
    FreeStringArray(info->sideFiles);
    FreeStringArray(info->videoNames);
    FreeStringArray(info->audioNames);
    FreeStringArray(info->subtitleNames);
    delete[] info->videoPrograms;
    delete[] info->audioPrograms;
    delete[] info->subtitlePrograms;
    delete[] info->sampleTimes;
    delete[] info->videoFormats;
    delete[] info->audioFormats;
    delete[] info->headerData;
    // For single types only the format block and the held interface are freed; the structures
    // themselves are part of the record.
    FreeMediaType(info->videoType);
    FreeMediaType(info->textType);
    FreeMediaType(info->audioType);
    FreeMediaType(info->textSubtitleType);
    // Must run before the reset below, which clears the counts these calls depend on.
    FreeTypeArray(info->videoTypes, info->videoTypeCount);
    FreeTypeArray(info->audioTypes, info->audioTypeCount);
    FreeTypeArray(info->subtitleTypes, info->subtitleTypeCount);
    *info = tagMEDIAFILEINFO();
}

// ---- Camera pairs, side files, timeline sources ----

bool CMediaTypeChecker::ReadTimelineSourceValue(const GUID& parameter, VARIANT& value) const
{
    // Only a timeline whose stream filter really is the timeline source has these values; in any
    // other case value is left untouched.
    if (m_nFileType != MFT_TIMELINES || !m_pStreamFilter || ClassIdOf(m_pStreamFilter.Get()) != CLSID_TimelineSource)
        return false;
    const auto config = Query<IModuleConfig>(m_pStreamFilter.Get(), IID_IModuleConfig);
    return config && SUCCEEDED(config->GetValue(&parameter, &value));
}

// Replaces path with the timeline's media file, so that companion files are searched beside the
// media and not beside the timeline. False comes back only when the timeline source has no
// configuration interface. For another file, or a value that is unreadable or not a string, path
// stays and the result is true.
bool CMediaTypeChecker::UseTimelineMediaFile(QString& path)
{
    if (m_nFileType != MFT_TIMELINES || !m_pStreamFilter || ClassIdOf(m_pStreamFilter.Get()) != CLSID_TimelineSource)
        return true;
    if (!Query<IModuleConfig>(m_pStreamFilter.Get(), IID_IModuleConfig))
        return false;
    if (CVariant media; ReadTimelineSourceValue(PARAM_TimelineMediaFile, media) && media.vt == VT_BSTR) {
        m_strTimelineMediaFile = QStringFromBStr(media.bstrVal);
        path = m_strTimelineMediaFile;
    }
    return true;
}

void CMediaTypeChecker::DetectDaror2CamsFiles(const QString& given)
{
    g_Logger.Write("CMediaTypeChecker::DetectDaror2CamsFiles\n");
    QString path = given;
    if (!UseTimelineMediaFile(path))
        return;
    const QString other = GetPairedCameraFileName(path);
    // Comparing with path keeps a file from becoming its own partner, and the partner counts only
    // if it can be opened.
    if (other != path && CanOpenFile(other)) {
        m_strSecondCameraFile = other;
        return;
    }
    m_strSecondCameraFile.clear();
    g_Logger.Write("CMediaTypeChecker::DetectDaror2CamsFiles secondfile is EMPTY\n");
}

void CMediaTypeChecker::FindSideFiles(const QString& given)
{
    QString path = given;
    if (!UseTimelineMediaFile(path))
        return;
    // Adds to the list instead of replacing it, so entries already there are kept.
    m_sideFiles.append(SideFilesOf(path));
}

// Collects subtitle files that share the media file's title, in sorted order, followed by the GPS
// text file if there is one.
QStringList CMediaTypeChecker::SideFilesOf(const QString& path)
{
    QStringList sideFiles;
    QString folder = GetFileFolder(path);
    // A bare file name has no folder. The GPS path below is built by plain joining, so the
    // replacement has to end with a separator.
    if (folder.isEmpty())
        folder = QStringLiteral("./");
    // The dot belongs to the title: "movie." accepts "movie.srt" and "movie.en.ass" but not
    // "movie2.srt".
    const QString title = GetFileNamePart(path, true) + QLatin1Char('.');
    QStringList found;
    FindFilesRecursive(folder, QStringLiteral("*.srt;*.ass"), found, false);
    // Sorting makes the indexes used by GetExtraString independent of the order in which the
    // folder is listed.
    found.sort();
    for (const QString& file : found) {
        // The title must begin the side file's name: "movie." must not match "my_movie.srt".
        const QString name = GetFileNamePart(file, false);
        // The comparison with path keeps a subtitle file that is itself being analysed from being
        // listed as its own side file. The title match is case-sensitive.
        if (name.startsWith(title) && file != path)
            sideFiles.append(file);
    }
    const QString gps = folder + GetFileNamePart(path, true) + QStringLiteral(".txt");
    // Many text files have nothing to do with GPS, so a .txt of the same title is taken only when
    // IsNmeaFile accepts it.
    if (IsNmeaFile(gps))
        sideFiles.append(gps);
    return sideFiles;
}

// Appends one stream of another result to this one's lists. The index is 0-based, and any kind
// other than 0 or 1 is handled as subtitle.
void CMediaTypeChecker::TakeStream(const MediaAnalysisResult& from, int32_t kind, int32_t index)
{
    // Checks the index against each list separately, so a source with a type but no format entry
    // still contributes its type. The generic parameters let it serve both vectors and string
    // lists.
    const auto item = [index](const auto& list, auto& to) {
        if (index >= 0 && index < static_cast<int64_t>(list.size()))
            to.push_back(list[static_cast<size_t>(index)]);
    };
    if (kind == 0) {
        item(from.m_videoTypes, m_videoTypes);
        item(from.m_videoNames, m_videoNames);
        item(from.m_videoPrograms, m_videoPrograms);
        item(from.m_videoFormats, m_videoFormats);
        // The count follows the type list, so taking a stream without a type entry does not raise
        // it.
        m_nVideoCount = static_cast<int32_t>(m_videoTypes.size());
    } else if (kind == 1) {
        item(from.m_audioTypes, m_audioTypes);
        item(from.m_audioNames, m_audioNames);
        item(from.m_audioPrograms, m_audioPrograms);
        item(from.m_audioFormats, m_audioFormats);
        m_nAudioCount = static_cast<int32_t>(m_audioTypes.size());
    } else {
        item(from.m_subtitleTypes, m_subtitleTypes);
        item(from.m_subtitleNames, m_subtitleNames);
        item(from.m_subtitlePrograms, m_subtitlePrograms);
        m_nSubtitleCount = static_cast<int32_t>(m_subtitleTypes.size());
    }
}

// Brings the single-stream fields in line with the rebuilt lists. For video and audio there are
// three cases: an empty list clears the fields, a different first stream clears and refills them,
// and the same first stream leaves them as copied from the source.
void CMediaTypeChecker::FollowFirstStreams(bool sameVideo, bool sameAudio)
{
    const MediaAnalysisResult none;
    if (m_videoTypes.empty() || !sameVideo) {
        m_mtVideo = none.m_mtVideo;
        m_videoSubtype = none.m_videoSubtype;
        m_nVideoWidth = m_nVideoHeight = 0;
        m_dwVideoFourCC = none.m_dwVideoFourCC;
        m_rtAvgTimePerFrame = 0;
        // The codec header belongs to the former first stream. The lists hold no header for the
        // new one, so it stays empty.
        m_headerData.clear();
    }
    if (!m_videoTypes.empty() && !sameVideo) {
        m_mtVideo = m_videoTypes.front();
        m_videoSubtype = m_mtVideo.subtype;
        if (!m_videoFormats.empty()) {
            m_nVideoWidth = m_videoFormats.front().width;
            m_nVideoHeight = m_videoFormats.front().height;
            // Turns the rate back into 100-ns units: 25 frames per second gives 400000. Without a
            // rate the frame time stays 0, which the rate accessors treat as unknown.
            if (m_videoFormats.front().framesPerSecond > 0)
                m_rtAvgTimePerFrame = std::llround(10000000.0 / m_videoFormats.front().framesPerSecond);
        }
    }
    if (m_audioTypes.empty() || !sameAudio) {
        m_mtAudio = none.m_mtAudio;
        m_audioSubtype = none.m_audioSubtype;
        // Bit rate and the VBR value are not in the format list, so after a change of stream they
        // stay 0; channels and sample rate are filled again below.
        m_nAudioChannels = m_nAudioSampleRate = m_nAudioBitRate = m_nAudioVbr = 0;
        m_nAudioFormatTag = none.m_nAudioFormatTag;
    }
    if (!m_audioTypes.empty() && !sameAudio) {
        m_mtAudio = m_audioTypes.front();
        m_audioSubtype = m_mtAudio.subtype;
        if (!m_audioFormats.empty()) {
            m_nAudioChannels = m_audioFormats.front().channels;
            m_nAudioSampleRate = m_audioFormats.front().sampleRate;
        }
    }
    if (m_subtitleTypes.empty()) {
        m_mtText = none.m_mtText;
        m_textSubtype = none.m_textSubtype;
        m_dwTextFourCC = none.m_dwTextFourCC;
        m_bTextSubtitle = 0;
    }
}

// Describes a timeline without building a graph for it. The checkers in known must already hold
// the results for the source files, and they are only read. A timeline whose first group has no
// clip in its first track is refused before any field changes.
bool CMediaTypeChecker::CheckTimelineFile(const QString& path, const std::vector<const CMediaTypeChecker*>& known,
                                          int32_t flags)
{
    CXTLParser parser;
    if (FAILED(parser.LoadXTLFile(path)))
        return false;
    QVL_TimeLine timeline;
    if (FAILED(parser.ReadTimeline(timeline)) || timeline.groups.empty() || timeline.groups[0].tracks.empty()
        || timeline.groups[0].tracks[0].clips.empty())
        return false;
    // Fields change from here on, and a later false does not restore them.
    m_strPath = path;
    m_strIndexFile.clear();
    m_nFileType = MFT_TIMELINES;
    m_bTypeKnown = 1;
    // Without bit 0 in flags the caller only wants the file recognised, so no source is looked at
    // and known may be empty.
    if (!(flags & 1))
        return true;

    const QString mediaFile = timeline.groups[0].tracks[0].clips[0].src;
    int32_t sourceType = 0;
    // This extra detection supplies only the first source's file type; the stream details come
    // from the entry in known.
    CMediaTypeChecker detector;
    detector.SetProfile(m_strProfile);
    detector.SetPath(m_strComponentsPath);
    if (FAILED(detector.DetectFileType(mediaFile, sourceType)) || sourceType == 0)
        return false;

    // Null entries are skipped. Paths are compared as text, ignoring case, so a relative and an
    // absolute spelling of the same file do not match.
    const auto findKnown = [&](const QString& src) -> const CMediaTypeChecker* {
        for (const CMediaTypeChecker* k : known)
            if (k && k->GetFilePath().compare(src, Qt::CaseInsensitive) == 0)
                return k;
        return nullptr;
    };
    const CMediaTypeChecker* lead = findKnown(mediaFile);
    if (!lead)
        return false;
    // Whatever the streams do not decide (the camera partner, the codec header, the AVI rates)
    // is the first source's, as an analysis through the timeline source finds it.
    const QString profile = m_strProfile, componentsPath = m_strComponentsPath;
    // Copies the whole result part of the first source, including its own profile and components
    // path, which is why this object's two values were saved above and are put back below.
    static_cast<MediaAnalysisResult&>(*this) = lead->Result();
    m_strProfile = profile;
    m_strComponentsPath = componentsPath;
    m_strPath = path;
    m_strIndexFile.clear();
    m_nFileType = MFT_TIMELINES;
    m_bTypeKnown = 1;
    // Sample times and the stated duration describe the single source, not the timeline, so they
    // must not be carried over.
    m_rtStatedDuration = 0;
    m_rtLastSample = m_rtLastVideoSample = 0;
    m_sampleTimes.clear();
    m_strTimelineMediaFile = mediaFile;
    m_nTimelineSourceFileType = sourceType;

    // The counts need an explicit reset because TakeStream updates only the kind it is given; a
    // kind that no group plays would otherwise keep the first source's count.
    m_nVideoCount = m_nAudioCount = m_nSubtitleCount = 0;
    m_videoTypes.clear();
    m_audioTypes.clear();
    m_subtitleTypes.clear();
    m_videoNames.clear();
    m_audioNames.clear();
    m_subtitleNames.clear();
    m_videoPrograms.clear();
    m_audioPrograms.clear();
    m_subtitlePrograms.clear();
    m_videoFormats.clear();
    m_audioFormats.clear();
    m_sideFiles.clear();
    // A group is represented by the first clip of its first track. One group that is empty or has
    // an unknown source makes the whole call fail.
    for (const QVL_TimeLineGroup& group : timeline.groups) {
        if (group.tracks.empty() || group.tracks[0].clips.empty())
            return false;
        const QVL_TimeLineTrack& track = group.tracks[0];
        const CMediaTypeChecker* match = findKnown(track.clips[0].src);
        if (!match)
            return false;
        // Stream number (1-based): that stream; -1 every stream of the kind; anything else none.
        // A picture or sound left unset plays the file's first, as the timeline source does.
        const auto played = [](int32_t number) { return number == QVL_STREAM_UNSET ? 1 : number; };
        // Indexed by kind, in the same order as elsewhere: video, audio, subtitle. The text number
        // is passed on as it is, without the default of 1.
        const int32_t numbers[3] = {played(track.video), played(track.audio), track.text};
        for (int32_t kind = 0; kind < 3; ++kind) {
            const int32_t count = match->GetStreamCount(kind);
            if (numbers[kind] == -1) {
                for (int32_t i = 0; i < count; ++i)
                    TakeStream(match->Result(), kind, i);
            } else if (numbers[kind] >= 1 && numbers[kind] <= count) {
                // Stream numbers start at 1 and list indexes at 0. With three streams, number 2
                // takes index 1, -1 takes indexes 0 to 2, and 4 takes none.
                TakeStream(match->Result(), kind, numbers[kind] - 1);
            }
        }
        m_sideFiles.append(match->m_sideFiles);
    }
    // The first group's first stream of a kind is the source's own first: its fields stand.
    const QVL_TimeLineTrack& first = timeline.groups[0].tracks[0];
    const auto fromFirst = [](int32_t number) { return number == 1 || number == -1 || number == QVL_STREAM_UNSET; };
    // Must come after the groups are collected, since it looks at the first entries of the
    // finished lists.
    FollowFirstStreams(fromFirst(first.video), fromFirst(first.audio));
    // The length is the sum of the clips in the first group's first track; other groups and tracks
    // do not add to it.
    m_rtDuration = 0;
    for (const QVL_TimeLineClip& clip : timeline.groups[0].tracks[0].clips) {
        if (const CMediaTypeChecker* match = findKnown(clip.src)) {
            // A clip cannot play past the end of its source: with start 10, stop 50 and a source
            // of 40 it adds 30. With start 60 and stop 80 the result is -20, which the test below
            // drops.
            const int64_t part = std::min(clip.stop, match->GetDuration()) - clip.start;
            // A clip that starts after its source ends adds nothing rather than taking away.
            if (part > 0)
                m_rtDuration += part;
        }
    }
    return true;
}
