/*
 * Checks bitmap drawing, off-screen painting and the bitmap resources by painting into small
 * images and comparing pixels. Source bitmaps are filled with one colour or set pixel by pixel, so
 * the expected values can be worked out by hand. A CMemDC brings its surface to the target when it
 * is destroyed, so the tests that check the finished target close an inner block first. The
 * resource tests load bitmaps by ID, cut strips into frames and compare the frames with each
 * other.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QPicture>

#include "controls/BitmapPainter.h"
#include "controls/MemDC.h"
#include "resources/BitmapResources.h"

namespace {

// Only a depth of 32 gets an image format with alpha. The depth is also passed to Create by
// itself, since a 24 bit bitmap is built here from a 32 bit RGB32 image.
CBitmap Solid(int w, int h, QColor c, int bpp)
{
    QImage img(w, h, bpp == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    img.fill(c);
    CBitmap b;
    b.Create(img, bpp);
    return b;
}

// Columns of row y that hold the colour.
int CountColumns(const QImage& img, int y, QColor c)
{
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        n += img.pixelColor(x, y) == c ? 1 : 0;
    return n;
}

} // namespace

TEST(BitmapPainter, PremultiplyRoundsDownAndLeavesOpaqueBitmapsAlone)
{
    struct Row {
        QRgb in;
        QRgb out;
    };
    // Each channel becomes channel * alpha / 255, rounded down: 200 * 128 / 255 is 100.4 and gives
    // 100. At alpha 1, 255 stays at 1 while 254 falls to 0.
    const std::vector<Row> rows = {
        {qRgba(50, 100, 200, 128), qRgba(25, 50, 100, 128)},
        {qRgba(50, 100, 200, 0), qRgba(0, 0, 0, 0)},
        {qRgba(50, 100, 200, 255), qRgba(50, 100, 200, 255)},
        {qRgba(255, 1, 254, 1), qRgba(1, 0, 0, 1)},
    };
    for (const Row& row : rows) {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setPixel(0, 0, row.in);
        CBitmap b;
        b.Create(img, 32);
        CBitmapPainter::PremultiplyAlpha(&b);
        EXPECT_TRUE(b.IsPremultiplied());
        // Reads the stored 32 bit value straight from the scan line, with no colour conversion in
        // between.
        EXPECT_EQ(reinterpret_cast<const QRgb*>(b.Image().constScanLine(0))[0], row.out) << std::hex << row.in;
    }

    CBitmap opaque = Solid(2, 2, QColor(10, 20, 30), 24);
    // An unchanged generation shows that the call did not touch the 24 bit bitmap.
    const quint64 before = opaque.Generation();
    CBitmapPainter::PremultiplyAlpha(&opaque);
    EXPECT_EQ(opaque.Generation(), before);
    EXPECT_FALSE(opaque.IsPremultiplied());
}

TEST(BitmapPainter, DrawBitmapClipsAtTheGivenEdges)
{
    struct Row {
        int x, clipRight;
        int firstColumn;  // -1: nothing drawn
        int columns;
    };
    // clipRight is a canvas coordinate, not a width: a bitmap 40 wide at x 80 with a clip at 100
    // keeps 100 - 80 = 20 columns.
    const std::vector<Row> rows = {
        {-10, 0, 0, 40},   // x below 0 is taken as 0, nothing cut
        {80, 100, 80, 20}, // cut to the clip
        {101, 100, -1, 0}, // past the clip
        {150, 0, 150, 40}, // 0 never clips
    };
    const CBitmap red = Solid(40, 5, Qt::red, 24);
    for (const Row& row : rows) {
        QImage canvas(200, 10, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before the canvas is read.
            QPainter p(&canvas);
            CBitmapPainter::DrawBitmap(&p, &red, row.x, 2, row.clipRight, 0);
        }
        // The bitmap is drawn at y 2 and is 5 high, so row 3 crosses it.
        EXPECT_EQ(CountColumns(canvas, 3, Qt::red), row.columns) << row.x;
        if (row.firstColumn >= 0) {
            EXPECT_EQ(canvas.pixelColor(row.firstColumn, 3), QColor(Qt::red));
        }
    }
    // Clip bottom works the same way down the bitmap.
    QImage canvas(50, 50, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        CBitmapPainter::DrawBitmap(&p, &red, 0, 0, 0, 3);
    }
    // The clip edge itself is left out: with 3, rows 0 to 2 are drawn and row 3 stays white
    // although the bitmap has five rows.
    EXPECT_EQ(canvas.pixelColor(5, 2), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(5, 3), QColor(Qt::white));
}

TEST(BitmapPainter, OpaqueBitmapsShowBlackAsTransparentAndAlphaBlends)
{
    QImage img(2, 1, QImage::Format_RGB32);
    img.setPixelColor(0, 0, Qt::black);
    img.setPixelColor(1, 0, Qt::blue);
    CBitmap keyed;
    keyed.Create(img, 24);
    QImage alphaImg(1, 1, QImage::Format_ARGB32);
    alphaImg.setPixel(0, 0, qRgba(255, 0, 0, 128));
    CBitmap half;
    half.Create(alphaImg, 32);
    // Turns the pixel into (128, 0, 0, 128), the form in which it is then blended.
    CBitmapPainter::PremultiplyAlpha(&half);

    QImage canvas(4, 1, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        CBitmapPainter::DrawBitmap(&p, &keyed, 0, 0, 0, 0);
        CBitmapPainter::DrawBitmap(&p, &half, 3, 0, 0, 0);
    }
    // The black pixel leaves the white canvas showing, while the blue one beside it is drawn.
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(1, 0), QColor(Qt::blue));
    const QColor blended = canvas.pixelColor(3, 0);
    // Half-covered white adds 127 to each channel: red is 128 + 127 = 255 and green 0 + 127. The
    // tolerance on green allows for rounding in the blend.
    EXPECT_EQ(blended.red(), 255);
    EXPECT_NEAR(blended.green(), 127, 2);
}

TEST(BitmapPainter, CutsColumnsAndFrames)
{
    QImage img(10, 3, QImage::Format_RGB32);
    // Red tells the source column and green the row, so a pixel of a cut shows where it came from.
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 3; ++y)
            img.setPixelColor(x, y, QColor(x * 20, y * 50, 7));
    CBitmap src;
    src.Create(img, 24);
    auto copy = SkinCutBitmap(&src, 0, 10);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Image(), src.Image());
    auto five = SkinCutBitmap(&src, 3, 5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->GetWidth(), 5);
    EXPECT_EQ(five->GetWidthBytes(), 16);  // 15 bytes padded to an even count
    // Column 0 of the cut is column 3 of the source: 3 * 20 = 60, and row 2 gives 2 * 50 = 100.
    EXPECT_EQ(five->Image().pixelColor(0, 2), QColor(60, 100, 7));
    // Columns 8 to 12 run past the width of 10, so the result is null and not a shorter bitmap.
    EXPECT_FALSE(SkinCutBitmap(&src, 8, 5));

    CBitmap strip = Solid(403, 10, Qt::gray, 24);
    std::vector<CBitmap> frames;
    int fw = 0;
    int fh = 0;
    ASSERT_TRUE(CutFrames(strip, 4, 1, &frames, &fw, &fh));
    // 403 / 4 is 100, and the 3 columns left over are dropped.
    EXPECT_EQ(fw, 100);
    EXPECT_EQ(fh, 10);
    EXPECT_EQ(frames.size(), 4u);

    // Regression: a strip narrower than its frame count used to give frames 0 pixels wide.
    CBitmap narrow = Solid(3, 10, Qt::gray, 24);
    EXPECT_FALSE(CutFrames(narrow, 4, 1, &frames, &fw, &fh));
    // A failed cut leaves the caller's frames and sizes as the last successful one set them.
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_EQ(fw, 100);
    EXPECT_FALSE(CutFrames(strip, 0, 1, &frames, &fw, &fh));
    EXPECT_FALSE(LoadFrameStrip(1, 4, 1, &frames, &fw, &fh));
}

TEST(MemDC, CopyFirstKeepsWhatTheTargetShowedAndDrawsInPlace)
{
    QImage target(40, 30, QImage::Format_RGB32);
    target.fill(Qt::darkGreen);
    // A mark inside the area, which only survives if the surface starts out with the target's own
    // pixels.
    target.setPixelColor(12, 12, Qt::yellow);
    const QImage before = target;
    {
        QPainter p(&target);
        const QRect area(10, 10, 20, 10);
        // TRUE copies the target into the surface first, so destroying it without any painting
        // must give back the same image.
        CMemDC dc(&p, &area, TRUE);
        EXPECT_TRUE(dc.IsOffScreen());
    }
    EXPECT_EQ(target, before);

    {
        QPainter p(&target);
        const QRect area(10, 10, 20, 10);
        CMemDC dc(&p, &area, TRUE);
        // Drawing uses the target's coordinates, not ones counted from the area's corner: (20, 15)
        // lands on (20, 15).
        dc->fillRect(QRect(20, 15, 2, 2), Qt::red);
        // Nothing reaches the target until the surface goes.
        EXPECT_EQ(target.pixelColor(20, 15), QColor(Qt::darkGreen));
    }
    EXPECT_EQ(target.pixelColor(20, 15), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(12, 12), QColor(Qt::yellow));
}

TEST(MemDC, WithoutCopyFirstUnpaintedPartsShowTheBackground)
{
    QImage target(40, 30, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        // With FALSE, the parts of the area that nobody paints take this background colour. Pixels
        // outside the area, such as (30, 25), stay as they were.
        p.setBackground(QColor(0x31, 0x31, 0x31));
        const QRect area(0, 0, 20, 20);
        CMemDC dc(&p, &area, FALSE);
        dc->fillRect(QRect(0, 0, 5, 5), Qt::red);
    }
    EXPECT_EQ(target.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(10, 10), QColor(0x31, 0x31, 0x31));
    EXPECT_EQ(target.pixelColor(30, 25), QColor(Qt::white));
}

TEST(MemDC, WithoutARectTheClipBoxIsTheArea)
{
    QImage target(40, 30, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter p(&target);
    p.setClipRect(QRect(5, 6, 10, 8));
    // Declared after the painter, so it is destroyed first, while the painter is still active.
    CMemDC dc(&p, nullptr, TRUE);
    EXPECT_EQ(dc.GetRect(), QRect(5, 6, 10, 8));
}

TEST(MemDC, APrinterLikeTargetIsDrawnOnDirectly)
{
    // A QPicture records paint commands and has no pixels to copy from, so the CMemDC hands out
    // the caller's painter instead of a surface.
    QPicture picture;
    QPainter p(&picture);
    {
        const QRect area(0, 0, 50, 50);
        CMemDC dc(&p, &area, TRUE);
        EXPECT_FALSE(dc.IsOffScreen());
        EXPECT_EQ(dc.GetPainter(), &p);
        dc->fillRect(QRect(1, 2, 3, 4), Qt::red);
    }
    // The painter belongs to the caller, and the end of the CMemDC must not end it.
    EXPECT_TRUE(p.isActive());
    p.end();
    // The bounds cover just the filled rectangle. Copying a surface over would have recorded the
    // whole 50 by 50 area.
    EXPECT_EQ(picture.boundingRect(), QRect(1, 2, 3, 4));
}

TEST(Resources, EveryBitmapHasItsLayout)
{
    struct Row {
        UINT id;
        int width, height, bpp;
    };
    const std::vector<Row> rows = {
        {IDB_SPLASH, 425, 159, 24},
        {IDB_BUTTON_PRIMARY, 480, 34, 24},
        {IDB_BUTTON_SECONDARY, 480, 34, 24},
        {IDB_SCROLLBAR, 144, 48, 24},
        {IDB_MENU_ICONS, kMenuIconWidth * kMenuIconCount, kMenuIconHeight, 24},
        {IDB_PROGRESS, 10, 12, 24},
        {440, 69, 34, 24},
        {627, 3, 34, 24},
        {471, 109, 26, 24},
        {IDB_PROJECT_TAB_CLOSE, 56, 14, 32},
    };
    for (const Row& row : rows) {
        BitmapResource res;
        ASSERT_TRUE(LoadBitmapResource(row.id, &res)) << row.id;
        EXPECT_EQ(res.image.size(), QSize(row.width, row.height)) << row.id;
        EXPECT_EQ(res.bitsPixel, row.bpp) << row.id;
    }
    // Goes through every ID the resources report, so bitmaps missing from the table above are at
    // least checked for loading and having an image.
    for (UINT id : BitmapResourceIds()) {
        BitmapResource res;
        ASSERT_TRUE(LoadBitmapResource(id, &res));
        EXPECT_FALSE(res.image.isNull()) << id;
    }
}

TEST(Resources, StateFramesDifferAndTheIconStripKeepsItsKey)
{
    // Four frames of a button strip are four different looks.
    for (UINT id : {IDB_BUTTON_PRIMARY, IDB_BUTTON_SECONDARY, IDB_PROJECT_TAB, IDB_GRIP_UP, 621u}) {
        std::vector<CBitmap> frames;
        int fw = 0;
        int fh = 0;
        ASSERT_TRUE(LoadFrameStrip(id, 4, 1, &frames, &fw, &fh));
        // The inner loop starts at a + 1, so each of the six pairs is compared once.
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                EXPECT_NE(frames[a].Image(), frames[b].Image()) << id << " frames " << a << "," << b;
    }
    // Check boxes: the checked row differs from the unchecked one in every state.
    std::vector<CBitmap> check;
    int fw = 0;
    int fh = 0;
    ASSERT_TRUE(LoadFrameStrip(IDB_CHECKBOX, 4, 2, &check, &fw, &fh));
    // Frames are numbered row by row: with four across, frame 4 + s is the checked look of the
    // unchecked frame s.
    for (int s = 0; s < 4; ++s)
        EXPECT_NE(check[s].Image(), check[4 + s].Image());

    BitmapResource icons;
    ASSERT_TRUE(LoadBitmapResource(IDB_MENU_ICONS, &icons));
    // Magenta is the key colour, expected here in the top left corner of the copy icon.
    EXPECT_EQ(icons.image.pixelColor(kMenuIconCopy * kMenuIconWidth, 0), QColor(255, 0, 255));
    // No blended edge mixes the key into an icon: every pixel is the key or clearly not it.
    int mixed = 0;
    for (int y = 0; y < icons.image.height(); ++y)
        for (int x = 0; x < icons.image.width(); ++x) {
            const QColor c = icons.image.pixelColor(x, y);
            // Counts near misses of the key: (230, 30, 230) would count, the exact key does not.
            if (c != QColor(255, 0, 255) && c.red() > 200 && c.blue() > 200 && c.green() < 60)
                ++mixed;
        }
    EXPECT_EQ(mixed, 0);

    BitmapResource close;
    ASSERT_TRUE(LoadBitmapResource(IDB_PROJECT_TAB_CLOSE, &close));
    EXPECT_EQ(qAlpha(close.image.pixel(0, 0)), 0);  // round: the corners are clear
}

TEST(Resources, OtherPartsRegisterTheirOwnBitmapsOnce)
{
    constexpr UINT kId = 60001;
    int draws = 0;
    ASSERT_TRUE(RegisterBitmapResource(kId, 24, [&] {
        ++draws;
        return DrawGlyphButtonStrip(28, 24, SkinGlyph::Play, false);
    }));
    // An ID can be taken only once. The refused 4 by 4 image must not replace the first drawing,
    // which the frame size at the end confirms.
    EXPECT_FALSE(RegisterBitmapResource(kId, 24, [] { return QImage(4, 4, QImage::Format_RGB32); }));
    EXPECT_FALSE(RegisterBitmapResource(IDB_BUTTON_PRIMARY, 24, [] { return QImage(4, 4, QImage::Format_RGB32); }));
    // The ID is free here, so it is the depth of 16 that gets refused.
    EXPECT_FALSE(RegisterBitmapResource(kId + 1, 16, [] { return QImage(4, 4, QImage::Format_RGB32); }));
    std::vector<CBitmap> frames;
    int fw = 0;
    int fh = 0;
    ASSERT_TRUE(LoadFrameStrip(kId, 4, 1, &frames, &fw, &fh));
    ASSERT_TRUE(LoadFrameStrip(kId, 4, 1, &frames, &fw, &fh));
    // Two loads ran the drawing function once, so its image is kept after first use.
    EXPECT_EQ(draws, 1);
    // DrawGlyphButtonStrip takes the size of one button and draws four side by side, so a strip
    // 112 wide is cut back into frames of 28.
    EXPECT_EQ(QSize(fw, fh), QSize(28, 24));
}

TEST(Resources, EveryGlyphMarksItsButton)
{
    // The same button without a glyph, as the base for comparison.
    const QImage blank = DrawGlyphButtonStrip(30, 26, SkinGlyph::None, false);
    // Walks the enum by value, so a glyph placed after ArrowRight would need this end moved to be
    // covered.
    for (int g = static_cast<int>(SkinGlyph::Play); g <= static_cast<int>(SkinGlyph::ArrowRight); ++g) {
        const QImage strip = DrawGlyphButtonStrip(30, 26, static_cast<SkinGlyph>(g), false);
        ASSERT_EQ(strip.size(), QSize(120, 26));
        // Compares only the first of the four frames.
        EXPECT_NE(strip.copy(0, 0, 30, 26), blank.copy(0, 0, 30, 26)) << g;
    }
    // A width of 0 gives a null image.
    EXPECT_TRUE(DrawGlyphButtonStrip(0, 26, SkinGlyph::Play, true).isNull());
}
