// The preview player's set-up: its state and messages, the profile's filters and the
// demultiplexer for the file's type, and the streams collected from the splitter.
#include "MpegPlayer.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <set>

#include "GraphBuilderCallback.h"
#include "PlayerChoices.h"
#include "PlayerGraph.h"
#include "components/editengine/EditEngineInterfaces.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/PerfCounters.h"
#include "core/XMLLangTable.h"
#include "media/AsfObjectReader.h"
#include "media/AviHeaderReader.h"
#include "media/ProfileParser.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/PlayerClassIds.h"

using DSUtils::CDSFilter;
using DSUtils::CDSPin;
using namespace PlayerChoices;
using namespace PlayerGraph;

// ---- CMpegPlayer ----
CMpegPlayer::~CMpegPlayer()
{
    StopThread();
}

HRESULT CMpegPlayer::QueryInterfaces()
{
    if (FAILED(CDSGraph::QueryInterfaces()))
        throw SdkUtils::CExc(u"CMpegPlayer::QueryInterfaces has been failed!", E_FAIL);
    // Our graph answers for a window only while it holds a video renderer; a graph without
    // video (an audio file, a stream that could not be rendered) is still a graph.
    m_pGraph.As(IID_IVideoWindow, m_pGraphVideoWindow);
    return S_OK;
}

HRESULT CMpegPlayer::OnFullScreenLost()
{
    // The picture goes full screen inside the workspace's own window, which leaves full screen
    // on the window manager's word; no renderer of ours owns a full-screen window to lose.
    g_Logger.Write(u"CMpegPlayer::OnFullScreenLost\r\n");
    return S_OK;
}

HRESULT CMpegPlayer::OnError(SdkUtils::CExc& error)
{
    // A run, pause or stop the graph refused: the next command starts a thread again, and
    // what the graph said stays in the log.
    const char16_t* text = error.GetText();
    g_Logger.Write(u"CMpegPlayer::OnError ")
        .Write(text ? QString::fromUtf16(text) : QString())
        .Write(u" hr= ")
        .Write(QString::number(quint32(error.GetHr()), 16))
        .Write(u"\r\n");
    return S_OK;
}

HRESULT CMpegPlayer::OnStateChanged(LONG* pOld, LONG* pNew)
{
    if (g_Logger.m_bEnabled && pOld && pNew)
        g_Logger.Write(QStringLiteral("CMpegPlayer::OnStateChanged %1 -> %2\r\n").arg(*pOld).arg(*pNew));
    return S_OK;
}

HRESULT CMpegPlayer::OnThreadStart()
{
    // The thread by its name in a debugger and in the system's thread list.
    pthread_setname_np(pthread_self(), "vantorel-player");
    return S_OK;
}

void CMpegPlayer::Reset()
{
    try {
        m_pGraphVideoWindow.Reset();
        CDSPlayer::Reset();
    } catch (...) {
    }
}

// ---- CGraphBase ----
namespace DShowUtils {

template <class T>
CDSFilter CGraphBase<T>::GetStreamFilter() const
{
    for (const CDSFilter* f : {&m_fMPADmx, &m_fMPEG2Dmx, &m_fDVFilter, &m_fAVIDmx, &m_fMKVDmx, &m_fMP4Dmx, &m_fFLVDmx})
        if (*f)
            return *f;
    return m_fFileSourceFilter;
}

template class CGraphBase<CMpegPlayer>;
template class CGraphBase<CTwinGraph>;

} // namespace DShowUtils

// ---- CMpegPlayerAdvBase: construction ----
template <class T>
CMpegPlayerAdvBase<T>::CMpegPlayerAdvBase()
{
    for (int i = 0; i < 20; ++i)
        m_mapVideoWindows[i] = 0;
    m_pGraphBuilderCallback = new CGraphBuilderCallback(QStringLiteral("BlackList"));
    m_view.profile = QString::fromWCharArray(kDefaultFilterProfile);
    m_view.componentsKey = GetComponentsKeyPath(GUID_ProductComponents);
    g_Logger.Write(u"CMpegPlayerAdv::CMpegPlayerAdv\r\n");
}

template <class T>
CMpegPlayerAdvBase<T>::~CMpegPlayerAdvBase()
{
    DeleteMediaType(m_pVideoMediaType);
    DeleteMediaType(m_pAudioMediaType);
    m_pVideoMediaType = m_pAudioMediaType = nullptr;
    T::Reset();
    if (m_pGraphBuilderCallback)
        m_pGraphBuilderCallback->Release();
    g_Logger.Write(u"CMpegPlayerAdv::~CMpegPlayerAdv\r\n");
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::SetCallback(IMpegPlayerAdvCB* callback)
{
    if (!callback)
        return E_POINTER;
    m_pCallback = callback;
    return S_OK;
}

template <class T>
void CMpegPlayerAdvBase<T>::SetMediaFile(const QString& mediaFile, const QString& indexFile,
                                         const std::vector<const CMediaTypeChecker*>* list)
{
    m_strMediaFile = mediaFile;
    m_strIndexFile = indexFile;
    this->m_vecMediaList = list ? *list : std::vector<const CMediaTypeChecker*>();
    m_pKeptMediaList.reset();
}

template <class T>
void CMpegPlayerAdvBase<T>::SetMediaFile(const QString& mediaFile, const QString& indexFile,
                                         std::vector<CMediaTypeChecker> analyses)
{
    auto kept = std::make_shared<const std::vector<CMediaTypeChecker>>(std::move(analyses));
    std::vector<const CMediaTypeChecker*> list;
    for (const CMediaTypeChecker& analysis : *kept)
        list.push_back(&analysis);
    SetMediaFile(mediaFile, indexFile, &list);
    m_pKeptMediaList = std::move(kept);
}

template <class T>
std::vector<CPlayerMessage> CMpegPlayerAdvBase<T>::TakeMessages()
{
    return std::exchange(m_messages, {});
}

template <class T>
void CMpegPlayerAdvBase<T>::AddMessage(const QString& caption, const QString& text, const QString& detail,
                                       const QString& formatCode)
{
    m_messages.push_back({caption, text, detail, formatCode});
}

template <class T>
void CMpegPlayerAdvBase<T>::ReportCantRender(bool video, const tagVIDEOAUDIOINFO* info)
{
    const tagVIDEOAUDIOINFO unknown;
    const tagVIDEOAUDIOINFO& r = info ? *info : unknown;
    const QString first = video ? GetLanguageString(QStringLiteral("spl_err_cant_render_video_stream"), QStringLiteral("Can't render a video"))
                                : GetLanguageString(QStringLiteral("spl_err_cant_render_audio_stream"), QStringLiteral("Can't render an audio"));
    AddMessage(QString(), first + QStringLiteral(" (") + r.shortName + QStringLiteral(")."),
               GetLanguageString(QStringLiteral("spl_err_no_codecs"), QStringLiteral("The necessary codecs are not found")) + QLatin1Char('.'),
               r.formatCode);
}

template <class T>
void CMpegPlayerAdvBase<T>::Reset()
{
    g_Logger.Write(u"CMpegPlayerAdv::Reset\r\n");
    m_pSplitter = nullptr;
    // The source side goes in this order, each filter held between its two lines; the FLV
    // demultiplexer goes with the MP4 one.
    const auto release = [](std::initializer_list<CDSFilter*> filters, const char16_t* name) {
        if (std::none_of(filters.begin(), filters.end(), [](const CDSFilter* f) { return bool(*f); }))
            return;
        g_Logger.Write(u"CMpegPlayerAdv::Reset ").Write(QStringView(name)).Write(u"\r\n");
        for (CDSFilter* f : filters)
            *f = CDSFilter();
        g_Logger.Write(u"CMpegPlayerAdv::Reset ").Write(QStringView(name)).Write(u" end\r\n");
    };
    release({&this->m_fAVIDmx}, u"m_fAVIDmx");
    release({&this->m_fFileSourceFilter}, u"m_fFileSourceFilter");
    release({&this->m_fMPEG2Dmx}, u"m_fMPEG2Dmx");
    release({&this->m_fMKVDmx}, u"m_fMKVDmx");
    release({&this->m_fMP4Dmx, &this->m_fFLVDmx}, u"m_fMP4Dmx");
    this->m_fMPADmx = CDSFilter();
    this->m_fDVFilter = CDSFilter();
    m_pIndexReader.Reset();
    m_pBasicAudio.Reset();
    m_pVideoWindow.Reset();
    g_Logger.Write(u"CMpegPlayerAdv::Reset CMpegPlayer::Reset\r\n");
    T::Reset();
    g_Logger.Write(u"CMpegPlayerAdv::Reset CMpegPlayer::Reset end\r\n");
    g_Logger.Write(u"CMpegPlayerAdv::Reset complete\r\n");
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::QueryInterfaces()
{
    const HRESULT hr = T::QueryInterfaces();
    if (FAILED(hr))
        return hr;
    if (this->m_pGraph)
        this->m_pGraph.As(IID_IBasicAudio, m_pBasicAudio);
    int video = m_view.activeVideoStream;
    ClampVideoStreamIndex(video);
    if (FAILED(GetStreamVideoWindow(std::max(video, 0), &m_pVideoWindow)))
        m_pVideoWindow.Reset();
    if (m_view.cameraPairItem) {
        ComPtr<IVideoWindow> first;
        if (SUCCEEDED(GetStreamVideoWindow(0, &first)))
            m_pVideoWindow = first;
    }
    return hr;
}

template <class T>
AM_MEDIA_TYPE* CMpegPlayerAdvBase<T>::GetVideoMediaType() const
{
    return m_pVideoMediaType ? CreateMediaType(m_pVideoMediaType) : nullptr;
}

template <class T>
AM_MEDIA_TYPE* CMpegPlayerAdvBase<T>::GetAudioMediaType() const
{
    return m_pAudioMediaType ? CreateMediaType(m_pAudioMediaType) : nullptr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::SetFilterValue(CDSFilter filter, const GUID& parameter, const VARIANT& value, bool commit)
{
    const ComPtr<IModuleConfig> mc = ModuleConfigOf(filter.Filter());
    if (!mc)
        return S_OK;  // a filter without parameters keeps its defaults
    VARIANT v = value;
    HRESULT hr = mc->SetValue(&parameter, &v);
    if (SUCCEEDED(hr) && commit)
        hr = mc->CommitChanges(nullptr);
    return hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::CreateComponentFilter(REFCLSID clsid, const QString& modulePath, CDSFilter* out)
{
    CComponentRequest request;
    if (modulePath.isEmpty())
        request.Init(GUID_NULL, clsid, IID_IBaseFilter);
    else
        request.InitWithDll(modulePath, clsid, IID_IBaseFilter);
    IBaseFilter* raw = nullptr;
    CComponentResult result(&raw);
    const HRESULT hr = CreateComponentObject(request, result);
    if (SUCCEEDED(hr) && raw) {
        out->Attach(raw);
        raw->Release();
    }
    return raw ? hr : (FAILED(hr) ? hr : E_FAIL);
}

// ---- Profile filters and demultiplexers ----
template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddFilter(int role, int kind, int value, CDSFilter* out)
{
    if (m_view.profile.isEmpty())
        return E_INVALIDARG;
    ProfileParser parser(m_view.profile);
    g_Logger.Write(u"CGraph::AddFilter(Silent).\r\n");
    const CLSID clsid = parser.GetFilterCLSID(role, kind, value);
    g_Logger.Write(u"\t Codec Profile: ").Write(m_view.profile).Write(u"\r\n");
    g_Logger.Write(u"\t Filter GUID: ").Write(GuidToString(clsid)).Write(u"\r\n");
    g_Logger.Write(u"\t Filter RegPath: ").Write(m_view.componentsKey).Write(u"\r\n");
    const QString path = GetComponentsPath(m_view.componentsKey, clsid);
    HRESULT hr = clsid == GUID_NULL ? REGDB_E_CLASSNOTREG : CreateComponentFilter(clsid, path, out);
    const QString name = parser.GetFilterName(clsid);
    g_Logger.Write(u"\t Filter path: ").Write(path).Write(u"\t Filter name: ").Write(name);
    if (SUCCEEDED(hr) && *out) {
        hr = this->AddFilter(*out, name);
        g_Logger.Write(u"\t Result Add(hr): ").Write(Hex(hr)).Write(u"\r\n");
    } else {
        g_Logger.Write(u"\t Result Get(hr): ").Write(Hex(hr)).Write(u"\r\n");
        if (SUCCEEDED(hr))
            hr = E_FAIL;
    }
    return hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddMatroskaSplitter()
{
    HRESULT hr = CreateComponentFilter(CLSID_MkvSplitter, QString(), &this->m_fMKVDmx);
    if (FAILED(hr) || !this->m_fMKVDmx)
        return FAILED(hr) ? hr : E_FAIL;
    hr = SetFilterValue(this->m_fMKVDmx, PARAM_MkvFirst, BoolValue1(), false);
    if (FAILED(hr)) {
        this->m_fMKVDmx = CDSFilter();
        return hr;
    }
    SetFilterValue(this->m_fMKVDmx, PARAM_MkvSecond, BoolValue1(), false);
    return this->AddFilter(this->m_fMKVDmx, QStringLiteral("QVL MKV Splitter"));
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddMP4Demuxer()
{
    const int vendor = ProfileParser(m_view.profile).GetFilterVendor(0, 1, 1);
    HRESULT hr = AddFilter(0, 1, 1, &this->m_fMP4Dmx);
    if (FAILED(hr))
        return hr;
    const HRESULT set = SetMp4DemuxerVendor(this->m_fMP4Dmx.Filter(), vendor);
    return vendor == kDemuxerVendorOutside || vendor == kDemuxerVendorMaker ? set : hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddFLVDemuxer()
{
    const int vendor = ProfileParser(m_view.profile).GetFilterVendor(0, 1, 4);
    HRESULT hr = AddFilter(0, 1, 4, &this->m_fFLVDmx);
    if (SUCCEEDED(hr) && vendor == kDemuxerVendorMaker)
        hr = SetFlvDemuxerVendor(this->m_fFLVDmx.Filter(), vendor);
    return hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddSourceFilter(REFCLSID clsid, const QString& name, const QString& path, CDSFilter* out,
                                               const AM_MEDIA_TYPE* mt)
{
    if (path.isNull())
        return E_POINTER;
    HRESULT hr = this->AddFilterByCLSID(clsid, name, out);
    if (FAILED(hr))
        return hr;
    ComPtr<IFileSourceFilter> file;
    if (FAILED(hr = ComPtr<IBaseFilter>(out->Filter()).As(IID_IFileSourceFilter, file)))
        return hr;
    return file->Load(reinterpret_cast<LPCOLESTR>(path.utf16()), mt);
}

template <class T>
void CMpegPlayerAdvBase<T>::AddToBlackList(const QString& clsidText)
{
    if (m_pGraphBuilderCallback)
        m_pGraphBuilderCallback->AddToBlackList(clsidText);
}

template <class T>
void CMpegPlayerAdvBase<T>::RemoveFromBlackList(const QString& clsidText)
{
    if (m_pGraphBuilderCallback)
        m_pGraphBuilderCallback->RemoveFromBlackList(clsidText);
}

template <class T>
QStringList CMpegPlayerAdvBase<T>::BlackList() const
{
    return m_pGraphBuilderCallback ? m_pGraphBuilderCallback->BlackList() : QStringList();
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::HasDVStream(CDSFilter aviSplitter, bool* hasDV)
{
    *hasDV = false;
    std::deque<CDSPin> pins;
    aviSplitter.GetPins(pins, IsOutputPin);
    for (const CDSPin& p : pins) {
        AM_MEDIA_TYPE* mt = GetPinFirstMediaType(p.Pin());
        if (mt && mt->formattype == FORMAT_DvInfo)
            *hasDV = true;
        DeleteMediaType(mt);
    }
    return S_OK;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::SetMP4DemuxerInterlacedNavigation()
{
    if (this->GetFileType() != MFT_MP4 || !this->m_fMP4Dmx)
        return S_OK;
    return SetFilterValue(this->m_fMP4Dmx, PARAM_Mp4Interlaced, BoolValue(m_view.navigateToInterlacedFields), false);
}

// ---- Source and splitter ----
template <class T>
HRESULT CMpegPlayerAdvBase<T>::CreateSourceSplitterFilters(const QString& path, int32_t fileType)
{
    const CPerfScope timed("CMpegPlayerAdv::CreateSourceSplitterFilters");
    if (path.isEmpty())
        return E_POINTER;
    HRESULT hr = S_OK;
    if (fileType == 0) {
        hr = this->m_Analysis.DetectFileType(path, fileType);
        g_Logger.Write(u"DetectFileType hr=").Write(Hex(hr)).Write(u"\r\n");
        if (FAILED(hr))
            return hr;
    }
    g_Logger.Write(u"FileTypeDetected ft=").WriteInt(fileType).Write(u"\r\n");
    // The reader would hand on the scrambled payload of protected content as if it were pictures.
    m_bContentProtected = fileType == MFT_WINDOWS_MEDIA && IsAsfContentProtected(path);
    if (m_bContentProtected) {
        g_Logger.Write(u"\tthe Windows Media content is DRM-protected\r\n");
        return VFW_E_UNSUPPORTED_STREAM;
    }
    for (CDSFilter* f : {&this->m_fAVIDmx, &this->m_fDVFilter, &this->m_fMPADmx, &this->m_fMP4Dmx, &this->m_fFLVDmx,
                         &this->m_fMKVDmx, &this->m_fMPEG2Dmx})
        *f = CDSFilter();
    const SourceSplitterChoice c = ChooseSourceSplitter(fileType, m_view.profile, this->m_Analysis.GetAltMpegSource() != 0);
    if (!c.known)
        return E_FAIL;

    if (c.sourceIsComponent) {
        // The timeline source: its own pins carry the streams.
        if (FAILED(hr = CreateComponentFilter(c.source.clsid, QString(), &this->m_fFileSourceFilter)))
            return hr;
        if (FAILED(hr = this->AddFilter(this->m_fFileSourceFilter, c.source.name)))
            return hr;
        ComPtr<IFileSourceFilter> file;
        ComPtr<IBaseFilter>(this->m_fFileSourceFilter.Filter()).As(IID_IFileSourceFilter, file);
        if (g_Logger.IsOpen())
            SetFilterValue(this->m_fFileSourceFilter, PARAM_WorkFolder, CVariant(g_Logger.GetFolder()), false);
        if (!file)
            return S_OK;
        if (!this->m_vecMediaList.empty()) {
            std::vector<tagMEDIAFILEINFO> records(this->m_vecMediaList.size());
            for (size_t i = 0; i < records.size(); ++i)
                this->m_vecMediaList[i]->GetMediaFileInfo(&records[i]);
            struct {
                uint32_t bytes;
                void* data;
            } pair {uint32_t(records.size() * sizeof(tagMEDIAFILEINFO)), records.data()};
            SetFilterValue(this->m_fFileSourceFilter, PARAM_TimelineMediaList, CVariant::FromPointer(&pair), false);
            for (tagMEDIAFILEINFO& r : records)
                CMediaTypeChecker::FreeMediaFileInfo(&r);
        }
        return file->Load(reinterpret_cast<LPCOLESTR>(path.utf16()), nullptr);
    }

    AM_MEDIA_TYPE mt {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = c.sourceSubtype;
    if (FAILED(hr = AddSourceFilter(c.source.clsid, c.source.name, path, &this->m_fFileSourceFilter,
                                    c.sourceHasMediaType ? &mt : nullptr)))
        return hr;
    switch (c.member) {
    case SplitterMember::None:
        return S_OK;
    case SplitterMember::MKVDmx:
        hr = AddMatroskaSplitter();
        break;
    case SplitterMember::MP4Dmx:
        hr = AddMP4Demuxer();
        break;
    case SplitterMember::FLVDmx:
        hr = AddFLVDemuxer();
        break;
    case SplitterMember::MPADmx:
        if (SUCCEEDED(hr = CreateComponentFilter(c.splitter.clsid, QString(), &this->m_fMPADmx)))
            hr = this->AddFilter(this->m_fMPADmx, c.splitter.name);
        break;
    case SplitterMember::AVIDmx:
        if (c.creation == Creation::Registered) {
            hr = this->AddFilterByCLSID(c.splitter.clsid, c.splitter.name, &this->m_fAVIDmx);
        } else if (SUCCEEDED(hr = CreateComponentFilter(c.splitter.clsid, GetComponentsPath(m_view.componentsKey, c.splitter.clsid),
                                                          &this->m_fAVIDmx))) {
            hr = this->AddFilter(this->m_fAVIDmx, c.splitter.name);
        }
        break;
    case SplitterMember::MPEG2Dmx: {
        const QString module = GetComponentsPath(m_view.componentsKey, c.splitter.clsid);
        g_Logger.Write(u"DemuxerPath=(").Write(module).Write(u")\n");
        hr = c.splitter.clsid == GUID_NULL ? REGDB_E_CLASSNOTREG : CreateComponentFilter(c.splitter.clsid, module, &this->m_fMPEG2Dmx);
        if (SUCCEEDED(hr))
            hr = this->AddFilter(this->m_fMPEG2Dmx, c.splitter.name);
        break;
    }
    }
    if (FAILED(hr)) {
        // Shown by the view once graph building has returned, never from inside it.
        if (!c.failureText.isEmpty())
            AddMessage(QStringLiteral("Splitter"), c.failureText);
        return hr;
    }
    return this->ConnectFilters(this->m_fFileSourceFilter, this->GetStreamFilter(), FALSE);
}

template <class T>
void CMpegPlayerAdvBase<T>::CollectStreams(int kind, bool languages)
{
    const DSUtils::PinPredicate pred = kind == 0 ? IsUnconnectedVideoOutPin : kind == 1 ? IsUnconnectedAudioOutPin : IsUnconnectedTextOutPin;
    std::deque<CDSPin> pins;
    m_pSplitter->GetPins(pins, pred);
    int& count = kind == 0 ? m_nVideoPins : kind == 1 ? m_nAudioPins : m_nSubtitlePins;
    auto& arr = kind == 0 ? m_arrVideoInfo : kind == 1 ? m_arrAudioInfo : m_arrSubtitleInfo;
    count = int(pins.size());
    for (CDSPin& p : pins) {
        AM_MEDIA_TYPE* mt = kind == 0 ? GetPinMediaTypeOfMajor(p.Pin(), true) : GetPinFirstMediaType(p.Pin());
        tagVIDEOAUDIOINFO info;
        if (mt)
            info = kind == 0 ? GetVideoStreamInfo(*mt) : kind == 1 ? GetAudioStreamInfo(mt->subtype) : GetSubtitleStreamInfo(*mt);
        DeleteMediaType(mt);
        if (languages) {
            p.UpdatePinInfo();
            info.language = CMediaTypeChecker::ExtractLanguageName(QString::fromUtf16(p.Info().achName));
        }
        arr.push_back(info);
    }
}

template <class T>
bool CMpegPlayerAdvBase<T>::IsScreenVideo() const
{
    if (this->GetFileType() != MFT_WINDOWS_MEDIA || !m_pVideoMediaType)
        return false;
    const GUID& sub = m_pVideoMediaType->subtype;
    return sub == FourCCGuid(MakeFourCC('M', 'S', 'S', '1')) || sub == FourCCGuid(MakeFourCC('M', 'S', 'S', '2'));
}

template <class T>
void CMpegPlayerAdvBase<T>::ClampActiveStreams()
{
    if (m_view.activeVideoStream >= m_nVideoPins)
        m_view.activeVideoStream = m_nVideoPins > 0 ? m_nVideoPins - 1 : 0;
    if (m_view.activeAudioStream >= m_nAudioPins)
        m_view.activeAudioStream = m_nAudioPins > 0 ? m_nAudioPins - 1 : 0;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::DetectSourceType()
{
    const CPerfScope timed("CMpegPlayerAdv::DetectFileType");
    m_arrVideoInfo.clear();
    m_arrAudioInfo.clear();
    m_arrSubtitleInfo.clear();
    this->m_Analysis.SetPath(m_view.componentsKey);
    g_Logger.Write(u"\tCreateFilters: SetPath Success\r\n");
    m_pSplitter = nullptr;
    this->m_Analysis.SetProfile(m_view.profile);
    this->m_Analysis.SetAltMpegSource(m_view.altMpegSource ? 1 : 0);
    g_Logger.Write(u"\tCreateFilters: SetProfile Success\r\n");

    HRESULT hr = S_OK;
    this->m_Analysis.DetectFileType(m_strMediaFile, QString(), m_view.knownFileType, &hr, 0);
    if (FAILED(hr) && m_view.knownFileType != 0)
        this->m_Analysis.DetectFileType(m_strMediaFile, QString(), 0, &hr, 0);
    if (FAILED(hr)) {
        g_Logger.Write(u"\tDetectFileType failed HRESULT=").Write(Hex(hr)).Write(u"\r\n");
        return hr;
    }
    this->m_Analysis.ReleaseGraph();
    // The playable length of a Windows Media file ends at its last picture (SetVideoLength).
    this->m_Analysis.ReadLastSampleTimes();
    g_Logger.Write(u"\tDetectFileType OK GetFileType()=").WriteInt(this->GetFileType()).Write(u"\r\n");
    return S_OK;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddDVSplitterIfNeeded()
{
    if (this->GetFileType() != MFT_AVI || !this->m_fAVIDmx)
        return S_OK;
    bool dv = false;
    HasDVStream(this->m_fAVIDmx, &dv);
    if (!dv)
        return S_OK;
    HRESULT hr = this->AddFilterByCLSID(CLSID_DVSplitter, QStringLiteral("DV Splitter"), &this->m_fDVFilter);
    if (SUCCEEDED(hr))
        hr = this->ConnectFilters(this->m_fAVIDmx, this->m_fDVFilter, FALSE);
    return hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::CollectSplitterStreams()
{
    const CPerfScope timed("CMpegPlayerAdv::AddDecoders");
    HRESULT hrDecoders = S_OK;
    const auto collect = [&](CDSFilter& splitter, bool subtitles, bool languages) {
        if (!splitter)
            return;  // the splitter could not be created: nothing to collect from
        m_pSplitter = &splitter;
        CollectStreams(0, false);
        CollectStreams(1, languages);
        if (subtitles)
            CollectStreams(2, languages);
        ClampActiveStreams();
        hrDecoders = AddDecoder(splitter);
    };
    switch (this->GetFileType()) {
    case MFT_MPEG2_PROGRAM: case MFT_MPEG2_TRANSPORT: case MFT_MPEG2_VIDEO: case MFT_MPEG1_SYSTEM:
    case MFT_MPEG1_VIDEO: case MFT_H264_VIDEO:
        collect(this->m_fMPEG2Dmx, false, true);
        break;
    case MFT_FLV:
        SetFilterValue(this->m_fFLVDmx, PARAM_Mp4Wide, BoolValue(false), false);
        collect(this->m_fFLVDmx, false, false);
        break;
    case MFT_MP4:
        SetFilterValue(this->m_fMP4Dmx, PARAM_Mp4Wide, BoolValue(false), false);
        collect(this->m_fMP4Dmx, true, false);
        break;
    case MFT_MATROSKA:
        SetFilterValue(this->m_fMKVDmx, PARAM_MkvFirst, BoolValue(false), false);
        collect(this->m_fMKVDmx, true, true);
        break;
    case MFT_AVI:
        collect(this->m_fDVFilter ? this->m_fDVFilter : this->m_fAVIDmx, false, false);
        break;
    case MFT_WAV:
        if (this->m_fAVIDmx) {
            m_pSplitter = &this->m_fAVIDmx;
            CollectStreams(1, false);
            ClampActiveStreams();
        }
        break;
    case MFT_MPEG_AUDIO: {
        if (ClassOf(this->GetStreamFilter().Filter()) == CLSID_MpaDemuxer && m_view.mpaIndexing
            && !m_view.mpaIndexFile.isEmpty() && QFileInfo::exists(m_view.mpaIndexFile)) {
            m_strIndexFile = m_view.mpaIndexFile;
            SetFilterValue(this->m_fMPADmx, PARAM_MpaIndex, CVariant(m_strIndexFile), false);
        }
        break;
    }
    case MFT_TIMELINES:
        SetFilterValue(this->m_fFileSourceFilter, PARAM_WorkFolder, CVariant(m_view.moduleDataFolder), false);
        collect(this->m_fFileSourceFilter, false, false);
        break;
    case MFT_WINDOWS_MEDIA:
        collect(this->m_fFileSourceFilter, false, false);
        break;
    default:
        break;
    }
    return hrDecoders;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::CreateFilters()
{
    g_Logger.Write(u"\r\nCMpegPlayerAdv::CreateFilters-IN\r\n{\r\n");
    if (const HRESULT hr = DetectSourceType(); FAILED(hr))
        return hr;
    const int type = this->GetFileType();
    HRESULT hrCreate = S_OK;
    {
        const CPerfScope timed("MpegPlayerAdv->Init_CreateSourceSplitterFilters");
        hrCreate = CreateSourceSplitterFilters(m_strMediaFile, type);
    }
    g_Logger.Write(u"\tCreateFilters: CreateFilters res = ").WriteInt64(hrCreate).Write(u"\r\n");
    m_nVideoPins = m_nAudioPins = m_nSubtitlePins = 0;
    const HRESULT hrDV = AddDVSplitterIfNeeded();
    if (FAILED(hrDV))
        return hrDV;
    g_Logger.Write(u"\tCreateFilters: Type = ").WriteInt(type).Write(u"\r\n");
    const HRESULT hrDecoders = CollectSplitterStreams();
    if (type == MFT_MP4)
        SetMP4DemuxerInterlacedNavigation();
    g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::CreateFilters-OUT#regular\r\n\r\n");
    switch (type) {
    case MFT_MPEG2_PROGRAM: case MFT_MPEG2_TRANSPORT: case MFT_MPEG2_VIDEO: case MFT_MPEG1_SYSTEM:
    case MFT_MPEG1_VIDEO: case MFT_H264_VIDEO:
        return FAILED(hrCreate) ? hrCreate : hrDecoders;
    case MFT_AVI:
        return FAILED(hrCreate) ? hrCreate : hrDV;
    case MFT_TIMELINES:
        return this->m_fFileSourceFilter ? S_OK : hrCreate;
    default:
        return hrCreate;
    }
}

template class CMpegPlayerAdvBase<DShowUtils::CGraphBase<CMpegPlayer>>;
template class CMpegPlayerAdvBase<DShowUtils::CGraphBase<CTwinGraph>>;
