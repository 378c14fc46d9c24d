#pragma once
// Writes one output from its clips by stream copy: each clip is cut on the key frame at or
// before its start, clips follow each other on one time line starting near zero.
#include <QString>
#include <vector>
#include <atomic>
#include <functional>

#include "EditJob.h"
#include "platform/com/HResult.h"

struct AVCodecParameters;
struct AVFormatContext;
struct AVOutputFormat;
struct AVPacket;
struct AVStream;

namespace editengine {

// The kind a stream counts as for a stream choice; KindCount for streams no output carries.
StreamKind KindOf(const AVStream* st);
// The streams a choice keeps, in file order: the one rule every writer selects by.
std::vector<int> SelectStreams(const AVFormatContext* ic, const StreamChoice& choice);

struct WriteResult {
    HRESULT hr = S_OK;
    QString message;   // what went wrong, for OnError
    QString warning;   // a failure that did not stop the output (OnError, then go on)
};

// Fraction of the output written and of the current input read, each 0..1, with the clip
// being cut.
using ProgressFn = std::function<void(double output, double input, const QString& source, int clip)>;

// The HRESULT for an FFmpeg error: disk full, access, missing file, bad data, cancel.
HRESULT HResultFromAv(int averr);

// Reads the next packet as every reader of the engine must: waits out EAGAIN, steps over up to
// 1000 damaged packets (the demuxer resynchronises on the next one) and takes a failure at the
// end of the file as its end. S_OK with a packet, S_FALSE at the end, E_ABORT when stopped,
// another failure with why.
HRESULT ReadPacket(AVFormatContext* ic, AVPacket* pkt, const std::atomic<bool>& cancel, const QString& path,
                   int* damaged, QString* why);

// Keeps the source's codec tag when the output container knows it, as FFmpeg's own tool does.
uint32_t CodecTagFor(const AVOutputFormat* muxer, const AVCodecParameters* par);

// Whether two paths name the same file (also through links).
bool IsSameFile(const QString& a, const QString& b);

class CStreamCopyWriter {
public:
    explicit CStreamCopyWriter(const std::atomic<bool>& cancel) : m_cancel(cancel) {}
    // On failure or cancel the partial output is removed.
    WriteResult Write(const OutputJob& job, const ProgressFn& progress);

private:
    const std::atomic<bool>& m_cancel;
};

} // namespace editengine
