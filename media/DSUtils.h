#pragma once
// The in-house wrappers through which every graph of the program is built: a filter, a pin, a
// graph and the template-method graph, and helpers to find pins and classify subtypes.
// Not thread-safe by themselves; CDSGraph owns the graph lock that the state poll takes.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SdkUtils.h"
#include "platform/dshow/BaseClasses.h"

namespace DSUtils {

using PinPredicate = BOOL (*)(IPin*);
using FilterPredicate = BOOL (*)(IBaseFilter*);

class CDSPin {
public:
    CDSPin() = default;
    explicit CDSPin(IPin* pPin);
    CDSPin(const CDSPin& o);
    CDSPin& operator=(const CDSPin& o);
    virtual ~CDSPin();

    void Attach(IPin* pPin);
    HRESULT UpdatePinInfo();
    void ClearPinInfo();
    // Deep copies; an all-zero type when there is none. The caller frees the copy.
    void GetConnectionMediaType(AM_MEDIA_TYPE* pmt) const;
    void GetMediaType(AM_MEDIA_TYPE* pmt, int n);
    int GetMediaTypeCount();

    IPin* Pin() const { return m_pPin.Get(); }
    const PIN_INFO& Info() const { return m_PinInfo; }
    bool IsEmpty() const { return !m_pPin; }
    explicit operator bool() const { return bool(m_pPin); }

private:
    ComPtr<IPin> m_pPin;
    PIN_INFO m_PinInfo {};                 // its filter reference is held until cleared
    ComPtr<IEnumMediaTypes> m_pEnumMediaTypes;
};

class CDSFilter {
public:
    CDSFilter();
    explicit CDSFilter(REFCLSID clsid, HRESULT* phr = nullptr);
    CDSFilter(const CDSFilter& o);
    CDSFilter(REFGUID category, const QString& friendlyName, HRESULT* phr = nullptr);
    explicit CDSFilter(const QString& friendlyName, HRESULT* phr = nullptr);
    CDSFilter& operator=(const CDSFilter& o);
    virtual ~CDSFilter();
    // Removes the filter from its graph, then lets it go.
    virtual void Release();

    bool UpdateFilterInfo();
    void Attach(IBaseFilter* pFilter);
    int GetPinCount(PinPredicate pred = nullptr);
    CDSPin GetPin(int n, PinPredicate pred = nullptr);
    size_t GetPins(std::deque<CDSPin>& pins, PinPredicate pred = nullptr);
    // connected: -1 any, 0 unconnected, 1 connected.
    CDSPin FindPinByMajorType(PIN_DIRECTION dir, REFGUID major, int connected = -1);

    IBaseFilter* Filter() const { return m_pFilter.Get(); }
    const FILTER_INFO& Info() const { return m_FilterInfo; }
    QString Name() const { return FromU16(m_FilterInfo.achName); }
    bool IsEmpty() const { return !m_pFilter; }
    explicit operator bool() const { return bool(m_pFilter); }

private:
    template <class Fn>
    void WalkPins(Fn fn);
    ComPtr<IBaseFilter> m_pFilter;
    ComPtr<IEnumPins> m_pEnumPins;
    FILTER_INFO m_FilterInfo {};  // its graph pointer is released at once after every read
};

class CDSGraph {
    // Which threads hold a lent reference; shared, so one given back after the graph went is safe.
    struct Lending {
        std::mutex mutex;
        std::condition_variable back;
        std::vector<std::thread::id> holders;
        void Lend();
        void GiveBack();
        void WaitForOthers();
    };

public:
    // A reference lent to another thread. A reset waits for every one lent elsewhere to come
    // back, so the graph goes on the thread that resets it, which may then report it gone.
    template <class T>
    class Borrowed {
    public:
        Borrowed(ComPtr<T> p, std::shared_ptr<Lending> lending) : m_p(std::move(p)), m_lending(std::move(lending)) {}
        Borrowed(const Borrowed&) = delete;
        Borrowed& operator=(const Borrowed&) = delete;
        ~Borrowed()
        {
            m_p.Reset();
            if (m_lending)
                m_lending->GiveBack();
        }
        T* operator->() const { return m_p.Get(); }
        T* Get() const { return m_p.Get(); }
        explicit operator bool() const { return bool(m_p); }

    private:
        ComPtr<T> m_p;
        std::shared_ptr<Lending> m_lending;  // null when nothing was lent
    };

    CDSGraph();
    virtual ~CDSGraph();
    CDSGraph(const CDSGraph&) = delete;
    CDSGraph& operator=(const CDSGraph&) = delete;

    virtual HRESULT CreateGraph();
    virtual void Reset();
    virtual HRESULT QueryInterfaces();

    HRESULT AddFilter(CDSFilter filter, const QString& name);
    HRESULT AddFilterByCLSID(REFCLSID clsid, const QString& name, CDSFilter* pOut = nullptr);
    HRESULT AddFilterByFriendlyName(REFGUID category, const QString& friendlyName, const QString& name,
                                    CDSFilter* pOut = nullptr);
    HRESULT ConnectPinToFilter(CDSPin out, CDSFilter target, BOOL bIntelligent);
    HRESULT ConnectFilters(CDSFilter source, CDSFilter target, BOOL bIntelligent);
    size_t GetFilters(std::deque<CDSFilter>& filters, FilterPredicate pred = nullptr);
    HRESULT RemoveUnconnectedFilters();
    HRESULT GetGraphEvent(LONG* plCode, LONG msTimeout, LONG_PTR* pParam1 = nullptr, LONG_PTR* pParam2 = nullptr);

    // For the thread that builds and resets the graph.
    IGraphBuilder* Graph() const { return m_pGraph.Get(); }
    IMediaControl* MediaControl() const { return m_pMediaControl.Get(); }
    IMediaSeeking* MediaSeeking() const { return m_pMediaSeeking.Get(); }
    IMediaEventEx* MediaEvent() const { return m_pMediaEvent.Get(); }
    // For any other thread: a reference taken under the graph lock, so a reset meanwhile
    // leaves it usable (and waits for it); null when there is no graph.
    Borrowed<IMediaControl> LockedMediaControl() const;
    Borrowed<IMediaSeeking> LockedMediaSeeking() const;
    Borrowed<IMediaEventEx> LockedMediaEvent() const;
    bool IsCreated() const { return m_bCreated.load(); }

protected:
    ComPtr<IGraphBuilder> m_pGraph;
    std::atomic<bool> m_bCreated {false};  // read by the player thread
    mutable SdkUtils::CW32CritSec m_GraphLock;  // guards the interface pointers; never held across a call into the graph
    ComPtr<IEnumFilters> m_pEnumFilters;
    ComPtr<IMediaControl> m_pMediaControl;
    ComPtr<IMediaSeeking> m_pMediaSeeking;
    ComPtr<IMediaEventEx> m_pMediaEvent;
    ComPtr<IGraphConfig> m_pGraphConfig;

private:
    template <class T>
    Borrowed<T> Lend(const ComPtr<T>& p) const;
    std::shared_ptr<Lending> m_pLending = std::make_shared<Lending>();
};

// A graph built in steps: each derived graph creates and connects its own filters.
class CDSCustomGraph : public CDSGraph {
public:
    HRESULT CreateGraph() override;
    virtual HRESULT CreateFilters() = 0;
    virtual HRESULT BuildGraph() = 0;
    virtual HRESULT OnGraphCreated();
};

// Pins and filters.
IPin* FindPin(HRESULT* phr, IBaseFilter* pFilter, int n, PIN_DIRECTION dir, int connected);
// The length a cut-off source file states (100-ns units) when the demultiplexer's streams end
// where its data does; 0 for a whole file or a filter that does not tell.
int64_t GetStatedDuration(IBaseFilter* pDemultiplexer);
void CopyFilterName(const WCHAR* src, WCHAR* dst128);

// Subtypes.
bool IsAVCSubtype(REFGUID subtype);
bool IsGPSDataSubtype(REFGUID subtype);
// Subtitle kinds the text overlay cannot draw: pictures (DVD, PGS, DVB) and kinds the
// demultiplexer does not name.
bool IsNonTextSubtitleSubtype(REFGUID subtype);
bool IsMPEG1Subtype(REFGUID subtype);
bool IsMPEG2Subtype(REFGUID subtype);
bool IsMPEGSubtype(REFGUID subtype);
bool IsWidthAbove1920(const AM_MEDIA_TYPE& mt);

// Pin predicates.
BOOL IsAudioOutputPin(IPin* pPin);
BOOL IsTextOutputPin(IPin* pPin);
BOOL IsVideoOutputPin(IPin* pPin);
BOOL IsInputPinUnconnected(IPin* pPin);

} // namespace DSUtils

// The graph's filters for the log, one line each: name, class id, the module's file version and
// path, separated by " | ", each line ending in "\r\n". Version and path are the component
// factory's for the class (under componentsKeyPath); where it knows none, those of the module
// the filter's code was loaded from. Empty without a graph.
QString DescribeGraphFilters(IFilterGraph* graph, const QString& componentsKeyPath);
