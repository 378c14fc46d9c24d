#pragma once
// How a video stream's pictures are turned for display. Phones record the sensor's rows as
// they come and store the turn in the stream's display matrix; every picture we show or save as
// an image goes through here so that it stands as the camera held it.
#include <cstdint>

#include "FfmpegPtr.h"

namespace ff {

// One of the eight turns and mirrors of a rectangle. Pixel (x, y) of a w x h picture lands on
// (xx*x + xy*y, yx*x + yy*y), moved back into the picture's rectangle.
struct Orientation {
    int xx = 1, xy = 0, yx = 0, yy = 1;

    bool IsIdentity() const { return xx == 1 && yy == 1; }
    // A quarter turn: the shown picture is h x w.
    bool SwapsSize() const { return xx == 0; }
    // The shown size of a w x h picture.
    int ShownWidth(int w, int h) const { return SwapsSize() ? h : w; }
    int ShownHeight(int w, int h) const { return SwapsSize() ? w : h; }
    bool operator==(const Orientation&) const = default;
};

// From a display matrix (nine 32-bit values as libavutil lays them out); identity for a null
// matrix and for any turn that is not a multiple of 90 degrees (those we leave as stored).
Orientation OrientationOfMatrix(const int32_t* matrix);
// The stream's display matrix (AV_PKT_DATA_DISPLAYMATRIX side data), identity without one.
Orientation OrientationOf(const AVStream* st);

// Copies a w x h picture of 32-bit pixels turned as o into a picture of the shown size. A
// stride may be negative (bottom-up rows: the pointer is then to the top row, last in memory).
void OrientPixels32(const uint8_t* src, int64_t srcStride, int w, int h, uint8_t* dst, int64_t dstStride,
                    const Orientation& o);

} // namespace ff
