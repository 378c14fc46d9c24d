#pragma once
// The program's BITMAP resources. There are no image files: each bitmap is drawn by code at
// the size and frame layout its users cut it by, in the dark interface's colours, once, on
// first use, and then served by number.
#include <QIcon>
#include <QImage>
#include <functional>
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
// Adds a bitmap that another part of the program draws (drawn on first use, on any thread);
// false when the number is already served.
bool RegisterBitmapResource(UINT id, int bitsPixel, std::function<QImage()> draw);

// Glyphs of the icon buttons, drawn in the button's caption colour of each state.
enum class SkinGlyph {
    None, Play, Pause, Stop, PreviousFrame, NextFrame, MarkerIn, MarkerOut, Cut, Save, Open,
    ZoomIn, ZoomOut, Mute, Unmute, Screenshot, FullScreen, Plus, Minus, Folder, Close,
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight
};
// A strip of four frames (normal, pressed, hover, disabled) of a plate button with a glyph,
// 24-bit on the window colour; accent gives the blue plate of a main action.
QImage DrawGlyphButtonStrip(int frameWidth, int frameHeight, SkinGlyph glyph, bool accent);

// The program's icon (icon 128): the one installed in the desktop's theme, or without it the
// same mark drawn, 32 pixels square.
QImage DrawProgramIconImage();
QIcon ProgramIcon();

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
constexpr int kMenuIconDelete = 10;  // the batch manager's Delete Selected Task(s)
constexpr int kMenuIconOpenInApp = 11;
constexpr int kMenuIconBrowse = 12;
constexpr int kMenuIconBrowseFolder = 13;
// The main window's menus take their images by the frame's command list (BitmapResourcesMenu.h)
// from the same strip: positions 8 to 11 are free in that list.
// The timeline's context menu.
constexpr int kMenuIconAddBeginMarker = 0;
constexpr int kMenuIconRemoveMarkers = 1;
constexpr int kMenuIconKeepFragment = 2;
constexpr int kMenuIconCutOutFragment = 14;
constexpr int kMenuIconSaveAllFragments = 26;
constexpr int kMenuIconInvertFragments = 28;
constexpr int kMenuIconAddTask = 29;
constexpr int kMenuIconSaveSelectedFragment = 31;
constexpr int kMenuIconAudioSilence = 49;
constexpr int kMenuIconCutOutPrevious = 55;
constexpr int kMenuIconAddEndMarker = 56;
constexpr int kMenuIconClearAllMarkers = 59;
constexpr int kMenuIconRemoveFile = 60;
constexpr int kMenuIconCount = 61;
