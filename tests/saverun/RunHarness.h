#pragma once
// What the save-run tests share: message boxes and file dialogs answered and recorded, and a
// stand-in engine whose every answer a test chooses.
#include <QFile>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "components/editengine/EditEngineInterfaces.h"
#include "components/editengine/EditEngineRegistration.h"
#include "core/ComponentFactory.h"
#include "components/editengine/ModuleConfigValues.h"
#include "controls/MessageBoxes.h"
#include "platform/win/Dialog.h"
#include "dialogs/SaveRun.h"

// Records the text of every message box and answers it (Yes for questions unless told).
struct BoxRecorder {
    QStringList texts;
    int answer = IDYES;
    BoxRecorder()
    {
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                texts << box->m_strMessageText;
            return qobject_cast<CDlgOK*>(d) ? int(IDOK) : answer;
        });
    }
    ~BoxRecorder() { SetModalDialogHook(nullptr); }
    // A save run shows nothing itself: what it asks and what it reports are recorded here as
    // the window would show them, so a box it showed on its own would count twice.
    void Watch(engine::CSaveRun& run)
    {
        run.SetQuestionHandler([this](const QString& text, const QString&) {
            texts << text;
            return answer == IDYES;
        });
        QObject::connect(&run, &engine::CSaveRun::refused, [this](const engine::SaveRunResult& r) { texts << r.message; });
        QObject::connect(&run, &engine::CSaveRun::finished, [this](const engine::SaveRunResult& r) {
            if (!r.message.isEmpty())
                texts << r.message;
        });
    }
};

// An engine that accepts everything unless told otherwise; its run happens on a thread of its
// own, which calls back as the real engine does.
class CFakeEngine final : public ITrimmerObjControl, public IModuleConfig {
public:
    HRESULT startResult = S_OK, taskResult = S_OK, stopResult = S_OK, commitResult = S_OK;
    // The task as the worker reads it: a failure ends the run with that error and one stop,
    // without a start, as the real engine ends a task it cannot read.
    HRESULT readResult = S_OK;
    std::vector<std::pair<HRESULT, QString>> errors;  // reported during the run
    QStringList notices;  // told through OnNotify during the run, before the errors
    std::atomic<int> stops {0};
    std::thread::id callbackThread;
    uint32_t flags = 0;              // the flag word the engine reports
    int updateReadsBeforeDone = 0;   // reads of the source-update state that still say "busy"
    int64_t sourceSize = 0;  // what EEP_SourceSize reads
    std::atomic<int> updateReads {0};
    std::atomic<int> sizeReads {0};  // reads of EEP_SourceSize
    std::atomic<uint32_t> cleared {0};
    ComPtr<ITrimmerObjControlCB> keptCallback;  // the last callback given, held as a run holds it
    // A held run goes on after its start until it is stopped (when a stop ends it) or released:
    // the run a test cannot make slow otherwise. Set before the start.
    bool hold = false;
    bool stopEndsRun = true;
    std::atomic<int> starts {0};  // the runs the engine was asked to start

    ~CFakeEngine()
    {
        LetRunEnd();
        if (m_worker.joinable())
            m_worker.join();
    }
    // Lets a held run end.
    void LetRunEnd()
    {
        std::lock_guard<std::mutex> lock(m_holdLock);
        m_released = true;
        m_holdChanged.notify_all();
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ITrimmerObjControl) {
            *ppv = static_cast<ITrimmerObjControl*>(this);
        } else if (riid == IID_IModuleConfig) {
            *ppv = static_cast<IModuleConfig*>(this);
        } else {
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
    HRESULT Start() override
    {
        if (FAILED(startResult))
            return startResult;
        if (m_worker.joinable())
            m_worker.join();
        ++starts;
        {
            std::lock_guard<std::mutex> lock(m_holdLock);
            m_released = false;
            m_stopsAtStart = stops;
        }
        m_worker = std::thread([this] {
            callbackThread = std::this_thread::get_id();
            if (m_cb && FAILED(readResult)) {
                const QString why = QStringLiteral("The task text cannot be read");
                m_cb->OnError(readResult, reinterpret_cast<const WCHAR*>(why.utf16()));
                m_cb->OnStop();
            } else if (m_cb) {
                m_cb->OnStart();
                for (const QString& notice : notices) {
                    m_notice = notice;
                    m_cb->OnNotify();
                }
                for (const auto& [code, text] : errors)
                    m_cb->OnError(code, reinterpret_cast<const WCHAR*>(text.utf16()));
                if (hold) {
                    std::unique_lock<std::mutex> lock(m_holdLock);
                    m_holdChanged.wait(lock, [this] { return m_released || (stopEndsRun && stops > m_stopsAtStart); });
                }
                m_cb->OnStop();
            }
        });
        return S_OK;
    }
    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> lock(m_holdLock);
        ++stops;
        m_holdChanged.notify_all();
        return stopResult;
    }
    HRESULT GetProgress(int32_t* percent) override
    {
        *percent = -1;
        return S_OK;
    }
    HRESULT SetCallback(ITrimmerObjControlCB* callback) override
    {
        m_cb = callback;
        return S_OK;
    }
    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override
    {
        if (*parameter == EEP_Callback) {
            m_cb = value->vt == VT_EMPTY ? nullptr : reinterpret_cast<ITrimmerObjControlCB*>(value->pbVal);
            if (m_cb)
                keptCallback = m_cb;
        }
        if (*parameter == EEP_TaskTimelines || *parameter == EEP_TaskListFile) {
            QString text;
            editengine::ReadVariantString(value, text);
            std::lock_guard<std::mutex> lock(m_holdLock);
            (*parameter == EEP_TaskListFile ? m_taskListFile : m_taskText) = text;
            (*parameter == EEP_TaskListFile ? m_taskText : m_taskListFile).clear();
            return taskResult;
        }
        if (*parameter == EEP_ClearFlags)
            cleared = value->ulVal;
        return S_OK;
    }
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override
    {
        if (*parameter == EEP_Notice) {
            editengine::PutVariantString(value, m_notice);
            return S_OK;
        }
        value->vt = VT_I4;
        value->lVal = *parameter == EEP_TotalProgress ? 50 : 0;
        if (*parameter == EEP_SetFlags)
            value->lVal = LONG(flags);
        if (*parameter == EEP_SourceUpdateState)
            value->lVal = ++updateReads > updateReadsBeforeDone ? 1 : 0;
        if (*parameter == EEP_SourceSize) {
            ++sizeReads;
            value->vt = VT_I8;
            value->llVal = sourceSize;
        }
        return S_OK;
    }
    HRESULT CommitChanges(VARIANT*) override
    {
        std::lock_guard<std::mutex> lock(m_holdLock);
        if (!m_taskListFile.isEmpty()) {
            QFile file(m_taskListFile);
            m_listAtCommit = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return commitResult;
    }
    // The task as it was last handed over: a task-list file's path or a text, and the file's
    // content when the engine was asked to read it.
    QString TaskListFile()
    {
        std::lock_guard<std::mutex> lock(m_holdLock);
        return m_taskListFile;
    }
    QString TaskTextGiven()
    {
        std::lock_guard<std::mutex> lock(m_holdLock);
        return m_taskText;
    }
    QByteArray TaskListAtCommit()
    {
        std::lock_guard<std::mutex> lock(m_holdLock);
        return m_listAtCommit;
    }

private:
    std::atomic<ULONG> m_refs {1};
    ITrimmerObjControlCB* m_cb = nullptr;
    std::thread m_worker;
    QString m_notice;  // the worker's, read from inside OnNotify
    std::mutex m_holdLock;  // guards m_released and the wait on stops
    std::condition_variable m_holdChanged;
    bool m_released = false;
    int m_stopsAtStart = 0;
    QString m_taskListFile, m_taskText;  // guarded by m_holdLock
    QByteArray m_listAtCommit;
};

// Puts a stand-in engine in the component factory for the life of the object.
struct FakeEngineInFactory {
    CFakeEngine* engine = new CFakeEngine();  // one reference held here
    FakeEngineInFactory()
    {
        UnregisterComponentFactory(CLSID_QVLEditEngine);
        RegisterComponentFactory(CLSID_QVLEditEngine, QString(), QStringLiteral("Fake engine"), QStringLiteral("1.0.0.0"),
                                 [e = engine]() -> IUnknown* {
                                     e->AddRef();
                                     return static_cast<ITrimmerObjControl*>(e);
                                 });
    }
    ~FakeEngineInFactory()
    {
        UnregisterComponentFactory(CLSID_QVLEditEngine);
        RegisterEditEngineComponent();
        engine->Release();
    }
};
