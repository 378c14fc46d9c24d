// The graph wrappers: names, lookups that find nothing, walks over pins and filters, the
// subtype classes the player's decoder choice asks, and the error object's text.
#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <future>
#include <thread>

#include "Fixtures.h"
#include "media/DSUtils.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FfmpegDemux.h"

using namespace DSUtils;

namespace {

// Source and demultiplexer only, with the splitter's outputs left open. The two wrappers are
// public so that a test can count, find and connect those pins itself.
class CFileGraph : public CDSCustomGraph {
public:
    explicit CFileGraph(QString path) : m_path(std::move(path)) {}
    HRESULT CreateFilters() override
    {
        HRESULT hr = AddFilterByCLSID(CLSID_AsyncReader, QStringLiteral("Source"), &m_source);
        if (FAILED(hr))
            return hr;
        ComPtr<IFileSourceFilter> fs;
        ComPtr<IBaseFilter>(m_source.Filter()).As(IID_IFileSourceFilter, fs);
        // The file has to be loaded before BuildGraph connects anything: a source without a file
        // has no pins, as the filter named Empty shows in the stream walk below.
        if (FAILED(hr = fs->Load(ToU16(m_path).c_str(), nullptr)))
            return hr;
        m_source.UpdateFilterInfo();
        return AddFilterByCLSID(CLSID_FfmpegDemux, QStringLiteral("Splitter"), &m_splitter);
    }
    HRESULT BuildGraph() override { return ConnectFilters(m_source, m_splitter, FALSE); }
    CDSFilter m_source, m_splitter;

private:
    QString m_path;
};

// Notes the thread the graph leaves it on: the one that lets the graph go.
class CLeavingFilter final : public CBaseFilter {
public:
    // The base is constructed before m_lock, so what it gets here is just an address; the lock
    // cannot be taken until the base constructor has returned.
    CLeavingFilter() : CBaseFilter(QStringLiteral("leaving"), &m_lock, GUID {}) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override
    {
        // A null graph is how a filter is told that it leaves. Graph() has to be asked before the
        // base call changes it, so that a null join without an earlier graph is not noted as a
        // departure.
        if (!graph && Graph())
            left = std::this_thread::get_id();
        return CBaseFilter::JoinFilterGraph(graph, name);
    }
    // A default id stands for no thread, so it reads as "has not left yet". Atomic, because the
    // thread that writes it need not be the one that checks it.
    std::atomic<std::thread::id> left {};

private:
    CCritSec m_lock;
};

// A reference lent to another thread holds a reset until it comes back, so the graph (and the
// files its filters hold) goes on the resetting thread before the reset returns; a thread
// that holds one itself is not held up by it.
TEST(DSGraph, AResetWaitsForReferencesLentToOtherThreads)
{
    CDSGraph g;
    ASSERT_EQ(g.CreateGraph(), S_OK);
    auto leaving = ComPtr<CLeavingFilter>::Attach(new CLeavingFilter);
    ASSERT_EQ(g.Graph()->AddFilter(leaving.Get(), u"leaving"), S_OK);
    std::promise<void> lent, giveBack;
    std::thread borrower([&] {
        // mc lives to the end of the lambda, so the reference goes back just after giveBack is set
        // and not before.
        const auto mc = g.LockedMediaControl();
        EXPECT_TRUE(mc);
        lent.set_value();
        giveBack.get_future().wait();
    });
    // Without this wait the reset could start first, and the borrower would get no reference to
    // hold.
    lent.get_future().wait();
    std::atomic<bool> reset {false};
    std::thread resetter([&] {
        g.Reset();
        reset = true;
    });
    // Taken before the join, since a joined std::thread reports the default id.
    const std::thread::id resetterId = resetter.get_id();
    // Time for the resetter to get into Reset. A reset that did not wait would have set the flag
    // by the end of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(reset.load()) << "the reset did not wait for the lent reference";
    // The graph is withdrawn before the wait, not after it: while the resetter is still blocked,
    // the wrapper already reports no graph and lends nothing new.
    EXPECT_FALSE(g.IsCreated());
    EXPECT_FALSE(g.LockedMediaControl()) << "a reference lent after the reset began";
    giveBack.set_value();
    resetter.join();
    borrower.join();
    EXPECT_TRUE(reset.load());
    // The test's own ComPtr keeps the filter alive after the graph is gone, so the noted id can
    // still be read.
    EXPECT_EQ(leaving->left.load(), resetterId) << "the graph went on the borrower's thread";

    ASSERT_EQ(g.CreateGraph(), S_OK);
    auto again = ComPtr<CLeavingFilter>::Attach(new CLeavingFilter);
    ASSERT_EQ(g.Graph()->AddFilter(again.Get(), u"leaving"), S_OK);
    std::thread self([&] {
        const auto mc = g.LockedMediaControl();
        g.Reset();  // returns, though mc is still held
        // mc still keeps the old graph alive here, so the filter has not been told to leave. That
        // happens when the lambda ends and mc drops the last reference, which is why the id found
        // after the join is this thread's own.
        EXPECT_EQ(again->left.load(), std::thread::id {});
    });
    const std::thread::id selfId = self.get_id();
    self.join();
    EXPECT_EQ(again->left.load(), selfId);
}

TEST(DSGraph, AddingUnderAUsedNameSucceedsAndReleaseRemovesFromTheGraph)
{
    CDSGraph g;
    ASSERT_EQ(g.CreateGraph(), S_OK);
    EXPECT_TRUE(g.IsCreated());
    CDSFilter a;
    ASSERT_EQ(g.AddFilterByCLSID(CLSID_NullRenderer, QStringLiteral("Null"), &a), S_OK);
    CDSFilter b(CLSID_NullRenderer);
    EXPECT_EQ(g.AddFilter(b, QStringLiteral("Null")), S_OK);  // a numbered name, still S_OK
    std::deque<CDSFilter> filters;
    EXPECT_EQ(g.GetFilters(filters), 2u);
    {
        CDSFilter copy(a);  // destroyed without Release: stays in the graph
    }
    filters.clear();
    EXPECT_EQ(g.GetFilters(filters), 2u);
    // Unlike destroying a wrapper, Release takes the filter out of the graph and empties the
    // wrapper, so the count falls from 2 to 1 and b's filter is the one left.
    a.Release();
    EXPECT_TRUE(a.IsEmpty());
    filters.clear();
    EXPECT_EQ(g.GetFilters(filters), 1u);
    CDSFilter empty;
    empty.Release();  // nothing to do
    EXPECT_EQ(empty.GetPinCount(), 0);
    // A name longer than the graph's buffer is cut, not overrun.
    CDSFilter c(CLSID_NullRenderer);
    EXPECT_EQ(g.AddFilter(c, QString(300, QLatin1Char('n'))), S_OK);
    c.UpdateFilterInfo();
    // 300 characters went in. The name field of FILTER_INFO holds 128 including the terminating
    // null, which leaves 127 once UpdateFilterInfo has read the name back.
    EXPECT_EQ(c.Name().size(), 127);
}

TEST(DSGraph, LookupsThatFindNothingGiveEmptyWrappers)
{
    HRESULT hr = S_OK;
    CDSFilter none(MakeGuid("{11111111-2222-3333-4444-555555555555}"), QStringLiteral("Anything"), &hr);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    // hr still holds the failure from the lookup above, so the S_OK checked below shows that the
    // constructor writes the code on success too.
    CDSFilter dmo(DMOCATEGORY_VIDEO_DECODER, QStringLiteral("mpeg43 decoder dmo"), &hr);
    EXPECT_FALSE(dmo.IsEmpty());
    EXPECT_EQ(hr, S_OK);
    CDSFilter byName(QStringLiteral("null renderer"), &hr);
    EXPECT_FALSE(byName.IsEmpty());
    CDSFilter noName(QStringLiteral("No Such Filter"), &hr);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);

    CDSGraph g;
    // A real graph is created first, so that the error below comes from the failed lookup and not
    // from the lack of a graph.
    ASSERT_EQ(g.CreateGraph(), S_OK);
    EXPECT_EQ(g.AddFilterByFriendlyName(DMOCATEGORY_VIDEO_DECODER, QStringLiteral("No DMO"), QStringLiteral("x")), REGDB_E_CLASSNOTREG);

    CDSFilter nul(CLSID_NullRenderer);
    EXPECT_TRUE(nul.GetPin(0, IsAudioOutputPin).IsEmpty());
    CDSPin in = nul.FindPinByMajorType(PINDIR_INPUT, GUID_NULL);
    ASSERT_FALSE(in.IsEmpty());
    EXPECT_EQ(in.Info().dir, PINDIR_INPUT);
    AM_MEDIA_TYPE mt;
    // An index beyond the types on offer gives a cleared type with no format block, and so does
    // asking an unconnected pin for its connection type: callers test for GUID_NULL.
    in.GetMediaType(&mt, 3);
    EXPECT_EQ(mt.majortype, GUID_NULL);
    EXPECT_EQ(mt.cbFormat, 0u);
    in.GetConnectionMediaType(&mt);
    EXPECT_EQ(mt.majortype, GUID_NULL);
    EXPECT_TRUE(nul.FindPinByMajorType(PINDIR_OUTPUT, GUID_NULL).IsEmpty());
    // The last argument is an index from 0 among the matching pins. The renderer's single input
    // was found at 0, so 1 finds nothing.
    EXPECT_TRUE(nul.FindPinByMajorType(PINDIR_INPUT, GUID_NULL, 1).IsEmpty());
}

TEST(DSGraph, WalksStreamsConnectsAndRemovesWhatIsLeftUnconnected)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    CFileGraph g(FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")));
    ASSERT_EQ(g.CreateGraph(), S_OK);
    ASSERT_TRUE(g.IsCreated());
    EXPECT_EQ(g.m_splitter.GetPinCount(IsVideoOutputPin), 1);
    EXPECT_EQ(g.m_splitter.GetPinCount(IsAudioOutputPin), 1);
    EXPECT_EQ(g.m_splitter.GetPinCount(IsTextOutputPin), 1);
    // The source's only output is connected now.
    EXPECT_EQ(g.ConnectFilters(g.m_source, g.m_splitter, FALSE), E_FAIL);
    HRESULT hr = E_FAIL;
    // Here the position counts from 1, unlike GetPin's index, and the last argument selects
    // connected (1) or unconnected (0) pins. The pin comes back with a reference that the caller
    // has to release.
    IPin* connectedIn = FindPin(&hr, g.m_splitter.Filter(), 1, PINDIR_INPUT, 1);
    ASSERT_NE(connectedIn, nullptr);
    connectedIn->Release();
    EXPECT_EQ(FindPin(&hr, g.m_splitter.Filter(), 1, PINDIR_OUTPUT, 1), nullptr);
    IPin* secondOut = FindPin(&hr, g.m_splitter.Filter(), 2, PINDIR_OUTPUT, 0);
    ASSERT_NE(secondOut, nullptr);
    CDSPin audio(secondOut);
    // The wrapper is used after this release, so it must hold a reference of its own; this one
    // belongs to FindPin's caller.
    secondOut->Release();
    EXPECT_EQ(audio.GetMediaTypeCount(), 1);

    // A null renderer on the video; a loose renderer and a source with no file (no pins).
    CDSFilter video, loose, empty;
    ASSERT_EQ(g.AddFilterByCLSID(CLSID_NullRenderer, QStringLiteral("Null"), &video), S_OK);
    ASSERT_EQ(g.ConnectPinToFilter(g.m_splitter.GetPin(0, IsVideoOutputPin), video, FALSE), S_OK);
    ASSERT_EQ(g.AddFilterByCLSID(CLSID_NullRenderer, QStringLiteral("Loose"), &loose), S_OK);
    ASSERT_EQ(g.AddFilterByCLSID(CLSID_AsyncReader, QStringLiteral("Empty"), &empty), S_OK);
    EXPECT_EQ(empty.GetPinCount(), 0);
    // One connected pin is enough to stay: the splitter keeps its place although its audio and
    // text outputs are open. Loose has an open input and Empty has no pins, so both go.
    EXPECT_EQ(g.RemoveUnconnectedFilters(), S_OK);
    std::deque<CDSFilter> left;
    g.GetFilters(left);
    QStringList names;
    for (CDSFilter& f : left)
        names << f.Name();
    // Sorted, so the check does not depend on the order in which the graph lists its filters.
    names.sort();
    EXPECT_EQ(names, (QStringList {QStringLiteral("Null"), QStringLiteral("Source"), QStringLiteral("Splitter")}));
    LONG code = -1;
    // No event is queued and the timeout is 0, so the call gives up at once. It also overwrites
    // the -1 with 0, so a caller never reads a stale code.
    EXPECT_EQ(g.GetGraphEvent(&code, 0), E_ABORT);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(g.GetGraphEvent(nullptr, 0), E_POINTER);
}

// A subtype and the answer expected from each classifier; a row with every flag false belongs to
// no class.
struct SubtypeCase {
    GUID subtype;
    bool avc, mpeg1, mpeg2, gps;
};

class SubtypeClasses : public ::testing::TestWithParam<SubtypeCase> {};

TEST_P(SubtypeClasses, Classify)
{
    const SubtypeCase& c = GetParam();
    EXPECT_EQ(IsAVCSubtype(c.subtype), c.avc);
    EXPECT_EQ(IsMPEG1Subtype(c.subtype), c.mpeg1);
    EXPECT_EQ(IsMPEG2Subtype(c.subtype), c.mpeg2);
    // Has no column of its own, because it must be the union of the two: MEDIASUBTYPE_MPEG1Video
    // is in neither class, so it is expected to fail here as well.
    EXPECT_EQ(IsMPEGSubtype(c.subtype), c.mpeg1 || c.mpeg2);
    EXPECT_EQ(IsGPSDataSubtype(c.subtype), c.gps);
}

// FourCC codes are compared by exact case: AVC1 counts as AVC while avc1 does not.
INSTANTIATE_TEST_SUITE_P(
    Table, SubtypeClasses,
    ::testing::Values(SubtypeCase {MEDIASUBTYPE_AVC, true, false, false, false},
                      SubtypeCase {FourCCGuid(MakeFourCC('h', '2', '6', '4')), true, false, false, false},
                      SubtypeCase {FourCCGuid(MakeFourCC('X', '2', '6', '4')), true, false, false, false},
                      SubtypeCase {FourCCGuid(MakeFourCC('V', 'S', 'S', 'H')), true, false, false, false},
                      SubtypeCase {MEDIASUBTYPE_AVC1, true, false, false, false},
                      SubtypeCase {FourCCGuid(MakeFourCC('a', 'v', 'c', '1')), false, false, false, false},
                      SubtypeCase {MEDIASUBTYPE_MPEG1Payload, false, true, false, false},
                      SubtypeCase {MEDIASUBTYPE_MPEG1System, false, true, false, false},
                      SubtypeCase {MEDIASUBTYPE_MPEG1Video, false, false, false, false},
                      SubtypeCase {MEDIASUBTYPE_MPEG2_TRANSPORT, false, false, true, false},
                      SubtypeCase {MEDIASUBTYPE_MPEG2_PROGRAM, false, false, true, false},
                      SubtypeCase {FourCCGuid(MakeFourCC('X', 'B', 'L', 'B')), false, false, false, true},
                      SubtypeCase {MakeGuid("{39CE05A2-E948-44FC-839B-5AF2F9300FC1}"), false, false, false, true}));

TEST(DSGraphSubtypes, WidthAbove1920ReadsOnlyWholeHeaders)
{
    struct Row {
        GUID format;
        ULONG size;
        LONG width;
        bool above;
    };
    // The limit is strict: 1921 is above, 1920 is not. In the last row the width lies at byte 52
    // of VIDEOINFOHEADER, outside a block of 40, so 4096 must not be read. The FORMAT_MPEGVideo
    // row has a whole header, yet its format is not one the check reads.
    const Row rows[] = {
        {FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), 1921, true},   {FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), 1920, false},
        {FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), 3840, true}, {FORMAT_MPEG2Video, 140, 2048, true},
        {FORMAT_MPEGVideo, sizeof(VIDEOINFOHEADER), 4096, false},  {FORMAT_VideoInfo, 40, 4096, false},  // block too short
    };
    for (const Row& r : rows) {
        CMediaType mt;
        mt.formattype = r.format;
        // Allocated large enough for either header whatever the row says, so that writing the
        // width below stays inside the block even for the 40-byte row.
        BYTE* p = mt.AllocFormatBuffer(std::max<ULONG>(r.size, sizeof(VIDEOINFOHEADER2)));
        // The two headers keep the width at different offsets, 52 and 76, so it has to be written
        // through the one the format starts with.
        if (r.format == FORMAT_VideoInfo || r.format == FORMAT_MPEGVideo)
            reinterpret_cast<VIDEOINFOHEADER*>(p)->bmiHeader.biWidth = r.width;
        else
            reinterpret_cast<VIDEOINFOHEADER2*>(p)->bmiHeader.biWidth = r.width;
        // Only the claimed size shrinks, not the memory. It is set back after the check, so that
        // mt is destroyed with a size that matches its block.
        mt.cbFormat = r.size;
        EXPECT_EQ(IsWidthAbove1920(mt), r.above) << qPrintable(GuidToString(r.format)) << " " << r.size;
        mt.cbFormat = std::max<ULONG>(r.size, sizeof(VIDEOINFOHEADER2));
    }
}

TEST(SdkUtilsExc, FormatsWithinTheBuffer)
{
    SdkUtils::CExc known(u"CDSPlayer::OnStart()", E_FAIL);
    char16_t buf[256];
    ASSERT_TRUE(known.Format(buf, 256));
    EXPECT_EQ(QString::fromUtf16(buf), QStringLiteral("CDSPlayer::OnStart()\n(Unspecified error hr = 0x80004005)\n"));
    char16_t small[10];
    // Ten units hold nine characters and the terminating null, so the text is cut right after
    // "CDSPlayer" and the call still succeeds.
    ASSERT_TRUE(known.Format(small, 10));
    EXPECT_EQ(QString::fromUtf16(small), QStringLiteral("CDSPlayer"));
    // Below some size Format refuses instead of cutting, and that size is not the same for every
    // object: 7 is refused here, while the next object accepts 4 and refuses 3.
    EXPECT_FALSE(known.Format(small, 7));
    SdkUtils::CExc unknown(u"Own text", MakeHResult(0x8004FFFFu));
    ASSERT_TRUE(unknown.Format(buf, 4));
    EXPECT_EQ(QString::fromUtf16(buf), QStringLiteral("Own"));
    EXPECT_FALSE(unknown.Format(buf, 3));
    SdkUtils::CExc copy(unknown);
    EXPECT_EQ(copy.GetHr(), MakeHResult(0x8004FFFFu));
    // Clear leaves a success code and a null text, not an empty string, so GetText has to be
    // checked before use.
    copy.Clear();
    EXPECT_EQ(copy.GetHr(), S_OK);
    EXPECT_EQ(copy.GetText(), nullptr);
}

} // namespace
