/*
 * Runs dialogs on top of Qt windows. DoModal and CreateModeless both go through EnsureInitialized,
 * which sends WM_CREATE and calls OnInitDialog once in the object's life. Enter, Escape and the
 * close box become WM_COMMAND messages; OnCommand turns IDOK and IDCANCEL into OnOK and OnCancel,
 * which call EndDialog by default. EndDialog records the result and m_bEnded, and DoModal looks at
 * them after initialising, after the hook and after its event loop.
 */
#include "Dialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>

namespace {

// A window shown for the first time without a place of its own opens over its owner, not
// wherever the window manager puts new windows (the screen's top-left).
class CFirstPlacement final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // CenterWindow calls move, which sets WA_Moved, so later shows keep the place the dialog
        // has by then.
        if (e->type() == QEvent::Show && !e->spontaneous())
            if (auto* dialog = qobject_cast<CDialog*>(watched); dialog && dialog->isWindow() && !dialog->testAttribute(Qt::WA_Moved))
                dialog->CenterWindow();
        return false;
    }
};

QObject* FirstPlacement()
{
    static CFirstPlacement placement;
    return &placement;
}

ModalDialogHook& Hook()
{
    static ModalDialogHook hook;  // UI thread only
    return hook;
}
} // namespace

void SetModalDialogHook(ModalDialogHook hook)
{
    Hook() = std::move(hook);
}

CDialog::CDialog(UINT templateId, CWnd* parent) : CWnd(parent, Qt::Dialog), m_nTemplateID(templateId)
{
    setFocusPolicy(Qt::StrongFocus);
    installEventFilter(FirstPlacement());
}

CDialog::~CDialog()
{
    if (m_pLoop)
        m_pLoop->quit();
}

CWnd* CDialog::GetDlgItem(int id) const
{
    // findChildren searches all levels; the GetParent test keeps a control with the same id inside
    // a nested window from being found.
    for (CWnd* child : findChildren<CWnd*>())
        if (child->GetDlgCtrlID() == id && child->GetParent() == this)
            return child;
    return nullptr;
}

void CDialog::CenterWindow()
{
    QRect area;
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr; owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // With the area's centre at (500, 400), a 300 by 200 dialog goes to (350, 300). With neither a
    // visible owner nor a screen it stays put.
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

void CDialog::EnsureInitialized()
{
    if (m_bInitialized)
        return;
    // Set before the calls, so a handler that gets back here does not initialise twice.
    m_bInitialized = true;
    Dispatch(WM_CREATE, 0, 0);
    OnInitDialog();
}

BOOL CDialog::CreateModeless()
{
    EnsureInitialized();
    return IsWindow(GetSafeHwnd());
}

INT_PTR CDialog::DoModal()
{
    if (m_bRunning || !IsWindow(GetSafeHwnd()))
        return -1;
    // Reset before EnsureInitialized, since OnInitDialog may already call EndDialog.
    m_bEnded = false;
    m_nResult = -1;
    EnsureInitialized();
    if (m_bEnded) {  // OnInitDialog ended it
        hide();
        return m_nResult;
    }
    m_bRunning = true;
    setWindowModality(Qt::ApplicationModal);
    CenterWindow();
    show();
    activateWindow();
    setFocus();
    // The hook is copied, so it may replace the installed hook while it runs.
    if (const ModalDialogHook hook = Hook()) {
        const int answer = hook(this);
        if (!m_bEnded && answer != kRunModalLoop)
            EndDialog(answer);
    }
    // An EndDialog during the hook had no loop to quit; starting one now would leave it waiting.
    if (!m_bEnded) {
        QEventLoop loop;
        m_pLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        m_pLoop = nullptr;
    }
    m_bRunning = false;
    hide();
    setWindowModality(Qt::NonModal);
    return m_nResult;
}

void CDialog::EndDialog(int result)
{
    m_nResult = result;
    m_bEnded = true;
    // DoModal hides a modal dialog itself once its loop or hook returns; a modeless one is hidden
    // here.
    if (m_pLoop)
        m_pLoop->quit();
    else if (!m_bRunning)
        hide();
}

BOOL CDialog::OnInitDialog()
{
    return TRUE;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case DM_SETDEFID:
        m_nDefID = static_cast<UINT>(wParam);
        return TRUE;
    case DM_GETDEFID:
        return m_nDefID ? static_cast<LRESULT>(MAKELPARAM(m_nDefID, 0x534B)) : 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
    }
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN)
        return CWnd::PreTranslateMessage(pMsg);
    if (pMsg->wParam == VK_ESCAPE) {
        Dispatch(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return TRUE;
    }
    if (pMsg->wParam == VK_RETURN) {
        // Enter gives the default button's command; without one, OnOK.
        const UINT id = m_nDefID ? m_nDefID : static_cast<UINT>(IDOK);
        CWnd* button = GetDlgItem(static_cast<int>(id));
        // A disabled default button swallows Enter instead of passing it on.
        if (button && !button->isEnabled())
            return TRUE;
        Dispatch(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), button ? HwndToLParam(button->GetSafeHwnd()) : 0);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CDialog::closeEvent(QCloseEvent* e)
{
    // The close box is Escape.
    e->ignore();
    // Ignoring the event leaves the decision to OnCancel, so an override can keep the dialog open.
    Dispatch(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
}

void CDialog::moveEvent(QMoveEvent* e)
{
    CWnd::moveEvent(e);
    Dispatch(WM_MOVE, 0, MAKELPARAM(static_cast<uint32_t>(e->pos().x()), static_cast<uint32_t>(e->pos().y())));
}

// ---------------------------------------------------------------------------------------------

CFrameWnd::CFrameWnd(QWidget* parent) : CWnd(parent, Qt::Window)
{
}
