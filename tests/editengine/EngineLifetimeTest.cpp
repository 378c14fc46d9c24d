// Who keeps what alive: a run holds no reference to its engine, the last Release ends the run
// before it returns, and once the last OnStop has returned the engine's worker leaves the
// callback alone, so a caller may tear everything down at that moment.
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "EngineCallback.h"
#include "Fixtures.h"
#include "components/editengine/EditEngine.h"

namespace {

// A callback without a reference count, as a caller that owns it on its stack writes it. It
// counts every call the engine makes from another thread after its last OnStop has returned,
// and can hold the run in OnStart until the test opens the gate.
class CGuardedCallback : public CTestCallback {
public:
    explicit CGuardedCallback(bool gated = false) : m_gateOpen(!gated) {}
    ULONG AddRef() override { return Touch(2); }
    ULONG Release() override { return Touch(1); }
    HRESULT OnStart() override
    {
        Touch(0);
        std::unique_lock lock(m_mutex);
        started = true;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_gateOpen; });
        return S_OK;
    }
    HRESULT OnError(HRESULT, const WCHAR*) override { return HRESULT(Touch(S_OK)); }
    HRESULT OnStop() override
    {
        Touch(0);
        std::lock_guard lock(m_mutex);
        stopped = true;
        m_cv.notify_all();
        return S_OK;
    }
    void WaitStarted()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return started; });
    }
    bool WaitStopped()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return stopped; });
    }
    void OpenGate()
    {
        std::lock_guard lock(m_mutex);
        m_gateOpen = true;
        m_cv.notify_all();
    }
    bool Stopped()
    {
        std::lock_guard lock(m_mutex);
        return stopped;
    }
    std::atomic<int> lateCalls {0};

private:
    ULONG Touch(ULONG answer)
    {
        std::lock_guard lock(m_mutex);
        if (stopped && std::this_thread::get_id() != m_owner)
            ++lateCalls;
        return answer;
    }
    const std::thread::id m_owner = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool started = false, stopped = false, m_gateOpen;
};

struct EngineRefs {
    ComPtr<ITrimmerObjControl> control;
    ComPtr<IModuleConfig> config;
    explicit EngineRefs(const QString& task)
    {
        ITrimmerObjControl* raw = nullptr;
        EXPECT_EQ(CreateEditEngine(IID_ITrimmerObjControl, reinterpret_cast<void**>(&raw)), S_OK);
        control = ComPtr<ITrimmerObjControl>::Attach(raw);
        control.As(IID_IModuleConfig, config);
        CVariant text(task);
        EXPECT_EQ(config->SetValue(&EEP_TaskTimelines, &text), S_OK);
    }
    // References other than the caller's: what the engine holds on itself.
    ULONG Count() const
    {
        control->AddRef();
        return control->Release();
    }
};

QString CutTask(const QString& source, const QString& output, int timelines)
{
    QString text = QStringLiteral("<timelines version=\"2\" >\r\n");
    for (int i = 0; i < timelines; ++i)
        text += QStringLiteral("\t<timeline>\r\n\t\t<group output=\"%1\" >\r\n\t\t\t<track accuracy=\"gop\" >\r\n"
                               "\t\t\t\t<clip src=\"%2\" start=\"0\" stop=\"5000000\" timeFormat=\"100ns_units\" />\r\n"
                               "\t\t\t</track>\r\n\t\t</group>\r\n\t</timeline>\r\n")
                    .arg(output.arg(i), source);
    return text + QStringLiteral("</timelines>\r\n");
}

TEST(EngineLifetime, ARunHoldsNoReferenceAndTheLastReleaseEndsIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    QTemporaryDir dir;
    CGuardedCallback cb(true);
    {
        EngineRefs e(CutTask(FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")), dir.filePath(QStringLiteral("out%1.mkv")), 4));
        e.control->SetCallback(&cb);
        const ULONG before = e.Count();
        ASSERT_EQ(e.control->Start(), S_OK);
        cb.WaitStarted();
        EXPECT_EQ(e.Count(), before) << "the run holds no reference to its engine";
        cb.OpenGate();
        // The caller lets go while the run goes on: the engine ends the run before it is gone.
    }
    EXPECT_TRUE(cb.Stopped()) << "the run ended, with its OnStop, before the last Release returned";
    EXPECT_EQ(cb.lateCalls.load(), 0);
}

TEST(EngineLifetime, NothingIsTouchedAfterTheLastOnStopReturns)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio.wav"));
    QTemporaryDir dir;
    const QString task = CutTask(FixturePath(QStringLiteral("audio.wav")), dir.filePath(QStringLiteral("cut%1.wav")), 1);
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        CGuardedCallback cb;
        {
            EngineRefs e(task);
            e.control->SetCallback(&cb);
            ASSERT_EQ(e.control->Start(), S_OK);
            ASSERT_TRUE(cb.WaitStopped());
            // Torn down the moment OnStop has returned: the engine first, then the callback.
        }
        EXPECT_EQ(cb.lateCalls.load(), 0) << "the worker called the callback after its last OnStop";
    }
}

// The owner learns of the end of a run from the last OnStop and sets up the next run at once:
// the engine takes the new task from that moment, while an earlier stop of the same run still
// finds it busy. A Start from inside the callback, on the engine's own worker, is refused.
class CNextRunCallback : public CTestCallback {
public:
    HRESULT OnStop() override
    {
        CVariant text(next);
        std::lock_guard lock(m_mutex);
        answers.push_back(config->SetValue(&EEP_TaskTimelines, &text));
        if (answers.size() == 2) {
            startInside = control->Start();
            stopped = true;
            m_cv.notify_all();
        }
        return S_OK;
    }
    bool WaitStopped()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return stopped; });
    }
    ITrimmerObjControl* control = nullptr;
    IModuleConfig* config = nullptr;
    QString next;
    std::vector<HRESULT> answers;
    HRESULT startInside = S_OK;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool stopped = false;
};

TEST(EngineLifetime, TheNextTaskIsTakenFromTheLastStopOn)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio.wav"));
    QTemporaryDir dir;
    const QString source = FixturePath(QStringLiteral("audio.wav"));
    EngineRefs e(CutTask(source, dir.filePath(QStringLiteral("first%1.wav")), 2));
    auto cb = MakeCallback<CNextRunCallback>();
    cb->control = e.control.Get();
    cb->config = e.config.Get();
    cb->next = CutTask(source, dir.filePath(QStringLiteral("second%1.wav")), 1);
    e.control->SetCallback(cb.Get());
    ASSERT_EQ(e.control->Start(), S_OK);
    ASSERT_TRUE(cb->WaitStopped());
    EXPECT_EQ(cb->answers, (std::vector<HRESULT> {VFW_E_WRONG_STATE, S_OK}));
    EXPECT_EQ(cb->startInside, VFW_E_WRONG_STATE);
    // Outside the callback the next run starts and writes its file.
    auto waiter = MakeCallback<CRunWaiter>();
    e.control->SetCallback(waiter.Get());
    ASSERT_EQ(e.control->Start(), S_OK);
    ASSERT_TRUE(waiter->Wait());
    EXPECT_TRUE(waiter->errors.isEmpty()) << waiter->errors.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("second0.wav"))));
}

// The caller lets go of the engine from inside OnStart, on the engine's own worker: the run
// ends early without more callbacks, and the engine, freed by its worker, releases the callback.
class CReleasingCallback : public CTestCallback {
public:
    HRESULT OnStart() override
    {
        while (!callerGone)  // until the callback holds the only reference
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        engine.Reset();
        return S_OK;
    }
    HRESULT OnStop() override
    {
        ++stops;
        return S_OK;
    }
    ComPtr<ITrimmerObjControl> engine;
    std::atomic<bool> callerGone {false};
    std::atomic<int> stops {0};
};

TEST(EngineLifetime, TheLastReleaseInsideACallbackEndsTheRun)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    QTemporaryDir dir;
    ComPtr<CReleasingCallback> cb = MakeCallback<CReleasingCallback>();
    {
        EngineRefs e(CutTask(FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")), dir.filePath(QStringLiteral("out%1.mkv")), 4));
        e.control->SetCallback(cb.Get());
        cb->engine = e.control;
        ASSERT_EQ(e.control->Start(), S_OK);
    }
    cb->callerGone = true;
    // The engine's only hold on the callback goes with the engine.
    for (int i = 0; i < 3000; ++i) {
        cb->AddRef();
        if (cb->Release() == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cb->AddRef();
    EXPECT_EQ(cb->Release(), 1u) << "the engine was freed";
    EXPECT_EQ(cb->stops.load(), 0) << "no callback after the last reference went";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0) << "the cancelled run leaves no output";
}

} // namespace
