/*
 * Answers frame-time questions in three ways: from the slider's parameter object, from a fixed
 * frame duration, or by declining. The slider-backed class sends its questions through one request
 * over a half-open range. Counts and n-th frame lookups first split a timeline range into
 * stretches of source files, while the other lookups ask in media time. Successful counts are
 * cached by exact time, so the cache must be cleared when the source changes.
 */
#include "FrameTimes.h"

#include <cmath>

#include "components/slider/SliderRecords.h"
#include "platform/com/Variant.h"

namespace {
constexpr int64_t kSecond = 10000000;

// Floors instead of truncating, so negative times go to the second before: 25,000,000 gives
// 20,000,000 and -1 gives -10,000,000.
int64_t StartOfSecond(int64_t t)
{
    return static_cast<int64_t>(std::floor(double(t) / double(kSecond))) * kSecond;
}
}

HRESULT CFrameTimes::Request(int64_t from, int64_t to, std::vector<int64_t>& times)
{
    times.clear();
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(m_slider.GetModuleConfig());
    if (!config)
        return E_FAIL;
    tagFRAMETIMESREQUEST request;
    request.start = from;
    request.end = to;
    // Only the address of the local request travels in the variant; the starts are read back from
    // the same struct after the call.
    CVariant v = CVariant::FromPointer(&request);
    const HRESULT hr = config->GetValue(&SLP_FrameTimes, &v);
    if (SUCCEEDED(hr))
        times = std::move(request.times);
    return hr;
}

HRESULT CFrameTimes::RequestOnTimeline(int64_t from, int64_t to, std::vector<int64_t>& times)
{
    // The fields count on the joined files' axis, the index in the times of one file: each
    // stretch is asked in its file's own times. The index answers for the file under the
    // cursor; a stretch of another file is not known here.
    const std::vector<tagSLIDERSOURCESPAN> spans = m_slider.GetSourceSpans(from, to);
    // A timeline without a length yet (or a time past it) has no stretches: the source's own.
    if (spans.empty())
        return Request(from, to, times);
    times.clear();
    const int32_t clip = m_slider.GetSourcePlace(m_slider.GetCursorTime()).clip;
    HRESULT result = S_OK;
    for (const tagSLIDERSOURCESPAN& span : spans) {
        if (span.clip != clip) {
            // Frames already found are kept and later stretches are still asked, but the failure
            // tells the caller that the list has a gap.
            result = E_FAIL;
            continue;
        }
        std::vector<int64_t> part;
        const HRESULT hr = Request(span.sourceStart, span.sourceStart + span.length, part);
        if (FAILED(hr))
            return hr;
        // Shifts each start from file to timeline: with sourceStart 20,000,000 and fullStart
        // 50,000,000, a frame at 21,000,000 lands at 51,000,000.
        for (int64_t t : part)
            times.push_back(span.fullStart + (t - span.sourceStart));
    }
    return result;
}

HRESULT CFrameTimes::GetFramesInSec(REFERENCE_TIME time, int* count)
{
    if (!count)
        return E_POINTER;
    if (auto it = m_cache.find(time); it != m_cache.end()) {
        *count = it->second;
        return S_OK;
    }
    std::vector<int64_t> times;
    // The range excludes time itself, so a frame starting exactly there is not counted.
    const HRESULT hr = RequestOnTimeline(StartOfSecond(time), time, times);
    *count = static_cast<int>(times.size());
    // A failed request (no source yet, index still being read) is asked again next time.
    if (FAILED(hr))
        return hr;
    // The map is ordered by time, so the entry dropped is the smallest time, not the oldest one.
    if (m_cache.size() >= kMaxCached)
        m_cache.erase(m_cache.begin());
    m_cache.emplace(time, *count);
    return hr;
}

HRESULT CFrameTimes::GetFrameTime(REFERENCE_TIME t, int n, REFERENCE_TIME* out)
{
    if (!out)
        return E_POINTER;
    std::vector<int64_t> times;
    HRESULT hr = S_OK;
    if (n < 0) {
        // Walks back a second at a time to the nearest one with frames and takes its last; a time
        // within the first second gives 0.
        for (int64_t u = t - kSecond; u >= 0; u -= kSecond) {
            const int64_t s = StartOfSecond(u);
            hr = RequestOnTimeline(s, s + kSecond, times);
            if (SUCCEEDED(hr) && !times.empty()) {
                *out = times.back();
                return hr;
            }
        }
        *out = 0;
        return hr;
    }
    *out = t;
    hr = E_FAIL;
    int counted = 0;
    // Counting from 0 runs on into later seconds when n exceeds the frames of the first. If the
    // media ends before that, out holds the last frame found, or t when there was none.
    while (t < m_rtDuration) {
        const int64_t s = StartOfSecond(t);
        hr = RequestOnTimeline(s, s + kSecond, times);
        if (SUCCEEDED(hr)) {
            for (int64_t time : times) {
                *out = time;
                if (counted++ == n)
                    return hr;
            }
        }
        t = s + kSecond;
    }
    return hr;
}

HRESULT CFrameTimes::SnapToFrame(REFERENCE_TIME* time, int* index)
{
    if (!time)
        return E_POINTER;
    const int64_t media = m_slider.TimelineToMedia(*time);
    std::vector<int64_t> times;
    // The end is media + 1 so that a frame starting exactly at media is included; the last start
    // is then the frame holding it.
    const HRESULT hr = Request(StartOfSecond(media), media + 1, times);
    if (index)
        *index = times.empty() ? 0 : static_cast<int>(times.size()) - 1;
    *time = m_slider.MediaToTimeline(times.empty() ? media : times.back());
    return hr;
}

REFERENCE_TIME CFrameTimes::CorrectTime(REFERENCE_TIME time)
{
    // The frame may have started in the second before.
    std::vector<int64_t> times;
    if (FAILED(Request(std::max<int64_t>(0, time - kSecond), time + 1, times)) || times.empty())
        return time;
    return times.back();
}

REFERENCE_TIME CFrameTimes::NextFrameTime(REFERENCE_TIME time)
{
    std::vector<int64_t> times;
    if (FAILED(Request(time + 1, time + kSecond, times)))
        return -1;
    for (int64_t t : times)
        if (t > time)
            return t;
    return -1;
}

HRESULT CSteadyFrameTimes::GetFramesInSec(REFERENCE_TIME time, int* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    if (m_rtFrame <= 0)
        return E_FAIL;
    *count = static_cast<int>(FirstFrom(time) - FirstFrom(StartOfSecond(time)));
    return S_OK;
}

HRESULT CSteadyFrameTimes::GetFrameTime(REFERENCE_TIME time, int frame, REFERENCE_TIME* out)
{
    if (!out)
        return E_POINTER;
    *out = time;
    if (m_rtFrame <= 0)
        return E_FAIL;
    // For time 10,800,000 and a duration of 400,000 first is 25: frame 2 gives 10,800,000, frame
    // -1 gives 9,600,000.
    const int64_t first = FirstFrom(StartOfSecond(time));
    // A negative frame is the last picture of the second before.
    *out = std::max<int64_t>(frame < 0 ? first - 1 : first + frame, 0) * m_rtFrame;
    return S_OK;
}

REFERENCE_TIME CSteadyFrameTimes::Snap(REFERENCE_TIME time) const
{
    // The integer division drops the remainder: 1,000,000 with a duration of 400,000 becomes
    // 800,000.
    return m_rtFrame > 0 && time > 0 ? time / m_rtFrame * m_rtFrame : time;
}

CNoFrameTimes& CNoFrameTimes::Instance()
{
    static CNoFrameTimes none;
    return none;
}
