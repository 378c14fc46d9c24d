// Registry, categories, names, intelligent connection and the media types the analysis reads.
#include <gtest/gtest.h>

#include <QStringList>

#include "Fixtures.h"
#include "GraphHelpers.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FfmpegDecoder.h"
#include "platform/dshow/FfmpegDemux.h"

namespace {

TEST(FilterRegistry, CreatesRegisteredClassesOnly)
{
    ComPtr<IBaseFilter> f;
    EXPECT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(f.GetAddressOf())), S_OK);
    CLSID id {};
    f->GetClassID(&id);
    EXPECT_EQ(id, CLSID_NullRenderer);
    ComPtr<IBaseFilter> none;
    EXPECT_EQ(CoCreateInstance(MakeGuid("{00000000-1111-2222-3333-444444444444}"), nullptr, CLSCTX_ALL, IID_IBaseFilter,
                               reinterpret_cast<void**>(none.GetAddressOf())),
              REGDB_E_CLASSNOTREG);
}

TEST(FilterRegistry, CategoryEnumerationGivesFriendlyNamesAndEmptyCategoriesAreSFalse)
{
    ComPtr<ICreateDevEnum> devs;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, reinterpret_cast<void**>(devs.GetAddressOf())), S_OK);
    ComPtr<IEnumMoniker> e;
    ASSERT_EQ(devs->CreateClassEnumerator(DMOCATEGORY_VIDEO_DECODER, e.GetAddressOf(), 0), S_OK);
    QStringList names;
    IMoniker* m = nullptr;
    ULONG n = 0;
    // Next hands over a reference with each moniker. Attach takes it without adding one, so the
    // moniker is released at the end of each round.
    while (e->Next(1, &m, &n) == S_OK) {
        ComPtr<IMoniker> mon = ComPtr<IMoniker>::Attach(m);
        ComPtr<IPropertyBag> bag;
        ASSERT_EQ(mon->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf())), S_OK);
        CVariant v;
        ASSERT_EQ(bag->Read(u"FriendlyName", &v, nullptr), S_OK);
        names << v.AsString();
        ComPtr<IBaseFilter> f;
        // Binding creates the filter itself, so a name that is listed but cannot be created fails
        // here.
        EXPECT_EQ(mon->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f.GetAddressOf())), S_OK);
    }
    EXPECT_TRUE(names.contains(QStringLiteral("WMVideo Decoder DMO")));
    EXPECT_TRUE(names.contains(QStringLiteral("Mpeg43 Decoder DMO")));
    ComPtr<IEnumMoniker> empty;
    // S_FALSE passes SUCCEEDED although no enumerator is returned. Callers have to compare with
    // S_OK or test the pointer before calling Next.
    EXPECT_EQ(devs->CreateClassEnumerator(MakeGuid("{00000000-1111-2222-3333-444444444445}"), empty.GetAddressOf(), 0), S_FALSE);
    EXPECT_FALSE(empty);
}

TEST(FilterGraphNames, DuplicateNamesGetANumberAndRemovalDisconnects)
{
    ComPtr<IGraphBuilder> g = NewGraph();
    ComPtr<IBaseFilter> a, b;
    CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(a.GetAddressOf()));
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(b.GetAddressOf()));
    EXPECT_EQ(g->AddFilter(a.Get(), u"Helper Dump"), S_OK);
    // A success code: the filter has been added, only under another name, so comparing with S_OK
    // alone would take it for a failure.
    EXPECT_EQ(g->AddFilter(b.Get(), u"Helper Dump"), VFW_S_DUPLICATE_NAME);
    FILTER_INFO info;
    b->QueryFilterInfo(&info);
    EXPECT_EQ(FromU16(info.achName), QStringLiteral("Helper Dump 0001"));
    // QueryFilterInfo returns the graph with a reference added, which the caller has to release;
    // the same holds after the later queries wherever pGraph is not null.
    info.pGraph->Release();
    ComPtr<IBaseFilter> found;
    EXPECT_EQ(g->FindFilterByName(u"Helper Dump 0001", found.GetAddressOf()), S_OK);
    EXPECT_EQ(found.Get(), b.Get());
    // A 200-character name is cut to the graph's 127.
    ComPtr<IBaseFilter> c;
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(c.GetAddressOf()));
    const std::u16string longName(200, u'x');
    EXPECT_TRUE(SUCCEEDED(g->AddFilter(c.Get(), longName.c_str())));
    c->QueryFilterInfo(&info);
    // achName holds 128 characters and the last is the terminator, which leaves 127 of the 200.
    EXPECT_EQ(std::u16string(info.achName).size(), 127u);
    info.pGraph->Release();

    // The grabber's output has nothing to offer before its input is connected.
    EXPECT_TRUE(FAILED(g->ConnectDirect(Pins(a.Get(), PINDIR_OUTPUT)[0].Get(), Pins(b.Get(), PINDIR_INPUT)[0].Get(), nullptr)));
    ASSERT_EQ(g->RemoveFilter(a.Get()), S_OK);
    b->QueryFilterInfo(&info);
    // The cast brings both sides to the same interface pointer before they are compared. Removing
    // one filter must leave the other in the graph.
    EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(g.Get()));
    info.pGraph->Release();
    a->QueryFilterInfo(&info);
    EXPECT_EQ(info.pGraph, nullptr);
}

// Intelligent connection: a grabber that takes only RGB32 gets a decoder put in front of it;
// a builder callback that refuses the decoder leaves the connection impossible.
class CVetoDecoders final : public IAMGraphBuilderCallback, public CRefCounted {
public:
    // The pointer handed out carries its own reference, which the receiver releases; without
    // AddRef the object would be deleted while still in use.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IAMGraphBuilderCallback) {
            *ppv = static_cast<IAMGraphBuilderCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    // The graph asks this about each candidate before creating it, and a failure code makes it
    // pass the candidate over. The class id is read from the moniker's property bag, since there
    // is no filter yet to ask.
    HRESULT SelectedFilter(IMoniker* m) override
    {
        ComPtr<IPropertyBag> bag;
        m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf()));
        CVariant v;
        bag->Read(u"CLSID", &v, nullptr);
        // Lets the test tell a vetoed connection from one that failed without the callback ever
        // being asked.
        ++asked;
        // The ids are compared as text, so the bag's value has to have the very form GuidToString
        // writes, braces and letter case included.
        return v.AsString() == GuidToString(CLSID_FfmpegDecoder) ? E_FAIL : S_OK;
    }
    HRESULT CreatedFilter(IBaseFilter*) override { return S_OK; }
    int asked = 0;
};

TEST(FilterGraphConnect, InsertsADecoderUnlessTheCallbackVetoesIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    // Both rounds build the same graph and differ only in the callback, so the different outcome
    // can come from nothing else.
    for (const bool veto : {false, true}) {
        ComPtr<IGraphBuilder> g = NewGraph();
        ComPtr<CVetoDecoders> cb = ComPtr<CVetoDecoders>::Attach(new CVetoDecoders);
        if (veto) {
            ComPtr<IObjectWithSite> site;
            ASSERT_EQ(g.As(IID_IObjectWithSite, site), S_OK);
            // The graph learns of the callback through its site, which has to be set before
            // Connect for the veto to count.
            site->SetSite(static_cast<IAMGraphBuilderCallback*>(cb.Get()));
        }
        ComPtr<IBaseFilter> split = AddSplitter(g.Get(), FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), CLSID_AviSplitter);
        ASSERT_TRUE(split);
        ComPtr<IBaseFilter> grabber;
        CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(grabber.GetAddressOf()));
        ComPtr<ISampleGrabber> sg;
        grabber.As(IID_ISampleGrabber, sg);
        CMediaType want;
        want.majortype = MEDIATYPE_Video;
        want.subtype = MEDIASUBTYPE_RGB32;
        // The wanted type is set before connecting, because it is what makes the grabber refuse
        // the compressed video and forces a decoder in between.
        sg->SetMediaType(&want);
        g->AddFilter(grabber.Get(), u"GrabberFilter");
        IPin* video = nullptr;
        // Holds the references to the pins: video is a plain pointer taken from this list and is
        // valid only while the list lives.
        std::vector<ComPtr<IPin>> outs = Pins(split.Get(), PINDIR_OUTPUT);
        for (const auto& p : outs)
            if (PinType(p.Get()).majortype == MEDIATYPE_Video)
                video = p.Get();
        ASSERT_NE(video, nullptr);
        const HRESULT hr = g->Connect(video, Pins(grabber.Get(), PINDIR_INPUT)[0].Get());
        if (veto) {
            EXPECT_TRUE(FAILED(hr));
            EXPECT_GT(cb->asked, 0);
        } else {
            EXPECT_EQ(hr, S_OK);
            CMediaType mt;
            sg->GetConnectedMediaType(&mt);
            EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
            ComPtr<IBaseFilter> dec;
            // Finding the filter by name shows that the decoder was really added to the graph, not
            // just that the types agreed.
            EXPECT_EQ(g->FindFilterByName(u"Media Decoder", dec.GetAddressOf()), S_OK);
        }
    }
}

TEST(FilterGraphConnect, SplitterClassIdsTakeOnlyTheirContainers)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    HRESULT hr = S_OK;
    // The same file is refused here and taken below, so the refusal is due to the class id and not
    // to the file.
    EXPECT_FALSE(AddSplitter(NewGraph().Get(), FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), CLSID_AviSplitter, &hr));
    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(AddSplitter(NewGraph().Get(), FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), CLSID_Mp4Demuxer, &hr));
}

// ---- Media types as the analysis reads them ----
struct TypeCase {
    const char* file;
    GUID major;
    GUID subtype;
    GUID format;
    // A lower bound, because codec data of varying length can follow the fixed header. 88 is a
    // bare VIDEOINFOHEADER, 18 a bare WAVEFORMATEX, and the 92 of one case asks for four bytes
    // more.
    ULONG minFormat;
    const char* nameContains;
};

class PinMediaTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(PinMediaTypes, FirstPinOfTheKindHasTheExpectedType)
{
    const TypeCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(c.file));
    ComPtr<IGraphBuilder> g = NewGraph();
    ComPtr<IBaseFilter> split = AddSplitter(g.Get(), FixturePath(QString::fromLatin1(c.file)), CLSID_FfmpegDemux);
    ASSERT_TRUE(split);
    bool found = false;
    for (const auto& p : Pins(split.Get(), PINDIR_OUTPUT)) {
        const CMediaType mt = PinType(p.Get());
        // Pins of another kind are skipped and the loop ends after the first match, so later pins
        // of the same kind are not checked.
        if (!(mt.majortype == c.major))
            continue;
        found = true;
        // Compared as text so that a failure prints both ids in readable form.
        EXPECT_EQ(GuidToString(mt.subtype), GuidToString(c.subtype));
        EXPECT_EQ(GuidToString(mt.formattype), GuidToString(c.format));
        EXPECT_GE(mt.cbFormat, c.minFormat);
        EXPECT_TRUE(PinName(p.Get()).contains(QString::fromLatin1(c.nameContains))) << qPrintable(PinName(p.Get()));
        // Only these three formats are looked into. Cases with MPEG-1, Vorbis or subtitle formats
        // are held to the checks above alone.
        if (mt.formattype == FORMAT_VideoInfo) {
            const auto* vih = mt.FormatAs<VIDEOINFOHEADER>();
            // In units of 100 ns: 400000 is 40 ms, or 25 frames a second.
            EXPECT_EQ(vih->AvgTimePerFrame, 400000);
            EXPECT_EQ(vih->bmiHeader.biWidth, 320);
            EXPECT_EQ(vih->bmiHeader.biHeight, 240);
        } else if (mt.formattype == FORMAT_MPEG2Video) {
            const auto* m2 = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.pbFormat);
            EXPECT_EQ(m2->hdr.AvgTimePerFrame, 400000);
            EXPECT_EQ(m2->hdr.bmiHeader.biWidth, 320);
            EXPECT_GT(m2->cbSequenceHeader, 0u);
            // The sequence header overlays the struct's last field, which takes four bytes even if
            // the header is shorter. That field starts at 132, so a header of 10 bytes gives 142
            // and one of 2 bytes gives 136.
            EXPECT_EQ(mt.cbFormat, offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + std::max<ULONG>(m2->cbSequenceHeader, 4));
        } else if (mt.formattype == FORMAT_WaveFormatEx) {
            const auto* wfx = mt.FormatAs<WAVEFORMATEX>();
            EXPECT_GT(wfx->nSamplesPerSec, 0u);
            EXPECT_EQ(wfx->nChannels, 1);
            // cbSize counts the codec bytes behind the 18-byte header, so a cbSize of 2 means a
            // format of 20 bytes. PCM has to carry the field as well.
            EXPECT_EQ(mt.cbFormat, sizeof(WAVEFORMATEX) + wfx->cbSize);
        }
        break;
    }
    // Without this a file with no pin of the wanted kind would pass, since none of the checks in
    // the loop would have run.
    EXPECT_TRUE(found);
}

// A file can stand here twice, once for its video and once for its audio, as each case looks at a
// single kind of pin.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PinMediaTypes,
    ::testing::Values(
        TypeCase {"mp4_h264_2aac.mp4", MEDIATYPE_Video, MEDIASUBTYPE_AVC1, FORMAT_MPEG2Video, 136, "Video"},
        TypeCase {"ts_h264_aac.ts", MEDIATYPE_Video, MEDIASUBTYPE_H264, FORMAT_MPEG2Video, 136, "Prog# 1)"},
        TypeCase {"ts_two_programs.ts", MEDIATYPE_Audio, FourCCGuid(0x00FF), FORMAT_WaveFormatEx, 18, "Prog# 1)"},
        TypeCase {"mpeg2_program.mpg", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, 136, "Video"},
        TypeCase {"mpeg1_system.mpg", MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload, FORMAT_MPEGVideo, 104, "Video"},
        TypeCase {"avi_mpeg4_mp3.avi", MEDIATYPE_Video, FourCCGuid(MakeFourCC('F', 'M', 'P', '4')), FORMAT_VideoInfo, 88, "Video"},
        TypeCase {"asf_wmv2_wmav2.wmv", MEDIATYPE_Video, FourCCGuid(MakeFourCC('W', 'M', 'V', '2')), FORMAT_VideoInfo, 92, "Video"},
        TypeCase {"asf_wmv2_wmav2.wmv", MEDIATYPE_Audio, FourCCGuid(0x0161), FORMAT_WaveFormatEx, 18, "Audio"},
        TypeCase {"avi_mpeg4_mp3.avi", MEDIATYPE_Audio, FourCCGuid(0x0055), FORMAT_WaveFormatEx, 18, "Audio"},
        TypeCase {"audio.wav", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, 18, "Audio"},
        TypeCase {"webm_vp8_vorbis.webm", MEDIATYPE_Audio, MEDIASUBTYPE_Vorbis2, FORMAT_VorbisFormat2, 24, "Audio"},
        TypeCase {"webm_vp8_vorbis.webm", MEDIATYPE_Video, FourCCGuid(MakeFourCC('V', 'P', '8', '0')), FORMAT_VideoInfo, 88, "Video"},
        TypeCase {"flv_sorenson_mp3.flv", MEDIATYPE_Video, FourCCGuid(MakeFourCC('F', 'L', 'V', '1')), FORMAT_VideoInfo, 88, "Video"},
        TypeCase {"mkv_h264_aac_srt.mkv", MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8, FORMAT_SubtitleInfo, 4, "Subtitle"}));

TEST(PinNames, SecondProgramAndSecondAudioAreNamed)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_two_programs.ts"));
    ComPtr<IBaseFilter> split = AddSplitter(NewGraph().Get(), FixturePath(QStringLiteral("ts_two_programs.ts")), CLSID_MPEG2Demultiplexer);
    ASSERT_TRUE(split);
    QStringList names;
    for (const auto& p : Pins(split.Get(), PINDIR_OUTPUT))
        names << PinName(p.Get());
    // The whole list is compared, so the order counts too: program by program, video before audio.
    // The first number runs on across programs, which makes the second program's video "Video 2"
    // and not "Video 1".
    EXPECT_EQ(names, (QStringList {QStringLiteral("Video 1 (Prog# 1)"), QStringLiteral("Audio 1 (Prog# 1)"),
                                   QStringLiteral("Video 2 (Prog# 2)"), QStringLiteral("Audio 2 (Prog# 2)")}));
}

} // namespace
