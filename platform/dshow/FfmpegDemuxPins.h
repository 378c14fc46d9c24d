#pragma once
// The demultiplexer's pins, for FfmpegDemux.cpp only: the input pin that opens the file its
// source names, and the output pins with their delivery threads and queues.
#include "FfmpegDemux.h"
#include "FfmpegPacket.h"
#include "platform/com/ModuleConfig.h"

// ---- Input pin: takes a file source's stream and opens the file it names ----
class CFfmpegDemux::CInputPin final : public CBasePin {
public:
    explicit CInputPin(CFfmpegDemux* f) : CBasePin(f, &f->m_filterLock, QStringLiteral("Input"), PINDIR_INPUT), m_demux(f) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        return pmt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CompleteConnect(IPin* pPeer) override
    {
        PIN_INFO info;
        HRESULT hr = pPeer->QueryPinInfo(&info);
        if (FAILED(hr))
            return hr;
        ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Attach(info.pFilter);
        ComPtr<IFileSourceFilter> source;
        if (FAILED(filter.As(IID_IFileSourceFilter, source)) || !source)
            return VFW_E_TYPE_NOT_ACCEPTED;
        LPOLESTR name = nullptr;
        hr = source->GetCurFile(&name, nullptr);
        if (FAILED(hr) || !name)
            return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
        const QString path = FromU16(name);
        CoTaskMemFree(name);
        hr = m_demux->Open(path);
        // A file this class does not take refuses the connection, as a splitter refuses a
        // stream it cannot parse.
        return FAILED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
    }
    // The pins stay (callers may still hold them) and the file stays open with the filter; an
    // input disconnects only while the filter is stopped, when nothing streams.
    HRESULT BreakConnect() override { return S_OK; }
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }

private:
    CFfmpegDemux* m_demux;
};

// ---- Output pin: one stream; a bounded queue and the thread that delivers it ----
class CFfmpegDemux::COutputPin final : public CBaseOutputPin, public IModuleConfig {
public:
    struct Item {
        enum Kind { Sample, Segment, Eos } kind = Sample;
        ComPtr<IMediaSample> sample;
        size_t bytes = 0;
        HRESULT error = S_OK;  // Eos: the read failure that ended the stream
        REFERENCE_TIME decodedBy = INT64_MIN;  // Sample: when decoding needs it, if known
    };

    COutputPin(CFfmpegDemux* f, const QString& name, int stream, const CMediaType& mt)
        : CBaseOutputPin(f, &f->m_filterLock, name), m_demux(f), m_stream(stream), m_type(mt)
    {
    }
    ~COutputPin() override { StopThread(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBaseOutputPin::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CBaseOutputPin::AddRef(); }
    ULONG Release() override { return CBaseOutputPin::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IMediaSeeking)
            return m_demux->QueryInterface(riid, ppv);
        if (riid == IID_IModuleConfig && ppv) {
            *ppv = static_cast<IModuleConfig*>(this);
            AddRef();
            return S_OK;
        }
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }

    // IModuleConfig: the sample times of the stream's index (video pins) and the length a
    // cut-off file states.
    HRESULT SetValue(const GUID*, const VARIANT*) override { return E_NOTIMPL; }
    HRESULT CommitChanges(VARIANT*) override { return S_OK; }
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override
    {
        if (!parameter || !value)
            return E_POINTER;
        if (*parameter == MDP_StatedDuration) {
            value->vt = VT_I8;
            value->llVal = m_rtStatedDuration;
            return S_OK;
        }
        if (*parameter != MDP_SampleTimes)
            return E_NOTIMPL;
        if (!value->byref) {
            value->llVal = LONGLONG(m_sampleTimes.size());
            return S_OK;
        }
        std::copy(m_sampleTimes.begin(), m_sampleTimes.end(), static_cast<int64_t*>(value->byref));
        return S_OK;
    }
    // Set once when the file is opened, before the pin is published.
    void SetSampleTimes(std::vector<int64_t> times) { m_sampleTimes = std::move(times); }
    void SetStatedDuration(REFERENCE_TIME stated) { m_rtStatedDuration = stated; }
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        return pmt->majortype == m_type.majortype && pmt->subtype == m_type.subtype ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int i, CMediaType* pmt) override
    {
        if (i != 0)
            return S_FALSE;
        *pmt = m_type;
        return S_OK;
    }
    int Stream() const { return m_stream; }
    // Whether the renderer downstream waits for this stream's samples to finish a pause.
    bool Cues() const { return m_type.majortype == MEDIATYPE_Video || m_type.majortype == MEDIATYPE_Audio; }
    // Any thread: nothing queued, and downstream still takes samples.
    bool Starving() const { return m_queued.load() == 0 && !m_bDoneFlag.load(); }

    // Reader thread: waits while the queue is full; false when streaming stops. Full is the
    // byte bound, or a second of decoding ahead while every other stream has something queued:
    // a paused seek then reads no more than it may show, and a stream far apart in the file
    // still gets its samples.
    bool Push(Item item)
    {
        std::unique_lock lk(m_mutex);
        m_cv.wait(lk, [&] {
            if (m_abort || item.kind != Item::Sample || m_items.empty())
                return true;
            if (m_bytes >= kQueueBytes)
                return false;
            const REFERENCE_TIME first = m_items.front().decodedBy;
            return first == INT64_MIN || item.decodedBy == INT64_MIN || item.decodedBy - first < kQueueAhead
                   || m_demux->OtherStarving(this);
        });
        if (m_abort)
            return false;
        if (m_done && item.kind == Item::Sample)
            return true;
        m_bytes += item.bytes;
        m_items.push_back(std::move(item));
        m_queued = m_items.size();
        m_cv.notify_all();
        return true;
    }
    // Wakes a reader waiting on this queue to look at the other queues again.
    void Wake()
    {
        // Taken and let go: a reader between its look and its wait holds it, so the notice
        // cannot fall between the two.
        { std::lock_guard lk(m_mutex); }
        m_cv.notify_all();
    }
    bool Done() const
    {
        std::lock_guard lk(m_mutex);
        return m_done;
    }
    // Starts the delivery thread, or lets the parked one deliver again, from an empty queue.
    void StartThread()
    {
        {
            std::lock_guard lk(m_mutex);
            m_abort = false;
            m_quit = false;
            m_done = false;
            m_bDoneFlag = false;
            m_eosSent = false;
            m_items.clear();
            m_bytes = 0;
            m_queued = 0;
            m_cv.notify_all();
        }
        if (!m_thread.joinable())
            m_thread = std::thread([this] { DeliveryLoop(); });
    }
    // Aborts waits on both sides and drops what is queued; the delivery thread parks.
    void Abort()
    {
        std::lock_guard lk(m_mutex);
        m_abort = true;
        m_items.clear();
        m_bytes = 0;
        m_queued = 0;
        m_cv.notify_all();
    }
    // After Abort: returns once the delivery thread is parked, out of every call downstream.
    void WaitParked()
    {
        std::unique_lock lk(m_mutex);
        m_cv.wait(lk, [&] { return m_parked || !m_thread.joinable(); });
    }
    void StopThread()
    {
        {
            std::lock_guard lk(m_mutex);
            m_quit = true;
        }
        Abort();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void DeliveryLoop()
    {
        for (;;) {
            Item item;
            bool emptied = false;
            {
                std::unique_lock lk(m_mutex);
                m_cv.wait(lk, [&] { return m_abort || !m_items.empty(); });
                if (m_abort) {
                    // Parked between segments: a seek keeps the thread instead of starting anew.
                    m_parked = true;
                    m_cv.notify_all();
                    m_cv.wait(lk, [&] { return m_quit || !m_abort; });
                    m_parked = false;
                    if (m_quit)
                        return;
                    continue;
                }
                item = std::move(m_items.front());
                m_items.pop_front();
                m_bytes -= item.bytes;
                m_queued = m_items.size();
                emptied = m_items.empty();
                m_cv.notify_all();
            }
            // The reader may wait on another queue for this one to run dry.
            if (emptied && Cues())
                m_demux->WakeReader(this);
            switch (item.kind) {
            case Item::Segment: {
                REFERENCE_TIME start, stop;
                double rate;
                {
                    CAutoLock lock(m_demux->m_filterLock);
                    start = m_demux->m_rtStart;
                    // An open end travels as "no stop", so downstream trims nothing at the end.
                    stop = m_demux->m_rtStop >= m_demux->m_rtDuration ? INT64_MAX : m_demux->m_rtStop;
                    rate = m_demux->m_dRate;
                }
                DeliverNewSegment(start, stop, rate);
                break;
            }
            case Item::Eos:
                // A read failure is reported once every stream has passed on what it had, and
                // before the last end of stream can complete the graph.
                if (FAILED(item.error) && --m_demux->m_eosWithError == 0)
                    m_demux->NotifyEvent(EC_ERRORABORT, item.error, 0);
                if (!m_eosSent)
                    DeliverEndOfStream();
                m_eosSent = true;
                break;
            case Item::Sample: {
                REFERENCE_TIME s = 0, e = 0;
                if (SUCCEEDED(item.sample->GetTime(&s, &e))) {
                    REFERENCE_TIME pos = s + SegmentStart();
                    REFERENCE_TIME prev = m_demux->m_rtLastDelivered.load();
                    while (pos > prev && !m_demux->m_rtLastDelivered.compare_exchange_weak(prev, pos)) {
                    }
                }
                const HRESULT hr = Deliver(item.sample.Get());
                if (hr != S_OK) {
                    // Downstream wants no more (S_FALSE) or cannot take it: this stream is done.
                    {
                        std::lock_guard lk(m_mutex);
                        m_done = true;
                        m_bDoneFlag = true;
                        for (auto it = m_items.begin(); it != m_items.end();) {
                            if (it->kind == Item::Sample) {
                                m_bytes -= it->bytes;
                                it = m_items.erase(it);
                            } else {
                                ++it;
                            }
                        }
                        m_queued = m_items.size();
                    }
                    if (hr == S_FALSE && !m_eosSent) {
                        m_eosSent = true;
                        DeliverEndOfStream();
                    }
                    else if (hr != VFW_E_WRONG_STATE && hr != VFW_E_NOT_CONNECTED)
                        m_demux->NotifyEvent(EC_ERRORABORT, hr, 0);
                }
                break;
            }
            }
        }
    }

    CFfmpegDemux* m_demux;
    int m_stream;
    CMediaType m_type;
    std::thread m_thread;  // owned: started by StartThread, joined by StopThread
    mutable std::mutex m_mutex;  // guards the queue and the flags below
    std::condition_variable m_cv;
    std::deque<Item> m_items;
    size_t m_bytes = 0;
    bool m_abort = false;
    bool m_quit = false;    // the delivery thread ends instead of parking
    bool m_parked = false;  // the delivery thread waits for the next segment
    bool m_done = false;
    bool m_eosSent = false;  // delivery thread; reset while it is parked
    // Copies of the queue's length and m_done for the other pins' reads without the lock;
    // written under m_mutex.
    std::atomic<size_t> m_queued {0};
    std::atomic<bool> m_bDoneFlag {false};
    std::vector<int64_t> m_sampleTimes;  // read-only once published
    REFERENCE_TIME m_rtStatedDuration = 0;  // read-only once published
};
