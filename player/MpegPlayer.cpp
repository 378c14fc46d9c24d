#include "MpegPlayer.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <set>

#include "GraphBuilderCallback.h"
#include "PlayerChoices.h"
#include "app/AppGlobals.h"
#include "components/editengine/EditEngineInterfaces.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "media/AviHeaderReader.h"
#include "media/ProfileParser.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/PlayerClassIds.h"

using DSUtils::CDSFilter;
using DSUtils::CDSPin;
using namespace PlayerChoices;

namespace {

constexpr VARTYPE kVtBool = 11;
const QString kAc3BlackListed = QStringLiteral("{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}");
const GUID kMediaSubtypeAc3Wave = MakeGuid("{00002000-0000-0010-8000-00AA00389B71}");

// Parameters of the demultiplexers and decoders (their meaning belongs to those filters).
const GUID PARAM_MkvFirst = MakeGuid("{6F1A0CF5-46C1-4232-815A-17881C912285}");
const GUID PARAM_MkvSecond = MakeGuid("{56C387DF-68DE-47F4-8135-C8C4EF852B37}");
const GUID PARAM_Mp4VendorEl1 = MakeGuid("{6F5E19AE-1FE9-41C7-B6AA-174E53013798}");
const GUID PARAM_Mp4VendorEl2 = MakeGuid("{69BEDFF2-472D-4D9D-9408-7E21B13C1B3E}");
const GUID PARAM_Mp4Wide = MakeGuid("{7F085E94-8E32-4B82-AAA4-6B2EBFF34D43}");
const GUID PARAM_Mp4Interlaced = MakeGuid("{372DB4A9-0C8D-474E-8535-AF4B0140AA5E}");
const GUID PARAM_Mp4InterlacedQuery = MakeGuid("{747A9889-C30B-414E-9A5B-0F991D4ABB16}");
const GUID PARAM_Mp4FrameAlignment = MakeGuid("{B7A37E68-4127-4C0E-AB81-ECD77DAD0677}");
const GUID PARAM_FlvVendor = MakeGuid("{B7A8C7E8-0D0A-4FAC-BEEC-96D904BA93CF}");
const GUID PARAM_DecoderMode = MakeGuid("{D4A86DC5-DB02-4319-A434-430F0A3ABB50}");
const GUID PARAM_DecoderErrors = MakeGuid("{BB8F00E9-655B-47C4-966A-A4B4BBF8D2D2}");
const GUID PARAM_HardwareAccel = MakeGuid("{BA6DDF74-5F8A-4BDC-88BB-A2563314BC3E}");
const GUID PARAM_MpaIndex = MakeGuid("{0B46233B-52E1-46EC-9E6F-3FFC74F2C6FB}");

VARIANT BoolValue(bool on)
{
    VARIANT v;
    v.vt = kVtBool;
    v.lVal = on ? -1 : 0;
    return v;
}
VARIANT BoolValue1()  // VT_BOOL holding 1, as the maker's filters take it
{
    VARIANT v;
    v.vt = kVtBool;
    v.lVal = 1;
    return v;
}
VARIANT UI4Value(ULONG value)
{
    VARIANT v;
    v.vt = VT_UI4;
    v.ulVal = value;
    return v;
}
VARIANT I4Value(LONG value)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

QString Hex(HRESULT hr)
{
    return QString::number(uint32_t(hr), 16).toUpper();
}

ComPtr<IModuleConfig> ModuleConfigOf(IBaseFilter* f)
{
    ComPtr<IModuleConfig> mc;
    if (f)
        ComPtr<IBaseFilter>(f).As(IID_IModuleConfig, mc);
    return mc;
}

bool FirstTypeMajorIn(IPin* pin, std::initializer_list<GUID> majors)
{
    AM_MEDIA_TYPE* mt = GetPinFirstMediaType(pin);
    if (!mt)
        return false;
    const bool in = std::find(majors.begin(), majors.end(), mt->majortype) != majors.end();
    DeleteMediaType(mt);
    return in;
}

bool IsVideoRendererClass(REFCLSID c)
{
    return c == CLSID_VideoMixingRenderer || c == CLSID_VideoMixingRenderer9 || c == CLSID_EnhancedVideoRenderer
        || c == CLSID_VideoRendererDefault || c == CLSID_VideoRenderer;
}

CLSID ClassOf(IBaseFilter* f)
{
    CLSID c {};
    if (f)
        f->GetClassID(&c);
    return c;
}

std::set<IBaseFilter*> FilterSet(IGraphBuilder* g)
{
    std::set<IBaseFilter*> out;
    ComPtr<IEnumFilters> e;
    if (!g || FAILED(g->EnumFilters(e.GetAddressOf())) || !e)
        return out;
    IBaseFilter* f = nullptr;
    ULONG n = 0;
    while (e->Next(1, &f, &n) == S_OK && f) {
        out.insert(f);
        f->Release();  // identity only; the graph holds the filter
        f = nullptr;
    }
    return out;
}

} // namespace

// ---- Pin predicates ----
BOOL IsOutputPin(IPin* pin)
{
    PIN_DIRECTION d;
    return pin && SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_OUTPUT;
}

BOOL IsInputPin(IPin* pin)
{
    PIN_DIRECTION d;
    return pin && SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_INPUT;
}

static bool PinHasPeer(IPin* pin)
{
    ComPtr<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf())) && peer;
}

BOOL IsConnectedOutPin(IPin* pin)
{
    return IsOutputPin(pin) && PinHasPeer(pin);
}

BOOL IsUnconnectedOutPin(IPin* pin)
{
    return IsOutputPin(pin) && !PinHasPeer(pin);
}

BOOL IsUnconnectedAudioOutPin(IPin* pin)
{
    return FirstTypeMajorIn(pin, {MEDIATYPE_Audio}) && IsUnconnectedOutPin(pin);
}

BOOL IsUnconnectedTextOutPin(IPin* pin)
{
    return FirstTypeMajorIn(pin, {MEDIATYPE_Text, MEDIATYPE_Subtitle}) && IsUnconnectedOutPin(pin);
}

BOOL IsUnconnectedVideoOutPin(IPin* pin)
{
    if (!IsUnconnectedOutPin(pin))
        return FALSE;
    ComPtr<IEnumMediaTypes> e;
    if (FAILED(pin->EnumMediaTypes(e.GetAddressOf())) || !e)
        return FALSE;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG n = 0;
    bool video = false;
    while (!video && e->Next(1, &mt, &n) == S_OK && mt) {
        video = mt->majortype == MEDIATYPE_Video;
        DeleteMediaType(mt);
        mt = nullptr;
    }
    return video;
}

bool IsPinConnected(const CDSPin& pin)
{
    return pin.Pin() && PinHasPeer(pin.Pin());
}

AM_MEDIA_TYPE* GetPinMediaTypeOfMajor(IPin* pin, bool video)
{
    ComPtr<IEnumMediaTypes> e;
    if (!pin || FAILED(pin->EnumMediaTypes(e.GetAddressOf())) || !e)
        return nullptr;
    const GUID& want = video ? MEDIATYPE_Video : MEDIATYPE_Audio;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG n = 0;
    while (e->Next(1, &mt, &n) == S_OK && mt) {
        if (mt->majortype == want)
            return mt;
        DeleteMediaType(mt);
        mt = nullptr;
    }
    return nullptr;
}

AM_MEDIA_TYPE* GetPinFirstMediaType(IPin* pin)
{
    ComPtr<IEnumMediaTypes> e;
    if (!pin || FAILED(pin->EnumMediaTypes(e.GetAddressOf())) || !e)
        return nullptr;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG n = 0;
    if (e->Next(1, &mt, &n) == S_OK && mt)
        return mt;
    return nullptr;
}

// ---- Observers ----
namespace HelperClasses {

void CObserved::AddObserver(CObserver* observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CObserved::RemoveObserver(CObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void CObserved::NotifyObservers(int event, const QString& text)
{
    const std::vector<CObserver*> copy = m_observers;
    for (CObserver* o : copy)
        o->Notify(event, text);
}

} // namespace HelperClasses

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

void CMpegPlayer::Reset()
{
    try {
        m_pGraphVideoWindow.Reset();
        CDSGraph::Reset();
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
    m_view.profile = QString::fromUtf16(kDefaultEngineProfile);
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
    for (CDSFilter* f : {&this->m_fFLVDmx, &this->m_fMPADmx, &this->m_fMPEG2Dmx, &this->m_fMP4Dmx, &this->m_fMKVDmx,
                         &this->m_fDVFilter, &this->m_fAVIDmx, &this->m_fFileSourceFilter})
        *f = CDSFilter();
    m_pSplitter = nullptr;
    m_pIndexReader.Reset();
    m_pBasicAudio.Reset();
    m_pVideoWindow.Reset();
    T::Reset();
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
    if (vendor == 0) {
        SetFilterValue(this->m_fMP4Dmx, PARAM_Mp4VendorEl1, BoolValue(false), false);
        return SetFilterValue(this->m_fMP4Dmx, PARAM_Mp4VendorEl2, BoolValue(true), true);
    }
    if (vendor == 2)
        return SetFilterValue(this->m_fMP4Dmx, PARAM_Mp4Wide, BoolValue1(), false);
    return hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddFLVDemuxer()
{
    const int vendor = ProfileParser(m_view.profile).GetFilterVendor(0, 1, 4);
    HRESULT hr = AddFilter(0, 1, 4, &this->m_fFLVDmx);
    if (SUCCEEDED(hr) && vendor == 2)
        hr = SetFilterValue(this->m_fFLVDmx, PARAM_FlvVendor, BoolValue1(), false);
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
void CMpegPlayerAdvBase<T>::ClampActiveStreams()
{
    if (m_view.activeVideoStream >= m_nVideoPins)
        m_view.activeVideoStream = m_nVideoPins > 0 ? m_nVideoPins - 1 : 0;
    if (m_view.activeAudioStream >= m_nAudioPins)
        m_view.activeAudioStream = m_nAudioPins > 0 ? m_nAudioPins - 1 : 0;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::CreateFilters()
{
    g_Logger.Write(u"\r\nCMpegPlayerAdv::CreateFilters-IN\r\n{\r\n");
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
    const int type = this->GetFileType();
    g_Logger.Write(u"\tDetectFileType OK GetFileType()=").WriteInt(type).Write(u"\r\n");

    const HRESULT hrCreate = CreateSourceSplitterFilters(m_strMediaFile, type);
    g_Logger.Write(u"\tCreateFilters: CreateFilters res = ").WriteInt64(hrCreate).Write(u"\r\n");
    m_nVideoPins = m_nAudioPins = m_nSubtitlePins = 0;

    HRESULT hrDV = S_OK;
    if (type == MFT_AVI && this->m_fAVIDmx) {
        bool dv = false;
        HasDVStream(this->m_fAVIDmx, &dv);
        if (dv) {
            if (FAILED(hrDV = this->AddFilterByCLSID(CLSID_DVSplitter, QStringLiteral("DV Splitter"), &this->m_fDVFilter)))
                return hrDV;
            if (FAILED(hrDV = this->ConnectFilters(this->m_fAVIDmx, this->m_fDVFilter, FALSE)))
                return hrDV;
        }
    }
    g_Logger.Write(u"\tCreateFilters: Type = ").WriteInt(type).Write(u"\r\n");

    HRESULT hrDecoders = S_OK;
    const auto collect = [&](CDSFilter& splitter, bool subtitles, bool languages, bool decoders) {
        if (!splitter)
            return;  // the splitter could not be created: nothing to collect from
        m_pSplitter = &splitter;
        CollectStreams(0, false);
        CollectStreams(1, languages);
        if (subtitles)
            CollectStreams(2, languages);
        ClampActiveStreams();
        if (decoders)
            hrDecoders = AddDecoder(splitter);
    };
    switch (type) {
    case MFT_MPEG2_PROGRAM: case MFT_MPEG2_TRANSPORT: case MFT_MPEG2_VIDEO: case MFT_MPEG1_SYSTEM:
    case MFT_MPEG1_VIDEO: case MFT_H264_VIDEO:
        collect(this->m_fMPEG2Dmx, false, true, true);
        break;
    case MFT_FLV:
        SetFilterValue(this->m_fFLVDmx, PARAM_Mp4Wide, BoolValue(false), false);
        collect(this->m_fFLVDmx, false, false, true);
        break;
    case MFT_MP4:
        SetFilterValue(this->m_fMP4Dmx, PARAM_Mp4Wide, BoolValue(false), false);
        collect(this->m_fMP4Dmx, true, false, true);
        break;
    case MFT_MATROSKA:
        SetFilterValue(this->m_fMKVDmx, PARAM_MkvFirst, BoolValue(false), false);
        collect(this->m_fMKVDmx, true, true, true);
        break;
    case MFT_AVI:
        collect(this->m_fDVFilter ? this->m_fDVFilter : this->m_fAVIDmx, false, false, true);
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
    case MFT_WINDOWS_MEDIA:
    case MFT_TIMELINES:
        if (type == MFT_TIMELINES)
            SetFilterValue(this->m_fFileSourceFilter, PARAM_WorkFolder, CVariant(m_view.moduleDataFolder), false);
        collect(this->m_fFileSourceFilter, false, false, true);
        break;
    default:
        break;
    }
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

// ---- Decoders ----
template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddDecoder(CDSFilter source)
{
    g_Logger.Write(u"CMpegPlayerAdv::AddDecoder-IN\r\n");
    HRESULT hr = AddVideoDecoder(source);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = AddAudioDecoder(source)))
        return hr;
    g_Logger.Write(u"CMpegPlayerAdv::AddDecoder-OUT\r\n");
    return S_OK;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddVideoDecoder(CDSFilter source)
{
    m_bInterlacedFieldsAVC = 0;
    g_Logger.Write(u"\r\nCMpegPlayerAdv::AddVideoDecoder-IN\r\n{\r\n");
    int first = m_view.activeVideoStream;
    int second = -1;
    if (m_view.cameraPairItem) {
        first = 0;
        if (m_nVideoPins >= 2)
            second = 1;
    }
    if (m_nVideoPins <= 0 || first == -1)
        return S_FALSE;
    CDSFilter d1, d2;
    HRESULT hr = AddVideoDecoderForPin(first, source, &d1);
    if (second != -1)
        hr = AddVideoDecoderForPin(second, source, &d2);
    g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::AddVideoDecoder-OUT#\r\n\r\n");
    return hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddVideoDecoderForPin(int n, CDSFilter source, CDSFilter* decoder)
{
    if (!source || !decoder)
        return E_POINTER;
    CDSPin pin = source.GetPin(n, DSUtils::IsVideoOutputPin);
    if (!pin && n > 0)
        pin = source.GetPin(0, DSUtils::IsVideoOutputPin);
    if (!pin)
        return E_FAIL;
    if (IsPinConnected(pin)) {
        g_Logger.Write(u"AddVideoDecoder FAILED pin already connected\r\n");
        return E_FAIL;
    }
    AM_MEDIA_TYPE* mt = GetPinMediaTypeOfMajor(pin.Pin(), true);
    const HRESULT hr = AddVideoDecoderForMediaType(mt, decoder);
    DeleteMediaType(mt);
    return hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddVideoDecoderForMediaType(const AM_MEDIA_TYPE* mt, CDSFilter* decoder)
{
    if (!mt || !decoder)
        return E_POINTER;
    const VideoDecoderChoice c = ChooseVideoDecoder(*mt, m_view.profile);
    const bool mp4 = this->GetFileType() == MFT_MP4 && this->m_fMP4Dmx;
    if (c.avc) {
        HRESULT result = S_OK;
        if (mp4) {
            if (const ComPtr<IModuleConfig> mc = ModuleConfigOf(this->m_fMP4Dmx.Filter())) {
                int32_t query[2] = {0, m_view.activeVideoStream};
                CVariant v = CVariant::FromPointer(query);
                if (SUCCEEDED(mc->GetValue(&PARAM_Mp4InterlacedQuery, &v)) && query[0] != 0)
                    m_bInterlacedFieldsAVC = 1;
            }
        }
        size_t next = 0;
        if (c.clearMp4WideFlag) {
            if (mp4 && FAILED(result = SetFilterValue(this->m_fMP4Dmx, PARAM_Mp4Wide, BoolValue(false), false)))
                return result;
        } else if (c.profileFirst) {
            next = 1;
            const QString module = GetComponentsPath(m_view.componentsKey, c.candidates[0].clsid);
            if (c.candidates[0].clsid != GUID_NULL && SUCCEEDED(CreateComponentFilter(c.candidates[0].clsid, module, decoder))
                && SUCCEEDED(this->AddFilter(*decoder, c.candidates[0].name))) {
                SetFilterValue(*decoder, PARAM_DecoderMode, I4Value(0), true);
                SetFilterValue(*decoder, PARAM_DecoderMode, UI4Value(0), true);
                if (this->GetFileType() == MFT_MP4 && m_bInterlacedFieldsAVC && m_view.navigateToInterlacedFields)
                    SetFilterValue(*decoder, PARAM_DecoderMode, UI4Value(3), true);
                SetFilterValue(*decoder, PARAM_DecoderErrors, UI4Value(m_view.restoreFramesWithErrorAVC ? 5 : 1), true);
                g_Logger.Write(u"\r\nElecard AVC Decoder Added ");
                return S_OK;
            }
        }
        // The outside decoders in their order; none added leaves the choice to rendering.
        for (size_t i = next; i < c.candidates.size(); ++i)
            if (SUCCEEDED(this->AddFilterByCLSID(c.candidates[i].clsid, c.candidates[i].name, decoder))) {
                g_Logger.Write(u"\r\n").Write(c.candidates[i].name).Write(u" Added ");
                break;
            }
        return result;
    }
    if (c.mpeg) {
        const CLSID clsid = c.candidates[0].clsid;
        HRESULT hr = clsid == GUID_NULL ? REGDB_E_CLASSNOTREG
                                        : CreateComponentFilter(clsid, GetComponentsPath(m_view.componentsKey, clsid), decoder);
        if (FAILED(hr) || !*decoder)
            return FAILED(hr) ? hr : E_FAIL;
        hr = this->AddFilter(*decoder, c.candidates[0].name);
        SetFilterValue(*decoder, PARAM_DecoderMode, I4Value(0), true);
        g_Logger.Write(u"\r\nMPEG2 Decoder Added ");
        return hr;
    }
    if (c.dmo) {
        this->AddFilterByFriendlyName(DMOCATEGORY_VIDEO_DECODER, c.candidates[0].name, c.candidates[0].name, decoder);
        return S_OK;
    }
    if (!c.candidates.empty()) {  // the VP8 decoder
        HRESULT hr = CreateComponentFilter(c.candidates[0].clsid, QString(), decoder);
        if (SUCCEEDED(hr))
            hr = this->AddFilter(*decoder, c.candidates[0].name);
        return hr;
    }
    return S_OK;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddAudioDecoder(CDSFilter source)
{
    if (m_bSkipAudio)
        return S_OK;
    g_Logger.Write(u"\r\nCMpegPlayerAdv::AddAudioDecoder-IN\r\n{\r\n");
    if (m_nAudioPins <= 0 || m_view.activeAudioStream == -1)
        return S_FALSE;
    CDSPin pin = source.GetPin(0, DSUtils::IsAudioOutputPin);
    if (!pin)
        return S_OK;  // nothing to decode: the stream count came without a pin
    if (IsPinConnected(pin)) {
        g_Logger.Write(u"AddAudioDecoder FAILED pin is already Connected \r\n");
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    AM_MEDIA_TYPE* mt = GetPinMediaTypeOfMajor(pin.Pin(), false);
    if (mt) {
        const FilterChoice c = ChooseAudioDecoder(*mt);
        if (c.clsid != GUID_NULL) {
            CDSFilter decoder;
            hr = CreateComponentFilter(c.clsid, QString(), &decoder);
            if (FAILED(hr))
                g_Logger.Write(u" CreateCOMInstance CLSID_QVL_Vorbis_Decoder failed hr =").Write(Hex(hr)).Write(u"\r\n");
            else if (FAILED(hr = this->AddFilter(decoder, c.name)))
                g_Logger.Write(u"AddFilter CLSID_QVL_Vorbis_Decoder failed hr =").Write(Hex(hr));
        }
    }
    DeleteMediaType(mt);
    g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::AddAudioDecoder-OUT#\r\n\r\n");
    return hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddVideoRenderer()
{
    const RendererChoice c = ChooseVideoRenderer(m_view.videoRendererSetting, m_view.monitorCount, m_view.osMajorVersion);
    HRESULT hr = this->AddFilterByCLSID(c.renderer.clsid, c.renderer.name);
    if (SUCCEEDED(hr))
        return S_OK;
    if (!c.hasFallback) {
        g_Logger.Write(u"CMpegPlayerAdv::AddVideoRenderer failed add  ").Write(c.renderer.name);
        return hr;
    }
    g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfo failed add CLSID_EnhancedVideoRenderer");
    hr = this->AddFilterByCLSID(c.fallback.clsid, c.fallback.name);
    if (FAILED(hr))
        g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfo failed add CLSID_VideoMixingRenderer");
    return hr;
}

template <class T>
CDSFilter CMpegPlayerAdvBase<T>::FindVideoRenderer()
{
    // Downstream of this player's rendered video pin first: the twin shares the graph, and
    // each player's window belongs to its own renderer.
    if (m_pSplitter && m_view.renderedVideoStream >= 0) {
        ComPtr<IPin> pin(m_pSplitter->GetPin(m_view.renderedVideoStream, DSUtils::IsVideoOutputPin).Pin());
        for (int depth = 0; pin && depth < 8; ++depth) {
            ComPtr<IPin> in;
            PIN_INFO info {};
            if (FAILED(pin->ConnectedTo(in.GetAddressOf())) || !in || FAILED(in->QueryPinInfo(&info)) || !info.pFilter)
                break;
            const ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Attach(info.pFilter);
            if (IsVideoRendererClass(ClassOf(owner.Get()))) {
                CDSFilter f;
                f.Attach(owner.Get());
                return f;
            }
            CDSFilter next;
            next.Attach(owner.Get());
            pin = ComPtr<IPin>(next.GetPin(0, IsConnectedOutPin).Pin());
        }
    }
    std::deque<CDSFilter> filters;
    this->GetFilters(filters);
    for (const CDSFilter& f : filters)
        if (IsVideoRendererClass(ClassOf(f.Filter())))
            return f;
    return {};
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::SetupEVRForStream(bool* bound, OAHWND window, int stream)
{
    m_bEVRBound = 0;
    if (bound)
        *bound = false;
    if (stream < 0)
        return E_FAIL;
    const CDSFilter renderer = FindVideoRenderer();
    if (!renderer || ClassOf(renderer.Filter()) != CLSID_EnhancedVideoRenderer)
        return E_FAIL;
    ComPtr<IVideoWindow> vw;
    HRESULT hr = ComPtr<IBaseFilter>(renderer.Filter()).As(IID_IVideoWindow, vw);
    if (SUCCEEDED(hr))
        hr = vw->put_Owner(window);
    if (FAILED(hr))
        return hr;
    m_bEVRBound = 1;
    if (bound)
        *bound = true;
    return S_OK;
}

// ---- Graph building ----
template <class T>
HRESULT CMpegPlayerAdvBase<T>::BuildGraph()
{
    if (this->m_pGraph) {
        ComPtr<IObjectWithSite> site;
        if (SUCCEEDED(this->m_pGraph.As(IID_IObjectWithSite, site)))
            site->SetSite(m_pGraphBuilderCallback ? static_cast<IAMGraphBuilderCallback*>(m_pGraphBuilderCallback) : nullptr);
    }
    g_Logger.Write(u"\r\nCMpegPlayerAdv::BuildGraph-IN\r\n{\r\n");
    m_bHasAudio = m_bHasVideo = m_bHasSubtitles = FALSE;
    m_view.renderedVideoStream = m_view.renderedAudioStream = -1;
    HRESULT hr = S_OK;
    switch (this->GetFileType()) {
    case MFT_TIMELINES: case MFT_WINDOWS_MEDIA:
        g_Logger.Write(u"\tBuildGraph: Build1");
        hr = RenderPinsAndGetStreamInfo(this->m_fFileSourceFilter);
        break;
    case MFT_MPEG_AUDIO: {
        g_Logger.Write(u"\tBuildGraph: Build2");
        DeleteMediaType(m_pAudioMediaType);
        m_pAudioMediaType = nullptr;
        CDSFilter src = this->m_fMPADmx ? this->m_fMPADmx : this->m_fFileSourceFilter;
        CDSPin pin = src.GetPin(0, IsUnconnectedOutPin);
        if (!pin) {
            hr = VFW_E_CANNOT_RENDER;
            ReportCantRender(false, nullptr);
            break;
        }
        hr = this->m_pGraph->Render(pin.Pin());
        if (FAILED(hr)) {
            ReportCantRender(false, nullptr);
            break;
        }
        tagVIDEOAUDIOINFO info;
        if (AM_MEDIA_TYPE* mt = GetPinFirstMediaType(pin.Pin())) {
            info = GetAudioStreamInfo(mt->subtype);
            m_pAudioMediaType = mt;
        }
        m_bHasAudio = TRUE;
        m_arrAudioInfo.push_back(info);
        break;
    }
    case MFT_AVI: case MFT_WAV:
        g_Logger.Write(u"\tBuildGraph: Build3");
        hr = RenderPinsAndGetStreamInfo(this->m_fDVFilter ? this->m_fDVFilter : this->m_fAVIDmx);
        break;
    case MFT_MPEG2_PROGRAM: case MFT_MPEG2_TRANSPORT: case MFT_MPEG2_VIDEO: case MFT_MPEG1_SYSTEM:
    case MFT_MPEG1_VIDEO: case MFT_H264_VIDEO: {
        g_Logger.Write(u"CMpegPlayerAdvBase<T>::BuildGraph BuildMPEG2Graph begin");
        if (FAILED(hr = BuildMPEG2Graph())) {
            g_Logger.Write(u"\r\nCMpegPlayerAdvBase<T>::BuildGraph BuildMPEG2Graph end\r\n\r\n");
            return hr;
        }
        g_Logger.Write(u"CMpegPlayerAdvBase<T>::BuildGraph BuildMPEG2Graph end");
        std::deque<CDSFilter> filters;
        this->GetFilters(filters);
        for (const CDSFilter& f : filters) {
            const CLSID c = ClassOf(f.Filter());
            if (c == CLSID_VendorMpeg2Decoder || c == CLSID_VendorAvcDecoderHd)
                SetFilterValue(f, PARAM_HardwareAccel, UI4Value(0), true);
        }
        break;
    }
    case MFT_MP4:
        g_Logger.Write(u"\tBuildGraph: Build6");
        if (FAILED(hr = RenderPinsAndGetStreamInfo(this->m_fMP4Dmx)))
            return hr;
        break;
    case MFT_FLV:
        g_Logger.Write(u"\tBuildGraph: Build7");
        if (FAILED(hr = RenderPinsAndGetStreamInfo(this->m_fFLVDmx)))
            return hr;
        break;
    case MFT_MATROSKA:
        g_Logger.Write(u"\tBuildGraph: Build8");
        if (FAILED(hr = RenderPinsAndGetStreamInfo(this->m_fMKVDmx)))
            return hr;
        break;
    default:
        break;
    }
    if (FAILED(hr)) {
        g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::BuildGraph-OUT\r\n\r\n");
        return hr;
    }
    this->RemoveUnconnectedFilters();
    g_Logger.Write(u"CMpegPlayerAdv::BuildGraph filters in preview:\r\n");
    g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::BuildGraph-OUT#regular\r\n\r\n");
    return S_OK;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::BuildMPEG2Graph()
{
    const HRESULT hr = RenderPinsAndGetStreamInfo(this->m_fMPEG2Dmx);
    if (m_nVideoPins <= 0 || !m_view.mpegIndexing)
        return hr;
    if (m_strIndexFile.isEmpty()) {
        g_Logger.Write(u"CMpegPlayerAdv::BuildMPEG2Graph handle indexing begin\r\n");
        this->NotifyObservers(1, m_strMediaFile);
        g_Logger.Write(u"CMpegPlayerAdv::BuildMPEG2Graph handle indexing end\r\n");
    }
    if (m_strIndexFile.isEmpty())
        return hr;
    const HRESULT hrIndex = SetFilterValue(this->m_fMPEG2Dmx, PARAM_Mpeg2DmxIndexFile, CVariant(m_strIndexFile), true);
    if (FAILED(hrIndex))
        g_Logger.Write(u"CMpegPlayerAdv::BuildMPEG2Graph FAILED to load index ").Write(m_strIndexFile).Write(u" hr= ").Write(Hex(hrIndex)).Write(u"\r\n");
    return hrIndex;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::RenderPinsAndGetStreamInfo(CDSFilter splitter)
{
    if (!splitter)
        return E_POINTER;
    g_Logger.Write(u"RenderPinsAndGetStreamInfoVideo begin\r\n");
    RenderPinsAndGetStreamInfoVideo(splitter);
    g_Logger.Write(u"RenderPinsAndGetStreamInfoVideo end\r\n");
    g_Logger.Write(u"RenderPinsAndGetStreamInfoAudio begin\r\n");
    RenderPinsAndGetStreamInfoAudio(splitter);
    g_Logger.Write(u"RenderPinsAndGetStreamInfoAudio end\r\n");
    g_Logger.Write(u"RenderPinsAndGetStreamInfoSubtitles begin\r\n");
    RenderPinsAndGetStreamInfoSubtitles(splitter);
    g_Logger.Write(u"RenderPinsAndGetStreamInfoSubtitles end\r\n");
    const HRESULT hr = UnconnectedPinsToNullRenderer(splitter);
    g_Logger.Write(u"UnconnectedPinsToNullRenderer end\r\n");
    ReportUnrenderableStreams(splitter);
    return hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::RenderVPin(int n, CDSPin pin)
{
    g_Logger.Write(u"RenderVPin AddVideoRenderer begin\r\n");
    const HRESULT hrRenderer = AddVideoRenderer();
    g_Logger.Write(u"RenderVPin AddVideoRenderer end\r\n");
    if (FAILED(hrRenderer))
        g_Logger.Write(u"CMpegPlayerAdv::RenderVPin failed AddVideoRenderer\r\n");
    g_Logger.Write(u"static_cast<IGraphBuilder*>(*this)->Render begin\r\n");
    const HRESULT hr = this->m_pGraph->Render(pin.Pin());
    g_Logger.Write(u"static_cast<IGraphBuilder*>(*this)->Render end\r\n");
    return hr;
}

template <class T>
void CMpegPlayerAdvBase<T>::RenderPinsAndGetStreamInfoVideo(CDSFilter splitter)
{
    m_rtAvgTimePerFrame = 0;
    DeleteMediaType(m_pVideoMediaType);
    m_pVideoMediaType = nullptr;
    if (m_nVideoPins < 1)
        return;
    int n = m_view.activeVideoStream;
    int second = -1;
    if (m_view.cameraPairItem) {
        n = std::max(0, m_view.selectedCamera);
        if (m_nVideoPins > 1)
            second = n == 1 ? 0 : 1;
    }
    CDSPin pin = splitter.GetPin(n, DSUtils::IsVideoOutputPin);
    if (!pin && n > 0) {
        pin = splitter.GetPin(0, DSUtils::IsVideoOutputPin);
        n = 0;
    }
    if (pin && IsPinConnected(pin)) {
        g_Logger.Write(u"RenderPinsAndGetStreamInfoVideo FAILED pin already connected\r\n");
        return;
    }
    if (pin) {
        if (FAILED(RenderVPin(n, pin))) {
            ReportCantRender(true, n >= 0 && size_t(n) < m_arrVideoInfo.size() ? &m_arrVideoInfo[size_t(n)] : nullptr);
        } else {
            m_pVideoMediaType = GetPinMediaTypeOfMajor(pin.Pin(), true);
            if (m_pVideoMediaType)
                m_rtAvgTimePerFrame = int(RenderedFrameTime(*m_pVideoMediaType, this->GetFileType(), this->m_Analysis.GetAviRate(), this->m_Analysis.GetAviScale()));
            else
                m_rtAvgTimePerFrame = 333333;
            if (this->GetFileType() == MFT_WINDOWS_MEDIA && m_pVideoMediaType && m_pVideoMediaType->pbFormat) {
                if (m_pVideoMediaType->formattype == FORMAT_VideoInfo && m_pVideoMediaType->cbFormat >= sizeof(VIDEOINFOHEADER))
                    reinterpret_cast<VIDEOINFOHEADER*>(m_pVideoMediaType->pbFormat)->AvgTimePerFrame = m_rtAvgTimePerFrame;
                else if (m_pVideoMediaType->formattype == FORMAT_VideoInfo2 && m_pVideoMediaType->cbFormat >= sizeof(VIDEOINFOHEADER2))
                    reinterpret_cast<VIDEOINFOHEADER2*>(m_pVideoMediaType->pbFormat)->AvgTimePerFrame = m_rtAvgTimePerFrame;
            }
            m_bHasVideo = TRUE;
            m_view.renderedVideoStream = n;
        }
    }
    if (second != -1) {
        CDSPin p2 = splitter.GetPin(second, DSUtils::IsVideoOutputPin);
        if (p2 && !IsPinConnected(p2))
            RenderVPin(second, p2);
    }
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::RenderPinsAndGetStreamInfoAudio(CDSFilter splitter)
{
    if (m_bSkipAudio)
        return S_OK;
    DeleteMediaType(m_pAudioMediaType);
    m_pAudioMediaType = nullptr;
    if (m_nAudioPins <= 0 || m_view.activeAudioStream < 0)
        return S_OK;
    CDSPin pin = splitter.GetPin(0, DSUtils::IsAudioOutputPin);
    if (!pin)
        return S_OK;
    if (IsPinConnected(pin)) {
        g_Logger.Write(u"RenderPinsAndGetStreamInfoAudio FAILED pin is already Connected \r\n");
        return E_FAIL;
    }
    const HRESULT hrRenderer = this->AddFilterByCLSID(CLSID_DSoundRender, QStringLiteral("Direct Sound Audio Renderer"));
    m_pAudioMediaType = GetPinMediaTypeOfMajor(pin.Pin(), false);
    if (m_pAudioMediaType && (m_pAudioMediaType->subtype == kMediaSubtypeAc3Wave || m_pAudioMediaType->subtype == MEDIASUBTYPE_DOLBY_AC3))
        AddToBlackList(kAc3BlackListed);
    else
        RemoveFromBlackList(kAc3BlackListed);
    g_Logger.Write(u"(static_cast<IGraphBuilder*>(*this)->Render(apin) begin\r\n");
    if (FAILED(this->m_pGraph->Render(pin.Pin()))) {
        DeleteMediaType(m_pAudioMediaType);
        m_pAudioMediaType = nullptr;
        ReportCantRender(false, m_arrAudioInfo.empty() ? nullptr : &m_arrAudioInfo[0]);
    } else {
        m_bHasAudio = TRUE;
        m_view.renderedAudioStream = 0;
    }
    g_Logger.Write(u"(static_cast<IGraphBuilder*>(*this)->Render(apin) end \r\n");
    return hrRenderer;
}

template <class T>
void CMpegPlayerAdvBase<T>::RenderPinsAndGetStreamInfoSubtitles(CDSFilter splitter)
{
    const int chosen = m_view.activeSubtitleStream;
    if (chosen < 0)
        return;
    const bool external = !m_view.subtitleStreamName.isEmpty() && !m_view.subtitleIsGps;
    CDSPin textPin;
    if (!external) {
        textPin = splitter.GetPin(chosen, DSUtils::IsTextOutputPin);
        if (!textPin)
            return;
        if (splitter.GetPinCount(DSUtils::IsVideoOutputPin) == 0 && splitter.GetPinCount(DSUtils::IsAudioOutputPin) == 0) {
            CDSFilter nul;
            if (SUCCEEDED(this->AddFilterByCLSID(CLSID_NullRenderer, QStringLiteral("Null"), &nul))
                && FAILED(this->ConnectPinToFilter(textPin, nul, FALSE)))
                nul.Release();
            return;
        }
        AM_MEDIA_TYPE* mt = GetPinFirstMediaType(textPin.Pin());
        const bool gps = mt && DSUtils::IsGPSDataSubtype(mt->subtype);
        // The overlay draws text: a stream of pictures (DVD subtitles) would come out as noise.
        const bool pictures = mt && mt->subtype == MEDIASUBTYPE_VOBSUB;
        DeleteMediaType(mt);
        if (gps || pictures)
            return;
    }
    // The renderer's connected video input and the pin that feeds it.
    const CDSFilter renderer = FindVideoRenderer();
    CDSPin rendererIn;
    ComPtr<IPin> feeder;
    if (renderer) {
        rendererIn = const_cast<CDSFilter&>(renderer).GetPin(0, IsInputPin);
        if (rendererIn)
            rendererIn.Pin()->ConnectedTo(feeder.GetAddressOf());
    }
    if (!feeder) {
        g_Logger.Write(u"CMpegPlayerAdvBase<T>::RenderPinsAndGetStreamInfoSubtitles no connected video renderer pins found\r\n");
        return;
    }
    CDSFilter overlay;
    if (FAILED(CreateComponentFilter(CLSID_SubtitleOverlay, QString(), &overlay))
        || FAILED(this->AddFilter(overlay, QStringLiteral("Subtitle overlay")))) {
        g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfoSubtitles failed add CLSID_QVL_SubtitleOverlayFilter\r\n");
        return;
    }
    if (external) {
        const ComPtr<IModuleConfig> mc = ModuleConfigOf(overlay.Filter());
        if (!mc) {
            g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfoSubtitles failed get MC from CLSID_QVL_SubtitleOverlayFilter\r\n");
            overlay.Release();
            return;
        }
        CVariant name(m_view.subtitleStreamName);
        mc->SetValue(&PARAM_OverlayExternalFile, &name);
    }
    CDSPin videoIn = overlay.GetPin(0), textIn = overlay.GetPin(1), out = overlay.GetPin(2);
    IGraphBuilder* g = this->m_pGraph.Get();
    // Every step is checked: a failed splice puts the direct connection back, so the video
    // keeps playing without the overlay, and says so.
    HRESULT hr = videoIn && textIn && out ? S_OK : E_FAIL;
    if (SUCCEEDED(hr))
        hr = g->Disconnect(rendererIn.Pin());
    if (SUCCEEDED(hr))
        hr = g->Disconnect(feeder.Get());
    if (SUCCEEDED(hr))
        hr = g->ConnectDirect(feeder.Get(), videoIn.Pin(), nullptr);
    if (SUCCEEDED(hr))
        hr = g->ConnectDirect(out.Pin(), rendererIn.Pin(), nullptr);
    if (SUCCEEDED(hr) && !external)
        hr = g->ConnectDirect(textPin.Pin(), textIn.Pin(), nullptr);
    if (FAILED(hr)) {
        overlay.Release();  // leaving the graph disconnects its pins
        ComPtr<IPin> peer;
        if (FAILED(rendererIn.Pin()->ConnectedTo(peer.GetAddressOf())) || !peer) {
            g->Disconnect(feeder.Get());
            g->ConnectDirect(feeder.Get(), rendererIn.Pin(), nullptr);
        }
        g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfoSubtitles splice failed hr= ").Write(Hex(hr)).Write(u"\r\n");
        AddMessage(QString(), QStringLiteral("Can't show the subtitles: the subtitle overlay could not be connected (0x%1).").arg(Hex(hr)));
        return;
    }
    m_bHasSubtitles = TRUE;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::UnconnectedPinsToNullRenderer(CDSFilter)
{
    const int type = this->GetFileType();
    if ((m_view.activeVideoStream >= 0 || m_view.activeAudioStream >= 0)
        && (type == MFT_MATROSKA || type == MFT_MP4 || type == MFT_MPEG2_PROGRAM || type == MFT_MPEG2_TRANSPORT
            || type == MFT_MPEG1_SYSTEM))
        return S_OK;
    if (!m_pSplitter)
        return S_OK;
    HRESULT hr = S_OK;
    std::deque<CDSPin> pins;
    m_pSplitter->GetPins(pins, IsUnconnectedOutPin);
    const GUID pesType = MakeGuid("{E06D8020-DB46-11CF-B4D1-00805F6CBBEA}");
    for (CDSPin& p : pins) {
        AM_MEDIA_TYPE* mt = GetPinFirstMediaType(p.Pin());
        hr = mt ? S_OK : E_FAIL;
        if (!mt)
            continue;
        const GUID major = mt->majortype;
        DeleteMediaType(mt);
        if (major == MEDIATYPE_Text || major == MEDIATYPE_Subtitle || major == MEDIATYPE_Stream || major == pesType)
            continue;
        if (major == MEDIATYPE_Video && m_view.activeVideoStream >= 0)
            continue;
        CDSFilter nul;
        if (FAILED(hr = this->AddFilterByCLSID(CLSID_NullRenderer, QStringLiteral("Null"), &nul)))
            continue;
        if (FAILED(hr = this->ConnectPinToFilter(p, nul, FALSE)))
            nul.Release();
    }
    return hr;
}

template <class T>
void CMpegPlayerAdvBase<T>::ReportUnrenderableStreams(CDSFilter splitter)
{
    if (ClassOf(splitter.Filter()) != CLSID_TimelineSource)
        return;
    const ComPtr<IModuleConfig> mc = ModuleConfigOf(splitter.Filter());
    if (!mc)
        return;
    CVariant count(LONG(0));
    if (FAILED(mc->GetValue(&PARAM_TimelineUndeliverable, &count)) || count.lVal <= 0)
        return;
    const LONG n = count.lVal;
    CVariant list(LONG(1));
    if (FAILED(mc->GetValue(&PARAM_TimelineUndeliverable, &list)))
        return;
    const auto* types = list.AsPointer<AM_MEDIA_TYPE>();
    for (LONG i = 0; types && i < n; ++i) {
        if (types[i].majortype == MEDIATYPE_Audio) {
            const tagVIDEOAUDIOINFO info = GetAudioStreamInfo(types[i].subtype);
            ReportCantRender(false, &info);
        } else if (types[i].majortype == MEDIATYPE_Video) {
            const tagVIDEOAUDIOINFO info = GetVideoStreamInfo(types[i]);
            ReportCantRender(true, &info);
        }
    }
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::CheckGraphState()
{
    if constexpr (std::is_base_of_v<DSUtils::CDSPlayer, T>) {
        if (this->GetGraphState(0) != DSUtils::CDSPlayer::StateStopped)
            return S_OK;
        return this->Pause(FALSE);
    }
    return S_OK;
}

template <class T>
void CMpegPlayerAdvBase<T>::ClampVideoStreamIndex(int& n)
{
    if (!m_pSplitter)
        return;
    const int count = m_pSplitter->GetPinCount(DSUtils::IsVideoOutputPin);
    if (n >= count)
        n = count - 1;
}

template class CMpegPlayerAdvBase<DShowUtils::CGraphBase<CMpegPlayer>>;
template class CMpegPlayerAdvBase<DShowUtils::CGraphBase<CTwinGraph>>;

// ---- The twin ----
CMpegPlayerAdvTwin::~CMpegPlayerAdvTwin()
{
    Release();
}

void CMpegPlayerAdvTwin::Release()
{
    for (CDSFilter* f : {&m_fFLVDmx, &m_fMPADmx, &m_fMPEG2Dmx, &m_fMP4Dmx, &m_fMKVDmx, &m_fDVFilter, &m_fAVIDmx, &m_fFileSourceFilter})
        f->Release();
    Reset();
    m_bGraphCreated = FALSE;
}

HRESULT CMpegPlayerAdvTwin::Init()
{
    m_bGraphCreated = FALSE;
    Reset();
    HRESULT hr = CreateFilters();
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = BuildGraph()))
        return hr;
    if (FAILED(hr = QueryInterfaces()))
        return hr;
    HideStreamVideo();
    m_bGraphCreated = TRUE;
    return S_OK;
}

// ---- The main player ----
CMpegPlayerAdv::CMpegPlayerAdv() : m_ownerThread(std::this_thread::get_id()) {}

CMpegPlayerAdv::~CMpegPlayerAdv()
{
    JoinWorker();
    StopThread();
    m_twin.Release();
    if (m_bGraphCreated) {
        if (IMediaControl* mc = MediaControl())
            mc->Stop();
        Reset();
    }
}

void CMpegPlayerAdv::JoinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

HRESULT CMpegPlayerAdv::CreateGraph()
{
    m_bGraphCreated = FALSE;
    HRESULT hr = E_FAIL;
    try {
        hr = CMpegPlayerAdvBase::CreateGraph();
    } catch (const SdkUtils::CExc& e) {
        hr = e.GetHr();
    }
    if (FAILED(hr))
        return hr;
    ApplyFrameAlignmentToMP4Demuxer();
    m_nAviScale = m_Analysis.GetAviScale();
    m_nAviRate = m_Analysis.GetAviRate();
    if (GetFileType() == MFT_AVI && (m_nAviScale == 0 || m_nAviRate == 0)) {
        // The player's own detection skips the headers; time snapping needs the video's rate.
        HRESULT aviHr = S_OK;
        AviHeaderReader reader(m_strMediaFile, &aviHr);
        if (SUCCEEDED(aviHr) && reader.HeadersRead()) {
            const auto& headers = !reader.VideoStreamHeaders().empty() ? reader.VideoStreamHeaders() : reader.AudioStreamHeaders();
            if (!headers.empty()) {
                m_nAviScale = int32_t(headers.front().dwScale);
                m_nAviRate = int32_t(headers.front().dwRate);
            }
        }
    }
    m_bGraphCreated = TRUE;
    return S_OK;
}

void CMpegPlayerAdv::StartWorker(std::function<HRESULT()> work, std::function<void(HRESULT)> done)
{
    JoinWorker();
    m_bCreating = true;
    m_worker = std::thread([this, work = std::move(work), done = std::move(done)] {
        const HRESULT hr = work();
        m_bCreating = false;
        PostToOwnerThread([done, hr] {
            if (done)
                done(hr);
        });
    });
}

void CMpegPlayerAdv::CreateGraphAsync(std::function<void(HRESULT)> done)
{
    StartWorker([this] { return CreateGraph(); }, std::move(done));
}

void CMpegPlayerAdv::LoadSecondFileAsync(const QString& path, OAHWND window, std::function<void(HRESULT)> done)
{
    StartWorker([this, path, window] { return LoadSecondFile(path, window); }, std::move(done));
}

HRESULT CMpegPlayerAdv::ApplyFrameAlignmentToMP4Demuxer()
{
    if (GetFileType() != MFT_MP4 || !m_fMP4Dmx || !m_pVideoMediaType || !DSUtils::IsAVCSubtype(m_pVideoMediaType->subtype))
        return S_OK;
    VARIANT v = BoolValue(false);
    v.lVal = m_view.frameAlignmentDisabled ? 1 : 0;
    SetFilterValue(m_fMP4Dmx, PARAM_Mp4FrameAlignment, v, false);
    return S_OK;
}

HRESULT CMpegPlayerAdv::LoadSecondFile(const QString& path, OAHWND window)
{
    LONGLONG position = 0;
    if (IMediaSeeking* seeking = MediaSeeking())
        seeking->GetCurrentPosition(&position);
    const bool wasRunning = GetGraphState(kStateWaitMs) == StateRunning;
    const std::set<IBaseFilter*> before = FilterSet(Graph());

    // Stopped before anything joins the graph; bounded, and no messages are pumped here.
    Stop(FALSE);
    if (!WaitForReachedState(StateStopped, kStateWaitMs)) {
        g_Logger.Write(u"CMpegPlayerAdv::LoadSecondFile the graph did not stop\r\n");
        return VFW_E_WRONG_STATE;
    }
    const int video = m_view.activeVideoStream;
    m_twin.Release();
    m_twin.SetSharedGraph(Graph());
    m_twin.SetSkipAudio(1);
    CPlayerViewState twinView = m_view;
    twinView.activeSubtitleStream = -1;
    twinView.cameraPairItem = false;
    twinView.activeVideoStream = 0;
    twinView.knownFileType = 0;
    m_twin.ViewState() = twinView;
    m_twin.SetMediaFile(path, QString(), nullptr);
    HRESULT hr = m_twin.Init();
    if (SUCCEEDED(hr) && m_twin.HasVideo()) {
        const HRESULT bound = m_twin.AttachVideoWindow(window, video);  // S_FALSE: no window yet
        if (FAILED(bound))
            hr = bound;
    }
    if (FAILED(hr)) {
        // Back to the graph as it was: whatever the twin added leaves it.
        m_twin.Release();
        std::deque<CDSFilter> now;
        GetFilters(now);
        for (CDSFilter& f : now)
            if (!before.count(f.Filter()))
                f.Release();
        for (const auto& m : m_twin.TakeMessages())
            m_messages.push_back(m);
    } else {
        AttachVideoWindow(m_mapVideoWindows[video], video);
    }
    if (IMediaSeeking* seeking = MediaSeeking()) {
        LONGLONG stop = 0;
        seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
    }
    if (wasRunning)
        Run(FALSE);
    else
        Pause(FALSE);
    return hr;
}
