// Sample grabbing: the analysis graph runs for a moment without a clock, with a sample grabber
// spliced into one or every stream connection, and is then put back as it was. Every wait for
// the graph is bounded.
#include <algorithm>
#include <cstring>
#include <memory>

#include "MediaTypeChecker.h"
#include "MediaTypeCheckerInternal.h"
#include "media/CustomDmp.h"
#include "core/Logger.h"
#include "platform/dshow/DShowGuids.h"

using namespace AnalysisDetail;

namespace {

// Collects up to 1 MiB of sample bytes; aborts the graph once the buffer is full. BufferCB runs
// on the streaming thread while the caller waits; the caller reads the buffer after Stop.
// Grabber callbacks are not counted: the operation that creates one deletes it after
// detaching it. They take whole buffers only.
class CUncountedGrabberCB : public ISampleGrabberCB {
public:
    // Hands out the pointer without counting it, because AddRef and Release keep no count here.
    // Asking for any other interface clears *ppv, as COM requires.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_ISampleGrabberCB || riid == IID_IUnknown) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The fixed counts mean that a grabber holding this pointer does not prolong its life.
    // GrabStreamData keeps one of these objects on the stack, where a Release that deleted it
    // would be fatal.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    // SetCallback is given 1 throughout, which selects BufferCB, so this method only fills the
    // interface.
    HRESULT SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
};

// Lays the buffers of one stream end to end. Sample times and sample borders are dropped, so the
// caller gets a plain run of bytes.
class SampleGrabberCB final : public CUncountedGrabberCB {
public:
    static constexpr int32_t kBufferSize = 0x100000;

    explicit SampleGrabberCB(IGraphBuilder* graph) : m_buffer(new BYTE[kBufferSize]), m_pGraph(graph) {}

    HRESULT BufferCB(double, BYTE* buffer, LONG length) override
    {
        // Buffers can still arrive between the abort notice and Stop, and m_bDone drops them.
        // Refusing lengths of zero or less also keeps the cast to size_t below from turning a
        // negative number into a huge one.
        if (m_bDone || !buffer || length <= 0)
            return S_OK;
        // Takes only what still fits. With 1,000,000 bytes held and a buffer of 100,000, the room
        // is 48,576 bytes, so m_nFill lands exactly on 1,048,576 and the equality test below
        // holds.
        const int32_t take = std::min<int32_t>(length, kBufferSize - m_nFill);
        std::memcpy(m_buffer.get() + m_nFill, buffer, static_cast<size_t>(take));
        m_nFill += take;
        if (m_nFill == kBufferSize) {
            // EC_ERRORABORT ends WaitForCompletion in RunBounded early. It is only a signal to
            // stop: the callers judge the grab by Fill(), so a full buffer counts as a success.
            if (auto sink = Query<IMediaEventSink>(m_pGraph, IID_IMediaEventSink))
                sink->Notify(EC_ERRORABORT, VFW_E_BUFFER_OVERFLOW, 0);
            // Set even where the graph offers no event sink; the wait then lasts until the stream
            // ends or the time is up, and further buffers are ignored.
            m_bDone = true;
        }
        return S_OK;
    }

    // No lock guards the fill count or the buffer. Stop in RunBounded is what separates the
    // writing thread from the reader.
    int32_t Fill() const { return m_nFill; }
    const BYTE* Data() const { return m_buffer.get(); }

private:
    // Also the write offset into m_buffer; it stays between 0 and kBufferSize.
    int32_t m_nFill = 0;
    std::unique_ptr<BYTE[]> m_buffer;
    IGraphBuilder* m_pGraph;  // not counted: the analysis object holds the graph
    bool m_bDone = false;
};

// Remembers the largest sample time it saw.
class SampleGrabberForWMVGetMaxTime final : public CUncountedGrabberCB {
public:
    // SpliceGrabber frees the enumerated type at the end of its loop pass, so the callback keeps a
    // media type of its own instead of a pointer to that one.
    explicit SampleGrabberForWMVGetMaxTime(const AM_MEDIA_TYPE& mt) : m_mt(mt) {}
    HRESULT BufferCB(double sampleTime, BYTE*, LONG) override
    {
        // A picture before the run's start (the key frame it began from) counts below zero.
        const auto t = static_cast<int64_t>(sampleTime * 1e7);
        // The first sample is taken whatever its sign. A first time of -0.04 s becomes -400000 and
        // replaces the initial 0; a later 0.5 s becomes 5000000 and replaces that.
        if (!m_bSeen || t > m_largest)
            m_largest = t;
        m_bSeen = true;
        return S_OK;
    }
    // Gives 0 when no sample came, which is also a valid time; Seen() tells the two apart.
    int64_t Largest() const { return m_largest; }
    bool Seen() const { return m_bSeen; }
    const CMediaType& MediaType() const { return m_mt; }

private:
    int64_t m_largest = 0;
    bool m_bSeen = false;
    CMediaType m_mt;
};

// Returns the first pin in the filter's own order, connected or not, and an empty pointer if there
// is none in that direction.
ComPtr<IPin> FirstPin(IBaseFilter* filter, bool output)
{
    for (const auto& pin : PinsOf(filter))
        if (IsOutputPin(pin.Get()) == output)
            return pin;
    return {};
}

// The result of ConnectedTo is not examined: an unconnected pin leaves peer empty, and the callers
// test for that.
ComPtr<IPin> ConnectedPeer(IPin* pin)
{
    ComPtr<IPin> peer;
    if (pin)
        pin->ConnectedTo(peer.GetAddressOf());
    return peer;
}

// On success the filter is already in the graph and the caller has to remove it. On failure the
// result is empty and no grabber stays in the graph.
ComPtr<IBaseFilter> CreateGrabber(IGraphBuilder* graph, ComPtr<ISampleGrabber>& grabber)
{
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(filter.GetAddressOf()))))
        return {};
    if (FAILED(graph->AddFilter(filter.Get(), u"GrabberFilter")))
        return {};
    grabber = Query<ISampleGrabber>(filter.Get(), IID_ISampleGrabber);
    if (!grabber) {
        graph->RemoveFilter(filter.Get());
        return {};
    }
    return filter;
}

// Runs the graph without a clock until it completes, aborts or the wait ends; then stops it.
void RunBounded(IGraphBuilder* graph, LONG waitMs)
{
    auto control = Query<IMediaControl>(graph, IID_IMediaControl);
    auto event = Query<IMediaEvent>(graph, IID_IMediaEvent);
    auto filter = Query<IMediaFilter>(graph, IID_IMediaFilter);
    if (!control)
        return;
    // Without a clock the renderers do not hold samples until their presentation time, so data
    // flows as fast as it can be read.
    if (filter)
        filter->SetSyncSource(nullptr);
    // Completion, abort and timeout are treated alike; callers look at what their callback
    // collected. If Run fails there is nothing to wait for, but Stop is still called.
    if (SUCCEEDED(control->Run()) && event) {
        LONG code = 0;
        event->WaitForCompletion(waitMs, &code);
    }
    // Stop ends streaming, so no BufferCB call comes after it and the callers may read and detach
    // their callback.
    control->Stop();
}

// A sample grabber put between a stream's output pin and the filter downstream of it.
struct Splice {
    ComPtr<IPin> pin;
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<ISampleGrabber> grabber;
    // The grabber holds only an uncounted pointer to this object, so it must live until Unsplice
    // has detached it. Moving a Splice into the vector does not change the object's address.
    std::unique_ptr<SampleGrabberForWMVGetMaxTime> callback;
    ComPtr<IPin> downstream;
};

// Puts a grabber that notes the latest sample time between pin and its peer; false (with the
// stream connected as before) where that cannot be done.
bool SpliceGrabber(IGraphBuilder* graph, const ComPtr<IPin>& pin, Splice& s)
{
    ComPtr<IPin> downstream = ConnectedPeer(pin.Get());
    if (!downstream)
        return false;
    s.pin = pin;
    s.downstream = downstream;
    s.grabberFilter = CreateGrabber(graph, s.grabber);
    // Nothing has been disconnected yet, so the stream is still intact on this return.
    if (!s.grabberFilter)
        return false;
    // Disconnect breaks only the pin it is given, so both ends of a connection have to be named.
    graph->Disconnect(pin.Get());
    graph->Disconnect(downstream.Get());
    ComPtr<IPin> gin = FirstPin(s.grabberFilter.Get(), false), gout = FirstPin(s.grabberFilter.Get(), true);
    ComPtr<IEnumMediaTypes> types;
    HRESULT hr = pin->EnumMediaTypes(types.GetAddressOf());
    bool spliced = false;
    bool usable = false;
    AM_MEDIA_TYPE* mt = nullptr;
    // Tries the first offered type that is not VideoInfo2, and only that one: the loop breaks
    // whether or not the connection works. The Sample Grabber does not accept VideoInfo2 formats,
    // so those are passed over.
    while (SUCCEEDED(hr) && types && types->Next(1, &mt, nullptr) == S_OK && mt) {
        std::unique_ptr<AM_MEDIA_TYPE, void (*)(AM_MEDIA_TYPE*)> owned(mt, DeleteMediaType);
        mt = nullptr;
        if (owned->formattype == FORMAT_VideoInfo2)
            continue;
        usable = true;
        s.grabber->SetMediaType(owned.get());
        // The same type is required on both sides of the grabber. The second connection is tried
        // only after the first succeeds, and hr keeps whichever failure ends up in the log.
        if (SUCCEEDED(hr = graph->ConnectDirect(pin.Get(), gin.Get(), owned.get()))
            && SUCCEEDED(hr = graph->ConnectDirect(gout.Get(), downstream.Get(), owned.get()))) {
            s.callback = std::make_unique<SampleGrabberForWMVGetMaxTime>(*owned);
            s.grabber->SetCallback(s.callback.get(), 1);
            // One-shot mode would stop the graph after the first sample, and the latest time would
            // never be reached.
            s.grabber->SetOneShot(FALSE);
            spliced = true;
        } else {
            g_Logger.Write("CMediaTypeChecker::CalcLastSampleStartTimeForAllStreams failed connect pSplitterOutputPin, pGrabberInputPin hr=")
                .WriteHex(static_cast<uint32_t>(hr))
                .Write("\r\n");
        }
        break;
    }
    // Reached when the pin offered no type at all or nothing but VideoInfo2; a refused connection
    // was logged in the loop.
    if (!usable)
        g_Logger.Write("CMediaTypeChecker::CalcLastSampleStartTimeForAllStreams failed pSplitterOutputPin->EnumMediaTypes hr=")
            .WriteHex(static_cast<uint32_t>(hr))
            .Write("\r\n");
    if (!spliced) {
        // The stream keeps its own renderer: a failed splice must not leave it unconnected.
        graph->Disconnect(pin.Get());
        graph->Disconnect(gin.Get());
        graph->Disconnect(gout.Get());
        graph->RemoveFilter(s.grabberFilter.Get());
        graph->ConnectDirect(pin.Get(), downstream.Get(), nullptr);
    }
    return spliced;
}

// Takes the grabber out and connects the stream as it was.
void Unsplice(IGraphBuilder* graph, Splice& s)
{
    ComPtr<IPin> gin = FirstPin(s.grabberFilter.Get(), false), gout = FirstPin(s.grabberFilter.Get(), true);
    graph->Disconnect(s.pin.Get());
    graph->Disconnect(gin.Get());
    graph->Disconnect(gout.Get());
    graph->Disconnect(s.downstream.Get());
    graph->RemoveFilter(s.grabberFilter.Get());
    // Detached before the Splice, which owns the callback, is destroyed.
    s.grabber->SetCallback(nullptr, 1);
    graph->Connect(s.pin.Get(), s.downstream.Get());
}

} // namespace

// Gives the start time of the latest sample over all streams and over the video streams alone, in
// units of 100 ns. When the graph, the stream filter or seeking is missing, neither output is
// written, so the caller must set them beforehand.
void CMediaTypeChecker::CalcLastSampleStartTimeForAllStreams(int64_t* last, int64_t* lastVideo)
{
    IGraphBuilder* graph = m_pGraphBuilder.Get();
    auto seeking = Query<IMediaSeeking>(graph, IID_IMediaSeeking);
    if (!graph || !m_pStreamFilter || !seeking)
        return;
    std::vector<Splice> splices;
    for (const auto& pin : PinsOf(m_pStreamFilter.Get())) {
        Splice sp;
        // A stream that cannot be spliced is left out of the result but still runs into its own
        // renderer.
        if (IsOutputPin(pin.Get()) && SpliceGrabber(graph, pin, sp))
            splices.push_back(std::move(sp));
    }

    LONGLONG duration = 0;
    seeking->GetDuration(&duration);
    // 50000000 units are 5 s. A 62 s file has a duration of 620000000 and starts at 570000000; a 3
    // s file is clamped to 0 and runs whole.
    LONGLONG start = std::max<LONGLONG>(duration - 50000000LL, 0);
    seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    RunBounded(graph, kGrabWaitMs);
    // Pictures that end more than the last 5 s before the sound gave no sample there: their
    // last one is looked for from the start, not taken to be where the run began. Times count
    // from the position a run started at.
    int64_t largestOfAll = 0;
    // Must be worked out before start can be reset for the second run. With start at 570000000 and
    // a largest time of 48000000, the sample lies at 618000000.
    for (const Splice& s : splices)
        largestOfAll = std::max(largestOfAll, start + s.callback->Largest());
    const bool videoUnseen = std::any_of(splices.begin(), splices.end(), [](const Splice& s) {
        return s.callback->MediaType().majortype == MEDIATYPE_Video && !s.callback->Seen();
    });
    // If the first run already began at 0, a second one would show nothing new.
    if (videoUnseen && start > 0) {
        start = 0;
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        RunBounded(graph, kGrabWaitMs);
    }

    for (Splice& s : splices)
        Unsplice(graph, s);
    int64_t largestVideo = 0;
    bool video = false;
    for (const Splice& s : splices) {
        if (s.callback->MediaType().majortype == MEDIATYPE_Video) {
            largestVideo = std::max(largestVideo, start + s.callback->Largest());
            video = true;
        }
    }
    // Both maxima are needed: largestOfAll holds the first run, while largestVideo may come from
    // the second.
    if (last)
        *last = splices.empty() ? 0 : std::max(largestOfAll, largestVideo);
    // -1 means that no video stream was spliced, which keeps it apart from a video whose last
    // picture starts at 0.
    if (lastVideo)
        *lastVideo = video ? largestVideo : -1;
}

// Returns the number of bytes grabbed from the first connected stream of the given kind, 0 for
// video and 1 for audio. *out becomes an array the caller must free with delete[], or null when
// the result is 0.
int32_t CMediaTypeChecker::GrabStreamData(int32_t kind, BYTE** out, int64_t start)
{
    if (out)
        *out = nullptr;
    IGraphBuilder* graph = m_pGraphBuilder.Get();
    if (!graph || !m_pStreamFilter || !out)
        return 0;
    // FindStreamPin returns a pointer that is already counted, and Attach takes that count over
    // without adding another.
    ComPtr<IPin> pin = ComPtr<IPin>::Attach(FindStreamPin(nullptr, m_pStreamFilter.Get(), 1, kind, PINDIR_OUTPUT, true));
    if (!pin)
        return 0;
    if (auto seeking = Query<IMediaSeeking>(graph, IID_IMediaSeeking)) {
        // The window is 30 s long: a start of 100000000 (10 s) gives an end of 400000000.
        LONGLONG from = start, to = start + 300000000LL;
        seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, &to, AM_SEEKING_AbsolutePositioning);
    }
    ComPtr<ISampleGrabber> grabber;
    ComPtr<IBaseFilter> grabberFilter = CreateGrabber(graph, grabber);
    if (!grabberFilter)
        return 0;
    // For a kind other than 0 and 1 the major type stays GUID_NULL, which the grabber takes as any
    // type.
    AM_MEDIA_TYPE accept {};
    if (kind == 1)
        accept.majortype = MEDIATYPE_Audio;
    else if (kind == 0)
        accept.majortype = MEDIATYPE_Video;
    grabber->SetMediaType(&accept);

    ComPtr<IPin> downstream = ConnectedPeer(pin.Get());
    graph->Disconnect(pin.Get());
    if (downstream)
        graph->Disconnect(downstream.Get());
    ComPtr<IPin> gin = FirstPin(grabberFilter.Get(), false), gout = FirstPin(grabberFilter.Get(), true);
    graph->ConnectDirect(pin.Get(), gin.Get(), nullptr);
    if (downstream)
        graph->ConnectDirect(gout.Get(), downstream.Get(), nullptr);

    SampleGrabberCB callback(graph);
    grabber->SetCallback(&callback, 1);
    grabber->SetOneShot(FALSE);
    grabber->SetBufferSamples(TRUE);
    RunBounded(graph, kGrabWaitMs);
    // The callback is a local object, so the grabber must let go of it before this method returns.
    grabber->SetCallback(nullptr, 1);

    const int32_t size = callback.Fill();
    if (size > 0) {
        *out = new BYTE[static_cast<size_t>(size)];
        std::memcpy(*out, callback.Data(), static_cast<size_t>(size));
    }
    // Every pin around the grabber is freed before the filter leaves the graph; only then can the
    // stream be joined to its former peer again.
    graph->Disconnect(pin.Get());
    graph->Disconnect(gin.Get());
    graph->Disconnect(gout.Get());
    if (downstream)
        graph->Disconnect(downstream.Get());
    graph->RemoveFilter(grabberFilter.Get());
    if (downstream)
        graph->Connect(pin.Get(), downstream.Get());
    return size;
}

// Copies the first bytes of the first connected video stream, at most length of them. The number
// copied is not reported, and the buffer beyond it is left as it was.
HRESULT CMediaTypeChecker::GrabVideoHeaderBytes(BYTE* buffer, int32_t length)
{
    if (!buffer)
        return E_POINTER;
    IGraphBuilder* graph = m_pGraphBuilder.Get();
    if (!graph || !m_pStreamFilter)
        return E_FAIL;
    ComPtr<IPin> pin = ComPtr<IPin>::Attach(FindStreamPin(nullptr, m_pStreamFilter.Get(), 1, 0, PINDIR_OUTPUT, true));
    if (!pin)
        return E_FAIL;
    // Our own renderer ends the video stream and hands its samples over.
    HRESULT created = S_OK;
    ComPtr<IBaseFilter> grabberFilter =
        ComPtr<IBaseFilter>::Attach(static_cast<IBaseFilter*>(new DShowUtilsLib::CCustomDmp(nullptr, &created)));
    if (FAILED(created) || FAILED(graph->AddFilter(grabberFilter.Get(), u"GrabberFilter")))
        return E_FAIL;
    ComPtr<ISampleGrabber> grabber = Query<ISampleGrabber>(grabberFilter.Get(), IID_ISampleGrabber);
    if (!grabber) {
        graph->RemoveFilter(grabberFilter.Get());
        return E_FAIL;
    }
    SampleGrabberCB callback(graph);
    grabber->SetCallback(&callback, 1);

    ComPtr<IPin> downstream = ConnectedPeer(pin.Get());
    ComPtr<IBaseFilter> downstreamFilter;
    if (downstream) {
        // QueryPinInfo returns pFilter with a reference the caller must release; Attach hands that
        // duty to downstreamFilter.
        PIN_INFO info;
        if (SUCCEEDED(downstream->QueryPinInfo(&info)))
            downstreamFilter = ComPtr<IBaseFilter>::Attach(info.pFilter);
    }
    graph->Disconnect(pin.Get());
    if (downstream)
        graph->Disconnect(downstream.Get());
    // downstreamFilter still holds a reference, so the removed renderer survives and can be added
    // back below.
    if (downstreamFilter)
        graph->RemoveFilter(downstreamFilter.Get());
    ComPtr<IPin> gin = FirstPin(grabberFilter.Get(), false);
    graph->ConnectDirect(pin.Get(), gin.Get(), nullptr);
    if (auto seeking = Query<IMediaSeeking>(graph, IID_IMediaSeeking)) {
        LONGLONG from = 0, to = 300000000LL;
        seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, &to, AM_SEEKING_AbsolutePositioning);
    }
    RunBounded(graph, kHeaderGrabWaitMs);

    // At least 4 bytes must have come. With length 1000, a grab of 4096 bytes copies 1000 and a
    // grab of 200 copies 200.
    HRESULT hr = callback.Fill() > 3 ? S_OK : E_FAIL;
    if (SUCCEEDED(hr))
        std::memcpy(buffer, callback.Data(), static_cast<size_t>(std::min(length, callback.Fill())));
    grabber->SetCallback(nullptr, 1);
    graph->Disconnect(pin.Get());
    graph->Disconnect(gin.Get());
    graph->RemoveFilter(grabberFilter.Get());
    if (downstreamFilter) {
        // Counts on from ConnectHelperDumps to get an unused name: after two dumps, numbered 0 and
        // 1, the counter is 2 and this filter becomes "Helper Dump3".
        ++m_nDumpCounter;
        const std::u16string name = QStringLiteral("Helper Dump%1").arg(m_nDumpCounter).toStdU16String();
        graph->AddFilter(downstreamFilter.Get(), reinterpret_cast<LPCWSTR>(name.c_str()));
        const HRESULT restore = graph->Connect(pin.Get(), downstream.Get());
        // A failed grab keeps its own error. After a good one a failed reconnection is reported,
        // and any success code of Connect becomes S_OK.
        if (SUCCEEDED(hr))
            hr = FAILED(restore) ? restore : S_OK;
    }
    return hr;
}
