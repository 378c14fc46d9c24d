#pragma once
// Frame times of the source as the time fields and the navigation need them: how many frames
// start in a second up to a time, the time of the n-th frame of a second, and the snap of a time
// to the start of its frame. Answers come from the slider's parameter object.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "components/slider/QVLSliderCtrl.h"
#include "controls/SkinEditFrames.h"

class CFrameTimes final : public IFrameInSecCB {
public:
    explicit CFrameTimes(IQVLSliderCtrl& slider) : m_slider(slider) {}

    HRESULT GetFramesInSec(REFERENCE_TIME time, int* count) override;
    HRESULT GetFrameTime(REFERENCE_TIME time, int frame, REFERENCE_TIME* out) override;
    // Timeline time in and out; index is the frame's number within its second's request.
    HRESULT SnapToFrame(REFERENCE_TIME* time, int* index);
    // The start of the frame that holds a media time; the time itself when none is known.
    REFERENCE_TIME CorrectTime(REFERENCE_TIME time);
    // The start of the first frame after a time, within a second; -1 when none is known.
    REFERENCE_TIME NextFrameTime(REFERENCE_TIME time);

    // Counts belong to one source and stream: a new file or stream must not reuse them.
    void SourceChanged() { m_cache.clear(); }
    size_t CachedCount() const { return m_cache.size(); }
    void SetMediaDuration(REFERENCE_TIME duration) { m_rtDuration = duration; }

    static constexpr size_t kMaxCached = 1000;

private:
    // Frame starts in [from, to) of the source's own times.
    HRESULT Request(int64_t from, int64_t to, std::vector<int64_t>& times);
    // The same on the timeline's full axis, where the fields count; a failure when a stretch
    // of it is not known.
    HRESULT RequestOnTimeline(int64_t from, int64_t to, std::vector<int64_t>& times);

    IQVLSliderCtrl& m_slider;
    std::map<int64_t, int> m_cache;
    REFERENCE_TIME m_rtDuration = 0;
};

// Frame times of a source known by its frame duration alone, pictures at its whole multiples
// from 0: the library preview's, which has no index.
class CSteadyFrameTimes final : public IFrameInSecCB {
public:
    // 0: not known, every question is declined.
    void SetFrameDuration(REFERENCE_TIME duration) { m_rtFrame = std::max<REFERENCE_TIME>(duration, 0); }
    HRESULT GetFramesInSec(REFERENCE_TIME time, int* count) override;
    HRESULT GetFrameTime(REFERENCE_TIME time, int frame, REFERENCE_TIME* out) override;
    // The start of the picture that holds a time; the time itself when the duration is not known.
    REFERENCE_TIME Snap(REFERENCE_TIME time) const;

private:
    // The number of the first picture that starts at or after t.
    int64_t FirstFrom(REFERENCE_TIME t) const { return (std::max<REFERENCE_TIME>(t, 0) + m_rtFrame - 1) / m_rtFrame; }

    REFERENCE_TIME m_rtFrame = 0;
};

// Frame times for fields that have no source to ask: every question is declined, so the fields
// count in time alone.
class CNoFrameTimes final : public IFrameInSecCB {
public:
    HRESULT GetFramesInSec(REFERENCE_TIME, int*) override { return E_NOTIMPL; }
    HRESULT GetFrameTime(REFERENCE_TIME, int, REFERENCE_TIME*) override { return E_NOTIMPL; }
    // It holds nothing: every field shares the one.
    static CNoFrameTimes& Instance();
};
