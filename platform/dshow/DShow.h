/*
 * Declares the data blocks, constants and abstract interfaces through which the program, the
 * filter graph and its filters talk to each other. A graph holds filters, a filter exposes pins,
 * and two pins agree on an AM_MEDIA_TYPE before samples flow from the output pin into the other
 * side's IMemInputPin. Control goes the opposite way round: the program drives the graph through
 * IMediaControl and IMediaSeeking, the graph drives each filter through IMediaFilter, and events
 * come back through IMediaEventSink and IMediaEvent. Lifetimes follow COM counting, so an
 * interface pointer received through an out parameter has to be released by its receiver.
 */
#pragma once
// The media-graph interfaces in place of the platform's, with the same names, methods and
// interface ids, on platform/com's IUnknown. Only what the program calls is declared.
#include <cstddef>
#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/com/WinTypes.h"

using LONG_PTR = intptr_t;
using OAHWND = intptr_t;
using OAFilterState = LONG;
using OAEVENT = intptr_t;
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;
using LPCOLESTR = const WCHAR*;
using LPOLESTR = WCHAR*;

// The platform's INFINITE is the DWORD 0xFFFFFFFF, which has the same 32 bits as -1. The constant
// therefore suits the LONG time-out of IMediaControl::GetState and still means "no limit" when
// converted for the DWORD one of IMediaFilter::GetState.
constexpr LONG INFINITE_WAIT = -1;  // INFINITE as the LONG time-outs take it
// Counted in characters with the terminating zero, so at most 127 characters of a name fit in
// achName and a longer one has to be cut.
constexpr DWORD MAX_FILTER_NAME = 128;
constexpr DWORD MAX_PIN_NAME = 128;

// Media-type block; pbFormat and pUnk are owned by whoever holds the type (FreeMediaType).
struct AM_MEDIA_TYPE {
    // Major type and subtype say what the stream is; formattype says which structure pbFormat
    // points to. Compare formattype and check cbFormat before casting pbFormat, as the pointer
    // itself carries no type.
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples = FALSE;
    BOOL bTemporalCompression = FALSE;
    // Meaningful when bFixedSizeSamples is set; for samples of varying size, such as compressed
    // frames, it is 0.
    ULONG lSampleSize = 0;
    GUID formattype;
    // Assigning one AM_MEDIA_TYPE to another copies this pointer and pbFormat, not what they refer
    // to. After a plain assignment just one of the two may be freed, otherwise the format block is
    // released twice.
    IUnknown* pUnk = nullptr;
    ULONG cbFormat = 0;
    BYTE* pbFormat = nullptr;
};

// The values are fixed because the same numbers travel as OAFilterState through
// IMediaControl::GetState. A filter passes through Paused on its way between Stopped and Running,
// and cues its data there.
enum FILTER_STATE : int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// Declared ahead because the two info blocks below hold pointers to these interfaces, whose
// definitions follow further down.
struct IFilterGraph;
struct IBaseFilter;

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME] = {};
    IFilterGraph* pGraph = nullptr;  // referenced; the reader releases it
};

struct PIN_INFO {
    IBaseFilter* pFilter = nullptr;  // referenced; the reader releases it
    PIN_DIRECTION dir = PINDIR_INPUT;
    WCHAR achName[MAX_PIN_NAME] = {};
};

// ---- Format blocks (packed as on the platform: sizes 88, 112, 104+, 136+, 18) ----
#pragma pack(push, 1)
struct RECT {
    // Right and bottom lie just outside the rectangle: the width is right - left. With all four at
    // 0 in a video format block, the rectangle stands for the whole picture.
    LONG left = 0, top = 0, right = 0, bottom = 0;
};
struct BITMAPINFOHEADER {
    // The header's own size: eight 4-byte fields before and after the two WORDs, plus biSize
    // itself, make 9 * 4 + 2 * 2 = 40.
    DWORD biSize = 40;
    LONG biWidth = 0;
    // For uncompressed RGB a positive height means the bottom row comes first in memory, a
    // negative one the top row. Take the absolute value before computing sizes.
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
// Adds up to 16 + 16 + 4 + 4 + 8 + 40 = 88 bytes, with bmiHeader at offset 48.
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate = 0;
    DWORD dwBitErrorRate = 0;
    // In 100-ns units: 25 frames a second give 10,000,000 / 25 = 400,000. It may be 0 when the
    // rate is unknown, so test it before dividing.
    REFERENCE_TIME AvgTimePerFrame = 0;
    BITMAPINFOHEADER bmiHeader;
};
// Shares its first 48 bytes with VIDEOINFOHEADER, but six more DWORDs push bmiHeader to offset 72.
// Reading it through the wrong structure yields a plausible rate and a meaningless picture size,
// so the format type must decide.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate = 0;
    DWORD dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    DWORD dwInterlaceFlags = 0;
    DWORD dwCopyProtectFlags = 0;
    // The shape of the displayed picture, not of one pixel: 720x576 shown widescreen carries 16
    // and 9 here.
    DWORD dwPictAspectRatioX = 0;
    DWORD dwPictAspectRatioY = 0;
    DWORD dwControlFlags = 0;
    DWORD dwReserved2 = 0;
    BITMAPINFOHEADER bmiHeader;
};
// A block of variable length: the sequence header starts at offset 96 and runs on past the
// one-byte array. Allocate 96 + cbSequenceHeader bytes, and check cbFormat against that sum before
// reading the header.
struct MPEG1VIDEOINFO {
    VIDEOINFOHEADER hdr;
    DWORD dwStartTimeCode = 0;
    DWORD cbSequenceHeader = 0;
    BYTE bSequenceHeader[1] = {};
};
// Here the variable part starts at 112 + 5 * 4 = 132. cbSequenceHeader counts bytes although the
// array is declared in DWORDs, so a header of 10 bytes needs a block of 142.
struct MPEG2VIDEOINFO {
    VIDEOINFOHEADER2 hdr;
    DWORD dwStartTimeCode = 0;
    DWORD cbSequenceHeader = 0;
    DWORD dwProfile = 0;
    DWORD dwLevel = 0;
    DWORD dwFlags = 0;
    DWORD dwSequenceHeader[1] = {};
};
// Packing matters here: the fields take 18 bytes, and natural alignment would round the structure
// up to 20, moving the extra data that codecs append behind it.
struct WAVEFORMATEX {
    WORD wFormatTag = 0;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    // For PCM this is nSamplesPerSec * nBlockAlign, and nBlockAlign is nChannels * wBitsPerSample
    // / 8. Stereo of 16 bits at 48,000 Hz gives 4 and 192,000.
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;
    WORD wBitsPerSample = 0;
    // Number of extra bytes directly after the structure, not the size of the structure itself; 0
    // for plain PCM.
    WORD cbSize = 0;
};
// FORMAT_VorbisFormat2: channels and sample rate first, then the three header sizes.
struct VORBISFORMAT2 {
    DWORD Channels = 0;
    DWORD SamplesPerSec = 0;
    DWORD BitsPerSample = 0;
    // The sizes of the identification, comment and setup headers, whose bytes follow the structure
    // back to back in that order. The full block is thus 24 bytes plus the three sizes.
    DWORD HeaderSize[3] = {};
};
#pragma pack(pop)
// These checks stop the build if a field type or the packing changes, since format blocks are
// exchanged as raw bytes and a shifted field would otherwise be misread silently.
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
// The offset is checked and not the size, because the placeholder array counts towards sizeof: it
// is 97 here and 136 for the MPEG-2 block.
static_assert(offsetof(MPEG1VIDEOINFO, bSequenceHeader) == 96);
static_assert(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132);
static_assert(sizeof(WAVEFORMATEX) == 18);

// The tags also serve as the first field of audio subtypes: FourCCGuid(0x0001) is
// MEDIASUBTYPE_PCM.
constexpr WORD WAVE_FORMAT_PCM = 0x0001;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;
// Opus has no tag in FFmpeg's wave table; this is the one Windows' own Opus support uses.
constexpr WORD WAVE_FORMAT_OPUS = 0x704F;
constexpr DWORD BI_RGB = 0;
// Uncompressed as well, but three DWORD colour masks follow the header and tell where red, green
// and blue sit in a pixel.
constexpr DWORD BI_BITFIELDS = 3;

// ---- Event codes and flags ----
constexpr LONG EC_COMPLETE = 0x01;
// A code reaches the program together with two parameters whose meaning depends on the code.
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_TIME = 0x04;
constexpr LONG EC_REPAINT = 0x05;
constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;
constexpr LONG EC_FULLSCREEN_LOST = 0x12;
constexpr LONG EC_PAUSED = 0x0E;

// The positioning mode is a two-bit number, not a set of flags: Incremental (3) contains the bits
// of both Absolute (1) and Relative (2). Apply AM_SEEKING_PositioningBitsMask and compare; 0x5 &
// 0x3 is 1, an absolute seek with SeekToKeyFrame added.
constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
constexpr DWORD AM_SEEKING_IncrementalPositioning = 0x3;
constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;
constexpr DWORD AM_SEEKING_SeekToKeyFrame = 0x4;
constexpr DWORD AM_SEEKING_ReturnTime = 0x8;

// Capability bits are a separate set from the positioning flags above although the numbers
// overlap: 0x4 is SeekToKeyFrame there and CanSeekBackwards here.
constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;

constexpr DWORD AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1;
constexpr DWORD AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2;

// Automation's true has all bits set, so test a returned value against OAFALSE and not against 1.
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

// Merits.
constexpr DWORD MERIT_PREFERRED = 0x800000;
// A higher merit is tried earlier when the graph looks for a filter. The named levels are 0x200000
// apart, which leaves room for a registration slightly above or below one.
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_UNLIKELY = 0x400000;
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

// Class contexts.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
// Combines the two in-process contexts, 0x1 | 0x2. CLSCTX_ALL adds the local (0x4) and remote
// (0x10) server bits to reach 0x17.
constexpr DWORD CLSCTX_INPROC = 0x3;
constexpr DWORD CLSCTX_ALL = 0x17;

// ---- Interfaces ----
struct IReferenceClock : IUnknown {
    // Reports 100-ns units from an arbitrary origin, so just differences between two readings
    // carry meaning.
    virtual HRESULT GetTime(REFERENCE_TIME* pTime) = 0;
};

struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** ppBuffer) = 0;
    // The capacity of the buffer. The bytes in use are given by GetActualDataLength, which must
    // not exceed it; a reader that takes GetSize for the data length runs into stale bytes.
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) = 0;
    virtual HRESULT SetTime(const REFERENCE_TIME* pStart, const REFERENCE_TIME* pEnd) = 0;
    // The Is... methods answer S_OK for yes and S_FALSE for no. Both are success codes, so compare
    // with S_OK; SUCCEEDED would be true either way.
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL b) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL b) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG len) = 0;
    // A new media type travelling with the sample; S_FALSE and null when none.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** ppType) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL b) = 0;
    // Positions within the stream in units of the source's choosing, such as frame numbers, and
    // independent of the presentation times of GetTime.
    virtual HRESULT GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) = 0;
    virtual HRESULT SetMediaTime(const LONGLONG* pStart, const LONGLONG* pEnd) = 0;
};

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};

struct IMediaFilter : IPersist {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    // tStart is the clock time at which stream time is 0. With tStart 50,000,000, a sample stamped
    // 10,000,000 is due when the clock shows 60,000,000.
    virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
    virtual HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* pClock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** pClock) = 0;
};

struct IEnumPins;
struct IEnumMediaTypes;
struct IEnumFilters;
struct IPin;

struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
    virtual HRESULT FindPin(LPCWSTR Id, IPin** ppPin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* pInfo) = 0;
    // A null pGraph tells the filter that it leaves the graph. The filter keeps the graph pointer
    // uncounted, as the graph already holds a reference to it and a cycle would keep both alive.
    virtual HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
    virtual HRESULT QueryVendorInfo(LPWSTR* pVendorInfo) = 0;
};

struct IPin : IUnknown {
    // Called on the output pin, which negotiates a type and then calls ReceiveConnection on the
    // input pin. Both pins have to hold the connection before data can flow.
    virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pPin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* pInfo) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* pPinDir) = 0;
    virtual HRESULT QueryId(LPWSTR* Id) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
    virtual HRESULT EndOfStream() = 0;
    // BeginFlush makes the pin refuse samples and frees a thread blocked in Receive; EndFlush
    // accepts data again. A seek needs the two as a pair, in this order, before new samples are
    // sent.
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};

// Samples pushed into an input pin on the upstream filter's streaming thread.
struct IMemInputPin : IUnknown {
    // The caller releases its reference afterwards, so a receiver that keeps the sample must add
    // its own. Anything but S_OK, S_FALSE included, tells the sender to stop.
    virtual HRESULT Receive(IMediaSample* pSample) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;
};

struct IEnumPins : IUnknown {
    // S_OK means that cPins pins were delivered, S_FALSE that fewer were. Each delivered pin is
    // referenced and has to be released.
    virtual HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cPins) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** ppEnum) = 0;
};

struct IEnumMediaTypes : IUnknown {
    virtual HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cMediaTypes) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** ppEnum) = 0;
};

struct IEnumFilters : IUnknown {
    virtual HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cFilters) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** ppEnum) = 0;
};

struct IFilterGraph : IUnknown {
    virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** ppEnum) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
    // Joins exactly these two pins, whereas IGraphBuilder::Connect may insert filters between
    // them.
    virtual HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT Reconnect(IPin* ppin) = 0;
    virtual HRESULT Disconnect(IPin* ppin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
    virtual HRESULT Connect(IPin* ppinOut, IPin* ppinIn) = 0;
    virtual HRESULT Render(IPin* ppinOut) = 0;
    virtual HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
    virtual HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                    IBaseFilter** ppFilter) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT ShouldOperationContinue() = 0;
};

struct IFilterGraph2 : IGraphBuilder {
    virtual HRESULT ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* pfs) = 0;
    virtual HRESULT RenderFile(BSTR strFilename) = 0;
    virtual HRESULT StopWhenReady() = 0;
};

struct IMediaSeeking : IUnknown {
    virtual HRESULT GetCapabilities(DWORD* pCapabilities) = 0;
    virtual HRESULT CheckCapabilities(DWORD* pCapabilities) = 0;
    virtual HRESULT IsFormatSupported(const GUID* pFormat) = 0;
    virtual HRESULT QueryPreferredFormat(GUID* pFormat) = 0;
    virtual HRESULT GetTimeFormat(GUID* pFormat) = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID* pFormat) = 0;
    virtual HRESULT SetTimeFormat(const GUID* pFormat) = 0;
    virtual HRESULT GetDuration(LONGLONG* pDuration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* pStop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* pCurrent) = 0;
    virtual HRESULT ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                      const GUID* pSourceFormat) = 0;
    // Both positions are in the current time format and can be written to as well: with
    // AM_SEEKING_ReturnTime the value actually set comes back in the same variable.
    virtual HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                 DWORD dwStopFlags) = 0;
    virtual HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) = 0;
    virtual HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) = 0;
    virtual HRESULT SetRate(double dRate) = 0;
    virtual HRESULT GetRate(double* pdRate) = 0;
    virtual HRESULT GetPreroll(LONGLONG* pllPreroll) = 0;
};

struct IMediaEvent : IUnknown {
    // The parameters may own memory or references, so pass a fetched event to FreeEventParams once
    // it has been handled.
    virtual HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) = 0;
    virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* pEvCode) = 0;
    virtual HRESULT CancelDefaultHandling(LONG lEvCode) = 0;
    virtual HRESULT RestoreDefaultHandling(LONG lEvCode) = 0;
    virtual HRESULT FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};

struct IMediaEventEx : IMediaEvent {
    // hwnd is a window handle of platform/win; the graph posts lMsg to it for every event.
    virtual HRESULT SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) = 0;
    virtual HRESULT SetNotifyFlags(LONG lNoNotifyFlags) = 0;
    virtual HRESULT GetNotifyFlags(LONG* lplNoNotifyFlags) = 0;
};

struct IMediaEventSink : IUnknown {
    virtual HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

struct IAMFilterMiscFlags : IUnknown {
    virtual ULONG GetMiscFlags() = 0;
};

struct IFileSourceFilter : IUnknown {
    virtual HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
    // *ppszFileName is CoTaskMemAlloc'ed; pmt (optional) receives a copy of the type.
    virtual HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;
};

struct ISampleGrabberCB : IUnknown {
    // SampleTime is in seconds, unlike the 100-ns units of the sample itself.
    // WhichMethodToCallback selects this method with 0 and BufferCB with 1.
    virtual HRESULT SampleCB(double SampleTime, IMediaSample* pSample) = 0;
    virtual HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) = 0;
};

struct ISampleGrabber : IUnknown {
    virtual HRESULT SetOneShot(BOOL OneShot) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) = 0;
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) = 0;
    virtual HRESULT SetBufferSamples(BOOL BufferThem) = 0;
    // Call it first with a null pBuffer to learn the size in bytes, then again with a buffer of
    // that size.
    virtual HRESULT GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) = 0;
    virtual HRESULT GetCurrentSample(IMediaSample** ppSample) = 0;
    virtual HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) = 0;
};

struct IBasicAudio : IUnknown {
    virtual HRESULT put_Volume(LONG lVolume) = 0;  // hundredths of dB, -10000..0
    virtual HRESULT get_Volume(LONG* plVolume) = 0;
    virtual HRESULT put_Balance(LONG lBalance) = 0;
    virtual HRESULT get_Balance(LONG* plBalance) = 0;
};

struct IVideoWindow : IUnknown {
    virtual HRESULT put_Visible(LONG Visible) = 0;
    virtual HRESULT get_Visible(LONG* pVisible) = 0;
    virtual HRESULT put_AutoShow(LONG AutoShow) = 0;
    virtual HRESULT put_WindowStyle(LONG WindowStyle) = 0;
    virtual HRESULT put_WindowState(LONG WindowState) = 0;
    virtual HRESULT put_Owner(OAHWND Owner) = 0;
    virtual HRESULT get_Owner(OAHWND* Owner) = 0;
    virtual HRESULT put_MessageDrain(OAHWND Drain) = 0;
    virtual HRESULT put_FullScreenMode(LONG FullScreenMode) = 0;
    virtual HRESULT get_FullScreenMode(LONG* FullScreenMode) = 0;
    virtual HRESULT SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
    virtual HRESULT GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
    virtual HRESULT put_Left(LONG Left) = 0;
    virtual HRESULT put_Width(LONG Width) = 0;
    virtual HRESULT put_Height(LONG Height) = 0;
    virtual HRESULT get_Height(LONG* pHeight) = 0;
};

struct IBasicVideo : IUnknown {
    virtual HRESULT get_AvgTimePerFrame(REFERENCE_TIME* pAvgTimePerFrame) = 0;
    virtual HRESULT get_SourceWidth(LONG* pSourceWidth) = 0;
    virtual HRESULT get_SourceHeight(LONG* pSourceHeight) = 0;
    virtual HRESULT GetVideoSize(LONG* pWidth, LONG* pHeight) = 0;
};

// Registry lookups: a moniker names one registered filter; its property bag holds
// "FriendlyName" and "CLSID" (text).
struct IBindCtx : IUnknown {};
struct IPropertyBag : IUnknown {
    virtual HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IUnknown* pErrorLog) = 0;
};
struct IMoniker : IUnknown {
    // Creates the filter that the moniker names, while BindToStorage opens its property bag
    // without creating the filter.
    virtual HRESULT BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult, void** ppvResult) = 0;
    virtual HRESULT BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) = 0;
    virtual HRESULT GetDisplayName(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR* ppszDisplayName) = 0;
};
struct IEnumMoniker : IUnknown {
    virtual HRESULT Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** ppenum) = 0;
};
struct ICreateDevEnum : IUnknown {
    // S_FALSE and no enumerator for a category without entries.
    virtual HRESULT CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker,
                                          DWORD dwFlags) = 0;
};
struct IFilterMapper2 : IUnknown {
    // Media-type criteria are pairs (major type, subtype); GUID_NULL matches any.
    virtual HRESULT EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch,
                                        DWORD dwMerit, BOOL bInputNeeded, DWORD cInputTypes,
                                        const GUID* pInputTypes, const void* pMedIn,
                                        const GUID* pPinCategoryIn, BOOL bRender, BOOL bOutputNeeded,
                                        DWORD cOutputTypes, const GUID* pOutputTypes,
                                        const void* pMedOut, const GUID* pPinCategoryOut) = 0;
};

struct IObjectWithSite : IUnknown {
    virtual HRESULT SetSite(IUnknown* pUnkSite) = 0;
    virtual HRESULT GetSite(REFIID riid, void** ppvSite) = 0;
};

// Consulted by the graph for every candidate while it renders or connects intelligently.
struct IAMGraphBuilderCallback : IUnknown {
    virtual HRESULT SelectedFilter(IMoniker* pMon) = 0;  // a failure skips the candidate
    virtual HRESULT CreatedFilter(IBaseFilter* pFil) = 0;
};

// Answered by the graph; nothing beyond being present is asked of it.
struct IGraphConfig : IUnknown {};

// ---- Memory helpers ----
void* CoTaskMemAlloc(size_t cb);
// Takes back blocks from CoTaskMemAlloc, such as the name returned by GetCurFile. Memory from new
// or malloc must not be passed here, nor such blocks to delete.
void CoTaskMemFree(void* pv);
HRESULT CreateBindCtx(DWORD reserved, IBindCtx** ppbc);
// Creates a registered class (filter graph, filters, enumerators); REGDB_E_CLASSNOTREG otherwise.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
