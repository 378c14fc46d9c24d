/*
 * Takes one engine object through a join: Configure creates it when absent and hands over the
 * parameters and task text, Start begins the run, Poll copies progress values out, and Reset lets
 * everything go. m_run stands between the engine and this object: the engine gets its callback,
 * and its signals come back as started, errorReported and stopped. m_bJointStopped links the
 * steps: a successful Start clears it, the ends of a run set it, and Reset reads it to see whether
 * a run must be ended first.
 */
#include "JoinRun.h"

#include <QFileInfo>

#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "project/XTLBuffer.h"
#include "project/XTLParser.h"
#include "dialogs/DialogProgress.h"

namespace {

HRESULT CreateEngine(ComPtr<ITrimmerObjControl>& control)
{
    ITrimmerObjControl* raw = nullptr;
    CComponentRequest request;
    request.Init(GUID_NULL, CLSID_QVLEditEngine, IID_ITrimmerObjControl);
    CComponentResult result(&raw);
    const HRESULT hr = CreateComponentObject(request, result);
    // Success without an object is turned into E_FAIL, so a good result means that control is
    // filled.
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

// Leaves out unwritten on failure, so the caller picks its own fallback.
bool GetInt(IModuleConfig* config, const GUID& parameter, int32_t* out)
{
    CVariant value;
    if (FAILED(config->GetValue(&parameter, &value)))
        return false;
    *out = value.lVal;
    return true;
}

}  // namespace

CJoinRun::CJoinRun(QObject* parent) : QObject(parent), m_fnFactory(CreateEngine)
{
    connect(&m_run, &CEngineRun::started, this, &CJoinRun::started);
    // The error is stored before the signal goes out, so a slot can already read it through
    // GetLastError.
    connect(&m_run, &CEngineRun::error, this, [this](HRESULT code, const QString& text) {
        g_Logger.Write("CJoinRun engine error\n");
        m_hrError = code;
        m_strError = text;
        emit errorReported(code, text);
    });
    connect(&m_run, &CEngineRun::stopped, this, &CJoinRun::OnStopped);
}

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
    // A new control makes any configuration interface of an earlier one useless, so that is
    // dropped and queried again below.
    if (!m_pITrimmerObjControl) {
        m_pIModuleConfig = nullptr;
        if (FAILED(m_fnFactory(m_pITrimmerObjControl)) || !m_pITrimmerObjControl)
            return E_FAIL;
    }
    if (!m_pIModuleConfig && (FAILED(m_pITrimmerObjControl.As(IID_IModuleConfig, m_pIModuleConfig)) || !m_pIModuleConfig))
        return E_FAIL;
    IModuleConfig* config = m_pIModuleConfig.Get();
    // Errors of an earlier attempt are cleared, so GetLastError speaks of this run alone.
    m_hrError = S_OK;
    m_strError.clear();

    SetText(config, EEP_LanguageFile, p.languageFile);
    HandEngineFlags(config, p.settings, kJoinFlagWordCount);
    SetText(config, EEP_WorkFolder, p.workFolder);
    m_pITrimmerObjControl->SetCallback(m_run.Callback());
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
    const HRESULT hr = m_run.Start(m_pITrimmerObjControl.Get());
    // A failed start leaves the flag at 1, so Reset does not wait for a stop that will not come.
    if (SUCCEEDED(hr))
        m_bJointStopped = 0;
    return hr;
}

void CJoinRun::OnStopped()
{
    g_Logger.Write("CJointDialog::OnStopProcessing begin \r\n");
    m_run.Finish();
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
    // An unreadable count becomes -1 and an unreadable index 0, while an unreadable input progress
    // leaves the window's last value standing.
    progress.SetInputCount(GetInt(config, EEP_InputCount, &value) ? value : -1);
    progress.SetInputIndex(GetInt(config, EEP_InputIndex, &value) ? value : 0);
    if (GetInt(config, EEP_InputProgress, &value))
        progress.SetInputProgress(value);
    int32_t total = 0;
    const HRESULT hr = m_pITrimmerObjControl->GetProgress(&total);
    // E_NOINTERFACE is handled like success: total is 0 unless the call wrote to it. A value of -1
    // leaves the bar as it is.
    if (SUCCEEDED(hr) || hr == E_NOINTERFACE) {
        if (total != -1)
            progress.SetTotalProgress(total);
    } else {
        progress.SetTotalProgress(0);
    }
}

bool CJoinRun::StopAndWait(int timeoutMs)
{
    const bool stopped = m_run.StopAndWait(timeoutMs);
    // Set even after a timeout: with the callback detached, OnStopped will not come to set it.
    m_bJointStopped = 1;
    return stopped;
}

// May be called repeatedly. CJoinRunner's destructor calls it, then this object's own destructor
// does again and finds both pointers null.
void CJoinRun::Reset()
{
    g_Logger.Write("CJointDialog::ResetTrimmerObject begin \r\n");
    // A run still active is ended first: the callback must stay with the engine until its stop
    // is seen, and must be detached before anything here is released.
    constexpr int kStopWaitMs = 5000;
    if (m_pITrimmerObjControl && !IsStopped())
        StopAndWait(kStopWaitMs);
    m_run.Detach();
    if (m_pIModuleConfig) {
        // The engine's callback is overwritten with an empty value while the configuration
        // interface is still held.
        CVariant empty;
        m_pIModuleConfig->SetValue(&EEP_Callback, &empty);
        m_pIModuleConfig = nullptr;
    }
    m_pITrimmerObjControl = nullptr;
    m_bJointStopped = 1;
    g_Logger.Write("CJointDialog::ResetTrimmerObject end \r\n");
}
