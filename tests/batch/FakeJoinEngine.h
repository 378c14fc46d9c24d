/*
 * Gives join-run tests an engine that does no media work. The function from
 * FakeEngineFactory::Make creates an engine, applies the test's script to it and only then hands
 * it over, while the factory keeps a reference for later checks. Parameters arrive through
 * SetValue, and Start launches a worker that reports through the callback and sleeps on m_wake
 * until Finish or Stop sets m_finish. m_lock guards the call list, the callback and the finish
 * flag; the counters are atomic, so a test may read them while the worker runs.
 */
#pragma once
// A scripted editing engine for join runs: it records every parameter in order and, once
// started, calls back from a thread of its own (OnStart, an optional OnError, then OnStop when
// told to finish or when stopped). It outlives its last reference safely: the thread is joined
// before the object goes.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/JoinRun.h"
#include "components/editengine/EditEngineInterfaces.h"

class FakeJoinEngine final : public ITrimmerObjControl, public IModuleConfig {
public:
    struct Call {
        GUID parameter;
        VARTYPE vt;
        uint32_t ui4;
        QString text;
    };

    // Script.
    HRESULT taskResult = S_OK;
    HRESULT startResult = S_OK;
    bool reportError = false;
    bool finishAtOnce = false;  // OnStop without waiting for Finish() or Stop()

    static std::atomic<int> alive;

    FakeJoinEngine() { ++alive; }
    ~FakeJoinEngine()
    {
        // The worker may still be waiting for m_finish, so the join below would never return
        // without this.
        Finish();
        if (m_thread.joinable())
            m_thread.join();
        --alive;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Both bases derive from IUnknown, so the cast must name one; IID_IUnknown goes through
        // ITrimmerObjControl each time, which keeps the object's COM identity stable.
        if (riid == IID_IModuleConfig)
            *ppv = static_cast<IModuleConfig*>(this);
        else if (riid == IID_ITrimmerObjControl || riid == IID_IUnknown)
            *ppv = static_cast<ITrimmerObjControl*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override
    {
        std::lock_guard lock(m_lock);
        Call c {*parameter, value ? value->vt : VARTYPE(VT_EMPTY), value ? value->ulVal : 0u, {}};
        if (value && value->vt == VT_BSTR)
            c.text = QStringFromBStr(value->bstrVal);
        calls.push_back(c);
        // An empty value for EEP_Callback detaches the callback, just as SetCallback(nullptr)
        // would.
        if (*parameter == EEP_Callback && (!value || value->vt == VT_EMPTY))
            m_callback = nullptr;
        // The call is already recorded here, so a scripted failure still shows up in Calls().
        if (*parameter == EEP_TaskTimelines)
            return taskResult;
        return S_OK;
    }
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override
    {
        if (*parameter == EEP_SourceFile) {
            CVariant v(QStringLiteral("/media/part.mp4"));
            VariantCopy(value, &v);
            return S_OK;
        }
        if (*parameter == EEP_InputCount || *parameter == EEP_InputIndex || *parameter == EEP_InputProgress) {
            value->vt = VT_I4;
            value->lVal = *parameter == EEP_InputCount ? 3 : 1;
            return S_OK;
        }
        return E_NOTIMPL;
    }
    HRESULT CommitChanges(VARIANT*) override
    {
        ++commits;
        return S_OK;
    }

    HRESULT Start() override
    {
        if (FAILED(startResult))
            return startResult;
        ComPtr<ITrimmerObjControlCB> cb;
        {
            std::lock_guard lock(m_lock);
            cb = m_callback;
            // Clears the flag left by an earlier Finish or Stop, which would otherwise end this
            // run at once.
            m_finish = false;
        }
        ++starts;
        // The captured cb keeps the callback object alive for the whole run, even if m_callback is
        // cleared; the calls themselves read m_callback afresh.
        m_thread = std::thread([this, cb] {
            Callback([](ITrimmerObjControlCB* c) { c->OnStart(); });
            if (reportError)
                Callback([](ITrimmerObjControlCB* c) { c->OnError(E_FAIL, u"Disk trouble"); });
            if (!finishAtOnce) {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_finish; });
            }
            Callback([](ITrimmerObjControlCB* c) { c->OnStop(); });
            // Counted after OnStop has returned, so a nonzero value means the callback is finished
            // too.
            ++stops;
        });
        return S_OK;
    }
    HRESULT Stop() override
    {
        ++stopCalls;
        Finish();
        return S_OK;
    }
    HRESULT GetProgress(int32_t* percent) override
    {
        *percent = 50;
        return S_OK;
    }
    HRESULT SetCallback(ITrimmerObjControlCB* callback) override
    {
        std::lock_guard lock(m_lock);
        m_callback = callback;
        return S_OK;
    }

    // Lets a started run end as if its work were done.
    void Finish()
    {
        {
            std::lock_guard lock(m_lock);
            m_finish = true;
        }
        m_wake.notify_all();
    }
    // Only waits: unless finishAtOnce is set, Finish or Stop must be called or this blocks.
    void WaitForThread()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<Call> Calls()
    {
        std::lock_guard lock(m_lock);
        return calls;
    }

    std::atomic<int> starts {0}, stops {0}, stopCalls {0}, commits {0};

private:
    template <class F>
    void Callback(F f)
    {
        // The reference is copied under the lock but called outside it, so a callback can re-enter
        // SetValue or SetCallback without deadlock.
        ComPtr<ITrimmerObjControlCB> cb;
        {
            std::lock_guard lock(m_lock);
            cb = m_callback;
        }
        if (cb)
            f(cb.Get());
    }

    std::atomic<ULONG> m_refs {1};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_finish = false;
    ComPtr<ITrimmerObjControlCB> m_callback;
    std::vector<Call> calls;
    std::thread m_thread;
};

inline std::atomic<int> FakeJoinEngine::alive {0};

// A factory that hands out fakes and keeps a reference to the last one for the test.
struct FakeEngineFactory {
    ComPtr<FakeJoinEngine> last;
    int made = 0;
    std::function<void(FakeJoinEngine&)> script;

    CJoinRun::EngineFactory Make()
    {
        return [this](ComPtr<ITrimmerObjControl>& control) {
            // A new engine starts with a count of 1, which Attach takes over without adding
            // another.
            auto engine = ComPtr<FakeJoinEngine>::Attach(new FakeJoinEngine);
            if (script)
                script(*engine);
            last = engine;
            ++made;
            control = static_cast<ITrimmerObjControl*>(engine.Get());
            return S_OK;
        };
    }
};
