#include "Orientation.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
}

namespace ff {

namespace {

// A matrix entry in 16.16 fixed point read as -1, 0 or 1; 2 when it is none of them.
int UnitOf(int32_t v)
{
    constexpr int32_t kOne = 1 << 16, kSlack = kOne / 64;
    if (std::abs(v) < kSlack)
        return 0;
    if (std::abs(std::abs(int64_t(v)) - kOne) < kSlack)
        return v > 0 ? 1 : -1;
    return 2;
}

} // namespace

Orientation OrientationOfMatrix(const int32_t* m)
{
    if (!m)
        return {};
    const double angle = av_display_rotation_get(m);
    if (std::isnan(angle) || std::abs(angle / 90.0 - std::round(angle / 90.0)) > 1.0 / 90.0)
        return {};
    // libavutil maps (p, q) to (a*p + c*q, b*p + d*q) with a, b, c, d = m[0], m[1], m[3], m[4],
    // in rows that run downwards as ours do.
    Orientation o {UnitOf(m[0]), UnitOf(m[3]), UnitOf(m[1]), UnitOf(m[4])};
    const int det = o.xx * o.yy - o.xy * o.yx;
    const bool unit = std::abs(o.xx) <= 1 && std::abs(o.xy) <= 1 && std::abs(o.yx) <= 1 && std::abs(o.yy) <= 1;
    if (!unit || (det != 1 && det != -1))
        return {};
    return o;
}

Orientation OrientationOf(const AVStream* st)
{
    if (!st)
        return {};
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return {};
    int32_t m[9];
    std::memcpy(m, data, sizeof m);
    return OrientationOfMatrix(m);
}

void OrientPixels32(const uint8_t* src, int64_t srcStride, int w, int h, uint8_t* dst, int64_t dstStride, const Orientation& o)
{
    if (w <= 0 || h <= 0)
        return;
    const int dw = o.ShownWidth(w, h), dh = o.ShownHeight(w, h);
    // Where shown pixel (u, v) comes from: the transpose of the turn, its offset undone.
    const int ox = (o.xx < 0 ? w - 1 : 0) + (o.xy < 0 ? h - 1 : 0);
    const int oy = (o.yx < 0 ? w - 1 : 0) + (o.yy < 0 ? h - 1 : 0);
    const auto at = [&](int u, int v) {
        const int x = o.xx * (u - ox) + o.yx * (v - oy);
        const int y = o.xy * (u - ox) + o.yy * (v - oy);
        return src + int64_t(y) * srcStride + int64_t(x) * 4;
    };
    const int64_t step = int64_t(o.xx) * 4 + int64_t(o.xy) * srcStride;
    for (int v = 0; v < dh; ++v) {
        const uint8_t* s = at(0, v);
        auto* d = reinterpret_cast<uint32_t*>(dst + int64_t(v) * dstStride);
        for (int u = 0; u < dw; ++u, s += step)
            std::memcpy(d + u, s, 4);
    }
}

} // namespace ff
