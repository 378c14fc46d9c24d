#pragma once
// The input and output steps every reader and writer of media shares: a source opened with its
// time origin, an output file that removes itself unless finished, the seek to a key frame at
// or before a time, media times of packets and the cancel hook.
#include "FfmpegPtr.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ff {

constexpr int64_t kNoTime = AV_NOPTS_VALUE;

// FFmpeg's interrupt callback bound to a cancel flag (may be null; it must outlive the user).
AVIOInterruptCB CancelHook(const std::atomic<bool>* cancel);
// A read the hook cut short leaves its AVERROR_EXIT on the I/O context for good, seeks or not:
// every later end of the data then reads as that failure. Call before reading on with the
// same context; an error of the file itself is left as it is.
void ForgetCancelledRead(AVIOContext* pb);

// A timestamp of a time base in 100-ns units, kNoTime kept.
inline int64_t RefTimeOf(int64_t ts, AVRational tb) { return ts == kNoTime ? kNoTime : ToRefTime(ts, tb); }
// Where media time zero lies on the file's clock, 100-ns units.
int64_t OriginOf(const AVFormatContext* ic);
// Media time of a packet (display time, else decode time), 100-ns units from origin.
int64_t MediaTime(const AVPacket* pkt, const AVStream* st, int64_t origin);
// Media time of a packet's decode (decode time, else display time).
int64_t DecodeTime(const AVPacket* pkt, const AVStream* st, int64_t origin);

// A media file opened for reading, with its media-time origin.
struct Source {
    QString path;
    InputPtr ic;
    int64_t origin = 0;        // 100-ns units of the file's clock
    int64_t duration = -1;     // 100-ns units, -1 when the file does not say
    int64_t fileSize = 0;

    const std::atomic<bool>* cancel = nullptr;
    const std::vector<ByteRange>* hollow = nullptr;  // the caller's, outlives the source

    // hollow: see OpenInput; kept for Reopen.
    bool Open(const QString& file, const std::atomic<bool>* cancelFlag, Error* error,
              const std::vector<ByteRange>* hollowRanges = nullptr);
    // Opens the file again, to read from its very beginning: demuxers differ in where a seek to
    // zero lands. Stream pointers taken before are no longer valid.
    bool Reopen(Error* error) { return Open(path, cancel, error, hollow); }
    AVStream* Stream(int index) const { return ic->streams[index]; }
    int64_t TimeOf(const AVPacket* pkt) const { return MediaTime(pkt, Stream(pkt->stream_index), origin); }
    // Fraction of the file read, 0..1.
    double ReadFraction() const;
};

// Positions the source so that reading on meets a key frame of stream at or before time (media
// time) before any picture after it: the latest such key frame, or a little earlier where the
// container seeks coarsely. Seeks step further back where one lands after it. keyTime (may be
// null) receives that key frame's media time, kNoTime when reading starts from the file's
// beginning (the file is then opened again: stream pointers taken before are no longer valid).
bool SeekToKeyAtOrBefore(Source& src, int stream, int64_t time, int64_t* keyTime, Error* error);

// The end of the latest packet of a file as read from its end (display times, 100-ns units of
// the file's clock), for files whose headers state no length; kNoTime when nothing could be
// read there. Opens the file once more, so an open reader keeps its position.
int64_t LastTimestamp(const QString& path, const std::atomic<bool>* cancel);
// The length of an opened file, 100-ns units from its origin: the one its header states, else
// (live recordings, pipes, headers stating an unknown or infinite length) up to its last
// timestamp; 0 when neither tells.
int64_t LengthOf(const AVFormatContext* ic, const QString& path, const std::atomic<bool>* cancel);

// Where the data of a cut-off file stops: the media time (100-ns units from the origin) up to
// which every stream's samples lie within the file, for a file whose headers state a longer
// length than its bytes hold; kNoTime for a whole file, and for files whose length is measured
// from their data anyway. Reads the index (and, for containers that keep it at the end, the
// tail of the file, opening it once more).
int64_t ReadableEnd(AVFormatContext* ic, const QString& path, const std::atomic<bool>* cancel);

// The pictures of a video stream whose packets carry no times at all (raw H.264 and the like):
// how many, the time one lasts, where each shows, and where each key picture starts.
struct UntimedPictures {
    int stream = -1;
    int64_t count = 0;
    int64_t frame = 0;  // 100-ns units
    // Display number of each picture by decode order (H.264, from its picture order counts);
    // empty where the order is not known: a key picture then shows in its decode place.
    std::vector<int32_t> shown;
    struct Key {
        int64_t shown;    // display number
        int64_t decoded;  // decode number
        int64_t pos;      // byte position of its packet
    };
    std::vector<Key> keys;
};
// Display ranks (0 shows first) of a run of H.264 pictures given in decode order, from their
// picture order counts; empty when the counts cannot be read or are not plausible.
std::vector<int32_t> H264DisplayRanks(const AVCodecParameters* par, const std::vector<const AVPacket*>& pictures);

// Counts them by reading the whole file once (through FFmpeg's parser, nothing is decoded); false
// for a file whose first video packet has a time, or one read to no key picture.
bool IndexUntimedPictures(const QString& path, const std::atomic<bool>* cancel, UntimedPictures* out);

// An output file being written. Until Finish succeeds any failure, and the destructor, close
// and remove the partial file. Errors name the operation, the file and FFmpeg's message.
class OutputFile {
public:
    OutputFile(const QString& path, const std::atomic<bool>* cancel) : m_path(path), m_cancel(cancel) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Abandon(); }

    // The muxer given, or the one named (for writers that always write one format).
    bool Create(const AVOutputFormat* muxer, Error* error);
    bool Create(const char* muxerName, Error* error);
    // A new stream copying a source stream's parameters, codec tag (where the container knows
    // it), time base, disposition, language and other tags, and its side data (display matrix,
    // mastering display, light level, stereo 3D, spherical).
    AVStream* CopyStream(const AVStream* source, Error* error);
    // A new empty stream for an encoder's output.
    AVStream* NewStream(Error* error);
    // The source's global tags (title, artist and the like), but those that describe how the
    // source itself was written (its encoder, its file-type brands).
    bool CopyTags(const AVFormatContext* source, Error* error);
    // A chapter [start, end) in time base tb with the given tags (title and the like). Muxers
    // take chapters that arrive after the header, up to the trailer.
    bool AddChapter(int64_t start, int64_t end, AVRational tb, const AVDictionary* tags, Error* error);
    // Opens the file (unless the caller gave its own I/O context) and writes the header with
    // the muxer's options (those it does not know are left in options).
    bool Open(AVDictionary** options, Error* error);
    bool Write(AVPacket* pkt, Error* error);          // interleaved
    bool WriteDirect(AVPacket* pkt, Error* error);    // in the caller's order
    // Writes the trailer and closes the file; the file is kept.
    bool Finish(Error* error);
    void Abandon();

    AVFormatContext* get() const { return m_oc.get(); }
    AVFormatContext* operator->() const { return m_oc.get(); }
    explicit operator bool() const { return bool(m_oc); }
    const QString& path() const { return m_path; }

private:
    bool Failed(int rc, const char* operation, Error* error);
    bool CountSamples(AVPacket* pkt, Error* error);

    QString m_path;
    const std::atomic<bool>* m_cancel;
    OutputPtr m_oc;
    bool m_created = false;  // a file exists under the path because of us
    // FLAC files count their samples in the header: the count of what was written, per stream.
    std::vector<int64_t> m_samples;
};

// Keeps the source's codec tag when the output container knows it, as FFmpeg's own tool does.
uint32_t CodecTagFor(const AVOutputFormat* muxer, const AVCodecParameters* par);

} // namespace ff
