#pragma once
// The video renderer that draws into a Qt widget and the audio renderer on QAudioSink, and
// their registration under the renderer class ids the program asks for.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/dshow/BaseClasses.h"

// Registers both renderers and lets graphs post their notify messages to windows (call once,
// before graphs render; more calls change nothing).
void RegisterQtRenderers();

// Tells, on the UI thread, that a video widget has put its first picture on screen: a
// renderer's first once its graph was built or built again. where: the window the picture is
// in (the widget's parent; null for a window of its own or one gone since).
class CVideoPresentation final : public QObject {
    Q_OBJECT
public:
    static CVideoPresentation& Instance();

signals:
    void firstFramePresented(QWidget* where);
};

// The widget the video is drawn in; paints the latest frame, letter-boxed to its display
// aspect (the frame's own size when that is not known).
class CVideoWidget : public QWidget {
    Q_OBJECT
public:
    explicit CVideoWidget(QWidget* parent = nullptr);
    // Any thread: keeps the frame and schedules one repaint. bottomUp: the image's rows are
    // stored from the bottom (a bitmap's memory shown as it is), drawn turned over.
    void SetFrame(QImage frame, QSize aspect = {}, bool bottomUp = false);
    // The frame upright.
    QImage Frame() const;
    // Any thread: how many different pictures were painted, as a user saw them (a picture
    // replaced before its paint is not among them).
    LONG PaintedCount() const { return m_painted.load(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    mutable std::mutex m_mutex;  // guards m_frame, m_aspect and m_bBottomUp
    QImage m_frame;
    QSize m_aspect;
    bool m_bBottomUp = false;
    std::atomic<bool> m_updatePending {false};
    bool m_bPresented = false;  // UI thread: its first picture was painted and told
    qint64 m_paintedKey = 0;    // UI thread: the picture painted last
    std::atomic<LONG> m_painted {0};
};

class CVideoRenderer final : public CBaseRenderer, public IVideoWindow, public IBasicVideo {
public:
    explicit CVideoRenderer(REFCLSID clsid);
    ~CVideoRenderer() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pSample) override;
    void OnStreamStart() override;
    // A decoder's frame threads fill while paused, or the first frames of a run come late.
    bool LetsGoOfTheCue() const override { return true; }

    // IVideoWindow: the window is a widget made a child of the owner's window (platform/win
    // handle); every change is carried out on the UI thread, the values are kept here.
    HRESULT put_Visible(LONG Visible) override;
    HRESULT get_Visible(LONG* pVisible) override;
    HRESULT put_AutoShow(LONG AutoShow) override;
    HRESULT put_WindowStyle(LONG) override { return S_OK; }
    HRESULT put_WindowState(LONG WindowState) override;
    HRESULT put_Owner(OAHWND Owner) override;
    HRESULT get_Owner(OAHWND* Owner) override;
    HRESULT put_MessageDrain(OAHWND Drain) override;
    HRESULT put_FullScreenMode(LONG FullScreenMode) override;
    HRESULT get_FullScreenMode(LONG* FullScreenMode) override;
    HRESULT SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
    HRESULT GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
    HRESULT put_Left(LONG Left) override;
    HRESULT put_Width(LONG Width) override;
    HRESULT put_Height(LONG Height) override;
    HRESULT get_Height(LONG* pHeight) override;

    // IBasicVideo
    HRESULT get_AvgTimePerFrame(REFERENCE_TIME* p) override;
    HRESULT get_SourceWidth(LONG* p) override;
    HRESULT get_SourceHeight(LONG* p) override;
    HRESULT GetVideoSize(LONG* pWidth, LONG* pHeight) override;

    QImage LastFrame() const;
    // Pictures not drawn because they came too late while playing.
    LONG DroppedCount() const;
    // The widget, once it exists (it is made on the UI thread).
    QPointer<CVideoWidget> Widget() const;

private:
    void ApplyWindow();  // posts the kept window values to the UI thread
    bool IsLate(IMediaSample* pSample);
    // The sample's picture, holding the sample; null for a sample too short for the type.
    QImage ImageOf(IMediaSample* pSample, bool* bottomUp);
    mutable std::mutex m_mutex;  // guards the values below
    QPointer<CVideoWidget> m_widget;
    QImage m_last;
    bool m_bLastBottomUp = false;
    LONG m_width = 0, m_height = 0;
    REFERENCE_TIME m_avgTime = 0;
    QSize m_aspect;  // the picture's display aspect, from upstream; empty: the frame's size
    REFERENCE_TIME m_lastDrawn = 0;  // clock time of the last picture drawn while playing
    LONG m_dropped = 0;
    OAHWND m_owner = 0, m_drain = 0;
    QRect m_rect;
    bool m_visible = true, m_fullScreen = false;
};

class CAudioOutput;

// Audio handed to the sound device: the byte count up to the end of one push, and the time on
// the graph clock that end is due (INT64_MIN: pushed while paused, never due).
struct CAudioPush {
    int64_t endByte;
    REFERENCE_TIME dueEnd;
};
// When the audio a device has played up to playedBytes was due on the graph clock; INT64_MIN
// when the pushes do not tell.
REFERENCE_TIME AudioDueAt(const std::deque<CAudioPush>& pushes, int64_t playedBytes, int64_t bytesPerSec);

class CAudioRenderer final : public CBaseRenderer, public IBasicAudio {
public:
    CAudioRenderer();
    ~CAudioRenderer() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // Sound played out ahead is not taken back: the cue stays held while paused.
    bool LetsGoOfTheCue() const override { return false; }

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pSample) override;
    void OnStreamStart() override;
    void OnStopStreaming() override;
    REFERENCE_TIME RenderAhead() const override;

    HRESULT put_Volume(LONG lVolume) override;
    HRESULT get_Volume(LONG* plVolume) override;
    HRESULT put_Balance(LONG lBalance) override;
    HRESULT get_Balance(LONG* plBalance) override;

    // True while samples go to a sound device; false: the clock alone paces them.
    bool HasDevice() const;
    int64_t BytesRendered() const { return m_bytes; }
    // The loudest 16-bit sample rendered since the last call, as a level meter reads it.
    int TakePeakLevel() { return m_peak.exchange(0); }

private:
    // The graph clock follows the sound device: its rate is nudged so the audio heard is due now.
    void FollowDevice(IReferenceClock* graphClock);

    std::unique_ptr<CAudioOutput> m_output;  // owner of the sound thread; streaming changes it
    std::mutex m_outputMutex;                // guards m_output and the device accounting below
    std::deque<CAudioPush> m_pushes;
    int64_t m_pushedBytes = 0;
    int64_t m_bytesPerSec = 0;
    int64_t m_lastPlayedUs = -1;
    std::atomic<LONG> m_volume {0};
    std::atomic<LONG> m_balance {0};
    std::atomic<int64_t> m_bytes {0};
    std::atomic<int> m_peak {0};
};
