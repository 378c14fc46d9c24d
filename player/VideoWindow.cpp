// The video window: binding a stream's renderer to a pane, the zoomed and panned picture
// rectangle, repainting, and hiding every picture while a graph is built; and switching the
// shown video stream inside a built graph. Owner's thread only, which owns the windows.
#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "MpegPlayer.h"
#include "core/Logger.h"
#include "platform/win/Wnd.h"

using DSUtils::CDSFilter;
using DSUtils::CDSPin;

namespace {

// The window values IVideoWindow takes.
constexpr LONG kShowHide = 0, kShowNoActivate = 8, kStyleChild = 0x40000000L;

// Without an application object there is no UI thread to compare with, so the answer is false and
// window work is refused.
bool OnUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The windows, and which stream shows in which, are the UI thread's: work on them from another
// thread is refused, and said so, as a fault of the caller.
bool RefusedOffUiThread(const char* what)
{
    if (OnUiThread())
        return false;
    qCritical("player: %s refused off the UI thread", what);
    g_Logger.Write(u"CMpegPlayerAdv: window work refused off the UI thread\r\n");
    return true;
}

QWidget* WidgetOf(OAHWND window)
{
    // The handle checks come before the thread check, so a null, -1 or dead handle gives null
    // quietly and only a live window used from the wrong thread is logged. Stored handles can
    // outlive their windows, hence IsWindow on each use.
    if (!window || window == OAHWND(-1) || !IsWindow(reinterpret_cast<HWND>(window)) || RefusedOffUiThread("a window"))
        return nullptr;
    return WndFromHandle(reinterpret_cast<HWND>(window));
}

} // namespace

// Places the whole zoomed picture in the pane's coordinates; the pan is its top left corner. A
// 640x360 pane at zoom 2 with pan -100,-50 gives left -100, top -50, right 1180, bottom 670.
// Without a usable pane the rectangle is empty.
template <class T>
RECT CMpegPlayerAdvBase<T>::PictureRect(OAHWND window) const
{
    RECT r {0, 0, 0, 0};
    const QWidget* w = WidgetOf(window);
    if (!w)
        return r;
    const int width = int(w->width() * m_dZoom);
    const int height = int(w->height() * m_dZoom);
    r.left = m_nPanX;
    r.top = m_nPanY;
    r.right = m_nPanX + width;
    r.bottom = m_nPanY + height;
    return r;
}

// Finds the filter at the end of the chain that starts at the splitter's video output number
// stream. On failure out is left empty, since it is cleared before the search.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::GetVideoRenderer(int stream, CDSFilter* out)
{
    if (!out)
        return E_POINTER;
    *out = CDSFilter();
    if (!m_pSplitter)
        return E_FAIL;
    CDSPin pin = m_pSplitter->GetPin(stream, DSUtils::IsVideoOutputPin);
    if (!pin)
        return E_FAIL;
    // The limit of 32 filters ends the walk even if the connections should form a loop; reaching
    // it returns E_FAIL.
    ComPtr<IPin> at(pin.Pin());
    // Down the chain through each filter's first connected output to the filter without one.
    for (int depth = 0; depth < 32; ++depth) {
        ComPtr<IPin> peer;
        HRESULT hr = at->ConnectedTo(peer.GetAddressOf());
        if (FAILED(hr) || !peer)
            return FAILED(hr) ? hr : VFW_E_NOT_CONNECTED;
        PIN_INFO info {};
        if (FAILED(hr = peer->QueryPinInfo(&info)) || !info.pFilter)
            return FAILED(hr) ? hr : E_FAIL;
        // QueryPinInfo hands over a counted reference to the filter; Attach takes it without
        // adding another, so it is released once.
        ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Attach(info.pFilter);
        HRESULT found = S_OK;
        IPin* next = DSUtils::FindPin(&found, owner.Get(), 1, PINDIR_OUTPUT, 1);
        if (!next || FAILED(found)) {
            out->Attach(owner.Get());
            return S_OK;
        }
        // FindPin's result carries a reference too, which at takes over while releasing the
        // previous pin.
        at = ComPtr<IPin>::Attach(next);
    }
    return E_FAIL;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::GetStreamVideoWindow(int stream, ComPtr<IVideoWindow>* out)
{
    if (!out)
        return E_POINTER;
    out->Reset();
    CDSFilter renderer;
    HRESULT hr = GetVideoRenderer(stream, &renderer);
    if (FAILED(hr))
        return hr;
    // Fails when the last filter has no IVideoWindow, so callers test this result before using the
    // window.
    return ComPtr<IBaseFilter>(renderer.Filter()).As(IID_IVideoWindow, *out);
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::SetVideoWindow(int stream, OAHWND window)
{
    // Checked before the rectangle is computed: for a dead pane PictureRect is empty and would
    // shrink the picture to nothing.
    if (!WidgetOf(window))
        return E_FAIL;
    ComPtr<IVideoWindow> vw;
    const HRESULT hr = GetStreamVideoWindow(stream, &vw);
    if (FAILED(hr))
        return hr;
    const RECT r = PictureRect(window);
    // The call takes a width and a height, not the right and bottom edges.
    vw->SetWindowPosition(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return S_OK;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::RepositionVideo()
{
    if (m_view.cameraPairItem && m_mapVideoWindows.size() > 1) {
        // Both cameras' pictures of this graph fit their windows.
        HRESULT hr = S_OK;
        // One stream's failure does not stop the others; it is remembered and returned at the end.
        // Streams without a window are skipped.
        for (const auto& [stream, window] : m_mapVideoWindows)
            if (window && FAILED(SetVideoWindow(stream, window)))
                hr = E_FAIL;
        return hr;
    }
    // Clamps a copy, so the view's chosen stream is not changed by repositioning.
    int n = m_view.activeVideoStream;
    ClampVideoStreamIndex(n);
    const auto it = m_mapVideoWindows.find(n);
    if (it == m_mapVideoWindows.end() || !it->second)
        return E_FAIL;
    return SetVideoWindow(n, it->second);
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::RepaintVideo()
{
    if (!m_pVideoWindow)
        return S_FALSE;
    // A one-pixel change of height and back draws the current frame again.
    LONG h = 0;
    m_pVideoWindow->get_Height(&h);
    m_pVideoWindow->put_Height(h - 1);
    return m_pVideoWindow->put_Height(h);
}

// Zooms between 1 and 8 around the pane point x, y. Returns false when the clamped value equals
// the current zoom, in which case nothing is moved.
template <class T>
bool CMpegPlayerAdvBase<T>::SetZoom(double zoom, int x, int y)
{
    zoom = std::clamp(zoom, 1.0, 8.0);
    if (zoom == m_dZoom)
        return false;
    const double old = m_dZoom;
    m_dZoom = zoom;
    // abs(pan) + x is the anchor's distance into the picture, as the pan is zero or negative; it
    // is scaled from the old zoom to the new one. At x 100, going from zoom 1 with pan 0 to zoom 2
    // gives 100 - 200 = -100. Going on to zoom 4 gives 100 - 200 / 2 * 4 = -300. In both cases
    // picture point 100 stays under the anchor.
    if (zoom != 1.0) {
        // The picture point under the anchor stays under it.
        m_nPanX = x - int((std::abs(m_nPanX) + x) / old * zoom);
        m_nPanY = y - int((std::abs(m_nPanY) + y) / old * zoom);
    } else {
        m_nPanX = m_nPanY = 0;
    }
    RepositionVideo();
    return true;
}

template <class T>
void CMpegPlayerAdvBase<T>::PanVideo(int dx, int dy)
{
    int n = m_view.activeVideoStream;
    ClampVideoStreamIndex(n);
    const auto it = m_mapVideoWindows.find(n);
    const QWidget* w = it == m_mapVideoWindows.end() ? nullptr : WidgetOf(it->second);
    if (!w)
        return;
    // A pan above zero would open a gap at the left or top edge.
    m_nPanX = std::min(m_nPanX + dx, 0);
    m_nPanY = std::min(m_nPanY + dy, 0);
    // The picture never leaves a gap at the right or bottom edge.
    const RECT r = PictureRect(it->second);
    // The lower limit is the pane size minus the picture size: 640 - 1280 = -640 for a 640 wide
    // pane at zoom 2, so a pan of -700 becomes -640. At zoom 1 the limit is 0 and the picture
    // cannot move. The rectangle's size does not depend on the pan, so it can be measured before
    // this step.
    m_nPanX = std::max(m_nPanX, w->width() - int(r.right - r.left));
    m_nPanY = std::max(m_nPanY, w->height() - int(r.bottom - r.top));
    RepositionVideo();
}

// Binds the stream's picture to a pane in one of two ways. If SetupEVRForStream fails and the
// renderer offers IVideoWindow, that window is made a child of the pane. Otherwise the picture is
// just positioned, and shown when evr was set. Having no usable pane, graph or stream gives
// S_FALSE.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::AttachVideoWindow(OAHWND window, int stream)
{
    if (RefusedOffUiThread("AttachVideoWindow"))
        return E_UNEXPECTED;
    // Nothing to bind to is not a failure of the graph: S_FALSE.
    QWidget* w = WidgetOf(window);
    if (!w || !IsGraphCreated())
        return S_FALSE;
    ClampVideoStreamIndex(stream);
    if (stream < 0)
        return S_FALSE;
    // Recorded before any binding is tried, so RepositionVideo and PanVideo can find the pane
    // later even if no renderer window was reached here.
    m_mapVideoWindows[stream] = window;
    bool evr = false;
    ComPtr<IVideoWindow> vw;
    if (FAILED(SetupEVRForStream(&evr, window, stream)) && SUCCEEDED(GetStreamVideoWindow(stream, &vw))) {
        // The renderer's window is hidden while it changes style and owner, and shown only once it
        // is positioned; otherwise it could flash up as a separate window on the desktop.
        vw->put_AutoShow(OAFALSE);
        vw->put_WindowState(kShowHide);
        vw->put_Visible(OAFALSE);
        vw->put_WindowStyle(kStyleChild);
        vw->put_Owner(window);
        // Mouse and keyboard messages that reach the renderer's window are passed on to the pane.
        vw->put_MessageDrain(window);
        SetVideoWindow(stream, window);
        vw->put_WindowState(kShowNoActivate);
        vw->put_AutoShow(OATRUE);
        // m_pVideoWindow follows the active stream; another stream's window fills it only while it
        // is empty.
        if (stream == m_view.activeVideoStream || !m_pVideoWindow)
            m_pVideoWindow = vw;
        w->update();
        return S_OK;
    }
    SetVideoWindow(stream, window);
    if (evr && SUCCEEDED(GetStreamVideoWindow(stream, &vw))) {
        vw->put_Visible(OATRUE);
        if (stream == m_view.activeVideoStream || !m_pVideoWindow)
            m_pVideoWindow = vw;
    }
    return S_OK;
}

// Hides the pictures without unbinding them: m_pVideoWindow and the stream-to-pane map keep their
// contents. The held window is also moved aside and shrunk to zero size.
template <class T>
void CMpegPlayerAdvBase<T>::HideStreamVideo()
{
    if (m_pVideoWindow) {
        m_pVideoWindow->put_Left(-200);
        m_pVideoWindow->put_Width(0);
        m_pVideoWindow->put_Height(0);
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_AutoShow(OAFALSE);
    }
    // The windows of all the splitter's video streams are hidden too, not only the held one.
    // Without a splitter there are none to look up.
    const int pins = m_pSplitter ? m_pSplitter->GetPinCount(DSUtils::IsVideoOutputPin) : 0;
    for (int i = 0; i < pins; ++i) {
        ComPtr<IVideoWindow> vw;
        if (SUCCEEDED(GetStreamVideoWindow(i, &vw))) {
            vw->put_Visible(OAFALSE);
            vw->put_AutoShow(OAFALSE);
        }
    }
}

// Shows or hides the panes themselves, not the renderers' windows; panes that no longer exist are
// skipped.
template <class T>
void CMpegPlayerAdvBase<T>::ShowVideoWindows(bool show)
{
    for (const auto& [stream, window] : m_mapVideoWindows)
        if (QWidget* w = WidgetOf(window))
            w->setVisible(show);
}

// Removes the filters behind pin from the far end back: for splitter, decoder, renderer, the
// renderer goes first, then the decoder. An unconnected pin is already done and gives S_OK. Pins
// normally refuse to disconnect while their filter runs, so the graph should be stopped. The
// result is that of the nearest filter; results from deeper calls are not passed on.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::RemoveDownstreamChain(IPin* pin)
{
    ComPtr<IPin> peer;
    if (!pin || FAILED(pin->ConnectedTo(peer.GetAddressOf())) || !peer)
        return S_OK;
    PIN_INFO info {};
    HRESULT hr = peer->QueryPinInfo(&info);
    if (FAILED(hr) || !info.pFilter)
        return FAILED(hr) ? hr : E_FAIL;
    ComPtr<IBaseFilter> downstream = ComPtr<IBaseFilter>::Attach(info.pFilter);
    HRESULT found = S_OK;
    // Follows the first connected output only. The pin comes with a reference, released after the
    // recursion.
    if (IPin* next = DSUtils::FindPin(&found, downstream.Get(), 1, PINDIR_OUTPUT, 1)) {
        RemoveDownstreamChain(next);
        next->Release();
    }
    IGraphBuilder* g = this->m_pGraph.Get();
    if (!g)
        return E_FAIL;
    // The graph's Disconnect breaks one side of a connection, so it is called for both pins.
    g->Disconnect(pin);
    g->Disconnect(peer.Get());
    return g->RemoveFilter(downstream.Get());
}

// Rebuilds only the video part of the graph: the old stream's chain is removed, then the new one
// is decoded and rendered. A negative index means no stream, so a negative newStream just takes
// the picture away.
template <class T>
void CMpegPlayerAdvBase<T>::SwitchVideoStream(int oldStream, int newStream, bool subtitles)
{
    if (!m_pSplitter)
        return;
    // Cleared before the rebuild, so the subtitle test below sees this switch's result and the old
    // renderer's window is not held on to.
    m_bHasVideo = FALSE;
    m_pVideoWindow.Reset();
    if (oldStream >= 0)
        if (CDSPin pin = m_pSplitter->GetPin(oldStream, DSUtils::IsVideoOutputPin))
            RemoveDownstreamChain(pin.Pin());
    m_view.activeVideoStream = newStream;
    if (newStream >= 0)
        if (CDSPin pin = m_pSplitter->GetPin(newStream, DSUtils::IsVideoOutputPin)) {
            // The new stream's pin may already be connected, for instance by the last step of an
            // earlier switch, and must be free before a decoder is attached.
            RemoveDownstreamChain(pin.Pin());
            AddVideoDecoder(*m_pSplitter);
            RenderPinsAndGetStreamInfoVideo(*m_pSplitter);
            if (m_bHasVideo && subtitles)
                RenderPinsAndGetStreamInfoSubtitles(*m_pSplitter);
        }
    // Runs even when no new stream was chosen, since the old stream's pin was left open above.
    UnconnectedPinsToNullRenderer(*m_pSplitter);
}

template <class T>
void CMpegPlayerAdvBase<T>::RemoveSourceFilters()
{
    for (CDSFilter* f : {&this->m_fAVIDmx, &this->m_fFileSourceFilter})
        if (*f) {
            f->Release();
            *f = CDSFilter();
        }
    if (this->m_fMPEG2Dmx)  // the demultiplexer lets go of its index file
        SetFilterValue(this->m_fMPEG2Dmx, PARAM_Mpeg2DmxIndexFile, CVariant(QStringLiteral(":")), false);
    // The graph keeps its own references to these.
    for (CDSFilter* f : {&this->m_fMPEG2Dmx, &this->m_fMKVDmx, &this->m_fMP4Dmx, &this->m_fFLVDmx})
        *f = CDSFilter();
    // From here GetVideoRenderer fails, SwitchVideoStream returns at once and HideStreamVideo sees
    // no pins.
    m_pSplitter = nullptr;
}

// The member bodies are in this .cpp, so other sources can link to them only if they are
// instantiated here. A new member template defined above needs its own line, which then serves
// both player bases.
#define VANTOREL_VIDEO_WINDOW_MEMBERS(X)                                          \
    template RECT CMpegPlayerAdvBase<X>::PictureRect(OAHWND) const;               \
    template HRESULT CMpegPlayerAdvBase<X>::GetVideoRenderer(int, CDSFilter*);     \
    template HRESULT CMpegPlayerAdvBase<X>::GetStreamVideoWindow(int, ComPtr<IVideoWindow>*); \
    template HRESULT CMpegPlayerAdvBase<X>::SetVideoWindow(int, OAHWND);           \
    template HRESULT CMpegPlayerAdvBase<X>::RepositionVideo();                     \
    template HRESULT CMpegPlayerAdvBase<X>::RepaintVideo();                        \
    template bool CMpegPlayerAdvBase<X>::SetZoom(double, int, int);                \
    template void CMpegPlayerAdvBase<X>::PanVideo(int, int);                       \
    template HRESULT CMpegPlayerAdvBase<X>::AttachVideoWindow(OAHWND, int);        \
    template void CMpegPlayerAdvBase<X>::HideStreamVideo();                        \
    template void CMpegPlayerAdvBase<X>::ShowVideoWindows(bool);                   \
    template HRESULT CMpegPlayerAdvBase<X>::RemoveDownstreamChain(IPin*);          \
    template void CMpegPlayerAdvBase<X>::SwitchVideoStream(int, int, bool);        \
    template void CMpegPlayerAdvBase<X>::RemoveSourceFilters();

VANTOREL_VIDEO_WINDOW_MEMBERS(DShowUtils::CGraphBase<CMpegPlayer>)
VANTOREL_VIDEO_WINDOW_MEMBERS(DShowUtils::CGraphBase<CTwinGraph>)
