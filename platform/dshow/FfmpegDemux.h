#pragma once
// The libavformat demultiplexer that stands for every splitter and demultiplexer class id of
// the program. As a splitter it takes a file source on its input pin; as a source (the ASF
// reader's class id) it is loaded through IFileSourceFilter. One output pin per stream that has a
// media type, named "Video", "Audio 2 lang:eng (Prog# 1)" and so on.
//
// Threads: one reader thread reads packets into a bounded queue per output pin; one delivery
// thread per connected output pin pushes them downstream. Both are started by Pause from stopped
// and stopped and joined by Stop. A seek flushes downstream and parks them, then sends them on
// from the new start: a wakeup is sooner than a new thread on a busy machine.
//
// An MPEG audio file seeks by its index when one is given (MDP_MpaIndex): to the byte of the
// indexed frame at or before the position, its packets timed from the index on, and its length
// is the index's, where the file itself only lets FFmpeg guess from the bit rate. A program or
// transport stream given its MPEG-2 index (MDP_Mpeg2Index) seeks to the byte of the video key
// frame at or before the position and keeps its own times.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/ModuleConfig.h"
#include "platform/ffmpeg/FfmpegPtr.h"
#include "platform/ffmpeg/MediaIO.h"

#include "StreamingSource.h"

inline constexpr CLSID CLSID_FfmpegDemux = MakeGuid("{54C2E9FD-55D2-417C-87BD-661C05174A8E}");

class CFfmpegDemux final : public CStreamingSource, public IModuleConfig {
public:
    // formats: libavformat names this class id takes ("avi", "mpegts"); empty takes any.
    CFfmpegDemux(REFCLSID clsid, const QString& name, std::vector<QByteArray> formats, bool hasInputPin);
    ~CFfmpegDemux() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CStreamingSource::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CStreamingSource::AddRef(); }
    ULONG Release() override { return CStreamingSource::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IModuleConfig: MDP_MpaIndex, MDP_Mpeg2Index; MDP_MpaDescription of an MPEG audio file, read
    // on the caller's thread from every frame of the file. Other parameters are taken and change nothing. A failure (no
    // such file, not this file's index, no frame positions in it) leaves the seeking as it was
    // and says why in GetIndexError.
    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override;
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override;
    HRESULT CommitChanges(VARIANT*) override { return S_OK; }
    QString GetIndexError() const;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // IFileSourceFilter
    HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // IMediaSeeking
    HRESULT SetRate(double r) override;
    HRESULT GetRate(double* r) override;

    // Opens the file and creates the output pins (also called by the input pin).
    HRESULT Open(const QString& path);
    QString FormatName() const;
    // Bytes a pin queue may hold before the reader waits.
    static constexpr size_t kQueueBytes = 16u << 20;
    // Decoding time a pin queue holds ahead before the reader waits, while the other streams
    // have samples queued.
    static constexpr REFERENCE_TIME kQueueAhead = 10000000;

private:
    class CInputPin;
    class COutputPin;
    void StartStreaming() override;
    void StopStreaming() override;
    void RestartStreaming(const std::function<void()>& reposition) override;
    bool Loaded() const override { return m_input != nullptr; }
    void ReaderThread();
    // Reader thread: one segment, from the seek to its end or until told to stop.
    void ReadSegment();
    // Seeks to where a segment starts (after a first run from the file's start, always);
    // false when the seek failed or was stopped.
    bool SeekForSegment(REFERENCE_TIME segStart, int videoStream, std::deque<ff::PacketPtr>* pending);
    // A packet's display and decode times on the segment's clock, and the time by which it is
    // decoded; moves lastRead, the latest time read, on.
    void TimePacket(const AVPacket* pkt, REFERENCE_TIME fileStart, REFERENCE_TIME* ptsPos, REFERENCE_TIME* dtsPos,
                    REFERENCE_TIME* decodedBy, REFERENCE_TIME* lastRead);
    // Whether a stream's packets show how far the file's data goes (pictures and sound).
    bool CountsForLength(int stream) const;
    void NoteSkippedPacket(const AVPacket* pkt, REFERENCE_TIME fileStart, REFERENCE_TIME* lastRead) const;
    // Per stream, the connected output pin that carries it (reader thread); the first video
    // stream among them into videoStream.
    std::vector<COutputPin*> ConnectedPins(int* videoStream) const;
    // Reader thread: what a read that ended the stream means, S_OK for the file's end.
    HRESULT ReadEnd(bool atEnd, int rc, bool bounded, REFERENCE_TIME lastRead) const;
    // Any thread while streaming: another connected audio or video pin than `pin` has nothing
    // queued and downstream still takes its samples.
    bool OtherStarving(const COutputPin* pin) const;
    // A delivery thread whose queue ran dry: the reader, waiting on another queue, looks again.
    void WakeReader(const COutputPin* pin) const;
    bool SeekInput(REFERENCE_TIME pos);
    bool SeekToKeyFrame(REFERENCE_TIME target, int videoStream, std::deque<ff::PacketPtr>* pending);
    bool SeekUntimed(REFERENCE_TIME target);
    bool SeekByIndex(REFERENCE_TIME target, std::deque<ff::PacketPtr>* pending);
    // Reader thread, after a seek landed on a key frame at or before target.
    void SkipToLastKeyFrame(REFERENCE_TIME target, int videoStream, std::deque<ff::PacketPtr>* pending);

    std::vector<QByteArray> m_formats;
    std::unique_ptr<CInputPin> m_pInput;
    std::vector<std::unique_ptr<COutputPin>> m_outputs;  // changed only while stopped
    std::vector<int> m_streamToPin;                       // reader thread while streaming
    QString m_path;
    ff::InputPtr m_input;  // used by the reader thread while streaming, else under m_streamControl
    std::atomic<bool> m_cancel {false};
    std::atomic<bool> m_stopReader {false};
    std::thread m_reader;  // owned here: started by StartStreaming, joined by StopStreaming
    // The reader between segments (m_parkMutex): parked, told to read the next one, told to end.
    std::mutex m_parkMutex;
    std::condition_variable m_parkCv;
    bool m_bReaderParked = false, m_bReaderGo = false, m_bReaderQuit = false;
    bool m_bFresh = true;  // nothing read since the file was opened
    // A video stream without times: its pictures are timed by their number (set by Open while
    // stopped); the reader counts them from where it last sought.
    ff::UntimedPictures m_untimed;
    int64_t m_nextPicture = 0;  // reader thread

    // Frames of an MPEG audio stream, or key frames of a video stream, by time: set while stopped (under the streaming control and
    // the filter lock), read by the reader thread.
    struct SeekPoint {
        REFERENCE_TIME time;  // media time
        int64_t pos;          // byte where the frame begins
    };
    int m_indexStream = -1;
    bool m_bIndexTimes = false;  // the index times the stream's packets (MPEG audio)
    std::vector<SeekPoint> m_seekPoints;
    QString m_strIndex, m_strIndexError;  // filter lock
    // Reader thread: the timestamp (the stream's time base, the file's clock) of the indexed
    // stream's next packet after a seek by the index; kNoTime while FFmpeg's own times hold.
    int64_t m_indexClock = ff::kNoTime;

    // Filter lock.
    REFERENCE_TIME m_rtFileStart = 0;
    double m_dRate = 1.0;
    std::atomic<int> m_eosWithError {0};  // pins still to pass the end of a failed read
};
