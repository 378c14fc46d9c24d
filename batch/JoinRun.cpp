#include "JoinRun.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <condition_variable>
#include <mutex>

#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "project/XTLBuffer.h"
#include "project/XTLParser.h"
#include "saving/DialogProgress.h"

// Lives as long as the engine holds it. Forwards to the run while attached; after Detach() it
// still notes the engine's stop, which StopAndWait waits for.
class CJoinRun::XCTrimmerObjControlCallB final : public ITrimmerObjControlCB, private CRefCounted {
public:
    explicit XCTrimmerObjControlCallB(CJoinRun* owner) : m_owner(owner) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<ITrimmerObjControlCB>(this, riid, IID_ITrimmerObjControlCB, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT OnStart() override
    {
        std::lock_guard lock(m_lock);
        if (m_owner)
            Post([](CJoinRun* run) { emit run->started(); });
        return S_OK;
    }
    HRESULT OnStop() override
    {
        {
            std::lock_guard lock(m_lock);
            m_bStopped = true;
            if (m_owner)
                Post([](CJoinRun* run) { run->OnStopPosted(); });
        }
        m_stop.notify_all();
        return S_OK;
    }
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT code, const WCHAR* text) override
    {
        g_Logger.Write("XCTrimmerObjControlCallB::OnError - IN\n");
        const QString message = text ? QString::fromUtf16(reinterpret_cast<const char16_t*>(text)) : QString();
        {
            std::lock_guard lock(m_lock);
            if (m_owner)
                Post([code, message](CJoinRun* run) {
                    run->m_hrError = code;
                    run->m_strError = message;
                    emit run->errorReported(code, message);
                });
        }
        g_Logger.Write("XCTrimmerObjControlCallB::OnError - OUT\n");
        return S_OK;
    }

    void Detach()
    {
        std::lock_guard lock(m_lock);
        m_owner = nullptr;
    }
    void ExpectStop()
    {
        std::lock_guard lock(m_lock);
        m_bStopped = false;
    }
    bool WaitForStop(int timeoutMs)
    {
        std::unique_lock lock(m_lock);
        return m_stop.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_bStopped; });
    }

private:
    // Called under m_lock with m_owner set: the owner cannot go away meanwhile, and the queued
    // call checks that it still exists when it runs.
    template <class Call>
    void Post(Call call)
    {
        QPointer<CJoinRun> owner(m_owner);
        QMetaObject::invokeMethod(m_owner, [owner, call] {
            if (owner)
                call(owner.data());
        }, Qt::QueuedConnection);
    }

    std::mutex m_lock;  // guards m_owner and m_bStopped
    std::condition_variable m_stop;
    CJoinRun* m_owner;
    bool m_bStopped = true;
};

namespace {

HRESULT CreateEngine(ComPtr<ITrimmerObjControl>& control)
{
    ITrimmerObjControl* raw = nullptr;
    CComponentRequest request;
    request.Init(GUID_NULL, CLSID_QVLEditEngine, IID_ITrimmerObjControl);
    CComponentResult result(&raw);
    const HRESULT hr = CreateComponentObject(request, result);
    if (FAILED(hr) || !raw)
        return FAILED(hr) ? hr : E_FAIL;
    control = ComPtr<ITrimmerObjControl>::Attach(raw);
    return S_OK;
}

HRESULT SetText(IModuleConfig* config, const GUID& parameter, const QString& text)
{
    CVariant value(text);
    return config->SetValue(&parameter, &value);
}

bool GetInt(IModuleConfig* config, const GUID& parameter, int32_t* out)
{
    CVariant value;
    if (FAILED(config->GetValue(&parameter, &value)))
        return false;
    *out = value.lVal;
    return true;
}

}  // namespace

CJoinRun::CJoinRun(QObject* parent) : QObject(parent), m_fnFactory(CreateEngine) {}

CJoinRun::~CJoinRun()
{
    Reset();
}

QString CJoinRun::TaskText(const QVL_TimeLines& doc)
{
    CXTLBuffer buffer;
    CXTLParser writer;
    if (FAILED(writer.WriteXTL(QString(), doc, &buffer, false)))
        return QString();
    return buffer.GetText();
}

HRESULT CJoinRun::Configure(const QVL_TimeLines& task, const Parameters& p)
{
    if (!m_pITrimmerObjControl) {
        m_pIModuleConfig = nullptr;
        if (FAILED(m_fnFactory(m_pITrimmerObjControl)) || !m_pITrimmerObjControl)
            return E_FAIL;
    }
    if (!m_pIModuleConfig && (FAILED(m_pITrimmerObjControl.As(IID_IModuleConfig, m_pIModuleConfig)) || !m_pIModuleConfig))
        return E_FAIL;
    IModuleConfig* config = m_pIModuleConfig.Get();
    m_hrError = S_OK;
    m_strError.clear();

    SetText(config, EEP_LanguageFile, p.languageFile);
    for (const JoinFlagWord& word : JoinFlagWords(p.settings)) {
        CVariant value = CVariant::FromUI4(word.bits);
        config->SetValue(word.set ? &EEP_SetFlags : &EEP_ClearFlags, &value);
    }
    SetText(config, EEP_WorkFolder, p.workFolder);
    if (!m_pCallback)
        m_pCallback = ComPtr<XCTrimmerObjControlCallB>::Attach(new XCTrimmerObjControlCallB(this));
    m_pITrimmerObjControl->SetCallback(m_pCallback.Get());
    SetText(config, EEP_ProfileString, p.profile);
    SetText(config, EEP_ComponentsKey, p.componentsKey);
    if (task.timelines.empty() || task.timelines.front().groups.empty())
        return E_FAIL;
    return SetText(config, EEP_TaskTimelines, TaskText(task));
}

HRESULT CJoinRun::Start()
{
    if (!HasEngine())
        return E_POINTER;
    if (m_pCallback)
        m_pCallback->ExpectStop();
    const HRESULT hr = m_pITrimmerObjControl->Start();
    if (SUCCEEDED(hr))
        m_bJointStopped = 0;
    return hr;
}

void CJoinRun::OnStopPosted()
{
    g_Logger.Write("CJointDialog::OnStopProcessing begin \r\n");
    m_bJointStopped = 1;
    emit stopped();
    g_Logger.Write("CJointDialog::OnStopProcessing end \r\n");
}

void CJoinRun::Poll(CDialogProgress& progress)
{
    if (!HasEngine())
        return;
    IModuleConfig* config = m_pIModuleConfig.Get();
    CVariant source;
    if (SUCCEEDED(config->GetValue(&EEP_SourceFile, &source))) {
        const QString name = QFileInfo(source.AsString()).fileName();
        if (name != progress.GetInputFileText())
            progress.SetInputFileText(name);
    }
    int32_t value = 0;
    progress.SetInputCount(GetInt(config, EEP_InputCount, &value) ? value : -1);
    progress.SetInputIndex(GetInt(config, EEP_InputIndex, &value) ? value : 0);
    if (GetInt(config, EEP_InputProgress, &value))
        progress.SetInputProgress(value);
    int32_t total = 0;
    const HRESULT hr = m_pITrimmerObjControl->GetProgress(&total);
    if (SUCCEEDED(hr) || hr == E_NOINTERFACE) {
        if (total != -1)
            progress.SetTotalProgress(total);
    } else {
        progress.SetTotalProgress(0);
    }
}

void CJoinRun::DetachCallback()
{
    if (m_pCallback)
        m_pCallback->Detach();
}

bool CJoinRun::StopAndWait(int timeoutMs)
{
    DetachCallback();
    bool stopped = true;
    if (m_pITrimmerObjControl && !IsStopped()) {
        m_pITrimmerObjControl->Stop();
        stopped = !m_pCallback || m_pCallback->WaitForStop(timeoutMs);
    }
    m_bJointStopped = 1;
    return stopped;
}

void CJoinRun::Reset()
{
    g_Logger.Write("CJointDialog::ResetTrimmerObject begin \r\n");
    // A run still active is ended first: the callback must stay with the engine until its stop
    // is seen, and must be detached before anything here is released.
    constexpr int kStopWaitMs = 5000;
    if (m_pITrimmerObjControl && !IsStopped())
        StopAndWait(kStopWaitMs);
    DetachCallback();
    if (m_pIModuleConfig) {
        CVariant empty;
        m_pIModuleConfig->SetValue(&EEP_Callback, &empty);
        m_pIModuleConfig = nullptr;
    }
    m_pITrimmerObjControl = nullptr;
    m_pCallback = nullptr;
    m_bJointStopped = 1;
    g_Logger.Write("CJointDialog::ResetTrimmerObject end \r\n");
}
