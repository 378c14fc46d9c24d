/*
 * Implements the built-in reference clock, file source and sample grabber, and builds the
 * registration table through which these and the demultiplexers, decoders and graph objects are
 * created. The file source exposes its pin once a file is loaded and describes it as a byte
 * stream. The grabber sits in the middle of a chain or at its end: its input pin hands samples to
 * the filter, which buffers them, calls the callback and delivers them downstream. Settings of
 * both filters are guarded by the filter lock, which the grabber releases around callbacks and
 * delivery. Each table entry holds a factory that makes a new object when called.
 */
#include "BuiltinFilters.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "FfmpegDecoder.h"
#include "FfmpegDemux.h"

// ---- Clock ----
HRESULT CSystemClock::QueryInterface(REFIID riid, void** ppv)
{
    return QueryOneInterface<IReferenceClock>(this, riid, IID_IReferenceClock, ppv);
}

namespace {

// Steady time in units of 100 ns, 10000000 to the second. Being steady, it doesn't jump when the
// system's date or time is set.
int64_t SteadyNow()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

} // namespace

// A negative anchor means the rate was never adjusted, and the steady time is returned as it is.
// Otherwise the time since the anchor is scaled: at 100 ppm, 10000000 elapsed units count as about
// 10001000.
HRESULT CSystemClock::GetTime(REFERENCE_TIME* pTime)
{
    if (!pTime)
        return E_POINTER;
    std::lock_guard lk(m_mutex);
    const int64_t now = SteadyNow();
    *pTime = m_anchorSteady < 0 ? now : m_anchorTime + int64_t(double(now - m_anchorSteady) * (1.0 + m_ppm * 1e-6));
    return S_OK;
}

void CSystemClock::SetRateAdjustment(double ppm)
{
    std::lock_guard lk(m_mutex);
    // Re-anchored where the clock stands now, so the new rate starts without a step.
    const int64_t now = SteadyNow();
    // The time elapsed so far is counted at the old rate, so this must come before m_ppm changes.
    // After 10 s at 100 ppm the new anchor lies about 100010000 units past the old one. On the
    // first call the anchor is the steady time itself, which is what GetTime returned until then.
    m_anchorTime = m_anchorSteady < 0 ? now : m_anchorTime + int64_t(double(now - m_anchorSteady) * (1.0 + m_ppm * 1e-6));
    m_anchorSteady = now;
    // Limited to kMaxRatePpm either way, so RateAdjustment may return less than was asked for.
    m_ppm = std::clamp(ppm, -kMaxRatePpm, kMaxRatePpm);
}

double CSystemClock::RateAdjustment() const
{
    std::lock_guard lk(m_mutex);
    return m_ppm;
}

// ---- File source ----
class CFileSource::COutputPin final : public CBasePin {
public:
    explicit COutputPin(CFileSource* f) : CBasePin(f, &f->m_filterLock, QStringLiteral("Output"), PINDIR_OUTPUT), m_src(f) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        return pmt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    // Offers a single type, the one stored by Load, and none before a file is loaded.
    HRESULT GetMediaType(int i, CMediaType* pmt) override
    {
        if (i != 0 || m_src->m_path.isEmpty())
            return S_FALSE;
        *pmt = m_src->m_type;
        return S_OK;
    }
    // End of stream and flushes travel downstream into input pins, so a call of these on an output
    // pin is refused.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

private:
    CFileSource* m_src;
};

CFileSource::CFileSource(REFCLSID clsid)
    : CBaseFilter(QStringLiteral("File Source (Async.)"), &m_filterLock, clsid),
      m_pOutput(std::make_unique<COutputPin>(this))
{
}

CFileSource::~CFileSource() = default;

HRESULT CFileSource::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFileSourceFilter) {
        *ppv = static_cast<IFileSourceFilter*>(this);
        AddRef();
        return S_OK;
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The pin exists for callers only after Load has set the path. GetPin applies the same test, so
// count and pins agree.
int CFileSource::GetPinCount()
{
    CAutoLock lock(m_filterLock);
    return m_path.isEmpty() ? 0 : 1;
}

CBasePin* CFileSource::GetPin(int n)
{
    CAutoLock lock(m_filterLock);
    return n == 0 && !m_path.isEmpty() ? m_pOutput.get() : nullptr;
}

// Takes one file for the life of the filter: a second call fails with E_UNEXPECTED. The file is
// checked but not opened here, and those checks run before the filter lock is taken, so a slow
// disk doesn't hold up other callers.
HRESULT CFileSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt)
{
    if (!pszFileName)
        return E_POINTER;
    const QString path = FromU16(pszFileName);
    const QFileInfo fi(path);
    // A missing file in an existing folder gives "file not found"; if the folder is missing too,
    // it gives "path not found".
    if (!fi.exists())
        return HRESULT_FROM_WIN32(fi.dir().exists() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    // Pipes and devices are sources too; the reader never blocks on them for good.
    if (fi.isDir() || !fi.isReadable())
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    CAutoLock lock(m_filterLock);
    if (!m_path.isEmpty())
        return E_UNEXPECTED;
    m_path = path;
    // The old type is released before the caller's is taken over. The major type is then forced to
    // a stream whatever the caller passed, as the output pin accepts nothing else; the caller's
    // subtype is kept.
    FreeMediaType(m_type);
    if (pmt)
        m_type = *pmt;
    m_type.majortype = MEDIATYPE_Stream;
    return S_OK;
}

// The name is returned in memory from the COM task allocator, which the caller must free. The
// output is set to null first, so it is defined even when no file is loaded and the call fails.
HRESULT CFileSource::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt)
{
    if (!ppszFileName)
        return E_POINTER;
    CAutoLock lock(m_filterLock);
    *ppszFileName = nullptr;
    if (m_path.isEmpty())
        return E_FAIL;
    *ppszFileName = CoTaskMemDupString(ToU16(m_path));
    // The media type is optional, and a caller that asks for it gets a copy of its own to release.
    if (pmt)
        CopyMediaType(pmt, &m_type);
    return S_OK;
}

// ---- Sample grabber ----
class CSampleGrabber::COutputPin final : public CBaseOutputPin {
public:
    explicit COutputPin(CSampleGrabber* g) : CBaseOutputPin(g, &g->m_filterLock, QStringLiteral("Output")), m_g(g) {}
    // The grabber doesn't convert, so the output must match the input's major type and subtype.
    // The format block isn't compared. The input has to be connected first, or there is no type to
    // match.
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        if (!m_g->GetPin(0)->IsConnected())
            return VFW_E_NOT_CONNECTED;
        const CMediaType in = m_g->GetPin(0)->CurrentMediaType();
        return in.majortype == pmt->majortype && in.subtype == pmt->subtype ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int i, CMediaType* pmt) override
    {
        if (i != 0 || !m_g->GetPin(0)->IsConnected())
            return S_FALSE;
        *pmt = m_g->GetPin(0)->CurrentMediaType();
        return S_OK;
    }
    // Sends a seeking request to the filter, whose pass-through is bound to the input pin. A
    // renderer downstream that asks its peer pin for seeking thus reaches past the grabber to
    // whatever is connected upstream.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IMediaSeeking)
            return m_g->QueryInterface(riid, ppv);
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }

private:
    CSampleGrabber* m_g;
};

// Forwards the stream calls to the output pin when that is connected. Otherwise the grabber is the
// end of the chain and the pin acts as a rendered one.
class CSampleGrabber::CInputPin final : public CRenderedInputPin {
public:
    explicit CInputPin(CSampleGrabber* g) : CRenderedInputPin(g, &g->m_filterLock, QStringLiteral("Input")), m_g(g) {}
    // A field of m_accept left at GUID_NULL matches anything: with only the major type set to
    // video, video of any subtype is taken. The three fields are tested separately and all must
    // pass.
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        CAutoLock lock(m_g->m_filterLock);
        const CMediaType& a = m_g->m_accept;
        if (!(a.majortype == GUID_NULL) && !(a.majortype == pmt->majortype))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (!(a.subtype == GUID_NULL) && !(a.subtype == pmt->subtype))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (!(a.formattype == GUID_NULL) && !(a.formattype == pmt->formattype))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    HRESULT Receive(IMediaSample* s) override
    {
        const HRESULT hr = CBaseInputPin::Receive(s);
        return hr == S_OK ? m_g->Receive(s) : hr;
    }
    // Without a connected output nobody downstream will report the end, so the rendered pin
    // handles it. With one, the event is just passed on.
    HRESULT EndOfStream() override
    {
        if (m_g->m_pOutput->IsConnected())
            return m_g->m_pOutput->DeliverEndOfStream();
        return CRenderedInputPin::EndOfStream();
    }
    // The pin's own state changes before the flush goes downstream, and EndFlush keeps the same
    // order.
    HRESULT BeginFlush() override
    {
        CRenderedInputPin::BeginFlush();
        return m_g->m_pOutput->IsConnected() ? m_g->m_pOutput->DeliverBeginFlush() : S_OK;
    }
    HRESULT EndFlush() override
    {
        CRenderedInputPin::EndFlush();
        return m_g->m_pOutput->IsConnected() ? m_g->m_pOutput->DeliverEndFlush() : S_OK;
    }
    // The segment is noted on this pin as well as passed on, so both sides of the grabber work
    // with the same start, stop and rate.
    HRESULT NewSegment(REFERENCE_TIME a, REFERENCE_TIME b, double r) override
    {
        CBasePin::NewSegment(a, b, r);
        return m_g->m_pOutput->IsConnected() ? m_g->m_pOutput->DeliverNewSegment(a, b, r) : S_OK;
    }

private:
    CSampleGrabber* m_g;
};

CSampleGrabber::CSampleGrabber()
    : CBaseFilter(QStringLiteral("SampleGrabber"), &m_filterLock, CLSID_SampleGrabber),
      m_pInput(std::make_unique<CInputPin>(this)),
      m_pOutput(std::make_unique<COutputPin>(this))
{
}

CSampleGrabber::~CSampleGrabber() = default;

HRESULT CSampleGrabber::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_ISampleGrabber) {
        *ppv = static_cast<ISampleGrabber*>(this);
        AddRef();
        return S_OK;
    }
    if (riid == IID_IMediaSeeking)
        return m_seeking.Query(this, m_pInput.get(), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Counts as a renderer only while the output is open, in line with EndOfStream, which switches on
// the same condition.
ULONG CSampleGrabber::GetMiscFlags()
{
    return m_pOutput->IsConnected() ? 0 : AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

CBasePin* CSampleGrabber::GetPin(int n)
{
    return n == 0 ? static_cast<CBasePin*>(m_pInput.get()) : n == 1 ? m_pOutput.get() : nullptr;
}

// Handles a sample in three steps: settings and buffer under the lock, then the callback, then
// delivery downstream. In one-shot mode the first sample goes through all three, and later ones
// are turned away at the top with S_FALSE.
HRESULT CSampleGrabber::Receive(IMediaSample* s)
{
    ComPtr<ISampleGrabberCB> cb;
    LONG kind;
    {
        CAutoLock lock(m_filterLock);
        if (m_oneShot && m_gotOne)
            return S_FALSE;
        m_gotOne = true;
        // Copied to a local ComPtr, which keeps the callback object alive through the call even if
        // SetCallback replaces it meanwhile.
        cb = m_callback;
        kind = m_callbackKind;
        // Keeps a copy of the bytes for GetCurrentBuffer and a reference to the sample for
        // GetCurrentSample. The reference keeps the sample from going back to its allocator until
        // the next one replaces it, so it takes up one of the allocator's buffers.
        if (m_buffer) {
            BYTE* p = nullptr;
            s->GetPointer(&p);
            m_buffered.assign(p, p + s->GetActualDataLength());
            m_lastSample = s;
        }
    }
    // The callback runs without our lock, so it may call back into the grabber.
    if (cb) {
        REFERENCE_TIME a = 0, b = 0;
        s->GetTime(&a, &b);
        // Sample times are in 100 ns units, while the callback takes seconds: 15000000 becomes
        // 1.5.
        const double seconds = double(a) / 10000000.0;
        // Zero selects SampleCB, and any other value BufferCB. BufferCB gets the sample's own
        // memory and not a copy, so a callback that needs the bytes later must copy them. The
        // callback's result is ignored.
        if (kind == 0) {
            cb->SampleCB(seconds, s);
        } else {
            BYTE* p = nullptr;
            s->GetPointer(&p);
            cb->BufferCB(seconds, p, s->GetActualDataLength());
        }
    }
    HRESULT hr = S_OK;
    if (m_pOutput->IsConnected())
        hr = m_pOutput->Deliver(s);
    // Read again under the lock, since the callback may have switched the mode. S_FALSE tells the
    // sender to stop sending, although this sample was handled.
    bool oneShot;
    {
        CAutoLock lock(m_filterLock);
        oneShot = m_oneShot;
    }
    return oneShot ? S_FALSE : hr;
}

// Also re-arms the grabber: each call clears m_gotOne, so setting the same mode again lets one
// more sample through.
HRESULT CSampleGrabber::SetOneShot(BOOL OneShot)
{
    CAutoLock lock(m_filterLock);
    m_oneShot = OneShot;
    m_gotOne = false;
    return S_OK;
}

// Sets what the input pin's CheckMediaType will accept. A null type lifts the restriction. A
// connection already made isn't checked again.
HRESULT CSampleGrabber::SetMediaType(const AM_MEDIA_TYPE* pType)
{
    CAutoLock lock(m_filterLock);
    if (pType)
        m_accept = *pType;
    else
        FreeMediaType(m_accept);
    return S_OK;
}

HRESULT CSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* pType)
{
    if (!pType)
        return E_POINTER;
    return m_pInput->ConnectionMediaType(pType);
}

// Turning buffering off leaves the last copy in place, but GetCurrentBuffer refuses to hand it out
// while the mode is off.
HRESULT CSampleGrabber::SetBufferSamples(BOOL BufferThem)
{
    CAutoLock lock(m_filterLock);
    m_buffer = BufferThem;
    return S_OK;
}

// Works in two calls: with a null pBuffer it returns the size needed, and with a buffer it copies.
// Sizes are in bytes even though pBuffer points to LONG. With 1000 bytes held, a size of 800 fails
// with E_OUTOFMEMORY, while 2000 succeeds and is set to 1000. A larger sample may arrive between
// the two calls, so the second can fail for size.
HRESULT CSampleGrabber::GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer)
{
    if (!pBufferSize)
        return E_POINTER;
    CAutoLock lock(m_filterLock);
    if (!m_buffer)
        return E_INVALIDARG;
    if (m_buffered.empty())
        return VFW_E_WRONG_STATE;
    if (!pBuffer) {
        *pBufferSize = LONG(m_buffered.size());
        return S_OK;
    }
    if (*pBufferSize < LONG(m_buffered.size()))
        return E_OUTOFMEMORY;
    std::memcpy(pBuffer, m_buffered.data(), m_buffered.size());
    *pBufferSize = LONG(m_buffered.size());
    return S_OK;
}

// The reference is added under the lock, before Receive can replace the sample. The caller must
// release it.
HRESULT CSampleGrabber::GetCurrentSample(IMediaSample** ppSample)
{
    if (!ppSample)
        return E_POINTER;
    CAutoLock lock(m_filterLock);
    *ppSample = m_lastSample.Get();
    if (!*ppSample)
        return VFW_E_WRONG_STATE;
    (*ppSample)->AddRef();
    return S_OK;
}

// Takes effect with the next sample; a callback already under way finishes on the reference
// Receive took. A null callback turns the calls off.
HRESULT CSampleGrabber::SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback)
{
    CAutoLock lock(m_filterLock);
    m_callback = pCallback;
    m_callbackKind = WhichMethodToCallback;
    return S_OK;
}

// ---- Registrations ----
namespace {

// Builds a factory for class T. The arguments are captured by value, because the factory runs long
// after this function has returned.
template <class T, class... Args>
std::function<IUnknown*(HRESULT*)> Maker(Args... args)
{
    return [=](HRESULT* phr) -> IUnknown* {
        *phr = S_OK;
        // The cast goes through IBaseFilter because a filter with a second COM interface holds
        // more than one IUnknown base, and a direct conversion would be ambiguous.
        return static_cast<IBaseFilter*>(new T(args...));
    };
}

// Describes a demultiplexer entry, with the container list handed to each filter it creates. An
// entry without an input lists no input types. The default merit keeps an entry out of automatic
// selection, so it is reached by its class id.
CFilterRegistration Demux(REFCLSID clsid, const QString& name, std::vector<QByteArray> formats, bool hasInput,
                          DWORD merit = MERIT_DO_NOT_USE)
{
    CFilterRegistration r;
    r.clsid = clsid;
    r.friendlyName = name;
    r.merit = merit;
    r.categories = {CLSID_LegacyAmFilterCategory};
    if (hasInput)
        r.inputTypes = {{MEDIATYPE_Stream, GUID_NULL}};
    const CLSID id = clsid;
    r.create = [id, name, formats, hasInput](HRESULT* phr) -> IUnknown* {
        *phr = S_OK;
        return static_cast<IBaseFilter*>(new CFfmpegDemux(id, name, formats, hasInput));
    };
    return r;
}

// Describes a decoder entry. Each one lists both video and audio input with any subtype, whatever
// its name says, and passes only its class id and name to the filter.
CFilterRegistration Decoder(REFCLSID clsid, const QString& name, DWORD merit = MERIT_DO_NOT_USE,
                            std::vector<GUID> categories = {CLSID_LegacyAmFilterCategory})
{
    CFilterRegistration r;
    r.clsid = clsid;
    r.friendlyName = name;
    r.merit = merit;
    r.categories = std::move(categories);
    r.inputTypes = {{MEDIATYPE_Video, GUID_NULL}, {MEDIATYPE_Audio, GUID_NULL}};
    const CLSID id = clsid;
    r.create = [id, name](HRESULT* phr) -> IUnknown* {
        *phr = S_OK;
        return static_cast<IBaseFilter*>(new CFfmpegDecoder(id, name));
    };
    return r;
}

} // namespace

std::vector<CFilterRegistration> BuiltinRegistrations()
{
    std::vector<CFilterRegistration> regs;
    // Adds an entry for an object that isn't a filter, so it gets no category and no input types.
    // Such entries are reached by class id.
    const auto plain = [&](REFCLSID clsid, const QString& name, std::function<IUnknown*(HRESULT*)> make) {
        CFilterRegistration r;
        r.clsid = clsid;
        r.friendlyName = name;
        r.isFilter = false;
        r.create = std::move(make);
        regs.push_back(std::move(r));
    };
    // Both graph class ids lead to the same factory, so the "no thread" one yields the same kind
    // of object.
    plain(CLSID_FilterGraph, QStringLiteral("Filter Graph"), CreateFilterGraph);
    plain(CLSID_FilterGraphNoThread, QStringLiteral("Filter Graph No Thread"), CreateFilterGraph);
    plain(CLSID_SystemDeviceEnum, QStringLiteral("System Device Enumerator"), CreateDeviceEnumerator);
    plain(CLSID_FilterMapper2, QStringLiteral("Filter Mapper2"), CreateFilterMapper);
    plain(CLSID_SystemClock, QStringLiteral("System Clock"), [](HRESULT* phr) -> IUnknown* {
        *phr = S_OK;
        return static_cast<IReferenceClock*>(new CSystemClock);
    });

    CFilterRegistration src;
    src.clsid = CLSID_AsyncReader;
    src.friendlyName = QStringLiteral("File Source (Async.)");
    src.merit = MERIT_UNLIKELY;
    src.categories = {CLSID_LegacyAmFilterCategory};
    src.create = Maker<CFileSource>();
    regs.push_back(src);
    // The maker's asynchronous file source for MPEG files: a byte source like the one above,
    // which the MPEG demultiplexer reads.
    CFilterRegistration alt = src;
    // The copy keeps the categories of the first source but needs a factory of its own: the class
    // id passed there is the one the filter is constructed with.
    alt.clsid = CLSID_AltMpegSource;
    alt.friendlyName = QStringLiteral("MPEG Source");
    alt.merit = MERIT_DO_NOT_USE;
    alt.create = Maker<CFileSource>(CLSID_AltMpegSource);
    regs.push_back(alt);

    // One demultiplexer for every container, picked by rendering; the named class ids take only
    // their own containers, so a probe by class id tells the container apart.
    regs.push_back(Demux(CLSID_FfmpegDemux, QStringLiteral("Media Demultiplexer"), {}, true, MERIT_NORMAL));
    regs.push_back(Demux(CLSID_AviSplitter, QStringLiteral("AVI Splitter"), {"avi"}, true));
    regs.push_back(Demux(CLSID_CameraAviSplitter, QStringLiteral("QV AVI Splitter"), {"avi"}, true));
    regs.push_back(Demux(CLSID_DVSplitter, QStringLiteral("DV Splitter"), {"dv", "avi"}, true));
    regs.push_back(Demux(CLSID_WAVEParser, QStringLiteral("Wave Parser"), {"wav"}, true));
    regs.push_back(Demux(CLSID_MPEG1Splitter, QStringLiteral("MPEG-I Stream Splitter"), {"mpeg", "mp3", "mpegvideo"}, true));
    regs.push_back(Demux(CLSID_MPEG2Demultiplexer, QStringLiteral("MPEG-2 Demultiplexer"), {"mpeg", "mpegts", "mpegvideo", "vob"}, true));
    regs.push_back(Demux(CLSID_VendorMpegDemuxer, QStringLiteral("MPEG Demultiplexer"),
                         {"mpeg", "mpegts", "mpegvideo", "vob", "h264"}, true));
    // The only demultiplexer entry here made without an input, so it lists no input type to be
    // matched against a source.
    regs.push_back(Demux(CLSID_WMAsfReader, QStringLiteral("WM ASF Reader"), {"asf"}, false));
    regs.push_back(Demux(CLSID_MkvSplitter, QStringLiteral("MKV Splitter"), {"matroska", "webm"}, true));
    regs.push_back(Demux(CLSID_MpaDemuxer, QStringLiteral("MPA Demuxer"), {"mp3"}, true));
    regs.push_back(Demux(CLSID_Mp4Demuxer, QStringLiteral("MP4 Demultiplexer"), {"mov", "mp4"}, true));
    regs.push_back(Demux(CLSID_VendorMp4Demuxer, QStringLiteral("MP4 Demultiplexer (vendor)"), {"mov", "mp4"}, true));
    regs.push_back(Demux(CLSID_FlvDemuxer, QStringLiteral("FLV Demultiplexer"), {"flv"}, true));

    // As with the demultiplexers, one general entry has normal merit and the named ones keep
    // MERIT_DO_NOT_USE, so they don't compete with it when a graph is built automatically.
    regs.push_back(Decoder(CLSID_FfmpegDecoder, QStringLiteral("Media Decoder"), MERIT_NORMAL));
    regs.push_back(Decoder(CLSID_VendorMpeg2Decoder, QStringLiteral("MPEG2 Decoder")));
    regs.push_back(Decoder(CLSID_VendorAvcDecoderHd, QStringLiteral("AVC Decoder")));
    regs.push_back(Decoder(CLSID_VendorAvcDecoderSd, QStringLiteral("AVC Decoder (SD)")));
    regs.push_back(Decoder(CLSID_DtvDvdDecoder, QStringLiteral("Microsoft DTV-DVD Video Decoder")));
    regs.push_back(Decoder(CLSID_GenericVideoDecoder, QStringLiteral("ffdshow Video Decoder")));
    regs.push_back(Decoder(CLSID_Vp8Decoder, QStringLiteral("Quorvelan VP8 Decoder")));
    regs.push_back(Decoder(CLSID_VorbisDecoder, QStringLiteral("Quorvelan Vorbis Decoder")));
    // The DMO decoders are found by friendly name in their category; each name needs its own
    // class id, derived from the wrapper's.
    const char* dmos[] = {"WMVideo Decoder DMO", "Mpeg4s Decoder DMO", "Mpeg43 Decoder DMO"};
    for (int i = 0; i < 3; ++i) {
        CLSID id = CLSID_DMOWrapperFilter;
        // Adds 1, 2 and 3 to the last byte of the wrapper's id, wrapping within the byte, so the
        // three ids differ from each other and from the wrapper's. They depend on the order of the
        // names above: moving a name gives it another id.
        id.Data4[7] = uint8_t(id.Data4[7] + 1 + i);
        // Listed under the DMO video decoder category alone, in place of the default filter
        // category.
        regs.push_back(Decoder(id, QString::fromLatin1(dmos[i]), MERIT_DO_NOT_USE, {DMOCATEGORY_VIDEO_DECODER}));
    }

    CFilterRegistration nul;
    nul.clsid = CLSID_NullRenderer;
    nul.friendlyName = QStringLiteral("Null Renderer");
    nul.categories = {CLSID_LegacyAmFilterCategory};
    // A pair of GUID_NULL places no limit on major type or subtype.
    nul.inputTypes = {{GUID_NULL, GUID_NULL}};
    nul.isRenderer = true;
    nul.create = Maker<CNullRenderer>();
    regs.push_back(nul);

    // Not marked as a renderer here, since that depends on the connection: GetMiscFlags answers it
    // for each instance.
    CFilterRegistration grab;
    grab.clsid = CLSID_SampleGrabber;
    grab.friendlyName = QStringLiteral("SampleGrabber");
    grab.categories = {CLSID_LegacyAmFilterCategory};
    grab.inputTypes = {{GUID_NULL, GUID_NULL}};
    grab.create = Maker<CSampleGrabber>();
    regs.push_back(grab);
    return regs;
}
