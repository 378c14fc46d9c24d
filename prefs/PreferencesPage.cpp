#include "PreferencesPage.h"

#include <QPainter>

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
