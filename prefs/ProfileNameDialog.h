#pragma once
// Asks for the name of a new hot-key profile. The name is the text as typed when OK is
// pressed: not trimmed, and possibly empty.
#include <QString>

#include "controls/DialogBases.h"
#include "controls/SkinButton.h"
#include "controls/SkinEdit.h"
#include "controls/SkinStatic.h"

class CProfileNameDialog : public CDialogBGColor {
    Q_OBJECT
public:
    static constexpr UINT IDD = 298;
    static constexpr int IDC_PROFILE_NAME = 1139;
    static constexpr int IDC_PROFILE_NAME_LABEL = 1141;

    explicit CProfileNameDialog(CWnd* parent = nullptr);
    ~CProfileNameDialog() override;

    const QString& GetName() const { return m_strName; }
    CSkinEditBase& GetNameEdit() { return m_edit; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CSkinStatic m_label;
    CSkinEditBase m_edit;
    CSkinButton m_btnOK;
    CSkinButton m_btnCancel;
    QString m_strName;
};
