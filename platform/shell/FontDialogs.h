#pragma once
// The font chooser with its effects and colour, over Qt's font and colour dialogs. Tests install
// an answer hook so that no dialog is shown.
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

// A font as the program keeps it, free of any platform's record layout.
struct FontRecord {
    QString family = QStringLiteral("Arial");
    int pixelSize = 14;  // character height in pixels
    int weight = 400;    // 100 to 900: 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool operator==(const FontRecord&) const = default;
};

struct FontDialogRequest {
    QWidget* parent = nullptr;
    FontRecord font;
    uint32_t color = 0xFFFFFF;  // COLORREF
};

// Asks for a font (scalable fonts only, with underline and strike-out) and then its colour.
// 1 when both were confirmed, with the choice in font and color; 2 when either was cancelled,
// leaving them as they were.
int ChooseFontAndColor(const FontDialogRequest& request, FontRecord& font, uint32_t& color);

using FontDialogHook = std::function<int(const FontDialogRequest& request, FontRecord& font, uint32_t& color)>;
void SetFontDialogHook(FontDialogHook hook);
