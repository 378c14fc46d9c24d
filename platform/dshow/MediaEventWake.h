#pragma once
// Lets whoever reads a graph's events sleep until something happens instead of polling: the
// graph calls the wake when an event is queued and after every call that changes its state or
// position. The wake may come from any thread and must be short: it only tells the waiter to look.
#include <functional>

#include "DShowGuids.h"

inline constexpr IID IID_IMediaEventWake = MakeGuid("{1671FCF6-0F16-4EFB-9376-D4248DD0098A}");

struct IMediaEventWake : IUnknown {
    // Replaces the wake; an empty one removes it.
    virtual void SetEventWake(std::function<void()> wake) = 0;
};
