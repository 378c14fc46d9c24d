#pragma once
// Bitmaps of the time-code fields, the search field and the report lists, served by number
// with the program's other bitmaps.
#include <QImage>
#include <functional>
#include <vector>

#include "BitmapResourcesFrames.h"
#include "platform/com/WinTypes.h"

constexpr UINT IDB_TIME_FIELD_BACK = 700;  // 30 + 1 + 30 columns, 34 high; the arrows sit on the ends
constexpr UINT IDB_TIME_FIELD_UP = 701;    // 4 frames of 22 x 22
constexpr UINT IDB_TIME_FIELD_DOWN = 702;  // 4 frames of 22 x 22
constexpr UINT IDB_SEARCH_FRAME = 703;     // 12 + 1 + 12 columns, 30 high
constexpr UINT IDB_SEARCH_BUTTON = 704;    // 4 frames of 50 x 22
constexpr UINT IDB_CLEAR_BUTTON = 705;     // 4 frames of 50 x 22
constexpr UINT IDB_LIST_EMPTY = 706;       // background of an empty report list
constexpr UINT IDB_SPLIT_MODE = 707;       // 4 frames of 420 x 34: normal, selected, hovered, disabled
constexpr UINT IDB_LIST_EMPTY_DARK = 708;  // the same on the dark lists of the dialogs

// Backgrounds of the fragment start and stop fields, cut as the time field's (30 + 1 + 30
// columns, 34 high), by what the field's marker bounds: a kept or a cut fragment, on the
// timeline's own end ("edge") or inside it, or a collapsed cut.
constexpr UINT IDB_FRAGMENT_COLLAPSED_STOP = 573;
constexpr UINT IDB_FRAGMENT_COLLAPSED_START = 574;
constexpr UINT IDB_FRAGMENT_KEPT_START_EDGE = 575;
constexpr UINT IDB_FRAGMENT_CUT_STOP_EDGE = 576;
constexpr UINT IDB_FRAGMENT_CUT_START_EDGE = 577;
constexpr UINT IDB_FRAGMENT_KEPT_STOP_EDGE = 578;
constexpr UINT IDB_FRAGMENT_KEPT_START = 378;
constexpr UINT IDB_FRAGMENT_KEPT_STOP = 379;
constexpr UINT IDB_FRAGMENT_CUT_STOP = 570;
constexpr UINT IDB_FRAGMENT_CUT_START = 571;

// The drawings served next to the built-in ones.
std::vector<BitmapDrawing> EditBitmapDrawings();
