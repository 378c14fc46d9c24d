#pragma once
// The join tool bars' images: bitmaps 308 (enabled) and 311 (disabled), 21 x 20 images on the
// mask colour RGB(192,192,192), registered with the program's bitmaps on first use.
#include <QIcon>

constexpr unsigned IDB_JOIN_TOOLS = 308;
constexpr unsigned IDB_JOIN_TOOLS_DISABLED = 311;
constexpr int kJoinToolImageWidth = 21;
constexpr int kJoinToolImageHeight = 20;

// Images by index: 0 start, 1 save, 2 load, 3 add, 4 delete, 5 up, 6 down, 7 join manager,
// 8 cancel.
enum JoinToolImage : int {
    JTI_START = 0, JTI_SAVE, JTI_LOAD, JTI_ADD, JTI_DELETE, JTI_UP, JTI_DOWN, JTI_MANAGER, JTI_CANCEL, JTI_COUNT
};

void RegisterJoinToolBitmaps();
// The image cut from both bitmaps, the mask colour transparent.
QIcon JoinToolIcon(int image);
