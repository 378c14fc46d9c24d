/*
 * Loads skin bitmaps from resources, cuts them into frames or parts, and draws them. Transparency
 * depends on the bit depth: 32-bit bitmaps are blended by alpha, premultiplied first if need be,
 * while DrawBitmap treats black as transparent in all others. Cutting copies the pixels, so the
 * source strip can go once the pieces exist. CThreePartSkin builds on the same loading and cutting
 * to draw a bar of any width from fixed ends and a stretched middle.
 */
#include "BitmapPainter.h"

#include <QPainter>
#include <QPixmap>

#include "resources/BitmapResources.h"

// Changes the bitmap in place. One already premultiplied is left alone, as a second pass would
// darken its half-transparent pixels.
void CBitmapPainter::PremultiplyAlpha(CBitmap* bitmap)
{
    if (!bitmap || bitmap->IsNull() || bitmap->GetBitsPixel() != 32 || bitmap->IsPremultiplied())
        return;
    QImage img = bitmap->Image().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const uint a = qAlpha(row[x]);
            // Example: red 200 at alpha 128 becomes 200 * 128 / 255 = 100. Opaque pixels keep
            // their colour, and fully transparent ones become 0.
            row[x] = qRgba(qRed(row[x]) * a / 255, qGreen(row[x]) * a / 255, qBlue(row[x]) * a / 255, static_cast<int>(a));
        }
    }
    // The bytes are premultiplied now; say so without letting Qt convert them again.
    img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    bitmap->Attach(img, true);
}

namespace {
// A 24-bit bitmap with its black pixels made transparent.
QImage BlackKeyed(const QImage& src)
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The mask leaves alpha out of the test. 0xFF000000 becomes 0, fully transparent, while
        // the near-black 0xFF000001 stays opaque.
        for (int x = 0; x < img.width(); ++x)
            if ((row[x] & 0x00FFFFFF) == 0)
                row[x] = 0;
    }
    return img;
}

QImage Premultiplied(const CBitmap& bitmap)
{
    if (bitmap.IsPremultiplied())
        return bitmap.Image();
    // Works on a copy, as drawing must not alter the caller's bitmap. The conversion is repeated
    // at each draw, so a bitmap drawn often gains from one PremultiplyAlpha beforehand.
    CBitmap copy = bitmap;
    CBitmapPainter::PremultiplyAlpha(&copy);
    return copy.Image();
}
} // namespace

// The clip values are coordinates, not sizes, and 0 means no limit. A negative x shifts the whole
// bitmap to 0 and doesn't cut its left side.
void CBitmapPainter::DrawBitmap(QPainter* dc, const CBitmap* bitmap, int x, int y, int clipRight, int clipBottom)
{
    if (!dc || !bitmap || bitmap->IsNull())
        return;
    if (x < 0)
        x = 0;
    int width = bitmap->GetWidth();
    int height = bitmap->GetHeight();
    if (clipRight != 0) {
        if (x > clipRight)
            return;
        // At x = 90 with a width of 32 and clipRight 100, 10 columns remain.
        if (x + width > clipRight)
            width = clipRight - x;
    }
    if (clipBottom != 0) {
        if (y > clipBottom)
            return;
        if (y + height > clipBottom)
            height = clipBottom - y;
    }
    // Catches a position exactly on the clip edge, which passes the tests above with nothing left
    // to draw.
    if (width <= 0 || height <= 0)
        return;
    const QImage source = bitmap->GetBitsPixel() == 32 ? Premultiplied(*bitmap) : BlackKeyed(bitmap->Image());
    dc->save();
    dc->setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc->drawImage(QPoint(x, y), source, QRect(0, 0, width, height));
    dc->restore();
}

std::unique_ptr<CBitmap> SkinCutBitmap(const CBitmap* source, int x, int width)
{
    // A range reaching outside the source is refused, not shortened.
    if (!source || source->IsNull() || x < 0 || width <= 0 || x + width > source->GetWidth())
        return nullptr;
    auto cut = std::make_unique<CBitmap>();
    const QImage part = source->Image().copy(x, 0, width, source->GetHeight());
    cut->Create(part, source->GetBitsPixel());
    // Carries the premultiplied mark over to the cut; without it, drawing would multiply the
    // colours by alpha again.
    if (source->IsPremultiplied())
        cut->Attach(part, true);
    return cut;
}

BOOL LoadSkinBitmap(UINT id, CBitmap* bitmap)
{
    BitmapResource res;
    if (!bitmap || !LoadBitmapResource(id, &res))
        return FALSE;
    return bitmap->Create(res.image, res.bitsPixel);
}

BOOL CutFrames(const CBitmap& strip, int frames, int rows, std::vector<CBitmap>* out, int* frameWidth, int* frameHeight)
{
    if (strip.IsNull() || frames <= 0 || rows <= 0 || !out)
        return FALSE;
    // Whole division: a strip 100 wide with 3 frames gives frames of 33, and the last column is
    // left out.
    const int fw = strip.GetWidth() / frames;
    const int fh = strip.GetHeight() / rows;
    if (fw <= 0 || fh <= 0)
        return FALSE;
    // Filled row by row, so a frame's index is r * frames + f: with 4 frames a row, frame 1 of row
    // 2 is at 9. The finished list replaces what out held.
    std::vector<CBitmap> cut;
    for (int r = 0; r < rows; ++r) {
        for (int f = 0; f < frames; ++f) {
            CBitmap frame;
            frame.Create(strip.Image().copy(f * fw, r * fh, fw, fh), strip.GetBitsPixel());
            cut.push_back(std::move(frame));
        }
    }
    *out = std::move(cut);
    if (frameWidth)
        *frameWidth = fw;
    if (frameHeight)
        *frameHeight = fh;
    return TRUE;
}

BOOL LoadFrameStrip(UINT id, int frames, int rows, std::vector<CBitmap>* out, int* frameWidth, int* frameHeight)
{
    CBitmap strip;
    if (!LoadSkinBitmap(id, &strip))
        return FALSE;
    return CutFrames(strip, frames, rows, out, frameWidth, frameHeight);
}

// Scales the source part to the target. Bitmaps that aren't 32-bit overwrite what lies beneath,
// black pixels included, unlike in DrawBitmap.
void DrawBitmapPart(QPainter* dc, const QRect& target, const CBitmap& bitmap, const QRect& source)
{
    if (!dc || bitmap.IsNull() || target.isEmpty())
        return;
    dc->save();
    dc->setCompositionMode(bitmap.GetBitsPixel() == 32 ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    dc->drawImage(target, bitmap.GetBitsPixel() == 32 ? Premultiplied(bitmap) : bitmap.Image(), source);
    dc->restore();
}

QIcon LoadMenuIcon(int position)
{
    BitmapResource res;
    if (!LoadBitmapResource(IDB_MENU_ICONS, &res))
        return QIcon();
    // The key made transparent pixel by pixel: a mask bitmap from the image's own mask turns
    // the other way round (QBitmap counts the image's set bits as opaque), leaving the key.
    QImage cell = res.image.copy(position * kMenuIconWidth, 0, kMenuIconWidth, kMenuIconHeight).convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(0xFF, 0x00, 0xFF);  // kMenuIconKey
    for (int y = 0; y < cell.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
        // Setting the alpha bits before comparing makes the match depend on colour alone.
        for (int x = 0; x < cell.width(); ++x)
            if ((line[x] | 0xFF000000u) == key)
                line[x] = 0;
    }
    return QIcon(QPixmap::fromImage(cell));
}

void CThreePartSkin::Reset()
{
    left.reset();
    middle.reset();
    right.reset();
}

// Takes the parts side by side: widths 4, 10 and 4 start at 0, 4 and 14. If loading fails, all
// three stay empty. A part that doesn't fit the source is null, yet the result is still true; Draw
// passes over it.
bool CThreePartSkin::Cut(UINT id, int l, int m, int r)
{
    Reset();
    CBitmap source;
    if (!LoadSkinBitmap(id, &source))
        return false;
    left = SkinCutBitmap(&source, 0, l);
    middle = SkinCutBitmap(&source, l, m);
    right = SkinCutBitmap(&source, l + m, r);
    return true;
}

void CThreePartSkin::Draw(QPainter* dc, int width) const
{
    const int lw = LeftWidth();
    const int rw = RightWidth();
    if (left)
        dc->drawImage(0, 0, left->Image());
    if (right)
        dc->drawImage(width - rw, 0, right->Image());
    // The middle is stretched across the gap: with a width of 200 and ends of 4, it covers 192
    // pixels from x = 4. It is left out when the ends leave no room.
    if (middle && lw < width - rw)
        dc->drawImage(QRect(lw, 0, width - rw - lw, middle->GetHeight()), middle->Image());
}
