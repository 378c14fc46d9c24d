#pragma once
// The window that shows the outcome of an update check: the release announcement (or the
// statement that the installed version is the latest), the product page and download links,
// the reminder interval and Close.
#include <QTextBrowser>
#include <memory>

#include "controls/DialogBases.h"
#include "controls/Hyperlink.h"
#include "controls/SkinButton.h"
#include "controls/SkinPopupList.h"
#include "controls/SkinStatic.h"

constexpr UINT IDD_DIALOG_UPDATES = 365;
constexpr int IDC_REMIND_INTERVAL = 1128;
constexpr int IDC_REMIND_LABEL = 1166;
constexpr int IDC_BULLET = 1384;
constexpr int IDC_UPDATE_BROWSER = 1107;
constexpr UINT IDB_REMIND_COMBO = 588;

class DialogUpdates : public CDialogDraggedByBody, public IHyperLinkCB {
    Q_OBJECT
public:
    explicit DialogUpdates(CWnd* parent = nullptr);
    ~DialogUpdates() override;

    // The reminder choices in list order: language key, English text, stored value.
    struct ReminderChoice {
        const char* key;
        const char* text;
        int days;
    };
    static const ReminderChoice kReminderChoices[5];

    BOOL OnHyperlinkClicked(CHyperlink* link) override;
    void OnDownloadLinkClicked();

    QTextBrowser* GetBrowser() const { return m_pBrowser; }
    CSkinComboButton& GetIntervalSelector() { return m_cbInterval; }
    CHyperlink* GetDownloadLink() const { return m_pDownloadLink.get(); }
    CHyperlink* GetWebSiteLink() const { return m_pWebSiteLink.get(); }
    CSkinButton& GetCloseButton() { return m_btnClose; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void OnRemindIntervalChanged(int index);
    QString BuildPage() const;

    QTextBrowser* m_pBrowser = nullptr;
    CSkinComboButton m_cbInterval;
    CSkinStatic m_stRemind;
    CSkinButton m_btnClose;
    CSkinStatic m_stBullet;
    std::unique_ptr<CHyperlink> m_pWebSiteLink;
    std::unique_ptr<CHyperlink> m_pDownloadLink;
    QString m_strDownloadUrl;
    COLORREF m_crBackground = 0x313131;
    COLORREF m_crFrame = 0x808080;
    COLORREF m_crBrowserFrame = 0x1A1A1A;
    COLORREF m_crBand = 0x464646;
    COLORREF m_crText = 0xFFFFFF;
};

// Pieces shared by the shell's dialogs: a translated text, a font, a blue link on a plain
// background and a skinned button with the dialogs' caption colours.
QString ShellText(const char* key, const char* englishText);
LOGFONTW ShellFont(const char* face, int height, int weight = FW_NORMAL);
void SetupShellLink(CHyperlink& link, const QString& text, COLORREF background, int fontHeight);
void SetupShellButton(CSkinButton& button, CWnd* parent, int id, UINT bitmapId, const LOGFONTW& font, const QString& caption);

// Shows the update dialog modally over owner (the update checker's last answer).
void ShowUpdateDialog(QWidget* owner);
// The message of a check started by hand that failed.
void ShowUpdateErrorMessage(QWidget* owner, const QString& reason = QString());
// Fills the page of the dialog with explicit placeholders: texts from the language file and
// from the server are escaped and never used as a format.
QString BuildUpdatePage(bool newer, const QString& offeredVersion, const QString& installedVersion,
                        const QString& descriptionHtml);
