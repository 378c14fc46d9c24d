#include "GraphBuilderCallback.h"

#include "core/Logger.h"
#include "platform/dshow/DShowGuids.h"

CGraphBuilderCallback::CGraphBuilderCallback(const QString& listName) : m_name(listName) {}

HRESULT CGraphBuilderCallback::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAMGraphBuilderCallback) {
        *ppv = static_cast<IAMGraphBuilderCallback*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CGraphBuilderCallback::SelectedFilter(IMoniker* pMon)
{
    if (!pMon)
        return E_POINTER;
    LPOLESTR display = nullptr;
    if (SUCCEEDED(pMon->GetDisplayName(nullptr, nullptr, &display)) && display) {
        g_Logger.Write(u"CheckFilter: Display ").Write(QString::fromUtf16(display)).Write(u"\r\n");
        CoTaskMemFree(display);
    }
    ComPtr<IPropertyBag> bag;
    const HRESULT hr = pMon->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    CVariant name, clsid;
    bag->Read(u"FriendlyName", &name, nullptr);
    if (FAILED(bag->Read(u"CLSID", &clsid, nullptr)) || clsid.vt != VT_BSTR)
        return S_OK;
    return CheckFilter(clsid.AsString());
}

HRESULT CGraphBuilderCallback::CheckFilter(const QString& clsidText) const
{
    g_Logger.Write(u"CheckFilter: GUID ").Write(clsidText).Write(u"\r\n");
    std::lock_guard lk(m_mutex);
    bool found = false;
    for (const QString& entry : m_list)
        if (entry == clsidText) {
            g_Logger.Write(u"Filter in black list: GUID ").Write(clsidText).Write(u"\r\n");
            found = true;
        }
    return found ? E_FAIL : S_OK;
}

void CGraphBuilderCallback::AddToBlackList(const QString& clsidText)
{
    std::lock_guard lk(m_mutex);
    m_list.append(clsidText);
}

void CGraphBuilderCallback::RemoveFromBlackList(const QString& clsidText)
{
    std::lock_guard lk(m_mutex);
    const qsizetype i = m_list.indexOf(clsidText);
    if (i >= 0)
        m_list.removeAt(i);
}

QStringList CGraphBuilderCallback::BlackList() const
{
    std::lock_guard lk(m_mutex);
    return m_list;
}
