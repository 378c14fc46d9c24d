#pragma once
// The timeline source: plays the clips of a "timelines" project (the first track of its first
// timeline; several clips of one or more files, the cut fragments left out) as one continuous
// source. It decodes the clips itself, so the seams need nothing downstream: video leaves as
// RGB32 frames of the first clip's size, audio as 16-bit stereo PCM at 48 kHz, both on one
// time line that runs from 0 to the sum of the clips' lengths.
//
// Threads: one streaming thread per connected output pin, started by Pause from stopped and
// stopped and joined by Stop and by every seek (downstream is flushed first, so a renderer
// holding a sample lets go).
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "components/editengine/EditEngineInterfaces.h"
#include "platform/dshow/StreamingSource.h"

class CMediaTypeChecker;

struct TimelineClip {
    QString path;
    REFERENCE_TIME start = 0;  // media time of the file
    REFERENCE_TIME stop = 0;
    int audioStream = -1;  // the n-th audio stream of the file (the track's choice); -1 the best
    int videoStream = -1;  // the same for video
    bool silent = false;   // marked for audio silence: its time passes without sound
};

class CTimelineSource final : public CStreamingSource, public IModuleConfig {
public:
    static constexpr int kAudioRate = 48000;
    static constexpr int kAudioChannels = 2;

    CTimelineSource();
    ~CTimelineSource() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CStreamingSource::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CStreamingSource::AddRef(); }
    ULONG Release() override { return CStreamingSource::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // IFileSourceFilter: reads the project; fails for a file that is not a readable
    // "timelines" document, one without clips, or clips whose media cannot be opened.
    HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // IModuleConfig: the work folder and the analysed media list are taken and kept; the count
    // of media types that cannot be delivered is always 0 (every clip is decoded here). The
    // timeline's media file (its first clip's), its file type and its demultiplexer come from
    // an analysis of that file, made on the first such question and kept.
    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override;
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override;
    HRESULT CommitChanges(VARIANT*) override { return S_OK; }

    // IMediaSeeking: played at its own rate only.
    HRESULT SetRate(double r) override;
    HRESULT GetRate(double* r) override;

    const std::vector<TimelineClip>& Clips() const { return m_clips; }
    QString LastError() const;
    // The file's stream index of the audio last decoded; -1 before any.
    int AudioSourceStream() const { return m_nAudioSourceStream; }
    int VideoSourceStream() const { return m_nVideoSourceStream; }

private:
    class COutputPin;
    void StartStreaming() override;
    void StopStreaming() override;
    bool Loaded() const override { return true; }
    void SetError(const QString& text);

    std::vector<std::unique_ptr<COutputPin>> m_outputs;  // changed only while stopped
    std::vector<TimelineClip> m_clips;
    QString m_path;
    QString m_workFolder;
    int m_width = 0, m_height = 0;
    REFERENCE_TIME m_rtFrame = 400000;
    std::atomic<int> m_nAudioSourceStream {-1};
    std::atomic<int> m_nVideoSourceStream {-1};
    mutable std::mutex m_errorMutex;  // guards m_error
    QString m_error;
    // The analysis of the first clip's file: its graph holds the demultiplexer handed out.
    const CMediaTypeChecker* MediaAnalysis();
    std::mutex m_analysisMutex;  // guards m_pMediaAnalysis
    std::unique_ptr<CMediaTypeChecker> m_pMediaAnalysis;
};
