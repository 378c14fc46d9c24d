#pragma once
// The library's indexing as the engine makes it, with the end of each run held back until the
// test lets it go, as on a slow disk: the index file is written, the library hears of it only
// once Release() has been called. A stand-in for what a test cannot make: an indexing run that
// outlasts what the user does meanwhile.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "components/editengine/EditEngineIds.h"
#include "components/editengine/EditEngineInterfaces.h"
#include "medialib/MediaLibIndexingQueue.h"
#include "platform/com/Unknown.h"

class HeldIndexingRuns {
public:
    explicit HeldIndexingRuns(const QString& profile) : m_engine(EngineIndexingRuns(profile)) {}
    ~HeldIndexingRuns() { Release(); }
    HeldIndexingRuns(const HeldIndexingRuns&) = delete;
    HeldIndexingRuns& operator=(const HeldIndexingRuns&) = delete;

    // The runs for the library's grid; they hold their ends while this object holds them.
    IndexingRunFactory Factory() const
    {
        return [gate = m_gate, engine = m_engine] { return std::make_unique<Run>(gate, engine()); };
    }
    // The runs that have ended and wait to be told.
    int Held() const
    {
        std::lock_guard lock(m_gate->mutex);
        return static_cast<int>(m_gate->ends.size());
    }
    // Every end held is told now (on the calling thread), later ones as they come.
    void Release()
    {
        std::vector<End> ends;
        {
            std::lock_guard lock(m_gate->mutex);
            m_gate->open = true;
            ends.swap(m_gate->ends);
        }
        for (End& end : ends)
            end.Tell();
    }

private:
    struct End {
        ComPtr<ITrimmerObjControlCB> task;  // kept until told: the queue lets it go only then
        bool failed = false;
        HRESULT code = S_OK;
        void Tell() const
        {
            if (failed)
                task->OnError(code, nullptr);
            else
                task->OnStop();
        }
    };
    struct Gate {
        mutable std::mutex mutex;  // guards the fields below; the engine's thread and the test's
        bool open = false;
        std::vector<End> ends;
    };

    // Passes the engine's reports on to the task, its end through the gate. Owned by its run,
    // which outlives the engine's calls (the engine run detaches its callback as it goes).
    class Relay final : public ITrimmerObjControlCB {
    public:
        Relay(std::shared_ptr<Gate> gate, ITrimmerObjControlCB* task) : m_gate(std::move(gate)), m_task(task) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            return QueryOneInterface<ITrimmerObjControlCB>(this, riid, IID_ITrimmerObjControlCB, ppv);
        }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT OnStart() override { return m_task->OnStart(); }
        HRESULT OnNotify() override { return m_task->OnNotify(); }
        HRESULT OnStop() override { return Hold(false, S_OK) ? S_OK : m_task->OnStop(); }
        HRESULT OnError(HRESULT code, const WCHAR* text) override { return Hold(true, code) ? S_OK : m_task->OnError(code, text); }

    private:
        // An end passed on at once holds no reference: the engine's thread must not be the one
        // that lets the task go.
        bool Hold(bool failed, HRESULT code)
        {
            std::lock_guard lock(m_gate->mutex);
            if (m_gate->open)
                return false;
            m_gate->ends.push_back({ComPtr<ITrimmerObjControlCB>(m_task), failed, code});
            return true;
        }
        const std::shared_ptr<Gate> m_gate;
        ITrimmerObjControlCB* const m_task;  // the task owns the run that owns this relay
    };

    class Run final : public IIndexingRun {
    public:
        Run(std::shared_ptr<Gate> gate, std::unique_ptr<IIndexingRun> engine) : m_gate(std::move(gate)), m_engine(std::move(engine)) {}
        HRESULT Start(const QString& mediaPath, bool mpegAudio, QString& indexPath, ITrimmerObjControlCB* callback,
                      const IndexNameAsker& askName) override
        {
            m_relay = std::make_unique<Relay>(m_gate, callback);
            return m_engine->Start(mediaPath, mpegAudio, indexPath, m_relay.get(), askName);
        }
        bool GetProgress(int32_t* percent) override { return m_engine->GetProgress(percent); }
        void Abort() override { m_engine->Abort(); }

    private:
        const std::shared_ptr<Gate> m_gate;
        std::unique_ptr<Relay> m_relay;
        // Last: it goes first and detaches the relay from the engine.
        std::unique_ptr<IIndexingRun> m_engine;
    };

    const std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    const IndexingRunFactory m_engine;
};
