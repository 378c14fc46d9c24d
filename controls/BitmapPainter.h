#pragma once
// Drawing of skin bitmaps: premultiplied alpha, colour-keyed copies, column cuts, and the
// strips of state frames every skinned control is drawn from.
#include <QIcon>
#include <QToolBar>
#include <memory>
#include <vector>

#include "platform/win/Gdi.h"

class QPainter;

class CBitmapPainter {
public:
    virtual ~CBitmapPainter() = default;

    // 32-bit bitmaps only: each colour byte becomes value * alpha / 255, rounded down.
    static void PremultiplyAlpha(CBitmap* bitmap);
    // Whole bitmap at (x, y) (x below 0 taken as 0), clipped at clipRight / clipBottom when
    // they are not 0. 32-bit: alpha blended (premultiplied first); others: black is transparent.
    static void DrawBitmap(QPainter* dc, const CBitmap* bitmap, int x, int y, int clipRight, int clipBottom);
};

// Columns x .. x + width - 1 of the source over its full height; null when they lie outside.
std::unique_ptr<CBitmap> SkinCutBitmap(const CBitmap* source, int x, int width);

// Loads a BITMAP resource of the program.
BOOL LoadSkinBitmap(UINT id, CBitmap* bitmap);
// Cuts a bitmap into rows x frames equal frames (left to right, top row first); the frame width
// is the width / frames, columns left over at the right are ignored. FALSE, leaving *out
// untouched, when the bitmap is empty or too small to give every frame a pixel.
BOOL CutFrames(const CBitmap& strip, int frames, int rows, std::vector<CBitmap>* out, int* frameWidth, int* frameHeight);
// Both in one.
BOOL LoadFrameStrip(UINT id, int frames, int rows, std::vector<CBitmap>* out, int* frameWidth, int* frameHeight);

// A skin background of three column pieces: left, a middle stretched across, right.
struct CThreePartSkin {
    std::unique_ptr<CBitmap> left, middle, right;
    // Loads the resource and cuts [0, l), [l, l + m), [l + m, l + m + r); false (and no
    // pieces) when the resource does not load.
    bool Cut(UINT id, int l, int m, int r);
    void Reset();
    int LeftWidth() const { return left ? left->GetWidth() : 0; }
    int RightWidth() const { return right ? right->GetWidth() : 0; }
    // The left piece at 0, the right one ending at the width, the middle stretched between at
    // its own height; missing pieces are skipped.
    void Draw(QPainter* dc, int width) const;
};

// Image of the menu icon strip (IDB_MENU_ICONS) at a position, its magenta key transparent.
QIcon LoadMenuIcon(int position);

// Draws part of a bitmap: premultiplied 32-bit ones blended, others copied.
void DrawBitmapPart(QPainter* dc, const QRect& target, const CBitmap& bitmap, const QRect& source);

class CColorToolBar : public QToolBar {
public:
    using QToolBar::QToolBar;
    ~CColorToolBar() override = default;
};
