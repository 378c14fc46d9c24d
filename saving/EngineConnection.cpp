/*
 * Connects the program to an editing engine reached through COM-style interfaces. CreateEditEngine
 * makes the engine, asks it for its parameter interface and hands it the callback of m_run, whose
 * signals are then passed on as this object's own. Settings and queries go through m_pConfig by
 * GUID and return E_POINTER while it is null, so creation must come first. The last error is kept
 * until a new run starts. The free functions at the end turn result codes into messages.
 */
#include "EngineConnection.h"

#include <algorithm>
#include "components/editengine/EditEngineIds.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "platform/com/BStr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace engine {

CEngineConnection::CEngineConnection(QObject* parent) : QObject(parent)
{
    // The old error is cleared before the signal goes out, so a slot that asks for the last error
    // during started does not see the previous run's.
    connect(&m_run, &CEngineRun::started, this, [this] {
        ClearEngineError();
        emit started();
    });
    connect(&m_run, &CEngineRun::warning, this, &CEngineConnection::warningReported);
    connect(&m_run, &CEngineRun::error, this, &CEngineConnection::OnEngineError);
    connect(&m_run, &CEngineRun::stopped, this, &CEngineConnection::stopped);
}

CEngineConnection::~CEngineConnection()
{
    m_run.Detach();
    if (m_pConfig) {
        // Replaces the callback pointer the engine was given. It has to happen here, while m_run
        // still exists: members are destroyed after this body, and the engine may live on if
        // someone else holds a reference.
        CVariant empty;
        m_pConfig->SetValue(&EEP_Callback, &empty);
    }
}

void CEngineConnection::OnEngineError(HRESULT code, const QString& text)
{
    if (code == S_FALSE) {  // no failure either: a warning of an output written all the same
        // A warning is not stored, so GetLastEngineError keeps its value.
        emit warningReported(text);
        return;
    }
    SetEngineError(code, text);
    emit errorReported(code, text);
}

HRESULT CEngineConnection::CreateEditEngine(const QString& languageFile, const QString& workFolder)
{
    // The old run is detached before the old engine's interfaces are let go. Both pointers are
    // null from here on, so a failed creation leaves no engine to use.
    m_run.Detach();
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
        // An engine that takes no parameters cannot be given a task: no run may reach it.
        m_pControl = nullptr;
        return E_NOINTERFACE;
    }
    // The engine's notice is read as it reports it; config is the engine's, alive while it calls.
    m_run.SetNoticeReader([config = m_pConfig.Get()] {
        CVariant notice;
        return SUCCEEDED(config->GetValue(&EEP_Notice, &notice)) ? notice.AsString() : QString();
    });
    CVariant cb = CVariant::FromPointer(m_run.Callback());
    HRESULT hr = m_pConfig->SetValue(&EEP_Callback, &cb);
    if (FAILED(hr))
        return hr;
    // The result is dropped on purpose of the flow: a refused language file does not fail the
    // call, while a refused callback or work folder does.
    SetString(EEP_LanguageFile, languageFile);
    return SetString(EEP_WorkFolder, workFolder);
}

HRESULT CEngineConnection::SetStartupParameters(const QString& componentsKey, const QString& profile)
{
    HRESULT hr = S_OK;
    // An empty key is not sent at all, whereas the profile is sent even when empty. A refused key
    // ends the call before the profile.
    if (!componentsKey.isEmpty())
        hr = SetString(EEP_ComponentsKey, componentsKey);
    if (SUCCEEDED(hr))
        hr = SetString(EEP_Profile, profile);
    return hr;
}

namespace {

QString Field(const char16_t* text, size_t capacity)
{
    // Stops at the first zero or at the capacity, so an array filled to its last character needs
    // no terminator. The capacity must not exceed the array's real length.
    size_t n = 0;
    while (n < capacity && text[n])
        ++n;
    return QString::fromUtf16(text, qsizetype(n));
}

} // namespace

std::vector<EngineComponent> CEngineConnection::ReadComponentList(const std::function<void(tagEEComponentListRequest&)>& sort) const
{
    std::vector<EngineComponent> list;
    if (!m_pConfig)
        return list;
    // The list is read in two calls on the same parameter: a null request yields the number of
    // entries, then a request with a buffer gets them filled in. Any failure gives an empty list,
    // the same as an engine with no components.
    CVariant first = CVariant::FromPointer<tagEEComponentListRequest>(nullptr);
    if (FAILED(m_pConfig->GetValue(&EEP_ComponentList, &first)))
        return list;
    g_Logger.Write(u"\tInitialUpdate: Get Ver1\r\n");
    constexpr LONG kMaxEntries = 256;  // a count beyond any real list is not trusted
    const LONG count = first.lVal;
    if (count <= 0 || count > kMaxEntries)
        return list;
    std::vector<tagEEComponentEntry> entries(static_cast<size_t>(count));
    // The request points into the vector's storage, so entries must not be resized until the sort
    // is done with it.
    tagEEComponentListRequest request {int32_t(count), entries.data()};
    CVariant second = CVariant::FromPointer(&request);
    if (FAILED(m_pConfig->GetValue(&EEP_ComponentList, &second)))
        return list;
    g_Logger.Write(u"\tInitialUpdate: Get Ver2\r\n");
    if (sort)
        sort(request);
    // The sort may shorten the list; never past what was read.
    entries.resize(size_t(std::clamp<int32_t>(request.count, 0, int32_t(count))));
    for (const tagEEComponentEntry& e : entries) {
        // The numbers are the capacities of the entry's text arrays and have to change with them.
        // Entries without a name are dropped.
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
    // Written on success alone, so after a failure the caller's number is unchanged.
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
    // The variant is a union, and bstrVal means something only for VT_BSTR; another type is
    // refused and the caller's string left alone.
    if (v.vt != VT_BSTR)
        return E_INVALIDARG;
    *value = QStringFromBStr(v.bstrVal);
    return S_OK;
}

HRESULT CEngineConnection::SetCommonEditEngineFlags(const EngineOptions& options)
{
    return m_pConfig ? HandEngineOptions(m_pConfig.Get(), options) : E_POINTER;
}

void CEngineConnection::SetEngineError(HRESULT code, const QString& text)
{
    m_hrError = code;
    m_strError = text;
}

void CEngineConnection::ClearEngineError()
{
    SetEngineError(S_OK, QString());
}

HRESULT CEngineConnection::GetLastEngineError() const
{
    return m_hrError;
}

QString CEngineConnection::GetLastEngineErrorText() const
{
    return m_strError;
}

QString SystemErrorText(HRESULT hr)
{
    // HRESULT is signed and these codes have the top bit set, so the cast lets them match the
    // unsigned labels. The 0x8007 prefix wraps a Win32 error: 0x80070070 carries 0x70, or 112,
    // disk full. Codes not listed get the general text.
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
    // At least two hex digits, padded with zeros: 1 becomes 0x01, while a failure code shows its
    // eight digits. The leading space lets it follow a sentence directly.
    return QStringLiteral(" HRESULT: 0x%1").arg(uint32_t(hr), 2, 16, QLatin1Char('0'));
}

QString EngineVersionText()
{
    return Lang("spl_wr_video_editing_engine_version",
                "The Quorvelan Video Editing Engine doesn't support IModuleConfig interface. \nThe version 1.2.3.13 or later is needed.");
}

QString StartTrimErrorText(HRESULT hr)
{
    // For 0x80070005 and the default wording this gives: Can't start trim process ( Access is
    // denied. HRESULT: 0x80070005 ).
    return GetLanguageString(QStringLiteral("spl_err_cant_start_trim"), QStringLiteral("Can't start trim process")) +
           QStringLiteral(" ( ") + SystemErrorText(hr) + Code(hr) + QStringLiteral(" ).");
}

QString HresultErrorText(const QString& text, HRESULT hr)
{
    // Puts the caller's text on the first line and the system's reason with the code on the
    // second.
    return text + QLatin1Char('\n') + SystemErrorText(hr) + Code(hr);
}

} // namespace engine
