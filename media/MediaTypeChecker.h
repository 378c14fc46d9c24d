#pragma once
// The analysis of one media file: its file type, its streams by kind (video 0, audio 1,
// subtitles 2) with their media types, names, programs and formats, its duration and frame
// rate, codec header bytes, the other camera's file and the side files beside it. Built from a
// small graph over the file (a source and one demultiplexer, each stream closed by a null
// renderer). Copied as a value and kept as a member (the preview graph keeps one).
//
// Not thread-safe: one thread uses an object at a time; objects are independent.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "media/FileTypeDetection.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/dshow/MediaType.h"

struct tagVIDEOSTREAMFORMAT {
    int32_t width = 0;
    int32_t height = 0;
    double framesPerSecond = 0;
};
static_assert(sizeof(tagVIDEOSTREAMFORMAT) == 16);

struct tagAUDIOSTREAMFORMAT {
    int32_t channels = 0;
    int32_t sampleRate = 0;
};
static_assert(sizeof(tagAUDIOSTREAMFORMAT) == 8);

// The flat form of one analysis, handed as an array to the timeline source filter. The fields
// keep their order and widths; pointers are native, so the offsets match the 32-bit layout only
// on a 32-bit build. Every pointer is owned by the record (FreeMediaFileInfo).
struct tagMEDIAFILEINFO {
    BYTE reserved[40];
    int32_t dvFlag;
    WCHAR* profile;
    WCHAR* componentsPath;
    int32_t audioBitRate;
    int32_t audioSampleRate;
    int32_t audioChannels;
    int32_t audioFormatTag;
    int32_t audioVbr;
    int32_t videoWidth;
    int32_t videoHeight;
    uint32_t videoFourCC;
    uint32_t textFourCC;
    int32_t splitterOutputCount;
    int32_t zero1;
    int64_t duration;
    int64_t avgTimePerFrame;
    GUID audioSubtype;
    GUID videoSubtype;
    GUID textSubtype;
    AM_MEDIA_TYPE videoType;
    AM_MEDIA_TYPE textType;
    AM_MEDIA_TYPE audioType;
    int32_t altMpegSource;
    WCHAR* secondCameraFile;
    BYTE* headerData;
    int32_t headerLength;
    WCHAR* path;
    WCHAR* indexFile;
    int32_t dumpCounter;
    int32_t typeKnown;
    int32_t fileType;
    int32_t timelineSourceFileType;
    int32_t aviScale;
    int32_t aviRate;
    int32_t audioCount;
    int32_t videoCount;
    int32_t subtitleCount;
    int32_t mkvFlag;
    WCHAR* timelineMediaFile;
    int32_t zero2;
    int64_t lastSampleTime;
    int64_t lastVideoSampleTime;
    WCHAR** sideFiles;
    int32_t* videoPrograms;
    int32_t videoProgramCount;
    int32_t* audioPrograms;
    int32_t audioProgramCount;
    int32_t* subtitlePrograms;
    int32_t subtitleProgramCount;
    WCHAR** videoNames;
    WCHAR** audioNames;
    WCHAR** subtitleNames;
    int64_t* sampleTimes;
    int32_t sampleTimeCount;
    tagVIDEOSTREAMFORMAT* videoFormats;
    int32_t videoFormatCount;
    tagAUDIOSTREAMFORMAT* audioFormats;
    int32_t audioFormatCount;
    AM_MEDIA_TYPE* videoTypes;
    int32_t videoTypeCount;
    AM_MEDIA_TYPE* audioTypes;
    int32_t audioTypeCount;
    AM_MEDIA_TYPE* subtitleTypes;
    int32_t subtitleTypeCount;
    int32_t textSubtitleFlag;
    AM_MEDIA_TYPE textSubtitleType;
    WCHAR* textSubtitleName;

    tagMEDIAFILEINFO();
};

// What one analysis found: a value, copied whole by the default copy.
struct MediaAnalysisResult {
    static constexpr uint32_t kNoFourCC = 0x454E4F4E;  // "NONE"

    BYTE m_reserved[40] = {};
    int32_t m_nDVFlag = 0;
    QString m_strProfile;
    QString m_strComponentsPath;
    int32_t m_nAudioBitRate = 0;
    int32_t m_nAudioSampleRate = 0;
    int32_t m_nAudioChannels = 0;
    int32_t m_nAudioFormatTag = -1;
    int32_t m_nAudioVbr = 0;
    int32_t m_nVideoWidth = 0;
    int32_t m_nVideoHeight = 0;
    uint32_t m_dwVideoFourCC = kNoFourCC;
    uint32_t m_dwTextFourCC = kNoFourCC;
    int32_t m_nSplitterOutputCount = 0;
    int64_t m_rtDuration = 0;
    // A cut-off file: the length its headers state; the duration is then what can be read.
    int64_t m_rtStatedDuration = 0;
    int64_t m_rtAvgTimePerFrame = 0;
    GUID m_audioSubtype {};
    GUID m_videoSubtype {};
    GUID m_textSubtype {};
    CMediaType m_mtVideo;
    CMediaType m_mtText;
    CMediaType m_mtAudio;
    int32_t m_nAltMpegSource = 0;
    QString m_strSecondCameraFile;
    std::vector<BYTE> m_headerData;  // empty: no header data
    QString m_strPath;
    QString m_strIndexFile;
    int32_t m_nDumpCounter = 0;
    BYTE m_bTypeKnown = 0;
    int32_t m_nFileType = 0;
    int32_t m_nTimelineSourceFileType = 0;
    int32_t m_nAviScale = 0;
    int32_t m_nAviRate = 0;
    int32_t m_nAudioCount = 0;
    int32_t m_nVideoCount = 0;
    int32_t m_nSubtitleCount = 0;
    BYTE m_bMkvFlag = 0;
    QString m_strTimelineMediaFile;
    int64_t m_rtLastSample = 0;
    int64_t m_rtLastVideoSample = 0;
    QStringList m_sideFiles;
    std::vector<int32_t> m_videoPrograms, m_audioPrograms, m_subtitlePrograms;
    QStringList m_videoNames, m_audioNames, m_subtitleNames;
    std::vector<int64_t> m_sampleTimes;
    std::vector<tagVIDEOSTREAMFORMAT> m_videoFormats;
    std::vector<tagAUDIOSTREAMFORMAT> m_audioFormats;
    std::vector<CMediaType> m_videoTypes, m_audioTypes, m_subtitleTypes;
    BYTE m_bTextSubtitle = 0;
    CMediaType m_mtTextSubtitle;
    QString m_strTextSubtitleName;
};

// The analysis graph and its filters belong to the object that built them: a copy of the
// object starts without them, and assigning another analysis keeps the ones it has.
struct CAnalysisGraphRefs {
    CAnalysisGraphRefs() = default;
    CAnalysisGraphRefs(const CAnalysisGraphRefs&) {}
    CAnalysisGraphRefs& operator=(const CAnalysisGraphRefs&) { return *this; }

    // 1..5: the graph, its source, the filter whose outputs are the streams, the first
    // splitter (an AVI splitter in front of a DV splitter) and a spare.
    ComPtr<IGraphBuilder> m_pGraphBuilder;
    ComPtr<IBaseFilter> m_pSourceFilter;
    ComPtr<IBaseFilter> m_pStreamFilter;
    ComPtr<IBaseFilter> m_pFirstSplitter;
    ComPtr<IUnknown> m_pSpare;
};

class CMediaTypeChecker : private MediaAnalysisResult, private CAnalysisGraphRefs {
public:
    using MediaAnalysisResult::kNoFourCC;

    CMediaTypeChecker();
    CMediaTypeChecker(const QString& path, int32_t type, HRESULT* phr, const QString& profile,
                      const QString& componentsPath, int32_t altMpegSource, int32_t flags);
    // An analysis made before (a stored row, a test's chosen values); no graph.
    explicit CMediaTypeChecker(const MediaAnalysisResult& result) : MediaAnalysisResult(result) {}
    CMediaTypeChecker(const CMediaTypeChecker& other) = default;
    CMediaTypeChecker& operator=(const CMediaTypeChecker& other) = default;
    ~CMediaTypeChecker();

    // Every analysis result; the graph stays with this object.
    void CopyFrom(const CMediaTypeChecker& other) { *this = other; }
    const MediaAnalysisResult& Result() const { return *this; }

    // ---- Analysis ----
    // flags: 1 full analysis (graph and streams), 2 MP4 sample times as well. type 0 detects.
    HRESULT DetectFileType(const QString& path, const QString& indexFile, int32_t type, HRESULT* phr, int32_t flags);
    void ReleaseGraph();
    void SetProfile(const QString& profile) { m_strProfile = profile; }
    void SetPath(const QString& componentsPath) { m_strComponentsPath = componentsPath; }
    void SetAltMpegSource(int32_t on) { m_nAltMpegSource = on; }
    int32_t GetAltMpegSource() const { return m_nAltMpegSource; }

    // ---- Predicates ----
    bool IsMPAFile() const { return m_nFileType == MFT_MPEG_AUDIO; }
    bool IsMPEGPSorTS() const { return m_nFileType == MFT_MPEG2_PROGRAM || m_nFileType == MFT_MPEG2_TRANSPORT; }
    bool IsMPEGVideoFile() const;
    bool IsXBLBVideo() const;
    // A camera whose GPS rides in the video track names no course the marker could show.
    bool IsMarkerDirectionOffVideo() const;
    bool HasTextOrSideFiles() const;
    bool HasMultipleStreams() const;
    bool HasSecondCameraFile() const { return !m_strSecondCameraFile.isEmpty(); }
    QString GetSecondCameraFile() const { return m_strSecondCameraFile; }
    BYTE GetMKVFlag() const { return m_bMkvFlag; }
    bool HasGpsOrGSensorChunk() const;

    // ---- Accessors (kind: 0 video, 1 audio, 2 subtitles) ----
    int32_t GetFileType() const { return m_nFileType; }
    const QString& GetFilePath() const { return m_strPath; }
    int64_t GetDuration() const { return m_rtDuration; }
    // A file whose data stops before the length its headers state: that length, while the
    // duration is the part that can be read. 0 for a whole file.
    int64_t GetStatedDuration() const { return m_rtStatedDuration; }
    bool IsCutOff() const { return m_rtStatedDuration > m_rtDuration; }
    // Whole frames per second, as the engine's settings take it (29.97 gives 29.0).
    double GetFrameRate() const;
    // The exact rate: frames per second as a fraction; false without a frame time.
    bool GetFrameRateFraction(int64_t& numerator, int64_t& denominator) const;
    double GetExactFrameRate() const;
    int64_t GetAvgTimePerFrame() const { return m_rtAvgTimePerFrame; }
    int32_t GetStreamCount(int32_t kind) const;
    int32_t GetVideoStreamCount() const { return m_nVideoCount; }
    int32_t GetAudioStreamCount() const { return m_nAudioCount; }
    int32_t GetSubtitleStreamCount() const { return m_nSubtitleCount; }
    int32_t GetTotalStreamCount() const { return m_nVideoCount + m_nAudioCount + m_nSubtitleCount; }
    HRESULT GetStreamMediaType(int32_t kind, int32_t index, CMediaType* pmt) const;
    QString GetStreamName(int32_t index, int32_t kind) const;
    int32_t GetStreamProgram(int32_t index, int32_t kind) const;
    void GetStreamCodecInfo(int32_t index, int32_t kind, QString& name, QString& description) const;
    QString GetAudioCodecName() const;
    QString GetTextFormatName() const;
    bool GetVideoStreamFormat(int32_t index, tagVIDEOSTREAMFORMAT* out) const;
    bool GetAudioStreamFormat(int32_t index, int32_t* channels, int32_t* sampleRate) const;
    int32_t GetChannelMode() const { return m_nAudioChannels == 1 ? 3 : 0; }
    void GetHeaderData(BYTE* buffer, int32_t* length) const;
    int32_t GetExtraStringCount() const { return static_cast<int32_t>(m_sideFiles.size()); }
    QString GetExtraString(int32_t index) const;
    void GetExtraStringType(int32_t index, QString& label) const;
    QString GetTimelineMediaFile() const { return m_strTimelineMediaFile; }
    int32_t GetTimelineSourceFileType() const { return m_nTimelineSourceFileType; }
    int64_t GetLastSampleTime() const { return m_rtLastSample; }
    int64_t GetLastVideoSampleTime() const { return m_rtLastVideoSample; }
    const std::vector<int64_t>& GetSampleTimeList() const { return m_sampleTimes; }
    bool HasTextSubtitle() const { return m_bTextSubtitle != 0; }

    // The fields of the first stream of each kind.
    int32_t GetVideoWidth() const { return m_nVideoWidth; }
    int32_t GetVideoHeight() const { return m_nVideoHeight; }
    uint32_t GetVideoFourCC() const { return m_dwVideoFourCC; }
    uint32_t GetTextFourCC() const { return m_dwTextFourCC; }
    int32_t GetAudioBitRate() const { return m_nAudioBitRate; }
    int32_t GetAudioSampleRate() const { return m_nAudioSampleRate; }
    int32_t GetAudioChannels() const { return m_nAudioChannels; }
    int32_t GetAudioFormatTag() const { return m_nAudioFormatTag; }
    int32_t GetAudioVbr() const { return m_nAudioVbr; }
    int32_t GetDVFlag() const { return m_nDVFlag; }
    int32_t GetSplitterOutputCount() const { return m_nSplitterOutputCount; }
    int32_t GetAviScale() const { return m_nAviScale; }
    int32_t GetAviRate() const { return m_nAviRate; }
    const GUID& GetVideoSubtype() const { return m_videoSubtype; }
    const GUID& GetAudioSubtype() const { return m_audioSubtype; }
    const GUID& GetTextSubtype() const { return m_textSubtype; }
    const CMediaType& GetVideoMediaType() const { return m_mtVideo; }
    const CMediaType& GetAudioMediaType() const { return m_mtAudio; }
    const CMediaType& GetTextMediaType() const { return m_mtText; }
    BYTE GetReservedByte(int index) const { return index >= 0 && index < 40 ? m_reserved[index] : 0; }
    IGraphBuilder* GetGraph() const { return m_pGraphBuilder.Get(); }
    IBaseFilter* GetStreamFilter() const { return m_pStreamFilter.Get(); }
    int32_t GetDumpCounter() const { return m_nDumpCounter; }

    // ---- Flat record ----
    void GetMediaFileInfo(tagMEDIAFILEINFO* info) const;
    static void FreeMediaFileInfo(tagMEDIAFILEINFO* info);

    // ---- Timeline sources ----
    bool CheckTimelineFile(const QString& path, const std::vector<const CMediaTypeChecker*>& known, int32_t flags);

    // ---- Sample grabbing ----
    void CalcLastSampleStartTimeForAllStreams(int64_t* last, int64_t* lastVideo);
    // A Windows Media file's last sample times after a detection without the full analysis (the
    // player's): a graph of its own, let go of afterwards. Nothing for other types.
    void ReadLastSampleTimes();
    int32_t GrabStreamData(int32_t kind, BYTE** out, int64_t start);
    HRESULT GrabVideoHeaderBytes(BYTE* buffer, int32_t length);
    // Longest a grab lets the graph run (milliseconds); the header grab is bounded as well.
    static constexpr LONG kGrabWaitMs = 1000;
    static constexpr LONG kHeaderGrabWaitMs = 10000;

    // For the preview graph that keeps an analysis: the detection alone, and the language of a
    // stream pin's name.
    HRESULT DetectFileType(const QString& path, int32_t& type);
    static QString ExtractLanguageName(const QString& pinName);
    // The side files beside a media file, in the order the side-file list keeps them: its
    // subtitle files ("title.*.srt", "title.*.ass"), then its NMEA log ("title.txt").
    static QStringList SideFilesOf(const QString& path);

private:
    // ---- The steps of an analysis ----
    int32_t DetectTypeBySignature(const QString& path);
    int32_t DetectTypeByExtension(const QString& path);
    HRESULT checkType(IGraphBuilder* graph, const QString& path, REFCLSID source, REFGUID subtype, REFCLSID target);
    HRESULT CheckAvi(IGraphBuilder* graph, const QString& path, int32_t& type);
    HRESULT CheckMkv(IGraphBuilder* graph, const QString& path, int32_t& type);
    HRESULT CheckMpeg(IGraphBuilder* graph, const QString& path, int32_t& type);
    HRESULT CheckAsf(IGraphBuilder* graph, const QString& path, int32_t& type);
    HRESULT CheckMpa(IGraphBuilder* graph, const QString& path, int32_t& type);
    HRESULT ReadMpegStreamType(IBaseFilter* demultiplexer, int32_t& type);
    void ReadMp4SampleTimes();

    void DetectDaror2CamsFiles(const QString& path);
    void FindSideFiles(const QString& path);
    // A parameter of the timeline source when it is the stream filter (type 20); false for any
    // other filter, or when the source does not answer.
    bool ReadTimelineSourceValue(const GUID& parameter, VARIANT& value) const;
    // For a timeline source, its media file stands in for path (and is kept as the timeline's
    // media file); false when the source has no parameter interface to ask.
    bool UseTimelineMediaFile(QString& path);
    // The Matroska splitter's flag (an I4 or UI4); false when it gives none.
    bool ReadMkvSplitterFlag(VARIANT& value) const;

    // ---- Analysis graph ----
    HRESULT BuildAnalysisGraph(const QString& path, int32_t fileType);
    // The reader, the AVI splitter the profile (or a camera's chunks) names, and a DV splitter
    // after it where the file carries DV.
    HRESULT BuildAviGraph(const QString& path);
    // Creates a filter (from module, when one is named), adds it to the graph under name and
    // connects upstream's first output to it.
    HRESULT AddDownstreamFilter(REFCLSID clsid, const QString& module, LPCWSTR name, IBaseFilter* upstream,
                                ComPtr<IBaseFilter>& filter);
    HRESULT AddSourceFilter(REFCLSID source, const QString& path);
    static HRESULT ConnectFirstPins(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream,
                                    const AM_MEDIA_TYPE* pmt, bool direct);
    HRESULT ConnectHelperDumps(IGraphBuilder* graph, IBaseFilter* filter);
    static IPin* FindStreamPin(HRESULT* phr, IBaseFilter* filter, int32_t index, int32_t kind,
                               PIN_DIRECTION direction, bool connectedOnly);
    static bool IsDVPin(IPin* pin);

    // ---- Stream collection ----
    HRESULT ReadStreamInfo();
    HRESULT ReadStreamFormat(IPin* pin);
    void ReadStreamMediaTypes();
    void ReadStreamNames();
    void ReadStreamPrograms();
    void ReadStreamFormats();
    HRESULT GetPinMediaType(int32_t kind, int32_t index, CMediaType* pmt) const;
    void ReadVideoHeaderData(const CMediaType& videoType);
    void CheckMpegAudioFrames(const QString& path);
    // The MPEG audio demultiplexer's description: the VBR flag and the channel mode.
    void ReadMpegAudioDescription();
    void ReadTextSubtitle();

    // A timeline's stream: stream index of kind of a source's analysis, with its name, program
    // and format.
    void TakeStream(const MediaAnalysisResult& from, int32_t kind, int32_t index);
    // The fields of the first stream of each kind follow the streams a timeline took; a kind
    // whose first stream is the first source's own keeps that source's fields.
    void FollowFirstStreams(bool sameVideo, bool sameAudio);

    void DropGraph();
    void SetHeaderData(const BYTE* data, int32_t length);
    void ScanMpegAudioFrames(const BYTE* data, int32_t size, int32_t& lastBitRate, bool& changed);

    QString m_strProbePath;  // the file the running detection reads
};

// The file name of the analysed path, extension included, contains "_CAM1_" or "_CAM2_".
inline bool IsTwoCameraFileName(const CMediaTypeChecker& checker)
{
    return IsTwoCameraFileName(checker.GetFilePath());
}
