#pragma once
// The about box: logo, product name, installed version, notice line, the publisher's link and
// the buttons to check for updates, copy the version information and close.
#include <memory>

#include "controls/BitmapPainter.h"
#include "controls/DialogBases.h"
#include "controls/Hyperlink.h"
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"

constexpr UINT IDD_ABOUTBOX = 100;
constexpr int IDC_ABOUT_CHECK_UPDATE = 61209;
constexpr int IDC_ABOUT_COPY_VERSION = 61210;
constexpr int IDC_ABOUT_PRODUCT = 1114;
constexpr int IDC_ABOUT_EDITION = 1383;
constexpr int IDC_ABOUT_VERSION = 1044;
constexpr int IDC_ABOUT_NOTICE = 1113;
constexpr int IDC_ABOUT_LOGO = 1382;

class CUpdateCheckRunner;

class CAboutDlg : public CDialogDraggedByBody {
    Q_OBJECT
public:
    explicit CAboutDlg(CWnd* parent = nullptr);
    ~CAboutDlg() override;

    CSkinButton m_btnCheckUpdate;
    CSkinButton m_btnCopyVersion;
    CSkinButton m_btnClose;
    CSkinStatic m_stProduct;
    CSkinStatic m_stEdition;
    CSkinStatic m_stVersion;
    CSkinStatic m_stNotice;
    CHyperlink* GetWebSiteLink() const { return m_pWebSiteLink.get(); }

    void OnBnClickedCheckUpdate();
    void OnCopyVersionInfo();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;

private:
    std::unique_ptr<CHyperlink> m_pWebSiteLink;
    CSkinStaticBitmap m_stLogo;
    CBitmap m_bmpLogo;
    CUpdateCheckRunner* m_pRunner = nullptr;  // child of the box
    COLORREF m_crBackground = 0xBE5E34;
    COLORREF m_crText = 0xFFFFFF;
};

// The About command: shows the box modally over parent.
void ShowAboutBox(QWidget* parent);

// Data of the build shown in the box.
extern const char16_t kAboutNoticeText[];
extern const char16_t kPublisherWebAddress[];
