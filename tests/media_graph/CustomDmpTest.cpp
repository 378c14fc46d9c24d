// The dump renderer: which types it takes, what reaches the callback and when, one-shot mode,
// the end-of-stream notice, and the PCM-only rule for one upstream filter.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "media/CustomDmp.h"
#include "media/DSUtils.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FfmpegDecoder.h"
#include "platform/dshow/FfmpegDemux.h"

using DShowUtilsLib::CCustomDmp;

namespace {

// Stands in for the callback's owner and notes only times and counts, never the sample data. One
// object serves both as sample callback and as end-of-stream listener; the latter is passed as a
// plain pointer, as QueryInterface doesn't offer it.
class CRecorder final : public ISampleGrabberCB, public IDumpEndOfStream, public CRefCounted {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Both ids answer with the same base pointer, so the cast to IUnknown is never ambiguous.
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT SampleCB(double t, IMediaSample*) override
    {
        times.push_back(t);
        // Counted here and not in BufferCB, so a test can tell which of the two methods was
        // called.
        ++viaSample;
        return S_OK;
    }
    HRESULT BufferCB(double t, BYTE*, LONG) override
    {
        times.push_back(t);
        return S_OK;
    }
    HRESULT EndOfStream() override
    {
        ++ends;
        return S_OK;
    }
    std::vector<double> times;  // the streaming thread writes, the test reads after the run
    int viaSample = 0;
    // A count and not a flag, so a notice sent twice would show up as 2.
    std::atomic<int> ends {0};
};

// hr starts as E_FAIL, so a constructor that left it untouched would fail the check. The returned
// pointer takes over the new object and keeps it alive for the caller.
ComPtr<CCustomDmp> NewDump()
{
    HRESULT hr = E_FAIL;
    auto* d = new CCustomDmp(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    return ComPtr<CCustomDmp>::Attach(d);
}

// Builds either an offered type or a pattern to accept; in a pattern, a zero tag, channel count or
// bit depth leaves that field open. The format block must be allocated before its fields are
// written, and only these three are filled in.
CMediaType Audio(const GUID& sub, WORD tag, WORD channels, WORD bits)
{
    CMediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = sub;
    mt.formattype = FORMAT_WaveFormatEx;
    auto* w = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    w->wFormatTag = tag;
    w->nChannels = channels;
    w->wBitsPerSample = bits;
    return mt;
}

TEST(CustomDmp, AcceptsByMajorSubtypeFormatAndTheWaveFieldsItSets)
{
    ComPtr<CCustomDmp> d = NewDump();
    const CMediaType pcmStereo = Audio(MEDIASUBTYPE_PCM, 1, 2, 16);
    const CMediaType pcmMono = Audio(MEDIASUBTYPE_PCM, 1, 1, 16);
    CMediaType video;
    video.majortype = MEDIATYPE_Video;
    video.subtype = MEDIASUBTYPE_RGB32;
    video.formattype = FORMAT_VideoInfo;
    EXPECT_EQ(d->CheckMediaType(&video), S_OK);  // nothing set: anything goes

    // The wave fields are all zero, so stereo and mono both pass. The video type fails on its
    // major type and the 0x55 audio on its subtype, with the same error code.
    CMediaType anyPcm = Audio(MEDIASUBTYPE_PCM, 0, 0, 0);
    d->SetMediaType(&anyPcm);
    EXPECT_EQ(d->CheckMediaType(&pcmStereo), S_OK);
    EXPECT_EQ(d->CheckMediaType(&pcmMono), S_OK);
    EXPECT_EQ(d->CheckMediaType(&video), MakeHResult(0x80040265u));
    const CMediaType mp3 = Audio(FourCCGuid(0x55), 0x55, 2, 0);
    EXPECT_EQ(d->CheckMediaType(&mp3), MakeHResult(0x80040265u));

    // Two accepted types replace the one before: stereo PCM and any video.
    CMediaType stereo = Audio(MEDIASUBTYPE_PCM, 0, 2, 0);
    // Of the stereo pattern's wave fields only the channel count is set, so mono fails as 1
    // against 2, though the pattern before took it. The video pattern names a major type alone,
    // which lets RGB32 through.
    CMediaType anyVideo;
    anyVideo.majortype = MEDIATYPE_Video;
    AM_MEDIA_TYPE* two[] = {&stereo, &anyVideo};
    d->SetAcceptedMediaTypes(two, 2);
    EXPECT_EQ(d->CheckMediaType(&pcmStereo), S_OK);
    EXPECT_EQ(d->CheckMediaType(&pcmMono), MakeHResult(0x80040265u));
    EXPECT_EQ(d->CheckMediaType(&video), S_OK);
    // This is the mono type just refused; with its format type cleared, its channel count is no
    // longer held against it.
    CMediaType noFormat = pcmMono;
    noFormat.formattype = GUID_NULL;
    EXPECT_EQ(d->CheckMediaType(&noFormat), S_OK);  // an offered format of GUID_NULL passes

    ComPtr<ISampleGrabber> sg;
    ComPtr<IBaseFilter>(d.Get()).As(IID_ISampleGrabber, sg);
    EXPECT_EQ(sg->SetBufferSamples(TRUE), E_NOTIMPL);
    EXPECT_EQ(sg->GetCurrentSample(nullptr), E_NOTIMPL);
    CLSID id;
    d->GetClassID(&id);
    EXPECT_EQ(id, CLSID_CustomDmp);
    EXPECT_EQ(d->GetPinCount(), 1);
    EXPECT_EQ(d->GetPin(1), nullptr);
}

// Samples are pushed straight into the input pin with no graph around it. The recorder is read
// right after each send, so the test relies on the callback having run by the time Receive
// returns.
TEST(CustomDmp, SampleTimeReachesTheCallbackIn100nsUnitsAndOneShotAnswersSFalse)
{
    ComPtr<CCustomDmp> d = NewDump();
    ComPtr<CRecorder> rec = ComPtr<CRecorder>::Attach(new CRecorder);
    // Mode 1 delivers through BufferCB; mode 0, set near the end, delivers through SampleCB.
    d->SetCallback(rec.Get(), 1);
    ASSERT_EQ(d->Run(0), S_OK);
    ComPtr<IMemInputPin> in;
    ComPtr<IPin>(d->GetPin(0)).As(IID_IMemInputPin, in);
    auto send = [&](REFERENCE_TIME t) {
        ComPtr<IMediaSample> s = ComPtr<IMediaSample>::Attach(new CMediaSample(16));
        REFERENCE_TIME e = t + 1;
        s->SetTime(&t, &e);
        return in->Receive(s.Get());
    };
    EXPECT_EQ(send(10000000), S_OK);
    ASSERT_EQ(rec->times.size(), 1u);
    // One second arrives as 10000000.0, not as 1.0: the callback's double is not in seconds here.
    EXPECT_EQ(rec->times[0], 10000000.0);
    d->SetOneShot(TRUE);
    EXPECT_EQ(send(20000000), S_FALSE);  // one was delivered since the start: none more
    EXPECT_EQ(rec->times.size(), 1u);
    // Stopping and running again starts a new one-shot count. S_FALSE is returned both for the
    // sample delivered and for the one dropped, so only the recorded times tell them apart:
    // 30000000 is there and 40000000 is not.
    d->Stop();
    d->Run(0);
    EXPECT_EQ(send(30000000), S_FALSE);  // the first after a stop is delivered, still S_FALSE
    EXPECT_EQ(send(40000000), S_FALSE);
    ASSERT_EQ(rec->times.size(), 2u);
    EXPECT_EQ(rec->times[1], 30000000.0);
    d->SetCallback(rec.Get(), 0);
    d->SetOneShot(FALSE);
    EXPECT_EQ(send(50000000), S_OK);
    // Only the last sample came through SampleCB; the two before it used BufferCB.
    EXPECT_EQ(rec->viaSample, 1);
    d->Stop();
}

// A source of the class id the dump renderer treats specially, offering one audio type.
class CFakeUpstream final : public CBaseFilter {
public:
    // The base class gets the address of m_lock before that member is constructed, so it may store
    // the pointer but must not lock it in its constructor.
    explicit CFakeUpstream(const CMediaType& mt)
        : CBaseFilter(QStringLiteral("Upstream"), &m_lock, MakeGuid("{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}")), m_pin(this, mt)
    {
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

private:
    class CPin final : public CBaseOutputPin {
    public:
        CPin(CFakeUpstream* f, const CMediaType& mt) : CBaseOutputPin(f, &f->m_lock, QStringLiteral("Out")), m_type(mt) {}
        // Agrees to everything, so a refused connection can only come from the dump's side.
        HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
        // Index 0 gives the single type; any other index answers S_FALSE, which ends the list.
        HRESULT GetMediaType(int i, CMediaType* pmt) override
        {
            if (i)
                return S_FALSE;
            *pmt = m_type;
            return S_OK;
        }
        CMediaType m_type;
    };
    // Declared ahead of m_pin because members are built in this order and destroyed in reverse, so
    // the lock outlives the pin that uses it.
    CCritSec m_lock;
    CPin m_pin;
};

// No accepted type is set on the dump, which would otherwise let anything through, so the refusal
// of tag 0x55 comes from the upstream filter's class id.
TEST(CustomDmp, TakesOnlyPcmFromTheMarkedUpstreamFilter)
{
    for (const WORD tag : {WORD(0x55), WAVE_FORMAT_PCM}) {
        ComPtr<CCustomDmp> d = NewDump();
        auto* up = new CFakeUpstream(Audio(FourCCGuid(tag), tag, 2, 16));
        ComPtr<IBaseFilter> upstream = ComPtr<IBaseFilter>::Attach(up);
        const HRESULT hr = up->GetPin(0)->Connect(d->GetPin(0), nullptr);
        if (tag == WAVE_FORMAT_PCM)
            EXPECT_EQ(hr, S_OK);
        else
            EXPECT_TRUE(FAILED(hr));
        // Each pin holds its own side of the connection, so both are disconnected before the
        // filters are released.
        up->GetPin(0)->Disconnect();
        d->GetPin(0)->Disconnect();
    }
}

// Runs source, splitter, decoder and dump over a real file, once delivering every picture and once
// in one-shot mode.
TEST(CustomDmp, EndsAnAnalysisGraphAndTellsTheEndOfStream)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    for (const BOOL oneShot : {FALSE, TRUE}) {
        DSUtils::CDSGraph g;
        ASSERT_EQ(g.CreateGraph(), S_OK);
        DSUtils::CDSFilter src, split, dec;
        ASSERT_EQ(g.AddFilterByCLSID(CLSID_AsyncReader, QStringLiteral("Source"), &src), S_OK);
        ComPtr<IFileSourceFilter> fs;
        ComPtr<IBaseFilter>(src.Filter()).As(IID_IFileSourceFilter, fs);
        // The file is loaded before the source is connected, since the splitter reads it through
        // that connection.
        ASSERT_EQ(fs->Load(ToU16(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))).c_str(), nullptr), S_OK);
        ASSERT_EQ(g.AddFilterByCLSID(CLSID_Mp4Demuxer, QStringLiteral("Splitter"), &split), S_OK);
        ASSERT_EQ(g.ConnectFilters(src, split, FALSE), S_OK);
        ASSERT_EQ(g.AddFilterByCLSID(CLSID_FfmpegDecoder, QStringLiteral("Decoder"), &dec), S_OK);
        ComPtr<CCustomDmp> dump = NewDump();
        ComPtr<CRecorder> rec = ComPtr<CRecorder>::Attach(new CRecorder);
        dump->SetCallback(rec.Get(), 1);
        dump->SetEndOfStreamNotify(rec.Get());
        dump->SetOneShot(oneShot);
        DSUtils::CDSFilter dumpFilter;
        // The wrapper and the dump pointer refer to the same filter, so what was set above holds
        // in the graph.
        dumpFilter.Attach(dump.Get());
        ASSERT_EQ(g.AddFilter(dumpFilter, QStringLiteral("GrabberFilter")), S_OK);
        // Only the video stream is connected, so every recorded time belongs to a picture.
        ASSERT_EQ(g.ConnectPinToFilter(split.GetPin(0, DSUtils::IsVideoOutputPin), dec, FALSE), S_OK);
        ASSERT_EQ(g.ConnectFilters(dec, dumpFilter, FALSE), S_OK);
        ComPtr<IMediaFilter> mf;
        ComPtr<IGraphBuilder>(g.Graph()).As(IID_IMediaFilter, mf);
        // Without a reference clock the graph doesn't wait for presentation times and runs as fast
        // as it can decode.
        mf->SetSyncSource(nullptr);
        ASSERT_EQ(g.MediaControl()->Run(), S_OK);
        LONG code = 0;
        ASSERT_EQ(g.MediaEvent()->WaitForCompletion(20000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        // Stopping comes before the recorder is read, so no streaming thread can still be writing
        // to it.
        g.MediaControl()->Stop();
        // Holds in one-shot mode too: the end is told once even though later samples were not
        // delivered.
        EXPECT_EQ(rec->ends, 1);
        if (oneShot) {
            ASSERT_EQ(rec->times.size(), 1u);
        } else {
            // Ten seconds at 25 pictures a second. Each lasts 400000 units of 100 ns, so picture
            // 25 is at 10000000, one second in.
            ASSERT_EQ(rec->times.size(), 250u);
            EXPECT_EQ(rec->times[25], 25 * 400000.0);
        }
        EXPECT_EQ(rec->times[0], 0.0);
    }
}

} // namespace
