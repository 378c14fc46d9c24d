// The video renderer and the widget it draws into.
#include "QtRenderers.h"

#include <QApplication>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/com/QueuedCall.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/win/Wnd.h"

namespace {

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
CVideoPresentation& CVideoPresentation::Instance()
{
    static CVideoPresentation presentation;
    return presentation;
}


CVideoWidget::CVideoWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void CVideoWidget::SetFrame(QImage frame, QSize aspect, bool bottomUp)
{
    {
        std::lock_guard lk(m_mutex);
        m_frame = std::move(frame);
        m_aspect = aspect;
        m_bBottomUp = bottomUp;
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
    return m_bBottomUp ? m_frame.mirrored(false, true) : m_frame;
}

void CVideoWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    QImage frame;
    QSize aspect;
    bool bottomUp = false;
    {
        std::lock_guard lk(m_mutex);
        frame = m_frame;
        aspect = m_aspect;
        bottomUp = m_bBottomUp;
    }
    if (frame.isNull())
        return;
    QSize size = (aspect.isValid() ? aspect : frame.size()).scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Rows stored bottom-up are turned over in the drawing, not in a copy.
    if (bottomUp)
        p.setTransform(QTransform(1, 0, 0, -1, 0, 2 * target.y() + target.height()));
    p.drawImage(target, frame);
    if (frame.cacheKey() != m_paintedKey) {
        m_paintedKey = frame.cacheKey();
        ++m_painted;
    }
    if (m_bPresented)
        return;
    // Told once the paint is over: a listener may open a window, which no paint may do.
    m_bPresented = true;
    QMetaObject::invokeMethod(
        &CVideoPresentation::Instance(),
        [where = QPointer<QWidget>(parentWidget())] { emit CVideoPresentation::Instance().firstFramePresented(where.data()); },
        Qt::QueuedConnection);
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

QImage CVideoRenderer::ImageOf(IMediaSample* pSample, bool* bottomUp)
{
    LONG w, h;
    {
        std::lock_guard lk(m_mutex);
        w = m_width;
        h = m_height;
    }
    const int rows = std::abs(h);
    BYTE* data = nullptr;
    if (FAILED(pSample->GetPointer(&data)) || pSample->GetActualDataLength() < int64_t(w) * rows * 4)
        return {};  // a short sample is skipped, not read past its end
    // The picture is the sample's own memory, held as long as the image: no copy of 33 MB per
    // 4K frame, and no fresh pages for one.
    pSample->AddRef();
    *bottomUp = h > 0;  // a positive height is a bottom-up bitmap
    return QImage(data, w, rows, qsizetype(w) * 4, QImage::Format_RGB32,
                  [](void* sample) { static_cast<IMediaSample*>(sample)->Release(); }, pSample);
}

HRESULT CVideoRenderer::DoRenderSample(IMediaSample* pSample)
{
    if (IsLate(pSample))
        return S_OK;
    bool bottomUp = false;
    QImage frame = ImageOf(pSample, &bottomUp);
    if (frame.isNull())
        return S_OK;
    QPointer<CVideoWidget> widget;
    QSize aspect;
    {
        std::lock_guard lk(m_mutex);
        m_last = frame;
        m_bLastBottomUp = bottomUp;
        widget = m_widget;
        aspect = m_aspect;
    }
    if (widget)
        widget->SetFrame(std::move(frame), aspect, bottomUp);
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
    return m_bLastBottomUp ? m_last.mirrored(false, true) : m_last;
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
        bool lastBottomUp = false;
        QSize aspect;
        {
            std::lock_guard lk(m_mutex);
            aspect = m_aspect;
            lastBottomUp = m_bLastBottomUp;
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
            widget->SetFrame(last, aspect, lastBottomUp);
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
        // Without an owner (not yet given, or gone) the picture would be a window of its own
        // that takes the keys from the window the user works in: it waits for its owner.
        widget->setVisible(visible && parent);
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
