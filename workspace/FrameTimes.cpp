#include "FrameTimes.h"

#include <cmath>

#include "components/slider/SliderRecords.h"
#include "platform/com/Variant.h"

namespace {
constexpr int64_t kSecond = 10000000;
}

int64_t CFrameTimes::SecondStart(int64_t t)
{
    return static_cast<int64_t>(std::floor(double(t) / double(kSecond))) * kSecond;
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
    CVariant v = CVariant::FromPointer(&request);
    const HRESULT hr = config->GetValue(&SLP_FrameTimes, &v);
    if (SUCCEEDED(hr))
        times = std::move(request.times);
    return hr;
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
    const HRESULT hr = Request(SecondStart(time), time, times);
    *count = static_cast<int>(times.size());
    // A failed request (no source yet, index still being read) is asked again next time.
    if (FAILED(hr))
        return hr;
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
        for (int64_t u = t - kSecond; u >= 0; u -= kSecond) {
            const int64_t s = SecondStart(u);
            hr = Request(s, s + kSecond, times);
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
    while (t < m_rtDuration) {
        const int64_t s = SecondStart(t);
        hr = Request(s, s + kSecond, times);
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
    const HRESULT hr = Request(SecondStart(media), media + 1, times);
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

CNoFrameTimes& CNoFrameTimes::Instance()
{
    static CNoFrameTimes none;
    return none;
}
