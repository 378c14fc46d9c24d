// The analysis graph: one source and one demultiplexer chosen by file type, every stream pin
// closed by a null renderer, and the analysis run over it.
#include <QFileInfo>

#include "MediaTypeChecker.h"
#include "MediaTypeCheckerInternal.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "media/AviHeaderReader.h"
#include "media/DemuxerSettings.h"
#include "media/ProfileParser.h"
#include "platform/com/ModuleConfig.h"
#include "platform/com/Variant.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/PlayerClassIds.h"

using namespace AnalysisDetail;

namespace {

// The string is returned by value, so a pointer into it is good only while the result is held in a
// variable or until the end of the calling expression.
std::u16string NameOf(const QString& text)
{
    return text.toStdU16String();
}

} // namespace

// A type of 0 asks for detection, any other is taken as given. Bit 0 of flags builds the graph and
// reads the streams, bit 1 reads the MP4 sample times; with flags 0 only the type is settled. The
// result is returned and also stored in *phr when that is given.
HRESULT CMediaTypeChecker::DetectFileType(const QString& path, const QString& indexFile, int32_t type, HRESULT* phr,
                                          int32_t flags)
{
    HRESULT local = S_OK;
    HRESULT& hr = phr ? *phr : local;
    DropGraph();
    // Nothing of an earlier file survives; the settings stay.
    MediaAnalysisResult fresh;
    // A setting kept in MediaAnalysisResult has to be carried over here, or the assignment below
    // resets it.
    fresh.m_strProfile = m_strProfile;
    fresh.m_strComponentsPath = m_strComponentsPath;
    fresh.m_nAltMpegSource = m_nAltMpegSource;
    // Assigning through the base reference replaces only the MediaAnalysisResult part; members
    // declared in the checker itself are not touched by it.
    static_cast<MediaAnalysisResult&>(*this) = std::move(fresh);
    m_strPath = path;
    m_strIndexFile = indexFile;
    m_nFileType = type;
    hr = S_OK;
    // detected starts at 0, so a file that detection leaves unrecognised ends as
    // kInvalidFileFormat just below.
    if (type == 0) {
        int32_t detected = 0;
        DetectFileType(path, detected);
        m_nFileType = detected;
    }
    if (m_nFileType == 0) {
        hr = kInvalidFileFormat;
        return hr;
    }
    m_bTypeKnown = 1;
    if (flags & 1) {
        hr = BuildAnalysisGraph(path, m_nFileType);
        if (FAILED(hr))
            return hr;
        if (m_nFileType == MFT_AVI) {
            HRESULT aviHr = S_OK;
            AviHeaderReader reader(path, &aviHr);
            if (FAILED(aviHr) || !reader.HeadersRead())
                return hr;
            tagAVISTREAMHEADERRECORD header {};
            // The first video stream is preferred, and audio headers serve only for a file without
            // video. In AVI, dwRate divided by dwScale is the number of samples per second: 30000
            // over 1001 is about 29.97 pictures.
            const auto& headers = !reader.VideoStreamHeaders().empty() ? reader.VideoStreamHeaders() : reader.AudioStreamHeaders();
            if (!headers.empty()) {
                header = headers.front();
                m_nAviScale = static_cast<int32_t>(header.dwScale);
                m_nAviRate = static_cast<int32_t>(header.dwRate);
            }
        }
        // The type test comes first, so the parameter is asked for only on timelines. The check
        // for VT_I4 is needed because lVal is read next.
        if (CVariant type; m_nFileType == MFT_TIMELINES && ReadTimelineSourceValue(PARAM_TimelineMediaFileType, type)
                           && type.vt == VT_I4)
            m_nTimelineSourceFileType = type.lVal;
        m_bMkvFlag = 0;
        // Both types that ReadMkvSplitterFlag accepts are 32 bits wide and share the same storage
        // in the VARIANT, so lVal reads either. Any value other than 1 counts as not set.
        if (CVariant flag; m_nFileType == MFT_MATROSKA && ReadMkvSplitterFlag(flag))
            m_bMkvFlag = flag.lVal == 1 ? 1 : 0;
        hr = ReadStreamInfo();
    }
    // Does not depend on bit 0: with flags 2 it runs although no graph was built. It leaves hr
    // unchanged.
    if (flags & 2)
        ReadMp4SampleTimes();
    return hr;
}

bool CMediaTypeChecker::ReadMkvSplitterFlag(VARIANT& value) const
{
    // The splitter's flag of a file the program must not take into the library or a join; ours
    // opens and cuts every Matroska file it reads and leaves the parameter unanswered.
    static constexpr GUID kMkvSplitterFlag = MakeGuid("{90B2F4C2-0B5F-4834-92A9-8AC9F086E681}");
    const auto config = Query<IModuleConfig>(m_pStreamFilter.Get(), IID_IModuleConfig);
    // A splitter without the interface, without the parameter or with a value of another type
    // gives false, and DetectFileType then keeps the flag at 0.
    return config && SUCCEEDED(config->GetValue(&kMkvSplitterFlag, &value)) && (value.vt == VT_I4 || value.vt == VT_UI4);
}

// Creates a filter, adds it to the graph and joins it to upstream, in that order, because pins can
// be connected only between filters of the same graph. There is no rollback: if just the
// connection fails, filter stays set and in the graph.
HRESULT CMediaTypeChecker::AddDownstreamFilter(REFCLSID clsid, const QString& module, LPCWSTR name, IBaseFilter* upstream,
                                               ComPtr<IBaseFilter>& filter)
{
    HRESULT hr = CreateFilter(clsid, module, filter.GetAddressOf());
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = m_pGraphBuilder->AddFilter(filter.Get(), name)))
        return hr;
    return ConnectFirstPins(m_pGraphBuilder.Get(), upstream, filter.Get(), nullptr, true);
}

// Builds source, AVI splitter and, for DV files, a DV splitter behind it. m_pFirstSplitter is the
// AVI splitter in either case, while m_pStreamFilter is the filter whose output pins carry the
// separate streams.
HRESULT CMediaTypeChecker::BuildAviGraph(const QString& path)
{
    HRESULT hr = AddSourceFilter(CLSID_AsyncReader, path);
    if (FAILED(hr))
        return hr;
    // The profile's choice comes first, a GPS or G-sensor chunk overrides it, and the standard
    // splitter is used only when neither gave a class.
    GUID clsid = ProfileParser(m_strProfile).GetFilterCLSID(PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 3);
    m_nFileType = MFT_AVI;  // the chunk test reads the type
    if (HasGpsOrGSensorChunk())
        clsid = CLSID_CameraAviSplitter;
    if (clsid == GUID_NULL)
        clsid = CLSID_AviSplitter;
    if (FAILED(hr = AddDownstreamFilter(clsid, QString(), u"Avi Splitter", m_pSourceFilter.Get(), m_pFirstSplitter)))
        return hr;
    for (const auto& pin : PinsOf(m_pFirstSplitter.Get())) {
        if (!IsOutputPin(pin.Get()))
            continue;
        // Counts the pins of the AVI splitter, before any DV splitter is added, so an interleaved
        // DV stream counts as one.
        ++m_nSplitterOutputCount;
        if (IsDVPin(pin.Get()))
            m_nDVFlag = 1;
    }
    // Interleaved DV carries picture and sound in one stream, and the DV splitter is what gives
    // each its own pin.
    if (m_nDVFlag)
        return AddDownstreamFilter(CLSID_DVSplitter, QString(), u"DV Splitter", m_pFirstSplitter.Get(), m_pStreamFilter);
    m_pStreamFilter = m_pFirstSplitter;
    return S_OK;
}

// On success the graph, m_pSourceFilter and m_pStreamFilter are set, and the stream pins are still
// open; ConnectHelperDumps is what closes such pins. After a failure some of these members may
// already be filled.
HRESULT CMediaTypeChecker::BuildAnalysisGraph(const QString& path, int32_t fileType)
{
    // Turns unsupported types away before a graph is created. A new type has to be added both here
    // and to the switch that builds the graph.
    switch (fileType) {
    case MFT_AVI: case MFT_WINDOWS_MEDIA: case MFT_MPEG_AUDIO: case MFT_MPEG2_PROGRAM: case MFT_MPEG2_TRANSPORT:
    case MFT_MPEG2_VIDEO: case MFT_MPEG1_SYSTEM: case MFT_MPEG1_VIDEO: case MFT_WAV: case MFT_H264_VIDEO:
    case MFT_MATROSKA: case MFT_MP4: case MFT_FLV: case MFT_TIMELINES:
        break;
    default:
        return kInvalidFileFormat;
    }
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(m_pGraphBuilder.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    IGraphBuilder* graph = m_pGraphBuilder.Get();
    // Looks up the profile's demultiplexer for a container number. The class and a display name
    // come back through the references, the vendor as the return value.
    const auto profileDemux = [&](int32_t format, GUID& clsid, QString& name) {
        ProfileParser parser(m_strProfile);
        clsid = parser.GetFilterCLSID(PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, format);
        name = parser.GetFilterName(clsid);
        if (name.isEmpty())
            name = QStringLiteral("Demultiplexer");
        return parser.GetFilterVendor(PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, format);
    };
    // Without a components path CreateFilter gets an empty module name.
    const auto module = [&](REFCLSID clsid) {
        return m_strComponentsPath.isEmpty() ? QString() : GetComponentsPath(m_strComponentsPath, clsid);
    };

    switch (fileType) {
    case MFT_AVI:
        return BuildAviGraph(path);
    case MFT_WINDOWS_MEDIA:
        if (FAILED(hr = AddSourceFilter(CLSID_WMAsfReader, path)))
            return hr;
        // The ASF reader is source and demultiplexer in one, so both members refer to the same
        // filter.
        m_pStreamFilter = m_pSourceFilter;
        return S_OK;
    case MFT_MPEG_AUDIO:
        if (FAILED(hr = AddSourceFilter(CLSID_AsyncReader, path)))
            return hr;
        if (FAILED(hr = AddDownstreamFilter(CLSID_MpaDemuxer, QString(), u"QVL_MPA_DEMUXER Splitter", m_pSourceFilter.Get(),
                                            m_pStreamFilter)))
            return hr;
        // With its index the demultiplexer knows the length of a VBR file instead of guessing it
        // from the first frames' rate. An index it refuses leaves the guess.
        if (!m_strIndexFile.isEmpty())
            if (auto config = Query<IModuleConfig>(m_pStreamFilter.Get(), IID_IModuleConfig)) {
                const CVariant index(m_strIndexFile);
                config->SetValue(&MDP_MpaIndex, &index);
            }
        return S_OK;
    case MFT_MPEG2_PROGRAM: case MFT_MPEG2_TRANSPORT: case MFT_MPEG2_VIDEO: case MFT_MPEG1_SYSTEM:
    case MFT_MPEG1_VIDEO: case MFT_H264_VIDEO: case MFT_MP4: case MFT_FLV: {
        // The alternative source and the index apply only to the MPEG and H.264 types, not to MP4
        // or FLV.
        const bool mpeg = fileType != MFT_MP4 && fileType != MFT_FLV;
        if (FAILED(hr = AddSourceFilter(mpeg && m_nAltMpegSource ? CLSID_AltMpegSource : CLSID_AsyncReader, path)))
            return hr;
        GUID clsid {};
        QString name;
        // The profile numbers its containers: MP4 asks with 1, FLV with 4 and the rest of this
        // group with 0, while BuildAviGraph asks with 3.
        const int vendor = profileDemux(fileType == MFT_MP4 ? 1 : fileType == MFT_FLV ? 4 : 0, clsid, name);
        if (FAILED(hr = CreateFilter(clsid, module(clsid), m_pStreamFilter.GetAddressOf())))
            return hr;
        // The vendors' settings, as the preview graph gives them, before the file reaches it.
        if (fileType == MFT_MP4)
            hr = SetMp4DemuxerVendor(m_pStreamFilter.Get(), vendor);
        else if (fileType == MFT_FLV)
            hr = SetFlvDemuxerVendor(m_pStreamFilter.Get(), vendor);
        // For the types without vendor settings hr still holds the success of CreateFilter, so
        // they pass straight through.
        if (FAILED(hr))
            return hr;
        // The temporary string from NameOf lives until the whole condition has been evaluated, so
        // the name is valid during AddFilter.
        if (FAILED(hr = graph->AddFilter(m_pStreamFilter.Get(), reinterpret_cast<LPCWSTR>(NameOf(name).c_str())))
            || FAILED(hr = ConnectFirstPins(graph, m_pSourceFilter.Get(), m_pStreamFilter.Get(), nullptr, true)))
            return hr;
        if (!mpeg || m_strIndexFile.isEmpty())
            return S_OK;
        // With its index the demultiplexer seeks to the key frames it lists. An index it refuses
        // (made from another file) leaves it seeking on its own; the analysis goes on.
        auto config = Query<IModuleConfig>(m_pStreamFilter.Get(), IID_IModuleConfig);
        if (!config)
            return S_OK;
        const CVariant index(m_strIndexFile);
        config->SetValue(&MDP_Mpeg2Index, &index);
        return config->CommitChanges(nullptr);
    }
    case MFT_WAV:
        if (FAILED(hr = AddSourceFilter(CLSID_AsyncReader, path)))
            return hr;
        if (FAILED(hr = CoCreateInstance(CLSID_WAVEParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(m_pStreamFilter.GetAddressOf()))))
            return hr;
        if (FAILED(hr = graph->AddFilter(m_pStreamFilter.Get(), u"Wav parser")))
            return hr;
        if (FAILED(hr = ConnectFirstPins(graph, m_pSourceFilter.Get(), m_pStreamFilter.Get(), nullptr, true)))
            return hr;
        for (const auto& pin : PinsOf(m_pStreamFilter.Get()))
            if (IsOutputPin(pin.Get()))
                ++m_nSplitterOutputCount;
        return S_OK;
    case MFT_MATROSKA:
        if (FAILED(hr = AddSourceFilter(CLSID_AsyncReader, path)))
            return hr;
        if (FAILED(hr = CreateFilter(CLSID_MkvSplitter, QString(), m_pStreamFilter.GetAddressOf())))
            return hr;
        SetDemuxerValue(m_pStreamFilter.Get(), PARAM_MkvSecond, DemuxerBool(1), false);
        if (FAILED(hr = graph->AddFilter(m_pStreamFilter.Get(), u"QVL MKV Splitter")))
            return hr;
        return ConnectFirstPins(graph, m_pSourceFilter.Get(), m_pStreamFilter.Get(), nullptr, true);
    case MFT_TIMELINES: {
        // Kept in a local pointer until the timeline has loaded, so m_pSourceFilter and
        // m_pStreamFilter are never set to a source without a file.
        ComPtr<IBaseFilter> source;
        if (FAILED(hr = CreateFilter(CLSID_TimelineSource, QString(), source.GetAddressOf())))
            return hr;
        if (FAILED(hr = graph->AddFilter(source.Get(), u"TimeLineSource")))
            return hr;
        SetDemuxerValue(source.Get(), PARAM_TimelineSourceMode, DemuxerBool(0), false);
        auto file = Query<IFileSourceFilter>(source.Get(), IID_IFileSourceFilter);
        if (!file)
            return E_POINTER;
        if (FAILED(hr = file->Load(reinterpret_cast<LPCOLESTR>(NameOf(path).c_str()), nullptr)))
            return hr;
        m_pSourceFilter = source;
        m_pStreamFilter = source;
        return S_OK;
    }
    default:
        return kInvalidFileFormat;
    }
}

// Creates the source, loads the path and adds it to the graph under the name "Source". It reads
// m_nFileType, which DetectFileType sets before the graph is built.
HRESULT CMediaTypeChecker::AddSourceFilter(REFCLSID source, const QString& path)
{
    AM_MEDIA_TYPE mt {};
    const AM_MEDIA_TYPE* pmt = nullptr;
    // Only AVI and MPEG audio are announced with a fixed subtype; for the others Load gets a null
    // type and the source has to determine it.
    if (m_nFileType == MFT_AVI || m_nFileType == MFT_MPEG_AUDIO) {
        mt.majortype = MEDIATYPE_Stream;
        mt.subtype = m_nFileType == MFT_AVI ? MEDIASUBTYPE_Avi : MEDIASUBTYPE_MPEG1Audio;
        pmt = &mt;
    }
    ComPtr<IFileSourceFilter> file;
    HRESULT hr = CoCreateInstance(source, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSourceFilter,
                                  reinterpret_cast<void**>(file.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    // The same object seen through its filter interface. This reference goes to the member and
    // outlives the local file pointer.
    if (FAILED(hr = file->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(m_pSourceFilter.GetAddressOf()))))
        return hr;
    const std::u16string wide = NameOf(path);
    if (FAILED(hr = file->Load(reinterpret_cast<LPCOLESTR>(wide.c_str()), pmt))
        || FAILED(hr = m_pGraphBuilder->AddFilter(m_pSourceFilter.Get(), u"Source"))) {
        // AddFilter is tried only after Load succeeds. Whichever of them fails, the member is
        // cleared so that no unusable source is left behind.
        m_pSourceFilter.Reset();
        return hr;
    }
    return S_OK;
}

// Joins the first output pin of upstream to the first input pin of downstream, in the order the
// filters list them. It does not look whether they are already connected. With direct false the
// graph may place other filters between them, and pmt is not used.
HRESULT CMediaTypeChecker::ConnectFirstPins(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream,
                                            const AM_MEDIA_TYPE* pmt, bool direct)
{
    if (!graph || !upstream || !downstream)
        return E_POINTER;
    ComPtr<IPin> out, in;
    for (const auto& pin : PinsOf(upstream))
        if (!out && IsOutputPin(pin.Get()))
            out = pin;
    for (const auto& pin : PinsOf(downstream))
        if (!in && !IsOutputPin(pin.Get()))
            in = pin;
    // Happens for a splitter that creates its output pins only after its input is connected, if it
    // is used as upstream too early.
    if (!out || !in)
        return VFW_E_NOT_FOUND;
    if (!direct)
        return graph->Connect(out.Get(), in.Get());
    HRESULT hr = graph->ConnectDirect(out.Get(), in.Get(), pmt);
    // If the requested type is refused, the pins may agree on any type they share.
    if (FAILED(hr))
        hr = graph->ConnectDirect(out.Get(), in.Get(), nullptr);
    return FAILED(hr) ? hr : S_OK;
}

// Gives every open output pin of filter a null renderer, so that each stream can run to its end. A
// failure on one pin does not stop the others; the result is the last error met, or S_OK.
HRESULT CMediaTypeChecker::ConnectHelperDumps(IGraphBuilder* graph, IBaseFilter* filter)
{
    m_nDumpCounter = 0;
    if (!graph || !filter)
        return E_POINTER;
    HRESULT result = S_OK;
    for (const auto& pin : PinsOf(filter)) {
        // Pins that already lead somewhere are left alone, so a second call adds renderers only
        // for those still open.
        if (!IsOutputPin(pin.Get()) || IsConnected(pin.Get()))
            continue;
        ComPtr<IBaseFilter> dump;
        HRESULT hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      reinterpret_cast<void**>(dump.GetAddressOf()));
        if (FAILED(hr)) {
            result = hr;
            continue;
        }
        // Three open pins get the names ending in 0, 1 and 2 and leave the counter at 3, from
        // which GrabVideoHeaderBytes goes on.
        const std::u16string name = NameOf(QStringLiteral("Helper Dump%1").arg(m_nDumpCounter));
        graph->AddFilter(dump.Get(), reinterpret_cast<LPCWSTR>(name.c_str()));
        ++m_nDumpCounter;
        ComPtr<IPin> in;
        for (const auto& p : PinsOf(dump.Get()))
            if (!in)
                in = p;
        if (in && FAILED(hr = graph->Connect(pin.Get(), in.Get())))
            result = hr;
    }
    return result;
}

// Finds the index-th pin, counted from 1, that has the wanted direction, connection state and
// kind. The caller owns a reference on the result. Null means no such pin; *phr is written only
// when an open pin's types cannot be listed, which also ends the search.
IPin* CMediaTypeChecker::FindStreamPin(HRESULT* phr, IBaseFilter* filter, int32_t index, int32_t kind,
                                       PIN_DIRECTION direction, bool connectedOnly)
{
    int32_t count = 0;
    for (const auto& pin : PinsOf(filter)) {
        PIN_DIRECTION dir = PINDIR_INPUT;
        if (FAILED(pin->QueryDirection(&dir)) || dir != direction)
            continue;
        if (IsConnected(pin.Get()) != connectedOnly)
            continue;
        CMediaType mt;
        // A connected pin is judged by the type it agreed on, an open one by the first type it
        // offers.
        if (connectedOnly) {
            if (FAILED(pin->ConnectionMediaType(&mt)))
                continue;
        } else {
            ComPtr<IEnumMediaTypes> e;
            AM_MEDIA_TYPE* first = nullptr;
            if (FAILED(pin->EnumMediaTypes(e.GetAddressOf())) || !e || e->Next(1, &first, nullptr) != S_OK || !first) {
                if (phr)
                    *phr = E_FAIL;
                return nullptr;
            }
            mt = *first;
            DeleteMediaType(first);
        }
        // The count rises only on a matching kind. With pins for video, audio and audio, index 2
        // and kind 1, it is 1 at the second pin and 2 at the third, which is returned.
        if (KindOfMediaType(mt) == kind && ++count == index) {
            IPin* out = pin.Get();
            // The pin list drops its own references on return, so the caller's has to be added
            // first.
            out->AddRef();
            return out;
        }
    }
    return nullptr;
}

// Looks only at the first type the pin offers, where the DvInfo format marks interleaved DV. A
// null pin, or one that lists no type, counts as not DV.
bool CMediaTypeChecker::IsDVPin(IPin* pin)
{
    ComPtr<IEnumMediaTypes> e;
    AM_MEDIA_TYPE* first = nullptr;
    if (!pin || FAILED(pin->EnumMediaTypes(e.GetAddressOf())) || !e || e->Next(1, &first, nullptr) != S_OK || !first)
        return false;
    const bool dv = first->formattype == FORMAT_DvInfo;
    // The format is compared before this call because first is gone afterwards.
    DeleteMediaType(first);
    return dv;
}
