#pragma once
// The main window's menu images: one glyph for each command of the frame's image list, at that
// command's position of the menu icon strip (IDB_MENU_ICONS).
#include <QtGlobal>

class QPainter;

// Draws the glyph of strip position `position` into the cell whose left edge is x; false when
// the frame's list has no command there. Aliasing stays off: a blended edge would mix the
// magenta key into the glyph.
bool DrawFrameMenuGlyph(QPainter& p, int position, qreal x);
