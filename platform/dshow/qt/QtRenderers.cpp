#include "QtRenderers.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/com/QueuedCall.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/FilterRegistry.h"
#include "platform/win/Wnd.h"

namespace {

int64_t SteadyNow100ns()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

bool OnUiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

// Runs fn on the UI thread: at once when already there, else queued (never waits).
template <class Fn>
void OnUi(Fn fn)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (OnUiThread())
        fn();
    else
        PostQueuedCall(qApp, std::move(fn));
}

} // namespace

// ---- Video widget ----
CVideoWidget::CVideoWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void CVideoWidget::SetFrame(QImage frame, QSize aspect)
{
    {
        std::lock_guard lk(m_mutex);
        m_frame = std::move(frame);
        m_aspect = aspect;
    }
    // One repaint per burst of frames: the flag drops the extra requests.
    if (!m_updatePending.exchange(true))
        PostQueuedCall(this, [this] {
            m_updatePending = false;
            update();
        });
}

QImage CVideoWidget::Frame() const
{
    std::lock_guard lk(m_mutex);
    return m_frame;
}

void CVideoWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    QImage frame;
    QSize aspect;
    {
        std::lock_guard lk(m_mutex);
        frame = m_frame;
        aspect = m_aspect;
    }
    if (frame.isNull())
        return;
    QSize size = (aspect.isValid() ? aspect : frame.size()).scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, frame);
}

// ---- Video renderer ----
CVideoRenderer::CVideoRenderer(REFCLSID clsid) : CBaseRenderer(clsid, QStringLiteral("Video Renderer"))
{
    if (OnUiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_widget = new CVideoWidget;
}

CVideoRenderer::~CVideoRenderer()
{
    QPointer<CVideoWidget> w = m_widget;
    // Without an application the program is ending, and the last hold on a renderer may be a
    // queued call that Qt drops under its event lock: a widget deleted or a call posted from
    // there would wait on that lock for ever. The widget goes with the process.
    if (!w || !QCoreApplication::instance())
        return;
    if (OnUiThread())
        delete w.data();
    else
        PostQueuedCall(w.data(), [w] { delete w.data(); });
}

HRESULT CVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IVideoWindow) {
        *ppv = static_cast<IVideoWindow*>(this);
    } else if (riid == IID_IBasicVideo) {
        *ppv = static_cast<IBasicVideo*>(this);
    } else {
        return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
}

HRESULT CVideoRenderer::CheckMediaType(const CMediaType* pmt)
{
    if (!(pmt->majortype == MEDIATYPE_Video) || !(pmt->subtype == MEDIASUBTYPE_RGB32) || !(pmt->formattype == FORMAT_VideoInfo))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* vih = pmt->FormatAs<VIDEOINFOHEADER>();
    if (!vih || vih->bmiHeader.biWidth <= 0 || vih->bmiHeader.biHeight == 0 || vih->bmiHeader.biBitCount != 32)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CVideoRenderer::SetMediaType(const CMediaType* pmt)
{
    const auto* vih = pmt->FormatAs<VIDEOINFOHEADER>();
    std::lock_guard lk(m_mutex);
    m_width = vih->bmiHeader.biWidth;
    m_height = vih->bmiHeader.biHeight;
    m_avgTime = vih->AvgTimePerFrame;
    return S_OK;
}

bool CVideoRenderer::IsLate(IMediaSample* pSample)
{
    // Playing behind the clock (the audio): a picture more than two frames late is not drawn,
    // so the frames that follow catch up; one is still drawn every quarter second.
    REFERENCE_TIME st = 0, en = 0, start = 0, now = 0;
    const ComPtr<IReferenceClock> clock = Clock();
    if (!clock || FAILED(pSample->GetTime(&st, &en)))
        return false;
    {
        std::lock_guard rk(m_renderMutex);
        if (m_renderState != State_Running)
            return false;
        start = m_renderStart;
    }
    clock->GetTime(&now);
    std::lock_guard lk(m_mutex);
    const REFERENCE_TIME frame = std::max<REFERENCE_TIME>(m_avgTime, 100000);
    const bool late = now - (start + st) > 2 * frame && now - m_lastDrawn < 2500000;
    if (late)
        ++m_dropped;
    else
        m_lastDrawn = now;
    return late;
}

LONG CVideoRenderer::DroppedCount() const
{
    std::lock_guard lk(m_mutex);
    return m_dropped;
}

HRESULT CVideoRenderer::DoRenderSample(IMediaSample* pSample)
{
    if (IsLate(pSample))
        return S_OK;
    LONG w, h;
    {
        std::lock_guard lk(m_mutex);
        w = m_width;
        h = m_height;
    }
    const int rows = std::abs(h);
    const int64_t need = int64_t(w) * rows * 4;
    BYTE* data = nullptr;
    if (FAILED(pSample->GetPointer(&data)) || pSample->GetActualDataLength() < need)
        return S_OK;  // a short sample is skipped, not read past its end
    // The picture before last is written over once nobody holds it: a 4K frame is 33 MB, and
    // a fresh one each time costs more than the copy.
    QImage frame;
    {
        std::lock_guard lk(m_mutex);
        frame = std::exchange(m_spare, QImage());
    }
    if (frame.size() != QSize(w, rows) || !frame.isDetached())
        frame = QImage(w, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
        // A positive height is a bottom-up bitmap.
        const BYTE* src = data + int64_t(h > 0 ? rows - 1 - y : y) * w * 4;
        std::memcpy(frame.scanLine(y), src, size_t(w) * 4);
    }
    QPointer<CVideoWidget> widget;
    QSize aspect;
    {
        std::lock_guard lk(m_mutex);
        m_spare = std::exchange(m_last, frame);
        widget = m_widget;
        aspect = m_aspect;
    }
    if (widget)
        widget->SetFrame(std::move(frame), aspect);
    return S_OK;
}

void CVideoRenderer::OnStreamStart()
{
    // Non-square pixels: the decoder hands over plain frames, so the display aspect comes from
    // the nearest type upstream that carries one (the demultiplexer's).
    QSize aspect;
    LONG width = 0, height = 0;
    {
        std::lock_guard lk(m_mutex);
        width = m_width;
        height = std::abs(m_height);
    }
    ComPtr<IPin> in(static_cast<IPin*>(GetPin(0)));
    for (int depth = 0; depth < 8 && in && !aspect.isValid(); ++depth) {
        AM_MEDIA_TYPE mt {};
        if (SUCCEEDED(in->ConnectionMediaType(&mt))) {
            if ((mt.formattype == FORMAT_VideoInfo2 || mt.formattype == FORMAT_MPEG2Video) && mt.pbFormat
                && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
                const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
                if (v->dwPictAspectRatioX > 0 && v->dwPictAspectRatioY > 0)
                    aspect = QSize(int(v->dwPictAspectRatioX), int(v->dwPictAspectRatioY));
                // The decoder turned the picture a quarter (a phone's display matrix): the
                // aspect of the stored picture turns with it.
                const LONG storedW = v->bmiHeader.biWidth, storedH = std::abs(v->bmiHeader.biHeight);
                if (aspect.isValid() && storedW != storedH && storedW == height && storedH == width)
                    aspect.transpose();
            }
            FreeMediaType(mt);
        }
        ComPtr<IPin> peer;
        PIN_INFO info {};
        if (aspect.isValid() || FAILED(in->ConnectedTo(peer.GetAddressOf())) || !peer
            || FAILED(peer->QueryPinInfo(&info)) || !info.pFilter)
            break;
        ComPtr<IBaseFilter> up = ComPtr<IBaseFilter>::Attach(info.pFilter);
        in.Reset();
        ComPtr<IEnumPins> pins;
        if (FAILED(up->EnumPins(pins.GetAddressOf())) || !pins)
            break;
        for (IPin* p = nullptr; pins->Next(1, &p, nullptr) == S_OK && p;) {
            ComPtr<IPin> pin = ComPtr<IPin>::Attach(p);
            PIN_DIRECTION d;
            if (SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_INPUT) {
                in = pin;
                break;
            }
        }
    }
    std::lock_guard lk(m_mutex);
    m_aspect = aspect;
}

QImage CVideoRenderer::LastFrame() const
{
    std::lock_guard lk(m_mutex);
    return m_last;
}

QPointer<CVideoWidget> CVideoRenderer::Widget() const
{
    std::lock_guard lk(m_mutex);
    return m_widget;
}

void CVideoRenderer::ApplyWindow()
{
    ComPtr<IBaseFilter> keep(static_cast<IBaseFilter*>(this));
    OnUi([this, keep] {
        OAHWND owner;
        QRect rect;
        bool visible, full;
        QPointer<CVideoWidget> widget;
        QImage last;
        QSize aspect;
        {
            std::lock_guard lk(m_mutex);
            aspect = m_aspect;
            if (!m_widget)
                m_widget = new CVideoWidget;
            widget = m_widget;
            owner = m_owner;
            rect = m_rect;
            visible = m_visible;
            full = m_fullScreen;
            last = m_last;
        }
        if (!widget)
            return;
        if (widget->Frame().isNull() && !last.isNull())
            widget->SetFrame(last, aspect);
        QWidget* parent = owner ? static_cast<QWidget*>(WndFromHandle(reinterpret_cast<HWND>(owner))) : nullptr;
        if (full) {
            widget->setParent(nullptr);
            widget->showFullScreen();
            return;
        }
        if (widget->parentWidget() != parent)
            widget->setParent(parent);
        if (!rect.isNull())
            widget->setGeometry(rect);
        widget->setVisible(visible);
    });
}

HRESULT CVideoRenderer::put_Visible(LONG Visible)
{
    {
        std::lock_guard lk(m_mutex);
        m_visible = Visible != OAFALSE;
    }
    ApplyWindow();
    return S_OK;
}

HRESULT CVideoRenderer::get_Visible(LONG* pVisible)
{
    if (!pVisible)
        return E_POINTER;
    std::lock_guard lk(m_mutex);
    *pVisible = m_visible ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT CVideoRenderer::put_AutoShow(LONG)
{
    return S_OK;
}

HRESULT CVideoRenderer::put_WindowState(LONG WindowState)
{
    // SW_HIDE is 0; any showing state shows the window.
    return put_Visible(WindowState == 0 ? OAFALSE : OATRUE);
}

HRESULT CVideoRenderer::put_Owner(OAHWND Owner)
{
    {
        std::lock_guard lk(m_mutex);
        m_owner = Owner;
    }
    ApplyWindow();
    return S_OK;
}

HRESULT CVideoRenderer::get_Owner(OAHWND* Owner)
{
    if (!Owner)
        return E_POINTER;
    std::lock_guard lk(m_mutex);
    *Owner = m_owner;
    return S_OK;
}

HRESULT CVideoRenderer::put_MessageDrain(OAHWND Drain)
{
    std::lock_guard lk(m_mutex);
    m_drain = Drain;
    return S_OK;
}

HRESULT CVideoRenderer::put_FullScreenMode(LONG FullScreenMode)
{
    {
        std::lock_guard lk(m_mutex);
        m_fullScreen = FullScreenMode != OAFALSE;
    }
    ApplyWindow();
    return S_OK;
}

HRESULT CVideoRenderer::get_FullScreenMode(LONG* FullScreenMode)
{
    if (!FullScreenMode)
        return E_POINTER;
    std::lock_guard lk(m_mutex);
    *FullScreenMode = m_fullScreen ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT CVideoRenderer::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height)
{
    {
        std::lock_guard lk(m_mutex);
        m_rect = QRect(Left, Top, Width, Height);
    }
    ApplyWindow();
    return S_OK;
}

HRESULT CVideoRenderer::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight)
{
    if (!pLeft || !pTop || !pWidth || !pHeight)
        return E_POINTER;
    std::lock_guard lk(m_mutex);
    *pLeft = m_rect.left();
    *pTop = m_rect.top();
    *pWidth = m_rect.width();
    *pHeight = m_rect.height();
    return S_OK;
}

HRESULT CVideoRenderer::put_Left(LONG Left)
{
    {
        std::lock_guard lk(m_mutex);
        m_rect.moveLeft(Left);
    }
    ApplyWindow();
    return S_OK;
}

HRESULT CVideoRenderer::put_Width(LONG Width)
{
    {
        std::lock_guard lk(m_mutex);
        m_rect.setWidth(Width);
    }
    ApplyWindow();
    return S_OK;
}

HRESULT CVideoRenderer::put_Height(LONG Height)
{
    {
        std::lock_guard lk(m_mutex);
        m_rect.setHeight(Height);
    }
    ApplyWindow();
    return S_OK;
}

HRESULT CVideoRenderer::get_Height(LONG* pHeight)
{
    if (!pHeight)
        return E_POINTER;
    std::lock_guard lk(m_mutex);
    *pHeight = m_rect.height();
    return S_OK;
}

HRESULT CVideoRenderer::get_AvgTimePerFrame(REFERENCE_TIME* p)
{
    if (!p)
        return E_POINTER;
    std::lock_guard lk(m_mutex);
    *p = m_avgTime;
    return m_width ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CVideoRenderer::get_SourceWidth(LONG* p)
{
    if (!p)
        return E_POINTER;
    std::lock_guard lk(m_mutex);
    *p = m_width;
    return m_width ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CVideoRenderer::get_SourceHeight(LONG* p)
{
    if (!p)
        return E_POINTER;
    std::lock_guard lk(m_mutex);
    *p = std::abs(m_height);
    return m_width ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CVideoRenderer::GetVideoSize(LONG* pWidth, LONG* pHeight)
{
    if (!pWidth || !pHeight)
        return E_POINTER;
    get_SourceWidth(pWidth);
    return get_SourceHeight(pHeight);
}

// ---- Audio ----
namespace {

// PCM waiting for the sound device, bounded in bytes; the sink pulls from it.
class CPcmBuffer final : public QIODevice {
public:
    explicit CPcmBuffer(qint64 limit) : m_limit(limit) {}
    void Push(const BYTE* data, qint64 size)
    {
        std::lock_guard lk(m_mutex);
        m_data.insert(m_data.end(), data, data + size);
        // Past the bound the oldest audio goes: the device has fallen behind the clock.
        if (qint64(m_data.size()) > m_limit)
            m_data.erase(m_data.begin(), m_data.begin() + (qint64(m_data.size()) - m_limit));
    }
    void Clear()
    {
        std::lock_guard lk(m_mutex);
        m_data.clear();
    }
    qint64 bytesAvailable() const override
    {
        std::lock_guard lk(m_mutex);
        return qint64(m_data.size()) + QIODevice::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        std::lock_guard lk(m_mutex);
        const qint64 n = std::min<qint64>(max, qint64(m_data.size()));
        std::copy(m_data.begin(), m_data.begin() + n, out);
        m_data.erase(m_data.begin(), m_data.begin() + n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    mutable std::mutex m_mutex;  // guards m_data
    std::deque<char> m_data;
    qint64 m_limit;
};

} // namespace

// The sound thread: owns the sink (pull mode) and its event loop; started and joined by the
// renderer.
class CAudioOutput final : public QThread {
public:
    CAudioOutput(QAudioDevice device, QAudioFormat format)
        : m_device(std::move(device)), m_format(format), m_buffer(qint64(format.bytesForDuration(2000000)))
    {
        m_buffer.open(QIODevice::ReadOnly);
        m_buffer.moveToThread(this);
    }
    ~CAudioOutput() override { Stop(); }
    void Push(const BYTE* data, qint64 size) { m_buffer.Push(data, size); }
    void Clear() { m_buffer.Clear(); }
    qint64 Queued() const { return m_buffer.bytesAvailable(); }
    // What the device had played (microseconds since it started) and when that was read
    // (steady clock, 100 ns); -1 before the first reading.
    std::pair<int64_t, int64_t> Played() const
    {
        std::lock_guard lk(m_playedMutex);
        return {m_playedUs, m_playedAt};
    }
    void Stop()
    {
        quit();
        if (!wait(2000))
            qWarning("audio renderer: the sound thread did not end within 2000 ms; waiting for it");
        wait();
    }

protected:
    void run() override
    {
        QAudioSink sink(m_device, m_format);
        sink.start(&m_buffer);
        QTimer reading;
        reading.setInterval(50);
        QObject::connect(&reading, &QTimer::timeout, [&] {
            const int64_t us = sink.processedUSecs();
            std::lock_guard lk(m_playedMutex);
            m_playedUs = us;
            m_playedAt = SteadyNow100ns();
        });
        reading.start();
        exec();
        sink.stop();
    }

private:
    mutable std::mutex m_playedMutex;  // guards the two below
    int64_t m_playedUs = -1;
    int64_t m_playedAt = 0;
    QAudioDevice m_device;
    QAudioFormat m_format;
    CPcmBuffer m_buffer;
};

CAudioRenderer::CAudioRenderer() : CBaseRenderer(CLSID_DSoundRender, QStringLiteral("Audio Renderer")) {}

CAudioRenderer::~CAudioRenderer()
{
    std::lock_guard lk(m_outputMutex);
    m_output.reset();
}

HRESULT CAudioRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IBasicAudio) {
        *ppv = static_cast<IBasicAudio*>(this);
        AddRef();
        return S_OK;
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAudioRenderer::CheckMediaType(const CMediaType* pmt)
{
    if (!(pmt->majortype == MEDIATYPE_Audio) || !(pmt->formattype == FORMAT_WaveFormatEx))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* wfx = pmt->FormatAs<WAVEFORMATEX>();
    if (!wfx || wfx->wFormatTag != WAVE_FORMAT_PCM || wfx->wBitsPerSample != 16 || wfx->nChannels == 0
        || wfx->nSamplesPerSec == 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

void CAudioRenderer::OnStreamStart()
{
    const CMediaType mt = GetPin(0)->CurrentMediaType();
    const auto* wfx = mt.FormatAs<WAVEFORMATEX>();
    std::lock_guard lk(m_outputMutex);
    m_output.reset();
    if (!wfx || !QCoreApplication::instance())
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;  // no sound device: the clock alone paces the samples
    QAudioFormat format;
    format.setSampleRate(int(wfx->nSamplesPerSec));
    format.setChannelCount(wfx->nChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    m_output = std::make_unique<CAudioOutput>(device, format);
    m_output->start();
    m_pushes.clear();
    m_pushedBytes = 0;
    m_lastPlayedUs = -1;
    m_bytesPerSec = int64_t(wfx->nSamplesPerSec) * wfx->nChannels * 2;
}

void CAudioRenderer::OnStopStreaming()
{
    const ComPtr<IReferenceClock> clock = Clock();  // the filter's lock is not taken under ours
    std::lock_guard lk(m_outputMutex);
    if (auto* c = dynamic_cast<CSystemClock*>(clock.Get()); c && m_output)
        c->SetRateAdjustment(0);
    m_output.reset();
}

REFERENCE_TIME AudioDueAt(const std::deque<CAudioPush>& pushes, int64_t playedBytes, int64_t bytesPerSec)
{
    if (bytesPerSec <= 0)
        return INT64_MIN;
    for (const CAudioPush& p : pushes)
        if (p.endByte >= playedBytes) {
            if (p.dueEnd == INT64_MIN)
                return INT64_MIN;
            return p.dueEnd - (p.endByte - playedBytes) * 10000000 / bytesPerSec;
        }
    return INT64_MIN;
}

void CAudioRenderer::FollowDevice(IReferenceClock* graphClock)
{
    // m_outputMutex is held.
    const auto [playedUs, playedAt] = m_output->Played();
    if (playedUs < 0 || playedUs == m_lastPlayedUs || m_output->Queued() == 0)
        return;  // no new reading, or the device ran dry: nothing to learn from
    m_lastPlayedUs = playedUs;
    const int64_t played = playedUs * m_bytesPerSec / 1000000;
    while (m_pushes.size() > 1 && m_pushes.front().endByte < played)
        m_pushes.pop_front();
    const REFERENCE_TIME due = AudioDueAt(m_pushes, played, m_bytesPerSec);
    auto* clock = dynamic_cast<CSystemClock*>(graphClock);
    if (due == INT64_MIN || !clock)
        return;
    REFERENCE_TIME now = 0;
    clock->GetTime(&now);
    const REFERENCE_TIME late = now - (SteadyNow100ns() - playedAt) - due;
    // Half the error goes per second: the clock slows while the sound is late, and speeds up
    // while it is early.
    clock->SetRateAdjustment(-double(late) / 1e7 * 0.5 * 1e6);
}

REFERENCE_TIME CAudioRenderer::RenderAhead() const
{
    // With a device the samples go out a little before they are due, so the device never
    // runs dry; without one they are due on the clock.
    return m_output ? 2000000 : 0;
}

bool CAudioRenderer::HasDevice() const
{
    return m_output != nullptr;
}

HRESULT CAudioRenderer::DoRenderSample(IMediaSample* pSample)
{
    BYTE* data = nullptr;
    if (FAILED(pSample->GetPointer(&data)))
        return S_OK;
    const LONG len = pSample->GetActualDataLength();
    m_bytes += len;
    int peak = 0;
    const auto* pcm = reinterpret_cast<const int16_t*>(data);
    for (LONG i = 0; i < len / 2; ++i)
        peak = std::max(peak, std::abs(int(pcm[i])));
    for (int seen = m_peak.load(); peak > seen && !m_peak.compare_exchange_weak(seen, peak);) {
    }
    REFERENCE_TIME st = 0, en = 0, dueEnd = INT64_MIN;
    const ComPtr<IReferenceClock> clock = Clock();
    if (SUCCEEDED(pSample->GetTime(&st, &en))) {
        std::lock_guard rk(m_renderMutex);
        if (m_renderState == State_Running && GetPin(0)->SegmentRate() == 1.0)
            dueEnd = m_renderStart + en;
    }
    std::lock_guard lk(m_outputMutex);
    if (!m_output || len <= 0)
        return S_OK;
    m_pushedBytes += len;
    m_pushes.push_back({m_pushedBytes, dueEnd});
    if (m_pushes.size() > 4096)  // no readings come (a stalled device): keep the newest
        m_pushes.pop_front();
    if (dueEnd != INT64_MIN)
        FollowDevice(clock.Get());
    const LONG volume = m_volume;
    if (volume == 0) {
        m_output->Push(data, len);
        return S_OK;
    }
    // Hundredths of a decibel to a linear gain; -10000 is silence.
    const double gain = volume <= -10000 ? 0.0 : std::pow(10.0, double(volume) / 2000.0);
    std::vector<int16_t> scaled(size_t(len) / 2);
    std::memcpy(scaled.data(), data, scaled.size() * 2);
    for (int16_t& s : scaled)
        s = int16_t(std::lround(s * gain));
    m_output->Push(reinterpret_cast<const BYTE*>(scaled.data()), qint64(scaled.size() * 2));
    return S_OK;
}

HRESULT CAudioRenderer::put_Volume(LONG lVolume)
{
    if (lVolume < -10000 || lVolume > 0)
        return E_INVALIDARG;
    m_volume = lVolume;
    return S_OK;
}

HRESULT CAudioRenderer::get_Volume(LONG* plVolume)
{
    if (!plVolume)
        return E_POINTER;
    *plVolume = m_volume;
    return S_OK;
}

HRESULT CAudioRenderer::put_Balance(LONG lBalance)
{
    if (lBalance < -10000 || lBalance > 10000)
        return E_INVALIDARG;
    m_balance = lBalance;
    return S_OK;
}

HRESULT CAudioRenderer::get_Balance(LONG* plBalance)
{
    if (!plBalance)
        return E_POINTER;
    *plBalance = m_balance;
    return S_OK;
}

// ---- Registration ----
void RegisterQtRenderers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetGraphNotifyPoster([](OAHWND hwnd, LONG msg, LONG_PTR data) {
            PostMessage(reinterpret_cast<HWND>(hwnd), UINT(msg), 0, LPARAM(data));
        });
        const std::pair<CLSID, const char*> videos[] = {
            {CLSID_VideoRendererDefault, "Video Renderer"},
            {CLSID_VideoRenderer, "Video Renderer (GDI)"},
            {CLSID_VideoMixingRenderer, "Video Mixing Renderer 7"},
            {CLSID_VideoMixingRenderer9, "Video Mixing Renderer 9"},
            {CLSID_EnhancedVideoRenderer, "Enhanced Video Renderer"},
        };
        for (const auto& [clsid, name] : videos) {
            CFilterRegistration r;
            r.clsid = clsid;
            r.friendlyName = QString::fromLatin1(name);
            r.merit = clsid == CLSID_VideoRendererDefault ? MERIT_PREFERRED : MERIT_DO_NOT_USE;
            r.categories = {CLSID_LegacyAmFilterCategory};
            r.inputTypes = {{MEDIATYPE_Video, MEDIASUBTYPE_RGB32}};
            r.isRenderer = true;
            const CLSID id = clsid;
            r.create = [id](HRESULT* phr) -> IUnknown* {
                *phr = S_OK;
                return static_cast<IBaseFilter*>(new CVideoRenderer(id));
            };
            CFilterRegistry::Instance().Register(std::move(r));
        }
        CFilterRegistration a;
        a.clsid = CLSID_DSoundRender;
        a.friendlyName = QStringLiteral("Default DirectSound Device");
        a.merit = MERIT_PREFERRED;
        a.categories = {CLSID_AudioRendererCategory, CLSID_LegacyAmFilterCategory};
        a.inputTypes = {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}};
        a.isRenderer = true;
        a.create = [](HRESULT* phr) -> IUnknown* {
            *phr = S_OK;
            return static_cast<IBaseFilter*>(new CAudioRenderer);
        };
        CFilterRegistry::Instance().Register(std::move(a));
    });
}
