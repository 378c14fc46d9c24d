#pragma once
// Bitmaps of the sliders, the map and camera tab strips and the preferences page list, and
// the layouts their users cut them by.
#include <QImage>
#include <functional>
#include <vector>

#include "platform/com/WinTypes.h"

struct BitmapDrawing {
    UINT id;
    int bitsPixel;
    std::function<QImage()> draw;
};
// The drawings served next to the built-in ones.
std::vector<BitmapDrawing> FrameBitmapDrawings();

// Slider channels: one source of left cap, filled track, empty track and right cap.
constexpr UINT IDB_VOLUME_CHANNEL = 354;
constexpr UINT IDB_VOLUME_THUMB = 355;   // 4 frames, 32-bit
constexpr UINT IDB_STEP_CHANNEL = 559;
constexpr UINT IDB_STEP_THUMB = 560;     // 4 frames, 32-bit
constexpr UINT IDB_SEEK_CHANNEL = 604;
constexpr UINT IDB_SEEK_THUMB = 605;     // 4 frames, 32-bit
constexpr UINT IDB_SEEK_EXTRA = 606;
constexpr int kSliderCapWidth = 4;
constexpr int kSliderTrackWidth = 2;
constexpr int kSliderChannelHeight = 20;
constexpr int kSeekChannelHeight = 14;

// Tabs of the map strip (road map, satellite) and the preferences page buttons.
constexpr UINT IDB_MAP_TAB_ROAD = 444;
constexpr UINT IDB_MAP_TAB_SATELLITE = 445;
constexpr UINT IDB_PREFERENCE_PAGE = 581;
