/*
 * Works out which stretch of the timeline is visible and maps it to pixels and back. Two values
 * hold the state, m_zoom and m_visibleStart; the visible span follows from the zoom and Length(),
 * so it shrinks when fragments collapse. Changes to zoom, scroll or width pass through
 * ClampView(), which keeps the zoom between 1 and MaxZoom() and the range inside the timeline.
 */
#include "TimelineModel.h"

// The model's zoom and scroll: the visible span of the timeline and its pixel axis.
#include <algorithm>
#include <cmath>

namespace slider {

namespace {
constexpr int64_t kSecond = 10000000;
constexpr double kPixelsPerTick = 100.0;  // a labelled tick every this many pixels
} // namespace

void CTimelineModel::SetWidth(int32_t px)
{
    m_width = std::max(1, px);
    ClampView();
    Touch();
}

const std::vector<ZoomStepInfo>& CTimelineModel::ZoomStepInfos()
{
    static const std::vector<ZoomStepInfo> steps = {
        {"Reset Zoom", 0, -1},         {"5 seconds", 5 * kSecond, -1},  {"1 second", kSecond, -1},
        {"Frame Mode", -1, 1},         {"50 milliseconds", 500000, 0}, {"10 milliseconds", 100000, 0},
        {"1 millisecond", 10000, 0},
    };
    return steps;
}

double CTimelineModel::MaxZoom() const
{
    // At 1000 pixels the smallest span is 100000 units, or 10 ms, so a one-minute timeline of
    // 600000000 units can zoom in 6000 times. A timeline shorter than that span stays at 1.
    const double minSpan = 10000.0 * m_width / kPixelsPerTick;  // a millisecond per tick
    return std::max(1.0, static_cast<double>(Length()) / minSpan);
}

std::vector<double> CTimelineModel::ZoomSteps() const
{
    std::vector<double> out;
    const double top = MaxZoom();
    for (const ZoomStepInfo& s : ZoomStepInfos()) {
        // Frame mode shows a few frames per tick, kept between its neighbouring steps.
        const int64_t tick = s.tick < 0 ? std::clamp<int64_t>(m_frameDuration * 5 / 2, 600000, 9000000) : s.tick;
        // A step's span is its tick times the number of ticks that fit: the one-second step at
        // 1000 pixels covers 10 s, which is zoom 6 on a one-minute timeline.
        const double z = tick == 0 ? 1.0 : static_cast<double>(Length()) / (tick * m_width / kPixelsPerTick);
        out.push_back(std::clamp(z, 1.0, top));
    }
    return out;
}

// On a short timeline several steps can share zoom 1; the last of them is then reported. The small
// tolerance absorbs rounding.
int32_t CTimelineModel::ZoomStep() const
{
    const std::vector<double> steps = ZoomSteps();
    int32_t best = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(steps.size()); ++i)
        if (steps[i] <= m_zoom * (1 + 1e-9))
            best = i;
    return best;
}

void CTimelineModel::SetZoomStep(int32_t step)
{
    const std::vector<double> steps = ZoomSteps();
    SetZoom(steps[std::clamp<int32_t>(step, 0, static_cast<int32_t>(steps.size()) - 1)]);
}

void CTimelineModel::ZoomByStep(bool in)
{
    const std::vector<double> steps = ZoomSteps();
    const int32_t cur = ZoomStep();
    if (in) {
        for (int32_t i = cur + 1; i < static_cast<int32_t>(steps.size()); ++i)
            if (steps[i] > m_zoom * (1 + 1e-9))
                return SetZoom(steps[i]);
    } else if (steps[cur] < m_zoom * (1 - 1e-9)) {
        // Between two steps, zooming out first lands on the step just below.
        SetZoom(steps[cur]);
    } else if (cur > 0) {
        SetZoom(steps[cur - 1]);
    }
}

void CTimelineModel::ResetZoom(bool whole) { SetZoom(whole ? 1.0 : MaxZoom()); }

int64_t CTimelineModel::VisibleSpan() const
{
    const int64_t len = Length();
    return len <= 0 ? 1 : std::max<int64_t>(1, std::llround(len / m_zoom));
}

void CTimelineModel::SetZoom(double zoom, int64_t anchor)
{
    zoom = std::clamp(std::isfinite(zoom) ? zoom : 1.0, 1.0, MaxZoom());
    const int64_t oldSpan = VisibleSpan();
    if (anchor < 0) {
        const int64_t c = Cursor();
        anchor = c >= m_visibleStart && c <= m_visibleStart + oldSpan ? c : m_visibleStart + oldSpan / 2;
    }
    // The anchor keeps its share of the span: with start 0, span 1000 and anchor 250, going to
    // span 400 gives start 150. The old span has to be read before m_zoom changes.
    const double fraction = oldSpan > 0 ? double(anchor - m_visibleStart) / oldSpan : 0.5;
    m_zoom = zoom;
    m_visibleStart = anchor - std::llround(fraction * VisibleSpan());
    ClampView();
    Touch();
}

void CTimelineModel::ScrollPage(bool right) { ScrollBy(right ? VisibleSpan() : -VisibleSpan()); }

void CTimelineModel::ScrollBy(int64_t delta)
{
    m_visibleStart += delta;
    ClampView();
    Touch();
}

void CTimelineModel::ClampView()
{
    // The zoom goes first, since VisibleSpan() depends on it.
    m_zoom = std::clamp(m_zoom, 1.0, MaxZoom());
    m_visibleStart = std::clamp<int64_t>(m_visibleStart, 0, std::max<int64_t>(0, Length() - VisibleSpan()));
}

tagSLIDERVIEWSTATE CTimelineModel::SaveViewState() const
{
    tagSLIDERVIEWSTATE s;
    s.zoom = m_zoom;
    s.visibleStart = m_visibleStart;
    s.visibleEnd = static_cast<double>(VisibleEnd());
    s.cursor = Cursor();
    s.zoomStep = ZoomStep();
    return s;
}

void CTimelineModel::RestoreViewState(const tagSLIDERVIEWSTATE& s)
{
    const double span = s.visibleEnd - static_cast<double>(s.visibleStart);
    if (!(span > 0) || !std::isfinite(span)) {  // a zeroed record: the whole timeline
        m_zoom = 1.0;
        m_visibleStart = 0;
    } else {
        // The zoom comes from the saved span, not from s.zoom, so the same stretch of time is
        // asked for even if the length has changed since.
        m_zoom = static_cast<double>(std::max<int64_t>(1, Length())) / span;
        m_visibleStart = s.visibleStart;
    }
    ClampView();
    Touch();
}

double CTimelineModel::XFromTime(int64_t t) const
{
    // Not clamped: times outside the view give an x below 0 or beyond the width.
    return double(t - m_visibleStart) * m_width / double(VisibleSpan());
}

int64_t CTimelineModel::TimeFromX(double x) const
{
    const int64_t t = m_visibleStart + std::llround(x * double(VisibleSpan()) / m_width);
    return std::clamp<int64_t>(t, 0, Length());
}

} // namespace slider
