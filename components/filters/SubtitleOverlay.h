#pragma once
// The subtitle overlay: draws text subtitles (SubRip, ASS/SSA) over RGB32 video on its way to
// the renderer. Pins: 0 video in, 1 subtitle in, 2 video out. The cues come from the stream on
// the subtitle pin (read whole from the upstream file when it is connected, so a cue that
// started before a seek shows at once) or from a side file named by the parameter
// PARAM_OverlayExternalFile.
//
// Threads: video samples arrive on the upstream delivery thread and are drawn on in place; the
// cue list is guarded by its own mutex.
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "components/editengine/EditEngineInterfaces.h"
#include "platform/dshow/BaseClasses.h"

struct SubtitleCue {
    REFERENCE_TIME start = 0;  // media time
    REFERENCE_TIME stop = 0;
    QString text;              // plain text, lines separated by '\n'
};

// The cues of a subtitle file, or of the n-th subtitle stream of a media file; empty with
// *error set when the file cannot be read.
std::vector<SubtitleCue> ReadSubtitleCues(const QString& path, int subtitleStream, QString* error);
// Plain text of one event: ASS/SSA dialogue fields and override tags removed, "\N" as a line
// break; SubRip markup removed.
QString SubtitleEventText(const QByteArray& data, bool ass);

class CSubtitleOverlay final : public CBaseFilter, public IModuleConfig {
public:
    CSubtitleOverlay();
    ~CSubtitleOverlay() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int n) override;

    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override;
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override;
    HRESULT CommitChanges(VARIANT*) override { return S_OK; }

    std::vector<SubtitleCue> Cues() const;
    QString LastError() const;

private:
    class CVideoInput;
    class CTextInput;
    class COutput;
    HRESULT ReceiveVideo(IMediaSample* sample);
    void AddCue(const SubtitleCue& cue);
    void LoadUpstreamCues(IPin* upstream);
    void Draw(BYTE* data, int width, int height, bool bottomUp, REFERENCE_TIME at) const;

    CCritSec m_filterLock;
    std::unique_ptr<CVideoInput> m_pVideoIn;
    std::unique_ptr<CTextInput> m_pTextIn;
    std::unique_ptr<COutput> m_pOut;
    CPosPassThru* m_pPosition = nullptr;
    mutable std::mutex m_cueMutex;  // guards the two below
    std::vector<SubtitleCue> m_cues;
    QString m_error;
    bool m_external = false;  // a side file's cues: the subtitle pin adds none
};
