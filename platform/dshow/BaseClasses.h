#pragma once
// Base classes for the graph's filters and pins: the filter state machine, pin connection and
// media-type negotiation, input pins that receive samples, output pins that deliver them,
// renderers that pace samples by the graph clock, enumerators and a seeking pass-through.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DShow.h"
#include "platform/com/Sync.h"
#include "DShowGuids.h"
#include "MediaType.h"

std::u16string ToU16(const QString& s);
QString FromU16(const WCHAR* s);
// Copies into a fixed buffer of n characters with a terminator, cutting what does not fit.
void CopyWName(WCHAR* dst, size_t n, const std::u16string& src);
LPWSTR CoTaskMemDupString(const std::u16string& s);

constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
constexpr HRESULT VFW_S_NO_STOP_TIME = 0x00040270;
constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHResult(0x80040208u);
constexpr HRESULT VFW_S_DUPLICATE_NAME = 0x0004022D;
constexpr HRESULT VFW_S_PARTIAL_RENDER = 0x00040242;
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHResult(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHResult(0x80040207u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHResult(0x8004022Au);
constexpr HRESULT VFW_E_NO_CLOCK = MakeHResult(0x80040213u);
constexpr HRESULT VFW_E_DUPLICATE_NAME = MakeHResult(0x8004022Du);

// ---- Enumerators over a snapshot ----
template <class IEnum, class T, const IID& Iid>
class CEnumUnknowns final : public IEnum, public CRefCounted {
public:
    explicit CEnumUnknowns(std::vector<ComPtr<T>> items, size_t pos = 0) : m_items(std::move(items)), m_pos(pos) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IEnum>(this, riid, Iid, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT Next(ULONG c, T** out, ULONG* fetched) override
    {
        if (!out)
            return E_POINTER;
        ULONG n = 0;
        while (n < c && m_pos < m_items.size()) {
            out[n] = m_items[m_pos++].Get();
            out[n]->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == c ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG c) override
    {
        m_pos = std::min(m_items.size(), m_pos + c);
        return m_pos < m_items.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** pp) override
    {
        if (!pp)
            return E_POINTER;
        *pp = new CEnumUnknowns(m_items, m_pos);
        return S_OK;
    }

private:
    std::vector<ComPtr<T>> m_items;
    size_t m_pos = 0;
};
using CEnumPins = CEnumUnknowns<IEnumPins, IPin, IID_IEnumPins>;
using CEnumFilters = CEnumUnknowns<IEnumFilters, IBaseFilter, IID_IEnumFilters>;
using CEnumMonikers = CEnumUnknowns<IEnumMoniker, IMoniker, IID_IEnumMoniker>;

class CEnumMediaTypes final : public IEnumMediaTypes, public CRefCounted {
public:
    explicit CEnumMediaTypes(std::vector<CMediaType> types, size_t pos = 0) : m_types(std::move(types)), m_pos(pos) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT Next(ULONG c, AM_MEDIA_TYPE** out, ULONG* fetched) override;
    HRESULT Skip(ULONG c) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMediaTypes** pp) override;

private:
    std::vector<CMediaType> m_types;
    size_t m_pos = 0;
};

// ---- Samples ----
// A sample over a buffer it owns or over memory kept alive by m_keep (an FFmpeg packet).
class CMediaSample final : public IMediaSample, public CRefCounted {
public:
    explicit CMediaSample(LONG size);
    CMediaSample(BYTE* data, LONG size, std::shared_ptr<void> keep);
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT GetPointer(BYTE** pp) override;
    LONG GetSize() override { return m_size; }
    HRESULT GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    HRESULT SetTime(const REFERENCE_TIME* pStart, const REFERENCE_TIME* pEnd) override;
    HRESULT IsSyncPoint() override { return m_sync ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(BOOL b) override { m_sync = b; return S_OK; }
    HRESULT IsPreroll() override { return m_preroll ? S_OK : S_FALSE; }
    HRESULT SetPreroll(BOOL b) override { m_preroll = b; return S_OK; }
    LONG GetActualDataLength() override { return m_actual; }
    HRESULT SetActualDataLength(LONG len) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** pp) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT IsDiscontinuity() override { return m_discontinuity ? S_OK : S_FALSE; }
    HRESULT SetDiscontinuity(BOOL b) override { m_discontinuity = b; return S_OK; }
    HRESULT GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;
    HRESULT SetMediaTime(const LONGLONG* pStart, const LONGLONG* pEnd) override;

    // The object behind the buffer, for a consumer of the same library (the packet itself).
    const std::shared_ptr<void>& Keep() const { return m_keep; }

private:
    std::unique_ptr<BYTE[]> m_own;  // not cleared: whoever fills the sample writes it all
    BYTE* m_data = nullptr;
    LONG m_size = 0;
    LONG m_actual = 0;
    std::shared_ptr<void> m_keep;
    REFERENCE_TIME m_start = 0, m_end = 0;
    bool m_hasStart = false, m_hasEnd = false;
    LONGLONG m_mtStart = 0, m_mtEnd = 0;
    bool m_hasMediaTime = false;
    BOOL m_sync = FALSE, m_preroll = FALSE, m_discontinuity = FALSE;
    std::unique_ptr<CMediaType> m_type;
};

// ---- Filters and pins ----
class CBasePin;

// The filter's own lock (CCritSec) guards its state, clock and graph pointers.

class CBaseFilter : public IBaseFilter, public IAMFilterMiscFlags, public CRefCounted {
public:
    CBaseFilter(const QString& name, CCritSec* pLock, REFCLSID clsid);
    ~CBaseFilter() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv);

    HRESULT GetClassID(CLSID* pClsID) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    HRESULT SetSyncSource(IReferenceClock* pClock) override;
    HRESULT GetSyncSource(IReferenceClock** pClock) override;
    HRESULT EnumPins(IEnumPins** ppEnum) override;
    HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
    HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    HRESULT QueryVendorInfo(LPWSTR* pVendorInfo) override;
    ULONG GetMiscFlags() override { return 0; }

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // Sends an event to the graph the filter is in; ignored outside a graph.
    HRESULT NotifyEvent(LONG code, LONG_PTR p1, LONG_PTR p2);
    FILTER_STATE State() const;
    bool IsStopped() const { return State() == State_Stopped; }
    bool IsActive() const { return State() != State_Stopped; }
    CCritSec* Lock() const { return m_pLock; }
    IFilterGraph* Graph() const;
    ComPtr<IReferenceClock> Clock() const;
    REFERENCE_TIME StartTime() const;

protected:
    CCritSec* m_pLock;                // guards everything below
    FILTER_STATE m_State = State_Stopped;
    REFERENCE_TIME m_tStart = 0;
    ComPtr<IReferenceClock> m_pClock;
    IFilterGraph* m_pGraph = nullptr;  // not referenced: the graph holds the filter
    IMediaEventSink* m_pSink = nullptr;
    std::u16string m_name;
    CLSID m_clsid;
};

class CBasePin : public IPin {
public:
    CBasePin(CBaseFilter* pFilter, CCritSec* pLock, const QString& name, PIN_DIRECTION dir);
    virtual ~CBasePin();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_pFilter->AddRef(); }
    ULONG Release() override { return m_pFilter->Release(); }
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv);

    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pPin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
    HRESULT QueryId(LPWSTR* Id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // Negotiation hooks.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // Preferred types, from position 0; S_FALSE past the last.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pmt);
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    virtual HRESULT CheckConnect(IPin* pPin);
    HRESULT BeginConnect(IPin* peer);  // m_pLock held
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    virtual HRESULT BreakConnect();
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    bool IsConnected() const;
    ComPtr<IPin> GetConnected() const;
    CMediaType CurrentMediaType() const;
    PIN_DIRECTION Direction() const { return m_dir; }
    const std::u16string& Name() const { return m_name; }
    CBaseFilter* Filter() const { return m_pFilter; }
    REFERENCE_TIME SegmentStart() const { return m_tSegStart; }
    REFERENCE_TIME SegmentStop() const { return m_tSegStop; }
    double SegmentRate() const { return m_dRate; }

protected:
    HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);

    CBaseFilter* m_pFilter;
    CCritSec* m_pLock;           // the filter's lock guards the connection
    std::u16string m_name;
    PIN_DIRECTION m_dir;
    ComPtr<IPin> m_Connected;  // changed under the filter lock and m_peerLock
    // Streaming threads read the peer under m_peerLock alone, a lock held across no call: they
    // may hold locks of their own that a connection, under the filter lock, takes too.
    mutable std::mutex m_peerLock;
    std::atomic<bool> m_bConnected {false};
    void SetConnected(IPin* pin)
    {
        ComPtr<IPin> old;
        std::lock_guard peer(m_peerLock);
        old = std::move(m_Connected);  // released after the lock
        m_Connected = pin;
        m_bConnected = pin != nullptr;
    }
    CMediaType m_mt;
    REFERENCE_TIME m_tSegStart = 0;
    REFERENCE_TIME m_tSegStop = INT64_MAX;
    double m_dRate = 1.0;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(CBaseFilter* pFilter, CCritSec* pLock, const QString& name);
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBasePin::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Checks the state; a sample carrying a new type changes the pin's type. S_FALSE while
    // flushing, VFW_E_WRONG_STATE when stopped.
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT ReceiveCanBlock() override { return S_OK; }
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT Inactive() override;
    bool IsFlushing() const { return m_bFlushing; }

protected:
    std::atomic<bool> m_bFlushing {false};
};

// Ends a stream: reports EC_COMPLETE at end of stream once the filter runs.
class CRenderedInputPin : public CBaseInputPin {
public:
    using CBaseInputPin::CBaseInputPin;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;
    HRESULT Active() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

protected:
    void DoCompleteHandling();
    bool m_bAtEndOfStream = false;  // filter lock
    bool m_bCompleteNotified = false;
};

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(CBaseFilter* pFilter, CCritSec* pLock, const QString& name);
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;

    // Called on the streaming thread, never under the filter lock.
    HRESULT Deliver(IMediaSample* pSample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

protected:
    ComPtr<IMemInputPin> m_pInputPin;  // changed under the filter lock and m_peerLock
};

// IMediaSeeking over the upstream peer of an input pin (for renderers and transforms).
class CPosPassThru : public IMediaSeeking, public CRefCounted {
public:
    CPosPassThru(IUnknown* pOwner, IPin* pPin);
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_pOwner->AddRef(); }
    ULONG Release() override { return m_pOwner->Release(); }
    HRESULT GetCapabilities(DWORD* p) override;
    HRESULT CheckCapabilities(DWORD* p) override;
    HRESULT IsFormatSupported(const GUID* p) override;
    HRESULT QueryPreferredFormat(GUID* p) override;
    HRESULT GetTimeFormat(GUID* p) override;
    HRESULT IsUsingTimeFormat(const GUID* p) override;
    HRESULT SetTimeFormat(const GUID* p) override;
    HRESULT GetDuration(LONGLONG* p) override;
    HRESULT GetStopPosition(LONGLONG* p) override;
    HRESULT GetCurrentPosition(LONGLONG* p) override;
    HRESULT ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf) override;
    HRESULT SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override;
    HRESULT GetPositions(LONGLONG* c, LONGLONG* s) override;
    HRESULT GetAvailable(LONGLONG* e, LONGLONG* l) override;
    HRESULT SetRate(double r) override;
    HRESULT GetRate(double* r) override;
    HRESULT GetPreroll(LONGLONG* p) override;

private:
    ComPtr<IMediaSeeking> Peer();
    IUnknown* m_pOwner;
    IPin* m_pPin;
};

// The IMediaSeeking a renderer or a transform answers with: made at the first request, it
// passes every call to the upstream peer of the filter's input pin and lives as long as the
// filter.
class CSeekingPassThru {
public:
    HRESULT Query(CBaseFilter* filter, IPin* input, void** ppv);

private:
    std::mutex m_mutex;  // guards m_pPosition
    std::unique_ptr<CPosPassThru> m_pPosition;
};

// A renderer: one input pin; cues a sample in Pause, presents samples at their time on the
// clock while running (at once without a clock), reports EC_COMPLETE at end of stream.
class CBaseRenderer : public CBaseFilter {
public:
    CBaseRenderer(REFCLSID clsid, const QString& name);
    ~CBaseRenderer() override;

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
    // Runs on the streaming thread with no lock held.
    virtual HRESULT DoRenderSample(IMediaSample* pSample) = 0;
    virtual void OnStreamStart() {}
    virtual void OnStopStreaming() {}
    // A renderer that plays out a buffer (audio) reports how far ahead it may deliver.
    virtual REFERENCE_TIME RenderAhead() const { return 0; }
    // Paused, the cue is let go once shown and the sample after it waits instead: upstream
    // decodes on while paused, so a run starts warm, at the cost of one sample passed on
    // unseen. Otherwise the cue is held.
    virtual bool LetsGoOfTheCue() const = 0;

    // Pin hooks.
    HRESULT Receive(IMediaSample* pSample);
    HRESULT EndOfStream();
    HRESULT BeginFlush();
    HRESULT EndFlush();

    REFERENCE_TIME LastRenderedTime() const;
    LONG RenderedCount() const;
    // Paused: the samples that end by `until` (stream time of the segment) go unseen and the
    // next one is shown, so a short step forward decodes only the pictures in between instead
    // of seeking back to a key frame. S_OK also when the sample shown holds `until` or the
    // stream has ended; S_FALSE when only a seek can show it (not paused, flushing, `until`
    // before the sample shown).
    HRESULT StepPausedTo(REFERENCE_TIME until);
    // Paused: waits until the sample after the cue is here (or the stream ended, or the state
    // changed), at most until `until`; false when time ran out. A renderer that holds its cue,
    // or of a stream other than video or audio (which may have nothing to show for long), is
    // ready.
    bool WaitReadyToRun(std::chrono::steady_clock::time_point until);

protected:
    class CRendererInputPin;
    void NoteShown(bool hasTime, REFERENCE_TIME st, REFERENCE_TIME en);
    CCritSec m_filterLock;
    std::unique_ptr<CRendererInputPin> m_pInputPin;
    CSeekingPassThru m_seeking;

    // The render state below is guarded by m_renderMutex; waits on m_cv are bounded by the
    // state changes that wake them (Run, Stop, flush).
    mutable std::mutex m_renderMutex;
    std::condition_variable m_cv;
    FILTER_STATE m_renderState = State_Stopped;
    REFERENCE_TIME m_renderStart = 0;
    bool m_bCued = false;
    bool m_bEOS = false;
    bool m_bCompleteSent = false;
    bool m_bFlushing = false;
    bool m_bShownInSegment = false;  // a sample was shown since the start or the last flush
    bool m_bSampleReady = false;     // a sample is in Receive
    REFERENCE_TIME m_rtLastRendered = -1;
    // The times of the sample shown in this segment (none: INT64_MIN) and, paused, the end by
    // which samples are let go of unseen.
    REFERENCE_TIME m_rtShownStart = INT64_MIN, m_rtShownEnd = INT64_MIN;
    REFERENCE_TIME m_rtStepTo = INT64_MIN;
    LONG m_nRendered = 0;
    int m_nInRender = 0;
};
