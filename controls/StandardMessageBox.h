#pragma once
// The desktop's own message box, for the few questions and errors that are not the program's
// skinned boxes (the batch manager's confirmations and load errors): the platform style and
// colours, the desktop's sign for the icon, the standard buttons. It is a CDialog, so its modal
// run passes the one modal hook as every other box does.
//
// UI thread only.
#include "MessageBoxes.h"

class QLabel;

class CStandardMessageBox : public CDialog {
    Q_OBJECT
public:
    enum class Buttons { Ok, YesNo, YesNoCancel };

    CStandardMessageBox(CWnd* parent, const QString& caption, const QString& text, Buttons buttons, BoxIcon icon);
    ~CStandardMessageBox() override;

    QString m_strMessageText;
    QString m_strCaption;
    Buttons GetButtons() const { return m_eButtons; }
    BoxIcon GetIcon() const { return m_eIcon; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    // Escape and the close box: Cancel where there is one, else No, else OK.
    void OnCancel() override;

private:
    Buttons m_eButtons;
    BoxIcon m_eIcon;
};

// Shows the box over owner and returns IDOK, IDYES, IDNO or IDCANCEL.
int StandardMessageBox(CWnd* owner, const QString& caption, const QString& text, CStandardMessageBox::Buttons buttons,
                       BoxIcon icon);
