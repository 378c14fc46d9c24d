// The player's decoders and video renderer: chosen by the stream's media type and the
// profile, added to the graph and connected.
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
#include <optional>
#include "core/XMLLangTable.h"
#include "media/AviHeaderReader.h"
#include "media/ProfileParser.h"
#include "PlayerGraph.h"

using DSUtils::CDSFilter;
using DSUtils::CDSPin;
using namespace PlayerGraph;
using namespace PlayerChoices;

// ---- Decoders ----
template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddDecoder(CDSFilter source)
{
    // Video goes first, and its failure means audio is not attempted. S_FALSE, returned when there
    // is no stream to decode, passes the FAILED tests, so an audio-only file still gets its audio
    // decoder and the method ends in S_OK.
    g_Logger.Write(u"CMpegPlayerAdv::AddDecoder-IN\r\n");
    HRESULT hr = AddVideoDecoder(source);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = AddAudioDecoder(source)))
        return hr;
    g_Logger.Write(u"CMpegPlayerAdv::AddDecoder-OUT\r\n");
    return S_OK;
}

// Adds a decoder for the active video stream, or for streams 0 and 1 when the item is a camera
// pair with at least two video pins. Each pin goes through AddVideoDecoderForPin.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddVideoDecoder(CDSFilter source)
{
    // Cleared here because AddVideoDecoderForMediaType only ever sets it to 1; otherwise the value
    // of an earlier file would carry over into this one's decoder mode.
    m_bInterlacedFieldsAVC = 0;
    g_Logger.Write(u"\r\nCMpegPlayerAdv::AddVideoDecoder-IN\r\n{\r\n");
    int first = m_view.activeVideoStream;
    int second = -1;
    if (m_view.cameraPairItem) {
        first = 0;
        if (m_nVideoPins >= 2)
            second = 1;
    }
    if (m_nVideoPins <= 0 || first == -1)
        return S_FALSE;
    CDSFilter d1, d2;
    HRESULT hr = AddVideoDecoderForPin(first, source, &d1);
    if (second != -1)
        hr = AddVideoDecoderForPin(second, source, &d2);
    g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::AddVideoDecoder-OUT#\r\n\r\n");
    return hr;
}

// Finds the n-th video output pin, falling back to the first when n has none, and passes its media
// type on. The media type belongs to this method and is freed right after the call, so the callee
// must not keep the pointer.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddVideoDecoderForPin(int n, CDSFilter source, CDSFilter* decoder)
{
    if (!source || !decoder)
        return E_POINTER;
    CDSPin pin = source.GetPin(n, DSUtils::IsVideoOutputPin);
    if (!pin && n > 0)
        pin = source.GetPin(0, DSUtils::IsVideoOutputPin);
    if (!pin)
        return E_FAIL;
    // A decoder can only be put behind a free pin. This E_FAIL also ends AddDecoder before audio.
    if (IsPinConnected(pin)) {
        g_Logger.Write(u"AddVideoDecoder FAILED pin already connected\r\n");
        return E_FAIL;
    }
    AM_MEDIA_TYPE* mt = GetPinMediaTypeOfMajor(pin.Pin(), true);
    const HRESULT hr = AddVideoDecoderForMediaType(mt, decoder);
    DeleteMediaType(mt);
    return hr;
}

// Carries out ChooseVideoDecoder's answer. The branches differ in how they fail: AVC falls through
// to outside decoders and then leaves the pin to rendering, MPEG and VP8 return their error, and
// DMO ignores it. A type with no candidates returns S_OK with *decoder untouched.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddVideoDecoderForMediaType(const AM_MEDIA_TYPE* mt, CDSFilter* decoder)
{
    if (!mt || !decoder)
        return E_POINTER;
    const VideoDecoderChoice c = ChooseVideoDecoder(*mt, m_view.profile);
    const bool mp4 = this->GetFileType() == MFT_MP4 && this->m_fMP4Dmx;
    if (c.avc) {
        HRESULT result = S_OK;
        if (mp4) {
            if (const ComPtr<IModuleConfig> mc = ModuleConfigOf(this->m_fMP4Dmx.Filter())) {
                // The query is passed by pointer: element 1 carries the stream index in, and
                // element 0 is read back as the answer. This has to run before the decoder is
                // configured below, which depends on the flag.
                int32_t query[2] = {0, m_view.activeVideoStream};
                CVariant v = CVariant::FromPointer(query);
                if (SUCCEEDED(mc->GetValue(&PARAM_Mp4InterlacedQuery, &v)) && query[0] != 0)
                    m_bInterlacedFieldsAVC = 1;
            }
        }
        size_t next = 0;
        if (c.clearMp4WideFlag) {
            // Applies to MP4 files only; for other containers the test short-circuits and the
            // result stays S_OK. A demultiplexer that refuses the value ends the method before any
            // decoder is added.
            if (mp4 && FAILED(result = SetFilterValue(this->m_fMP4Dmx, PARAM_Mp4Wide, BoolValue(false), false)))
                return result;
        } else if (c.profileFirst) {
            // Candidate 0 is tried right here, so the loop below starts at 1. If the profile's
            // decoder has no class id, or cannot be created or added, DTV-DVD is tried next and
            // then ffdshow. For wide pictures next stays 0, since the list holds no profile
            // decoder.
            next = 1;
            const QString module = GetComponentsPath(m_view.componentsKey, c.candidates[0].clsid);
            if (c.candidates[0].clsid != GUID_NULL && SUCCEEDED(CreateComponentFilter(c.candidates[0].clsid, module, decoder))
                && SUCCEEDED(this->AddFilter(*decoder, c.candidates[0].name))) {
                SetFilterValue(*decoder, PARAM_DecoderMode, I4Value(0), true);
                SetFilterValue(*decoder, PARAM_DecoderMode, UI4Value(0), true);
                // Must follow the two writes of 0, which would otherwise overwrite it. It needs an
                // MP4 file, interlaced fields reported by the demultiplexer and the setting turned
                // on. Results of these calls are ignored, so a decoder that rejects a value still
                // counts as added.
                if (this->GetFileType() == MFT_MP4 && m_bInterlacedFieldsAVC && m_view.navigateToInterlacedFields)
                    SetFilterValue(*decoder, PARAM_DecoderMode, UI4Value(3), true);
                SetFilterValue(*decoder, PARAM_DecoderErrors, UI4Value(m_view.restoreFramesWithErrorAVC ? 5 : 1), true);
                g_Logger.Write(u"\r\nElecard AVC Decoder Added ");
                return S_OK;
            }
        }
        // The outside decoders in their order; none added leaves the choice to rendering.
        for (size_t i = next; i < c.candidates.size(); ++i)
            if (SUCCEEDED(this->AddFilterByCLSID(c.candidates[i].clsid, c.candidates[i].name, decoder))) {
                g_Logger.Write(u"\r\n").Write(c.candidates[i].name).Write(u" Added ");
                break;
            }
        return result;
    }
    if (c.mpeg) {
        const CLSID clsid = c.candidates[0].clsid;
        // No class id from the profile is reported as an unregistered class without trying to
        // create anything. Unlike AVC there is no second candidate, so the error goes back to the
        // caller.
        HRESULT hr = clsid == GUID_NULL ? REGDB_E_CLASSNOTREG
                                        : CreateComponentFilter(clsid, GetComponentsPath(m_view.componentsKey, clsid), decoder);
        // Success without a filter is turned into E_FAIL, so AddFilter below never gets an empty
        // one.
        if (FAILED(hr) || !*decoder)
            return FAILED(hr) ? hr : E_FAIL;
        hr = this->AddFilter(*decoder, c.candidates[0].name);
        SetFilterValue(*decoder, PARAM_DecoderMode, I4Value(0), true);
        g_Logger.Write(u"\r\nMPEG2 Decoder Added ");
        return hr;
    }
    if (c.dmo) {
        // Looked up by friendly name, so the candidate's class id is not used. The result is
        // dropped: a missing DMO must not stop AddDecoder from going on to audio.
        this->AddFilterByFriendlyName(DMOCATEGORY_VIDEO_DECODER, c.candidates[0].name, c.candidates[0].name, decoder);
        return S_OK;
    }
    if (!c.candidates.empty()) {  // the VP8 decoder
        HRESULT hr = CreateComponentFilter(c.candidates[0].clsid, QString(), decoder);
        if (SUCCEEDED(hr))
            hr = this->AddFilter(*decoder, c.candidates[0].name);
        return hr;
    }
    return S_OK;
}

// Adds a decoder for Vorbis only; any other format returns S_OK with nothing added. Skipped audio
// also gives S_OK, while no audio pins or no active stream gives S_FALSE, and neither stops
// AddDecoder.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddAudioDecoder(CDSFilter source)
{
    if (m_bSkipAudio)
        return S_OK;
    g_Logger.Write(u"\r\nCMpegPlayerAdv::AddAudioDecoder-IN\r\n{\r\n");
    if (m_nAudioPins <= 0 || m_view.activeAudioStream == -1)
        return S_FALSE;
    CDSPin pin = source.GetPin(0, DSUtils::IsAudioOutputPin);
    if (!pin)
        return S_OK;  // nothing to decode: the stream count came without a pin
    if (IsPinConnected(pin)) {
        g_Logger.Write(u"AddAudioDecoder FAILED pin is already Connected \r\n");
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    AM_MEDIA_TYPE* mt = GetPinMediaTypeOfMajor(pin.Pin(), false);
    // A pin without a media type is not an error here and leaves hr at S_OK, unlike video, where a
    // null type gives E_POINTER.
    if (mt) {
        const FilterChoice c = ChooseAudioDecoder(*mt);
        if (c.clsid != GUID_NULL) {
            CDSFilter decoder;
            hr = CreateComponentFilter(c.clsid, QString(), &decoder);
            if (FAILED(hr))
                g_Logger.Write(u" CreateCOMInstance CLSID_QVL_Vorbis_Decoder failed hr =").Write(Hex(hr)).Write(u"\r\n");
            else if (FAILED(hr = this->AddFilter(decoder, c.name)))
                g_Logger.Write(u"AddFilter CLSID_QVL_Vorbis_Decoder failed hr =").Write(Hex(hr));
        }
    }
    DeleteMediaType(mt);
    g_Logger.Write(u"\r\n}\r\nCMpegPlayerAdv::AddAudioDecoder-OUT#\r\n\r\n");
    return hr;
}

template <class T>
HRESULT CMpegPlayerAdvBase<T>::AddVideoRenderer()
{
    const RendererChoice c = ChooseVideoRenderer(m_view.videoRendererSetting, m_view.monitorCount, m_view.osMajorVersion);
    // Must match the cases ChooseVideoRenderer handles explicitly, 1 to 3. If a setting is added
    // there but not here, its failure would be handled as an automatic choice.
    const bool automatic = m_view.videoRendererSetting < 1 || m_view.videoRendererSetting > 3;
    // The automatic choice's VMR-7 is timed, the first pick or the fallback.
    const auto add = [this, automatic](const FilterChoice& f) {
        // The optional lets the scope exist only for the timed case, yet live until the lambda
        // returns, so that it spans the AddFilterByCLSID call.
        std::optional<CPerfScope> timed;
        if (automatic && f.clsid == CLSID_VideoMixingRenderer)
            timed.emplace("MpegPlayerAdv->AddVideoRenderer_AddFilter");
        return this->AddFilterByCLSID(f.clsid, f.name);
    };
    HRESULT hr = add(c.renderer);
    if (SUCCEEDED(hr))
        return S_OK;
    // A renderer the user picked is not replaced by another; the error is returned as it is.
    if (!automatic) {
        g_Logger.Write(u"CMpegPlayerAdv::AddVideoRenderer failed add  ").Write(c.renderer.name);
        return hr;
    }
    if (!c.hasFallback) {
        g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfo failed add CLSID_VideoMixingRenderer");
        return hr;
    }
    g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfo failed add CLSID_EnhancedVideoRenderer");
    // The fallback's result replaces the EVR's, so a working VMR-7 makes the whole call succeed.
    hr = add(c.fallback);
    if (FAILED(hr))
        g_Logger.Write(u"CMpegPlayerAdv::RenderPinsAndGetStreamInfo failed add CLSID_VideoMixingRenderer");
    return hr;
}

template <class T>
CDSFilter CMpegPlayerAdvBase<T>::FindVideoRenderer()
{
    // Downstream of this player's rendered video pin first: the twin shares the graph, and
    // each player's window belongs to its own renderer.
    if (m_pSplitter && m_view.renderedVideoStream >= 0) {
        ComPtr<IPin> pin(m_pSplitter->GetPin(m_view.renderedVideoStream, DSUtils::IsVideoOutputPin).Pin());
        // Each round goes from an output pin to the filter it feeds and tests that filter's class.
        // The walk ends at a renderer, at a pin that is not connected, or after 8 filters, which
        // bounds it whatever the graph looks like.
        for (int depth = 0; pin && depth < 8; ++depth) {
            ComPtr<IPin> in;
            PIN_INFO info {};
            if (FAILED(pin->ConnectedTo(in.GetAddressOf())) || !in || FAILED(in->QueryPinInfo(&info)) || !info.pFilter)
                break;
            // QueryPinInfo returns the filter with a reference added. Attach takes that reference
            // over, so it is released on every way out of the round.
            const ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Attach(info.pFilter);
            if (IsVideoRendererClass(ClassOf(owner.Get()))) {
                CDSFilter f;
                f.Attach(owner.Get());
                return f;
            }
            CDSFilter next;
            next.Attach(owner.Get());
            // Only the first connected output is followed; side branches of a filter with several
            // outputs are not searched. Without one the pin is null and the loop ends.
            pin = ComPtr<IPin>(next.GetPin(0, IsConnectedOutPin).Pin());
        }
    }
    // Used when there is no splitter or rendered stream, or the walk found nothing. It takes the
    // first video renderer in the whole graph, which in a shared graph may be the twin's.
    std::deque<CDSFilter> filters;
    this->GetFilters(filters);
    for (const CDSFilter& f : filters)
        if (IsVideoRendererClass(ClassOf(f.Filter())))
            return f;
    return {};
}

// Gives the stream's EVR the window as owner. The flag and *bound are cleared first and set only
// after put_Owner succeeds, so every early return reports unbound. The bound pointer may be null.
template <class T>
HRESULT CMpegPlayerAdvBase<T>::SetupEVRForStream(bool* bound, OAHWND window, int stream)
{
    m_bEVRBound = 0;
    if (bound)
        *bound = false;
    if (stream < 0)
        return E_FAIL;
    // This stream's own renderer: with two pictures in one graph each goes to its own window.
    CDSFilter renderer;
    // Another renderer class, such as VMR-7 after a fallback, is refused with E_FAIL and its
    // window is left alone.
    if (FAILED(GetVideoRenderer(stream, &renderer)) || !renderer || ClassOf(renderer.Filter()) != CLSID_EnhancedVideoRenderer)
        return E_FAIL;
    ComPtr<IVideoWindow> vw;
    HRESULT hr = ComPtr<IBaseFilter>(renderer.Filter()).As(IID_IVideoWindow, vw);
    if (SUCCEEDED(hr))
        hr = vw->put_Owner(window);
    if (FAILED(hr))
        return hr;
    m_bEVRBound = 1;
    if (bound)
        *bound = true;
    return S_OK;
}

// The member templates are defined in a .cpp, so other translation units can link to them only
// through these explicit instantiations. A new member used elsewhere needs a line here, and a
// changed signature must be changed here too.
#define VANTOREL_PLAYER_DECODER_MEMBERS(X) \
    template HRESULT CMpegPlayerAdvBase<X>::AddDecoder(CDSFilter); \
    template HRESULT CMpegPlayerAdvBase<X>::AddVideoDecoder(CDSFilter); \
    template HRESULT CMpegPlayerAdvBase<X>::AddVideoDecoderForPin(int, CDSFilter, CDSFilter*); \
    template HRESULT CMpegPlayerAdvBase<X>::AddVideoDecoderForMediaType(const AM_MEDIA_TYPE*, CDSFilter*); \
    template HRESULT CMpegPlayerAdvBase<X>::AddAudioDecoder(CDSFilter); \
    template HRESULT CMpegPlayerAdvBase<X>::AddVideoRenderer(); \
    template CDSFilter CMpegPlayerAdvBase<X>::FindVideoRenderer(); \
    template HRESULT CMpegPlayerAdvBase<X>::SetupEVRForStream(bool*, OAHWND, int);

// One set for each graph base: the player itself and its twin.
VANTOREL_PLAYER_DECODER_MEMBERS(DShowUtils::CGraphBase<CMpegPlayer>)
VANTOREL_PLAYER_DECODER_MEMBERS(DShowUtils::CGraphBase<CTwinGraph>)
