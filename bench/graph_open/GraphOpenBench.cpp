// Times, on one file: opening it through the graph to the first decoded frame, a key-frame
// seek and a seek between key frames while paused; and the same with plain libav calls.
// Usage: graph_open_bench FILE [repetitions] [keyframe seconds] [between seconds]
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FfmpegDecoder.h"
#include "platform/dshow/FfmpegDemux.h"

namespace {

using Clock = std::chrono::steady_clock;

// Repeats the same measurements on one file through a filter graph and through direct libav calls,
// then prints the median of each. Each repetition builds both pipelines anew, and each side fills
// a GraphTimes in which a negative value marks a step that was not reached; main gives up at the
// first such run. On the graph side a grabber callback stamps the first buffer after each arming
// and wakes the timing thread, while the libav side reads and decodes in its own loop until a
// frame comes out.
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes a copy, so sorting leaves the caller's order alone. An even count yields the upper middle
// value: 1, 2, 3, 4 gives 3. An empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One-shot latch for the graph's frames: the first buffer sets got and the time, and later buffers
// are ignored until Arm clears it. The mutex guards both fields between the delivering and the
// timing thread.
class CFirstFrame final : public ISampleGrabberCB, public CRefCounted {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
    HRESULT BufferCB(double, BYTE*, LONG) override
    {
        std::lock_guard lk(m);
        if (!got) {
            got = true;
            // Stamped on arrival, so the delay in waking the waiting thread does not enter the
            // result.
            at = Clock::now();
            cv.notify_all();
        }
        return S_OK;
    }
    // Has to be called before the seek it measures; called afterwards, it could wipe out the new
    // frame's arrival and leave Wait to time out.
    void Arm()
    {
        std::lock_guard lk(m);
        got = false;
    }
    // Returns at once if a frame has already arrived since the last Arm. After 30 seconds without
    // one it returns false and leaves *when untouched.
    bool Wait(Clock::time_point* when)
    {
        std::unique_lock lk(m);
        if (!cv.wait_for(lk, std::chrono::seconds(30), [&] { return got; }))
            return false;
        *when = at;
        return true;
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool got = false;
    Clock::time_point at;
};

template <class T>
ComPtr<T> Make(REFCLSID clsid, REFIID iid)
{
    ComPtr<T> p;
    CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(p.GetAddressOf()));
    return p;
}

// Returns the first pin of the given direction, with a reference the caller must release, or null
// if none fits. With a major type given, only the first media type a pin offers is compared, so a
// pin that lists the wanted type second is passed over.
IPin* FirstPin(IBaseFilter* f, PIN_DIRECTION dir, const GUID& major = GUID_NULL)
{
    ComPtr<IEnumPins> e;
    f->EnumPins(e.GetAddressOf());
    IPin* p = nullptr;
    ULONG n = 0;
    while (e->Next(1, &p, &n) == S_OK) {
        PIN_DIRECTION d;
        p->QueryDirection(&d);
        bool ok = d == dir;
        if (ok && !(major == GUID_NULL)) {
            ComPtr<IEnumMediaTypes> mts;
            p->EnumMediaTypes(mts.GetAddressOf());
            AM_MEDIA_TYPE* mt = nullptr;
            ULONG got = 0;
            ok = mts && mts->Next(1, &mt, &got) == S_OK && mt->majortype == major;
            // The media type is freed whether or not it matched.
            if (mt)
                DeleteMediaType(mt);
        }
        if (ok)
            return p;  // the caller releases
        p->Release();
    }
    return nullptr;
}

struct GraphTimes {
    double open = -1, keySeek = -1, betweenSeek = -1;
};

GraphTimes TimeGraph(const QString& file, double keySec, double betweenSec)
{
    GraphTimes t;
    // The clock starts before the graph exists, so the opening time includes creating the filters
    // and connecting them.
    const auto start = Clock::now();
    ComPtr<IGraphBuilder> g = Make<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    ComPtr<IBaseFilter> src;
    if (FAILED(g->AddSourceFilter(ToU16(file).c_str(), u"Source", src.GetAddressOf())))
        return t;
    ComPtr<IBaseFilter> demux = Make<IBaseFilter>(CLSID_FfmpegDemux, IID_IBaseFilter);
    ComPtr<IBaseFilter> dec = Make<IBaseFilter>(CLSID_FfmpegDecoder, IID_IBaseFilter);
    ComPtr<IBaseFilter> grab = Make<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
    ComPtr<IBaseFilter> nul = Make<IBaseFilter>(CLSID_NullRenderer, IID_IBaseFilter);
    g->AddFilter(demux.Get(), u"Splitter");
    g->AddFilter(dec.Get(), u"Decoder");
    g->AddFilter(grab.Get(), u"Grabber");
    g->AddFilter(nul.Get(), u"Null");
    ComPtr<CFirstFrame> cb = ComPtr<CFirstFrame>::Attach(new CFirstFrame);
    ComPtr<ISampleGrabber> sg;
    grab.As(IID_ISampleGrabber, sg);
    // The 1 selects BufferCB, which is why SampleCB can decline.
    sg->SetCallback(cb.Get(), 1);
    // FirstPin already hands over a reference, so Attach adopts it without adding another. A
    // missing pin on either side counts as a failed link.
    auto link = [&](IBaseFilter* a, IBaseFilter* b, const GUID& major = GUID_NULL) {
        ComPtr<IPin> o = ComPtr<IPin>::Attach(FirstPin(a, PINDIR_OUTPUT, major));
        ComPtr<IPin> i = ComPtr<IPin>::Attach(FirstPin(b, PINDIR_INPUT));
        return o && i && SUCCEEDED(g->ConnectDirect(o.Get(), i.Get(), nullptr));
    };
    // Linked from source to sink, stopping at the first failure. The major type picks the video
    // output of the demuxer, which may offer other streams too.
    if (!link(src.Get(), demux.Get()) || !link(demux.Get(), dec.Get(), MEDIATYPE_Video) || !link(dec.Get(), grab.Get())
        || !link(grab.Get(), nul.Get()))
        return t;
    ComPtr<IMediaFilter> mf;
    g.As(IID_IMediaFilter, mf);
    // Without a reference clock, samples are not held back until their presentation time.
    mf->SetSyncSource(nullptr);
    ComPtr<IMediaControl> mc;
    g.As(IID_IMediaControl, mc);
    ComPtr<IMediaSeeking> ms;
    g.As(IID_IMediaSeeking, ms);
    // Pausing already makes the graph deliver a first frame, so it never has to run. The callback
    // starts out unarmed of any earlier frame, so no Arm is needed here.
    mc->Pause();
    Clock::time_point when;
    if (!cb->Wait(&when))
        return t;
    t.open = Ms(when - start);
    // Pass 0 seeks to the key-frame position, pass 1 to the one between; the second starts from
    // where the first left the graph. Positions are in 100 ns units, so 6.0 s is 60000000.
    for (int pass = 0; pass < 2; ++pass) {
        cb->Arm();
        LONGLONG pos = LONGLONG((pass == 0 ? keySec : betweenSec) * 1e7);
        const auto s = Clock::now();
        ms->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        if (!cb->Wait(&when))
            return t;
        (pass == 0 ? t.keySeek : t.betweenSeek) = Ms(when - s);
    }
    mc->Stop();
    return t;
}

// The same work with plain libav calls: open, find the streams, decode the first video frame;
// then seek to the key frame and decode one frame.
GraphTimes TimeLibav(const QString& file, double keySec)
{
    GraphTimes t;
    const auto start = Clock::now();
    ff::Error err;
    ff::InputPtr in = ff::OpenInput(file, nullptr, &err);
    if (!in)
        return t;
    const int vs = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vs < 0)
        return t;
    const AVCodec* codec = avcodec_find_decoder(in->streams[vs]->codecpar->codec_id);
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), in->streams[vs]->codecpar) < 0)
        return t;
    // Zero lets libav choose the number of threads. Frame threading can hold back output until
    // several packets are in, hence the loop below.
    ctx->thread_count = 0;
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return t;
    ff::PacketPtr pkt = ff::MakePacket();
    ff::FramePtr frame = ff::MakeFrame();
    // Feeds video packets until one frame comes out. When reading fails, a null packet starts
    // draining the decoder, which gets one last chance to give a held frame before the result is
    // false.
    auto firstFrame = [&]() {
        for (;;) {
            const int rc = av_read_frame(in.get(), pkt.get());
            if (rc < 0) {
                avcodec_send_packet(ctx.get(), nullptr);
            } else if (pkt->stream_index != vs) {
                av_packet_unref(pkt.get());
                continue;
            } else {
                avcodec_send_packet(ctx.get(), pkt.get());
                av_packet_unref(pkt.get());
            }
            if (avcodec_receive_frame(ctx.get(), frame.get()) == 0)
                return true;
            if (rc < 0)
                return false;
        }
    };
    if (!firstFrame())
        return t;
    t.open = Ms(Clock::now() - start);
    const auto s = Clock::now();
    // Stream index -1 means the timestamp is in AV_TIME_BASE units, microseconds, and the
    // container's start time is added: 6 s in a file starting at 1400000 gives 7400000.
    const int64_t ts = int64_t(keySec * AV_TIME_BASE) + (in->start_time != AV_NOPTS_VALUE ? in->start_time : 0);
    // With ts as the upper bound too, the seek may land at or before the target but not after it.
    if (avformat_seek_file(in.get(), -1, INT64_MIN, ts, ts, 0) < 0)
        return t;
    // Drops frames still held from the old position, which would otherwise be taken for the result
    // of the seek, and ends any draining.
    avcodec_flush_buffers(ctx.get());
    if (firstFrame())
        t.keySeek = Ms(Clock::now() - s);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [repetitions] [keyframe seconds] [between seconds]\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    // At least one run, even for 0 or text that is not a number, so the medians have data.
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const double keySec = argc > 3 ? std::atof(argv[3]) : 6.0;
    const double betweenSec = argc > 4 ? std::atof(argv[4]) : 7.9;
    std::vector<double> gOpen, gKey, gBetween, lOpen, lKey;
    for (int i = 0; i < reps; ++i) {
        const GraphTimes g = TimeGraph(file, keySec, betweenSec);
        const GraphTimes l = TimeLibav(file, keySec);
        // The libav side never sets betweenSeek, so that field is checked only for the graph.
        if (g.open < 0 || g.keySeek < 0 || g.betweenSeek < 0 || l.open < 0 || l.keySeek < 0) {
            std::fprintf(stderr, "run %d failed\n", i);
            return 1;
        }
        gOpen.push_back(g.open);
        gKey.push_back(g.keySeek);
        gBetween.push_back(g.betweenSeek);
        lOpen.push_back(l.open);
        lKey.push_back(l.keySeek);
    }
    std::printf("median of %d runs, milliseconds\n", reps);
    std::printf("graph: open to first frame      %8.1f\n", Median(gOpen));
    std::printf("graph: key-frame seek (%.1f s)   %8.1f\n", keySec, Median(gKey));
    std::printf("graph: seek between keys (%.1f s)%8.1f\n", betweenSec, Median(gBetween));
    std::printf("libav: open to first frame      %8.1f\n", Median(lOpen));
    std::printf("libav: key-frame seek (%.1f s)   %8.1f\n", keySec, Median(lKey));
    return 0;
}
