// Building the player's graph from the splitter's pins: the video, audio and subtitle streams
// rendered, every other pin to a null renderer, and what cannot be rendered reported.
#include "MpegPlayer.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <set>

#include "GraphBuilderCallback.h"
#include "PlayerChoices.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/PerfCounters.h"
#include "core/XMLLangTable.h"
#include "media/AviHeaderReader.h"
#include "media/FileTypeDetection.h"
#include "media/ProfileParser.h"
#include "PlayerGraph.h"

using DSUtils::CDSFilter;
using DSUtils::CDSPin;
using namespace PlayerGraph;
using namespace PlayerChoices;

// ---- Graph building ----
template <class T>
HRESULT CMpegPlayerAdvBase<T>::BuildGraph()
{
    const CPerfScope timed("CMpegPlayerAdv::BuildGraph");
    // The filter graph looks to its site for IAMGraphBuilderCallback while it renders, so the site
    // is set before any pin is handled. Without a callback object the site is cleared.
    if (this->m_pGraph) {
        ComPtr<IObjectWithSite> site;
        if (SUCCEEDED(this->m_pGraph.As(IID_IObjectWithSite, site)))
            site->SetSite(m_pGraphBuilderCallback ? static_cast<IAMGraphBuilderCallback*>(m_pGraphBuilderCallback) : nullptr);
    }
    g_Logger.Write(u"\r\nCMpegPlayerAdv::BuildGraph-IN\r\n{\r\n");
    // These start from nothing for each build. The render steps set them again where a stream was
    // really rendered, so a failed stream keeps FALSE and -1.
    m_bHasAudio = m_bHasVideo = m_bHasSubtitles = FALSE;
    m_view.renderedVideoStream = m_view.renderedAudioStream = -1;
    HRESULT hr = S_OK;
    // Picks the filter whose pins are rendered. A type without a case leaves hr at S_OK and goes
    // straight to the cleanup below, with no stream rendered.
    switch (this->GetFileType()) {
    case MFT_TIMELINES: case MFT_WINDOWS_MEDIA:
        g_Logger.Write(u"\tBuildGraph: Build1");
        hr = RenderPinsAndGetStreamInfo(this->m_fFileSourceFilter);
        break;
    // MPEG audio has one stream, so it skips RenderPinsAndGetStreamInfo and renders the first free
    // output pin itself: that of m_fMPADmx if it is there, otherwise that of the source filter.
    case MFT_MPEG_AUDIO: {
        g_Logger.Write(u"\tBuildGraph: Build2");
        DeleteMediaType(m_pAudioMediaType);
        m_pAudioMediaType = nullptr;
        CDSFilter src = this->m_fMPADmx ? this->m_fMPADmx : this->m_fFileSourceFilter;
        CDSPin pin = src.GetPin(0, IsUnconnectedOutPin);
        if (!pin) {
            hr = VFW_E_CANNOT_RENDER;
            // Leaves the switch instead of returning, so the shared failure exit below still
            // closes the log block.
            ReportCantRender(false, nullptr);
            break;
        }
        hr = this->m_pGraph->Render(pin.Pin());
        if (FAILED(hr)) {
            ReportCantRender(false, nullptr);
            break;
        }
        tagVIDEOAUDIOINFO info;
        // m_pAudioMediaType takes over the type and frees it on the next build, so it is not
        // deleted here. A pin that offers no type still adds an info entry, without details.
        if (AM_MEDIA_TYPE* mt = GetPinFirstMediaType(pin.Pin())) {
            info = GetAudioStreamInfo(mt->subtype);
            m_pAudioMediaType = mt;
        }
        m_bHasAudio = TRUE;
        m_arrAudioInfo.push_back(info);
        break;
    }
    case MFT_AVI: case MFT_WAV:
        g_Logger.Write(u"\tBuildGraph: Build3");
        hr = RenderPinsAndGetStreamInfo(this->m_fDVFilter ? this->m_fDVFilter : this->m_fAVIDmx);
        break;
    case MFT_MPEG2_PROGRAM: case MFT_MPEG2_TRANSPORT: case MFT_MPEG2_VIDEO: case MFT_MPEG1_SYSTEM:
    case MFT_MPEG1_VIDEO: case MFT_H264_VIDEO: {
        g_Logger.Write(u"CMpegPlayerAdvBase<T>::BuildGraph BuildMPEG2Graph begin");
        if (FAILED(hr = BuildMPEG2Graph())) {
            g_Logger.Write(u"\r\nCMpegPlayerAdvBase<T>::BuildGraph BuildMPEG2Graph end\r\n\r\n");
            return hr;
        }
        g_Logger.Write(u"CMpegPlayerAdvBase<T>::BuildGraph BuildMPEG2Graph end");
        g_Logger.Write(u"CMpegPlayerAdvBase<T>::BuildGraph disable hardware accell begin");
        std::deque<CDSFilter> filters;
        this->GetFilters(filters);
        // Runs after BuildMPEG2Graph because rendering is what brings decoders into the graph;
        // before it there would be none to find. Filters of other classes are left alone.
        for (const CDSFilter& f : filters) {
            const CLSID c = ClassOf(f.Filter());
            if (c == CLSID_VendorMpeg2Decoder || c == CLSID_VendorAvcDecoderHd)
                SetFilterValue(f, PARAM_HardwareAccel, UI4Value(0), true);
        }
        g_Logger.Write(u"CMpegPlayerAdvBase<T>::BuildGraph disable hardware accell end");
        break;
    }
    case MFT_MP4:
        g_Logger.Write(u"\tBuildGraph: Build6");
        if (FAILED(hr = RenderPinsAndGetStreamInfo(this->m_fMP4Dmx)))
            return hr;
        break;
    case MFT_FLV:
        g_Logger.Write(u"\tBuildGraph: Build7");
        if (FAILED(hr = RenderPinsAndGetStreamInfo(this->m_fFLVDmx)))
            return hr;
        break;
    case MFT_MATROSKA:
        g_Logger.Write(u"\tBuildGraph: Build8");
        if (FAILED(hr = RenderPinsAndGetStreamInfo(this->m_fMKVDmx)))
            return hr;
        break;
    default:
        break;
    }
    if (FAILED(hr)) {
        g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::BuildGraph-OUT\r\n\r\n");
        return hr;
    }
    // Must follow all the rendering: renderers are put into the graph first and connected later,
    // so an earlier cleanup could take one that is still waiting for its pin.
    this->RemoveUnconnectedFilters();
    g_Logger.Write(u"CMpegPlayerAdv::BuildGraph filters in preview:\r\n");
    // The filter list is built only when logging is on, which saves walking the graph for nothing.
    if (g_Logger.m_bEnabled)
        g_Logger.Write(DescribeGraphFilters(this->m_pGraph.Get(), GetComponentsKeyPath(GUID_ProductComponents)));
    g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::BuildGraph-OUT#regular\r\n\r\n");
    return S_OK;
}

// Renders the streams, then hands the demultiplexer an index of the file. Without video pins, or
// with indexing turned off, the render result is returned at once.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::BuildMPEG2Graph()
{
    const HRESULT hr = RenderPinsAndGetStreamInfo(this->m_fMPEG2Dmx);
    if (m_nVideoPins <= 0 || !m_view.mpegIndexing)
        return hr;
    if (m_strIndexFile.isEmpty()) {
        g_Logger.Write(u"CMpegPlayerAdv::BuildMPEG2Graph handle indexing begin\r\n");
        // m_strIndexFile is tested again right after this call, so an observer has to supply the
        // path before it returns. An index that is ready later is not used by this build, which
        // then goes on without one.
        this->NotifyObservers(1, m_strMediaFile);
        g_Logger.Write(u"CMpegPlayerAdv::BuildMPEG2Graph handle indexing end\r\n");
    }
    if (m_strIndexFile.isEmpty())
        return hr;
    // From here the outcome is that of loading the index: if the demultiplexer refuses it,
    // BuildMPEG2Graph fails and BuildGraph stops with that error.
    const HRESULT hrIndex = SetFilterValue(this->m_fMPEG2Dmx, PARAM_Mpeg2DmxIndexFile, CVariant(m_strIndexFile), true);
    if (FAILED(hrIndex))
        g_Logger.Write(u"CMpegPlayerAdv::BuildMPEG2Graph FAILED to load index ").Write(m_strIndexFile).Write(u" hr= ").Write(Hex(hrIndex)).Write(u"\r\n");
    return hrIndex;
}

// The order matters. The subtitle step cuts into the connection between video and renderer, so
// video must come first, and the null renderers take what the other steps left open. The result is
// that of the null renderer step; a video or audio stream that fails is reported to the user
// instead, so a file with unplayable video can still play its sound.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::RenderPinsAndGetStreamInfo(CDSFilter splitter)
{
    if (!splitter)
        return E_POINTER;
    g_Logger.Write(u"RenderPinsAndGetStreamInfoVideo begin\r\n");
    RenderPinsAndGetStreamInfoVideo(splitter);
    g_Logger.Write(u"RenderPinsAndGetStreamInfoVideo end\r\n");
    g_Logger.Write(u"RenderPinsAndGetStreamInfoAudio begin\r\n");
    RenderPinsAndGetStreamInfoAudio(splitter);
    g_Logger.Write(u"RenderPinsAndGetStreamInfoAudio end\r\n");
    g_Logger.Write(u"RenderPinsAndGetStreamInfoSubtitles begin\r\n");
    RenderPinsAndGetStreamInfoSubtitles(splitter);
    g_Logger.Write(u"RenderPinsAndGetStreamInfoSubtitles end\r\n");
    const HRESULT hr = UnconnectedPinsToNullRenderer(splitter);
    g_Logger.Write(u"UnconnectedPinsToNullRenderer end\r\n");
    ReportUnrenderableStreams(splitter);
    return hr;
}

// Adds the video renderer before rendering, since Render tries filters already in the graph before
// it looks for others. If adding fails, that is logged and Render still runs, as it may find a
// renderer by itself.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::RenderVPin(int n, CDSPin pin)
{
    g_Logger.Write(u"RenderVPin AddVideoRenderer begin\r\n");
    const HRESULT hrRenderer = AddVideoRenderer();
    g_Logger.Write(u"RenderVPin AddVideoRenderer end\r\n");
    if (FAILED(hrRenderer))
        g_Logger.Write(u"CMpegPlayerAdv::RenderVPin failed AddVideoRenderer\r\n");
    g_Logger.Write(u"static_cast<IGraphBuilder*>(*this)->Render begin\r\n");
    HRESULT hr = E_FAIL;
    {
        // The inner block ends the timing right after Render, leaving the logging out of it.
        const CPerfScope timed("MpegPlayerAdv->IGraphBuilder_Render");
        hr = this->m_pGraph->Render(pin.Pin());
    }
    g_Logger.Write(u"static_cast<IGraphBuilder*>(*this)->Render end\r\n");
    return hr;
}

// Renders the chosen video stream, and for a camera pair a second one, then records the media
// type, frame time and stream number of the first.
template <class T>
void CMpegPlayerAdvBase<T>::RenderPinsAndGetStreamInfoVideo(CDSFilter splitter)
{
    m_rtAvgTimePerFrame = 0;
    DeleteMediaType(m_pVideoMediaType);
    m_pVideoMediaType = nullptr;
    if (m_nVideoPins < 1)
        return;
    int n = m_view.activeVideoStream;
    int second = -1;
    // For a camera pair the selected camera replaces the chosen stream, and the second view is the
    // other one of the first two: camera 1 gives second = 0, camera 0 gives second = 1. With a
    // single video pin second stays -1.
    if (m_view.cameraPairItem) {
        n = std::max(0, m_view.selectedCamera);
        if (m_nVideoPins > 1)
            second = n == 1 ? 0 : 1;
    }
    CDSPin pin = splitter.GetPin(n, DSUtils::IsVideoOutputPin);
    // A number beyond the file's video pins falls back to the first. n is changed along with the
    // pin, so that renderedVideoStream and the error report name the stream really used.
    if (!pin && n > 0) {
        pin = splitter.GetPin(0, DSUtils::IsVideoOutputPin);
        n = 0;
    }
    if (pin && IsPinConnected(pin)) {
        g_Logger.Write(u"RenderPinsAndGetStreamInfoVideo FAILED pin already connected\r\n");
        return;
    }
    if (pin) {
        if (FAILED(RenderVPin(n, pin))) {
            // The info list can be shorter than the pin count, so n is checked against it and null
            // is passed when there is no entry.
            ReportCantRender(true, n >= 0 && size_t(n) < m_arrVideoInfo.size() ? &m_arrVideoInfo[size_t(n)] : nullptr);
        } else {
            m_pVideoMediaType = GetPinMediaTypeOfMajor(pin.Pin(), true);
            // Frame times are in units of 100 nanoseconds. When the pin offers no video type,
            // 333333 is used: 10000000 / 333333 is about 30 frames per second.
            if (m_pVideoMediaType)
                m_rtAvgTimePerFrame = int(RenderedFrameTime(*m_pVideoMediaType, this->GetFileType(), this->m_Analysis.GetAviRate(), this->m_Analysis.GetAviScale()));
            else
                m_rtAvgTimePerFrame = 333333;
            // For Windows Media the computed frame time is also written into the stored type, so
            // both agree. This changes the player's own copy, not the pin's. cbFormat is checked
            // before each cast because the format block may be smaller than the structure.
            if (this->GetFileType() == MFT_WINDOWS_MEDIA && m_pVideoMediaType && m_pVideoMediaType->pbFormat) {
                if (m_pVideoMediaType->formattype == FORMAT_VideoInfo && m_pVideoMediaType->cbFormat >= sizeof(VIDEOINFOHEADER))
                    reinterpret_cast<VIDEOINFOHEADER*>(m_pVideoMediaType->pbFormat)->AvgTimePerFrame = m_rtAvgTimePerFrame;
                else if (m_pVideoMediaType->formattype == FORMAT_VideoInfo2 && m_pVideoMediaType->cbFormat >= sizeof(VIDEOINFOHEADER2))
                    reinterpret_cast<VIDEOINFOHEADER2*>(m_pVideoMediaType->pbFormat)->AvgTimePerFrame = m_rtAvgTimePerFrame;
            }
            m_bHasVideo = TRUE;
            m_view.renderedVideoStream = n;
        }
    }
    // The second view is an extra: its result is not looked at, and the flags, media type and
    // stream number go on describing the first view.
    if (second != -1) {
        CDSPin p2 = splitter.GetPin(second, DSUtils::IsVideoOutputPin);
        if (p2 && !IsPinConnected(p2))
            RenderVPin(second, p2);
    }
}

// Renders the first audio pin to the sound device. A file without audio, or a selection of none,
// is no error and gives S_OK.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::RenderPinsAndGetStreamInfoAudio(CDSFilter splitter)
{
    if (m_bSkipAudio)
        return S_OK;
    DeleteMediaType(m_pAudioMediaType);
    m_pAudioMediaType = nullptr;
    if (m_nAudioPins <= 0 || m_view.activeAudioStream < 0)
        return S_OK;
    CDSPin pin = splitter.GetPin(0, DSUtils::IsAudioOutputPin);
    if (!pin)
        return S_OK;
    if (IsPinConnected(pin)) {
        g_Logger.Write(u"RenderPinsAndGetStreamInfoAudio FAILED pin is already Connected \r\n");
        return E_FAIL;
    }
    // The renderer goes in ahead of Render so that it is there to be chosen. A failure here does
    // not stop the rendering; it is kept as the return value.
    const HRESULT hrRenderer = this->AddFilterByCLSID(CLSID_DSoundRender, QStringLiteral("Direct Sound Audio Renderer"));
    m_pAudioMediaType = GetPinMediaTypeOfMajor(pin.Pin(), false);
    // The black list has to be settled before Render, which is when decoders are chosen. It
    // outlasts a single stream, so for anything other than AC-3 the entry is taken off again;
    // otherwise one left by an earlier AC-3 stream would still apply.
    if (m_pAudioMediaType && (m_pAudioMediaType->subtype == kMediaSubtypeAc3Wave || m_pAudioMediaType->subtype == MEDIASUBTYPE_DOLBY_AC3))
        AddToBlackList(kAc3BlackListed);
    else
        RemoveFromBlackList(kAc3BlackListed);
    g_Logger.Write(u"(static_cast<IGraphBuilder*>(*this)->Render(apin) begin\r\n");
    if (FAILED(this->m_pGraph->Render(pin.Pin()))) {
        // The type was read before rendering, so it is dropped on failure; otherwise
        // m_pAudioMediaType would describe a stream that is not playing.
        DeleteMediaType(m_pAudioMediaType);
        m_pAudioMediaType = nullptr;
        ReportCantRender(false, m_arrAudioInfo.empty() ? nullptr : &m_arrAudioInfo[0]);
    } else {
        m_bHasAudio = TRUE;
        // Pin 0 is the one rendered whatever number was chosen, and this tells the view so.
        m_view.renderedAudioStream = 0;
    }
    g_Logger.Write(u"(static_cast<IGraphBuilder*>(*this)->Render(apin) end \r\n");
    return hrRenderer;
}

// Draws the chosen subtitles by splicing an overlay filter into the finished video path: feeder to
// renderer becomes feeder to overlay to renderer. The text reaches the overlay from the splitter's
// text pin or from a side file that the overlay opens by name. Most early returns simply leave the
// video without subtitles.
template <class T>
void CMpegPlayerAdvBase<T>::RenderPinsAndGetStreamInfoSubtitles(CDSFilter splitter)
{
    const int chosen = m_view.activeSubtitleStream;
    if (chosen < 0)
        return;
    // A name given by the selection means a side file and makes the number irrelevant. For GPS
    // data the name is dropped, so no side file is opened for it.
    QString sideFile = m_view.subtitleIsGps ? QString() : m_view.subtitleStreamName;
    if (m_view.subtitleStreamName.isEmpty()) {
        // A number past the file's own subtitle streams is a file beside it, numbered as the
        // stream window lists them; GPS data is never drawn.
        const int own = splitter.GetPinCount(DSUtils::IsTextOutputPin);
        // With 2 text pins of its own, chosen = 1 is the file's second stream, while chosen = 3 is
        // sides[1], the second file beside it. A number past the end of that list draws nothing.
        if (chosen >= own) {
            const QStringList sides = CMediaTypeChecker::SideFilesOf(m_strMediaFile);
            if (chosen - own >= sides.size() || IsNmeaFile(sides[chosen - own]))
                return;
            sideFile = sides[chosen - own];
        }
    }
    const bool external = !sideFile.isEmpty();
    CDSPin textPin;
    if (!external) {
        textPin = splitter.GetPin(chosen, DSUtils::IsTextOutputPin);
        if (!textPin)
            return;
        // With neither video nor audio there is no picture to draw on, so the text pin goes to a
        // null renderer, which gives the graph a complete path to run. If they do not connect, the
        // null renderer is given up.
        if (splitter.GetPinCount(DSUtils::IsVideoOutputPin) == 0 && splitter.GetPinCount(DSUtils::IsAudioOutputPin) == 0) {
            CDSFilter nul;
            if (SUCCEEDED(this->AddFilterByCLSID(CLSID_NullRenderer, QStringLiteral("Null"), &nul))
                && FAILED(this->ConnectPinToFilter(textPin, nul, FALSE)))
                nul.Release();
            return;
        }
        AM_MEDIA_TYPE* mt = GetPinFirstMediaType(textPin.Pin());
        const bool gps = mt && DSUtils::IsGPSDataSubtype(mt->subtype);
        // The overlay draws text: a stream of pictures (DVD, PGS, DVB subtitles) would come out as noise.
        const bool pictures = mt && DSUtils::IsNonTextSubtitleSubtype(mt->subtype);
        // Both answers are taken from the subtype before the type is freed.
        DeleteMediaType(mt);
        if (gps || pictures)
            return;
    }
    // The renderer's connected video input and the pin that feeds it.
    const CDSFilter renderer = FindVideoRenderer();
    CDSPin rendererIn;
    ComPtr<IPin> feeder;
    // The overlay goes between these two pins, so both must be known before anything is cut. The
    // feeder is whatever output pin is connected to the renderer, be it a decoder or another
    // filter.
    if (renderer) {
        rendererIn = const_cast<CDSFilter&>(renderer).GetPin(0, IsInputPin);
        if (rendererIn)
            rendererIn.Pin()->ConnectedTo(feeder.GetAddressOf());
    }
    // This is the normal end when no video was rendered: the overlay would have nothing to draw
    // on.
    if (!feeder) {
        g_Logger.Write(u"CMpegPlayerAdvBase<T>::RenderPinsAndGetStreamInfoSubtitles no connected video renderer pins found\r\n");
        return;
    }
    // The overlay must be in the graph before its pins are used, as ConnectDirect joins only pins
    // of filters in the same graph.
    CDSFilter overlay;
    if (FAILED(CreateComponentFilter(CLSID_SubtitleOverlay, QString(), &overlay))
        || FAILED(this->AddFilter(overlay, QStringLiteral("Subtitle overlay")))) {
        g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfoSubtitles failed add CLSID_QVL_SubtitleOverlayFilter\r\n");
        return;
    }
    // The pointer leads to the player's own copy of the style in m_view, not to a local, so it
    // stays valid after this method ends. An overlay without IModuleConfig is still used, just
    // without the style.
    if (const ComPtr<IModuleConfig> styled = ModuleConfigOf(overlay.Filter())) {
        CVariant style = CVariant::FromPointer(&m_view.subtitleStyle);
        styled->SetValue(&PARAM_OverlayStyle, &style);
    }
    if (external) {
        const ComPtr<IModuleConfig> mc = ModuleConfigOf(overlay.Filter());
        // Unlike the style, the file name is essential: without this interface the overlay could
        // not be told what to show, so it is taken out while the direct video connection is still
        // whole.
        if (!mc) {
            g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfoSubtitles failed get MC from CLSID_QVL_SubtitleOverlayFilter\r\n");
            overlay.Release();
            return;
        }
        CVariant name(sideFile);
        mc->SetValue(&PARAM_OverlayExternalFile, &name);
    }
    // The overlay's pins are taken by position: 0 is the video input, 1 the text input, 2 the
    // output.
    CDSPin videoIn = overlay.GetPin(0), textIn = overlay.GetPin(1), out = overlay.GetPin(2);
    IGraphBuilder* g = this->m_pGraph.Get();
    // Every step is checked: a failed splice puts the direct connection back, so the video
    // keeps playing without the overlay, and says so.
    HRESULT hr = videoIn && textIn && out ? S_OK : E_FAIL;
    // Disconnect releases one end of a connection only, so the renderer's pin and the feeder's pin
    // each need a call; the feeder could not be connected anew while it still held its old peer.
    if (SUCCEEDED(hr))
        hr = g->Disconnect(rendererIn.Pin());
    if (SUCCEEDED(hr))
        hr = g->Disconnect(feeder.Get());
    // ConnectDirect adds no filters in between. The null type leaves the two pins to agree on a
    // format themselves.
    if (SUCCEEDED(hr))
        hr = g->ConnectDirect(feeder.Get(), videoIn.Pin(), nullptr);
    if (SUCCEEDED(hr))
        hr = g->ConnectDirect(out.Pin(), rendererIn.Pin(), nullptr);
    // With a side file the text input stays open, since the overlay already has the file's name.
    if (SUCCEEDED(hr) && !external)
        hr = g->ConnectDirect(textPin.Pin(), textIn.Pin(), nullptr);
    if (FAILED(hr)) {
        overlay.Release();  // leaving the graph disconnects its pins
        ComPtr<IPin> peer;
        // If the failure came before anything was cut, for instance over a missing overlay pin,
        // the renderer still has its peer and nothing needs restoring. If only the renderer's end
        // was cut, the feeder still holds the old connection, so it is disconnected before the two
        // are joined again.
        if (FAILED(rendererIn.Pin()->ConnectedTo(peer.GetAddressOf())) || !peer) {
            g->Disconnect(feeder.Get());
            g->ConnectDirect(feeder.Get(), rendererIn.Pin(), nullptr);
        }
        g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfoSubtitles splice failed hr= ").Write(Hex(hr)).Write(u"\r\n");
        AddMessage(QString(), QStringLiteral("Can't show the subtitles: the subtitle overlay could not be connected (0x%1).").arg(Hex(hr)));
        return;
    }
    m_bHasSubtitles = TRUE;
}

// Ends leftover output pins of the splitter in null renderers, so that their data is taken and
// thrown away. Pins carrying text, subtitles or raw streams are left open.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::UnconnectedPinsToNullRenderer(CDSFilter)
{
    const int type = this->GetFileType();
    // For these containers nothing is added once a video or audio stream is chosen. With both at
    // -1 the method goes on, and the pins get null renderers.
    if ((m_view.activeVideoStream >= 0 || m_view.activeAudioStream >= 0)
        && (type == MFT_MATROSKA || type == MFT_MP4 || type == MFT_MPEG2_PROGRAM || type == MFT_MPEG2_TRANSPORT
            || type == MFT_MPEG1_SYSTEM))
        return S_OK;
    if (!m_pSplitter)
        return S_OK;
    HRESULT hr = S_OK;
    std::deque<CDSPin> pins;
    // Picks up just the pins that the steps before left free, which is why this runs after them.
    m_pSplitter->GetPins(pins, IsUnconnectedOutPin);
    const GUID pesType = MakeGuid("{E06D8020-DB46-11CF-B4D1-00805F6CBBEA}");
    for (CDSPin& p : pins) {
        AM_MEDIA_TYPE* mt = GetPinFirstMediaType(p.Pin());
        hr = mt ? S_OK : E_FAIL;
        if (!mt)
            continue;
        // The GUID is copied out because mt is freed on the next line, ahead of the tests.
        const GUID major = mt->majortype;
        DeleteMediaType(mt);
        if (major == MEDIATYPE_Text || major == MEDIATYPE_Subtitle || major == MEDIATYPE_Stream || major == pesType)
            continue;
        // When a video stream is chosen, the other video pins stay open; with none chosen they get
        // a null renderer like an audio pin.
        if (major == MEDIATYPE_Video && m_view.activeVideoStream >= 0)
            continue;
        CDSFilter nul;
        if (FAILED(hr = this->AddFilterByCLSID(CLSID_NullRenderer, QStringLiteral("Null"), &nul)))
            continue;
        if (FAILED(hr = this->ConnectPinToFilter(p, nul, FALSE)))
            nul.Release();
    }
    return hr;
}

// Tells the user about streams that the timeline source cannot deliver. They have no pin whose
// rendering could fail, so the steps above cannot notice them; the filter is asked instead. For a
// splitter of another class this does nothing.
template <class T>
void CMpegPlayerAdvBase<T>::ReportUnrenderableStreams(CDSFilter splitter)
{
    if (ClassOf(splitter.Filter()) != CLSID_TimelineSource)
        return;
    const ComPtr<IModuleConfig> mc = ModuleConfigOf(splitter.Filter());
    if (!mc)
        return;
    // The value passed in selects the question: 0 asks for the number of such streams, 1 for the
    // list of their types. The answer comes back in the same variant, so each question gets its
    // own.
    CVariant count(LONG(0));
    if (FAILED(mc->GetValue(&PARAM_TimelineUndeliverable, &count)) || count.lVal <= 0)
        return;
    const LONG n = count.lVal;
    CVariant list(LONG(1));
    if (FAILED(mc->GetValue(&PARAM_TimelineUndeliverable, &list)))
        return;
    const auto* types = list.AsPointer<AM_MEDIA_TYPE>();
    // A null list ends the loop before it starts. Types that are neither audio nor video are
    // passed over without a message.
    for (LONG i = 0; types && i < n; ++i) {
        if (types[i].majortype == MEDIATYPE_Audio) {
            const tagVIDEOAUDIOINFO info = GetAudioStreamInfo(types[i].subtype);
            ReportCantRender(false, &info);
        } else if (types[i].majortype == MEDIATYPE_Video) {
            const tagVIDEOAUDIOINFO info = GetVideoStreamInfo(types[i]);
            ReportCantRender(true, &info);
        }
    }
}

// Pauses a stopped graph, which makes DirectShow cue data up to the renderers; a running or paused
// graph is left as it is.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::CheckGraphState()
{
    // Decided at compile time, because GetGraphState and Pause belong to CDSPlayer: a base not
    // derived from it would not compile with these calls, and simply gets S_OK.
    if constexpr (std::is_base_of_v<DSUtils::CDSPlayer, T>) {
        if (this->GetGraphState(0) != DSUtils::CDSPlayer::StateStopped)
            return S_OK;
        const CPerfScope timed("ReloadFile_PlayerAdv_SetPosition_Pause");
        return this->Pause(FALSE);
    }
    return S_OK;
}

// Brings a stream number down to the last video pin: 5 with 2 pins becomes 1. Without video pins 0
// becomes -1, the value for no stream. A negative number is left as it is.
template <class T>
void CMpegPlayerAdvBase<T>::ClampVideoStreamIndex(int& n)
{
    if (!m_pSplitter)
        return;
    const int count = m_pSplitter->GetPinCount(DSUtils::IsVideoOutputPin);
    if (n >= count)
        n = count - 1;
}

// Stores the style and passes it to an overlay already in the graph. S_FALSE means that there was
// none to tell, which is not an error, as the stored style is used when the next overlay is made.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::SetSubtitleStyle(const SubtitleOverlayStyle& style)
{
    m_view.subtitleStyle = style;
    // Without a graph the style waits for the overlay the next build makes.
    if (!this->m_pGraph)
        return S_FALSE;
    std::deque<CDSFilter> filters;
    this->GetFilters(filters);
    HRESULT hr = S_FALSE;
    for (const CDSFilter& f : filters) {
        if (ClassOf(f.Filter()) != CLSID_SubtitleOverlay)
            continue;
        const ComPtr<IModuleConfig> mc = ModuleConfigOf(f.Filter());
        // Points at the stored copy rather than at the style argument, which may be gone once the
        // caller continues.
        CVariant value = CVariant::FromPointer(&m_view.subtitleStyle);
        hr = mc ? mc->SetValue(&PARAM_OverlayStyle, &value) : E_NOINTERFACE;
    }
    return hr;
}

// The members are defined in a source file, so other files can link to them only if they are
// instantiated here. A member added above and used elsewhere needs its line in this list, with the
// same signature.
#define VANTOREL_PLAYER_STREAM_MEMBERS(X) \
    template HRESULT CMpegPlayerAdvBase<X>::SetSubtitleStyle(const SubtitleOverlayStyle&); \
    template HRESULT CMpegPlayerAdvBase<X>::BuildGraph(); \
    template HRESULT CMpegPlayerAdvBase<X>::BuildMPEG2Graph(); \
    template HRESULT CMpegPlayerAdvBase<X>::RenderPinsAndGetStreamInfo(CDSFilter); \
    template HRESULT CMpegPlayerAdvBase<X>::RenderVPin(int, CDSPin); \
    template void CMpegPlayerAdvBase<X>::RenderPinsAndGetStreamInfoVideo(CDSFilter); \
    template HRESULT CMpegPlayerAdvBase<X>::RenderPinsAndGetStreamInfoAudio(CDSFilter); \
    template void CMpegPlayerAdvBase<X>::RenderPinsAndGetStreamInfoSubtitles(CDSFilter); \
    template HRESULT CMpegPlayerAdvBase<X>::UnconnectedPinsToNullRenderer(CDSFilter); \
    template void CMpegPlayerAdvBase<X>::ReportUnrenderableStreams(CDSFilter); \
    template HRESULT CMpegPlayerAdvBase<X>::CheckGraphState(); \
    template void CMpegPlayerAdvBase<X>::ClampVideoStreamIndex(int&);

// One line for each base class that the player template is used with; a further base needs its
// own.
VANTOREL_PLAYER_STREAM_MEMBERS(DShowUtils::CGraphBase<CMpegPlayer>)
VANTOREL_PLAYER_STREAM_MEMBERS(DShowUtils::CGraphBase<CTwinGraph>)
