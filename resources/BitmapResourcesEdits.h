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
constexpr UINT IDB_SEARCH_BUTTON = 704;    // 4 frames of 70 x 26
constexpr UINT IDB_CLEAR_BUTTON = 705;     // 4 frames of 70 x 26
constexpr UINT IDB_LIST_EMPTY = 706;       // background of an empty report list
constexpr UINT IDB_SPLIT_MODE = 707;       // 4 frames of 420 x 34: normal, selected, hovered, disabled

// The drawings served next to the built-in ones.
std::vector<BitmapDrawing> EditBitmapDrawings();
