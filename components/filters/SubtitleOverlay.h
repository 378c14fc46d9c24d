#pragma once
// The subtitle overlay: draws text subtitles over RGB32 video on its way to the renderer: ASS/SSA
// with their styles, positions and override tags through libass (with the fonts the file
// carries), SubRip and whatever libass cannot draw as plain text. Pins: 0 video in, 1 subtitle in, 2 video out. The cues come from the stream on
// the subtitle pin (read whole from the upstream file when it is connected, so a cue that
// started before a seek shows at once) or from a side file named by the parameter
// PARAM_OverlayExternalFile.
//
// Threads: video samples arrive on the upstream delivery thread and are drawn on in place; the
// cue list and the styled renderer are guarded by their own mutex.
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "components/editengine/EditEngineInterfaces.h"
#include "components/filters/AssRenderer.h"
#include "platform/dshow/BaseClasses.h"
#include "platform/dshow/PlayerClassIds.h"

struct SubtitleCue {
    REFERENCE_TIME start = 0;  // media time
    REFERENCE_TIME stop = 0;
    QString text;              // plain text, lines separated by '\n'
    QByteArray event;          // ASS/SSA: the event as the stream carries it, for the styled renderer
};

struct SubtitleFont {
    QString name;
    QByteArray data;
};

// One subtitle stream's cues and what a styled renderer needs besides them.
struct SubtitleTrack {
    std::vector<SubtitleCue> cues;
    bool ass = false;
    QByteArray header;               // ASS/SSA: the script's header
    std::vector<SubtitleFont> fonts; // fonts the file carries
};

// A subtitle file, or the n-th subtitle stream of a media file; no cues with *error set when the
// file cannot be read.
SubtitleTrack ReadSubtitleTrack(const QString& path, int subtitleStream, QString* error);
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
    void AddCue(const SubtitleCue& cue, const QByteArray& assHeader);
    void SetTrack(SubtitleTrack track, const QString& error, bool external);
    void LoadUpstreamCues(IPin* upstream);
    void Draw(BYTE* data, int width, int height, bool bottomUp, REFERENCE_TIME at) const;

    CCritSec m_filterLock;
    std::unique_ptr<CVideoInput> m_pVideoIn;
    std::unique_ptr<CTextInput> m_pTextIn;
    std::unique_ptr<COutput> m_pOut;
    CPosPassThru* m_pPosition = nullptr;
    mutable std::mutex m_cueMutex;  // guards the five below
    std::vector<SubtitleCue> m_cues;
    QString m_error;
    std::unique_ptr<CAssRenderer> m_pAss;  // ASS/SSA cues; null for plain ones
    bool m_external = false;  // a side file's cues: the subtitle pin adds none
    SubtitleOverlayStyle m_style;  // how plain cues are drawn
};
