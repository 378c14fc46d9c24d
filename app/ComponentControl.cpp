/*
 * Creates a component by class id, has it make its widget, and hands both to a
 * CComponentControlWnd that keeps them together. CreateComponentControl tries up to two module
 * paths through CreateControlFromModule, which falls back to the class id's registration when the
 * module yields no component. Either way CreateControlWindow places the widget under the parent
 * and attaches it last.
 */
#include "ComponentControl.h"

#include "app/AppGlobals.h"
#include "core/Logger.h"
#include "platform/win/Wnd.h"

void CComponentControlWnd::DestroyWindow()
{
    // The widget may already have gone with its parent; the QPointer is then null and the delete
    // does nothing. The widget goes before the component reference, so the component is still held
    // while its widget is destroyed.
    delete m_pWindow.data();
    m_pWindow.clear();
    m_pControl.Reset();
    m_nID = 0;
}

namespace {

// Makes the control's window a child of parent under id; false when the control gives none.
bool CreateControlWindow(IComponentControl* pControl, CComponentControlWnd& control, int id, QWidget* parent, DWORD style)
{
    // Without a window this returns before Attach, so control is not touched.
    QWidget* window = pControl->CreateControlWindow(parent);
    if (!window)
        return false;
    if (parent && window->parentWidget() != parent)
        window->setParent(parent);
    // The property marks any kind of widget with its id; a CWnd also gets it as its own control
    // id.
    window->setProperty(kControlIdProperty, id);
    if (auto* wnd = qobject_cast<CWnd*>(window))
        wnd->SetDlgCtrlID(id);
    window->setGeometry(10, 10, 190, 190);
    // Changing a widget's parent hides it in Qt, so visibility is set after setParent.
    window->setVisible((style & WS_VISIBLE_STYLE) != 0);
    control.Attach(window, pControl, id);
    return true;
}

} // namespace

void CComponentControlWnd::Attach(QWidget* window, IComponentControl* pControl, int id)
{
    DestroyWindow();
    m_pWindow = window;
    // This takes a reference of its own, since the creating function releases the one it got on
    // return.
    m_pControl = ComPtr<IUnknown>(static_cast<IUnknown*>(pControl));
    m_nID = id;
}

HRESULT CreateControlFromModule(const QString& modulePath, REFCLSID clsid, CComponentControlWnd& control, int id,
                                QWidget* parent, DWORD style)
{
    // An empty path ends here, before the registration is tried.
    if (modulePath.isEmpty())
        return E_FAIL;
    IComponentControl* pControl = nullptr;
    if (FAILED(CreateComponentFromNamedDll(modulePath, clsid, IID_IComponentControl, reinterpret_cast<void**>(&pControl))) ||
        !pControl) {
        // The module is not there: the control comes from its registration.
        CComponentRequest registered;
        registered.Init(GUID_NULL, clsid, IID_IComponentControl);
        CComponentResult result(&pControl);
        if (FAILED(CreateComponentObject(registered, result)) || !pControl)
            return E_FAIL;
        // Adopts the creation reference without adding one, so it is released on each way out.
        const auto owned = ComPtr<IComponentControl>::Attach(pControl);
        return CreateControlWindow(pControl, control, id, parent, style) ? S_OK : E_FAIL;
    }
    const auto owned = ComPtr<IComponentControl>::Attach(pControl);
    // Set once the module has given a component, even if no window follows; the registration route
    // above leaves it unchanged.
    g_ControlModulePath = modulePath;
    if (!CreateControlWindow(pControl, control, id, parent, style)) {
        g_Logger.Write(u"COCXHelper::Create pOCXObject->CreateControl FAILED").Write(u"\r\n");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CreateComponentControl(const CComponentRequest& request, CComponentControlWnd& control, int id,
                               QWidget* parent, DWORD style)
{
    // The module beside the program first, then the one the product registered.
    HRESULT hr = CreateControlFromModule(GetComponentDllName(request.m_Clsid).value_or(QString()), request.m_Clsid,
                                         control, id, parent, style);
    // A null kind leaves no second place to look, so the first result stands. Otherwise any
    // failure, including a control that made no window, leads to the second path.
    if (SUCCEEDED(hr) || request.m_Kind == GUID_NULL)
        return hr;
    return CreateControlFromModule(GetComponentsPath(GetComponentsKeyPath(request.m_Kind), request.m_Clsid),
                                   request.m_Clsid, control, id, parent, style);
}
