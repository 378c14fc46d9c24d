#pragma once
// Hosting a component that is a control: the component comes from the component factory by
// class id, and its widget is made a child of the parent window under a control id.
#include <QPointer>
#include <QWidget>

#include "core/ComponentFactory.h"
#include "platform/com/WinTypes.h"

inline constexpr DWORD WS_CHILD_STYLE = 0x40000000;
inline constexpr DWORD WS_VISIBLE_STYLE = 0x10000000;

// The control window object: the control's widget and the component behind it.
class CComponentControlWnd {
public:
    QWidget* GetWindow() const { return m_pWindow; }
    // The component (a new reference is not taken); null without a control.
    IUnknown* GetControlUnknown() const { return m_pControl.Get(); }
    int GetDlgCtrlID() const { return m_nID; }
    bool IsCreated() const { return !m_pWindow.isNull(); }
    // Destroys the widget and releases the component.
    void DestroyWindow();

    // Takes the control's window and a reference to the control, destroying an earlier one.
    void Attach(QWidget* window, IComponentControl* pControl, int id);

private:
    QPointer<QWidget> m_pWindow;
    ComPtr<IUnknown> m_pControl;
    int m_nID = 0;
};

// The dynamic property that carries a child control's id.
inline constexpr char kControlIdProperty[] = "vantorelControlId";

// Creates the control of the request's class id (its interface id is not used) as child id of
// parent, at (10, 10)-(200, 200), shown when the style has WS_VISIBLE. E_FAIL when no component
// provides the class id or it is not a control; the control object is then left without a
// window. UI thread.
HRESULT CreateComponentControl(const CComponentRequest& request, CComponentControlWnd& control, int id,
                               QWidget* parent, DWORD style);
// The control from the component standing for the module (sets g_ControlModulePath), or from
// the class id's registration when no component stands for it; E_FAIL for an empty path or
// when no window comes of it (logged when the module's control gave none).
HRESULT CreateControlFromModule(const QString& modulePath, REFCLSID clsid, CComponentControlWnd& control, int id,
                                QWidget* parent, DWORD style);
