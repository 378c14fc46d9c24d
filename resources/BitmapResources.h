#pragma once
// The program's BITMAP resources. There are no image files: each bitmap is drawn by code at
// the size and frame layout its users cut it by, in the dark interface's colours, once, on
// first use, and then served by number.
#include <QImage>
#include <vector>

#include "platform/com/WinTypes.h"

struct BitmapResource {
    QImage image;       // Format_RGB32 for 24-bit bitmaps, Format_ARGB32 (straight alpha) for 32-bit
    int bitsPixel = 24;
};

// False when the program has no bitmap of that number. Thread-safe.
bool LoadBitmapResource(UINT id, BitmapResource* out);
// Every number served, in ascending order.
std::vector<UINT> BitmapResourceIds();

// Numbers with a meaning of their own.
constexpr UINT IDB_SPLASH = 176;
constexpr UINT IDB_PROGRESS = 179;
constexpr UINT IDB_MENU_ICONS = 252;     // icons of 21 x 20 pixels, magenta key
constexpr UINT IDB_SCROLLBAR = 555;      // 9 x 3 cells of 16 pixels
constexpr UINT IDB_BUTTON_SECONDARY = 579;
constexpr UINT IDB_BUTTON_PRIMARY = 580;  // 4 frames of 120 x 34
constexpr UINT IDB_PROJECT_TAB = 609;
constexpr UINT IDB_PROJECT_TAB_CLOSE = 612;
constexpr UINT IDB_CHECKBOX = 414;
constexpr UINT IDB_RADIO = 393;
constexpr UINT IDB_GRIP_UP = 614;
constexpr UINT IDB_GRIP_DOWN = 615;
constexpr UINT IDB_GRIP_LEFT = 628;
constexpr UINT IDB_GRIP_RIGHT = 629;

constexpr int kMenuIconWidth = 21;
constexpr int kMenuIconHeight = 20;
constexpr COLORREF kMenuIconKey = 0xFF00FF;
// Positions of the menu icon strip (the others carry no command).
constexpr int kMenuIconCopy = 8;
constexpr int kMenuIconPaste = 9;
constexpr int kMenuIconOpenInApp = 11;
constexpr int kMenuIconBrowse = 12;
constexpr int kMenuIconBrowseFolder = 13;
constexpr int kMenuIconCount = 14;
