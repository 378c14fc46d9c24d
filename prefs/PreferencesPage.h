#pragma once
// One page of a preferences window: a child dialog placed over the window's page area. Pages
// show values; the workspace view fills a page from its options and takes them back.
#include <functional>

#include "platform/win/Dialog.h"
#include "platform/win/Gdi.h"

// The colours of the preference windows and their pages.
constexpr COLORREF kPageBackground = 0x313131;  // RGB (49, 49, 49)
constexpr COLORREF kPageBand = 0x464646;        // RGB (70, 70, 70)
constexpr COLORREF kPageFrame = 0x1A1A1A;       // RGB (26, 26, 26)
constexpr COLORREF kPageLabelText = 0xE6E6E6;   // RGB (230, 230, 230)

// A page's text in the interface language, and the same "in capitals".
QString PageText(const char* key, const char* english);
QString PageCaps(const char* key, const char* english);
LOGFONTW PageFont(bool bold, int pixels = 12, const char* face = "Arial");

class CPreferencesPage : public CDialog {
    Q_OBJECT
public:
    using CDialog::CDialog;
    // Relabels the page after the interface language changed.
    virtual void UpdateTexts() {}

    // Set by the owner's view: toPage true fills the page's controls from the view's options,
    // false takes them back (and the view reacts and stores them).
    std::function<void(CPreferencesPage& page, bool toPage)> m_fnExchange;
    void ExchangeWithOwner(bool toPage)
    {
        if (m_fnExchange)
            m_fnExchange(*this, toPage);
    }

protected:
    // Placed in a window, Enter and Esc are the window's (they close it), not the page's.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The window's background, RGB (49, 49, 49).
    void paintEvent(QPaintEvent* e) override;
};
