#pragma once
// Output files page: the output-name mask with its live sample, the recent masks, where outputs
// go by default and whether their folder is shown when a run ends. The page lives as long as
// the preferences window; savers read the mask and the switches from it directly.
#include <QString>
#include <pugixml.hpp>

#include "controls/SkinButton.h"
#include "controls/SkinEdit.h"
#include "controls/SkinPopupList.h"
#include "controls/SkinStatic.h"
#include "core/PathUtils.h"
#include "prefs/PreferencesPage.h"

class CXmlDocHelper;

constexpr int IDC_MASK_TITLE = 1201;
constexpr int IDC_MASK_COMBO = 1092;
constexpr UINT IDB_MASK_COMBO = 583;
constexpr int IDC_MASK_SAMPLE = 1202;
constexpr int IDC_MASK_RESET = 1125;
constexpr int IDC_MASK_TOKEN_SOURCE = 1203;
constexpr int IDC_MASK_TOKEN_NUMBER = 1021;
constexpr int IDC_MASK_TOKEN_NUMBER4 = 1204;
constexpr int IDC_MASK_TOKEN_TIME = 1205;
constexpr int IDC_MASK_ENABLE = 1190;
constexpr int IDC_MASK_FOLDER_LABEL = 1290;
constexpr int IDC_MASK_SAVE_WHERE_INPUT = 1156;
constexpr int IDC_MASK_SAVE_WHERE_LAST = 1157;
constexpr int IDC_MASK_SAVE_WHERE_SPECIFIED = 1158;
constexpr int IDC_MASK_FOLDER_EDIT = 1288;
constexpr int IDC_MASK_FOLDER_CHANGE = 1289;
constexpr int IDC_MASK_BROWSE_OUTPUT = 1379;

// Sample label colours: a name the mask gives, and an error.
constexpr COLORREF kMaskSampleColor = RGB(198, 216, 244);
constexpr COLORREF kMaskErrorColor = RGB(236, 166, 166);

inline const QString kDefaultOutputMask = QStringLiteral("[source]_[n:4]");

class COutputFilesMaskDlg : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 416;
    // Output folder locations.
    static constexpr int kSameAsInput = 0;
    static constexpr int kLastOutput = 1;
    static constexpr int kSpecified = 2;
    static constexpr int kMaxRecentMasks = 10;

    explicit COutputFilesMaskDlg(CWnd* parent = nullptr);
    ~COutputFilesMaskDlg() override;

    // The page's share of the preference file: its "options" element of type "OUTPUT_MASK".
    // Loading a null node changes nothing and answers false.
    bool LoadFromXML(pugi::xml_node options);
    void SaveToXML(CXmlDocHelper& doc);

    // The last mask that gave a valid name (or was loaded).
    QString GetMask() const { return m_strMask; }
    bool IsMaskEnableChecked() const;
    void SetMaskEnableCheck(bool check);
    bool IsBrowseOutputChecked() const;
    void SetBrowseOutputCheck(bool check);
    int GetOutputFolderLocation() const;
    QString GetOutputFolderPath() const { return m_strFolder; }
    QString ExpandMask(const COutputNameParams& params) const;
    // True when the mask numbers its outputs; otherwise the user is asked whether to go on.
    bool WarnNoEnumeration(CWnd* owner = nullptr);
    // Validates the mask box's text, adopts it when it gives a name and refreshes the sample.
    void CheckMask();
    void SelectOutputFolderLocation(int location);
    void UpdateTexts() override;

    // The controls, for the window's layout and for tests.
    CSkinComboButton& MaskBox() { return m_cbMask; }
    CSkinStatic& SampleLabel() { return m_stSample; }
    CSkinCheckButton& EnableBox() { return m_chkEnable; }
    CSkinCheckButton& BrowseBox() { return m_chkBrowse; }
    CWnd* Control(int id);
    QStringList RecentMasks() const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void CreateControls();
    void AppendToken(const QString& token);
    void OnFolderChoice(int id);
    void OnChangeFolder();
    void ValidateFolderChoice();
    void ResetToDefaults();

    QString m_strType = QStringLiteral("OUTPUT_MASK");
    QString m_strMask = kDefaultOutputMask;
    QString m_strSampleName;
    QString m_strFolder;
    int m_nPrevLocation = kLastOutput;
    // The box's list is refilled while loading; its text changes then are not the user's.
    bool m_bLoading = false;

    CSkinStatic m_stTitle;
    CSkinComboButton m_cbMask;
    CSkinStatic m_stSample;
    CSkinButton m_btnReset;
    CSkinButton m_btnTokens[4];
    CSkinCheckButton m_chkEnable;
    CSkinStatic m_stFolderLabel;
    CSkinRadioButton m_rbLocations[3];
    CSkinEditGeneral m_edFolder;
    CSkinButton m_btnChange;
    CSkinCheckButton m_chkBrowse;
};
