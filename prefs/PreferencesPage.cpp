/*
 * Draws the plain background of a child-dialog page, lets the window around it have Enter and Esc,
 * and supplies the text and font helpers its pages share.
 */
#include "PreferencesPage.h"

#include <QPainter>

#include "app/UpdateDialog.h"

BOOL CPreferencesPage::PreTranslateMessage(MSG* pMsg)
{
    const bool dialogKey = pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN);
    if (dialogKey && !isWindow())
        return CWnd::PreTranslateMessage(pMsg);
    return CDialog::PreTranslateMessage(pMsg);
}

void CPreferencesPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(49, 49, 49));
}

QString PageText(const char* key, const char* english)
{
    return ShellText(key, english);
}

QString PageCaps(const char* key, const char* english)
{
    return ShellText(key, english).toUpper();
}

LOGFONTW PageFont(bool bold, int pixels, const char* face)
{
    // A negative height asks for character height, not line-cell height, so 12 becomes -12.
    return ShellFont(face, -pixels, bold ? FW_BOLD : FW_NORMAL);
}
