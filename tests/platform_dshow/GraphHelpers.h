#pragma once
// Shared by the graph tests: building decode chains and reading what reached the end.
#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

#include "GrabberCallback.h"
#include "platform/dshow/BaseClasses.h"

// Counts what a grabber passes on; keeps the first video frame when asked.
class CCountingCB final : public CGrabberCallback {
public:
    HRESULT BufferCB(double time, BYTE* p, LONG len) override;

    std::atomic<int> samples {0};
    std::atomic<int64_t> bytes {0};
    std::atomic<int> sleepMs {0};  // delays every callback, to hold a state change open
    std::mutex mutex;              // guards the members below
    std::vector<BYTE> first;
    double firstTime = -1;
    // When width is set: the frame number of every RGB32 frame, with its time.
    int width = 0, height = 0;
    std::vector<std::pair<double, int>> frames;
};

struct DecodeChain {
    ComPtr<IBaseFilter> decoder, grabber, renderer;
    ComPtr<CCountingCB> counter;
    CMediaType type;  // what reached the grabber
};

ComPtr<IGraphBuilder> NewGraph();
// File source + demultiplexer (class id) connected; the demultiplexer or null.
ComPtr<IBaseFilter> AddSplitter(IGraphBuilder* g, const QString& path, REFCLSID demux, HRESULT* phr = nullptr);
std::vector<ComPtr<IPin>> Pins(IBaseFilter* f, PIN_DIRECTION dir);
QString PinName(IPin* p);
CMediaType PinType(IPin* p);
// out -> decoder -> grabber (taking `accept` when given) -> null renderer.
HRESULT AddDecodeChain(IGraphBuilder* g, IPin* out, DecodeChain* chain, const GUID& acceptSubtype = GUID_NULL);
// Frame number drawn into a fixture frame (RGB32 bottom-up).
int FrameNumberOf(const std::vector<BYTE>& rgb32, int width, int height);
// Runs ffprobe; per stream index: number of frames (video) or of samples (audio).
std::vector<int64_t> ProbeCounts(const QString& path);
// Where the first video frame sits after the file's start, in 100-ns units (ffprobe).
REFERENCE_TIME ProbeVideoOffset(const QString& path);
