#pragma once
#include <mutex>
// The system's filters that need no device: file source, null renderer, sample grabber, system
// clock; and the registrations of every class id the program creates (demultiplexers and
// decoders under each of their class ids).
#include <vector>

#include "BaseClasses.h"
#include "FilterRegistry.h"

// Class ids of the maker's and outside vendors' filters that our demultiplexer and decoder
// stand for.
inline constexpr CLSID CLSID_MkvSplitter = MakeGuid("{5B00F980-F0B1-484B-ADE7-69408D9525F7}");
inline constexpr CLSID CLSID_MpaDemuxer = MakeGuid("{D8701C69-1489-4C87-BC13-CC240AB344C0}");
// Its index file (".mpaidx", a BSTR path) through IModuleConfig, set while stopped: seeks go to
// the byte of the indexed frame, and the length is the index's.
inline constexpr GUID MDP_MpaIndex = MakeGuid("{0B46233B-52E1-46EC-9E6F-3FFC74F2C6FB}");
// The MPEG-2 demultiplexer's index file (".mlmix", a BSTR path; ":" lets go of it), set while
// stopped: seeks go to the byte of the video key frame at or before the position.
inline constexpr GUID MDP_Mpeg2Index = MakeGuid("{B64E15C7-57AB-40D9-BD91-5A7FD029F071}");
// An MPEG audio file's description, read with GetValue into the 96 bytes the VARIANT's pointer
// addresses (zeroed by the caller): byte 13 is 1 when the bit rate changes anywhere in the file,
// byte 14 the channel mode of its last frame read.
inline constexpr GUID MDP_MpaDescription = MakeGuid("{DCBE345D-7AB8-4F87-AF4B-368108EB3C84}");
inline constexpr size_t kMpaDescriptionSize = 96;
inline constexpr CLSID CLSID_AltMpegSource = MakeGuid("{7E46F4C0-AA90-4D84-8548-E11BCE264834}");
inline constexpr CLSID CLSID_CameraAviSplitter = MakeGuid("{C589E763-6942-43AA-8C5B-C501492AF638}");
inline constexpr CLSID CLSID_Mp4Demuxer = MakeGuid("{5F19B8FE-BA79-4183-B3CF-FEE4E8F801E4}");
inline constexpr CLSID CLSID_FlvDemuxer = MakeGuid("{321A2C0D-60C1-4CAB-9432-5B97F528C95D}");
inline constexpr CLSID CLSID_VendorMpegDemuxer = MakeGuid("{136DCBF5-3874-4B70-AE3E-15997D6334F7}");
inline constexpr CLSID CLSID_VendorMp4Demuxer = MakeGuid("{9A79C4D0-84CC-46F3-824C-BC5793D5596C}");
inline constexpr CLSID CLSID_VendorMpeg2Decoder = MakeGuid("{BC4EB321-771F-4E9F-AF67-37C631ECA106}");
inline constexpr CLSID CLSID_VendorAvcDecoderHd = MakeGuid("{5C122C6D-8FCC-46F9-AAB7-DCFB0841E04D}");
inline constexpr CLSID CLSID_VendorAvcDecoderSd = MakeGuid("{BB86CDAD-3833-4EEB-820C-FEC4342DE83B}");
inline constexpr CLSID CLSID_DtvDvdDecoder = MakeGuid("{212690FB-83E5-4526-8FD7-74478B7939CD}");
inline constexpr CLSID CLSID_GenericVideoDecoder = MakeGuid("{04FE9017-F873-410E-871E-AB91661A4EF7}");
inline constexpr CLSID CLSID_Vp8Decoder = MakeGuid("{1B05B1D2-15B6-41F1-B438-1803EF8C3FB0}");
inline constexpr CLSID CLSID_VorbisDecoder = MakeGuid("{302F01F6-9284-4D73-98CB-A85BBD2AC6FB}");

std::vector<CFilterRegistration> BuiltinRegistrations();
IUnknown* CreateDeviceEnumerator(HRESULT* phr);
IUnknown* CreateFilterMapper(HRESULT* phr);

// The graph's default clock: a monotonic clock in 100-ns units.
class CSystemClock final : public IReferenceClock, public CRefCounted {
public:
    // The largest rate correction, in millionths: half a percent is not heard or seen.
    static constexpr double kMaxRatePpm = 5000;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT GetTime(REFERENCE_TIME* pTime) override;
    // Lets the clock run faster (positive) or slower by up to kMaxRatePpm millionths from now
    // on, so it follows a sound device's own clock; the time never jumps or goes back.
    void SetRateAdjustment(double ppm);
    double RateAdjustment() const;

private:
    mutable std::mutex m_mutex;  // guards the anchor and the rate
    int64_t m_anchorSteady = -1;  // steady-clock time (100 ns) where the current rate began
    REFERENCE_TIME m_anchorTime = 0;
    double m_ppm = 0;
};

// File Source (Async.): names the file; the demultiplexer on its output reads it.
class CFileSource final : public CBaseFilter, public IFileSourceFilter {
public:
    // The same byte source answers as the maker's alternative MPEG source under its class id.
    explicit CFileSource(REFCLSID clsid = CLSID_AsyncReader);
    ~CFileSource() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

private:
    class COutputPin;
    CCritSec m_filterLock;
    std::unique_ptr<COutputPin> m_pOutput;
    QString m_path;
    CMediaType m_type;
};

class CNullRenderer final : public CBaseRenderer {
public:
    CNullRenderer() : CBaseRenderer(CLSID_NullRenderer, QStringLiteral("Null Renderer")) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
    // Nothing is shown: the cue stays held, as every sample passed on is one counted.
    bool LetsGoOfTheCue() const override { return false; }
};

// The system's sample grabber: passes samples through and hands each to the callback first.
// With nothing connected downstream it ends the stream itself, as a renderer does.
class CSampleGrabber final : public CBaseFilter, public ISampleGrabber {
public:
    CSampleGrabber();
    ~CSampleGrabber() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG GetMiscFlags() override;
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;

    HRESULT SetOneShot(BOOL OneShot) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) override;
    HRESULT SetBufferSamples(BOOL BufferThem) override;
    HRESULT GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) override;
    HRESULT GetCurrentSample(IMediaSample** ppSample) override;
    HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) override;

private:
    class CInputPin;
    class COutputPin;
    HRESULT Receive(IMediaSample* s);
    CCritSec m_filterLock;  // guards the settings below
    std::unique_ptr<CInputPin> m_pInput;
    std::unique_ptr<COutputPin> m_pOutput;
    CSeekingPassThru m_seeking;
    CMediaType m_accept;
    ComPtr<ISampleGrabberCB> m_callback;
    LONG m_callbackKind = 0;
    BOOL m_oneShot = FALSE;
    BOOL m_buffer = FALSE;
    bool m_gotOne = false;
    std::vector<BYTE> m_buffered;
    ComPtr<IMediaSample> m_lastSample;
};
