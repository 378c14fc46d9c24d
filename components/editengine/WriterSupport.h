#pragma once
// What every writer of the engine shares beyond the FFmpeg toolkit: the streams a choice keeps,
// how results and FFmpeg errors are told, reading packets and the checks of a job.
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

#include "EditJob.h"
#include "platform/com/HResult.h"

class QFile;
struct AVFormatContext;
struct AVOutputFormat;
struct AVPacket;
struct AVStream;

namespace ff {
struct Error;
}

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

// Tells progress when someone listens.
inline void Tell(const ProgressFn& fn, double output, double input, const QString& source, int clip)
{
    if (fn)
        fn(output, input, source, clip);
}

// The HRESULT for an FFmpeg error: disk full, access, missing file, bad data, cancel.
HRESULT HResultFromAv(int averr);
// A failed result from an FFmpeg error value, with its text.
WriteResult FailedWith(const ff::Error& error);
// A failed result with its message.
inline WriteResult FailedWith(HRESULT hr, const QString& message) { return WriteResult {hr, message, QString()}; }
// E_NOTIMPL: the job is not one this writer takes and goes on to the next; why says what kept it
// (empty when the sources are not of its kind at all).
inline WriteResult Declined(const QString& why) { return WriteResult {E_NOTIMPL, why, QString()}; }

// Reads the next packet as every reader of the engine must: waits out EAGAIN, steps over up to
// 1000 damaged packets (the demuxer resynchronises on the next one) and takes a failure at the
// end of the file as its end. S_OK with a packet, S_FALSE at the end, E_ABORT when stopped,
// another failure with why.
HRESULT ReadPacket(AVFormatContext* ic, AVPacket* pkt, const std::atomic<bool>& cancel, const QString& path,
                   int* damaged, QString* why);

// Whether the file's first bytes plainly tell a container other than the demultiplexer's of
// that name: a cutter for one container then declines it without opening it as a source, which
// probes its streams by decoding pictures.
bool PlainlyOtherContainer(const QString& path, const char* demuxer);

// Copies size bytes of the file in from byte at to where the file out stands, by the kernel's
// copy where the file systems allow it (*kernel turns false where they do not), else by reading
// and writing. S_OK, or E_FAIL / E_DISK_FULL with why naming the file and the reason.
HRESULT CopyFileBytes(int in, const QString& inName, int64_t at, int64_t size, int out, const QString& outName, bool* kernel,
                      QString* why);

// The filler to put before a copy that would land at byte out so that it lands where its source
// byte in lies within a memory page: the kernel then copies page to page (450 MB of a 1080p
// file in 0.12 s against 0.16 s). 0, or at least least, the smallest filler element.
int64_t PagePhasePad(int64_t out, int64_t in, int64_t least);

// A write to the output that failed with the system's error err: why names the file and the
// reason; E_DISK_FULL where the disk or the user's quota is full, else E_FAIL.
HRESULT OutputWriteFailed(const QString& outName, int err, QString* why);
// A copy stopped by its cancel flag: E_ABORT, and why says so.
HRESULT CopyStopped(QString* why);
// Opens a copy's output file (emptied) for unbuffered writes; false with the failure in result.
bool OpenOutputFile(QFile& out, WriteResult* result);
// Closes the output a copy wrote: a failed close fails result, and on any failure the output is
// removed.
void CloseOutputFile(QFile& out, WriteResult* result);

// The time one packet of a stream lasts (100-ns units): the packet's own duration (pkt may be
// null), else the codec's frame or the stream's frame rate, else 40 ms.
int64_t FrameDuration(const AVStream* st, const AVPacket* pkt);

// Whether two paths name the same file (also through links).
bool IsSameFile(const QString& a, const QString& b);

// Narrows selected (streams of ic) to those the muxer can hold. A stream the user named that it
// cannot hold fails the output; one kept only because every stream of its kind was asked for
// is left out with a warning (in result). Nothing left fails the output too.
bool KeepHeldStreams(const AVFormatContext* ic, const QString& path, const AVOutputFormat* muxer, const StreamChoice& choice,
                     std::vector<int>* selected, WriteResult* result);

// The checks every output job passes before anything is opened: clips, an output name, and no
// clip whose source the output would overwrite. False with the result to give back.
bool CheckOutputJob(const OutputJob& job, WriteResult* result);

} // namespace editengine
