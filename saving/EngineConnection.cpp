#include "EngineConnection.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>

#include "components/editengine/EditEngineIds.h"
#include "core/ComponentFactory.h"
#include "core/XMLLangTable.h"
#include "platform/com/BStr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace engine {

// Lives as long as the engine holds it; forwards to the connection while it exists.
class CEngineConnection::XCTrimmerObjControlCB final : public ITrimmerObjControlCB {
public:
    // config: the engine's, alive whenever the engine calls back.
    XCTrimmerObjControlCB(CEngineConnection* owner, IModuleConfig* config) : m_owner(owner), m_config(config) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<ITrimmerObjControlCB>(this, riid, IID_ITrimmerObjControlCB, ppv);
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT OnStart() override
    {
        std::lock_guard lock(m_lock);
        if (m_owner) {
            m_owner->ClearEngineError();
            Post(&CEngineConnection::started);
        }
        return S_OK;
    }
    HRESULT OnStop() override
    {
        std::lock_guard lock(m_lock);
        if (m_owner)
            Post(&CEngineConnection::stopped);
        return S_OK;
    }
    // The engine's notice: a warning of an output written all the same.
    HRESULT OnNotify() override
    {
        CVariant notice;
        if (!m_config || FAILED(m_config->GetValue(&EEP_Notice, &notice)) || notice.AsString().isEmpty())
            return S_OK;
        std::lock_guard lock(m_lock);
        if (m_owner)
            Warn(notice.AsString());
        return S_OK;
    }
    HRESULT OnError(HRESULT code, const WCHAR* text) override
    {
        const QString message = text ? QString::fromUtf16(reinterpret_cast<const char16_t*>(text)) : QString();
        std::lock_guard lock(m_lock);
        if (!m_owner)
            return S_OK;
        QPointer<CEngineConnection> owner(m_owner);
        if (code == S_FALSE) {  // no failure either
            Warn(message);
            return S_OK;
        }
        m_owner->SetEngineError(code, message);
        QMetaObject::invokeMethod(m_owner, [owner, code, message] {
            if (owner)
                emit owner->errorReported(code, message);
        }, Qt::QueuedConnection);
        return S_OK;
    }
    void Detach()
    {
        std::lock_guard lock(m_lock);
        m_owner = nullptr;
    }

private:
    void Warn(const QString& message)
    {
        QPointer<CEngineConnection> owner(m_owner);
        QMetaObject::invokeMethod(m_owner, [owner, message] {
            if (owner)
                emit owner->warningReported(message);
        }, Qt::QueuedConnection);
    }
    void Post(void (CEngineConnection::*signal)())
    {
        QPointer<CEngineConnection> owner(m_owner);
        QMetaObject::invokeMethod(m_owner, [owner, signal] {
            if (owner)
                emit(owner->*signal)();
        }, Qt::QueuedConnection);
    }
    std::atomic<ULONG> m_refs {1};
    std::mutex m_lock;  // guards m_owner; posting an event only queues it
    CEngineConnection* m_owner;
    IModuleConfig* m_config;  // not held: the engine holds this object
};

CEngineConnection::CEngineConnection(QObject* parent) : QObject(parent) {}

CEngineConnection::~CEngineConnection()
{
    if (m_pCallback)
        m_pCallback->Detach();
    if (m_pConfig) {
        CVariant empty;
        m_pConfig->SetValue(&EEP_Callback, &empty);
    }
}

HRESULT CEngineConnection::CreateEditEngine(const QString& languageFile, const QString& workFolder)
{
    if (m_pCallback)
        m_pCallback->Detach();
    m_pConfig = nullptr;
    m_pControl = nullptr;
    ITrimmerObjControl* raw = nullptr;
    CComponentRequest request;
    request.Init(GUID_QVLComponents, CLSID_QVLEditEngine, IID_ITrimmerObjControl);
    CComponentResult result(&raw);
    if (FAILED(CreateComponentObject(request, result)) || !raw)
        return E_FAIL;
    m_pControl = ComPtr<ITrimmerObjControl>::Attach(raw);
    if (FAILED(m_pControl.As(IID_IModuleConfig, m_pConfig)) || !m_pConfig) {
        m_pControl = nullptr;
        return E_FAIL;
    }
    m_pCallback = ComPtr<XCTrimmerObjControlCB>::Attach(new XCTrimmerObjControlCB(this, m_pConfig.Get()));
    CVariant cb = CVariant::FromPointer(static_cast<ITrimmerObjControlCB*>(m_pCallback.Get()));
    HRESULT hr = m_pConfig->SetValue(&EEP_Callback, &cb);
    if (FAILED(hr))
        return hr;
    SetString(EEP_LanguageFile, languageFile);
    return SetString(EEP_WorkFolder, workFolder);
}

HRESULT CEngineConnection::SetStartupParameters(const QString& componentsKey, const QString& profile)
{
    HRESULT hr = S_OK;
    if (!componentsKey.isEmpty())
        hr = SetString(EEP_ComponentsKey, componentsKey);
    if (SUCCEEDED(hr))
        hr = SetString(EEP_Profile, profile);
    return hr;
}

namespace {

QString Field(const char16_t* text, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && text[n])
        ++n;
    return QString::fromUtf16(text, qsizetype(n));
}

} // namespace

std::vector<EngineComponent> CEngineConnection::ReadComponentList() const
{
    std::vector<EngineComponent> list;
    if (!m_pConfig)
        return list;
    CVariant first = CVariant::FromPointer<tagEEComponentListRequest>(nullptr);
    if (FAILED(m_pConfig->GetValue(&EEP_ComponentList, &first)))
        return list;
    constexpr LONG kMaxEntries = 256;  // a count beyond any real list is not trusted
    const LONG count = first.lVal;
    if (count <= 0 || count > kMaxEntries)
        return list;
    std::vector<tagEEComponentEntry> entries(static_cast<size_t>(count));
    tagEEComponentListRequest request {int32_t(count), entries.data()};
    CVariant second = CVariant::FromPointer(&request);
    if (FAILED(m_pConfig->GetValue(&EEP_ComponentList, &second)))
        return list;
    for (const tagEEComponentEntry& e : entries) {
        EngineComponent c {Field(e.name, 100), Field(e.version, 100), Field(e.path, 1224)};
        if (!c.name.isEmpty())
            list.push_back(c);
    }
    return list;
}

HRESULT CEngineConnection::SetString(const GUID& parameter, const QString& text)
{
    if (!m_pConfig)
        return E_POINTER;
    CVariant v(text);
    return m_pConfig->SetValue(&parameter, &v);
}

HRESULT CEngineConnection::GetInt(const GUID& parameter, int32_t* value) const
{
    if (!m_pConfig)
        return E_POINTER;
    VARIANT v {};
    const HRESULT hr = m_pConfig->GetValue(&parameter, &v);
    if (SUCCEEDED(hr))
        *value = v.lVal;
    return hr;
}

HRESULT CEngineConnection::GetString(const GUID& parameter, QString* value) const
{
    if (!m_pConfig)
        return E_POINTER;
    CVariant v;
    const HRESULT hr = m_pConfig->GetValue(&parameter, &v);
    if (FAILED(hr))
        return hr;
    if (v.vt != VT_BSTR)
        return E_INVALIDARG;
    *value = QStringFromBStr(v.bstrVal);
    return S_OK;
}

HRESULT CEngineConnection::SetCommonEditEngineFlags(uint32_t raise, uint32_t clear, const tagEECommonSettings& settings)
{
    if (!m_pConfig)
        return E_POINTER;
    CVariant set = CVariant::FromUI4(raise);
    CVariant cleared = CVariant::FromUI4(clear);
    tagEECommonSettings copy = settings;
    CVariant record = CVariant::FromPointer(&copy);
    HRESULT hr = m_pConfig->SetValue(&EEP_SetFlags, &set);
    if (SUCCEEDED(hr))
        hr = m_pConfig->SetValue(&EEP_ClearFlags, &cleared);
    if (SUCCEEDED(hr))
        hr = m_pConfig->SetValue(&EEP_CommonSettings, &record);
    if (SUCCEEDED(hr))
        hr = m_pConfig->CommitChanges(nullptr);
    return hr;
}

void CEngineConnection::SetEngineError(HRESULT code, const QString& text)
{
    std::lock_guard lock(m_errorLock);
    m_hrError = code;
    m_strError = text;
}

void CEngineConnection::ClearEngineError()
{
    SetEngineError(S_OK, QString());
}

HRESULT CEngineConnection::GetLastEngineError() const
{
    std::lock_guard lock(m_errorLock);
    return m_hrError;
}

QString CEngineConnection::GetLastEngineErrorText() const
{
    std::lock_guard lock(m_errorLock);
    return m_strError;
}

QString SystemErrorText(HRESULT hr)
{
    switch (uint32_t(hr)) {
    case 0x80070070u: return QStringLiteral("There is not enough space on the disk.");
    case 0x80070002u: return QStringLiteral("The system cannot find the file specified.");
    case 0x80070005u: return QStringLiteral("Access is denied.");
    case 0x80070057u: return QStringLiteral("The parameter is incorrect.");
    default: return GetLanguageString(QStringLiteral("spl_err_unknown_error"), QStringLiteral("Unknown Error."));
    }
}

static QString Code(HRESULT hr)
{
    return QStringLiteral(" HRESULT: 0x%1").arg(uint32_t(hr), 2, 16, QLatin1Char('0'));
}

QString StartTrimErrorText(HRESULT hr)
{
    return GetLanguageString(QStringLiteral("spl_err_cant_start_trim"), QStringLiteral("Can't start trim process")) +
           QStringLiteral(" ( ") + SystemErrorText(hr) + Code(hr) + QStringLiteral(" ).");
}

QString HresultErrorText(const QString& text, HRESULT hr)
{
    return text + QLatin1Char('\n') + SystemErrorText(hr) + Code(hr);
}

} // namespace engine
