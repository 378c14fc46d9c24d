// File-type detection: signatures, the extension table with its confirming probe, and the
// probes tried in a fixed order.
#include <QFile>
#include <QFileInfo>

#include "MediaTypeChecker.h"
#include "MediaTypeCheckerInternal.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/PathUtils.h"
#include "media/AsfObjectReader.h"
#include "media/AviHeaderReader.h"
#include "media/DSUtils.h"
#include "media/ParseFrame.h"
#include "media/ProfileParser.h"
#include "platform/com/ModuleConfig.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/MediaType.h"

using namespace AnalysisDetail;

namespace AnalysisDetail {

// Tries the component factory first, with the module's DLL when one is named, and falls back to
// plain COM registration when that fails or gives no object. A caller sees only the fallback's
// error code, and out is owned by the caller on success.
HRESULT CreateFilter(REFCLSID clsid, const QString& module, IBaseFilter** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComponentRequest request;
    if (module.isEmpty())
        request.Init(GUID_NULL, clsid, IID_IBaseFilter);
    else
        request.InitWithDll(module, clsid, IID_IBaseFilter);
    CComponentResult result(out);
    if (SUCCEEDED(CreateComponentObject(request, result)) && *out)
        return S_OK;
    *out = nullptr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(out));
}

// The numbers are the stream kinds used across the class: 0 video, 1 audio, 2 subtitles. 3 stands
// for a type that is none of them, so it must not be used as a kind index.
int32_t KindOfMediaType(const AM_MEDIA_TYPE& mt)
{
    if (mt.majortype == MEDIATYPE_Video)
        return 0;
    if (mt.majortype == MEDIATYPE_Audio)
        return 1;
    if (mt.majortype == MEDIATYPE_Text || mt.majortype == MEDIATYPE_Subtitle)
        return 2;
    return 3;
}

bool IsOutputPin(IPin* pin)
{
    // Starts as input, so a pin that fails the query is not taken for an output.
    PIN_DIRECTION dir = PINDIR_INPUT;
    return pin && SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT;
}

bool IsConnected(IPin* pin)
{
    ComPtr<IPin> to;
    return pin && pin->ConnectedTo(to.GetAddressOf()) == S_OK && to;
}

// Takes a snapshot that holds a reference to each pin, so callers may connect or remove filters
// while walking it. A null filter or a failed enumeration gives an empty list, which callers treat
// as "no pins".
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter)
{
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> e;
    if (!filter || FAILED(filter->EnumPins(e.GetAddressOf())) || !e)
        return pins;
    IPin* p = nullptr;
    while (e->Next(1, &p, nullptr) == S_OK && p) {
        // Next hands over a counted reference; Attach adopts it without adding another, so the pin
        // is released once with the vector.
        pins.push_back(ComPtr<IPin>::Attach(p));
        p = nullptr;
    }
    return pins;
}

namespace {
// Judges a pin by the first type it offers and ignores later ones: a pin offering audio first and
// video second counts as audio. No offer at all gives 3.
int32_t FirstOfferedKind(IPin* pin)
{
    ComPtr<IEnumMediaTypes> e;
    if (FAILED(pin->EnumMediaTypes(e.GetAddressOf())) || !e)
        return 3;
    AM_MEDIA_TYPE* mt = nullptr;
    if (e->Next(1, &mt, nullptr) != S_OK || !mt)
        return 3;
    const int32_t kind = KindOfMediaType(*mt);
    // The enumerator allocates both the structure and its format block, and the caller has to free
    // them. The kind is taken first because mt is gone afterwards.
    DeleteMediaType(mt);
    return kind;
}
} // namespace

// The type agreed on in a connection outranks what the pin offers, since a pin may offer several.
// The first offer is used for an unconnected pin or when the connection's type can't be read.
int32_t KindOfPin(IPin* pin)
{
    if (!pin)
        return 3;
    if (IsConnected(pin)) {
        CMediaType mt;
        if (SUCCEEDED(pin->ConnectionMediaType(&mt)))
            return KindOfMediaType(mt);
    }
    return FirstOfferedKind(pin);
}

// Goes by the first offered type even for connected pins, unlike KindOfPin, so the count doesn't
// change with what the pins are connected to.
int32_t CountOutputPinsOfKind(IBaseFilter* filter, int32_t kind)
{
    int32_t count = 0;
    for (const auto& pin : PinsOf(filter))
        if (IsOutputPin(pin.Get()) && FirstOfferedKind(pin.Get()) == kind)
            ++count;
    return count;
}

QString PinName(IPin* pin)
{
    PIN_INFO info;
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return QString();
    // QueryPinInfo adds a reference to the owning filter. Without this release each name lookup
    // would keep the filter alive after its graph is gone.
    if (info.pFilter)
        info.pFilter->Release();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(info.achName));
}

GUID ClassIdOf(IBaseFilter* filter)
{
    CLSID id = GUID_NULL;
    if (filter)
        filter->GetClassID(&id);
    return id;
}

} // namespace AnalysisDetail

namespace {

std::u16string Wide(const QString& text)
{
    return text.toStdU16String();
}

HRESULT LoadSource(IBaseFilter* source, const QString& path, const AM_MEDIA_TYPE* mt)
{
    auto file = Query<IFileSourceFilter>(source, IID_IFileSourceFilter);
    if (!file)
        return E_NOINTERFACE;
    // The temporary string lives until the end of this full expression, so the pointer is valid
    // for the whole Load call but not after it.
    return file->Load(reinterpret_cast<LPCOLESTR>(Wide(path).c_str()), mt);
}

// Loads the file before the filter joins the graph, so a file the source can't open leaves the
// graph as it was. Probes that share a graph add several filters under this same name; AddFilter
// accepts that and makes the name unique itself.
HRESULT AddFileSource(IGraphBuilder* graph, REFCLSID clsid, const QString& path, const AM_MEDIA_TYPE* mt,
                      ComPtr<IBaseFilter>& source)
{
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(source.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = LoadSource(source.Get(), path, mt)))
        return hr;
    return graph->AddFilter(source.Get(), u"Source Filter");
}

void RemoveUnconnected(IGraphBuilder* graph)
{
    ComPtr<IEnumFilters> e;
    if (FAILED(graph->EnumFilters(e.GetAddressOf())) || !e)
        return;
    // Filters are collected first and removed after the walk, because changing the graph puts its
    // enumerator out of step. The list's references keep them alive until then. A filter without
    // pins counts as unconnected.
    std::vector<ComPtr<IBaseFilter>> loose;
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK && f) {
        auto filter = ComPtr<IBaseFilter>::Attach(f);
        f = nullptr;
        bool connected = false;
        for (const auto& pin : PinsOf(filter.Get()))
            connected = connected || IsConnected(pin.Get());
        if (!connected)
            loose.push_back(filter);
    }
    for (auto& filter : loose)
        graph->RemoveFilter(filter.Get());
}

// Three MPEG audio frames back to back near the start (after an ID3 tag when there is one).
bool HasMpegAudioFrameRun(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(10);
    qint64 start = 0;
    if (head.size() == 10 && head.startsWith("ID3")) {
        const auto b = [&](int i) { return static_cast<qint64>(static_cast<uint8_t>(head[i]) & 0x7F); };
        // An ID3v2 tag stores its size as four bytes of seven bits, not counting the 10-byte
        // header. Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the search starts at byte 267.
        start = 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
    }
    if (!file.seek(start))
        return false;
    // Only these 64 KB are searched, so the whole run has to be found within them. A file that
    // ends before start yields no bytes and the answer is false.
    const QByteArray bytes = file.read(64 * 1024);
    const auto* data = reinterpret_cast<const BYTE*>(bytes.constData());
    const int32_t size = static_cast<int32_t>(bytes.size());
    CParseFrame parser;
    const tagMPAFRAMEINFO any;
    for (int32_t position = 0; position < size;) {
        tagMPAFRAMEINFO first;
        parser.FindFrame(first, data, size, position, any);
        if (first.offset < 0 || first.frameLength <= 0)
            return false;
        int32_t next = first.offset;
        int run = 0;
        tagMPAFRAMEINFO frame = first;
        // Each frame has to begin exactly where the one before it ends. With a first frame at 100
        // and lengths of 417, the next two must lie at 517 and 934; a frame found anywhere else
        // ends the run.
        while (run < 3 && frame.offset == next && frame.frameLength > 0) {
            ++run;
            next = frame.offset + frame.frameLength;
            if (run < 3)
                parser.FindFrame(frame, data, size, next, first);
        }
        if (run == 3)
            return true;
        // A sync pattern can turn up by chance in other data, so a broken run restarts one byte
        // after its first frame rather than after its last, where a real frame could be skipped.
        position = first.offset + 1;
    }
    return false;
}

// An empty result makes CreateFilter ask for the class without naming a DLL.
QString ModuleFor(const QString& componentsPath, REFCLSID clsid)
{
    return componentsPath.isEmpty() ? QString() : GetComponentsPath(componentsPath, clsid);
}

} // namespace

// Goes from cheap to costly: a type given by the caller is accepted once the file proves readable
// and not empty, then come the signature, the probe its extension suggests, and finally each probe
// in turn. The order matters, as the first probe that succeeds decides. When none does, type is 0
// and the result is the last probe's error.
HRESULT CMediaTypeChecker::DetectFileType(const QString& path, int32_t& type)
{
    g_Logger.Write("CMediaFileParser::DetectFileType\r\n");
    const QFileInfo info(path);
    QFile probe(path);
    if (path.isEmpty() || !info.isFile() || !probe.open(QIODevice::ReadOnly))
        return E_FAIL;
    if (probe.size() <= 0)
        return E_FAIL;
    probe.close();
    if (type != 0)
        return S_OK;
    if ((type = DetectTypeBySignature(path)) != 0)
        return S_OK;
    if ((type = DetectTypeByExtension(path)) != 0)
        return S_OK;

    // The remaining probes share this graph, and filters of a failed probe may stay in it until it
    // is released on return. The extension probe used a graph of its own, so nothing of it is left
    // here.
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(graph.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    int32_t found = 0;
    g_Logger.Write("check for avi\r\n");
    if (SUCCEEDED(CheckAvi(graph.Get(), path, found))) {
        type = MFT_AVI;
        return S_OK;
    }
    g_Logger.Write("check for wav\r\n");
    if (SUCCEEDED(checkType(graph.Get(), path, CLSID_AsyncReader, MEDIASUBTYPE_WAVE, CLSID_WAVEParser))) {
        type = MFT_WAV;
        return S_OK;
    }
    g_Logger.Write("check for mkv\r\n");
    if (SUCCEEDED(CheckMkv(graph.Get(), path, found))) {
        type = MFT_MATROSKA;
        return S_OK;
    }
    g_Logger.Write("check for MPEG\r\n");
    found = 0;
    // A success is not enough here: found tells which MPEG type it is, while the other probes each
    // stand for a single type.
    if (SUCCEEDED(CheckMpeg(graph.Get(), path, found)) && found) {
        type = found;
        return S_OK;
    }
    g_Logger.Write("check for asf\r\n");
    if (SUCCEEDED(CheckAsf(graph.Get(), path, found))) {
        type = MFT_WINDOWS_MEDIA;
        return S_OK;
    }
    g_Logger.Write("check for mpa\r\n");
    hr = CheckMpa(graph.Get(), path, found);
    if (SUCCEEDED(hr)) {
        type = MFT_MPEG_AUDIO;
        return S_OK;
    }
    type = 0;
    return hr;
}

int32_t CMediaTypeChecker::DetectTypeBySignature(const QString& path)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::DetectTypeBySignature(path);
}

// The extension only chooses which probe to run; the file's content has to confirm it. 0 means an
// unlisted extension or a failed probe, and DetectFileType then tries all the probes, so a
// Matroska file named .avi can still be recognised.
int32_t CMediaTypeChecker::DetectTypeByExtension(const QString& path)
{
    ComPtr<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                reinterpret_cast<void**>(graph.GetAddressOf()))))
        return 0;
    const QString ext = GetFileExtension(path).toLower();
    const auto is = [&](std::initializer_list<const char*> list) {
        for (const char* e : list)
            if (ext == QLatin1String(e))
                return true;
        return false;
    };
    int32_t type = 0;
    if (is({"avi"})) {
        g_Logger.Write("check for avi\r\n");
        return SUCCEEDED(checkType(graph.Get(), path, CLSID_AsyncReader, MEDIASUBTYPE_Avi, CLSID_AviSplitter)) ? MFT_AVI : 0;
    }
    if (is({"wav"})) {
        g_Logger.Write("check for wav\r\n");
        return SUCCEEDED(checkType(graph.Get(), path, CLSID_AsyncReader, MEDIASUBTYPE_WAVE, CLSID_WAVEParser)) ? MFT_WAV : 0;
    }
    if (is({"mkv", "mka", "webm"})) {
        g_Logger.Write("check for mkv\r\n");
        return SUCCEEDED(CheckMkv(graph.Get(), path, type)) ? MFT_MATROSKA : 0;
    }
    if (is({"vob", "mpg", "mpeg", "mpv", "ts", "m2v", "m2t", "m2ts", "h264", "ves"})) {
        g_Logger.Write("check for MPEG\r\n");
        // CheckMpeg fills in the exact type, since these extensions cover several MPEG kinds and
        // don't settle which one a file holds.
        return SUCCEEDED(CheckMpeg(graph.Get(), path, type)) ? type : 0;
    }
    if (is({"asf", "wmv", "wma", "wm"})) {
        g_Logger.Write("check for asf\r\n");
        return SUCCEEDED(CheckAsf(graph.Get(), path, type)) ? MFT_WINDOWS_MEDIA : 0;
    }
    if (is({"mp3", "mp1", "mp2"})) {
        g_Logger.Write("check for mpa\r\n");
        return SUCCEEDED(CheckMpa(graph.Get(), path, type)) ? MFT_MPEG_AUDIO : 0;
    }
    return 0;
}

// Tells the source to present the file as a byte stream of the given subtype and takes a
// successful connection to the target filter as proof of the type. On success both filters stay
// connected in the caller's graph.
HRESULT CMediaTypeChecker::checkType(IGraphBuilder* graph, const QString& path, REFCLSID sourceId, REFGUID subtype,
                                     REFCLSID targetId)
{
    g_Logger.Write("CMediaFileParser::checkType srcFltrGUID")
        .Write(GuidToString(sourceId))
        .Write(" mediasubtype= ")
        .Write(GuidToString(subtype))
        .Write("\r\n");
    if (!graph)
        return E_POINTER;
    AM_MEDIA_TYPE mt {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = subtype;
    ComPtr<IBaseFilter> source;
    HRESULT hr = AddFileSource(graph, sourceId, path, &mt, source);
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> target;
    if (FAILED(hr = CoCreateInstance(targetId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(target.GetAddressOf()))))
        return hr;
    if (FAILED(hr = graph->AddFilter(target.Get(), u"DST Filter")))
        return hr;
    hr = ConnectFirstPins(graph, source.Get(), target.Get(), nullptr, true);
    if (FAILED(hr)) {
        // Sweeps the whole graph, not just this probe's two filters, so loose filters left by an
        // earlier probe on a shared graph go too.
        RemoveUnconnected(graph);
        graph->RemoveFilter(source.Get());
        return hr;
    }
    return S_OK;
}

// Passes no media type, leaving the source to work out the stream's subtype, and tests with the
// splitter the profile names for AVI, or the standard one when it names none. type is written only
// on success.
HRESULT CMediaTypeChecker::CheckAvi(IGraphBuilder* graph, const QString& path, int32_t& type)
{
    ComPtr<IBaseFilter> source;
    HRESULT hr = AddFileSource(graph, CLSID_AsyncReader, path, nullptr, source);
    if (FAILED(hr))
        return hr;
    GUID clsid = ProfileParser(m_strProfile).GetFilterCLSID(PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 3);
    if (clsid == GUID_NULL)
        clsid = CLSID_AviSplitter;
    ComPtr<IBaseFilter> splitter;
    if (FAILED(hr = CreateFilter(clsid, ModuleFor(m_strComponentsPath, clsid), splitter.GetAddressOf())))
        return hr;
    if (FAILED(hr = graph->AddFilter(splitter.Get(), u"QV AVI Splitter")))
        return hr;
    if (FAILED(hr = ConnectFirstPins(graph, source.Get(), splitter.Get(), nullptr, true)))
        return hr;
    type = MFT_AVI;
    return S_OK;
}

HRESULT CMediaTypeChecker::CheckMkv(IGraphBuilder* graph, const QString& path, int32_t& type)
{
    ComPtr<IBaseFilter> source;
    HRESULT hr = AddFileSource(graph, CLSID_AsyncReader, path, nullptr, source);
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> splitter;
    if (FAILED(hr = CreateFilter(CLSID_MkvSplitter, QString(), splitter.GetAddressOf())))
        return hr;
    if (FAILED(hr = graph->AddFilter(splitter.Get(), u"MKV Splitter")))
        return hr;
    if (FAILED(hr = ConnectFirstPins(graph, source.Get(), splitter.Get(), nullptr, true)))
        return hr;
    type = MFT_MATROSKA;
    return S_OK;
}

// Connecting the demultiplexer is only the first test; the type then comes from the file's bytes.
// An unrecognised stream gives type 0 and E_FAIL, so callers never see success without a type.
HRESULT CMediaTypeChecker::CheckMpeg(IGraphBuilder* graph, const QString& path, int32_t& type)
{
    ComPtr<IBaseFilter> source;
    HRESULT hr = AddFileSource(graph, m_nAltMpegSource ? CLSID_AltMpegSource : CLSID_AsyncReader, path, nullptr, source);
    if (FAILED(hr))
        return hr;
    const GUID clsid = ProfileParser(m_strProfile).GetFilterCLSID(PROFILE_ROLE_DMX, PROFILE_ATTR_CONTAINER, 0);
    ComPtr<IBaseFilter> demux;
    if (FAILED(hr = CreateFilter(clsid, ModuleFor(m_strComponentsPath, clsid), demux.GetAddressOf())))
        return hr;
    if (FAILED(hr = graph->AddFilter(demux.Get(), u"MPEG2 Splitter")))
        return hr;
    if (FAILED(hr = ConnectFirstPins(graph, source.Get(), demux.Get(), nullptr, true)))
        return hr;
    // Has to be set before the next call, which gets only the filter and reads the file through
    // this member.
    m_strProbePath = path;
    if (FAILED(hr = ReadMpegStreamType(demux.Get(), type)))
        return hr;
    return type != 0 ? S_OK : E_FAIL;
}

// Needs no graph, so that parameter goes unused: the object reader decides from the file alone. A
// file that can't be opened fails like one that isn't ASF.
HRESULT CMediaTypeChecker::CheckAsf(IGraphBuilder*, const QString& path, int32_t& type)
{
    HRESULT open = S_OK;
    AsfObjectReader reader(path, &open);
    bool asf = false;
    if (SUCCEEDED(open) && SUCCEEDED(reader.IsAsf(&asf)) && asf) {
        type = MFT_WINDOWS_MEDIA;
        return S_OK;
    }
    return E_FAIL;
}

// Has two routes. If the Windows Media reader loads the file and joins the graph, anything that is
// not ASF is taken as MPEG audio. Otherwise the MPEG-1 splitter has to connect, and its pins and a
// run of frames decide.
HRESULT CMediaTypeChecker::CheckMpa(IGraphBuilder* graph, const QString& path, int32_t& type)
{
    ComPtr<IBaseFilter> reader;
    HRESULT hr = CoCreateInstance(CLSID_WMAsfReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(reader.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    // Our ASF reader opens ASF only; an MPEG audio file it cannot load goes the splitter way,
    // as when the reader cannot join the graph.
    const AM_MEDIA_TYPE none {};
    if (SUCCEEDED(LoadSource(reader.Get(), path, &none)) && SUCCEEDED(graph->AddFilter(reader.Get(), u"Source Filter"))) {
        HRESULT open = S_OK;
        AsfObjectReader asfReader(path, &open);
        bool asf = false;
        if (FAILED(hr = asfReader.IsAsf(&asf)))
            return hr;
        if (!asf) {
            type = MFT_MPEG_AUDIO;
            return S_OK;
        }
        return E_FAIL;
    }
    ComPtr<IBaseFilter> source;
    if (FAILED(hr = AddFileSource(graph, CLSID_AsyncReader, path, nullptr, source)))
        return hr;
    ComPtr<IBaseFilter> splitter;
    if (FAILED(hr = CoCreateInstance(CLSID_MPEG1Splitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(splitter.GetAddressOf()))))
        return hr;
    if (FAILED(hr = graph->AddFilter(splitter.Get(), u"Microsoft Mpeg1 Splitter")))
        return hr;
    if (FAILED(hr = ConnectFirstPins(graph, source.Get(), splitter.Get(), nullptr, true)))
        return hr;
    // A pin that offers video among any of its types makes it a system stream. Nothing audible:
    // a splitter that offers no audio is not an MPEG audio file either; nor is noise that a
    // lenient splitter takes for one without a run of real frames.
    DSUtils::CDSFilter split;
    split.Attach(splitter.Get());
    if (!split.FindPinByMajorType(PINDIR_OUTPUT, MEDIATYPE_Video).IsEmpty() || CountOutputPinsOfKind(splitter.Get(), 1) == 0
        || !HasMpegAudioFrameRun(path))
        return E_FAIL;
    type = MFT_MPEG_AUDIO;
    return S_OK;
}

// The filter is only checked for null. S_OK doesn't mean a type was found: an unknown stream kind
// can leave type at 0, which CheckMpeg turns into a failure.
HRESULT CMediaTypeChecker::ReadMpegStreamType(IBaseFilter* demultiplexer, int32_t& type)
{
    if (!demultiplexer)
        return E_POINTER;
    // Our demultiplexer has no parameter interface; the stream kind it would report is read
    // from the file's own bytes.
    type = FileTypeForMpegStreamKind(ReadMpegStreamKindFromBytes(m_strProbePath));
    return S_OK;
}

bool CMediaTypeChecker::HasGpsOrGSensorChunk() const
{
    if (m_nFileType != MFT_AVI)
        return false;
    try {
        AviHeaderReader reader(m_strPath);
        if (!reader.IsOpen())
            return false;
        DWORD code = 0, size = 0, listType = 0;
        reader.ReadChunkHeader(&code, &size, &listType);
        reader.SkipChunk(size);
        // Nothing follows the first chunk, so there is no second header to read.
        if (reader.Position() >= reader.FileSize())
            return false;
        reader.ReadChunkHeader(&code, &size, &listType);
        // Only the chunk right after the first one is compared. Codes are little-endian, first
        // letter in the lowest byte: "gpsa" is 0x61737067. The casts through uint8_t keep a signed
        // char from spreading its sign bit.
        for (const char* tag : {"gpsa", "gps0", "gsea", "gsen"})
            if (code == (uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16
                         | uint32_t(uint8_t(tag[3])) << 24))
                return true;
    } catch (const AviChunkError&) {
    }
    return false;
}

// Needs the graph built and its video output connected, since the times come from that pin. Asks
// twice: first for the count, then for the values.
void CMediaTypeChecker::ReadMp4SampleTimes()
{
    if (m_nFileType != MFT_MP4 || !m_pStreamFilter)
        return;
    ComPtr<IPin> pin = ComPtr<IPin>::Attach(FindStreamPin(nullptr, m_pStreamFilter.Get(), 1, 0, PINDIR_OUTPUT, true));
    auto config = pin ? Query<IModuleConfig>(pin.Get(), IID_IModuleConfig) : ComPtr<IModuleConfig>();
    if (!config)
        return;
    VARIANT value;
    if (FAILED(config->GetValue(&MDP_SampleTimes, &value)) || value.llVal <= 0)
        return;
    std::vector<int64_t> times(size_t(value.llVal));
    // byref shares its storage with llVal, so this overwrites the count; the vector has to be
    // sized before. A count of 300 means a buffer of 300 64-bit values, 2400 bytes, which stays
    // owned by times.
    value.byref = times.data();
    // The member is replaced only when the second call succeeds; otherwise the list it held stays
    // as it was.
    if (SUCCEEDED(config->GetValue(&MDP_SampleTimes, &value)))
        m_sampleTimes = std::move(times);
}
