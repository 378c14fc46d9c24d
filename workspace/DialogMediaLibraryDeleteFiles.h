#pragma once
// The question before a library file that a timeline uses is deleted: Yes, Yes to All, No or
// Cancel, and a check box that stops the question for good.
#include "controls/MessageBoxes.h"
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"

constexpr UINT IDD_MEDIA_LIBRARY_DELETE_FILES = 566;
constexpr int IDC_DELETE_FILES_YES = 1364;
constexpr int IDC_DELETE_FILES_YES_TO_ALL = 1125;
constexpr int IDC_DELETE_FILES_NO = 1365;
constexpr int IDC_DELETE_FILES_CANCEL = 203;
constexpr int IDC_DELETE_FILES_QUESTION = 1363;
constexpr int IDC_DELETE_FILES_FILE = 1258;
constexpr int IDC_DELETE_FILES_CONFIRM = 1362;

class CDialogMediaLibraryDeleteFiles final : public CDlgSmallWnd {
    Q_OBJECT
public:
    explicit CDialogMediaLibraryDeleteFiles(const QString& path, CWnd* parent = nullptr);

    // Set by "Yes to All" and by "Cancel".
    bool IsYesToAll() const { return m_bYesToAll; }
    // The check box: the question keeps being asked while it stays checked.
    bool IsConfirm() const { return m_bConfirm; }

    CSkinButton m_btnYes;
    CSkinButton m_btnYesToAll;
    CSkinButton m_btnNo;
    CSkinButton m_btnCancel;
    CSkinStatic m_stFile;
    CSkinCheckButton m_chkConfirm;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    QString m_strPath;
    bool m_bYesToAll = false;
    bool m_bConfirm = true;
};
