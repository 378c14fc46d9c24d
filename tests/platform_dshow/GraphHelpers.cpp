/*
 * Builds small playback graphs for the tests and supplies the figures to judge them by.
 * AddSplitter joins a file source to a demultiplexer; callers list its output pins with Pins and
 * hang a decode chain on those they want, whose CCountingCB records what reaches the grabber.
 * FrameNumberOf turns a picture back into the number drawn in it, while the two Probe functions
 * ask ffprobe about the same file independently of the graph.
 */
#include "GraphHelpers.h"

#include <QStringList>
#include <map>
#include <thread>

#include "platform/dshow/FfmpegDecoder.h"
#include "platform/dshow/FfmpegDemux.h"
#include "ToolProcess.h"

HRESULT CCountingCB::BufferCB(double time, BYTE* p, LONG len)
{
    // Sleeps before taking the mutex, so a test can still read the recorded frames while a delayed
    // callback is pending.
    if (const int ms = sleepMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    {
        std::lock_guard lk(mutex);
        // Setting samples back to 0 makes the next buffer the first again; the seek test does so
        // before each seek.
        if (samples == 0) {
            first.assign(p, p + len);
            firstTime = time;
        }
        if (width > 0)
            frames.emplace_back(time, FrameNumberOf(std::vector<BYTE>(p, p + len), width, height));
    }
    // Counted only after the buffer is stored, so a reader that sees a nonzero count finds first
    // already filled.
    ++samples;
    bytes += len;
    return S_OK;
}

ComPtr<IGraphBuilder> NewGraph()
{
    ComPtr<IGraphBuilder> g;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, reinterpret_cast<void**>(g.GetAddressOf()));
    return g;
}

std::vector<ComPtr<IPin>> Pins(IBaseFilter* f, PIN_DIRECTION dir)
{
    std::vector<ComPtr<IPin>> out;
    ComPtr<IEnumPins> e;
    f->EnumPins(e.GetAddressOf());
    IPin* p = nullptr;
    ULONG n = 0;
    while (e && e->Next(1, &p, &n) == S_OK) {
        // Next hands over a reference; Attach takes it without adding one, so pins of the other
        // direction are released at the end of each pass.
        ComPtr<IPin> pin = ComPtr<IPin>::Attach(p);
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == dir)
            out.push_back(pin);
    }
    return out;
}

QString PinName(IPin* p)
{
    PIN_INFO info;
    p->QueryPinInfo(&info);
    // QueryPinInfo returns the owning filter with a reference added, which would keep the filter
    // alive if not released.
    if (info.pFilter)
        info.pFilter->Release();
    return FromU16(info.achName);
}

// Gives the first type the pin offers, or a default CMediaType if it offers none.
CMediaType PinType(IPin* p)
{
    CMediaType mt;
    ComPtr<IEnumMediaTypes> e;
    p->EnumMediaTypes(e.GetAddressOf());
    AM_MEDIA_TYPE* t = nullptr;
    ULONG n = 0;
    if (e && e->Next(1, &t, &n) == S_OK) {
        mt = *t;
        DeleteMediaType(t);
    }
    return mt;
}

// On failure returns null with the reason in phr; filters added before the failing step stay in
// the graph.
ComPtr<IBaseFilter> AddSplitter(IGraphBuilder* g, const QString& path, REFCLSID demux, HRESULT* phr)
{
    HRESULT dummy;
    HRESULT& hr = phr ? *phr : dummy;
    ComPtr<IBaseFilter> src;
    hr = g->AddSourceFilter(ToU16(path).c_str(), u"Source", src.GetAddressOf());
    if (FAILED(hr))
        return {};
    ComPtr<IBaseFilter> split;
    hr = CoCreateInstance(demux, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(split.GetAddressOf()));
    if (FAILED(hr))
        return {};
    hr = g->AddFilter(split.Get(), u"Splitter");
    if (FAILED(hr))
        return {};
    const auto outs = Pins(src.Get(), PINDIR_OUTPUT);
    const auto ins = Pins(split.Get(), PINDIR_INPUT);
    if (outs.empty() || ins.empty()) {
        hr = E_FAIL;
        return {};
    }
    hr = g->ConnectDirect(outs[0].Get(), ins[0].Get(), nullptr);
    return SUCCEEDED(hr) ? split : ComPtr<IBaseFilter>();
}

HRESULT AddDecodeChain(IGraphBuilder* g, IPin* out, DecodeChain* c, const GUID& acceptSubtype)
{
    auto make = [](REFCLSID id, ComPtr<IBaseFilter>& f) {
        return CoCreateInstance(id, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(f.GetAddressOf()));
    };
    HRESULT hr;
    if (FAILED(hr = make(CLSID_FfmpegDecoder, c->decoder)) || FAILED(hr = make(CLSID_SampleGrabber, c->grabber))
        || FAILED(hr = make(CLSID_NullRenderer, c->renderer)))
        return hr;
    g->AddFilter(c->decoder.Get(), u"Decoder");
    g->AddFilter(c->grabber.Get(), u"Grabber");
    g->AddFilter(c->renderer.Get(), u"Null");
    ComPtr<ISampleGrabber> sg;
    c->grabber.As(IID_ISampleGrabber, sg);
    c->counter = ComPtr<CCountingCB>::Attach(new CCountingCB);
    // 1 selects BufferCB; 0 would select SampleCB, which CGrabberCallback answers with E_NOTIMPL.
    sg->SetCallback(c->counter.Get(), 1);
    // Must precede the connections: the grabber's accepted type steers what the decoder agrees to
    // deliver. GUID_NULL leaves the choice open.
    if (!(acceptSubtype == GUID_NULL)) {
        CMediaType want;
        want.majortype = PinType(out).majortype;
        want.subtype = acceptSubtype;
        sg->SetMediaType(&want);
    }
    if (FAILED(hr = g->ConnectDirect(out, Pins(c->decoder.Get(), PINDIR_INPUT)[0].Get(), nullptr)))
        return hr;
    if (FAILED(hr = g->ConnectDirect(Pins(c->decoder.Get(), PINDIR_OUTPUT)[0].Get(), Pins(c->grabber.Get(), PINDIR_INPUT)[0].Get(), nullptr)))
        return hr;
    if (FAILED(hr = g->ConnectDirect(Pins(c->grabber.Get(), PINDIR_OUTPUT)[0].Get(), Pins(c->renderer.Get(), PINDIR_INPUT)[0].Get(), nullptr)))
        return hr;
    sg->GetConnectedMediaType(&c->type);
    return S_OK;
}

// Reads 16 blocks, each 20 pixels wide, at their centres (x = 10, 30 ... 310) on row 60 from the
// top; a bright block k sets bit k. Blocks 0, 3 and 7 bright give 1 + 8 + 128 = 137. The picture
// must be at least 311 pixels wide and 61 high; a buffer too short for its stated size, such as a
// cleared one, gives -1.
int FrameNumberOf(const std::vector<BYTE>& rgb, int width, int height)
{
    if (rgb.size() < size_t(width) * height * 4)
        return -1;
    int n = 0;
    const int y = 60;
    for (int k = 0; k < 16; ++k) {
        const int x = k * 20 + 10;
        // Rows are stored bottom-up: at height 240, row 60 from the top is stored row 179.
        const BYTE* px = rgb.data() + (size_t(height - 1 - y) * width + x) * 4;  // B, G, R, A
        const int luma = (px[0] + px[1] + px[2]) / 3;
        if (luma >= 128)
            n |= 1 << k;
    }
    return n;
}

std::vector<int64_t> ProbeCounts(const QString& path)
{
    CToolProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("frame=stream_index,media_type,nb_samples"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), path});
    p.waitForFinished(120000);
    std::map<int, int64_t> counts;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        // Skips blank lines, such as the one split leaves after the final newline.
        if (f.size() < 2)
            continue;
        // The code expects the media type first and the index second, whatever order the request
        // names them in: "audio,1,1024" adds 1024 samples to stream 1, "video,0" one frame to
        // stream 0.
        const int index = f[1].toInt();
        if (f[0] == "video")
            counts[index] += 1;
        else if (f[0] == "audio" && f.size() >= 3)
            counts[index] += f[2].toLongLong();
    }
    std::vector<int64_t> out;
    for (const auto& [i, c] : counts) {
        // Streams without counted frames below the highest counted index keep -1: counts for 0 and
        // 2 only give {n, -1, m}. Those above it have no entry.
        if (size_t(i) >= out.size())
            out.resize(size_t(i) + 1, -1);
        out[size_t(i)] = c;
    }
    return out;
}

REFERENCE_TIME ProbeVideoOffset(const QString& path)
{
    // The time ffmpeg itself gives the first decoded frame, against the file's start.
    CToolProcess p;
    // The read interval ends after ten packets, so the whole file is not decoded for one
    // timestamp.
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                        QStringLiteral("v:0"), QStringLiteral("-read_intervals"), QStringLiteral("%+#10"),
                                        QStringLiteral("-show_entries"), QStringLiteral("frame=best_effort_timestamp_time:format=start_time"),
                                        QStringLiteral("-of"), QStringLiteral("default=nw=1"), path});
    p.waitForFinished(60000);
    double frame = -1, format = 0;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> kv = line.trimmed().split('=');
        if (kv.size() != 2)
            continue;
        // Ten packets may yield several frames; once a time of 0 or more is held, later ones are
        // ignored.
        if (kv[0] == "best_effort_timestamp_time" && frame < 0)
            frame = kv[1].toDouble();
        else if (kv[0] == "start_time")
            format = kv[1].toDouble();
    }
    // Seconds become 100-ns units, with 0.5 added to round: a frame at 1.48 in a file starting at
    // 1.4 gives 800000. Without a frame time the offset is 0.
    return frame < 0 ? 0 : REFERENCE_TIME((frame - format) * 1e7 + 0.5);
}
