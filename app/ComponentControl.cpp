#include "ComponentControl.h"

#include "app/AppGlobals.h"
#include "platform/win/Wnd.h"

void CComponentControlWnd::DestroyWindow()
{
    delete m_pWindow.data();
    m_pWindow.clear();
    m_pControl.Reset();
    m_nID = 0;
}

HRESULT CreateComponentControl(const CComponentRequest& request, CComponentControlWnd& control, int id,
                               QWidget* parent, DWORD style)
{
    CComponentRequest asControl = request;
    asControl.m_Iid = IID_IComponentControl;
    g_ControlModulePath = GetComponentDllName(request.m_Clsid).value_or(QString());

    IComponentControl* pControl = nullptr;
    CComponentResult result(&pControl);
    if (FAILED(CreateComponentObject(asControl, result)) || !pControl)
        return E_FAIL;
    const auto owned = ComPtr<IComponentControl>::Attach(pControl);

    QWidget* window = pControl->CreateControlWindow(parent);
    if (!window)
        return E_FAIL;
    if (parent && window->parentWidget() != parent)
        window->setParent(parent);
    window->setProperty(kControlIdProperty, id);
    if (auto* wnd = qobject_cast<CWnd*>(window))
        wnd->SetDlgCtrlID(id);
    window->setGeometry(10, 10, 190, 190);
    window->setVisible((style & WS_VISIBLE_STYLE) != 0);

    control.DestroyWindow();
    control.m_pWindow = window;
    control.m_pControl = ComPtr<IUnknown>(static_cast<IUnknown*>(pControl));
    control.m_nID = id;
    return S_OK;
}
