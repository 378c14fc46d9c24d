#pragma once
// Dialogs and frame windows. A dialog runs modal in its own event loop until EndDialog, or
// modeless as a tool window; Enter and Escape reach OnOK and OnCancel as a dialog manager
// routes them. Every modal run passes one hook, so tests answer dialogs without a person.
#include <functional>

#include "platform/win/Wnd.h"

class QEventLoop;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_STATIC = 6;

class CDialog : public CWnd {
    Q_OBJECT
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Shows the dialog modal and returns the result given to EndDialog (-1 when the window
    // could not be made).
    INT_PTR DoModal();
    // Makes the dialog a modeless window (OnInitDialog runs once); it is shown by the caller.
    BOOL CreateModeless();
    void EndDialog(int result);

    UINT GetTemplateID() const { return m_nTemplateID; }
    BOOL IsModalRunning() const { return m_bRunning ? TRUE : FALSE; }
    // The control whose command Enter gives; 0 means OnOK.
    UINT GetDefID() const { return m_nDefID; }
    CWnd* GetDlgItem(int id) const;
    void CenterWindow();

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

    UINT m_nDefID = 0;

private:
    void EnsureInitialized();

    UINT m_nTemplateID;
    bool m_bInitialized = false;
    bool m_bRunning = false;
    bool m_bEnded = false;
    int m_nResult = -1;
    QEventLoop* m_pLoop = nullptr;
};

// The answer hook of modal runs. It gets the dialog initialised and shown, and returns the
// result, or kRunModalLoop to let the user's loop run. A hook may also work the dialog itself
// (press its buttons); a dialog ended during the hook returns the result it ended with.
constexpr int kRunModalLoop = -0x7FFF;
using ModalDialogHook = std::function<int(CDialog* dialog)>;
void SetModalDialogHook(ModalDialogHook hook);

// A top-level frame window with a title.
class CFrameWnd : public CWnd {
    Q_OBJECT
public:
    explicit CFrameWnd(QWidget* parent = nullptr);
};
