#pragma once
// The program's message boxes: a dark window with a bold message, an optional link under it
// and a band of skinned buttons. Callers fill the public texts and run DoModal, which goes
// through the modal hook of platform/win, so tests answer them.
#include <memory>

#include "DialogBases.h"
#include "Hyperlink.h"
#include "SkinButton.h"
#include "SkinStatic.h"

constexpr UINT IDD_DLG_OK = 449;
constexpr UINT IDD_DLG_YESNO = 276;
constexpr UINT IDD_DLG_YESNOCANCEL = 507;
constexpr int IDC_MESSAGE_LABEL = 1116;
constexpr int IDC_MESSAGE_LINK = 9999;
constexpr int IDC_BUTTON_YES = 1001;
constexpr int IDC_BUTTON_NO = 1019;
constexpr int IDC_BUTTON_CANCEL = 1125;

// The sign a box shows left of its message.
enum class BoxIcon { None, Stop, Information, Warning, Question };

class CDlgSmallWnd : public CDialogMovingParent {
    Q_OBJECT
public:
    CDlgSmallWnd(UINT templateId, CWnd* parent = nullptr);
    ~CDlgSmallWnd() override;

    static int GetBorderWidth() { return 2; }
    static int GetBandHeight() { return 50; }

    CSkinStatic m_stMessage;
    QString m_strMessageText;
    QString m_strCaption;
    QString m_strLinkText;
    BoxIcon m_eIcon = BoxIcon::None;

    // Window size set at initialisation.
    void SetSize(int width, int height)
    {
        m_nWidth = width;
        m_nHeight = height;
    }
    void SetBackgroundImage(const CBitmap& image) { m_bmpBackground = image; }
    CHyperlink* GetLink() const { return m_pLink.get(); }
    // Where the sign stands; empty without one.
    QRect IconRect() const;

protected:
    BOOL OnInitDialog() override;
    void paintEvent(QPaintEvent* e) override;
    // A box button: strip, font, caption and the box's caption colours; one frame in size.
    void SetupButton(CSkinButton& button, int id, UINT bitmapId, const LOGFONTW& font, const QString& caption);

    CBitmap m_bmpBackground;
    std::unique_ptr<CHyperlink> m_pLink;
    CFont m_fontMessage;
    int m_nWidth = 463;
    int m_nHeight = 183;
    COLORREF m_crBand = 0x464646;
    COLORREF m_crFrame = 0x808080;
    COLORREF m_crBackground = 0x313131;
};

class CDlgOK : public CDlgSmallWnd {
    Q_OBJECT
public:
    explicit CDlgOK(CWnd* parent = nullptr);
    CSkinButton m_btnOK;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;

private:
    LOGFONTW m_lfButton;
};

// The OK box with that text and caption over owner, until the user closes it.
void ShowOkBox(CWnd* owner, const QString& text, const QString& caption);
void ShowOkBox(CWnd* owner, const QString& text, const QString& caption, BoxIcon icon);

class CDlgYesNo : public CDlgSmallWnd {
    Q_OBJECT
public:
    explicit CDlgYesNo(CWnd* parent = nullptr);
    CSkinButton m_btnYes;
    CSkinButton m_btnNo;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    LOGFONTW m_lfButton;
};

class CDlgYesNoCancel : public CDlgSmallWnd {
    Q_OBJECT
public:
    explicit CDlgYesNoCancel(CWnd* parent = nullptr);
    CSkinButton m_btnYes;
    CSkinButton m_btnNo;
    CSkinButton m_btnCancel;
    QString m_strYesText;  // empty: the translated "Yes"
    QString m_strNoText;   // empty: the translated "No"

    void SetDefaultAnswer(int answer) { m_nDefaultAnswer = answer; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    LOGFONTW m_lfButton;
    int m_nDefaultAnswer = IDNO;
};
