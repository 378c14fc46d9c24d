#pragma once
// The batch manager's colours: those of the program's dark pages and menus around its tables,
// so the window sits beside the main window.
#include <QColor>
#include <QPalette>

#include "controls/MultilineList.h"
#include "platform/win/Gdi.h"
#include "prefs/PreferencesPage.h"

namespace batchskin {

inline const QColor kBackground = ColorFromRef(kPageBackground);
inline const QColor kBand = ColorFromRef(kPageBand);
inline const QColor kFrame = ColorFromRef(kPageFrame);
inline const QColor kText = ColorFromRef(kPageLabelText);
inline const QColor kSelection {0x34, 0x5E, 0xBE};  // the menus' and the library's selection blue
inline const QColor kDisabledText {0x80, 0x80, 0x80};

// The tables (task list, join list) are the classic white grid with black text, a light
// header and the blue selection, inside the dark window.
inline MultilineListColors TableColors()
{
    MultilineListColors c;
    c.text = Qt::black;  // the system's window text; the window's own palette is the dark one
    return c;
}

// The dark look for a window's own widgets (scroll bars, boxes) that the table colours miss.
inline QPalette Palette(QPalette skin)
{
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        skin.setColor(role, kBackground);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        skin.setColor(role, kText);
    skin.setColor(QPalette::Highlight, kSelection);
    skin.setColor(QPalette::HighlightedText, Qt::white);
    return skin;
}

}  // namespace batchskin
