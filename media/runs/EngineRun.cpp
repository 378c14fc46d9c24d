/*
 * Carries the engine's reports from its own thread to the owner of a run. The engine calls an
 * XCallback, which records each report in its own state under a lock and, with OwnerThread
 * delivery, queues it for OnEvent, which updates m_state and emits the signal. So there are two
 * records of a run: State for the owner's thread and Reported for any thread. A generation number,
 * raised as runs begin and end, marks queued events that no longer count.
 */
#include "EngineRun.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>
#include <condition_variable>
#include <mutex>

#include "components/editengine/EditEngineIds.h"
#include "platform/com/BStr.h"
#include "platform/com/QueuedCall.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

QStringList ReadEngineOutputFiles(IModuleConfig* config)
{
    // No real run writes more files; a larger count from the engine is not trusted.
    constexpr int32_t kMaxOutputFiles = 1000000;
    QStringList files;
    if (!config)
        return files;
    // Asked twice: the first call, without a names array, gives the count, and the second fills
    // the array. The variant points at list, so the second call sees the new count and array.
    tagEEOutputFileList list {0, nullptr};
    CVariant v = CVariant::FromPointer(&list);
    if (FAILED(config->GetValue(&EEP_OutputFileList, &v)) || list.count <= 0)
        return files;
    const int32_t count = std::min(list.count, kMaxOutputFiles);
    // Entries start as null, so those the engine leaves unfilled are skipped below.
    std::vector<char16_t*> names(size_t(count), nullptr);
    list.count = count;
    list.names = names.data();
    const HRESULT hr = config->GetValue(&EEP_OutputFileList, &v);
    for (char16_t* name : names) {
        if (SUCCEEDED(hr) && name)
            files << QStringFromBStr(name);
        // Freed even when the call failed, since some names may have been filled in by then; a
        // null is ignored.
        SysFreeString(name);
    }
    return files;
}

// Lives as long as the engine holds it; forwards to the run while attached. After Detach it
// still notes the engine's stop, which StopAndWait waits for.
class CEngineRun::XCallback final : public ITrimmerObjControlCB, private CRefCounted {
public:
    XCallback(CEngineRun* owner, uint64_t generation, bool post) : m_owner(owner), m_generation(generation), m_bPost(post) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<ITrimmerObjControlCB>(this, riid, IID_ITrimmerObjControlCB, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }

    HRESULT OnStart() override
    {
        Post(Event::Start, S_OK, QString(), {});
        return S_OK;
    }
    HRESULT OnNotify() override
    {
        // The reader is copied under the lock but called outside it: Post takes the same mutex,
        // which cannot be locked twice, and a slow reader would hold up Detach.
        std::function<QString()> read;
        {
            std::lock_guard lock(m_lock);
            read = m_fnReadNotice;
        }
        const QString text = read ? read() : QString();
        if (!text.isEmpty())
            Post(Event::Notice, S_OK, text, {});
        return S_OK;
    }
    HRESULT OnError(HRESULT code, const WCHAR* text) override
    {
        Post(Event::Error, code, text ? QString::fromUtf16(text) : QString(), {});
        return S_OK;
    }
    HRESULT OnStop() override
    {
        std::function<QStringList()> read;
        {
            std::lock_guard lock(m_lock);
            read = m_fnReadStop;
        }
        // Read before the stop is told: the engine's values belong to the task that stopped.
        Post(Event::Stop, S_OK, QString(), read ? read() : QStringList());
        {
            std::lock_guard lock(m_lock);
            // Set after Post has recorded the stop, so a thread that WaitForStop releases finds
            // the stop and its output files in Reported.
            m_bStopped = true;
        }
        m_stop.notify_all();
        return S_OK;
    }

    void SetReaders(std::function<QString()> notice, std::function<QStringList()> stop)
    {
        std::lock_guard lock(m_lock);
        m_fnReadNotice = std::move(notice);
        m_fnReadStop = std::move(stop);
    }
    void SetGeneration(uint64_t generation)
    {
        std::lock_guard lock(m_lock);
        m_generation = generation;
    }
    // A new run: what the engine reports counts from here.
    void ExpectStop()
    {
        std::lock_guard lock(m_lock);
        // Must come before the engine starts; later it could wipe out a stop already reported and
        // leave a waiter hanging until its time runs out.
        m_bStopped = false;
        m_reported = {};
    }
    EngineRunState Reported() const
    {
        std::lock_guard lock(m_lock);
        return m_reported;
    }
    // The readers go too: what they read may go with the owner.
    void Detach()
    {
        std::lock_guard lock(m_lock);
        m_owner = nullptr;
        m_fnReadNotice = nullptr;
        m_fnReadStop = nullptr;
    }
    bool WaitForStop(int ms)
    {
        std::unique_lock lock(m_lock);
        // The predicate covers a stop that came before the wait began, and wake-ups without a
        // stop.
        return m_stop.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStopped; });
    }

private:
    friend class CRefCounted;
    ~XCallback() = default;

    void Post(Event event, HRESULT code, const QString& text, const QStringList& outputs)
    {
        // Held while the call is queued, so Detach cannot return with the owner still named;
        // queuing only adds an event to the owner's queue and never waits for that thread.
        std::lock_guard lock(m_lock);
        // Recorded before the owner is looked at, so Reported also works with Delivery::None,
        // where nothing is queued.
        Record(m_reported, event, code, text, outputs);
        if (!m_owner || !m_bPost)
            return;
        CEngineRun* owner = m_owner;
        // The generation is copied as the event is queued and compared when it is delivered on the
        // owner's thread, so raising the number in between drops the event.
        PostQueuedCall(owner, [owner, generation = m_generation, event, code, text, outputs] {
            if (owner->m_nGeneration == generation)
                owner->OnEvent(event, code, text, outputs);
        });
    }

    mutable std::mutex m_lock;  // guards every field below
    std::condition_variable m_stop;  // m_bStopped turned true
    CEngineRun* m_owner;
    uint64_t m_generation;
    const bool m_bPost;
    // True until a run is expected, so waiting before any start returns at once.
    bool m_bStopped = true;
    EngineRunState m_reported;
    std::function<QString()> m_fnReadNotice;
    std::function<QStringList()> m_fnReadStop;
};

// The timer starts only for an interval above 0, so a run on a worker thread that sets none needs
// no event loop.
CEngineRun::CEngineRun(QObject* parent, Delivery delivery)
    : QObject(parent), m_delivery(delivery), m_pTimer(new QTimer(this))
{
    // Lets the state travel as an argument of queued signal connections.
    qRegisterMetaType<EngineRunState>();
    connect(m_pTimer, &QTimer::timeout, this, &CEngineRun::progressDue);
}

CEngineRun::~CEngineRun()
{
    if (m_control)
        m_control->Stop();
    Detach();
}

void CEngineRun::SetNoticeReader(std::function<QString()> read)
{
    m_fnReadNotice = std::move(read);
    // A callback that already exists gets the new reader too; otherwise Callback hands both over
    // when it makes one.
    if (m_pCallback)
        m_pCallback->SetReaders(m_fnReadNotice, m_fnReadStop);
}

void CEngineRun::SetStopReader(std::function<QStringList()> read)
{
    m_fnReadStop = std::move(read);
    if (m_pCallback)
        m_pCallback->SetReaders(m_fnReadNotice, m_fnReadStop);
}

ITrimmerObjControlCB* CEngineRun::Callback()
{
    if (!m_pCallback) {
        m_pCallback = ComPtr<XCallback>::Attach(new XCallback(this, m_nGeneration, m_delivery == Delivery::OwnerThread));
        m_pCallback->SetReaders(m_fnReadNotice, m_fnReadStop);
    }
    return m_pCallback.Get();
}

void CEngineRun::SetProgressInterval(int ms)
{
    // This does not begin the ticks of a run started without an interval; Start does that.
    m_pTimer->setInterval(ms);
    if (ms <= 0)
        m_pTimer->stop();
}

void CEngineRun::DropQueuedEvents()
{
    // Events already queued carry the old number and are ignored on arrival; the callback gets the
    // new one for those to come.
    ++m_nGeneration;
    if (m_pCallback)
        m_pCallback->SetGeneration(m_nGeneration);
}

HRESULT CEngineRun::Start(ITrimmerObjControl* control, const std::function<HRESULT()>& start)
{
    if (!control)
        return E_POINTER;
    Callback();
    // Everything is reset before the engine starts, because its thread may report before the start
    // call returns. From generation 1 this moves to 2, and the new run's events carry 2.
    DropQueuedEvents();
    m_state = {};
    m_pCallback->ExpectStop();
    // Set before the start call, so IsRunning is already true for reports that come during it.
    m_control = control;
    const HRESULT hr = start ? start() : control->Start();
    if (FAILED(hr)) {
        // No run began, so no event of it counts.
        m_control = nullptr;
        // Raises the number again, say from 2 to 3, so events queued during the failed attempt are
        // dropped.
        DropQueuedEvents();
        return hr;
    }
    if (m_pTimer->interval() > 0)
        m_pTimer->start();
    return hr;
}

void CEngineRun::Stop()
{
    if (!m_control)
        return;
    // The run still counts as running afterwards: m_control is kept until Finish or Detach, so the
    // stop can reach the owner.
    m_state.stopAsked = true;
    m_control->Stop();
}

void CEngineRun::Finish()
{
    m_pTimer->stop();
    m_control = nullptr;
    DropQueuedEvents();
}

void CEngineRun::Detach()
{
    // Cut off before the reference is released, because the engine may hold the callback longer
    // than this object lives.
    if (m_pCallback)
        m_pCallback->Detach();
    m_pCallback = nullptr;
    Finish();
}

bool CEngineRun::StopAndWait(int ms)
{
    // Both references are taken first, as Detach clears the members. The detached callback still
    // notes the engine's stop, which is what the wait below needs.
    ComPtr<XCallback> callback = m_pCallback;
    ComPtr<ITrimmerObjControl> control = m_control;
    Detach();
    if (!control)
        return true;
    control->Stop();
    return !callback || callback->WaitForStop(ms);
}

void CEngineRun::Record(EngineRunState& state, Event event, HRESULT code, const QString& text, const QStringList& outputs)
{
    switch (event) {
    case Event::Start:
        state.started = true;
        break;
    case Event::Notice:
        state.warnings << text;
        break;
    case Event::Error:
        // Only the first failure is kept, so later errors do not hide what broke the run.
        if (SUCCEEDED(state.hr)) {
            state.hr = code;
            state.errorText = text;
        }
        break;
    case Event::Stop:
        // An engine that stops once per task adds up here, and a file listed at several stops is
        // kept once, at its first place.
        ++state.stops;
        for (const QString& name : outputs)
            if (!state.outputs.contains(name))
                state.outputs << name;
        break;
    }
}

EngineRunState CEngineRun::Reported() const
{
    EngineRunState state = m_pCallback ? m_pCallback->Reported() : EngineRunState {};
    state.stopAsked = m_state.stopAsked;
    return state;
}

bool CEngineRun::WaitForStop(int ms)
{
    return !m_pCallback || m_pCallback->WaitForStop(ms);
}

void CEngineRun::OnEvent(Event event, HRESULT code, const QString& text, const QStringList& outputs)
{
    // Recorded before the signal goes out, so a slot that reads State already finds this event in
    // it.
    Record(m_state, event, code, text, outputs);
    switch (event) {
    case Event::Start:
        emit started();
        break;
    case Event::Notice:
        emit warning(text);
        break;
    case Event::Error:
        emit error(code, text);
        break;
    case Event::Stop:
        emit stopped(m_state);
        break;
    }
}
