#pragma once
// The start-up tutorial: a small wizard frame (CWizDialog with CWizPage pages) and its four
// pages, each presenting one option that its check box changes at once.
#include <memory>
#include <vector>

#include "app/AnimatedPicture.h"
#include "controls/DialogBases.h"
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"

constexpr int IDC_WIZ_BACK = 12323;
constexpr int IDC_WIZ_NEXT = 12324;
constexpr int IDC_WIZ_FINISH = 12325;
constexpr int IDC_WIZ_SHOW_ON_STARTUP = 1387;
constexpr int IDC_WIZ_CUT_MODE = 1388;
constexpr int IDC_WIZ_COLLAPSE = 1389;
constexpr int IDC_WIZ_SYNC = 1390;
constexpr int IDC_WIZ_TITLE = 1386;
constexpr int IDC_WIZ_TEXT = 1038;
constexpr int IDC_WIZ_TEXT2 = 1039;
constexpr int IDC_WIZ_COUNTER = 1041;

constexpr UINT IDD_TUTORIAL_WIZARD = 589;
constexpr UINT IDD_TUTORIAL_MEDIALIB = 591;
constexpr UINT IDD_TUTORIAL_MODES = 593;
constexpr UINT IDD_TUTORIAL_COLLAPSED = 594;
constexpr UINT IDD_TUTORIAL_SYNC = 597;

// What the tutorial reads and changes in the workspace view and its preferences.
class ITutorialWizardHost {
public:
    virtual ~ITutorialWizardHost() = default;
    virtual bool GetShowTutorial() const = 0;
    virtual void SetShowTutorial(bool show) = 0;       // through the editing preferences
    virtual int GetMarkersMode() const = 0;             // 0 cut, 1 keep
    virtual void SetMarkersMode(int mode) = 0;
    virtual void StoreSettings() = 0;
    virtual bool GetCollapseIntervals() const = 0;
    virtual void SetCollapseIntervals(bool on) = 0;     // through the editing preferences
    virtual bool GetSyncMediaLibrary() const = 0;
    virtual void SetSyncMediaLibrary(bool on) = 0;      // through the common preferences
};

// The options kept in the settings store under the view's keys, for a program without a live
// view to apply them to.
class CTutorialSettingsHost : public ITutorialWizardHost {
public:
    CTutorialSettingsHost();
    bool GetShowTutorial() const override;
    void SetShowTutorial(bool show) override;
    int GetMarkersMode() const override { return m_nMarkersMode; }
    void SetMarkersMode(int mode) override { m_nMarkersMode = mode; }
    void StoreSettings() override;
    bool GetCollapseIntervals() const override;
    void SetCollapseIntervals(bool on) override;
    bool GetSyncMediaLibrary() const override;
    void SetSyncMediaLibrary(bool on) override;

private:
    int m_nMarkersMode = 0;
};

class CWizDialog;

class CWizPage : public CDialogMovingParent {
    Q_OBJECT
public:
    explicit CWizPage(UINT templateId);

    virtual BOOL OnCreatePage() { return TRUE; }
    virtual void OnDestroyPage() {}
    virtual BOOL OnKillActive() { return TRUE; }
    virtual void OnSetActive() {}
    virtual BOOL OnQueryCancel() { return TRUE; }
    virtual LRESULT OnWizardBack() { return 0; }
    virtual LRESULT OnWizardNext() { return 0; }
    virtual BOOL OnWizardFinish() { return TRUE; }

    CWizDialog* m_pWizard = nullptr;
    BOOL m_bCreated = FALSE;
    BOOL m_bActive = FALSE;
    UINT m_nDialogID;
};

class CWizDialog : public CDialogMovingParent {
    Q_OBJECT
public:
    CWizDialog(UINT templateId, CWnd* parent = nullptr);
    ~CWizDialog() override;

    void AddPage(CWizPage* page, UINT templateId);
    BOOL SetFirstPage();
    BOOL SetActivePage(CWizPage* page);
    BOOL DeactivatePage();
    BOOL DestroyPage(CWizPage* page);
    CWizPage* GetActivePage() const;
    CWizPage* GetFirstPage() const { return m_Pages.empty() ? nullptr : m_Pages.front(); }
    CWizPage* GetLastPage() const { return m_Pages.empty() ? nullptr : m_Pages.back(); }
    CWizPage* GetPageByTemplateId(UINT id) const;
    int GetPageIndex(const CWizPage* page) const;
    int GetPageCount() const { return static_cast<int>(m_Pages.size()); }
    void EnableBack(BOOL enable);
    void EnableNext(BOOL enable);
    void EnableFinish(BOOL enable);
    virtual void GetPageRect(QRect* rect) const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;
    virtual void OnWizardBack();
    virtual void OnWizardNext();
    virtual void OnWizardFinish();
    virtual void OnShowOnStartupClicked() {}
    void DestroyAllPages();

private:
    void EnableItem(int id, BOOL enable);
    std::vector<CWizPage*> m_Pages;  // display order; owned by whoever built the wizard
};

class CTutorialWizardDlg : public CWizDialog {
    Q_OBJECT
public:
    CTutorialWizardDlg(ITutorialWizardHost* host, CWnd* parent = nullptr);
    ~CTutorialWizardDlg() override;

    ITutorialWizardHost* GetHost() const { return m_pHost; }
    void ShowBack(BOOL show) { m_btnBack.setVisible(show); }
    void ShowNext(BOOL show) { m_btnNext.setVisible(show); }
    void ShowCancel(BOOL show) { m_btnSkip.setVisible(show); }
    void ShowFinish(BOOL show) { m_btnFinish.setVisible(show); }
    void GetPageRect(QRect* rect) const override { *rect = m_rcPage; }

    CSkinButton m_btnBack;
    CSkinButton m_btnNext;
    CSkinButton m_btnFinish;
    CSkinButton m_btnSkip;
    CSkinCheckButton m_chkShowOnStartup;

protected:
    BOOL OnInitDialog() override;
    void OnShowOnStartupClicked() override;
    void paintEvent(QPaintEvent* e) override;

private:
    void SetButtonTexts();

    ITutorialWizardHost* m_pHost;
    QRect m_rcPage;
    COLORREF m_crCheckBackground = 0x464646;
    CBitmap m_bmpBackground;
    CFont m_font;
};

// A tutorial page: title, text, an optional second line, counter, check box and pictures.
class CTutorialWizardPage : public CWizPage {
    Q_OBJECT
public:
    struct Content {
        const char* titleKey;
        const char* titleText;
        const char* textKey;
        const char* textText;
        const char* text2Key;     // null: none
        const char* text2Text;
        int checkId;              // 0: none
        const char* checkKey;
        const char* checkText;
        bool counter;
        std::vector<UINT> bitmaps;  // at y 67, 166, then the bottom edge
        UINT animation = 0;         // the animated picture at the foot of the page; 0: none
    };
    CTutorialWizardPage(UINT templateId, Content content);

    CSkinStatic m_stTitle;
    CSkinStatic m_stText;
    CSkinStatic m_stText2;
    CSkinStatic m_stCounter;
    CSkinCheckButton m_chkOption;

    BOOL OnCreatePage() override;
    void OnSetActive() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // The animation plays only while the page is shown.
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    ITutorialWizardHost* Host() const;
    virtual bool InitialCheck() const { return false; }
    virtual void OnCheckClicked(bool) {}
    void FillTexts();
    void LayOut(int cx, int cy);

    Content m_Content;
    std::vector<CBitmap> m_Bitmaps;
    CAnimatedPicture m_Animation {this};
    COLORREF m_crBackground = 0xBE5E34;
    CFont m_fontTitle;
    CFont m_fontText;
    CFont m_fontCounter;
};

class CTutorialWizardMedialibPage : public CTutorialWizardPage {
    Q_OBJECT
public:
    CTutorialWizardMedialibPage();
};

class CTutorialWizardModesPage : public CTutorialWizardPage {
    Q_OBJECT
public:
    CTutorialWizardModesPage();

protected:
    bool InitialCheck() const override;
    void OnCheckClicked(bool checked) override;
};

class CTutorialWizardCollapsedIntPage : public CTutorialWizardPage {
    Q_OBJECT
public:
    CTutorialWizardCollapsedIntPage();

protected:
    bool InitialCheck() const override;
    void OnCheckClicked(bool checked) override;
};

class CTutorialWizardSyncPage : public CTutorialWizardPage {
    Q_OBJECT
public:
    CTutorialWizardSyncPage();

protected:
    bool InitialCheck() const override;
    void OnCheckClicked(bool checked) override;
};

// The start-up tutorial over parent, when the host's show-tutorial option is on. Builds the
// four pages, runs the wizard modally and destroys it.
void ShowTutorialWizard(QWidget* parent, ITutorialWizardHost* host);
