#pragma once
// The notice that a stream of the opened file cannot be rendered, with a link to the help page
// on fixing that. The link opens only an https address.
//
// Threads: UI thread only.
#include <memory>

#include "controls/Hyperlink.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"

constexpr UINT IDD_CANT_RENDER = 500;
constexpr int IDC_CANT_RENDER_FIRST = 1038;
constexpr int IDC_CANT_RENDER_SECOND = 1039;
constexpr int IDC_CANT_RENDER_LINK = 1232;

class CDialogCantRender : public CDlgSmallWnd, public IHyperLinkCB {
    Q_OBJECT
public:
    explicit CDialogCantRender(CWnd* owner);

    void SetTexts(const QString& first, const QString& second, const QString& linkSuffix);
    // The link's address: the help page on previewing files in the section of the interface
    // language, with the medium naming this notice and its suffix.
    static QString LinkAddress(const QString& linkSuffix);
    CHyperlink* Link() const { return m_pHelpLink.get(); }

    BOOL OnHyperlinkClicked(CHyperlink* link) override;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override { EndDialog(IDOK); }

private:
    QString m_strFirst;
    QString m_strSecond;
    QString m_strSuffix;
    CSkinStatic m_stFirst;
    CSkinStatic m_stSecond;
    std::unique_ptr<CHyperlink> m_pHelpLink;
    CSkinButton m_btnOK;
    CFont m_fontLink;
};
